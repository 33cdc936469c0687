/*
 * Builds the ware sales report: it sums sales from two sources, spreads them over four linked
 * tables and hands those to the report engine. Gather reads the closed shifts' stored sums and,
 * while a shift is open, its receipts, and merges both into ware rows. For every new combination
 * of payment, VAT rate and group it also adds the parent rows the nested bands of the layout are
 * joined by. Sort puts the ware and group rows in printing order, and Register copies the tables
 * into named sources, so it has to come after both. An option that is off gives all rows one fixed
 * key, so the same nesting serves every choice.
 */
#include "warehouse/stock/ware_sales_report.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "data/events/payment_types.h"
#include "data/report/report_templates.h"
#include "data/tradedb/trade_statements.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {

namespace {

using rtl::Variant;

// Null and Empty both count as no value, so the readers below give 0 or an empty text for either
// instead of converting it.
bool WsPresent(const Variant& v) { return !v.IsNull() && !v.IsEmpty(); }

// The column of a record set by name, any letter case; -1 when absent.
int WsColumn(const db::TDeskRows& rows, std::string_view name)
{
    for (std::size_t i = 0; i < rows.Columns.size(); ++i)
        if (rtl::text::SameText(rows.Columns[i], name)) return static_cast<int>(i);
    return -1;
}

// Positions are looked up once per record set, before its rows are walked. A column that is absent
// keeps -1, which WsAt turns into a missing value.
struct TWsCols {
    int group, code, name, nds, qty, cost, self, ndsSum, payment;
    explicit TWsCols(const db::TDeskRows& r)
        : group(WsColumn(r, "GroupCode")), code(WsColumn(r, "wareCode")), name(WsColumn(r, "wareName")),
          nds(WsColumn(r, "NDS")), qty(WsColumn(r, "Qty")), cost(WsColumn(r, "Cost")), self(WsColumn(r, "selfSum")),
          ndsSum(WsColumn(r, "NDSSum")), payment(WsColumn(r, "Payment_ID"))
    {
    }
};

const Variant& WsAt(const std::vector<Variant>& row, int i)
{
    // The function returns a reference, so the stand-by value for a missing column must outlive
    // the call; a local one would leave the caller with a dangling reference.
    static const Variant none;
    return i >= 0 && static_cast<std::size_t>(i) < row.size() ? row[static_cast<std::size_t>(i)] : none;
}
double WsNum(const std::vector<Variant>& row, int i)
{
    const Variant& v = WsAt(row, i);
    return WsPresent(v) ? rtl::VarToDouble(v) : 0.0;
}
std::int32_t WsInt(const std::vector<Variant>& row, int i)
{
    const Variant& v = WsAt(row, i);
    return WsPresent(v) ? rtl::VarToInt(v) : 0;
}
std::string WsText(const std::vector<Variant>& row, int i)
{
    const Variant& v = WsAt(row, i);
    return WsPresent(v) ? rtl::VarToStr(v) : std::string();
}

// Without the payment split the query selects a constant in place of the column. It needs no place
// in GROUP BY, so all payments of a ware fall into one row, and the result keeps its Payment_ID
// column either way.
std::string WsPaymentColumn(bool byPayment, const char* column)
{
    return byPayment ? std::string(column) : std::to_string(kAllPaymentsId);
}

// The closed shifts' sales: already summed per shift, ware and payment.
std::string ClosedShiftSalesSql(const TWareSalesRequest& r)
{
    // A stored interval counts as a whole by the moment it ended: one that ran from 22:00 to 02:00
    // belongs to the period that contains 02:00, with everything sold before midnight.
    const bool byPayment = r.options.byPayment;
    std::string sql =
        "SELECT w.GroupCode, w.Code AS wareCode, w.Name AS wareName, COALESCE(w.NDS, 0) AS NDS, "
        "SUM(rsd.Amount) AS Qty, SUM(rsd.Cost) AS Cost, SUM(rsd.Orig_Cost) AS OrigCost, "
        "SUM(rsd.Self_Sum) AS selfSum, SUM(rsd.Nds_Sum) AS NDSSum, " +
        WsPaymentColumn(byPayment, "rsd.Payment_ID") +
        " AS Payment_ID "
        "FROM relay_sell_details rsd "
        "JOIN relay_sell_intervals rsi ON rsi.Code = rsd.Interval_Code "
        "LEFT JOIN wares w ON w.Code = rsd.Ware_Code "
        "JOIN Get_Wares_Branch_Rems(?, 0, 1) gwb ON gwb.GroupCode = w.GroupCode "
        "WHERE rsi.End_DT BETWEEN ? AND ?";
    // This placeholder comes last in the text because WsSalesParams appends the workstation last,
    // under the same condition. Changing one without the other shifts or miscounts the bound
    // values. A negative workstation means no restriction.
    if (r.workstation >= 0) sql += " AND rsd.WS_ID = ?";
    sql += " GROUP BY w.GroupCode, w.Code, w.Name, COALESCE(w.NDS, 0)";
    if (byPayment) sql += ", rsd.Payment_ID";
    return sql;
}

// The open shift's receipts, return lines taken negative.
std::string CurrentShiftSalesSql(const TWareSalesRequest& r)
{
    const bool byPayment = r.options.byPayment;
    // The sign goes inside each SUM, so 3 sold and 1 returned give a quantity of 2, and cost and
    // self sum shrink in step. The self sum is multiplied out here because a receipt line holds a
    // price per unit, while the closed shifts' rows already hold sums.
    const char* sign = "CASE WHEN ws.IsReturn = 1 THEN -1 ELSE 1 END";
    std::string sql = std::string("SELECT w.GroupCode, w.Code AS wareCode, w.Name AS wareName, ") +
                      "COALESCE(w.NDS, 0) AS NDS, SUM(" + sign + " * ws.Amount) AS Qty, SUM(" + sign +
                      " * ws.Cost) AS Cost, SUM(" + sign + " * ws.OrigPrice * ws.Amount) AS OrigCost, SUM(" + sign +
                      " * ws.SelfPrice * ws.Amount) AS selfSum, " + WsPaymentColumn(byPayment, "wc.PaymentID") +
                      " AS Payment_ID "
                      "FROM WareSell ws "
                      "JOIN WareChecks wc ON wc.CheckID = ws.CheckID "
                      "JOIN wares w ON w.Code = ws.WareCode "
                      "JOIN Get_Wares_Branch(?) gwb ON gwb.GroupCode = w.GroupCode "
                      "WHERE wc.CheckTime BETWEEN ? AND ?";
    if (r.workstation >= 0) sql += " AND ws.WsID = ?";
    sql += " GROUP BY w.GroupCode, w.Code, w.Name, COALESCE(w.NDS, 0)";
    if (byPayment) sql += ", wc.PaymentID";
    return sql;
}

// The order follows the question marks of both queries: the group in the FROM clause, the two ends
// of the period, then the optional workstation. Both queries must keep that order, since they
// share this list.
std::vector<Variant> WsSalesParams(const TWareSalesRequest& r, std::int32_t group)
{
    std::vector<Variant> p{Variant(group), Variant(r.start), Variant(r.end)};
    if (r.workstation >= 0) p.emplace_back(r.workstation);
    return p;
}

// Exact comparison is enough because the rates are not computed: each is either the stored rate of
// a ware or the 0 used when the split by rate is off.
bool WsSameRate(double a, double b) { return a == b; }

}  // namespace

