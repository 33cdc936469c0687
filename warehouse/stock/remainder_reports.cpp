/*
 * Builds the printed warehouse remainder reports. A Read function turns SQL rows into plain
 * structs; a Prepare method copies them into named report columns, resolves a layout, sets its
 * variables and lays it out; a Show method gathers the user's choices where needed and hands the
 * result to the host's preview. The report by period instead lets TReportMaker fill a memory table
 * and copies that. Source and column names bind the AddRow calls to the layouts, so they change
 * together. The constructor registers the layouts, before any template is asked for.
 */
#include "warehouse/stock/remainder_reports.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "core/base/runtime/message_dialogs.h"
#include "data/db/mem_table.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/tradedb/trade_statements.h"
#include "platform/os/registry.h"
#include "platform/rtl/cursor_port.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/stock/report_module.h"
#include "warehouse/stock/sql_values_p.h"

namespace warehouse::stock {

namespace {

using rtl::Variant;
using detail::Missing;

// A Null is_disabled counts as enabled and so needs its own test; a Null isService fails the
// equality and keeps the ware out. The text relies on the alias w and is joined to further
// conditions with AND, so the brackets around its OR are needed.
constexpr const char* kEnabledGoods = "(w.is_disabled IS NULL OR w.is_disabled = 0) AND w.isService = 0";
// The tree's indentation: 20 points a level, in the layout's 0.1 mm.
constexpr int kIndentPerLevel = 71;
// Levels run from 0 to 9, and deeper groups share the last one through the clamp in
// PrepareInventoryReport. The layout's texts and the Path columns are both generated from this
// number. At level 9 the text starts at 639 and is still 861 wide.
constexpr int kTreeLevels = 10;

std::string Str(const Variant& v) { return Missing(v) ? std::string() : rtl::VarToStr(v); }
// A missing value folds to 0, which suits codes and flags. Where absent and zero must stay apart,
// as for a quantity or a minimum, OptNum keeps the difference and V turns the empty value back
// into a Null column.
std::int32_t Int(const Variant& v) { return Missing(v) ? 0 : rtl::VarToInt(v); }
std::optional<double> OptNum(const Variant& v)
{
    if (Missing(v))
        return std::nullopt;
    return rtl::VarToDouble(v);
}
Variant V(const std::optional<double>& v) { return v ? Variant(*v) : Variant::Null(); }

// Starts a source with column names and no rows. AddRow values go by position, so their order has
// to follow the names given here, while the layouts refer to the columns by name.
std::shared_ptr<report::TRowsReportData> Rows(std::vector<std::string> names)
{
    return std::make_shared<report::TRowsReportData>(std::move(names), std::vector<std::vector<Variant>>{});
}

// ---- built-in layouts ----

std::string RemaindersLayout()
{
    // Ten texts lie over one another at the top of the group band, one per level, each further
    // right and narrower so that they all end at 1500, where the group code begins.
    // PrepareInventoryReport fills one of Path0 to Path9 per group, so one text shows. At level 3
    // it starts at 213 and is 1287 wide.
    std::string groupTexts;
    for (int level = 0; level < kTreeLevels; ++level) {
        const int left = level * kIndentPerLevel;
        groupTexts += "      <text left=\"" + std::to_string(left) + "\" top=\"0\" width=\"" +
                      std::to_string(1500 - left) + "\" height=\"55\" bold=\"1\" text=\"[Path" +
                      std::to_string(level) + "]\"/>\n";
    }
    // The Wares band is nested in Groups and tied to it by GroupCode. The child band with the
    // branch sums shows only while SortByCode is 0, that is in tree order. The footer's SUMs cover
    // one group's own wares, whereas the summary prints TotalRet and TotalSelf, which are computed
    // beforehand and set as variables.
    return R"xml(<nr-report version="1" name="frxRemaindersReport" title="Отчет по остаткам товаров на складе">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="130">
    <text left="0" top="0" width="1900" height="50" align="center" text="[OrgName]"/>
    <text left="0" top="60" width="1900" height="65" size="14" bold="1" align="center" text="Отчет по остаткам товаров на складе"/>
  </band>
  <band kind="page-footer" height="50">
    <text left="1400" top="0" width="500" height="50" align="right" text="стр. [PAGE]"/>
  </band>
  <data name="Groups" source="frxdsGrRems" height="55">
)xml" + groupTexts +
           R"xml(      <text left="1500" top="0" width="400" height="55" align="right" text="Код группы [GroupCode]"/>
    <child height="50" visible="SortByCode = 0">
      <text left="0" top="0" width="520" height="50" italic="1" wrap="0" text="Итого  (с учетом подгрупп)"/>
      <text left="520" top="0" width="320" height="50" wrap="0" text="[BranchQtyText]"/>
      <text left="840" top="0" width="280" height="50" wrap="0" text="Сумма (розн.)"/>
      <text left="1120" top="0" width="220" height="50" align="right" format="0.00" text="[retSum]"/>
      <text left="1340" top="0" width="340" height="50" wrap="0" text="Сумма (себест.)"/>
      <text left="1680" top="0" width="220" height="50" align="right" format="0.00" text="[selfSum]"/>
    </child>
    <data name="Wares" source="frxdsRems" master-fields="GroupCode=GroupCode" height="50">
      <header height="100">
        <text left="0" top="0" width="150" height="100" frame="ltrb" text="Код"/>
        <text left="150" top="0" width="620" height="100" frame="ltrb" text="Наименование товара"/>
        <text left="770" top="0" width="170" height="100" frame="ltrb" text="Кол-во"/>
        <text left="940" top="0" width="190" height="100" frame="ltrb" text="Себ-ть, р."/>
        <text left="1130" top="0" width="190" height="100" frame="ltrb" text="Цена, р."/>
        <text left="1320" top="0" width="290" height="100" frame="ltrb" align="center" text="Сумма&#10;(себ-ть), р."/>
        <text left="1610" top="0" width="290" height="100" frame="ltrb" align="center" text="Сумма&#10;(розн.), р."/>
      </header>
      <text left="0" top="0" width="150" height="50" frame="ltrb" text="[Code]"/>
      <text left="150" top="0" width="620" height="50" frame="ltrb" text="[Name]"/>
      <text left="770" top="0" width="170" height="50" frame="ltrb" align="right" text="[QtyText]"/>
      <text left="940" top="0" width="190" height="50" frame="ltrb" align="right" format="0.00" text="[avgSelfPrice]"/>
      <text left="1130" top="0" width="190" height="50" frame="ltrb" align="right" format="0.00" text="[price]"/>
      <text left="1320" top="0" width="290" height="50" frame="ltrb" align="right" format="0.00" text="[SelfAmount]"/>
      <text left="1610" top="0" width="290" height="50" frame="ltrb" align="right" format="0.00" text="[RetAmount]"/>
      <footer height="50">
        <text left="0" top="0" width="1320" height="50" text="Итого по товарам в группе (без учета подгрупп):"/>
        <text left="1320" top="0" width="290" height="50" align="right" format="0.00" text="[SUM(SelfAmount)]"/>
        <text left="1610" top="0" width="290" height="50" align="right" format="0.00" text="[SUM(RetAmount)]"/>
      </footer>
    </data>
  </data>
  <band kind="summary" height="110">
    <text left="0" top="10" width="1440" height="50" bold="1" text="Всего по розничным ценам:"/>
    <text left="1440" top="10" width="460" height="50" bold="1" align="right" format="0.00" text="[TotalRet]"/>
    <text left="0" top="60" width="1440" height="50" bold="1" text="Всего по себестоимости:"/>
    <text left="1440" top="60" width="460" height="50" bold="1" align="right" format="0.00" text="[TotalSelf]"/>
  </band>
</nr-report>
)xml";
}

