// The catalogue's reports on a small catalogue: the barcodes' checks and
// their errors, shared and missing barcodes, the price list's filters,
// wares without discounts, properties and scales positions, and the
// reports through the module on the page model.
#include "warehouse/stock/catalogue_reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "warehouse/stock/tests/sales_reports_fixture.h"

namespace warehouse::stock::testing {
namespace {

// Checks barcode errors first on plain strings, then runs the gathering functions and the report
// module over one small set of wares. Catalogue fills the tables and CatalogueReports puts a
// module on top of them, so a row changed in the first SetUp can move the expected values of many
// later tests. The Gather tests compare codes and their order, while the module tests look for
// texts in the last report the ports received.
TEST(CatalogueBarcodes, TheErrorOfAnIncorrectBarcode)
{
    struct TCase {
        const char* code;
        const char* err;
    };
    // The order of the checks shows here. ABC123 has six characters and "4006 381" has eight, yet
    // both are refused for their characters, so digits are tested before length. 4006381333932
    // differs from the valid 4006381333931 only in its last digit, the check digit. The 12-digit
    // 123456789013 would need a final 2, and its failure is told as a length, not as a checksum.
    const TCase cases[] = {
        {"96385075", "Неправильная контрольная сумма"},
        {"4006381333932", "Неправильная контрольная сумма"},
        {"123456789013", "Неправильная длина (12)"},
        {"12345", "Неправильная длина (5)"},
        {"ABC123", "Не все цифры"},
        {"4006 381", "Не все цифры"},
    };
    for (const TCase& c : cases) EXPECT_EQ(BarcodeError(c.code), c.err) << c.code;
}

// Each ware is built to drop out of some report for a reason of its own: 11 has no stock, 12 has
// stock but a MainQty of 0, 13 is disabled, 14 has a price of 0 and 15 sits directly in the root
// group. Keep these reasons apart when adding rows, because the tests compare whole lists.
class Catalogue : public StockDbTest {
protected:
    void SetUp() override
    {
        StockDbTest::SetUp();
        // The statements run one at a time in list order: groups before wares, and wares before
        // the rows that name them. Group 0 names itself as its parent, which makes it the root.
        for (const char* sql : {
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (0, 0, 'Все')",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (1, 0, 'Напитки')",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (3, 0, 'Табак')",
                 "INSERT INTO Wares (Code, Name, GroupCode, Price, Amount, MainQty) VALUES (10, 'Сок', 1, 50, 5, 1)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Price, Amount, MainQty) VALUES (11, 'Вода', 1, 20, 0, 0)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Price, Amount, MainQty) VALUES (12, 'Сигареты', 3, 100, 3, "
                 "0)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Price, Amount, is_disabled) VALUES (13, 'Старый', 1, 5, 9, "
                 "1)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Price, Amount) VALUES (14, 'Бесплатный', 1, 0, 4)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Price, Amount) VALUES (15, 'Корневой', 0, 10, 2)",
                 // Juice: one barcode of its own, one shared with water.
                 "INSERT INTO Barcodes (BarCode, WareCode) VALUES ('4006381333931', 10)",
                 "INSERT INTO Barcodes (BarCode, WareCode) VALUES ('96385074', 10)",
                 "INSERT INTO Barcodes (BarCode, WareCode) VALUES ('96385074', 11)",
                 "INSERT INTO Barcodes (BarCode, WareCode) VALUES ('96385075', 12)",
                 "INSERT INTO Barcodes (BarCode, WareCode) VALUES ('123456789013', 12)",
                 "INSERT INTO Barcodes (BarCode, WareCode) VALUES ('036000291452', 12)",
                 "INSERT INTO Barcodes (BarCode, WareCode) VALUES ('ABC123', 13)",
                 "INSERT INTO PropsForWares (Code, Name) VALUES (1, 'Цвет')",
                 "INSERT INTO PropsForWares (Code, Name) VALUES (2, 'Объём')",
                 "INSERT INTO Ware_Prop_Values (Code, Prop_Value) VALUES (1, 'красный')",
                 "INSERT INTO Ware_Prop_Values (Code, Prop_Value) VALUES (2, '1 л')",
                 "INSERT INTO WareProps (WareCode, PropCode, Prop_Value_Code) VALUES (10, 1, 1)",
                 "INSERT INTO WareProps (WareCode, PropCode, Prop_Value_Code) VALUES (11, 2, 2)",
                 "INSERT INTO WareProps (WareCode, PropCode, Prop_Value_Code) VALUES (13, 1, 1)",
                 "INSERT INTO WaresScalesPos (Id, TableName) VALUES (1, 'Весы 1')",
                 "INSERT INTO WaresScalesPosDetails (Id, TableId, WareCode, WareScalesPos) VALUES (1, 1, 10, 5)",
                 "INSERT INTO WaresScalesPosDetails (Id, TableId, WareCode, WareScalesPos) VALUES (2, 1, 12, 7)",
             })
            Sql().ExecSQL(sql);
    }
};

TEST_F(Catalogue, BarcodesIncorrectSharedAndMissing)
{
    // A set, so the order of the rows does not matter here. ABC123 belongs to the disabled ware 13
    // and is still expected, so this list does not leave disabled wares out.
    std::set<std::pair<std::string, std::string>> bad;
    for (const TBarcodeRow& r : GatherBadBarcodes(Sql())) bad.insert({r.barcode, r.err});
    EXPECT_EQ(bad, (std::set<std::pair<std::string, std::string>>{
                       {"96385075", "Неправильная контрольная сумма"},
                       {"123456789013", "Неправильная длина (12)"},
                       {"ABC123", "Не все цифры"},
                   }))
        << "valid EAN-8, EAN-13 and GTIN-12 codes are not listed";

    // A row is a pair of barcode and ware, so one shared barcode gives a row for each ware that
    // has it. 4006381333931 belongs to ware 10 alone and must not appear.
    std::vector<std::pair<std::string, std::int32_t>> same;
    for (const TBarcodeRow& r : GatherSameBarcodes(Sql())) same.emplace_back(r.barcode, r.wareCode);
    // Ordered by barcode and ware name: Вода before Сок.
    EXPECT_EQ(same, (std::vector<std::pair<std::string, std::int32_t>>{{"96385074", 11}, {"96385074", 10}}))
        << "juice is listed with its shared barcode only";

    // Wares 10 to 12 have rows in Barcodes and 13 is disabled, which leaves 14 and 15; Бесплатный
    // sorts before Корневой.
    std::vector<std::int32_t> missing;
    for (const TBarcodeRow& r : GatherWaresWithoutBarcodes(Sql())) missing.push_back(r.wareCode);
    EXPECT_EQ(missing, (std::vector<std::int32_t>{14, 15})) << "enabled wares only, by name";
}

// The expected codes follow the ware name, not the code: Корневой, Сигареты, Сок gives 15, 12, 10.
// Ware 14 appears in no case because its price is 0, and 13 because it is disabled, even when
// negative remainders are allowed.
TEST_F(Catalogue, PriceListFilters)
{
    struct TCase {
        const char* name;
        // -1 takes in all groups, while 0 is the code of the root and does not bring its
        // subgroups' wares with it.
        std::int32_t group;
        // For the main store MainQty is tested instead of Amount: ware 12 has Amount 3 but MainQty
        // 0 and drops out, which leaves ware 10 with its MainQty of 1.
        bool mainStore, negativeAllowed;
        std::vector<std::int32_t> wares;
    };
    const TCase cases[] = {
        {"all groups, wares in stock", -1, false, false, {15, 12, 10}},
        {"group 0 is a group of its own", 0, false, false, {15}},
        {"negative remainders allowed: no stock needed", -1, false, true, {11, 15, 12, 10}},
        {"main store: the warehouse quantity", -1, true, false, {10}},
    };
    for (const TCase& c : cases) {
        std::vector<std::int32_t> got;
        for (const TPriceListRow& r : GatherPriceList(Sql(), c.group, c.mainStore, c.negativeAllowed))
            got.push_back(r.wareCode);
        EXPECT_EQ(got, c.wares) << c.name;
    }
}

TEST_F(Catalogue, WaresWithoutDiscountsPropsAndScales)
{
    // The callback tells whether a ware has a discount, and a ware it answers true for is left
    // out, here juice. Stock and price play no part: 11 with amount 0 and 14 with price 0 both
    // stay.
    const std::vector<TNoDiscountRow> noDisc = GatherWaresWithoutDiscounts(Sql(), [](std::int32_t w) { return w == 10; });
    std::vector<std::int32_t> codes;
    for (const TNoDiscountRow& r : noDisc) codes.push_back(r.code);
    // By group name, then name: Все (15), Напитки (14, 11), Табак (12).
    EXPECT_EQ(codes, (std::vector<std::int32_t>{15, 14, 11, 12}));
    // The path leaves the root's name out, so a group directly below the root shows just its own
    // name.
    EXPECT_EQ(noDisc[0].fullGroupName, "") << "the root is its own parent";
    EXPECT_EQ(noDisc[1].fullGroupName, "Напитки");

    // Property 1 is set on wares 10 and 13, so the single row shows that the disabled flag is
    // applied. The ASSERT also stops the test before colour[0] is read from an empty vector.
    const std::vector<TWarePropRow> colour = GatherWareProps(Sql(), {1});
    ASSERT_EQ(colour.size(), 1u) << "the disabled ware is left out";
    EXPECT_EQ(colour[0].wareName, "Сок");
    EXPECT_EQ(colour[0].propValue, "красный");
    // An empty selection means no properties, not all of them.
    EXPECT_TRUE(GatherWareProps(Sql(), {}).empty());

    struct TScales {
        std::int32_t group;
        std::vector<std::int32_t> wares;
    };
    // Group 0 gives nothing: its own ware 15 has no scales position, and the wares of groups 1 and
    // 3 do not count as its own.
    for (const TScales& c : {TScales{-1, {10, 12}}, TScales{3, {12}}, TScales{0, {}}}) {
        std::vector<std::int32_t> got;
        for (const TScalesPosRow& r : GatherWareScalesPos(Sql(), c.group)) got.push_back(r.wareCode);
        EXPECT_EQ(got, c.wares) << c.group;
    }
}

class CatalogueReports : public Catalogue {
protected:
    void SetUp() override
    {
        Catalogue::SetUp();
        module = std::make_unique<TReportModule>("", ports);
        TReportModuleServices s;
        s.db = &Sql();
        // The prefix ends in a backslash so that a group's name can follow it directly, as in the
        // text Все\Напитки that the catalogue report must show.
        s.parentsGroupNames = [](std::int32_t code) { return code == 0 ? std::string("Все\\") : std::string(); };
        // This works in two steps: the outer call loads the discounts, and the function it returns
        // is then asked about single wares. It marks ware 10, so juice must be absent from the
        // report without discounts.
        s.loadWareDiscounts = [] { return std::function<bool(std::int32_t)>([](std::int32_t w) { return w == 10; }); };
        module->SetServices(std::move(s));
    }
    // True only if the last report shown has an item whose whole text equals the argument; a match
    // inside a longer text is not enough. With nothing shown the answer is false, so an absence
    // check means something only after the number of shown reports has been asserted.
    bool Has(const std::string& text) const
    {
        if (ports.shown.empty()) return false;
        return !ports.shown.back().FindText(text, false).empty() &&
               std::any_of(ports.shown.back().pages.begin(), ports.shown.back().pages.end(), [&](const auto& p) {
                   return std::any_of(p.items.begin(), p.items.end(), [&](const auto& i) { return i.text == text; });
               });
    }
    // Declared before the module and so destroyed after it, because the module goes on using these
    // ports in every later call.
    TSalesPorts ports;
    std::unique_ptr<TReportModule> module;
};

TEST_F(CatalogueReports, OnThePageModel)
{
    struct TCase {
        const char* name;
        std::function<void(TReportModule&)> show;
        std::vector<std::string> present, absent;
    };
    const TCase cases[] = {
        {"catalogue", [](TReportModule& m) { m.ShowWareCatalogReport(); }, {"Каталог товаров", "Все\\Напитки", "Сок"},
         {"Старый"}},
        {"price list of a group", [](TReportModule& m) { m.ShowPriceListReport(3); }, {"Прайс-лист", "Сигареты"},
         {"Сок"}},
        {"incorrect barcodes", [](TReportModule& m) { m.ShowBadBarCodesReport(); },
         {"Неправильная длина (12)", "ABC123"}, {"036000291452"}},
        {"without barcodes", [](TReportModule& m) { m.ShowNoBarcodesReport(); }, {"Бесплатный", "Корневой"}, {"Сок"}},
        {"same barcodes", [](TReportModule& m) { m.ShowSameBarcodesReport(); }, {"96385074", "Вода"}, {"Сигареты"}},
        {"without discounts", [](TReportModule& m) { m.ShowNoDiscountReport(); }, {"Табак", "Вода"}, {"Сок"}},
        {"scales positions", [](TReportModule& m) { m.ShowWareScalesPosReport(-1); }, {"Весы 1", "Сигареты"}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that a count of one proves this very call showed a report and
        // Has does not read the previous one.
        ports.shown.clear();
        c.show(*module);
        ASSERT_EQ(ports.shown.size(), 1u);
        for (const std::string& t : c.present) EXPECT_TRUE(Has(t)) << t;
        for (const std::string& t : c.absent) EXPECT_FALSE(Has(t)) << t;
    }
}

TEST_F(CatalogueReports, PropertiesAndTheEmptyCases)
{
    // Ticks go by position in the dialog's list, Цвет and then Объём, so this picks the second
    // property, which only water has.
    ports.ticks = {false, true};
    module->ShowWarePropsReport();
    ASSERT_EQ(ports.shown.size(), 1u);
    EXPECT_EQ(ports.dialogs, std::vector<std::string>{std::string(kWarePropsCaption) + "|" + kWarePropsPrompt +
                                                      "|Цвет;Объём"});
    EXPECT_TRUE(Has("Объём"));
    EXPECT_TRUE(Has("Вода"));
    EXPECT_FALSE(Has("Сок"));
    // The shown reports are not cleared here, so the second one brings the count to two. It still
    // has its title but no ware rows.
    ports.ticks = {false, false};
    module->ShowWarePropsReport();
    ASSERT_EQ(ports.shown.size(), 2u);
    EXPECT_FALSE(Has("Вода")) << "no property ticked: an empty report";
    EXPECT_TRUE(Has("Свойства товаров"));

    // The rows that refer to properties go before the properties themselves. With no property left
    // to offer, the first call below gives a message in place of a report.
    Sql().ExecSQL("DELETE FROM WareProps");
    Sql().ExecSQL("DELETE FROM PropsForWares");
    ports.shown.clear();
    module->ShowWarePropsReport();
    // No ware is in group 99, and the root group has no scales position, so neither of these two
    // calls has rows to show.
    module->ShowPriceListReport(99);
    module->ShowWareScalesPosReport(0);
    EXPECT_TRUE(ports.shown.empty());
    // The messages are not cleared during the test, so the exact lists also prove that the two
    // earlier reports raised none. Of the three empty calls, two inform and one reports an error.
    EXPECT_EQ(ports.infos, (std::vector<std::string>{std::string(kInfoCaption) + ": " + kNoPropsText,
                                                     std::string(kInfoCaption) + ": " + kCatalogueNoData}));
    EXPECT_EQ(ports.errors, std::vector<std::string>{std::string("Ошибка: ") + kCatalogueNoData});
}

}  // namespace
}  // namespace warehouse::stock::testing
