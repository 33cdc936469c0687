#include "core/base/system/file_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"

namespace {

void Touch(const std::string& path, const std::string& bytes = "")
{
    os::TFileStream f(path, os::fmCreate);
    f.WriteBytes(bytes);
}

std::vector<std::string> StoredNames(const core::TDirectoryEntries& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i)
        names.push_back(list.At(i).name);
    std::sort(names.begin(), names.end());
    return names;
}

// A folder with:  a.txt  b.TXT  c.log  README  .hidden  sub/ (d.txt, deep/ (e.txt))
class FileDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = os::testing::FreshTestFolder(std::string("file_directory_") +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        Touch(dir_ + "/a.txt", "aaa");
        Touch(dir_ + "/b.TXT");
        Touch(dir_ + "/c.log");
        Touch(dir_ + "/README");
        Touch(dir_ + "/.hidden");
        ASSERT_TRUE(os::ForceFolders(dir_ + "/sub/deep"));
        Touch(dir_ + "/sub/d.txt");
        Touch(dir_ + "/sub/deep/e.txt");
    }
    std::string dir_;
};

TEST_F(FileDirectory, MaskLists)
{
    struct Row {
        const char* name;
        const char* masks;
        bool dirs;
        bool files;
        std::vector<std::string> expected;
    } rows[] = {
        {"two extensions separated by ; and a blank", "*.txt; *.log", false, true, {"a.txt", "b.TXT", "c.log"}},
        {"comma separator and empty masks", ",*.log,,", false, true, {"c.log"}},
        {"star dot star takes names without extension", "*.*", false, true,
         {".hidden", "README", "a.txt", "b.TXT", "c.log"}},
        {"star dot star anywhere takes everything", "*.log;*.*", true, true,
         {".hidden", "README", "a.txt", "b.TXT", "c.log", "sub"}},
        {"question mark", "?.txt", false, true, {"a.txt", "b.TXT"}},
        {"mask with dot against a name without", "READ*.", false, true, {"README"}},
        {"folders only", "*", true, false, {"sub"}},
        {"no mask matches", "*.none", true, true, {}},
        {"empty mask list takes nothing", "", true, true, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        core::TDirectoryEntries list(dir_, r.masks, r.dirs, r.files, false);
        EXPECT_EQ(StoredNames(list), r.expected);
        EXPECT_EQ(list.BaseFolder(), dir_ + "/");
    }
}

TEST_F(FileDirectory, EmptyFolderNameListsTheCurrentFolder)
{
    const std::string saved = os::CurrentFolder();
    ASSERT_TRUE(os::SetCurrentFolder(dir_ + "/sub"));
    core::TDirectoryEntries list("", "*", true, true, false);
    EXPECT_EQ(list.BaseFolder(), "./");
    EXPECT_EQ(StoredNames(list), (std::vector<std::string>{"d.txt", "deep"}));
    ASSERT_TRUE(list.Next());
    EXPECT_EQ(list.FullName(), "./" + list.Name());
    ASSERT_TRUE(os::SetCurrentFolder(saved));
}

TEST_F(FileDirectory, RecursiveListingStoresFullPaths)
{
    auto list = core::TDirectoryEntries::Files(dir_ + "\\", "*.txt", true);
    EXPECT_EQ(list->BaseFolder(), "");
    EXPECT_EQ(StoredNames(*list), (std::vector<std::string>{dir_ + "/a.txt", dir_ + "/b.TXT", dir_ + "/sub/d.txt",
                                                            dir_ + "/sub/deep/e.txt"}));
    while (list->Next()) {
        SCOPED_TRACE(list->FullName());
        EXPECT_EQ(list->FullName(), list->At(list->Index()).name);
        EXPECT_EQ(list->Name(), os::ExtractFileName(list->FullName()));
    }
}

TEST_F(FileDirectory, RecursiveListingPutsContentsBeforeTheirFolder)
{
    auto list = core::TDirectoryEntries::SubDirs(dir_, "*", true);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->At(0).name, dir_ + "/sub/deep");
    EXPECT_EQ(list->At(1).name, dir_ + "/sub");

    core::TDirectoryEntries all(dir_, "*", true, true, true);
    std::vector<std::string> order;
    for (int i = 0; i < all.Count(); ++i)
        order.push_back(all.At(i).name);
    auto pos = [&](const std::string& n) { return std::find(order.begin(), order.end(), dir_ + n) - order.begin(); };
    EXPECT_LT(pos("/sub/deep/e.txt"), pos("/sub/deep"));
    EXPECT_LT(pos("/sub/deep"), pos("/sub"));
    EXPECT_LT(pos("/sub/d.txt"), pos("/sub"));
}

