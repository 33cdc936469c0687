/*
 * Holds the built-in page layouts of the shift report and its sub-reports as XML templates, and
 * decides which pages of the main layouts print. The templates are string constants paired with
 * their report names in one table, which is walked once to hand them to the report module and
 * again to list their names. A layout computes little itself: it names data sets (frdsTankStat,
 * frdsInputs, ...), their fields and variables such as ShiftHeading or ShowPage1, so these must be
 * prepared and set before a run. The two page-choice functions turn station facts into ten flags,
 * where index 0 stands for ShowPage1. The flags and the page order inside a layout therefore have
 * to change together. A separate small rule tells a tank's surplus from its shortage.
 */
#include "data/reports/shift_report_layouts.h"

#include <mutex>
#include <utility>

#include "data/report/report_templates.h"

namespace station::reports {

namespace {

// A tank figure nobody entered (a start density at a station that does not
// require one, the first shift's book remainders) is NULL, and arithmetic
// over NULL is an error of the expression language. The cells that compute
// from such figures ask for them first and stay empty (LTRSTR and KGSTR
// print 0) rather than fail.

// The title block and the page footer every shift layout opens with.
#define NR_SHIFT_TITLE(width)                                                                                          \
    "  <band kind=\"title\" height=\"200\">\n"                                                                         \
    "    <text left=\"0\" top=\"0\" width=\"" width "\" height=\"50\" align=\"center\" "                                \
    "text=\"[Data.tblRudCfg.OrganizationName], [Data.tblRudCfg.Name]\"/>\n"                                            \
    "    <text left=\"0\" top=\"55\" width=\"" width "\" height=\"70\" size=\"14\" bold=\"1\" align=\"center\" "        \
    "text=\"[ShiftHeading]\"/>\n"                                                                                      \
    "    <text left=\"0\" top=\"130\" width=\"" width "\" height=\"50\" "                                                \
    "text=\"Начало смены: [ShiftStart]         Конец смены: [ShiftEnd]\"/>\n"                                          \
    "  </band>\n"

// The portrait layout, ten pages gated by ShowPage1 to ShowPage10 in the order StandardPageChoice
// fills them. The raw string is closed and reopened around NR_SHIFT_TITLE, so adjacent literals
// join into one text. The page is 2100 wide with margins of 100, hence columns that end at 1900.
// Two bands read frdsInputs under opposite ProdRetEnabled filters, so one of them prints, and a
// new column usually belongs in both. In the sales table 640 for captions and 300 for totals leave
// 960, room for four products of 220. Page10 has no new-page, so signatures follow the money.
constexpr char kStdLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="stdRelayReport" title="Сменный отчет">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
)xml" NR_SHIFT_TITLE("1900") R"xml(  <band kind="page-footer" height="60">
    <text left="1400" top="5" width="500" height="50" align="right" text="стр. [PAGE]"/>
  </band>
  <data name="Page1" filter="ShowPage1" height="60">
    <text left="0" top="0" width="1900" height="50" text="Состав смены: [OperatorName]"/>
    <data name="PumpCounters" source="frdsPumpStat" height="50">
      <header height="120">
        <text left="0" top="0" width="1900" height="60" size="12" bold="1" text="Счетчики колонок"/>
        <text left="0" top="60" width="150" height="60" frame="ltrb" text="№"/>
        <text left="150" top="60" width="350" height="60" frame="ltrb" text="НП"/>
        <text left="500" top="60" width="350" height="60" frame="ltrb" text="Нач.счетч."/>
        <text left="850" top="60" width="350" height="60" frame="ltrb" text="Кон. счетч."/>
        <text left="1200" top="60" width="350" height="60" frame="ltrb" text="Отпуск"/>
        <text left="1550" top="60" width="350" height="60" frame="ltrb" text="Мерник"/>
      </header>
      <text left="0" top="0" width="150" height="50" frame="ltrb" align="right" text="[SideNumber]"/>
      <text left="150" top="0" width="350" height="50" frame="ltrb" text="[ProductName]"/>
      <text left="500" top="0" width="350" height="50" frame="ltrb" align="right" format="0.00" text="[InitialCounter]"/>
      <text left="850" top="0" width="350" height="50" frame="ltrb" align="right" format="0.00" text="[FinalCounter]"/>
      <text left="1200" top="0" width="350" height="50" frame="ltrb" align="right" format="0.00" text="[OutputByCounter]"/>
      <text left="1550" top="0" width="350" height="50" frame="ltrb" align="right" format="0.00" text="[MeasurerOutput]"/>
    </data>
    <data name="TankRemainders" source="frdsTankStat" height="50">
      <header height="230">
        <text left="0" top="10" width="1900" height="60" size="12" bold="1" text="Остатки в резервуарах"/>
        <text left="0" top="70" width="100" height="160" frame="ltrb" text="№"/>
        <text left="100" top="70" width="220" height="160" frame="ltrb" text="НП"/>
        <text left="320" top="70" width="180" height="160" frame="ltrb" text="высота взлива, мм"/>
        <text left="500" top="70" width="150" height="160" frame="ltrb" text="вода, мм"/>
        <text left="650" top="70" width="180" height="160" frame="ltrb" text="чистый уровень, мм"/>
        <text left="830" top="70" width="250" height="160" frame="ltrb" text="книжный остаток (с учетом т/п)"/>
        <text left="1080" top="70" width="420" height="60" frame="ltrb" align="center" text="фактический остаток"/>
        <text left="1080" top="130" width="210" height="100" frame="ltrb" text="объем"/>
        <text left="1290" top="130" width="210" height="100" frame="ltrb" text="масса"/>
        <text left="1500" top="70" width="200" height="160" frame="ltrb" text="излишек"/>
        <text left="1700" top="70" width="200" height="160" frame="ltrb" text="недостача"/>
      </header>
      <text left="0" top="0" width="100" height="50" frame="ltrb" align="right" text="[TankNo]"/>
      <text left="100" top="0" width="220" height="50" frame="ltrb" text="[ProductName]"/>
      <text left="320" top="0" width="180" height="50" frame="ltrb" align="right" format="0" text="[FinalLevel]"/>
      <text left="500" top="0" width="150" height="50" frame="ltrb" align="right" format="0" text="[FinalWaterLevel]"/>
      <text left="650" top="0" width="180" height="50" frame="ltrb" align="right" format="0" text="[FinalCleanLevel]"/>
      <text left="830" top="0" width="250" height="50" frame="ltrb" align="right" format="0.00" text="[FinalBookRemainder]"/>
      <text left="1080" top="0" width="210" height="50" frame="ltrb" align="right" format="0.00" text="[FinalRemainder]"/>
      <text left="1290" top="0" width="210" height="50" frame="ltrb" align="right" format="0.00" text="[FinalRemainderMass]"/>
      <text left="1500" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[Surplus]"/>
      <text left="1700" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[Shortage]"/>
    </data>
    <data name="InputsWithReturns" source="frdsInputs" filter="ProdRetEnabled" height="50">
      <header height="130">
        <text left="0" top="10" width="1900" height="60" size="12" bold="1" text="Поступления/возвраты нефтепродуктов"/>
        <text left="0" top="70" width="160" height="60" frame="ltrb" text="Тип"/>
        <text left="160" top="70" width="200" height="60" frame="ltrb" text="НП"/>
        <text left="360" top="70" width="160" height="60" frame="ltrb" text="Резервуар"/>
        <text left="520" top="70" width="380" height="60" frame="ltrb" text="Поставщик/Потребитель"/>
        <text left="900" top="70" width="200" height="60" frame="ltrb" text="№ ТТН"/>
        <text left="1100" top="70" width="200" height="60" frame="ltrb" text="Плотность"/>
        <text left="1300" top="70" width="200" height="60" frame="ltrb" text="Объем"/>
        <text left="1500" top="70" width="200" height="60" frame="ltrb" text="Вес"/>
        <text left="1700" top="70" width="200" height="60" frame="ltrb" text="Температура"/>
      </header>
      <text left="0" top="0" width="160" height="50" frame="ltrb" text="[InputKind]"/>
      <text left="160" top="0" width="200" height="50" frame="ltrb" text="[ProductName]"/>
      <text left="360" top="0" width="160" height="50" frame="ltrb" align="right" text="[TankNo]"/>
      <text left="520" top="0" width="380" height="50" frame="ltrb" text="[ProviderName]"/>
      <text left="900" top="0" width="200" height="50" frame="ltrb" text="[DocInfo]"/>
      <text left="1100" top="0" width="200" height="50" frame="ltrb" align="right" format="0.0000" text="[DocDensity]"/>
      <text left="1300" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[DocAmount]"/>
      <text left="1500" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[DocWeight]"/>
      <text left="1700" top="0" width="200" height="50" frame="ltrb" align="right" format="0.0" text="[DocTemperature]"/>
    </data>
    <data name="Inputs" source="frdsInputs" filter="NOT ProdRetEnabled" height="50">
      <header height="130">
        <text left="0" top="10" width="1900" height="60" size="12" bold="1" text="Поступления нефтепродуктов"/>
        <text left="0" top="70" width="200" height="60" frame="ltrb" text="НП"/>
        <text left="200" top="70" width="160" height="60" frame="ltrb" text="Резервуар"/>
        <text left="360" top="70" width="380" height="60" frame="ltrb" text="Поставщик"/>
        <text left="740" top="70" width="200" height="60" frame="ltrb" text="№ ТТН"/>
        <text left="940" top="70" width="200" height="60" frame="ltrb" text="Плотность"/>
        <text left="1140" top="70" width="200" height="60" frame="ltrb" text="Объем"/>
        <text left="1340" top="70" width="200" height="60" frame="ltrb" text="Вес"/>
        <text left="1540" top="70" width="200" height="60" frame="ltrb" text="Температура"/>
      </header>
      <text left="0" top="0" width="200" height="50" frame="ltrb" text="[ProductName]"/>
      <text left="200" top="0" width="160" height="50" frame="ltrb" align="right" text="[TankNo]"/>
      <text left="360" top="0" width="380" height="50" frame="ltrb" text="[ProviderName]"/>
      <text left="740" top="0" width="200" height="50" frame="ltrb" text="[DocInfo]"/>
      <text left="940" top="0" width="200" height="50" frame="ltrb" align="right" format="0.0000" text="[DocDensity]"/>
      <text left="1140" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[DocAmount]"/>
      <text left="1340" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[DocWeight]"/>
      <text left="1540" top="0" width="200" height="50" frame="ltrb" align="right" format="0.0" text="[DocTemperature]"/>
    </data>
  </data>
  <data name="Page2" filter="ShowPage2" height="70" new-page="1">
    <text left="0" top="0" width="1900" height="60" size="12" bold="1" text="Расшифровка реализации"/>
    <data name="RlzColumns" source="frdsProdStatWithRlz" across="1" height="100">
      <header height="100"><text left="0" top="0" width="640" height="100" frame="ltrb" text=""/><text size="8" left="0" top="0" width="640" height="50" align="right" text="НП"/><text size="8" left="0" top="50" width="640" height="50" text="Тип оплаты"/></header>
      <text left="0" top="0" width="220" height="100" frame="ltrb" text=""/><text size="8" left="0" top="0" width="220" height="50" align="center" text="[ProductName]"/><text size="8" left="0" top="50" width="220" height="50" align="center" text="[CURRTOSTR(Price)]"/>
      <footer height="100"><text left="0" top="0" width="300" height="100" frame="ltrb" text=""/><text size="8" left="0" top="0" width="300" height="100" bold="1" align="center" text="Всего по оплате"/></footer>
    </data>
    <data name="RlzTypes" source="frdsRlzTypes" height="0">
      <data name="RlzCells" source="frdsProdStatWithRlz" across="1" height="100">
        <header height="100"><text left="0" top="0" width="640" height="100" frame="ltrb" text=""/><text size="8" left="0" top="0" width="640" height="50" text="[PaymentName], объем:"/><text size="8" left="0" top="50" width="640" height="50" text="сумма:"/></header>
        <text left="0" top="0" width="220" height="100" frame="ltrb" text=""/><text size="8" left="0" top="0" width="220" height="50" align="right" text="[LTRSTR(RlzAmount)]"/><text size="8" left="0" top="50" width="220" height="50" align="right" text="[CURRTOSTR(RlzCost)]"/>
        <footer height="100"><text left="0" top="0" width="300" height="100" frame="ltrb" text=""/><text size="8" left="0" top="0" width="300" height="50" align="right" format="0.00" text="[SUM(RlzAmount)]"/><text size="8" left="0" top="50" width="300" height="50" align="right" format="0.00" text="[SUM(RlzCost)]"/></footer>
      </data>
    </data>
    <data name="RlzFooter" height="0">
      <data name="RlzCash" source="frdsProdStatWithRlz" across="1" height="100">
        <header height="100"><text left="0" top="0" width="640" height="100" frame="ltrb" text=""/><text size="8" left="0" top="0" width="640" height="50" bold="1" text="Всего за нал, объем:"/><text size="8" left="0" top="50" width="640" height="50" bold="1" text="сумма:"/></header>
        <text left="0" top="0" width="220" height="100" frame="ltrb" text=""/><text size="8" left="0" top="0" width="220" height="50" align="right" text="[LTRSTR(CashAmount)]"/><text size="8" left="0" top="50" width="220" height="50" align="right" text="[CURRTOSTR(CashCost)]"/>
        <footer height="100"><text left="0" top="0" width="300" height="100" frame="ltrb" text=""/><text size="8" left="0" top="0" width="300" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.CashAmount]"/><text size="8" left="0" top="50" width="300" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.CashCost]"/></footer>
      </data>
      <data name="RlzDiscounted" source="frdsProdStatWithRlz" across="1" height="150">
        <header height="150"><text left="0" top="0" width="640" height="150" frame="ltrb" text=""/><text size="8" left="0" top="0" width="640" height="50" bold="1" text="Всего по б/н со скидкой, объем:"/><text size="8" left="0" top="50" width="640" height="50" bold="1" text="сумма:"/><text size="8" left="0" top="100" width="640" height="50" bold="1" text="сумма скидки:"/></header>
        <text left="0" top="0" width="220" height="150" frame="ltrb" text=""/><text size="8" left="0" top="0" width="220" height="50" align="right" text="[LTRSTR(DiscountedAmount)]"/><text size="8" left="0" top="50" width="220" height="50" align="right" text="[CURRTOSTR(DiscountedCost)]"/><text size="8" left="0" top="100" width="220" height="50" align="right" text="[CURRTOSTR(DiscountSum)]"/>
        <footer height="150"><text left="0" top="0" width="300" height="150" frame="ltrb" text=""/><text size="8" left="0" top="0" width="300" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.DiscountedAmount]"/><text size="8" left="0" top="50" width="300" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.DiscountedCost]"/><text size="8" left="0" top="100" width="300" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.DiscountSum]"/></footer>
      </data>
      <data name="RlzCashless" source="frdsProdStatWithRlz" across="1" height="100">
        <header height="100"><text left="0" top="0" width="640" height="100" frame="ltrb" text=""/><text size="8" left="0" top="0" width="640" height="50" bold="1" text="Всего по б/н, объем:"/><text size="8" left="0" top="50" width="640" height="50" bold="1" text="сумма:"/></header>
        <text left="0" top="0" width="220" height="100" frame="ltrb" text=""/><text size="8" left="0" top="0" width="220" height="50" align="right" text="[LTRSTR(CashlessAmount)]"/><text size="8" left="0" top="50" width="220" height="50" align="right" text="[CURRTOSTR(CashlessCost)]"/>
        <footer height="100"><text left="0" top="0" width="300" height="100" frame="ltrb" text=""/><text size="8" left="0" top="0" width="300" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.CashlessAmount]"/><text size="8" left="0" top="50" width="300" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.CashlessCost]"/></footer>
      </data>
      <data name="RlzAll" source="frdsProdStatWithRlz" across="1" height="100">
        <header height="100"><text left="0" top="0" width="640" height="100" frame="ltrb" text=""/><text size="8" left="0" top="0" width="640" height="50" bold="1" text="Всего по НП, объем:"/><text size="8" left="0" top="50" width="640" height="50" bold="1" text="сумма:"/></header>
        <text left="0" top="0" width="220" height="100" frame="ltrb" text=""/><text size="8" left="0" top="0" width="220" height="50" align="right" text="[LTRSTR(AllAmount)]"/><text size="8" left="0" top="50" width="220" height="50" align="right" text="[CURRTOSTR(AllCost)]"/>
        <footer height="100"><text left="0" top="0" width="300" height="100" frame="ltrb" text=""/><text size="8" left="0" top="0" width="300" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.AllAmount]"/><text size="8" left="0" top="50" width="300" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.AllCost]"/></footer>
      </data>
      <data name="RlzCashFillings" source="frdsProdStatWithRlz" across="1" height="50">
        <header height="50"><text left="0" top="0" width="640" height="50" frame="ltrb" text=""/><text size="8" left="0" top="0" width="640" height="50" bold="1" text="Кол-во заправок нал.:"/></header>
        <text left="0" top="0" width="220" height="50" frame="ltrb" text=""/><text size="8" left="0" top="0" width="220" height="50" align="right" format="0" text="[CashFillings]"/>
        <footer height="50"><text left="0" top="0" width="300" height="50" frame="ltrb" text=""/><text size="8" left="0" top="0" width="300" height="50" bold="1" align="right" format="0" text="[frdsRlzOverall.CashFillings]"/></footer>
      </data>
      <data name="RlzCashlessFillings" source="frdsProdStatWithRlz" across="1" height="50">
        <header height="50"><text left="0" top="0" width="640" height="50" frame="ltrb" text=""/><text size="8" left="0" top="0" width="640" height="50" bold="1" text="Кол-во заправок безнал.:"/></header>
        <text left="0" top="0" width="220" height="50" frame="ltrb" text=""/><text size="8" left="0" top="0" width="220" height="50" align="right" format="0" text="[CashlessFillings]"/>
        <footer height="50"><text left="0" top="0" width="300" height="50" frame="ltrb" text=""/><text size="8" left="0" top="0" width="300" height="50" bold="1" align="right" format="0" text="[frdsRlzOverall.CashlessFillings]"/></footer>
      </data>
      <data name="RlzAllFillings" source="frdsProdStatWithRlz" across="1" height="50">
        <header height="50"><text left="0" top="0" width="640" height="50" frame="ltrb" text=""/><text size="8" left="0" top="0" width="640" height="50" bold="1" text="Кол-во заправок всего:"/></header>
        <text left="0" top="0" width="220" height="50" frame="ltrb" text=""/><text size="8" left="0" top="0" width="220" height="50" align="right" format="0" text="[AllFillings]"/>
        <footer height="50"><text left="0" top="0" width="300" height="50" frame="ltrb" text=""/><text size="8" left="0" top="0" width="300" height="50" bold="1" align="right" format="0" text="[frdsRlzOverall.AllFillings]"/></footer>
      </data>
    </data>
  </data>
  <data name="Page3" filter="ShowPage3" height="10" new-page="1">
    <data name="WareKinds" source="frdsWareStatTypes" height="10">
      <data name="Wares" source="frdsWareStatToShow" master-fields="Kind=Kind" height="50" stretch="1">
        <header height="130">
          <text left="0" top="10" width="1900" height="60" size="12" bold="1" text="Продажа товаров, [frdsWareStatTypes.KindName]"/>
          <text left="0" top="70" width="200" height="60" frame="ltrb" text="Код"/>
          <text left="200" top="70" width="700" height="60" frame="ltrb" text="Товар"/>
          <text left="900" top="70" width="350" height="60" frame="ltrb" text="Количество"/>
          <text left="1250" top="70" width="325" height="60" frame="ltrb" text="Сумма"/>
          <text left="1575" top="70" width="325" height="60" frame="ltrb" text="Сумма скидки"/>
        </header>
        <text left="0" top="0" width="200" height="50" frame="ltrb" align="right" text="[WareCode]"/>
        <text left="200" top="0" width="700" height="50" frame="ltrb" stretch="1" text="[WareName]"/>
        <text left="900" top="0" width="350" height="50" frame="ltrb" align="right" text="[FORMATFLOAT('0.###', statAmount)] [UnitsName]"/>
        <text left="1250" top="0" width="325" height="50" frame="ltrb" align="right" format="0.00" text="[statCost]"/>
        <text left="1575" top="0" width="325" height="50" frame="ltrb" align="right" format="0.00" text="[statDiscount]"/>
        <footer height="50">
          <text left="0" top="0" width="1250" height="50" frame="ltrb" bold="1" text="ВСЕГО, [frdsWareStatTypes.KindName]"/>
          <text left="1250" top="0" width="325" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(statCost)]"/>
          <text left="1575" top="0" width="325" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(statDiscount)]"/>
        </footer>
      </data>
    </data>
    <data name="WareTotals" source="frdsWareTotals" height="110">
      <text left="0" top="10" width="1250" height="50" bold="1" text="Продажа товаров, ВСЕГО"/>
      <text left="1250" top="10" width="325" height="50" bold="1" align="right" format="0.00" text="[WareSum]"/>
      <child height="50" visible="WareDiscount &lt;&gt; 0">
        <text left="0" top="0" width="1250" height="50" bold="1" text="Предоставлено скидок на сумму, ВСЕГО"/>
        <text left="1250" top="0" width="325" height="50" bold="1" align="right" format="0.00" text="[WareDiscount]"/>
      </child>
    </data>
  </data>
  <data name="Page4" filter="ShowPage4" height="10" new-page="1">
    <data name="GroupKinds" source="frdsWareStatTypes" height="10">
      <data name="Groups" source="frdsWareStatByGroup" master-fields="Kind=Kind" height="50">
        <header height="130">
          <text left="0" top="10" width="1900" height="60" size="12" bold="1" text="Продажа товаров, [frdsWareStatTypes.KindName]"/>
          <text left="0" top="70" width="1000" height="60" frame="ltrb" text="Группа"/>
          <text left="1000" top="70" width="450" height="60" frame="ltrb" text="Сумма"/>
          <text left="1450" top="70" width="450" height="60" frame="ltrb" text="Сумма скидки"/>
        </header>
        <text left="0" top="0" width="1000" height="50" frame="ltrb" text="[GroupName]"/>
        <text left="1000" top="0" width="450" height="50" frame="ltrb" align="right" format="0.00" text="[statSum]"/>
        <text left="1450" top="0" width="450" height="50" frame="ltrb" align="right" format="0.00" text="[statDiscount]"/>
        <footer height="50">
          <text left="0" top="0" width="1000" height="50" frame="ltrb" bold="1" text="ВСЕГО, [frdsWareStatTypes.KindName]"/>
          <text left="1000" top="0" width="450" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(statSum)]"/>
          <text left="1450" top="0" width="450" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(statDiscount)]"/>
        </footer>
      </data>
    </data>
    <data name="GroupTotals" source="frdsWareTotals" height="110">
      <text left="0" top="10" width="1000" height="50" bold="1" text="Продажа товаров, ВСЕГО"/>
      <text left="1000" top="10" width="450" height="50" bold="1" align="right" format="0.00" text="[GroupSum]"/>
      <child height="50" visible="GroupDiscount &lt;&gt; 0">
        <text left="0" top="0" width="1000" height="50" bold="1" text="Предоставлено скидок на сумму, ВСЕГО"/>
        <text left="1000" top="0" width="450" height="50" bold="1" align="right" format="0.00" text="[GroupDiscount]"/>
      </child>
    </data>
  </data>
  <data name="Page5" filter="ShowPage5" height="130" new-page="1">
    <text left="0" top="0" width="1900" height="60" size="12" bold="1" text="Продажа товара по типам оплаты"/>
    <text left="0" top="70" width="1200" height="60" frame="ltrb" text="Тип оплаты"/>
    <text left="1200" top="70" width="700" height="60" frame="ltrb" text="Сумма"/>
    <data name="Payments" source="frdsWareStatGroupPayment" height="50">
      <text left="0" top="0" width="1200" height="50" frame="ltrb" text="[PaymentName]"/>
      <text left="1200" top="0" width="700" height="50" frame="ltrb" align="right" format="0.00" text="[Cost]"/>
    </data>
  </data>
  <data name="Page6" filter="ShowPage6" height="10" new-page="1">
    <data name="FirstLevelKinds" source="frdsWareStatTypes" height="10">
      <data name="FirstLevel" source="frds1stLevelGroupsStat" master-fields="Kind=Kind" height="50">
        <header height="130">
          <text left="0" top="10" width="1900" height="60" size="12" bold="1" text="Продажа товаров (группы первого уровня), [frdsWareStatTypes.KindName]"/>
          <text left="0" top="70" width="1200" height="60" frame="ltrb" text="Группа"/>
          <text left="1200" top="70" width="700" height="60" frame="ltrb" text="Сумма"/>
        </header>
        <text left="0" top="0" width="1200" height="50" frame="ltrb" text="[GroupName]"/>
        <text left="1200" top="0" width="700" height="50" frame="ltrb" align="right" format="0.00" text="[statSum]"/>
        <footer height="50">
          <text left="0" top="0" width="1200" height="50" frame="ltrb" bold="1" text="ВСЕГО, [frdsWareStatTypes.KindName]"/>
          <text left="1200" top="0" width="700" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(statSum)]"/>
        </footer>
      </data>
    </data>
  </data>
  <data name="Page7" filter="ShowPage7" height="130" new-page="1">
    <text left="0" top="0" width="1900" height="60" size="12" bold="1" text="Продажа товаров по ставкам НДС:"/>
    <text left="0" top="70" width="300" height="60" frame="ltrb" text="Ставка НДС, %"/>
    <text left="300" top="70" width="320" height="60" frame="ltrb" text="Сумма (нал.)"/>
    <text left="620" top="70" width="320" height="60" frame="ltrb" text="Сумма (безнал.)"/>
    <text left="940" top="70" width="320" height="60" frame="ltrb" text="Всего"/>
    <text left="1260" top="70" width="320" height="60" frame="ltrb" text="НДС, всего"/>
    <text left="1580" top="70" width="320" height="60" frame="ltrb" text="Скидки, всего"/>
    <data name="Vat" source="frdsNDSstat" height="50">
      <text left="0" top="0" width="300" height="50" frame="ltrb" text="[NDSset]"/>
      <text left="300" top="0" width="320" height="50" frame="ltrb" align="right" format="0.00" text="[CashCost]"/>
      <text left="620" top="0" width="320" height="50" frame="ltrb" align="right" format="0.00" text="[CashlessCost]"/>
      <text left="940" top="0" width="320" height="50" frame="ltrb" align="right" format="0.00" text="[Cost]"/>
      <text left="1260" top="0" width="320" height="50" frame="ltrb" align="right" format="0.00" text="[NdsSum]"/>
      <text left="1580" top="0" width="320" height="50" frame="ltrb" align="right" format="0.00" text="[Discount]"/>
    </data>
  </data>
  <data name="Page8" filter="ShowPage8" height="130" new-page="1">
    <text left="0" top="0" width="1900" height="60" size="12" bold="1" text="Расход составляющих комплектов"/>
    <text left="0" top="70" width="250" height="60" frame="ltrb" text="Код"/>
    <text left="250" top="70" width="950" height="60" frame="ltrb" text="Товар/услуга"/>
    <text left="1200" top="70" width="300" height="60" frame="ltrb" text="Ед.изм."/>
    <text left="1500" top="70" width="400" height="60" frame="ltrb" text="Кол-во"/>
    <data name="Ingredients" source="frdsIngredientsStatToShow" height="50" stretch="1">
      <text left="0" top="0" width="250" height="50" frame="ltrb" align="right" text="[WareCode]"/>
      <text left="250" top="0" width="950" height="50" frame="ltrb" stretch="1" text="[WareName]"/>
      <text left="1200" top="0" width="300" height="50" frame="ltrb" text="[UnitName]"/>
      <text left="1500" top="0" width="400" height="50" frame="ltrb" align="right" format="0.###" text="[Amount]"/>
      <footer height="50">
        <text left="0" top="0" width="1500" height="50" frame="ltrb" bold="1" text="Всего, сумма:"/>
        <text left="1500" top="0" width="400" height="50" frame="ltrb" bold="1" align="right" format="0.###" text="[SUM(Amount)]"/>
      </footer>
    </data>
  </data>
  <data name="Page9" filter="ShowPage9" height="70" new-page="1">
    <text left="0" top="0" width="1900" height="60" size="12" bold="1" text="Движение денег"/>
    <data name="MoneyWorkstations" source="frdsWSIDS" height="10">
      <data name="MoneyRows" source="frdsFullCashMovement" master-fields="WSID=WSID" height="50">
        <text left="0" top="0" width="1300" height="50" frame="ltrb" text="[Name]"/>
        <text left="1300" top="0" width="600" height="50" frame="ltrb" align="right" text="[Summ]"/>
      </data>
    </data>
  </data>
  <data name="Page10" filter="ShowPage10" height="330">
    <text left="0" top="30" width="900" height="50" text="Отчет составили и смену сдали:"/>
    <line left="900" top="75" width="500" height="0"/>
    <text left="1400" top="30" width="500" height="50" text="/ [OperatorName] /"/>
    <text left="0" top="130" width="900" height="50" text="Смену и деньги приняли:"/>
    <line left="900" top="175" width="500" height="0"/>
    <text left="0" top="230" width="900" height="50" text="Отчет проверили:"/>
    <line left="900" top="275" width="500" height="0"/>
  </data>
