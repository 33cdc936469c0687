// The logic of the wait window, the shift chooser, the indexing progress
// window and the period prompter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/tests/scoped_dispatcher.h"
#include "station/evview/ev_windows.h"
#include "station/evview/tests/journal_fixture.h"

namespace station::ev {
namespace {

using testing::At;

// A collector that posts what the test tells it to.
class TPostingCollector : public TAbstractCollector {
public:
    // The using-declaration below opens PostToWindow to the tests. With the four overrides empty,
    // notices come from a test's own call or, once the thread is resumed, from the base class.
    explicit TPostingCollector(rtl::TStream& stream) : TAbstractCollector(nullptr, kJournalStreamVersion, stream) {}
    using TAbstractCollector::PostToWindow;

protected:
    void ProcessRecord(data::TDataRec&) override {}
    void BeginCollect() override {}
    void EndCollect() override {}
    void ReportProgress() override {}
};

TEST(WaitForm, NoticesReachTheWindowOnTheMainThread)
{
    struct Case {
        int code;
        const char* caption;
        const char* detail;
        const char* secondLine;
        bool busy;
        TWaitResult result;
    };
    // Code 0 is progress, 1 is completion and gives Ok, -1 is failure, which changes the caption,
    // clears the second line and stops the busy state. Code 2 is unknown, and its text must not
    // appear.
    const std::vector<Case> cases = {
        {0, "Подождите...", "Обработано событий: 5", "Обрабатываются события...", true, TWaitResult::None},
        {1, "Подождите...", "Данные подготовлены!", "Обрабатываются события...", true, TWaitResult::Ok},
        {-1, "Ошибка выполнения", "Сбой", "", false, TWaitResult::None},
        {2, "Подождите...", "", "Обрабатываются события...", true, TWaitResult::None},
    };
    // Holds the queue of posted notices. They are delivered only when ProcessPending is called,
    // which lets a test look at the window before and after.
    rtl::testing::ScopedDispatcher dispatcher;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        testing::TJournalBuilder journal;
        TPostingCollector collector(journal.Stream());
        TWaitFormLogic wait;
        int ends = 0, changes = 0;
        wait.onEnd = [&] { ++ends; };
        wait.onChanged = [&] { ++changes; };
        EXPECT_EQ(wait.Caption(), "Подождите...");
        EXPECT_TRUE(wait.UnmanagedModeAware());
        wait.SetCollector(collector, "Отчет за <b>период</b>", "Обрабатываются события...");
        EXPECT_EQ(wait.Title(), "Отчет за <b>период</b>");
        EXPECT_EQ(wait.Collector(), &collector);
        // Code 2 is sent "Сбой" as well, so the empty detail expected for it shows that the notice
        // was ignored and not that it had no text.
        const std::string text = k.code == 0 ? "Обработано событий: 5" : k.code == 1 ? "Данные подготовлены!" : "Сбой";
        collector.PostToWindow(text, k.code);
        // Posted, not called.
        EXPECT_EQ(wait.Detail(), "");
        rtl::CurrentUiDispatcher().ProcessPending();
        EXPECT_EQ(wait.Caption(), k.caption);
        EXPECT_EQ(wait.Detail(), k.detail);
        EXPECT_EQ(wait.SecondLine(), k.secondLine);
        EXPECT_EQ(wait.Busy(), k.busy);
        EXPECT_EQ(wait.Result(), k.result);
        // Only completion ends the window by itself. After an error the result stays None, so the
        // message can be read.
        EXPECT_EQ(ends, k.result == TWaitResult::Ok ? 1 : 0);
        // Only a lower bound, as the number of change signals is not part of what is tested.
        EXPECT_GE(changes, 1);
    }
}

TEST(WaitForm, CancelEndsTheWindowAndClosingWaitsForTheCollector)
{
    rtl::testing::ScopedDispatcher dispatcher;
    testing::TJournalBuilder journal;
    TPostingCollector collector(journal.Stream());
    // Declared outside the block because the window's callback writes to it by reference.
    std::vector<bool> cursor;
    {
        TWaitFormLogic wait;
        int ends = 0;
        wait.onEnd = [&] { ++ends; };
        wait.onWaitCursor = [&](bool on) { cursor.push_back(on); };
        wait.SetCollector(collector, "Отчет", "");
        // Starts the collector's thread. The journal has no records, so the thread's own closing
        // notice is the no-data text checked further down.
        collector.Resume();
        wait.CancelClick();
        EXPECT_EQ(wait.Result(), TWaitResult::Cancel);
        EXPECT_EQ(ends, 1);
        // Closing asks the collector to stop and waits for it, so that the thread can't outlast
        // the window it reports to. The wait cursor is on for just that time.
        wait.FormClose();
        EXPECT_TRUE(collector.Terminated());
        // A second close (the window's own after the operation's) waits no more.
        wait.FormClose();
        // Two closes but one on/off pair: the second finds nothing left to wait for.
        EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
        // The notice the thread queued before it ended still shows; one
        // posted after the close goes nowhere; the result stays Cancel.
        collector.PostToWindow("поздно", kCollectorDone);
        rtl::CurrentUiDispatcher().ProcessPending();
        // The late delivery of the thread's notice changes the detail only; a result once set by
        // Cancel is not overwritten.
        EXPECT_EQ(wait.Result(), TWaitResult::Cancel);
        EXPECT_EQ(wait.Detail(), "Нет данных для построения отчёта");
    }
    // Queued for a window that is gone: dropped.
    rtl::CurrentUiDispatcher().ProcessPending();
}

TEST(WaitForm, NoticeQueuedForAWindowThatIsGoneIsDropped)
{
    rtl::testing::ScopedDispatcher dispatcher;
    testing::TJournalBuilder journal;
    TPostingCollector collector(journal.Stream());
    // On the heap so that the test can destroy the window while a notice for it is still in the
    // queue.
    auto wait = std::make_unique<TWaitFormLogic>();
    bool reached = false;
    wait->onChanged = [&] { reached = true; };
    wait->SetCollector(collector, "Отчет", "");
    // Cleared after SetCollector, which may signal a change of its own; from here on only the
    // queued notice could set it.
    reached = false;
    collector.PostToWindow("Данные подготовлены!", kCollectorDone);
    // The order matters: post, destroy, then deliver. Delivery must notice that the window is gone
    // and not call into it.
    wait.reset();
    rtl::CurrentUiDispatcher().ProcessPending();
    EXPECT_FALSE(reached);
}

TEST(RelaysChooser, StartAndEndShiftChecked)
{
    const std::vector<TChooserRelay> relays = {
        {1, At(1, 8), At(1, 20)}, {2, At(2, 8), At(2, 20)}, {3, At(3, 8), At(3, 20)}};
    struct Case {
        int start, end;
        bool ok;
    };
    // Rows count from 0, and the same row for start and end is a valid choice of one shift. The
    // two refused pairs have the start below the end.
    for (const Case& k : std::vector<Case>{{0, 2, true}, {1, 1, true}, {0, 0, true}, {2, 0, false}, {2, 1, false}}) {
        SCOPED_TRACE(std::to_string(k.start) + "-" + std::to_string(k.end));
        TRelaysChooserLogic chooser;
        std::vector<std::string> errors;
        chooser.onError = [&](const std::string& text, const std::string& caption) {
            errors.push_back(caption + ": " + text);
        };
        chooser.CreateWithRelays("01.12.2026 - 03.12.2026", relays);
        EXPECT_EQ(chooser.PeriodText(), "01.12.2026 - 03.12.2026");
        // The chooser opens with the whole list selected, first row to last, before anything is
        // set.
        EXPECT_EQ(chooser.StartRow(), 0);
        EXPECT_EQ(chooser.EndRow(), 2);
        chooser.SetStartRow(k.start);
        chooser.SetEndRow(k.end);
        // The order of the rows is checked here and not in the setters, so the two can be changed
        // one after the other.
        EXPECT_EQ(chooser.OkClick(), k.ok);
        EXPECT_EQ(errors, k.ok ? std::vector<std::string>{}
                               : std::vector<std::string>{"Ошибка: Начальная смена должна быть не позже конечной"});
        if (k.ok) {
            // Row 0 holds shift 1, so the shift number is the row plus one.
            EXPECT_EQ(chooser.Start().relayId, k.start + 1);
        }
    }
    // Rows outside the list are not taken.
    TRelaysChooserLogic chooser;
    chooser.CreateWithRelays("", relays);
    // Neither 7 nor -1 is a row of the three, and each leaves the former choice in place instead
    // of being moved to the nearest row.
    chooser.SetStartRow(7);
    chooser.SetEndRow(-1);
    EXPECT_EQ(chooser.StartRow(), 0);
    EXPECT_EQ(chooser.EndRow(), 2);
}

TEST(ProgressForm, ShowUpdatePositionClose)
{
    TProgressFormLogic progress;
    int turns = 0, changes = 0, closes = 0;
    // Counts how often the window lets the message queue run; this and onChanged are expected to
    // go together.
    progress.processQueue = [&] { ++turns; };
    progress.onChanged = [&] { ++changes; };
    progress.onClose = [&] { ++closes; };
    EXPECT_FALSE(progress.Visible());
    EXPECT_EQ(progress.Caption(), "Индексирование событий...");
    progress.Show("", 400, 0);
    EXPECT_TRUE(progress.Visible());
    EXPECT_EQ(progress.Caption(), "Индексирование событий...") << "an empty caption keeps the old one";
    progress.Update("Индексация новых событий...", 500, 10);
    EXPECT_EQ(progress.Caption(), "Индексация новых событий...");
    EXPECT_EQ(progress.Maximum(), 500);
    progress.SetPosition(250);
    EXPECT_EQ(progress.Position(), 250);
    // One turn each for Show, Update and the first SetPosition: 10 of 500 is 2 percent and 250 is
    // 50, so that step had to be shown.
    EXPECT_EQ(turns, 3);
    EXPECT_EQ(changes, 3);
    // Within the same percent the window is left alone.
    progress.SetPosition(252);
    // The position is stored even when nothing is redrawn: 252 of 500 is 50.4 percent, still 50 in
    // whole percents.
    EXPECT_EQ(progress.Position(), 252);
    EXPECT_EQ(turns, 3);
    EXPECT_EQ(changes, 3);
    progress.Close();
    // Closing a window already closed does nothing, so onClose is called once.
    progress.Close();
    EXPECT_FALSE(progress.Visible());
    EXPECT_EQ(closes, 1);
}

TEST(PeriodPrompter, ChosenPeriodWithAndWithoutTime)
{
    struct Case {
        const char* name;
        bool withTime;
        rtl::TDateTime begin, end;
        bool ok;
        rtl::TDateTime wantBegin, wantEnd;
        const char* text;
    };
    // A day less one millisecond, as a fraction of a day. Added to midnight it gives 23:59:59.999,
    // the end of a period chosen by dates.
    const double lastMs = 1.0 - 1.0 / 86400000;
    // Without time the hours given are dropped: the 1st at 10:00 becomes its midnight, and the 3rd
    // at 9:00 the end of that day. In the refused case the wanted values are fillers that are
    // never compared.
    const std::vector<Case> cases = {
        {"dates: whole days", false, At(1, 10), At(3, 9), true, At(1, 0), At(3, 0) + lastMs, "01.12.2026 - 03.12.2026"},
        {"with time: as given", true, At(1, 10), At(3, 9), true, At(1, 10), At(3, 9),
         "01.12.2026 10:00 - 03.12.2026 9:00"},
        {"one day", false, At(2, 0), At(2, 0), true, At(2, 0), At(2, 0) + lastMs, "02.12.2026 - 02.12.2026"},
        {"begin after end", true, At(3, 10), At(3, 9), false, At(1, 0), At(1, 0), ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TPeriodPrompter prompter;
        int announced = 0;
        std::string askedCaption;
        prompter.onPeriodChanged = [&] { ++announced; };
        // Plays the user: it passes the case's times to Accept, and Accept's verdict becomes the
        // result of Execute.
        prompter.runDialog = [&](TPeriodPrompter& p, const std::string& caption) {
            askedCaption = caption;
            EXPECT_EQ(p.WithTime(), k.withTime);
            return p.Accept(k.begin, k.end, p.WithTime());
        };
        EXPECT_EQ(prompter.Execute("Период отчёта", true, k.withTime), k.ok);
        EXPECT_EQ(askedCaption, "Период отчёта");
        // The change is announced only for an accepted period, so listeners aren't woken by a
        // refused one.
        EXPECT_EQ(announced, k.ok ? 1 : 0);
        if (k.ok) {
            // 1e-10 of a day is less than a hundredth of a millisecond, fine enough to tell the
            // last millisecond from the next midnight.
            EXPECT_NEAR(prompter.Begin().Value(), k.wantBegin.Value(), 1e-10);
            EXPECT_NEAR(prompter.End().Value(), k.wantEnd.Value(), 1e-10);
            EXPECT_EQ(prompter.PeriodStr(), k.text);
        }
    }
    // Without a dialog nothing is chosen; without notify nothing announced.
    TPeriodPrompter prompter;
    // No runDialog is set on this prompter, and Execute returns false instead of failing.
    EXPECT_FALSE(prompter.Execute("", true, false));
    int announced = 0;
    prompter.onPeriodChanged = [&] { ++announced; };
    prompter.runDialog = [](TPeriodPrompter& p, const std::string&) { return p.Accept(At(1, 0), At(2, 0), false); };
    // The second argument is the notify flag: the period is accepted, yet onPeriodChanged, though
    // set, is not called.
    EXPECT_TRUE(prompter.Execute("", false, false));
    EXPECT_EQ(announced, 0);
}

}  // namespace
}  // namespace station::ev
