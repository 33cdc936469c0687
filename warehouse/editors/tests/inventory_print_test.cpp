// The stock count's prints: the snapshot and its header, the base-unit
// barcodes of the blanks, the two acts' filters and questions, and the
// prepared pages of each print.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/report/report_templates.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/inventory_print.h"
#include "warehouse/editors/tests/editor_fakes.h"

namespace warehouse::editors {
namespace {

using testing::TFakePrompts;
using testing::TFakeSlices;

class InventoryPrint : public warehouse::testing::KindsTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first: the statements below work on tables and wares it has to
        // provide.
        KindsTest::SetUp();
        Sql("insert into UnitDict (Code, Name, IsPiece) values (1, 'шт', 1)");
        Sql("insert into UnitDict (Code, Name, IsPiece) values (2, 'уп', 1)");
        // Unit 1 becomes the base unit of all wares. Unit 2 exists so that a barcode can belong to
        // a unit other than the base one.
        Sql("update Wares set Units = 1");
        // Done before any test asks ResolveTemplate for one of these layouts.
        RegisterInventoryReportLayouts();
    }
    // 101: 10 in stock, 102 and 103: none.
    void Fill(TInventoryEditor& e, std::optional<double> q101, std::optional<double> q102,
              std::optional<double> q103)
    {
        // Starting with NewDocument lets a test call Fill on an editor already used. Wares are
        // added in a fixed order, so row 0 is 101, row 1 is 102 and row 2 is 103 throughout the
        // tests. A count of nullopt leaves the row uncounted, which is not the same as a count of
        // 0.
        e.NewDocument();
        for (int w : {101, 102, 103}) e.AddWareIntoDetails(w, false);
        e.SetNewQuantity(0, q101);
        e.SetNewQuantity(1, q102);
        e.SetNewQuantity(2, q103);
    }
    // Gives a null pointer when the print is refused, so callers check the result before looking
    // for texts. The refusal itself can be read from the fixture's prompts.
    std::unique_ptr<report::TPreparedReport> Print(TInventoryPrint kind, TInventoryEditor& e)
    {
        const auto tmpl = report::ResolveTemplate({}, InventoryPrintLayout(kind)).tmpl;
        return PrepareInventoryPrint(kind, tmpl, e, prompts, "АЗС 7");
    }
    static bool Has(const report::TPreparedReport& r, const std::string& text) { return !r.FindText(text, false).empty(); }

    TFakePrompts prompts;
    TFakeSlices slices;
};

TEST_F(InventoryPrint, SnapshotOfANewDocument)
{
    TInventoryEditor e(prompts, {});
    TInventoryReportData data;
    e.NewDocument();
    // A document without rows is refused before anything is printed, with a message and a false
    // result.
    EXPECT_FALSE(PrepareDataForReport(e, prompts, data));
    EXPECT_TRUE(prompts.Shown("error: Документ не содержит позиций"));
    Fill(e, 8, std::nullopt, 2);
    e.SetNewSelfPrice(1, 0);  // not above 0: the old cost price prints
    e.SetNewSelfPrice(2, 4);
    ASSERT_TRUE(PrepareDataForReport(e, prompts, data));
    EXPECT_EQ(rtl::VarToStr(data.hat["notes"]), "Не проведён");
    EXPECT_EQ(rtl::VarToStr(data.hat["docCodeAsStr"]), "");
    ASSERT_EQ(data.rows.size(), 3u);
    EXPECT_EQ(data.rows[2].recNo, 3);
    // The missing count stays missing in the snapshot. Turned into 0 it would print as if nothing
    // had been found on the shelf.
    EXPECT_FALSE(data.rows[1].newQuantity.has_value());
    // No new cost price was set for 101, so its old one, 30, stands in the column for the new
    // price. Row 2 shows that a price above 0 is taken as entered.
    EXPECT_DOUBLE_EQ(data.rows[0].newSelfPrice, 30);
    EXPECT_DOUBLE_EQ(data.rows[1].newSelfPrice, 0);
    EXPECT_DOUBLE_EQ(data.rows[2].newSelfPrice, 4);
    auto doc = Print(TInventoryPrint::Document, e);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(Has(*doc, "Коррекция остатков"));
    EXPECT_TRUE(Has(*doc, "Не проведён"));
    EXPECT_TRUE(Has(*doc, "Итого по розн. ценам:"));
    // (8 - 10) x 50 + (2 - 0) x 100 = 100.
    EXPECT_TRUE(Has(*doc, "100,00"));
}