// The position of a text is its identity: WareSalesOptionValues lists its names in the same order
// and WareSalesOptionsOf reads the flags by the same index. A new option goes at the same place in
// all three.
const std::vector<std::string>& WareSalesOptionTexts()
{
    // Options 4 and 5 begin with a Latin "H", as the program has always
    // spelt them.
    static const std::vector<std::string> texts = {
        "разбить товары по НДС",
        "разбить товары по группам",
        "разбить товары по типу оплаты",
        "Hе расшифровывать продажи за \"Наличные\"",
        "Hе расшифровывать продажи за \"Безналичные\"",
        "округлять себестоимость до 2-х знаков",
    };
    return texts;
}

const std::vector<std::string>& WareSalesOptionValues()
{
    static const std::vector<std::string> values = {
        "Reports.WareSales.SortByNDS",
        "Reports.WareSales.SortByGroup",
        "Reports.WareSales.SortByPayment",
        "Reports.WareSales.SortByPaymentOnlyCnC",
        "Reports.WareSales.SortByPaymentOnlyNonCash",
        "Reports.WareSales.2DigitsSelf",
    };
    return values;
}

TWareSalesOptions WareSalesOptionsOf(const std::vector<bool>& c)
{
    // A list shorter than the options, even an empty one, is accepted: positions beyond its end
    // read as off.
    auto at = [&c](std::size_t i) { return i < c.size() && c[i]; };
    TWareSalesOptions o;
    o.byNds = at(0);
    o.byGroup = at(1);
    o.byPayment = at(2);
    o.foldCash = at(3);
    o.foldCashless = at(4);
    o.shortSelf = at(5);
    return o;
}

