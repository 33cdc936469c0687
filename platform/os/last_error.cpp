#include "platform/os/last_error.h"

#include <cerrno>
#include <cstring>

namespace os {

namespace {
thread_local int tLastError = 0;
}

int GetLastError() { return tLastError; }
void SetLastError(int code) { tLastError = code; }

int CaptureErrno()
{
    tLastError = errno;
    return tLastError;
}

std::string SysErrorMessage(int code)
{
    char buffer[256];
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return text ? std::string(text) : std::string();
}

}  // namespace os
