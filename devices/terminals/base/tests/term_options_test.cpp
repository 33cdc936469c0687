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
    // Options 13 to 15 read as set when their bit is clear and their older key is absent, so a
    // word of 0 gives these three, not none. With "pcf:0;cmb:2;tb:0" only 13 is left: cmb clears
    // 14 and tb clears 15.
    constexpr std::uint32_t kOlder = (1u << 13) | (1u << 14) | (1u << 15);
    // An unreadable word counts as no word, and then the older keys are ignored too:
    // "pcf:zz;pmb:0" still sets option 13. In the last row the first pcf decides, so bit 0 stays
    // clear although the later copy says 1.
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
        // Starts non-empty, so rows that expect an empty rest pass only if the parser overwrites
        // the string.
        std::string rest = "x";
        ParseTermOptionFlags(row.params, options, rest);
        std::uint32_t got = 0;
        for (int i = 0; i < kTermOptionCount; ++i)
            if (options[i]) got |= 1u << i;
        EXPECT_EQ(got, row.expected) << std::hex << got;
        EXPECT_EQ(rest, row.rest);
    }
}

TTermOptions OptionsOf(std::uint32_t bits)
{
    TTermOptions o;
    for (int i = 0; i < kTermOptionCount; ++i)
        o[i] = (bits >> i) & 1u;
    return o;
}

std::uint32_t BitsOf(const TTermOptions& o)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < kTermOptionCount; ++i)
        if (o[i]) bits |= 1u << i;
    return bits;
}

// Storing drops the old copies of the keys, keeps the other text in front and appends the new
// keys. Bits 26 to 31 are written as ones: option 13 off alone gives FFFFDFFF, everything off
// gives FC000000. A clear bit 13 to 15 also needs its older key, since the parser takes a missing
// one as set.
TEST(TermOptions, StoreTermOptionFlags)
{
    constexpr std::uint32_t kAll = (1u << kTermOptionCount) - 1;
    struct Row {
        const char* name;
        const char* before;
        std::uint32_t bits;
        const char* after;
    } rows[] = {
        {"every item printed: no item written", "com:3", kAll, "com:3"},
        {"every item, the old keys dropped", "pcf:0;pmb:0;com:3;tb", kAll, "com:3"},
        {"only the previous month off", "", kAll & ~(1u << 13), "pmb:0;pcf:FFFFDFFF"},
        {"this month off", "", kAll & ~(1u << 14), "cmb:0;pcf:FFFFBFFF"},
        {"the bonus rest off: the flag tb", "", kAll & ~(1u << 15), "tb;pcf:FFFF7FFF"},
        {"nothing printed", "x:1", 0, "x:1;pmb:0;cmb:0;tb;pcf:FC000000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string params = row.before;
        StoreTermOptionFlags(OptionsOf(row.bits), params);
        EXPECT_EQ(params, row.after);
    }
}

TEST(TermOptions, EveryOptionRoundTripsAlone)
{
    constexpr std::uint32_t kAll = (1u << kTermOptionCount) - 1;
    for (int bit = 0; bit < kTermOptionCount; ++bit) {
        SCOPED_TRACE(bit);
        // Each option is tried as the only one off, then as the only one on. With just bit 13 on,
        // the word is FC002000, and cmb:0 and tb must come with it or 14 and 15 would read back as
        // set.
        for (const std::uint32_t bits : {kAll & ~(1u << bit), 1u << bit}) {
            std::string params = "com:2";
            StoreTermOptionFlags(OptionsOf(bits), params);
            TTermOptions back;
            std::string rest;
            ParseTermOptionFlags(params, back, rest);
            EXPECT_EQ(BitsOf(back), bits) << params;
            EXPECT_EQ(rest, "com:2");
        }
    }
}

TEST(TermOptions, TerminalOptionsAroundTheReaderSettings)
{
    std::string params = "com:3;rom;baud:9600;wct:30;ec;pcf:FFFFDFFF;pmb:0";
    TNrTermOptions o;
    // Load takes the terminal's keys out of the string and leaves com and baud in their order.
    // Here rom is flag 0 and ec is flag 2; option 13 ends clear because its bit is 0 in FFFFDFFF
    // and pmb is 0.
    o.Load(params);
    EXPECT_EQ(params, "com:3;baud:9600") << "the reader's settings stay";
    EXPECT_TRUE(o.flags[0]);
    EXPECT_TRUE(o.flags[2]);
    EXPECT_FALSE(o.flags[1]);
    EXPECT_EQ(o.cardWaitSeconds, 30);
    EXPECT_FALSE(o.receipt[13]);
    o.flags[0] = false;
    o.flags[1] = true;
    o.cardWaitSeconds = 15;
    // Store appends to the text Load left. A flag that is off is simply absent: dpc appears for
    // flag 1 and rom is gone.
    o.Store(params);
    EXPECT_EQ(params, "com:3;baud:9600;dpc;ec;wct:15;pmb:0;pcf:FFFFDFFF") << "wct written at its default";
    EXPECT_TRUE(o.NoReceipts());
    std::string none = "com:1";
    TNrTermOptions fresh;
    fresh.Load(none);
    EXPECT_EQ(fresh.cardWaitSeconds, 15);
    EXPECT_EQ(BitsOf(fresh.receipt), (1u << kTermOptionCount) - 1) << "every item without pcf";
    // A full set of receipt items writes no pcf, which parses back as every item, whereas wct is
    // written even at its default.
    fresh.Store(none);
    EXPECT_EQ(none, "com:1;wct:15") << "no receipt item comes back";
}

}  // namespace
}  // namespace terminals