// Folding replaces many payment types by one id for cash and one for the rest, so their sales come
// under one payment heading. With only foldCash on, cash types share an id and every other type
// keeps its own.
std::int32_t FoldPaymentId(std::int32_t paymentId, const TWareSalesOptions& options)
{
    const bool cash = data::IsCashPaymentType(paymentId);
    if (cash && options.foldCash) return kFoldedCashPaymentId;
    if (!cash && options.foldCashless) return kFoldedCashlessPaymentId;
    return paymentId;
}

void TWareSalesTables::Sort()
{
    std::stable_sort(mtWaresSales.begin(), mtWaresSales.end(), [](const TWareSalesRow& a, const TWareSalesRow& b) {
        // The code follows the name, so two wares with the same name do not mix their rows. The
        // rest of the key settles the order of one ware's rows across payments, rates and groups.
        return std::tie(a.wareName, a.wareCode, a.paymentId, a.nds, a.groupCode) <
               std::tie(b.wareName, b.wareCode, b.paymentId, b.nds, b.groupCode);
    });
    std::stable_sort(mtGroupsSales.begin(), mtGroupsSales.end(), [](const TGroupSalesRow& a, const TGroupSalesRow& b) {
        // Payment and rate come first, as in the nesting of the bands; within one such pair the
        // groups follow their path text, and the level decides between equal paths.
        return std::tie(a.paymentId, a.nds, a.path, a.level) < std::tie(b.paymentId, b.nds, b.path, b.level);
    });
}

// Values are matched to columns by position, so each row must list them in the order of the names
// given at its Register call below. The layout finds sources, columns and join fields by these
// names; renaming one here means changing the layout too.
void TWareSalesTables::Register(report::TReportDataSources& sources) const
{
    std::vector<std::vector<Variant>> payments, rates, groups, wares;
    for (const TSalesPaymentRow& p : mtPayment) payments.push_back({Variant(p.paymentId), Variant(p.paymentStr)});
    for (const TSalesNdsRow& n : mtNDS) rates.push_back({Variant(n.nds), Variant(n.paymentId)});
    for (const TGroupSalesRow& g : mtGroupsSales)
        groups.push_back({Variant(g.code), Variant(g.parentCode), Variant(g.path), Variant(g.nds), Variant(g.level),
                          Variant(g.paymentId)});
    for (const TWareSalesRow& w : mtWaresSales)
        wares.push_back({Variant(w.wareCode), Variant(w.wareName), Variant(w.qty), Variant(w.sumCost),
                         Variant(w.sumSelf), Variant(w.Profit()), Variant(w.nds), Variant(w.groupCode),
                         Variant(w.sumNds), Variant(w.paymentId)});
    sources.Register("frxdsPayment", std::make_shared<report::TRowsReportData>(
                                         std::vector<std::string>{"PaymentId", "PaymentStr"}, std::move(payments)));
    sources.Register("frxdsNDS", std::make_shared<report::TRowsReportData>(
                                     std::vector<std::string>{"NDS", "PaymentId"}, std::move(rates)));
    sources.Register("frxdsGroupSales",
                     std::make_shared<report::TRowsReportData>(
                         std::vector<std::string>{"Code", "ParentCode", "Path", "NDS", "Level", "PaymentId"},
                         std::move(groups)));
    sources.Register("frxdsWareSales", std::make_shared<report::TRowsReportData>(
                                           std::vector<std::string>{"WareCode", "WareName", "Qty", "SumCost",
                                                                    "SumSelf", "Profit", "NDS", "GroupCode", "SumNDS",
                                                                    "PaymentId"},
                                           std::move(wares)));
}

