/*
 * Builds the stock balance sheet in four variants, from table rows to report data and page layout.
 * BalanceRowsOf reads the rows, ShownBalanceRows drops and orders them, and RegisterBalanceSources
 * turns them into the named sources that the XML of BalanceSheetLayoutXml refers to. The sort keys
 * of the rows and the nesting of the layout's groups must agree, so both need the same variant and
 * options. Field names tie the sources to the layout, and a renamed field has to change in both.
 * The bundling sums are separate database queries that share no state with the rows.
 */
#include "warehouse/stock/balance_sheet_report.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

#include "data/db/mem_table.h"
#include "data/report/report_templates.h"
#include "data/tradedb/trade_statements.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {

namespace {

using rtl::Variant;

// Null and empty variants both count as absent, so neither reaches the numeric conversion.
bool BsPresent(const Variant& v) { return !v.IsNull() && !v.IsEmpty(); }
// An absent value reads as 0. SUM over no rows gives null in SQL, so a period without sales adds
// nothing instead of failing.
double BsNum(const Variant& v) { return BsPresent(v) ? rtl::VarToDouble(v) : 0.0; }

// The bundling payment: the components of a bundle are recorded under it.
constexpr std::int32_t kBsBundlingPayment = 65538;

// The params fill the question marks of the sql from left to right, so their order must follow the
// text.
double BsSum(data::tradedb::ITradeStatements& db, const std::string& sql, const std::vector<Variant>& params)
{
    return BsNum(db.SelectValue(sql, params));
}

}  // namespace

// The two flags select one of four variants: retail prices give Simplified or Retail, cost prices
// give Quantities or Cost, the first of each pair when only quantities are wanted.
TBalanceVariant BalanceVariantOf(bool byRetPrice, bool quantitiesOnly)
{
    if (byRetPrice) return quantitiesOnly ? TBalanceVariant::Simplified : TBalanceVariant::Retail;
    return quantitiesOnly ? TBalanceVariant::Quantities : TBalanceVariant::Cost;
}

// The texts and the values are parallel lists, and BalanceOptionsOf reads the ticks by position.
// Inserting or moving an entry here therefore means changing the indexes there.
TBalanceOptionList BalanceOptionList(TBalanceVariant variant)
{
    // The simplified list has a single entry, so its zero-remains option sits at index 0, while in
    // the other variants it is at index 3.
    if (variant == TBalanceVariant::Simplified)
        return {{"не показывать товары с нулевым остатком на начало и конец периода и с нулевым приходом"},
                {"Reports.BalanceSheet.NoZeroRems"}};
    TBalanceOptionList l{{"разбить товары по НДС", "разбить товары по группам",
                          "выводить группу товаров на одной странице, не разрывая",
                          "не показывать товары без движения с нулевыми остатками"},
                         {"Reports.BalanceSheet.SortByNDS", "Reports.BalanceSheet.SortByGroup",
                          "Reports.BalanceSheet.GroupStartsOnNewPage", "Reports.BalanceSheet.NoZeroRems"}};
    // The rounding option is appended last, at index 4, which leaves the first four positions the
    // same for Retail, Quantities and Cost.
    if (variant == TBalanceVariant::Cost) {
        l.texts.push_back("округлять себестоимость до 2-х знаков");
        l.values.push_back("Reports.BalanceSheet.2DigitsSelf");
    }
    return l;
}

// Turns the ticks, in the order of BalanceOptionList for the same variant, into named options.
// Passing ticks gathered for another variant would set the wrong ones.
TBalanceOptions BalanceOptionsOf(TBalanceVariant variant, const std::vector<bool>& c)
{
    // A list shorter than expected is accepted: the missing ticks read as false, so an empty list
    // leaves these options off.
    auto at = [&c](std::size_t i) { return i < c.size() && c[i]; };
    TBalanceOptions o;
    if (variant == TBalanceVariant::Simplified) {
        o.noZeroRems = at(0);
        return o;
    }
    o.byNds = at(0);
    o.byGroup = at(1);
    o.groupOnNewPage = at(2);
    o.noZeroRems = at(3);
    // Rounding only where it is offered: a value stored by the cost
    // variant does not round the quantities.
    o.shortSelf = variant == TBalanceVariant::Cost && at(4);
    return o;
}