TEST_F(InventoryPrint, BlanksCarryTheBaseUnitBarcodes)
{
    Sql("insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('111', 101, 1, 1)");
    Sql("insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('222', 101, 1, 1)");
    Sql("insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('333', 101, 1, 1)");
    Sql("insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('444', 101, 2, 1)");   // another unit
    Sql("insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('555', 101, 1, 10)");  // a pack
    TInventoryEditor e(prompts, {});
    Fill(e, 1, 1, 1);
    TInventoryReportData data;
    ASSERT_TRUE(PrepareDataForReport(e, prompts, data));
    // The barcodes come in a second step over rows that are already prepared.
    FillReportBarcodes(data.rows);
    std::string codes = data.rows[0].barcodes;
    // Three codes of three characters and two separators of one character make 11. The codes are
    // then searched one by one, so their order is left open.
    EXPECT_EQ(codes.size(), 11u);
    for (const char* c : {"111", "222", "333"}) EXPECT_NE(codes.find(c), std::string::npos) << c;
    // 444 drops out for its unit, 555 for its multiplier of 10 though its unit is right. Both
    // conditions are needed to keep packs off the blank.
    EXPECT_EQ(codes.find("444"), std::string::npos);
    EXPECT_EQ(codes.find("555"), std::string::npos);
    EXPECT_EQ(data.rows[1].barcodes, "");
    for (const TInventoryPrint k : {TInventoryPrint::Template, TInventoryPrint::SimpleBlank}) {
        auto blank = Print(k, e);
        ASSERT_TRUE(blank);
        EXPECT_TRUE(Has(*blank, "Бланк инвентаризации"));
        EXPECT_TRUE(Has(*blank, "Товар 103"));
    }
    EXPECT_TRUE(Has(*Print(TInventoryPrint::Template, e), "111"));
    // The blank's columns are headed; the barcodes as those of the base unit.
    EXPECT_TRUE(Has(*Print(TInventoryPrint::Template, e), "ШК базовой ед. изм."));
}

TEST_F(InventoryPrint, BlankByGroupsPrintsEachLineUnderItsGroup)
{
    // Group 0 is its own parent and so the root of the tree; a walk up the parents has to stop
    // there. Only 101 is moved into group 5, so the blank must place wares with and without a
    // listed group.
    Sql("insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (0, 0, 'Товары')");
    Sql("insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (5, 0, 'Напитки')");
    Sql("update Wares set GroupCode = 5 where Code = 101");
    TInventoryEditor e(prompts, {});
    Fill(e, 1, 1, 1);
    const std::vector<TInventoryGroupRow> groups = ReadReportGroups(false);
    bool listed = false;
    for (const auto& g : groups) listed = listed || g.groupCode == 5;
    EXPECT_TRUE(listed);
    auto blank = Print(TInventoryPrint::BlankByGroups, e);
    ASSERT_TRUE(blank) << ::testing::PrintToString(prompts.shown);
    EXPECT_TRUE(Has(*blank, "Напитки"));
    EXPECT_TRUE(Has(*blank, "Товар 101"));
    EXPECT_TRUE(Has(*blank, "Товар 102"));  // no group: under the empty one
}

