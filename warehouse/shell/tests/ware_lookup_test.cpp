// Finding a ware by a scanned text on a current trade database: registered
// own and extra barcodes, weight barcodes, internal codes, and the ware
// reads beside the lookup.
#include "warehouse/shell/ware_lookup.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "warehouse/shell/tests/services_fixture.h"

namespace warehouse {
namespace {

// The text is read as two prefix digits, five of code, five of grams and a check digit.
// "2201230045671" splits into 22, 01230, 04567 and 1, which gives ware 1230 and 4567 / 1000 =
// 4.567.
TEST(ScannedTextForms, WeightBarcodes)
{
    // A code of -1 means the text has the weight prefix but names no usable ware. The multiplier
    // is then 1, so no caller gets a zero or negative quantity from it.
    struct Case {
        const char* name;
        const char* text;
        bool prefix;
        std::int32_t code;
        double multiplier;
    } cases[] = {
        {"code and grams", "2201230045671", true, 1230, 4.567},
        {"zero grams is one piece", "2201230000001", true, 1230, 1},
        {"code part 00000: nine characters from the fourth", "2200000012345", true, 1234, 1},
        {"nine-character code no number", "2200000ABCDE", true, -1, 1},
        {"grams no number", "2201230ABCDE1", true, -1, 1},
        {"short text: grams missing", "2201230", true, -1, 1},
        {"negative code part", "22-0001000001", true, -1, 1},
        {"regression: a negative weight scanned a negative quantity", "2201230-00011", true, -1, 1},
        {"negative nine-character code", "2200000-12345", true, -1, 1},
        {"prefix 20", "2000001000001", true, 1, 1},
        {"prefix 29", "2900001000001", true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HasWeightPrefix(c.text), c.prefix);
        const TWeightBarcode weight = ParseWeightBarcode(c.text);
        EXPECT_EQ(weight.Code, c.code);
        EXPECT_DOUBLE_EQ(weight.Multiplier, c.multiplier);
    }
    // The neighbours of the range 20 to 29, texts too short to hold a prefix, and signs or letters
    // in place of a digit.
    for (const char* text : {"", "2", "19", "30", "2x", "x2", "-2"})
        EXPECT_FALSE(HasWeightPrefix(text)) << text;
    // A code part that is not a number throws, whereas unreadable grams only give code -1, as in
    // "2201230ABCDE1" above. Callers therefore have to expect both outcomes.
    for (const char* text : {"22", "22x", "22ABCDE045671", "22\xD0\x96"})
        EXPECT_THROW(ParseWeightBarcode(text), rtl::EConvertError) << text;
}

// The candidates come in the order they are to be tried: the whole text first, then the text
// without its last character, which may be a check digit. "0012344" gives 12344 and then 1234.
TEST(ScannedTextForms, InternalCodes)
{
    // A candidate that is not a number or does not fit 32 bits is left out without an error.
    // "021474836471" is too large, but without its last digit it is 2147483647, the largest value
    // that fits. A single "0" has nothing left once shortened, so it gives one candidate.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::int32_t> codes;
    } cases[] = {
        {"whole and without check digit", "0012344", {12344, 1234}},
        {"one digit", "0", {0}},
        {"no number", "0ABC", {}},
        {"a letter as check digit", "01234X", {1234}},
        {"too long for a code, shortened fits", "0" + std::string("2147483647") + "1", {2147483647}},
        {"too long either way", "0" + std::string(20, '9'), {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InternalCodeCandidates(c.text), c.codes);
    }
}

// Fills the database with one small stock that the tests below share. Their expected values rest
// on these rows, so a changed row can break several tests at once.
class WareLookupTest : public testing::ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        // Wares 101 and 102 share a barcode and are both active; 103 and 104 share one, but 103 is
        // disabled. A null and a 0 in is_disabled both count as active. Groups 20, 21 and 22 are
        // each other's parents in a ring, 30 has a null parent and 31 a parent that does not
        // exist. Ware 1300 refers to unit 77, which is not in UnitDict.
        for (const char* sql : {
                 "insert into UnitDict (Code, Name, Description) values (1, 'шт', 'штука')",
                 "insert into UnitDict (Code, Name, Description) values (2, 'кг', null)",
                 "insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (0, 0, '<Все>')",
                 "insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (10, 0, 'Напитки')",
                 "insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (11, 10, 'Соки')",
                 "insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (20, 21, 'Петля А')",
                 "insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (21, 22, 'Петля Б')",
                 "insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (22, 20, 'Петля В')",
                 "insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (30, null, 'Сирота')",
                 "insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (31, 99, 'Без родителя')",
                 "insert into Wares (Code, Name, GroupCode, Units, BarCode, is_disabled, Amount, MainQty, Price, "
                 "AvgSelfPrice) values (100, 'Вода', 10, 1, '4600000000001', null, 5, 50, 12.5, 9.25)",
                 "insert into Wares (Code, Name, GroupCode, Units, BarCode, is_disabled) "
                 "values (101, 'Сок', 11, 1, '4600000000002', 0)",
                 "insert into Wares (Code, Name, GroupCode, Units, BarCode) values (102, 'Сок 2', 10, 2, '4600000000002')",
                 "insert into Wares (Code, Name, GroupCode, Units, BarCode, is_disabled) "
                 "values (103, 'Старый', 10, 1, '4600000000003', 1)",
                 "insert into Wares (Code, Name, GroupCode, Units, BarCode) values (104, 'Новый', 11, 1, '4600000000003')",
                 "insert into Wares (Code, Name, GroupCode, Units, BarCode, is_disabled) "
                 "values (105, 'Снятый', 10, 1, '4600000000005', 1)",
                 "insert into Wares (Code, Name, GroupCode, Units) values (1230, 'Сыр', 11, 2)",
                 "insert into Wares (Code, Name, GroupCode, Units) values (1234, 'Колбаса', 10, 2)",
                 "insert into Wares (Code, Name, GroupCode, Units, is_disabled) values (1240, 'Снятый сыр', 11, 2, 1)",
                 "insert into Wares (Code, Name, GroupCode, Units) values (1300, 'Без единицы', 10, 77)",
                 "insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('4811111111111', 100, 2, 6)",
                 "insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('4822222222222', 103, 1, 2)",
                 "insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('4833333333333', 104, 1, null)",
                 "insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('2212345678901', 1234, 1, 3)",
             })
            Sql(sql);
    }
};

