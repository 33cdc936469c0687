/*
 * Gathers the figures of four sales reports from the trade database, hands them to the report
 * engine as named tables and holds the built-in layouts that print them. Each report runs the same
 * path: a Gather function queries and totals the rows into plain structures, a Register function
 * turns these into variants under column names, and a layout refers to the source and column names
 * in its XML. Those names tie the three stages together, so a renamed column has to change in the
 * Register function and the layout alike. RegisterShiftSalesLayouts makes the layouts known to the
 * engine.
 */
#include "warehouse/stock/shift_sales_reports.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

#include "data/events/payment_types.h"
#include "data/report/report_templates.h"
#include "data/shop/fb_ware_stat.h"
#include "data/tradedb/trade_statements.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {

namespace {

using rtl::Variant;

bool SsPresent(const Variant& v) { return !v.IsNull() && !v.IsEmpty(); }

// Reads cells by column name, without regard to case, from a row set it refers to but does not
// own. A Null, an empty value and a column that is not in the set all read as 0, an empty text or
// a default time, so the callers need no checks of their own.
struct TSsRows {
    const db::TDeskRows& rows;
    int Col(std::string_view name) const
    {
        for (std::size_t i = 0; i < rows.Columns.size(); ++i)
            if (rtl::text::SameText(rows.Columns[i], name)) return static_cast<int>(i);
        return -1;
    }
    static const Variant& At(const std::vector<Variant>& r, int i)
    {
        // One shared empty value answers for an index of -1 or past the row's end. It is static
        // because At returns a reference, which must stay valid after the call.
        static const Variant none;
        return i >= 0 && static_cast<std::size_t>(i) < r.size() ? r[static_cast<std::size_t>(i)] : none;
    }
    double Num(const std::vector<Variant>& r, std::string_view name) const
    {
        const Variant& v = At(r, Col(name));
        return SsPresent(v) ? rtl::VarToDouble(v) : 0.0;
    }
    std::int32_t Int(const std::vector<Variant>& r, std::string_view name) const
    {
        const Variant& v = At(r, Col(name));
        return SsPresent(v) ? rtl::VarToInt(v) : 0;
    }
    std::string Text(const std::vector<Variant>& r, std::string_view name) const
    {
        const Variant& v = At(r, Col(name));
        return SsPresent(v) ? rtl::VarToStr(v) : std::string();
    }
    rtl::TDateTime When(const std::vector<Variant>& r, std::string_view name) const
    {
        const Variant& v = At(r, Col(name));
        return SsPresent(v) ? rtl::VarToDateTime(v) : rtl::TDateTime();
    }
};

// No value goes to the report as Null and not as 0, so a price that cannot be computed stays
// distinct from a price of zero.
Variant SsOptional(const std::optional<double>& v) { return v ? Variant(*v) : Variant::Null(); }

// Builds the sales query for three cases: a period, one interval of a shift, or a whole shift;
// period wins when both flags are set. The question marks must stay in the order in which
// GatherClosedRelaySells fills its parameters: start and end, shift and interval, or shift alone.
std::string RetailSalesSql(bool period, bool interval)
{
    // For a period the shift columns are constant zeros and are left out of the grouping below, so
    // sales of one ware with one payment type in several shifts add up to one row. The columns
    // themselves stay, which keeps the result's shape the same in all cases.
    const std::string relay = period ? "0 AS RelayID, 0 AS Relay_Order, 0 AS WS_ID, 0 AS StartTime, 0 AS EndTime, "
                                     : "r.Relay_ID AS RelayID, r.Relay_Order, rsd.WS_ID, r.Start_DT AS StartTime, "
                                       "r.End_DT AS EndTime, ";
    // The ware, group and unit are left joins: a sale whose ware is no longer in Wares still
    // counts in the sums, with an empty name and group 0. The interval and shift joins are inner,
    // so a detail without them is not reported.
    std::string sql =
        "SELECT " + relay +
        "rsd.Ware_Code AS WareCode, rsd.Payment_ID AS PaymentID, SUM(rsd.Amount) AS SellAmt, SUM(rsd.Cost) AS Cost, "
        "SUM(rsd.Orig_Cost) AS OrigCost, SUM(rsd.Self_Sum) AS self_sum, SUM(rsd.Nds_Sum) AS NDSsum, "
        "w.Units AS unit_code, w.Name AS WareName, w.IsService, g.GroupCode, g.GroupName, g.ParentGroupCode AS PGCode, "
        "u.Name AS unitName "
        "FROM relay_sell_details rsd "
        "JOIN relay_sell_intervals rsi ON rsi.Code = rsd.Interval_Code "
        "JOIN relays r ON r.Code = rsi.Relay_Code "
        "LEFT JOIN Wares w ON w.Code = rsd.Ware_Code "
        "LEFT JOIN WareGroups g ON g.GroupCode = w.GroupCode "
        "LEFT JOIN UnitDict u ON u.Code = w.Units WHERE ";
    // A period takes an interval by its end time, with both bounds included: an interval that
    // began before the start but ended after it counts in full.
    if (period)
        sql += "rsi.End_DT BETWEEN ? AND ?";
    else
        sql += interval ? "r.Code = ? AND rsi.Code = ?" : "r.Code = ?";
    sql += " GROUP BY ";
    // Within a shift the rows are also split by WS_ID, so one ware paid for in one way may appear
    // in several rows.
    if (!period) sql += "r.Relay_ID, r.Relay_Order, rsd.WS_ID, r.Start_DT, r.End_DT, ";
    sql += "rsd.Ware_Code, rsd.Payment_ID, w.Units, w.Name, w.IsService, g.GroupCode, g.GroupName, "
           "g.ParentGroupCode, u.Name ORDER BY g.ParentGroupCode, g.GroupName, rsd.Ware_Code";
    return sql;
}

std::string RetailPaymentStr(std::int32_t code, const TShiftReportHooks& h)
{
    std::string name = h.paymentName ? h.paymentName(code) : std::to_string(code);
    if (!data::IsListPaymentType(code)) return name;
    // The low 28 bits of a list payment code are the account number: 0x10000005 gives 5. The
    // client's name is then added after a backslash; without a client, or with no hook set to ask,
    // the text says that the account was not found and shows its number.
    const std::int32_t account = code & 0x0FFFFFFF;
    const std::optional<std::string> client = h.accountClientName ? h.accountClientName(account) : std::nullopt;
    if (client) return name + " \\ " + *client;
    return name + " №" + std::to_string(account) + " счет не найден";
}

}  // namespace