// The column edges must agree with kRemsListHeader: 160, 800, 220 and three times 240 fill the
// 1900 between the margins. Quantity and minimum print the ready texts QtyText and MinText, blank
// for an absent value; the two prices are formatted by the layout.
constexpr char kRemsListColumns[] = R"xml(
      <text left="0" top="0" width="160" height="50" frame="ltrb" text="[code]"/>
      <text left="160" top="0" width="800" height="50" frame="ltrb" text="[name]"/>
      <text left="960" top="0" width="220" height="50" frame="ltrb" align="right" text="[QtyText]"/>
      <text left="1180" top="0" width="240" height="50" frame="ltrb" align="right" text="[MinText]"/>
      <text left="1420" top="0" width="240" height="50" frame="ltrb" align="right" format="0.00" text="[avgSelfPrice]"/>
      <text left="1660" top="0" width="240" height="50" frame="ltrb" align="right" format="0.00" text="[price]"/>)xml";

constexpr char kRemsListHeader[] = R"xml(
      <header height="60">
        <text left="0" top="0" width="160" height="60" frame="ltrb" text="Код"/>
        <text left="160" top="0" width="800" height="60" frame="ltrb" text="Наименование товара"/>
        <text left="960" top="0" width="220" height="60" frame="ltrb" text="Кол-во"/>
        <text left="1180" top="0" width="240" height="60" frame="ltrb" text="Мин. остаток"/>
        <text left="1420" top="0" width="240" height="60" frame="ltrb" text="Себ-ть, р."/>
        <text left="1660" top="0" width="240" height="60" frame="ltrb" text="Цена, р."/>
      </header>)xml";

// Wraps the shared header and columns into a complete layout, so the alternative-group and the
// minimum report differ only in name, title and group band. Both arguments are pasted into XML as
// they stand and must therefore hold no quotes, ampersands or angle brackets.
std::string RemsListLayout(const char* name, const char* title, bool groupByName)
{
    std::string body = std::string(kRemsListHeader);
    // The heading follows GroupName, so the rows of one group have to stand together.
    // ReadAltGroupRems provides this by sorting on that name first.
    if (groupByName)
        body += R"xml(
      <group condition="GroupName">
        <header height="55"><text left="0" top="0" width="1900" height="55" bold="1" text="[GroupName]"/></header>
      </group>)xml";
    body += kRemsListColumns;
    return std::string(R"xml(<nr-report version="1" name=")xml") + name + R"xml(" title=")xml" + title + R"xml(">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="80">
    <text left="0" top="0" width="1900" height="70" size="14" bold="1" align="center" text=")xml" +
           title + R"xml("/>
  </band>
  <band kind="page-footer" height="50">
    <text left="1400" top="0" width="500" height="50" align="right" text="стр. [PAGE]"/>
  </band>
  <data name="Rems" source="frDsRems" height="50">)xml" +
           body + R"xml(
  </data>
</nr-report>
)xml";
}

// One layout serves both store modes, because ReadAllStoresRems decides which table column goes
// into Amount and which into TradeHallAmount. Outside main-store mode the hall column holds 0.
constexpr char kInventoryAllLayout[] = R"xml(<nr-report version="1" name="invAllStoresReport" title="Остатки товаров на всех складах">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="80">
    <text left="0" top="0" width="1900" height="70" size="14" bold="1" align="center" text="Остатки товаров на всех складах"/>
  </band>
  <band kind="page-footer" height="50">
    <text left="1400" top="0" width="500" height="50" align="right" text="стр. [PAGE]"/>
  </band>
  <data name="Groups" source="frdsShopInvGroups" height="55">
    <text left="0" top="0" width="1900" height="55" bold="1" text="[GroupName] (код [GroupCode])"/>
    <data name="Wares" source="frdsShopInv" master-fields="GroupCode=GroupCode" height="50">
      <header height="60">
        <text left="0" top="0" width="160" height="60" frame="ltrb" text="Код"/>
        <text left="160" top="0" width="800" height="60" frame="ltrb" text="Наименование товара"/>
        <text left="960" top="0" width="240" height="60" frame="ltrb" text="Склад"/>
        <text left="1200" top="0" width="240" height="60" frame="ltrb" text="Торговый зал"/>
        <text left="1440" top="0" width="230" height="60" frame="ltrb" text="Себ-ть, р."/>
        <text left="1670" top="0" width="230" height="60" frame="ltrb" text="Цена, р."/>
      </header>
      <text left="0" top="0" width="160" height="50" frame="ltrb" text="[Code]"/>
      <text left="160" top="0" width="800" height="50" frame="ltrb" text="[Name]"/>
      <text left="960" top="0" width="240" height="50" frame="ltrb" align="right" format="0.###" text="[Amount]"/>
      <text left="1200" top="0" width="240" height="50" frame="ltrb" align="right" format="0.###" text="[TradeHallAmount]"/>
      <text left="1440" top="0" width="230" height="50" frame="ltrb" align="right" format="0.00" text="[AvgSelfPrice]"/>
      <text left="1670" top="0" width="230" height="50" frame="ltrb" align="right" format="0.00" text="[Price]"/>
    </data>
  </data>
</nr-report>
)xml";

// The sheet prints CalcQty and not Qty, and RepSum is built from CalcQty too, so quantity and sum
// stay in agreement. PriceKind and InventoryData are variables set by PrepareInventoryRep; LINE
// has no column in the source and is left to the engine.
constexpr char kInventoryLayout[] = R"xml(<nr-report version="1" name="inventoryRep" title="Отчёт по остаткам товаров">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="180">
    <text left="0" top="0" width="1900" height="70" size="14" bold="1" align="center" text="Инвентаризационная опись"/>
    <text left="0" top="75" width="1900" height="50" align="center" text="[PriceKind]"/>
    <text left="0" top="125" width="1900" height="50" align="center" text="[InventoryData]"/>
  </band>
  <band kind="page-footer" height="50">
    <text left="1400" top="0" width="500" height="50" align="right" text="стр. [PAGE]"/>
  </band>
  <data name="Inventory" source="frdsInvList" height="50">
    <header height="60">
      <text left="0" top="0" width="100" height="60" frame="ltrb" text="№"/>
      <text left="100" top="0" width="160" height="60" frame="ltrb" text="Код"/>
      <text left="260" top="0" width="760" height="60" frame="ltrb" text="Наименование товара"/>
      <text left="1020" top="0" width="160" height="60" frame="ltrb" text="Ед."/>
      <text left="1180" top="0" width="240" height="60" frame="ltrb" text="Цена, р."/>
      <text left="1420" top="0" width="240" height="60" frame="ltrb" text="Кол-во"/>
      <text left="1660" top="0" width="240" height="60" frame="ltrb" text="Сумма, р."/>
    </header>
    <text left="0" top="0" width="100" height="50" frame="ltrb" text="[LINE]"/>
    <text left="100" top="0" width="160" height="50" frame="ltrb" text="[Code]"/>
    <text left="260" top="0" width="760" height="50" frame="ltrb" text="[Name]"/>
    <text left="1020" top="0" width="160" height="50" frame="ltrb" text="[UnitName]"/>
    <text left="1180" top="0" width="240" height="50" frame="ltrb" align="right" format="0.00" text="[RepPrice]"/>
    <text left="1420" top="0" width="240" height="50" frame="ltrb" align="right" format="0.###" text="[CalcQty]"/>
    <text left="1660" top="0" width="240" height="50" frame="ltrb" align="right" format="0.00" text="[RepSum]"/>
    <footer height="50">
      <text left="0" top="0" width="1660" height="50" bold="1" text="Итого:"/>
      <text left="1660" top="0" width="240" height="50" bold="1" align="right" format="0.00" text="[SUM(RepSum)]"/>
    </footer>
  </data>
</nr-report>
)xml";

