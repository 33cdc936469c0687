// The process environment: read, set and remove variables.
//
// Values are read whole whatever their length. glibc's getenv/setenv are not
// safe against each other across threads; every call here goes through one
// lock, so our own readers and writers never race. Code that calls getenv
// directly is outside that lock and should not run while another thread sets
// variables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace os {

// The variable's value, or nothing when it is not set.
std::optional<std::string> GetEnv(std::string_view name);
// Sets the variable for this process and the processes it starts (an empty
// value is kept as an empty variable). False on a name setenv refuses (empty
// or holding "="), with the last error set.
bool SetEnv(std::string_view name, std::string_view value);
// Removes the variable; false (last error set) on an invalid name.
bool UnsetEnv(std::string_view name);

}  // namespace os
