/*
 * Checks path joining, the recognition of share paths, the program's folder, environment variables
 * and the mapping of share names to local folders. The plain tests run tables of input and
 * expected text. The share tests use a fixture that builds a small tree of servers and shares in a
 * test folder and points the process-wide mount root at it, so no network is needed. Its setup
 * must save the old root before replacing it, and its teardown puts that root back.
 */
#include "core/base/system/base_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/os/command_line.h"
#include "platform/os/environment.h"
#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace {

// Either kind of slash at the end of the folder counts as a separator, but the one added is "/".
// Backslashes inside the folder are not converted: "data\in" becomes "data\in/a.txt".
TEST(BasePaths, ConstructFileName)
{
    struct Row {
        const char* name;
        const char* folder;
        const char* file;
        const char* expected;
    } rows[] = {
        {"empty folder gives the name", "", "a.txt", "a.txt"},
        {"folder ending in backslash joined directly", "C:\\data\\", "a.txt", "C:\\data\\a.txt"},
        {"folder ending in slash joined directly", "/data/", "a.txt", "/data/a.txt"},
        {"otherwise a slash between", "/data", "a.txt", "/data/a.txt"},
        {"backslash folder gets a slash, never /\\", "data\\in", "a.txt", "data\\in/a.txt"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(core::ConstructFileName(r.folder, r.file), r.expected);
    }
}

// Empty text must stay empty: with a slash added, a path meaning "no folder" would turn into the
// root folder.
TEST(BasePaths, WithSlash)
{
    struct Row {
        const char* name;
        const char* path;
        const char* expected;
    } rows[] = {
        {"empty stays empty", "", ""},
        {"slash appended", "/data", "/data/"},
        {"ending in backslash unchanged", "C:\\data\\", "C:\\data\\"},
        {"ending in slash unchanged", "/data/", "/data/"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(core::basepath::WithSlash(r.path), r.expected);
    }
}

// Two leading backslashes are not enough, at least one more character must follow; forward slashes
// do not count.
TEST(BasePaths, IsUNCFileName)
{
    struct Row {
        const char* name;
        const char* path;
        bool expected;
    } rows[] = {
        {"share path", "\\\\srv\\share", true}, {"three characters", "\\\\a", true},
        {"just two backslashes", "\\\\", false}, {"one backslash", "\\srv", false},
        {"slashes", "//srv/share", false},       {"local", "/data", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(core::IsUNCFileName(r.path), r.expected);
    }
}

TEST(BasePaths, ApplicationDirectoryIsTheProgramsFolder)
{
    const std::string dir = core::GetApplicationDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    const std::string program = os::ExecutablePath();
    // The folder ends in a slash, so joining it to the bare file name without anything between
    // must give back the program's full path.
    EXPECT_EQ(dir + os::ExtractFileName(program), program);
    EXPECT_TRUE(os::DirExists(dir));
}

TEST(BasePaths, EnvironmentVariables)
{
    os::UnsetEnv("NR_BP_TEST");
    EXPECT_EQ(core::GetEnvVar("NR_BP_TEST", "def"), "def");
    ASSERT_TRUE(core::SetEnvVar("NR_BP_TEST", "значение"));
    EXPECT_EQ(core::GetEnvVar("NR_BP_TEST", "def"), "значение");
    // The lower-level call is used because core::SetEnvVar removes a variable when given empty
    // text and could not create one that is set but empty.
    os::SetEnv("NR_BP_TEST", "");
    EXPECT_EQ(core::GetEnvVar("NR_BP_TEST", "def"), "def");  // empty counts as unset
    ASSERT_TRUE(core::SetEnvVar("NR_BP_TEST", "x"));
    ASSERT_TRUE(core::SetEnvVar("NR_BP_TEST", ""));  // removes
    // Asked through os::GetEnv, since GetEnvVar gives the default both for an empty and for a
    // missing variable and could not show the removal.
    EXPECT_FALSE(os::GetEnv("NR_BP_TEST").has_value());
    // A name containing "=" cannot be stored in the environment, where that sign ends the name, so
    // the call reports failure.
    EXPECT_FALSE(core::SetEnvVar("A=B", "x"));
}

class BaseShares : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = os::testing::FreshTestFolder("base_paths_shares");
        savedRoot_ = os::UncMountRoot();
        os::SetUncMountRoot(dir_ + "/unc");
        host_ = core::RealThisComputerName();
        ASSERT_TRUE(os::ForceFolders(dir_ + "/unc/" + host_));
        ASSERT_TRUE(os::ForceFolders(dir_ + "/station/data/in"));
        // The share of this computer is a link, as a mount entry would be, and is spelled "Data"
        // while the tests ask for "data" and "DATA". The link can be made only if the name is
        // still free, hence the fresh folder.
        ASSERT_EQ(symlink((dir_ + "/station/data").c_str(), (dir_ + "/unc/" + host_ + "/Data").c_str()), 0);
        ASSERT_TRUE(os::ForceFolders(dir_ + "/unc/OTHERHOST/Data"));
    }
    void TearDown() override { os::SetUncMountRoot(savedRoot_); }

    std::string dir_, savedRoot_, host_;
};

// For this computer the answer is the target of the link; the other server's share is a real
// folder, so its own path is returned. Server and share are both found regardless of case.
TEST_F(BaseShares, ShareLocalPathFollowsTheMountEntry)
{
    EXPECT_EQ(core::GetShareLocalPath(host_, "data", false), dir_ + "/station/data");
    EXPECT_EQ(core::GetShareLocalPath("otherhost", "DATA", false), dir_ + "/unc/OTHERHOST/Data");
}

TEST_F(BaseShares, ShareLocalPathFailures)
{
    struct Row {
        const char* name;
        std::string server;
        std::string share;
        int error;
    } rows[] = {
        {"missing share", host_, "nothing", ENOENT},
        {"missing server", "nohost", "data", ENOENT},
        {"share climbing out", host_, "..", EINVAL},
        {"server climbing out", "..", "unc", EINVAL},
        {"separator in share", host_, "data/../..", EINVAL},
        {"empty share", host_, "", EINVAL},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Cleared for each row, so that an error code left by the row before cannot satisfy the
        // check.
        os::SetLastError(0);
        EXPECT_EQ(core::GetShareLocalPath(r.server, r.share, false), "");
        EXPECT_EQ(os::GetLastError(), r.error);
        try {
            core::GetShareLocalPath(r.server, r.share, true);
            // Reached only when nothing was thrown; without it a call that quietly returned would
            // pass. The raised error must carry the same code that the quiet form leaves as the
            // last error.
            ADD_FAILURE() << "no error raised";
        } catch (const rtl::EOSError& e) {
            EXPECT_EQ(e.Code(), r.error);
        }
    }
}

// Only an existing share of this computer is translated; others keep their text, even when the
// share exists under the mount root. Steps upward stop at the share, so "\data\..\..\x" ends as x
// inside the share's folder and never above it.
TEST_F(BaseShares, FullLocalPath)
{
    const std::string cwd = os::CurrentFolder();
    struct Row {
        const char* name;
        std::string path;
        std::string expected;
    } rows[] = {
        {"share of this computer", "\\\\" + host_ + "\\DATA\\in\\a.txt", dir_ + "/station/data/in/a.txt"},
        {"share of this computer ignoring case of the server", "\\\\" + rtl::text::Upper(host_) + "\\data",
         dir_ + "/station/data"},
        {"share of another computer stays as it is", "\\\\otherhost\\Data\\x.txt", "\\\\otherhost\\Data\\x.txt"},
        {"missing share of this computer stays as it is", "\\\\" + host_ + "\\none\\x", "\\\\" + host_ + "\\none\\x"},
        {"dotdot stays inside the share", "\\\\" + host_ + "\\data\\..\\..\\x", dir_ + "/station/data/x"},
        {"local path expanded", "/a/./b/../c", "/a/c"},
        {"relative path expanded", "x\\y", cwd + "/x/y"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(core::basepath::GetFullLocalPath(r.path, false), r.expected);
    }
}

}  // namespace