TEST_F(FileDirectory, RecursiveListingDoesNotEnterLinks)
{
    ASSERT_EQ(symlink(dir_.c_str(), (dir_ + "/sub/loop").c_str()), 0);
    core::TDirectoryEntries all(dir_, "*", true, true, true);
    EXPECT_EQ(all.Count(), 10);  // the nine entries of the fixture and the link, not what it leads to
}

TEST_F(FileDirectory, CursorWalk)
{
    core::TDirectoryEntries list(dir_, "*.txt;*.log", false, true, false);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.EntryCount(), 3);
    EXPECT_FALSE(list.AtEnd());
    EXPECT_TRUE(list.Next());
    EXPECT_TRUE(list.Next());
    EXPECT_TRUE(list.Next());
    EXPECT_FALSE(list.Next());
    EXPECT_TRUE(list.AtEnd());
    EXPECT_FALSE(list.Next());
    list.Reset();
    EXPECT_EQ(list.Index(), -1);
    EXPECT_TRUE(list.Next());
    EXPECT_EQ(list.Index(), 0);
    EXPECT_THROW(list.At(3), std::out_of_range);

    core::TDirectoryEntries none(dir_, "*.none", true, true, false);
    EXPECT_TRUE(none.AtEnd());
    EXPECT_FALSE(none.Next());
}

TEST_F(FileDirectory, EntryFacts)
{
    core::TDirectoryEntries list(dir_, "a.txt;sub", true, true, false);
    list.Sort();
    ASSERT_EQ(list.Count(), 2);
    ASSERT_TRUE(list.Next());
    EXPECT_EQ(list.Name(), "a.txt");
    EXPECT_FALSE(list.IsDir());
    EXPECT_EQ(list.Size(), 3);
    EXPECT_GT(list.CreationTime(), 0);
    EXPECT_EQ(list.FullName(), dir_ + "/a.txt");
    ASSERT_TRUE(list.Next());
    EXPECT_EQ(list.Name(), "sub");
    EXPECT_TRUE(list.IsDir());
    EXPECT_EQ(list.At(1).attributes & core::kFileAttributeDirectory, core::kFileAttributeDirectory);
}

TEST(FileDirectoryNames, BaseName)
{
    const std::string dir = os::testing::FreshTestFolder("file_directory_basename");
    struct Row {
        const char* file;
        const char* base;
    } rows[] = {
        {"archive.tar.gz", "archive.tar"},
        {".profile", ".profile"},
        {"noext", "noext"},
        {"trail.", "trail"},
        {"смена.frf", "смена"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        os::RemoveTree(dir);
        os::ForceFolders(dir);
        Touch(dir + "/" + r.file);
        core::TDirectoryEntries list(dir, "*", true, true, false);
        ASSERT_TRUE(list.Next());
        EXPECT_EQ(list.BaseName(), r.base);
    }
}

TEST_F(FileDirectory, SortByNameAndCreationTime)
{
    core::TDirectoryEntries list(dir_, "*.txt;*.log;README", false, true, false);
    list.Sort();
    EXPECT_EQ(list.At(0).name, "a.txt");
    EXPECT_EQ(list.At(1).name, "b.TXT");
    EXPECT_EQ(list.At(2).name, "c.log");
    EXPECT_EQ(list.At(3).name, "README");
    list.Sort(nullptr, true);
    EXPECT_EQ(list.At(0).name, "README");
    EXPECT_EQ(list.At(3).name, "a.txt");
    list.Sort([](const core::TDirectoryEntry& a, const core::TDirectoryEntry& b) {
        return static_cast<int>(a.name.size()) - static_cast<int>(b.name.size());
    });
    EXPECT_EQ(list.At(0).name.size(), 5u);
    EXPECT_EQ(list.At(3).name, "README");

    // Creation times given by hand (unsigned order: a "negative" one is the latest).
    const std::int64_t times[] = {300, -1, 100, 200};
    for (int i = 0; i < list.Count(); ++i)
        const_cast<core::TDirectoryEntry&>(list.At(i)).creationTime = times[i];
    list.SortByCreationTime(false);
    EXPECT_EQ(list.At(0).creationTime, 100);
    EXPECT_EQ(list.At(1).creationTime, 200);
    EXPECT_EQ(list.At(2).creationTime, 300);
    EXPECT_EQ(list.At(3).creationTime, -1);
    list.SortByCreationTime(true);
    EXPECT_EQ(list.At(0).creationTime, -1);
    EXPECT_EQ(list.At(3).creationTime, 100);
}

TEST_F(FileDirectory, UnreadableFolderGivesAnEmptyListing)
{
    core::TDirectoryEntries list(dir_ + "/missing", "*", true, true, true);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.AtEnd());
}

