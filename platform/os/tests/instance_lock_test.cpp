// The instance lock between real processes (forked children that take or
// hold the lock), the private-folder checks that make a broken set-up fail
// closed, and the lock-file names built from outside text.
#include "platform/os/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

#include "platform/os/environment.h"
#include "platform/os/last_error.h"
#include "platform/os/tests/test_folder.h"

namespace {

using Status = os::InstanceLock::Status;

// Runs body in a forked child and returns its exit code (-1 when it did not
// exit normally).
int ExitCodeOfChild(const std::function<int()>& body)
{
    // The body's result must fit an exit code (0 to 255). _exit skips the exit handlers and the
    // flushing of stdio buffers, which the child holds as copies of the parent's; a plain exit
    // could print pending test output twice.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    // A failed fork is ruled out first, because waitpid(-1) would wait for whichever child ends
    // next.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// What a second process finds when it tries the lock.
int ChildStatus(const std::string& name, const std::string& folder)
{
    // The status comes back as the exit code. The fork happens while the caller's own lock object
    // is alive, so the child opens the lock anew under the same name. An empty folder makes it use
    // XDG_RUNTIME_DIR, inherited from the parent.
    return ExitCodeOfChild([&] {
        os::InstanceLock lock(name, folder);
        return static_cast<int>(lock.TryAcquire());
    });
}

// Points XDG_RUNTIME_DIR at a folder named after the running test, so locks made without a folder
// stay out of the user's real runtime folder and apart from those of the other tests here.
class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The mode is set outright so it does not depend on the umask: a folder open to others
        // makes TryAcquire fail, as the broken set-ups below show.
        ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
        savedXdg = os::GetEnv("XDG_RUNTIME_DIR");
        os::SetEnv("XDG_RUNTIME_DIR", folder);
    }
    void TearDown() override
    {
        // A variable that was unset is removed again instead of being left empty, which would be a
        // different environment for the tests that follow.
        if (savedXdg)
            os::SetEnv("XDG_RUNTIME_DIR", *savedXdg);
        else
            os::UnsetEnv("XDG_RUNTIME_DIR");
    }

    std::string folder;
    std::optional<std::string> savedXdg;
};

TEST_F(InstanceLockTest, SecondProcessIsRefusedWhileTheFirstHoldsTheLock)
{
    os::InstanceLock first("|opt|azs|NiRtFORECOURT.mux");
    ASSERT_EQ(first.TryAcquire(), Status::Acquired) << os::SysErrorMessage(first.ErrorCode());
    EXPECT_EQ(first.Path(), folder + "/|opt|azs|NiRtFORECOURT.mux.lock");
    EXPECT_EQ(ChildStatus("|opt|azs|NiRtFORECOURT.mux", ""), static_cast<int>(Status::HeldElsewhere));
    // Another installation's lock is free.
    EXPECT_EQ(ChildStatus("|opt|azs2|NiRtFORECOURT.mux", ""), static_cast<int>(Status::Acquired));

    // The object lives on until the end of the test, so the child's success below is owed to
    // Release and not to the destructor.
    first.Release();
    EXPECT_EQ(ChildStatus("|opt|azs|NiRtFORECOURT.mux", ""), static_cast<int>(Status::Acquired));
}

TEST_F(InstanceLockTest, LockOfAKilledProcessIsFreeAgain)
{
    // The pipe tells the parent when the child has tried the lock. Without it the parent could try
    // first and win.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(ready[0]);
        os::InstanceLock lock("crash.mux");
        const char answer = lock.TryAcquire() == Status::Acquired ? 'A' : 'F';
        (void)!write(ready[1], &answer, 1);
        // The child must not leave this block: returning would run the lock's destructor, and the
        // test is about a lock that nobody released.
        for (;;)
            pause();
    }
    // With the parent's copy of the write end closed, a child that dies early makes the read
    // return 0 and the test fail, instead of blocking for good.
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 'A');

    os::InstanceLock second("crash.mux");
    EXPECT_EQ(second.TryAcquire(), Status::HeldElsewhere);

    kill(pid, SIGKILL);
    int status = 0;
    // kill only sends the signal. Waiting for the child makes sure it has ended and its
    // descriptors are closed before the lock is tried again.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(second.TryAcquire(), Status::Acquired);
}

