/*
 * Sums the goods and services given out against cashless documents in a period, either per client
 * and ware or per ware group, and splits each sum into its net and VAT parts. The database
 * multiplies quantity by retail price and adds up; the VAT split is done here, with the document's
 * rate and not the ware's. Each gathering function returns plain rows, and its registering partner
 * turns them into a named source that one of the two built-in layouts reads. Nothing is shared
 * between the two reports beyond the value helpers and the one-time layout registration, so the
 * order is simply gather, register the source, then run the layout.
 */
#include "warehouse/stock/cashless_reports.h"

#include <cmath>
#include <memory>

#include "data/report/report_templates.h"
#include "data/tradedb/trade_statements.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {

namespace {

using rtl::Variant;

// Null and empty both count as absent and read as 0 or an empty string in the helpers below. A
// document without a VAT rate is thus treated as rate 0, and a ware without a unit gets an empty
// unit name.
bool ClPresent(const Variant& v) { return !v.IsNull() && !v.IsEmpty(); }
double ClNum(const Variant& v) { return ClPresent(v) ? rtl::VarToDouble(v) : 0.0; }
std::int32_t ClInt(const Variant& v) { return ClPresent(v) ? rtl::VarToInt(v) : 0; }
std::string ClText(const Variant& v) { return ClPresent(v) ? rtl::VarToStr(v) : std::string(); }

}  // namespace