</nr-report>
)xml";

// Sub-reports: the station and shift heading they share.
#define NR_SUB_HEADING(caption)                                                                                        \
    "    <text left=\"0\" top=\"0\" width=\"1900\" height=\"60\" size=\"12\" bold=\"1\" align=\"center\" "              \
    "text=\"" caption "[Data.tblRudCfg.Name]\"/>\n"                                                                    \
    "    <text left=\"0\" top=\"60\" width=\"1900\" height=\"50\" align=\"center\" "                                    \
    "text=\"Смена №[Data.tblRelay.RelayOrder] от [ShiftStartShort]\"/>\n"

// Lists the overflow of each pump from frdsPumpStat, with one total of its cost under the table.
// NR_SUB_HEADING is pasted inside the band's header and fills its upper part, from 0 to 110, so
// the column captions start at 120 and the header needs its height of 180. The macro puts the
// station's name straight after the caption, which is why the caption passed in ends with a space.
// No filter stands on the band, so pumps without an overflow are listed too unless the data set
// leaves them out.
constexpr char kOverflowLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="overflowReport" title="Отчет по переливам">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="page-footer" height="60">
    <text left="0" top="5" width="1200" height="50" text="Отчет составлен [DATE] [TIME]"/>
    <text left="1400" top="5" width="500" height="50" align="right" text="стр. [PARTPAGE]"/>
  </band>
  <data name="Overflows" source="frdsPumpStat" height="50">
    <header height="180">
)xml" NR_SUB_HEADING("Ведомость переливов на ") R"xml(      <text left="0" top="120" width="300" height="60" frame="ltrb" text="№ ТРК"/>
      <text left="300" top="120" width="500" height="60" frame="ltrb" text="НП"/>
      <text left="800" top="120" width="500" height="60" frame="ltrb" text="Перелив"/>
      <text left="1300" top="120" width="600" height="60" frame="ltrb" text="Стоимость перелива"/>
    </header>
    <text left="0" top="0" width="300" height="50" frame="ltrb" align="right" text="[SideNumber]"/>
    <text left="300" top="0" width="500" height="50" frame="ltrb" text="[ProductName]"/>
    <text left="800" top="0" width="500" height="50" frame="ltrb" align="right" format="0.00" text="[Overflow]"/>
    <text left="1300" top="0" width="600" height="50" frame="ltrb" align="right" format="0.00" text="[OverflowCost]"/>
    <footer height="60">
      <text left="0" top="5" width="1900" height="50" bold="1" format="0.00" text="Общая стоимость перелива: [SUM(OverflowCost)]"/>
    </footer>
  </data>
</nr-report>
)xml";

// The act of technological output. ИТОГО sits in the footer of the group on ProductName, so it
// sums the litres of one product, and the act has no total over all products; the outer footer
// holds just the operators' signature line. The columns for the reason and for the result have no
// field behind them and print as empty frames. The heading is written out instead of using
// NR_SUB_HEADING, because it refers to the shift report's number and uses ShiftDate, not
// ShiftStartShort. In the time format "nn" stands for minutes.
constexpr char kTechOutLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="techOutAct" title="Акт технологического отпуска">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <data name="TechOut" source="frdsTechOut" height="50">
    <header height="240">
      <text left="0" top="0" width="1900" height="60" size="12" bold="1" align="center" text="Акт технологического отпуска"/>
      <text left="0" top="60" width="1900" height="50" align="center" text="К сменному отчету №[Data.tblRelay.RelayOrder] от [ShiftDate] [Data.tblRudCfg.Name]"/>
      <text left="0" top="120" width="400" height="120" frame="ltrb" text="Наименование нефтепродукта"/>
      <text left="400" top="120" width="200" height="120" frame="ltrb" text="№ ТРК"/>
      <text left="600" top="120" width="500" height="120" frame="ltrb" text="Причины (проверка, регулировка, ремонт, др.)"/>
      <text left="1100" top="120" width="250" height="120" frame="ltrb" text="Время, час, мин"/>
      <text left="1350" top="120" width="250" height="120" frame="ltrb" text="Объем, л"/>
      <text left="1600" top="120" width="300" height="120" frame="ltrb" text="Результат ТО"/>
    </header>
    <group condition="ProductName">
      <header height="0"/>
      <footer height="50">
        <text left="0" top="0" width="1350" height="50" frame="ltrb" bold="1" text="ИТОГО:"/>
        <text left="1350" top="0" width="250" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(Amount)]"/>
        <text left="1600" top="0" width="300" height="50" frame="ltrb" text=""/>
      </footer>
    </group>
    <text left="0" top="0" width="400" height="50" frame="ltrb" text="[ProductName]"/>
    <text left="400" top="0" width="200" height="50" frame="ltrb" align="right" text="[SideNumber]"/>
    <text left="600" top="0" width="500" height="50" frame="ltrb" text=""/>
    <text left="1100" top="0" width="250" height="50" frame="ltrb" format="hh:nn" text="[TimeStamp]"/>
    <text left="1350" top="0" width="250" height="50" frame="ltrb" align="right" format="0.00" text="[Amount]"/>
    <text left="1600" top="0" width="300" height="50" frame="ltrb" text=""/>
    <footer height="120">
      <text left="0" top="40" width="400" height="50" text="Операторы:"/>
      <line left="400" top="85" width="600" height="0"/>
      <text left="1000" top="40" width="900" height="50" text="/ [OperatorName] /"/>
    </footer>
  </data>
</nr-report>
)xml";

// One line for each row of frdsEsCardOutput, the debits of own smart cards. The nine columns add
// up to the 1900 units between the margins (260 + 240 + 350 + 200 + 100 + 200 + 180 + 180 + 190),
// so widening one means narrowing another and moving the left edge of those after it, in the
// header, the row and the footer alike. The footer sums dose and cost but not price: its ИТОГО
// cell is 1530 wide and covers the price column, as a sum of prices would mean nothing.
constexpr char kEsCardOutputLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="esCardOutputReport" title="Дебетование собственных смарт-карт">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="page-footer" height="60">
    <text left="1400" top="5" width="500" height="50" align="right" text="стр. [PARTPAGE]"/>
  </band>
  <data name="CardDebits" source="frdsEsCardOutput" height="50">
    <header height="130">
      <text left="0" top="0" width="1900" height="60" size="12" bold="1" align="center" text="Дебетование собственных смарт-карт по счетам на [Data.tblRudCfg.Name] за смену №[Data.tblRelay.RelayOrder]"/>
      <text left="0" top="70" width="260" height="60" frame="ltrb" text="Дата/время"/>
      <text left="260" top="70" width="240" height="60" frame="ltrb" text="Карта"/>
      <text left="500" top="70" width="350" height="60" frame="ltrb" text="Клиент"/>
      <text left="850" top="70" width="200" height="60" frame="ltrb" text="Счет"/>
      <text left="1050" top="70" width="100" height="60" frame="ltrb" text="ТРК"/>
      <text left="1150" top="70" width="200" height="60" frame="ltrb" text="НП"/>
      <text left="1350" top="70" width="180" height="60" frame="ltrb" text="Цена"/>
      <text left="1530" top="70" width="180" height="60" frame="ltrb" text="Доза"/>
      <text left="1710" top="70" width="190" height="60" frame="ltrb" text="Сумма"/>
    </header>
    <text left="0" top="0" width="260" height="50" frame="ltrb" format="dd/mm/yy hh:nn" text="[OutputTime]"/>
    <text left="260" top="0" width="240" height="50" frame="ltrb" text="[CardNumStr]"/>
    <text left="500" top="0" width="350" height="50" frame="ltrb" text="[ClientName]"/>
    <text left="850" top="0" width="200" height="50" frame="ltrb" text="[AccountNumber]"/>
    <text left="1050" top="0" width="100" height="50" frame="ltrb" align="right" text="[SideNumber]"/>
    <text left="1150" top="0" width="200" height="50" frame="ltrb" text="[ProductName]"/>
    <text left="1350" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[Price]"/>
    <text left="1530" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[Qty]"/>
    <text left="1710" top="0" width="190" height="50" frame="ltrb" align="right" format="0.00" text="[Cost]"/>
    <footer height="50">
      <text left="0" top="0" width="1530" height="50" frame="ltrb" bold="1" text="ИТОГО"/>
      <text left="1530" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(Qty)]"/>
      <text left="1710" top="0" width="190" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(Cost)]"/>
    </footer>
  </data>
</nr-report>
)xml";

// Return receipts grouped by workstation. The outer band skips workstations whose RetCheckCount is
// 0, so no caption is printed over an empty table; the sign in the filter is written as an entity
// because it stands in an XML attribute. The inner band follows its workstation through WSID. The
// column captions sit in the title band, so they are printed once for the report and not again
// under each workstation. The footer belongs to the inner band, so despite its caption "Общий
// итог" the sum is that of one workstation.
constexpr char kRetChecksLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="retChecksReport" title="Протокол печати чеков возврата">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="180">
)xml" NR_SUB_HEADING("Протокол печати чеков возврата на ") R"xml(    <text left="0" top="120" width="150" height="60" frame="ltrb" text="№ п/п"/>
    <text left="150" top="120" width="200" height="60" frame="ltrb" text="Время"/>
    <text left="350" top="120" width="200" height="60" frame="ltrb" text="№ чека"/>
    <text left="550" top="120" width="550" height="60" frame="ltrb" text="Топливо/Товар"/>
    <text left="1100" top="120" width="250" height="60" frame="ltrb" text="Кол-во"/>
    <text left="1350" top="120" width="250" height="60" frame="ltrb" text="Цена"/>
    <text left="1600" top="120" width="300" height="60" frame="ltrb" text="Сумма"/>
  </band>
  <band kind="page-footer" height="60">
    <text left="0" top="5" width="1200" height="50" text="Отчет составлен [DATE] [TIME]"/>
    <text left="1400" top="5" width="500" height="50" align="right" text="стр. [PARTPAGE]"/>
  </band>
  <data name="Workstations" source="frdsWorkstations" filter="RetCheckCount &gt; 0" height="50">
    <text left="0" top="0" width="1900" height="50" bold="1" text="[Caption]"/>
    <data name="Checks" source="frdsRetChecks" master-fields="WSID=WSID" height="50">
      <text left="0" top="0" width="150" height="50" frame="ltrb" align="right" text="[SeqNo]"/>
      <text left="150" top="0" width="200" height="50" frame="ltrb" format="hh:nn:ss" text="[PrintedAt]"/>
      <text left="350" top="0" width="200" height="50" frame="ltrb" text="[DocNumber]"/>
      <text left="550" top="0" width="550" height="50" frame="ltrb" text="[ItemDisplayName]"/>
      <text left="1100" top="0" width="250" height="50" frame="ltrb" align="right" format="0.000" text="[Amount]"/>
      <text left="1350" top="0" width="250" height="50" frame="ltrb" align="right" format="0.00" text="[Price]"/>
      <text left="1600" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[PaidSumm]"/>
      <footer height="50">
        <text left="0" top="0" width="1600" height="50" frame="ltrb" bold="1" text="Общий итог:"/>
        <text left="1600" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(PaidSumm)]"/>
      </footer>
    </data>
  </data>
</nr-report>
)xml";

// Movement of wares, a line per group with its wares beneath. The link groupCode=code ties a
// ware's groupCode to the group's own code; the ware rows print a field named code as well, their
// own, so the two sides of the pair must not be mixed up. The total in the outer footer adds the
// SaleSum of the group rows, not of the wares, so it agrees with the ware lines as long as the
// data set gives each group the sum of its wares. The nine columns fill 1900 units.
constexpr char kShopLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="shopReport" title="Отчёт по движению товаров">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="180">
)xml" NR_SUB_HEADING("Отчет по товарам и услугам на ") R"xml(    <text left="0" top="120" width="150" height="60" frame="ltrb" text="Код"/>
    <text left="150" top="120" width="450" height="60" frame="ltrb" text="Товар/Услуга"/>
    <text left="600" top="120" width="160" height="60" frame="ltrb" text="Цена"/>
    <text left="760" top="120" width="160" height="60" frame="ltrb" text="Нач.ост."/>
    <text left="920" top="120" width="160" height="60" frame="ltrb" text="Прием"/>
    <text left="1080" top="120" width="160" height="60" frame="ltrb" text="Перемещ."/>
    <text left="1240" top="120" width="220" height="60" frame="ltrb" text="Реализация"/>
    <text left="1460" top="120" width="240" height="60" frame="ltrb" text="Сумма"/>
    <text left="1700" top="120" width="200" height="60" frame="ltrb" text="Остаток"/>
  </band>
  <band kind="page-footer" height="60">
    <text left="0" top="5" width="1200" height="50" text="Отчет составлен [DATE] [TIME]"/>
    <text left="1400" top="5" width="500" height="50" align="right" text="стр. [PARTPAGE]"/>
  </band>
  <data name="Groups" source="frdsMovementShopGroups" height="50">
    <text left="0" top="0" width="1460" height="50" frame="ltrb" bold="1" text="[name]"/>
    <text left="1460" top="0" width="440" height="50" frame="ltrb" bold="1" align="right" format="0.00" text="[SaleSum]"/>
    <data name="Wares" source="frdsMovementShop" master-fields="groupCode=code" height="50" stretch="1">
      <text left="0" top="0" width="150" height="50" frame="ltrb" align="right" text="[code]"/>
      <text left="150" top="0" width="450" height="50" frame="ltrb" stretch="1" text="[name]"/>
      <text left="600" top="0" width="160" height="50" frame="ltrb" align="right" format="0.00" text="[Price]"/>
      <text left="760" top="0" width="160" height="50" frame="ltrb" align="right" format="0.###" text="[InitialRemainder]"/>
      <text left="920" top="0" width="160" height="50" frame="ltrb" align="right" format="0.###" text="[Income]"/>
      <text left="1080" top="0" width="160" height="50" frame="ltrb" align="right" format="0.###" text="[Discard]"/>
      <text left="1240" top="0" width="220" height="50" frame="ltrb" align="right" format="0.###" text="[SaleQty]"/>
      <text left="1460" top="0" width="240" height="50" frame="ltrb" align="right" format="0.00" text="[SaleSum]"/>
      <text left="1700" top="0" width="200" height="50" frame="ltrb" align="right" format="0.###" text="[amount]"/>
    </data>
    <footer height="250">
      <text left="0" top="10" width="1900" height="50" bold="1" format="0.00" text="Итого: [SUM(SaleSum)]"/>
      <text left="0" top="90" width="600" height="50" text="Отчет составил:"/>
      <text left="1000" top="90" width="900" height="50" text="/ [OperatorName] /"/>
      <text left="0" top="170" width="600" height="50" text="Отчет проверил:"/>
    </footer>
  </data>
</nr-report>
)xml";


