// Stored command line (see command_line.h). One lock guards the list, since
// tests and start-up code may replace it while other threads read switches.
#include "platform/os/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

#include "platform/os/last_error.h"

namespace os {

namespace {

struct Store {
    std::mutex lock;
    bool set = false;
    std::vector<std::string> args;
};

Store& TheStore()
{
    static Store store;
    return store;
}

std::vector<std::string> ReadProcCmdline()
{
    std::vector<std::string> args;
    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        CaptureErrno();
        return args;
    }
    std::string bytes;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            CaptureErrno();
            break;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        args.emplace_back(bytes, start, end - start);
        start = end + 1;
    }
    return args;
}

// Called with the lock held.
const std::vector<std::string>& Args(Store& store)
{
    if (!store.set) {
        store.args = ReadProcCmdline();
        store.set = true;
    }
    return store.args;
}

}  // namespace

void SetCommandLine(int argc, const char* const* argv)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i] ? argv[i] : "");
    SetCommandLine(std::move(args));
}

void SetCommandLine(std::vector<std::string> args)
{
    Store& store = TheStore();
    std::lock_guard<std::mutex> guard(store.lock);
    store.args = std::move(args);
    store.set = true;
}

int ParamCount()
{
    Store& store = TheStore();
    std::lock_guard<std::mutex> guard(store.lock);
    const auto& args = Args(store);
    return args.empty() ? 0 : static_cast<int>(args.size()) - 1;
}

std::string ParamStr(int index)
{
    Store& store = TheStore();
    std::lock_guard<std::mutex> guard(store.lock);
    const auto& args = Args(store);
    if (index < 0 || static_cast<size_t>(index) >= args.size())
        return std::string();
    return args[static_cast<size_t>(index)];
}

}  // namespace os
