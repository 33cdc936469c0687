/*
 * Reads the trade database for the period reports and for the ware motion, and turns its rows into
 * plain structures the callers work with. The report side works between two slices, the stock
 * snapshots of wslices: it looks slices up by moment, lists wares by group, and gives each ware's
 * balance either from the database procedure or from grouped statements that cover many wares in
 * one pass. The motion side gives a starting point before the period, then a cursor over rows
 * fetched by the caller's SQL, and names for the codes met there. Shared helpers read columns by
 * name and turn a missing value into zero or an empty text. What the database cannot tell, such as
 * whether a shift is open, is asked through optional hooks.
 */
#include "warehouse/stock/report_trade_sources.h"

#include <utility>

#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedb/trade_statements.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {

namespace {

using rtl::Variant;

// Both states of "no value" count as absent: NULL from the database, and the empty Variant that
// RowValue returns for an unknown column.
bool Present(const Variant& v) { return !v.IsNull() && !v.IsEmpty(); }

// The column is found without regard to case, so "GroupCode" finds a column reported as GROUPCODE.
// An unknown name or a row shorter than the column list gives an empty Variant, which the As...
// helpers below read as their default, so a misspelt name shows up as zeros and not as an error.
Variant RowValue(const db::TDeskRows& rows, const std::vector<Variant>& row, std::string_view name)
{
    for (std::size_t i = 0; i < rows.Columns.size() && i < row.size(); ++i)
        if (rtl::text::SameText(rows.Columns[i], name)) return row[i];
    return Variant();
}

// A SUM over no rows is NULL in SQL, so the totals below rely on this zero when nothing matched.
double AsDouble(const Variant& v) { return Present(v) ? rtl::VarToDouble(v) : 0.0; }
std::int32_t AsInt(const Variant& v, std::int32_t def = 0) { return Present(v) ? rtl::VarToInt(v) : def; }
std::string AsText(const Variant& v) { return Present(v) ? rtl::VarToStr(v) : std::string(); }

// Tables some trade databases lack (the contractors and clients come with
// the office's dictionaries): a name look-up in one reads as nothing found.
bool TableExists(data::tradedb::ITradeStatements& db, const char* table)
{
    // Firebird stores unquoted table names in upper case in its system tables, and this comparison
    // is case-sensitive, hence the Upper.
    return Present(
        db.SelectValue("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?", {Variant(rtl::text::Upper(table))}));
}

// The rows of a fully fetched record set, read by column name.
class TDeskRowsCursor final : public IMotionRows {
public:
    explicit TDeskRowsCursor(db::TDeskRows rows) : rows_(std::move(rows)) {}
    int RowCount() override { return static_cast<int>(rows_.Rows.size()); }
    bool Eof() override { return at_ >= rows_.Rows.size(); }
    // Moves without a bound check; Eof compares with >=, so extra calls past the last row do no
    // harm and Value then gives an empty Variant.
    void Next() override { ++at_; }
    Variant Value(std::string_view column) override
    {
        if (Eof()) return Variant();
        // The index is -1 for a column the set does not have; it is tested before the cast to
        // size_t, which would turn it into a huge position.
        const int index = IndexOf(column);
        const std::vector<Variant>& row = rows_.Rows[at_];
        return index < 0 || static_cast<std::size_t>(index) >= row.size() ? Variant()
                                                                          : row[static_cast<std::size_t>(index)];
    }

private:
    // The merge asks the same few names of every row: each is looked up
    // among the columns once.
    int IndexOf(std::string_view column)
    {
        // Names are compared exactly here but without case below, so the same column asked in two
        // spellings gets two entries with the same index.
        for (const auto& [name, index] : indexes_)
            if (name == column) return index;
        int found = -1;
        for (std::size_t i = 0; i < rows_.Columns.size(); ++i)
            if (rtl::text::SameText(rows_.Columns[i], column)) {
                found = static_cast<int>(i);
                break;
            }
        // A name that was not found is remembered too, as -1, so a missing column costs one scan
        // and not one per row.
        indexes_.emplace_back(std::string(column), found);
        return found;
    }

    db::TDeskRows rows_;
    std::size_t at_ = 0;
    std::vector<std::pair<std::string, int>> indexes_;
};

// Takes the first row as the starting point, so the query must already put the wanted row first.
// DocDate is converted without a test for NULL: both queries that feed this compare the date with
// "<", which a NULL date cannot pass. NULL quantities and prices become 0.
std::optional<TMotionStart> Start(const db::TDeskRows& rows)
{
    if (rows.Rows.empty()) return std::nullopt;
    const std::vector<Variant>& r = rows.Rows.front();
    return TMotionStart{rtl::VarToDateTime(RowValue(rows, r, "DocDate")), AsDouble(RowValue(rows, r, "Quantity")),
                        AsDouble(RowValue(rows, r, "SelfPrice")), AsDouble(RowValue(rows, r, "RetPrice"))};
}

}  // namespace

