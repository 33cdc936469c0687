// The event protocols; see event_protocol.h.
#include "station/evview/event_protocol.h"

#include <memory>

#include "data/db/mem_table.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_output_service.h"
#include "data/report/report_templates.h"
#include "platform/db/field.h"

namespace station::ev {

namespace {

// Prints the rows of an event table through one of three built-in layouts and leaves the table on
// the row where it stood. NameOf ties a protocol kind to its template name, which RegisterLayouts
// uses to register the layouts and ShowEventProtocol uses to look one up, so registration has to
// come first. The layouts read the table under the data set name frdsEvents, and each needs its
// own set of fields in it. The table's cursor is shared with the window, so controls are disabled
// while the report walks the rows.
constexpr char kListLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="EventListReport" title="Отчет по событиям">
  <page width="2100" height="2970" left="150" top="100" right="100" bottom="100"/>
  <band kind="title" height="90">
    <text left="0" top="0" width="1850" height="80" size="14" bold="1" align="center" text="Отчет по событиям"/>
  </band>
  <band kind="page-header" height="60">
    <text left="0" top="0" width="300" height="60" frame="ltrb" bold="1" align="center" text="Дата/Время"/>
    <text left="300" top="0" width="800" height="60" frame="ltrb" bold="1" align="center" text="Событие"/>
    <text left="1100" top="0" width="550" height="60" frame="ltrb" bold="1" align="center" text="Объект"/>
    <text left="1650" top="0" width="200" height="60" frame="ltrb" bold="1" align="center" text="Доза"/>
  </band>
  <data name="Events" source="frdsEvents" height="50">
    <text left="0" top="0" width="300" height="50" frame="ltrb" format="dd/mm hh:nn:ss" text="[frdsEvents.Time]"/>
    <text left="300" top="0" width="800" height="50" frame="ltrb" text="[frdsEvents.RecType]"/>
    <text left="1100" top="0" width="550" height="50" frame="ltrb" text="[frdsEvents.ObjType]"/>
    <text left="1650" top="0" width="200" height="50" frame="ltrb" align="right" format="0.##" text="[frdsEvents.DozeInfo]"/>
    <footer height="60">
      <text left="0" top="0" width="1650" height="60" bold="1" align="right" text="ИТОГО ПО ДОЗЕ:"/>
      <text left="1650" top="0" width="200" height="60" bold="1" align="right" format="0.##" text="[SUM(DozeInfo)]"/>
    </footer>
  </data>
</nr-report>
)xml";

// ReportTitle has a default expression here and is set again by ShowEventProtocol; the variable's
// name must stay the same in both places. The description sits in a child band under its row and
// stretches, since its text can take many lines. The columns add up to 350 + 100 + 500 + 200 + 700
// = 1850, the page width of 2100 less the margins of 150 and 100, so widening one column means
// narrowing another.
constexpr char kDetailedLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="DetailedEvtReport" title="Отчет по событиям">
  <variable name="ReportTitle" category="Category1" expr="'Отчет по событиям'"/>
  <page width="2100" height="2970" left="150" top="100" right="100" bottom="100"/>
  <band kind="page-header" height="60">
    <text left="0" top="0" width="1500" height="50" size="8" text="[ReportTitle]"/>
    <text left="1500" top="0" width="350" height="50" size="8" align="right" text="стр. [PAGE]"/>
  </band>
  <band kind="title" height="90">
    <text left="0" top="0" width="1850" height="80" size="14" bold="1" align="center" text="[ReportTitle]"/>
  </band>
  <band kind="column-header" height="60">
    <text left="0" top="0" width="350" height="60" frame="ltrb" bold="1" align="center" text="Время"/>
    <text left="350" top="0" width="100" height="60" frame="ltrb" bold="1" align="center" text="РМ"/>
    <text left="450" top="0" width="500" height="60" frame="ltrb" bold="1" align="center" text="Объект"/>
    <text left="950" top="0" width="200" height="60" frame="ltrb" bold="1" align="center" text="Доза"/>
    <text left="1150" top="0" width="700" height="60" frame="ltrb" bold="1" align="center" text="Событие"/>
  </band>
  <data name="Events" source="frdsEvents" height="50">
    <text left="0" top="0" width="350" height="50" frame="ltrb" format="dd/mm/yy hh:nn:ss" text="[frdsEvents.Time]"/>
    <text left="350" top="0" width="100" height="50" frame="ltrb" align="right" text="[frdsEvents.WSID]"/>
    <text left="450" top="0" width="500" height="50" frame="ltrb" text="[frdsEvents.ObjType]"/>
    <text left="950" top="0" width="200" height="50" frame="ltrb" align="right" format="0.##" text="[frdsEvents.DozeInfo]"/>
    <text left="1150" top="0" width="700" height="50" frame="ltrb" text="[frdsEvents.RecType]"/>
    <child height="50" stretch="1">
      <text left="0" top="0" width="1850" height="50" font="Courier New" size="8" wrap="1" stretch="1" text="[frdsEvents.Description]"/>
    </child>
  </data>
  <band kind="summary" height="60">
    <text left="0" top="0" width="950" height="60" bold="1" align="right" text="Всего по дозе:"/>
    <text left="950" top="0" width="200" height="60" bold="1" align="right" format="0.##" text="[SUM(DozeInfo)]"/>
  </band>
</nr-report>
)xml";