// Stands for "from the very beginning". GetBundlingSums compares the start with this exact value
// and then leaves out the lower bound, so callers must pass it unchanged.
rtl::TDateTime SmallestDate() { return rtl::TDateTime(-657434.0); }

// Adds up two sides of the bundles sold in a period: the components at their document cost and the
// bundle services at their original cost. Closed shifts come from the stored intervals; the
// current shift is added from its checks when relayInProgress is set.
TBundlingSums GetBundlingSums(data::tradedb::ITradeStatements& db, bool relayInProgress, rtl::TDateTime start,
                              rtl::TDateTime end)
{
    // Exact comparison of doubles is enough here, because the marker is a constant that is passed
    // through and not computed.
    const bool fromTheStart = start.Value() == SmallestDate().Value();
    // The "+ 0"s keep Firebird off the indexes. Through the index on the
    // interval's end it walked the period's intervals and fetched each
    // one's details through the details' interval index, a page read for
    // nearly every detail (a year of sales took seconds); through the
    // intervals' key it looked up every matching detail's interval in turn.
    // Without them it reads the details once and matches them against a
    // hash of the period's intervals, a few hundred rows a year.
    std::string bounds = " AND rsi.End_DT + 0 < ?";
    std::vector<Variant> params{Variant(end)};
    // The start condition goes in front of the end condition, so its parameter is inserted at the
    // front too. An interval counts when it starts at or after the start and ends strictly before
    // the end; one that crosses either bound is left out whole.
    if (!fromTheStart) {
        bounds = " AND rsi.Start_DT >= ?" + bounds;
        params.insert(params.begin(), Variant(start));
    }
    const std::string from =
        " FROM relay_sell_details rsd JOIN relay_sell_intervals rsi ON rsi.Code + 0 = rsd.Interval_Code + 0 WHERE ";
    // The payment's question mark stands before the bounds in the component query, so its
    // parameter comes first. The service query has no such mark and takes the plain params.
    std::vector<Variant> componentParams{Variant(kBsBundlingPayment)};
    componentParams.insert(componentParams.end(), params.begin(), params.end());
    TBundlingSums s;
    s.componentSum = BsSum(db, "SELECT SUM(rsd.Orig_Cost_By_Document)" + from + "rsd.Payment_ID = ?" + bounds,
                           componentParams);
    s.serviceSum = BsSum(db,
                         "SELECT SUM(rsd.Orig_Cost)" + from +
                             "rsd.Ware_Code IN (SELECT Service_Code FROM Wares_Bundling)" + bounds,
                         params);
    // Checks are taken by their own time, from the start inclusive to the end exclusive. Both
    // bounds are passed here even when the closed shifts are read without a lower one.
    if (relayInProgress) {
        const std::string open =
            " FROM WareSell ws JOIN WareChecks wc ON wc.CheckID = ws.CheckID WHERE wc.CheckTime >= ? AND "
            "wc.CheckTime < ? AND ";
        const std::vector<Variant> p{Variant(start), Variant(end)};
        // Returns are subtracted: two pieces sold at 50 and one returned give 100 - 50 = 50. A
        // null IsReturn falls into the ELSE branch and counts as a sale.
        const char* sign = "CASE WHEN ws.IsReturn = 1 THEN -1 ELSE 1 END";
        s.componentSum += BsSum(
            db, std::string("SELECT SUM(") + sign + " * ws.DiscountedPrice * ws.Amount)" + open + "ws.BundlingCode IS NOT NULL",
            p);
        s.serviceSum += BsSum(db,
                              std::string("SELECT SUM(") + sign + " * ws.OrigPrice * ws.Amount)" + open +
                                  "ws.WareCode IN (SELECT Service_Code FROM Wares_Bundling)",
                              p);
    }
    return s;
}