// Cost of one unit, or nothing for a quantity of exactly 0, as when sales and returns cancel out;
// the division is never reached then. A self_sum of 60 for 4 units gives 15.
std::optional<double> TRetailSaleRow::BasePrice() const
{
    if (sellAmt == 0) return std::nullopt;
    return selfSum / sellAmt;
}

std::optional<double> TRetailSaleRow::SellPrice() const
{
    if (sellAmt == 0) return std::nullopt;
    return cost / sellAmt;
}

TRetailSales GatherClosedRelaySells(data::tradedb::ITradeStatements& db, const TShiftReportHooks& hooks,
                                    std::int32_t shiftCode, std::int32_t intervalCode, rtl::TDateTime start,
                                    rtl::TDateTime end)
{
    // Two negative codes select the period. An interval code from 0 up selects the interval
    // together with the shift code, and otherwise the whole shift is taken; start and end are used
    // for the period alone.
    const bool period = shiftCode < 0 && intervalCode < 0;
    const bool interval = !period && intervalCode >= 0;
    std::vector<Variant> params;
    if (period)
        params = {Variant(start), Variant(end)};
    else if (interval)
        params = {Variant(shiftCode), Variant(intervalCode)};
    else
        params = {Variant(shiftCode)};
    const db::TDeskRows rows = db.OpenRecordSet(RetailSalesSql(period, interval), params);
    const TSsRows r{rows};
    TRetailSales out;
    for (const std::vector<Variant>& row : rows.Rows) {
        TRetailSaleRow s;
        s.relayId = r.Int(row, "RelayID");
        s.wareCode = r.Int(row, "WareCode");
        s.paymentId = r.Int(row, "PaymentID");
        s.sellAmt = r.Num(row, "SellAmt");
        s.cost = r.Num(row, "Cost");
        s.origCost = r.Num(row, "OrigCost");
        s.selfSum = r.Num(row, "self_sum");
        s.ndsSum = r.Num(row, "NDSsum");
        s.unitCode = r.Int(row, "unit_code");
        s.unitName = r.Text(row, "unitName");
        s.wareName = r.Text(row, "WareName");
        s.groupCode = r.Int(row, "GroupCode");
        s.groupName = r.Text(row, "GroupName");
        s.pgCode = r.Int(row, "PGCode");
        // A group that is its own parent, or a ware with no group (0 and 0), keeps pgName and
        // fullGName empty, and such rows sort first. Otherwise the hook's text stands directly
        // before the group's name, so a separator between them has to come from the hook.
        if (s.groupCode != s.pgCode) {
            s.pgName = hooks.parentsGroupNames ? hooks.parentsGroupNames(s.pgCode) : std::string();
            s.fullGName = s.pgName + s.groupName;
        }
        s.paymentStr = RetailPaymentStr(s.paymentId, hooks);
        // A set is not shown as a service even if its ware record says so; the hook is asked only
        // for wares marked as services, and without a hook the mark alone decides.
        s.isService = r.Int(row, "IsService") == 1 && !(hooks.isWareABundling && hooks.isWareABundling(s.wareCode));
        // The discount is what the goods would have cost less what was charged: 100 against 90
        // adds 10. A row sold above its original cost lowers the sum.
        out.discountSum += s.origCost - s.cost;
        auto p = std::find_if(out.mtCRSByPayments.begin(), out.mtCRSByPayments.end(),
                              [&s](const TRetailPaymentRow& x) { return x.paymentId == s.paymentId; });
        if (p == out.mtCRSByPayments.end()) {
            out.mtCRSByPayments.push_back({s.paymentId, s.paymentStr, 0, 0, 0});
            // The iterator is taken anew because push_back may move the vector's elements and
            // leave the old one dangling.
            p = out.mtCRSByPayments.end() - 1;
        }
        // A row of no quantity has no unit cost and adds no cost.
        if (const std::optional<double> base = s.BasePrice()) p->selfSum += *base * s.sellAmt;
        p->retailSum += s.cost;
        // Computed from the running totals, so it is right after each row: sales of 100 and 50
        // with unit costs summing to 70 and 30 leave 30, then 50.
        p->proceed = p->retailSum - p->selfSum;
        // The row is moved away here, so whatever needs s has to come before this line.
        out.mtWareStatByRelay.push_back(std::move(s));
    }
    // The retail layout starts a new group whenever FullGName changes, so rows of one group must
    // stand together; the query's own order goes by parent code and does not ensure that for the
    // composed name. The sort is stable, so rows equal in both names keep the query's order.
    std::stable_sort(out.mtWareStatByRelay.begin(), out.mtWareStatByRelay.end(),
                     [](const TRetailSaleRow& a, const TRetailSaleRow& b) {
                         return std::tie(a.fullGName, a.wareName) < std::tie(b.fullGName, b.wareName);
                     });

    if (period) {
        out.title1 = "Розничная реализация за период с " + rtl::DateTimeToStr(start) + " по " + rtl::DateTimeToStr(end);
    } else {
        // A shift's title takes its number and times from the shift's record and ignores start and
        // end. title2 is filled for an interval and stays empty in the other cases.
        const db::TDeskRows shift =
            db.OpenRecordSet("SELECT Relay_Order, Start_DT, End_DT FROM relays WHERE Code = ?", {Variant(shiftCode)});
        const TSsRows s{shift};
        // An empty row stands in for a record that was not found: its cells read as 0 and default
        // times, and the title is still built, with number 0.
        const std::vector<Variant> none;
        const std::vector<Variant>& first = shift.Rows.empty() ? none : shift.Rows.front();
        out.title1 = "Розничная реализация за смену № " + std::to_string(s.Int(first, "Relay_Order")) + " с " +
                     rtl::DateTimeToStr(s.When(first, "Start_DT")) + " по " +
                     rtl::DateTimeToStr(s.When(first, "End_DT"));
        if (interval) {
            const db::TDeskRows in = db.OpenRecordSet(
                "SELECT Start_DT, End_DT FROM relay_sell_intervals WHERE Code = ?", {Variant(intervalCode)});
            const TSsRows i{in};
            const std::vector<Variant>& at = in.Rows.empty() ? none : in.Rows.front();
            out.title2 = "(интервал с " + rtl::DateTimeToStr(i.When(at, "Start_DT")) + " по " +
                         rtl::DateTimeToStr(i.When(at, "End_DT")) + ")";
        }
    }
    return out;
}