// Runs one query per client, so the rows follow the order of the given list and stay together for
// each client, sorted by ware name inside. An empty list gives no rows and runs no query; a client
// listed twice has its rows twice.
std::vector<TCashlessRow> GatherCashlessByClient(data::tradedb::ITradeStatements& db,
                                                 const std::vector<TCashlessClient>& clients, rtl::TDateTime start,
                                                 rtl::TDateTime end)
{
    std::vector<TCashlessRow> rows;
    for (const TCashlessClient& c : clients) {
        // Retail price and document rate are part of the grouping, so one ware can take several
        // rows: sold at 10 and at 12 it shows twice, each with its own quantity. Both ends of the
        // period are included. The values are read by position below, so the column order matters.
        const db::TDeskRows r = db.OpenRecordSet(
            "SELECT wce.ClientCode, d.WareCode, w.Name AS WareName, u.Name AS UnitName, "
            "SUM(d.WareQuantity) AS WareQuantitySum, d.WareRetailPrice, SUM(d.WareQuantity * d.WareRetailPrice) AS "
            "WareRetailSum, wce.DocNDS FROM WareCashlessExpenditure wce "
            "JOIN WareCashlessExpenditureDetails d ON d.WareCashlessExpenditureCode = wce.Code "
            "JOIN Wares w ON w.Code = d.WareCode LEFT JOIN UnitDict u ON u.Code = w.Units "
            "WHERE wce.DateTime BETWEEN ? AND ? AND wce.ClientCode = ? "
            "GROUP BY wce.ClientCode, d.WareCode, w.Name, u.Name, d.WareRetailPrice, wce.DocNDS ORDER BY w.Name",
            {Variant(start), Variant(end), Variant(c.code)});
        for (const std::vector<Variant>& x : r.Rows) {
            TCashlessRow row;
            row.wareCode = ClInt(x[1]);
            row.wareName = ClText(x[2]);
            row.unitName = ClText(x[3]);
            row.sumWareQuantity = ClNum(x[4]);
            row.wareRetailPrice = ClNum(x[5]);
            row.summ = ClNum(x[6]);
            const double rate = ClNum(x[7]);
            // The retail sum is taken as holding the VAT already. A sum of 120 at rate 20 gives
            // 120 * 100 / 120 = 100 without VAT; a rate within 0.005 of zero counts as no VAT and
            // leaves the sum as it is.
            row.retSum = std::fabs(rate) > 0.005 ? row.summ * 100 / (rate + 100) : row.summ;
            // Needs retSum from the line above, since the rate applies to the sum without VAT: 20
            // * 100 / 100 = 20, and the two parts make up the 120 again.
            row.ndsSum = rate * row.retSum / 100;
            // The name comes from the caller's list and not from the database, and the layout
            // groups by this text.
            row.consignee = c.name;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// The query gives one row for each pair of group and rate, and the loop folds the rates of a group
// into a single row. The split has to come before the folding, because once sums at different
// rates are added together their VAT can no longer be told apart.
std::vector<TCashlessGroupRow> GatherCashlessByGroup(data::tradedb::ITradeStatements& db, rtl::TDateTime start,
                                                     rtl::TDateTime end)
{
    const db::TDeskRows r = db.OpenRecordSet(
        "SELECT wce.DocNDS, w.GroupCode, SUM(d.WareQuantity * d.WareRetailPrice) AS WSum "
        "FROM WareCashlessExpenditure wce JOIN WareCashlessExpenditureDetails d ON d.WareCashlessExpenditureCode = "
        "wce.Code JOIN Wares w ON w.Code = d.WareCode WHERE wce.DateTime BETWEEN ? AND ? "
        "GROUP BY w.GroupCode, wce.DocNDS ORDER BY w.GroupCode, wce.DocNDS",
        {Variant(start), Variant(end)});
    std::vector<TCashlessGroupRow> rows;
    for (const std::vector<Variant>& x : r.Rows) {
        const double p = ClNum(x[0]), s = ClNum(x[2]);
        // A null group code turns into 0 here, so wares without a group share the row of group 0.
        const std::int32_t group = ClInt(x[1]);
        // Acts as a switch in the divisor k * p + 100. It is 1 for a rate with a whole part, which
        // takes the VAT out of the sum, and 0 otherwise, which makes the divisor a plain 100 and
        // leaves groupSum equal to s.
        const double k = std::trunc(p) != 0 ? 1 : 0;
        // The pointer aims into rows and is good until the next push, so it is set again after
        // one. A linear search is enough to find the group, whatever order the query returns.
        TCashlessGroupRow* row = nullptr;
        for (TCashlessGroupRow& g : rows)
            if (g.groupCode == group) row = &g;
        if (!row) {
            TCashlessGroupRow g;
            // Numbers start at 1 and are given before the row is added, so the first group sees a
            // size of 0 and gets 1. They count groups and not query rows.
            g.recNo = static_cast<std::int32_t>(rows.size()) + 1;
            g.groupCode = group;
            // The path is read when a group first appears, so further rates of the same group cost
            // no extra query.
            g.groupName = ClText(db.SelectValue("SELECT rpath FROM Get_Group_Path(?)", {Variant(group)}));
            rows.push_back(std::move(g));
            row = &rows.back();
        }
        // One formula for the first rate of a group and the later ones:
        // the VAT share of a rate with no whole part is none.
        row->groupSum += s * 100 / (k * p + 100);
        // For s = 120 and p = 20 the three lines add 100, 20 and 120. A second row of the same
        // group with s = 50 and p = 0 has k = 0 and adds 50, 0 and 50, so the group ends at 150,
        // 20 and 170.
        row->groupNDSSum += s * p / (k * p + 100);
        row->groupSumWithNDS += (p + 100) * s / (k * p + 100);
    }
    return rows;
}

// In the format nn is the minutes and mm the month. The text ends with a line break, which a
// caller joining more text to it should count on.
std::string CashlessPeriodStr(rtl::TDateTime start, rtl::TDateTime end)
{
    return "за период с " + rtl::FormatDateTime("dd/mm/yyyy hh:nn:ss", start) + " по " +
           rtl::FormatDateTime("dd/mm/yyyy hh:nn:ss", end) + "\r\n";
}

// Values and column names are paired by position, so a change in one list needs the same change in
// the other. The names are also the ones the layout puts in brackets and in its SUM totals, where
// a renamed column would no longer be found. An empty list still registers the source with its
// columns.
void RegisterCashlessByClient(report::TReportDataSources& sources, const std::vector<TCashlessRow>& rows)
{
    std::vector<std::vector<Variant>> out;
    for (const TCashlessRow& r : rows)
        out.push_back({Variant(r.wareCode), Variant(r.wareName), Variant(r.unitName), Variant(r.retSum),
                       Variant(r.ndsSum), Variant(r.summ), Variant(r.sumWareQuantity), Variant(r.wareRetailPrice),
                       Variant(r.consignee)});
    sources.Register("frxDBCashlessExpenditure",
                     std::make_shared<report::TRowsReportData>(
                         std::vector<std::string>{"WareCode", "WareName", "UnitName", "retSum", "NDSSum", "SUMM",
                                                  "SumWareQuantity", "WareRetailPrice", "Consignee"},
                         std::move(out)));
}

// The same pairing by position holds here. groupCode is passed on although the built-in layout
// prints just the number, the path and the three sums.
void RegisterCashlessByGroup(report::TReportDataSources& sources, const std::vector<TCashlessGroupRow>& rows)
{
    std::vector<std::vector<Variant>> out;
    for (const TCashlessGroupRow& r : rows)
        out.push_back({Variant(r.recNo), Variant(r.groupCode), Variant(r.groupName), Variant(r.groupSum),
                       Variant(r.groupNDSSum), Variant(r.groupSumWithNDS)});
    sources.Register("frxDBCE", std::make_shared<report::TRowsReportData>(
                                    std::vector<std::string>{"recNo", "groupCode", "groupName", "groupSum",
                                                             "groupNDSSum", "groupSumWithNDS"},
                                    std::move(out)));
}

namespace {

// Rows are grouped by the Consignee text, as the source has no client code; this is why the
// gathering keeps a client's rows side by side. OrgName and periodStr are not columns and must be
// supplied by the run. The eight columns fill 1900, the page width less its margins, and the total
// labels are 1240 wide to cover the first five, so a changed width has to be carried into both
// footers.
constexpr const char* kCashlessLayout = R"xml(<nr-report version="1" name="frxCashlessExpenditureRep" title="Безналичный расход товаров и услуг">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="170">
    <text left="0" top="0" width="1900" height="50" align="center" text="[OrgName]"/>
    <text left="0" top="50" width="1900" height="60" align="center" bold="1" size="12" text="Безналичный расход товаров и услуг"/>
    <text left="0" top="110" width="1900" height="50" align="center" text="[periodStr]"/>
  </band>
  <band kind="page-footer" height="50">
    <text left="0" top="0" width="1900" height="50" align="right" text="стр. [PAGE] из [TOTALPAGES]"/>
  </band>
  <data name="Rows" source="frxDBCashlessExpenditure" height="50">
    <header height="70">
      <text left="0" top="0" width="120" height="70" frame="ltrb" align="center" size="8" text="Код"/>
      <text left="120" top="0" width="580" height="70" frame="ltrb" align="center" size="8" text="Наименование"/>
      <text left="700" top="0" width="120" height="70" frame="ltrb" align="center" size="8" text="Ед."/>
      <text left="820" top="0" width="200" height="70" frame="ltrb" align="center" size="8" text="Кол-во"/>
      <text left="1020" top="0" width="220" height="70" frame="ltrb" align="center" size="8" text="Цена"/>
      <text left="1240" top="0" width="220" height="70" frame="ltrb" align="center" size="8" text="Сумма без НДС"/>
      <text left="1460" top="0" width="220" height="70" frame="ltrb" align="center" size="8" text="НДС"/>
      <text left="1680" top="0" width="220" height="70" frame="ltrb" align="center" size="8" text="Сумма с НДС"/>
    </header>
    <group condition="Consignee">
      <header height="55"><text left="0" top="0" width="1900" height="55" bold="1" text="[Consignee]"/></header>
      <footer height="55">
        <text left="0" top="0" width="1240" height="55" frame="ltrb" bold="1" text="Итого по получателю:"/>
        <text left="1240" top="0" width="220" height="55" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(retSum)]"/>
        <text left="1460" top="0" width="220" height="55" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(NDSSum)]"/>
        <text left="1680" top="0" width="220" height="55" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(SUMM)]"/>
      </footer>
    </group>
    <text left="0" top="0" width="120" height="50" frame="ltrb" align="right" text="[WareCode]"/>
    <text left="120" top="0" width="580" height="50" frame="ltrb" text="[WareName]"/>
    <text left="700" top="0" width="120" height="50" frame="ltrb" text="[UnitName]"/>
    <text left="820" top="0" width="200" height="50" frame="ltrb" align="right" format="0.000" text="[SumWareQuantity]"/>
    <text left="1020" top="0" width="220" height="50" frame="ltrb" align="right" format="0.00" text="[WareRetailPrice]"/>
    <text left="1240" top="0" width="220" height="50" frame="ltrb" align="right" format="0.00" text="[retSum]"/>
    <text left="1460" top="0" width="220" height="50" frame="ltrb" align="right" format="0.00" text="[NDSSum]"/>
    <text left="1680" top="0" width="220" height="50" frame="ltrb" align="right" format="0.00" text="[SUMM]"/>
    <footer height="60">
      <text left="0" top="0" width="1240" height="60" frame="ltrb" bold="1" text="Всего:"/>
      <text left="1240" top="0" width="220" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(retSum)]"/>
      <text left="1460" top="0" width="220" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(NDSSum)]"/>
      <text left="1680" top="0" width="220" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(SUMM)]"/>
    </footer>
  </data>
