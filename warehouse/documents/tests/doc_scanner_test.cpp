// The scanner of the receipt editor: every folder in turn, only the files
// addressed to this object, and "Out of scan" outside the walk.
#include "warehouse/documents/doc_scanner.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"

namespace warehouse {
namespace {

using os::testing::WriteFileBytes;

// Drives the scanner over real folders handed in by a callback. Next moves to the next matching
// file and FileName names it, which works only after a Next that returned true; before the first
// and after the last file it throws. Folders are visited in the order given, and an empty one is
// passed over.
TEST(DocScannerTest, WalksEveryFolderForTheFilesOfThisObject)
{
    const std::string root = os::testing::FreshTestFolder("doc_scanner_walk");
    const std::string first = root + "/first/", empty = root + "/empty/", removable = root + "/stick/";
    for (const std::string& folder : {first, empty, removable})
        os::ForceFolders(folder);
    WriteFileBytes(first + "a.5", "x");
    WriteFileBytes(first + "b.5", "x");
    WriteFileBytes(first + "c.7", "x");
    WriteFileBytes(first + "d.tpl", "x");
    WriteFileBytes(removable + "e.5", "x");
    // A folder whose name matches the object's ending must not be reported as a file.
    os::ForceFolders(first + "sub.5");
    TDocScanner scanner(
        [&] {
            return TSearchPathArr{{first, kRankLocal}, {empty, kRankLocal}, {removable, kRankRemovable}};
        },
        5);
    EXPECT_THROW(scanner.FileName(), rtl::Exception) << "before the first Next";
    std::vector<std::string> seen;
    while (scanner.Next())
        seen.push_back(scanner.FileName());
    ASSERT_EQ(seen.size(), 3u);
    // Compared as a set, since the order of files within one folder is left open; the order of the
    // folders is not.
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.begin() + 2), (std::set<std::string>{first + "a.5", first + "b.5"}));
    EXPECT_EQ(seen[2], removable + "e.5") << "a removable folder is the scanner's too";
    EXPECT_FALSE(scanner.Next());
    try {
        scanner.FileName();
        FAIL() << "after the last file";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Out of scan");
    }
}

TEST(DocScannerTest, NoFoldersEndsAtOnce)
{
    int asked = 0;
    TDocScanner scanner(
        [&] {
            ++asked;
            return TSearchPathArr{};
        },
        5);
    EXPECT_FALSE(scanner.Next());
    // Asking again after the end must neither restart the walk nor call the callback a second
    // time.
    EXPECT_FALSE(scanner.Next());
    EXPECT_EQ(asked, 1) << "the folders are built once";
    EXPECT_THROW(scanner.FileName(), rtl::Exception);
}

}  // namespace
}  // namespace warehouse