bool TWareSalesGatherer::Gather(const TWareSalesRequest& request, TWareSalesTables& t)
{
    // The tables are emptied first, so a call that finds no sales returns false with nothing left
    // over from an earlier report.
    t = TWareSalesTables();
    // RegisterPayment reads the options from the member, so they must be stored before the first
    // row is enrolled.
    options_ = request.options;
    // A negative group code stands for no chosen group and is queried as 0, the code at which the
    // walk up the groups also ends.
    const std::int32_t group = request.groupCode < 0 ? 0 : request.groupCode;
    const db::TDeskRows closed = db_.OpenRecordSet(ClosedShiftSalesSql(request), WsSalesParams(request, group));
    // Receipts of the current shift count only while a shift is open: with
    // none, a report of them alone would be an empty report.
    const bool inProgress = hooks_.relayInProgress && hooks_.relayInProgress();
    db::TDeskRows current;
    if (inProgress) current = db_.OpenRecordSet(CurrentShiftSalesSql(request), WsSalesParams(request, group));
    if (closed.Rows.empty() && current.Rows.empty()) return false;

    const TWareSalesOptions& o = options_;
    // Sets the key of a row from the options. A split that is off writes the same value
    // everywhere: group -1, rate 0 or kAllPaymentsId. The payment is folded only when the split is
    // on, since kAllPaymentsId is not a payment type to be sorted into cash or cashless.
    auto place = [&o](const std::vector<Variant>& row, const TWsCols& c, TWareSalesRow& w) {
        w.wareCode = WsInt(row, c.code);
        w.wareName = WsText(row, c.name);
        w.groupCode = o.byGroup ? WsInt(row, c.group) : -1;
        w.nds = o.byNds ? WsNum(row, c.nds) : 0;
        w.paymentId = o.byPayment ? FoldPaymentId(WsInt(row, c.payment), o) : kAllPaymentsId;
    };
    // A ware row prints only under a payment, rate and group row with the same key, so all three
    // are made sure of here. A row pushed into the ware table without this step would be missing
    // from the report.
    auto enrol = [this, &t](const TWareSalesRow& w) {
        RegisterPayment(w.paymentId, t);
        const bool known = std::any_of(t.mtNDS.begin(), t.mtNDS.end(), [&w](const TSalesNdsRow& n) {
            return WsSameRate(n.nds, w.nds) && n.paymentId == w.paymentId;
        });
        if (!known) t.mtNDS.push_back({w.nds, w.paymentId});
        RegisterGroup(w.groupCode, w.nds, w.paymentId, t);
    };

    const TWsCols cc(closed);
    for (const std::vector<Variant>& row : closed.Rows) {
        TWareSalesRow w;
        place(row, cc, w);
        w.qty = WsNum(row, cc.qty);
        w.sumCost = WsNum(row, cc.cost);
        w.sumSelf = WsNum(row, cc.self);
        w.sumNds = WsNum(row, cc.ndsSum);
        t.mtWaresSales.push_back(w);
        enrol(w);
    }
    const TWsCols oc(current);
    for (const std::vector<Variant>& row : current.Rows) {
        TWareSalesRow key;
        place(row, oc, key);
        // The open shift's sales join the closed shifts' row of the same ware and payment. With 5
        // sold in closed shifts and 2 in the open one, the report shows a single row of 7.
        auto it = std::find_if(t.mtWaresSales.begin(), t.mtWaresSales.end(), [&key](const TWareSalesRow& w) {
            return w.wareCode == key.wareCode && w.paymentId == key.paymentId;
        });
        if (it == t.mtWaresSales.end()) {
            t.mtWaresSales.push_back(key);
            enrol(key);
            // The push_back above may have moved the rows, so the iterator is taken anew before
            // the sums are added through it.
            it = t.mtWaresSales.end() - 1;
        }
        // The open shift's VAT at the ware's own rate, whatever the split.
        const double rate = WsNum(row, oc.nds), cost = WsNum(row, oc.cost);
        it->qty += WsNum(row, oc.qty);
        it->sumCost += cost;
        it->sumSelf += WsNum(row, oc.self);
        // The cost includes the tax, so the tax is taken out of it: 120 at 20% gives 120 * 20 /
        // 120 = 20. The rate comes from the query row, because the key's rate is 0 when the split
        // by rate is off.
        it->sumNds += cost * rate / (100 + rate);
    }
    return true;
}

