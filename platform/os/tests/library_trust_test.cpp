/*
 * Builds a small library file in a folder of its own, changes one property of the file or folder,
 * and compares the verdict of CheckLibraryTrust with the expected one. The cases cover the kind of
 * file, its owner and its write bits, then the same owner and write checks for the folder. A
 * second test checks how the folder is derived from a library path.
 */
#include "platform/os/library_trust.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/os/tests/test_folder.h"

namespace {

using os::LibraryTrust;

// The case's library in a folder of its own, both owner-writable only
// unless the case changes them.
struct Library {
    std::string folder;
    std::string path;
};

// Gives the starting point of every case: file and folder both 0755 and owned by the test's user.
// The modes are set with chmod, so the umask has no say in them.
Library MakeLibrary(const std::string& name)
{
    Library lib;
    lib.folder = os::testing::FreshTestFolder("library_trust/" + name);
    chmod(lib.folder.c_str(), 0755);
    lib.path = lib.folder + "/libcase.so";
    // The literal is split because E is a hex digit: written as one, "\x7fELF" would take the E
    // into the escape.
    os::testing::WriteFileBytes(lib.path, "\x7f" "ELF");
    chmod(lib.path.c_str(), 0755);
    return lib;
}

// A user that is neither root nor the test's own.
constexpr uid_t kStranger = 12345;

TEST(LibraryTrust, Verdicts)
{
    // Against the 0755 start, 0775 adds the group's write bit and 0757 that of others; either
    // alone changes the verdict. The sticky bit in 01777 does not excuse a folder, since others
    // can still create files in it. When file and folder are both 0777, the file's verdict is the
    // one reported.
    struct Case {
        const char* name;
        // Changes the library or its folder; false: not possible here.
        std::function<bool(const Library&)> make;
        LibraryTrust verdict;
    } cases[] = {
        {"owner-only writes", [](const Library&) { return true; }, LibraryTrust::Trusted},
        {"read-only file", [](const Library& l) { return chmod(l.path.c_str(), 0444) == 0; }, LibraryTrust::Trusted},
        {"no such file", [](const Library& l) { return unlink(l.path.c_str()) == 0; }, LibraryTrust::Missing},
        {"group-writable file", [](const Library& l) { return chmod(l.path.c_str(), 0775) == 0; },
         LibraryTrust::WritableByOthers},
        {"world-writable file", [](const Library& l) { return chmod(l.path.c_str(), 0757) == 0; },
         LibraryTrust::WritableByOthers},
        {"a link to a trusted file",
         [](const Library& l) {
             // The target stays in the same folder with its mode unchanged, so the link is the
             // only difference from the first case.
             const std::string target = l.folder + "/target.so";
             return rename(l.path.c_str(), target.c_str()) == 0 && symlink(target.c_str(), l.path.c_str()) == 0;
         },
         LibraryTrust::NotRegularFile},
        {"a folder under the library's name",
         [](const Library& l) { return unlink(l.path.c_str()) == 0 && mkdir(l.path.c_str(), 0755) == 0; },
         LibraryTrust::NotRegularFile},
        {"a pipe under the library's name",
         [](const Library& l) { return unlink(l.path.c_str()) == 0 && mkfifo(l.path.c_str(), 0755) == 0; },
         LibraryTrust::NotRegularFile},
        {"file of another user", [](const Library& l) { return chown(l.path.c_str(), kStranger, kStranger) == 0; },
         LibraryTrust::ForeignOwner},
        {"group-writable folder", [](const Library& l) { return chmod(l.folder.c_str(), 0775) == 0; },
         LibraryTrust::FolderWritableByOthers},
        {"world-writable folder", [](const Library& l) { return chmod(l.folder.c_str(), 0777) == 0; },
         LibraryTrust::FolderWritableByOthers},
        {"sticky world-writable folder", [](const Library& l) { return chmod(l.folder.c_str(), 01777) == 0; },
         LibraryTrust::FolderWritableByOthers},
        {"folder of another user", [](const Library& l) { return chown(l.folder.c_str(), kStranger, kStranger) == 0; },
         LibraryTrust::FolderForeignOwner},
        {"the file is judged before its folder",
         [](const Library& l) { return chmod(l.path.c_str(), 0777) == 0 && chmod(l.folder.c_str(), 0777) == 0; },
         LibraryTrust::WritableByOthers},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The running number gives each case a fresh folder, so a changed mode or owner does not
        // carry over to the next.
        const Library lib = MakeLibrary("case" + std::to_string(n++));
        if (!c.make(lib))
            continue;  // chown not permitted where the tests run unprivileged
        EXPECT_EQ(os::CheckLibraryTrust(lib.path), c.verdict);
        // Takes back the folder's write bits for group and others before moving on.
        chmod(lib.folder.c_str(), 0755);
    }
}

TEST(LibraryTrust, FolderOfAPath)
{
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/opt/station/plugins/libA.so", "/opt/station/plugins"},
        {"/libA.so", "/"},
        {"libA.so", "."},
        {"drivers/libA.so", "drivers"},
    };
    // These paths need not exist, as only the text matters. A bare file name gives "." and a file
    // in the root gives "/", so the answer can be used as a folder in both cases.
    for (const Case& c : cases)
        EXPECT_EQ(os::LibraryFolder(c.path), c.folder) << c.path;
}

}  // namespace