// ProviderName may hold several names joined by commas, so the last column gets 560 of the 1900
// available.
constexpr char kIlliquidLayout[] = R"xml(<nr-report version="1" name="frxIlliquidWaresReport" title="Отчет по неликвидным товарам">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="130">
    <text left="0" top="0" width="1900" height="50" align="center" text="[OrgName]"/>
    <text left="0" top="60" width="1900" height="65" size="14" bold="1" align="center" text="Отчет по неликвидным товарам"/>
  </band>
  <band kind="page-footer" height="50">
    <text left="1400" top="0" width="500" height="50" align="right" text="стр. [PAGE]"/>
  </band>
  <data name="Illiquid" source="frxdsIlliquidWares" height="50">
    <header height="60">
      <text left="0" top="0" width="160" height="60" frame="ltrb" text="Код"/>
      <text left="160" top="0" width="800" height="60" frame="ltrb" text="Наименование товара"/>
      <text left="960" top="0" width="220" height="60" frame="ltrb" text="Кол-во"/>
      <text left="1180" top="0" width="160" height="60" frame="ltrb" text="Ед."/>
      <text left="1340" top="0" width="560" height="60" frame="ltrb" text="Поставщики"/>
    </header>
    <text left="0" top="0" width="160" height="50" frame="ltrb" text="[WareCode]"/>
    <text left="160" top="0" width="800" height="50" frame="ltrb" text="[WareName]"/>
    <text left="960" top="0" width="220" height="50" frame="ltrb" align="right" format="0.###" text="[WareQuantity]"/>
    <text left="1180" top="0" width="160" height="50" frame="ltrb" text="[WareUnitsName]"/>
    <text left="1340" top="0" width="560" height="50" frame="ltrb" text="[ProviderName]"/>
  </data>
</nr-report>
)xml";

// In landscape 2970 less the margins leaves 2770, filled by 200, 900, 370 and five columns of 260.
// The bracketed names in the Rems band must match kRemByPeriodFields; those in the title are
// variables set by ShowWaresRemByPeriod.
constexpr char kWaresRemByPeriodLayout[] = R"xml(<nr-report version="1" name="WaresRemByPeriodReport" title="Отчет по остаткам за период">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100" orientation="landscape"/>
  <band kind="title" height="190">
    <text left="0" top="0" width="2770" height="50" align="center" text="[TradeObjName]"/>
    <text left="0" top="55" width="2770" height="65" size="14" bold="1" align="center" text="Отчет по остаткам за период"/>
    <text left="0" top="125" width="2770" height="60" align="center" text="с [BeginPeriod] по [EndPeriod] [GroupStr] (смены [RelaysInPeriod])"/>
  </band>
  <band kind="page-footer" height="50">
    <text left="2270" top="0" width="500" height="50" align="right" text="стр. [PAGE]"/>
  </band>
  <data name="Rems" source="frWaresRemByPeriod" height="50">
    <header height="60">
      <text left="0" top="0" width="200" height="60" frame="ltrb" text="Код"/>
      <text left="200" top="0" width="900" height="60" frame="ltrb" text="Наименование товара"/>
      <text left="1100" top="0" width="370" height="60" frame="ltrb" text="Штрих-код"/>
      <text left="1470" top="0" width="260" height="60" frame="ltrb" text="Цена, р."/>
      <text left="1730" top="0" width="260" height="60" frame="ltrb" text="Остаток на начало"/>
      <text left="1990" top="0" width="260" height="60" frame="ltrb" text="Приход"/>
      <text left="2250" top="0" width="260" height="60" frame="ltrb" text="Продажи"/>
      <text left="2510" top="0" width="260" height="60" frame="ltrb" text="Остаток на конец"/>
    </header>
    <text left="0" top="0" width="200" height="50" frame="ltrb" text="[Code]"/>
    <text left="200" top="0" width="900" height="50" frame="ltrb" text="[Name]"/>
    <text left="1100" top="0" width="370" height="50" frame="ltrb" text="[BarCode]"/>
    <text left="1470" top="0" width="260" height="50" frame="ltrb" align="right" format="0.00" text="[Price]"/>
    <text left="1730" top="0" width="260" height="50" frame="ltrb" align="right" format="0.###" text="[QtyOnStartPeriod]"/>
    <text left="1990" top="0" width="260" height="50" frame="ltrb" align="right" format="0.###" text="[IncomeQty]"/>
    <text left="2250" top="0" width="260" height="50" frame="ltrb" align="right" format="0.###" text="[SellQty]"/>
    <text left="2510" top="0" width="260" height="50" frame="ltrb" align="right" format="0.###" text="[QtyOnEndPeriod]"/>
  </data>
</nr-report>
)xml";

// One list serves the memory table's fields, the report source's columns and the copy between
// them, so the three cannot drift apart. Name and BarCode become text fields, the others
// floating-point, Code included.
const char* const kRemByPeriodFields[] = {"Code",     "Name",           "Price",     "QtyOnStartPeriod",
                                          "QtyOnEndPeriod", "IncomeQty", "SellQty",   "BarCode"};

// The quantity text of the lists: "0.###", empty when there is none.
std::string QtyText(const std::optional<double>& q) { return q ? rtl::FormatFloat("0.###", *q) : std::string(); }

// Feeds both list layouts, which share the source name frDsRems. The raw quantity travels beside
// its text, so a template can calculate with the one and print the other.
void AddRemsSource(report::TReportDataSources& sources, const std::vector<TRemsRow>& rows)
{
    auto src = Rows({"code", "name", "price", "groupCode", "isService", "qty", "minRemainder", "avgSelfPrice",
                     "GroupName", "PGCode", "PGName", "QtyText", "MinText"});
    // Thirteen values in the order of the thirteen names above. Quantity, minimum and parent group
    // code stay Null when absent.
    for (const TRemsRow& r : rows)
        src->AddRow({Variant(r.Code), Variant(r.Name), Variant(r.Price), Variant(r.GroupCode), Variant(r.IsService),
                     V(r.Qty), V(r.MinRemainder), Variant(r.AvgSelfPrice), Variant(r.GroupName),
                     r.PGCode ? Variant(*r.PGCode) : Variant::Null(), Variant(r.PGName), Variant(QtyText(r.Qty)),
                     Variant(QtyText(r.MinRemainder))});
    sources.Register("frDsRems", src);
}

// Reads the four leading columns that both callers' queries share: code, name, price and group
// code. It moves i from 0 to 4, and the caller goes on from there with its own columns, so a query
// used with it must begin with these four in this order.
TRemsRow RemsRowOf(const std::vector<Variant>& r, std::size_t& i)
{
    TRemsRow row;
    row.Code = Int(r[i++]);
    row.Name = Str(r[i++]);
    row.Price = detail::Num(r[i++]);
    row.GroupCode = Int(r[i++]);
    return row;
}

}  // namespace

// ---- data ----

