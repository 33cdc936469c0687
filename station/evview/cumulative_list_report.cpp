// The cumulative list and the inventory act as reports: their built-in
// layouts, their data sources and the two operations of the report module.
#include <memory>

#include "platform/db/desk_connection.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_output_service.h"
#include "data/report/report_templates.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"
#include "station/evview/cumulative_list.h"

namespace station::ev {

namespace {

using rtl::Variant;

// Landscape A4. Masses are printed rounded to kilograms, densities in
// kg/m3 (the records keep kg/l).
constexpr char kCumulativeListXml[] = R"(<nr-report version="1" name="frCumulativeList" title="Контрольно-накопительная ведомость">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100" orientation="landscape"/>
  <band kind="title" height="120">
    <text left="0" top="0" width="2770" height="50" align="center" bold="1" size="12"
          text="Контрольно-накопительная ведомость №___________ [rudName]"/>
    <text left="0" top="60" width="2770" height="50" align="center" format="dd/mm/yyyy"
          text="В межинвентаризационный период с [PeriodBegin] по [PeriodEnd]"/>
  </band>
  <band kind="column-header" height="160">
    <text left="0" top="0" width="220" height="160" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="№ и дата смены"/>
    <text left="220" top="0" width="280" height="80" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="Поступление за смену"/>
    <text left="220" top="80" width="140" height="80" frame="ltrb" align="center" valign="center" size="7" text="кг"/>
    <text left="360" top="80" width="140" height="80" frame="ltrb" align="center" valign="center" size="7" text="л"/>
    <text left="500" top="0" width="380" height="80" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="Суммарные показания счетчиков, л"/>
    <text left="500" top="80" width="190" height="80" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="на начало смены"/>
    <text left="690" top="80" width="190" height="80" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="на конец смены"/>
    <text left="880" top="0" width="220" height="160" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="Суммарный&#10;технологический&#10;отпуск, л"/>
    <text left="1100" top="0" width="230" height="160" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="Средневзвешанная&#10;плотность, кг/м3"/>
    <text left="1330" top="0" width="280" height="80" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="Реализация&#10;за смену"/>
    <text left="1330" top="80" width="140" height="80" frame="ltrb" align="center" valign="center" size="7" text="л"/>
    <text left="1470" top="80" width="140" height="80" frame="ltrb" align="center" valign="center" size="7" text="кг"/>
    <text left="1610" top="0" width="120" height="160" frame="ltrb" align="center" valign="center" size="7" text="Цена"/>
    <text left="1730" top="0" width="230" height="160" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="Выручка от реализации&#10;(по всем видам&#10;оплаты), руб"/>
    <text left="1960" top="0" width="200" height="160" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="Фактический дебаланс, кг"/>
    <text left="2160" top="0" width="180" height="160" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="Дебаланс за смену"/>
    <text left="2340" top="0" width="190" height="160" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="Допустимый дебаланс"/>
    <text left="2530" top="0" width="240" height="160" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="ФИО оператора"/>
  </band>
  <data name="CumulativeList" source="frdsCumulativeList" height="45">
    <group condition="ProductCode">
      <header height="50"><text left="0" top="0" width="2770" height="50" bold="1" text="[ProductName]"/></header>
      <footer height="50">
        <text left="0" top="0" width="220" height="50" frame="ltrb" bold="1" size="8" text="ИТОГО:"/>
        <text left="220" top="0" width="140" height="50" frame="ltrb" align="right" bold="1" size="8" format="0" text="[SUM(SupplyMass)]"/>
        <text left="360" top="0" width="140" height="50" frame="ltrb" align="right" bold="1" size="8" format="0.00" text="[SUM(SupplyQty)]"/>
        <text left="500" top="0" width="380" height="50" frame="ltrb" size="8" text=""/>
        <text left="880" top="0" width="220" height="50" frame="ltrb" align="right" bold="1" size="8" format="0.00" text="[SUM(SummaryTechOut)]"/>
        <text left="1100" top="0" width="230" height="50" frame="ltrb" size="8" text=""/>
        <text left="1330" top="0" width="140" height="50" frame="ltrb" align="right" bold="1" size="8" format="0.00" text="[SUM(RealizationQty)]"/>
        <text left="1470" top="0" width="140" height="50" frame="ltrb" align="right" bold="1" size="8" format="0" text="[SUM(RealizationMassCalculated)]"/>
        <text left="1610" top="0" width="120" height="50" frame="ltrb" size="8" text=""/>
        <text left="1730" top="0" width="230" height="50" frame="ltrb" align="right" bold="1" size="8" format="0.00" text="[SUM(SummaryRealizationCost)]"/>
        <text left="1960" top="0" width="200" height="50" frame="ltrb" size="8" text=""/>
        <text left="2160" top="0" width="180" height="50" frame="ltrb" align="right" bold="1" size="8" format="0" text="[SUM(RelayMassDebalance)]"/>
        <text left="2340" top="0" width="190" height="50" frame="ltrb" align="right" bold="1" size="8" format="0" text="[SUM(AllowedMassDebalance)]"/>
        <text left="2530" top="0" width="240" height="50" frame="ltrb" size="8" text=""/>
      </footer>
    </group>
    <text left="0" top="0" width="70" height="45" frame="ltrb" align="right" size="8" text="[RelayOrder]"/>
    <text left="70" top="0" width="150" height="45" frame="ltrb" size="8" format="dd/mm/yy" text="[RelayStartTime]"/>
    <text left="220" top="0" width="140" height="45" frame="ltrb" align="right" size="8" format="0" text="[SupplyMass]"/>
    <text left="360" top="0" width="140" height="45" frame="ltrb" align="right" size="8" format="0.00" text="[SupplyQty]"/>
    <text left="500" top="0" width="190" height="45" frame="ltrb" align="right" size="8" format="0.00" text="[InitCtrSum]"/>
    <text left="690" top="0" width="190" height="45" frame="ltrb" align="right" size="8" format="0.00" text="[FinalCtrSum]"/>
    <text left="880" top="0" width="220" height="45" frame="ltrb" align="right" size="8" format="0.00" text="[SummaryTechOut]"/>
    <text left="1100" top="0" width="230" height="45" frame="ltrb" align="right" size="8" format="0.0" text="[WeightedAverageDensity * 1000]"/>
    <text left="1330" top="0" width="140" height="45" frame="ltrb" align="right" size="8" format="0.00" text="[RealizationQty]"/>
    <text left="1470" top="0" width="140" height="45" frame="ltrb" align="right" size="8" format="0" text="[RealizationMassCalculated]"/>
    <text left="1610" top="0" width="120" height="45" frame="ltrb" align="right" size="8" format="0.00" text="[Price]"/>
    <text left="1730" top="0" width="230" height="45" frame="ltrb" align="right" size="8" format="0.00" text="[SummaryRealizationCost]"/>
    <text left="1960" top="0" width="200" height="45" frame="ltrb" align="right" size="8" format="0" text="[MassDebalance]"/>
    <text left="2160" top="0" width="180" height="45" frame="ltrb" align="right" size="8" format="0" text="[RelayMassDebalance]"/>
    <text left="2340" top="0" width="190" height="45" frame="ltrb" align="right" size="8" format="0" text="[AllowedMassDebalance]"/>
    <text left="2530" top="0" width="240" height="45" frame="ltrb" size="8" text="[Operators]"/>
  </data>
</nr-report>)";

// Portrait A4, one block per product.
constexpr char kInventoryActXml[] = R"(<nr-report version="1" name="frInvAct" title="Акт инвентаризации нефтепродуктов">
  <page width="2100" height="2970" left="150" top="100" right="100" bottom="100"/>
  <band kind="title" height="420">
    <text left="0" top="0" width="1850" height="50" align="center" bold="1" size="12"
          text="Акт №      от [DATE]г. инвентаризации нефтепродуктов на [rudName]"/>
    <text left="0" top="60" width="1850" height="50" align="center" format="dd/mm/yyyy"
          text="за период с [PeriodBegin] по [PeriodEnd]"/>
    <text left="0" top="130" width="1850" height="280" wrap="1"
          text="Комиссия в составе: председателя _______________________, членов комиссии _______________________, _______________________ произвела инвентаризацию нефтепродуктов в резервуарах и трубопроводах и установила следующее:"/>
  </band>
  <data name="Inv" source="frdsInv" height="560" keep-together="1">
    <text left="0" top="0" width="1850" height="50" bold="1" text="[ProdName]"/>
    <text left="0" top="55" width="1300" height="45" frame="ltrb" text="Остаток на начало МИП, кг."/>
    <text left="1300" top="55" width="550" height="45" frame="ltrb" align="right" format="0" text="[Remainder]"/>
    <text left="0" top="100" width="1300" height="45" frame="ltrb" text="Поступление за МИП, кг."/>
    <text left="1300" top="100" width="550" height="45" frame="ltrb" align="right" format="0" text="[SypplyMass]"/>
    <text left="0" top="145" width="1300" height="45" frame="ltrb" text="Суммарные показания счетчиков на начало МИП, л"/>
    <text left="1300" top="145" width="550" height="45" frame="ltrb" align="right" format="0.00" text="[InitCtrSum]"/>
    <text left="0" top="190" width="1300" height="45" frame="ltrb" text="Суммарные показания счетчиков на конец МИП, л"/>
    <text left="1300" top="190" width="550" height="45" frame="ltrb" align="right" format="0.00" text="[FinalCtrSum]"/>
    <text left="0" top="235" width="300" height="90" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="Технологический&#10;отпуск, л"/>
    <text left="300" top="235" width="300" height="90" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="Средневзвешанная&#10;плотность за МИП, кг/м3"/>
    <text left="600" top="235" width="400" height="45" frame="ltrb" align="center" size="7" text="Реализация за МИП"/>
    <text left="600" top="280" width="200" height="45" frame="ltrb" align="center" size="7" text="л"/>
    <text left="800" top="280" width="200" height="45" frame="ltrb" align="center" size="7" text="кг"/>
    <text left="1000" top="235" width="850" height="90" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="Допустимый дебаланс, кг"/>
    <text left="0" top="325" width="300" height="45" frame="ltrb" align="right" format="0.00" text="[SummaryTechOut]"/>
    <text left="300" top="325" width="300" height="45" frame="ltrb" align="right" format="0.0" text="[WeightedAverageDensity * 1000]"/>
    <text left="600" top="325" width="200" height="45" frame="ltrb" align="right" format="0.00" text="[RealizationQty]"/>
    <text left="800" top="325" width="200" height="45" frame="ltrb" align="right" format="0" text="[RealizationMass]"/>
    <text left="1000" top="325" width="850" height="45" frame="ltrb" align="right" format="0" text="[AllowedMassDebalance]"/>
    <text left="0" top="380" width="160" height="90" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="№ резервуара"/>
    <text left="160" top="380" width="220" height="90" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="Уровень наполнения, мм"/>
    <text left="380" top="380" width="200" height="90" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="Трубопровод, л"/>
    <text left="580" top="380" width="280" height="90" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="Объем по градуировачной таблице, л"/>
    <text left="860" top="380" width="190" height="90" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="Плотность,&#10;кг/м3"/>
    <text left="1050" top="380" width="400" height="45" frame="ltrb" align="center" size="7" text="Остаток на конец МИП, кг"/>
    <text left="1050" top="425" width="200" height="45" frame="ltrb" align="center" size="7" text="Фактический"/>
    <text left="1250" top="425" width="200" height="45" frame="ltrb" align="center" size="7" text="Книжный"/>
    <text left="1450" top="380" width="200" height="90" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="Дебаланс, кг"/>
    <text left="1650" top="380" width="200" height="90" frame="ltrb" align="center" valign="center" wrap="1" size="7" text="Допустимый дебаланс"/>
    <text left="0" top="470" width="160" height="45" frame="ltrb" align="center" text="[TankNumber]"/>
    <text left="160" top="470" width="220" height="45" frame="ltrb" align="right" format="0" text="[FillLevel]"/>
    <text left="380" top="470" width="200" height="45" frame="ltrb" align="right" format="0" text="[PiplineVolume]"/>
    <text left="580" top="470" width="280" height="45" frame="ltrb" align="right" format="0.00" text="[TableQty]"/>
    <text left="860" top="470" width="190" height="45" frame="ltrb" align="right" format="0.0" text="[Density * 1000]"/>
    <text left="1050" top="470" width="200" height="45" frame="ltrb" align="right" format="0" text="[FinalRemainderMass]"/>
    <text left="1250" top="470" width="200" height="45" frame="ltrb" align="right" format="0" text="[Remainder + SypplyMass - RealizationMass]"/>
    <text left="1450" top="470" width="200" height="45" frame="ltrb" align="right" format="0" text="[FinalRemainderMass - (Remainder + SypplyMass - RealizationMass)]"/>
    <text left="1650" top="470" width="200" height="45" frame="ltrb" align="right" format="0" text="[AllowedMassDebalance]"/>
  </data>
  <band kind="summary" height="400">
    <text left="0" top="20" width="1850" height="50" wrap="1"
          text="Составлена на основе показаний контрольно-накопительной ведомости и сменных отчетов"/>
    <text left="0" top="120" width="1850" height="50" text="Председатель комиссии  _______________  _______________________"/>
    <text left="0" top="190" width="1850" height="50" text="Члены комиссии  _______________  _______________________"/>
    <text left="0" top="260" width="1850" height="50" text="_______________  _______________________"/>
    <text left="0" top="330" width="1850" height="50" text="Материально ответственное лицо  _______________  _______________________"/>
  </band>
</nr-report>)";

