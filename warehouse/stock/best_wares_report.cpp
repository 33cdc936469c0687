/*
 * Ranks wares per payment kind and sums sales by ware group, straight from the stored sell
 * details, then hands the results to the report engine as named row sets. The ranking first finds
 * the payment kinds used in the period and then runs one sorted query for each, so its two lists
 * are tied together by payment id. The group summary lets the database add up per group and then
 * climbs the parent chain in code to merge deep groups into their ancestors. Parent links are read
 * one query at a time, and the climbs in this code remember the groups they met, so a cycle in the
 * stored tree cannot loop them forever. Source and column names in the registering code must match
 * the built-in layouts, which are to be registered before a run that uses them.
 */
#include "warehouse/stock/best_wares_report.h"

#include <memory>
#include <set>

#include "data/report/report_templates.h"
#include "data/tradedb/trade_statements.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {

namespace {

using rtl::Variant;

// Null and empty both count as absent. The three converters below then give 0 or an empty string,
// so a ware without a unit (the LEFT JOIN on UnitDict) or a null sum needs no check at the place
// of use.
bool BwPresent(const Variant& v) { return !v.IsNull() && !v.IsEmpty(); }
double BwNum(const Variant& v) { return BwPresent(v) ? rtl::VarToDouble(v) : 0.0; }
std::int32_t BwInt(const Variant& v) { return BwPresent(v) ? rtl::VarToInt(v) : 0; }
std::string BwText(const Variant& v) { return BwPresent(v) ? rtl::VarToStr(v) : std::string(); }

// The payment list leaves this id out, and since the ranking runs once per listed payment, sales
// under it get no rows either.
constexpr std::int32_t kBwBundlingPayment = 65538;

// The parent of a group; 0 when the group is missing.
std::int32_t BwParent(data::tradedb::ITradeStatements& db, std::int32_t code)
{
    // A null parent also becomes 0, so such a group counts as standing directly under the root.
    return BwInt(db.SelectValue("SELECT ParentGroupCode FROM WareGroups WHERE GroupCode = ?", {Variant(code)}));
}

// Whether the chain of parents from the group reaches the root without
// coming back to a group it met.
bool BwChainReachesRoot(data::tradedb::ITradeStatements& db, std::int32_t code)
{
    // With parents 7 -> 3 -> 7 the set takes 7 and 3, the second 7 is refused and the answer is
    // false. Code 0 skips the loop and is true at once. The cost is one query per level.
    std::set<std::int32_t> met;
    while (code != 0) {
        if (!met.insert(code).second) return false;
        code = BwParent(db, code);
    }
    return true;
}

std::string BwGroupPath(data::tradedb::ITradeStatements& db, std::int32_t code)
{
    // The path procedure walks the chain itself: not over a cycle.
    if (!BwChainReachesRoot(db, code)) return {};
    // An absent path gives an empty string, the same result as the cycle case above, so callers
    // can't tell the two apart.
    return BwText(db.SelectValue("SELECT rpath FROM Get_Group_Path(?)", {Variant(code)}));
}

}  // namespace

