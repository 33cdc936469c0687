// "Анализ событий на предмет НДП" through a scripted host: either dialog
// cancelled shows nothing, a clean period informs, findings are printed
// with frEventAnalysis on the recording report output.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/report/tests/recording_output.h"
#include "platform/rtl/format_datetime.h"
#include "station/evview/analyser_params.h"
#include "station/evview/ev_reports.h"
#include "station/evview/ev_windows.h"
#include "station/evview/event_analyser.h"
#include "station/evview/tests/analyser_journal.h"
#include "station/evview/tests/journal_fixture.h"

namespace station::ev {
namespace {

using testing::Dec;

// Drives the event analysis report without any real dialogs: one script object per run holds the
// answers, and the host callbacks and the period prompter write back to it what was asked and what
// was reported. AnalyseEvents takes the detector choice first, then the period, then reads the
// journal, and its result lands either in infos or in the recording output. Both callback sets
// refer to the script, so it has to outlive the run that uses it.
struct TScript {
    bool paramsOk = true;
    bool periodOk = true;
    rtl::TDateTime begin = Dec(1, 0), end = Dec(1, 0);
    std::vector<std::string> onlyDetectors;  // empty: the set as the dialog gives it
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, std::string>> infos;
};

// The callbacks capture the script by reference and the host keeps a bare pointer to the database,
// so both must live longer than the TevReports built from this host.
TEvReportsHost ScriptedHost(db::IDeskConnection& db, TScript& s)
{
    TEvReportsHost host;
    host.db = &db;
    host.info = [&s](const std::string& text, const std::string& caption) { s.infos.emplace_back(text, caption); };
    host.editAnalyserParams = [&s](const std::string& base) -> std::unique_ptr<TEventAnalyserAndParamConfigurator> {
        s.calls.push_back("params " + base);
        // A null configurator plays the cancelled dialog. The call is logged before this, so a
        // cancelled dialog still appears in calls.
        if (!s.paramsOk)
            return nullptr;
        auto c = std::make_unique<TEventAnalyserAndParamConfigurator>();
        // Each known detector is set explicitly on or off by exact class name, so a misspelled
        // name in the script would switch that detector off along with the rest.
        if (!s.onlyDetectors.empty())
            for (const auto& def : EventAnalysers())
                c->SetFlag(def.className, std::find(s.onlyDetectors.begin(), s.onlyDetectors.end(),
                                                    def.className) != s.onlyDetectors.end());
        return c;
    };
    return host;
}

// The shared period dialog, answered by the script (whole days).
void ScriptPeriod(TScript& s)
{
    // The prompter is shared between tests, so every new script has to be installed here again
    // before its run.
    PeriodPrompter().runDialog = [&s](TPeriodPrompter& prompter, const std::string&) {
        s.calls.push_back("period");
        // On cancel the && stops before Accept, so the prompter never receives the scripted dates.
        return s.periodOk && prompter.Accept(s.begin, s.end, false);
    };
}

class EventAnalysisReport : public ::testing::Test {
protected:
    // The installed callback refers to a script local to the test body, which is gone by now;
    // clearing it keeps a later test from calling into a dead object.
    void TearDown() override { PeriodPrompter().runDialog = nullptr; }
    void SetUp() override
    {
        station.AddProduct(92, "АИ-92");
        station.SetNames("АЗС №5", "ООО Ромашка");
        // Both records fall on 1 December, the script's default period. The 1500 here is printed
        // as 1,5, and product 92 as the name added above.
        journal.Add(Dec(1, 10), testing::Output(2, 1500, -1, "", "", 1, 92, 78.75));
        journal.Add(Dec(1, 11), testing::ProgStart(2));
        period.stream = &journal.Stream();
    }