// Card debits per client and fuel, read from frdsEsCardOutputByClient, whose rows arrive already
// summed: the layout has no group of its own. The price is worked out in the cell as sum over
// quantity, so it is the mean price of the row: 1500.00 for 30 litres prints 50.00. QUOTIENT
// leaves the cell empty when the quantity is 0, where a plain division would have no result. The
// total line keeps an empty frame under the price, since one mean over different fuels is not
// offered.
constexpr char kEsCardOutputGroupedLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="esCardOutputGrouppedReport" title="Дебетование собственных смарт-карт по клиентам">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="page-footer" height="60">
    <text left="1400" top="5" width="500" height="50" align="right" text="стр. [PARTPAGE]"/>
  </band>
  <data name="CardDebitsByClient" source="frdsEsCardOutputByClient" height="50">
    <header height="130">
      <text left="0" top="0" width="1900" height="60" size="12" bold="1" align="center" text="Дебетование собственных смарт-карт по клиентам на [Data.tblRudCfg.Name] за смену №[Data.tblRelay.RelayOrder]"/>
      <text left="0" top="70" width="700" height="60" frame="ltrb" text="Клиент"/>
      <text left="700" top="70" width="300" height="60" frame="ltrb" text="НП"/>
      <text left="1000" top="70" width="300" height="60" frame="ltrb" text="Доза"/>
      <text left="1300" top="70" width="300" height="60" frame="ltrb" text="Сумма"/>
      <text left="1600" top="70" width="300" height="60" frame="ltrb" text="Цена"/>
    </header>
    <text left="0" top="0" width="700" height="50" frame="ltrb" text="[ClientName]"/>
    <text left="700" top="0" width="300" height="50" frame="ltrb" text="[FuelName]"/>
    <text left="1000" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[Quantity]"/>
    <text left="1300" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[Summ]"/>
    <text left="1600" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[QUOTIENT(Summ, Quantity)]"/>
    <footer height="50">
      <text left="0" top="0" width="1000" height="50" frame="ltrb" bold="1" text="ИТОГО"/>
      <text left="1000" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(Quantity)]"/>
      <text left="1300" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(Summ)]"/>
      <text left="1600" top="0" width="300" height="50" frame="ltrb" text=""/>
    </footer>
  </data>
</nr-report>
)xml";

// Credits to own smart cards, one line for each row of frdsEsCardCredit. The purse column takes
// the place the pump and product have in the debit layout: PurseContentName gives a fuel's name
// for codes 1 to 250 and "Деньги" for others. The total of Qty therefore adds up whatever purses
// the shift credited, litres of different fuels included, while the total of Cost is money
// throughout. As in the debit layout no price is summed; here its cell in the total line is an
// empty frame.
constexpr char kEsCardCreditLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="EsCardCreditReport" title="Кредитование собственных смарт-карт">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="page-footer" height="60">
    <text left="1400" top="5" width="500" height="50" align="right" text="стр. [PARTPAGE]"/>
  </band>
  <data name="CardCredits" source="frdsEsCardCredit" height="50">
    <header height="130">
      <text left="0" top="0" width="1900" height="60" size="12" bold="1" align="center" text="Кредитование собственных смарт-карт на [Data.tblRudCfg.Name] за смену №[Data.tblRelay.RelayOrder]"/>
      <text left="0" top="70" width="260" height="60" frame="ltrb" text="Дата/время"/>
      <text left="260" top="70" width="240" height="60" frame="ltrb" text="Карта"/>
      <text left="500" top="70" width="400" height="60" frame="ltrb" text="Клиент"/>
      <text left="900" top="70" width="200" height="60" frame="ltrb" text="Счет"/>
      <text left="1100" top="70" width="250" height="60" frame="ltrb" text="Кошелек"/>
      <text left="1350" top="70" width="180" height="60" frame="ltrb" text="Кол-во"/>
      <text left="1530" top="70" width="180" height="60" frame="ltrb" text="Цена"/>
      <text left="1710" top="70" width="190" height="60" frame="ltrb" text="Сумма"/>
    </header>
    <text left="0" top="0" width="260" height="50" frame="ltrb" format="dd/mm/yy hh:nn" text="[CreditTime]"/>
    <text left="260" top="0" width="240" height="50" frame="ltrb" text="[CardNumStr]"/>
    <text left="500" top="0" width="400" height="50" frame="ltrb" text="[ClientName]"/>
    <text left="900" top="0" width="200" height="50" frame="ltrb" text="[AccountNumber]"/>
    <text left="1100" top="0" width="250" height="50" frame="ltrb" text="[PurseContentName]"/>
    <text left="1350" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[Qty]"/>
    <text left="1530" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[Price]"/>
    <text left="1710" top="0" width="190" height="50" frame="ltrb" align="right" format="0.00" text="[Cost]"/>
    <footer height="50">
      <text left="0" top="0" width="1350" height="50" frame="ltrb" bold="1" text="ИТОГО"/>
      <text left="1350" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(Qty)]"/>
      <text left="1530" top="0" width="180" height="50" frame="ltrb" text=""/>
      <text left="1710" top="0" width="190" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(Cost)]"/>
    </footer>
  </data>
</nr-report>
)xml";

// A cross table: a line of captions, a line per subtype (its caption, a
// cell per product, the row's total) and the total line, each an across
// band over the products; the columns are the products' rows.
constexpr char kPaymentSubtypeLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="paymentSubtypeReport" title="Расшифровка оплаты по подтипам оплаты">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="page-footer" height="60">
    <text left="0" top="5" width="1200" height="50" text="Отчет составлен [RepTime]"/>
    <text left="1400" top="5" width="500" height="50" align="right" text="стр. [PARTPAGE]"/>
  </band>
  <data name="Subtypes" source="frdsPaymentSubtypes" height="0">
    <header height="70">
      <text left="0" top="0" width="1900" height="60" size="12" bold="1" text="Расшифровка реализации по подтипам оплаты"/>
      <data name="Columns" source="frdsPstProducts" across="1" height="100">
        <header height="100">
          <text left="0" top="0" width="640" height="100" frame="ltrb" text=""/>
          <text left="0" top="0" width="640" height="50" size="7" align="right" text="НП"/>
          <text left="0" top="50" width="640" height="50" size="7" text="Подтип оплаты"/>
        </header>
        <text left="0" top="0" width="220" height="100" size="7" frame="ltrb" align="center" text="[Name]"/>
        <footer height="100">
          <text left="0" top="0" width="240" height="100" size="7" frame="ltrb" align="center" bold="1" text="Всего"/>
        </footer>
      </data>
    </header>
    <data name="Cells" source="frdsPstProducts" across="1" height="150">
      <header height="150">
        <text left="0" top="0" width="640" height="150" frame="ltrb" text=""/>
        <text left="0" top="0" width="640" height="50" size="7" text="[frdsPaymentSubtypes.Name], объем:"/>
        <text left="0" top="50" width="640" height="50" size="7" text="сумма:"/>
        <text left="0" top="100" width="640" height="50" size="7" text="скидка:"/>
      </header>
      <text left="0" top="0" width="220" height="150" frame="ltrb" text=""/>
      <text left="0" top="0" width="220" height="50" size="7" align="right" text="[LTRSTR(SptQty, Code = 0)]"/>
      <text left="0" top="50" width="220" height="50" size="7" align="right" text="[CURRSTR(SptAmount)]"/>
      <text left="0" top="100" width="220" height="50" size="7" align="right" text="[CURRSTR(SptDiscountAmount)]"/>
      <footer height="150">
        <text left="0" top="0" width="240" height="150" frame="ltrb" text=""/>
        <text left="0" top="50" width="240" height="50" size="7" align="right" format="0.00" text="[SUM(SptAmount)]"/>
        <text left="0" top="100" width="240" height="50" size="7" align="right" format="0.00" text="[SUM(SptDiscountAmount)]"/>
      </footer>
    </data>
    <footer height="0">
      <data name="Totals" source="frdsPstProducts" across="1" height="150">
        <header height="150">
          <text left="0" top="0" width="640" height="150" frame="ltrb" text=""/>
          <text left="0" top="0" width="640" height="50" size="7" bold="1" text="ИТОГО, объем:"/>
          <text left="0" top="50" width="640" height="50" size="7" bold="1" text="сумма:"/>
          <text left="0" top="100" width="640" height="50" size="7" bold="1" text="скидка:"/>
        </header>
        <text left="0" top="0" width="220" height="150" frame="ltrb" text=""/>
        <text left="0" top="0" width="220" height="50" size="7" bold="1" align="right" text="[LTRSTR(SptTotalQty, Code = 0)]"/>
        <text left="0" top="50" width="220" height="50" size="7" bold="1" align="right" text="[CURRSTR(SptTotalAmount)]"/>
        <text left="0" top="100" width="220" height="50" size="7" bold="1" align="right" text="[CURRSTR(SptTotalDiscountAmount)]"/>
        <footer height="150">
          <text left="0" top="0" width="240" height="150" frame="ltrb" text=""/>
          <text left="0" top="50" width="240" height="50" size="7" bold="1" align="right" format="0.00" text="[SUM(SptTotalAmount)]"/>
          <text left="0" top="100" width="240" height="50" size="7" bold="1" align="right" format="0.00" text="[SUM(SptTotalDiscountAmount)]"/>
        </footer>
      </data>
    </footer>
  </data>
</nr-report>
)xml";