// A payment kind enters the result before the group and disabled-ware filters apply. It can
// therefore stay in mtPayment with no wares under it when the chosen group sold nothing that way.
TBestWares GatherBestWares(data::tradedb::ITradeStatements& db, const TBestWaresParams& p,
                           const std::function<std::string(std::int32_t)>& paymentName)
{
    TBestWares out;
    // Both queries share this join text, so the aliases rsd, rsi and r mean the same in each. The
    // blanks at its ends keep it apart from the text glued on either side.
    const std::string shifts =
        " FROM relay_sell_details rsd JOIN relay_sell_intervals rsi ON rsi.Code = rsd.Interval_Code "
        "JOIN relays r ON r.Code = rsi.Relay_Code ";
    // A shift counts when it lies wholly inside the period: one that starts before p.start or ends
    // after p.end is left out with all its sales. A null End_DT fails the comparison, so a shift
    // without an end is left out too. The order by id sets the order of the payment sections.
    for (const std::vector<Variant>& r :
         db.OpenRecordSet("SELECT DISTINCT rsd.Payment_ID" + shifts +
                              "WHERE r.Start_DT >= ? AND r.End_DT <= ? AND rsd.Payment_ID <> ? ORDER BY 1",
                          {Variant(p.start), Variant(p.end), Variant(kBwBundlingPayment)})
             .Rows) {
        const std::int32_t id = BwInt(r[0]);
        // Without a naming function the id itself, as text, becomes the section heading.
        out.mtPayment.push_back({id, paymentName ? paymentName(id) : std::to_string(id)});
    }
    // There are three ways to filter by group. A positive group with subgroups joins the branch
    // procedure; a group from 0 up without subgroups gets an equality test further down; anything
    // else, such as group 0 with subgroups or a negative code, joins all groups unfiltered.
    const bool branch = p.includeSubGroups && p.groupCode > 0;
    // The result is read by position below, so a column added or moved here shifts the indexes
    // r[0] to r[10]. Profit is the line cost less its VAT and its self sum, added up over the
    // ware's lines.
    std::string sql = "SELECT wg.GroupName, wg.GroupCode, w.Code AS WareCode, w.Name, w.Price, u.Name AS UnitName, "
                      "rsd.Payment_ID, SUM(rsd.Amount) AS Amount, SUM(rsd.Cost) AS TotalCost, "
                      "SUM((rsd.Cost - rsd.Nds_Sum) - rsd.Self_Sum) AS Profit, SUM(rsd.Orig_Cost) AS "
                      "TotalOriginalCost" +
                      shifts + "JOIN Wares w ON w.Code = rsd.Ware_Code LEFT JOIN UnitDict u ON u.Code = w.Units " +
                      (branch ? "JOIN Get_Wares_Branch_Rems(?, 0, 1) wg ON wg.GroupCode = w.GroupCode "
                              : "JOIN WareGroups wg ON wg.GroupCode = w.GroupCode ") +
                      "WHERE r.Start_DT >= ? AND r.End_DT <= ?";
    // Parameters bind by position, in the order of the question marks in the finished text: the
    // branch group sits in the JOIN and so comes before the two dates, and the single-group test
    // is appended after them.
    std::vector<Variant> base;
    if (branch) base.emplace_back(p.groupCode);
    base.emplace_back(p.start);
    base.emplace_back(p.end);
    if (!p.includeSubGroups && p.groupCode >= 0) {
        sql += " AND wg.GroupCode = ?";
        base.emplace_back(p.groupCode);
    }
    // The payment id is the last placeholder, which lets the loop below reuse one text and add
    // just that value to a copy of the base list. A null is_disabled counts as enabled.
    sql += " AND COALESCE(w.is_disabled, 0) = 0 AND rsd.Payment_ID = ? "
           "GROUP BY rsd.Payment_ID, w.Code, wg.GroupName, w.Name, u.Name, wg.GroupCode, w.Price ORDER BY ";
    // Mode 1 ranks by profit; any other value ranks by quantity.
    sql += p.mode == 1 ? "SUM((rsd.Cost - rsd.Nds_Sum) - rsd.Self_Sum) DESC" : "SUM(rsd.Amount) DESC";
    for (const TBestWarePayment& pay : out.mtPayment) {
        std::vector<Variant> params = base;
        params.emplace_back(pay.paymentId);
        // The count restarts for each payment, so a wareCount of 10 over three payment kinds gives
        // up to 30 rows. The query itself has no limit: the cut relies on its descending order,
        // and a wareCount of 0 or less keeps all rows.
        int taken = 0;
        for (const std::vector<Variant>& r : db.OpenRecordSet(sql, params).Rows) {
            if (p.wareCount > 0 && taken >= p.wareCount) break;
            ++taken;
            TBestWareRow w;
            w.groupName = BwText(r[0]);
            w.wareCode = BwInt(r[2]);
            w.wareName = BwText(r[3]);
            w.currentRetailPrice = BwNum(r[4]);
            w.wareUnit = BwText(r[5]);
            w.amount = BwNum(r[7]);
            // The switch changes the cost column alone. Profit is still worked out from rsd.Cost,
            // so with withoutDiscount set the two columns start from different sums.
            w.cost = p.withoutDiscount ? BwNum(r[10]) : BwNum(r[8]);
            w.profit = BwNum(r[9]);
            w.paymentId = pay.paymentId;
            w.paymentStr = pay.paymentStr;
            out.mtBestWares.push_back(std::move(w));
        }
    }
    return out;
}

