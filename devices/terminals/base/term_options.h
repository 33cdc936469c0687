// The option word of the maker's card terminal: the parameter text key
// "pcf" holds 26 yes/no options as one hexadecimal number (bit i is option
// i). Options 13, 14 and 15 also have older keys of their own ("pmb",
// "cmb", "tb"), read only when the word is there and the option's bit is
// clear. A missing or unreadable word counts as every option set.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace terminals {

constexpr int kTermOptionCount = 26;
using TTermOptions = std::array<bool, kTermOptionCount>;

// Fills the options and returns in rest the parameter text without the keys
// "pcf", "pmb", "cmb" and "tb". Never raises.
void ParseTermOptionFlags(const std::string& params, TTermOptions& options, std::string& rest);
// The writer beside it: the four keys removed, then "pmb:0" and "cmb:0"
// for options 13 and 14 off and the flag "tb" for option 15 off, then the
// word as 8 upper-case hexadecimal digits with bits 26..31 set, left out
// when every bit is set.
void StoreTermOptionFlags(const TTermOptions& options, std::string& params);

// The terminal's own options in the same parameter text: fifteen flags and
// the card wait time-out "wct" (seconds, default 15, always written).
struct TNrTermOptions {
    static constexpr int kFlagCount = 15;
    // "rom", "dpc", "ec", "uro", "urs", "ncd", "enb", "pdac", "pdbac",
    // "sbci", "dcbet", "dcfet", "scifc", "cbpfac", "dcdpfac".
    static const std::array<const char*, kFlagCount>& Names();
    // The check boxes' captions in the same order.
    static const std::array<const char*, kFlagCount>& Captions();
    std::array<bool, kFlagCount> flags{};
    std::int32_t cardWaitSeconds = 15;
    TTermOptions receipt{};

    // Takes every terminal option and receipt item out of params; what
    // remains (the reader's settings) stays there.
    void Load(std::string& params);
    // Adds the checked flags, "wct" and the receipt items to params.
    void Store(std::string& params) const;
    bool NoReceipts() const { return flags[1]; }  // "dpc" disables the detailed receipt and its settings
};

}  // namespace terminals