// Positive when the components cost more than the bundle services: 300 of components against 250
// of services gives 50.
double GetBundlingDiffSum(data::tradedb::ITradeStatements& db, bool relayInProgress, rtl::TDateTime start,
                          rtl::TDateTime end)
{
    const TBundlingSums s = GetBundlingSums(db, relayInProgress, start, end);
    return s.componentSum - s.serviceSum;
}

// Returns the amount without VAT first and with VAT second, r being the rate in percent. A retail
// amount already includes the tax: 120 at 20% gives 120 - 20 * 120 / 120 = 100 and 120. With
// useNds the amount is net and the tax goes on top: 100 at 20% gives 100 and 120. The retail flag
// is tested first, so useNds has no effect on retail sums.
TVatSplit SplitVat(double x, double r, bool byRetPrice, bool useNds)
{
    if (byRetPrice) return {x - r * x / (r + 100), x};
    if (useNds) return {x, x + x / 100 * r};
    return {x - x / 100 * r, x};
}

// Checks that opening plus income minus outgoing equals closing, in money and in quantity
// separately. Services keep no stock, so the equation does not apply to them.
bool BalanceRowUnbalanced(const TBalanceRow& r)
{
    if (r.isService == 1) return false;
    const double money = r.sumBegin + r.sumIncome - r.sumDebit - r.sumEnd;
    const double qty = r.qtyOnStartPeriod + r.incomeQty - r.debitQty - r.qtyOnEndPeriod;
    // A money difference of a full 0.01 already counts, and the small allowance catches it when
    // floating point leaves it slightly under: 100 + 50 - 30 - 119.99 is reported. For quantity a
    // difference of 0.001 is still accepted and only more than that is reported.
    return std::fabs(money) >= 0.01 - 1e-9 || std::fabs(qty) > 0.001 + 1e-12;
}

std::vector<TBalanceRow> BalanceRowsOf(data::TCustomMemTable& t)
{
    std::vector<TBalanceRow> rows;
    // The rows of the memory table are numbered from 1, so the loop includes the last count.
    for (int i = 1; i <= t.GetRowCount(); ++i) {
        // Null numbers become 0, and the integer fields are cut from the double by the casts
        // below.
        auto num = [&t, i](const char* f) { return BsNum(t.GetRowField(i, f)); };
        TBalanceRow r;
        r.code = static_cast<std::int32_t>(num("Code"));
        r.name = rtl::VarToStr(t.GetRowField(i, "Name"));
        r.groupCode = static_cast<std::int32_t>(num("GroupCode"));
        r.groupName = rtl::VarToStr(t.GetRowField(i, "GroupName"));
        r.nds = num("NDS");
        r.isService = static_cast<std::int32_t>(num("IsService"));
        r.qtyOnStartPeriod = num("QtyOnStartPeriod");
        r.incomeQty = num("IncomeQty");
        r.debitQty = num("DebitQty");
        r.qtyOnEndPeriod = num("QtyOnEndPeriod");
        r.sumBegin = num("SumBegin");
        r.sumIncome = num("SumIncome");
        r.sumDebit = num("SumDebit");
        r.sumEnd = num("SumEnd");
        r.discountSum = num("DiscountSum");
        r.differenceSum = num("DifferenceSum");
        rows.push_back(std::move(r));
    }
    return rows;
}