TEST_F(InstanceLockTest, TwoLockObjectsOfOneProcessExcludeEachOther)
{
    // Exclusion has to hold between objects, not just between processes. POSIX record locks
    // (fcntl) belong to the whole process and would let both of these through.
    os::InstanceLock a("same.mux", folder);
    os::InstanceLock b("same.mux", folder);
    EXPECT_EQ(a.TryAcquire(), Status::Acquired);
    EXPECT_EQ(a.TryAcquire(), Status::Acquired);  // holding it already keeps it
    EXPECT_EQ(b.TryAcquire(), Status::HeldElsewhere);
    EXPECT_FALSE(b.Owns());
    a.Release();
    // Release goes back to the state before the first try; it does not keep the last outcome.
    EXPECT_EQ(a.GetStatus(), Status::NotTried);
    EXPECT_EQ(b.TryAcquire(), Status::Acquired);
}

TEST_F(InstanceLockTest, LockFileIsKeptAndPrivate)
{
    {
        // The inner block ends the lock's life, so the check after it sees what the destructor
        // leaves on disk.
        os::InstanceLock lock("kept.mux");
        ASSERT_EQ(lock.TryAcquire(), Status::Acquired);
        struct stat st {};
        ASSERT_EQ(stat(lock.Path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // Unlinking would let a waiting and a new process both lock.
    struct stat st {};
    EXPECT_EQ(stat((folder + "/kept.mux.lock").c_str(), &st), 0);
}

// ---- Failing closed ----

struct BrokenSetUp {
    const char* name;
    // Gets a folder of mode 0700 and spoils one thing in it. It returns nothing because the ASSERT
    // macros inside need a void function.
    std::function<void(const std::string& folder)> breakIt;
    bool needsRoot;
};

TEST_F(InstanceLockTest, BrokenSetUpFailsAndNeverActsAsAcquired)
{
    // Each row departs from a working set-up in one respect. In 0704 the single read bit for
    // others (0004) is already enough to be refused, though nobody else could write there.
    const BrokenSetUp rows[] = {
        {"folder open to the group and others",
         [](const std::string& f) { ASSERT_EQ(chmod(f.c_str(), 0777), 0); }, false},
        {"folder open to others for reading",
         [](const std::string& f) { ASSERT_EQ(chmod(f.c_str(), 0704), 0); }, false},
        {"folder owned by another user",
         [](const std::string& f) { ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0); }, true},
        {"lock file's place taken by a folder",
         [](const std::string& f) { ASSERT_EQ(mkdir((f + "/x.mux.lock").c_str(), 0700), 0); }, false},
        {"lock file is a link (planted elsewhere)",
         [](const std::string& f) {
             // The target does not exist: an open that followed the link with O_CREAT would create
             // it and succeed, so Failed shows that the link itself is refused.
             ASSERT_EQ(symlink((f + "/elsewhere").c_str(), (f + "/x.mux.lock").c_str()), 0);
         },
         false},
    };
    for (const BrokenSetUp& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needsRoot && geteuid() != 0)
            continue;  // only root can give a folder away
        const std::string f = os::testing::FreshTestFolder(std::string("broken-") + row.name);
        ASSERT_EQ(chmod(f.c_str(), 0700), 0);
        row.breakIt(f);
        os::InstanceLock lock("x.mux", f);
        EXPECT_EQ(lock.TryAcquire(), Status::Failed);
        EXPECT_NE(lock.ErrorCode(), 0);
        EXPECT_FALSE(lock.Owns());
        // The same through the environment, in a second process.
        os::SetEnv("XDG_RUNTIME_DIR", f);
        EXPECT_EQ(ChildStatus("x.mux", ""), static_cast<int>(Status::Failed));
        // Back to the fixture's folder, so the next row does not start with a broken one in the
        // environment.
        os::SetEnv("XDG_RUNTIME_DIR", folder);
        // Undoes the rows that changed owner or mode, so no folder stays open to others or owned
        // by another user.
        chown(f.c_str(), geteuid(), getegid());
        chmod(f.c_str(), 0700);
    }
}

TEST_F(InstanceLockTest, RuntimeFolderComesFromTheEnvironmentWhenPrivate)
{
    EXPECT_EQ(os::UserRuntimeFolder(), folder);
    // A final slash is dropped, so both spellings lead to the same lock path.
    os::SetEnv("XDG_RUNTIME_DIR", folder + "/");
    EXPECT_EQ(os::UserRuntimeFolder(), folder);

    const std::string link = folder + "-link";
    // A link left by an interrupted run would make symlink fail with EEXIST.
    unlink(link.c_str());
    ASSERT_EQ(symlink(folder.c_str(), link.c_str()), 0);
    os::SetEnv("XDG_RUNTIME_DIR", link);
    EXPECT_EQ(os::UserRuntimeFolder(), "");  // a link could be re-pointed
    EXPECT_EQ(os::GetLastError(), ENOTDIR);
    unlink(link.c_str());

    // An empty string is the failure answer here too; the last error tells a missing folder
    // (ENOENT) from one refused for being a link (ENOTDIR).
    os::SetEnv("XDG_RUNTIME_DIR", folder + "/missing");
    EXPECT_EQ(os::UserRuntimeFolder(), "");
    EXPECT_EQ(os::GetLastError(), ENOENT);
}

// ---- Lock-file names ----

TEST(LockFileName, EscapesWhatCouldLeaveTheFolderOrHideTheFile)
{
    struct Row {
        const char* name;
        std::string lockName;
        std::string expected;
    } rows[] = {
        {"plain mutex name", "|opt|azs|NiRtFORECOURT.mux", "|opt|azs|NiRtFORECOURT.mux.lock"},
        {"slash from a workstation name", "a.mux-../../etc", "a.mux-..%2F..%2Fetc.lock"},
        {"percent is escaped so escapes stay unique", "a%2Fb", "a%252Fb.lock"},
        {"leading dot would hide the file", "..", "%2E..lock"},
        {"control characters", std::string("a\nb\x01", 4), "a%0Ab%01.lock"},
        {"empty name", "", "%.lock"},
        {"Cyrillic kept as it is", "|azs|КАССА.mux", "|azs|КАССА.mux.lock"},
    };
    // Distinct names must give distinct files. "a/b" turns into "a%2Fb", so a literal "a%2Fb" has
    // to become "a%252Fb" or the two would share a lock. The empty name gives a lone "%", which no
    // escape can produce, as an escape has two hex digits after it. Of ".." only the first dot is
    // escaped, which is enough to stop it being hidden or meaning the parent folder.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(os::LockFileName(row.lockName), row.expected);
    }
}

