// The report module's shared steps: the shift chooser step, the collector
// under the wait window, the report variables and the template files.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "data/report/report_engine.h"
#include "data/report/report_xml.h"
#include "platform/rtl/tests/scoped_dispatcher.h"
#include "station/evview/ev_reports.h"
#include "station/evview/ev_windows.h"
#include "station/evview/tests/journal_fixture.h"

namespace station::ev {
namespace {

using testing::At;
using testing::TJournalBuilder;
using testing::TStationDb;

// Times are held as fractions of a day, so one millisecond is 1/86,400,000. The shift tests use it
// both as the margin expected around a narrowed period and, divided by ten, as the tolerance for
// comparing times.
constexpr double kMs = 1.0 / 86400000;

// A host whose windows are scripted and whose boxes are recorded.
struct TScriptedHost {
    // The callbacks capture `this`, so they write into the object they were built in. Keep the
    // struct where it was constructed: a copy's callbacks would still record into the original and
    // read the original's settings.
    explicit TScriptedHost(db::IDeskConnection& db)
    {
        host.db = &db;
        host.info = [this](const std::string& text, const std::string& caption) {
            boxes.push_back(caption + ": " + text);
        };
        // The chooser's initial state is copied out before any row is set, so the test sees what
        // the module prepared and not what the script picked. A scripted cancel returns before
        // touching the rows. Otherwise OkClick's own answer is passed back, which lets the code
        // under test refuse a selection.
        host.runChooser = [this](TRelaysChooserLogic& chooser) {
            ++choosers;
            shownRelays = chooser.Relays();
            shownPeriod = chooser.PeriodText();
            shownStart = chooser.StartRow();
            shownEnd = chooser.EndRow();
            if (!chooserOk)
                return false;
            chooser.SetStartRow(chooseStart);
            chooser.SetEndRow(chooseEnd);
            return chooser.OkClick();
        };
    }
    TEvReportsHost host;
    std::vector<std::string> boxes;
    int choosers = 0;
    bool chooserOk = true;
    int chooseStart = 0;
    int chooseEnd = 0;
    std::vector<TChooserRelay> shownRelays;
    std::string shownPeriod;
    // Row 0 is a valid first row, so -1 marks a chooser that was never shown.
    int shownStart = -1;
    int shownEnd = -1;
};

TEST(ChooseRelays, NarrowsThePeriodToWholeShifts)
{
    TStationDb st;
    st.AddRelay({1, At(1, 8), At(1, 20), 8, 100});
    st.AddRelay({2, At(2, 8), At(2, 20), 200, 300});
    st.AddRelay({3, At(3, 8), At(3, 20), 400, 500});

    struct Case {
        const char* name;
        rtl::TDateTime begin, end;
        bool chooserOk;
        int start, finish;
        bool accepted;
        int choosers;
        rtl::TDateTime wantBegin, wantEnd;
        const char* box;
    };
    // The chooser runs only when the period holds more than one shift. Choosing rows 1 to 1 out of
    // three moves the period to shift 2 alone, 8:00 less one millisecond to 20:00 plus one. A
    // single shift is accepted with the period exactly as given, without those margins, and a
    // refused or cancelled choice also leaves both ends untouched.
    const std::vector<Case> cases = {
        {"no shift", At(5, 0), At(6, 0), true, 0, 0, false, 0, At(5, 0), At(6, 0),
         "Информация: В указанном периоде нет данных для формирования отчёта"},
        {"one shift, no chooser", At(2, 0), At(2, 23), true, 0, 0, true, 0, At(2, 0), At(2, 23), ""},
        {"several, the whole range", At(1, 0), At(3, 23), true, 0, 2, true, 1, At(1, 8) - kMs, At(3, 20) + kMs, ""},
        {"several, the middle one", At(1, 0), At(3, 23), true, 1, 1, true, 1, At(2, 8) - kMs, At(2, 20) + kMs, ""},
        {"chooser cancelled", At(1, 0), At(3, 23), false, 0, 2, false, 1, At(1, 0), At(3, 23), ""},
        {"start after end refused", At(1, 0), At(3, 23), true, 2, 0, false, 1, At(1, 0), At(3, 23), ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TScriptedHost h(st.Db());
        h.chooserOk = k.chooserOk;
        h.chooseStart = k.start;
        h.chooseEnd = k.finish;
        TevReports reports(h.host);
        TEvReportPeriod period;
        period.begin = k.begin;
        period.end = k.end;
        EXPECT_EQ(reports.ChooseRelays(period, "текст периода"), k.accepted);
        EXPECT_EQ(h.choosers, k.choosers);
        // The tolerance is a tenth of a millisecond: wide enough for rounding in the day
        // fractions, yet narrow enough that a missing one-millisecond margin fails.
        EXPECT_NEAR(period.begin.Value(), k.wantBegin.Value(), kMs / 10);
        EXPECT_NEAR(period.end.Value(), k.wantEnd.Value(), kMs / 10);
        // An empty `box` text means that no message may appear. Comparing the whole list also
        // catches a second, unexpected message beside the right one.
        EXPECT_EQ(h.boxes, *k.box ? std::vector<std::string>{k.box} : std::vector<std::string>{});
        if (k.choosers > 0) {
            // The chooser lists the shifts of the period in order, the start
            // on the first, the end on the last, with the period's text.
            ASSERT_EQ(h.shownRelays.size(), 3u);
            EXPECT_EQ(h.shownRelays[1].relayId, 2);
            EXPECT_NEAR(h.shownRelays[1].startDateTime.Value(), At(2, 8).Value(), kMs / 10);
            EXPECT_NEAR(h.shownRelays[1].endDateTime.Value(), At(2, 20).Value(), kMs / 10);
            EXPECT_EQ(h.shownStart, 0);
            EXPECT_EQ(h.shownEnd, 2);
            EXPECT_EQ(h.shownPeriod, "текст периода");
        }
    }
}

// A collector that counts the shifts it replayed; it can be slowed down so
// that a cancel finds it running.
class TCountingCollector : public TAbstractCollector {
public:
    explicit TCountingCollector(rtl::TStream& stream) : TAbstractCollector(nullptr, kJournalStreamVersion, stream) {}
    // Both counters are raised while the collector replays on its own thread and are read by the
    // test's thread, hence the atomics.
    std::atomic<int> shifts{0};
    std::atomic<int> ends{0};
    int delayMs = 0;

protected:
    // A shift is counted by its record of type 18, while the delay applies to each record whatever
    // its type. With `delayMs` at 5, a shift of two records therefore takes at least 10 ms.
    void ProcessRecord(data::TDataRec& rec) override
    {
        if (rec.RecType() == 18)
            ++shifts;
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }
    void BeginCollect() override {}
    void EndCollect() override { ++ends; }
    void ReportProgress() override
    {
        PostToWindow("Обработано смен / событий: " + std::to_string(shifts) + " / " + std::to_string(EventCount()),
                     kCollectorProgress);
    }
};

struct TWaitScript {
    enum Action { WaitForEnd, CancelAtOnce, CancelAfterError };
    Action action = WaitForEnd;
    // What the window showed when it ended.
    std::string caption, detail, secondLine, title;
    bool busy = true;
    int ends = 0;
};

// The wait window's modal loop, as the widget runs it: notices are taken on
// this thread until the window ends.
bool RunWaitScript(TWaitFormLogic& wait, TWaitScript& script)
{
    bool ended = false;
    wait.onEnd = [&] {
        ended = true;
        ++script.ends;
    };
    script.title = wait.Title();
    script.secondLine = wait.SecondLine();
    // Cancelling at once skips the dispatcher loop, so notices already posted by the collector
    // stay queued when this function returns. The cancel test drains them at its end.
    if (script.action == TWaitScript::CancelAtOnce) {
        wait.CancelClick();
    } else {
        // Waiting through the dispatcher is what delivers the collector's posted notices to the
        // window. An error does not end the window by itself, so that script watches for the
        // caption to change from its waiting text instead.
        rtl::CurrentUiDispatcher().WaitUntil(
            [&] { return ended || (script.action == TWaitScript::CancelAfterError && wait.Caption() != kWaitCaption); },
            10000);
        // This serves two paths: the error state, which stays open until someone cancels, and a
        // wait that ran out of time. In the second case the result is not Ok, so the "finished"
        // row fails instead of hanging.
        if (!ended)
            wait.CancelClick();
    }
    script.caption = wait.Caption();
    script.detail = wait.Detail();
    script.busy = wait.Busy();
    // The second line is read again because the error state clears it: the "no data" row passes a
    // text in and expects an empty one here.
    if (script.action != TWaitScript::CancelAtOnce)
        script.secondLine = wait.SecondLine();
    return wait.Result() == TWaitResult::Ok;
}

TEST(RunCollector, ShowsTheCollectorAndTellsWhetherItsDataAreThere)
{
    rtl::testing::ScopedDispatcher dispatcher;
    TStationDb st;
    TJournalBuilder journal;
    std::vector<TEvRelayRow> relays;
    for (int day = 1; day <= 3; ++day)
        relays.push_back(journal.Shift(day, At(day, 8), At(day, 20)));

    struct Case {
        const char* name;
        TWaitScript::Action action;
        bool withRelays;
        bool ok;
        const char* caption;
        const char* detail;
        const char* secondLine;
    };
    const std::vector<Case> cases = {
        {"finished", TWaitScript::WaitForEnd, true, true, "Подождите...", "Данные подготовлены!",
         "Обрабатываются события..."},
        {"no data: error state until cancelled", TWaitScript::CancelAfterError, false, false, "Ошибка выполнения",
         "Нет данных для построения отчёта", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TScriptedHost h(st.Db());
        TWaitScript script;
        script.action = k.action;
        h.host.runWait = [&](TWaitFormLogic& wait) { return RunWaitScript(wait, script); };
        TevReports reports(h.host);
        TCountingCollector collector(journal.Stream());
        // Leaving out the shift list is all it takes to reach the error state, although the
        // journal stream itself holds three shifts.
        if (k.withRelays)
            collector.SetRelays(relays);
        EXPECT_EQ(reports.RunCollector(collector, "Отчет за <b>период</b>", "Обрабатываются события..."), k.ok);
        EXPECT_EQ(script.title, "Отчет за <b>период</b>");
        EXPECT_EQ(script.caption, k.caption);
        EXPECT_EQ(script.detail, k.detail);
        EXPECT_EQ(script.secondLine, k.secondLine);
        // On success the window ends still marked busy, while the error state has already cleared
        // the mark. One expectation therefore covers both rows.
        EXPECT_EQ(script.busy, k.ok);
        EXPECT_EQ(script.ends, 1);
    }
}

TEST(RunCollector, CancelStopsTheReplayBeforeItReturns)
{
    rtl::testing::ScopedDispatcher dispatcher;
    TStationDb st;
    TJournalBuilder journal;
    std::vector<TEvRelayRow> relays;
    for (int day = 1; day <= 20; ++day)
        relays.push_back(journal.Shift(day, At(day, 8), At(day, 20)));
    TScriptedHost h(st.Db());
    TWaitScript script;
    script.action = TWaitScript::CancelAtOnce;
    h.host.runWait = [&](TWaitFormLogic& wait) {
        // Let the replay get going first.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return RunWaitScript(wait, script);
    };
    TevReports reports(h.host);
    TCountingCollector collector(journal.Stream());
    // Twenty shifts of two records at 5 ms each need at least 200 ms, while the cancel comes after
    // about 30 ms. Lowering the delay or the number of shifts narrows that margin and could let
    // the replay finish first.
    collector.delayMs = 5;
    collector.SetRelays(relays);
    EXPECT_FALSE(reports.RunCollector(collector, "Отчет", "Обрабатываются события..."));
    // The thread has ended: nothing moves any more, and the replay stopped
    // between two shifts, well before the last.
    const int shifts = collector.shifts;
    // The end step runs exactly once even for a cancelled replay, so a collector can rely on it
    // for its closing work.
    EXPECT_EQ(collector.ends, 1);
    EXPECT_TRUE(collector.Terminated());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(collector.shifts, shifts);
    EXPECT_LT(shifts, 20);
    // Two events for each counted shift means that no shift was left half replayed.
    EXPECT_EQ(collector.EventCount(), shifts * 2);
    // What the collector posted after the window was gone is dropped with it.
    rtl::CurrentUiDispatcher().ProcessPending();
}

TEST(RunCollector, WithoutAWindowThereIsNoReport)
{
    rtl::testing::ScopedDispatcher dispatcher;
    TStationDb st;
    TJournalBuilder journal;
    TScriptedHost h(st.Db());
    TevReports reports(h.host);
    TCountingCollector collector(journal.Stream());
    collector.SetRelays({journal.Shift(1, At(1, 8), At(1, 20))});
    // `runWait` was never set on this host. RunCollector then answers false, and the collector
    // must still be found terminated although it had a shift to replay.
    EXPECT_FALSE(reports.RunCollector(collector, "Отчет", ""));
    EXPECT_TRUE(collector.Terminated());
}

TEST(ReportVariables, StationOrganisationPeriodAndDateFormat)
{
    TStationDb st;
    st.SetNames("АЗС №7", "ООО Ромашка");
    TScriptedHost h(st.Db());
    TevReports reports(h.host);
    const report::TReportTemplate tmpl = report::ReadTemplateXml(R"(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="Vars" title="Vars">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="100">
    <text left="0" top="0" width="1900" height="80" text="[rudName]|[orgName]|[reportPeriod]|[DateTimeFormat]"/>
  </band>
</nr-report>
)")
                                             .tmpl;
    report::TReportDataSources sources;
    report::TReportEngine engine(tmpl, sources);
    // Only the period text is passed in. The station and organisation names come from the database
    // behind the host, and the date format is supplied by the module itself as "ddddd t".
    reports.SetReportVariables(engine, "01.12.2026 8:00 - 02.12.2026 20:00");
    const auto prepared = engine.Prepare();
    const std::vector<std::string> texts = prepared->PageTexts(0);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "АЗС №7|ООО Ромашка|01.12.2026 8:00 - 02.12.2026 20:00|ddddd t");
}

TEST(TemplateFiles, TheNameInEveryFolderInOrder)
{
    TStationDb st;
    TScriptedHost h(st.Db());
    {
        TevReports reports(h.host);
        EXPECT_TRUE(reports.TemplateFiles("ReportTemplates\\CMList").empty());
    }
    // The list covers the joining rules: a separator is added only where the folder lacks one, the
    // empty folder is skipped, backslashes in the name become slashes, and the .frf extension is
    // appended. The folders' order is kept.
    h.host.templateFolders = [] { return std::vector<std::string>{"/st/inbox/", "/opt/prog", "", "/st/data/"}; };
    TevReports reports(h.host);
    EXPECT_EQ(reports.TemplateFiles("ReportTemplates\\CMList"),
              (std::vector<std::string>{"/st/inbox/ReportTemplates/CMList.frf", "/opt/prog/ReportTemplates/CMList.frf",
                                        "/st/data/ReportTemplates/CMList.frf"}));
}

TEST(EvReportsModule, OneModuleForTheProgram)
{
    TStationDb st;
    TScriptedHost h(st.Db());
    EXPECT_EQ(GetEvReports(), nullptr);
    {
        // The inner scope ends the module's life before the last check, while the host and the
        // database outlive it. Without the reset on destruction the program would keep a pointer
        // to a dead object.
        TevReports reports(h.host);
        SetEvReports(&reports);
        EXPECT_EQ(GetEvReports(), &reports);
        EXPECT_EQ(GetEvReports()->Host().db, &st.Db());
    }
    // A module that goes takes the program's reference with it.
    EXPECT_EQ(GetEvReports(), nullptr);
}

}  // namespace
}  // namespace station::ev