// ---- the period reports ----

std::optional<std::int32_t> TTradeReportMakerData::SliceAt(rtl::TDateTime moment)
{
    // Matches the moment exactly, with no tolerance: a slice made a second earlier is not found
    // and the result is nullopt.
    const Variant code = db_.SelectValue("SELECT code FROM wslices WHERE created_at = ?", {Variant(moment)});
    if (!Present(code)) return std::nullopt;
    return rtl::VarToInt(code);
}

std::int32_t TTradeReportMakerData::MakeWareSlice(rtl::TDateTime moment)
{
    // Without a hook nothing is created and the caller gets -3 in place of a slice code.
    // ProgramTradeSourceHooks does not assign this hook.
    return hooks_.makeWareSlice ? hooks_.makeWareSlice(moment) : -3;
}

std::int64_t TTradeReportMakerData::CountFlaggedItems(std::int32_t sliceCode, std::int32_t groupCode)
{
    // Parameters bind by their place in the text, so the group code, used in the FROM list, comes
    // before the slice code. An item whose Correct_In_Time is NULL is not counted, because NULL <>
    // 1 is not true.
    const Variant n = db_.SelectValue(
        "SELECT COUNT(si.Ware_Code) FROM Wslice_Items si, Get_Wares_Branch_Rems(?, 0, 1) gwb, wares w "
        "WHERE si.Slice_Code = ? AND si.Ware_Code = w.Code AND w.Groupcode = gwb.Groupcode "
        "AND si.Correct_In_Time <> 1",
        {Variant(groupCode), Variant(sliceCode)});
    return Present(n) ? rtl::VarToInt64(n) : 0;
}

std::vector<TBalanceWare> TTradeReportMakerData::BalanceWares(std::int32_t groupCode, bool byVat, bool byGroupPath)
{
    std::string sql =
        "SELECT w.Code AS WareCode, w.Name AS WareName, COALESCE(w.NDS, 0) AS NDS, COALESCE(w.IsService, 0) AS "
        "IsService, w.Groupcode, gwb.GroupPath AS GroupName FROM Wares w "
        "INNER JOIN Get_Wares_Branch_Rems(?, 0, 1) gwb ON w.GroupCode = gwb.groupCode";
    // IsService is the outermost key and the name the innermost in each variant; with both flags
    // set, the VAT rate comes before the group path. A caller that breaks the list into sections
    // by these values needs this nesting, or a section would appear more than once.
    if (byVat && byGroupPath)
        sql += " ORDER BY w.IsService, w.NDS, gwb.GroupPath, w.name";
    else if (byGroupPath)
        sql += " ORDER BY w.IsService, gwb.GroupPath, w.name";
    else if (byVat)
        sql += " ORDER BY w.IsService, w.NDS, w.name";
    else
        sql += " ORDER BY w.IsService, w.name";
    const db::TDeskRows rows = db_.OpenRecordSet(sql, {Variant(groupCode)});
    std::vector<TBalanceWare> wares;
    for (const auto& r : rows.Rows)
        wares.push_back({AsInt(RowValue(rows, r, "WareCode")), AsText(RowValue(rows, r, "WareName")),
                         AsDouble(RowValue(rows, r, "NDS")), AsInt(RowValue(rows, r, "GroupCode")),
                         AsText(RowValue(rows, r, "GroupName")), AsInt(RowValue(rows, r, "IsService"))});
    return wares;
}

std::optional<TWareBalance> TTradeReportMakerData::BalanceOfWare(std::int32_t wareCode, bool byRetPrice,
                                                                 std::int32_t startSlice, std::int32_t endSlice,
                                                                 std::int32_t bundlingPayment, bool relayInProgress)
{
    // The six values bind by position to the procedure's arguments, with the flags passed as 1 and
    // 0. BalancesOfWares computes the same figures for many wares, so a change in the procedure
    // has to be carried over there.
    const db::TDeskRows rows = db_.OpenRecordSet(
        "SELECT bsw.Qtyonstartperiod, bsw.Sumonstartperiod, bsw.Qtyincome, bsw.Sumincome, bsw.Qtydebit, "
        "bsw.Sumdebit, bsw.Qtyonendperiod, bsw.Sumonendperiod, bsw.DiscountSum, bsw.DifferenceSum "
        "FROM Get_Balance_Sheet_For_Ware(?, ?, ?, ?, ?, ?) bsw",
        {Variant(wareCode), Variant(byRetPrice ? 1 : 0), Variant(startSlice), Variant(endSlice),
         Variant(bundlingPayment), Variant(relayInProgress ? 1 : 0)});
    if (rows.Rows.empty()) return std::nullopt;
    const auto& r = rows.Rows.front();
    // The figures are read by name, but the braces below fill TWareBalance by position, so their
    // order must follow its fields.
    auto v = [&](const char* name) { return AsDouble(RowValue(rows, r, name)); };
    return TWareBalance{v("Qtyonstartperiod"), v("Sumonstartperiod"), v("Qtyincome"),      v("Sumincome"),
                        v("Qtydebit"),         v("Sumdebit"),         v("Qtyonendperiod"), v("Sumonendperiod"),
                        v("DiscountSum"),      v("DifferenceSum")};
}

