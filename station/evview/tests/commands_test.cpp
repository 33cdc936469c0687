// The main menu's journal report commands over a scripted host: the index
// loaded first, the period asked (not for the analysis), the report run over
// the journal, one command at a time.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "station/evview/ev_commands.h"
#include "station/evview/ev_windows.h"
#include "station/evview/tests/journal_fixture.h"

namespace station::ev {
namespace {

using testing::At;
using testing::TJournalBuilder;
using testing::TStationDb;

// The size is copied out instead of keeping the stream pointer, so checks made after the command
// has returned do not depend on the stream still being there.
struct TRun {
    TEvReportCommand command;
    rtl::TDateTime begin, end;
    std::string text;
    std::int64_t streamSize;
};

// The host callbacks capture this, so a bed has to stay where it was built: in a copy they would
// still write to the old object. A test steers it through periodOk and onRun, then reads asked,
// boxes and runs.
struct TCommandBed {
    explicit TCommandBed(const std::string& name, bool withJournal)
        : folder(os::testing::FreshTestFolder("evcommands_" + name))
    {
        first = journal.Shift(1, At(1, 8), At(1, 20));
        journal.Shift(2, At(2, 8), At(2, 20));
        if (withJournal)
            std::ofstream(folder + "/events.rud", std::ios::binary) << journal.Stream().Data();
        host.journal = [this] {
            TEvJournalSettings s;
            s.db = &st.Db();
            s.journalPath = folder + "/events.rud";
            s.statePath = folder + "/evstat.dat";
            s.mainComputer = true;
            return s;
        };
        // The call is counted before the cancel branch, so a cancelled dialog still gives asked ==
        // 1. The journal must already be marked as in use here, while the dialog is open.
        host.askPeriod = [this](rtl::TDateTime& b, rtl::TDateTime& e, std::string& text) {
            ++asked;
            EXPECT_TRUE(EvJournalInUse());
            if (!periodOk)
                return false;
            b = At(1, 0);
            e = At(2, 23);
            text = "01.12.2026 - 02.12.2026";
            return true;
        };
        host.error = [this](const std::string& text, const std::string& caption) {
            boxes.push_back(caption + ": " + text);
        };
        // ASSERT_NE leaves only this lambda, not the test; the run then goes unrecorded and the
        // count checks fail as well. Recording comes before onRun, so a run whose onRun throws is
        // still counted.
        host.run = [this](TEvReportCommand c, const TEvReportPeriod& p, const std::string& text) {
            // The index is loaded and the journal open while the report runs.
            EXPECT_EQ(SelectRelays(st.Db(), At(1, 0), At(3, 0)).size(), 2u);
            ASSERT_NE(p.stream, nullptr);
            EXPECT_EQ(p.version, kJournalStreamVersion);
            runs.push_back({c, p.begin, p.end, text, p.stream->Size()});
            if (onRun)
                onRun();
        };
    }