// Values are matched to columns by position alone, so the order in each push_back must repeat the
// order of the name list below it; a column added to one needs its place in the other. The titles
// and the discount sum are not among these tables, though the layout names them.
void TRetailSales::Register(report::TReportDataSources& sources) const
{
    std::vector<std::vector<Variant>> rows, payments;
    for (const TRetailSaleRow& s : mtWareStatByRelay)
        rows.push_back({Variant(s.relayId), Variant(s.wareCode), Variant(s.groupCode), Variant(s.sellAmt),
                        Variant(s.cost), Variant(s.pgName), Variant(s.pgCode), Variant(s.wareName),
                        Variant(s.groupName), Variant(s.isService), Variant(s.paymentId), Variant(s.paymentStr),
                        Variant(s.fullGName), Variant(s.ndsSum), Variant(s.selfSum), Variant(s.unitCode),
                        Variant(s.origCost), SsOptional(s.BasePrice()), SsOptional(s.SellPrice()),
                        Variant(s.Proceed()), Variant(s.unitName)});
    for (const TRetailPaymentRow& p : mtCRSByPayments)
        payments.push_back({Variant(p.paymentId), Variant(p.paymentName), Variant(p.selfSum), Variant(p.retailSum),
                            Variant(p.proceed)});
    sources.Register("frdsRetail", std::make_shared<report::TRowsReportData>(
                                       std::vector<std::string>{"RelayID", "WareCode", "GroupCode", "SellAmt", "Cost",
                                                                "PGName", "PGCode", "WareName", "GroupName",
                                                                "isService", "PaymentID", "PaymentStr", "FullGName",
                                                                "NDSSum", "self_sum", "unit_code", "origCost",
                                                                "BasePrice", "SellPrice", "Proceed", "unitName"},
                                       std::move(rows)));
    sources.Register("frCRSByPayments", std::make_shared<report::TRowsReportData>(
                                            std::vector<std::string>{"paymentId", "PaymentName", "SelfSum",
                                                                     "RetailSum", "Proceed"},
                                            std::move(payments)));
}

// The average receipt of the day. Returns have already lowered profit but are not in checkAmount:
// three sales worth 900 and a return of 150 give 750 / 3 = 250. A day with returns alone has no
// average.
std::optional<double> TCheckStatDay::MiddleCheckSum() const
{
    if (checkAmount < 1) return std::nullopt;
    return profit / checkAmount;
}