// Amounts stay rtl::Currency in the totals and rows and become double only here, on their way into
// a report cell. Use the result for printing only: the footer's SUM(SummaryRealizationCost) adds
// these doubles and its 0.00 format rounds the sum, so nothing that has to balance to the last
// digit should be computed from it.
double Money(rtl::Currency c) { return c.ToDouble(); }

// What the operations show in place of a report.
void ShowError(TEvReportsHost& host, const std::string& text)
{
    // The info callback is optional. Without one the message is dropped, and since the callers
    // return right after ShowError, the operation then ends with neither a report nor a message.
    if (host.info) host.info(text, "Ошибка");
}

// Last step of both operations. The engine must already have its template, its sources and all its
// variables, because Prepare turns them into finished pages and a variable set afterwards could
// not reach those pages.
void Show(report::TReportEngine& engine)
{
    // The prepared report is owned here and destroyed when Show returns, whether Preview returns
    // normally or throws. Nothing may hold on to a pointer or reference to it beyond this
    // function.
    const std::unique_ptr<report::TPreparedReport> prepared = engine.Prepare();
    // A default request, so neither operation passes preview options of its own; both documents
    // are shown the same way.
    report::ReportOutput()->Preview(*prepared, report::TPreviewRequest{});
}

}  // namespace