// The detailed layout: landscape pages, each tank's row followed by its
// pumps' rows.
constexpr char kBigLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="bigRelayReport" title="Сменный отчет">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100" orientation="landscape"/>
  <band kind="title" height="200">
    <text left="0" top="0" width="2770" height="50" align="center" text="[Data.tblRudCfg.OrganizationName], [Data.tblRudCfg.Name]"/>
    <text left="0" top="55" width="2770" height="70" size="14" bold="1" align="center" text="[ShiftHeading]"/>
    <text left="0" top="130" width="2770" height="50" text="Начало смены: [ShiftStart]         Конец смены: [ShiftEnd]         Состав смены: [OperatorName]"/>
  </band>
  <band kind="page-footer" height="60">
    <text left="0" top="5" width="1500" height="50" text="Отчет составлен [RepTime]"/>
    <text left="2270" top="5" width="500" height="50" align="right" text="стр. [PAGE]"/>
  </band>
  <data name="Page1" filter="ShowPage1" height="10">
    <data name="Tanks" source="frdsTankStat" height="50">
      <header height="170">
        <text size="7" left="0" top="0" width="100" height="170" frame="ltrb" wrap="1" text="№ рез"/>
        <text size="7" left="100" top="0" width="170" height="170" frame="ltrb" text="НП"/>
        <text size="7" left="270" top="0" width="130" height="170" frame="ltrb" text="Цена"/>
        <text size="7" left="400" top="0" width="300" height="60" frame="ltrb" align="center" text="Начальный остаток"/>
        <text size="7" left="400" top="60" width="150" height="110" frame="ltrb" text="книжный"/>
        <text size="7" left="550" top="60" width="150" height="110" frame="ltrb" text="факт"/>
        <text size="7" left="700" top="0" width="300" height="60" frame="ltrb" align="center" text="Приход"/>
        <text size="7" left="700" top="60" width="150" height="110" frame="ltrb" text="по док."/>
        <text size="7" left="850" top="60" width="150" height="110" frame="ltrb" text="факт"/>
        <text size="7" left="1000" top="0" width="140" height="170" frame="ltrb" text="Расход"/>
        <text size="7" left="1140" top="0" width="300" height="60" frame="ltrb" align="center" text="Конечный остаток"/>
        <text size="7" left="1140" top="60" width="150" height="110" frame="ltrb" text="книжный"/>
        <text size="7" left="1290" top="60" width="150" height="110" frame="ltrb" text="факт"/>
        <text size="7" left="1440" top="0" width="150" height="170" frame="ltrb" wrap="1" text="Расхождение"/>
        <text size="7" left="1590" top="0" width="130" height="170" frame="ltrb" wrap="1" text="Плотность"/>
        <text size="7" left="1720" top="0" width="130" height="170" frame="ltrb" wrap="1" text="Температура"/>
        <text size="7" left="1850" top="0" width="130" height="170" frame="ltrb" text="Вес"/>
        <text size="7" left="1980" top="0" width="270" height="60" frame="ltrb" align="center" text="Конечные уровни"/>
        <text size="7" left="1980" top="60" width="90" height="110" frame="ltrb" text="общий"/>
        <text size="7" left="2070" top="60" width="90" height="110" frame="ltrb" text="НП"/>
        <text size="7" left="2160" top="60" width="90" height="110" frame="ltrb" text="вода"/>
        <text size="7" left="2250" top="0" width="80" height="170" frame="ltrb" wrap="1" text="№ ТРК"/>
        <text size="7" left="2330" top="0" width="110" height="170" frame="ltrb" wrap="1" text="Счетчик на начало"/>
        <text size="7" left="2440" top="0" width="110" height="170" frame="ltrb" wrap="1" text="Счетчик на конец"/>
        <text size="7" left="2550" top="0" width="110" height="170" frame="ltrb" wrap="1" text="Общий расход"/>
        <text size="7" left="2660" top="0" width="110" height="170" frame="ltrb" wrap="1" text="На мерник"/>
      </header>
      <text left="0" top="0" width="100" height="50" frame="ltrb" align="right" text="[TankNo]"/>
      <text left="100" top="0" width="170" height="50" frame="ltrb" text="[ProductName]"/>
      <text left="270" top="0" width="130" height="50" frame="ltrb" align="right" text="[CURRTOSTR(ProductPrice)]"/>
      <text left="400" top="0" width="150" height="50" frame="ltrb" align="right" format="0.00" text="[InitialBookRemainder]"/>
      <text left="550" top="0" width="150" height="50" frame="ltrb" align="right" format="0.00" text="[InitialRemainder]"/>
      <text left="700" top="0" width="150" height="50" frame="ltrb" align="right" format="0.00" text="[DocIncoming]"/>
      <text left="850" top="0" width="150" height="50" frame="ltrb" align="right" format="0.00" text="[Incoming]"/>
      <text left="1000" top="0" width="140" height="50" frame="ltrb" align="right" format="0.00" text="[RealizationAndOutcoming]"/>
      <text left="1140" top="0" width="150" height="50" frame="ltrb" align="right" format="0.00" text="[FinalBookRemainder]"/>
      <text left="1290" top="0" width="150" height="50" frame="ltrb" align="right" format="0.00" text="[FinalRemainder]"/>
      <text left="1440" top="0" width="150" height="50" frame="ltrb" align="right" format="0.00" text="[RemainderDeviation]"/>
      <text left="1590" top="0" width="130" height="50" frame="ltrb" align="right" format="0.0000" text="[Density]"/>
      <text left="1720" top="0" width="130" height="50" frame="ltrb" align="right" format="0.0" text="[FinalTemperature]"/>
      <text left="1850" top="0" width="130" height="50" frame="ltrb" align="right" format="0.00" text="[FinalRemainderWeight]"/>
      <text left="1980" top="0" width="90" height="50" frame="ltrb" align="right" format="0" text="[FinalLevel]"/>
      <text left="2070" top="0" width="90" height="50" frame="ltrb" align="right" format="0" text="[FinalCleanLevel]"/>
      <text left="2160" top="0" width="90" height="50" frame="ltrb" align="right" format="0" text="[FinalWaterLevel]"/>
      <text left="2250" top="0" width="520" height="50" frame="ltrb" text=""/>
      <data name="TankPumps" source="frdsPumpStatByTank" master-fields="TankNo=TankNo" height="50">
        <text left="0" top="0" width="2250" height="50" frame="lrb" text=""/>
        <text left="2250" top="0" width="80" height="50" frame="ltrb" align="right" text="[SideNumber]"/>
        <text left="2330" top="0" width="110" height="50" frame="ltrb" align="right" format="0.00" text="[InitialCounter]"/>
        <text left="2440" top="0" width="110" height="50" frame="ltrb" align="right" format="0.00" text="[FinalCounter]"/>
        <text left="2550" top="0" width="110" height="50" frame="ltrb" align="right" format="0.00" text="[OutputByCounter]"/>
        <text left="2660" top="0" width="110" height="50" frame="ltrb" align="right" format="0.00" text="[MeasurerOutput]"/>
      </data>
    </data>
  </data>
  <data name="Page2" filter="ShowPage2" height="70" new-page="1">
    <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="[InputsHeading]"/>
    <data name="Inputs" source="frdsInputs" height="50">
      <header height="60">
        <text left="0" top="0" width="160" height="60" frame="ltrb" text="Тип"/>
        <text left="160" top="0" width="200" height="60" frame="ltrb" text="НП"/>
        <text left="360" top="0" width="160" height="60" frame="ltrb" text="Резервуар"/>
        <text left="520" top="0" width="420" height="60" frame="ltrb" text="Поставщик/Потребитель"/>
        <text left="940" top="0" width="220" height="60" frame="ltrb" text="№ ТТН"/>
        <text left="1160" top="0" width="200" height="60" frame="ltrb" text="Плотность"/>
        <text left="1360" top="0" width="200" height="60" frame="ltrb" text="Объем"/>
        <text left="1560" top="0" width="200" height="60" frame="ltrb" text="Вес"/>
        <text left="1760" top="0" width="200" height="60" frame="ltrb" text="Температура"/>
        <text left="1960" top="0" width="450" height="60" frame="ltrb" text="Водитель"/>
        <text left="2410" top="0" width="360" height="60" frame="ltrb" text="Бензовоз"/>
      </header>
      <text left="0" top="0" width="160" height="50" frame="ltrb" text="[InputKind]"/>
      <text left="160" top="0" width="200" height="50" frame="ltrb" text="[ProductName]"/>
      <text left="360" top="0" width="160" height="50" frame="ltrb" align="right" text="[TankNo]"/>
      <text left="520" top="0" width="420" height="50" frame="ltrb" text="[ProviderName]"/>
      <text left="940" top="0" width="220" height="50" frame="ltrb" text="[DocInfo]"/>
      <text left="1160" top="0" width="200" height="50" frame="ltrb" align="right" format="0.0000" text="[DocDensity]"/>
      <text left="1360" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[DocAmount]"/>
      <text left="1560" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[DocWeight]"/>
      <text left="1760" top="0" width="200" height="50" frame="ltrb" align="right" format="0.0" text="[DocTemperature]"/>
      <text left="1960" top="0" width="450" height="50" frame="ltrb" text="[FuelDriverName]"/>
      <text left="2410" top="0" width="360" height="50" frame="ltrb" text="[TankTruckName]"/>
    </data>
  </data>
  <data name="Page3" filter="ShowPage3" height="70" new-page="1">
    <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="Расшифровка реализации"/>
    <data name="RlzColumns" source="frdsProdStatWithRlz" across="1" height="100">
      <header height="100"><text left="0" top="0" width="800" height="100" frame="ltrb" text=""/><text size="7" left="0" top="0" width="800" height="50" align="right" text="НП"/><text size="7" left="0" top="50" width="800" height="50" text="Тип оплаты"/></header>
      <text left="0" top="0" width="300" height="100" frame="ltrb" text=""/><text size="7" left="0" top="0" width="300" height="50" align="center" text="[ProductName]"/><text size="7" left="0" top="50" width="300" height="50" align="center" text="[CURRTOSTR(Price)]"/>
      <footer height="100"><text left="0" top="0" width="370" height="100" frame="ltrb" text=""/><text size="7" left="0" top="0" width="370" height="100" bold="1" align="center" text="Всего по оплате"/></footer>
    </data>
    <data name="RlzTypes" source="frdsRlzTypes" height="0">
      <data name="RlzCells" source="frdsProdStatWithRlz" across="1" height="100">
        <header height="100"><text left="0" top="0" width="800" height="100" frame="ltrb" text=""/><text size="7" left="0" top="0" width="800" height="50" text="[PaymentName], объем:"/><text size="7" left="0" top="50" width="800" height="50" text="сумма:"/></header>
        <text left="0" top="0" width="300" height="100" frame="ltrb" text=""/><text size="7" left="0" top="0" width="300" height="50" align="right" text="[LTRSTR(RlzAmount)]"/><text size="7" left="0" top="50" width="300" height="50" align="right" text="[CURRTOSTR(RlzCost)]"/>
        <footer height="100"><text left="0" top="0" width="370" height="100" frame="ltrb" text=""/><text size="7" left="0" top="0" width="370" height="50" align="right" format="0.00" text="[SUM(RlzAmount)]"/><text size="7" left="0" top="50" width="370" height="50" align="right" format="0.00" text="[SUM(RlzCost)]"/></footer>
      </data>
    </data>
    <data name="RlzFooter" height="0">
      <data name="RlzCash" source="frdsProdStatWithRlz" across="1" height="100">
        <header height="100"><text left="0" top="0" width="800" height="100" frame="ltrb" text=""/><text size="7" left="0" top="0" width="800" height="50" bold="1" text="Всего за нал, объем:"/><text size="7" left="0" top="50" width="800" height="50" bold="1" text="сумма:"/></header>
        <text left="0" top="0" width="300" height="100" frame="ltrb" text=""/><text size="7" left="0" top="0" width="300" height="50" align="right" text="[LTRSTR(CashAmount)]"/><text size="7" left="0" top="50" width="300" height="50" align="right" text="[CURRTOSTR(CashCost)]"/>
        <footer height="100"><text left="0" top="0" width="370" height="100" frame="ltrb" text=""/><text size="7" left="0" top="0" width="370" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.CashAmount]"/><text size="7" left="0" top="50" width="370" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.CashCost]"/></footer>
      </data>
      <data name="RlzDiscounted" source="frdsProdStatWithRlz" across="1" height="150">
        <header height="150"><text left="0" top="0" width="800" height="150" frame="ltrb" text=""/><text size="7" left="0" top="0" width="800" height="50" bold="1" text="Всего по б/н со скидкой, объем:"/><text size="7" left="0" top="50" width="800" height="50" bold="1" text="сумма:"/><text size="7" left="0" top="100" width="800" height="50" bold="1" text="сумма скидки:"/></header>
        <text left="0" top="0" width="300" height="150" frame="ltrb" text=""/><text size="7" left="0" top="0" width="300" height="50" align="right" text="[LTRSTR(DiscountedAmount)]"/><text size="7" left="0" top="50" width="300" height="50" align="right" text="[CURRTOSTR(DiscountedCost)]"/><text size="7" left="0" top="100" width="300" height="50" align="right" text="[CURRTOSTR(DiscountSum)]"/>
        <footer height="150"><text left="0" top="0" width="370" height="150" frame="ltrb" text=""/><text size="7" left="0" top="0" width="370" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.DiscountedAmount]"/><text size="7" left="0" top="50" width="370" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.DiscountedCost]"/><text size="7" left="0" top="100" width="370" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.DiscountSum]"/></footer>
      </data>
      <data name="RlzCashless" source="frdsProdStatWithRlz" across="1" height="100">
        <header height="100"><text left="0" top="0" width="800" height="100" frame="ltrb" text=""/><text size="7" left="0" top="0" width="800" height="50" bold="1" text="Всего по б/н, объем:"/><text size="7" left="0" top="50" width="800" height="50" bold="1" text="сумма:"/></header>
        <text left="0" top="0" width="300" height="100" frame="ltrb" text=""/><text size="7" left="0" top="0" width="300" height="50" align="right" text="[LTRSTR(CashlessAmount)]"/><text size="7" left="0" top="50" width="300" height="50" align="right" text="[CURRTOSTR(CashlessCost)]"/>
        <footer height="100"><text left="0" top="0" width="370" height="100" frame="ltrb" text=""/><text size="7" left="0" top="0" width="370" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.CashlessAmount]"/><text size="7" left="0" top="50" width="370" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.CashlessCost]"/></footer>
      </data>
      <data name="RlzAll" source="frdsProdStatWithRlz" across="1" height="100">
        <header height="100"><text left="0" top="0" width="800" height="100" frame="ltrb" text=""/><text size="7" left="0" top="0" width="800" height="50" bold="1" text="Всего по НП, объем:"/><text size="7" left="0" top="50" width="800" height="50" bold="1" text="сумма:"/></header>
        <text left="0" top="0" width="300" height="100" frame="ltrb" text=""/><text size="7" left="0" top="0" width="300" height="50" align="right" text="[LTRSTR(AllAmount)]"/><text size="7" left="0" top="50" width="300" height="50" align="right" text="[CURRTOSTR(AllCost)]"/>
        <footer height="100"><text left="0" top="0" width="370" height="100" frame="ltrb" text=""/><text size="7" left="0" top="0" width="370" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.AllAmount]"/><text size="7" left="0" top="50" width="370" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.AllCost]"/></footer>
      </data>
      <data name="RlzCashFillings" source="frdsProdStatWithRlz" across="1" height="50">
        <header height="50"><text left="0" top="0" width="800" height="50" frame="ltrb" text=""/><text size="7" left="0" top="0" width="800" height="50" bold="1" text="Кол-во заправок нал.:"/></header>
        <text left="0" top="0" width="300" height="50" frame="ltrb" text=""/><text size="7" left="0" top="0" width="300" height="50" align="right" format="0" text="[CashFillings]"/>
        <footer height="50"><text left="0" top="0" width="370" height="50" frame="ltrb" text=""/><text size="7" left="0" top="0" width="370" height="50" bold="1" align="right" format="0" text="[frdsRlzOverall.CashFillings]"/></footer>
      </data>
      <data name="RlzCashlessFillings" source="frdsProdStatWithRlz" across="1" height="50">
        <header height="50"><text left="0" top="0" width="800" height="50" frame="ltrb" text=""/><text size="7" left="0" top="0" width="800" height="50" bold="1" text="Кол-во заправок безнал.:"/></header>
        <text left="0" top="0" width="300" height="50" frame="ltrb" text=""/><text size="7" left="0" top="0" width="300" height="50" align="right" format="0" text="[CashlessFillings]"/>
        <footer height="50"><text left="0" top="0" width="370" height="50" frame="ltrb" text=""/><text size="7" left="0" top="0" width="370" height="50" bold="1" align="right" format="0" text="[frdsRlzOverall.CashlessFillings]"/></footer>
      </data>
      <data name="RlzAllFillings" source="frdsProdStatWithRlz" across="1" height="50">
        <header height="50"><text left="0" top="0" width="800" height="50" frame="ltrb" text=""/><text size="7" left="0" top="0" width="800" height="50" bold="1" text="Кол-во заправок всего:"/></header>
        <text left="0" top="0" width="300" height="50" frame="ltrb" text=""/><text size="7" left="0" top="0" width="300" height="50" align="right" format="0" text="[AllFillings]"/>
        <footer height="50"><text left="0" top="0" width="370" height="50" frame="ltrb" text=""/><text size="7" left="0" top="0" width="370" height="50" bold="1" align="right" format="0" text="[frdsRlzOverall.AllFillings]"/></footer>
      </data>
    </data>
  </data>
  <data name="Page4" filter="ShowPage4" height="70" new-page="1">
    <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="Статистика по продаже товаров"/>
    <data name="WareSales" source="frdsWareStatAll" height="50" stretch="1">
      <header height="120">
        <text size="7" left="0" top="0" width="1070" height="60" frame="ltrb" align="center" text="Группа"/>
        <text size="7" left="1070" top="0" width="564" height="60" frame="ltrb" align="center" text="Нал"/>
        <text size="7" left="1634" top="0" width="564" height="60" frame="ltrb" align="center" text="Б/нал"/>
        <text size="7" left="2198" top="0" width="564" height="60" frame="ltrb" align="center" text="Всего продано"/>
        <text size="7" left="0" top="60" width="200" height="60" frame="ltrb" text="Код"/>
        <text size="7" left="200" top="60" width="690" height="60" frame="ltrb" text="Товар/услуга"/>
        <text size="7" left="890" top="60" width="180" height="60" frame="ltrb" text="Ед.изм."/>
        <text size="7" left="1070" top="60" width="188" height="60" frame="ltrb" text="Кол-во"/>
        <text size="7" left="1258" top="60" width="188" height="60" frame="ltrb" text="Цена"/>
        <text size="7" left="1446" top="60" width="188" height="60" frame="ltrb" text="Стоимость"/>
        <text size="7" left="1634" top="60" width="188" height="60" frame="ltrb" text="Кол-во"/>
        <text size="7" left="1822" top="60" width="188" height="60" frame="ltrb" text="Цена"/>
        <text size="7" left="2010" top="60" width="188" height="60" frame="ltrb" text="Сумма"/>
        <text size="7" left="2198" top="60" width="188" height="60" frame="ltrb" text="Кол-во"/>
        <text size="7" left="2386" top="60" width="188" height="60" frame="ltrb" text="Сумма скид."/>
        <text size="7" left="2574" top="60" width="188" height="60" frame="ltrb" text="Сумма"/>
      </header>
      <group condition="groupCode">
        <header height="50"><text size="7" left="0" top="0" width="2762" height="50" frame="ltrb" bold="1" text="[groupName]"/></header>
        <footer height="50"><text size="7" left="0" top="0" width="1070" height="50" frame="ltrb" bold="1" text="Итого (группа [groupName]):"/><text size="7" left="1070" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.###" text="[SUM(amount)]"/><text size="7" left="1258" top="0" width="188" height="50" frame="ltrb" text=""/><text size="7" left="1446" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.00" text="[SUM(cost)]"/><text size="7" left="1634" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.###" text="[SUM(cashlessAmount)]"/><text size="7" left="1822" top="0" width="188" height="50" frame="ltrb" text=""/><text size="7" left="2010" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.00" text="[SUM(cashlessCost)]"/><text size="7" left="2198" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.###" text="[SUM(totalAmount)]"/><text size="7" left="2386" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.00" text="[SUM(DiscountCost)]"/><text size="7" left="2574" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.00" text="[SUM(totalCost)]"/></footer>
      </group>
      <text size="7" left="0" top="0" width="200" height="50" frame="ltrb" align="right" text="[wareCode]"/><text size="7" left="200" top="0" width="690" height="50" frame="ltrb" stretch="1" text="[wareName]"/><text size="7" left="890" top="0" width="180" height="50" frame="ltrb" text="[unitsName]"/><text size="7" left="1070" top="0" width="188" height="50" frame="ltrb" align="right" format="0.###" text="[amount]"/><text size="7" left="1258" top="0" width="188" height="50" frame="ltrb" align="right" format="0.00" text="[QUOTIENT(cost, amount)]"/><text size="7" left="1446" top="0" width="188" height="50" frame="ltrb" align="right" text="[CURRSTR(cost)]"/><text size="7" left="1634" top="0" width="188" height="50" frame="ltrb" align="right" format="0.###" text="[cashlessAmount]"/><text size="7" left="1822" top="0" width="188" height="50" frame="ltrb" align="right" format="0.00" text="[QUOTIENT(cashlessCost, cashlessAmount)]"/><text size="7" left="2010" top="0" width="188" height="50" frame="ltrb" align="right" text="[CURRSTR(cashlessCost)]"/><text size="7" left="2198" top="0" width="188" height="50" frame="ltrb" align="right" format="0.###" text="[totalAmount]"/><text size="7" left="2386" top="0" width="188" height="50" frame="ltrb" align="right" text="[CURRSTR(DiscountCost)]"/><text size="7" left="2574" top="0" width="188" height="50" frame="ltrb" align="right" text="[CURRSTR(totalCost)]"/>
      <footer height="50"><text size="7" left="0" top="0" width="1070" height="50" frame="ltrb" bold="1" text="Всего, сумма:"/><text size="7" left="1070" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.###" text="[SUM(amount)]"/><text size="7" left="1258" top="0" width="188" height="50" frame="ltrb" text=""/><text size="7" left="1446" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.00" text="[SUM(cost)]"/><text size="7" left="1634" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.###" text="[SUM(cashlessAmount)]"/><text size="7" left="1822" top="0" width="188" height="50" frame="ltrb" text=""/><text size="7" left="2010" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.00" text="[SUM(cashlessCost)]"/><text size="7" left="2198" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.###" text="[SUM(totalAmount)]"/><text size="7" left="2386" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.00" text="[SUM(DiscountCost)]"/><text size="7" left="2574" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.00" text="[SUM(totalCost)]"/></footer>
    </data>
  </data>
  <data name="Page5" filter="ShowPage5" height="10" new-page="1">
    <data name="GroupKinds" source="frdsWareStatTypes" height="10">
      <data name="Groups" source="frdsWareStatByGroup" master-fields="Kind=Kind" height="50">
        <header height="130">
          <text left="0" top="10" width="2770" height="60" size="12" bold="1" text="Продажа товаров, [frdsWareStatTypes.KindName]"/>
          <text left="0" top="70" width="1458" height="60" frame="ltrb" text="Группа"/>
          <text left="1458" top="70" width="656" height="60" frame="ltrb" text="Сумма"/>
          <text left="2114" top="70" width="656" height="60" frame="ltrb" text="Сумма скидки"/>
        </header>
        <text left="0" top="0" width="1458" height="50" frame="ltrb" text="[GroupName]"/>
        <text left="1458" top="0" width="656" height="50" frame="ltrb" align="right" format="0.00" text="[statSum]"/>
        <text left="2114" top="0" width="656" height="50" frame="ltrb" align="right" format="0.00" text="[statDiscount]"/>
        <footer height="50">
          <text left="0" top="0" width="1458" height="50" frame="ltrb" bold="1" text="ВСЕГО"/>
          <text left="1458" top="0" width="656" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(statSum)]"/>
          <text left="2114" top="0" width="656" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(statDiscount)]"/>
        </footer>
      </data>
    </data>
    <data name="GroupTotals" source="frdsWareTotals" height="110">
      <text left="0" top="10" width="1458" height="50" bold="1" text="Продажа товаров, ВСЕГО"/>
      <text left="1458" top="10" width="656" height="50" bold="1" align="right" format="0.00" text="[GroupSum]"/>
      <child height="50" visible="GroupDiscount &lt;&gt; 0">
        <text left="0" top="0" width="1458" height="50" bold="1" text="Предоставлено скидок на сумму, ВСЕГО"/>
        <text left="1458" top="0" width="656" height="50" bold="1" align="right" format="0.00" text="[GroupDiscount]"/>
      </child>
    </data>
  </data>
  <data name="Page6" filter="ShowPage6" height="130" new-page="1">
    <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="Продажа товара по типам оплаты"/>
    <text left="0" top="70" width="1749" height="60" frame="ltrb" text="Тип оплаты"/>
    <text left="1749" top="70" width="1021" height="60" frame="ltrb" text="Сумма"/>
    <data name="Payments" source="frdsWareStatGroupPayment" height="50">
      <text left="0" top="0" width="1749" height="50" frame="ltrb" text="[PaymentName]"/>
      <text left="1749" top="0" width="1021" height="50" frame="ltrb" align="right" format="0.00" text="[Cost]"/>
    </data>
  </data>
  <data name="Page7" filter="ShowPage7" height="10" new-page="1">
    <data name="FirstLevelKinds" source="frdsWareStatTypes" height="10">
      <data name="FirstLevel" source="frds1stLevelGroupsStat" master-fields="Kind=Kind" height="50">
        <header height="130">
          <text left="0" top="10" width="2770" height="60" size="12" bold="1" text="Продажа товаров (группы первого уровня), [frdsWareStatTypes.KindName]"/>
          <text left="0" top="70" width="1749" height="60" frame="ltrb" text="Группа"/>
          <text left="1749" top="70" width="1021" height="60" frame="ltrb" text="Сумма"/>
        </header>
        <text left="0" top="0" width="1749" height="50" frame="ltrb" text="[GroupName]"/>
        <text left="1749" top="0" width="1021" height="50" frame="ltrb" align="right" format="0.00" text="[statSum]"/>
        <footer height="50">
          <text left="0" top="0" width="1749" height="50" frame="ltrb" bold="1" text="ВСЕГО"/>
          <text left="1749" top="0" width="1021" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(statSum)]"/>
        </footer>
      </data>
    </data>
  </data>
  <data name="Page8" filter="ShowPage8" height="130" new-page="1">
    <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="Продажа товаров по ставкам НДС:"/>
    <text left="0" top="70" width="437" height="60" frame="ltrb" text="Ставка НДС, %"/>
    <text left="437" top="70" width="467" height="60" frame="ltrb" text="Сумма (нал.)"/>
    <text left="904" top="70" width="467" height="60" frame="ltrb" text="Сумма (безнал.)"/>
    <text left="1837" top="70" width="467" height="60" frame="ltrb" text="Всего"/>
    <text left="1370" top="70" width="467" height="60" frame="ltrb" text="НДС, всего"/>
    <text left="2303" top="70" width="467" height="60" frame="ltrb" text="Скидки, всего"/>
    <data name="Vat" source="frdsNDSstat" height="50">
      <text left="0" top="0" width="437" height="50" frame="ltrb" text="[NDSset]"/>
      <text left="437" top="0" width="467" height="50" frame="ltrb" align="right" format="0.00" text="[CashCost]"/>
      <text left="904" top="0" width="467" height="50" frame="ltrb" align="right" format="0.00" text="[CashlessCost]"/>
      <text left="1837" top="0" width="467" height="50" frame="ltrb" align="right" format="0.00" text="[Cost]"/>
      <text left="1370" top="0" width="467" height="50" frame="ltrb" align="right" format="0.00" text="[NdsSum]"/>
      <text left="2303" top="0" width="467" height="50" frame="ltrb" align="right" format="0.00" text="[Discount]"/>
    </data>
  </data>
  <data name="Page9" filter="ShowPage9" height="130" new-page="1">
    <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="Расход составляющих комплектов"/>
    <text left="0" top="70" width="350" height="60" frame="ltrb" text="Код"/>
    <text left="350" top="70" width="1400" height="60" frame="ltrb" text="Товар/услуга"/>
    <text left="1750" top="70" width="450" height="60" frame="ltrb" text="Ед.изм."/>
    <text left="2200" top="70" width="570" height="60" frame="ltrb" text="Кол-во"/>
    <data name="Ingredients" source="frdsIngredientsStatToShow" height="50" stretch="1">
      <group condition="GroupCode">
        <header height="100">
          <text left="0" top="0" width="2770" height="50" frame="ltrb" text="Группа"/>
          <text left="0" top="50" width="2770" height="50" frame="ltrb" bold="1" text="[GroupName]"/>
        </header>
        <footer height="50">
          <text left="0" top="0" width="2200" height="50" frame="ltrb" bold="1" text="Итого (группа [GroupName]):"/>
          <text left="2200" top="0" width="570" height="50" frame="ltrb" bold="1" align="right" format="0.###" text="[SUM(Amount)]"/>
        </footer>
      </group>
      <text left="0" top="0" width="350" height="50" frame="ltrb" align="right" text="[WareCode]"/>
      <text left="350" top="0" width="1400" height="50" frame="ltrb" stretch="1" text="[WareName]"/>
      <text left="1750" top="0" width="450" height="50" frame="ltrb" text="[UnitName]"/>
      <text left="2200" top="0" width="570" height="50" frame="ltrb" align="right" format="0.###" text="[Amount]"/>
      <footer height="50">
        <text left="0" top="0" width="2200" height="50" frame="ltrb" bold="1" text="Всего, сумма:"/>
        <text left="2200" top="0" width="570" height="50" frame="ltrb" bold="1" align="right" format="0.###" text="[SUM(Amount)]"/>
      </footer>
    </data>
  </data>
  <data name="Page10" filter="ShowPage10" height="70" new-page="1">
    <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="Движение денег"/>
    <data name="Money" source="frdsCashMovement" height="50">
      <text left="0" top="0" width="900" height="50" text="[Name]:"/>
      <text left="900" top="0" width="600" height="50" align="right" text="[MONEYSTR(Summ)]"/>
    </data>
    <data name="Signatures" height="330">
      <text left="0" top="30" width="900" height="50" text="Отчет составили и смену сдали:"/>
      <line left="900" top="75" width="500" height="0"/>
      <text left="1400" top="30" width="600" height="50" text="/ [OperatorName] /"/>
      <text left="0" top="130" width="900" height="50" text="Смену и деньги приняли:"/>
      <line left="900" top="175" width="500" height="0"/>
      <text left="0" top="230" width="900" height="50" text="Отчет проверили:"/>
      <line left="900" top="275" width="500" height="0"/>
    </data>
  </data>
</nr-report>
)xml";