namespace {

// The balance procedure's outputs are FLOAT: each assignment there rounds
// to single precision, and so does each step here.
struct TFloatBalance {
    float qtyOnStartPeriod = 0, sumOnStartPeriod = 0, qtyIncome = 0, sumIncome = 0, qtyDebit = 0, sumDebit = 0,
          qtyOnEndPeriod = 0, sumOnEndPeriod = 0, discountSum = 0, differenceSum = 0;
};

// Single precision keeps 24 significant bits, so the order of additions matters: 16777216 + 1
// rounds back to 16777216, and adding 1 again changes nothing, while 1 + 1 added first gives
// 16777218. Merging or reordering the steps below can therefore change the last digits.
float Single(double value) { return static_cast<float>(value); }

// out = out + COALESCE(value, 0), as the procedure adds.
void AddTo(float& out, const Variant& value) { out = Single(static_cast<double>(out) + AsDouble(value)); }

}  // namespace

// Starts every requested ware at zero, runs one statement per kind of document over the whole
// period, and adds the rows to the wares they belong to. The result has an entry for each
// requested code, all zeros when nothing matched, and is never nullopt here.
std::optional<std::map<std::int32_t, TWareBalance>> TTradeReportMakerData::BalancesOfWares(
    const std::vector<std::int32_t>& wareCodes, bool byRetPrice, std::int32_t startSlice, std::int32_t endSlice,
    std::int32_t bundlingPayment, bool relayInProgress)
{
    // The statements of GET_BALANCE_SHEET_FOR_WARE, each grouped by ware
    // instead of run for one; the figures are added in the procedure's
    // order. The flags and the set payment are this program's own integers.
    const std::string b = byRetPrice ? "1" : "0";
    const std::string bundling = std::to_string(bundlingPayment);
    // A start slice of -1 means there is no opening snapshot: the period then begins in 1900 and
    // the opening figures stay 0. The same early date remains when the slice code is not found.
    Variant dBegin(rtl::EncodeDate(1900, 1, 1));
    if (startSlice != -1) {
        const db::TDeskRows r = db_.OpenRecordSet("SELECT created_at FROM wslices WHERE code = ?", {Variant(startSlice)});
        if (!r.Rows.empty()) dBegin = r.Rows[0][0];
    }
    // Stays NULL when the end slice is not found. Comparisons with NULL are never true in SQL, so
    // the statements bounded by the period then return no rows.
    Variant dEnd = Variant::Null();
    {
        const db::TDeskRows r = db_.OpenRecordSet("SELECT created_at FROM wslices WHERE code = ?", {Variant(endSlice)});
        if (!r.Rows.empty()) dEnd = r.Rows[0][0];
    }
    std::map<std::int32_t, TFloatBalance> f;
    // Indexing creates the zeroed entry; a code given twice still gets one entry and is not
    // counted twice.
    for (const std::int32_t code : wareCodes) f[code];
    // Runs a statement whose first column is the ware code and hands each row to add along with
    // that ware's figures. The statements do not filter by ware, so rows for wares outside the
    // request are dropped here. Columns are read by position, so the order of each SELECT list
    // must agree with the add function passed with it.
    const auto each = [&](const std::string& sql, const std::vector<Variant>& params, const auto& add) {
        for (const auto& r : db_.OpenRecordSet(sql, params).Rows) {
            if (!Present(r[0])) continue;
            const auto it = f.find(rtl::VarToInt(r[0]));
            if (it != f.end()) add(it->second, r);
        }
    };
    // Every statement run with this pair must have exactly two placeholders, the start first and
    // the end second.
    const std::vector<Variant> period{dBegin, dEnd};
    // Opening and closing need the item and its price row.
    const std::string sliceSql =
        "SELECT i.ware_code, i.quantity, i.quantity * IIF(" + b +
        " = 1, p.retail_price, i.self_price) FROM wslice_items i JOIN wslice_prices p ON p.slice_code = i.slice_code "
        "AND p.ware_code = i.ware_code WHERE i.slice_code = ?";
    // Opening figures are assigned, not added, since a slice holds a finished stock level and not
    // a movement.
    if (startSlice != -1)
        each(sliceSql, {Variant(startSlice)}, [](TFloatBalance& w, const auto& r) {
            w.qtyOnStartPeriod = Single(AsDouble(r[1]));
            w.sumOnStartPeriod = Single(AsDouble(r[2]));
        });
    each(sliceSql, {Variant(endSlice)}, [](TFloatBalance& w, const auto& r) {
        w.qtyOnEndPeriod = Single(AsDouble(r[1]));
        w.sumOnEndPeriod = Single(AsDouble(r[2]));
    });
    // Expects the quantity in column 1 and the value in column 2; each kind of outgo that uses it
    // is added in a rounding step of its own.
    const auto debit = [](TFloatBalance& w, const auto& r) {
        AddTo(w.qtyDebit, r[1]);
        AddTo(w.sumDebit, r[2]);
    };
    const auto income = [](TFloatBalance& w, const auto& r) {
        AddTo(w.qtyIncome, r[1]);
        AddTo(w.sumIncome, r[2]);
    };
    // Sums taken as DOUBLE PRECISION, as the procedure's variables take them.
    const auto sum = [](const std::string& e) { return "CAST(SUM(" + e + ") AS DOUBLE PRECISION)"; };
    // Outgo: write-offs.
    each("SELECT d.WareCode, " + sum("d.NewAmount") + ", " +
             sum("d.NewAmount * IIF(" + b + " = 1, d.OldPrice, COALESCE(d.NewPrice, d.IncSelfPrice))") +
             " FROM WareOps o JOIN WaresInOps d ON d.WareOpCode = o.Code "
             "WHERE o.OpType = 4 AND o.DateTime BETWEEN ? AND ? GROUP BY d.WareCode",
         period, debit);
    // Outgo: supplier returns, at the cost of the receipt they return.
    each("SELECT d.WareCode, " + sum("d.IncAmount") + ", " +
             sum("d.IncAmount * IIF(" + b + " = 1, d.RetPrice, cd.SelfPrice)") +
             " FROM WareMovings m JOIN WaresInMovings d ON d.WareMovingCode = m.Code "
             "LEFT JOIN WareComings c ON c.DocID = m.SourceDocID "
             "LEFT JOIN WaresInComings cd ON cd.WareComingCode = c.Code AND cd.WareCode = d.WareCode "
             "WHERE m.Flags = 1 AND m.DateTime BETWEEN ? AND ? GROUP BY d.WareCode",
         period, debit);
    // Outgo: transfers.
    each("SELECT d.WareCode, " + sum("d.IncAmount") + ", " + sum("d.IncAmount * IIF(" + b + " = 1, d.RetPrice, d.IncPrice)") +
             " FROM WareMovings m JOIN WaresInMovings d ON d.WareMovingCode = m.Code "
             "WHERE m.Flags = 0 AND m.DateTime BETWEEN ? AND ? GROUP BY d.WareCode",
         period, debit);
    // Outgo: closed shifts.
    each("SELECT r.Ware_Code, " + sum("r.Amount") + ", " +
             sum("IIF(" + b + " = 1, IIF(r.Payment_ID = " + bundling + ", r.Orig_Cost_By_Document, r.Cost), r.Self_Sum)") +
             " FROM relay_sell_details r JOIN relay_sell_intervals i ON i.Code = r.Interval_Code "
             "WHERE i.Start_DT >= ? AND i.End_DT <= ? GROUP BY r.Ware_Code",
         period, debit);
    // Outgo: the open shift.
    const std::string openShiftValue =
        "IIF(" + b + " = 1, IIF(s.BundlingCode IS NOT NULL, s.DiscountedPrice * s.Amount, s.Cost), s.Amount * s.SelfPrice)";
    // WareSell is read as outgo only while a shift is open. COALESCE makes a row with no return
    // mark count as a sale; without it the NULL would fail the test and the sale would be lost.
    if (relayInProgress)
        each("SELECT s.WareCode, " + sum("s.Amount") + ", " + sum(openShiftValue) +
                 " FROM WareSell s WHERE COALESCE(s.IsReturn, 0) <> 1 AND s.\"TIMESTAMP\" BETWEEN ? AND ? "
                 "GROUP BY s.WareCode",
             period, debit);
    // Outgo: cashless expenditures.
    each("SELECT d.WareCode, " + sum("d.WareQuantity") + ", " +
             sum("IIF(" + b + " = 1, d.WareRetailPrice, d.WareSelfPrice) * d.WareQuantity") +
             " FROM WareCashlessExpenditure e JOIN WareCashlessExpenditureDetails d "
             "ON d.WareCashlessExpenditureCode = e.Code WHERE e.dateTime BETWEEN ? AND ? GROUP BY d.WareCode",
         period, debit);
    // Income: receipts.
    each("SELECT d.WareCode, " + sum("d.IncAmount") + ", " + sum("d.IncAmount * IIF(" + b + " = 1, d.RetPrice, d.SelfPrice)") +
             " FROM WareComings c JOIN WaresInComings d ON d.WareComingCode = c.Code "
             "WHERE c.Flags = 0 AND c.DateTime BETWEEN ? AND ? GROUP BY d.WareCode",
         period, income);
    // Income: surplus postings.
    each("SELECT d.WareCode, " + sum("d.NewAmount") + ", " +
             sum("d.NewAmount * IIF(" + b + " = 1, d.OldPrice, d.IncSelfPrice)") +
             " FROM WareOps o JOIN WaresInOps d ON d.WareOpCode = o.Code "
             "WHERE o.OpType = 3 AND o.DateTime BETWEEN ? AND ? GROUP BY d.WareCode",
         period, income);
    // Income: returns of the open shift.
    each("SELECT s.WareCode, " + sum("s.Amount") + ", " + sum(openShiftValue) +
             " FROM WareSell s WHERE s.IsReturn = 1 AND s.\"TIMESTAMP\" BETWEEN ? AND ? GROUP BY s.WareCode",
         period, income);
    // Stock counts: a gain in value is income, a shortage outgo.
    const std::string countValue = "IIF(" + b +
                                   " = 1, (d.NewAmount - d.OldAmount) * d.OldPrice, "
                                   "d.NewAmount * COALESCE(d.NewPrice, d.IncSelfPrice) - d.OldAmount * d.IncSelfPrice)";
    // The signed quantity difference goes to income even for a shortage; only the value is split
    // by sign. At retail, a count of 7 against 10 at a price of 50 adds -3 to the income quantity,
    // 0 to the income sum and 150 to the outgo sum. The split is made per document line before
    // SUM, so a gain in one count does not cancel a shortage in another.
    each("SELECT d.WareCode, " + sum("d.NewAmount - d.OldAmount") + ", " +
             sum("IIF(" + countValue + " > 0, " + countValue + ", 0)") + ", " +
             sum("IIF(" + countValue + " < 0, -(" + countValue + "), 0)") +
             " FROM WareOps o JOIN WaresInOps d ON d.WareOpCode = o.Code "
             "WHERE o.OpType = 1 AND o.DateTime BETWEEN ? AND ? GROUP BY d.WareCode",
         period, [](TFloatBalance& w, const auto& r) {
             // These three follow the SELECT list: the difference, the gain, then the shortage,
             // which the SQL has already made positive.
             AddTo(w.qtyIncome, r[1]);
             AddTo(w.sumIncome, r[2]);
             AddTo(w.sumDebit, r[3]);
         });
    // Revaluations at retail: rises are income, falls outgo.
    if (byRetPrice)
        each("SELECT d.WareCode, " + sum("IIF(d.NewPrice - d.OldPrice > 0, d.OldAmount * (d.NewPrice - d.OldPrice), 0)") +
                 ", " + sum("IIF(d.NewPrice - d.OldPrice < 0, d.OldAmount * (d.OldPrice - d.NewPrice), 0)") +
                 " FROM WareOps o JOIN WaresInOps d ON d.WareOpCode = o.Code "
                 "WHERE o.OpType = 2 AND o.DateTime BETWEEN ? AND ? GROUP BY d.WareCode",
             period, [](TFloatBalance& w, const auto& r) {
                 // Only sums change, as a new price moves no goods. Four pieces going from 100 to
                 // 120 add 80 to income; going from 120 to 100 they add 80 to outgo.
                 AddTo(w.sumIncome, r[1]);
                 AddTo(w.sumDebit, r[2]);
             });
    // Discounts and price differences are retail amounts: none at cost.
    if (byRetPrice) {
        // The closed shifts' discount is assigned here and the open shift's is added to it further
        // down. Swapping the two would overwrite the open shift's part.
        each("SELECT r.Ware_Code, " + sum("r.Orig_Cost - r.Cost") +
                 " FROM relay_sell_details r JOIN relay_sell_intervals i ON i.Code = r.Interval_Code "
                 "WHERE i.Start_DT >= ? AND i.End_DT < ? GROUP BY r.Ware_Code",
             period, [](TFloatBalance& w, const auto& r) { w.discountSum = Single(AsDouble(r[1])); });
        // Assigned first and added to later, like the discount. Rows paid with the bundling
        // payment are left out, as the open shift's statement leaves out rows that have a
        // BundlingCode.
        each("SELECT r.Ware_Code, " + sum("r.Orig_Cost_By_Document - r.Orig_Cost") +
                 " FROM relay_sell_details r JOIN relay_sell_intervals i ON i.Code = r.Interval_Code "
                 "WHERE i.Start_DT >= ? AND i.End_DT <= ? AND r.Payment_ID <> " + bundling + " GROUP BY r.Ware_Code",
             period, [](TFloatBalance& w, const auto& r) { w.differenceSum = Single(AsDouble(r[1])); });
        if (relayInProgress) {
            // Returns count with a minus: two pieces at 100 sold for 90 give 20, and the same two
            // returned give -20. The period is tested against the time of the check, not that of
            // the sale row, so the join to WareChecks is needed.
            each("SELECT s.WareCode, " + sum("(s.OrigPrice - s.Price) * s.Amount * IIF(s.IsReturn = 1, -1, 1)") +
                     " FROM WareSell s JOIN WareChecks c ON c.CheckID = s.CheckID "
                     "WHERE c.CheckTime BETWEEN ? AND ? GROUP BY s.WareCode",
                 period, [](TFloatBalance& w, const auto& r) { AddTo(w.discountSum, r[1]); });
            // The difference is signed: a DiscountedPrice below OrigPrice lowers the sum and one
            // above raises it, with returns reversing the sign.
            each("SELECT s.WareCode, " + sum("(s.DiscountedPrice - s.OrigPrice) * s.Amount * IIF(s.IsReturn = 1, -1, 1)") +
                     " FROM WareSell s WHERE s.BundlingCode IS NULL AND s.\"TIMESTAMP\" BETWEEN ? AND ? "
                     "GROUP BY s.WareCode",
                 period, [](TFloatBalance& w, const auto& r) { AddTo(w.differenceSum, r[1]); });
        }
    }
    std::map<std::int32_t, TWareBalance> balances;
    // Widening to double keeps the single-precision rounding already made, so the figures stay
    // comparable with those BalanceOfWare reads from the procedure. The values are placed by
    // position in TWareBalance.
    for (const auto& [code, w] : f)
        balances[code] = TWareBalance{w.qtyOnStartPeriod, w.sumOnStartPeriod, w.qtyIncome,      w.sumIncome,
                                      w.qtyDebit,         w.sumDebit,         w.qtyOnEndPeriod, w.sumOnEndPeriod,
                                      w.discountSum,      w.differenceSum};
    return balances;
}