// Registers the layouts of both documents together, so either operation can call it without
// knowing whether the other has already run. It has to come before ResolveTemplate, which is given
// the built-in layout by name only and can find it only once that name is registered.
void RegisterCumulativeListLayouts()
{
    // The initializer of a function-local static runs once, on the first call; later calls skip
    // it, and a concurrent first call waits for it to finish. If a registration throws, the static
    // stays uninitialized and the next call runs the whole lambda again, from the first layout.
    static const bool once = [] {
        report::RegisterBuiltinTemplate(kCumulativeListLayout, kCumulativeListXml);
        report::RegisterBuiltinTemplate(kInventoryActLayout, kInventoryActXml);
        // The value itself means nothing. The lambda returns something only so that there is a
        // static to initialize, and the cast to void below keeps the compiler from reporting it as
        // unused.
        return true;
    }();
    (void)once;
}

// Turns the collected tables into two named row sets. Columns are matched to values by position,
// and templates refer to them by name, so a new field must be added at the same place in the value
// list and in the name list, and an existing name can't change without changing the layout
// expressions that use it. Call it only after the collector has finished, when the tables are
// whole.
void AddCumulativeListSources(report::TReportDataSources& sources, const TCumulativeListTables& tables)
{
    // One line per shift, in the order of the table. The built-in layout has no band over this
    // set; it takes the shift's number, start and operators from the columns joined to each
    // product row below.
    std::vector<std::vector<Variant>> relays;
    for (const TCumulativeListRelay& r : tables.relays)
        relays.push_back({Variant(r.recId), Variant(r.relayOrder), Variant(r.relayStartTime), Variant(r.relayEndTime),
                          Variant(r.operators)});
    std::vector<std::vector<Variant>> rows;
    // Row order is kept as collected, and it matters: the layout opens a new group whenever
    // ProductCode changes. The rows of one product must therefore stand together, or the product
    // would get several headers and several partial ИТОГО lines. The sort at the end of the
    // collection provides that, so don't reorder the rows here.
    for (const TCumulativeListRow& r : tables.rows) {
        // The calculated fields: the product's name, the shift row's fields
        // and the realization mass from the average density.
        const TCumulativeListRelay* relay = nullptr;
        // Joins the row to its shift by record id with a plain scan, which is cheap for the shifts
        // of one period. The loop doesn't stop at a match, so if two shifts had the same id, the
        // later one would win. The pointer refers into tables.relays, which is const here and
        // can't reallocate while it is used.
        for (const TCumulativeListRelay& candidate : tables.relays)
            if (candidate.recId == r.relayRecId) relay = &candidate;
        // A row whose shift isn't found is still printed and still counted in the totals of its
        // product. Its four shift columns become Null instead of 0 or a zero date, which would
        // read as real values.
        const Variant none = Variant::Null();
        // The last value is computed, not collected: litres times kg/l gives kilograms. With
        // realizationQty 1000 and weightedAverageDensity 0.745 it is 745, while the density cell
        // prints 745.0 because the layout multiplies it by 1000. Without a measured density the
        // average is 0, and so is this mass. It is kept apart from realizationMass, the sum
        // gathered from the records, and the two may differ; the layout prints and totals the
        // computed one.
        rows.push_back({Variant(r.relayRecId), Variant(r.sortOrder), Variant(r.productCode), Variant(r.supplyQty),
                        Variant(r.supplyMass), Variant(r.initCtrSum), Variant(r.finalCtrSum),
                        Variant(r.summaryTechOut), Variant(r.weightedAverageDensity), Variant(r.realizationQty),
                        Variant(r.realizationMass), Variant(Money(r.price)), Variant(Money(r.summaryRealizationCost)),
                        Variant(Money(r.cash)), Variant(r.cashlessRealization), Variant(r.massDebalance),
                        Variant(r.relayMassDebalance), Variant(r.allowedMassDebalance), Variant(r.relayQtyDebalance),
                        Variant(ProductNameOf(r.productCode)), relay ? Variant(relay->relayOrder) : none,
                        relay ? Variant(relay->relayStartTime) : none, relay ? Variant(relay->relayEndTime) : none,
                        relay ? Variant(relay->operators) : none,
                        Variant(r.realizationQty * r.weightedAverageDensity)});
    }
    // The rows are moved into the data object, so the local vector must not be used after this
    // call. The object is held by a shared_ptr and doesn't depend on the local variables of this
    // function.
    sources.Register("frdsCumulativeListRelays",
                     std::make_shared<report::TRowsReportData>(
                         std::vector<std::string>{"RecID", "RelayOrder", "RelayStartTime", "RelayEndTime", "Operators"},
                         std::move(relays)));
    // These 25 names pair one to one with the 25 values pushed above. The first 19 are the stored
    // fields in the order of TCumulativeListRow; the product name, four shift columns and the
    // calculated mass follow.
    sources.Register(
        "frdsCumulativeList",
        std::make_shared<report::TRowsReportData>(
            std::vector<std::string>{"RelayRecID", "SortOrder", "ProductCode", "SupplyQty", "SupplyMass",
                                     "InitCtrSum", "FinalCtrSum", "SummaryTechOut", "WeightedAverageDensity",
                                     "RealizationQty", "RealizationMass", "Price", "SummaryRealizationCost", "Cash",
                                     "CashlessRealization", "MassDebalance", "RelayMassDebalance",
                                     "AllowedMassDebalance", "RelayQtyDebalance", "ProductName", "RelayOrder",
                                     "RelayStartTime", "RelayEndTime", "Operators", "RealizationMassCalculated"},
            std::move(rows)));
}

