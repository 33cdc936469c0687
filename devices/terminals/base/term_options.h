// The option word of the maker's card terminal: the parameter text key
// "pcf" holds 26 yes/no options as one hexadecimal number (bit i is option
// i). Options 13, 14 and 15 also have older keys of their own ("pmb",
// "cmb", "tb"), read only when the word is there and the option's bit is
// clear. A missing or unreadable word counts as every option set.
#pragma once

#include <array>
#include <string>

namespace terminals {

constexpr int kTermOptionCount = 26;
using TTermOptions = std::array<bool, kTermOptionCount>;

// Fills the options and returns in rest the parameter text without the keys
// "pcf", "pmb", "cmb" and "tb". Never raises.
void ParseTermOptionFlags(const std::string& params, TTermOptions& options, std::string& rest);

}  // namespace terminals