TTradeSourceHooks ProgramTradeSourceHooks(data::TWarehouseShopStorage& storage, std::function<bool()> relayInProgress)
{
    TTradeSourceHooks hooks;
    // The hook keeps this bare pointer and owns nothing, so the storage must outlive the hooks and
    // every object they are copied into.
    data::TWarehouseShopStorage* shop = &storage;
    hooks.isWareABundling = [shop](std::int32_t wareCode) { return shop->IsWareABundling(wareCode); };
    hooks.relayInProgress = std::move(relayInProgress);
    return hooks;
}

bool TTradeReportMakerData::IsWareABundling(std::int32_t wareCode)
{
    // Without a hook no ware counts as a bundling.
    return hooks_.isWareABundling && hooks_.isWareABundling(wareCode);
}

// Without a hook the answer is that no shift is open.
bool TTradeReportMakerData::RelayInProgress() { return hooks_.relayInProgress && hooks_.relayInProgress(); }

std::vector<TRemWare> TTradeReportMakerData::RemWares(std::int32_t groupCode, bool withSubgroups)
{
    // The group itself is matched explicitly next to its branch, so its own wares are listed
    // whether or not GET_WARES_BRANCH returns the starting group.
    const std::string where = withSubgroups
                                  ? "((GroupCode = ?) OR GroupCode IN (SELECT GroupCode FROM GET_WARES_BRANCH(?)))"
                                  : "(GroupCode = ?)";
    std::vector<Variant> params{Variant(groupCode)};
    // The wider condition has two placeholders, so the same code is bound twice; the number of
    // parameters must follow the text chosen above.
    if (withSubgroups) params.push_back(Variant(groupCode));
    const db::TDeskRows rows =
        db_.OpenRecordSet("SELECT Code, Name, Price, units FROM Wares WHERE (IsService = 0) AND " + where, params);
    std::vector<TRemWare> wares;
    for (const auto& r : rows.Rows)
        wares.push_back({AsInt(RowValue(rows, r, "Code")), AsText(RowValue(rows, r, "Name")),
                         AsDouble(RowValue(rows, r, "Price")), AsInt(RowValue(rows, r, "units"))});
    return wares;
}

