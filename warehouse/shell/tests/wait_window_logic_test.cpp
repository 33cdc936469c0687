/*
 * Drives the wait window's logic without a real window. A worker thread posts notices through a
 * handle, they wait in the headless dispatcher, and ProcessPending runs them on the test's thread,
 * where the logic updates its own state and calls the view. Asking whether the user cancelled
 * takes another path and is answered at once, without the queue. Some tests skip the queue and
 * call the logic's notice methods directly. A handle may outlive its window, and the tests hold it
 * to that.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/headless_dispatcher.h"
#include "warehouse/shell/wait_window_logic.h"

namespace warehouse {
namespace {

// Records what the logic tells its window. The memo is rebuilt from the clear and add calls alone,
// so comparing it with logic.Memo() shows whether the real widget would stay in step. The closing
// results are kept as a list, so a second close would show up too.
struct View final : IWaitWindowView {
    void Changed() override { ++changes; }
    void MemoCleared() override { memo.clear(); }
    void MemoAdded(const std::string& line) override { memo.push_back(line); }
    void CloseWith(int result) override { closed.push_back(result); }
    int changes = 0;
    std::vector<std::string> memo;
    std::vector<int> closed;
};

struct WaitWindow : ::testing::Test {
    WaitWindow() { logic.SetView(&view); }
    // Declared before the logic, which keeps its address: members are built in this order and
    // destroyed in reverse, so the dispatcher outlives the logic.
    rtl::HeadlessDispatcher dispatcher;
    TWaitWindowLogic logic{&dispatcher};
    View view;
};

TEST_F(WaitWindow, TextNoticesFromAWorkerByKind)
{
    logic.Attach("<b>Обработка документов</b>", "Остатки", [] {});
    const TWaitWindowHandle handle = logic.Handle();
    // The worker is joined before anything is pumped, so all five posts are waiting when
    // ProcessPending runs and they are handled in the order they were posted.
    std::thread worker([handle] {
        PostNotify(handle, "Документ 1", kWaitTextDetail);
        PostNotify(handle, "Шаг 2", kWaitTextInfo2);
        PostNotify(handle, "не то", 7);
        PostNotify(handle, "Нет связи\r\nс базой", kWaitTextError);
        PostNotify(handle, "Готово", kWaitTextFinished);
    });
    worker.join();
    EXPECT_TRUE(view.closed.empty()) << "nothing is handled before the main thread runs the posts";
    dispatcher.ProcessPending();
    // Five notices give five lines, but not one each: kind 7 adds none, and the error text is
    // split at its line break into two.
    EXPECT_EQ(logic.Memo(), (std::vector<std::string>{"Документ 1", "Шаг 2", "Нет связи", "с базой", "Готово"}))
        << "kind 7 is not a text notice";
    EXPECT_EQ(view.memo, logic.Memo());
    EXPECT_EQ(logic.Info1(), "<b>Обработка документов</b>");
    EXPECT_EQ(logic.Info2(), "") << "the error cleared the second line that kind 2 had set";
    EXPECT_EQ(logic.Caption(), kWaitErrorCaption);
    EXPECT_TRUE(logic.Failed());
    EXPECT_FALSE(logic.BusyCursor());
    EXPECT_EQ(view.closed, (std::vector<int>{kWaitResultOk})) << "finished without cancel: OK";
}

TEST_F(WaitWindow, KindStepsOneByOne)
{
    struct Case {
        const char* name;
        int kind;
        std::string info2;
        std::string caption;
        bool failed;
        bool closed;
    };
    const Case cases[] = {
        {"0: a detail line only", kWaitTextDetail, kWaitInfo2Designed, kWaitCaption, false, false},
        {"2: the second line too", kWaitTextInfo2, "текст", kWaitCaption, false, false},
        {"-1: the error", kWaitTextError, "", kWaitErrorCaption, true, false},
        {"1: finished", kWaitTextFinished, kWaitInfo2Designed, kWaitCaption, false, true},
    };
    // Each case gets a fresh logic and view, because an error or a finish would otherwise carry
    // over into the next one.
    for (const Case& c : cases) {
        TWaitWindowLogic w(&dispatcher);
        View v;
        w.SetView(&v);
        // The flag tells a maximum from a position: the bar stands at 6 of 10 before the text
        // notice. An error puts the position back to 0, and the other kinds leave it at 6.
        w.ProgressNotice(10, true);
        w.ProgressNotice(6, false);
        w.TextNotice(c.kind, "текст");
        EXPECT_EQ(w.Info2(), c.info2) << c.name;
        EXPECT_EQ(w.Caption(), c.caption) << c.name;
        EXPECT_EQ(w.Failed(), c.failed) << c.name;
        EXPECT_EQ(w.Progress().position, c.failed ? 0 : 6) << c.name;
        EXPECT_EQ(v.closed.size(), c.closed ? 1u : 0u) << c.name;
        EXPECT_EQ(w.Memo(), std::vector<std::string>{"текст"}) << c.name;
    }
}

TEST_F(WaitWindow, CancelIsAnsweredToTheWorkerAndEndsWithCancel)
{
    bool ran = false;
    logic.Attach("Отчет", "", [&] { ran = true; });
    const TWaitWindowHandle handle = logic.Handle();
    logic.Activated();
    // A second activation must not start the job again while the window is open.
    logic.Activated();
    EXPECT_TRUE(ran);
    // Both start at the opposite of the expected answer, so a call that never stored its result
    // would fail the checks below.
    bool before = true, after = false;
    // The main thread is blocked in join and pumps nothing, so the answer has to come without the
    // dispatcher. If it were queued to the main thread, this line would hang.
    std::thread([&] { before = SendNotifyTerminated(handle); }).join();
    logic.CancelPressed();
    EXPECT_TRUE(view.closed.empty()) << "with a job the window waits for it to finish";
    std::thread([&] {
        after = SendNotifyTerminated(handle);
        PostNotify(handle, "Прервано", kWaitTextFinished);
    }).join();
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
    dispatcher.ProcessPending();
    EXPECT_EQ(view.closed, (std::vector<int>{kWaitResultCancel}));
    EXPECT_EQ(logic.Result(), kWaitResultCancel);

    // The handle taken before this second Attach is still good for the new job, so the flag
    // belongs to the window and is reset for each job.
    logic.Attach("Отчет", "", [] {});
    EXPECT_FALSE(SendNotifyTerminated(handle)) << "Attach clears the cancel flag";
}

TEST_F(WaitWindow, TheJobRunsOnceAndCancelWithoutAJobCloses)
{
    int runs = 0;
    logic.Attach("a", "b", [&] { ++runs; });
    logic.Activated();
    logic.Activated();
    EXPECT_EQ(runs, 1) << "activated again when the user comes back: not run again";

    // Nothing was attached here, so there is no worker whose finish could close the window, and
    // the cancel has to close it directly.
    TWaitWindowLogic bare(&dispatcher);
    View v;
    bare.SetView(&v);
    bare.Activated();
    bare.CancelPressed();
    EXPECT_EQ(v.closed, (std::vector<int>{kWaitResultCancel}));
}

TEST_F(WaitWindow, ProgressRules)
{
    struct Step {
        const char* name;
        bool overall;
        int value;
        bool isMaximum;
        TWaitBar progress;
        TWaitBar overallBar;
    };
    // The rows build on each other: each starts from the state the row before it left, so
    // inserting or moving one changes what the later rows must expect. A bar reads as maximum,
    // position, shown. A position past the maximum is dropped, not cut down to it: 101 of 100
    // leaves 40, while 100 is taken.
    const Step steps[] = {
        {"designed", false, 0, false, {0, 0, true}, {0, 0, false}},
        {"maximum 100", false, 100, true, {100, 0, true}, {0, 0, false}},
        {"position 40", false, 40, false, {100, 40, true}, {0, 0, false}},
        {"position 101 exceeds: ignored", false, 101, false, {100, 40, true}, {0, 0, false}},
        {"position 100 is the maximum: taken", false, 100, false, {100, 100, true}, {0, 0, false}},
        {"maximum 0 while no overall bar: hidden", false, 0, true, {0, 0, false}, {0, 0, false}},
        {"overall maximum 5: shown", true, 5, true, {0, 0, false}, {5, 0, true}},
        {"overall position 3", true, 3, false, {0, 0, false}, {5, 3, true}},
        {"overall position 6 exceeds: ignored", true, 6, false, {0, 0, false}, {5, 3, true}},
        {"maximum -1 with the overall bar: shown empty", false, -1, true, {0, 0, true}, {5, 3, true}},
        {"maximum 50 again", false, 50, true, {50, 0, true}, {5, 3, true}},
        {"a negative position shows as 0", false, -7, false, {50, 0, true}, {5, 3, true}},
        {"overall maximum 0: hidden", true, 0, true, {50, 0, true}, {5, 3, false}},
    };
    for (const Step& s : steps) {
        // The first row, a position of 0, posts nothing and so checks the bars as they are before
        // any notice.
        if (s.value != 0 || s.isMaximum) {
            if (s.overall)
                PostOverallNotify(logic.Handle(), s.value, s.isMaximum);
            else
                PostNotify(logic.Handle(), s.value, s.isMaximum);
        }
        dispatcher.ProcessPending();
        EXPECT_EQ(logic.Progress(), s.progress) << s.name;
        EXPECT_EQ(logic.Overall(), s.overallBar) << s.name;
    }
}

TEST_F(WaitWindow, MemoIsClearedPastAThousandLines)
{
    for (int i = 0; i < 1000; ++i)
        logic.TextNotice(kWaitTextDetail, std::to_string(i));
    EXPECT_EQ(logic.Memo().size(), 1000u);
    logic.TextNotice(kWaitTextDetail, "1001");
    EXPECT_EQ(logic.Memo().size(), 1001u) << "1000 lines are not more than 1000";
    logic.TextNotice(kWaitTextDetail, "следующая");
    EXPECT_EQ(logic.Memo(), std::vector<std::string>{"следующая"});
    EXPECT_EQ(view.memo, logic.Memo()) << "the widget's memo follows";
}

TEST_F(WaitWindow, NoticesAfterTheWindowIsGoneAreDropped)
{
    TWaitWindowHandle handle;
    {
        TWaitWindowLogic gone(&dispatcher);
        // The notice is queued while the window still exists and is run only after the block has
        // destroyed it.
        handle = gone.Handle();
        PostNotify(handle, "поздно", kWaitTextFinished);
    }
    EXPECT_EQ(dispatcher.ProcessPending(), 1u) << "the post runs and finds no window";
    std::thread([handle] {
        PostNotify(handle, 5, true);
        EXPECT_FALSE(SendNotifyTerminated(handle));
    }).join();
    // Empties the queue of whatever the thread may have posted, so that the zero count below
    // speaks for the empty handle alone.
    dispatcher.ProcessPending();
    PostNotify(TWaitWindowHandle(), "ничего", kWaitTextDetail);
    EXPECT_EQ(dispatcher.PendingCount(), 0u) << "an empty handle posts nothing";
    EXPECT_FALSE(SendNotifyTerminated(TWaitWindowHandle()));
}

TEST_F(WaitWindow, OnlyProgress)
{
    logic.SetShowOnlyProgress(true);
    EXPECT_TRUE(logic.ShowOnlyProgress());
    logic.SetShowOnlyProgress(false);
    EXPECT_FALSE(logic.ShowOnlyProgress());
}

}  // namespace
}  // namespace warehouse
