/*
 * Builds the named tables that shift report layouts read, from the station database and the
 * caller's inputs, and hands them to the report engine. Prepare clears the old state and runs its
 * steps in a fixed order; they fill the shared tables_ map, and some later steps extend or read
 * tables of earlier ones. Register then publishes the tables as data sources. Free functions hold
 * the rules for cash rows, price grouping and display names, and the last ones give the engine its
 * shift variables, page choices and formatting functions.
 */
#include "data/reports/shift_report_data.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <tuple>

#include "core/text/person_names.h"
#include "core/base/money/fiscal_defs.h"
#include "core/base/money/utils_money.h"
#include "core/base/runtime/program_options.h"
#include "data/events/event_values.h"
#include "data/events/payment_types.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_expr.h"
#include "platform/rtl/format_datetime.h"
#include "platform/db/desk_connection.h"
#include "platform/db/desk_table.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "data/reports/shift_report_layouts.h"

namespace station::reports {

using rtl::Currency;
using rtl::Variant;

namespace {

// A statement's rows with the stored forms (date texts, 0/1) turned into
// the values of their declared types, as the data sets show them.
TReportTable TableOf(db::TDeskRows rows)
{
    TReportTable t;
    t.fields = rows.Columns;
    // DeclTypes may be shorter than Columns, and a column without a declared type, such as a sum,
    // keeps its value as the statement gave it.
    for (std::size_t c = 0; c < rows.Columns.size() && c < rows.DeclTypes.size(); ++c) {
        if (rows.DeclTypes[c].empty())
            continue;
        int size = 0;
        const db::TFieldType type = db::TDeskTable::FieldTypeOfDeclared(rows.DeclTypes[c], size);
        for (auto& r : rows.Rows)
            r[c] = db::TDeskTable::FromStored(type, r[c], rows.Columns[c]);
    }
    // The rows were converted in place in the by-value parameter, so they can be moved out without
    // touching the caller's result.
    t.rows = std::move(rows.Rows);
    return t;
}

// Null and empty read as zero, so sums and differences over columns with gaps go on instead of
// failing in the conversion.
double DoubleOf(const Variant& v)
{
    return v.IsNull() || v.IsEmpty() ? 0.0 : rtl::VarToDouble(v);
}

// The fallback lets a caller keep a null apart from a real code 0: comparisons that must not match
// a missing number pass -1.
std::int32_t IntOf(const Variant& v, std::int32_t fallback = 0)
{
    return v.IsNull() || v.IsEmpty() ? fallback : static_cast<std::int32_t>(rtl::VarToInt64(v));
}

Currency MoneyOf(const Variant& v)
{
    return v.IsNull() || v.IsEmpty() ? Currency() : Currency::FromDouble(rtl::VarToDouble(v));
}

std::string TextOf(const Variant& v)
{
    return v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v);
}

Variant MoneyValue(Currency c)
{
    return Variant(c);
}

// Sorts rows by the named fields, texts by the Russian order.
void SortRows(TReportTable& t, const std::vector<std::string>& keys)
{
    // Field positions are resolved once here, as the comparison runs many times during the sort.
    std::vector<int> idx;
    for (const std::string& k : keys)
        idx.push_back(t.Field(k));
    // The sort is stable, so rows with equal keys keep the order their statement or event list
    // gave them.
    std::stable_sort(t.rows.begin(), t.rows.end(), [&idx](const auto& a, const auto& b) {
        for (int i : idx) {
            // A key the table does not have is passed over, and the remaining keys decide.
            if (i < 0)
                continue;
            const Variant& x = a[static_cast<std::size_t>(i)];
            const Variant& y = b[static_cast<std::size_t>(i)];
            // One text on either side is enough to compare both as texts; a null then reads as an
            // empty text. Otherwise both sides are compared as numbers, where a null equals 0.
            if (rtl::VarIsStr(x) || rtl::VarIsStr(y)) {
                const int c = rtl::text::CollateRu(TextOf(x), TextOf(y));
                if (c != 0)
                    return c < 0;
            } else {
                const double dx = DoubleOf(x), dy = DoubleOf(y);
                if (dx != dy)
                    return dx < dy;
            }
        }
        return false;
    });
}

// An unset look-up gives an empty name, so the tables can be built without the caller supplying
// every name source.
std::string Name(const std::function<std::string(std::int32_t)>& fn, std::int32_t code)
{
    return fn ? fn(code) : std::string();
}

// A table whose boolean fields print their own texts.
class TBooleanTextsData final : public report::TRowsReportData {
public:
    // Splits a pair such as "Да;Нет" at the semicolon: the part before it prints for true, the
    // part after it for false. Without a semicolon the whole text serves true and false prints
    // nothing.
    explicit TBooleanTextsData(const TReportTable& t) : TRowsReportData(t.fields, t.rows)
    {
        for (const auto& [field, texts] : t.booleanTexts) {
            const int index = t.Field(field);
            if (index < 0)
                continue;
            const std::size_t semicolon = texts.find(';');
            texts_[index] = {texts.substr(0, semicolon),
                             semicolon == std::string::npos ? std::string() : texts.substr(semicolon + 1)};
        }
    }
    std::string DisplayText(int index) override
    {
        // Just the displayed text is replaced; Value still gives the stored boolean, so
        // expressions can go on testing the field. A null prints as nothing rather than as the
        // text for false.
        const auto it = texts_.find(index);
        if (it == texts_.end())
            return TRowsReportData::DisplayText(index);
        const Variant v = Value(index);
        if (v.IsNull() || v.IsEmpty())
            return std::string();
        return rtl::VarToBool(v) ? it->second.first : it->second.second;
    }

private:
    // Keyed by field position, because the report asks for texts by position.
    std::map<int, std::pair<std::string, std::string>> texts_;
};

// The products of the shift with the realization of the payment type that
// the payment types' source stands on (a cross table's cells).
class TRlzProductsData final : public report::IReportData {
public:
    using TCells = std::map<std::pair<std::int32_t, std::int32_t>, std::array<double, 3>>;
    // The three realization fields are appended after the products' own, in the order of the cell
    // array: amount, cost, mass. Value depends on that order to turn a field position into an
    // array position.
    TRlzProductsData(const TReportTable& products, std::shared_ptr<report::IReportData> types, TCells cells)
        : rows_(products.fields, products.rows), fields_(products.fields), types_(std::move(types)),
          cells_(std::move(cells))
    {
        for (const char* f : {"RlzAmount", "RlzCost", "RlzMass"})
            fields_.push_back(f);
    }
    void First() override { rows_.First(); }
    void Next() override { rows_.Next(); }
    bool Eof() override { return rows_.Eof(); }
    int FieldCount() override { return static_cast<int>(fields_.size()); }
    std::string FieldName(int index) override { return fields_.at(static_cast<std::size_t>(index)); }
    int RecordCount() override { return rows_.RecordCount(); }
    // Own fields come from the current product row; the three after them are looked up by product
    // and by the row on which the payment types' source stands at this moment. With 4 own fields,
    // index 5 is array position 1, the cost.
    Variant Value(int index) override
    {
        const int own = rows_.FieldCount();
        if (index < own)
            return rows_.Value(index);
        std::int32_t type = 0;
        // Past the last payment type no row can be read, so type 0 is looked up instead.
        if (!types_->Eof())
            type = IntOf(types_->Value(0));
        // Column 0 has to be the product code here and the payment type in the types' source, so
        // the statements behind both tables must keep those columns first. A product not sold for
        // the type shows 0, not a blank.
        const auto it = cells_.find({IntOf(rows_.Value(0)), type});
        return Variant(it == cells_.end() ? 0.0 : it->second.at(static_cast<std::size_t>(index - own)));
    }

private:
    report::TRowsReportData rows_;
    std::vector<std::string> fields_;
    // This must be the same object that the report moves through as its payment types' source; a
    // separate copy would stay on its first row and every column of the cross table would repeat
    // it.
    std::shared_ptr<report::IReportData> types_;
    TCells cells_;
};

}  // namespace

// Names are compared without regard to case and the first match wins. That matters for joined
// statements, where "ts.*" may bring a column that a later alias repeats.
int TReportTable::Field(const std::string& name) const
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (rtl::text::SameText(fields[i], name))
            return static_cast<int>(i);
    return -1;
}

// Unlike Field, an unknown name raises here, and so does a row past the end. The reference points
// into the table and lasts as long as the row is not changed.
const Variant& TReportTable::At(std::size_t row, const std::string& name) const
{
    const int i = Field(name);
    if (i < 0)
        throw std::out_of_range("no field " + name);
    return rows.at(row).at(static_cast<std::size_t>(i));
}

// ---- money ----

Currency CashHandedOver(const data::TShiftMoney& m, bool withDeposits)
{
    // What is left in the drawer at the end: with 1000 at the start, takings of 5000, deposits of
    // 200, 300 handed to the firm and 4000 to the bank, 1900 is passed on, or 1700 without the
    // deposits.
    return m.startRemainder + m.takings + (withDeposits ? m.deposits : Currency()) - m.internalCollection - m.toBank;
}

std::vector<TCashRow> StationCashRows(const data::TShiftMoney& m, Currency shopIncome, const TCashRowOptions& o)
{
    using core::utils::RoundCurr;
    std::vector<TCashRow> rows;
    rows.push_back({"Принято по смене", RoundCurr(m.startRemainder)});
    // Takings include the card credits and the shop's income, so both are taken off to leave the
    // fuel: 10000 less 500 less 2000 gives 7500.
    rows.push_back({"Выручка по НП", RoundCurr(m.takings - m.cardCredit - shopIncome)});
    // The shop row also appears with shop support switched off when there is income; otherwise the
    // fuel row above and the takings below would not add up for the reader.
    if (o.shopSupport || shopIncome != Currency())
        rows.push_back({"Выручка по товарам", RoundCurr(shopIncome)});
    rows.push_back({"Выручка за смену", RoundCurr(m.takings)});
    if (o.depositsShown)
        rows.push_back({"Внесения", RoundCurr(m.deposits)});
    if (m.cardCredit > Currency())
        rows.push_back({"В т.ч. за кредитование", RoundCurr(m.cardCredit)});
    // The total follows the visible rows: deposits are counted here just when their own row is
    // printed.
    rows.push_back(
        {"ИТОГО", RoundCurr(m.startRemainder + m.takings + (o.depositsShown ? m.deposits : Currency()))});
    rows.push_back({"Инкассация", RoundCurr(m.toBank)});
    rows.push_back({"Сдано в фирму", RoundCurr(m.internalCollection)});
    // The drawer holds the deposits whether or not the row is shown.
    rows.push_back({"Передано по смене", RoundCurr(CashHandedOver(m, true))});
    return rows;
}

// Gives the same money picture as StationCashRows for one workstation, but with the sums already
// turned into text, because the heading row holds a name where the others hold an amount.
std::vector<TWsCashRow> WorkstationCashRows(std::int32_t wsid, const data::TShiftMoney& m, Currency shopIncome,
                                            bool multi, const TCashRowOptions& o)
{
    std::vector<TWsCashRow> rows;
    // Puts the currency sign into the row's name, so the sum text is made without it.
    auto add = [&](const std::string& name, Currency sum) {
        rows.push_back({wsid, name + ", " + o.currencySign, core::utils::CurrStr(sum, false)});
    };
    // With several workstations a block opens with its own heading. Numbers are shown from one, so
    // workstation 0 prints as "РМ №1"; the station's total block prints "ВСЕГО".
    if (multi)
        rows.push_back({wsid, "АРМ", wsid == kTotalWsid ? std::string("ВСЕГО") : rtl::Format("РМ №%d", {wsid + 1})});
    add("Принято по смене", m.startRemainder);
    // Without shop support the takings stay one row and the shop income passed in is not used.
    if (o.shopSupport) {
        add("Выручка по НП", m.takings - m.cardCredit - shopIncome);
        add("Выручка по товарам", shopIncome);
        add("Выручка ИТОГО", m.takings);
    } else {
        add("Выручка", m.takings);
    }
    if (o.depositsShown)
        add("Внесения", m.deposits);
    if (core::utils::CurrToUnits(m.cardCredit) > 0)
        add("За кредитование", m.cardCredit);
    add("Инкассация", m.toBank);
    add("Сдано в фирму", m.internalCollection);
    add("Передано по смене", CashHandedOver(m, true));
    return rows;
}

// A workstation still on another shift had no movements in this one. Its closing cash is then both
// start and end, so its block shows, say, 1500 received, zero takings and 1500 passed on.
data::TShiftMoney WorkstationShiftMoney(const TRelayMoneyRow& row, std::int32_t currentRelayId)
{
    if (row.relayId == currentRelayId) {
        data::TShiftMoney m = row.money;
        // The handed-over sum is worked out from the movements rather than taken from the stored
        // closing cash, which is used for workstations of other shifts.
        m.finalCash = CashHandedOver(m, true);
        return m;
    }
    data::TShiftMoney m;
    m.startRemainder = row.money.finalCash;
    m.finalCash = row.money.finalCash;
    return m;
}

