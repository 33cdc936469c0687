// The price display string: groups and positions of the products tanks
// hold, the ТКЦ4 marks, the type and the date switch, read and written;
// the products of the station store, and the saved string driving the
// price display driver on a simulated line.
#include "configurator/app/price_display_params.h"

#include <gtest/gtest.h>

#include "configurator/app/tests/config_test_support.h"
#include "core/channels/com_port.h"
#include "data/db/db_adapter.h"
#include "devices/station/prices/price_distribution.h"
#include "devices/station/prices/tests/prices_test_support.h"

namespace configurator {
namespace {

// The codes skip from 2 to 5 on purpose of the checks: ДТ must get group 3 from its place in the
// list, not group 5 from its code.
const std::vector<TDisplayProduct> kThree = {{1, "АИ-92"}, {2, "АИ-95"}, {5, "ДТ"}};

// An entry nG:P puts the product at position P into group G, and *G marks group G. In
// "ТКЦ2;ndt;n3:1;n1:2" the first product gets group 3 and the second group 1. The third has no
// entry and takes the number of its own position, 3, even though that group is already in use.
TEST(PriceDisplayParams, StringsReadAndWritten)
{
    struct Row {
        const char* name;
        std::vector<TDisplayProduct> products;
        const char* params;
        // One group per product, in list order. With no products an entry such as n1:1 has nothing
        // to attach to and vanishes on saving.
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
    // Only the type changes, yet the saved string loses both the ТКЦ4 word and *2, while group 2
    // stays. Type Tkc1 is written with no word of its own.
    p.type = TPriceDisplayType::Tkc1;
    EXPECT_FALSE(p.MarksShown());
    EXPECT_EQ(p.SaveParams(), "n2:1");
}

// The products a tank holds, in code order, from the station store; a
// product no tank holds has no position.
struct DisplayStation {
    // The station member is built before this body runs, so the store is there for the inserts.
    DisplayStation() : station("price_display_station")
    {
        // The list runs in order, products before the tanks that refer to them. Codes go in
        // unsorted, 80 has no tank and 95 has two, so the expected result is 92, 95, 100: sorted,
        // without 80 and with 95 once.
        for (const char* sql : {"insert into products (ProductCode, ProductName, ChoiceChar) values (95, 'АИ-95', 'B')",
                                "insert into products (ProductCode, ProductName, ChoiceChar) values (80, 'А-80', 'C')",
                                "insert into products (ProductCode, ProductName, ChoiceChar) values (92, 'АИ-92', 'A')",
                                "insert into products (ProductCode, ProductName, ChoiceChar) values (100, 'ДТ', 'D')",
                                "insert into tanks (TankNo, ProductCode, CCDChannel) values (1, 100, 1)",
                                "insert into tanks (TankNo, ProductCode, CCDChannel) values (2, 92, 2)",
                                "insert into tanks (TankNo, ProductCode, CCDChannel) values (3, 95, 3)",
                                "insert into tanks (TankNo, ProductCode, CCDChannel) values (4, 95, 4)"})
            data::dbx::ExecSQL(sql);
    }
    testing::ConfigStation station;
};

TEST(PriceDisplayStation, ProductsTanksHoldInCodeOrder)
{
    // Has to be created before PriceDisplayProducts, which reads the station store.
    DisplayStation store;
    const std::vector<TDisplayProduct> products = PriceDisplayProducts();
    ASSERT_EQ(products.size(), 3u);
    EXPECT_EQ(products[0].code, 92);
    EXPECT_EQ(products[0].name, "АИ-92");
    EXPECT_EQ(products[1].code, 95);
    EXPECT_EQ(products[2].code, 100);
    TPriceDisplayParams p(products);
    p.LoadParams("");
    EXPECT_EQ(p.SaveParams(), "n1:1;n2:2;n3:3");
}

// The string the editor saves, handed to the station's display as it is
// stored: the type picks the driver, and every product's price reaches the
// digit group chosen for it.
TEST(PriceDisplayStation, TheSavedStringShowsEachPriceInItsGroup)
{
    DisplayStation store;
    constexpr int kCom = 44;  // zero-based, COM45
    devices::TPriceLineSimulator line;
    // Ties port kCom to the simulator's end of the line, so the simulator must already exist to
    // give its path.
    devices::testing::ComTable table("price_display_line", kCom, line.SlavePath());
    struct Case {
        const char* name;
        TPriceDisplayType type;
        std::vector<std::int32_t> groups;  // per product in store order
    };
    // Every row moves at least two products away from their default groups, so a string that
    // ignored the choice would fail. The last one also leaves group 2 unused.
    const Case cases[] = {
        {"ТКЦ1, own modules", TPriceDisplayType::Tkc1, {3, 1, 2}},
        {"ТКЦ2", TPriceDisplayType::Tkc2, {2, 3, 1}},
        {"ТКЦ4", TPriceDisplayType::Tkc4, {1, 3, 4}},
    };
    // The three arrays run parallel to the products: 45.60 is expected as "4560" from the ТКЦ
    // drivers and as "45-60" from the other one.
    const double prices[] = {45.60, 50.10, 61.25};
    const char* digits[] = {"4560", "5010", "6125"};
    const char* texts[] = {"45-60", "50-10", "61-25"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPriceDisplayParams editor(PriceDisplayProducts());
        editor.LoadParams("");
        editor.type = c.type;
        ASSERT_EQ(editor.rows.size(), c.groups.size());
        for (std::size_t i = 0; i < c.groups.size(); ++i) editor.rows[i].group = c.groups[i];
        // For the first row this gives "n3:1;n1:2;n2:3": group first, then position.
        const std::string saved = editor.SaveParams();

        // The station's own choice of driver from the string.
        {
            // The inner block destroys this display before the second driver opens the same port.
            devices::TPriceDisplay display(9, kCom, 0, saved, nullptr);
            ASSERT_TRUE(display.IsActive());
            // One driver class serves both ТКЦ2 and ТКЦ4, so the cast must succeed for these two
            // and fail for Tkc1.
            const bool tkc = dynamic_cast<devices::TTKC2PriceDisplayDriver*>(display.Driver()) != nullptr;
            EXPECT_EQ(tkc, c.type != TPriceDisplayType::Tkc1) << saved;
        }
        // The same driver with the tests' clock and answer time.
        std::unique_ptr<devices::TPriceDisplayDriver> driver;
        if (c.type == TPriceDisplayType::Tkc1)
            driver = std::make_unique<devices::testing::Quick<devices::TNrPriceDisplayDriver>>(
                9, std::make_unique<core::TComPort>(), saved);
        else
            driver = std::make_unique<devices::testing::Quick<devices::TTKC2PriceDisplayDriver>>(
                9, std::make_unique<core::TComPort>(), saved + ";rt:1000");
        driver->Open(kCom);
        // Frames from opening the port or from the previous row must not pass for the prices sent
        // next.
        line.Clear();
        devices::PriceDisplayItems items;
        for (double price : prices) {
            devices::PriceDisplayItem item;
            item.state = 2;
            item.price = price;
            items.push_back(item);
        }
        driver->ShowPrices(items, 2);
        const auto frames = line.Frames();
        for (std::size_t i = 0; i < c.groups.size(); ++i) {
            SCOPED_TRACE(digits[i]);
            bool shown = false;
            // Byte 0 is the group in both kinds of frame. Command 1 carries five characters from
            // byte 1, hence at least 6 bytes; command 8 carries four digits from byte 3, hence at
            // least 7. The size is tested first so that the ranges stay inside the data. A frame
            // for the group with other text does not end the search; one right frame is enough.
            for (const auto& f : frames) {
                if (c.type == TPriceDisplayType::Tkc1 && f.command == 1 && f.data.size() >= 6 &&
                    f.data[0] == c.groups[i])
                    shown = std::string(f.data.begin() + 1, f.data.begin() + 6) == texts[i];
                if (c.type != TPriceDisplayType::Tkc1 && f.command == 8 && f.data.size() >= 7 &&
                    f.data[0] == c.groups[i])
                    shown = std::string(f.data.begin() + 3, f.data.begin() + 7) == digits[i];
                if (shown) break;
            }
            EXPECT_TRUE(shown) << "group " << c.groups[i] << " of " << saved;
        }
    }
}

}  // namespace
}  // namespace configurator