TEST(LockFileName, LongNamesAreCutWithAHashAndStayDistinct)
{
    // The two names differ only in their 301st character, beyond the cut, so the hash alone can
    // keep them apart.
    const std::string base(300, 'x');
    const std::string a = os::LockFileName(base + "a");
    const std::string b = os::LockFileName(base + "b");
    EXPECT_NE(a, b);
    // Linux allows 255 bytes for a file name; the bound leaves room below that with the hash and
    // ".lock" included.
    EXPECT_LE(a.size(), 230u);
    EXPECT_EQ(a.substr(a.size() - 5), ".lock");
    EXPECT_EQ(a.substr(0, 200), std::string(200, 'x'));

    // A cut never splits a Cyrillic character (2 bytes each).
    std::string cyr = "x";
    // Gives 1 + 150 * 2 = 301 bytes. The single "x" shifts the letters to odd offsets, so a cut at
    // an even byte count would split one.
    for (int i = 0; i < 150; ++i)
        cyr += "Ж";
    const std::string c = os::LockFileName(cyr);
    // The input has no tilde, so the one found marks the end of the kept text and its index is the
    // number of bytes kept: 201 would be "x" and 100 letters, 200 would end in half a letter.
    const std::size_t tilde = c.find('~');
    ASSERT_NE(tilde, std::string::npos);
    EXPECT_EQ(tilde % 2, 1u);  // "x" then whole two-byte characters
}

}  // namespace