// The source carries measured and summed values only; the book remainder and the debalance are
// expressions in the layout. For example, with Remainder 5000, SypplyMass 20000 and
// RealizationMass 18000 the book remainder is 5000 + 20000 - 18000 = 7000 kg, and a
// FinalRemainderMass of 6950 gives a debalance of -50 kg. A negative figure thus means less fuel
// in the tanks than in the books.
void AddInventoryActSources(report::TReportDataSources& sources, const std::vector<TInventoryActRow>& rows)
{
    std::vector<std::vector<Variant>> data;
    // Mass comes before quantity for the realization here, the reverse of the cumulative list.
    // Swapping the two would compile and run, since both are doubles, and would print litres as
    // kilograms.
    for (const TInventoryActRow& r : rows)
        data.push_back({Variant(r.prodCode), Variant(r.prodName), Variant(r.remainder), Variant(r.supplyMass),
                        Variant(r.initCtrSum), Variant(r.finalCtrSum), Variant(r.summaryTechOut),
                        Variant(r.weightedAverageDensity), Variant(r.realizationMass), Variant(r.realizationQty),
                        Variant(r.tankNumber), Variant(r.fillLevel), Variant(r.pipelineVolume), Variant(r.tableQty),
                        Variant(r.density), Variant(r.finalRemainderMass), Variant(r.allowedMassDebalance)});
    // SypplyMass and PiplineVolume are spelled this way in the layout's expressions too. The names
    // are the link between source and template, so changing the spelling on one side only would
    // leave those cells, and the formulas built on them, without their column.
    sources.Register("frdsInv", std::make_shared<report::TRowsReportData>(
                                    std::vector<std::string>{"ProdCode", "ProdName", "Remainder", "SypplyMass",
                                                             "InitCtrSum", "FinalCtrSum", "SummaryTechOut",
                                                             "WeightedAverageDensity", "RealizationMass",
                                                             "RealizationQty", "TankNumber", "FillLevel",
                                                             "PiplineVolume", "TableQty", "Density",
                                                             "FinalRemainderMass", "AllowedMassDebalance"},
                                    std::move(data)));
}