TInventoryRems ReadInventoryRems(data::tradedb::ITradeStatements& db, bool mainStore, std::int32_t group,
                                 bool showZeroRems, int sortKind)
{
    // The store mode decides which column holds the quantity. A column name cannot be bound as a
    // parameter, so it is built into the SQL text.
    const std::string q = "w." + QtyFieldName(mainStore);
    std::string groupSql =
        "SELECT wbr.GroupCode, wbr.GroupPath AS path, wbr.GroupName AS name, wbr.QtySum AS qtySum, "
        "wbr.RetSum AS retSum, wbr.SelfSum AS selfSum, wbr.HLevel AS hLevel FROM Get_Wares_Branch_Rems(?, ?, 1) wbr";
    // The zero filter depends on the order. In the tree, sortKind 2, a group stays by its branch
    // sum, so a parent with no goods of its own still heads its subgroups. In the flat lists it
    // stays only if one of its own wares has a non-zero quantity.
    if (!showZeroRems) {
        if (sortKind == 2)
            groupSql += " WHERE wbr.QtySum <> 0";
        else
            groupSql += " WHERE EXISTS (SELECT 1 FROM Wares w WHERE w.GroupCode = wbr.GroupCode AND " + q +
                        " IS NOT NULL AND " + q + " <> 0)";
    }
    // Ordering by path keeps subgroups with their parent, without which the indentation would mean
    // nothing.
    groupSql += sortKind == 2 ? " ORDER BY wbr.GroupPath" : " ORDER BY wbr.GroupCode";
    TInventoryRems out;
    // The caller's -1 for all wares becomes 0 for the procedure. The seven columns are taken by
    // position, so the SELECT and the assignments below must stay in step.
    for (const auto& r :
         db.OpenRecordSet(groupSql, {Variant(group == -1 ? 0 : group), Variant(mainStore ? 1 : 0)}).Rows) {
        TGroupRemRow g;
        g.GroupCode = Int(r[0]);
        g.Path = Str(r[1]);
        g.Name = Str(r[2]);
        g.QtySum = detail::Num(r[3]);
        g.RetSum = detail::Num(r[4]);
        g.SelfSum = detail::Num(r[5]);
        g.HLevel = Int(r[6]);
        out.Groups.push_back(g);
    }
    // The wares of the whole stock are read even when one branch is asked for. The layout ties
    // them to the listed groups by GroupCode, and PrepareInventoryReport leaves the others out of
    // its totals.
    std::string wareSql = "SELECT w.Code, w.Name, w.Price, w.Groupcode, w.isService, " + q +
                          " AS qty, w.minRemainder, w.avgSelfPrice FROM Wares w WHERE " + kEnabledGoods;
    if (!showZeroRems)
        wareSql += " AND " + q + " IS NOT NULL AND " + q + " <> 0";
    // Value 1 sorts by name and the others by code. As the layout prints wares group by group,
    // this order shows within a group.
    wareSql += sortKind == 1 ? " ORDER BY w.Name" : " ORDER BY w.Code, w.Name";
    for (const auto& r : db.OpenRecordSet(wareSql).Rows) {
        TWareRemRow w;
        w.Code = Int(r[0]);
        w.Name = Str(r[1]);
        w.Price = detail::Num(r[2]);
        w.GroupCode = Int(r[3]);
        w.IsService = Int(r[4]);
        // Quantity and minimum remain optional, so an unset one prints blank and not as 0.
        w.Qty = OptNum(r[5]);
        w.MinRemainder = OptNum(r[6]);
        w.AvgSelfPrice = detail::Num(r[7]);
        out.Wares.push_back(w);
    }
    return out;
}

// Gives each group in parents an alternative group: its own mapping, else that of the nearest
// mapped ancestor, else 0. With 5 under 3, 3 under 1, 1 at the top and only 1 mapped, to 7, groups
// 5 and 3 both get 7. Mapped groups that parents does not list are kept as well.
std::map<std::int32_t, std::int32_t> MapGroupsToAltGroups(const std::map<std::int32_t, std::int32_t>& direct,
                                                          const std::map<std::int32_t, std::int32_t>& parents)
{
    std::map<std::int32_t, std::int32_t> mapped = direct;
    for (const auto& entry : parents) {
        const std::int32_t group = entry.first;
        if (mapped.count(group))
            continue;
        // Up the parents until a mapped group; the top (parent 0), a parent
        // that is not there or a group met twice ends at "Все товары".
        std::set<std::int32_t> passed{group};
        std::int32_t at = entry.second;
        std::int32_t alt = 0;
        while (true) {
            // The search reads direct and not the growing result, so the outcome does not depend
            // on the order in which groups are visited. It comes before the test for 0, so a
            // mapping of base group 0 reaches the groups that have no nearer one.
            if (const auto m = direct.find(at); m != direct.end()) {
                alt = m->second;
                break;
            }
            // The insert fails on a group already passed and so ends a circle of parents: with 2
            // under 4 and 4 under 2, the walk from 2 passes 4, meets 2 again and stops with 0.
            if (at == 0 || !passed.insert(at).second)
                break;
            const auto p = parents.find(at);
            if (p == parents.end())
                break;
            at = p->second;
        }
        mapped[group] = alt;
    }
    return mapped;
}

// Loads the group names and mappings, spreads the mappings down the group tree, then reads the
// wares and assigns each one group in memory. GroupCode in the returned rows is therefore the
// alternative group's code, no longer the ware's own.
std::vector<TRemsRow> ReadAltGroupRems(data::tradedb::ITradeStatements& db, bool mainStore,
                                       const TAltGroupsOptions& options)
{
    std::map<std::int32_t, std::string> names;
    for (const auto& r : db.OpenRecordSet("SELECT code, name FROM alt_groups").Rows)
        names[Int(r[0])] = Str(r[1]);
    // emplace leaves an existing entry alone, so an alt_groups row with code 0 keeps its own name.
    names.emplace(0, kAllWaresAltGroup);
    std::map<std::int32_t, std::int32_t> direct, byWare, parents;
    for (const auto& r : db.OpenRecordSet("SELECT base_group_code, alt_group_code, warecode FROM alt_groups_mapping")
                             .Rows) {
        // A mapping row may name a base group, a ware or both, and each part present is recorded
        // on its own. For a group or ware that occurs twice, the row read last wins.
        if (!Missing(r[0]))
            direct[Int(r[0])] = Int(r[1]);
        if (!Missing(r[2]))
            byWare[Int(r[2])] = Int(r[1]);
    }
    for (const auto& r : db.OpenRecordSet("SELECT GroupCode, ParentGroupCode FROM WareGroups").Rows)
        parents[Int(r[0])] = Int(r[1]);
    const std::map<std::int32_t, std::int32_t> mapped = MapGroupsToAltGroups(direct, parents);

    const std::string q = "w." + QtyFieldName(mainStore);
    std::string sql = "SELECT w.code, w.name, w.price, w.groupCode, " + q + ", w.avgSelfPrice FROM Wares w WHERE " +
                      kEnabledGoods;
    if (options.NoZeroRems)
        sql += " AND " + q + " <> 0 AND " + q + " IS NOT NULL";
    if (options.NoWaresWithoutAltGroup)
        sql += " AND (EXISTS (SELECT 1 FROM alt_groups_mapping m WHERE m.base_group_code = w.GroupCode) OR "
               "EXISTS (SELECT 1 FROM alt_groups_mapping m WHERE m.warecode = w.Code))";
    std::vector<TRemsRow> rows;
    for (const auto& r : db.OpenRecordSet(sql).Rows) {
        std::size_t i = 0;
        TRemsRow row = RemsRowOf(r, i);
        row.Qty = OptNum(r[i++]);
        row.AvgSelfPrice = detail::Num(r[i++]);
        std::int32_t alt = 0;
        // The ware's own mapping goes before its group's: a ware mapped to 9 within a group mapped
        // to 7 is listed under 9. A group found in neither WareGroups nor the mappings leaves the
        // ware with 0.
        if (const auto own = byWare.find(row.Code); own != byWare.end())
            alt = own->second;
        else if (const auto g = mapped.find(row.GroupCode); g != mapped.end())
            alt = g->second;
        row.GroupCode = alt;
        const auto n = names.find(alt);
        // A mapping may point to a code that alt_groups does not list; the heading is then empty
        // and the ware is still printed.
        row.GroupName = n == names.end() ? std::string() : n->second;
        rows.push_back(std::move(row));
    }
    // Group name is the first key and ware name the second, both compared by CollateRu in memory,
    // as the query itself sets no order. Rows equal in both keep the order in which they were
    // read.
    std::stable_sort(rows.begin(), rows.end(), [](const TRemsRow& a, const TRemsRow& b) {
        if (const int c = rtl::text::CollateRu(a.GroupName, b.GroupName); c != 0)
            return c < 0;
        return rtl::text::CollateRu(a.Name, b.Name) < 0;
    });
    return rows;
}

