// Environment access under one process-wide lock (see environment.h).
#include "platform/os/environment.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/os/last_error.h"

namespace os {

namespace {

std::mutex& EnvLock()
{
    static std::mutex lock;
    return lock;
}

bool ValidName(std::string_view name)
{
    return !name.empty() && name.find('=') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<std::string> GetEnv(std::string_view name)
{
    if (!ValidName(name))
        return std::nullopt;
    const std::string key(name);
    std::lock_guard<std::mutex> guard(EnvLock());
    const char* value = std::getenv(key.c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

bool SetEnv(std::string_view name, std::string_view value)
{
    if (!ValidName(name) || value.find('\0') != std::string_view::npos) {
        SetLastError(EINVAL);
        return false;
    }
    const std::string key(name);
    const std::string text(value);
    std::lock_guard<std::mutex> guard(EnvLock());
    if (setenv(key.c_str(), text.c_str(), 1) != 0) {
        CaptureErrno();
        return false;
    }
    return true;
}

bool UnsetEnv(std::string_view name)
{
    if (!ValidName(name)) {
        SetLastError(EINVAL);
        return false;
    }
    const std::string key(name);
    std::lock_guard<std::mutex> guard(EnvLock());
    if (unsetenv(key.c_str()) != 0) {
        CaptureErrno();
        return false;
    }
    return true;
}

}  // namespace os