// ---- sales by price ----

std::vector<TPriceSaleRow> SalesByPrice(const std::vector<TOutputSale>& sales, bool onlyPaidTypes)
{
    // The price is the one after the discount, rounded to money. Sales with different discounts
    // therefore fall into one row when they come to the same rounded price.
    auto priceOf = [](const TOutputSale& s) {
        return core::utils::RoundCurr(Currency::FromDouble(
            data::CalcRoundedDiscountPrice(s.discountType, s.discountValue, s.amount, s.origPrice)));
    };
    // Technical payment types are left out in both modes; with onlyPaidTypes the codes of zero and
    // below, the cash ones among them, are left out as well.
    auto taken = [onlyPaidTypes](const TOutputSale& s) {
        if (data::IsTechPaymentType(s.paymentType))
            return false;
        return !onlyPaidTypes || s.paymentType > 0;
    };
    std::vector<TPriceSaleRow> rows;
    std::size_t i = 0;
    while (i < sales.size()) {
        const TOutputSale& s = sales[i];
        if (!taken(s)) {
            ++i;
            continue;
        }
        // The first sale of a run lends the row its discount and additional payment text; the
        // sales that follow add just their amount and cost.
        TPriceSaleRow r{s.wsid, s.productCode, s.paymentType, s.amount, s.cost, priceOf(s), s.discountType,
                        s.discountValue, s.additionalPaymentInfo};
        ++i;
        // Compares a sale with the open row alone, so the input must be sorted by workstation,
        // product and payment type, with equal prices side by side. Amounts 10, 20 and 5 at prices
        // 50.00, 50.00 and 49.50 give two rows, of 30 and 5; a 50.00 sale after them would open a
        // third.
        while (i < sales.size()) {
            const TOutputSale& n = sales[i];
            if (!taken(n) || n.wsid != r.wsid || n.productCode != r.productCode || n.paymentType != r.paymentType ||
                priceOf(n) != r.price)
                break;
            r.amount += n.amount;
            r.cost += n.cost;
            ++i;
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// ---- workstations ----

std::string WorkstationDisplayName(std::int32_t wsid)
{
    // The workstation number is printed as stored, while the rows of the money table show it
    // increased by one.
    return wsid == 0 ? std::string("Главное рабочее место") : "Рабочее место №" + std::to_string(wsid);
}

std::string WorkstationDisplayNameWithEcr(std::int32_t wsid, std::int32_t ecrType)
{
    std::string name = WorkstationDisplayName(wsid);
    // EcrTypeName is asked for types 1 to 20; for others, such as the 0 that stands for a
    // workstation without a device row, the plain name is returned.
    if (ecrType >= 1 && ecrType <= 20)
        name += " (ККМ \"" + std::string(core::EcrTypeName(ecrType)) + "\")";
    return name;
}

std::string ReturnItemDisplayName(std::int32_t productCode, const std::string& productName, const std::string& wareCode,
                                  const std::optional<std::string>& wareName)
{
    // A positive product code means fuel, and a fuel without a name prints as "НП" with its code,
    // so product 3 gives "НП3".
    if (productCode > 0)
        return productName.empty() ? "НП" + std::to_string(productCode) : productName;
    // For goods an empty ware code marks a return of several wares. A code without a name is
    // printed inside the text for a deleted ware, which keeps the row traceable.
    if (wareCode.empty())
        return "<Несколько товаров>";
    return wareName ? *wareName : "<Удаленный товар " + wareCode + ">";
}

// ---- cash collections ----

std::string CollectionWorkstationName(std::int32_t wsid, const std::string& computerName)
{
    if (wsid == 0)
        return "Основное";
    // A workstation without a computer name is shown by its number in angle brackets, such as
    // "<3>".
    return computerName.empty() ? "<" + std::to_string(wsid) + ">" : computerName;
}

// ---- payment subtypes ----

void TPaymentSubtypes::Add(const TSubtypeSale& s, bool always)
{
    // Ordinary sales count when they were paid by smart card and carry a subtype; the always flag
    // lets the shop's sales in without this test.
    if (!always && (!data::IsSmartCardPaymentType(s.paymentType) || s.subtype == 0))
        return;
    TSubtypeCell& cell = cells_[{s.subtype, s.productCode}];
    // The main code is the subtype's top byte with the rest cleared, so 0x12000003 gives
    // 0x12000000. The unsigned cast keeps the mask well defined for negative codes.
    cell.mainCode = static_cast<std::int32_t>(static_cast<std::uint32_t>(s.subtype) & 0xFF000000u);
    cell.amount += s.amount;
    cell.discount += s.discount;
    // The quantity stays unset until a sale brings one. A cell made of goods alone thus prints a
    // blank instead of 0 litres.
    if (s.quantity)
        cell.quantity = cell.quantity.value_or(0) + *s.quantity;
}

std::vector<std::int32_t> TPaymentSubtypes::Subtypes() const
{
    std::vector<std::int32_t> codes;
    // Comparing with the last code is enough to drop repeats because the cells come ordered by
    // subtype first and product second.
    for (const auto& [key, cell] : cells_)
        if (codes.empty() || codes.back() != key.first)
            codes.push_back(key.first);
    return codes;
}

const TSubtypeCell* TPaymentSubtypes::Find(std::int32_t subtype, std::int32_t productCode) const
{
    const auto it = cells_.find({subtype, productCode});
    return it == cells_.end() ? nullptr : &it->second;
}

// ---- cards ----

std::string CardNumberText(std::int32_t issuer, std::int64_t number)
{
    return data::CardNoStr(issuer, number);
}

std::string PurseContentName(std::int32_t code, const std::function<std::string(std::int32_t)>& productName)
{
    // Codes 1 to 250 are fuels and take the product's name; whatever lies outside that range is a
    // purse of money.
    if (code >= 1 && code <= 250)
        return Name(productName, code);
    return "Деньги";
}

// ---- the preparation ----

void TShiftReportData::Close()
{
    // Drops the results of the last preparation, so tables a new run does not fill, such as those
    // of the depot, cannot survive from the previous one.
    tables_.clear();
    subtypes_ = {};
    fwsSums_.clear();
    prepared_ = false;
}

// Searches name by name because layouts may write a table's name in another case than the map's
// keys. The pointer leads into tables_ and ends with the next Close or Prepare.
const TReportTable* TShiftReportData::Table(const std::string& name) const
{
    for (const auto& [n, t] : tables_)
        if (rtl::text::SameText(n, name))
            return &t;
    return nullptr;
}

// Before a preparation the table does not exist, and the answer is false.
bool TShiftReportData::HasCardCredits() const
{
    const TReportTable* t = Table("frdsEsCardCredit");
    return t && !t->rows.empty();
}

// The order of the steps matters: PrepareStatistics must come before PrepareDepot, which adds
// fields to its product table and reads its tank table. The placeholder tables at the end keep a
// layout from asking for a source that does not exist.
void TShiftReportData::Prepare(db::IDeskConnection& db, const TShiftReportInputs& in)
{
    // Clearing first also resets prepared_, so if a statement raises halfway the object stays
    // marked as not prepared.
    Close();
    PrepareMoney(db, in);
    PrepareStatistics(db, in);
    PrepareCards(in, db);
    PrepareWorkstations(db, in);
    PrepareSales(db, in);
    if (in.paymentSubtypes)
        PrepareSubtypes(db, in);
    PrepareListAndDiscounts(db, in);
    // The depot's tables exist only for a loading point; no empty ones take their place below.
    if (in.loadingPoint)
        PrepareDepot(db, in);
    PrepareCollections(db, in);
    // Ingredients of ware sets come from the warehouse's Firebird module
    // alone; the desktop shop has none, and the page reads no rows.
    tables_.emplace("frdsIngredientsStatToShow",
                    TReportTable{{"WareCode", "GroupCode", "GroupName", "WareName", "UnitName", "Amount", "SelfCost"},
                                 {}});
    // emplace leaves a table alone that is already there. Rows from PrepareSubtypes survive, and
    // when that step was skipped the empty tables with the same columns fill the gap.
    tables_.emplace("frdsPaymentSubtypes", TReportTable{{"Code", "Name"}, {}});
    tables_.emplace("frdsPstProducts", TReportTable{{"Code", "Name", "SortOrder"}, {}});
    // The shop's tables stay empty until the shop storage fills them, so a
    // layout's ware pages read no rows instead of missing sources.
    tables_["frdsWareStatTypes"] = {{"Kind", "KindName"}, {{Variant(0), Variant("нал")}, {Variant(1), Variant("б/н")}}};
    tables_["frdsWareStatToShow"] = {{"Kind", "WareCode", "WareName", "statAmount", "UnitsName", "statCost",
                                      "statDiscount"},
                                     {}};
    tables_["frdsWareStatAll"] = {{"groupCode", "groupName", "wareCode", "wareName", "unitsName", "amount", "cost",
                                   "cashlessAmount", "cashlessCost", "totalAmount", "DiscountCost", "totalCost"},
                                  {}};
    tables_["frdsWareStatByGroup"] = {{"Kind", "GroupCode", "GroupName", "statSum", "statDiscount"}, {}};
    // Copied after the group table got its columns in the line above, since both share one layout
    // of fields.
    tables_["frds1stLevelGroupsStat"] = tables_["frdsWareStatByGroup"];
    tables_["frdsWareStatGroupPayment"] = {{"PaymentName", "Cost"}, {}};
    tables_["frdsWareTotals"] = {{"WareSum", "WareDiscount", "GroupSum", "GroupDiscount"}, {}};
    tables_["frdsNDSstat"] = {{"NDSset", "CashCost", "CashlessCost", "Cost", "NdsSum", "Discount"}, {}};
    // Set last, when no step can fail any more.
    prepared_ = true;
}

// Fills a list of workstations and their money rows with the same WSID in both, so a layout can
// print the second as a detail of the first. The station's total is a further block with its own
// special number.
void TShiftReportData::PrepareMoney(db::IDeskConnection& db, const TShiftReportInputs& in)
{
    TReportTable wsids{{"WSID"}, {}};
    TReportTable full{{"WSID", "Name", "Summ"}, {}};
    auto addRows = [&](std::int32_t wsid, const data::TShiftMoney& m, Currency shop, bool multi) {
        wsids.rows.push_back({Variant(wsid)});
        for (const TWsCashRow& r : WorkstationCashRows(wsid, m, shop, multi, in.cash))
            full.rows.push_back({Variant(r.wsid), Variant(r.name), Variant(r.summ)});
    };
    const db::TDeskRows relays = db.Query(
        "SELECT WSID, RelayID, InitialCashRemainder, CashIncoming, InternalCollection, CashToBank, CardCreditSum, "
        "FinalCashRemainder, OtherIncoming FROM Relay WHERE RelayID IS NOT NULL ORDER BY WSID");
    // A single workstation would only repeat the station's figures, so its own block is made when
    // there are at least two.
    const bool multi = relays.Rows.size() > 1;
    if (multi) {
        // The shift of workstation 0 is the station's current one; the others are measured against
        // its number. It stays 0 if that workstation is not among the rows.
        std::int32_t current = 0;
        for (const auto& r : relays.Rows)
            if (IntOf(r[0]) == 0)
                current = IntOf(r[1]);
        for (const auto& r : relays.Rows) {
            TRelayMoneyRow row;
            row.wsid = IntOf(r[0]);
            row.relayId = IntOf(r[1]);
            // The positions follow the column order of the statement above, so a column added
            // there belongs at its end or these numbers have to move with it.
            row.money.startRemainder = MoneyOf(r[2]);
            row.money.takings = MoneyOf(r[3]);
            row.money.internalCollection = MoneyOf(r[4]);
            row.money.toBank = MoneyOf(r[5]);
            row.money.cardCredit = MoneyOf(r[6]);
            row.money.finalCash = MoneyOf(r[7]);
            row.money.deposits = MoneyOf(r[8]);
            // The shop's takings are in the relay row's takings: the fuel's
            // share is what is left of them (the rows had counted the shop
            // as fuel, so the workstations' fuel exceeded the station's).
            const auto shop = in.workstationShopIncome.find(row.wsid);
            // A workstation of another shift gets zero takings from WorkstationShiftMoney. Its
            // shop income must be zero too, or the fuel row, takings less shop income, would turn
            // negative.
            const bool thisShift = row.relayId == current;
            addRows(row.wsid, WorkstationShiftMoney(row, current),
                    thisShift && shop != in.workstationShopIncome.end() ? shop->second : Currency(), true);
        }
    }
    // The total comes after the workstations and stands alone when there is just one. The multi
    // flag decides whether it carries a heading.
    addRows(kTotalWsid, in.stationMoney, in.stationShopIncome, multi);
    tables_["frdsWSIDS"] = std::move(wsids);
    tables_["frdsFullCashMovement"] = std::move(full);

    TReportTable cash{{"Name", "Summ"}, {}};
    for (const TCashRow& r : StationCashRows(in.stationMoney, in.stationShopIncome, in.cash))
        cash.rows.push_back({Variant(r.name), MoneyValue(r.sum)});
    tables_["frdsCashMovement"] = std::move(cash);
}

void TShiftReportData::PrepareStatistics(db::IDeskConnection& db, const TShiftReportInputs& in)
{
    // The station data module's single rows, as "Data.tbl<name>.<field>".
    TReportTable module;
    // The one row has to exist before the first addModuleRow, which appends to rows[0].
    module.rows.emplace_back();
    // Field StartTime of the relay row becomes "tblRelay.StartTime" in the table "Data". When a
    // source table has no row its columns still appear, holding null, so expressions find the
    // names.
    auto addModuleRow = [&module](const std::string& prefix, const TReportTable& t) {
        for (std::size_t c = 0; c < t.fields.size(); ++c) {
            module.fields.push_back(prefix + "." + t.fields[c]);
            module.rows[0].push_back(t.rows.empty() ? Variant::Null() : t.rows[0][c]);
        }
    };
    TReportTable cfg = TableOf(db.Query("SELECT * FROM afscfg"));
    addModuleRow("tblRudCfg", cfg);
    TReportTable relay = TableOf(db.Query("SELECT * FROM Relay WHERE WSID = ?", {Variant(in.wsid)}));
    tables_["frdsRelay"] = relay;
    addModuleRow("tblRelay", relay);
    tables_["Data"] = std::move(module);

    // Tanks with their product, pumps with the forecourt's figures.
    TReportTable tanks = TableOf(
        db.Query("SELECT ts.*, p.ProductName AS ProductName, ps.Price AS ProductPrice, p.ProductCode AS ProductCode, "
                 "COALESCE(t.PipelineVolume, 0) AS PipelineVolume "
                 "FROM tankstat ts LEFT JOIN tanks t ON t.TankNo = ts.TankNo "
                 "LEFT JOIN products p ON p.ProductCode = t.ProductCode "
                 "LEFT JOIN prodstat ps ON ps.ProductCode = t.ProductCode ORDER BY ts.TankNo"));
    // These names and the values pushed for each row below must keep the same order and number,
    // since a row is matched to its fields by position alone.
    for (const char* f : {"FinalRemainderMass", "Surplus", "Shortage", "RemainderDeviation", "RealizationAndOutcoming",
                          "BookIncomingWeight", "RealizationMass", "BookIncomingVolume", "WeightedAverageDensity",
                          "AverageMeasuredTemperature", "FinalWaterVolume"})
        tanks.fields.push_back(f);
    {
        const int tankNo = tanks.Field("TankNo"), waterLevel = tanks.Field("FinalWaterLevel");
        const int fin = tanks.Field("FinalRemainder"), book = tanks.Field("FinalBookRemainder"),
                  pipe = tanks.Field("PipelineVolume"), dens = tanks.Field("Density"),
                  sold = tanks.Field("Realization"), out = tanks.Field("Outcoming");
        for (auto& r : tanks.rows) {
            auto at = [&r](int i) { return DoubleOf(r[static_cast<std::size_t>(i)]); };
            const double f = at(fin);
            // Surplus and shortage come from one helper and each prints when its flag says so,
            // while the deviation column keeps the signed difference. With 980 in the tank, 30 in
            // the pipe and 1000 by the books it is +10.
            const TTankDeviation d = TankDeviation(f, at(pipe), at(book));
            const double deviation = f + at(pipe) - at(book);
            const double realizationAndOutcoming = at(sold) + at(out);
            // The mass of the remainder is its volume times the tank's density.
            r.push_back(Variant(f * at(dens)));
            r.push_back(d.hasSurplus ? Variant(d.surplus) : Variant::Null());
            r.push_back(d.hasShortage ? Variant(d.shortage) : Variant::Null());
            r.push_back(Variant(deviation));
            r.push_back(Variant(realizationAndOutcoming));
            // The caller's tank look-up may be unset or may not know the tank. Nulls then take the
            // places of its figures, so the row keeps its full length.
            std::optional<TTankFacts> facts;
            if (in.tank)
                facts = in.tank(IntOf(r[static_cast<std::size_t>(tankNo)]), at(waterLevel));
            r.push_back(facts ? Variant(facts->bookIncomingWeight) : Variant::Null());
            r.push_back(facts ? Variant(facts->realizationMass) : Variant::Null());
            r.push_back(facts ? Variant(facts->bookIncomingVolume) : Variant::Null());
            r.push_back(facts ? Variant(facts->weightedAverageDensity) : Variant::Null());
            r.push_back(facts ? Variant(facts->averageMeasuredTemperature) : Variant::Null());
            // The water volume can be missing by itself, even when the other facts are known.
            r.push_back(facts && facts->finalWaterVolume ? Variant(*facts->finalWaterVolume) : Variant::Null());
        }
    }
    // This copy keeps the order of tank numbers. The rows are then sorted for the second table,
    // which is stored before AddFirstPumps runs and so has no first pump fields.
    tables_["frdsTankStat"] = tanks;
    SortRows(tanks, {"ProductName", "TankNo"});
    tables_["frdsTankStatSrtByProduct"] = std::move(tanks);

    TReportTable pumps = TableOf(db.Query("SELECT * FROM pumpstat ORDER BY PumpNo"));
    // Seven names, matched by the seven values or seven nulls added to each row below.
    for (const char* f : {"SideNumber", "ProductName", "OutputByCounter", "MeasurerOutput", "Overflow", "OverflowCost",
                          "RelativeError"})
        pumps.fields.push_back(f);
    const int pumpNoField = pumps.Field("PumpNo");
    for (auto& r : pumps.rows) {
        std::optional<TPumpFacts> facts;
        if (in.pump)
            facts = in.pump(IntOf(r[static_cast<std::size_t>(pumpNoField)]));
        if (facts) {
            r.push_back(Variant(facts->sideNumber));
            r.push_back(Variant(facts->productName));
            r.push_back(Variant(facts->outputByCounter));
            r.push_back(Variant(facts->measurerOutput));
            r.push_back(Variant(facts->overflow));
            r.push_back(MoneyValue(facts->overflowCost));
            r.push_back(Variant(facts->relativeError));
        } else {
            r.insert(r.end(), 7, Variant::Null());
        }
    }
    tables_["frdsPumpStat"] = pumps;
    tables_["frdsPumpStatByTank"] = pumps;
    // Needs both the tank table and the complete pump table in tables_, as it copies the measured
    // and calculated pump fields too.
    AddFirstPumps();
    SortRows(pumps, {"ProductName", "SideNumber"});
    // The yes and no texts go to the copy sorted by product; the two tables stored above show the
    // flag in the default way.
    pumps.booleanTexts["OnLine"] = "Да;Нет";
    tables_["frdsPumpStatSrtByProduct"] = std::move(pumps);

    // The inner joins leave out a row whose pump or product no longer exists, because neither a
    // side number nor a name could be printed for it.
    tables_["frdsTechOut"] = TableOf(db.Query(
        "SELECT pu.SideNumber AS SideNumber, p.ProductName AS ProductName, o.TimeStamp AS TimeStamp, o.Amount AS Amount "
        "FROM output o JOIN pumps pu ON pu.PumpNo = o.PumpNo JOIN products p ON p.ProductCode = o.ProductCode "
        "WHERE o.PaymentType = 65536 ORDER BY p.ProductName, pu.SideNumber, o.TimeStamp"));
    tables_["frdsMeasurements"] = TableOf(db.Query("SELECT * FROM TankMeasurements"));

    // The shift's fuel incomings and returns.
    TReportTable inputs = TableOf(db.Query(
        "SELECT i.*, p.ProductName AS ProductName, pr.ProviderName AS ProviderName, "
        "tt.CarNumber AS TankTruckName, tt.CalibratedVol AS CalibratedVol, fd.Name AS FuelDriverName "
        "FROM Input i LEFT JOIN products p ON p.ProductCode = i.ProductCode "
        "LEFT JOIN providers pr ON pr.ProviderCode = i.ProviderCode "
        "LEFT JOIN TankTrucks tt ON tt.Code = i.TankTruckCode LEFT JOIN FuelDrivers fd ON fd.Code = i.DriverCode "
        "ORDER BY i.TimeStamp"));
    // The kind is offered twice: as a text field of its own for expressions, and below as display
    // texts of the boolean field.
    inputs.fields.push_back("InputKind");
    {
        const int isInput = inputs.Field("IsInput");
        // A row without the mark counts as a receipt, so only a stored false is listed as a
        // return.
        for (auto& r : inputs.rows)
            r.push_back(Variant(rtl::VarToBool(r[static_cast<std::size_t>(isInput)].IsNull()
                                                   ? Variant(true)
                                                   : r[static_cast<std::size_t>(isInput)])
                                    ? "Прием"
                                    : "Возврат"));
    }
    inputs.booleanTexts["IsInput"] = "Прием;Возврат";
    tables_["frdsInputs"] = std::move(inputs);

    // Products with the realization of the payment type a cross table asks
    // for; the whole shift's totals.
    tables_["frdsProdStatWithRlz"] = TableOf(db.Query(
        "SELECT ps.ProductCode, p.ProductName, ps.Price, p.ProductName || COALESCE(', ' || p.UnitName, '') AS "
        "ProductWithUnitName FROM prodstat ps LEFT JOIN products p ON p.ProductCode = ps.ProductCode "
        "ORDER BY p.SortOrder, ps.ProductCode"));
    TReportTable types = TableOf(db.Query("SELECT DISTINCT PaymentType FROM realization ORDER BY PaymentType"));
    // The name goes after the code: the cross table's product source reads the payment type from
    // column 0 of this table.
    types.fields.push_back("PaymentName");
    for (auto& r : types.rows)
        r.push_back(Variant(Name(in.paymentTypeName, IntOf(r[0]))));
    tables_["frdsRlzTypes"] = std::move(types);
    // Sums by product and payment type, kept outside tables_; Register turns them into the cells
    // of the cross table.
    realization_.clear();
    for (const auto& r : db.Query("SELECT ProductCode, PaymentType, SUM(Amount), SUM(Cost), SUM(Mass) FROM "
                                  "realization GROUP BY ProductCode, PaymentType")
                             .Rows)
        realization_[{IntOf(r[0]), IntOf(r[1])}] = {DoubleOf(r[2]), DoubleOf(r[3]), DoubleOf(r[4])};
    // Must follow the storing of frdsProdStatWithRlz above, because it appends the footer sums to
    // that table's rows.
    PrepareRealizationTotals(db);
    tables_["qryRlzTotal"] = TableOf(db.Query(
        "SELECT SUM(Amount) AS TotalAmount, SUM(Mass) AS TotalMass, SUM(Cost) AS TotalCost FROM realization"));
    tables_["frdsRealization"] = TableOf(db.Query("SELECT * FROM realization"));

    // The products of the shift, and the shop's row when account
    // statements carry goods.
    TReportTable prod{{"ProductCode", "ProductName"}, {}};
    for (const auto& r : db.Query("SELECT ps.ProductCode, p.ProductName FROM prodstat ps LEFT JOIN products p ON "
                                  "p.ProductCode = ps.ProductCode ORDER BY p.SortOrder, ps.ProductCode")
                             .Rows)
        prod.rows.push_back({r[0], Variant(TextOf(r[1]))});
    // One statement row for product 0 is enough to show that clients took goods, hence the limit.
    // The shop is then added as the last product under code 0.
    if (!db.Query("SELECT ProductCode FROM acctrans WHERE ProductCode = 0 LIMIT 1").Rows.empty())
        prod.rows.push_back({Variant(0), Variant("Магазин")});
    tables_["frdsProdStat"] = std::move(prod);
}

// Reads the same sales twice in different orders, once grouped by product and once by payment
// type, because SalesByPrice merges neighbours only.
void TShiftReportData::PrepareSales(db::IDeskConnection& db, const TShiftReportInputs& in)
{
    // The order is a fixed text from the two calls below; it is joined into the statement, since a
    // column list cannot be passed as a parameter.
    auto salesOf = [&db](const char* order) {
        std::vector<TOutputSale> sales;
        for (const auto& r : db.Query(std::string("SELECT WSID, ProductCode, PaymentType, AdditionalPaymentInfo, "
                                                  "Amount, Cost, DiscountType, DiscountValue, Price FROM output "
                                                  "ORDER BY ") +
                                      order)
                                 .Rows)
            sales.push_back({IntOf(r[0]), IntOf(r[1]), IntOf(r[2]), TextOf(r[3]), DoubleOf(r[4]), MoneyOf(r[5]),
                             static_cast<std::uint8_t>(IntOf(r[6])), DoubleOf(r[7]), MoneyOf(r[8])});
        return sales;
    };
    TReportTable byPrice{{"WSID", "ProductCode", "ProductName", "PaymentType", "PaymentTypeName", "Amount", "Cost",
                          "Price", "discountType", "discountValue", "ClientName"},
                         {}};
    // With false, cash sales are kept. The client column stays blank here and is there so that
    // both tables offer the same fields.
    for (const TPriceSaleRow& r : SalesByPrice(salesOf("WSID, ProductCode, PaymentType, Price"), false))
        byPrice.rows.push_back({Variant(r.wsid), Variant(r.productCode), Variant(Name(in.productName, r.productCode)),
                                Variant(r.paymentType), Variant(Name(in.paymentTypeName, r.paymentType)),
                                Variant(r.amount), MoneyValue(r.cost), MoneyValue(r.price),
                                Variant(static_cast<std::int32_t>(r.discountType)), Variant(r.discountValue),
                                Variant(std::string())});
    tables_["frdsOutputByPrice"] = std::move(byPrice);

    TReportTable byPricePt{{"WSID", "PaymentType", "PaymentTypeName", "ClientName", "ProductCode", "discountType",
                            "discountValue", "ProductName", "Amount", "Cost", "Price"},
                           {}};
    // With true, this table is limited to payment types above zero. The client's name is made from
    // the first sale's additional text, so one row can stand for one client's text while it sums
    // several sales.
    for (const TPriceSaleRow& r : SalesByPrice(salesOf("WSID, PaymentType, ProductCode, Price"), true))
        byPricePt.rows.push_back(
            {Variant(r.wsid), Variant(r.paymentType), Variant(Name(in.paymentTypeName, r.paymentType)),
             Variant(in.paymentReportName ? in.paymentReportName(r.paymentType, r.additionalPaymentInfo)
                                          : std::string()),
             Variant(r.productCode), Variant(static_cast<std::int32_t>(r.discountType)), Variant(r.discountValue),
             Variant(Name(in.productName, r.productCode)), Variant(r.amount), MoneyValue(r.cost), MoneyValue(r.price)});
    tables_["frdsOutputByPricePt"] = std::move(byPricePt);

    // Count is the number of output rows, that is of fillings, for a tank and pump pair.
    tables_["frdsOutputByTank"] = TableOf(db.Query(
        "SELECT TankNo, PumpNo, SUM(Amount) AS Amount, COUNT(*) AS Count FROM output GROUP BY TankNo, PumpNo "
        "ORDER BY TankNo, PumpNo"));
}

// Lists the main workstation and those that share its shift, with their names and number of return
// checks, and then the return checks themselves.
void TShiftReportData::PrepareWorkstations(db::IDeskConnection& db, const TShiftReportInputs& in)
{
    TReportTable ws{{"WSID", "TradeObjType", "DisplayName", "DisplayNameWithEcr"}, {}};
    // A workstation without a device row reads as type 0, for which no cash register is added to
    // the name.
    auto ecrOf = [&db](std::int32_t wsid) {
        const db::TDeskRows r = db.Query("SELECT EcrType FROM Devices WHERE WSID = ?", {Variant(wsid)});
        return r.Rows.empty() ? 0 : IntOf(r.Rows[0][0]);
    };
    ws.fields.push_back("Caption");
    ws.fields.push_back("RetCheckCount");
    // The caption is filled when the wkst table has rows and is blank otherwise, so a station that
    // lists no workstations prints no headings for them.
    const bool listed = !db.Query("SELECT 1 FROM wkst LIMIT 1").Rows.empty();
    auto add = [&](std::int32_t wsid, std::int32_t tradeObjType) {
        const std::string withEcr = WorkstationDisplayNameWithEcr(wsid, ecrOf(wsid));
        const db::TDeskRows n = db.Query("SELECT COUNT(*) FROM RetChecks WHERE WSID = ?", {Variant(wsid)});
        ws.rows.push_back({Variant(wsid), Variant(tradeObjType), Variant(WorkstationDisplayName(wsid)),
                           Variant(withEcr), Variant(listed ? withEcr : std::string()),
                           Variant(n.Rows.empty() ? 0 : IntOf(n.Rows[0][0]))});
    };
    // The main workstation is added without looking at Relay, so the table has at least this one
    // row.
    add(0, 0);
    const db::TDeskRows main = db.Query("SELECT RelayID FROM Relay WHERE WSID = 0");
    // Without a shift number on the main workstation there is nothing to compare the others with,
    // and they are left out.
    if (!main.Rows.empty() && !main.Rows[0][0].IsNull()) {
        for (const auto& r :
             db.Query("SELECT WSID FROM Relay WHERE RelayID = ? AND WSID <> 0 ORDER BY WSID", {main.Rows[0][0]}).Rows) {
            const std::int32_t wsid = IntOf(r[0]);
            const db::TDeskRows t = db.Query("SELECT TradeObjType FROM wkst WHERE WSID = ?", {Variant(wsid)});
            add(wsid, t.Rows.empty() ? 0 : IntOf(t.Rows[0][0]));
        }
    }
    tables_["frdsWorkstations"] = std::move(ws);

    TReportTable checks = TableOf(db.Query(
        "SELECT r.*, p.ProductName AS ProductName FROM RetChecks r LEFT JOIN products p ON p.ProductCode = "
        "r.ProductCode ORDER BY r.WSID, r.SeqNo"));
    checks.fields.push_back("ItemDisplayName");
    const int code = checks.Field("ProductCode"), name = checks.Field("ProductName"), ware = checks.Field("WareCode");
    for (auto& r : checks.rows) {
        const std::string wareCode = TextOf(r[static_cast<std::size_t>(ware)]);
        // The name stays unset when the row has no ware code or nobody can look it up;
        // ReturnItemDisplayName then picks the substitute text.
        std::optional<std::string> wareName;
        if (!wareCode.empty() && in.wareName)
            wareName = in.wareName(wareCode);
        r.push_back(Variant(ReturnItemDisplayName(IntOf(r[static_cast<std::size_t>(code)]),
                                                  TextOf(r[static_cast<std::size_t>(name)]), wareCode, wareName)));
    }
    tables_["frdsRetChecks"] = std::move(checks);
}

// Goes once over the card events and spreads them over three tables: the single debits, their sums
// by client and fuel, and the credits. Switches in the inputs decide which are filled, but all
// three are stored, if need be without rows.
void TShiftReportData::PrepareCards(const TShiftReportInputs& in, db::IDeskConnection& db)
{
    // Keeps two cases apart: nullopt means the client is gone, an empty text means a client
    // without a name.
    auto clientName = [&db](std::int32_t code) -> std::optional<std::string> {
        const db::TDeskRows r = db.Query("SELECT ClientName FROM clients WHERE ClientCode = ?", {Variant(code)});
        if (r.Rows.empty())
            return std::nullopt;
        return TextOf(r.Rows[0][0]);
    };
    TReportTable out{{"OutputTime", "ClientCode", "ClientName", "AccountNumber", "Qty", "Price", "Cost", "CardNumStr",
                      "SideNumber", "ProductCode", "ProductName"},
                     {}};
    TReportTable byClient{{"ClientCode", "ClientName", "FuelCode", "FuelName", "Quantity", "Summ"}, {}};
    TReportTable credit{{"CreditTime", "ClientCode", "ClientName", "AccountNumber", "Qty", "Price", "Cost", "CardNumStr",
                         "PurseContentName", "PurseContentCode"},
                        {}};
    for (const TCardEvent& e : in.cardEvents) {
        // Event types 33 and 35 are debits; type 34, handled at the end of the loop, is a credit.
        const bool debit = e.type == 33 || e.type == 35;
        // The single debits need a positive issuer, while the sums by client below take the event
        // without that test.
        if (debit && in.cardDebits && e.issuer > 0) {
            std::optional<std::string> client;
            if (e.clientCode)
                client = clientName(*e.clientCode);
            out.rows.push_back({Variant(e.time), e.clientCode ? Variant(*e.clientCode) : Variant::Null(),
                                client ? Variant(*client) : Variant::Null(), Variant(e.accountNumber),
                                Variant(e.litres), MoneyValue(e.price), MoneyValue(e.cost),
                                e.cardNumber > 0 ? Variant(CardNumberText(e.issuer, e.cardNumber)) : Variant::Null(),
                                Variant(e.sideNumber), Variant(e.productCode),
                                Variant(Name(in.productName, e.productCode))});
        }
        // Events are added up by client and product, with a missing client counted as 0. Debits of
        // 30 and 20 litres of product 2 for client 7 end as one row of 50.
        if (debit && in.cardDebitsByClient) {
            const std::int32_t client = e.clientCode.value_or(0);
            auto it = std::find_if(byClient.rows.begin(), byClient.rows.end(), [&](const auto& r) {
                return IntOf(r[0]) == client && IntOf(r[2]) == e.productCode;
            });
            if (it != byClient.rows.end()) {
                (*it)[4] = Variant(DoubleOf((*it)[4]) + e.litres);
                (*it)[5] = Variant(DoubleOf((*it)[5]) + e.cost.ToDouble());
            } else {
                // The client is looked up when the pair's first row is made, not for later events
                // of the pair. A deleted client 7 prints as "<удаленный клиент 7>".
                const std::optional<std::string> name = clientName(client);
                byClient.rows.push_back(
                    {Variant(client), Variant(name ? *name : rtl::Format("<удаленный клиент %d>", {client})),
                     Variant(e.productCode),
                     Variant(e.productCode == 0 ? std::string("Руб") : Name(in.productName, e.productCode)),
                     Variant(e.litres), Variant(e.cost.ToDouble())});
            }
        }
        if (e.type == 34 && in.cardCredits && e.issuer > 0) {
            std::optional<std::string> client;
            // Here a client code of zero or below counts as no client, both for the name and for
            // the code column.
            if (e.clientCode && *e.clientCode > 0)
                client = clientName(*e.clientCode);
            // A quantity that rounds to zero at four decimals counts as none: 0.00004 times 10000
            // rounds to 0. Quantity and price are then blank, and the division by litres below is
            // not reached.
            const bool hasQty = std::llround(e.litres * 10000) != 0;
            credit.rows.push_back(
                {Variant(e.time), e.clientCode && *e.clientCode > 0 ? Variant(*e.clientCode) : Variant::Null(),
                 client ? Variant(*client) : Variant::Null(), Variant(e.accountNumber),
                 hasQty ? Variant(e.litres) : Variant::Null(),
                 hasQty ? MoneyValue(Currency::FromDouble(e.cost.ToDouble() / e.litres)) : Variant::Null(),
                 MoneyValue(e.cost),
                 e.cardNumber > 0 ? Variant(CardNumberText(e.issuer, e.cardNumber)) : Variant::Null(),
                 Variant(PurseContentName(e.productCode, in.productName)), Variant(e.productCode)});
        }
    }
    // The rows arose in the order of the events; sorting brings a client's fuels together. The
    // other two tables keep the order of the events.
    SortRows(byClient, {"ClientName", "FuelName"});
    tables_["frdsEsCardOutput"] = std::move(out);
    tables_["frdsEsCardOutputByClient"] = std::move(byClient);
    tables_["frdsEsCardCredit"] = std::move(credit);
}

// Collects smart card sales by payment subtype and product, first the fuel from the database, then
// the shop's from the inputs, into subtypes_ for the cell functions. The two tables stored here
// are the row and column headings of that cross table.
void TShiftReportData::PrepareSubtypes(db::IDeskConnection& db, const TShiftReportInputs& in)
{
    TReportTable subtypes{{"Code", "Name"}, {}};
    TReportTable products{{"Code", "Name", "SortOrder"}, {}};
    // A product is entered once, with the name and sort order of its first sale.
    auto addProduct = [&products](std::int32_t code, const std::string& name, std::int32_t sortOrder) {
        for (const auto& r : products.rows)
            if (IntOf(r[0]) == code)
                return;
        products.rows.push_back({Variant(code), Variant(name), Variant(sortOrder)});
    };
    const db::TDeskRows rows = db.Query(
        "SELECT o.PaymentType, o.PaymentInfo, o.ProductCode, o.Cost, o.Price, o.Amount, p.ProductName, p.SortOrder "
        "FROM output o LEFT JOIN products p ON p.ProductCode = o.ProductCode WHERE o.PaymentInfo <> 0");
    for (const auto& r : rows.Rows) {
        const std::int32_t type = IntOf(r[0]), subtype = IntOf(r[1]);
        // Add makes the same test, but it is needed here as well: otherwise a product without a
        // counted sale would become an empty column.
        if (!data::IsSmartCardPaymentType(type) || subtype == 0)
            continue;
        addProduct(IntOf(r[2]), TextOf(r[6]), IntOf(r[7]));
        const Currency cost = MoneyOf(r[3]);
        // The discount is the rounded full price less what was paid: 10.5 litres at 50.00 make
        // 525.00, and with 500.00 paid the discount is 25.00.
        const Currency full = core::utils::RoundCurr(Currency::FromDouble(DoubleOf(r[4]) * DoubleOf(r[5])));
        subtypes_.Add({type, subtype, IntOf(r[2]), cost, full - cost, DoubleOf(r[5])});
    }
    bool shopRow = false;
    for (const TSubtypeSale& s : in.shopSubtypeSales) {
        if (!shopRow && data::IsSmartCardPaymentType(s.paymentType) && s.subtype != 0) {
            // All goods share one column under code 0, and the largest 32-bit sort order puts it
            // after the fuels.
            addProduct(0, "Товары", 2147483647);
            shopRow = true;
        }
        if (shopRow) {
            TSubtypeSale shop = s;
            shop.productCode = 0;
            // Goods have no common unit, so their quantity is removed and the shop's cells stay
            // blank there.
            shop.quantity.reset();
            subtypes_.Add(shop, true);
        }
    }
    // Runs after both kinds of sales were added, as the list of subtypes is read from the finished
    // cells.
    for (std::int32_t code : subtypes_.Subtypes())
        subtypes.rows.push_back({Variant(code), Variant(in.subtypeName ? in.subtypeName(code) : std::string())});
    SortRows(products, {"SortOrder"});
    tables_["frdsPaymentSubtypes"] = std::move(subtypes);
    tables_["frdsPstProducts"] = std::move(products);
}

// Prepares three groups of tables: statement sales by client, cash sales with a discount, and
// discounts of every payment type. Each group comes as plain rows and as a full grid. The grids of
// all three share the columns built for the first group, so that one has to come first.
void TShiftReportData::PrepareListAndDiscounts(db::IDeskConnection& db, const TShiftReportInputs& in)
{
    // Statement output by client and product (goods as product 0).
    tables_["frdsListClients"] = TableOf(db.Query(
        "SELECT ClientCode, ClientName FROM clients WHERE EXISTS (SELECT 1 FROM acctrans WHERE acctrans.ClientCode = "
        "clients.ClientCode) ORDER BY ClientName COLLATE RU_NOCASE"));
    auto productOf = [&in](std::int32_t code) {
        return code == 0 ? std::string("Магазин") : Name(in.productName, code);
    };
    TReportTable cells{{"ClientCode", "ProductCode", "ProductName", "Litres", "Summ"}, {}};
    // A row exists for pairs that occur in acctrans; the grid built further down adds the missing
    // ones.
    for (const auto& r : db.Query("SELECT ClientCode, ProductCode, SUM(Amount), SUM(Cost) FROM acctrans GROUP BY "
                                  "ClientCode, ProductCode ORDER BY ClientCode, ProductCode")
                             .Rows)
        cells.rows.push_back({r[0], Variant(IntOf(r[1])), Variant(productOf(IntOf(r[1]))), Variant(DoubleOf(r[2])),
                              Variant(DoubleOf(r[3]))});
    tables_["frdsListClientRows"] = std::move(cells);
    TReportTable totals{{"ProductCode", "ProductName", "Litres", "Summ"}, {}};
    for (const auto& r :
         db.Query("SELECT ProductCode, SUM(Amount), SUM(Cost) FROM acctrans GROUP BY ProductCode ORDER BY ProductCode")
             .Rows)
        totals.rows.push_back(
            {Variant(IntOf(r[0])), Variant(productOf(IntOf(r[0]))), Variant(DoubleOf(r[1])), Variant(DoubleOf(r[2]))});
    tables_["frdsListTotals"] = std::move(totals);

    // The same as a cross table: its columns are the shift's products and
    // the shop when a client took goods; a cell for every client and
    // column, empty where the client took none of it.
    TReportTable columns{{"ProductCode", "ProductName"}, {}};
    // The shift's products are the columns even when no client took them, in the same order as in
    // the product table.
    for (const auto& r : db.Query("SELECT ps.ProductCode FROM prodstat ps LEFT JOIN products p ON p.ProductCode = "
                                  "ps.ProductCode ORDER BY p.SortOrder, ps.ProductCode")
                             .Rows)
        columns.rows.push_back({Variant(IntOf(r[0])), Variant(productOf(IntOf(r[0])))});
    // The shop's column is added when some statement sale has product 0.
    if (!db.Query("SELECT ProductCode FROM acctrans WHERE ProductCode = 0").Rows.empty())
        columns.rows.push_back({Variant(0), Variant(productOf(0))});
    std::map<std::pair<std::int32_t, std::int32_t>, std::pair<double, double>> taken;
    std::map<std::int32_t, std::pair<double, double>> byColumn;
    // Reads back the rows stored above, where positions 3 and 4 are litres and sum, so grid and
    // list rest on the same figures.
    for (const auto& r : tables_["frdsListClientRows"].rows) {
        const std::int32_t client = IntOf(r[0]), product = IntOf(r[1]);
        taken[{client, product}] = {DoubleOf(r[3]), DoubleOf(r[4])};
        byColumn[product].first += DoubleOf(r[3]);
        byColumn[product].second += DoubleOf(r[4]);
    }
    TReportTable crossCells{{"ClientCode", "ProductCode", "Litres", "Summ"}, {}};
    for (const auto& client : tables_["frdsListClients"].rows)
        for (const auto& column : columns.rows) {
            // Every client meets every column here: 3 clients and 4 columns give 12 rows. A pair
            // without sales gets nulls and prints empty.
            const auto it = taken.find({IntOf(client[0]), IntOf(column[0])});
            crossCells.rows.push_back({Variant(IntOf(client[0])), column[0],
                                       it == taken.end() ? Variant::Null() : Variant(it->second.first),
                                       it == taken.end() ? Variant::Null() : Variant(it->second.second)});
        }
    TReportTable columnTotals{{"ProductCode", "Litres", "Summ"}, {}};
    for (const auto& column : columns.rows) {
        const auto it = byColumn.find(IntOf(column[0]));
        columnTotals.rows.push_back({column[0], it == byColumn.end() ? Variant::Null() : Variant(it->second.first),
                                     it == byColumn.end() ? Variant::Null() : Variant(it->second.second)});
    }
    // Stored before the discount parts below, which take their columns from this table.
    tables_["frdsListColumns"] = std::move(columns);
    tables_["frdsListCells"] = std::move(crossCells);
    tables_["frdsListColumnTotals"] = std::move(columnTotals);

    // Cash sales with a discount: per discount and product, and the
    // product's whole cash sales (also those without a discount).
    TReportTable discounts{{"DiscountType", "DiscountValueX1000", "DiscountName"}, {}};
    // A discount kind is listed when a sale gave away more than 1 in money, which keeps mere
    // rounding differences out. The value times 1000 as a whole number makes an exact key, so 2.5
    // becomes 2500.
    const db::TDeskRows kinds = db.Query(
        "SELECT DISTINCT DiscountType, CAST(DiscountValue * 1000 AS INTEGER) FROM output WHERE (PaymentType = -3 OR "
        "PaymentType = -2) AND ((Amount * Price - Cost) > 1) ORDER BY 1, 2");
    // The key is divided back for the name: 2500 becomes 2.5 again.
    for (const auto& r : kinds.Rows) {
        const std::int32_t type = IntOf(r[0]), x1000 = IntOf(r[1]);
        discounts.rows.push_back({Variant(type), Variant(x1000),
                                  Variant(data::DiscountDisplayString(static_cast<std::uint8_t>(type), x1000 / 1000.0))});
    }
    tables_["frdsCashDiscounts"] = std::move(discounts);
    TReportTable cashCells{{"DiscountType", "DiscountValueX1000", "ProductName", "Litres", "Summ", "Discount"}, {}};
    // Unlike the list of kinds, these sums have no lower limit on the discount, so a group that is
    // not in frdsCashDiscounts can appear here.
    for (const auto& r : db.Query("SELECT DiscountType, CAST(DiscountValue * 1000 AS INTEGER), ProductCode, SUM(Amount), "
                                  "SUM(Cost), SUM(Amount * Price) - SUM(Cost) FROM output WHERE PaymentType IN (-2, -3) "
                                  "GROUP BY 1, 2, 3 ORDER BY 1, 2, 3")
                             .Rows)
        cashCells.rows.push_back({Variant(IntOf(r[0])), Variant(IntOf(r[1])), Variant(Name(in.productName, IntOf(r[2]))),
                                  Variant(DoubleOf(r[3])), Variant(DoubleOf(r[4])), Variant(DoubleOf(r[5]))});
    tables_["frdsCashDiscountCells"] = std::move(cashCells);
    TReportTable cashTotals{{"ProductName", "Summ", "Discount"}, {}};
    // Sums over all cash sales of a product, with or without a discount.
    for (const auto& r : db.Query("SELECT ProductCode, SUM(Cost), SUM(Amount * Price) - SUM(Cost) FROM output WHERE "
                                  "PaymentType IN (-2, -3) GROUP BY ProductCode ORDER BY ProductCode")
                             .Rows)
        cashTotals.rows.push_back(
            {Variant(Name(in.productName, IntOf(r[0]))), Variant(DoubleOf(r[1])), Variant(DoubleOf(r[2]))});
    tables_["frdsCashDiscountTotals"] = std::move(cashTotals);

    // The same as a cross table over the columns of the statement report
    // (the shift's products, the shop when a client took goods).
    {
        // The key is discount type, value times 1000 and product, made by the same SQL expression
        // as the kinds above, so the numbers agree exactly.
        std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::array<double, 3>> cellOf;
        for (const auto& r : db.Query("SELECT DiscountType, CAST(DiscountValue * 1000 AS INTEGER), ProductCode, "
                                      "SUM(Amount), SUM(Cost), SUM(Amount * Price) - SUM(Cost) FROM output WHERE "
                                      "PaymentType IN (-2, -3) GROUP BY 1, 2, 3")
                                 .Rows)
            cellOf[{IntOf(r[0]), IntOf(r[1]), IntOf(r[2])}] = {DoubleOf(r[3]), DoubleOf(r[4]), DoubleOf(r[5])};
        std::map<std::int32_t, std::array<double, 2>> columnOf;
        for (const auto& r : db.Query("SELECT ProductCode, SUM(Cost), SUM(Amount * Price) - SUM(Cost) FROM output "
                                      "WHERE PaymentType IN (-2, -3) GROUP BY ProductCode")
                                 .Rows)
            columnOf[IntOf(r[0])] = {DoubleOf(r[1]), DoubleOf(r[2])};
        // The reference stays valid while further tables are stored, as a map does not move its
        // elements when it grows.
        const TReportTable& columns = tables_["frdsListColumns"];
        TReportTable cross{{"DiscountType", "DiscountValueX1000", "ProductCode", "Litres", "Summ", "Discount"}, {}};
        for (const auto& d : tables_["frdsCashDiscounts"].rows)
            for (const auto& column : columns.rows) {
                const auto it = cellOf.find({IntOf(d[0]), IntOf(d[1]), IntOf(column[0])});
                // The product was not sold for cash with this discount, so the grid still gets its
                // row, with nulls that print empty.
                if (it == cellOf.end()) {
                    cross.rows.push_back({d[0], d[1], column[0], Variant::Null(), Variant::Null(), Variant::Null()});
                    continue;
                }
                cross.rows.push_back({d[0], d[1], column[0], Variant(it->second[0]), Variant(it->second[1]),
                                      Variant(it->second[2])});
            }
        TReportTable totalsByColumn{{"ProductCode", "Summ", "Discount"}, {}};
        for (const auto& column : columns.rows) {
            const auto it = columnOf.find(IntOf(column[0]));
            totalsByColumn.rows.push_back({column[0], it == columnOf.end() ? Variant::Null() : Variant(it->second[0]),
                                           it == columnOf.end() ? Variant::Null() : Variant(it->second[1])});
        }
        tables_["frdsCashDiscountCross"] = std::move(cross);
        tables_["frdsCashDiscountColumnTotals"] = std::move(totalsByColumn);
    }

    // Sales with a discount of every payment type: the payment types, their
    // discounts, and per discount the sales whose value lies within 0.009.
    TReportTable types{{"PaymentType", "PaymentName", "HasDiscounts"}, {}};
    TReportTable allDiscounts{{"PaymentType", "DiscountType", "DiscountValue", "DiscountName"}, {}};
    TReportTable allCells{{"PaymentType", "DiscountType", "DiscountValue", "ProductName", "Litres", "Summ", "Discount"},
                          {}};
    TReportTable allTotals{{"PaymentType", "ProductName", "Summ", "Discount"}, {}};
    // The cross table's cells and sums under the statement report's columns.
    const TReportTable& crossColumns = tables_["frdsListColumns"];
    TReportTable allCross{{"PaymentType", "DiscountType", "DiscountValue", "ProductCode", "Litres", "Summ", "Discount"},
                          {}};
    TReportTable allColumnTotals{{"PaymentType", "ProductCode", "Summ", "Discount"}, {}};
    // Payment types come from the sales themselves; for each one the discounts, their cells and
    // the column sums are collected in turn.
    for (const auto& t : db.Query("SELECT PaymentType FROM output GROUP BY PaymentType").Rows) {
        const Variant type = t[0];
        // Remembering the count before the inner loop shows afterwards whether this payment type
        // added a discount.
        const std::size_t before = allDiscounts.rows.size();
        for (const auto& d : db.Query("SELECT DiscountType, DiscountValue FROM output WHERE PaymentType = ? AND "
                                      "Price * Amount - Cost > 1 GROUP BY DiscountType, DiscountValue",
                                      {type})
                                 .Rows) {
            const double value = DoubleOf(d[1]);
            allDiscounts.rows.push_back(
                {type, Variant(IntOf(d[0])), Variant(value),
                 Variant(data::DiscountDisplayString(static_cast<std::uint8_t>(IntOf(d[0])), value))});
            // Started anew for each discount, so a product of the previous one cannot leak into
            // this one's grid rows.
            std::map<std::int32_t, std::array<double, 3>> byProduct;
            // Stored discount values are floating numbers, so a sale belongs to a value when it
            // lies within 0.009 of it: for 5.0 from 4.991 to 5.009.
            for (const auto& c : db.Query("SELECT ProductCode, SUM(Amount), SUM(Cost), SUM(Price * Amount - Cost) FROM "
                                          "output WHERE PaymentType = ? AND DiscountType = ? AND DiscountValue BETWEEN ? "
                                          "AND ? GROUP BY ProductCode ORDER BY ProductCode",
                                          {type, d[0], Variant(value - 0.009), Variant(value + 0.009)})
                                     .Rows) {
                allCells.rows.push_back({type, Variant(IntOf(d[0])), Variant(value),
                                         Variant(Name(in.productName, IntOf(c[0]))), Variant(DoubleOf(c[1])),
                                         Variant(DoubleOf(c[2])), Variant(DoubleOf(c[3]))});
                byProduct[IntOf(c[0])] = {DoubleOf(c[1]), DoubleOf(c[2]), DoubleOf(c[3])};
            }
            for (const auto& column : crossColumns.rows) {
                const auto it = byProduct.find(IntOf(column[0]));
                // Gives one figure of the product's cell, or null when the product had no sale at
                // this discount.
                const auto v = [&](std::size_t i) { return it == byProduct.end() ? Variant::Null() : Variant(it->second[i]); };
                allCross.rows.push_back({type, Variant(IntOf(d[0])), Variant(value), column[0], v(0), v(1), v(2)});
            }
        }
        std::map<std::int32_t, std::array<double, 2>> totalOf;
        // The column sums take the sales whose own discount exceeds 1, the same limit that chose
        // the discounts above.
        for (const auto& c : db.Query("SELECT ProductCode, SUM(Cost), SUM(Amount * Price - Cost) FROM output WHERE "
                                      "PaymentType = ? AND (Amount * Price - Cost) > 1 GROUP BY ProductCode ORDER BY "
                                      "ProductCode",
                                      {type})
                                 .Rows) {
            allTotals.rows.push_back(
                {type, Variant(Name(in.productName, IntOf(c[0]))), Variant(DoubleOf(c[1])), Variant(DoubleOf(c[2]))});
            totalOf[IntOf(c[0])] = {DoubleOf(c[1]), DoubleOf(c[2])};
        }
        for (const auto& column : crossColumns.rows) {
            const auto it = totalOf.find(IntOf(column[0]));
            allColumnTotals.rows.push_back({type, column[0],
                                            it == totalOf.end() ? Variant::Null() : Variant(it->second[0]),
                                            it == totalOf.end() ? Variant::Null() : Variant(it->second[1])});
        }
        // Added after the inner loop, when it is known whether the type has discounts; types
        // without one are listed too, with the flag false.
        types.rows.push_back({type, Variant(Name(in.paymentTypeName, IntOf(type))),
                              Variant(allDiscounts.rows.size() > before)});
    }
    tables_["frdsAllDiscountTypes"] = std::move(types);
    tables_["frdsAllDiscounts"] = std::move(allDiscounts);
    tables_["frdsAllDiscountCells"] = std::move(allCells);
    tables_["frdsAllDiscountTotals"] = std::move(allTotals);
    tables_["frdsAllDiscountCross"] = std::move(allCross);
    tables_["frdsAllDiscountColumnTotals"] = std::move(allColumnTotals);
}

// Gives one cell of the subtype cross table by the figure's name. A missing cell, an unknown name
// and an unset quantity all give null, which keeps them apart from a real zero.
rtl::Variant TShiftReportData::SubtypeValue(const std::string& name, std::int32_t subtype,
                                            std::int32_t productCode) const
{
    const TSubtypeCell* cell = subtypes_.Find(subtype, productCode);
    if (!cell)
        return Variant::Null();
    if (rtl::text::SameText(name, "SptQty"))
        return cell->quantity ? Variant(*cell->quantity) : Variant::Null();
    if (rtl::text::SameText(name, "SptAmount"))
        return MoneyValue(cell->amount);
    if (rtl::text::SameText(name, "SptDiscountAmount"))
        return MoneyValue(cell->discount);
    return Variant::Null();
}

// Adds up one product's column over all subtypes, following the same names as SubtypeValue. The
// name is checked before the loop, so an unknown one costs no pass over the cells.
rtl::Variant TShiftReportData::SubtypeColumnTotal(const std::string& name, std::int32_t productCode) const
{
    const bool qty = rtl::text::SameText(name, "SptQty");
    const bool discount = rtl::text::SameText(name, "SptDiscountAmount");
    if (!qty && !discount && !rtl::text::SameText(name, "SptAmount"))
        return Variant::Null();
    // Tells a column without cells, which gives null, from one whose sums come to zero, which
    // prints 0.
    bool any = false;
    // Stays unset when no cell of the column has a quantity, as in the goods column, so the total
    // is blank there as well.
    std::optional<double> quantity;
    Currency money;
    for (const auto& [key, cell] : subtypes_.Cells()) {
        if (key.second != productCode)
            continue;
        any = true;
        if (cell.quantity)
            quantity = quantity.value_or(0) + *cell.quantity;
        money += discount ? cell.discount : cell.amount;
    }
    if (!any)
        return Variant::Null();
    if (qty)
        return quantity ? Variant(*quantity) : Variant::Null();
    return MoneyValue(money);
}

// Prepares the loading point's registers: completed wholesale orders with their sums by product,
// then supplies and transfers in one list with a summary by product. PrepareStatistics must have
// run, since the tank step near the end works on its tables.
void TShiftReportData::PrepareDepot(db::IDeskConnection& db, const TShiftReportInputs& in)
{
    // Orders of a client since deleted stay in the register, without a
    // name, rather than vanish from it.
    TReportTable orders = TableOf(db.Query(
        "SELECT FuelWholesales.*, Clients.ClientName AS ClientName FROM FuelWholesales "
        "LEFT JOIN Clients ON Clients.ClientCode = FuelWholesales.ClientCode "
        "WHERE (Status = 8) AND (Archived IS NULL OR Archived = 0) ORDER BY CompletedAt"));
    const int idField = orders.Field("ID");
    std::map<std::int32_t, std::pair<double, double>> loaded;  // by product: volume, qty of the listed orders
    std::set<std::int32_t> listed;
    // Each order's details are read one order at a time and summed twice: by order and product for
    // FwsValue, and by product alone for the column totals.
    for (const auto& r : orders.rows) {
        const std::int32_t id = IntOf(r[static_cast<std::size_t>(idField)]);
        for (const auto& d : db.Query("SELECT ProductCode, Volume, Qty FROM FuelWholesaleDetails WHERE "
                                      "FuelWholesaleID = ?",
                                      {Variant(id)})
                                 .Rows) {
            const std::int32_t product = IntOf(d[0]);
            TFwsProductSums& sums = fwsSums_[{id, product}];
            // An optional sum starts with the first stored figure, so an order without volumes
            // shows a blank while one whose volumes are zero shows 0.
            if (!d[1].IsNull())
                sums.volume = sums.volume.value_or(0) + DoubleOf(d[1]);
            if (!d[2].IsNull())
                sums.qty = sums.qty.value_or(0) + DoubleOf(d[2]);
            auto& total = loaded[product];
            total.first += DoubleOf(d[1]);
            total.second += DoubleOf(d[2]);
            // A product is a column once a section loaded a litre of it.
            if (DoubleOf(d[1]) >= 1)
                listed.insert(product);
        }
    }
    TReportTable products{{"ProductCode", "ProductName", "TotalVolume", "TotalQty"}, {}};
    // Products whose details each stayed under one litre have sums in loaded but get no column.
    for (const std::int32_t product : listed)
        products.rows.push_back({Variant(product), Variant(Name(in.productName, product)),
                                 Variant(loaded[product].first), Variant(loaded[product].second)});
    SortRows(products, {"ProductCode"});
    tables_["frdsFwsList"] = std::move(orders);
    tables_["frdsFwsProducts"] = std::move(products);

    TReportTable supply{{"CargoSenderName", "ClientName", "TcOrTruckNum", "TcTypeName", "ProductName",
                         "DocFillingLevel", "DocDensity", "DocVolume", "DocQty", "FillingLevel", "Density", "Volume",
                         "FactQty", "Disbalance"},
                        {}};
    TReportTable summary{{"ProductCode", "ProductName", "DocVolume", "DocQty", "Volume", "FactQty", "Disbalance"}, {}};
    // Answers an empty text for a missing code as well as for a client no longer there.
    auto clientName = [&db](const Variant& code) {
        if (code.IsNull() || code.IsEmpty())
            return std::string();
        const db::TDeskRows r = db.Query("SELECT ClientName FROM Clients WHERE ClientCode = ?", {code});
        return r.Rows.empty() ? std::string() : TextOf(r.Rows[0][0]);
    };
    // Adds a supply row to its product's summary row, creating the row with zeros at the product's
    // first appearance.
    auto addSummary = [&summary, &in](std::int32_t product, double docVolume, double docQty, double volume,
                                      double factQty) {
        auto it = std::find_if(summary.rows.begin(), summary.rows.end(),
                               [product](const auto& r) { return IntOf(r[0]) == product; });
        if (it == summary.rows.end()) {
            summary.rows.push_back({Variant(product), Variant(Name(in.productName, product)), Variant(0.0),
                                    Variant(0.0), Variant(0.0), Variant(0.0), Variant(0.0)});
            // push_back may move the rows to new memory, so the iterator has to be taken again
            // from the table.
            it = summary.rows.end() - 1;
        }
        auto add = [&it](std::size_t i, double v) { (*it)[i] = Variant(DoubleOf((*it)[i]) + v); };
        // Positions 2 to 5 are running sums. The difference after them is worked out anew from the
        // sums: 1000 by the documents and 990 received give -10.
        add(2, docVolume);
        add(3, docQty);
        add(4, volume);
        add(5, factQty);
        (*it)[6] = Variant(DoubleOf((*it)[5]) - DoubleOf((*it)[3]));
    };
    // The join drops details without a supply header, and the condition keeps supplies of type 1
    // alone.
    for (const auto& r : db.Query("SELECT fs.CargoSenderCode, fs.ClientCode, fsd.SourceInfoCode, fsd.TcTypeID, "
                                  "fsd.ProductCode, fsd.DocFillingLevel, fsd.DocDensity, fsd.DocVolume, fsd.DocQty, "
                                  "fsd.FillingLevel, fsd.Density, fsd.Volume, fsd.FactQty FROM FuelSupplyDetails fsd "
                                  "JOIN FuelSupplies fs ON fsd.SupplyID = fs.ID "
                                  "WHERE fs.SupplyType IS NOT NULL AND fs.SupplyType = 1 ORDER BY fs.ID, fsd.SourceInfoCode")
                             .Rows) {
        const std::int32_t product = IntOf(r[4]);
        // The type name stays empty when the detail has no type or the caller gave no look-up.
        std::string tcType;
        if (!r[3].IsNull() && in.tankCarTypeName)
            tcType = in.tankCarTypeName(IntOf(r[3]));
        supply.rows.push_back({Variant(clientName(r[0])), Variant(clientName(r[1])), Variant(IntOf(r[2])),
                               Variant(tcType), Variant(Name(in.productName, product)), Variant(IntOf(r[5])),
                               Variant(DoubleOf(r[6])), Variant(DoubleOf(r[7])), Variant(DoubleOf(r[8])),
                               Variant(IntOf(r[9])), Variant(DoubleOf(r[10])), Variant(DoubleOf(r[11])),
                               Variant(DoubleOf(r[12])), Variant(DoubleOf(r[12]) - DoubleOf(r[8]))});
        addSummary(product, DoubleOf(r[7]), DoubleOf(r[8]), DoubleOf(r[11]), DoubleOf(r[12]));
    }
    // Fuel moved from one owner to another at the depot: received as loaded.
    for (const auto& r : db.Query("SELECT fws.ProviderCode, fws.TransferredFromCode, fws.TruckID, fws.TrailerID, "
                                  "fwsd.SectionID, fwsd.ProductCode, fwsd.Density, fwsd.Volume, fwsd.Qty "
                                  "FROM FuelWholesaleDetails fwsd JOIN FuelWholesales fws ON fwsd.FuelWholesaleID = "
                                  "fws.ID WHERE fws.TransferredFromCode IS NOT NULL AND fwsd.Qty IS NOT NULL "
                                  "ORDER BY fws.ID, fwsd.SectionID")
                             .Rows) {
        // Section numbers from 100 up belong to the trailer: section 102 takes the trailer's
        // plate, section 3 the truck's.
        const bool trailer = IntOf(r[4]) >= 100;
        const Variant car = trailer ? r[3] : r[2];
        std::string carNumber;
        if (!car.IsNull()) {
            const db::TDeskRows t = db.Query("SELECT CarNumber FROM TankTrucks WHERE Code = ?", {car});
            if (!t.Rows.empty())
                carNumber = TextOf(t.Rows[0][0]);
        }
        const std::int32_t product = IntOf(r[5]);
        const double density = DoubleOf(r[6]), volume = DoubleOf(r[7]), qty = DoubleOf(r[8]);
        // A transfer has no measured figures of its own, so the same density, volume and quantity
        // fill both the document and the actual columns. Filling levels are unknown and stay null.
        supply.rows.push_back({Variant(clientName(r[0])), Variant(clientName(r[1])), Variant(carNumber),
                               Variant(std::string()), Variant(Name(in.productName, product)), Variant::Null(),
                               Variant(density), Variant(volume), Variant(qty), Variant::Null(), Variant(density),
                               Variant(volume), Variant(qty), Variant(qty - qty)});
        // Document and actual sums grow by the same amounts, so a transfer leaves the summary's
        // difference unchanged.
        addSummary(product, volume, qty, volume, qty);
    }
    tables_["frdsPsdSupply"] = std::move(supply);
    PrepareDepotTanks();
    tables_["frdsPsdSupplySummary"] = std::move(summary);
}

void TShiftReportData::AddFirstPumps()
{
    // Each tank's row carries its first pump; the pump rows under it show
    // the others.
    TReportTable& tanks = tables_["frdsTankStat"];
    // Both references point into tables_ at once; the pump rows are read while the tank rows are
    // extended.
    const TReportTable& pumps = tables_["frdsPumpStat"];
    // Pairs of the new tank field and the pump field it copies. One list drives both names and
    // values, so they cannot fall out of step.
    static constexpr const char* kFields[][2] = {
        {"FirstPumpNo", "PumpNo"},
        {"FirstSideNumber", "SideNumber"},
        {"FirstInitialCounter", "InitialCounter"},
        {"FirstFinalCounter", "FinalCounter"},
        {"FirstOutputByCounter", "OutputByCounter"},
        {"FirstMeasurerOutput", "MeasurerOutput"},
        {"FirstRelativeError", "RelativeError"},
    };
    for (const auto& f : kFields)
        tanks.fields.push_back(f[0]);
    const int tankNo = tanks.Field("TankNo");
    for (auto& r : tanks.rows) {
        // Starts as nulls, so a tank without pumps still gets a value for each added field and its
        // row keeps the right length.
        std::vector<Variant> first(std::size(kFields), Variant::Null());
        for (std::size_t i = 0; i < pumps.rows.size(); ++i) {
            // A pump without a tank number reads as -1 here, so it does not get attached to a tank
            // numbered 0.
            if (IntOf(pumps.At(i, "TankNo"), -1) != IntOf(r[static_cast<std::size_t>(tankNo)]))
                continue;
            for (std::size_t k = 0; k < std::size(kFields); ++k)
                first[k] = pumps.At(i, kFields[k][1]);
            // The pump rows are ordered by pump number, so the first match is the tank's lowest
            // numbered pump.
            break;
        }
        r.insert(r.end(), first.begin(), first.end());
    }
}

// Extends the product table with four remainders summed over the tanks holding the product. Two
// tanks of product 2 with 400 and 600 left give it 1000.
void TShiftReportData::PrepareDepotTanks()
{
    const TReportTable& tanks = tables_["frdsTankStat"];
    // The products' remainders summed over their tanks.
    TReportTable& products = tables_["frdsProdStat"];
    for (const char* f : {"BookRemainder", "FinalBookWeight", "FinalRemainder", "FinalWeight"})
        products.fields.push_back(f);
    for (auto& p : products.rows) {
        // The sums start at zero and are not optional, so a product without a tank shows 0 instead
        // of a blank.
        std::array<double, 4> sums{};
        for (std::size_t i = 0; i < tanks.rows.size(); ++i) {
            // The product table may hold the shop under code 0. Reading a tank without a product
            // as -1 keeps its fuel from being added to that row.
            if (IntOf(tanks.At(i, "ProductCode"), -1) != IntOf(p[0]))
                continue;
            sums[0] += DoubleOf(tanks.At(i, "FinalBookRemainder"));
            sums[1] += DoubleOf(tanks.At(i, "FinalBookWeight"));
            sums[2] += DoubleOf(tanks.At(i, "FinalRemainder"));
            sums[3] += DoubleOf(tanks.At(i, "FinalRemainderMass"));
        }
        for (double v : sums)
            p.push_back(Variant(v));
    }
}

// Lists the cash collections in order of time with the workstation's name, and splits the sum into
// a bank and a firm column.
void TShiftReportData::PrepareCollections(db::IDeskConnection& db, const TShiftReportInputs& in)
{
    std::map<std::int32_t, std::string> computers;
    for (const auto& r : db.Query("SELECT WSID, ComputerName FROM wkst").Rows)
        computers[IntOf(r[0])] = TextOf(r[1]);
    // A working copy, because the inputs are constant and the events have to be sorted.
    std::vector<TCollectionEvent> events = in.collections;
    // Sorts by the lesser key first. The second sort, by time, is stable and so leaves events of
    // the same moment in workstation order; swapping the two would make the workstation the main
    // key.
    std::stable_sort(events.begin(), events.end(),
                     [](const TCollectionEvent& a, const TCollectionEvent& b) { return a.wsid < b.wsid; });
    std::stable_sort(events.begin(), events.end(), [](const TCollectionEvent& a, const TCollectionEvent& b) {
        return a.moment.Value() < b.moment.Value();
    });
    TReportTable t{{"wsid", "moment", "isInternal", "sum", "bankSum", "firmSum", "wsName"}, {}};
    for (const TCollectionEvent& e : events) {
        const auto it = computers.find(e.wsid);
        // An internal collection goes to the firm and any other to the bank: an internal 500 gives
        // a bank sum of 0 and a firm sum of 500. Zeros rather than nulls let both columns be added
        // up.
        t.rows.push_back({Variant(e.wsid), Variant(e.moment), Variant(e.isInternal), Variant(e.sum),
                          Variant(e.isInternal ? Currency() : e.sum), Variant(e.isInternal ? e.sum : Currency()),
                          Variant(CollectionWorkstationName(e.wsid, it == computers.end() ? std::string()
                                                                                          : it->second))});
    }
    tables_["frdsCollections"] = std::move(t);
}

// Gives the volume or quantity of one product in one wholesale order. A pair that was not loaded,
// an unknown name and an unset sum all give null.
rtl::Variant TShiftReportData::FwsValue(const std::string& name, std::int32_t orderId, std::int32_t productCode) const
{
    const auto it = fwsSums_.find({orderId, productCode});
    if (it == fwsSums_.end())
        return Variant::Null();
    // The last branch is a temporary, so the whole choice yields a copy, and binding it to a const
    // reference keeps that copy alive to the end of the function.
    const std::optional<double>& v =
        rtl::text::SameText(name, "CurFwsVolume") ? it->second.volume
        : rtl::text::SameText(name, "CurFwsQty")  ? it->second.qty
                                                   : std::optional<double>();
    return v ? Variant(*v) : Variant::Null();
}

// Publishes every prepared table under its name. Tables with boolean texts get the class that
// prints them, and the products of the realization cross table are held back until the loop is
// done.
void TShiftReportData::Register(report::TReportDataSources& sources) const
{
    std::shared_ptr<report::IReportData> types;
    for (const auto& [name, t] : tables_) {
        std::shared_ptr<report::TRowsReportData> source =
            t.booleanTexts.empty() ? std::make_shared<report::TRowsReportData>(t.fields, t.rows)
                                   : std::make_shared<TBooleanTextsData>(t);
        // Keeps hold of the very object that is registered, because the cross table's cells must
        // follow the report's own movement through the payment types.
        if (name == "frdsRlzTypes")
            types = source;
        if (name != "frdsProdStatWithRlz")
            sources.Register(name, source);
    }
    // Built after the loop, since it needs the payment types' source whatever the order of the
    // names. Without either table nothing is registered under this name.
    if (const TReportTable* products = Table("frdsProdStatWithRlz"); products && types) {
        TRlzProductsData::TCells cells;
        for (const auto& [key, r] : realization_)
            cells[key] = {r.amount, r.cost, r.mass};
        sources.Register("frdsProdStatWithRlz", std::make_shared<TRlzProductsData>(*products, types, cells));
    }
}

void TShiftReportData::PrepareRealizationTotals(db::IDeskConnection& db)
{
    // Mass is what the layout with masses prints under each volume.
    TReportTable t{{"Name", "Amount", "Cost", "Mass"}, {}};
    // Runs a statement of up to three sums. A sum over no sales comes back as null and is turned
    // into 0, while a position the statement does not have stays null and prints empty.
    auto sums = [&db](const std::string& sql) {
        const db::TDeskRows r = db.Query(sql);
        std::array<Variant, 3> v{Variant::Null(), Variant::Null(), Variant::Null()};
        // The test for an empty result stands first, so Rows[0] is not touched when there is no
        // row.
        for (std::size_t i = 0; !r.Rows.empty() && i < r.Rows[0].size() && i < 3; ++i)
            v[i] = r.Rows[0][i].IsNull() ? Variant(0.0) : Variant(DoubleOf(r.Rows[0][i]));
        return v;
    };
    // Lines that have no mass leave out the last argument and print a blank there.
    auto add = [&t](const std::string& name, const Variant& amount, const Variant& cost,
                    const Variant& mass = Variant::Null()) { t.rows.push_back({Variant(name), amount, cost, mass}); };
    const auto cash = sums("SELECT SUM(Amount), SUM(Cost), SUM(Mass) FROM realization WHERE PaymentType < 1");
    add("Всего за нал, объем / сумма:", cash[0], cash[1], cash[2]);
    // Cashless types from 1 to 65535 and those above 131071. The outer brackets are needed because
    // further AND conditions are joined to this text; without them the OR would let sales slip
    // past those conditions.
    const char* discountedSales = "((PaymentType > 0 AND PaymentType < 65536) OR PaymentType > 131071)";
    // Counts a sale as discounted when the full price exceeds the paid sum by more than 0.01. The
    // third figure is the discount itself.
    const auto discounted = sums(std::string("SELECT SUM(Amount), SUM(Cost), SUM(Amount * Price - Cost) FROM output "
                                             "WHERE ") +
                                 discountedSales + " AND (Amount * Price - Cost > 0.01)");
    // The mass of the discounted sales counts from a tenth of a kopeck.
    const auto discountedMass = sums(std::string("SELECT SUM(Amount * COALESCE(Density, 0)) FROM output WHERE ") +
                                     discountedSales + " AND (Amount * Price - Cost > 0.001)");
    add("Всего по б/н со скидкой, объем / сумма:", discounted[0], discounted[1], discountedMass[0]);
    // The discount's sum stands in the cost column, with the amount left blank.
    add("Всего по б/н со скидкой, сумма скидки:", Variant::Null(), discounted[2]);
    const auto cashless = sums("SELECT SUM(Amount), SUM(Cost), SUM(Mass) FROM realization WHERE PaymentType > 0");
    add("Всего по б/н, объем / сумма:", cashless[0], cashless[1], cashless[2]);
    const auto all = sums("SELECT SUM(Amount), SUM(Cost), SUM(Mass) FROM realization");
    add("Всего по НП, объем / сумма:", all[0], all[1], all[2]);
    // Leaves out near-zero outputs and the types 65536 to 131072. The text ends inside its WHERE
    // part, so the cash, cashless and product conditions can be appended to it.
    const char* counted = "SELECT COUNT(*) FROM output WHERE Amount > 0.01 AND NOT (PaymentType BETWEEN 65536 AND 131072)";
    // The count is the statement's first figure and goes into the amount column.
    add("Кол-во заправок нал.:", sums(std::string(counted) + " AND PaymentType <= 0")[0], Variant::Null());
    add("Кол-во заправок безнал.:", sums(std::string(counted) + " AND PaymentType > 0")[0], Variant::Null());
    add("Кол-во заправок всего:", sums(counted)[0], Variant::Null());
    tables_["frdsRlzTotals"] = std::move(t);

    // The realization cross table's footer lines: per product (fields of
    // the product columns) and over every product (the one row of
    // frdsRlzOverall, the total column).
    struct TFooterPart {
        const char* sql;  // the sums' statement without its product condition
        std::vector<const char*> fields;
    };
    // These strings must be named variables that live to the end of the function, because the
    // parts below keep bare pointers to their text.
    const std::string discountSql = std::string("SELECT SUM(Amount), SUM(Cost), SUM(Amount * Price - Cost) FROM output "
                                                "WHERE ") +
                                    discountedSales + " AND (Amount * Price - Cost > 0.01)";
    const std::string discountMassSql =
        std::string("SELECT SUM(Amount * COALESCE(Density, 0)) FROM output WHERE ") + discountedSales +
        " AND (Amount * Price - Cost > 0.001)";
    const std::string cashCount = std::string(counted) + " AND PaymentType <= 0";
    const std::string cashlessCount = std::string(counted) + " AND PaymentType > 0";
    // A product condition is appended to each statement with AND, so each has to end in a WHERE
    // part; that is why the sum over everything says "WHERE 1 = 1". The field names follow the
    // order of the statement's columns, at most three to a part.
    const TFooterPart parts[] = {
        {"SELECT SUM(Amount), SUM(Cost), SUM(Mass) FROM realization WHERE PaymentType < 1",
         {"CashAmount", "CashCost", "CashMass"}},
        {discountSql.c_str(), {"DiscountedAmount", "DiscountedCost", "DiscountSum"}},
        {discountMassSql.c_str(), {"DiscountedMass"}},
        {"SELECT SUM(Amount), SUM(Cost), SUM(Mass) FROM realization WHERE PaymentType > 0",
         {"CashlessAmount", "CashlessCost", "CashlessMass"}},
        {"SELECT SUM(Amount), SUM(Cost), SUM(Mass) FROM realization WHERE 1 = 1", {"AllAmount", "AllCost", "AllMass"}},
        {cashCount.c_str(), {"CashFillings"}},
        {cashlessCount.c_str(), {"CashlessFillings"}},
        {counted, {"AllFillings"}},
    };
    // Starts with one empty row, which collects the figures over all products.
    TReportTable overall{{}, {{}}};
    // find is used so that a missing product table is not created by the look-up; then just the
    // overall row is filled.
    const auto products = tables_.find("frdsProdStatWithRlz");
    const int codeField = products == tables_.end() ? -1 : products->second.Field("ProductCode");
    for (const TFooterPart& part : parts) {
        const auto whole = sums(part.sql);
        for (std::size_t i = 0; i < part.fields.size(); ++i) {
            overall.fields.push_back(part.fields[i]);
            overall.rows[0].push_back(whole[i]);
        }
        if (codeField < 0)
            continue;
        for (const char* f : part.fields)
            products->second.fields.push_back(f);
        // Names were added to the fields above and the values follow here in the same order. One
        // statement runs for each part and product, so the eight parts make 80 statements for 10
        // products.
        for (auto& row : products->second.rows) {
            const auto v = sums(std::string(part.sql) + " AND ProductCode = " +
                                std::to_string(IntOf(row[static_cast<std::size_t>(codeField)])));
            for (std::size_t i = 0; i < part.fields.size(); ++i)
                row.push_back(v[i]);
        }
    }
    tables_["frdsRlzOverall"] = std::move(overall);
}

namespace {

// A missing argument reads as null; one that is given is evaluated in the caller's context, so
// errors of its expression go up to the report.
rtl::Variant ShiftFnArg(report::IReportFunctionContext& ctx, const std::vector<std::string>& args, std::size_t i)
{
    return i < args.size() ? ctx.Evaluate(args[i]) : Variant::Null();
}

// The formatting functions take an optional second argument: when it is true, a zero prints as an
// empty text. Left out, a zero is printed as a number.
bool ShiftFnEmptyForZero(report::IReportFunctionContext& ctx, const std::vector<std::string>& args)
{
    const Variant v = ShiftFnArg(ctx, args, 1);
    return !v.IsNull() && !v.IsEmpty() && rtl::VarToBool(v);
}

double ShiftFnNumber(const Variant& v)
{
    return v.IsNull() || v.IsEmpty() ? 0.0 : rtl::VarToDouble(v);
}

}  // namespace

// Joins the operators' short names with commas in the order of the identifiers. Zero, unknown and
// nameless operators are passed over before the comma is added, so no gaps appear between the
// names.
std::string ShiftOperatorNames(db::IDeskConnection& db, const std::vector<std::int32_t>& operatorIds)
{
    std::string text;
    for (const std::int32_t id : operatorIds) {
        if (id == 0)
            continue;
        const db::TDeskRows r = db.Query("SELECT OperatorName FROM Operators WHERE OperatorID = ?", {Variant(id)});
        if (r.Rows.empty() || r.Rows[0][0].IsNull() || r.Rows[0][0].IsEmpty())
            continue;
        if (!text.empty())
            text += ", ";
        text += core::ShortPersonName(rtl::VarToStr(r.Rows[0][0]));
    }
    return text;
}

// Sets the shift's heading, dates and operators from the workstation's Relay row. The variables
// are set even without such a row, as empty texts, so a layout that prints them does not meet an
// unknown name.
void SetRelayVariables(db::IDeskConnection& db, std::int32_t wsid, report::TReportEngine& engine)
{
    std::string operators;
    const db::TDeskRows relay = db.Query("SELECT * FROM Relay WHERE WSID = ?", {Variant(wsid)});
    std::string heading, start, end, startShort, date;
    if (!relay.Rows.empty()) {
        // Columns are found by name because the statement selects all of them; one that the table
        // lacks reads as null.
        auto field = [&relay](const char* name) -> Variant {
            for (std::size_t i = 0; i < relay.Columns.size(); ++i)
                if (rtl::text::SameText(relay.Columns[i], name))
                    return relay.Rows[0][i];
            return Variant::Null();
        };
        // This row did not pass through TableOf, so the stored date has to be converted here
        // before it can be formatted. A missing date gives nullopt and leaves its texts empty.
        auto stamp = [&field](const char* name) -> std::optional<rtl::TDateTime> {
            const Variant v = field(name);
            if (v.IsNull() || v.IsEmpty())
                return std::nullopt;
            return rtl::VarToDateTime(db::TDeskTable::FromStored(db::TFieldType::ftDateTime, v, name));
        };
        const Variant order = field("RelayOrder");
        const Variant running = field("InProgress");
        const bool inProgress = !running.IsNull() && !running.IsEmpty() && rtl::VarToBool(running);
        // A shift still in progress is headed as an interim report. A missing number prints as 0.
        heading = (inProgress ? "Промежуточный сменный отчет №" : "Сменный отчет №") +
                  std::to_string(order.IsNull() || order.IsEmpty() ? 0 : rtl::VarToInt(order));
        if (const auto s = stamp("StartTime")) {
            start = rtl::FormatDateTime("dd/mm/yyyy hh:nn", *s);
            startShort = rtl::FormatDateTime("dd/mm/yy hh:nn", *s);
            date = rtl::FormatDateTime("dd/mm/yy", *s);
        }
        if (const auto e = stamp("EndTime"))
            end = rtl::FormatDateTime("dd/mm/yyyy hh:nn", *e);
        // An empty place is passed as 0, which ShiftOperatorNames leaves out, so the three places
        // keep their order.
        std::vector<std::int32_t> ids;
        for (const char* name : {"FirstOpID", "SecondOpID", "ThirdOpID"}) {
            const Variant v = field(name);
            ids.push_back(v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v));
        }
        operators = ShiftOperatorNames(db, ids);
    }
    engine.SetVariable("OperatorName", Variant(operators));
    engine.SetVariable("ShiftHeading", Variant(heading));
    engine.SetVariable("ShiftStart", Variant(start));
    engine.SetVariable("ShiftEnd", Variant(end));
    engine.SetVariable("ShiftStartShort", Variant(startShort));
    engine.SetVariable("ShiftDate", Variant(date));
}

// Hands the program options to the layout as variables. The flags that decide which pages print
// are gathered into one record and judged by the page choice routine of the layout in use.
void SetLayoutVariables(report::TReportEngine& engine, const std::string& layout, bool hasWareGain)
{
    engine.SetVariable("ProdRetEnabled", Variant(core::EnableProductReturn()));
    engine.SetVariable("InputsHeading", Variant(core::EnableProductReturn() ? "Поступления/возвраты нефтепродуктов"
                                                                            : "Поступления нефтепродуктов"));
    TPageChoiceFacts facts;
    facts.internalShop = core::ShopSupport();
    facts.hasWareGain = hasWareGain;
    facts.wareGroupsInReport = core::WareGroupsInReport();
    facts.firstLevelGroupsShown = core::FirstLevelWareGroupsShown();
    facts.waresByVatShown = core::ShowWaresByNDSInReport();
    facts.ingredientsShown = core::IngredientsInReport();
    facts.noWareStore = core::DontControlWareRemainders();
    facts.noWareMovingReport = core::NoWareMovingReport();
    // The two detailed layouts share one routine, which is told whether masses are printed; any
    // other layout name takes the standard choice.
    const std::array<bool, 10> pages = rtl::text::SameText(layout, kBigRelayReport)
                                           ? DetailedPageChoice(facts, false)
                                       : rtl::text::SameText(layout, kBigRelayReportWithMass)
                                           ? DetailedPageChoice(facts, true)
                                           : StandardPageChoice(facts);
    // Array positions count from 0 and the variables from 1, so pages[0] becomes ShowPage1 and the
    // last one ShowPage10.
    for (std::size_t i = 0; i < pages.size(); ++i)
        engine.SetVariable("ShowPage" + std::to_string(i + 1), Variant(pages[i]));
}

// Adds formatting functions to this one engine. The handlers keep no reference to the report data;
// they work on their arguments alone, and a null number counts as 0.
void AddShiftReportFunctions(report::TReportEngine& engine)
{
    using TArgs = std::vector<std::string>;
    engine.AddFunction("LTRSTR", [](report::IReportFunctionContext& ctx, const TArgs& args) {
        const double v = ShiftFnNumber(ShiftFnArg(ctx, args, 0));
        // The second argument is evaluated for a zero alone; with another value its expression is
        // not run.
        if (v == 0 && ShiftFnEmptyForZero(ctx, args))
            return Variant(std::string());
        return Variant(rtl::FormatFloat("0.00", v));
    });
    engine.AddFunction("KGSTR", [](report::IReportFunctionContext& ctx, const TArgs& args) {
        // Prints at most two decimals and drops trailing zeros, where the litres above always show
        // two.
        return Variant(rtl::FormatFloat("0.##", ShiftFnNumber(ShiftFnArg(ctx, args, 0))));
    });
    // Makes the handler for both forms of money text, so that they differ in the currency sign and
    // share the treatment of zero.
    auto money = [](bool withSign) {
        return [withSign](report::IReportFunctionContext& ctx, const TArgs& args) {
            const double v = ShiftFnNumber(ShiftFnArg(ctx, args, 0));
            if (v == 0 && ShiftFnEmptyForZero(ctx, args))
                return Variant(std::string());
            return Variant(core::utils::CurrStr(rtl::Currency::FromDouble(v), withSign));
        };
    };
    // Two names for the same text without a sign, so layouts may use either.
    engine.AddFunction("CURRTOSTR", money(false));
    engine.AddFunction("CURRSTR", money(false));
    engine.AddFunction("MONEYSTR", money(true));
    engine.AddFunction("FORMATFLOAT", [](report::IReportFunctionContext& ctx, const TArgs& args) {
        // The pattern comes first and the number second. A missing pattern falls back to at most
        // two decimals.
        const Variant pattern = ShiftFnArg(ctx, args, 0);
        return Variant(rtl::FormatFloat(pattern.IsNull() ? std::string("0.##") : rtl::VarToStr(pattern),
                                        ShiftFnNumber(ShiftFnArg(ctx, args, 1))));
    });
    engine.AddFunction("QUOTIENT", [](report::IReportFunctionContext& ctx, const TArgs& args) {
        // The divisor is looked at first: zero or null gives null, which prints empty, and the
        // dividend is then not evaluated. 100 by 8 gives 12.5.
        const double divisor = ShiftFnNumber(ShiftFnArg(ctx, args, 1));
        if (divisor == 0)
            return Variant::Null();
        return Variant(ShiftFnNumber(ShiftFnArg(ctx, args, 0)) / divisor);
    });
}

}  // namespace station::reports
