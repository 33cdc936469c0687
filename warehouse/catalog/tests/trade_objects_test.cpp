// The trade objects dictionary: the type names, the rows on a trade
// database with and without the type column, the window's navigator.
#include "warehouse/catalog/trade_objects.h"

#include <gtest/gtest.h>

#include "warehouse/catalog/tests/catalog_fixture.h"

namespace warehouse {
namespace {

using rtl::Variant;

// Codes 0 to 8 have names, code 5 among them with a text of its own. The values on either side of
// that range and NULL check that the lookup stays within the table.
TEST(TradeObjects, TypeNames)
{
    struct Case {
        Variant type;
        const char* name;
    };
    const Case cases[] = {
        {Variant(0), "АЗС"},
        {Variant(1), "АЗ\x43 и магазин"},  // the Latin C
        {Variant(2), "Склад"},
        {Variant(3), "Магазин"},
        {Variant(4), "Терминал самообслуживания"},
        {Variant(5), "<не задано>"},
        {Variant(6), "Контроллер технологического оборудования"},
        {Variant(7), "Терминал карт"},
        {Variant(8), "Пункт налива нефтебазы"},
        {Variant(9), ""},
        {Variant(-1), ""},
        {Variant::Null(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TradeObjectTypeName(c.type), c.name) << rtl::VarToStr(c.type);
    EXPECT_EQ(TradeObjectTypeNames().size(), 9u);
    // Searching for the Cyrillic spelling finds nothing, which guards the Latin letter against
    // being retyped: on screen the two look alike.
    EXPECT_EQ(std::string(TradeObjectTypeName(Variant(1))).find("АЗС"), std::string::npos);
}

// The whole button set is compared, so a button that adds, edits or deletes would fail the test.
// The column titles are compared in order too.
TEST(TradeObjects, NavigatorOnlyMoves)
{
    using B = TNavButton;
    EXPECT_EQ(TradeObjectsNavigator(), (TNavButtons{B::First, B::Prior, B::Next, B::Last, B::Refresh}));
    std::vector<std::string> titles;
    for (const TTradeObjectColumn& c : kTradeObjectColumns)
        titles.push_back(c.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Код", "Тип объекта (код)", "Наименование", "Тип объекта"}));
}

using TradeObjectsTest = testing::CatalogTest;

// The rows go in as 3, then 1 and must come back by code. Without the type column, reading still
// has to work and leave the type unset.
TEST_F(TradeObjectsTest, RowsWithoutTheTypeColumn)
{
    Sql("DELETE FROM TradeObjs");
    Sql("INSERT INTO TradeObjs (Code, Name) VALUES (3, 'Склад 3')");
    Sql("INSERT INTO TradeObjs (Code, Name) VALUES (1, 'АЗС 1')");
    const std::vector<TTradeObjectRow> rows = ReadTradeObjects(*dbm_);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].code, 1);
    EXPECT_EQ(rows[0].name, "АЗС 1");
    EXPECT_TRUE(rows[0].objType.IsNull() || rows[0].objType.IsEmpty());
    EXPECT_EQ(TradeObjectTypeName(rows[0].objType), "");
    EXPECT_EQ(rows[1].code, 3);
}

// The column is added before the rows that fill it. Type 12 must be read as stored although it has
// no name, and a NULL type must stay NULL.
TEST_F(TradeObjectsTest, RowsWithTypes)
{
    AlterTradeDatabase("ALTER TABLE TradeObjs ADD ObjType INTEGER");
    Sql("DELETE FROM TradeObjs");
    Sql("INSERT INTO TradeObjs (Code, Name, ObjType) VALUES (2, 'Склад', 2)");
    Sql("INSERT INTO TradeObjs (Code, Name, ObjType) VALUES (7, 'Чужой', 12)");
    Sql("INSERT INTO TradeObjs (Code, Name, ObjType) VALUES (5, 'Без типа', NULL)");
    const std::vector<TTradeObjectRow> rows = ReadTradeObjects(*dbm_);
    // The loop below indexes expected by row number, so a wrong number of rows has to stop the
    // test here.
    ASSERT_EQ(rows.size(), 3u);
    struct Expect {
        std::int32_t code;
        const char* type;
        const char* typeName;
    };
    const Expect expected[] = {{2, "2", "Склад"}, {5, "", ""}, {7, "12", ""}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].code, expected[i].code);
        EXPECT_EQ(rows[i].objType.IsNull() ? std::string() : rtl::VarToStr(rows[i].objType), expected[i].type)
            << expected[i].code;
        EXPECT_EQ(TradeObjectTypeName(rows[i].objType), expected[i].typeName) << expected[i].code;
    }
}

}  // namespace
}  // namespace warehouse
