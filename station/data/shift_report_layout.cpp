/*
 * Carries the shift report's page layout as XML text inside the program, so a report can be made
 * without a template file. MakeShiftReport calls the registration before it resolves a template
 * under kShiftReportName. PrepareOverShiftData then supplies the data sets and variables that the
 * bracketed names in the text refer to. The two sides are tied by these names alone, so a change
 * to one has to be made in the other as well.
 */
#include "station/data/shift_report_layout.h"

#include <mutex>
#include <string>

#include "data/report/report_templates.h"

namespace station {

namespace {

// The page is A4 in tenths of a millimetre. Margins of 100 on both sides leave 1900 of the 2100
// width, and each table fills exactly that: tanks 200 + 5 * 340, pumps 300 + 530 + 530 + 540,
// sales 600 + 400 + 450 + 450. Widening a column means moving the ones to its right, in the
// heading and in the row alike. Field names must match the table columns letter for letter, as in
// RemainderDiffirence.
constexpr char kLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="ShiftReport" title="Сменный отчет">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="200">
    <text left="0" top="0" width="1900" height="70" size="14" bold="1" align="center"
      text="Сменный отчет № [RelayNumber] ([RelayOrder])"/>
    <text left="0" top="80" width="1900" height="50" align="center" text="[ShiftPeriod]"/>
    <text left="0" top="140" width="1900" height="50" align="center" text="[Operators]"/>
  </band>
  <band kind="page-header" height="60">
    <text left="1400" top="0" width="500" height="50" align="right" text="стр. [PAGE] из [TOTALPAGES]"/>
  </band>
  <data name="Tanks" source="TankStat" height="50">
    <header height="110">
      <text left="0" top="0" width="1900" height="50" bold="1" text="Резервуары"/>
      <text left="0" top="55" width="200" height="50" frame="ltrb" text="№"/>
      <text left="200" top="55" width="340" height="50" frame="ltrb" text="Нач. остаток, л"/>
      <text left="540" top="55" width="340" height="50" frame="ltrb" text="Приход, л"/>
      <text left="880" top="55" width="340" height="50" frame="ltrb" text="Реализация, л"/>
      <text left="1220" top="55" width="340" height="50" frame="ltrb" text="Кон. остаток, л"/>
      <text left="1560" top="55" width="340" height="50" frame="ltrb" text="Разница, л"/>
    </header>
    <text left="0" top="0" width="200" height="50" frame="ltrb" text="[TankNo]"/>
    <text left="200" top="0" width="340" height="50" frame="ltrb" align="right" format="0.00" text="[InitialRemainder]"/>
    <text left="540" top="0" width="340" height="50" frame="ltrb" align="right" format="0.00" text="[Incoming]"/>
    <text left="880" top="0" width="340" height="50" frame="ltrb" align="right" format="0.00" text="[Realization]"/>
    <text left="1220" top="0" width="340" height="50" frame="ltrb" align="right" format="0.00" text="[FinalRemainder]"/>
    <text left="1560" top="0" width="340" height="50" frame="ltrb" align="right" format="0.00" text="[RemainderDiffirence]"/>
  </data>
  <data name="Pumps" source="PumpStat" height="50">
    <header height="110">
      <text left="0" top="0" width="1900" height="50" bold="1" text="Счетчики ТРК"/>
      <text left="0" top="55" width="300" height="50" frame="ltrb" text="ТРК"/>
      <text left="300" top="55" width="530" height="50" frame="ltrb" text="Нач. счетчик, л"/>
      <text left="830" top="55" width="530" height="50" frame="ltrb" text="Кон. счетчик, л"/>
      <text left="1360" top="55" width="540" height="50" frame="ltrb" text="Коррекция, л"/>
    </header>
    <text left="0" top="0" width="300" height="50" frame="ltrb" text="[PumpNo]"/>
    <text left="300" top="0" width="530" height="50" frame="ltrb" align="right" format="0.00" text="[InitialCounter]"/>
    <text left="830" top="0" width="530" height="50" frame="ltrb" align="right" format="0.00" text="[FinalCounter]"/>
    <text left="1360" top="0" width="540" height="50" frame="ltrb" align="right" format="0.00" text="[CumulativeCounterChange]"/>
  </data>
  <data name="Sales" source="Realization" height="50">
    <header height="110">
      <text left="0" top="0" width="1900" height="50" bold="1" text="Реализация"/>
      <text left="0" top="55" width="600" height="50" frame="ltrb" text="Товар"/>
      <text left="600" top="55" width="400" height="50" frame="ltrb" text="Вид оплаты"/>
      <text left="1000" top="55" width="450" height="50" frame="ltrb" text="Объем, л"/>
      <text left="1450" top="55" width="450" height="50" frame="ltrb" text="Сумма"/>
    </header>
    <text left="0" top="0" width="600" height="50" frame="ltrb" text="[ProdNameColumn]"/>
    <text left="600" top="0" width="400" height="50" frame="ltrb" text="[PaymentType]"/>
    <text left="1000" top="0" width="450" height="50" frame="ltrb" align="right" format="0.00" text="[Amount]"/>
    <text left="1450" top="0" width="450" height="50" frame="ltrb" align="right" format="0.00" text="[Cost]"/>
    <footer height="60">
      <text left="0" top="0" width="1900" height="50" bold="1" format="0.00" text="Итого: [SUM(Cost)]"/>
    </footer>
  </data>
  <band kind="summary" height="120">
    <text left="0" top="0" width="1900" height="50" format="0.00" text="Наличных в кассе: [CashInDrawer]"/>
    <text left="0" top="60" width="1900" height="50" format="0.00" text="Деньги в сейфе: [MoneyInSafe]"/>
  </band>
</nr-report>
)xml";

}  // namespace

// Has to run before the template is resolved, and costs nearly nothing when repeated, so
// MakeShiftReport calls it for each report it builds from a template.
void RegisterShiftReportLayout()
{
    // Shared by all callers, so threads that arrive together wait until the first one has finished
    // registering.
    static std::once_flag once;
    // If the registration throws, the flag stays unset and the next call tries again. The text is
    // a constant that lives as long as the program.
    std::call_once(once, [] { report::RegisterBuiltinTemplate(kShiftReportName, kLayout); });
}

}  // namespace station