// Adds up receipt statistics by calendar day. The query sorts by interval start, so rows of one
// day are adjacent and comparing with the last day gathered is enough; without that order a day
// would appear more than once. Days without rows are not filled in.
std::vector<TCheckStatDay> GatherCheckStat(data::tradedb::ITradeStatements& db, rtl::TDateTime start,
                                           rtl::TDateTime end)
{
    const db::TDeskRows rows = db.OpenRecordSet(
        "SELECT rsi.Start_DT AS relaydate, s.CheckAmount, s.IsReturn, s.CheckSum, s.CheckDiscountSum "
        "FROM Warecheck_Stat s JOIN relay_sell_intervals rsi ON rsi.Code = s.Relay_Interval_Code "
        "WHERE rsi.Start_DT BETWEEN ? AND ? ORDER BY rsi.Start_DT",
        {Variant(start), Variant(end)});
    const TSsRows r{rows};
    std::vector<TCheckStatDay> days;
    for (const std::vector<Variant>& row : rows.Rows) {
        // The whole part of a TDateTime is the day and the fraction the time, so 45000.75 becomes
        // 45000. An interval that runs past midnight belongs entirely to the day it started on.
        const rtl::TDateTime day(std::floor(r.When(row, "relaydate").Value()));
        if (days.empty() || days.back().date.Value() != day.Value()) days.push_back({day, 0, 0});
        TCheckStatDay& d = days.back();
        const bool isReturn = r.Int(row, "IsReturn") == 1;
        // A return is not a customer, so it leaves the count alone and is taken off the sum in the
        // next step.
        if (!isReturn) d.checkAmount += r.Int(row, "CheckAmount");
        d.profit += isReturn ? -r.Num(row, "CheckSum") : r.Num(row, "CheckSum");
    }
    return days;
}

void RegisterCheckStat(report::TReportDataSources& sources, const std::vector<TCheckStatDay>& days)
{
    std::vector<std::vector<Variant>> rows;
    for (const TCheckStatDay& d : days)
        rows.push_back({Variant(d.date), Variant(d.profit), Variant(d.checkAmount), SsOptional(d.MiddleCheckSum())});
    sources.Register("frdsCheckStat", std::make_shared<report::TRowsReportData>(
                                          std::vector<std::string>{"Date", "Profit", "CheckAmount", "MiddleCheckSum"},
                                          std::move(rows)));
}

// Lists card uses in the period, one row for each sale, with the card's number of uses repeated in
// all its rows. For a period from 10:00 to 20:00 and sales at 10:00, 12:00 and 15:00 there are
// three rows, each with a count of 2: the list includes the bounds, the count does not.
std::vector<TDscCardUse> GatherDscCards(data::tradedb::ITradeStatements& db, rtl::TDateTime start, rtl::TDateTime end)
{
    const db::TDeskRows rows = db.OpenRecordSet(
        "SELECT Dsc_CardNum, Check_Time, Sum_Discount FROM Dsc_Ware_Sell "
        "WHERE Check_Time BETWEEN ? AND ? AND Dsc_CardNum IS NOT NULL ORDER BY Dsc_CardNum, Check_Time",
        {Variant(start), Variant(end)});
    const TSsRows r{rows};
    std::vector<TDscCardUse> uses;
    std::string previous;
    std::int32_t count = 0;
    for (const std::vector<Variant>& row : rows.Rows) {
        const std::string card = r.Text(row, "Dsc_CardNum");
        // The query sorts by card, so the count is read once for each run of equal numbers and not
        // for every row. The check for an empty list makes the first row read its count even when
        // its card number is an empty text, equal to the initial previous.
        if (uses.empty() || card != previous) {
            // The bounds themselves do not count as uses.
            const Variant n = db.SelectValue(
                "SELECT COUNT(*) FROM Dsc_Ware_Sell WHERE Dsc_CardNum = ? AND Check_Time > ? AND Check_Time < ?",
                {Variant(card), Variant(start), Variant(end)});
            count = SsPresent(n) ? rtl::VarToInt(n) : 0;
            previous = card;
        }
        uses.push_back({card, rtl::DateTimeToStr(r.When(row, "Check_Time")), r.Num(row, "Sum_Discount"), count});
    }
    return uses;
}

// The text starts with a space because the layout puts it straight after the title's last word.
// Bounds within one calendar day give the single date, whatever their times.
std::string DscCardPeriod(rtl::TDateTime start, rtl::TDateTime end)
{
    if (std::floor(start.Value()) == std::floor(end.Value())) return " за " + rtl::DateToStr(start);
    return " за период с " + rtl::DateToStr(start) + " по " + rtl::DateToStr(end);
}

void RegisterDscCards(report::TReportDataSources& sources, const std::vector<TDscCardUse>& uses)
{
    std::vector<std::vector<Variant>> rows;
    for (const TDscCardUse& u : uses)
        rows.push_back({Variant(u.cardNum), Variant(u.usedAt), Variant(u.sumDiscount), Variant(u.usedCount)});
    sources.Register("frdsDscCardNums", std::make_shared<report::TRowsReportData>(
                                            std::vector<std::string>{"CardNum", "Used_AT", "sumDiscount", "UsedCount"},
                                            std::move(rows)));
}

namespace {

// Rounds to four decimals, halves away from zero: 1.23456 becomes 1.2346.
double SsRound4(double v) { return std::round(v * 10000.0) / 10000.0; }

}  // namespace