// The detailed layout with masses: the tank table of 21 columns with the
// volumes and masses over the pipeline, and a mass under each volume of
// the realization table.
constexpr char kBigMassLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="bigRelayReportWithMass" title="Сменный отчет">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100" orientation="landscape"/>
  <band kind="title" height="200">
    <text left="0" top="0" width="2770" height="50" align="center" text="[Data.tblRudCfg.OrganizationName], [Data.tblRudCfg.Name]"/>
    <text left="0" top="55" width="2770" height="70" size="14" bold="1" align="center" text="[ShiftHeading]"/>
    <text left="0" top="130" width="2770" height="50" text="Начало смены: [ShiftStart]         Конец смены: [ShiftEnd]         Состав смены: [OperatorName]"/>
  </band>
  <band kind="page-footer" height="60">
    <text left="0" top="5" width="1500" height="50" text="Отчет составлен [RepTime]"/>
    <text left="2270" top="5" width="500" height="50" align="right" text="стр. [PAGE]"/>
  </band>
  <data name="Page1" filter="ShowPage1" height="10">
    <data name="Tanks" source="frdsTankStat" height="100">
      <header height="400">
        <text size="6" left="0" top="0" width="170" height="360" frame="ltrb" wrap="1" text="Марка нефтепродукта"/>
        <text size="6" left="170" top="0" width="140" height="360" frame="ltrb" wrap="1" text="Фактический остаток на начало смены с учетом трубопровода, (л/кг)"/>
        <text size="6" left="310" top="0" width="140" height="360" frame="ltrb" wrap="1" text="Расчетный остаток на начало смены, (л/кг)"/>
        <text size="6" left="450" top="0" width="140" height="360" frame="ltrb" wrap="1" text="Поступило за смену, (л/кг)"/>
        <text size="6" left="590" top="0" width="70" height="360" frame="ltrb" wrap="1" text="№ ТРК"/>
        <text size="6" left="660" top="0" width="140" height="360" frame="ltrb" wrap="1" text="Счетчики на начало / на конец смены, (л)"/>
        <text size="6" left="800" top="0" width="140" height="360" frame="ltrb" wrap="1" text="Реализация, (л/кг)"/>
        <text size="6" left="940" top="0" width="100" height="360" frame="ltrb" wrap="1" text="Техотпуск, (л)"/>
        <text size="6" left="1040" top="0" width="150" height="360" frame="ltrb" wrap="1" text="Плотность средневзвешенная, средняя температура, (кг/м3), С"/>
        <text size="6" left="1190" top="0" width="80" height="360" frame="ltrb" wrap="1" text="№ резервуара"/>
        <text size="6" left="1270" top="60" width="110" height="300" frame="ltrb" wrap="1" text="Уровень наполнения резервуара, (мм)"/>
        <text size="6" left="1380" top="60" width="100" height="300" frame="ltrb" wrap="1" text="Уровень воды,  (мм)"/>
        <text size="6" left="1480" top="60" width="120" height="300" frame="ltrb" wrap="1" text="Общий объем, (л)"/>
        <text size="6" left="1600" top="60" width="110" height="300" frame="ltrb" wrap="1" text="Объем воды, (л)"/>
        <text size="6" left="1710" top="60" width="120" height="300" frame="ltrb" wrap="1" text="Объем неф-та в рез-ре, (л)"/>
        <text size="6" left="1830" top="60" width="130" height="300" frame="ltrb" wrap="1" text="Плотность, температура, (кг/м3, С)"/>
        <text size="6" left="1960" top="0" width="140" height="360" frame="ltrb" wrap="1" text="Фактический остаток (объем с учетом трубопровода рассчитанная масса), (л/кг)"/>
        <text size="6" left="2100" top="0" width="140" height="360" frame="ltrb" wrap="1" text="Расчетный остаток на конец смены, (л/кг)"/>
        <text size="6" left="2240" top="0" width="140" height="360" frame="ltrb" wrap="1" text="Дебаланс, (л/кг)"/>
        <text size="6" left="2380" top="0" width="110" height="360" frame="ltrb" wrap="1" text="Погрешость ТРК ± (%)"/>
        <text size="6" left="2490" top="0" width="140" height="360" frame="ltrb" wrap="1" text="Дебаланс за смену, (л/кг)"/>
        <text size="6" left="1270" top="0" width="690" height="60" frame="ltrb" align="center" wrap="1" text="Измерения в резервуаре в конце смены"/>
        <text size="6" left="0" top="360" width="170" height="40" frame="ltrb" align="center" wrap="1" text="1"/>
        <text size="6" left="170" top="360" width="140" height="40" frame="ltrb" align="center" wrap="1" text="2"/>
        <text size="6" left="310" top="360" width="140" height="40" frame="ltrb" align="center" wrap="1" text="3"/>
        <text size="6" left="450" top="360" width="140" height="40" frame="ltrb" align="center" wrap="1" text="4"/>
        <text size="6" left="590" top="360" width="70" height="40" frame="ltrb" align="center" wrap="1" text="5"/>
        <text size="6" left="660" top="360" width="140" height="40" frame="ltrb" align="center" wrap="1" text="6"/>
        <text size="6" left="800" top="360" width="140" height="40" frame="ltrb" align="center" wrap="1" text="7"/>
        <text size="6" left="940" top="360" width="100" height="40" frame="ltrb" align="center" wrap="1" text="8"/>
        <text size="6" left="1040" top="360" width="150" height="40" frame="ltrb" align="center" wrap="1" text="9"/>
        <text size="6" left="1190" top="360" width="80" height="40" frame="ltrb" align="center" wrap="1" text="10"/>
        <text size="6" left="1270" top="360" width="110" height="40" frame="ltrb" align="center" wrap="1" text="11"/>
        <text size="6" left="1380" top="360" width="100" height="40" frame="ltrb" align="center" wrap="1" text="12"/>
        <text size="6" left="1480" top="360" width="120" height="40" frame="ltrb" align="center" wrap="1" text="13"/>
        <text size="6" left="1600" top="360" width="110" height="40" frame="ltrb" align="center" wrap="1" text="14"/>
        <text size="6" left="1710" top="360" width="120" height="40" frame="ltrb" align="center" wrap="1" text="15"/>
        <text size="6" left="1830" top="360" width="130" height="40" frame="ltrb" align="center" wrap="1" text="16"/>
        <text size="6" left="1960" top="360" width="140" height="40" frame="ltrb" align="center" wrap="1" text="17"/>
        <text size="6" left="2100" top="360" width="140" height="40" frame="ltrb" align="center" wrap="1" text="18"/>
        <text size="6" left="2240" top="360" width="140" height="40" frame="ltrb" align="center" wrap="1" text="19"/>
        <text size="6" left="2380" top="360" width="110" height="40" frame="ltrb" align="center" wrap="1" text="20"/>
        <text size="6" left="2490" top="360" width="140" height="40" frame="ltrb" align="center" wrap="1" text="21"/>
      </header>
        <text size="7" left="0" top="0" width="170" height="100" frame="ltrb" text="[ProductName]"/>
        <text size="7" left="170" top="0" width="140" height="50" frame="ltr" align="right" text="[LTRSTR(IF(InitialRemainder IS NOT NULL, InitialRemainder + PipelineVolume))]"/>
        <text size="7" left="170" top="50" width="140" height="50" frame="lrb" align="right" text="[KGSTR(IF(InitialRemainder IS NOT NULL AND InitialDensity IS NOT NULL, (InitialRemainder + PipelineVolume) * InitialDensity))]"/>
        <text size="7" left="310" top="0" width="140" height="50" frame="ltr" align="right" text="[LTRSTR(InitialBookRemainder)]"/>
        <text size="7" left="310" top="50" width="140" height="50" frame="lrb" align="right" text="[KGSTR(InitialBookWeight)]"/>
        <text size="7" left="450" top="0" width="140" height="50" frame="ltr" align="right" text="[LTRSTR(BookIncomingVolume)]"/>
        <text size="7" left="450" top="50" width="140" height="50" frame="lrb" align="right" text="[KGSTR(BookIncomingWeight)]"/>
        <text size="7" left="590" top="0" width="70" height="100" frame="ltrb" align="right" text="[FirstSideNumber]"/>
        <text size="7" left="660" top="0" width="140" height="50" frame="ltr" align="right" text="[LTRSTR(FirstInitialCounter)]"/>
        <text size="7" left="660" top="50" width="140" height="50" frame="lrb" align="right" text="[LTRSTR(FirstFinalCounter)]"/>
        <text size="7" left="800" top="0" width="140" height="50" frame="ltr" align="right" text="[LTRSTR(FirstOutputByCounter - FirstMeasurerOutput)]"/>
        <text size="7" left="800" top="50" width="140" height="50" frame="lrb" align="right" text="[KGSTR((FirstOutputByCounter - FirstMeasurerOutput) * WeightedAverageDensity)]"/>
        <text size="7" left="940" top="0" width="100" height="100" frame="ltrb" align="right" text="[LTRSTR(FirstMeasurerOutput)]"/>
        <text size="7" left="1040" top="0" width="150" height="50" frame="ltr" align="right" format="0.#" text="[WeightedAverageDensity * 1000]"/>
        <text size="7" left="1040" top="50" width="150" height="50" frame="lrb" align="right" format="0.#" text="[AverageMeasuredTemperature]"/>
        <text size="7" left="1190" top="0" width="80" height="100" frame="ltrb" align="right" text="[TankNo]"/>
        <text size="7" left="1270" top="0" width="110" height="100" frame="ltrb" align="right" format="0" text="[FinalLevel]"/>
        <text size="7" left="1380" top="0" width="100" height="100" frame="ltrb" align="right" format="0" text="[FinalWaterLevel]"/>
        <text size="7" left="1480" top="0" width="120" height="100" frame="ltrb" align="right" text="[LTRSTR(IF(FinalWaterVolume IS NOT NULL AND FinalRemainder IS NOT NULL, FinalWaterVolume + FinalRemainder))]"/>
        <text size="7" left="1600" top="0" width="110" height="100" frame="ltrb" align="right" text="[LTRSTR(FinalWaterVolume)]"/>
        <text size="7" left="1710" top="0" width="120" height="100" frame="ltrb" align="right" text="[LTRSTR(FinalRemainder)]"/>
        <text size="7" left="1830" top="0" width="130" height="50" frame="ltr" align="right" format="0.#" text="[IF(Density IS NOT NULL, Density * 1000)]"/>
        <text size="7" left="1830" top="50" width="130" height="50" frame="lrb" align="right" format="0.#" text="[FinalTemperature]"/>
        <text size="7" left="1960" top="0" width="140" height="50" frame="ltr" align="right" text="[LTRSTR(IF(FinalRemainder IS NOT NULL, FinalRemainder + PipelineVolume))]"/>
        <text size="7" left="1960" top="50" width="140" height="50" frame="lrb" align="right" text="[KGSTR(IF(FinalRemainder IS NOT NULL AND Density IS NOT NULL, (FinalRemainder + PipelineVolume) * Density))]"/>
        <text size="7" left="2100" top="0" width="140" height="50" frame="ltr" align="right" text="[LTRSTR(FinalBookRemainder)]"/>
        <text size="7" left="2100" top="50" width="140" height="50" frame="lrb" align="right" text="[KGSTR(FinalBookWeight)]"/>
        <text size="7" left="2240" top="0" width="140" height="50" frame="ltr" align="right" text="[LTRSTR(IF(FinalRemainder IS NOT NULL AND FinalBookRemainder IS NOT NULL, (FinalRemainder + PipelineVolume) - FinalBookRemainder))]"/>
        <text size="7" left="2240" top="50" width="140" height="50" frame="lrb" align="right" text="[KGSTR(IF(FinalRemainder IS NOT NULL AND Density IS NOT NULL AND FinalBookWeight IS NOT NULL, (FinalRemainder + PipelineVolume) * Density - FinalBookWeight))]"/>
        <text size="7" left="2380" top="0" width="110" height="100" frame="ltrb" align="right" format="0.##" text="[IF(COALESCE(FirstPumpNo, 0) = 0, '', FirstRelativeError)]"/>
        <text size="7" left="2490" top="0" width="140" height="50" frame="ltr" align="right" text="[LTRSTR(IF(FinalRemainder IS NOT NULL AND FinalBookRemainder IS NOT NULL AND InitialRemainder IS NOT NULL AND InitialBookRemainder IS NOT NULL, ((FinalRemainder + PipelineVolume) - FinalBookRemainder) - ((InitialRemainder + PipelineVolume) - InitialBookRemainder)))]"/>
        <text size="7" left="2490" top="50" width="140" height="50" frame="lrb" align="right" text="[KGSTR(IF(FinalRemainder IS NOT NULL AND Density IS NOT NULL AND FinalBookWeight IS NOT NULL AND InitialRemainder IS NOT NULL AND InitialDensity IS NOT NULL AND InitialBookWeight IS NOT NULL, ((FinalRemainder + PipelineVolume) * Density - FinalBookWeight) - ((InitialRemainder + PipelineVolume) * InitialDensity - InitialBookWeight)))]"/>
      <data name="FurtherPumps" source="frdsPumpStatByTank" master-fields="TankNo=TankNo" filter="PumpNo &lt;&gt; frdsTankStat.FirstPumpNo" height="100">
        <text size="7" left="0" top="0" width="590" height="100" frame="lrb" text=""/>
        <text size="7" left="590" top="0" width="70" height="100" frame="ltrb" align="right" text="[SideNumber]"/>
        <text size="7" left="660" top="0" width="140" height="50" frame="ltr" align="right" text="[LTRSTR(InitialCounter)]"/>
        <text size="7" left="660" top="50" width="140" height="50" frame="lrb" align="right" text="[LTRSTR(FinalCounter)]"/>
        <text size="7" left="800" top="0" width="140" height="50" frame="ltr" align="right" text="[LTRSTR(OutputByCounter - MeasurerOutput)]"/>
        <text size="7" left="800" top="50" width="140" height="50" frame="lrb" align="right" text="[KGSTR((OutputByCounter - MeasurerOutput) * frdsTankStat.WeightedAverageDensity)]"/>
        <text size="7" left="940" top="0" width="100" height="100" frame="ltrb" align="right" text="[LTRSTR(MeasurerOutput)]"/>
        <text size="7" left="1040" top="0" width="1340" height="100" frame="lrb" text=""/>
        <text size="7" left="2380" top="0" width="110" height="100" frame="ltrb" align="right" format="0.##" text="[IF(COALESCE(PumpNo, 0) = 0, '', RelativeError)]"/>
        <text size="7" left="2490" top="0" width="140" height="100" frame="lrb" text=""/>
      </data>
    </data>
  </data>
  <data name="Page2" filter="ShowPage2" height="70" new-page="1">
    <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="[InputsHeading]"/>
    <data name="Inputs" source="frdsInputs" height="50">
      <header height="60">
        <text size="7" left="0" top="0" width="160" height="60" frame="ltrb" text="Тип"/>
        <text size="7" left="160" top="0" width="200" height="60" frame="ltrb" text="НП"/>
        <text size="7" left="360" top="0" width="160" height="60" frame="ltrb" text="Резервуар"/>
        <text size="7" left="520" top="0" width="420" height="60" frame="ltrb" text="Поставщик/Потребитель"/>
        <text size="7" left="940" top="0" width="220" height="60" frame="ltrb" text="№ ТТН"/>
        <text size="7" left="1160" top="0" width="200" height="60" frame="ltrb" text="Плотность"/>
        <text size="7" left="1360" top="0" width="200" height="60" frame="ltrb" text="Объем"/>
        <text size="7" left="1560" top="0" width="200" height="60" frame="ltrb" text="Вес"/>
        <text size="7" left="1760" top="0" width="200" height="60" frame="ltrb" text="Температура"/>
        <text size="7" left="1960" top="0" width="450" height="60" frame="ltrb" text="Водитель"/>
        <text size="7" left="2410" top="0" width="360" height="60" frame="ltrb" text="Бензовоз"/>
      </header>
      <text left="0" top="0" width="160" height="50" frame="ltrb" text="[InputKind]"/>
      <text left="160" top="0" width="200" height="50" frame="ltrb" text="[ProductName]"/>
      <text left="360" top="0" width="160" height="50" frame="ltrb" align="right" text="[TankNo]"/>
      <text left="520" top="0" width="420" height="50" frame="ltrb" text="[ProviderName]"/>
      <text left="940" top="0" width="220" height="50" frame="ltrb" text="[DocInfo]"/>
      <text left="1160" top="0" width="200" height="50" frame="ltrb" align="right" format="0.0000" text="[DocDensity]"/>
      <text left="1360" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[DocAmount]"/>
      <text left="1560" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[DocWeight]"/>
      <text left="1760" top="0" width="200" height="50" frame="ltrb" align="right" format="0.0" text="[DocTemperature]"/>
      <text left="1960" top="0" width="450" height="50" frame="ltrb" text="[FuelDriverName]"/>
      <text left="2410" top="0" width="360" height="50" frame="ltrb" text="[TankTruckName]"/>
    </data>
  </data>
  <data name="Page3" filter="ShowPage3" height="70" new-page="1">
    <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="Расшифровка реализации"/>
    <data name="RlzColumns" source="frdsProdStatWithRlz" across="1" height="100">
      <header height="100"><text left="0" top="0" width="800" height="100" frame="ltrb" text=""/><text size="7" left="0" top="0" width="800" height="50" align="right" text="НП"/><text size="7" left="0" top="50" width="800" height="50" text="Тип оплаты"/></header>
      <text left="0" top="0" width="300" height="100" frame="ltrb" text=""/><text size="7" left="0" top="0" width="300" height="50" align="center" text="[ProductName]"/><text size="7" left="0" top="50" width="300" height="50" align="center" text="[CURRTOSTR(Price)]"/>
      <footer height="100"><text left="0" top="0" width="370" height="100" frame="ltrb" text=""/><text size="7" left="0" top="0" width="370" height="100" bold="1" align="center" text="Всего по оплате"/></footer>
    </data>
    <data name="RlzTypes" source="frdsRlzTypes" height="0">
      <data name="RlzCells" source="frdsProdStatWithRlz" across="1" height="150">
        <header height="150"><text left="0" top="0" width="800" height="150" frame="ltrb" text=""/><text size="7" left="0" top="0" width="800" height="50" text="[PaymentName], объем:"/><text size="7" left="0" top="50" width="800" height="50" text="масса:"/><text size="7" left="0" top="100" width="800" height="50" text="сумма:"/></header>
        <text left="0" top="0" width="300" height="150" frame="ltrb" text=""/><text size="7" left="0" top="0" width="300" height="50" align="right" text="[LTRSTR(RlzAmount)]"/><text size="7" left="0" top="50" width="300" height="50" align="right" text="[KGSTR(RlzMass)]"/><text size="7" left="0" top="100" width="300" height="50" align="right" text="[CURRTOSTR(RlzCost)]"/>
        <footer height="150"><text left="0" top="0" width="370" height="150" frame="ltrb" text=""/><text size="7" left="0" top="0" width="370" height="50" align="right" format="0.00" text="[SUM(RlzAmount)]"/><text size="7" left="0" top="50" width="370" height="50" align="right" format="0.##" text="[SUM(RlzMass)]"/><text size="7" left="0" top="100" width="370" height="50" align="right" format="0.00" text="[SUM(RlzCost)]"/></footer>
      </data>
    </data>
    <data name="RlzFooter" height="0">
      <data name="RlzCash" source="frdsProdStatWithRlz" across="1" height="150">
        <header height="150"><text left="0" top="0" width="800" height="150" frame="ltrb" text=""/><text size="7" left="0" top="0" width="800" height="50" bold="1" text="Всего за нал, объем:"/><text size="7" left="0" top="50" width="800" height="50" bold="1" text="масса:"/><text size="7" left="0" top="100" width="800" height="50" bold="1" text="сумма:"/></header>
        <text left="0" top="0" width="300" height="150" frame="ltrb" text=""/><text size="7" left="0" top="0" width="300" height="50" align="right" text="[LTRSTR(CashAmount)]"/><text size="7" left="0" top="50" width="300" height="50" align="right" text="[KGSTR(CashMass)]"/><text size="7" left="0" top="100" width="300" height="50" align="right" text="[CURRTOSTR(CashCost)]"/>
        <footer height="150"><text left="0" top="0" width="370" height="150" frame="ltrb" text=""/><text size="7" left="0" top="0" width="370" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.CashAmount]"/><text size="7" left="0" top="50" width="370" height="50" bold="1" align="right" format="0.##" text="[frdsRlzOverall.CashMass]"/><text size="7" left="0" top="100" width="370" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.CashCost]"/></footer>
      </data>
      <data name="RlzDiscounted" source="frdsProdStatWithRlz" across="1" height="200">
        <header height="200"><text left="0" top="0" width="800" height="200" frame="ltrb" text=""/><text size="7" left="0" top="0" width="800" height="50" bold="1" text="Всего по б/н со скидкой, объем:"/><text size="7" left="0" top="50" width="800" height="50" bold="1" text="масса:"/><text size="7" left="0" top="100" width="800" height="50" bold="1" text="сумма:"/><text size="7" left="0" top="150" width="800" height="50" bold="1" text="сумма скидки:"/></header>
        <text left="0" top="0" width="300" height="200" frame="ltrb" text=""/><text size="7" left="0" top="0" width="300" height="50" align="right" text="[LTRSTR(DiscountedAmount)]"/><text size="7" left="0" top="50" width="300" height="50" align="right" text="[KGSTR(DiscountedMass)]"/><text size="7" left="0" top="100" width="300" height="50" align="right" text="[CURRTOSTR(DiscountedCost)]"/><text size="7" left="0" top="150" width="300" height="50" align="right" text="[CURRTOSTR(DiscountSum)]"/>
        <footer height="200"><text left="0" top="0" width="370" height="200" frame="ltrb" text=""/><text size="7" left="0" top="0" width="370" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.DiscountedAmount]"/><text size="7" left="0" top="50" width="370" height="50" bold="1" align="right" format="0.##" text="[frdsRlzOverall.DiscountedMass]"/><text size="7" left="0" top="100" width="370" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.DiscountedCost]"/><text size="7" left="0" top="150" width="370" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.DiscountSum]"/></footer>
      </data>
      <data name="RlzCashless" source="frdsProdStatWithRlz" across="1" height="150">
        <header height="150"><text left="0" top="0" width="800" height="150" frame="ltrb" text=""/><text size="7" left="0" top="0" width="800" height="50" bold="1" text="Всего по б/н, объем:"/><text size="7" left="0" top="50" width="800" height="50" bold="1" text="масса:"/><text size="7" left="0" top="100" width="800" height="50" bold="1" text="сумма:"/></header>
        <text left="0" top="0" width="300" height="150" frame="ltrb" text=""/><text size="7" left="0" top="0" width="300" height="50" align="right" text="[LTRSTR(CashlessAmount)]"/><text size="7" left="0" top="50" width="300" height="50" align="right" text="[KGSTR(CashlessMass)]"/><text size="7" left="0" top="100" width="300" height="50" align="right" text="[CURRTOSTR(CashlessCost)]"/>
        <footer height="150"><text left="0" top="0" width="370" height="150" frame="ltrb" text=""/><text size="7" left="0" top="0" width="370" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.CashlessAmount]"/><text size="7" left="0" top="50" width="370" height="50" bold="1" align="right" format="0.##" text="[frdsRlzOverall.CashlessMass]"/><text size="7" left="0" top="100" width="370" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.CashlessCost]"/></footer>
      </data>
      <data name="RlzAll" source="frdsProdStatWithRlz" across="1" height="150">
        <header height="150"><text left="0" top="0" width="800" height="150" frame="ltrb" text=""/><text size="7" left="0" top="0" width="800" height="50" bold="1" text="Всего по НП, объем:"/><text size="7" left="0" top="50" width="800" height="50" bold="1" text="масса:"/><text size="7" left="0" top="100" width="800" height="50" bold="1" text="сумма:"/></header>
        <text left="0" top="0" width="300" height="150" frame="ltrb" text=""/><text size="7" left="0" top="0" width="300" height="50" align="right" text="[LTRSTR(AllAmount)]"/><text size="7" left="0" top="50" width="300" height="50" align="right" text="[KGSTR(AllMass)]"/><text size="7" left="0" top="100" width="300" height="50" align="right" text="[CURRTOSTR(AllCost)]"/>
        <footer height="150"><text left="0" top="0" width="370" height="150" frame="ltrb" text=""/><text size="7" left="0" top="0" width="370" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.AllAmount]"/><text size="7" left="0" top="50" width="370" height="50" bold="1" align="right" format="0.##" text="[frdsRlzOverall.AllMass]"/><text size="7" left="0" top="100" width="370" height="50" bold="1" align="right" format="0.00" text="[frdsRlzOverall.AllCost]"/></footer>
      </data>
      <data name="RlzCashFillings" source="frdsProdStatWithRlz" across="1" height="50">
        <header height="50"><text left="0" top="0" width="800" height="50" frame="ltrb" text=""/><text size="7" left="0" top="0" width="800" height="50" bold="1" text="Кол-во заправок нал.:"/></header>
        <text left="0" top="0" width="300" height="50" frame="ltrb" text=""/><text size="7" left="0" top="0" width="300" height="50" align="right" format="0" text="[CashFillings]"/>
        <footer height="50"><text left="0" top="0" width="370" height="50" frame="ltrb" text=""/><text size="7" left="0" top="0" width="370" height="50" bold="1" align="right" format="0" text="[frdsRlzOverall.CashFillings]"/></footer>
      </data>
      <data name="RlzCashlessFillings" source="frdsProdStatWithRlz" across="1" height="50">
        <header height="50"><text left="0" top="0" width="800" height="50" frame="ltrb" text=""/><text size="7" left="0" top="0" width="800" height="50" bold="1" text="Кол-во заправок безнал.:"/></header>
        <text left="0" top="0" width="300" height="50" frame="ltrb" text=""/><text size="7" left="0" top="0" width="300" height="50" align="right" format="0" text="[CashlessFillings]"/>
        <footer height="50"><text left="0" top="0" width="370" height="50" frame="ltrb" text=""/><text size="7" left="0" top="0" width="370" height="50" bold="1" align="right" format="0" text="[frdsRlzOverall.CashlessFillings]"/></footer>
      </data>
      <data name="RlzAllFillings" source="frdsProdStatWithRlz" across="1" height="50">
        <header height="50"><text left="0" top="0" width="800" height="50" frame="ltrb" text=""/><text size="7" left="0" top="0" width="800" height="50" bold="1" text="Кол-во заправок всего:"/></header>
        <text left="0" top="0" width="300" height="50" frame="ltrb" text=""/><text size="7" left="0" top="0" width="300" height="50" align="right" format="0" text="[AllFillings]"/>
        <footer height="50"><text left="0" top="0" width="370" height="50" frame="ltrb" text=""/><text size="7" left="0" top="0" width="370" height="50" bold="1" align="right" format="0" text="[frdsRlzOverall.AllFillings]"/></footer>
      </data>
    </data>
  </data>
  <data name="Page4" filter="ShowPage4" height="70" new-page="1">
    <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="Статистика по продаже товаров"/>
    <data name="WareSales" source="frdsWareStatAll" height="50" stretch="1">
      <header height="120">
        <text size="7" left="0" top="0" width="1070" height="60" frame="ltrb" align="center" text="Группа"/>
        <text size="7" left="1070" top="0" width="564" height="60" frame="ltrb" align="center" text="Нал"/>
        <text size="7" left="1634" top="0" width="564" height="60" frame="ltrb" align="center" text="Б/нал"/>
        <text size="7" left="2198" top="0" width="564" height="60" frame="ltrb" align="center" text="Всего продано"/>
        <text size="7" left="0" top="60" width="200" height="60" frame="ltrb" text="Код"/>
        <text size="7" left="200" top="60" width="690" height="60" frame="ltrb" text="Товар/услуга"/>
        <text size="7" left="890" top="60" width="180" height="60" frame="ltrb" text="Ед.изм."/>
        <text size="7" left="1070" top="60" width="188" height="60" frame="ltrb" text="Кол-во"/>
        <text size="7" left="1258" top="60" width="188" height="60" frame="ltrb" text="Цена"/>
        <text size="7" left="1446" top="60" width="188" height="60" frame="ltrb" text="Стоимость"/>
        <text size="7" left="1634" top="60" width="188" height="60" frame="ltrb" text="Кол-во"/>
        <text size="7" left="1822" top="60" width="188" height="60" frame="ltrb" text="Цена"/>
        <text size="7" left="2010" top="60" width="188" height="60" frame="ltrb" text="Сумма"/>
        <text size="7" left="2198" top="60" width="188" height="60" frame="ltrb" text="Кол-во"/>
        <text size="7" left="2386" top="60" width="188" height="60" frame="ltrb" text="Сумма скид."/>
        <text size="7" left="2574" top="60" width="188" height="60" frame="ltrb" text="Сумма"/>
      </header>
      <group condition="groupCode">
        <header height="50"><text size="7" left="0" top="0" width="2762" height="50" frame="ltrb" bold="1" text="[groupName]"/></header>
        <footer height="50"><text size="7" left="0" top="0" width="1070" height="50" frame="ltrb" bold="1" text="Итого (группа [groupName]):"/><text size="7" left="1070" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.###" text="[SUM(amount)]"/><text size="7" left="1258" top="0" width="188" height="50" frame="ltrb" text=""/><text size="7" left="1446" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.00" text="[SUM(cost)]"/><text size="7" left="1634" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.###" text="[SUM(cashlessAmount)]"/><text size="7" left="1822" top="0" width="188" height="50" frame="ltrb" text=""/><text size="7" left="2010" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.00" text="[SUM(cashlessCost)]"/><text size="7" left="2198" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.###" text="[SUM(totalAmount)]"/><text size="7" left="2386" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.00" text="[SUM(DiscountCost)]"/><text size="7" left="2574" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.00" text="[SUM(totalCost)]"/></footer>
      </group>
      <text size="7" left="0" top="0" width="200" height="50" frame="ltrb" align="right" text="[wareCode]"/><text size="7" left="200" top="0" width="690" height="50" frame="ltrb" stretch="1" text="[wareName]"/><text size="7" left="890" top="0" width="180" height="50" frame="ltrb" text="[unitsName]"/><text size="7" left="1070" top="0" width="188" height="50" frame="ltrb" align="right" format="0.###" text="[amount]"/><text size="7" left="1258" top="0" width="188" height="50" frame="ltrb" align="right" format="0.00" text="[QUOTIENT(cost, amount)]"/><text size="7" left="1446" top="0" width="188" height="50" frame="ltrb" align="right" text="[CURRSTR(cost)]"/><text size="7" left="1634" top="0" width="188" height="50" frame="ltrb" align="right" format="0.###" text="[cashlessAmount]"/><text size="7" left="1822" top="0" width="188" height="50" frame="ltrb" align="right" format="0.00" text="[QUOTIENT(cashlessCost, cashlessAmount)]"/><text size="7" left="2010" top="0" width="188" height="50" frame="ltrb" align="right" text="[CURRSTR(cashlessCost)]"/><text size="7" left="2198" top="0" width="188" height="50" frame="ltrb" align="right" format="0.###" text="[totalAmount]"/><text size="7" left="2386" top="0" width="188" height="50" frame="ltrb" align="right" text="[CURRSTR(DiscountCost)]"/><text size="7" left="2574" top="0" width="188" height="50" frame="ltrb" align="right" text="[CURRSTR(totalCost)]"/>
      <footer height="50"><text size="7" left="0" top="0" width="1070" height="50" frame="ltrb" bold="1" text="Всего, сумма:"/><text size="7" left="1070" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.###" text="[SUM(amount)]"/><text size="7" left="1258" top="0" width="188" height="50" frame="ltrb" text=""/><text size="7" left="1446" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.00" text="[SUM(cost)]"/><text size="7" left="1634" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.###" text="[SUM(cashlessAmount)]"/><text size="7" left="1822" top="0" width="188" height="50" frame="ltrb" text=""/><text size="7" left="2010" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.00" text="[SUM(cashlessCost)]"/><text size="7" left="2198" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.###" text="[SUM(totalAmount)]"/><text size="7" left="2386" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.00" text="[SUM(DiscountCost)]"/><text size="7" left="2574" top="0" width="188" height="50" frame="ltrb" bold="1" align="right" format="0.00" text="[SUM(totalCost)]"/></footer>
    </data>
  </data>
  <data name="Page5" filter="ShowPage5" height="10" new-page="1">
    <data name="GroupKinds" source="frdsWareStatTypes" height="10">
      <data name="Groups" source="frdsWareStatByGroup" master-fields="Kind=Kind" height="50">
        <header height="130">
          <text left="0" top="10" width="2770" height="60" size="12" bold="1" text="Продажа товаров, [frdsWareStatTypes.KindName]"/>
          <text left="0" top="70" width="1458" height="60" frame="ltrb" text="Группа"/>
          <text left="1458" top="70" width="656" height="60" frame="ltrb" text="Сумма"/>
          <text left="2114" top="70" width="656" height="60" frame="ltrb" text="Сумма скидки"/>
        </header>
        <text left="0" top="0" width="1458" height="50" frame="ltrb" text="[GroupName]"/>
        <text left="1458" top="0" width="656" height="50" frame="ltrb" align="right" format="0.00" text="[statSum]"/>
        <text left="2114" top="0" width="656" height="50" frame="ltrb" align="right" format="0.00" text="[statDiscount]"/>
        <footer height="50">
          <text left="0" top="0" width="1458" height="50" frame="ltrb" bold="1" text="ВСЕГО"/>
          <text left="1458" top="0" width="656" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(statSum)]"/>
          <text left="2114" top="0" width="656" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(statDiscount)]"/>
        </footer>
      </data>
    </data>
    <data name="GroupTotals" source="frdsWareTotals" height="110">
      <text left="0" top="10" width="1458" height="50" bold="1" text="Продажа товаров, ВСЕГО"/>
      <text left="1458" top="10" width="656" height="50" bold="1" align="right" format="0.00" text="[GroupSum]"/>
      <child height="50" visible="GroupDiscount &lt;&gt; 0">
        <text left="0" top="0" width="1458" height="50" bold="1" text="Предоставлено скидок на сумму, ВСЕГО"/>
        <text left="1458" top="0" width="656" height="50" bold="1" align="right" format="0.00" text="[GroupDiscount]"/>
      </child>
    </data>
  </data>
  <data name="Page6" filter="ShowPage6" height="130" new-page="1">
    <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="Продажа товара по типам оплаты"/>
    <text left="0" top="70" width="1749" height="60" frame="ltrb" text="Тип оплаты"/>
    <text left="1749" top="70" width="1021" height="60" frame="ltrb" text="Сумма"/>
    <data name="Payments" source="frdsWareStatGroupPayment" height="50">
      <text left="0" top="0" width="1749" height="50" frame="ltrb" text="[PaymentName]"/>
      <text left="1749" top="0" width="1021" height="50" frame="ltrb" align="right" format="0.00" text="[Cost]"/>
    </data>
  </data>
  <data name="Page7" filter="ShowPage7" height="10" new-page="1">
    <data name="FirstLevelKinds" source="frdsWareStatTypes" height="10">
      <data name="FirstLevel" source="frds1stLevelGroupsStat" master-fields="Kind=Kind" height="50">
        <header height="130">
          <text left="0" top="10" width="2770" height="60" size="12" bold="1" text="Продажа товаров (группы первого уровня), [frdsWareStatTypes.KindName]"/>
          <text left="0" top="70" width="1749" height="60" frame="ltrb" text="Группа"/>
          <text left="1749" top="70" width="1021" height="60" frame="ltrb" text="Сумма"/>
        </header>
        <text left="0" top="0" width="1749" height="50" frame="ltrb" text="[GroupName]"/>
        <text left="1749" top="0" width="1021" height="50" frame="ltrb" align="right" format="0.00" text="[statSum]"/>
        <footer height="50">
          <text left="0" top="0" width="1749" height="50" frame="ltrb" bold="1" text="ВСЕГО"/>
          <text left="1749" top="0" width="1021" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(statSum)]"/>
        </footer>
      </data>
    </data>
  </data>
  <data name="Page8" filter="ShowPage8" height="130" new-page="1">
    <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="Продажа товаров по ставкам НДС:"/>
    <text left="0" top="70" width="437" height="60" frame="ltrb" text="Ставка НДС, %"/>
    <text left="437" top="70" width="467" height="60" frame="ltrb" text="Сумма (нал.)"/>
    <text left="904" top="70" width="467" height="60" frame="ltrb" text="Сумма (безнал.)"/>
    <text left="1837" top="70" width="467" height="60" frame="ltrb" text="Всего"/>
    <text left="1370" top="70" width="467" height="60" frame="ltrb" text="НДС, всего"/>
    <text left="2303" top="70" width="467" height="60" frame="ltrb" text="Скидки, всего"/>
    <data name="Vat" source="frdsNDSstat" height="50">
      <text left="0" top="0" width="437" height="50" frame="ltrb" text="[NDSset]"/>
      <text left="437" top="0" width="467" height="50" frame="ltrb" align="right" format="0.00" text="[CashCost]"/>
      <text left="904" top="0" width="467" height="50" frame="ltrb" align="right" format="0.00" text="[CashlessCost]"/>
      <text left="1837" top="0" width="467" height="50" frame="ltrb" align="right" format="0.00" text="[Cost]"/>
      <text left="1370" top="0" width="467" height="50" frame="ltrb" align="right" format="0.00" text="[NdsSum]"/>
      <text left="2303" top="0" width="467" height="50" frame="ltrb" align="right" format="0.00" text="[Discount]"/>
    </data>
  </data>
  <data name="Page9" filter="ShowPage9" height="130" new-page="1">
    <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="Расход составляющих комплектов"/>
    <text left="0" top="70" width="350" height="60" frame="ltrb" text="Код"/>
    <text left="350" top="70" width="1400" height="60" frame="ltrb" text="Товар/услуга"/>
    <text left="1750" top="70" width="450" height="60" frame="ltrb" text="Ед.изм."/>
    <text left="2200" top="70" width="570" height="60" frame="ltrb" text="Кол-во"/>
    <data name="Ingredients" source="frdsIngredientsStatToShow" height="50" stretch="1">
      <group condition="GroupCode">
        <header height="100">
          <text left="0" top="0" width="2770" height="50" frame="ltrb" text="Группа"/>
          <text left="0" top="50" width="2770" height="50" frame="ltrb" bold="1" text="[GroupName]"/>
        </header>
        <footer height="50">
          <text left="0" top="0" width="2200" height="50" frame="ltrb" bold="1" text="Итого (группа [GroupName]):"/>
          <text left="2200" top="0" width="570" height="50" frame="ltrb" bold="1" align="right" format="0.###" text="[SUM(Amount)]"/>
        </footer>
      </group>
      <text left="0" top="0" width="350" height="50" frame="ltrb" align="right" text="[WareCode]"/>
      <text left="350" top="0" width="1400" height="50" frame="ltrb" stretch="1" text="[WareName]"/>
      <text left="1750" top="0" width="450" height="50" frame="ltrb" text="[UnitName]"/>
      <text left="2200" top="0" width="570" height="50" frame="ltrb" align="right" format="0.###" text="[Amount]"/>
      <footer height="50">
        <text left="0" top="0" width="2200" height="50" frame="ltrb" bold="1" text="Всего, сумма:"/>
        <text left="2200" top="0" width="570" height="50" frame="ltrb" bold="1" align="right" format="0.###" text="[SUM(Amount)]"/>
      </footer>
    </data>
  </data>
  <data name="Page10" filter="ShowPage10" height="70" new-page="1">
    <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="Движение денег"/>
    <data name="Money" source="frdsCashMovement" height="50">
      <text left="0" top="0" width="900" height="50" text="[Name]:"/>
      <text left="900" top="0" width="600" height="50" align="right" text="[MONEYSTR(Summ)]"/>
    </data>
    <data name="Signatures" height="330">
      <text left="0" top="30" width="900" height="50" text="Отчет составили и смену сдали:"/>
      <line left="900" top="75" width="500" height="0"/>
      <text left="1400" top="30" width="600" height="50" text="/ [OperatorName] /"/>
      <text left="0" top="130" width="900" height="50" text="Смену и деньги приняли:"/>
      <line left="900" top="175" width="500" height="0"/>
      <text left="0" top="230" width="900" height="50" text="Отчет проверили:"/>
      <line left="900" top="275" width="500" height="0"/>
    </data>
  </data>