TEST_F(InventoryPrint, ActsTakeOnlyTheirChanges)
{
    struct TCase {
        const char* name;
        std::optional<double> q101, q102, q103;  // stock 10, 0, 0
        bool writeOffOk, receptionOk;
        bool asked;
    };
    // A line belongs to an act by comparing its count with the stock: 4 against 10 is a decrease,
    // 3 against 0 an increase, 10 against 10 neither. An empty count is not read as 0, which for
    // 101 would write off all 10.
    const TCase cases[] = {
        {"no change", 10, 0, 0, false, false, false},
        {"empty counts pass neither", std::nullopt, std::nullopt, std::nullopt, false, false, false},
        {"decrease only", 4, 0, 0, true, false, true},
        {"both", 4, 3, 0, true, true, true},
    };
    for (const TCase& c : cases) {
        // New prompts for each case, because Shown looks through all messages so far and would
        // find those of an earlier case.
        TFakePrompts p;
        TInventoryEditor e(p, {});
        Fill(e, c.q101, c.q102, c.q103);
        TInventoryReportData data;
        ASSERT_TRUE(PrepareDataForReport(e, p, data));
        // The flag picks the direction: true keeps the decreases for the write-off, false the
        // increases for the posting. Both run on the same snapshot, which shows that the filter
        // leaves data.rows as it was.
        const auto writeOff = FilterForAct(data.rows, true, p);
        const auto reception = FilterForAct(data.rows, false, p);
        EXPECT_EQ(writeOff.has_value(), c.writeOffOk) << c.name;
        EXPECT_EQ(reception.has_value(), c.receptionOk) << c.name;
        EXPECT_EQ(p.Shown("error: Нет позиций, по которым произошло уменьшение количества."), !c.writeOffOk) << c.name;
        EXPECT_EQ(p.Shown("error: Нет позиций, по которым произошло увеличение количества."), !c.receptionOk) << c.name;
        if (c.writeOffOk) {
            EXPECT_EQ(writeOff->size(), 1u) << c.name;
            // The question warns that the other lines will be left out of the act. In "decrease
            // only" those are the unchanged 102 and 103.
            EXPECT_EQ(p.Shown("confirm: В акт списания попадут лишь позиции"), c.asked) << c.name;
        }
    }
    // A "Нет" to the question prints nothing.
    TFakePrompts p;
    p.answers = {false};
    TInventoryEditor e(p, {});
    Fill(e, 4, 0, 0);
    TInventoryReportData data;
    PrepareDataForReport(e, p, data);
    // The answer "no" gives the same empty result as an act with no lines, so a caller has one
    // case to handle for both.
    EXPECT_FALSE(FilterForAct(data.rows, true, p).has_value());
}

TEST_F(InventoryPrint, ActPagesAndTheComparisonSheet)
{
    TInventoryEditor e(prompts, {});
    Fill(e, 4, 3, 0);
    auto act = Print(TInventoryPrint::WriteOffAct, e);
    ASSERT_TRUE(act);
    EXPECT_TRUE(Has(*act, "ТОРГ-16"));
    EXPECT_TRUE(Has(*act, "Товар 101"));
    EXPECT_FALSE(Has(*act, "Товар 102"));
    EXPECT_TRUE(Has(*act, "300,00"));  // 6 at 50
    auto posting = Print(TInventoryPrint::ReceptionAct, e);
    ASSERT_TRUE(posting);
    EXPECT_TRUE(Has(*posting, "Оприходование товара"));
    EXPECT_TRUE(Has(*posting, "Товар 102"));
    EXPECT_FALSE(Has(*posting, "Товар 101"));
    // The comparison sheet takes both directions at once: the shortage of 101 and the surplus of
    // 102 stand together.
    auto f19 = Print(TInventoryPrint::Form19, e);
    ASSERT_TRUE(f19);
    EXPECT_TRUE(Has(*f19, "Сличительная ведомость"));
    EXPECT_TRUE(Has(*f19, "Товар 101"));
    EXPECT_TRUE(Has(*f19, "Товар 102"));
    EXPECT_FALSE(Has(*f19, "Товар 103"));  // unchanged
    auto bySelf = Print(TInventoryPrint::Form19BySelfPrice, e);
    ASSERT_TRUE(bySelf);
    // The same shortage of 6 is valued here by cost, 6 x 30 = 180, where the write-off act above
    // has 6 x 50 = 300.
    EXPECT_TRUE(Has(*bySelf, "180,00"));  // 6 short at cost 30
    // Nothing changed: an empty sheet, both acts refused.
    TInventoryEditor same(prompts, {});
    Fill(same, 10, 0, 0);
    auto empty = Print(TInventoryPrint::Form19, same);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(Has(*empty, "Товар 101"));
    // With no differences the acts return nothing, while the comparison sheet above is still a
    // valid document without lines.
    EXPECT_FALSE(Print(TInventoryPrint::WriteOffAct, same));
    EXPECT_FALSE(Print(TInventoryPrint::ReceptionAct, same));
}