// Works on its own copy of the rows and returns it, so the caller's list stays complete, for
// instance for another variant.
std::vector<TBalanceRow> ShownBalanceRows(std::vector<TBalanceRow> rows, TBalanceVariant variant,
                                          const TBalanceOptions& o)
{
    const bool noServices = variant == TBalanceVariant::Simplified || variant == TBalanceVariant::Quantities;
    // A row counts as zero only when all four quantities are exactly 0; the sums are not looked
    // at. Services go in the two variants without money, whatever the options say.
    std::erase_if(rows, [&](const TBalanceRow& r) {
        if (o.noZeroRems && r.qtyOnStartPeriod == 0 && r.incomeQty == 0 && r.debitQty == 0 && r.qtyOnEndPeriod == 0)
            return true;
        return noServices && r.isService == 1;
    });
    // The simplified variant is always grouped and never split by VAT. BalanceSheetLayoutXml makes
    // the same two choices, and they have to stay equal.
    const bool byGroup = o.byGroup || variant == TBalanceVariant::Simplified;
    const bool byNds = o.byNds && variant != TBalanceVariant::Simplified;
    // The maker's order within a section stays.
    std::stable_sort(rows.begin(), rows.end(), [byGroup, byNds](const TBalanceRow& a, const TBalanceRow& b) {
        // A key that is switched off gets the same value on both sides, 0 or the empty string, so
        // it decides nothing and the next key is compared.
        const double na = byNds ? a.nds : 0, nb = byNds ? b.nds : 0;
        const std::string empty;
        const std::string& ga = byGroup ? a.groupName : empty;
        const std::string& gb = byGroup ? b.groupName : empty;
        const std::int32_t ca = byGroup ? a.groupCode : 0, cb = byGroup ? b.groupCode : 0;
        // The order is kind, VAT rate, group name, group code, the same as the nesting of the
        // layout's groups. The code comes last because the layout breaks on GroupCode: two groups
        // of one name, say 5 and 7, would otherwise mix and each would open several times.
        return std::tie(a.isService, na, ga, ca) < std::tie(b.isService, nb, gb, cb);
    });
    return rows;
}

namespace {

// Kind 1 is services and 2 is bundles; every other value is treated as goods. BsKindWord follows
// the same rule with the form needed after "Итого по".
const char* BsKindName(std::int32_t kind) { return kind == 1 ? "Услуги" : kind == 2 ? "Комплекты" : "Товары"; }
const char* BsKindWord(std::int32_t kind) { return kind == 1 ? "услугам" : kind == 2 ? "комплектам" : "товарам"; }

}  // namespace