// Selects wares by one of three tests on the minimum, narrowed on request to positive quantities
// and to one group. The inner join also drops wares whose group has no row in WareGroups.
std::vector<TRemsRow> ReadMinRemainders(data::tradedb::ITradeStatements& db, bool mainStore,
                                        const TMinRemaindersOptions& options)
{
    const std::string q = "w." + QtyFieldName(mainStore);
    std::string sql = "SELECT w.code, w.name, w.price, w.groupcode, w.isService, " + q +
                      " AS qty, w.minRemainder, w.avgSelfPrice, wg.GroupName, wg.ParentGroupCode AS PGCode FROM "
                      "Wares w JOIN WareGroups wg ON wg.GroupCode = w.GroupCode WHERE " +
                      kEnabledGoods;
    if (options.PositiveOnly)
        sql += " AND " + q + " > 0";
    // MinimumNotSet wins if both flags are set. In the last case a comparison with Null is not
    // true, so wares lacking a minimum or a quantity drop out. A quantity of 5 with a minimum of 5
    // is listed only with OrEqual.
    if (options.MinimumNotSet)
        sql += " AND w.minRemainder IS NULL";
    else if (options.MinimumSet)
        sql += " AND w.minRemainder > 0";
    else
        sql += " AND " + q + (options.OrEqual ? " <= " : " < ") + "w.minRemainder";
    std::vector<Variant> params;
    // Any value but -1 means that one group, without its subgroups. The SQL order by group matters
    // only for rows that tie in the sort below.
    if (options.Group != -1) {
        sql += " AND w.GroupCode = ?";
        params.emplace_back(options.Group);
    } else {
        sql += " ORDER BY w.GroupCode";
    }
    std::vector<TRemsRow> rows;
    for (const auto& r : db.OpenRecordSet(sql, params).Rows) {
        std::size_t i = 0;
        TRemsRow row = RemsRowOf(r, i);
        row.IsService = Int(r[i++]);
        row.Qty = OptNum(r[i++]);
        row.MinRemainder = OptNum(r[i++]);
        row.AvgSelfPrice = detail::Num(r[i++]);
        row.GroupName = Str(r[i++]);
        // i already stands on the last column and need not move. A missing parent code stays empty
        // and reaches the report as Null, not as group 0.
        if (!Missing(r[i]))
            row.PGCode = Int(r[i]);
        rows.push_back(std::move(row));
    }
    // The final order is by code or by name across all groups, whatever order the query gave.
    std::stable_sort(rows.begin(), rows.end(), [&options](const TRemsRow& a, const TRemsRow& b) {
        return options.OrderByCode ? a.Code < b.Code : rtl::text::CollateRu(a.Name, b.Name) < 0;
    });
    return rows;
}

TAllStoresRems ReadAllStoresRems(data::tradedb::ITradeStatements& db, bool mainStore, std::int32_t group)
{
    // One condition selects both the groups and the wares; if the two differed, a heading could
    // stand without wares or wares without a heading. In main-store mode a ware with 0 in the
    // store and 3 in the hall is listed, while otherwise a negative Amount is listed too.
    const std::string condition =
        mainStore ? "w.isService = 0 AND (w.Amount > 0 OR w.MainQty > 0)" : "w.isService = 0 AND w.Amount <> 0";
    std::string groupSql = "SELECT DISTINCT w.GroupCode, wg.GroupName FROM Wares w LEFT JOIN WareGroups wg ON "
                           "wg.GroupCode = w.GroupCode WHERE " +
                           condition;
    std::vector<Variant> params;
    // The group narrows only the list of groups. The wares query below still returns the whole
    // stock, and the layout's link by GroupCode leaves out wares without a listed group.
    if (group != -1) {
        groupSql += " AND w.GroupCode = ?";
        params.emplace_back(group);
    }
    groupSql += " ORDER BY 1";
    TAllStoresRems out;
    for (const auto& r : db.OpenRecordSet(groupSql, params).Rows)
        out.Groups.push_back({Int(r[0]), Str(r[1])});
    // In main-store mode MainQty is returned as Amount and the table's own Amount as
    // TradeHallAmount; otherwise Amount stays and the hall gets 0. Both variants yield the same
    // columns in the same order, so one loop reads either.
    const std::string wareSql =
        std::string("SELECT w.Code, w.Name, w.Price, ") +
        (mainStore ? "w.MainQty AS Amount, w.Amount AS TradeHallAmount" : "w.Amount, 0 AS TradeHallAmount") +
        ", w.AvgSelfPrice, w.GroupCode FROM Wares w WHERE " + condition + " ORDER BY w.Code";
    for (const auto& r : db.OpenRecordSet(wareSql).Rows) {
        TShopInvWare w;
        w.Code = Int(r[0]);
        w.Name = Str(r[1]);
        w.Price = detail::Num(r[2]);
        w.Amount = detail::Num(r[3]);
        w.TradeHallAmount = detail::Num(r[4]);
        w.AvgSelfPrice = detail::Num(r[5]);
        w.GroupCode = Int(r[6]);
        out.Wares.push_back(w);
    }
    return out;
}

