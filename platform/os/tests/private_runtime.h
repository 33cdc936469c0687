// Test support for owner-only sockets: a private runtime folder of the test
// (XDG_RUNTIME_DIR pointed at it while the scope lives), and a child process
// that drops to an unprivileged user. Tests run as root, which passes every
// permission check vacuously, so refusals are shown from such a child.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/os/tests/test_folder.h"

namespace os::testing {

class ScopedRuntimeFolder {
public:
    explicit ScopedRuntimeFolder(const std::string& name)
    {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            saved_ = old;
        path_ = FreshTestFolder(name);
        if (chmod(path_.c_str(), 0700) != 0)
            throw std::runtime_error("cannot make " + path_ + " private");
        setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~ScopedRuntimeFolder()
    {
        // A test may have loosened the folder to show a refusal.
        chmod(path_.c_str(), 0700);
        if (saved_)
            setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    ScopedRuntimeFolder(const ScopedRuntimeFolder&) = delete;
    ScopedRuntimeFolder& operator=(const ScopedRuntimeFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::optional<std::string> saved_;
};

constexpr uid_t kNobody = 65534;

// In a forked child: become "nobody" for good.
inline bool DropToNobody()
{
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 && getuid() == kNobody;
}

// The child's exit code, -1 when it did not exit normally.
inline int WaitChild(pid_t pid)
{
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace os::testing