// Registers the three sources, empty ones included. The values of each row are matched to the
// field names by position alone, so a new column must be added at the same place in both lists.
void RegisterBalanceSources(report::TReportDataSources& sources, const std::vector<TBalanceRow>& rows,
                            const std::vector<TBalanceRow>& discounts, const std::vector<TBalanceGroupRow>& groups,
                            bool byRetPrice, bool useNds, const std::string& total)
{
    std::vector<std::vector<Variant>> balance;
    for (const TBalanceRow& r : rows) {
        const TVatSplit b = SplitVat(r.sumBegin, r.nds, byRetPrice, useNds), i = SplitVat(r.sumIncome, r.nds, byRetPrice, useNds),
                        d = SplitVat(r.sumDebit, r.nds, byRetPrice, useNds), e = SplitVat(r.sumEnd, r.nds, byRetPrice, useNds);
        const bool service = r.isService == 1;
        // Bundles get a heading of their own, "including bundles sold", while KindName keeps the
        // plain word for the group headings. The total text is appended to KindWord for goods
        // only, and KindWordNds goes without it because the VAT footer adds its own ending.
        const std::string kindCaption = r.isService == 2 ? "В том числе реализовано комплектов" : BsKindName(r.isService);
        balance.push_back({Variant(r.code), Variant(r.name), Variant(r.groupCode), Variant(r.groupName), Variant(r.nds),
                           Variant(r.isService), Variant(r.qtyOnStartPeriod), Variant(r.incomeQty),
                           Variant(r.debitQty), Variant(r.qtyOnEndPeriod), Variant(r.sumBegin), Variant(r.sumIncome),
                           Variant(r.sumDebit), Variant(r.sumEnd), Variant(r.discountSum), Variant(r.differenceSum),
                           Variant(b.without), Variant(b.with), Variant(e.without), Variant(e.with),
                           Variant(i.without), Variant(i.with), Variant(d.without), Variant(d.with),
                           Variant(std::string(BsKindName(r.isService))), Variant(kindCaption),
                           Variant(std::string(BsKindWord(r.isService)) + (r.isService == 0 ? total : std::string())),
                           Variant(std::string(BsKindWord(r.isService))), Variant(BalanceRowUnbalanced(r) ? 1 : 0),
                           // Services keep no stock: their rows stay out of
                           // the totals' balance test.
                           Variant(service ? 0.0 : r.sumBegin + r.sumIncome - r.sumDebit - r.sumEnd),
                           Variant(service ? 0.0
                                           : r.qtyOnStartPeriod + r.incomeQty - r.debitQty - r.qtyOnEndPeriod)});
    }
    sources.Register(
        "frxdsBalance",
        std::make_shared<report::TRowsReportData>(
            std::vector<std::string>{"Code", "Name", "GroupCode", "GroupName", "NDS", "IsService", "QtyOnStartPeriod",
                                     "IncomeQty", "DebitQty", "QtyOnEndPeriod", "SumBegin", "SumIncome", "SumDebit",
                                     "SumEnd", "discountSum", "differenceSum", "SumOnStartPeriod",
                                     "SumOnStartPeriodWithNDS", "SumOnEndPeriod", "SumOnEndePriodWithNDS", "IncomeSum",
                                     "IncomeSumWithNDS", "DebitSum", "DebitSumWithNDS", "KindName", "KindCaption",
                                     "KindWord", "KindWordNds", "Unbalanced", "DiffSum", "DiffQty"},
            std::move(balance)));
    std::vector<std::vector<Variant>> second;
    // A discount row with code 0 belongs to no single ware: its code, group code and difference
    // are set to null, leaving the name and the discount sum.
    for (const TBalanceRow& r : discounts)
        second.push_back({r.code ? Variant(r.code) : Variant::Null(), Variant(r.name),
                          r.code ? Variant(r.groupCode) : Variant::Null(), Variant(r.groupName),
                          Variant(r.discountSum), r.code ? Variant(r.differenceSum) : Variant::Null()});
    sources.Register("frxdsBalance2", std::make_shared<report::TRowsReportData>(
                                          std::vector<std::string>{"Code", "Name", "GroupCode", "GroupName",
                                                                   "discountSum", "differenceSum"},
                                          std::move(second)));
    std::vector<std::vector<Variant>> grRems;
    for (const TBalanceGroupRow& g : groups) grRems.push_back({Variant(g.groupCode), Variant(g.path), Variant(g.name)});
    sources.Register("frxdsGrRems", std::make_shared<report::TRowsReportData>(
                                        std::vector<std::string>{"GroupCode", "Path", "Name"}, std::move(grRems)));
}