// Collects the movement of goods and services in three steps: tax sums by ware, the groups, then
// the wares. The tax maps must be filled first, because the ware loop looks its sums up there.
TShopMotion GatherShopMotion(data::tradedb::ITradeStatements& db)
{
    TShopMotion m;
    const db::TDeskRows rates = db.OpenRecordSet(
        "SELECT s.WareCode, SUM(s.Cost) AS Cost, w.NDS, w.NP FROM WareStat s LEFT JOIN Wares w ON w.Code = s.WareCode "
        "GROUP BY s.WareCode, w.NDS, w.NP");
    for (const std::vector<Variant>& row : rates.Rows) {
        // These rows are read by position, so the select's order of code, cost, NDS and NP is part
        // of the code: 0, 1, 2 and 3.
        const std::int32_t code = SsPresent(row[0]) ? rtl::VarToInt(row[0]) : 0;
        const double cost = SsPresent(row[1]) ? rtl::VarToDouble(row[1]) : 0;
        // Both taxes are contained in the cost and are taken out of it, NP first, since NDS is
        // computed on what remains. A cost of 126 with rates 5 and 20 gives NP 126 * 5 / 105 = 6,
        // then NDS 120 * 20 / 120 = 20. With a Null NP rate np stays 0 and NDS is taken on the
        // full cost.
        double np = 0;
        if (SsPresent(row[3])) {
            const double rate = rtl::VarToDouble(row[3]);
            np = SsRound4(cost * rate / (rate + 100));
        }
        // Zero sums are not stored, so the ware's field stays empty and reaches the report as Null
        // and not as 0; the same holds for NDS below.
        if (np != 0) m.wareNpSums[code] = np;
        if (SsPresent(row[2])) {
            const double rate = rtl::VarToDouble(row[2]);
            const double nds = SsRound4((cost - np) * rate / (rate + 100));
            if (nds != 0) m.wareNdsSums[code] = nds;
        }
    }
    // A group is listed for any ware with a remainder, income or discard, or a service with sales
    // records. A ware that just lies in stock brings its group in here but gets no row from the
    // next query, so a group may come without wares.
    const db::TDeskRows groups = db.OpenRecordSet(
        "SELECT DISTINCT w.GroupCode, g.GroupName FROM Wares w LEFT JOIN WareGroups g ON g.GroupCode = w.GroupCode "
        "WHERE w.InitialRemainder <> 0 OR w.Amount <> 0 OR w.Income <> 0 OR w.Discard <> 0 "
        "OR (w.IsService = 1 AND EXISTS (SELECT 1 FROM WareStat s WHERE s.WareCode = w.Code)) ORDER BY 1");
    for (const std::vector<Variant>& row : groups.Rows)
        m.groups.push_back({SsPresent(row[0]) ? rtl::VarToInt(row[0]) : 0, SsPresent(row[1]) ? rtl::VarToStr(row[1]) : ""});
    // Sales are summed in the subselect before the join, so a ware with several WareStat rows
    // still gives one row. COALESCE covers the Null that the left join gives an unsold ware, and
    // counts a ware with a Null IsService as goods. Goods need income, discard or a sold quantity
    // other than 0; for a service a sales record is enough, even one that sums to 0.
    const db::TDeskRows wares = db.OpenRecordSet(
        "SELECT w.Code, w.Name, w.GroupCode, w.Price, w.InitialRemainder, w.Income, w.Discard, w.Amount, w.IsService, "
        "s.Realization, s.Cost FROM Wares w LEFT JOIN (SELECT WareCode, SUM(Amount) AS Realization, SUM(Cost) AS Cost "
        "FROM WareStat GROUP BY WareCode) s ON s.WareCode = w.Code "
        "WHERE (COALESCE(w.IsService, 0) = 0 AND (w.Income <> 0 OR w.Discard <> 0 OR COALESCE(s.Realization, 0) <> 0)) "
        "OR (w.IsService = 1 AND s.WareCode IS NOT NULL) ORDER BY w.GroupCode, w.Name");
    const TSsRows r{wares};
    for (const std::vector<Variant>& row : wares.Rows) {
        TShopMotionWare w;
        w.code = r.Int(row, "Code");
        w.name = r.Text(row, "Name");
        // A Null group reads as 0 here and in the group list alike, so such wares still meet their
        // group in the layout.
        w.groupCode = r.Int(row, "GroupCode");
        w.price = r.Num(row, "Price");
        w.initialRemainder = r.Num(row, "InitialRemainder");
        w.income = r.Num(row, "Income");
        w.discard = r.Num(row, "Discard");
        w.amount = r.Num(row, "Amount");
        w.isService = r.Int(row, "IsService") == 1;
        w.realization = r.Num(row, "Realization");
        w.cost = r.Num(row, "Cost");
        if (const auto it = m.wareNdsSums.find(w.code); it != m.wareNdsSums.end()) w.ndsSum = it->second;
        if (const auto it = m.wareNpSums.find(w.code); it != m.wareNpSums.end()) w.npSum = it->second;
        m.wares.push_back(std::move(w));
    }
    return m;
}

void RebuildWareStat(data::TShopStorage& storage)
{
    // The statistics object lives for this one call; its results are not returned from here.
    station::TDmFbWareStat stat(storage, {});
    stat.Calculate(true, true, "", -1);
}

