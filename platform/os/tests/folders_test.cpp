/*
 * Checks name masks, folder listings, file times, and the creation and removal of files and
 * folders. The tests that touch the disk each work in a folder of their own and judge a failure by
 * the return value, often together with the last error. Paths mix slashes with backslashes and
 * names mix Latin with Cyrillic letters, since the functions have to take both.
 */
#include "platform/os/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "platform/os/file_stream.h"
#include "platform/os/last_error.h"
#include "platform/os/tests/test_folder.h"

namespace {

void Touch(const std::string& path, const std::string& bytes = "")
{
    os::TFileStream f(path, os::fmCreate);
    f.WriteBytes(bytes);
}

// Sorted by UTF-8 bytes, since a folder is read in no fixed order: Latin capitals come before
// small letters and Cyrillic comes last, hence README, Report.FRF, notes.txt, Архив.
std::vector<std::string> Names(std::vector<os::FileInfo> entries)
{
    std::vector<std::string> names;
    for (auto& e : entries)
        names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Folders, WildcardMatch)
{
    // Matching goes by letters, not bytes: "?" takes the two-byte "ж" whole. In "abcabd" against
    // "*abd" the first try fails at "c", so the star has to grow to "abc" before the rest fits.
    // "Ё" has a row of its own because its code point lies outside the А-Я block.
    struct Row {
        const char* name;
        const char* text;
        const char* mask;
        bool match;
    } rows[] = {
        {"star matches all", "anything.txt", "*", true},
        {"star matches nothing", "", "*", true},
        {"extension", "report.frf", "*.frf", true},
        {"wrong extension", "report.frx", "*.frf", false},
        {"question mark one char", "a1.txt", "a?.txt", true},
        {"question mark needs a char", "a.txt", "a?.txt", false},
        {"case ignored Latin", "REPORT.FRF", "report.frf", true},
        {"case ignored Cyrillic", "СМЕНА.txt", "смена*", true},
        {"Cyrillic yo", "Ёлка", "ёлка", true},
        {"question mark takes one Cyrillic letter", "ж.txt", "?.txt", true},
        {"slash equals backslash", "a/b", "a\\b", true},
        {"star backtracks", "abcabd", "*abd", true},
        {"several stars", "x_2024_01.log", "*_*_??.log", true},
        {"mask longer than text", "ab", "abc", false},
        {"mask end meets text end", "abc", "ab", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(os::WildcardMatch(r.text, r.mask), r.match);
    }
}

TEST(Folders, MatchesFileMask)
{
    // File masks add the Windows rules for the dot: "*.*" also takes a name with no dot, and "*."
    // takes only names without an extension.
    struct Row {
        const char* name;
        const char* file;
        const char* mask;
        bool match;
    } rows[] = {
        {"star dot star takes a name without extension", "README", "*.*", true},
        {"star takes everything", "a.b.c", "*", true},
        {"dot mask takes a name without extension", "README", "*.", true},
        {"dot mask refuses an extension", "READ.ME", "*.", false},
        {"extension mask", "data.db3", "*.db3", true},
        {"extension mask refuses no extension", "data", "*.db3", false},
        {"prefix mask", "station.db3-wal", "station.*", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(os::MatchesFileMask(r.file, r.mask), r.match);
    }
}

TEST(Folders, ListFolderWithMasksAndCyrillicNames)
{
    const std::string dir = os::testing::FreshTestFolder("folders_list");
    Touch(dir + "/отчёт.frf", "12345");
    Touch(dir + "/Report.FRF");
    Touch(dir + "/notes.txt");
    Touch(dir + "/README");
    ASSERT_TRUE(os::CreateFolder(dir + "/Архив"));

    std::vector<os::FileInfo> all;
    ASSERT_TRUE(os::ListFolder(dir, all));
    EXPECT_EQ(Names(all), (std::vector<std::string>{"README", "Report.FRF", "notes.txt", "Архив", "отчёт.frf"}));
    EXPECT_EQ(Names(os::ListFolder(dir, "*.frf")), (std::vector<std::string>{"Report.FRF", "отчёт.frf"}));
    EXPECT_EQ(Names(os::ListFolder(dir, "ОТЧЁТ.*")), (std::vector<std::string>{"отчёт.frf"}));
    // The folder comes with a trailing backslash, and "*." finds the subfolder as well as README,
    // neither having an extension.
    EXPECT_EQ(Names(os::ListFolder(dir + "\\", "*.")), (std::vector<std::string>{"README", "Архив"}));

    for (const auto& e : all) {
        SCOPED_TRACE(e.name);
        const bool isDir = e.name == "Архив";
        EXPECT_EQ(e.isDir, isDir);
        EXPECT_EQ((e.attributes & os::kAttrDirectory) != 0, isDir);
        // A folder counts as 0 bytes, although stat() usually gives it a size of its own.
        EXPECT_EQ(e.size, e.name == "отчёт.frf" ? 5 : 0);
        // A raw Unix time would lie far below this 1970 mark, so the check catches a missing
        // conversion.
        EXPECT_GT(e.lastWriteTime, os::UnixToFileTime(0, 0));
        EXPECT_GT(e.creationTime, 0);
    }
}

TEST(Folders, ListingAMissingFolderFails)
{
    const std::string dir = os::testing::FreshTestFolder("folders_missing");
    std::vector<os::FileInfo> entries;
    os::SetLastError(0);
    EXPECT_FALSE(os::ListFolder(dir + "/nope", entries));
    EXPECT_EQ(os::GetLastError(), ENOENT);
    EXPECT_TRUE(entries.empty());
}

TEST(Folders, FileTimeIsCountedFrom1601)
{
    // 1970-01-01 is 116444736000000000 steps of 100 ns after 1601-01-01.
    EXPECT_EQ(os::UnixToFileTime(0, 0), 116444736000000000LL);
    // One second is 10000000 steps, and 250 ns is 2.5 steps, cut down to 2.
    EXPECT_EQ(os::UnixToFileTime(1, 250), 116444736010000002LL);

    const std::string dir = os::testing::FreshTestFolder("folders_time");
    Touch(dir + "/t.txt", "abc");
    // Taken after the file is written, so the file's time may lie slightly before it; the check
    // below uses the absolute difference and allows 5 seconds.
    const std::time_t before = std::time(nullptr);
    os::FileInfo info;
    ASSERT_TRUE(os::GetFileInfo(dir + "\\t.txt", info));
    EXPECT_EQ(info.name, "t.txt");
    EXPECT_EQ(info.size, 3);
    EXPECT_LE(std::llabs(info.lastWriteUnix - before), 5);
    EXPECT_EQ(os::FileSize(dir + "/t.txt"), 3);
    // -1 keeps a missing file apart from an empty one, whose size is 0.
    EXPECT_EQ(os::FileSize(dir + "/none"), -1);
}

TEST(Folders, ExistenceTests)
{
    const std::string dir = os::testing::FreshTestFolder("folders_exist");
    Touch(dir + "/f");
    struct Row {
        const char* name;
        std::string path;
        bool file;
        bool folder;
    } rows[] = {
        {"file", dir + "/f", true, false},
        {"folder", dir, false, true},
        {"folder with backslash", dir + "\\", false, true},
        {"missing", dir + "/missing", false, false},
        {"empty", "", false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(os::FileExists(r.path), r.file);
        EXPECT_EQ(os::DirExists(r.path), r.folder);
    }
}

TEST(Folders, ForceFoldersCreatesParents)
{
    const std::string dir = os::testing::FreshTestFolder("folders_force");
    EXPECT_TRUE(os::ForceFolders(dir + "\\a\\б\\c\\"));
    EXPECT_TRUE(os::DirExists(dir + "/a/б/c"));
    EXPECT_TRUE(os::ForceFolders(dir + "/a/б/c"));  // already there
    Touch(dir + "/file");
    os::SetLastError(0);
    // The parent exists but is a file, so this must fail and not pass as already there.
    EXPECT_FALSE(os::ForceFolders(dir + "/file/sub"));
    EXPECT_EQ(os::GetLastError(), ENOTDIR);
}

TEST(Folders, RemoveTreeRemovesLinksNotTheirTargets)
{
    const std::string dir = os::testing::FreshTestFolder("folders_remove");
    ASSERT_TRUE(os::ForceFolders(dir + "/keep"));
    Touch(dir + "/keep/important.txt", "x");
    ASSERT_TRUE(os::ForceFolders(dir + "/gone/sub"));
    Touch(dir + "/gone/sub/a.txt");
    Touch(dir + "/gone/ro.txt");
    chmod((dir + "/gone/ro.txt").c_str(), 0444);
    // The link points out of the tree to be removed; a removal that followed it would delete
    // important.txt in keep.
    ASSERT_EQ(symlink((dir + "/keep").c_str(), (dir + "/gone/link").c_str()), 0);

    std::vector<os::FileInfo> entries;
    ASSERT_TRUE(os::ListFolder(dir + "/gone", entries));
    auto link = std::find_if(entries.begin(), entries.end(), [](auto& e) { return e.name == "link"; });
    ASSERT_NE(link, entries.end());
    EXPECT_TRUE(link->isLink);
    // isDir describes the target and isLink the entry itself, so a recursive walk must test isLink
    // before going in.
    EXPECT_TRUE(link->isDir);
    auto ro = std::find_if(entries.begin(), entries.end(), [](auto& e) { return e.name == "ro.txt"; });
    ASSERT_NE(ro, entries.end());
    EXPECT_TRUE(ro->attributes & os::kAttrReadOnly);

    // The read-only ro.txt must not stop the removal: on Linux, deleting needs write permission on
    // the folder, not on the file.
    EXPECT_TRUE(os::RemoveTree(dir + "/gone/"));
    EXPECT_FALSE(os::DirExists(dir + "/gone"));
    EXPECT_TRUE(os::FileExists(dir + "/keep/important.txt"));
    EXPECT_TRUE(os::RemoveTree(dir + "/gone"));  // nothing left is success
    // This call runs for real, so the refusal of the root has to come before anything is removed.
    EXPECT_FALSE(os::RemoveTree("/"));
}

TEST(Folders, DeleteFileAndMakeWritable)
{
    const std::string dir = os::testing::FreshTestFolder("folders_delete");
    Touch(dir + "/ro.txt");
    ASSERT_EQ(chmod((dir + "/ro.txt").c_str(), 0444), 0);
    EXPECT_TRUE(os::MakeWritable(dir + "/ro.txt"));
    struct stat st {};
    ASSERT_EQ(stat((dir + "/ro.txt").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    EXPECT_TRUE(os::DeleteFile(dir + "/ro.txt"));
    EXPECT_FALSE(os::FileExists(dir + "/ro.txt"));
    os::SetLastError(0);
    EXPECT_FALSE(os::DeleteFile(dir));
    EXPECT_EQ(os::GetLastError(), EISDIR);
    // The last error is not cleared before this call, but ENOENT differs from the EISDIR above, so
    // a stale code would still be noticed.
    EXPECT_FALSE(os::DeleteFile(dir + "/missing"));
    EXPECT_EQ(os::GetLastError(), ENOENT);
}

}  // namespace