</nr-report>)xml";

// Has no group band, because the rows arrive already folded to one per ware group. The total label
// is 1000 wide, the number and group columns together (120 + 880), so the totals stand under their
// own columns. OrgName and periodStr come from the run here too.
constexpr const char* kCashlessByGroupLayout = R"xml(<nr-report version="1" name="frxCashlessExpenditureByGroupRep" title="Безналичный расход товаров и услуг по группам">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="170">
    <text left="0" top="0" width="1900" height="50" align="center" text="[OrgName]"/>
    <text left="0" top="50" width="1900" height="60" align="center" bold="1" size="12" text="Безналичный расход товаров и услуг по группам"/>
    <text left="0" top="110" width="1900" height="50" align="center" text="[periodStr]"/>
  </band>
  <band kind="page-footer" height="50">
    <text left="0" top="0" width="1900" height="50" align="right" text="стр. [PAGE] из [TOTALPAGES]"/>
  </band>
  <data name="Groups" source="frxDBCE" height="50">
    <header height="70">
      <text left="0" top="0" width="120" height="70" frame="ltrb" align="center" size="8" text="№"/>
      <text left="120" top="0" width="880" height="70" frame="ltrb" align="center" size="8" text="Группа"/>
      <text left="1000" top="0" width="300" height="70" frame="ltrb" align="center" size="8" text="Сумма без НДС"/>
      <text left="1300" top="0" width="300" height="70" frame="ltrb" align="center" size="8" text="НДС"/>
      <text left="1600" top="0" width="300" height="70" frame="ltrb" align="center" size="8" text="Сумма с НДС"/>
    </header>
    <text left="0" top="0" width="120" height="50" frame="ltrb" align="right" text="[recNo]"/>
    <text left="120" top="0" width="880" height="50" frame="ltrb" text="[groupName]"/>
    <text left="1000" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[groupSum]"/>
    <text left="1300" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[groupNDSSum]"/>
    <text left="1600" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[groupSumWithNDS]"/>
    <footer height="60">
      <text left="0" top="0" width="1000" height="60" frame="ltrb" bold="1" text="Всего:"/>
      <text left="1000" top="0" width="300" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(groupSum)]"/>
      <text left="1300" top="0" width="300" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(groupNDSSum)]"/>
      <text left="1600" top="0" width="300" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(groupSumWithNDS)]"/>
    </footer>
  </data>
</nr-report>)xml";

}  // namespace

void RegisterCashlessLayouts()
{
    // The lambda runs on the first call alone, and the language makes other threads wait for it,
    // so this may be called before each run without registering the layouts twice. It has to
    // happen before a report asks for either built-in name.
    static const bool once = [] {
        report::RegisterBuiltinTemplate(kCashlessBuiltin, kCashlessLayout);
        report::RegisterBuiltinTemplate(kCashlessByGroupBuiltin, kCashlessByGroupLayout);
        return true;
    }();
    (void)once;
}

}  // namespace warehouse
