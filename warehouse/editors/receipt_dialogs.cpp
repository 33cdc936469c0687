/*
 * Checks a typed VAT rate, sets retail prices for a receipt's lines, lists a ware's past purchases
 * and matches a receipt with its request. The pricing object copies the caller's rows into a table
 * of its own when it is built; pricing and rounding change that copy, and Close alone writes
 * prices back to the caller's table, finding rows by ware code. Two flags link these calls:
 * withinTenShown_ chooses the column Close reads, and pricesSet_ decides whether it writes at all.
 * The history and comparison functions read the shop storage and keep nothing between calls.
 */
#include "warehouse/editors/receipt_dialogs.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/base/convert/utils.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/format.h"
#include "warehouse/documents/para_incomes.h"
#include "warehouse/editors/receipt_calc.h"

namespace warehouse::editors {

using db::TFieldType;
using rtl::Variant;

namespace {

constexpr std::uint32_t kPricingGreen = 0x8FEC82;
constexpr std::uint32_t kPricingYellow = 0xFFFF00;
constexpr std::uint32_t kPricingSilver = 0xC0C0C0;

// Keeps an empty cell apart from a stored 0, which DoPricing relies on: a markup of 0 is enough to
// price by, an empty markup beside an empty step is not.
std::optional<double> FieldOpt(const db::TField& f)
{
    if (f.IsNull()) return std::nullopt;
    return f.AsFloat();
}

}  // namespace

// ---- taxes ----

std::optional<double> AcceptTaxesRate(const std::string& text, bool perWareVat)
{
    double rate = 0;
    const bool number = core::utils::Str2Dbl(text, rate);
    // This mode never refuses: text that is no number gives 0, and a number is returned without
    // the test for being above 0.
    if (perWareVat) return number ? rate : 0.0;
    if (!number || !(rate > 0)) return std::nullopt;
    return rate;
}

std::string TaxesRateText(double rate) { return rtl::FormatFloat("0.##", rate); }

// ---- pricing ----

TExtIncomePricing::TExtIncomePricing(data::TCustomMemTable& source, TPricingFields fields, TPricingDefaults defaults,
                                     std::function<double(std::int32_t)> wareVat)
    : source_(source), fields_(std::move(fields)), defaults_(defaults), wareVat_(std::move(wareVat))
{
    roundIntegers_ = defaults_.roundIntegers;
    mtOptions_.AddField("markup", TFieldType::ftFloat);
    mtOptions_.AddField("round", TFieldType::ftFloat);
    mtOptions_.AddField("roundWithinTen", TFieldType::ftSmallint);
    mtOptions_.AddField("lowerRangeRoundingWithinTen", TFieldType::ftSmallint);
    mtOptions_.OpenEmpty();
    // The options are this one row, kept current for the methods that read it. A default that was
    // not given leaves its cell null, which means not set, not 0.
    mtOptions_.Append();
    if (defaults_.markup) mtOptions_.FieldByName("markup").SetAsFloat(*defaults_.markup);
    if (defaults_.round) mtOptions_.FieldByName("round").SetAsFloat(*defaults_.round);
    if (defaults_.roundWithinTen) mtOptions_.FieldByName("roundWithinTen").SetAsInteger(*defaults_.roundWithinTen);
    if (defaults_.lowerRangeWithinTen)
        mtOptions_.FieldByName("lowerRangeRoundingWithinTen").SetAsInteger(*defaults_.lowerRangeWithinTen);
    mtOptions_.Post();

    data::TMemTable& d = mtDocDetails_;
    d.AddField("doPricing", TFieldType::ftBoolean);
    d.AddField("wareCode", TFieldType::ftInteger);
    d.AddField("wareName", TFieldType::ftString, 128);
    d.AddField("clearIncomePrice", TFieldType::ftFloat);
    d.AddField("incomePriceWithNDS", TFieldType::ftFloat);
    d.AddField("localGroupExtra", TFieldType::ftFloat);
    d.AddField("retailPrice", TFieldType::ftFloat);
    d.AddField("ActionToRoundPriceWithinTen", TFieldType::ftString, 32);
    d.AddField("retailPriceAfterRoundWithiTen", TFieldType::ftFloat);
    d.AddField("NotAutoChangePrice", TFieldType::ftBoolean);
    d.OpenEmpty();
    // The source table stays referenced for Close, so it must outlive this object. The loop moves
    // its cursor, which is put back afterwards if the bookmark still points at a row.
    const db::TBookmark mark = source_.GetBookmark();
    for (source_.First(); !source_.Eof(); source_.Next()) {
        d.Append();
        d.FieldByName("doPricing").SetAsBoolean(false);
        d.FieldByName("wareCode").SetAsVariant(source_.FieldByName(fields_.wareCode).AsVariant());
        d.FieldByName("wareName").SetAsVariant(source_.FieldByName(fields_.wareName).AsVariant());
        d.FieldByName("clearIncomePrice").SetAsVariant(source_.FieldByName(fields_.clearPrice).AsVariant());
        const db::TField& retail = source_.FieldByName(fields_.retailPrice);
        if (!retail.IsNull()) d.FieldByName("retailPrice").SetAsFloat(RoundMoney2(retail.AsFloat()));
        d.FieldByName("incomePriceWithNDS").SetAsVariant(source_.FieldByName(fields_.priceWithNDS).AsVariant());
        d.FieldByName("localGroupExtra").SetAsVariant(source_.FieldByName(fields_.localGroupExtra).AsVariant());
        d.FieldByName("NotAutoChangePrice").SetAsVariant(source_.FieldByName(fields_.notAutoChangePrice).AsVariant());
        d.Post();
    }
    if (source_.BookmarkValid(mark)) source_.GotoBookmark(mark);
    d.AllowInsert = false;
    d.AllowDelete = false;
    d.First();
}

std::string TExtIncomePricing::CheckOptions()
{
    // Empty and 0 both pass. With both values negative the markup is reported, being tested first.
    const auto markup = FieldOpt(mtOptions_.FieldByName("markup"));
    const auto round = FieldOpt(mtOptions_.FieldByName("round"));
    if (markup && *markup < 0) return "Наценка должна быть неотрицательной";
    if (round && *round < 0) return "Округление должно быть неотрицательным";
    return {};
}

void TExtIncomePricing::SelectAll()
{
    for (mtDocDetails_.First(); !mtDocDetails_.Eof(); mtDocDetails_.Next()) {
        const db::TField& nac = mtDocDetails_.FieldByName("NotAutoChangePrice");
        // A null flag counts as not locked, so the line is ticked.
        if (!nac.IsNull() && nac.AsBoolean()) continue;
        mtDocDetails_.Edit();
        mtDocDetails_.FieldByName("doPricing").SetAsBoolean(true);
        mtDocDetails_.Post();
    }
    mtDocDetails_.First();
}

void TExtIncomePricing::SelectNone()
{
    for (mtDocDetails_.First(); !mtDocDetails_.Eof(); mtDocDetails_.Next()) {
        mtDocDetails_.Edit();
        mtDocDetails_.FieldByName("doPricing").SetAsBoolean(false);
        mtDocDetails_.Post();
    }
    mtDocDetails_.First();
}

bool TExtIncomePricing::ToggleLine()
{
    const db::TField& nac = mtDocDetails_.FieldByName("NotAutoChangePrice");
    if (!nac.IsNull() && nac.AsBoolean()) return false;
    mtDocDetails_.Edit();
    mtDocDetails_.FieldByName("doPricing").SetAsBoolean(!mtDocDetails_.FieldByName("doPricing").AsBoolean());
    mtDocDetails_.Post();
    return true;
}

bool TExtIncomePricing::DoPricing()
{
    // A value still being typed, or a tick just set, sits in an unposted row; posting first makes
    // this run use it.
    for (data::TMemTable* t : {&mtOptions_, &mtDocDetails_})
        if (t->State() != db::TDataSetState::dsBrowse) t->Post();
    const auto markupOpt = FieldOpt(mtOptions_.FieldByName("markup"));
    const auto roundOpt = FieldOpt(mtOptions_.FieldByName("round"));
    // Either value is enough; the missing one counts as 0. A step alone therefore still reprices
    // the ticked lines.
    if (!markupOpt && !roundOpt) return false;
    const double m = markupOpt.value_or(0);
    const double step = roundOpt.value_or(0);
    int priced = 0;
    for (mtDocDetails_.First(); !mtDocDetails_.Eof(); mtDocDetails_.Next()) {
        // An empty clear price excludes the line in both VAT modes, even though the second takes
        // its base from another column.
        if (!mtDocDetails_.FieldByName("doPricing").AsBoolean() ||
            mtDocDetails_.FieldByName("clearIncomePrice").IsNull())
            continue;
        double base = 0, vat = 0;
        if (defaults_.vatUsage) {
            base = mtDocDetails_.FieldByName("clearIncomePrice").AsFloat();
            // The rate is cut to a whole percent, 18.9 to 18, and is 0 when no lookup function was
            // given.
            vat = wareVat_ ? std::trunc(wareVat_(mtDocDetails_.FieldByName("wareCode").AsInteger())) : 0;
        } else {
            // Without VAT accounting the price with tax is the cost, and vat stays 0 so that the
            // closing formula adds none.
            base = mtDocDetails_.FieldByName("incomePriceWithNDS").AsFloat();
        }
        // The markup and the line's own extra are added together before they are applied, not
        // compounded. A clear price of 100, markup 20, extra 5 and VAT 20 give g = 125 and, with
        // VAT, 150, which RetailRound then brings to the step.
        const double g = base + base * (m + mtDocDetails_.FieldByName("localGroupExtra").AsFloat()) / 100;
        mtDocDetails_.Edit();
        mtDocDetails_.FieldByName("retailPrice").SetAsFloat(RetailRound(roundIntegers_, step, g + g * vat / 100));
        mtDocDetails_.Post();
        ++priced;
    }
    mtDocDetails_.First();
    // Close takes the rounded column while it is shown, so it has to be worked out again from the
    // new retail prices; otherwise the old ones would be stored.
    if (withinTenShown_) RoundRetailPriceWithinTen();
    if (priced > 0) pricesSet_ = true;
    return true;
}

void TExtIncomePricing::RoundRetailPriceWithinTen()
{
    const db::TField& target = mtOptions_.FieldByName("roundWithinTen");
    if (target.IsNull()) return;
    const int t = target.AsInteger();
    const db::TField& lower = mtOptions_.FieldByName("lowerRangeRoundingWithinTen");
    const std::optional<int> r = lower.IsNull() ? std::nullopt : std::optional<int>(lower.AsInteger());
    for (mtDocDetails_.First(); !mtDocDetails_.Eof(); mtDocDetails_.Next()) {
        mtDocDetails_.Edit();
        const double retail = mtDocDetails_.FieldByName("retailPrice").AsFloat();
        if (mtDocDetails_.FieldByName("doPricing").AsBoolean() &&
            !mtDocDetails_.FieldByName("clearIncomePrice").IsNull()) {
            // The namespace is written out because the member of the same name hides the free
            // function.
            const TWithinTen w = editors::RoundRetailPriceWithinTen(
                t, r, retail, mtDocDetails_.FieldByName("clearIncomePrice").AsFloat());
            mtDocDetails_.FieldByName("retailPriceAfterRoundWithiTen").SetAsFloat(w.price);
            mtDocDetails_.FieldByName("ActionToRoundPriceWithinTen").SetAsString(w.action);
        } else {
            // Lines left out of pricing get their retail price unchanged: Close reads this column
            // for every line, and an unfilled cell would give it nothing to copy.
            mtDocDetails_.FieldByName("retailPriceAfterRoundWithiTen").SetAsFloat(retail);
        }
        mtDocDetails_.Post();
    }
    mtDocDetails_.First();
    withinTenShown_ = true;
    pricesSet_ = true;
}

bool TExtIncomePricing::Close()
{
    if (!pricesSet_) return false;
    const db::TBookmark mark = source_.GetBookmark();
    for (mtDocDetails_.First(); !mtDocDetails_.Eof(); mtDocDetails_.Next()) {
        // Covers ticked and unticked lines alike. An empty, zero or negative price is passed over,
        // so the source keeps the one it has.
        if (!(mtDocDetails_.FieldByName("retailPrice").AsFloat() > 0)) continue;
        if (!source_.Locate(fields_.wareCode, mtDocDetails_.FieldByName("wareCode").AsVariant(), {})) continue;
        const double price = withinTenShown_ ? mtDocDetails_.FieldByName("retailPriceAfterRoundWithiTen").AsFloat()
                                             : RoundMoney2(mtDocDetails_.FieldByName("retailPrice").AsFloat());
        source_.Edit();
        source_.FieldByName(fields_.retailPrice).SetAsFloat(price);
        source_.Post();
    }
    if (source_.BookmarkValid(mark)) source_.GotoBookmark(mark);
    return true;
}

std::optional<std::uint32_t> TExtIncomePricing::CellColour(const std::string& field)
{
    // Judges the current line of the table, so the caller must stand on the row being painted. The
    // lock wins over the column colours.
    const db::TField& nac = mtDocDetails_.FieldByName("NotAutoChangePrice");
    if (!nac.IsNull() && nac.AsBoolean()) return kPricingSilver;
    if (field == "retailPrice") return withinTenShown_ ? kPricingYellow : kPricingGreen;
    if (field == "retailPriceAfterRoundWithiTen") return kPricingGreen;
    return std::nullopt;
}

// ---- history ----

std::vector<TPriceHistoryLine> LoadPriceHistory(std::int32_t wareCode)
{
    data::TShopStorage& s = data::ParaStorage();
    // The rate stored with the ware now is applied to all its history lines, however old.
    const double vat = data::DoubleOf(s.SelectValue("select nds from Wares where code = ?", {wareCode}));
    const db::TDeskRows rows = s.OpenRecordSet(
        "SELECT wc.dateTime, wc.docNo, wic.incPrice, wic.retPrice, wic.selfPrice FROM wareComings wc INNER JOIN "
        "waresInComings wic ON wc.code = wic.wareComingCode WHERE wc.isComplete = ? AND wc.isInternal = ? AND "
        "wic.wareCode = ? ORDER BY wc.dateTime DESC",
        {data::BoolValue(true), data::BoolValue(false), wareCode});
    std::vector<TPriceHistoryLine> out;
    for (const auto& r : rows.Rows) {
        TPriceHistoryLine l;
        l.incomeAt = data::MomentOf(r[0]);
        l.docNo = data::TextOf(r[1]);
        l.incomePrice = data::DoubleOf(r[2]);
        l.retailPrice = data::DoubleOf(r[3]);
        l.selfPrice = data::DoubleOf(r[4]);
        const THistoryMarkups m = HistoryMarkups(l.retailPrice, vat, l.selfPrice, l.incomePrice);
        l.retailPriceWithoutTaxes = m.retailWithoutTaxes;
        l.selfPercent = m.selfPercent;
        l.incomePercent = m.incomePercent;
        out.push_back(std::move(l));
    }
    // Orders by the converted moments instead of relying on the database's comparison of dateTime;
    // receipts of the same moment keep the query's order.
    std::stable_sort(out.begin(), out.end(),
                     [](const TPriceHistoryLine& a, const TPriceHistoryLine& b) { return a.incomeAt > b.incomeAt; });
    return out;
}

std::string HistoryWareTitle(std::int32_t wareCode)
{
    return rtl::Format("%d: %s", {wareCode, data::ParaStorage().GetWareName(wareCode)});
}

// ---- comparison ----

std::optional<TComparison> LoadComparingDocs(std::int32_t receiptCode, std::string& error)
{
    TExtIncomeParaDoc receipt;
    try {
        receipt.code = receiptCode;
        receipt.LoadFromDB();
    } catch (const std::exception&) {
        error = "Не удалось загрузить документ прихода от поставщика.";
        return std::nullopt;
    }
    const std::string kNoRequest =
        "Не удалось загрузить документ заявки.\n\rВозможно, данный приходный документ не был сформирован на основании "
        "заявки.";
    TRequestParaDoc request;
    // A receipt without a source id, an id that finds nothing and a request that fails to load all
    // end in the same message. An empty id skips the query.
    try {
        // The id is bound, never spliced into the text.
        const std::vector<std::int32_t> codes =
            receipt.sourceDocId.empty()
                ? std::vector<std::int32_t>{}
                : SelectCodes("SELECT code FROM warecomings where DocId = ?", {receipt.sourceDocId});
        if (codes.empty()) {
            error = kNoRequest;
            return std::nullopt;
        }
        request.code = codes.front();
        request.LoadFromDB();
    } catch (const std::exception&) {
        error = kNoRequest;
        return std::nullopt;
    }
    TComparison c;
    c.receiptNo = receipt.docNo;
    c.receiptDate = receipt.createdAt;
    c.receiptProvider = receipt.providerCode;
    c.receiptNds = receipt.nds;
    c.requestNo = request.docNo;
    c.requestDate = request.createdAt;
    c.requestProvider = request.supplierCode;
    data::TShopStorage& s = data::ParaStorage();
    // Adds a ware once; a later call for it is ignored. The second loop depends on this: it offers
    // all request lines, and without the check a ware on both documents would appear again as not
    // received.
    auto add = [&c, &s](std::int32_t ware, double received, double requested) {
        for (const TCompareRow& r : c.rows)
            if (r.wareCode == ware) return;
        TCompareRow row;
        row.wareCode = ware;
        row.received = received;
        row.requested = requested;
        row.difference = received - requested;
        const Variant units = s.SelectValue("SELECT units FROM wares WHERE code = ?", {ware});
        row.unitCode = units.IsNull() || units.IsEmpty() ? -1 : data::IntOf(units);
        row.unitName = data::TextOf(s.SelectValue("SELECT name FROM unitdict WHERE code = ?", {row.unitCode}));
        row.wareName = data::TextOf(s.SelectValue("SELECT name FROM wares WHERE code = ?", {ware}));
        c.rows.push_back(std::move(row));
    };
    const auto& rl = receipt.GetDetails();
    const auto& ql = request.GetDetails();
    for (std::int32_t i = 0; i < rl.GetCount(); ++i) {
        const auto* asked = ql.GetDetailByWareCode(rl.Get(i).wareCode);
        add(rl.Get(i).wareCode, rl.Get(i).quantity, asked ? asked->quantity : 0);
    }
    // Must follow the receipt's loop, so that only wares missing from the receipt remain to be
    // added. One requested at 8 becomes 0 received and a difference of -8.
    for (std::int32_t i = 0; i < ql.GetCount(); ++i) add(ql.Get(i).wareCode, 0, ql.Get(i).quantity);
    return c;
}

void SortByDifference(std::vector<TCompareRow>& rows, bool descending)
{
    // Equal differences keep their earlier order. Each direction has its own strict comparison, as
    // negating one would rank equal rows before each other and break the sort's contract.
    std::stable_sort(rows.begin(), rows.end(), [descending](const TCompareRow& a, const TCompareRow& b) {
        return descending ? a.difference > b.difference : a.difference < b.difference;
    });
}

}  // namespace warehouse::editors
