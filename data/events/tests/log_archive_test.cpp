// The log archiver: which files go in under which names, and which are left
// out and named.
#include "data/events/log_archive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"

namespace data {
namespace {

// The stream is closed when the function returns, so the text is on disk before the archiver looks
// at it. The folder must exist beforehand: a failed open is not reported here and shows only
// later, as a missing entry.
void Write(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

TEST(LogsArchivator, CollectsMatchingFilesUnderRelativeNames)
{
    const std::string dir = os::testing::FreshTestFolder("LogsArchivator");
    const std::string logs = dir + "/logs";
    os::ForceFolders(logs + "/aws");
    Write(logs + "/forecourt.log", "main log");
    Write(logs + "/aws/forecourt.log", "aux log");
    Write(logs + "/notes.txt", "not a log");
    Write(logs + "/huge.log", "");
    // Growing the empty file to one byte over the limit gives it the forbidden size without
    // writing the content.
    ASSERT_EQ(truncate((logs + "/huge.log").c_str(), kMaxArchivedLogSize + 1), 0);
    // This file stays at length zero and is still expected in the archive, so being empty is no
    // ground for skipping.
    Write(logs + "/edge.log", "");
    std::vector<std::string> skipped;
    {
        // The inner scope destroys the archiver before the zip is opened for reading below.
        TLogsArchivator archivator(dir + "/logs.zip", logs);
        archivator.CollectFiles("*.log", &skipped);
    }
    // Skipped files are named by full path, archived ones relative to the logs folder. notes.txt
    // fails the mask and appears in neither list.
    EXPECT_EQ(skipped, std::vector<std::string>{logs + "/huge.log"});
    os::TFileStream file(dir + "/logs.zip", os::fmOpenRead);
    core::TZip zip;
    zip.OpenOn(file);
    std::vector<std::string> names;
    for (int i = 0; i < zip.Count(); ++i)
        names.push_back(zip.Entry(i).name);
    // Sorted because the order in which a folder lists its files is not fixed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"aws/forecourt.log", "edge.log", "forecourt.log"}));
    rtl::TMemoryStream aux;
    // Two files are called forecourt.log; the content proves that the entry in aws holds its own
    // text and not "main log".
    zip.Extract(zip.IndexOf("aws/forecourt.log", false), aux);
    EXPECT_EQ(std::string(aux.Memory(), static_cast<std::size_t>(aux.Size())), "aux log");
}

TEST(LogsArchivator, TheArchiveItselfIsNotCollected)
{
    const std::string dir = os::testing::FreshTestFolder("LogsArchivatorSelf");
    Write(dir + "/a.log", "a");
    std::vector<std::string> skipped;
    {
        // The archive lies in the folder being collected and matches "*", yet it must show up
        // neither as an entry nor as skipped.
        TLogsArchivator archivator(dir + "/all.zip", dir);
        archivator.CollectFiles("*", &skipped);
    }
    os::TFileStream file(dir + "/all.zip", os::fmOpenRead);
    core::TZip zip;
    zip.OpenOn(file);
    ASSERT_EQ(zip.Count(), 1);
    EXPECT_EQ(zip.Entry(0).name, "a.log");
    EXPECT_TRUE(skipped.empty());
}

// The logs folder may be named through a link: the archive in it is still
// the archive and is not read into itself.
TEST(LogsArchivator, TheArchiveIsRecognisedThroughALinkedFolder)
{
    const std::string dir = os::testing::FreshTestFolder("LogsArchivatorLinked");
    os::ForceFolders(dir + "/real");
    Write(dir + "/real/a.log", "a");
    ASSERT_EQ(symlink((dir + "/real").c_str(), (dir + "/link").c_str()), 0);
    std::vector<std::string> skipped;
    {
        // The archive is named through real and the folder through link, so the two paths to
        // all.zip differ as text and comparing strings would not match them.
        TLogsArchivator archivator(dir + "/real/all.zip", dir + "/link");
        EXPECT_NO_THROW(archivator.CollectFiles("*", &skipped));
    }
    os::TFileStream file(dir + "/real/all.zip", os::fmOpenRead);
    core::TZip zip;
    zip.OpenOn(file);
    ASSERT_EQ(zip.Count(), 1);
    EXPECT_EQ(zip.Entry(0).name, "a.log");
}

}  // namespace
}  // namespace data
