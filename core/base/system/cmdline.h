// Command-line switches as the station's programs read them: "/LOG" or
// "-log" anywhere on the line, "-wsname KASSA2" (value in the next
// parameter) or "/WSNAME:KASSA2" (value after a colon).
//
// The parameters come from os::ParamStr, so main() must have stored argv with
// os::SetCommandLine before the first switch is read. Names compare ignoring
// case (Latin and Cyrillic). GetParamStrValue takes the parameter after a
// found switch whatever it holds (even another switch), as the original did.
#pragma once

#include <string>
#include <string_view>

namespace core {

// Removes one leading "/" or "-" from the name and from each parameter and
// returns the number (1..ParamCount) of the first parameter equal to the name
// ignoring case, or -1.
int IndexOfParamStr(std::string_view name);
bool HasParamStr(std::string_view name);
// The switch's value found either way (see above), de-quoted when it starts
// with a double quote and is longer than two characters; false when there is
// none. An empty value counts as found.
bool InternalGetParamStrValue(std::string_view name, std::string& value);
// The value, or the default when there is none or it is empty.
std::string GetParamStrValue(std::string_view name, std::string_view defaultValue);

// The log size of "-LogSize <MiB>": the first parameter equal to -LogSize
// (any case) decides; as the last parameter it leaves the default, and a
// value that is no integer is malformed (the program says so and keeps the
// default). Later parameters are not looked at.
struct TLogSizeSwitch {
    int megabytes = 0;
    bool malformed = false;
};
TLogSizeSwitch LogSizeSwitch(int defaultMb);

}  // namespace core
