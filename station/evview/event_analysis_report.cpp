// "Анализ событий на предмет НДП": the analyser's parameters and period are
// asked, the whole journal is run through the station's analyser on the
// main thread, and its findings are printed with the layout
// frEventAnalysis.
#include <memory>

#include "data/db/mem_table.h"
#include "data/events/event_enumeration.h"
#include "platform/db/field.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_output_service.h"
#include "data/report/report_templates.h"
#include "platform/rtl/stream.h"
#include "station/evview/analyser_params.h"
#include "station/evview/ev_reports.h"
#include "station/evview/ev_windows.h"
#include "station/evview/event_analyser.h"

namespace station::ev {

namespace {

// Produces the printed report of suspicious events. Parameters and period are asked first, and
// giving up either question ends the work without output. The journal stream is then run through
// the analyser into an in-memory table, which serves as the data source of the built-in layout. An
// empty table leads to a message instead of a report.
constexpr char kEventAnalysisName[] = "frEventAnalysis";

// The source name and its Time and Info fields must match the dataset registered in AnalyseEvents
// and the fields set by DefineWrongEventFields. The two columns, 400 and 1450, fill the 1850 units
// that the 2100 page leaves between margins of 150 and 100.
constexpr char kEventAnalysisLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="frEventAnalysis" title="Отчёт по анализу НДП">
  <page width="2100" height="2970" left="150" top="100" right="100" bottom="100"/>
  <band kind="title" height="150">
    <text left="0" top="0" width="1850" height="70" size="14" bold="1" align="center"
      text="Отчёт по анализу НДП на [rudName] [orgName]"/>
    <text left="0" top="80" width="1850" height="50" align="center" text="за [reportPeriod]"/>
  </band>
  <data name="WrongEvents" source="frdsWrongEvent" height="50" stretch="1">
    <header height="60">
      <text left="0" top="0" width="400" height="60" frame="ltrb" bold="1" align="center" text="Время события"/>
      <text left="400" top="0" width="1450" height="60" frame="ltrb" bold="1" align="center" text="Сообщение"/>
    </header>
    <text left="0" top="0" width="400" height="50" frame="ltrb" format="ddddd t" text="[frdsWrongEvent.Time]"/>
    <text left="400" top="0" width="1450" height="50" frame="ltrb" wrap="1" stretch="1" text="[frdsWrongEvent.Info]"/>
  </data>
  <band kind="page-footer" height="60">
    <text left="0" top="10" width="1500" height="50" size="8" text="Отчет по анализу НДП на [rudName] за [reportPeriod]"/>
    <text left="1500" top="10" width="350" height="50" size="8" align="right" text="стр. [PAGE]"/>
  </band>
</nr-report>
)xml";

void RegisterLayout()
{
    // The static initializer runs once per program, so repeated reports do not register the layout
    // again.
    static const bool once = [] {
        report::RegisterBuiltinTemplate(kEventAnalysisName, kEventAnalysisLayout);
        return true;
    }();
    (void)once;
}

inline constexpr const char* kNothingFound = "В указанном периоде несанкционированных действий не обнаружено";
// Records follow the journal file's stamp and version words.
constexpr std::int64_t kJournalFirstRecord = 8;

}  // namespace

// The passed period supplies the journal stream and its version; the time bounds come from the
// prompter. host_.db is dereferenced at once and must be set.
void TevReports::AnalyseEvents(const TEvReportPeriod& period)
{
    LoadProductInfo(*host_.db);
    if (!host_.editAnalyserParams)
        return;
    std::unique_ptr<TEventAnalyserAndParamConfigurator> params = host_.editAnalyserParams(kAnalyserRegistryBase);
    if (!params)
        return;
    // The shared period dialog as the parameter dialog's period label shows
    // it: no caption, the other windows told, dates only.
    TPeriodPrompter& prompter = PeriodPrompter();
    // With dates only, the end covers its whole day, so an event late on the last chosen day is
    // still analysed.
    if (!prompter.Execute("", true, false))
        return;
    // The prompter is shared by the whole program, so its values are copied here and the analysis
    // and the heading use the same period.
    const rtl::TDateTime begin = prompter.Begin();
    const rtl::TDateTime end = prompter.End();
    const std::string periodText = prompter.PeriodStr();

    data::TMemTable mtWrongEvent;
    DefineWrongEventFields(mtWrongEvent);
    TRudEventAnalyser analyser(*host_.db, begin, end);
    // The detectors must exist before Start, which also opens the table and therefore needs its
    // fields defined above.
    analyser.Configure(*params);
    analyser.SetResultTable(mtWrongEvent);
    analyser.Start();
    // A journal of 8 bytes or fewer holds no records and is not walked. One of 100 bytes is read
    // from position 8 with a length of 92.
    if (period.stream && period.stream->Size() > kJournalFirstRecord) {
        period.stream->SetPosition(kJournalFirstRecord);
        data::TSimpleEventStreamEnumeration records(period.stream, false,
                                                    period.stream->Size() - kJournalFirstRecord, period.version);
        analyser.Process(records);
    }
    // Runs even when no record was read, and comes before the emptiness test because detectors may
    // add their closing findings here.
    analyser.Finish();

    if (mtWrongEvent.IsEmpty()) {
        if (host_.info)
            host_.info(kNothingFound, "Информация");
        return;
    }
    // The memo's text, not the "(MEMO)" a memo field shows by itself.
    mtWrongEvent.FieldByName("Info").OnGetText = [](db::TField& field, std::string& text, bool) {
        text = field.AsString();
    };
    // The layout has to be registered before it can be resolved by name on the next line.
    RegisterLayout();
    const report::TResolvedTemplate tmpl = report::ResolveTemplate({}, kEventAnalysisName);
    report::TReportDataSources sources;
    sources.RegisterDataSet("frdsWrongEvent", mtWrongEvent);
    report::TReportEngine engine(tmpl.tmpl, sources);
    // The variables are set before Prepare, which builds the pages from the layout.
    SetReportVariables(engine, periodText);
    const std::unique_ptr<report::TPreparedReport> prepared = engine.Prepare();
    report::ReportOutput()->Preview(*prepared, {});
}

}  // namespace station::ev