    std::string folder;
    TStationDb st;
    TJournalBuilder journal;
    TEvRelayRow first;
    TEvCommandHost host;
    bool periodOk = true;
    int asked = 0;
    std::vector<std::string> boxes;
    std::vector<TRun> runs;
    std::function<void()> onRun;
};

TEST(EvReportCommands, LoadTheIndexAskThePeriodAndRunTheReport)
{
    // A missing journal is noticed before the period is asked, hence asked is 0 in those cases
    // although periodOk is true. An empty box means that no message may appear.
    struct Case {
        const char* name;
        TEvReportCommand command;
        bool journal;
        bool periodOk;
        int asked;
        bool ran;
        bool withPeriod;
        const char* box;
    };
    const std::vector<Case> cases = {
        {"shift report", TEvReportCommand::RelaysReport, true, true, 1, true, true, ""},
        {"cumulative list", TEvReportCommand::CumulativeList, true, true, 1, true, true, ""},
        {"inventory act", TEvReportCommand::InventoryAct, true, true, 1, true, true, ""},
        {"analysis asks its own period", TEvReportCommand::AnalyseEvents, true, true, 0, true, false, ""},
        {"period dialog cancelled", TEvReportCommand::CumulativeList, true, false, 1, false, false, ""},
        {"no journal: silent", TEvReportCommand::RelaysReport, false, true, 0, false, false, ""},
        {"no journal: silent act", TEvReportCommand::InventoryAct, false, true, 0, false, false, ""},
        {"no journal: the analysis says so", TEvReportCommand::AnalyseEvents, false, true, 0, false, false,
         "Ошибка: Не найден файл событий"},
    };
    // Gives the cases the folders case0, case1 and so on, so that a case without a journal does
    // not find the events.rud of an earlier one.
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TCommandBed bed("case" + std::to_string(n++), k.journal);
        bed.periodOk = k.periodOk;
        RunEvReportCommand(k.command, bed.host);
        EXPECT_EQ(bed.asked, k.asked);
        EXPECT_EQ(bed.boxes, *k.box ? std::vector<std::string>{k.box} : std::vector<std::string>{});
        ASSERT_EQ(bed.runs.size(), k.ran ? 1u : 0u);
        EXPECT_FALSE(EvJournalInUse());
        if (!k.ran)
            continue;
        const TRun& r = bed.runs[0];
        EXPECT_EQ(r.command, k.command);
        EXPECT_EQ(r.streamSize, bed.journal.Size());
        if (k.withPeriod) {
            EXPECT_EQ(r.begin, At(1, 0));
            EXPECT_EQ(r.end, At(2, 23));
            EXPECT_EQ(r.text, "01.12.2026 - 02.12.2026");
        } else {
            EXPECT_EQ(r.text, "");
        }
    }
}

TEST(EvReportCommands, OneCommandAtATimeAndTheJournalLetGoAfterAFailure)
{
    TCommandBed bed("nested", true);
    // If the nested command were accepted it would reach host.run and then onRun again, without
    // end. Its refusal is what lets the first command finish with a single run.
    bed.onRun = [&] {
        // A second command while the first holds the journal: nothing.
        RunEvReportCommand(TEvReportCommand::AnalyseEvents, bed.host);
    };
    RunEvReportCommand(TEvReportCommand::RelaysReport, bed.host);
    EXPECT_EQ(bed.runs.size(), 1u);
    EXPECT_FALSE(EvJournalInUse());

    bed.onRun = [] { throw rtl::Exception("Ошибка шаблона"); };
    EXPECT_THROW(RunEvReportCommand(TEvReportCommand::InventoryAct, bed.host), rtl::Exception);
    EXPECT_FALSE(EvJournalInUse());
    bed.onRun = nullptr;
    RunEvReportCommand(TEvReportCommand::InventoryAct, bed.host);
    // One run from the first command, one recorded before the template error was thrown, and one
    // after onRun was cleared.
    EXPECT_EQ(bed.runs.size(), 3u);
}

TEST(EvReportCommands, ThePeriodPrompterIsAskedWhenTheHostHasNoDialogOfItsOwn)
{
    TCommandBed bed("prompter", true);
    bed.host.askPeriod = nullptr;
    TPeriodPrompter& prompter = PeriodPrompter();
    std::vector<bool> withTime;
    prompter.runDialog = [&](TPeriodPrompter& p, const std::string&) {
        withTime.push_back(p.WithTime());
        return p.Accept(At(1, 0), At(2, 0), false);
    };
    RunEvReportCommand(TEvReportCommand::CumulativeList, bed.host);
    // The prompter is reached through a reference and is not owned by this test, while the lambda
    // refers to the local withTime. It is dropped before the ASSERT below can leave the test
    // early.
    prompter.runDialog = nullptr;
    EXPECT_EQ(withTime, std::vector<bool>{false});
    ASSERT_EQ(bed.runs.size(), 1u);
    EXPECT_EQ(bed.runs[0].begin, At(1, 0));
    // A period without times includes its whole last day: midnight of the 2nd plus one day less a
    // millisecond (a day has 86400000), that is 23:59:59.999. The tolerance of 1e-10 day is about
    // 9 microseconds, well below that millisecond.
    EXPECT_NEAR(bed.runs[0].end.Value(), At(2, 0).Value() + 1 - 1.0 / 86400000, 1e-10);
    EXPECT_EQ(bed.runs[0].text, "01.12.2026 - 02.12.2026");
}

}  // namespace
}  // namespace station::ev
