// The running process: the file it was started from, the file a piece of
// code was loaded from, and whether the caller is the initial thread.
//
// ExecutablePath reads /proc/self/exe, so it names the program even when the
// caller sits in a loaded library (the original's "application directory"
// meant the program's folder in both cases). ModulePathOf answers the other
// question, which library holds a given address, through dladdr.
#pragma once

#include <string>

namespace os {

// Full path of the program's executable; the empty text (last error set) on
// failure.
std::string ExecutablePath();
// Full path of the executable or shared library that holds the address; the
// empty text when none does.
std::string ModulePathOf(const void* address);
// The calling thread is the process's initial thread (the one main() runs on).
bool IsInitialThread();
// The process's number.
int CurrentProcessId();

}  // namespace os