std::string TTradeReportMakerData::WareBarcode(std::int32_t wareCode, std::int32_t unitCode)
{
    // A ware with no barcode for this unit gives an empty string.
    return AsText(db_.SelectValue("SELECT barCode FROM Barcodes WHERE (wareCode = ?) AND (unitCode = ?)",
                                  {Variant(wareCode), Variant(unitCode)}));
}

std::optional<double> TTradeReportMakerData::SliceQuantity(std::int32_t wareCode, std::int32_t sliceCode)
{
    const Variant q = db_.SelectValue("SELECT Quantity FROM Wslice_Items WHERE Ware_Code = ? AND Slice_Code = ?",
                                      {Variant(wareCode), Variant(sliceCode)});
    // nullopt means the slice has no quantity for the ware, which a caller can tell from a
    // recorded quantity of 0.
    if (!Present(q)) return std::nullopt;
    return rtl::VarToDouble(q);
}

// Receipts less supplier returns, both bounds included. With 10 received and 3 sent back the
// result is 7; it is negative when more went back than came in during the period.
double TTradeReportMakerData::IncomeQty(std::int32_t wareCode, rtl::TDateTime from, rtl::TDateTime to)
{
    const std::vector<Variant> p{Variant(wareCode), Variant(from), Variant(to)};
    const double in =
        AsDouble(db_.SelectValue("SELECT SUM(wic.Incamount) FROM Waresincomings wic, Warecomings wc "
                                 "WHERE wic.Warecode = ? AND wic.WareComingCode = wc.Code AND wc.Flags = 0 "
                                 "AND wc.DateTime BETWEEN ? AND ?",
                                 p));
    const double back =
        AsDouble(db_.SelectValue("SELECT SUM(wim.Incamount) FROM Waresinmovings wim, WareMovings wm "
                                 "WHERE wim.Warecode = ? AND wim.WareMovingCode = wm.Code "
                                 "AND wm.DateTime BETWEEN ? AND ? AND (wm.Flags = 1)",
                                 p));
    return in - back;
}