</nr-report>
)xml";

// Remainders of wares by group. Both totals add the ware rows' Total, at two levels. The inner
// footer uses SUM(Total) for the current group. The outer footer belongs to the Groups band, so it
// has to name the band it sums over, SUM(Total, Wares); renaming the band "Wares" means changing
// that expression too. With two groups of 120.00 and 80.00 the group lines show those sums and
// "Итого по складу" shows 200.00. The shop movement layout needs no band name, as its group rows
// carry their own sum.
constexpr char kInvShopLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="invShopReport" title="Отчет по остаткам товаров">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="180">
)xml" NR_SUB_HEADING("Отчет по остаткам товаров на ") R"xml(    <text left="0" top="120" width="200" height="60" frame="ltrb" text="Код"/>
    <text left="200" top="120" width="800" height="60" frame="ltrb" text="Товар"/>
    <text left="1000" top="120" width="300" height="60" frame="ltrb" text="Остаток"/>
    <text left="1300" top="120" width="300" height="60" frame="ltrb" text="Цена"/>
    <text left="1600" top="120" width="300" height="60" frame="ltrb" text="Сумма"/>
  </band>
  <band kind="page-footer" height="60">
    <text left="0" top="5" width="1200" height="50" text="Отчет составлен [DATE] [TIME]"/>
    <text left="1400" top="5" width="500" height="50" align="right" text="стр. [PARTPAGE]"/>
  </band>
  <data name="Groups" source="frdsShopInvGroups" height="50">
    <text left="0" top="0" width="1900" height="50" frame="ltrb" bold="1" text="[GroupName]"/>
    <data name="Wares" source="frdsShopInv" master-fields="GroupCode=GroupCode" height="50" stretch="1">
      <text left="0" top="0" width="200" height="50" frame="ltrb" align="right" text="[Code]"/>
      <text left="200" top="0" width="800" height="50" frame="ltrb" stretch="1" text="[Name]"/>
      <text left="1000" top="0" width="300" height="50" frame="ltrb" align="right" format="0.###" text="[Amount]"/>
      <text left="1300" top="0" width="300" height="50" frame="ltrb" align="right" text="[CURRSTR(Price)]"/>
      <text left="1600" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[Total]"/>
      <footer height="50">
        <text left="0" top="0" width="1600" height="50" frame="ltrb" bold="1" text="Итого по группе:"/>
        <text left="1600" top="0" width="300" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(Total)]"/>
      </footer>
    </data>
    <footer height="60">
      <text left="0" top="5" width="1600" height="50" bold="1" text="Итого по складу:"/>
      <text left="1600" top="5" width="300" height="50" bold="1" align="right" format="0.00" text="[SUM(Total, Wares)]"/>
    </footer>
  </data>
</nr-report>
)xml";

// A cross table: a line per client (its name, "ЛИТРЫ" and "СУММА") with a
// cell per column of the shift's products and the shop, and the total line.
constexpr char kListClientsLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="frListClientsReport" title="Отчет отпуска по ведомости">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="130">
)xml" NR_SUB_HEADING("Отчет отпуска по ведомости на ") R"xml(  </band>
  <band kind="page-footer" height="60">
    <text left="1400" top="5" width="500" height="50" align="right" text="стр. [PARTPAGE]"/>
  </band>
  <data name="Clients" source="frdsListClients" height="0">
    <header height="0">
      <data name="ListColumns" source="frdsListColumns" across="1" height="60">
        <header height="60"><text left="0" top="0" width="640" height="60" frame="ltrb" text="Клиент"/></header>
        <text size="8" left="0" top="0" width="250" height="60" frame="ltrb" align="center" text="[ProductName]"/>
      </data>
    </header>
    <data name="ListCells" source="frdsListCells" master-fields="ClientCode=ClientCode" across="1" height="100">
      <header height="100">
        <text left="0" top="0" width="640" height="100" frame="ltrb" text=""/>
        <text size="8" left="0" top="0" width="440" height="100" text="[frdsListClients.ClientName]"/>
        <text size="8" left="440" top="0" width="200" height="50" text="ЛИТРЫ"/>
        <text size="8" left="440" top="50" width="200" height="50" text="СУММА"/>
      </header>
      <text left="0" top="0" width="250" height="100" frame="ltrb" text=""/>
      <text size="8" left="0" top="0" width="250" height="50" align="right" text="[LTRSTR(Litres, ProductCode = 0)]"/>
      <text size="8" left="0" top="50" width="250" height="50" align="right" text="[CURRTOSTR(Summ)]"/>
    </data>
    <footer height="0">
      <data name="ListTotals" source="frdsListColumnTotals" across="1" height="100">
        <header height="100">
          <text left="0" top="0" width="640" height="100" frame="ltrb" text=""/>
          <text size="8" left="0" top="0" width="440" height="100" bold="1" text="ИТОГО"/>
          <text size="8" left="440" top="0" width="200" height="50" bold="1" text="ЛИТРЫ"/>
          <text size="8" left="440" top="50" width="200" height="50" bold="1" text="СУММА"/>
        </header>
        <text left="0" top="0" width="250" height="100" frame="ltrb" text=""/>
        <text size="8" left="0" top="0" width="250" height="50" bold="1" align="right" text="[LTRSTR(Litres, ProductCode = 0)]"/>
        <text size="8" left="0" top="50" width="250" height="50" bold="1" align="right" text="[CURRTOSTR(Summ)]"/>
      </data>
    </footer>
  </data>
</nr-report>
)xml";