// The lookup tries registered barcodes first, and only when none matches does it read the text as
// a weight barcode or, with a leading 0, as an internal code. "2212345678901" shows the order: it
// has the weight prefix, but its registered row gives ware 1234 with multiplier 3.
TEST_F(WareLookupTest, ScannedTexts)
{
    struct Case {
        const char* name;
        std::string text;
        std::int32_t code, group, unit;
        double multiplier;
        // byCode tells which form the text was read in, not whether a ware was found: "0999" finds
        // nothing and still sets it, while an unknown text with prefix 19 does not.
        bool several, byCode;
    };
    // For "0000000012344" the whole number 12344 matches no ware, so the shortened 1234 is taken.
    // Disabled wares are passed over in each form: own barcode, extra barcode, weight and internal
    // code.
    const Case cases[] = {
        {"own barcode", "4600000000001", 100, 10, 1, 1, false, false},
        {"own barcode of two active wares: the first, several", "4600000000002", 101, 11, 1, 1, true, false},
        {"a disabled ware's own barcode is ignored", "4600000000003", 104, 11, 1, 1, false, false},
        {"only a disabled ware has it", "4600000000005", -1, 0, 0, 1, false, false},
        {"extra barcode with unit and multiplier", "4811111111111", 100, 10, 2, 6, false, false},
        {"extra barcode of a disabled ware", "4822222222222", -1, 0, 0, 1, false, false},
        {"extra barcode without multiplier counts one", "4833333333333", 104, 11, 1, 1, false, false},
        {"a registered barcode wins over the weight form", "2212345678901", 1234, 10, 1, 3, false, false},
        {"weight barcode 22, code 01230, 4567 g", "2201230045671", 1230, 11, 2, 4.567, false, true},
        {"weight barcode with weight 00000", "2201230000001", 1230, 11, 2, 1, false, true},
        {"weight prefix 29", "2901230010001", 1230, 11, 2, 1, false, true},
        {"code part 00000: nine characters from the fourth", "2200000012345", 1234, 10, 2, 1, false, true},
        {"weight barcode of a missing ware", "2209999045671", -1, 0, 0, 1, false, true},
        {"weight barcode of a disabled ware", "2201240001001", -1, 0, 0, 1, false, true},
        {"weight part no number", "2201230ABCDE1", -1, 11, 2, 1, false, true},
        {"prefix 19 is no weight barcode", "1901230045671", -1, 0, 0, 1, false, false},
        {"internal code, whole text", "01230", 1230, 11, 2, 1, false, true},
        {"internal code without its check digit", "0000000012344", 1234, 10, 2, 1, false, true},
        {"internal code of no ware", "0999", -1, 0, 0, 1, false, true},
        {"internal code no number", "0ABC", -1, 0, 0, 1, false, true},
        {"internal code of a disabled ware", "01240", -1, 0, 0, 1, false, true},
        {"empty text", "", -1, 0, 0, 1, false, false},
        {"a text longer than any stored barcode", "0" + std::string(200, '1'), -1, 0, 0, 1, false, true},
        {"a quote in the text is a value, not SQL", "46' or ''='", -1, 0, 0, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The outputs start at values that no row expects, and byCode at the opposite of its
        // expected value, so an output the lookup forgot to set is noticed.
        std::int32_t group = -5, unit = -5;
        bool several = true, byCode = !c.byCode;
        double multiplier = -5;
        const std::int32_t code = services_->FindWareByBarCodeCheckMulti(c.text, group, several, byCode, multiplier, unit);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(several, c.several);
        EXPECT_EQ(byCode, c.byCode);
        // Group, unit and multiplier are compared only when a ware was found. In the rows with
        // code -1 those columns are not checked.
        if (c.code != -1) {
            EXPECT_EQ(group, c.group);
            EXPECT_EQ(unit, c.unit);
            EXPECT_DOUBLE_EQ(multiplier, c.multiplier);
        }
        // The shorter call, which does not report several matches, must agree on the ware and on
        // byCode for the same texts.
        bool byCodeToo = false;
        EXPECT_EQ(services_->FindWareByBarCode(c.text, group, byCodeToo, multiplier, unit), c.code);
        EXPECT_EQ(byCodeToo, c.byCode);
    }
}

// A text that is one ware's own barcode and other wares' extra barcode:
// the own one is found and alone; extra barcodes of two wares are several.
TEST_F(WareLookupTest, AnOwnBarcodeComesBeforeExtraOnes)
{
    Sql("insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('4600000000001', 1230, 2, 4)");
    Sql("insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('4600000000001', 1234, 2, 5)");
    // The row for ware 1234 goes in before the one for 1230, so finding 1230 shows that the lower
    // code decides and not the order of insertion.
    Sql("insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('4844444444444', 1234, 2, 5)");
    Sql("insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('4844444444444', 1230, 1, 7)");
    struct Case {
        const char* name;
        std::string text;
        std::int32_t code, group, unit;
        double multiplier;
        bool several;
    };
    // Unit and multiplier must come from the same barcode row as the chosen ware: 1230 brings unit
    // 1 and 7, not the unit 2 and 5 of ware 1234. Ware 100 is found by its own barcode, so it
    // keeps its own unit and counts one piece.
    const Case cases[] = {
        {"own before extra, not several", "4600000000001", 100, 10, 1, 1, false},
        {"two wares' extra barcode: the lower code, several", "4844444444444", 1230, 11, 1, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t group = -5, unit = -5;
        bool several = !c.several, byCode = true;
        double multiplier = -5;
        EXPECT_EQ(services_->FindWareByBarCodeCheckMulti(c.text, group, several, byCode, multiplier, unit), c.code);
        EXPECT_EQ(several, c.several);
        EXPECT_FALSE(byCode);
        EXPECT_EQ(group, c.group);
        EXPECT_EQ(unit, c.unit);
        EXPECT_DOUBLE_EQ(multiplier, c.multiplier);
    }
}

TEST_F(WareLookupTest, AWeightBarcodeWhoseCodePartIsNoNumberFailsAsAConversion)
{
    // None of these is registered, so the lookup goes on to the weight form, and the conversion
    // error reaches the caller instead of turning into "not found".
    for (const char* text : {"22ABCDE045671", "22", "22x"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(services_->FindWareByBarCodeCheckMulti(std::string(text)), rtl::EConvertError);
    }
    // Registered, the same text is found before its weight form is read.
    Sql("insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('22ABCDE045671', 1230, 2, 2)");
    // The form with one argument returns its results together in a record. ByCode is false because
    // the barcode table gave the match, although the text begins with a weight prefix.
    const TBarcodeWare found = services_->FindWareByBarCodeCheckMulti(std::string("22ABCDE045671"));
    EXPECT_EQ(found.Code, 1230);
    EXPECT_FALSE(found.ByCode);
    EXPECT_DOUBLE_EQ(found.Multiplier, 2);
}

TEST_F(WareLookupTest, SnapshotReadsTheQuantityOfTheStoreMode)
{
    // Ware 100 was inserted with Amount 5 and MainQty 50, so the quantity alone shows which column
    // was read.
    double quantity = -1, price = -1, cost = -1;
    EXPECT_TRUE(services_->GetWareSnapshot(100, quantity, price, cost));
    EXPECT_DOUBLE_EQ(quantity, 5) << "local store: amount";
    EXPECT_DOUBLE_EQ(price, 12.5);
    EXPECT_DOUBLE_EQ(cost, 9.25);
    // The same services_ object answers differently after this switch, so the store mode is looked
    // up at each call and not kept from the start.
    mainStore_ = true;
    EXPECT_TRUE(services_->GetWareSnapshot(100, quantity, price, cost));
    EXPECT_DOUBLE_EQ(quantity, 50) << "main store: mainQty";
    EXPECT_TRUE(services_->GetWareSnapshot(1230, quantity, price, cost)) << "nulls read as zeros";
    // Ware 1230 has no amounts or prices. The variables still hold the figures of ware 100, so the
    // zeros must have been written by this call.
    EXPECT_EQ(quantity + price + cost, 0);
    // Set to non-zero again, because the next call finds no ware and must clear the outputs as
    // well as return false.
    quantity = price = cost = 1;
    EXPECT_FALSE(services_->GetWareSnapshot(4242, quantity, price, cost));
    EXPECT_EQ(quantity + price + cost, 0);
}

TEST_F(WareLookupTest, InfoGivesTheWareAndUnitNames)
{
    // A ware whose unit row is missing still counts as found, with an empty unit name. Only a
    // missing ware returns false.
    struct Case {
        const char* name;
        std::int32_t ware;
        bool found;
        const char* wareName;
        const char* unitName;
    } cases[] = {
        {"ware with unit", 100, true, "Вода", "шт"},
        {"ware whose unit is missing", 1300, true, "Без единицы", ""},
        {"no such ware", 4242, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both start non-empty, so the call must clear them even when it finds nothing.
        std::string name = "x", unit = "x";
        EXPECT_EQ(services_->GetWareInfo(c.ware, name, unit), c.found);
        EXPECT_EQ(name, c.wareName);
        EXPECT_EQ(unit, c.unitName);
    }
}

// The path is built by walking from the group up through its parents, each name going in front of
// those already there. Every name is followed by a backslash, the last one too, and an unknown
// group gives an empty text.
TEST_F(WareLookupTest, GroupPathsFromTheTopDown)
{
    // The walk has to stop at a group it has already visited, or the root, which is its own
    // parent, would never end. From 20 it goes to 21 and 22, whose parent is 20 again, so three
    // names come out with the last one reached in front.
    struct Case {
        const char* name;
        std::int32_t group;
        const char* path;
    } cases[] = {
        {"the root is its own parent", 0, "<Все>\\"},
        {"a group directly below the root", 10, "<Все>\\Напитки\\"},
        {"two levels", 11, "<Все>\\Напитки\\Соки\\"},
        {"a null parent ends the chain", 30, "Сирота\\"},
        {"a missing parent ends the chain", 31, "Без родителя\\"},
        {"a loop of three groups ends where it closes", 20, "Петля В\\Петля Б\\Петля А\\"},
        {"no such group", 4242, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(services_->GetParentsGroupNames(c.group), c.path);
    }
}

}  // namespace
}  // namespace warehouse
