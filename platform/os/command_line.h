// The program's command line: argv stored once at start-up and read from
// anywhere (helpers deep in the code look up switches by name).
//
// main() calls SetCommandLine(argc, argv) first thing. A library loaded into
// a host that never called it still sees the process's arguments: the first
// read falls back to /proc/self/cmdline. Parameter 0 is the program; 1 to
// ParamCount() are the arguments, as the original's ParamStr numbered them.
#pragma once

#include <string>
#include <vector>

namespace os {

void SetCommandLine(int argc, const char* const* argv);
// Replaces the stored arguments (element 0 is the program); tests use it.
void SetCommandLine(std::vector<std::string> args);

// The number of arguments after the program.
int ParamCount();
// Argument i (0 = the program as started); the empty text out of range.
std::string ParamStr(int index);

}  // namespace os