// A cross table: a line per discount (litres, sum, discount) with a cell
// per column of the statement report's products and the row's total
// "Всего:", and the line of every cash sale's sums per product.
constexpr char kCashDiscountsLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="frDiscountsReport" title="Расшифровка отпуска за наличные со скидкой">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="130">
)xml" NR_SUB_HEADING("Расшифровка отпуска за наличные со скидкой на ") R"xml(  </band>
  <band kind="page-footer" height="60">
    <text left="1400" top="5" width="500" height="50" align="right" text="стр. [PARTPAGE]"/>
  </band>
  <data name="Discounts" source="frdsCashDiscounts" height="0">
    <header height="0">
      <data name="DiscountColumns" source="frdsListColumns" across="1" height="60">
        <header height="60"><text left="0" top="0" width="600" height="60" frame="ltrb" text="Скидка"/></header>
        <text size="8" left="0" top="0" width="230" height="60" frame="ltrb" align="center" text="[ProductName]"/>
        <footer height="60"><text size="8" left="0" top="0" width="260" height="60" frame="ltrb" align="center" bold="1" text="Всего:"/></footer>
      </data>
    </header>
    <data name="DiscountCells" source="frdsCashDiscountCross" master-fields="DiscountType=DiscountType;DiscountValueX1000=DiscountValueX1000" across="1" height="150">
      <header height="150">
        <text left="0" top="0" width="600" height="150" frame="ltrb" text=""/>
        <text size="8" left="0" top="0" width="380" height="150" text="[frdsCashDiscounts.DiscountName]"/>
        <text size="8" left="380" top="0" width="220" height="50" text="ЛИТРЫ"/>
        <text size="8" left="380" top="50" width="220" height="50" text="СУММА"/>
        <text size="8" left="380" top="100" width="220" height="50" text="СУММА СКИДКИ"/>
      </header>
      <text left="0" top="0" width="230" height="150" frame="ltrb" text=""/>
      <text size="8" left="0" top="0" width="230" height="50" align="right" text="[LTRSTR(Litres)]"/>
      <text size="8" left="0" top="50" width="230" height="50" align="right" text="[CURRTOSTR(Summ)]"/>
      <text size="8" left="0" top="100" width="230" height="50" align="right" text="[CURRTOSTR(Discount)]"/>
      <footer height="150">
        <text left="0" top="0" width="260" height="150" frame="ltrb" text=""/>
        <text size="8" left="0" top="50" width="260" height="50" align="right" format="0.00" text="[SUM(Summ)]"/>
        <text size="8" left="0" top="100" width="260" height="50" align="right" format="0.00" text="[SUM(Discount)]"/>
      </footer>
    </data>
    <footer height="0">
      <data name="DiscountTotals" source="frdsCashDiscountColumnTotals" across="1" height="100">
        <header height="100">
          <text left="0" top="0" width="600" height="100" frame="ltrb" text=""/>
          <text size="8" left="0" top="0" width="600" height="50" bold="1" text="ИТОГО Сумма:"/>
          <text size="8" left="0" top="50" width="600" height="50" bold="1" text="Сумма скидок:"/>
        </header>
        <text left="0" top="0" width="230" height="100" frame="ltrb" text=""/>
        <text size="8" left="0" top="0" width="230" height="50" bold="1" align="right" text="[CURRTOSTR(Summ)]"/>
        <text size="8" left="0" top="50" width="230" height="50" bold="1" align="right" text="[CURRTOSTR(Discount)]"/>
        <footer height="100">
          <text left="0" top="0" width="260" height="100" frame="ltrb" text=""/>
          <text size="8" left="0" top="0" width="260" height="50" bold="1" align="right" format="0.00" text="[SUM(Summ)]"/>
          <text size="8" left="0" top="50" width="260" height="50" bold="1" align="right" format="0.00" text="[SUM(Discount)]"/>
        </footer>
      </data>
    </footer>
  </data>
</nr-report>
)xml";

// Per payment type a cross table: its discounts' lines under the product
// columns with the row's total "Всего", and the line of its discounted
// sales' sums.
constexpr char kAllDiscountsLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="frDiscountsAllTypeReport" title="Расшифровка отпуска по всем типам оплаты со скидкой">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="120">
)xml" NR_SUB_HEADING("Расшифровка отпуска по всем типам оплаты со скидкой на ") R"xml(  </band>
  <data name="PaymentTypes" source="frdsAllDiscountTypes" filter="HasDiscounts" height="60">
    <text left="0" top="10" width="1900" height="50" bold="1" text="[PaymentName]"/>
    <data name="AllColumns" source="frdsListColumns" across="1" height="60">
      <header height="60"><text left="0" top="0" width="600" height="60" frame="ltrb" text="Скидка"/></header>
      <text size="8" left="0" top="0" width="230" height="60" frame="ltrb" align="center" text="[ProductName]"/>
      <footer height="60"><text size="8" left="0" top="0" width="260" height="60" frame="ltrb" align="center" bold="1" text="Всего"/></footer>
    </data>
    <data name="Discounts" source="frdsAllDiscounts" master-fields="PaymentType=PaymentType" height="0">
      <data name="AllCells" source="frdsAllDiscountCross" master-fields="PaymentType=PaymentType;DiscountType=DiscountType;DiscountValue=DiscountValue" across="1" height="150">
        <header height="150">
          <text left="0" top="0" width="600" height="150" frame="ltrb" text=""/>
          <text size="8" left="0" top="0" width="380" height="150" text="[frdsAllDiscounts.DiscountName]"/>
          <text size="8" left="380" top="0" width="220" height="50" text="ЛИТРЫ"/>
          <text size="8" left="380" top="50" width="220" height="50" text="СУММА"/>
          <text size="8" left="380" top="100" width="220" height="50" text="СУММА СКИДКИ"/>
        </header>
        <text left="0" top="0" width="230" height="150" frame="ltrb" text=""/>
        <text size="8" left="0" top="0" width="230" height="50" align="right" format="0.000" text="[Litres]"/>
        <text size="8" left="0" top="50" width="230" height="50" align="right" format="0.00" text="[Summ]"/>
        <text size="8" left="0" top="100" width="230" height="50" align="right" format="0.00" text="[Discount]"/>
        <footer height="150">
          <text left="0" top="0" width="260" height="150" frame="ltrb" text=""/>
          <text size="8" left="0" top="50" width="260" height="50" align="right" format="0.00" text="[SUM(Summ)]"/>
          <text size="8" left="0" top="100" width="260" height="50" align="right" format="0.00" text="[SUM(Discount)]"/>
        </footer>
      </data>
    </data>
    <data name="AllTotals" source="frdsAllDiscountColumnTotals" master-fields="PaymentType=PaymentType" across="1" height="100">
      <header height="100">
        <text left="0" top="0" width="600" height="100" frame="ltrb" text=""/>
        <text size="8" left="0" top="0" width="600" height="50" bold="1" text="ИТОГО Сумма:"/>
        <text size="8" left="0" top="50" width="600" height="50" bold="1" text="Сумма скидок:"/>
      </header>
      <text left="0" top="0" width="230" height="100" frame="ltrb" text=""/>
      <text size="8" left="0" top="0" width="230" height="50" bold="1" align="right" format="0.00" text="[Summ]"/>
      <text size="8" left="0" top="50" width="230" height="50" bold="1" align="right" format="0.00" text="[Discount]"/>
      <footer height="100">
        <text left="0" top="0" width="260" height="100" frame="ltrb" text=""/>
        <text size="8" left="0" top="0" width="260" height="50" bold="1" align="right" format="0.00" text="[SUM(Summ)]"/>
        <text size="8" left="0" top="50" width="260" height="50" bold="1" align="right" format="0.00" text="[SUM(Discount)]"/>
      </footer>
    </data>
  </data>
</nr-report>
)xml";

// The loading point's layout: the tank table with volumes, densities and
// masses, the products' remainders, the incoming and outgoing registers and
// the incomings by product; every page prints.
constexpr char kPsdLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="stdPsdRelayReport" title="Сменный отчет">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100" orientation="landscape"/>
  <band kind="title" height="200">
    <text left="0" top="0" width="2490" height="50" align="center" text="[Data.tblRudCfg.OrganizationName], [Data.tblRudCfg.Name]"/>
    <text left="0" top="55" width="2490" height="70" size="14" bold="1" align="center" text="[ShiftHeading]"/>
    <text left="0" top="130" width="2490" height="50" text="Начало смены: [ShiftStart]         Конец смены: [ShiftEnd]         Состав смены: [OperatorName]"/>
  </band>
  <band kind="page-footer" height="60">
    <text left="0" top="5" width="1500" height="50" text="Отчет составлен [RepTime]"/>
    <text left="1990" top="5" width="500" height="50" align="right" text="стр. [PAGE]"/>
  </band>
  <data name="Page1" height="10">
    <data name="Tanks" source="frdsTankStat" height="150">
      <header height="240">
        <text size="7" left="0" top="0" width="180" height="200" frame="ltrb" wrap="1" text="Вид ГСМ"/>
        <text size="7" left="180" top="0" width="80" height="200" frame="ltrb" wrap="1" text="№ емк"/>
        <text size="7" left="260" top="0" width="170" height="100" frame="ltrb" wrap="1" text="Нач. кн. остаток"/>
        <text size="7" left="260" top="100" width="170" height="100" frame="ltrb" wrap="1" text="Объем Пл-ть Вес"/>
        <text size="7" left="430" top="0" width="250" height="100" frame="ltrb" wrap="1" text="Нач. факт. остаток"/>
        <text size="7" left="430" top="100" width="80" height="100" frame="ltrb" wrap="1" text="см"/>
        <text size="7" left="510" top="100" width="170" height="100" frame="ltrb" wrap="1" text="Объем Пл-ть Вес"/>
        <text size="7" left="680" top="0" width="170" height="100" frame="ltrb" wrap="1" text="Приход"/>
        <text size="7" left="680" top="100" width="170" height="100" frame="ltrb" wrap="1" text="Объем Пл-ть Вес"/>
        <text size="7" left="850" top="0" width="70" height="200" frame="ltrb" wrap="1" text="неу"/>
        <text size="7" left="920" top="0" width="70" height="200" frame="ltrb" wrap="1" text="неу"/>
        <text size="7" left="990" top="0" width="390" height="100" frame="ltrb" wrap="1" text="Показания счетных механизмов"/>
        <text size="7" left="990" top="100" width="90" height="100" frame="ltrb" wrap="1" text="№ АСН"/>
        <text size="7" left="1080" top="100" width="150" height="100" frame="ltrb" wrap="1" text="Счетчик на начало"/>
        <text size="7" left="1230" top="100" width="150" height="100" frame="ltrb" wrap="1" text="Счетчик на конец"/>
        <text size="7" left="1380" top="0" width="170" height="200" frame="ltrb" wrap="1" text="Объем Пл-ть Вес"/>
        <text size="7" left="1550" top="0" width="70" height="200" frame="ltrb" wrap="1" text="неу"/>
        <text size="7" left="1620" top="0" width="170" height="100" frame="ltrb" wrap="1" text="Кон. кн. остаток"/>
        <text size="7" left="1620" top="100" width="170" height="100" frame="ltrb" wrap="1" text="Объем Пл-ть Вес"/>
        <text size="7" left="1790" top="0" width="250" height="100" frame="ltrb" wrap="1" text="Кон. факт. остаток"/>
        <text size="7" left="1790" top="100" width="80" height="100" frame="ltrb" wrap="1" text="см"/>
        <text size="7" left="1870" top="100" width="170" height="100" frame="ltrb" wrap="1" text="Объем Пл-ть Вес"/>
        <text size="7" left="2040" top="0" width="100" height="200" frame="ltrb" wrap="1" text="Температура"/>
        <text size="7" left="2140" top="0" width="150" height="100" frame="ltrb" wrap="1" text="Отклонения"/>
        <text size="7" left="2140" top="100" width="150" height="100" frame="ltrb" wrap="1" text="Объем Вес"/>
        <text size="7" left="2290" top="0" width="200" height="100" frame="ltrb" wrap="1" text="Погрешность"/>
        <text size="7" left="2290" top="100" width="100" height="100" frame="ltrb" wrap="1" text="0,20%"/>
        <text size="7" left="2390" top="100" width="100" height="100" frame="ltrb" wrap="1" text="0,5-0,8%"/>
        <text size="7" left="0" top="200" width="180" height="40" frame="ltrb" align="center" wrap="1" text="1"/>
        <text size="7" left="180" top="200" width="80" height="40" frame="ltrb" align="center" wrap="1" text="2"/>
        <text size="7" left="260" top="200" width="170" height="40" frame="ltrb" align="center" wrap="1" text="3"/>
        <text size="7" left="430" top="200" width="80" height="40" frame="ltrb" align="center" wrap="1" text="4"/>
        <text size="7" left="510" top="200" width="170" height="40" frame="ltrb" align="center" wrap="1" text="5"/>
        <text size="7" left="680" top="200" width="170" height="40" frame="ltrb" align="center" wrap="1" text="6"/>
        <text size="7" left="850" top="200" width="70" height="40" frame="ltrb" align="center" wrap="1" text="7"/>
        <text size="7" left="920" top="200" width="70" height="40" frame="ltrb" align="center" wrap="1" text="8"/>
        <text size="7" left="990" top="200" width="90" height="40" frame="ltrb" align="center" wrap="1" text="9"/>
        <text size="7" left="1080" top="200" width="150" height="40" frame="ltrb" align="center" wrap="1" text="10"/>
        <text size="7" left="1230" top="200" width="150" height="40" frame="ltrb" align="center" wrap="1" text="11"/>
        <text size="7" left="1380" top="200" width="170" height="40" frame="ltrb" align="center" wrap="1" text="12"/>
        <text size="7" left="1550" top="200" width="70" height="40" frame="ltrb" align="center" wrap="1" text="13"/>
        <text size="7" left="1620" top="200" width="170" height="40" frame="ltrb" align="center" wrap="1" text="14"/>
        <text size="7" left="1790" top="200" width="80" height="40" frame="ltrb" align="center" wrap="1" text="15"/>
        <text size="7" left="1870" top="200" width="170" height="40" frame="ltrb" align="center" wrap="1" text="16"/>
        <text size="7" left="2040" top="200" width="100" height="40" frame="ltrb" align="center" wrap="1" text="17"/>
        <text size="7" left="2140" top="200" width="150" height="40" frame="ltrb" align="center" wrap="1" text="18"/>
        <text size="7" left="2290" top="200" width="100" height="40" frame="ltrb" align="center" wrap="1" text="19"/>
        <text size="7" left="2390" top="200" width="100" height="40" frame="ltrb" align="center" wrap="1" text="20"/>
      </header>
        <text size="7" left="0" top="0" width="180" height="150" frame="ltrb" text="[ProductName]"/>
        <text size="7" left="180" top="0" width="80" height="150" frame="ltrb" align="right" text="[TankNo]"/>
        <text size="7" left="260" top="0" width="170" height="50" frame="ltr" align="right" format="0" text="[InitialBookRemainder]"/>
        <text size="7" left="260" top="50" width="170" height="50" frame="lr" align="right" format="0.0000" text="[InitialBookDensity]"/>
        <text size="7" left="260" top="100" width="170" height="50" frame="lrb" align="right" format="0" text="[InitialBookWeight]"/>
        <text size="7" left="430" top="0" width="80" height="150" frame="ltrb" align="right" format="0.#" text="[COALESCE(InitialLevel, 0) / 10]"/>
        <text size="7" left="510" top="0" width="170" height="50" frame="ltr" align="right" format="0.##" text="[InitialRemainder]"/>
        <text size="7" left="510" top="50" width="170" height="50" frame="lr" align="right" format="0.0000" text="[InitialDensity]"/>
        <text size="7" left="510" top="100" width="170" height="50" frame="lrb" align="right" format="0" text="[IF(InitialRemainder IS NOT NULL AND InitialDensity IS NOT NULL, InitialRemainder * InitialDensity)]"/>
        <text size="7" left="680" top="0" width="170" height="50" frame="ltr" align="right" format="0.##" text="[Incoming]"/>
        <text size="7" left="680" top="50" width="170" height="50" frame="lr" align="right" format="0.0000" text="[QUOTIENT(BookIncomingWeight, Incoming)]"/>
        <text size="7" left="680" top="100" width="170" height="50" frame="lrb" align="right" format="0.##" text="[BookIncomingWeight]"/>
        <text size="7" left="850" top="0" width="70" height="150" frame="ltrb" text=""/>
        <text size="7" left="920" top="0" width="70" height="150" frame="ltrb" text=""/>
        <text size="7" left="990" top="0" width="90" height="150" frame="ltrb" align="right" text="[FirstSideNumber]"/>
        <text size="7" left="1080" top="0" width="150" height="150" frame="ltrb" align="right" format="0.00" text="[FirstInitialCounter]"/>
        <text size="7" left="1230" top="0" width="150" height="150" frame="ltrb" align="right" format="0.00" text="[FirstFinalCounter]"/>
        <text size="7" left="1380" top="0" width="170" height="50" frame="ltr" align="right" format="0.##" text="[RealizationAndOutcoming]"/>
        <text size="7" left="1380" top="50" width="170" height="50" frame="lr" align="right" format="0.0000" text="[QUOTIENT(RealizationMass, RealizationAndOutcoming)]"/>
        <text size="7" left="1380" top="100" width="170" height="50" frame="lrb" align="right" format="0" text="[RealizationMass]"/>
        <text size="7" left="1550" top="0" width="70" height="150" frame="ltrb" text=""/>
        <text size="7" left="1620" top="0" width="170" height="50" frame="ltr" align="right" format="0" text="[FinalBookRemainder]"/>
        <text size="7" left="1620" top="50" width="170" height="50" frame="lr" align="right" format="0.0000" text="[COALESCE(QUOTIENT(FinalBookWeight, FinalBookRemainder), 0)]"/>
        <text size="7" left="1620" top="100" width="170" height="50" frame="lrb" align="right" format="0" text="[FinalBookWeight]"/>
        <text size="7" left="1790" top="0" width="80" height="150" frame="ltrb" align="right" format="0.#" text="[COALESCE(FinalLevel, 0) / 10]"/>
        <text size="7" left="1870" top="0" width="170" height="50" frame="ltr" align="right" format="0.##" text="[FinalRemainder]"/>
        <text size="7" left="1870" top="50" width="170" height="50" frame="lr" align="right" format="0.0000" text="[Density]"/>
        <text size="7" left="1870" top="100" width="170" height="50" frame="lrb" align="right" format="0" text="[IF(FinalRemainder IS NOT NULL AND Density IS NOT NULL, FinalRemainder * Density)]"/>
        <text size="7" left="2040" top="0" width="100" height="150" frame="ltrb" align="right" format="0.#" text="[FinalTemperature]"/>
        <text size="7" left="2140" top="0" width="150" height="50" frame="ltr" align="right" format="0" text="[IF(FinalBookRemainder IS NOT NULL AND FinalRemainder IS NOT NULL, FinalBookRemainder - FinalRemainder)]"/>
        <text size="7" left="2140" top="50" width="150" height="50" frame="lr" align="right" format="0" text="[IF(FinalBookWeight IS NOT NULL AND FinalRemainder IS NOT NULL AND Density IS NOT NULL, FinalBookWeight - FinalRemainder * Density)]"/>
        <text size="7" left="2140" top="100" width="150" height="50" frame="lrb" text=""/>
        <text size="7" left="2290" top="0" width="100" height="150" frame="ltrb" text=""/>
        <text size="7" left="2390" top="0" width="100" height="150" frame="ltrb" text=""/>
      <data name="FurtherPumps" source="frdsPumpStatByTank" master-fields="TankNo=TankNo" filter="PumpNo &lt;&gt; frdsTankStat.FirstPumpNo" height="50">
        <text size="7" left="0" top="0" width="990" height="50" frame="lrb" text=""/>
        <text size="7" left="990" top="0" width="90" height="50" frame="ltrb" align="right" text="[SideNumber]"/>
        <text size="7" left="1080" top="0" width="150" height="50" frame="ltrb" align="right" format="0.00" text="[InitialCounter]"/>
        <text size="7" left="1230" top="0" width="150" height="50" frame="ltrb" align="right" format="0.00" text="[FinalCounter]"/>
        <text size="7" left="1380" top="0" width="1110" height="50" frame="lrb" text=""/>
      </data>
    </data>
  </data>
  <data name="Page2" height="130" new-page="1">
    <text left="0" top="0" width="2490" height="60" size="12" bold="1" text="Остатки НП"/>
    <text left="0" top="70" width="490" height="60" frame="ltrb" text="Вид ГСМ"/>
    <text left="490" top="70" width="500" height="30" frame="ltrb" align="center" text="Книжный остаток"/>
    <text left="490" top="100" width="250" height="30" frame="ltrb" text="л"/>
    <text left="740" top="100" width="250" height="30" frame="ltrb" text="кг"/>
    <text left="990" top="70" width="500" height="30" frame="ltrb" align="center" text="Фактический остаток"/>
    <text left="990" top="100" width="250" height="30" frame="ltrb" text="л"/>
    <text left="1240" top="100" width="250" height="30" frame="ltrb" text="кг"/>
    <text left="1490" top="70" width="500" height="30" frame="ltrb" align="center" text="Излишек"/>
    <text left="1490" top="100" width="250" height="30" frame="ltrb" text="л"/>
    <text left="1740" top="100" width="250" height="30" frame="ltrb" text="кг"/>
    <text left="1990" top="70" width="500" height="30" frame="ltrb" align="center" text="Недосдача"/>
    <text left="1990" top="100" width="250" height="30" frame="ltrb" text="л"/>
    <text left="2240" top="100" width="250" height="30" frame="ltrb" text="кг"/>
    <data name="ProductRemainders" source="frdsProdStat" height="50">
      <text left="0" top="0" width="490" height="50" frame="ltrb" text="[ProductName]"/>
      <text left="490" top="0" width="250" height="50" frame="ltrb" align="right" format="0" text="[BookRemainder]"/>
      <text left="740" top="0" width="250" height="50" frame="ltrb" align="right" format="0" text="[FinalBookWeight]"/>
      <text left="990" top="0" width="250" height="50" frame="ltrb" align="right" format="0" text="[FinalRemainder]"/>
      <text left="1240" top="0" width="250" height="50" frame="ltrb" align="right" format="0" text="[FinalWeight]"/>
      <text left="1490" top="0" width="250" height="50" frame="ltrb" align="right" format="0" text="[IF(FinalRemainder &gt; BookRemainder, FinalRemainder - BookRemainder, 0)]"/>
      <text left="1740" top="0" width="250" height="50" frame="ltrb" align="right" format="0" text="[IF(FinalWeight &gt; FinalBookWeight, FinalWeight - FinalBookWeight, 0)]"/>
      <text left="1990" top="0" width="250" height="50" frame="ltrb" align="right" format="0" text="[IF(BookRemainder &gt; FinalRemainder, BookRemainder - FinalRemainder, 0)]"/>
      <text left="2240" top="0" width="250" height="50" frame="ltrb" align="right" format="0" text="[IF(FinalBookWeight &gt; FinalWeight, FinalBookWeight - FinalWeight, 0)]"/>
    </data>
  </data>
  <data name="Page3" height="10" new-page="1">
    <data name="Supply" source="frdsPsdSupply" height="50">
      <header height="190">
        <text size="7" left="0" top="0" width="2490" height="60" size="12" bold="1" text="Реестр прихода"/>
        <text size="7" left="0" top="70" width="300" height="120" frame="ltrb" text="Отправитель"/>
        <text size="7" left="300" top="70" width="300" height="120" frame="ltrb" text="Владелец"/>
        <text size="7" left="600" top="70" width="170" height="120" frame="ltrb" wrap="1" text="№ в/ц № а/м"/>
        <text size="7" left="770" top="70" width="170" height="120" frame="ltrb" text="Тип в/ц"/>
        <text size="7" left="940" top="70" width="200" height="120" frame="ltrb" text="Вид ГСМ"/>
        <text size="7" left="1140" top="70" width="560" height="60" frame="ltrb" align="center" text="По накладной"/>
        <text size="7" left="1140" top="130" width="100" height="60" frame="ltrb" text="мм"/>
        <text size="7" left="1240" top="130" width="160" height="60" frame="ltrb" text="л"/>
        <text size="7" left="1400" top="130" width="140" height="60" frame="ltrb" text="пл-ть"/>
        <text size="7" left="1540" top="130" width="160" height="60" frame="ltrb" text="кг"/>
        <text size="7" left="1700" top="70" width="560" height="60" frame="ltrb" align="center" text="По факту"/>
        <text size="7" left="1700" top="130" width="100" height="60" frame="ltrb" text="мм"/>
        <text size="7" left="1800" top="130" width="160" height="60" frame="ltrb" text="л"/>
        <text size="7" left="1960" top="130" width="140" height="60" frame="ltrb" text="пл-ть"/>
        <text size="7" left="2100" top="130" width="160" height="60" frame="ltrb" text="кг"/>
        <text size="7" left="2260" top="70" width="230" height="120" frame="ltrb" wrap="1" text="Отклонение кг"/>
      </header>
      <text left="0" top="0" width="300" height="50" frame="ltrb" text="[CargoSenderName]"/>
      <text left="300" top="0" width="300" height="50" frame="ltrb" text="[ClientName]"/>
      <text left="600" top="0" width="170" height="50" frame="ltrb" text="[TcOrTruckNum]"/>
      <text left="770" top="0" width="170" height="50" frame="ltrb" text="[TcTypeName]"/>
      <text left="940" top="0" width="200" height="50" frame="ltrb" text="[ProductName]"/>
      <text left="1140" top="0" width="100" height="50" frame="ltrb" align="right" text="[DocFillingLevel]"/>
      <text left="1240" top="0" width="160" height="50" frame="ltrb" align="right" format="0" text="[DocVolume]"/>
      <text left="1400" top="0" width="140" height="50" frame="ltrb" align="right" format="0.0000" text="[DocDensity]"/>
      <text left="1540" top="0" width="160" height="50" frame="ltrb" align="right" format="0" text="[DocQty]"/>
      <text left="1700" top="0" width="100" height="50" frame="ltrb" align="right" text="[FillingLevel]"/>
      <text left="1800" top="0" width="160" height="50" frame="ltrb" align="right" format="0" text="[Volume]"/>
      <text left="1960" top="0" width="140" height="50" frame="ltrb" align="right" format="0.0000" text="[Density]"/>
      <text left="2100" top="0" width="160" height="50" frame="ltrb" align="right" format="0" text="[FactQty]"/>
      <text left="2260" top="0" width="230" height="50" frame="ltrb" align="right" format="0" text="[Disbalance]"/>
    </data>
  </data>
  <data name="Page4" height="130" new-page="1">
    <text left="0" top="0" width="2490" height="60" size="12" bold="1" text="Реестр расхода"/>
    <text left="0" top="70" width="900" height="60" frame="ltrb" text="Владелец"/>
    <text left="900" top="70" width="700" height="60" frame="ltrb" text="Вид ГСМ"/>
    <text left="1600" top="70" width="400" height="60" frame="ltrb" text="Объем"/>
    <text left="2000" top="70" width="400" height="60" frame="ltrb" text="Вес"/>
    <data name="Orders" source="frdsFwsList" height="100">
      <text left="0" top="0" width="900" height="50" frame="ltr" text="[ClientName]"/>
      <text left="0" top="50" width="300" height="50" frame="lb" text="№[ID],"/>
      <text left="300" top="50" width="600" height="50" frame="rb" format="dd/mm/yy hh:nn" text="[CompletedAt]"/>
      <text left="900" top="0" width="1500" height="100" frame="ltrb" text=""/>
      <data name="OrderProducts" source="frdsFwsProducts" height="50">
        <text size="7" left="0" top="0" width="900" height="50" frame="lr" text=""/>
        <text size="7" left="900" top="0" width="700" height="50" frame="ltrb" text="[ProductName]"/>
        <text size="7" left="1600" top="0" width="400" height="50" frame="ltrb" align="right" format="0" text="[CurFwsVolume]"/>
        <text size="7" left="2000" top="0" width="400" height="50" frame="ltrb" align="right" format="0" text="[CurFwsQty]"/>
      </data>
    </data>
    <data name="OrderTotals" source="frdsFwsProducts" height="50">
      <header height="50">
        <text size="7" left="0" top="0" width="2400" height="50" frame="ltrb" bold="1" text="ИТОГО"/>
      </header>
      <text left="900" top="0" width="700" height="50" frame="ltrb" bold="1" text="[ProductName]"/>
      <text left="1600" top="0" width="400" height="50" frame="ltrb" bold="1" align="right" format="0" text="[TotalVolume]"/>
      <text left="2000" top="0" width="400" height="50" frame="ltrb" bold="1" align="right" format="0" text="[TotalQty]"/>
    </data>
  </data>
  <data name="Page5" height="10" new-page="1">
    <data name="SupplySummary" source="frdsPsdSupplySummary" height="50">
      <header height="130">
        <text size="7" left="0" top="0" width="2490" height="60" size="12" bold="1" text="Итого по видам ГСМ"/>
        <text size="7" left="940" top="70" width="200" height="60" frame="ltrb" text="Вид ГСМ"/>
        <text size="7" left="1240" top="70" width="160" height="60" frame="ltrb" text="л"/>
        <text size="7" left="1540" top="70" width="160" height="60" frame="ltrb" text="кг"/>
        <text size="7" left="1800" top="70" width="160" height="60" frame="ltrb" text="л"/>
        <text size="7" left="2100" top="70" width="160" height="60" frame="ltrb" text="кг"/>
        <text size="7" left="2260" top="70" width="230" height="60" frame="ltrb" wrap="1" text="Отклонение кг"/>
      </header>
      <text left="940" top="0" width="200" height="50" frame="ltrb" text="[ProductName]"/>
      <text left="1240" top="0" width="160" height="50" frame="ltrb" align="right" format="0" text="[DocVolume]"/>
      <text left="1540" top="0" width="160" height="50" frame="ltrb" align="right" format="0" text="[DocQty]"/>
      <text left="1800" top="0" width="160" height="50" frame="ltrb" align="right" format="0" text="[Volume]"/>
      <text left="2100" top="0" width="160" height="50" frame="ltrb" align="right" format="0" text="[FactQty]"/>
      <text left="2260" top="0" width="230" height="50" frame="ltrb" align="right" format="0" text="[Disbalance]"/>
    </data>
  </data>