// Reads the rows of the count sheet. The chosen price, retail or average cost, comes back as
// RepPrice in either case, so the printing does not depend on the choice. Only positive quantities
// pass: zero, negative and Null remainders stay off the sheet.
std::vector<TInventoryRow> ReadInventoryList(data::tradedb::ITradeStatements& db, bool mainStore, bool byRetailPrice)
{
    const std::string q = "w." + QtyFieldName(mainStore);
    const std::string sql = std::string("SELECT w.Code, w.Name, ") + (byRetailPrice ? "w.Price" : "w.AvgSelfPrice") +
                            " AS RepPrice, " + q + " AS Qty, w.GroupCode, w.Units, u.Name AS UnitName FROM Wares w "
                            "LEFT JOIN unitdict u ON u.Code = w.Units WHERE " +
                            kEnabledGoods + " AND " + q + " IS NOT NULL AND " + q + " > 0 ORDER BY w.GroupCode, w.Name";
    std::vector<TInventoryRow> rows;
    for (const auto& r : db.OpenRecordSet(sql).Rows) {
        TInventoryRow row;
        row.Code = Int(r[0]);
        row.Name = Str(r[1]);
        row.RepPrice = detail::Num(r[2]);
        row.Qty = detail::Num(r[3]);
        // CalcQty is the quantity PrepareInventoryRep prints and prices; it starts out equal to
        // the recorded one.
        row.CalcQty = row.Qty;
        // Columns 4 and 5, the group and unit codes, are not needed in the row, so the unit name
        // comes from column 6.
        row.UnitName = Str(r[6]);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Joins the order numbers of two shifts, the first to start after the period's start and the last
// to end before its end: 12 and 15 give 12-15. If either is not found the text is empty, so half a
// range never appears in the title.
std::string RelaysInPeriod(data::tradedb::ITradeStatements& db, rtl::TDateTime start, rtl::TDateTime end)
{
    const Variant first = db.SelectValue(
        "SELECT r.Relay_Order FROM relays r WHERE r.Start_DT = (SELECT MIN(rl.Start_DT) FROM relays rl WHERE "
        "rl.Start_DT > ?)",
        {Variant(start)});
    const Variant last = db.SelectValue(
        "SELECT r.Relay_Order FROM relays r WHERE r.End_DT = (SELECT MAX(rl.End_DT) FROM relays rl WHERE "
        "rl.End_DT < ?)",
        {Variant(end)});
    if (Missing(first) || Missing(last))
        return {};
    return std::to_string(Int(first)) + "-" + std::to_string(Int(last));
}

// For -1 the name and the subgroup flag play no part, so ShowWaresRemByPeriod may pass an empty
// name there.
std::string WaresRemByPeriodGroupStr(std::int32_t group, const std::string& groupName, bool withSubgroups)
{
    if (group == -1)
        return "по всем товарам";
    return "по группе товаров <" + groupName + ">" + (withSubgroups ? ", включая подгруппы" : "");
}

// Lists wares in stock that neither sold nor arrived lately. Sold means found in a sale interval
// lying wholly between start and end; arrived means an incoming dated within the given days up to
// now. The two spans are independent, as the second counts back from now and not from the chosen
// period.
std::vector<TIlliquidRow> ReadIlliquidWares(data::tradedb::ITradeStatements& db, rtl::TDateTime start,
                                            rtl::TDateTime end, rtl::TDateTime now, int days,
                                            const TContractorName& contractorName)
{
    // Sold wares, bundle components and unit names are loaded once, so the loop over the wares
    // looks them up in memory without a query for each.
    std::set<std::int32_t> sold;
    for (const auto& r : db.OpenRecordSet("SELECT DISTINCT d.ware_code FROM relay_sell_details d JOIN "
                                          "relay_sell_intervals i ON i.Code = d.Interval_Code WHERE i.start_dt >= ? "
                                          "AND i.end_dt <= ?",
                                          {Variant(start), Variant(end)})
                             .Rows)
        sold.insert(Int(r[0]));
    std::set<std::int32_t> components;
    for (const auto& r : db.OpenRecordSet("SELECT DISTINCT b.ware_code FROM wares_bundling b").Rows)
        components.insert(Int(r[0]));
    std::map<std::int32_t, std::string> units;
    for (const auto& r : db.OpenRecordSet("SELECT Code, Name FROM UnitDict").Rows)
        units[Int(r[0])] = Str(r[1]);

    // TDateTime counts in days, so 30 goes back exactly 30 days to the same time of day. With 0
    // the span shrinks to the present moment, and deliveries hardly exclude anything.
    const rtl::TDateTime from = now - static_cast<double>(days);
    std::vector<TIlliquidRow> rows;
    for (const auto& r : db.OpenRecordSet("SELECT w.code, w.name, w.amount, w.units, w.sale_only_in_bundling FROM "
                                          "Wares w WHERE w.amount > 0 AND NOT EXISTS (SELECT 1 FROM WaresInComings "
                                          "wi JOIN WareComings c ON c.Code = wi.WareComingCode WHERE wi.WareCode = "
                                          "w.Code AND c.DateTime BETWEEN ? AND ?) ORDER BY w.code",
                                          {Variant(from), Variant(now)})
                             .Rows) {
        const std::int32_t code = Int(r[0]);
        // A ware marked for sale only in bundles is left out if wares_bundling names it as a
        // component; with the mark but no bundle it is still listed.
        if (sold.count(code) || (detail::Flag(r[4]) && components.count(code)))
            continue;
        TIlliquidRow row;
        row.WareCode = code;
        row.WareName = Str(r[1]);
        row.WareQuantity = detail::Num(r[2]);
        // Int turns a missing unit into 0, so the extra test keeps such a ware from taking the
        // name of a unit whose code is 0.
        if (const auto u = units.find(Int(r[3])); u != units.end() && !Missing(r[3]))
            row.WareUnitsName = u->second;
        std::vector<std::string> providers;
        // This query runs once per ware and therefore stands after the filters, so skipped wares
        // cost nothing. It covers the providers of all the ware's incomings, whatever their date,
        // in order of provider code.
        for (const auto& p :
             db.OpenRecordSet("SELECT p.ContractorId FROM Providers p WHERE p.ProviderCode IN (SELECT DISTINCT "
                              "c.ProviderCode FROM WareComings c JOIN WaresInComings wi ON wi.WareComingCode = c.Code "
                              "WHERE wi.WareCode = ?) ORDER BY p.ProviderCode",
                              {Variant(code)})
                 .Rows) {
            // A provider without a contractor goes to the name function as an empty value,
            // distinct from contractor 0.
            const std::optional<std::int32_t> contractor =
                Missing(p[0]) ? std::nullopt : std::optional<std::int32_t>(Int(p[0]));
            providers.push_back(contractorName ? contractorName(contractor) : std::string());
        }
        for (std::size_t i = 0; i < providers.size(); ++i)
            row.ProviderName += (i ? "," : "") + providers[i];
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- the reports ----

void RegisterRemainderReportLayouts()
{
    // Each TRemainderReports calls this on construction, while the registration should happen once
    // per process. call_once ensures that, and a second thread arriving meanwhile waits until the
    // layouts are there.
    static std::once_flag once;
    std::call_once(once, [] {
        report::RegisterBuiltinTemplate("frxRemaindersReport", RemaindersLayout());
        report::RegisterBuiltinTemplate(
            "AltRemaindersReport",
            RemsListLayout("AltRemaindersReport", "Остатки товаров в альтернативных группах", true));
        report::RegisterBuiltinTemplate("minReport", RemsListLayout("minReport", "Минимальные остатки", false));
        report::RegisterBuiltinTemplate("invAllStoresReport", kInventoryAllLayout);
        report::RegisterBuiltinTemplate("inventoryRep", kInventoryLayout);
        report::RegisterBuiltinTemplate("frxIlliquidWaresReport", kIlliquidLayout);
        report::RegisterBuiltinTemplate("WaresRemByPeriodReport", kWaresRemByPeriodLayout);
    });
}

TRemainderReports::TRemainderReports(TRemainderReportsHost host) : host_(std::move(host))
{
    RegisterRemainderReportLayouts();
}

// Translates a template name into the name of its built-in layout and asks the report module for
// it, passing both. Without a module the built-in name is resolved directly. The script flag only
// selects the report kind given to the module.
report::TResolvedTemplate TRemainderReports::Template(bool script, const char* templateName)
{
    static const std::map<std::string, std::string> builtin = {
        {kRemaindersReportTemplate, "frxRemaindersReport"}, {kAltRemaindersTemplate, "AltRemaindersReport"},
        {kMinReportTemplate, "minReport"},                   {kInventoryAllTemplate, "invAllStoresReport"},
        {kInventoryTemplate, "inventoryRep"},                {kIlliquidTemplate, "frxIlliquidWaresReport"}};
    // at throws for a name that is not in the map, so a new template constant needs its entry
    // above before it is used here.
    const std::string& name = builtin.at(templateName);
    if (!host_.Module)
        return report::ResolveTemplate({}, name);
    return host_.Module->LdRep(script ? TReportKind::Script : TReportKind::List, templateName, name);
}

// Offers both configuration tables whole, with whatever columns they have, to the two reports that
// use the Script kind. Without a RudConfig hook an empty source is still registered, so a template
// naming it finds it.
void TRemainderReports::AddConfigSources(report::TReportDataSources& sources)
{
    const db::TDeskRows trade = host_.Db->OpenRecordSet("SELECT * FROM TradeConfig");
    sources.Register("frxdsTradeConfig", std::make_shared<report::TRowsReportData>(trade.Columns, trade.Rows));
    db::TDeskRows rud = host_.RudConfig ? host_.RudConfig() : db::TDeskRows{};
    sources.Register("frxdsRUDConfig", std::make_shared<report::TRowsReportData>(rud.Columns, rud.Rows));
}

void TRemainderReports::Preview(std::unique_ptr<report::TPreparedReport> prepared)
{
    // With nothing prepared or no preview hook, the call ends quietly. The report is owned here
    // and destroyed on return, so the hook must not keep the reference.
    if (prepared && host_.Preview)
        host_.Preview(*prepared);
}

std::unique_ptr<report::TPreparedReport> TRemainderReports::PrepareInventoryReport(std::int32_t group,
                                                                                   bool showZeroRems, int sortKind,
                                                                                   bool showGroupQty)
{
    // The busy cursor for the gathering and the layout, back on every path.
    const rtl::WaitCursorScope busy;
    const TInventoryRems data = ReadInventoryRems(*host_.Db, MainStore(), group, showZeroRems, sortKind);
    // Only sortKind 2 gives the tree. In the other orders each group's path goes into level 0, and
    // SortByCode hides the branch sums.
    const bool flat = sortKind != 2;
    std::vector<std::string> groupFields = {"GroupCode", "path", "name",   "qtySum",
                                            "retSum",    "selfSum", "hLevel", "BranchQtyText"};
    for (int level = 0; level < kTreeLevels; ++level)
        groupFields.push_back("Path" + std::to_string(level));
    auto groups = Rows(groupFields);
    std::set<std::int32_t> listed;
    for (const TGroupRemRow& g : data.Groups) {
        std::vector<Variant> row = {Variant(g.GroupCode), Variant(g.Path),    Variant(g.Name),
                                    Variant(g.QtySum),    Variant(g.RetSum),  Variant(g.SelfSum),
                                    Variant(g.HLevel),
                                    Variant(showGroupQty ? "Кол-во: " + rtl::FormatFloat("0.###", g.QtySum) : "")};
        // The level picks one of ten columns, so it is kept within 0 to 9: a group at depth 12
        // lands in Path9. Without the clamp it would match no column and its heading would print
        // empty.
        const int level = flat ? 0 : std::clamp(g.HLevel, 0, kTreeLevels - 1);
        for (int l = 0; l < kTreeLevels; ++l)
            row.emplace_back(l == level ? g.Path : std::string());
        groups->AddRow(std::move(row));
        listed.insert(g.GroupCode);
    }
    auto wares = Rows({"Code", "Name", "price", "GroupCode", "isService", "qty", "minRemainder", "avgSelfPrice",
                       "QtyText", "SelfAmount", "RetAmount"});
    // The totals are added up from wares and not from the groups' branch sums, which include
    // subgroups. With 100 in a parent itself and 50 in its child, the branch sums 150 and 50 would
    // give 200, while the wares give 150.
    double totalRet = 0, totalSelf = 0;
    for (const TWareRemRow& w : data.Wares) {
        // An absent quantity counts as 0 in the sums, but the row keeps its Null and an empty
        // text, so the print tells it from a real zero.
        const double q = w.Qty.value_or(0);
        wares->AddRow({Variant(w.Code), Variant(w.Name), Variant(w.Price), Variant(w.GroupCode),
                       Variant(w.IsService), V(w.Qty), V(w.MinRemainder), Variant(w.AvgSelfPrice),
                       Variant(QtyText(w.Qty)), Variant(q * w.AvgSelfPrice), Variant(q * w.Price)});
        // Wares of groups outside the branch are never shown.
        if (listed.count(w.GroupCode)) {
            totalRet += q * w.Price;
            totalSelf += q * w.AvgSelfPrice;
        }
    }
    const report::TResolvedTemplate tmpl = Template(true, kRemaindersReportTemplate);
    report::TReportDataSources sources;
    sources.Register("frxdsGrRems", groups);
    sources.Register("frxdsRems", wares);
    AddConfigSources(sources);
    // Sources are registered before the engine is built on them, and the variables are set before
    // Prepare, which evaluates the layout with both. The sources have to outlive the engine.
    report::TReportEngine engine(tmpl.tmpl, sources);
    // The flags go out as the numbers 1 and 0, which the layout compares in expressions such as
    // SortByCode = 0.
    engine.SetVariable("SortByCode", Variant(flat ? 1 : 0));
    engine.SetVariable("ShowGroupQty", Variant(showGroupQty ? 1 : 0));
    engine.SetVariable("ShowZeroRems", Variant(showZeroRems ? 1 : 0));
    engine.SetVariable("TotalRet", Variant(totalRet));
    engine.SetVariable("TotalSelf", Variant(totalSelf));
    engine.SetVariable("OrgName", host_.Db->SelectValue("SELECT OrgName FROM TradeConfig"));
    return engine.Prepare();
}

void TRemainderReports::ShowInventoryReport(std::int32_t group, bool showZeroRems, int sortKind, bool showGroupQty)
{
    Preview(PrepareInventoryReport(group, showZeroRems, sortKind, showGroupQty));
}

std::unique_ptr<report::TPreparedReport> TRemainderReports::PrepareInventoryReportInAltGroups(
    const TAltGroupsOptions& options)
{
    // The rows arrive with their groups assigned and sorted, so nothing is left to do here but
    // register them and lay them out. The template is of the List kind, and no configuration
    // sources are registered for it.
    const std::vector<TRemsRow> rows = ReadAltGroupRems(*host_.Db, MainStore(), options);
    const report::TResolvedTemplate tmpl = Template(false, kAltRemaindersTemplate);
    report::TReportDataSources sources;
    AddRemsSource(sources, rows);
    report::TReportEngine engine(tmpl.tmpl, sources);
    return engine.Prepare();
}

void TRemainderReports::ShowInventoryReportInAltGroups()
{
    std::vector<bool> answer;
    // The answers are used by position, so the order of the captions, of the setting names and of
    // the values passed on below must stay the same. A missing dialog, a refusal or fewer than two
    // answers ends quietly; the size test also protects the two index accesses.
    if (!host_.AskOptions ||
        !host_.AskOptions("Отчёт по остаткам товаров в альтернативных группах",
                          {"не показывать нулевые остатки",
                           "не отображать товары для которых не задана альтернативная группа"},
                          {"Reports.InventoryReportInAltGroups.NoZeroRems",
                           "Reports.InventoryReportInAltGroups.NoWaresWithoutAltGroup"},
                          answer) ||
        answer.size() < 2)
        return;
    Preview(PrepareInventoryReportInAltGroups({answer[0], answer[1]}));
}

std::unique_ptr<report::TPreparedReport> TRemainderReports::PrepareMinRemaindersReport(
    const TMinRemaindersOptions& options)
{
    // The rows are sorted across groups, and the built-in layout for this report has no group
    // band, so a ware's group does not appear in the print.
    const std::vector<TRemsRow> rows = ReadMinRemainders(*host_.Db, MainStore(), options);
    const report::TResolvedTemplate tmpl = Template(false, kMinReportTemplate);
    report::TReportDataSources sources;
    AddRemsSource(sources, rows);
    report::TReportEngine engine(tmpl.tmpl, sources);
    return engine.Prepare();
}

void TRemainderReports::ShowMinRemaindersReport(const TMinRemaindersOptions& options)
{
    Preview(PrepareMinRemaindersReport(options));
}

std::unique_ptr<report::TPreparedReport> TRemainderReports::PrepareInventoryAllStoresReport(std::int32_t group)
{
    // Groups and wares are two sources that the layout joins by GroupCode, so both column lists
    // must carry that name. Wares read for groups not listed are handed over too and simply find
    // no heading.
    const TAllStoresRems data = ReadAllStoresRems(*host_.Db, MainStore(), group);
    auto groups = Rows({"GroupCode", "GroupName"});
    for (const TShopInvGroup& g : data.Groups)
        groups->AddRow({Variant(g.GroupCode), Variant(g.GroupName)});
    auto wares = Rows({"Code", "Name", "Price", "Amount", "TradeHallAmount", "AvgSelfPrice", "GroupCode"});
    for (const TShopInvWare& w : data.Wares)
        wares->AddRow({Variant(w.Code), Variant(w.Name), Variant(w.Price), Variant(w.Amount),
                       Variant(w.TradeHallAmount), Variant(w.AvgSelfPrice), Variant(w.GroupCode)});
    const report::TResolvedTemplate tmpl = Template(false, kInventoryAllTemplate);
    report::TReportDataSources sources;
    sources.Register("frdsShopInvGroups", groups);
    sources.Register("frdsShopInv", wares);
    report::TReportEngine engine(tmpl.tmpl, sources);
    return engine.Prepare();
}

void TRemainderReports::ShowInventoryAllStoresReport(std::int32_t group)
{
    Preview(PrepareInventoryAllStoresReport(group));
}

void TRemainderReports::ShowInventoryList(bool byRetailPrice)
{
    // The rows and the price choice are kept in members because PrepareInventoryRep takes no
    // arguments. ShowInventoryRep can thus print the kept list again without a new query, but both
    // must be set before it is called.
    inventoryData_ = ReadInventoryList(*host_.Db, MainStore(), byRetailPrice);
    byRetailPrice_ = byRetailPrice;
    SetInventoryCount({}, false);
    ShowInventoryRep();
}

std::unique_ptr<report::TPreparedReport> TRemainderReports::PrepareInventoryRep()
{
    // RepSum is worked out at each printing and never stored, so it follows the current CalcQty: 4
    // at a price of 12.5 gives 50. Qty goes along for templates that show the recorded quantity as
    // well.
    auto rows = Rows({"Code", "Name", "UnitName", "RepPrice", "Qty", "CalcQty", "RepSum"});
    for (const TInventoryRow& r : inventoryData_)
        rows->AddRow({Variant(r.Code), Variant(r.Name), Variant(r.UnitName), Variant(r.RepPrice), Variant(r.Qty),
                      Variant(r.CalcQty), Variant(r.CalcQty * r.RepPrice)});
    const report::TResolvedTemplate tmpl = Template(false, kInventoryTemplate);
    report::TReportDataSources sources;
    sources.Register("frdsInvList", rows);
    report::TReportEngine engine(tmpl.tmpl, sources);
    engine.SetVariable("InventoryData", Variant(inventoryDate_));
    // HideFact is the reverse of showFact_. This flag and ByRetPrice are the texts 0 and 1, unlike
    // the numeric flags of PrepareInventoryReport; changing their type could upset a template that
    // compares them.
    engine.SetVariable("HideFact", Variant(showFact_ ? "0" : "1"));
    engine.SetVariable("ByRetPrice", Variant(byRetailPrice_ ? "1" : "0"));
    engine.SetVariable("PriceKind", Variant(byRetailPrice_ ? "по розничным ценам" : "по себестоимости"));
    return engine.Prepare();
}

void TRemainderReports::ShowInventoryRep() { Preview(PrepareInventoryRep()); }

std::unique_ptr<report::TPreparedReport> TRemainderReports::PrepareIlliquidWaresReport(rtl::TDateTime start,
                                                                                       rtl::TDateTime end, int days)
{
    // The host's clock goes before the system's. It is read once, so all wares are measured
    // against the same moment.
    const rtl::TDateTime now = host_.Now ? host_.Now() : rtl::Now();
    const std::vector<TIlliquidRow> data = ReadIlliquidWares(*host_.Db, start, end, now, days, host_.ContractorName);
    auto rows = Rows({"WareCode", "WareName", "WareQuantity", "ProviderName", "WareUnitsName"});
    for (const TIlliquidRow& r : data)
        rows->AddRow({Variant(r.WareCode), Variant(r.WareName), Variant(r.WareQuantity), Variant(r.ProviderName),
                      Variant(r.WareUnitsName)});
    const report::TResolvedTemplate tmpl = Template(true, kIlliquidTemplate);
    report::TReportDataSources sources;
    sources.Register("frxdsIlliquidWares", rows);
    AddConfigSources(sources);
    report::TReportEngine engine(tmpl.tmpl, sources);
    engine.SetVariable("OrgName", host_.Db->SelectValue("SELECT OrgName FROM TradeConfig"));
    return engine.Prepare();
}

// Asks for the period and the subgroups, checks that there are wares, runs the computation and
// prints its table. It is the one report here whose figures come from TReportMaker and not from a
// Read function.
void TRemainderReports::ShowWaresRemByPeriod(std::int32_t group)
{
    // Cleared first, so a cancelled or failed run leaves no report at all instead of the previous
    // one.
    lastRemByPeriod_.reset();
    rtl::TDateTime start, end;
    if (!host_.SelectPeriod || !host_.SelectPeriod(start, end))
        return;
    // For all wares the question is skipped and the flag stays true, so the count and the
    // computation take the whole branch from code 0. For a single group an empty list of answers
    // means without subgroups.
    bool withSubgroups = true;
    if (group != -1) {
        std::vector<bool> answer;
        if (!host_.AskOptions ||
            !host_.AskOptions("Отчет по остаткам за перод", {"включить в отчет товары из подгрупп"},
                              {"Reports.WaresRemByPeriod.withSubGroup"}, answer))
            return;
        withSubgroups = !answer.empty() && answer[0];
    }
    const std::int32_t code = group == -1 ? 0 : group;
    // Counting the wares beforehand ends an empty group with an error box before the computation
    // starts. The two queries differ just as the computation does: the branch procedure takes in
    // the subgroups, the plain test only the group itself.
    const Variant count =
        withSubgroups
            ? host_.Db->SelectValue("SELECT COUNT(*) FROM Wares w WHERE w.GroupCode IN (SELECT b.GroupCode FROM "
                                    "GET_WARES_BRANCH(?) b)",
                                    {Variant(code)})
            : host_.Db->SelectValue("SELECT COUNT(*) FROM Wares w WHERE w.GroupCode = ?", {Variant(code)});
    if (Int(count) == 0) {
        core::DoCustomDlg(core::TMsgDlgKind::Error, kEmptyGroupError, kEmptyGroupCaption,
                          {std::string(core::kCaptionOK)}, 0, false, core::clBtnFace, nullptr);
        return;
    }
    // The fields are added before the table is opened. The table and the data source are declared
    // ahead of the maker that works on them, so they are destroyed after it.
    data::TMemTable table;
    for (const char* f : kRemByPeriodFields) {
        if (std::string_view(f) == "Name" || std::string_view(f) == "BarCode")
            table.AddField(f, db::TFieldType::ftString, 128);
        else
            table.AddField(f, db::TFieldType::ftFloat);
    }
    table.Open();
    TTradeReportMakerData source(*host_.Db, host_.MakerHooks);
    TReportMaker maker(table, source, TReportMakerKind::WaresRemByPeriod);
    maker.SetWaresRetByPeriodVar(code, withSubgroups, start, end);
    // Without a module, or when the computation reports false, nothing is printed, and whatever
    // the table holds goes with it.
    if (!host_.Module || !host_.Module->RunComputation(maker, "Идет построение отчета по остаткам за период..."))
        return;
    auto rows = Rows(std::vector<std::string>(std::begin(kRemByPeriodFields), std::end(kRemByPeriodFields)));
    // Table rows count from 1, up to and including GetRowCount. The inner loop follows the list
    // that named the source's columns, so positions agree.
    for (int r = 1; r <= table.GetRowCount(); ++r) {
        std::vector<Variant> row;
        for (const char* f : kRemByPeriodFields)
            row.push_back(table.GetRowField(r, f));
        rows->AddRow(std::move(row));
    }
    // The values now live in the report rows, so the table's memory can be given back before the
    // layout.
    table.EmptyTable();
    const std::string groupName =
        group == -1 ? std::string()
                    : Str(host_.Db->SelectValue("SELECT GroupName FROM WareGroups WHERE GroupCode = ?",
                                                {Variant(group)}));
    // Resolved directly and not through Template, so the report module is not asked for this
    // layout.
    const report::TResolvedTemplate tmpl = report::ResolveTemplate({}, "WaresRemByPeriodReport");
    report::TReportDataSources sources;
    sources.Register("frWaresRemByPeriod", rows);
    report::TReportEngine engine(tmpl.tmpl, sources);
    engine.SetVariable("BeginPeriod", Variant(rtl::FormatDateTime("dd.mm.yy hh:nn:ss", start)));
    engine.SetVariable("EndPeriod", Variant(rtl::FormatDateTime("dd.mm.yy hh:nn:ss", end)));
    engine.SetVariable("TradeObjName", Variant(host_.StationName ? host_.StationName() : std::string()));
    engine.SetVariable("GroupStr", Variant(WaresRemByPeriodGroupStr(group, groupName, withSubgroups)));
    engine.SetVariable("RelaysInPeriod", Variant(RelaysInPeriod(*host_.Db, start, end)));
    // The finished report stays in the member after the preview and can be used until the next run
    // clears it.
    lastRemByPeriod_ = engine.Prepare();
    if (host_.Preview)
        host_.Preview(*lastRemByPeriod_);
}

void TRemainderReports::ShowIlliquidWaresReport()
{
    rtl::TDateTime start, end;
    if (!host_.SelectPeriod || !host_.SelectPeriod(start, end))
        return;
    // Without a registry or the value in it the days stay 0, and the list then rests on the sales
    // of the chosen period. ValueExists is asked first, so the read happens only for a value that
    // is there.
    int days = 0;
    if (host_.Registry && host_.Registry->ValueExists(kIlliquidDaysValue))
        days = host_.Registry->ReadInteger(kIlliquidDaysValue);
    Preview(PrepareIlliquidWaresReport(start, end, days));
}

}  // namespace warehouse::stock