namespace {

// The layout is written out here, so that the columns of the header, the
// rows and every total stay in line whatever the variant hides.
struct TBsColumns {
    // Widths are in the page's units. With sums a block takes 180 + 2 * 180 = 540, so the four
    // blocks end at 120 + 490 + 4 * 540 = 2770, exactly the 2970 page less its two margins of 100.
    // Widening a column means narrowing another.
    bool sums = true;
    int code = 120, name = 490, qty = 180, money = 180;
    int Block() const { return qty + (sums ? 2 * money : 0); }
    // Blocks are numbered from 0, and Left(4) is the right edge of the last one, that is, the
    // width of the whole table.
    int Left(int block) const { return code + name + block * Block(); }
};

// Writes one text element. The text, attributes and highlight go in as they are, so callers must
// write XML special characters as entities, as the totals' condition does with "&gt;". With a
// highlight the element gets a child that colours it red when the condition holds.
std::string BsText(int left, int top, int width, int height, const std::string& text, const std::string& attrs = {},
                   const std::string& highlight = {})
{
    std::string s = "<text left=\"" + std::to_string(left) + "\" top=\"" + std::to_string(top) + "\" width=\"" +
                    std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" " + attrs +
                    (attrs.empty() ? "" : " ") + "text=\"" + text + "\"";
    if (highlight.empty()) return s + "/>";
    return s + "><highlight condition=\"" + highlight + "\" color=\"#FF0000\"/></text>";
}

struct TBsBlock {
    const char* caption;
    const char* qty;
    const char* without;
    const char* with;
};

// The blocks in the order they are printed. The source lists its columns in another order, which
// does not matter because they are found by name; the spelling must match the registered one
// exactly, odd ones included.
constexpr TBsBlock kBsBlocks[] = {
    {"Остаток на начало периода", "QtyOnStartPeriod", "SumOnStartPeriod", "SumOnStartPeriodWithNDS"},
    {"Приход за период", "IncomeQty", "IncomeSum", "IncomeSumWithNDS"},
    {"Расход за период", "DebitQty", "DebitSum", "DebitSumWithNDS"},
    {"Остаток на конец периода", "QtyOnEndPeriod", "SumOnEndPeriod", "SumOnEndePriodWithNDS"},
};

// The cells of one line: the row's fields, or the totals over them.
std::string BsCells(const TBsColumns& c, int height, const std::string& label, bool totals, const std::string& money,
                    const std::string& highlight)
{
    const std::string frame = "frame=\"ltrb\" align=\"right\"";
    const std::string bold = totals ? " bold=\"1\"" : "";
    std::string s;
    // A totals line joins the code and name columns into one label cell, so the numbers still
    // begin where those of the rows do. For a plain row the label is not used.
    if (totals) {
        s += BsText(0, 0, c.code + c.name, height, label, "frame=\"ltrb\" bold=\"1\" size=\"8\"", highlight);
    } else {
        s += BsText(0, 0, c.code, height, "[Code]", frame, highlight);
        s += BsText(c.code, 0, c.name, height, "[Name]", "frame=\"ltrb\"", highlight);
    }
    // The same field serves both kinds of line: QtyOnStartPeriod gives "[QtyOnStartPeriod]" in a
    // row and "[SUM(QtyOnStartPeriod)]" in a total.
    auto value = [totals](const char* field) {
        return totals ? std::string("[SUM(") + field + ")]" : std::string("[") + field + "]";
    };
    // The highlight is given to every cell, so an unbalanced line turns red across its whole
    // width.
    for (int b = 0; b < 4; ++b) {
        const int left = c.Left(b);
        s += BsText(left, 0, c.qty, height, value(kBsBlocks[b].qty), frame + bold + " format=\"0.000\"", highlight);
        if (!c.sums) continue;
        s += BsText(left + c.qty, 0, c.money, height, value(kBsBlocks[b].without),
                    frame + bold + " format=\"" + money + "\"", highlight);
        s += BsText(left + c.qty + c.money, 0, c.money, height, value(kBsBlocks[b].with),
                    frame + bold + " format=\"" + money + "\"", highlight);
    }
    return s;
}

}  // namespace