TEST_F(InventoryPrint, UnknownTerminalBarcodesAreListedNumbered)
{
    const auto tmpl = report::ResolveTemplate({}, kUnknownBarcodesLayout).tmpl;
    auto r = PrepareUnknownBarcodesReport(tmpl, {"111", "2222"});
    ASSERT_TRUE(r);
    EXPECT_TRUE(Has(*r, "Неизвестные штрих-коды, принятые с ТСД"));
    const auto texts = r->PageTexts(0);
    const auto at = std::find(texts.begin(), texts.end(), "2222");
    ASSERT_NE(at, texts.end());
    // The number is the text just before the code in the page's order, so this ties "2" to the
    // second code and not to any "2" on the page.
    EXPECT_EQ(*(at - 1), "2");
}

TEST_F(InventoryPrint, CurrentPricesAndTableOnly)
{
    TInventoryEditor e(prompts, {});
    Fill(e, 8, 0, 0);
    Sql("update Wares set Price = 70 where Code = 101");
    // The line was added before the price changed in the table, so the test gives it the new
    // current price itself. Its own retail price stays 50, which the label check below relies on.
    e.Lines()[0].curRetailPrice = 70;
    auto full = Print(TInventoryPrint::DocInCurPrice, e);
    ASSERT_TRUE(full);
    EXPECT_TRUE(Has(*full, "Коррекция остатков"));
    // Priced at the line's 50, the total would be -100,00, so this amount shows that the current
    // price is used.
    EXPECT_TRUE(Has(*full, "-140,00"));  // (8 - 10) x 70
    auto table = Print(TInventoryPrint::DocInCurPriceTableOnly, e);
    ASSERT_TRUE(table);
    EXPECT_FALSE(Has(*table, "Коррекция остатков"));
    EXPECT_FALSE(Has(*table, "Итого по розн. ценам:"));
    EXPECT_TRUE(Has(*table, "Товар 101"));
    // With false the list is priced by cost, 30. Its qty is the counted quantity and calcQty the
    // stock before the count.
    const auto rows = InventoryListRows(e, false);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_DOUBLE_EQ(rows[0].repPrice, 30);
    EXPECT_DOUBLE_EQ(rows[0].qty, 8);
    EXPECT_DOUBLE_EQ(rows[0].calcQty, 10);
    // Labels: the new quantity as the count, the line's retail price.
    e.SetNewQuantity(2, std::nullopt);
    const auto labels = InventoryLabelRows(e.Lines());
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].count, 8);
    // Still 50: labels take the line's retail price and not the current 70.
    EXPECT_DOUBLE_EQ(labels[0].retailPrice, 50);
    // A label count cannot be empty, so a line without a count asks for 0 labels.
    EXPECT_EQ(labels[2].count, 0);
}

}  // namespace
}  // namespace warehouse::editors
