// The upgrade steps that move data, as rows before and after the step on a
// database the upgrader itself brought to the version just below.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/tradedb/tests/trade_db_fixture.h"

namespace data::tradedb {
namespace {

using testing::TradeDbTest;

// Numbers in the C locale's form, whatever the regional settings say.
std::string Cell(const rtl::Variant& v)
{
    // A null gets a word of its own, so a row with a null and a row with an empty text give
    // different lines. Step 20's test relies on it with "4 2 NULL".
    if (v.IsNull()) return "NULL";
    if (rtl::VarIsFloat(v)) {
        char text[64];
        // %g keeps six significant digits and drops trailing zeros: 0.001 gives "0.001" and 2.0
        // gives "2", the form the expected lines are written in. GTINs are BIGINT and go through
        // VarToStr below, so their 13 digits stay whole.
        std::snprintf(text, sizeof text, "%g", rtl::VarToDouble(v));
        return text;
    }
    return rtl::VarToStr(v);
}

// Joins the cells of a row with spaces and collects the lines in a set, so the select needs no
// ORDER BY. Equal rows fall into one line; where their number matters, a test asks COUNT(*) as
// well or uses RowList.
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

// Rows as their lines, in the order the select gave them.
std::vector<std::string> RowList(ITradeStatements& db, const std::string& sql)
{
    std::vector<std::string> rows;
    for (const auto& r : db.OpenRecordSet(sql).Rows) {
        std::string line;
        for (const auto& v : r) line += (line.empty() ? "" : " ") + Cell(v);
        // Equal rows stay apart here, so the size is the row count; the whole-upgrade test
        // compares it with kWares and kProps.
        rows.push_back(line);
    }
    return rows;
}

// A table's rows as a count and a checksum that no order of them changes.
struct TRowsSum {
    std::size_t count = 0;
    // Unsigned, so the addition wraps around at 64 bits without undefined behaviour.
    std::uint64_t sum = 0;
    // Both members must match; EXPECT_EQ on two sums uses this.
    bool operator==(const TRowsSum&) const = default;
};

// GoogleTest prints through this operator when two sums differ; without it the message would show
// raw bytes.
std::ostream& operator<<(std::ostream& os, const TRowsSum& s) { return os << s.count << " rows, sum " << s.sum; }

TRowsSum SumOf(const std::vector<std::string>& rows)
{
    TRowsSum s;
    for (const std::string& row : rows) {
        std::uint64_t h = 14695981039346656037ull;  // FNV-1a of the line
        // The bytes are taken as unsigned char because the Russian texts have bytes above 127: as
        // negative chars they would be sign-extended and flip the high bits of the hash.
        for (const unsigned char c : row) h = (h ^ c) * 1099511628211ull;
        // The hashes are added, not xor-ed: addition gives the same total in any order and still
        // counts a row that occurs twice, while xor would cancel the pair.
        s.sum += h;
        ++s.count;
    }
    return s;
}

// A step's test goes in three moves: At() stops the upgrade just below the step, the test puts in
// its rows, and Run() takes the one step.
class TradeDataStep : public TradeDbTest {
protected:
    // A failed ASSERT leaves only this method, not the test that called it. Such a macro needs a
    // function that returns void, so the result can't be handed back.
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
    std::vector<std::string> List(const std::string& sql) { return RowList(*statements, sql); }
    // Both names must be in capitals: Firebird stores unquoted names that way, and the comparison
    // here is exact.
    bool HasColumn(const char* table, const char* column)
    {
        return !Set(std::string("SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '") + table +
                    "' AND RDB$FIELD_NAME = '" + column + "'")
                    .empty();
    }
    // The indices the data moves make for themselves are gone after them.
    std::set<std::string> MoveIndices()
    {
        // System tables keep names as blank-padded CHAR; TRIM takes the padding off.
        return Set("SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE RDB$INDEX_NAME STARTING WITH 'TMP_UPG'");
    }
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
        // GoogleTest sets the fixture up once per test, so each case closes it and sets it up
        // again. Otherwise the second case would meet a database already at 13 and At(12) would
        // fail.
        TearDown();
        SetUp();
        At(12);
        // One slice with one item and one price, all under code 1, so each of the three tables has
        // a single row to lose or keep.
        Exec("INSERT INTO wslices (code, created_at, name, is_active) VALUES (1, '2024-01-01 00:00:00', 'январь', 1)");
        Exec("INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (1, 1, 5, 6)");
        Exec("INSERT INTO wslice_prices (slice_code, ware_code, retail_price) VALUES (1, 1, 10)");
        // Starts from 0, so a 1 found after the step was written by the step.
        Exec("UPDATE tradeConfig SET is_data_invalid = 0");
        if (*row.sale) Exec(row.sale);
        Run(13);
        const std::set<std::string> none, kept{"1"};
        EXPECT_EQ(Set("SELECT code FROM wslices"), row.dropped ? none : kept);
        EXPECT_EQ(Set("SELECT slice_code FROM wslice_items"), row.dropped ? none : kept);
        EXPECT_EQ(Set("SELECT slice_code FROM wslice_prices"), row.dropped ? none : kept);
        EXPECT_EQ(Set("SELECT is_data_invalid FROM tradeConfig"), (std::set<std::string>{row.dropped ? "1" : "0"}));
        // The column comes in all three cases, also when there are no sales and the slices stay.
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
        // The code that a property inserted without one gets after the step.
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
        // Three wares around the limit of 0.001 in absolute value: 0.0005 and -0.0009 become 0,
        // exactly 0.001 and -0.001 stay, and 0.5 and -2 are plain stock.
        Exec("INSERT INTO Wares (Code, Name, Amount, MainQty) VALUES (1, 'крошки', 0.0005, -0.0009)");
        Exec("INSERT INTO Wares (Code, Name, Amount, MainQty) VALUES (2, 'на границе', 0.001, -0.001)");
        Exec("INSERT INTO Wares (Code, Name, Amount, MainQty) VALUES (3, 'остаток', 0.5, -2)");
        Run(14);
        // No code is given, so it comes from the generator the step has set: after a largest code
        // of 7 that is 8.
        Exec("INSERT INTO PropsForWares (Name) VALUES ('новое')");
        EXPECT_EQ(Set("SELECT Code FROM PropsForWares WHERE Name = 'новое'"), (std::set<std::string>{row.nextCode}));
        EXPECT_EQ(Set("SELECT Code, Amount, MainQty FROM Wares"),
                  (std::set<std::string>{"1 0 0", "2 0.001 -0.001", "3 0.5 -2"}));
    }
}

TEST_F(TradeDataStep, Step20MakesOneCodePerPropertyText)
{
    At(19);
    // Two wares share a text and must share its code; a third has another text, and the fourth has
    // none and must keep a null code.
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
    // The start version "19" makes step 20 run although the database is already at 20. The text
    // column is gone by then, so the codes can't be worked out afresh and must simply survive.
    EXPECT_EQ(Set("SELECT WareCode, PropCode, prop_value_code FROM WareProps"),
              (std::set<std::string>{"1 1 1", "2 1 1", "3 2 2", "4 2 NULL"}));
}

TEST_F(TradeDataStep, Steps84And85MakeBarcodesOfTheGtins)
{
    At(83);
    // The barcode is the GTIN brought to 14 digits, with the ware's own unit and multiplier 1:
    // 4601234567890 becomes 04601234567890.
    Exec("INSERT INTO Wares (Code, Name, Units, GTIN) VALUES (1, 'тринадцать цифр', 2, 4601234567890)");
    // Eighteen digits are cut to the last 14, which drops the leading 1234 and leaves
    // 56789012345678.
    Exec("INSERT INTO Wares (Code, Name, Units, GTIN) VALUES (2, 'длинный', 1, 123456789012345678)");
    // The barcode inserted below for this ware is already 46 padded with zeros, so no second row
    // comes and its multiplier stays 5.
    Exec("INSERT INTO Wares (Code, Name, Units, GTIN) VALUES (3, 'уже есть', 1, 46)");
    // Ware 5 holds the barcode of 777. That doesn't stop ware 4 from getting the same barcode with
    // its own unit 3.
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
    // The set would hide a repeated row, so the count is checked too.
    EXPECT_EQ(Set("SELECT COUNT(*) FROM Barcodes"), (std::set<std::string>{"5"}));
}

TEST_F(TradeDataStep, Step20ThatCannotMoveAValueStopsAndKeepsTheTexts)
{
    At(19);
    // A value table made before the step, its first code taken by a text no
    // ware has: the first new text's code collides with it.
    Exec("CREATE TABLE WARE_PROP_VALUES (CODE INTEGER NOT NULL, PROP_VALUE VARCHAR(250) NOT NULL)");
    // Code 1 is the one the step would give to the first text it moves.
    Exec("INSERT INTO WARE_PROP_VALUES (CODE, PROP_VALUE) VALUES (1, 'чужой')");
    Exec("INSERT INTO WareProps (WareCode, PropCode, PropValue) VALUES (1, 1, 'красный')");
    Exec("INSERT INTO WareProps (WareCode, PropCode, PropValue) VALUES (2, 1, 'синий')");
    Reopen();
    EXPECT_THROW(Upgrade("", 20), ETradeUpgradeFailed);
    Reopen();
    // The version stays below the step, so the next start tries step 20 again, and the text column
    // it needs is still there.
    EXPECT_EQ(Version(), 19);
    EXPECT_TRUE(HasColumn("WAREPROPS", "PROPVALUE"));
    // The new code column exists but is empty in both rows: a part of the move must not remain.
    EXPECT_EQ(Set("SELECT WareCode, PropCode, PropValue, prop_value_code FROM WareProps"),
              (std::set<std::string>{"1 1 красный NULL", "2 1 синий NULL"}));
    EXPECT_EQ(Set("SELECT CODE, PROP_VALUE FROM WARE_PROP_VALUES"), (std::set<std::string>{"1 чужой"}));
    EXPECT_TRUE(MoveIndices().empty());
}

TEST_F(TradeDataStep, TheWholeUpgradeKeepsEveryWareBarcodeAndProperty)
{
    // 1500 properties over 300 wares make five for each ware.
    constexpr int kWares = 300, kGtins = 120, kProps = 1500;
    // A database that had its GTINs before the upgrade (step 80 then finds
    // the column there), with texts that repeat, rows without text, a
    // barcode a GTIN makes already and one that another ware holds.
    Exec("ALTER TABLE Wares ADD GTIN bigint");
    Reopen();
    Exec("INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (0, 0, 'Все')");
    // The block runs the loop on the server, in one statement. Ware 5, for example, gets unit
    // MOD(5, 3) + 1 = 3, price 15 and GTIN 4600000000005.
    Exec("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(kWares) +
         ") DO BEGIN INSERT INTO Wares (Code, Name, GroupCode, Units, Amount, MainQty, Price, IsService, GTIN) "
         "VALUES (:I, 'Товар ' || :I, 0, MOD(:I, 3) + 1, MOD(:I, 7), :I, 10 + :I, 0, IIF(:I <= " +
         std::to_string(kGtins) + ", 4600000000000 + :I, NULL)); I = I + 1; END END");
    // Row 301 belongs to ware 2 and property 2 and has text number MOD(2107, 61) = 33. Multiples
    // of 97 have no text, which makes 16 null rows.
    Exec("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(kProps) +
         ") DO BEGIN INSERT INTO WareProps (WareCode, PropCode, PropValue) VALUES (MOD(:I, " + std::to_string(kWares) +
         ") + 1, :I / " + std::to_string(kWares) +
         " + 1, IIF(MOD(:I, 97) = 0, NULL, 'значение ' || MOD(:I * 7, 61))); I = I + 1; END END");
    // Ware 5 has its GTIN's barcode already, with multiplier 2, which must stay. The next line
    // gives ware 7's barcode to ware 8, and ware 7 must still get its own.
    Exec("INSERT INTO Barcodes (BarCode, WareCode, UnitCode, Multiplier) VALUES ('04600000000005', 5, 1, 2)");
    Exec("INSERT INTO Barcodes (BarCode, WareCode, UnitCode, Multiplier) VALUES ('04600000000007', 8, 1, 1)");

    // Names its columns, so those the upgrade adds don't change the lines and the sums before and
    // after can be compared.
    const char* wareRows = "SELECT Code, Name, GroupCode, Units, Amount, MainQty, Price, IsService, GTIN FROM Wares";
    const char* barcodeRows = "SELECT BarCode, WareCode, UnitCode, Multiplier FROM Barcodes";
    const std::vector<std::string> waresBefore = List(wareRows);
    const std::vector<std::string> propsBefore = List("SELECT WareCode, PropCode, PropValue FROM WareProps");
    std::vector<std::string> barcodesExpected = List(barcodeRows);
    // Each text its code in the order the rows stand; a barcode per GTIN.
    std::set<std::string> valuesExpected;
    {
        std::map<std::string, int> codes;
        for (const auto& row : Rows("SELECT PropValue FROM WareProps").Rows) {
            if (row[0].IsNull()) continue;
            const std::string text = rtl::VarToStr(row[0]);
            // The new code is worked out before the insertion, so the first text gets 1; a text
            // seen before changes nothing. After an insertion size() equals the code just given.
            if (codes.emplace(text, static_cast<int>(codes.size()) + 1).second)
                valuesExpected.insert(std::to_string(codes.size()) + " " + text);
        }
        for (const auto& row : Rows("SELECT Code, Units, GTIN FROM Wares WHERE GTIN IS NOT NULL").Rows) {
            const std::string code = Cell(row[0]), gtin = "0" + Cell(row[2]);
            // Ware 5 is left out because its row is already in the list: 2 rows and 119 new ones
            // make the 121 checked below.
            if (code != "5") barcodesExpected.push_back(gtin + " " + code + " " + Cell(row[1]) + " 1");
        }
    }
    ASSERT_EQ(waresBefore.size(), static_cast<std::size_t>(kWares));
    ASSERT_EQ(propsBefore.size(), static_cast<std::size_t>(kProps));
    // Checks the prepared data itself, so that the comparisons after the upgrade can't pass on too
    // few rows.
    ASSERT_EQ(valuesExpected.size(), 61u);
    ASSERT_EQ(barcodesExpected.size(), static_cast<std::size_t>(kGtins + 1));

    ASSERT_TRUE(Upgrade());
    Reopen();
    ASSERT_EQ(Version(), kTradeDbVersion);
    EXPECT_EQ(SumOf(List(wareRows)), SumOf(waresBefore));
    // A LEFT JOIN, because an inner one would lose the rows without a text. Each row reads as it
    // did before the move, with the text fetched through its code.
    EXPECT_EQ(SumOf(List("SELECT P.WareCode, P.PropCode, V.PROP_VALUE FROM WareProps P LEFT JOIN WARE_PROP_VALUES V "
                         "ON V.CODE = P.prop_value_code")),
              SumOf(propsBefore));
    EXPECT_EQ(Set("SELECT CODE, PROP_VALUE FROM WARE_PROP_VALUES"), valuesExpected);
    EXPECT_EQ(SumOf(List(barcodeRows)), SumOf(barcodesExpected));
    EXPECT_FALSE(HasColumn("WAREPROPS", "PROPVALUE"));
    EXPECT_TRUE(MoveIndices().empty());
}

}  // namespace
}  // namespace data::tradedb
