// The upgrade steps that move data, as rows before and after the step on a
// database the upgrader itself brought to the version just below.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "data/tradedb/tests/trade_db_fixture.h"

namespace data::tradedb {
namespace {

using testing::TradeDbTest;

// Numbers in the C locale's form, whatever the regional settings say.
std::string Cell(const rtl::Variant& v)
{
    if (v.IsNull()) return "NULL";
    if (rtl::VarIsFloat(v)) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", rtl::VarToDouble(v));
        return text;
    }
    return rtl::VarToStr(v);
}

std::set<std::string> RowSet(ITradeStatements& db, const std::string& sql)
{
    std::set<std::string> rows;
    for (const auto& r : db.OpenRecordSet(sql).Rows) {
        std::string line;
        for (const auto& v : r) line += (line.empty() ? "" : " ") + Cell(v);
        rows.insert(line);
    }
    return rows;
}

class TradeDataStep : public TradeDbTest {
protected:
    void At(int version)
    {
        ASSERT_TRUE(Upgrade("", version));
        ASSERT_EQ(Version(), version);
    }
    void Run(int step)
    {
        ASSERT_TRUE(Upgrade("", step));
        ASSERT_EQ(Version(), step);
    }
    std::set<std::string> Set(const std::string& sql) { return RowSet(*statements, sql); }
};

TEST_F(TradeDataStep, Step13DropsTheSlicesOnlyWhenThereAreSales)
{
    const struct {
        const char* name;
        const char* sale;  // empty: none
        bool dropped;
    } rows[] = {
        {"sales of closed shifts", "INSERT INTO relay_sell_details (Interval_Code, Ware_Code, Amount) VALUES (1, 1, 2)",
         true},
        {"sales of the open shift only", "INSERT INTO WareSell (WsID, CheckID, WareCode, Amount) VALUES (1, 1, 1, 2)",
         true},
        {"no sales", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        At(12);
        Exec("INSERT INTO wslices (code, created_at, name, is_active) VALUES (1, '2024-01-01 00:00:00', 'январь', 1)");
        Exec("INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (1, 1, 5, 6)");
        Exec("INSERT INTO wslice_prices (slice_code, ware_code, retail_price) VALUES (1, 1, 10)");
        Exec("UPDATE tradeConfig SET is_data_invalid = 0");
        if (*row.sale) Exec(row.sale);
        Run(13);
        const std::set<std::string> none, kept{"1"};
        EXPECT_EQ(Set("SELECT code FROM wslices"), row.dropped ? none : kept);
        EXPECT_EQ(Set("SELECT slice_code FROM wslice_items"), row.dropped ? none : kept);
        EXPECT_EQ(Set("SELECT slice_code FROM wslice_prices"), row.dropped ? none : kept);
        EXPECT_EQ(Set("SELECT is_data_invalid FROM tradeConfig"),
                  (std::set<std::string>{row.dropped ? "1" : "0"}));
        EXPECT_EQ(Set("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'RELAY_SELL_DETAILS' AND "
                      "RDB$FIELD_NAME = 'ORIG_COST_BY_DOCUMENT'"),
                  (std::set<std::string>{"1"}));
    }
}

TEST_F(TradeDataStep, Step14SetsThePropertyGeneratorAndClearsCrumbsOfStock)
{
    const struct {
        const char* name;
        const char* existing;  // a property before the step, or empty
        const char* nextCode;
    } rows[] = {
        {"no properties: the first new one gets code 1", "", "1"},
        {"the largest code goes on", "INSERT INTO PropsForWares (Code, Name) VALUES (7, 'цвет')", "8"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        At(13);
        if (*row.existing) Exec(row.existing);
        Exec("INSERT INTO Wares (Code, Name, Amount, MainQty) VALUES (1, 'крошки', 0.0005, -0.0009)");
        Exec("INSERT INTO Wares (Code, Name, Amount, MainQty) VALUES (2, 'на границе', 0.001, -0.001)");
        Exec("INSERT INTO Wares (Code, Name, Amount, MainQty) VALUES (3, 'остаток', 0.5, -2)");
        Run(14);
        Exec("INSERT INTO PropsForWares (Name) VALUES ('новое')");
        EXPECT_EQ(Set("SELECT Code FROM PropsForWares WHERE Name = 'новое'"), (std::set<std::string>{row.nextCode}));
        EXPECT_EQ(Set("SELECT Code, Amount, MainQty FROM Wares"),
                  (std::set<std::string>{"1 0 0", "2 0.001 -0.001", "3 0.5 -2"}));
    }
}

TEST_F(TradeDataStep, Step20MakesOneCodePerPropertyText)
{
    At(19);
    Exec("INSERT INTO WareProps (WareCode, PropCode, PropValue) VALUES (1, 1, 'красный')");
    Exec("INSERT INTO WareProps (WareCode, PropCode, PropValue) VALUES (2, 1, 'красный')");
    Exec("INSERT INTO WareProps (WareCode, PropCode, PropValue) VALUES (3, 2, 'синий')");
    Exec("INSERT INTO WareProps (WareCode, PropCode, PropValue) VALUES (4, 2, NULL)");
    Run(20);
    EXPECT_EQ(Set("SELECT CODE, PROP_VALUE FROM WARE_PROP_VALUES"), (std::set<std::string>{"1 красный", "2 синий"}));
    EXPECT_EQ(Set("SELECT WareCode, PropCode, prop_value_code FROM WareProps"),
              (std::set<std::string>{"1 1 1", "2 1 1", "3 2 2", "4 2 NULL"}));
    EXPECT_TRUE(Set("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'WAREPROPS' AND "
                    "RDB$FIELD_NAME = 'PROPVALUE'")
                    .empty());
    // The next value gets the generator's next code.
    Exec("INSERT INTO WARE_PROP_VALUES (PROP_VALUE) VALUES ('зелёный')");
    EXPECT_EQ(Set("SELECT CODE FROM WARE_PROP_VALUES WHERE PROP_VALUE = 'зелёный'"), (std::set<std::string>{"3"}));
    // Run again, the moved values stay as they are.
    ASSERT_TRUE(Upgrade("19", 20));
    EXPECT_EQ(Set("SELECT WareCode, PropCode, prop_value_code FROM WareProps"),
              (std::set<std::string>{"1 1 1", "2 1 1", "3 2 2", "4 2 NULL"}));
}

TEST_F(TradeDataStep, Steps84And85MakeBarcodesOfTheGtins)
{
    At(83);
    Exec("INSERT INTO Wares (Code, Name, Units, GTIN) VALUES (1, 'тринадцать цифр', 2, 4601234567890)");
    Exec("INSERT INTO Wares (Code, Name, Units, GTIN) VALUES (2, 'длинный', 1, 123456789012345678)");
    Exec("INSERT INTO Wares (Code, Name, Units, GTIN) VALUES (3, 'уже есть', 1, 46)");
    Exec("INSERT INTO Wares (Code, Name, Units, GTIN) VALUES (4, 'код у другого', 3, 777)");
    Exec("INSERT INTO Wares (Code, Name, Units) VALUES (6, 'без GTIN', 1)");
    Exec("INSERT INTO Barcodes (BarCode, WareCode, UnitCode, Multiplier) VALUES ('00000000000046', 3, 1, 5)");
    Exec("INSERT INTO Barcodes (BarCode, WareCode, UnitCode, Multiplier) VALUES ('00000000000777', 5, 1, 1)");
    Run(84);
    const std::set<std::string> expected{"00000000000046 3 1 5", "00000000000777 5 1 1", "04601234567890 1 2 1",
                                         "56789012345678 2 1 1", "00000000000777 4 3 1"};
    EXPECT_EQ(Set("SELECT BarCode, WareCode, UnitCode, Multiplier FROM Barcodes"), expected);
    Run(85);
    EXPECT_EQ(Set("SELECT BarCode, WareCode, UnitCode, Multiplier FROM Barcodes"), expected);
    EXPECT_EQ(Set("SELECT COUNT(*) FROM Barcodes"), (std::set<std::string>{"5"}));
}

}  // namespace
}  // namespace data::tradedb