// The ware table's GroupCode is what the layout links to the group table, so both must carry it.
// As in the other reports, the order of the values follows the name list.
void TShopMotion::Register(report::TReportDataSources& sources) const
{
    std::vector<std::vector<Variant>> g, w;
    for (const TShopMotionGroup& x : groups) g.push_back({Variant(x.groupCode), Variant(x.groupName)});
    for (const TShopMotionWare& x : wares)
        w.push_back({Variant(x.code), Variant(x.name), Variant(x.groupCode), Variant(x.price),
                     Variant(x.initialRemainder), Variant(x.income), Variant(x.discard), Variant(x.amount),
                     Variant(x.realization), Variant(x.cost), Variant(x.isService), SsOptional(x.ndsSum),
                     SsOptional(x.npSum)});
    sources.Register("frdsShopGroups", std::make_shared<report::TRowsReportData>(
                                           std::vector<std::string>{"GroupCode", "GroupName"}, std::move(g)));
    sources.Register("frdsShopM", std::make_shared<report::TRowsReportData>(
                                      std::vector<std::string>{"Code", "Name", "GroupCode", "Price", "InitialRemainder",
                                                               "Income", "Discard", "Amount", "Realization", "Cost",
                                                               "IsService", "NDSsum", "NPsum"},
                                      std::move(w)));
}

namespace {

// Landscape layout with the wares nested under their group by master-fields on GroupCode. The page
// matches A4 in tenths of a millimetre, and the columns fill 2970 - 100 - 100 = 2770, so widening
// one means moving the ones after it in the header, the rows and both footers. The grand total
// stands outside the ware band and therefore names it, as in SUM(Cost, Wares).
constexpr const char* kShopMLayout = R"xml(<nr-report version="1" name="MotionRep" title="Движение товаров и услуг">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100" orientation="landscape"/>
  <band kind="title" height="80">
    <text left="0" top="0" width="2770" height="60" align="center" bold="1" size="12" text="Движение товаров и услуг за смену"/>
  </band>
  <band kind="column-header" height="90">
    <text left="0" top="0" width="150" height="90" frame="ltrb" align="center" size="8" text="Код"/>
    <text left="150" top="0" width="700" height="90" frame="ltrb" align="center" size="8" text="Наименование"/>
    <text left="850" top="0" width="210" height="90" frame="ltrb" align="center" size="8" text="Цена"/>
    <text left="1060" top="0" width="210" height="90" frame="ltrb" align="center" size="8" text="Начальный остаток"/>
    <text left="1270" top="0" width="210" height="90" frame="ltrb" align="center" size="8" text="Приход"/>
    <text left="1480" top="0" width="210" height="90" frame="ltrb" align="center" size="8" text="Расход"/>
    <text left="1690" top="0" width="210" height="90" frame="ltrb" align="center" size="8" text="Реализация"/>
    <text left="1900" top="0" width="220" height="90" frame="ltrb" align="center" size="8" text="Сумма"/>
    <text left="2120" top="0" width="210" height="90" frame="ltrb" align="center" size="8" text="НДС"/>
    <text left="2330" top="0" width="210" height="90" frame="ltrb" align="center" size="8" text="Налог с продаж"/>
    <text left="2540" top="0" width="230" height="90" frame="ltrb" align="center" size="8" text="Остаток"/>
  </band>
  <band kind="page-footer" height="50">
    <text left="0" top="0" width="2770" height="50" align="right" text="стр. [PAGE] из [TOTALPAGES]"/>
  </band>
  <data name="Groups" source="frdsShopGroups" height="55">
    <text left="0" top="0" width="2770" height="55" bold="1" text="[GroupName]"/>
    <data name="Wares" source="frdsShopM" master-fields="GroupCode=GroupCode" height="50">
      <text left="0" top="0" width="150" height="50" frame="ltrb" align="right" text="[Code]"/>
      <text left="150" top="0" width="700" height="50" frame="ltrb" text="[Name]"/>
      <text left="850" top="0" width="210" height="50" frame="ltrb" align="right" format="0.00" text="[Price]"/>
      <text left="1060" top="0" width="210" height="50" frame="ltrb" align="right" format="0.000" text="[InitialRemainder]"/>
      <text left="1270" top="0" width="210" height="50" frame="ltrb" align="right" format="0.000" text="[Income]"/>
      <text left="1480" top="0" width="210" height="50" frame="ltrb" align="right" format="0.000" text="[Discard]"/>
      <text left="1690" top="0" width="210" height="50" frame="ltrb" align="right" format="0.000" text="[Realization]"/>
      <text left="1900" top="0" width="220" height="50" frame="ltrb" align="right" format="0.00" text="[Cost]"/>
      <text left="2120" top="0" width="210" height="50" frame="ltrb" align="right" format="0.00" text="[NDSsum]"/>
      <text left="2330" top="0" width="210" height="50" frame="ltrb" align="right" format="0.00" text="[NPsum]"/>
      <text left="2540" top="0" width="230" height="50" frame="ltrb" align="right" format="0.000" text="[Amount]"/>
      <footer height="55">
        <text left="0" top="0" width="1900" height="55" frame="ltrb" bold="1" text="Итого по группе:"/>
        <text left="1900" top="0" width="220" height="55" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(Cost)]"/>
        <text left="2120" top="0" width="210" height="55" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(NDSsum)]"/>
        <text left="2330" top="0" width="210" height="55" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(NPsum)]"/>
      </footer>
    </data>
    <footer height="60">
      <text left="0" top="0" width="1900" height="60" frame="ltrb" bold="1" text="Всего:"/>
      <text left="1900" top="0" width="220" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(Cost, Wares)]"/>
      <text left="2120" top="0" width="210" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(NDSsum, Wares)]"/>
      <text left="2330" top="0" width="210" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(NPsum, Wares)]"/>
    </footer>
  </data>