TEST_F(FileDirectory, FolderObject)
{
    auto folder = core::TFileDirectory::Open(dir_ + "\\sub\\..\\sub");
    EXPECT_EQ(folder->Path(), dir_ + "/sub");
    EXPECT_TRUE(folder->Exists());
    EXPECT_EQ(folder->ConstructPath("x.txt"), dir_ + "/sub/x.txt");
    EXPECT_TRUE(folder->ContainsFileMatching("*.TXT"));
    EXPECT_FALSE(folder->ContainsFileMatching("deep"));  // a folder, not a file
    EXPECT_EQ(folder->Entries("*")->Count(), 2);
    EXPECT_EQ(folder->Files("*")->Count(), 1);
}

TEST_F(FileDirectory, CreateMakesParentsOrRaises)
{
    core::TFileDirectory fresh(dir_ + "/new/a/b");
    EXPECT_TRUE(fresh.Create());
    EXPECT_TRUE(core::IsDirectory(dir_ + "/new/a/b"));
    EXPECT_TRUE(fresh.Create());  // already there

    // Below a file nothing can be created (as a missing drive on Windows).
    core::CreateDirs(dir_ + "/a.txt/x/y");
    EXPECT_FALSE(os::DirExists(dir_ + "/a.txt/x"));
    core::TFileDirectory impossible(dir_ + "/a.txt/x/y");
    try {
        impossible.Create();
        FAIL();
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Unable to create directory " + dir_ + "/a.txt/x/y [20]");
    }
}

TEST_F(FileDirectory, RemoveWithReadOnlyFileAndCurrentFolderInside)
{
    ASSERT_EQ(chmod((dir_ + "/sub/d.txt").c_str(), 0444), 0);
    ASSERT_EQ(chmod((dir_ + "/sub/deep").c_str(), 0555), 0);
    const std::string saved = os::CurrentFolder();
    ASSERT_TRUE(os::SetCurrentFolder(dir_ + "/sub"));
    core::TFileDirectory sub(dir_ + "/sub");
    EXPECT_TRUE(sub.Remove(true));
    EXPECT_FALSE(os::DirExists(dir_ + "/sub"));
    EXPECT_EQ(os::CurrentFolder(), dir_);
    EXPECT_FALSE(sub.Remove(true));  // gone
    ASSERT_TRUE(os::SetCurrentFolder(saved));
}

TEST_F(FileDirectory, RemoveContentsKeepsTheFolderAndLinkTargets)
{
    const std::string outside = os::testing::FreshTestFolder("file_directory_outside");
    Touch(outside + "/keep.txt");
    ASSERT_EQ(symlink(outside.c_str(), (dir_ + "/link").c_str()), 0);
    core::TFileDirectory::ClearDirContents(dir_, false);
    EXPECT_TRUE(os::DirExists(dir_));
    std::vector<os::FileInfo> left;
    ASSERT_TRUE(os::ListFolder(dir_, left));
    EXPECT_TRUE(left.empty());
    EXPECT_TRUE(os::FileExists(outside + "/keep.txt"));
    EXPECT_TRUE(core::TFileDirectory::RemoveDirWithAllContents(dir_, false));
    EXPECT_FALSE(core::TFileDirectory::DirectoryExists(dir_));
    EXPECT_FALSE(core::TFileDirectory::DirectoryExists(""));
}

TEST(FileDirectoryNames, FreeStandingHelpers)
{
    struct Row {
        const char* path;
        const char* ext;
        const char* nameWithoutExt;
    } rows[] = {
        {"/reports/Смена.frf", "frf", "Смена"},
        {"C:\\reports\\z.frf", "frf", "z"},
        {"a.frf.frf", "frf", "a.frf"},
        {"a.txt.bak.txt", "txt", "a.txt.bak"},
        {"/dir.x/noext", "", "noext"},
        {"trail.", "", "trail"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(core::ExtractFileExtWithoutSeparator(r.path), r.ext);
        EXPECT_EQ(core::ExtractFileNameWithoutExt(r.path), r.nameWithoutExt);
    }
    EXPECT_EQ(core::FullPath("/a/b/../c"), "/a/c");
}

}  // namespace