</nr-report>
)xml";

// The one list of layouts, report name first, template text second. RegisterShiftReportLayouts and
// BuiltinShiftLayouts both walk it, so a new layout needs its constant above and a row here and
// nothing else in those two functions. The order of the rows is the order in which
// BuiltinShiftLayouts returns the names. The table holds the main shift layouts and the
// sub-reports side by side, without a mark to tell them apart. It stores bare pointers, which stay
// valid because the texts are constants that live as long as the program.
const std::pair<const char*, const char*> kLayouts[] = {
    {kStdRelayReport, kStdLayout},   {kOverflowReport, kOverflowLayout}, {kTechOutAct, kTechOutLayout},
    {kEsCardOutputReport, kEsCardOutputLayout}, {kRetChecksReport, kRetChecksLayout}, {kShopReport, kShopLayout},
    {kEsCardOutputGrouppedReport, kEsCardOutputGroupedLayout}, {kEsCardCreditReport, kEsCardCreditLayout},
    {kPaymentSubtypeReport, kPaymentSubtypeLayout}, {kBigRelayReport, kBigLayout},
    {kInvShopReport, kInvShopLayout}, {kListClientsReport, kListClientsLayout},
    {kCashDiscountsReport, kCashDiscountsLayout}, {kAllDiscountsReport, kAllDiscountsLayout},
    {kStdPsdRelayReport, kPsdLayout}, {kBigRelayReportWithMass, kBigMassLayout},
};

}  // namespace

// Hands the layouts of kLayouts to the report module as built-in templates under their names. The
// work happens on the first call, and later calls return without doing it again, so any code about
// to use a layout may call this without asking whether someone did so before. It registers the
// texts alone: the data sets and the variables the layouts read are supplied separately, for each
// report.
void RegisterShiftReportLayouts()
{
    // Static, so every call of the function shares this one flag; a plain local would be new on
    // each call and the layouts would be registered again and again.
    static std::once_flag once;
    // When several threads arrive together, one runs the body and the others wait here until it
    // has finished, so nobody returns while the table is half registered. If a registration
    // throws, the exception reaches that caller and the flag stays unset; the next call then
    // starts again from the first row, including rows that had gone through before the failure.
    // The lambda captures nothing, as the table has namespace scope.
    std::call_once(once, [] {
        // Name and text are bound by reference to the row, so the long texts are not copied by the
        // loop. The rows are taken in table order.
        for (const auto& [name, xml] : kLayouts)
            report::RegisterBuiltinTemplate(name, xml);
    });
}

// Gives the names of the built-in layouts, for callers that want to offer or check them. It reads
// kLayouts directly and not the report module's register, so the answer is the same whether or not
// RegisterShiftReportLayouts has run. The names of the sub-reports are among them, so a caller who
// wants just the main shift layouts has to pick those out itself.
std::vector<std::string> BuiltinShiftLayouts()
{
    // Built anew on each call and owned by the caller, who may sort or trim it without touching
    // the table.
    std::vector<std::string> names;
    // The template text is bound along with the name but not used here; each name is turned from a
    // character pointer into a string of its own as it is appended.
    for (const auto& [name, xml] : kLayouts)
        names.emplace_back(name);
    // The list comes back in table order, one entry per row, starting with the name of kStdLayout.
    // It is not sorted by name.
    return names;
}

// Chooses the pages for the two landscape layouts, kBigLayout and kBigMassLayout; withMass tells
// which of them is meant. Index i answers for ShowPage(i + 1), so pages[3] is the band "Page4".
// The pages there are: 1 tanks, 2 incomings, 3 sales by payment type, 4 all wares, 5 ware groups,
// 6 wares by payment type, 7 first-level groups, 8 VAT rates, 9 ingredients, 10 money and
// signatures. The result depends on the arguments alone, so it can be tested with tables of cases.
std::array<bool, 10> DetailedPageChoice(const TPageChoiceFacts& f, bool withMass)
{
    // The standard choice shifted by one page: the tank table and the
    // incomings take pages 1 and 2 there.
    std::array<bool, 10> pages{};
    // The pages that print for every station: tanks, incomings, the sales table, and money with
    // the signatures. They are set before the shop is looked at, so both ways out of the function
    // carry them. Index 9 is page 10, not page 9.
    pages[0] = pages[1] = pages[2] = pages[9] = true;
    // Two cases end the choice early. Without an internal shop there are no group, VAT or
    // ingredient pages, whatever the other options say. With an internal shop the layout with
    // masses drops the ware pages too, provided that neither noWareStore nor noWareMovingReport is
    // set. For example, an internal shop with both of these false gives pages 1, 2, 3 and 10 with
    // masses, yet goes on to the ware pages without masses. If either of the two is true, both
    // layouts are treated alike.
    if (!f.internalShop || (withMass && !f.noWareStore && !f.noWareMovingReport)) {
        // The branch is entered for two different reasons, so the shop has to be asked about
        // again. Without an internal shop the ware list prints if the shift took money for wares;
        // with one, which here means the layout with masses, it stays off even when wares were
        // sold. Taking hasWareGain for both would bring page 4 back in the second case.
        pages[3] = f.internalShop ? false : f.hasWareGain;
        // Pages 5 to 9 are still false here from the array's empty initialiser, and the early
        // return keeps their options from being read. A station without an internal shop that sold
        // wares ends up with pages 1, 2, 3, 4 and 10.
        return pages;
    }
    // From here on the station has an internal shop and hasWareGain no longer counts: the ware
    // pages are chosen by the options alone, even for a shift without ware takings. The detailed
    // ware list on page 4 and the group pages exclude each other, so exactly one of the two forms
    // is chosen.
    pages[3] = !f.wareGroupsInReport;
    // The groups on page 5 and the wares by payment type on page 6 go together. With the groups
    // off, page 6 is off as well, so a report with the full ware list has no breakdown of wares by
    // payment type.
    pages[4] = pages[5] = f.wareGroupsInReport;
    // This page and the two after it follow their own options and do not depend on the choice
    // between list and groups, so first-level groups can stand next to the full ware list.
    pages[6] = f.firstLevelGroupsShown;
    // Page 8 of the landscape layouts, the VAT table; the same option governs page 7 of the
    // portrait one. Mixing up the two numberings would switch the wrong page without any error,
    // since each index is valid in both.
    pages[7] = f.waresByVatShown;
    // The ingredients of ware sets, page 9 here. In the standard choice index 8 is the money page,
    // which is on for every station, so this line must not be copied across unchanged.
    pages[8] = f.ingredientsShown;
    // An internal shop with groups, first-level groups, VAT and ingredients all switched on, in
    // the layout without masses, gives every page but 4. With all four options off it gives pages
    // 1, 2, 3, 4 and 10.
    return pages;
}

// Chooses the pages for kStdLayout, index i again standing for ShowPage(i + 1). The pages there
// are: 1 operators, pumps, tanks and incomings, 2 sales by payment type, 3 wares by kind, 4 ware
// groups, 5 wares by payment type, 6 first-level groups, 7 VAT rates, 8 ingredients, 9 money, 10
// signatures. It takes no mass argument, and noWareStore and noWareMovingReport play no part,
// unlike in DetailedPageChoice: an internal shop leads to the ware pages every time.
std::array<bool, 10> StandardPageChoice(const TPageChoiceFacts& f)
{
    // The empty initialiser sets all ten flags to false. The early return below relies on it, as
    // it leaves pages 4 to 8 unassigned.
    std::array<bool, 10> pages{};
    // Four pages print for every station. Money and signatures are two pages here, 9 and 10, where
    // the landscape layouts have both on page 10; in return the incomings share page 1 with the
    // tanks. That is why the fixed indexes differ between the two functions while both choose four
    // pages.
    pages[0] = pages[1] = pages[8] = pages[9] = true;
    // Without an internal shop the options for groups, VAT and ingredients are not consulted, even
    // if they are still switched on from some other setup.
    if (!f.internalShop) {
        // Page 3 is worth printing here just when the shift took money for wares. Without such
        // takings the page would be an empty one, as it starts on a new sheet.
        pages[2] = f.hasWareGain;
        // The result is pages 1, 2, 9 and 10, with page 3 added when there were ware takings.
        return pages;
    }
    // With an internal shop the ware list prints unless the report is to show groups in its place.
    // Whether wares were sold in the shift is not asked in this branch.
    pages[2] = !f.wareGroupsInReport;
    // Groups and wares by payment type are switched by one option, as a pair. Together with the
    // line above this means that either page 3 prints, or pages 4 and 5 do, but not all three.
    pages[3] = pages[4] = f.wareGroupsInReport;
    // First-level groups have their own option, so they can accompany either the ware list or the
    // groups.
    pages[5] = f.firstLevelGroupsShown;
    // The table of wares by VAT rate, the band "Page7" that reads frdsNDSstat.
    pages[6] = f.waresByVatShown;
    // The usage of ingredients, the band "Page8" that reads frdsIngredientsStatToShow. It is the
    // last of the optional pages; the two after it were fixed above.
    pages[7] = f.ingredientsShown;
    // With an internal shop, groups and VAT on and the other two options off, pages 1, 2, 4, 5, 7,
    // 9 and 10 print. The sheets are not numbered by these positions: the footer prints the
    // running [PAGE].
    return pages;
}

// Compares what is really in a tank and its pipeline with what the books say, and reports a
// difference of at least one unit as either a surplus or a shortage. The two exclude each other,
// and both amounts are given as positive numbers, so a report can print them in two columns
// without a sign. All three figures have to be in the same unit. They are plain numbers, so the
// caller must deal with a remainder nobody entered before calling.
TTankDeviation TankDeviation(double finalRemainder, double pipelineVolume, double finalBookRemainder)
{
    // The pipeline's content is added to the measured remainder and not to the book one, because
    // the measurement covers the tank alone. For 1000 in the tank, 50 in the pipeline and 1040 in
    // the books the difference is 1000 + 50 - 1040 = 10, a surplus. Leaving the pipeline out would
    // turn the same tank into a shortage of 40.
    const double d = finalRemainder + pipelineVolume - finalBookRemainder;
    // A field that no branch below assigns keeps the value its declaration in TTankDeviation gives
    // it. A caller should look at the flags before using an amount.
    TTankDeviation out;
    // A difference of exactly 1 counts, a smaller one is passed over: 1000 + 50 - 1049 gives 1 and
    // is a surplus, 1000 + 50 - 1049.5 gives 0.5 and is nothing. The difference is compared
    // unrounded, so 0.99 is passed over as well, though it would print as 1 in a column without
    // decimals.
    if (d >= 1.0) {
        // The flag is set along with the amount, so that "no surplus" can be told from a number
        // and a cell can stay empty rather than show 0.
        out.hasSurplus = true;
        // The whole difference is reported, not the part above the threshold: a difference of 1.5
        // gives a surplus of 1.5, not 0.5.
        out.surplus = d;
    } else if (d <= -1.0) {
        // Reached at -1 and below, the mirror image of the surplus. For 1000 + 50 - 1060 the
        // difference is -10 and the tank is short. Differences between -1 and 1 match neither test
        // and leave both flags as they were.
        out.hasShortage = true;
        // The sign is turned, so the shortage of the example is stored as 10. Code that wants the
        // signed deviation back has to subtract the shortage, not add it.
        out.shortage = -d;
    }
    // At most one of the two flags has been set here. When neither was, the tank agrees with the
    // books to within one unit; a difference that is not a number fails both comparisons and ends
    // the same way.
    return out;
}

}  // namespace station::reports