</nr-report>)xml";

// Portrait layout 1900 wide with two tables: sales grouped by FullGName, then totals by payment
// type. Grouping follows changes of the value from row to row and so depends on the sort in
// GatherClosedRelaySells. title1, title2 and discountSum are not columns of either source and have
// to be supplied by name apart from them.
constexpr const char* kRetailLayout = R"xml(<nr-report version="1" name="RetailReport" title="Розничная реализация">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="130">
    <text left="0" top="0" width="1900" height="60" align="center" bold="1" size="12" text="[title1]"/>
    <text left="0" top="65" width="1900" height="50" align="center" text="[title2]"/>
  </band>
  <band kind="column-header" height="90">
    <text left="0" top="0" width="120" height="90" frame="ltrb" align="center" size="8" text="Код"/>
    <text left="120" top="0" width="560" height="90" frame="ltrb" align="center" size="8" text="Наименование"/>
    <text left="680" top="0" width="100" height="90" frame="ltrb" align="center" size="8" text="Ед."/>
    <text left="780" top="0" width="160" height="90" frame="ltrb" align="center" size="8" text="Кол-во"/>
    <text left="940" top="0" width="160" height="90" frame="ltrb" align="center" size="8" text="Цена продажи"/>
    <text left="1100" top="0" width="200" height="90" frame="ltrb" align="center" size="8" text="Сумма"/>
    <text left="1300" top="0" width="200" height="90" frame="ltrb" align="center" size="8" text="Себестоимость"/>
    <text left="1500" top="0" width="200" height="90" frame="ltrb" align="center" size="8" text="НДС"/>
    <text left="1700" top="0" width="200" height="90" frame="ltrb" align="center" size="8" text="Доход"/>
  </band>
  <band kind="page-footer" height="50">
    <text left="0" top="0" width="1900" height="50" align="right" text="стр. [PAGE] из [TOTALPAGES]"/>
  </band>
  <data name="Retail" source="frdsRetail" height="50">
    <group condition="FullGName">
      <header height="55"><text left="0" top="0" width="1900" height="55" bold="1" text="[FullGName]"/></header>
      <footer height="55">
        <text left="0" top="0" width="1100" height="55" frame="ltrb" bold="1" text="Итого по группе:"/>
        <text left="1100" top="0" width="200" height="55" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(Cost)]"/>
        <text left="1300" top="0" width="200" height="55" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(self_sum)]"/>
        <text left="1500" top="0" width="200" height="55" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(NDSSum)]"/>
        <text left="1700" top="0" width="200" height="55" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(Proceed)]"/>
      </footer>
    </group>
    <text left="0" top="0" width="120" height="50" frame="ltrb" align="right" text="[WareCode]"/>
    <text left="120" top="0" width="560" height="50" frame="ltrb" text="[WareName]"/>
    <text left="680" top="0" width="100" height="50" frame="ltrb" text="[unitName]"/>
    <text left="780" top="0" width="160" height="50" frame="ltrb" align="right" format="0.000" text="[SellAmt]"/>
    <text left="940" top="0" width="160" height="50" frame="ltrb" align="right" format="0.00" text="[SellPrice]"/>
    <text left="1100" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[Cost]"/>
    <text left="1300" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[self_sum]"/>
    <text left="1500" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[NDSSum]"/>
    <text left="1700" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[Proceed]"/>
    <footer height="60">
      <text left="0" top="0" width="1100" height="60" frame="ltrb" bold="1" text="Всего:"/>
      <text left="1100" top="0" width="200" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(Cost)]"/>
      <text left="1300" top="0" width="200" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(self_sum)]"/>
      <text left="1500" top="0" width="200" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(NDSSum)]"/>
      <text left="1700" top="0" width="200" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(Proceed)]"/>
    </footer>
  </data>
  <data name="Payments" source="frCRSByPayments" height="50">
    <header height="130">
      <text left="0" top="20" width="1900" height="50" bold="1" format="0.00" text="Сумма скидок: [discountSum]"/>
      <text left="0" top="80" width="1100" height="50" frame="ltrb" align="center" text="Тип оплаты"/>
      <text left="1100" top="80" width="266" height="50" frame="ltrb" align="center" text="Себестоимость"/>
      <text left="1366" top="80" width="267" height="50" frame="ltrb" align="center" text="Розница"/>
      <text left="1633" top="80" width="267" height="50" frame="ltrb" align="center" text="Доход"/>
    </header>
    <text left="0" top="0" width="1100" height="50" frame="ltrb" text="[PaymentName]"/>
    <text left="1100" top="0" width="266" height="50" frame="ltrb" align="right" format="0.00" text="[SelfSum]"/>
    <text left="1366" top="0" width="267" height="50" frame="ltrb" align="right" format="0.00" text="[RetailSum]"/>
    <text left="1633" top="0" width="267" height="50" frame="ltrb" align="right" format="0.00" text="[Proceed]"/>
  </data>