// Adds up the closed intervals and the rows of WareSell, less the returns there: 20 from closed
// intervals, 5 sold and 1 returned give 24. A closed interval counts only when it lies wholly
// within the period, so one that straddles a bound adds nothing.
double TTradeReportMakerData::SellQty(std::int32_t wareCode, rtl::TDateTime from, rtl::TDateTime to)
{
    const std::vector<Variant> p{Variant(from), Variant(to), Variant(wareCode)};
    const double closed =
        AsDouble(db_.SelectValue("SELECT SUM(rsd.amount) FROM relay_sell_details rsd, "
                                 "relay_sell_intervals rsi WHERE rsi.Start_DT >= ? AND rsi.End_DT <= ? "
                                 "AND rsi.code = rsd.interval_code AND rsd.Ware_Code = ?",
                                 p));
    // The same three values in another order: the WareSell statements name the ware before the
    // dates, and the one above names it last.
    const std::vector<Variant> q{Variant(wareCode), Variant(from), Variant(to)};
    const double sold =
        AsDouble(db_.SelectValue("SELECT SUM(amount) FROM WareSell WHERE WareCode = ? "
                                 "AND \"TIMESTAMP\" BETWEEN ? AND ? AND IsReturn <> 1",
                                 q));
    const double returned =
        AsDouble(db_.SelectValue("SELECT SUM(amount) FROM WareSell WHERE WareCode = ? "
                                 "AND \"TIMESTAMP\" BETWEEN ? AND ? AND IsReturn = 1",
                                 q));
    return closed + sold - returned;
}