    testing::TStationDb station;
    testing::TAnalyserJournal journal;
    TEvReportPeriod period;
    report::testing::TRecordingOutputScope output;
};

TEST_F(EventAnalysisReport, CancelInEitherDialogShowsNothing)
{
    // The period is refused in both passes, so the call list tells them apart: with the parameters
    // cancelled, the period must not even be asked for.
    for (const bool paramsOk : {false, true}) {
        TScript s;
        s.paramsOk = paramsOk;
        s.periodOk = false;
        ScriptPeriod(s);
        TevReports reports(ScriptedHost(station.Db(), s));
        reports.AnalyseEvents(period);
        EXPECT_EQ(s.calls, paramsOk ? (std::vector<std::string>{"params \\Software\\Nirtek Systems\\FORECOURT", "period"})
                                    : (std::vector<std::string>{"params \\Software\\Nirtek Systems\\FORECOURT"}));
        EXPECT_TRUE(s.infos.empty());
    }
    // The output belongs to the fixture, so one check covers both passes.
    EXPECT_TRUE(output.output->shown.empty());
}

TEST_F(EventAnalysisReport, NothingFoundInforms)
{
    TScript s;
    // The journal's records are dated 1 December, so 5 to 6 December leaves the detectors nothing.
    s.begin = Dec(5, 0);
    s.end = Dec(6, 0);
    ScriptPeriod(s);
    TevReports reports(ScriptedHost(station.Db(), s));
    reports.AnalyseEvents(period);
    ASSERT_EQ(s.infos.size(), 1u);
    EXPECT_EQ(s.infos[0].first, "В указанном периоде несанкционированных действий не обнаружено");
    EXPECT_EQ(s.infos[0].second, "Информация");
    EXPECT_TRUE(output.output->shown.empty());
}

TEST_F(EventAnalysisReport, FindingsArePrinted)
{
    TScript s;
    ScriptPeriod(s);
    TevReports reports(ScriptedHost(station.Db(), s));
    reports.AnalyseEvents(period);
    EXPECT_TRUE(s.infos.empty());
    ASSERT_EQ(output.output->shown.size(), 1u);
    const auto& shown = output.output->shown[0];
    EXPECT_EQ(shown.how, "preview");
    ASSERT_FALSE(shown.pages.empty());
    // Lines are joined with a newline, so an expected text must fit within one printed line.
    std::string all;
    for (const auto& line : shown.pages[0])
        all += line + "\n";
    // Begin and end are the same midnight, yet the 10:00 record must appear: the end day counts
    // whole. The search is exact, so "Отчёт" and "Отчет" are two different texts here.
    for (const std::string& expected :
         {std::string("Отчёт по анализу НДП на АЗС №5 ООО Ромашка"), std::string("за 01.12.2026 - 01.12.2026"),
          std::string("Время события"), std::string("Сообщение"), std::string("01.12.2026 10:00"),
          std::string("На колонке №2 зафиксирован перелив нефтепродукта АИ-92 1,5 на сумму"),
          std::string("Был произведен вход в администраторском режиме."),
          std::string("Отчет по анализу НДП на АЗС №5 за 01.12.2026 - 01.12.2026"), std::string("стр. 1")})
        EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
}

TEST_F(EventAnalysisReport, TheDialogsChoiceOfDetectorsHolds)
{
    TScript s;
    // The administrator start at 11:00 is still in the journal and in the period, so its absence
    // below comes from the detector choice alone.
    s.onlyDetectors = {"TDetectOverFlow"};
    ScriptPeriod(s);
    TevReports reports(ScriptedHost(station.Db(), s));
    reports.AnalyseEvents(period);
    ASSERT_EQ(output.output->shown.size(), 1u);
    std::string all;
    for (const auto& line : output.output->shown[0].pages.at(0))
        all += line + "\n";
    EXPECT_NE(all.find("зафиксирован перелив"), std::string::npos) << all;
    EXPECT_EQ(all.find("администраторском"), std::string::npos) << all;
}

TEST_F(EventAnalysisReport, NamesComeFromTheStationDatabaseOnce)
{
    station.Db().Exec("INSERT INTO Operators (OperatorID, OperatorName) VALUES (7, 'Иванов')");
    TInformationRud info(station.Db());
    EXPECT_EQ(info.ProductName(92), "АИ-92");
    EXPECT_EQ(info.ProductName(95), "95");  // no such row: the number
    EXPECT_EQ(info.OperatorName(7), "Иванов");
    // Wares and providers are the shop's: without their tables, the number.
    EXPECT_EQ(info.WareName(15), "15");
    EXPECT_EQ(info.ProviderName(3), "3");
    // The name was already looked up through info, so the changed row must not show: the same
    // object keeps answering with the first result.
    station.Db().Exec("UPDATE Operators SET OperatorName = 'Петров' WHERE OperatorID = 7");
    EXPECT_EQ(info.OperatorName(7), "Иванов");
}

TEST_F(EventAnalysisReport, JournalWithoutRecordsInformsNothingFound)
{
    // Streams of 0, 4 and 8 bytes hold no event record, and each must end in one message rather
    // than a failure or a printed report.
    for (std::int64_t size : {0, 4, 8}) {
        TScript s;
        ScriptPeriod(s);
        rtl::TMemoryStream empty;
        for (std::int64_t i = 0; i < size; ++i)
            empty.WriteU8(1);
        TEvReportPeriod none;
        none.stream = &empty;
        TevReports reports(ScriptedHost(station.Db(), s));
        reports.AnalyseEvents(none);
        EXPECT_EQ(s.infos.size(), 1u) << size;
    }
    EXPECT_TRUE(output.output->shown.empty());
}

}  // namespace
}  // namespace station::ev