std::string BestWaresGroupStr(data::tradedb::ITradeStatements& db, const TBestWaresParams& p)
{
    // The root group with its subgroups holds every ware: it is said so,
    // not as the root's own "<Все>" path in angle brackets.
    if (p.groupCode < 0 || (p.groupCode == 0 && p.includeSubGroups)) return "по всем товарам";
    // Group 0 without subgroups comes here too, as it stands for the wares placed directly in the
    // root. If no path comes back, the text shows empty angle brackets.
    const std::string path = BwText(db.SelectValue(
        "SELECT GroupPath FROM Get_Wares_Branch_Rems(0, 0, 1) WHERE GroupCode = ?", {Variant(p.groupCode)}));
    return "по группе товаров <" + path + ">" + (p.includeSubGroups ? ", включая подгруппы" : "");
}

// Values are matched to column names by position, so both lists must change together. The rows are
// copied into variants, which leaves this object usable after the call.
void TBestWares::Register(report::TReportDataSources& sources) const
{
    std::vector<std::vector<Variant>> pays, wares;
    for (const TBestWarePayment& p : mtPayment) pays.push_back({Variant(p.paymentId), Variant(p.paymentStr)});
    for (const TBestWareRow& w : mtBestWares)
        wares.push_back({Variant(w.groupName), Variant(w.wareCode), Variant(w.wareName), Variant(w.wareUnit),
                         Variant(w.amount), Variant(w.cost), Variant(w.profit), Variant(w.currentRetailPrice),
                         Variant(w.paymentStr), Variant(w.paymentId), Variant::Null()});
    sources.Register("frxdsPayment", std::make_shared<report::TRowsReportData>(
                                         std::vector<std::string>{"PaymentId", "PaymentStr"}, std::move(pays)));
    // PaymentId has to be in both sets, because the layout's inner band picks its wares by it. The
    // colorIndex column is registered as null and the built-in layout does not read it.
    sources.Register("frxdsBestWares", std::make_shared<report::TRowsReportData>(
                                           std::vector<std::string>{"groupName", "wareCode", "wareName", "wareUnit",
                                                                    "amount", "cost", "profit", "currentRetailPrice",
                                                                    "PaymentStr", "PaymentId", "colorIndex"},
                                           std::move(wares)));
}

std::int32_t GetGroupLevel(data::tradedb::ITradeStatements& db, std::int32_t groupCode)
{
    std::set<std::int32_t> met;
    std::int32_t level = 0;
    // For parents 12 -> 5 -> 0 the loop counts 12 and 5 and gives 2. For the cycle 7 -> 3 -> 7 it
    // also gives 2, as the second 7 is refused before it is counted.
    for (std::int32_t code = groupCode; code != 0 && met.insert(code).second; code = BwParent(db, code)) ++level;
    return level;
}

std::int32_t GetMaxDBGroupLevel(data::tradedb::ITradeStatements& db)
{
    // With no groups MAX is null and the result is 0. The roll-up below holds its depth against
    // this value and against GetGroupLevel, so both must count levels from the same start.
    return BwInt(db.SelectValue("SELECT MAX(HLevel) FROM Get_Wares_Branch_Rems(0, 0, 1)"));
}