// Collects first and builds the report afterwards: the collector fills the builder's tables on its
// own thread, and this method touches them only once RunCollector has reported success. The
// builder is a local that outlives the engine, so the tables stay valid for the whole preview.
void TevReports::MakeCumulativeList(const TEvReportPeriod& period)
{
    // Product names must be in place before the sources are built, because
    // AddCumulativeListSources looks them up through ProductNameOf with nothing but a product
    // code.
    LoadProductInfo(*host_.db);
    // No notification callback is passed, and no operator lookup either, so the builder falls back
    // to reading operator names from the same database connection on the collector's thread.
    TCumulativeListDataBuilder builder({}, *host_.db, period);
    // A caption for the collection's progress, with the period in bold markup. It doesn't reach
    // the document, whose own heading is part of the template.
    const std::string title = "Накопительная ведомость за <b>" + PeriodText(period.begin, period.end) + "</b>";
    // On false the tables may be only partly filled and still unsorted, so they are dropped with
    // the builder and no report is shown. No message is given at this point.
    if (!RunCollector(builder, title, "Обрабатываются события..."))
        return;
    RegisterCumulativeListLayouts();
    // The template files and the built-in layout are passed together, so a station can have its
    // own version of the document. Such a template works against the same source, column and
    // variable names as the built-in one.
    const report::TResolvedTemplate resolved =
        report::ResolveTemplate(TemplateFiles(kCumulativeListTemplate), kCumulativeListLayout);
    report::TReportDataSources sources;
    AddCumulativeListSources(sources, builder.Tables());
    // The sources are declared before the engine and filled before it is created; being destroyed
    // in reverse order, the engine goes first and never outlives them.
    report::TReportEngine engine(resolved.tmpl, sources);
    SetReportVariables(engine, PeriodText(period.begin, period.end));
    // Passed as date values in addition to the ready period text above, so that the title's
    // dd/mm/yyyy format can be applied to them. The names must match [PeriodBegin] and [PeriodEnd]
    // in the layout.
    engine.SetVariable("PeriodBegin", Variant(period.begin));
    engine.SetVariable("PeriodEnd", Variant(period.end));
    Show(engine);
}