</nr-report>)xml";

// One row for a day, with totals for the receipts and their sum but none for the average, as daily
// averages do not add up: 1 receipt of 100 and 4 receipts of 200 in all average 100 and 50, while
// the period's average is 300 / 5 = 60. startDT and endDT are supplied apart from the source.
constexpr const char* kCheckStatLayout = R"xml(<nr-report version="1" name="frCheckReport" title="Средний чек и количество покупателей">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="130">
    <text left="0" top="0" width="1900" height="60" align="center" bold="1" size="12" text="Средний чек и количество покупателей"/>
    <text left="0" top="65" width="1900" height="50" align="center" format="dd.mm.yyyy hh:nn:ss" text="за период с [startDT] по [endDT]"/>
  </band>
  <band kind="page-footer" height="50">
    <text left="0" top="0" width="1900" height="50" align="right" text="стр. [PAGE] из [TOTALPAGES]"/>
  </band>
  <data name="Days" source="frdsCheckStat" height="50">
    <header height="60">
      <text left="0" top="0" width="400" height="60" frame="ltrb" align="center" text="Дата"/>
      <text left="400" top="0" width="500" height="60" frame="ltrb" align="center" text="Количество покупателей"/>
      <text left="900" top="0" width="500" height="60" frame="ltrb" align="center" text="Сумма чеков"/>
      <text left="1400" top="0" width="500" height="60" frame="ltrb" align="center" text="Средний чек"/>
    </header>
    <text left="0" top="0" width="400" height="50" frame="ltrb" format="dd.mm.yyyy" text="[Date]"/>
    <text left="400" top="0" width="500" height="50" frame="ltrb" align="right" text="[CheckAmount]"/>
    <text left="900" top="0" width="500" height="50" frame="ltrb" align="right" format="0.00" text="[Profit]"/>
    <text left="1400" top="0" width="500" height="50" frame="ltrb" align="right" format="0.00" text="[MiddleCheckSum]"/>
    <footer height="60">
      <text left="0" top="0" width="400" height="60" frame="ltrb" bold="1" text="Итого:"/>
      <text left="400" top="0" width="500" height="60" frame="ltrb" align="right" bold="1" text="[SUM(CheckAmount)]"/>
      <text left="900" top="0" width="500" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(Profit)]"/>
    </footer>
  </data>
</nr-report>)xml";

// The discount is totalled and the uses are not: UsedCount repeats in each row of a card, so its
// sum would count a card with 3 rows three times over.
constexpr const char* kDscCardsLayout = R"xml(<nr-report version="1" name="reportDscCardNums" title="Скидочные карточки">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="80">
    <text left="0" top="0" width="1900" height="60" align="center" bold="1" size="12" text="Скидочные карточки[dscCardPeriod]"/>
  </band>
  <band kind="page-footer" height="50">
    <text left="0" top="0" width="1900" height="50" align="right" text="стр. [PAGE] из [TOTALPAGES]"/>
  </band>
  <data name="Cards" source="frdsDscCardNums" height="50">
    <header height="60">
      <text left="0" top="0" width="600" height="60" frame="ltrb" align="center" text="Номер карточки"/>
      <text left="600" top="0" width="500" height="60" frame="ltrb" align="center" text="Время продажи"/>
      <text left="1100" top="0" width="400" height="60" frame="ltrb" align="center" text="Сумма скидки"/>
      <text left="1500" top="0" width="400" height="60" frame="ltrb" align="center" text="Использований"/>
    </header>
    <text left="0" top="0" width="600" height="50" frame="ltrb" text="[CardNum]"/>
    <text left="600" top="0" width="500" height="50" frame="ltrb" text="[Used_AT]"/>
    <text left="1100" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[sumDiscount]"/>
    <text left="1500" top="0" width="400" height="50" frame="ltrb" align="right" text="[UsedCount]"/>
    <footer height="60">
      <text left="0" top="0" width="1100" height="60" frame="ltrb" bold="1" text="Итого:"/>
      <text left="1100" top="0" width="400" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(sumDiscount)]"/>
    </footer>
  </data>
</nr-report>)xml";

}  // namespace

// Registers the four layouts under their built-in names; repeated calls do nothing more.
void RegisterShiftSalesLayouts()
{
    // The initialiser of a local static runs once, even with several threads calling. Should a
    // registration throw, the static stays uninitialised and the next call starts again from the
    // first layout.
    static const bool once = [] {
        report::RegisterBuiltinTemplate(kRetailReportBuiltin, kRetailLayout);
        report::RegisterBuiltinTemplate(kShopMBuiltin, kShopMLayout);
        report::RegisterBuiltinTemplate(kCheckStatBuiltin, kCheckStatLayout);
        report::RegisterBuiltinTemplate(kDscCardsBuiltin, kDscCardsLayout);
        return true;
    }();
    (void)once;
}

}  // namespace warehouse
