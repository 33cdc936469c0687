// The pylon units read from and written to their two parameter strings.
#include <gtest/gtest.h>

#include "station/pumppanel/stella_units.h"

namespace {

using pumppanel::TStellaUnit;

// Each row gives the parser a structure string and a settings string, the number of units to
// expect and a check of its own. The odd rows pin down that bad input is dropped quietly and
// raises no error.
TEST(StellaUnits, ReadingTheStrings)
{
    struct Case {
        const char* name;
        const char* structure;
        const char* settings;
        std::size_t count;
        // The check runs after the count was asserted, so a row may index u[0] when its count is
        // 1; the rows that expect 0 pass an empty lambda.
        std::function<void(const std::vector<TStellaUnit>&)> check;
    };
    // A key ends in the number of its unit, and reading stops at the first number that is missing:
    // u3, a3 and t3 are lost when nothing names unit 2. The row with a1 and t1 alone shows that no
    // u key is needed.
    const Case cases[] = {
        {"units 1 and 3 without 2 give unit 1 only", "u1:10;a1:5;t1:2;f1:92;u3:12;a3:7;t3:2", "", 1,
         [](const auto& u) { EXPECT_EQ(u[0].addr, 5); }},
        {"flag e without ist: type and state 1 whatever iss says", "u1:1;a1:1;t1:2;f1:92;e1", "iss1:0", 1,
         [](const auto& u) {
             EXPECT_EQ(u[0].iconSectionType, 1);
             EXPECT_EQ(u[0].iconSectionState, 1);
             EXPECT_TRUE(u[0].ekto);
         }},
        {"no bc, no ht: both empty", "u1:1;a1:1;t1:2", "", 1,
         [](const auto& u) {
             // An absent key reads as empty and not as 0, because 0 is a value of its own: the
             // round trip below carries ht1:0.
             EXPECT_FALSE(u[0].pdm);
             EXPECT_FALSE(u[0].hideType);
         }},
        {"upper-case keys", "U1:4;A1:9;T1:1", "BC1:20;HT1:1", 1,
         [](const auto& u) {
             EXPECT_EQ(u[0].addr, 9);
             EXPECT_EQ(u[0].pdm, 20);
             EXPECT_EQ(u[0].hideType, 1);
         }},
        {"section type and state 1 without the flag show the section", "a1:1;t1:2;ist1:1", "iss1:1", 1,
         [](const auto& u) {
             // ekto tells whether the section is shown, flagE whether the e key was in the string.
             // Here the first follows from ist1 and iss1 while the second stays false, so neither
             // can stand in for the other.
             EXPECT_TRUE(u[0].ekto);
             EXPECT_FALSE(u[0].flagE);
         }},
        {"settings only: no units", "", "bc1:10", 0, [](const auto&) {}},
        {"not a number reads as absent", "a1:x;t1:2", "ht1:?", 1,
         [](const auto& u) {
             // A value that is no number empties that one field and leaves the unit in place,
             // since t1:2 still describes it.
             EXPECT_FALSE(u[0].addr);
             EXPECT_FALSE(u[0].hideType);
         }},
        {"empty strings", "", "", 0, [](const auto&) {}},
        {"separators only", ";;;:", ";", 0, [](const auto&) {}},
        {"key without number", "a:1;t:2", "", 0, [](const auto&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto units = pumppanel::ParseStellaUnits(c.structure, c.settings);
        ASSERT_EQ(units.size(), c.count);
        c.check(units);
    }
}

TEST(StellaUnits, ReadThenWriteKeepsWhatTheUnitHas)
{
    struct Case {
        const char* name;
        const char* structure;
        const char* settings;
    };
    // The second row carries section fields of 1 without e1: a writer that took the flag from the
    // shown section would add e1 there and fail the flagE comparison.
    const Case cases[] = {
        {"price display without the section", "u1:1;a1:3;t1:2;f1:92", "bc1:10;ht1:0"},
        {"price display with section fields but no flag", "u1:1;a1:3;t1:2;f1:92;ist1:1;fst1:2", "iss1:1;fss1:2"},
        {"price display with the flag", "u1:1;a1:3;t1:2;f1:92;e1;ist1:1", "iss1:0"},
        {"clock and display", "u1:1;a1:1;t1:1;u2:2;a2:2;t2:2;f2:95;e2", "bc1:5;ht2:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = pumppanel::ParseStellaUnits(c.structure, c.settings);
        std::string structure, settings;
        pumppanel::FormatStellaUnits(read, structure, settings);
        // Fields are compared after a second parse instead of the strings, as the writer may add
        // keys the input lacked.
        const auto again = pumppanel::ParseStellaUnits(structure, settings);
        ASSERT_EQ(again.size(), read.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(again[i].flagE, read[i].flagE) << "the flag is written only where it was read";
            EXPECT_EQ(again[i].addr, read[i].addr);
            EXPECT_EQ(again[i].fuelCode, read[i].fuelCode);
            EXPECT_EQ(again[i].pdm, read[i].pdm);
            EXPECT_EQ(again[i].hideType, read[i].hideType);
            EXPECT_EQ(again[i].iconSectionState, read[i].iconSectionState);
            EXPECT_EQ(again[i].fuelSectionState, read[i].fuelSectionState);
        }
    }
    // The written strings' order: structure then settings keys, unit after unit.
    std::string structure, settings;
    // The input has e1 but neither ist1 nor iss1; the flag makes both 1 on reading and so both are
    // written. Unit 2 has no flag and no ht2, and gets none of these keys.
    pumppanel::FormatStellaUnits(pumppanel::ParseStellaUnits("u1:7;a1:3;t1:2;f1:92;e1;u2:8;a2:4;t2:1",
                                                             "bc1:10;ht1:1;bc2:5"),
                                 structure, settings);
    EXPECT_EQ(structure, "u1:7;a1:3;t1:2;f1:92;e1;ist1:1;u2:8;a2:4;t2:1");
    EXPECT_EQ(settings, "bc1:10;ht1:1;iss1:1;bc2:5");
}

TEST(StellaUnits, WriteEntries)
{
    TStellaUnit modeOnly;
    modeOnly.addr = 4;
    modeOnly.hideType = 1;
    TStellaUnit priced;
    priced.addr = 5;
    priced.fuelCode = 92;
    priced.fuelPrice = 456700;  // 45.67
    TStellaUnit nothing;
    nothing.addr = 6;
    nothing.fuelCode = 92;  // no price
    // A display mode alone is enough for an entry, and so is a fuel together with its price; a
    // fuel code without a price is not.
    EXPECT_TRUE(pumppanel::HasStellaEntry(modeOnly));
    EXPECT_TRUE(pumppanel::HasStellaEntry(priced));
    EXPECT_FALSE(pumppanel::HasStellaEntry(nothing));
    devices::TStellaRequest r;
    pumppanel::AddStellaEntry(r, modeOnly);
    pumppanel::AddStellaEntry(r, priced);
    // The unit with only a mode still adds a code of 0 and a price of 0, which keeps codes, prices
    // and entries in step: index 1 is the priced unit in all three.
    EXPECT_EQ(r.codes, (std::vector<std::int32_t>{0, 92}));
    EXPECT_EQ(r.prices, (std::vector<rtl::Currency>{rtl::Currency::FromRaw(0), rtl::Currency::FromRaw(456700)}));
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].address, 4);
    EXPECT_EQ(r.entries[0].ht, 1);
    EXPECT_EQ(r.entries[0].bc, pumppanel::kStellaUnchanged);
    EXPECT_EQ(r.entries[1].address, 5);
    EXPECT_EQ(r.entries[1].ht, pumppanel::kStellaUnchanged) << "no display mode: left unchanged";
}

}  // namespace