std::vector<TAlcoWare> TTradeReportMakerData::AlcoWares()
{
    // Sorting by type and then importer keeps wares of the same pair next to each other. The inner
    // join leaves out wares without a known type.
    const db::TDeskRows rows = db_.OpenRecordSet(
        "SELECT w.Code, w.AlcoWareTypeCode, w.AlcoImporterCode, awt.Name, w.AlcoVolume FROM Wares w "
        "INNER JOIN AlcoWareType awt ON w.AlcoWareTypeCode = awt.Code WHERE (IsService = 0) AND (IsAlco = 1) "
        "ORDER BY AlcoWareTypeCode, AlcoImporterCode");
    std::vector<TAlcoWare> wares;
    for (const auto& r : rows.Rows) {
        TAlcoWare w;
        w.code = AsInt(RowValue(rows, r, "Code"));
        // The optional fields are set only when the column has a value, so "no importer" or "no
        // volume" stays distinct from a stored 0.
        if (const Variant t = RowValue(rows, r, "AlcoWareTypeCode"); Present(t)) w.typeCode = rtl::VarToInt(t);
        if (const Variant i = RowValue(rows, r, "AlcoImporterCode"); Present(i)) w.importerCode = rtl::VarToInt(i);
        w.typeName = AsText(RowValue(rows, r, "Name"));
        if (const Variant v = RowValue(rows, r, "AlcoVolume"); Present(v)) w.alcoVolume = rtl::VarToDouble(v);
        wares.push_back(std::move(w));
    }
    return wares;
}

std::vector<TAlcoImporter> TTradeReportMakerData::AlcoImporters()
{
    // Without the contractors' table the query below would fail, so the list is simply empty.
    if (!TableExists(db_, "Contractors")) return {};
    const db::TDeskRows rows = db_.OpenRecordSet(
        "SELECT ID, Name, INN, KPP, ProviderCode FROM Contractors INNER JOIN Providers ON ContractorId = Id");
    std::vector<TAlcoImporter> importers;
    for (const auto& r : rows.Rows)
        importers.push_back({AsInt(RowValue(rows, r, "ProviderCode"), -1), AsText(RowValue(rows, r, "Name")),
                             AsText(RowValue(rows, r, "INN")), AsText(RowValue(rows, r, "KPP"))});
    return importers;
}