// Unlike the cumulative list, the act is computed directly in this call, without a collector or
// progress, so the caller waits until the journal records are read. Every failure known in advance
// ends with a message and no preview.
void TevReports::MakeInventoryAct(const TEvReportPeriod& period)
{
    LoadProductInfo(*host_.db);
    // Must precede the dereference of the stream below. A period without a journal gets the same
    // text as a period without shifts.
    if (!period.stream) {
        ShowError(host_, kCannotBuildReport);
        return;
    }
    std::vector<TInventoryActRow> rows;
    try {
        // SelectRelays gives the shifts with their journal positions, and the records are read
        // from those positions in the period's stream, using the period's version. The rows are
        // assigned only if the whole act was built, so a failure halfway can't lead to a partial
        // act. The tank table function comes from the host.
        rows = BuildInventoryAct(SelectRelays(*host_.db, period.begin, period.end), *period.stream, period.version,
                                 host_.tankTableVolume);
    } catch (const EInventoryActError& e) {
        // The exception's text is written for the operator and shown as it is. Only
        // EInventoryActError is caught; any other exception, such as a database or stream error,
        // passes on to the caller.
        ShowError(host_, e.what());
        return;
    }
    RegisterCumulativeListLayouts();
    // Same sequence as for the cumulative list: the layouts are registered first, since the
    // built-in one is found by name, and the sources are complete before the engine is created.
    const report::TResolvedTemplate resolved =
        report::ResolveTemplate(TemplateFiles(kInventoryActTemplate), kInventoryActLayout);
    report::TReportDataSources sources;
    AddInventoryActSources(sources, rows);
    report::TReportEngine engine(resolved.tmpl, sources);
    SetReportVariables(engine, PeriodText(period.begin, period.end));
    engine.SetVariable("PeriodBegin", Variant(period.begin));
    engine.SetVariable("PeriodEnd", Variant(period.end));
    Show(engine);
}

}  // namespace station::ev
