// Processes from /proc: one numeric folder per process, its "exe" link the
// executable. Processes of other users are not readable without privilege
// and are skipped, as kernel threads (no executable) are.
#include "platform/os/process_list.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <memory>

namespace os {
namespace {

constexpr int kMaxProcesses = 4096;

bool IsNumber(const char* name)
{
    if (!*name)
        return false;
    for (; *name; ++name)
        if (!std::isdigit(static_cast<unsigned char>(*name)))
            return false;
    return true;
}

}  // namespace

bool GetProcessList(std::vector<std::string>& list)
{
    list.clear();
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
    if (!proc)
        return false;
    int seen = 0;
    while (dirent* entry = ::readdir(proc.get())) {
        if (!IsNumber(entry->d_name))
            continue;
        if (++seen > kMaxProcesses)
            break;
        const std::string link = std::string("/proc/") + entry->d_name + "/exe";
        char path[4096];
        const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
        if (n <= 0)
            continue;
        list.emplace_back(path, static_cast<size_t>(n));
    }
    return true;
}

}  // namespace os
