// The taxes rate, the pricing dialog over a receipt's lines, the purchase
// price history, the comparison with a request and the barcode picker's
// wares per document kind.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data/shop/shop_pickers.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/format.h"
#include "warehouse/documents/para_incomes.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/receipt_dialogs.h"

namespace warehouse::editors {
namespace {

using std::nullopt;

// Covers the receipt's helper dialogs, from parsing a typed VAT rate to queries on a trade
// database. The pricing tests fill an in-memory line table, open the dialog over it, tick lines,
// call DoPricing and then Close, which copies the new prices back to the table. The database tests
// store receipts and requests through their document classes and read them back through the
// history, comparison and barcode functions. Refusals come back as empty results or message texts,
// so no window is needed.
TEST(TaxesDialog, RateRefusals)
{
    EXPECT_EQ(AcceptTaxesRate("20", false), 20.0);
    // A comma is accepted as the decimal separator.
    EXPECT_EQ(AcceptTaxesRate("10,5", false), 10.5);
    // One rate for the whole receipt must be above 0, so zero, negative, empty and non-numeric
    // texts are all refused with an empty result.
    EXPECT_EQ(AcceptTaxesRate("0", false), nullopt);
    EXPECT_EQ(AcceptTaxesRate("-5", false), nullopt);
    EXPECT_EQ(AcceptTaxesRate("двадцать", false), nullopt);
    EXPECT_EQ(AcceptTaxesRate("", false), nullopt);
    // Per-ware VAT: no rate is demanded.
    EXPECT_EQ(AcceptTaxesRate("0", true), 0.0);
    // Where no rate is demanded, an empty text is read as 0 instead of being refused.
    EXPECT_EQ(AcceptTaxesRate("", true), 0.0);
    EXPECT_EQ(TaxesRateText(18), "18");
    EXPECT_EQ(TaxesRateText(0), "0");
}

// A receipt's line table as the pricing dialog reads it.
class PricingDialog : public ::testing::Test {
protected:
    // The three lines differ on purpose: the first has a group markup of 5 %, the second has none,
    // and the third has a fixed price. The tests reach them by position with First and Last, so
    // their order matters.
    void SetUp() override
    {
        for (const char* f : {"wareCode"}) source.AddField(f, db::TFieldType::ftInteger);
        source.AddField("wareName", db::TFieldType::ftString, 128);
        for (const char* f : {"clearPrice", "priceWithNDS", "LocalGroupExtra", "retailPrice"})
            source.AddField(f, db::TFieldType::ftFloat);
        source.AddField("NotAutoChangePrice", db::TFieldType::ftBoolean);
        source.OpenEmpty();
        Line(1, 100, 120, 5, 90, false);
        Line(2, 50, 60, 0, 70, false);
        Line(3, 10, 12, 0, 15, true);
    }
    // The arguments are the ware's code, the price without VAT, the price with VAT, the group
    // markup in percent, the present retail price and whether that price is fixed.
    void Line(int ware, double clear, double withNds, double group, double retail, bool fixedPrice)
    {
        source.Append();
        source.FieldByName("wareCode").SetAsInteger(ware);
        source.FieldByName("wareName").SetAsString("Товар " + std::to_string(ware));
        source.FieldByName("clearPrice").SetAsFloat(clear);
        source.FieldByName("priceWithNDS").SetAsFloat(withNds);
        source.FieldByName("LocalGroupExtra").SetAsFloat(group);
        source.FieldByName("retailPrice").SetAsFloat(retail);
        source.FieldByName("NotAutoChangePrice").SetAsBoolean(fixedPrice);
        source.Post();
    }
    // Looks the ware up in the source table, not in the dialog's own lines, and moves the source's
    // cursor. The check is a non-fatal one because gtest's fatal checks cannot be used in a
    // function that returns a value.
    double SourceRetail(int ware)
    {
        EXPECT_TRUE(source.Locate("wareCode", rtl::Variant(ware), {}));
        return source.FieldByName("retailPrice").AsFloat();
    }
    // Turns VAT on and leaves the rounding within ten at its default; tests that need something
    // else change the returned copy.
    TPricingDefaults Defaults(double markup, double round)
    {
        TPricingDefaults d;
        d.markup = markup;
        d.round = round;
        d.vatUsage = true;
        return d;
    }
    data::TMemTable source;
    // Gives 20 % for whatever ware is asked, so the expected prices depend only on the lines and
    // the options.
    std::function<double(std::int32_t)> vat20 = [](std::int32_t) { return 20.0; };
};

TEST_F(PricingDialog, MarkupGroupMarkupVatAndStep)
{
    TExtIncomePricing p(source, {}, Defaults(25, 1), vat20);
    ASSERT_EQ(p.Lines().RecordCount(), 3);
    p.SelectAll();
    ASSERT_TRUE(p.DoPricing());
    EXPECT_TRUE(p.PricesSet());
    ASSERT_TRUE(p.Close());
    // 100 x 1.30 x 1.20 = 156; 50 x 1.25 x 1.20 = 75; the fixed-price line keeps 15.
    EXPECT_DOUBLE_EQ(SourceRetail(1), 156);
    EXPECT_DOUBLE_EQ(SourceRetail(2), 75);
    EXPECT_DOUBLE_EQ(SourceRetail(3), 15);
}

TEST_F(PricingDialog, WithoutVatUsageThePriceWithVatIsTheBase)
{
    // A rounding step of 0 leaves the calculated price unrounded.
    TPricingDefaults d = Defaults(10, 0);
    d.vatUsage = false;
    TExtIncomePricing p(source, {}, d, vat20);
    // ToggleLine works on the current line, so the cursor is put on the first one before the call.
    p.Lines().First();
    ASSERT_TRUE(p.ToggleLine());
    ASSERT_TRUE(p.DoPricing());
    ASSERT_TRUE(p.Close());
    // Without VAT usage the base is 120, the price with VAT, and no rate is added on top: 10 %
    // markup plus 5 % group markup give 138.
    EXPECT_NEAR(SourceRetail(1), 120 * 1.15, 1e-9);
    // The second line was not ticked, so closing must leave its old price alone.
    EXPECT_DOUBLE_EQ(SourceRetail(2), 70);
}

TEST_F(PricingDialog, FixedPriceLinesCannotBeTicked)
{
    TExtIncomePricing p(source, {}, Defaults(25, 1), vat20);
    p.Lines().Last();
    // The refusal has to show in both places: the call returns false and the line's mark stays
    // off.
    EXPECT_FALSE(p.ToggleLine());
    EXPECT_FALSE(p.Lines().FieldByName("doPricing").AsBoolean());
    EXPECT_EQ(p.CellColour("wareName"), 0xC0C0C0u);
    // CellColour answers for the current line, so the cursor is moved before asking about another
    // one.
    p.Lines().First();
    EXPECT_EQ(p.CellColour("retailPrice"), 0x8FEC82u);
}

TEST_F(PricingDialog, EmptyOptionsAndClosingWithoutPricesChangeNothing)
{
    TPricingDefaults d;
    TExtIncomePricing p(source, {}, d, vat20);
    p.SelectAll();
    // Options left at their defaults give nothing to calculate with, so no prices are set, and
    // Close then reports false and copies nothing.
    EXPECT_FALSE(p.DoPricing());
    EXPECT_FALSE(p.Close());
    EXPECT_DOUBLE_EQ(SourceRetail(1), 90);
    // The options are a table row, which must be in edit state before its fields are written.
    // CheckOptions reads the values while they are still being edited, before Post.
    p.Options().Edit();
    p.Options().FieldByName("markup").SetAsFloat(-1);
    EXPECT_EQ(p.CheckOptions(), "Наценка должна быть неотрицательной");
    // The markup is corrected before the rounding is spoiled, so that the next message can only
    // come from the rounding.
    p.Options().FieldByName("markup").SetAsFloat(1);
    p.Options().FieldByName("round").SetAsFloat(-0.5);
    EXPECT_EQ(p.CheckOptions(), "Округление должно быть неотрицательным");
    p.Options().FieldByName("round").SetAsFloat(0.5);
    // An empty text means the options are acceptable.
    EXPECT_EQ(p.CheckOptions(), "");
    p.Options().Post();
}

TEST_F(PricingDialog, RoundingWithinTenAndItsCancel)
{
    TPricingDefaults d = Defaults(25, 1);
    // The target digit is 9, so prices should end in 9. This is a second rounding, applied to the
    // prices that the step of 1 has already produced.
    d.roundWithinTen = 9;
    TExtIncomePricing p(source, {}, d, vat20);
    p.SelectAll();
    ASSERT_TRUE(p.DoPricing());
    // Works on the prices DoPricing has just calculated, so it has to come after it.
    p.RoundRetailPriceWithinTen();
    EXPECT_TRUE(p.WithinTenShown());
    p.Lines().First();
    // 156: down 7 is not less than up 3, so up to 159.
    EXPECT_DOUBLE_EQ(p.Lines().FieldByName("retailPriceAfterRoundWithiTen").AsFloat(), 159);
    EXPECT_EQ(p.Lines().FieldByName("ActionToRoundPriceWithinTen").AsString(),
              rtl::Format("+%m", {rtl::Currency::FromInt(3)}));
    EXPECT_EQ(p.CellColour("retailPrice"), 0xFFFF00u);
    p.Lines().Last();
    // The line with the fixed price is left out of this rounding as well; rounded, its 15 would be
    // nearer to 19 than to 9 and would go up.
    EXPECT_DOUBLE_EQ(p.Lines().FieldByName("retailPriceAfterRoundWithiTen").AsFloat(), 15);
    // Copied back with the rounding; cancelled, without.
    TExtIncomePricing copy(source, {}, d, vat20);
    // A second dialog over the same source keeps its own lines, so closing it does not disturb the
    // prices still held by the first one.
    copy.SelectAll();
    copy.DoPricing();
    copy.RoundRetailPriceWithinTen();
    ASSERT_TRUE(copy.Close());
    EXPECT_DOUBLE_EQ(SourceRetail(1), 159);
    EXPECT_DOUBLE_EQ(SourceRetail(2), 79);  // 75: down 6 is more than up 4
    // The first dialog still holds 156 beside its rounded 159. After the cancel, Close copies the
    // 156 and overwrites the 159 that the other dialog wrote.
    p.CancelRoundWithinTen();
    ASSERT_TRUE(p.Close());
    EXPECT_DOUBLE_EQ(SourceRetail(1), 156);
}

// ---- on a trade database ----

class ReceiptTools : public warehouse::testing::KindsTest {
protected:
    // Stores a receipt with one line, 2 pieces of ware 101, and returns its code. With complete
    // set to false the receipt is saved but not activated; sourceId links it to the request it was
    // made from.
    std::int32_t PostedReceipt(rtl::TDateTime at, double price, double retail, double self, bool complete = true,
                               const std::string& sourceId = {})
    {
        TExtIncomeParaDoc d;
        d.createdAt = at;
        d.docNo = d.GenerateDocNo();
        d.providerCode = 3;
        d.sourceDocId = sourceId;
        auto& l = d.GetDetails().AddDetail();
        l.wareCode = 101;
        l.quantity = 2;
        l.incPrice = price;
        l.selfPrice = self;
        l.retailPrice = retail;
        l.oldRetPrice = 50;
        d.SaveToDB();
        if (complete) d.Activate(false);
        return d.code;
    }
};

TEST_F(ReceiptTools, PriceHistoryNewestFirstWithMarkups)
{
    // The rate decides the price without taxes: 120 at 20 % is 100, the figure both markups below
    // are measured from.
    Sql("update Wares set nds = 20 where Code = 101");
    PostedReceipt(rtl::EncodeDateTime(2026, 12, 1, 10, 0, 0, 0), 80, 120, 0);
    PostedReceipt(rtl::EncodeDateTime(2026, 12, 5, 10, 0, 0, 0), 90, 120, 75);
    // This is the newest receipt, so if unposted ones were counted it would stand first and make
    // three lines.
    PostedReceipt(rtl::EncodeDateTime(2026, 12, 6, 10, 0, 0, 0), 99, 120, 99, false);  // not posted
    const auto lines = LoadPriceHistory(101);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_DOUBLE_EQ(lines[0].incomePrice, 90);
    EXPECT_DOUBLE_EQ(lines[1].incomePrice, 80);
    EXPECT_DOUBLE_EQ(lines[1].retailPriceWithoutTaxes, 100);
    ASSERT_TRUE(lines[1].incomePercent);
    EXPECT_DOUBLE_EQ(*lines[1].incomePercent, 25);
    // The first receipt has a self price of 0, so there is no base for a percentage and the markup
    // is absent.
    EXPECT_FALSE(lines[1].selfPercent);
    ASSERT_TRUE(lines[0].selfPercent);
    // 100 over a self price of 75 is a markup of a third, about 33.33 %.
    EXPECT_NEAR(*lines[0].selfPercent, (100 - 75) * 100 / 75.0, 1e-9);
    EXPECT_TRUE(LoadPriceHistory(102).empty());
    EXPECT_EQ(HistoryWareTitle(101), "101: Товар 101");
}

TEST_F(ReceiptTools, ComparisonWithTheRequest)
{
    std::string error;
    const std::int32_t plain = PostedReceipt(rtl::EncodeDateTime(2026, 12, 1, 10, 0, 0, 0), 80, 120, 80);
    // The message comes back through the reference, so each text is checked right after the call
    // that set it. A receipt without a request and a code that does not exist give different
    // messages.
    EXPECT_FALSE(LoadComparingDocs(plain, error));
    EXPECT_EQ(error, "Не удалось загрузить документ заявки.\n\rВозможно, данный приходный документ не был сформирован "
                     "на основании заявки.");
    EXPECT_FALSE(LoadComparingDocs(9999, error));
    EXPECT_EQ(error, "Не удалось загрузить документ прихода от поставщика.");

    TRequestParaDoc request;
    request.createdAt = rtl::EncodeDateTime(2026, 11, 30, 10, 0, 0, 0);
    request.docNo = data::GenerateDocNo(data::kSeqComings);
    request.supplierCode = 3;
    auto& asked = request.GetDetails().AddDetail();
    asked.wareCode = 101;
    asked.quantity = 1;
    auto& only = request.GetDetails().AddDetail();
    only.wareCode = 102;
    only.quantity = 4;
    request.SaveToDB();
    // The request is saved first, and its document id is then stored in the receipt as the link
    // the comparison follows.
    const std::int32_t made =
        PostedReceipt(rtl::EncodeDateTime(2026, 12, 2, 10, 0, 0, 0), 80, 120, 80, true, request.docID);
    const auto c = LoadComparingDocs(made, error);
    ASSERT_TRUE(c) << error;
    EXPECT_EQ(c->requestNo, request.docNo);
    // The rows join both documents: 101 is in both, while 102 was only asked for and still gets a
    // row, with 0 received.
    ASSERT_EQ(c->rows.size(), 2u);
    EXPECT_EQ(c->rows[0].wareCode, 101);
    EXPECT_DOUBLE_EQ(c->rows[0].difference, 1);  // 2 received, 1 asked
    EXPECT_EQ(c->rows[1].wareCode, 102);
    EXPECT_DOUBLE_EQ(c->rows[1].received, 0);
    // The difference is received minus asked, so a shortage is negative: 0 - 4 = -4.
    EXPECT_DOUBLE_EQ(c->rows[1].difference, -4);
    EXPECT_EQ(c->rows[1].wareName, "Товар 102");
    // The sort works in place, so it gets a copy of the rows. False puts the smallest difference
    // first, -4 of ware 102, and true puts the largest first.
    auto rows = c->rows;
    SortByDifference(rows, false);
    EXPECT_EQ(rows[0].wareCode, 102);
    SortByDifference(rows, true);
    EXPECT_EQ(rows[0].wareCode, 101);
}

TEST_F(ReceiptTools, BarcodePickerWaresPerDocumentKind)
{
    // 101 in stock, 102 without stock, 104 a service: all under one barcode.
    Sql("insert into Wares (Code, Name, IsService, Amount, MainQty, Price) values (104, 'Услуга', 1, 0, 0, 5)");
    // Only the main store's quantity is set to 0. Ware 101 keeps its ordinary stock, which is what
    // separates the two transfer cases below.
    Sql("update Wares set MainQty = 0 where Code in (101, 102)");
    for (int w : {101, 102, 104})
        Sql("insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier) values ('460', " + std::to_string(w) +
            ", 1, 1)");
    // Keeps only the codes, in the order returned, so the comparison checks the sorting by name as
    // well as the choice of wares.
    auto codes = [](const std::vector<station::TBarcodeWareRow>& rows) {
        std::vector<std::int32_t> out;
        for (const auto& r : rows) out.push_back(r.wareCode);
        return out;
    };
    struct Case {
        const char* name;
        int kind;
        bool all, mainStore;
        std::vector<std::int32_t> wares;  // by name
    };
    // The stock is looked at only for kind 7 without the flag for all wares: the same kind with
    // that flag returns everything, services included. In the main store its own quantity counts,
    // and as that is 0 for 101 the list is empty.
    const std::vector<Case> cases = {
        {"supplier receipt: no services", 4, false, false, {101, 102}},
        {"revaluation: services too", 3, false, false, {101, 102, 104}},
        {"catalogue: every ware", 7, true, false, {101, 102, 104}},
        {"transfer: only what is in stock", 7, false, false, {101}},
        {"transfer in the main store: its own quantity", 7, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The names sort the services' "Услуга" after "Товар …".
        EXPECT_EQ(codes(station::WaresOfBarcodeForDocument(*storage, "460", c.kind, c.all, c.mainStore)), c.wares);
    }
    // The barcode is matched as a value: quotes and SQL words in it are ordinary characters, and
    // no ware has such a barcode.
    EXPECT_TRUE(station::WaresOfBarcodeForDocument(*storage, "' or 1=1 --", 4, true, false).empty());
}

}  // namespace
}  // namespace warehouse::editors
