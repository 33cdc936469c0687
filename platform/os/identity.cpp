// Computer and user names (see identity.h).
#include "platform/os/identity.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/os/environment.h"
#include "platform/os/last_error.h"

namespace os {

std::string ComputerName()
{
    // Room for the longest name the original read (1024 characters).
    char buffer[1025] = {};
    // The call is offered one byte less than the buffer holds, so the last zero stays in place and
    // ends the text even when a long name is cut without a terminator.
    if (gethostname(buffer, sizeof buffer - 1) != 0) {
        CaptureErrno();
        return std::string();
    }
    std::string name(buffer);
    size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

std::string CurrentUserName()
{
    // The hint is -1 when the system names no size, hence the 16384-byte start. ERANGE doubles the
    // buffer until 1 MiB has been tried, which bounds the loop.
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    for (;;) {
        int rc = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A user without an entry gives rc 0 with found null: no error is recorded, and the
        // environment is asked next.
        if (rc != 0)
            SetLastError(rc);
        break;
    }
    if (found && found->pw_name && *found->pw_name)
        return found->pw_name;
    if (auto user = GetEnv("USER"); user && !user->empty())
        return *user;
    if (auto user = GetEnv("LOGNAME"); user && !user->empty())
        return *user;
    return std::string();
}

bool UserIsSystemAdministrator()
{
    if (geteuid() == 0)
        return true;
    long hint = sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    group entry{};
    group* found = nullptr;
    while (getgrnam_r("sudo", &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (found == nullptr)
        return false;
    const gid_t sudo = found->gr_gid;
    // The effective group is tested by itself because getgroups need not include it in its list.
    if (getegid() == sudo)
        return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // Should this second call fail, got is -1, the loop does not run and the answer is false.
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<size_t>(i)] == sudo)
            return true;
    return false;
}

}  // namespace os
