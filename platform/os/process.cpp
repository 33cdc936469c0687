// Executable and module paths (see process.h).
#include "platform/os/process.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/os/last_error.h"

namespace os {

std::string ExecutablePath()
{
    std::string buffer(PATH_MAX, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            CaptureErrno();
            return std::string();
        }
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string ModulePathOf(const void* address)
{
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) {
        SetLastError(ENOENT);
        return std::string();
    }
    // The main program's link map entry has an empty name.
    if (!map || !map->l_name || !*map->l_name)
        return ExecutablePath();
    char* full = realpath(map->l_name, nullptr);
    if (!full) {
        CaptureErrno();
        return std::string(map->l_name);
    }
    std::string path(full);
    free(full);
    return path;
}

bool IsInitialThread()
{
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

int CurrentProcessId() { return static_cast<int>(getpid()); }

}  // namespace os