void TWareSalesGatherer::RegisterPayment(std::int32_t paymentId, TWareSalesTables& t) const
{
    for (const TSalesPaymentRow& p : t.mtPayment)
        if (p.paymentId == paymentId) return;
    // The id has already been through FoldPaymentId, so the general names appear only if
    // IsCashPaymentType sorts the two folded ids the same way as the types they replace.
    const bool cash = data::IsCashPaymentType(paymentId);
    std::string name;
    if (cash && options_.foldCash)
        name = "Наличные";
    else if (!cash && options_.foldCashless)
        name = "Безналичные";
    else
        name = hooks_.paymentName ? hooks_.paymentName(paymentId) : "<" + std::to_string(paymentId) + ">";
    t.mtPayment.push_back({paymentId, name});
}

std::int32_t TWareSalesGatherer::ParentOf(std::int32_t code)
{
    // A group that is not stored, or has no parent, gives 0, and both walks up the tree take that
    // as its top.
    const Variant v = db_.SelectValue("SELECT ParentGroupCode FROM WareGroups WHERE GroupCode = ?", {Variant(code)});
    return WsPresent(v) ? rtl::VarToInt(v) : 0;
}

std::int32_t TWareSalesGatherer::LevelOf(std::int32_t code, bool& sound)
{
    // Counts the groups from this one to the top: for 5 under 3 under 1 the level is 3, and a top
    // group has 1. The set of codes already met stops a cycle: with 5 under 3 and 3 under 5 the
    // walk ends at level 2 with sound false. Each step costs one query.
    std::set<std::int32_t> met{code};
    std::int32_t level = 1;
    sound = true;
    for (std::int32_t at = code; at != 0;) {
        const std::int32_t parent = ParentOf(at);
        if (parent == 0) break;
        if (!met.insert(parent).second) {
            sound = false;  // a stored cycle: the walk ends at the group met again
            break;
        }
        ++level;
        at = parent;
    }
    return level;
}

void TWareSalesGatherer::RegisterGroup(std::int32_t code, double nds, std::int32_t paymentId, TWareSalesTables& t)
{
    // Iterative: each round registers one group and moves to its parent; a
    // row already there ends the walk, so a cycle ends too.
    for (;;) {
        const bool known = std::any_of(t.mtGroupsSales.begin(), t.mtGroupsSales.end(), [&](const TGroupSalesRow& g) {
            return g.code == code && WsSameRate(g.nds, nds) && g.paymentId == paymentId;
        });
        // A row found here was added by a walk that went on to its parents with the same rate and
        // payment, so everything above it is already present and the walk can stop.
        if (known) return;
        TGroupSalesRow g;
        g.code = code;
        g.parentCode = ParentOf(code);
        g.nds = nds;
        g.paymentId = paymentId;
        bool sound = true;
        g.level = LevelOf(code, sound);
        // With the split by group off the code is -1. Its row is needed all the same, because the
        // ware rows carry that code and join to it. A code with no stored group keeps an empty
        // path.
        const bool stored = WsPresent(db_.SelectValue("SELECT 1 FROM WareGroups WHERE GroupCode = ?", {Variant(code)}));
        // The path procedure recurses up the chain: asked only of a stored
        // group whose chain reaches the root.
        if (stored && sound) {
            const Variant path = db_.SelectValue("SELECT rpath FROM GET_GROUP_PATH(?)", {Variant(code)});
            g.path = WsPresent(path) ? rtl::VarToStr(path) : std::string();
        }
        t.mtGroupsSales.push_back(g);
        // Group 0 gets a row of its own and ends the walk. For group 5 under 3 the rows added are
        // 5, 3 and 0, each with the rate and payment of the ware that started it.
        if (code == 0) return;
        code = g.parentCode;
    }
}