// Sections switched off by the options are not written at all, and neither are the money columns
// in the variants without sums.
std::string BalanceSheetLayoutXml(TBalanceVariant variant, const TBalanceOptions& o)
{
    const bool simplified = variant == TBalanceVariant::Simplified;
    TBsColumns c;
    c.sums = variant == TBalanceVariant::Retail || variant == TBalanceVariant::Cost;
    // Without the money columns the quantity column grows from 180 to 450, and the table ends at
    // 120 + 490 + 4 * 450 = 2410, still inside the printable width.
    if (!c.sums) c.qty = c.qty * 5 / 2;
    // Retail sums have two decimals, cost sums three unless rounding was chosen. This sets only
    // the printed format; the values and the balance test keep their full precision.
    const std::string money =
        variant == TBalanceVariant::Retail || (variant == TBalanceVariant::Cost && o.shortSelf) ? "0.00" : "0.000";
    std::string title = kBalanceSheetCaption;
    if (variant == TBalanceVariant::Quantities) title += " по количеству";
    if (variant == TBalanceVariant::Retail) title += " по розничным ценам";
    if (variant == TBalanceVariant::Cost) title += " по себестоимости";
    const int width = c.Left(4);
    const std::string w = std::to_string(width);
    // Applies the limits of BalanceRowUnbalanced to the summed differences, so a change of limits
    // belongs in both places. Services carry zero differences and do not affect it.
    const std::string totalsRed = "ABS(SUM(DiffSum)) &gt;= 0.01 OR ABS(SUM(DiffQty)) &gt; 0.001";

    std::string x = "<nr-report version=\"1\" name=\"" + std::string(simplified ? kBalanceSheetBuiltin : kBalanceSheetFullBuiltin) +
                    "\" title=\"" + kBalanceSheetCaption + "\">\n";
    x += "<page width=\"2970\" height=\"2100\" left=\"100\" top=\"100\" right=\"100\" bottom=\"100\" "
         "orientation=\"landscape\"/>\n";
    x += "<band kind=\"title\" height=\"230\">" +
         BsText(0, 0, width, 60, title, "align=\"center\" bold=\"1\" size=\"12\"") +
         BsText(0, 60, width, 50, "[OrgName]", "align=\"center\"") +
         BsText(0, 110, width, 50, "за период c [BeginPeriod] по [EndPeriod]",
                "align=\"center\" format=\"dd.mm.yyyy hh:nn:ss\"") +
         BsText(0, 160, width, 50, "[GroupStr]", "align=\"center\"") + "</band>\n";
    x += "<band kind=\"column-header\" height=\"150\">" +
         BsText(0, 0, c.code, 150, "Код", "frame=\"ltrb\" align=\"center\" size=\"9\"") +
         BsText(c.code, 0, c.name, 150, "Наименование товара", "frame=\"ltrb\" align=\"center\" size=\"9\"");
    for (int b = 0; b < 4; ++b) {
        const int left = c.Left(b);
        x += BsText(left, 0, c.Block(), 50, kBsBlocks[b].caption, "frame=\"ltrb\" align=\"center\" size=\"8\"");
        x += BsText(left, 50, c.qty, 100, "Кол-во", "frame=\"ltrb\" align=\"center\" size=\"8\"");
        if (!c.sums) continue;
        x += BsText(left + c.qty, 50, c.money, 100, "Сумма без НДС", "frame=\"ltrb\" align=\"center\" size=\"8\"");
        x += BsText(left + c.qty + c.money, 50, c.money, 100, "Сумма с НДС", "frame=\"ltrb\" align=\"center\" size=\"8\"");
    }
    x += "</band>\n";
    x += "<band kind=\"page-footer\" height=\"50\">" +
         BsText(0, 0, width, 50, "стр. [PAGE] из [TOTALPAGES]", "align=\"right\"") + "</band>\n";

    x += "<data name=\"Balance\" source=\"frxdsBalance\" height=\"50\">\n" +
         BsCells(c, 50, "", false, money, "Unbalanced = 1") + "\n";
    // Groups are written from the outermost inwards: kind, then VAT rate, then ware group.
    // ShownBalanceRows must sort by the same keys in that order, or a group would close and open
    // again in the middle.
    x += "<group condition=\"IsService\"><header height=\"55\">" +
         BsText(0, 0, width, 55, "[KindCaption]", "bold=\"1\"") + "</header><footer height=\"75\">" +
         BsCells(c, 75, "Итого по [KindWord]:", true, money, totalsRed) + "</footer></group>\n";
    if (o.byNds && !simplified)
        x += "<group condition=\"NDS\"><header height=\"55\" visible=\"byNDS\">" +
             BsText(0, 0, width, 55, "НДС [NDS]%", "bold=\"1\" format=\"0.##\"") +
             "</header><footer height=\"75\" visible=\"byNDS\">" +
             BsCells(c, 75, "Итого по [KindWordNds] с НДС [NDS]%:", true, money, totalsRed) + "</footer></group>\n";
    // The new-page attribute is written only when groupOnNewPage is set, and it has no effect
    // without this section.
    if (o.byGroup || simplified)
        x += std::string("<group condition=\"GroupCode\"><header height=\"55\" visible=\"byGroup\"") +
             (o.groupOnNewPage ? " new-page=\"1\"" : "") + ">" +
             BsText(0, 0, width - 400, 55, "[KindName] группы [GroupName]", "bold=\"1\"") +
             BsText(width - 400, 0, 400, 55, "Код группы [GroupCode]", "align=\"right\"") +
             "</header><footer height=\"55\" visible=\"byGroup\">" +
             BsCells(c, 55, "Итого по группе:", true, money, totalsRed) + "</footer></group>\n";
    x += "<footer height=\"60\">" + BsCells(c, 60, "Всего:", true, money, totalsRed) + "</footer>\n</data>\n";

    // Only the retail variant lists the discounts and the closing note. The total's label is 1020
    // wide, the 120 of the code plus the 900 of the name, which puts the two sums under their
    // columns.
    if (variant == TBalanceVariant::Retail) {
        const std::string f = "frame=\"ltrb\"";
        x += "<data name=\"Discounts\" source=\"frxdsBalance2\" height=\"50\">\n<header height=\"160\">" +
             BsText(0, 20, width, 80,
                    "В том числе проданные со скидкой или имеющие разницу в цене продажи и розничной цене по "
                    "документами",
                    "bold=\"1\"") +
             BsText(0, 100, 120, 60, "Код", f + " align=\"center\"") +
             BsText(120, 100, 900, 60, "Наименование товара", f + " align=\"center\"") +
             BsText(1020, 100, 250, 60, "Скидка", f + " align=\"center\"") +
             BsText(1270, 100, 250, 60, "Разница", f + " align=\"center\"") +
             BsText(1520, 100, 200, 60, "Код группы", f + " align=\"center\"") + "</header>\n" +
             BsText(0, 0, 120, 50, "[Code]", f + " align=\"right\"") + BsText(120, 0, 900, 50, "[Name]", f) +
             BsText(1020, 0, 250, 50, "[discountSum]", f + " align=\"right\" format=\"0.00\"") +
             BsText(1270, 0, 250, 50, "[differenceSum]", f + " align=\"right\" format=\"0.00\"") +
             BsText(1520, 0, 200, 50, "[GroupCode]", f + " align=\"right\"") + "\n<footer height=\"55\">" +
             BsText(0, 0, 1020, 55, "Всего", f + " bold=\"1\"") +
             BsText(1020, 0, 250, 55, "[SUM(discountSum)]", f + " bold=\"1\" align=\"right\" format=\"0.00\"") +
             BsText(1270, 0, 250, 55, "[SUM(differenceSum)]", f + " bold=\"1\" align=\"right\" format=\"0.00\"") +
             "</footer>\n</data>\n";
        x += "<band kind=\"summary\" height=\"60\">" + BsText(0, 10, width, 50, "[setSumNote]") + "</band>\n";
    }
    x += "</nr-report>";
    return x;
}

void RegisterBalanceSheetLayouts()
{
    // The static initializer runs on the first call only, so calling this again does not register
    // the templates twice.
    static const bool once = [] {
        // The layouts with every section, as a starting point for a file.
        TBalanceOptions all;
        // The full template is made from the retail variant because it has both the money columns
        // and the discounts section. For the simplified one byNds changes nothing, as that layout
        // leaves the VAT groups out.
        all.byNds = all.byGroup = true;
        report::RegisterBuiltinTemplate(kBalanceSheetBuiltin, BalanceSheetLayoutXml(TBalanceVariant::Simplified, all));
        report::RegisterBuiltinTemplate(kBalanceSheetFullBuiltin, BalanceSheetLayoutXml(TBalanceVariant::Retail, all));
        return true;
    }();
    (void)once;
}

}  // namespace warehouse
