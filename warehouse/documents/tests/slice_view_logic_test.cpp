// The slice viewer's items on a trade database: validity marks of wares
// with and without a slice row, the filters, group counts, the search code
// and the print's filter text.
#include <gtest/gtest.h>

#include "warehouse/documents/slice_view_logic.h"
#include "warehouse/documents/tests/journal_fixture.h"

namespace warehouse::testing {
namespace {

// Checks the slice viewer's loading, group counts, filters and text helpers against a trade
// database holding one seeded slice, number 5. The set-up writes the slice's rows on top of the
// wares the base fixture provides, and the first two tests take their expected numbers from those
// rows, so a change to one seeded value moves expectations in both. The last test works on filter
// values alone and needs no database.
class SliceViewTest : public JournalTest {
public:
    void SetUp() override
    {
        // Must come first: it provides the database and the wares that the updates below change.
        // An update that finds no row changes nothing and raises no error.
        JournalTest::SetUp();
        AddWare(201, 0, 100, 0);
        Sql("update Wares set IsService = 1 where Code = 201");
        // Group 2 holds one ware and one service, so a group filter can be told apart from the
        // services switch.
        Sql("update Wares set GroupCode = 2 where Code in (102, 201)");
        Sql("insert into wslices (code, created_at, name, is_active) values (5, " + SqlAt(3, 10) + ", 'срез', 1)");
        // Quantity 10 at cost 30, with the retail price of 50 inserted below, gives the sums 300
        // and 500.
        Sql("insert into wslice_items (slice_code, ware_code, quantity, self_price, is_valid, invalid_at, "
            "correct_in_time) values (5, 101, 10, 30, 1, NULL, 1)");
        Sql("insert into wslice_items (slice_code, ware_code, quantity, self_price, is_valid, invalid_at, "
            "correct_in_time) values (5, 102, 0, 0, 0, " +
            SqlAt(2, 9) + ", 0)");
        // The service is stored with is_valid 0, yet it must load as valid: for a service the
        // stored mark does not decide.
        Sql("insert into wslice_items (slice_code, ware_code, quantity, self_price, is_valid, invalid_at, "
            "correct_in_time) values (5, 201, 3, 0, 0, NULL, 0)");
        Sql("insert into wslice_prices (slice_code, ware_code, retail_price) values (5, 101, 50)");
    }
    std::vector<std::int32_t> Codes(std::int32_t group, const TSliceViewFilter& f)
    {
        std::vector<std::int32_t> out;
        for (const auto& i : LoadSliceItems(*db, 5, group, f)) out.push_back(i.code);
        // Sorted so that the comparison does not depend on the order in which the items are
        // loaded.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(SliceViewTest, ItemsCarryTheirSumsAndValidity)
{
    TSliceViewFilter all;
    // Wares are shown by default; without this switch service 201 would be missing and only three
    // items would load.
    all.services = true;
    const auto items = LoadSliceItems(*db, 5, -1, all);
    ASSERT_EQ(items.size(), 4u);
    for (const auto& i : items) {
        if (i.code == 101) {
            EXPECT_DOUBLE_EQ(i.selfSum, 300);
            EXPECT_DOUBLE_EQ(i.retSum, 500);
            EXPECT_TRUE(i.isValid && i.allwaysValid);
        } else if (i.code == 102) {
            EXPECT_FALSE(i.isValid);
            EXPECT_FALSE(i.allwaysValid);
            ASSERT_TRUE(i.wasInvalidAt.has_value());
            EXPECT_DOUBLE_EQ(i.wasInvalidAt->Value(), At(2, 9).Value());
        } else if (i.code == 103) {  // no row in the slice
            EXPECT_FALSE(i.inSlice);
            EXPECT_TRUE(i.isValid && i.allwaysValid);
            EXPECT_DOUBLE_EQ(i.qty, 0);
        } else {  // a service is always valid
            EXPECT_EQ(i.code, 201);
            EXPECT_TRUE(i.isValid && i.allwaysValid);
        }
    }
    // Group -1 takes every group: 10 + 0 + 3 = 13, where ware 103 has no row and adds nothing.
    // Group 2 holds 102 and 201, so 0 + 3 = 3.
    EXPECT_DOUBLE_EQ(SliceGroupWareCount(*db, 5, -1), 13);
    EXPECT_DOUBLE_EQ(SliceGroupWareCount(*db, 5, 2), 3);
}

TEST_F(SliceViewTest, Filters)
{
    struct Case {
        // Same order as the members of TSliceViewFilter, because the loop below fills the filter
        // by position.
        bool wares, services, bundl, rest, invalid, negative;
        std::int32_t group;
        std::vector<std::int32_t> codes;
    };
    const std::vector<Case> cases = {
        {true, false, false, false, false, false, -1, {101, 102, 103}},
        {false, true, false, false, false, false, -1, {201}},
        {true, true, false, false, false, false, 2, {102, 201}},
        {true, false, true, false, false, false, -1, {101}},  // the components of a set
        {true, false, false, true, false, false, -1, {101}},
        {true, true, false, true, false, false, -1, {101, 201}},  // services pass the rest filter
        {true, false, false, false, true, false, -1, {102}},
        {true, false, false, false, false, true, -1, {102}},
        {false, true, false, true, true, true, -1, {201}},  // the check list counts only with wares
    };
    for (const auto& c : cases) {
        TSliceViewFilter f{c.wares, c.services, c.bundl, c.rest, c.invalid, c.negative};
        EXPECT_EQ(Codes(c.group, f), c.codes);
    }
}

TEST(SliceView, TogglesSearchAndFilterText)
{
    TSliceViewFilter f;
    // The filter starts with wares only, so hiding them has to switch services on; hiding services
    // afterwards brings the wares back.
    SetSliceWaresShown(f, false);
    EXPECT_TRUE(f.services);  // both off is impossible
    EXPECT_FALSE(SliceCheckListEnabled(f));
    SetSliceServicesShown(f, false);
    EXPECT_TRUE(f.wares);
    EXPECT_TRUE(SliceCheckListEnabled(f));
    struct Case {
        std::string text;
        std::optional<std::int32_t> code;
    };
    // Spaces around the number are ignored and 0 is a valid code. A sign, a trailing letter, empty
    // text or a number beyond 32 bits gives no code.
    for (const Case& c : std::vector<Case>{{" 101 ", 101}, {"0", 0}, {"-1", std::nullopt}, {"10a", std::nullopt},
                                           {"", std::nullopt}, {"99999999999", std::nullopt}})
        EXPECT_EQ(SliceSearchCode(c.text), c.code) << c.text;
    TSliceViewFilter p;
    p.services = true;
    p.onlyWithRest = true;
    p.onlyInvalid = true;
    EXPECT_EQ(SliceFilterText(p), "услуги и товары (только с остатком и только некорректные)");
    TSliceViewFilter s;
    s.wares = false;
    s.services = true;
    // Set but left out of the text, because this restriction is named only when wares are shown.
    s.onlyWithRest = true;
    EXPECT_EQ(SliceFilterText(s), "услуги");
}

}  // namespace
}  // namespace warehouse::testing
