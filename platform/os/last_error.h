// The calling thread's last operating-system error, as the original's
// GetLastError: a thread-local errno value that our system-call wrappers set
// when a call fails and that error texts (driver errors, logs) read later.
#pragma once

#include <string>

namespace os {

int GetLastError();
void SetLastError(int code);
// Records errno as the last error and returns it.
int CaptureErrno();
// The system's text for an error code (strerror_r), UTF-8.
std::string SysErrorMessage(int code);

}  // namespace os
