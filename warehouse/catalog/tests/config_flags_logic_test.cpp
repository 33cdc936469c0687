// The option flags page: loading with the restrictions of the window's
// opening, toggling with the dependencies, what "OK" stores, and the
// search by caption.
#include "warehouse/catalog/config_flags_logic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace warehouse {
namespace {

// Builds the stored option words with just the listed options set. The values go in one at a time
// and are not or-ed together, because 0x10000002 is an option of its own and not 0x10000000 with
// 0x2.
TSkladarOptChunks Words(std::initializer_list<std::uint32_t> set)
{
    TSkladarOptChunks w{};
    for (std::uint32_t v : set)
        SetSkladarOptBit(v, w);
    return w;
}

TEST(ConfigFlags, EveryEntryOfTheOptionTableIsANodeInTableOrder)
{
    TConfigFlagsLogic flags;
    flags.Load(Words({0x800, 0x1000}), false);
    const auto table = SkladarOptionDescriptions();
    ASSERT_EQ(flags.Nodes().size(), table.size());
    // Pins the size of the table, so adding or removing an option means changing this number too.
    ASSERT_EQ(table.size(), 33u);
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(flags.Nodes()[i].descr.value, table[i].value) << i;
    EXPECT_EQ(flags.StateOf(0x800), TFlagState::Checked);
    EXPECT_EQ(flags.StateOf(0x8000), TFlagState::Unchecked);
}

TEST(ConfigFlags, LoadingDisablesWhatCannotChange)
{
    struct Case {
        const char* name;
        TSkladarOptChunks words;
        bool otherObjects;
        std::uint32_t flag;
        TFlagState expected;
    };
    // In every case the flag asked about is stored set, so a Disabled result comes from the
    // restriction and not from a clear bit. The 0x100 case shows that a disabled option disables
    // its dependants in turn, even though its own bit is stored set.
    const std::vector<Case> cases{
        {"dependant of an unticked option", Words({0x2000}), false, 0x2000, TFlagState::Disabled},
        {"dependant of a ticked option", Words({0x1000, 0x2000}), false, 0x2000, TFlagState::Checked},
        {"second word on a first-word option", Words({0x10000002}), false, 0x10000002, TFlagState::Disabled},
        {"second word on its ticked option", Words({0x800, 0x10000002}), false, 0x10000002, TFlagState::Checked},
        {"0x2 alone in the database", Words({0x2}), false, 0x2, TFlagState::Checked},
        {"0x2 beside other trade objects", Words({0x2}), true, 0x2, TFlagState::Disabled},
        {"0x100 under a disabled 0x2", Words({0x2, 0x100}), true, 0x100, TFlagState::Disabled},
        {"exact code with one of two", Words({0x4000000, 0x10000001}), false, 0x10000001, TFlagState::Disabled},
        {"exact code with both", Words({0x4000000, 0x8000000, 0x10000001}), false, 0x10000001,
         TFlagState::Checked},
    };
    for (const Case& c : cases) {
        TConfigFlagsLogic flags;
        flags.Load(c.words, c.otherObjects);
        EXPECT_EQ(flags.StateOf(c.flag), c.expected) << c.name;
    }
}

TEST(ConfigFlags, TheSharedDictionaryFlagIsStoredClearedBesideOtherTradeObjects)
{
    TConfigFlagsLogic flags;
    flags.Load(Words({0x2, 0x20}), true);
    const TSkladarOptChunks saved = flags.Save();
    // A disabled flag is saved as clear although it was loaded set; 0x20 is there to show that
    // other flags pass through untouched.
    EXPECT_FALSE(IsSkladarOptBit(0x2, saved));
    EXPECT_TRUE(IsSkladarOptBit(0x20, saved));
    EXPECT_FALSE(flags.Toggle(0x2));

    TConfigFlagsLogic alone;
    alone.Load(Words({0x2, 0x20}), false);
    EXPECT_TRUE(IsSkladarOptBit(0x2, alone.Save()));
}

TEST(ConfigFlags, UntickingAParentDisablesItsDependantsAndTickingItBackShowsThemAsStored)
{
    TConfigFlagsLogic flags;
    // 0x4000 stored clear, 0x2000 and 0x4 stored set; the user ticks 0x4000.
    flags.Load(Words({0x1000, 0x2000, 0x4}), false);
    ASSERT_TRUE(flags.Toggle(0x4000));
    // Follows 0x1000 and not the flag just ticked: at the end of this test 0x4000 is unticked and
    // the group is enabled all the same.
    EXPECT_TRUE(flags.PricingGroupEnabled());

    ASSERT_TRUE(flags.Toggle(0x1000));
    for (std::uint32_t v : {0x2000u, 0x4000u, 0x4u})
        EXPECT_EQ(flags.StateOf(v), TFlagState::Disabled) << std::hex << v;
    EXPECT_FALSE(flags.PricingGroupEnabled());
    EXPECT_FALSE(flags.Toggle(0x2000));
    // Unticked and disabled both save as clear, so the stored ticks of the dependants are dropped
    // as well.
    const TSkladarOptChunks off = flags.Save();
    for (std::uint32_t v : {0x1000u, 0x2000u, 0x4000u, 0x4u})
        EXPECT_FALSE(IsSkladarOptBit(v, off)) << std::hex << v;

    ASSERT_TRUE(flags.Toggle(0x1000));
    // Comes from the words given to Load: the Save above, which returned this bit clear, did not
    // change what the logic remembers.
    EXPECT_EQ(flags.StateOf(0x2000), TFlagState::Checked);
    EXPECT_EQ(flags.StateOf(0x4), TFlagState::Checked);
    // As stored, not as the user last had it.
    EXPECT_EQ(flags.StateOf(0x4000), TFlagState::Unchecked);
    EXPECT_TRUE(flags.PricingGroupEnabled());
}

TEST(ConfigFlags, TheExactExtraCodeFlagWaitsForBothOfItsOptions)
{
    TConfigFlagsLogic flags;
    flags.Load(Words({0x10000001}), false);
    EXPECT_EQ(flags.StateOf(0x10000001), TFlagState::Disabled);
    EXPECT_FALSE(flags.Toggle(0x10000001));
    ASSERT_TRUE(flags.Toggle(0x4000000));
    // Ticking 0x4000000 frees 0x8000000, which was stored clear and so shows unticked. That is
    // only one of the two options needed, and 0x10000001 stays disabled.
    EXPECT_EQ(flags.StateOf(0x8000000), TFlagState::Unchecked);
    EXPECT_EQ(flags.StateOf(0x10000001), TFlagState::Disabled);
    ASSERT_TRUE(flags.Toggle(0x8000000));
    EXPECT_EQ(flags.StateOf(0x10000001), TFlagState::Checked);  // as stored
    ASSERT_TRUE(flags.Toggle(0x4000000));
    // One untick reaches two levels down: 0x8000000 hangs on 0x4000000, and 0x10000001 needs both.
    EXPECT_EQ(flags.StateOf(0x8000000), TFlagState::Disabled);
    EXPECT_EQ(flags.StateOf(0x10000001), TFlagState::Disabled);
    EXPECT_FALSE(IsSkladarOptBit(0x10000001, flags.Save()));
}

TEST(ConfigFlags, TheRetailVatRateFollowsVatUsage)
{
    TConfigFlagsLogic flags;
    flags.Load(Words({}), false);
    EXPECT_FALSE(flags.RetailVatEnabled());
    ASSERT_TRUE(flags.Toggle(0x800));
    EXPECT_TRUE(flags.RetailVatEnabled());
    // Unticked and no longer disabled: the same toggle freed this option, which was stored clear.
    EXPECT_EQ(flags.StateOf(0x10000002), TFlagState::Unchecked);
}

// Repeats one search and lists the values found, with 0 standing for a search that found nothing.
std::vector<std::uint32_t> Visits(TConfigFlagsLogic& flags, const std::string& text, int times)
{
    std::vector<std::uint32_t> out;
    for (int i = 0; i < times; ++i) {
        const auto found = flags.Search(text);
        out.push_back(found ? flags.Nodes()[*found].descr.value : 0);
    }
    return out;
}

TEST(ConfigFlags, SearchGoesUpTheValuesAndStartsOver)
{
    // Six options match, in ascending order; the seventh search finds nothing more, and that miss
    // makes the eighth start again at 0x1000.
    const std::vector<std::uint32_t> expected{0x1000, 0x2000, 0x4000, 0x20000, 0x80000, 0x800000, 0, 0x1000};
    for (const char* text : {"цен", "ЦЕН", "Цен"}) {
        // The search position is shared by all TConfigFlagsLogic objects. Each pass ends on
        // 0x1000, so without the reset the next spelling would begin at 0x2000.
        ResetFlagSearch();
        TConfigFlagsLogic flags;
        flags.Load(Words({}), false);
        EXPECT_EQ(Visits(flags, text, 8), expected) << text;
    }
    ResetFlagSearch();
    TConfigFlagsLogic flags;
    flags.Load(Words({}), false);
    // An empty text matches nothing, rather than every caption.
    EXPECT_EQ(Visits(flags, "", 2), (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(Visits(flags, "нет такого", 1), (std::vector<std::uint32_t>{0}));
}

TEST(ConfigFlags, TheLastFoundValueOutlivesTheWindowUntilReset)
{
    // Another test in the same process may have left a position behind.
    ResetFlagSearch();
    {
        TConfigFlagsLogic first;
        first.Load(Words({}), false);
        ASSERT_TRUE(first.Search("цен"));
    }
    TConfigFlagsLogic second;
    second.Load(Words({}), false);
    // The first object stopped at 0x1000 and is gone, yet the second goes on from there to 0x2000.
    auto found = second.Search("цен");
    ASSERT_TRUE(found);
    EXPECT_EQ(second.Nodes()[*found].descr.value, 0x2000u);
    ResetFlagSearch();
    found = second.Search("цен");
    ASSERT_TRUE(found);
    EXPECT_EQ(second.Nodes()[*found].descr.value, 0x1000u);
}

}  // namespace
}  // namespace warehouse
