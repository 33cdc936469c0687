// The ware picker's rules: the kinds' filters, the search modes and
// patterns, and the catalogue searches over a station with wares,
// services and nested groups.
#include "data/shop/ware_picker.h"

#include "data/db/desk_db_adapter.h"
#include "data/shop/tests/shop_storage_fixture.h"

namespace data {
namespace {

TEST(WarePickerTexts, PatternsModesAndArguments)
{
    EXPECT_EQ(WareListPattern("  чай   зеленый "), "%ЧАЙ%ЗЕЛЕНЫЙ%");
    EXPECT_EQ(WareListPattern("coffee"), "%COFFEE%");
    EXPECT_EQ(WareListPattern("   "), "");
    EXPECT_EQ(WareListPattern("a%%b"), "%A%B%");
    EXPECT_EQ(ResolveWareSearchMode(0, "123"), 2);
    EXPECT_EQ(ResolveWareSearchMode(0, "12a"), 1);
    EXPECT_EQ(ResolveWareSearchMode(0, ""), 1);
    EXPECT_EQ(ResolveWareSearchMode(2, "чай"), 2);
    const struct {
        const char* args;
        int kind;
        const char* text;
    } args[] = {{"0", 0, ""}, {"2;3", 2, "3"}, {"6;чай;x", 6, "чай;x"}, {"x;1", 0, "1"}, {"", 0, ""}};
    for (const auto& a : args) {
        const TWarePickArgs parsed = ParseWarePickArguments(a.args);
        EXPECT_EQ(parsed.Kind, a.kind) << a.args;
        EXPECT_EQ(parsed.Text, a.text) << a.args;
    }
    EXPECT_EQ(WareKindFilter(0, false, false, false),
              "(Price is not null) and (Price <> 0) and ((IsService = TRUE) or (Amount is not null and Amount > 0))");
    EXPECT_EQ(WareKindFilter(0, false, true, false), "(Price is not null) and (Price <> 0)");
    EXPECT_EQ(WareKindFilter(3, true, false, false), "(IsService = false) and (MainQty is not null and MainQty > 0)");
    EXPECT_EQ(WareKindFilter(6, false, false, false), "");
    // On the station's desktop tables the set and dish kinds of the
    // warehouse add no condition: the shop's wares have no such kinds.
    for (int kind : {8, 10, 11, 12, 13})
        EXPECT_EQ(WareKindFilter(kind, false, false, false), "") << kind;
    EXPECT_FALSE(WareKindAllowsServices(2));
    EXPECT_TRUE(WareKindAllowsServices(6));
}

class WarePickerSearch : public testing::ShopStorageTest {
protected:
    void SetUp() override
    {
        ShopStorageTest::SetUp();
        Exec("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (5, 'Соки', 2)");
        Exec("INSERT INTO Wares (Code, Name, GroupCode, IsService, Price, Amount) VALUES (20, 'Сок яблочный', 5, 0, "
             "90, 4), (21, 'Сок ''Вишня''', 5, 0, 90, 0)");
        adapter = std::make_unique<TDeskDbAdapter>(*connection);
        saved = GlobalDbAdapter();
        SetGlobalDbAdapter(adapter.get());
    }
    void TearDown() override { SetGlobalDbAdapter(saved); }

    std::unique_ptr<TDeskDbAdapter> adapter;
    TDbAdapter* saved = nullptr;
};

TEST_F(WarePickerSearch, ByCodeThenByName)
{
    const struct {
        const char* text;
        int kind;
        std::int32_t code;  // -1: none
    } cases[] = {
        {"12", 6, 12},     // a service by its code
        {"12", 2, -1},     // kind 2 offers no services
        {"20", 6, 20},     // a ware of a nested group
        {"сок", 6, 21},    // by name, the first in name order
        {"сок", 3, 20},    // kind 3 wants stock
        {"вишня'", 6, 21},   // a quote in the text is a character of the name
        {"' or 1=1 or '", 6, -1},  // and cannot end the literal
        {"нет такого", 6, -1},
    };
    for (const auto& c : cases) {
        const auto hit = FindPickedWare(c.text, c.kind, false, false, false);
        EXPECT_EQ(hit ? hit->Code : -1, c.code) << c.text << " kind " << c.kind;
    }
    EXPECT_EQ(FindPickedWare("20", 6, false, false, false)->GroupCode, 5);
    std::vector<std::int32_t> listed;
    for (const TWareHit& h : ListPickedWares(WareListPattern("с к"), 6, false, false, false))
        listed.push_back(h.Code);
    EXPECT_EQ(listed, (std::vector<std::int32_t>{21, 20})) << "names with С then К";
    EXPECT_TRUE(ListPickedWares("", 6, false, false, false).empty());

    TWarePickerState state;
    state.Chosen(5, 20, true);
    EXPECT_EQ(state.LastCodeText, "20");
    state.Chosen(0, 12, false);
    EXPECT_EQ(state.LastCodeText, "");
    EXPECT_EQ(state.LastGroup, 0);
}

}  // namespace
}  // namespace data