// This layout reads TypeName and ObjectName where the other two read RecType and ObjType, so it
// needs a table that has those fields. Its columns also fill the 1850 units between the margins:
// 100 + 300 + 750 + 500 + 200.
constexpr char kCurrentShiftLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="CurEventsListReport" title="События за смену">
  <page width="2100" height="2970" left="150" top="100" right="100" bottom="100"/>
  <band kind="page-header" height="60">
    <text left="0" top="0" width="100" height="60" frame="ltrb" bold="1" align="center" text="РМ"/>
    <text left="100" top="0" width="300" height="60" frame="ltrb" bold="1" align="center" text="Время"/>
    <text left="400" top="0" width="750" height="60" frame="ltrb" bold="1" align="center" text="Событие"/>
    <text left="1150" top="0" width="500" height="60" frame="ltrb" bold="1" align="center" text="Объект"/>
    <text left="1650" top="0" width="200" height="60" frame="ltrb" bold="1" align="center" text="Доза"/>
  </band>
  <data name="Events" source="frdsEvents" height="50">
    <text left="0" top="0" width="100" height="50" frame="ltrb" align="right" text="[frdsEvents.WSID]"/>
    <text left="100" top="0" width="300" height="50" frame="ltrb" format="d/mm hh:nn:ss" text="[frdsEvents.Time]"/>
    <text left="400" top="0" width="750" height="50" frame="ltrb" text="[frdsEvents.TypeName]"/>
    <text left="1150" top="0" width="500" height="50" frame="ltrb" text="[frdsEvents.ObjectName]"/>
    <text left="1650" top="0" width="200" height="50" frame="ltrb" align="right" format="0.##" text="[frdsEvents.DozeInfo]"/>
    <footer height="60">
      <text left="0" top="0" width="1650" height="60" frame="t" bold="1" align="right" text="ИТОГО ПО ДОЗЕ:"/>
      <text left="1650" top="0" width="200" height="60" frame="t" bold="1" align="right" format="0.##" text="[SUM(DozeInfo)]"/>
    </footer>
  </data>
</nr-report>
)xml";

// The names repeat the name attributes inside the layouts. A new protocol kind needs a case here
// and a registration in RegisterLayouts, or its template will not be found under its name.
const char* NameOf(TEventProtocol kind)
{
    switch (kind) {
    case TEventProtocol::List: return "EventListReport";
    case TEventProtocol::Detailed: return "DetailedEvtReport";
    case TEventProtocol::CurrentShift: return "CurEventsListReport";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new enumerator lacks a case.
    return "";
}

void RegisterLayouts()
{
    // A function-local static is initialised once, even when threads race to it, so repeated
    // previews do not register the layouts again. If a registration throws, the static stays
    // uninitialised and the next call tries again.
    static const bool once = [] {
        report::RegisterBuiltinTemplate(NameOf(TEventProtocol::List), kListLayout);
        report::RegisterBuiltinTemplate(NameOf(TEventProtocol::Detailed), kDetailedLayout);
        report::RegisterBuiltinTemplate(NameOf(TEventProtocol::CurrentShift), kCurrentShiftLayout);
        return true;
    }();
    (void)once;
}

}  // namespace

void ShowEventProtocol(data::TMemTable& events, TEventProtocol kind)
{
    // A closed or empty table has no current row to remember, so no preview is opened and the
    // table is not touched.
    if (!events.Active() || events.IsEmpty())
        return;
    // Read before the report runs, because walking the rows moves the cursor away from this one.
    const int recId = events.FieldByName("RecID").AsInteger();
    events.DisableControls();
    struct TPutBack {
        data::TMemTable& t;
        int recId;
        // Runs on every way out, including an exception from the template or the engine. The row
        // is found again before the controls are enabled, so they wake up on the row the user
        // left. Being declared before the engine, the guard is destroyed after it.
        ~TPutBack()
        {
            t.Locate("RecID", rtl::Variant(recId), {});
            t.EnableControls();
        }
    } putBack{events, recId};
    RegisterLayouts();
    const report::TResolvedTemplate tmpl = report::ResolveTemplate({}, NameOf(kind));
    report::TReportDataSources sources;
    // The name has to match the source attribute and the field references in all three layouts.
    sources.RegisterDataSet("frdsEvents", events);
    report::TReportEngine engine(tmpl.tmpl, sources);
    // Only the detailed layout declares this variable. It is set before Prepare, which is when the
    // title and page header texts are worked out. The value is plain text, without the quotes that
    // the layout's expression needs.
    if (kind == TEventProtocol::Detailed)
        engine.SetVariable("ReportTitle", rtl::Variant(std::string(kProtocolTitle)));
    // The prepared report is handed to Preview by reference and is owned here, so it lives until
    // Preview returns.
    const std::unique_ptr<report::TPreparedReport> prepared = engine.Prepare();
    report::ReportOutput()->Preview(*prepared, {});
}

}  // namespace station::ev
