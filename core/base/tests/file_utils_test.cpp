#include "core/base/system/file_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base/system/base_paths.h"
#include "platform/os/command_line.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"

namespace {

namespace su = core::sysutil;

struct TextRow {
    const char* name;
    const char* input;
    const char* expected;
};

TEST(FileUtils, WithSlash)
{
    const TextRow rows[] = {
        {"empty stays empty", "", ""},
        {"slash appended", "/data", "/data/"},
        {"ending in backslash unchanged", "C:\\data\\", "C:\\data\\"},
        {"ending in slash: no second separator", "/data/", "/data/"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(su::WithSlash(r.input), r.expected);
    }
}

TEST(FileUtils, WithoutSlashAndTrimTrailingSlash)
{
    struct Row {
        const char* name;
        const char* input;
        const char* without;
        const char* trimmed;
    } rows[] = {
        {"drive root kept by WithoutSlash", "C:\\", "C:\\", "C:"},
        {"root kept by WithoutSlash", "/", "/", ""},
        {"short folder", "/a/", "/a", "/a"},
        {"backslash", "data\\in\\", "data\\in", "data\\in"},
        {"only one removed", "/a//", "/a/", "/a/"},
        {"nothing to remove", "/a", "/a", "/a"},
        {"empty", "", "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(su::WithoutSlash(r.input), r.without);
        EXPECT_EQ(su::TrimTrailingSlash(r.input), r.trimmed);
    }
}

TEST(FileUtils, ConvertSlashes)
{
    std::string path = "C:\\Station\\Data/in\\";
    su::ConvertSlashes(path);
    EXPECT_EQ(path, "C:/Station/Data/in/");
}

TEST(FileUtils, IsSameFileNames)
{
    const std::string cwd = os::CurrentFolder();
    struct Row {
        const char* name;
        std::string a;
        std::string b;
        bool same;
    } rows[] = {
        {"separators differ", "/data/in/a.txt", "\\data\\in\\a.txt", true},
        {"case differs", "/Data/A.TXT", "/data/a.txt", true},
        {"Cyrillic case differs", "/Отчёты", "/ОТЧЁТЫ", true},
        {"final separator ignored", "/data/in/", "/data/in", true},
        {"dots resolved", "/data/x/../in", "/data/in", true},
        {"relative against full", "a.txt", cwd + "/a.txt", true},
        {"different files", "/data/a.txt", "/data/b.txt", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(su::IsSameFileNames(r.a, r.b), r.same);
    }
}

TEST(FileUtils, MakeLegalFilename)
{
    EXPECT_EQ(su::MakeLegalFilename("a\"b*c/d:e?f\\g|h<i>j"), "a'b_c_d_e_f_g_h[i]j");
    EXPECT_EQ(su::MakeLegalFilename("Смена №5.txt"), "Смена №5.txt");
}

TEST(FileUtils, ExtractUncComputerName)
{
    const TextRow rows[] = {
        {"share path", "\\\\KASSA1\\data\\x", "KASSA1"},
        {"server only", "\\\\KASSA1", "KASSA1"},
        {"slash after the server", "\\\\KASSA1/data", "KASSA1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(su::ExtractUncComputerName(r.input), r.expected);
    }
    try {
        su::ExtractUncComputerName("/data/x");
        FAIL();
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "not an UNC filename: /data/x");
    }
}

TEST(FileUtils, GetFullLocalPathUsesThisComputerName)
{
    const std::string dir = os::testing::FreshTestFolder("file_utils_shares");
    const std::string savedRoot = os::UncMountRoot();
    os::SetUncMountRoot(dir + "/unc");
    ASSERT_TRUE(os::ForceFolders(dir + "/unc/KASSA9/exchange"));
    ASSERT_TRUE(os::ForceFolders(dir + "/unc/" + core::RealThisComputerName() + "/exchange"));
    os::SetCommandLine({"prog", "/ThisComputerName:KASSA9"});
    core::InitThisComputerName();

    EXPECT_EQ(su::GetFullLocalPath("\\\\kassa9\\Exchange\\in\\a.pkg"), dir + "/unc/KASSA9/exchange/in/a.pkg");
    EXPECT_EQ(su::GetFullLocalPath("\\\\kassa9\\Exchange"), dir + "/unc/KASSA9/exchange");
    // The real name is another computer as far as this helper knows.
    const std::string real = "\\\\" + core::RealThisComputerName() + "\\exchange\\a";
    EXPECT_EQ(su::GetFullLocalPath(real), real);
    EXPECT_EQ(su::GetFullLocalPath("\\\\other\\share\\a"), "\\\\other\\share\\a");
    EXPECT_EQ(su::GetFullLocalPath("/x/../y"), "/y");

    os::SetCommandLine({"prog"});
    core::InitThisComputerName();
    os::SetUncMountRoot(savedRoot);
}

TEST(FileUtils, FoldersAndForcedDelete)
{
    const std::string dir = os::testing::FreshTestFolder("file_utils_folders");
    EXPECT_TRUE(su::ForceDirs(dir + "\\a\\б\\c"));
    EXPECT_TRUE(su::DirExists(dir + "/a/б/c"));
    EXPECT_FALSE(su::DirExists(dir + "/a/б/c/d"));
    const std::string file = dir + "/только чтение.txt";
    { os::TFileStream f(file, os::fmCreate); }
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    EXPECT_TRUE(su::ForcedDeleteFile(file));
    EXPECT_FALSE(os::FileExists(file));
    EXPECT_FALSE(su::ForcedDeleteFile(file));
}

}  // namespace
