// The price display string: groups and positions of the products tanks
// hold, the ТКЦ4 marks, the type and the date switch, read and written.
#include "configurator/app/price_display_params.h"

#include <gtest/gtest.h>

namespace configurator {
namespace {

const std::vector<TDisplayProduct> kThree = {{1, "АИ-92"}, {2, "АИ-95"}, {5, "ДТ"}};

TEST(PriceDisplayParams, StringsReadAndWritten)
{
    struct Row {
        const char* name;
        std::vector<TDisplayProduct> products;
        const char* params;
        std::vector<std::int32_t> groups;
        const char* saved;
    } cases[] = {
        {"empty: group g at position g", kThree, "", {1, 2, 3}, "n1:1;n2:2;n3:3"},
        {"ТКЦ4 with a mark", {{1, "АИ-92"}}, "ТКЦ4;n2:1;*2", {2}, "ТКЦ4;n2:1;*2"},
        {"ТКЦ2 and no date", kThree, "ТКЦ2;ndt;n3:1;n1:2", {3, 1, 3}, "ТКЦ2;ndt;n3:1;n1:2;n3:3"},
        {"no products", {}, "n1:1", {}, ""},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.name);
        TPriceDisplayParams p(c.products);
        p.LoadParams(c.params);
        std::vector<std::int32_t> groups;
        for (const auto& r : p.rows)
            groups.push_back(r.group);
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(p.SaveParams(), c.saved);
    }
}

TEST(PriceDisplayParams, SwitchingFromTkc4DropsTheMarks)
{
    TPriceDisplayParams p({{1, "АИ-92"}});
    p.LoadParams("ТКЦ4;n2:1;*2");
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_TRUE(p.rows[0].mark);
    EXPECT_TRUE(p.MarksShown());
    p.type = TPriceDisplayType::Tkc1;
    EXPECT_FALSE(p.MarksShown());
    EXPECT_EQ(p.SaveParams(), "n2:1");
}

}  // namespace
}  // namespace configurator
