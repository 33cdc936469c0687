/*
 * Runs the path functions over tables of inputs and expected results, with slash, backslash, drive
 * and UNC forms mixed. Most cases work on text alone; those for relative paths, UNC mapping and
 * the temporary folder also need the disk. The current folder and the UNC mount root are shared by
 * the whole process, so a test that changes one saves it first and puts it back at the end.
 */
#include "platform/os/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"

namespace {

struct TextRow {
    const char* name;
    const char* input;
    const char* expected;
};

TEST(Paths, IncludeTrailingSlash)
{
    // Both separators count as an ending, but the one added is "/": "C:\Data" becomes "C:\Data/",
    // while "C:\Data\" stays as it is.
    const TextRow rows[] = {
        {"empty stays empty", "", ""},
        {"plain folder", "/var/lib", "/var/lib/"},
        {"already slash", "/var/lib/", "/var/lib/"},
        {"backslash counts as a separator (no /\\)", "C:\\Data\\", "C:\\Data\\"},
        {"backslash folder gets a slash", "C:\\Data", "C:\\Data/"},
        {"root", "/", "/"},
        {"Cyrillic", "/данные", "/данные/"},
    };
    for (const TextRow& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(os::IncludeTrailingSlash(r.input), r.expected);
    }
}

TEST(Paths, ExcludeTrailingSlash)
{
    // One call takes off one separator, so "/a//" gives "/a/". Roots keep theirs: "/" would become
    // empty, and "C:" without its backslash means the drive's current folder.
    const TextRow rows[] = {
        {"slash removed", "/var/lib/", "/var/lib"},
        {"backslash removed", "a\\b\\", "a\\b"},
        {"only one removed", "/a//", "/a/"},
        {"root kept", "/", "/"},
        {"drive root kept", "C:\\", "C:\\"},
        {"short relative", "a/", "a"},
        {"nothing to remove", "/a", "/a"},
        {"empty", "", ""},
    };
    for (const TextRow& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(os::ExcludeTrailingSlash(r.input), r.expected);
    }
}

TEST(Paths, JoinPath)
{
    // An empty folder must not add a separator, or the relative "x.txt" would turn into "/x.txt"
    // in the root.
    struct Row {
        const char* name;
        const char* folder;
        const char* file;
        const char* expected;
    } rows[] = {
        {"empty folder gives the name", "", "x.txt", "x.txt"},
        {"joined with slash", "/data", "x.txt", "/data/x.txt"},
        {"folder ending in slash", "/data/", "x.txt", "/data/x.txt"},
        {"folder ending in backslash", "C:\\data\\", "x.txt", "C:\\data\\x.txt"},
        {"backslash folder", "C:\\data", "x.txt", "C:\\data/x.txt"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(os::JoinPath(r.folder, r.file), r.expected);
    }
}

TEST(Paths, SplitFunctions)
{
    // In every row filePath followed by fileName gives the path again, and fileDir is filePath
    // without its final separator except at a root. The extension starts at the last dot after the
    // last separator: "c.tar.gz" gives ".gz", "/a.b/c" gives none, and ".bashrc" is an extension
    // as a whole.
    struct Row {
        const char* name;
        const char* path;
        const char* fileName;
        const char* filePath;
        const char* fileDir;
        const char* ext;
    } rows[] = {
        {"slash path", "/a/b/c.txt", "c.txt", "/a/b/", "/a/b", ".txt"},
        {"backslash path", "a\\b\\c.tar.gz", "c.tar.gz", "a\\b\\", "a\\b", ".gz"},
        {"mixed", "a/b\\c", "c", "a/b\\", "a/b", ""},
        {"no folder", "name.frf", "name.frf", "", "", ".frf"},
        {"root file", "/x", "x", "/", "/", ""},
        {"drive root file", "C:\\x.db", "x.db", "C:\\", "C:\\", ".db"},
        {"dot in folder only", "/a.b/c", "c", "/a.b/", "/a.b", ""},
        {"dot file", "/home/.bashrc", ".bashrc", "/home/", "/home", ".bashrc"},
        {"trailing dot", "/a/b.", "b.", "/a/", "/a", "."},
        {"Cyrillic", "/отчёты/смена.pdf", "смена.pdf", "/отчёты/", "/отчёты", ".pdf"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(os::ExtractFileName(r.path), r.fileName);
        EXPECT_EQ(os::ExtractFilePath(r.path), r.filePath);
        EXPECT_EQ(os::ExtractFileDir(r.path), r.fileDir);
        EXPECT_EQ(os::ExtractFileExt(r.path), r.ext);
    }
}

TEST(Paths, ExpandPathAbsolute)
{
    // The backslash row goes through both steps: "\a\b\..\c" is read as "/a/b/../c", then ".."
    // removes "b" and leaves "/a/c". UNC paths come back with their backslashes, so they can still
    // be recognised as UNC afterwards.
    const TextRow rows[] = {
        {"already full", "/a/b", "/a/b"},
        {"dot removed", "/a/./b", "/a/b"},
        {"dotdot resolved", "/a/b/../c", "/a/c"},
        {"dotdot above root stays at root", "/../..", "/"},
        {"double slashes collapse", "/a//b", "/a/b"},
        {"backslashes become slashes", "\\a\\b\\..\\c", "/a/c"},
        {"trailing separator kept", "/a/b\\", "/a/b/"},
        {"UNC unchanged", "\\\\server\\share\\x", "\\\\server\\share\\x"},
        {"empty gives empty", "", ""},
    };
    for (const TextRow& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(os::ExpandPath(r.input), r.expected);
    }
}

TEST(Paths, ExpandPathRelativeUsesCurrentFolder)
{
    const std::string dir = os::testing::FreshTestFolder("paths_expand");
    const std::string saved = os::CurrentFolder();
    ASSERT_TRUE(os::SetCurrentFolder(dir));
    // Read back instead of using dir, because the system reports the folder with links resolved
    // and the text may differ.
    const std::string cwd = os::CurrentFolder();
    EXPECT_EQ(os::ExpandPath("x\\y.txt"), cwd + "/x/y.txt");
    EXPECT_EQ(os::ExpandPath("..\\z"), os::ExtractFileDir(cwd) + "/z");
    EXPECT_EQ(os::ExpandPath("."), cwd);
    ASSERT_TRUE(os::SetCurrentFolder(saved));
}

TEST(Paths, UncSplit)
{
    // The rest comes out with "/" between its parts and keeps a final separator. In
    // "a\..\..\..\etc" the first ".." removes "a", the other two find nothing left to remove, and
    // "etc" remains; server and share are not touched.
    struct Row {
        const char* name;
        const char* path;
        bool unc;
        const char* server;
        const char* share;
        const char* rest;
    } rows[] = {
        {"full", "\\\\srv\\data\\a\\b.txt", true, "srv", "data", "a/b.txt"},
        {"server and share", "\\\\srv\\data", true, "srv", "data", ""},
        {"server only", "\\\\srv", true, "srv", "", ""},
        {"slash inside", "\\\\srv/data/x", true, "srv", "data", "x"},
        {"dotdot stays inside the share", "\\\\srv\\data\\a\\..\\..\\..\\etc", true, "srv", "data", "etc"},
        {"dot removed", "\\\\srv\\data\\.\\x\\", true, "srv", "data", "x/"},
        {"two backslashes only", "\\\\", false, "", "", ""},
        {"one backslash", "\\srv\\data", false, "", "", ""},
        {"slashes are not UNC", "//srv/data", false, "", "", ""},
        {"local path", "/srv/data", false, "", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Declared per row, so that the rows that are not UNC find them empty and not filled by
        // the row before.
        std::string server, share, rest;
        EXPECT_EQ(os::IsUncPath(r.path), r.unc);
        EXPECT_EQ(os::SplitUncPath(r.path, server, share, rest), r.unc);
        EXPECT_EQ(server, r.server);
        EXPECT_EQ(share, r.share);
        EXPECT_EQ(rest, r.rest);
    }
}

TEST(Paths, NativePathMapsUncBelowTheMountRootIgnoringCase)
{
    const std::string root = os::testing::FreshTestFolder("paths_unc");
    const std::string savedRoot = os::UncMountRoot();
    // The final slash is deliberate: the expected paths are root + "/...", so a doubled slash in
    // the result would fail the rows.
    os::SetUncMountRoot(root + "/");
    // Only these two folders exist. "STATION1" and "data" take their spelling from them, while
    // "in" and "a.txt" have nothing to match and stay as written.
    ASSERT_TRUE(os::ForceFolders(root + "/Station1/Data"));
    const TextRow rows[] = {
        {"case of an existing server and share follows the disk", "\\\\STATION1\\data\\in\\a.txt",
         "/Station1/Data/in/a.txt"},
        {"unknown server kept as written", "\\\\other\\Share\\x", "/other/Share/x"},
        {"share folder with final separator", "\\\\station1\\DATA\\", "/Station1/Data/"},
        {"server only", "\\\\station1", "/Station1"},
        {"dotdot cannot leave the mount root", "\\\\station1\\..\\..\\..\\etc\\passwd", "/etc/passwd"},
    };
    // In the last row ".." also removes the server, unlike in SplitUncPath, but stops at the mount
    // root: the result is root + "/etc/passwd", not the system's own file.
    for (const TextRow& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(os::NativePath(r.input), root + r.expected);
    }
    // A path that is not UNC is not moved below the mount root; only its separators change, and a
    // relative path stays relative.
    EXPECT_EQ(os::NativePath("a\\b/c"), "a/b/c");
    // DefaultUncMountRoot below reads the same setting and would otherwise find this test's
    // folder.
    os::SetUncMountRoot(savedRoot);
}

TEST(Paths, DefaultUncMountRoot)
{
    // Without NR_UNC_ROOT in the test environment the documented default holds.
    if (std::getenv("NR_UNC_ROOT"))
        GTEST_SKIP() << "NR_UNC_ROOT set";
    const std::string saved = os::UncMountRoot();
    EXPECT_EQ(saved, "/mnt/unc");
}

TEST(Paths, TempFolderHasNoFinalSlash)
{
    const std::string t = os::TempFolder();
    ASSERT_FALSE(t.empty());
    // The root is the one folder whose name has to end in a slash.
    EXPECT_TRUE(t == "/" || t.back() != '/');
    EXPECT_TRUE(os::DirExists(t));
}

}  // namespace