std::string WareSalesGroupStr(std::int32_t groupCode, const std::string& groupName)
{
    // No chosen group gives an empty text, which leaves the third line of the report's title
    // blank.
    if (groupCode < 0) return {};
    return "по группе товаров <" + groupName + ">, включая подгруппы";
}

namespace {

// Columns of the ware rows, shared by the header, the rows and the totals.
constexpr const char* kWareSalesLayout = R"xml(<nr-report version="1" name="frxNewWaresSale" title="Реализация товаров и услуг">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="170">
    <text left="0" top="0" width="1900" height="60" align="center" size="12" bold="1" text="Отчет по реализации товаров и услуг"/>
    <text left="0" top="60" width="1900" height="50" align="center" format="dd.mm.yyyy hh:nn:ss" text="за период c [beginPeriod] по [endPeriod]"/>
    <text left="0" top="110" width="1900" height="50" align="center" text="[GroupStr]"/>
  </band>
  <band kind="column-header" height="90">
    <text left="0" top="0" width="130" height="90" frame="ltrb" align="center" size="9" text="Код"/>
    <text left="130" top="0" width="600" height="90" frame="ltrb" align="center" size="9" text="Наименование"/>
    <text left="730" top="0" width="180" height="90" frame="ltrb" align="center" size="9" text="Кол-во"/>
    <text left="910" top="0" width="240" height="90" frame="ltrb" align="center" size="9" text="Выручка от продажи"/>
    <text left="1150" top="0" width="280" height="90" frame="ltrb" align="center" size="9" text="Себестоимость"/>
    <text left="1430" top="0" width="210" height="90" frame="ltrb" align="center" size="9" text="НДС"/>
    <text left="1640" top="0" width="260" height="90" frame="ltrb" align="center" size="9" text="Прибыль"/>
  </band>
  <band kind="page-footer" height="50">
    <text left="0" top="0" width="1900" height="50" align="right" text="стр. [PAGE] из [TOTALPAGES]"/>
  </band>
  <data name="Payments" source="frxdsPayment" height="55" visible="byPayment">
    <text left="0" top="0" width="1900" height="55" bold="1" text="[PaymentStr]"/>
    <data name="Rates" source="frxdsNDS" master-fields="PaymentId=PaymentId" height="55" visible="byNDS">
      <text left="0" top="0" width="1900" height="55" bold="1" format="0.##" text="НДС [NDS]%"/>
      <data name="Groups" source="frxdsGroupSales" master-fields="NDS=NDS;PaymentId=PaymentId" height="55" visible="byGroup">
        <text left="0" top="0" width="130" height="55" frame="ltrb" align="right" text="[Code]"/>
        <text left="130" top="0" width="1770" height="55" frame="ltrb" bold="1" text="[Path]"/>
        <data name="Wares" source="frxdsWareSales" master-fields="GroupCode=Code;NDS=NDS;PaymentId=PaymentId" height="50">
          <text left="0" top="0" width="130" height="50" frame="ltrb" align="right" text="[WareCode]"/>
          <text left="130" top="0" width="600" height="50" frame="ltrb" text="[WareName]"/>
          <text left="730" top="0" width="180" height="50" frame="ltrb" align="right" format="0.000" text="[Qty]"/>
          <text left="910" top="0" width="240" height="50" frame="ltrb" align="right" format="0.00" text="[SumCost]"/>
          <text name="SelfCost" left="1150" top="0" width="280" height="50" frame="ltrb" align="right" format="0.000" text="[SumSelf]"/>
          <text left="1430" top="0" width="210" height="50" frame="ltrb" align="right" format="0.00" text="[SumNDS]"/>
          <text left="1640" top="0" width="260" height="50" frame="ltrb" align="right" format="0.00" text="[Profit]"/>
          <footer height="55" visible="byGroup">
            <text left="0" top="0" width="730" height="55" frame="ltrb" bold="1" size="8" text="Итого по группе:"/>
            <text left="730" top="0" width="180" height="55" frame="ltrb" align="right" bold="1" format="0.000" text="[SUM(Qty)]"/>
            <text left="910" top="0" width="240" height="55" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(SumCost)]"/>
            <text name="SelfCost" left="1150" top="0" width="280" height="55" frame="ltrb" align="right" bold="1" format="0.000" text="[SUM(SumSelf)]"/>
            <text left="1430" top="0" width="210" height="55" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(SumNDS)]"/>
            <text left="1640" top="0" width="260" height="55" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(Profit)]"/>
          </footer>
        </data>
        <footer height="55" visible="byNDS">
          <text left="0" top="0" width="730" height="55" frame="ltrb" bold="1" size="8" format="0.##" text="Итого по товарам и услугам с НДС [NDS]%:"/>
          <text left="730" top="0" width="180" height="55" frame="ltrb" align="right" bold="1" format="0.000" text="[SUM(Qty, Wares)]"/>
          <text left="910" top="0" width="240" height="55" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(SumCost, Wares)]"/>
          <text name="SelfCost" left="1150" top="0" width="280" height="55" frame="ltrb" align="right" bold="1" format="0.000" text="[SUM(SumSelf, Wares)]"/>
          <text left="1430" top="0" width="210" height="55" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(SumNDS, Wares)]"/>
          <text left="1640" top="0" width="260" height="55" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(Profit, Wares)]"/>
        </footer>
      </data>
      <footer height="55" visible="byPayment">
        <text left="0" top="0" width="730" height="55" frame="ltrb" bold="1" size="8" text="Итого по типу оплаты:"/>
        <text left="730" top="0" width="180" height="55" frame="ltrb" align="right" bold="1" format="0.000" text="[SUM(Qty, Wares)]"/>
        <text left="910" top="0" width="240" height="55" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(SumCost, Wares)]"/>
        <text name="SelfCost" left="1150" top="0" width="280" height="55" frame="ltrb" align="right" bold="1" format="0.000" text="[SUM(SumSelf, Wares)]"/>
        <text left="1430" top="0" width="210" height="55" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(SumNDS, Wares)]"/>
        <text left="1640" top="0" width="260" height="55" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(Profit, Wares)]"/>
      </footer>
    </data>
    <footer height="60">
      <text left="0" top="0" width="730" height="60" frame="ltrb" bold="1" size="8" text="Всего по товарам и услугам:"/>
      <text left="730" top="0" width="180" height="60" frame="ltrb" align="right" bold="1" format="0.000" text="[SUM(Qty, Wares)]"/>
      <text left="910" top="0" width="240" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(SumCost, Wares)]"/>
      <text name="SelfCost" left="1150" top="0" width="280" height="60" frame="ltrb" align="right" bold="1" format="0.000" text="[SUM(SumSelf, Wares)]"/>
      <text left="1430" top="0" width="210" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(SumNDS, Wares)]"/>
      <text left="1640" top="0" width="260" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(Profit, Wares)]"/>
    </footer>
  </data>
</nr-report>)xml";

}  // namespace

// May be called any number of times: the initialiser of the static runs on the first call only,
// and C++ makes concurrent first calls wait for it. The layout nests wares in groups, groups in
// rates and rates in payments. A heading whose split is off is hidden by its visible condition,
// while its data band still joins the rows below it through the fixed key that Gather wrote.
void RegisterWareSalesLayout()
{
    static const bool once = [] {
        report::RegisterBuiltinTemplate(kWareSalesBuiltin, kWareSalesLayout);
        return true;
    }();
    (void)once;
}

}  // namespace warehouse