// The period test is on the end of the sell interval, both bounds included, and not on the shift
// as in the ranking. An interval that ended inside the period therefore counts even if its shift
// began earlier.
std::vector<TGroupSalesSum> GatherWareSellsByGroups(data::tradedb::ITradeStatements& db, rtl::TDateTime start,
                                                    rtl::TDateTime end, std::int32_t depth)
{
    const std::int32_t maxLevel = GetMaxDBGroupLevel(db);
    if (maxLevel < depth) depth = maxLevel;
    const db::TDeskRows rows = db.OpenRecordSet(
        "SELECT wg.GroupCode, wg.ParentGroupCode, SUM(rsd.Cost) AS Cost, SUM(rsd.Self_Sum) AS SelfSum, "
        "SUM(rsd.Nds_Sum) AS NDSSum FROM relay_sell_details rsd "
        "LEFT JOIN relay_sell_intervals rsi ON rsi.Code = rsd.Interval_Code "
        "LEFT JOIN Wares w ON w.Code = rsd.Ware_Code LEFT JOIN WareGroups wg ON wg.GroupCode = w.GroupCode "
        "WHERE rsi.End_DT BETWEEN ? AND ? GROUP BY wg.GroupName, wg.GroupCode, wg.ParentGroupCode "
        "ORDER BY wg.GroupName, wg.ParentGroupCode, wg.GroupCode",
        {Variant(start), Variant(end)});
    std::vector<TGroupSalesSum> out;
    for (const std::vector<Variant>& r : rows.Rows) {
        if (!BwPresent(r[0])) continue;  // a ware without a group
        std::int32_t code = BwInt(r[0]);
        if (code == 0) continue;
        // The level is the number of steps left to the root. With parents 9 -> 4 -> 2 -> 0 and a
        // depth of 1, group 9 has level 3, moves to 4 and then to 2, and its sums are added to
        // group 2.
        std::int32_t level = GetGroupLevel(db, code);
        // The starting group is put in the set first, so a chain that leads straight back to it is
        // noticed as well. After such a stop the sums go to the group where the cycle closed.
        std::set<std::int32_t> met{code};
        while (level > depth && code != 0) {
            code = BwParent(db, code);
            if (!met.insert(code).second) break;  // a stored cycle ends the roll-up
            --level;
        }
        // A depth of 0 rolls every group up to the root, which is no group.
        if (code == 0) continue;
        // The pointer is good until out grows, so it is taken anew after the push. Groups keep the
        // order in which they first appear, which follows the names of the groups sold and not
        // those of the ancestors.
        TGroupSalesSum* sum = nullptr;
        for (TGroupSalesSum& s : out)
            if (s.groupCode == code) sum = &s;
        if (!sum) {
            // A new group starts at zero and falls through to the additions below, so first and
            // later rows share one path. The name is looked up once per resulting group and is
            // empty when its chain is a cycle.
            out.push_back({code, BwGroupPath(db, code), 0, 0, 0});
            sum = &out.back();
        }
        sum->cost += BwNum(r[2]);
        sum->selfSum += BwNum(r[3]);
        sum->ndsSum += BwNum(r[4]);
    }
    return out;
}

// Profit is worked out here from the finished sums and is not stored. gLevel is registered as null
// and the built-in layout has no field for it.
void RegisterWareSells(report::TReportDataSources& sources, const std::vector<TGroupSalesSum>& rows)
{
    std::vector<std::vector<Variant>> out;
    for (const TGroupSalesSum& s : rows)
        out.push_back({Variant(s.groupCode), Variant(s.groupName), Variant(s.cost), Variant(s.selfSum),
                       Variant(s.ndsSum), Variant(s.Profit()), Variant::Null()});
    sources.Register("frdsWareSells", std::make_shared<report::TRowsReportData>(
                                          std::vector<std::string>{"GroupCode", "GroupName", "Cost", "self_sum",
                                                                   "NDS_Sum", "Profit", "gLevel"},
                                          std::move(out)));
}

namespace {

// The wares band is nested in the payment band and linked by PaymentId. modeStr, BeginPeriod,
// EndPeriod, GroupStr and useOriginalCost are in neither row set, so the run has to supply them;
// the footnote on discounts shows when useOriginalCost is 1. The column widths add up to 2770, the
// page width less both margins.
constexpr const char* kBestWaresLayout = R"xml(<nr-report version="1" name="frxBestWares" title="Лучшие товары">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100" orientation="landscape"/>
  <band kind="title" height="170">
    <text left="0" top="0" width="2770" height="60" align="center" bold="1" size="12" text="Лучшие товары [modeStr]"/>
    <text left="0" top="60" width="2770" height="50" align="center" format="dd.mm.yyyy hh:nn:ss" text="по сменам за период c [BeginPeriod] по [EndPeriod]"/>
    <text left="0" top="110" width="2770" height="50" align="center" text="[GroupStr]"/>
  </band>
  <band kind="column-header" height="90">
    <text left="0" top="0" width="500" height="90" frame="ltrb" align="center" size="8" text="Группа"/>
    <text left="500" top="0" width="150" height="90" frame="ltrb" align="center" size="8" text="Код"/>
    <text left="650" top="0" width="900" height="90" frame="ltrb" align="center" size="8" text="Наименование товара"/>
    <text left="1550" top="0" width="170" height="90" frame="ltrb" align="center" size="8" text="Ед. изм."/>
    <text left="1720" top="0" width="250" height="90" frame="ltrb" align="center" size="8" text="Кол-во"/>
    <text left="1970" top="0" width="270" height="90" frame="ltrb" align="center" size="8" text="Стоимость"/>
    <text left="2240" top="0" width="250" height="90" frame="ltrb" align="center" size="8" text="Прибыль"/>
    <text left="2490" top="0" width="280" height="90" frame="ltrb" align="center" size="8" text="Текущая розничная цена"/>
  </band>
  <band kind="page-footer" height="50">
    <text left="0" top="0" width="2770" height="50" align="right" text="стр. [PAGE] из [TOTALPAGES]"/>
  </band>
  <data name="Payments" source="frxdsPayment" height="55">
    <text left="0" top="0" width="2770" height="55" bold="1" text="[PaymentStr]"/>
    <data name="Wares" source="frxdsBestWares" master-fields="PaymentId=PaymentId" height="50">
      <text left="0" top="0" width="500" height="50" frame="ltrb" text="[groupName]"/>
      <text left="500" top="0" width="150" height="50" frame="ltrb" align="right" text="[wareCode]"/>
      <text left="650" top="0" width="900" height="50" frame="ltrb" text="[wareName]"/>
      <text left="1550" top="0" width="170" height="50" frame="ltrb" text="[wareUnit]"/>
      <text left="1720" top="0" width="250" height="50" frame="ltrb" align="right" format="0.000" text="[amount]"/>
      <text left="1970" top="0" width="270" height="50" frame="ltrb" align="right" format="0.00" text="[cost]"/>
      <text left="2240" top="0" width="250" height="50" frame="ltrb" align="right" format="0.00" text="[profit]"/>
      <text left="2490" top="0" width="280" height="50" frame="ltrb" align="right" format="0.00" text="[currentRetailPrice]"/>
    </data>
  </data>
  <band kind="summary" height="60" visible="useOriginalCost = 1">
    <text left="0" top="10" width="2770" height="50" text="* Скидки не учитывались"/>
  </band>
</nr-report>)xml";

