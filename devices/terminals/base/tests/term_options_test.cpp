// The option word: bits, the older keys of options 13 to 15, unreadable
// words, and the text that remains for the terminal's other settings.
#include "devices/terminals/base/term_options.h"

#include <gtest/gtest.h>

namespace terminals {
namespace {

TEST(TermOptions, ParseTermOptionFlags)
{
    struct Row {
        const char* name;
        const char* params;
        std::uint32_t expected;  // bit i = option i
        const char* rest;
    };
    constexpr std::uint32_t kAll = (1u << kTermOptionCount) - 1;
    constexpr std::uint32_t kOlder = (1u << 13) | (1u << 14) | (1u << 15);
    const Row rows[] = {
        {"no word: every option whatever the older keys say", "pmb:0;cmb:0;tb:0;com:3", kAll, "com:3"},
        {"word 0 with pmb 0 clears option 13", "pcf:0;pmb:0", kOlder & ~(1u << 13), ""},
        {"word 0 without older keys sets 13 to 15", "pcf:0", kOlder, ""},
        {"older key other than 1 counts as clear", "pcf:0;cmb:2;tb:0", 1u << 13, ""},
        {"bit set ignores the older key", "pcf:2000;pmb:0", (1u << 13) | (1u << 14) | (1u << 15), ""},
        {"word bits", "com:5;pcf:5;baud:57600", 0x5 | kOlder, "com:5;baud:57600"},
        {"upper-case hex", "pcf:3FFFFFF", kAll, ""},
        {"bits above 25 are not options", "pcf:FC000001", 0x1 | kOlder, ""},
        {"not hexadecimal counts as missing", "pcf:zz;pmb:0", kAll, ""},
        {"empty word counts as missing", "pcf:;tb:0", kAll, ""},
        {"flag without a value counts as missing", "pcf;cmb:0", kAll, ""},
        {"longer than 32 bits counts as missing", "pcf:100000000;pmb:0", kAll, ""},
        {"sign counts as missing", "pcf:-1;pmb:0", kAll, ""},
        {"every copy of the keys leaves the text; a bare older key is clear", "pcf:0;a:1;pcf:1;tb;b:2;pmb:1",
         (1u << 13) | (1u << 14), "a:1;b:2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TTermOptions options;
        options.fill(false);
        std::string rest = "x";
        ParseTermOptionFlags(row.params, options, rest);
        std::uint32_t got = 0;
        for (int i = 0; i < kTermOptionCount; ++i)
            if (options[i]) got |= 1u << i;
        EXPECT_EQ(got, row.expected) << std::hex << got;
        EXPECT_EQ(rest, row.rest);
    }
}

}  // namespace
}  // namespace terminals