// ---- the ware motion ----

std::optional<TMotionStart> TTradeMotionSource::LastSliceBefore(std::int32_t wareCode, rtl::TDateTime periodStart)
{
    // Descending order with FIRST 1 picks the latest active, valid slice that lists the ware. The
    // bound is strict: a slice made exactly at the period's start is not used. The price is joined
    // with LEFT JOIN, so a slice item without a price row is still found, with a retail price of
    // 0.
    return Start(db_.OpenRecordSet(
        "SELECT FIRST 1 created_at AS DocDate, quantity AS Quantity, Self_Price AS SelfPrice, "
        "COALESCE(sp.Retail_Price, 0) AS RetPrice FROM wslices S INNER JOIN wslice_items I ON S.code = I.slice_code "
        "LEFT JOIN Wslice_Prices sp ON sp.Slice_Code = i.Slice_Code AND i.Ware_Code = sp.Ware_Code "
        "WHERE is_active = 1 AND is_Valid = 1 AND created_at < ? AND i.ware_code = ? ORDER BY DocDate DESC",
        {Variant(periodStart), Variant(wareCode)}));
}

std::optional<TMotionStart> TTradeMotionSource::LastStockCountBefore(std::int32_t wareCode, rtl::TDateTime periodStart,
                                                                     bool mainStore)
{
    // Picks the latest completed count the same way, within the one store asked for. The counted
    // amount becomes the starting quantity, and OldPrice serves as the retail price.
    return Start(db_.OpenRecordSet(
        "SELECT FIRST 1 DateTime AS DocDate, NewAmount AS Quantity, IncSelfPrice AS SelfPrice, OldPrice AS RetPrice "
        "FROM wareOps wo INNER JOIN waresInOps wio ON wo.code = wio.wareOpCode WHERE wo.isComplete = 1 "
        "AND wo.fMainStore = ? AND wo.opType = 1 AND DateTime < ? AND wio.wareCode = ? ORDER BY DocDate DESC",
        {Variant(mainStore ? 1 : 0), Variant(periodStart), Variant(wareCode)}));
}

std::unique_ptr<IMotionRows> TTradeMotionSource::OpenRows(const std::string& sql)
{
    // The cursor owns the fetched rows, so a caller can look up names in the database while
    // walking them.
    return std::make_unique<TDeskRowsCursor>(db_.OpenRecordSet(sql));
}

std::string TTradeMotionSource::Cached(std::map<std::int32_t, std::string>& cache, std::int32_t code,
                                       const std::function<std::string()>& read)
{
    // An empty name is stored like any other, so a code that was not found is not asked again. A
    // name changed in the database later is not seen while the map lives.
    const auto it = cache.find(code);
    if (it != cache.end()) return it->second;
    return cache.emplace(code, read()).first->second;
}

bool TTradeMotionSource::HasTable(std::optional<bool>& known, const char* table)
{
    // The table is looked for once and the answer kept, whether yes or no.
    if (!known) known = TableExists(db_, table);
    return *known;
}

std::string TTradeMotionSource::ProviderName(std::int32_t providerCode)
{
    if (!HasTable(hasContractors_, "Contractors")) return {};
    // The read function runs before Cached returns, if it runs at all, so capturing the locals by
    // reference is enough.
    return Cached(providers_, providerCode, [&] {
        const Variant id =
            db_.SelectValue("SELECT ContractorID FROM Providers WHERE providerCode = ?", {Variant(providerCode)});
        // The name is reached in two steps, from provider to contractor. A provider without a
        // contractor makes AsInt give 0, so the second query then asks for ID 0.
        return AsText(db_.SelectValue("SELECT Name FROM Contractors WHERE ID = ?", {Variant(AsInt(id))}));
    });
}

std::string TTradeMotionSource::TradeObjName(std::int32_t code)
{
    return Cached(tradeObjs_, code, [&] {
        return AsText(db_.SelectValue("SELECT name FROM TradeObjs WHERE code = ?", {Variant(code)}));
    });
}

std::string TTradeMotionSource::ClientName(std::int32_t clientCode)
{
    if (!HasTable(hasClients_, "Clients")) return {};
    return Cached(clients_, clientCode, [&] {
        return AsText(db_.SelectValue("SELECT clientName FROM Clients WHERE clientCode = ?", {Variant(clientCode)}));
    });
}

bool TTradeMotionSource::RelayInProgress() { return hooks_.relayInProgress && hooks_.relayInProgress(); }

}  // namespace warehouse
