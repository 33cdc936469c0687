// Registry variables of the maker's key "Software\Nirtek Systems": the
// settings an administrator sets per user or for the whole computer, read
// per user first and machine-wide second. The crash traces read their folder
// ("TraceDir") this way.
//
// A variable name may name a sub-key: "Sub\Value" reads the value "Value"
// of "Software\Nirtek Systems\Sub"; only the first backslash splits, so
// "A\B\C" reads the value "B\C" of the sub-key "A". Reads never raise: a
// missing key or value, a value that is not a string, an empty string or one
// longer than the original's 4096-byte buffer held give the default.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/registry.h"

namespace core {

// The variable under one root, or the default.
std::string ReadRegVar(os::RegRoot root, std::string_view name, std::string_view defaultValue);
// The current user's value, else the machine-wide one, else the default.
std::string ReadNrRegVar(std::string_view name, std::string_view defaultValue = {});
// One root only.
std::string ReadLocalNrRegVar(std::string_view name, std::string_view defaultValue = {});
std::string ReadGlobalNrRegVar(std::string_view name, std::string_view defaultValue = {});

}  // namespace core