// startDT and endDT must come from the run as variables. The totals are summed by the engine from
// the Groups rows, so the sums registered for each group must not overlap.
constexpr const char* kWareSellsLayout = R"xml(<nr-report version="1" name="frWareSellsReport" title="Продажи товаров по группам">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="130">
    <text left="0" top="0" width="1900" height="60" align="center" bold="1" size="12" text="Продажи товаров по группам"/>
    <text left="0" top="65" width="1900" height="50" align="center" format="dd.mm.yyyy hh:nn:ss" text="за период с [startDT] по [endDT]"/>
  </band>
  <band kind="page-footer" height="50">
    <text left="0" top="0" width="1900" height="50" align="right" text="стр. [PAGE] из [TOTALPAGES]"/>
  </band>
  <data name="Groups" source="frdsWareSells" height="50">
    <header height="60">
      <text left="0" top="0" width="700" height="60" frame="ltrb" align="center" text="Группа"/>
      <text left="700" top="0" width="300" height="60" frame="ltrb" align="center" text="Выручка"/>
      <text left="1000" top="0" width="300" height="60" frame="ltrb" align="center" text="Себестоимость"/>
      <text left="1300" top="0" width="300" height="60" frame="ltrb" align="center" text="НДС"/>
      <text left="1600" top="0" width="300" height="60" frame="ltrb" align="center" text="Прибыль"/>
    </header>
    <text left="0" top="0" width="700" height="50" frame="ltrb" text="[GroupName]"/>
    <text left="700" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[Cost]"/>
    <text left="1000" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[self_sum]"/>
    <text left="1300" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[NDS_Sum]"/>
    <text left="1600" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[Profit]"/>
    <footer height="60">
      <text left="0" top="0" width="700" height="60" frame="ltrb" bold="1" text="Всего:"/>
      <text left="700" top="0" width="300" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(Cost)]"/>
      <text left="1000" top="0" width="300" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(self_sum)]"/>
      <text left="1300" top="0" width="300" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(NDS_Sum)]"/>
      <text left="1600" top="0" width="300" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(Profit)]"/>
    </footer>
  </data>
</nr-report>)xml";

}  // namespace

void RegisterBestWaresLayouts()
{
    // A local static is initialised once even when threads race to it, so repeated calls register
    // nothing again. The cast keeps the otherwise unread flag from raising a warning.
    static const bool once = [] {
        report::RegisterBuiltinTemplate(kBestWaresBuiltin, kBestWaresLayout);
        report::RegisterBuiltinTemplate(kWareSellsBuiltin, kWareSellsLayout);
        return true;
    }();
    (void)once;
}

}  // namespace warehouse
