// The wait messages' stack and a modal run's ticks, count-down and result,
// on a window that records what it was told to show.
#include <gtest/gtest.h>

#include "core/base/tests/fake_clock.h"
#include "data/ui/wait_stack.h"
#include "platform/rtl/exceptions.h"

namespace {

using namespace station;

// Repeated displays of the same text are recorded once, so plain redraws leave no trace. The empty
// string in the expected lists is the blank display made while the form first comes up.
struct RecordingWindow : IWaitWindow {
    std::vector<std::string> shown;  // messages in order; "-" for a hide
    std::function<void()> duringPump;
    void Display(const TWaitFormContent& c) override
    {
        if (shown.empty() || shown.back() != c.message) shown.push_back(c.message);
    }
    void Hide() override { shown.push_back("-"); }
    void ProcessMessages() override
    {
        // The hook is emptied before it is called, so it runs at one pump only: a first show can
        // pump twice, and hiding the same handle a second time would raise.
        if (auto f = std::exchange(duringPump, nullptr)) f();
    }
};

// In the first row A is already covered when it is hidden, so it leaves the stack without a
// display; hiding B then finds nothing beneath and records "-". The third row has no second empty
// string, because the form is made once and reused.
TEST(WaitStack, StackedMessagesComeBackInOrder)
{
    struct Step {
        char op;  // 's' show, 'h' hide
        int msg;  // 0 A, 1 B, 2 C
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> shown;
        bool visibleAtEnd;
    } rows[] = {
        {"show A, B; hide A covered, then B: A, B, nothing",
         {{'s', 0}, {'s', 1}, {'h', 0}, {'h', 1}},
         {"", "A...", "B...", "-"},
         false},
        {"show A, B, C; hide B: C stays, hiding C brings A back",
         {{'s', 0}, {'s', 1}, {'s', 2}, {'h', 1}, {'h', 2}},
         {"", "A...", "B...", "C...", "A..."},
         true},
        {"hide the top, then show again on the hidden form",
         {{'s', 0}, {'h', 0}, {'s', 1}},
         {"", "A...", "-", "B..."},
         true},
    };
    const char* texts[] = {"A", "B", "C"};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        RecordingWindow window;
        TWaitStack stack(window);
        std::int32_t handles[3] = {};
        for (const Step& s : r.steps) {
            if (s.op == 's')
                stack.ShowWaitMessage(handles[s.msg], texts[s.msg]);
            else
                stack.HideWaitMessage(handles[s.msg]);
        }
        EXPECT_EQ(window.shown, r.shown);
        EXPECT_EQ(stack.Visible(), r.visibleAtEnd);
        if (!r.visibleAtEnd) {
            EXPECT_TRUE(stack.Stack().empty());
        }
    }
}

// The first show hands out 1 and pumps before its text goes up; the hook hides 1 there, while it
// is still pending. The show then finds it gone and hides the blank form.
TEST(WaitStack, MessageHiddenBeforeTheFormCouldShowItIsNeverShown)
{
    RecordingWindow window;
    TWaitStack stack(window);
    std::int32_t h = 0;
    window.duringPump = [&] {
        // Hiding zeroes the variable it is given, so a separate one is passed and h keeps the 1
        // checked below.
        std::int32_t copy = 1;  // the handle the first show hands out
        stack.HideWaitMessage(copy);
    };
    stack.ShowWaitMessage(h, "Запрос счетчиков ТРК");
    EXPECT_EQ(h, 1);
    EXPECT_EQ(window.shown, (std::vector<std::string>{"", "-"})) << "made, never showing the text, hidden";
    EXPECT_FALSE(stack.Visible());
    EXPECT_FALSE(stack.IsPending(1));
}

TEST(WaitStack, TextsHandlesAndFaults)
{
    struct Row {
        const char* name;
        const char* text;
        const char* shown;
    } rows[] = {
        {"plain text gets the dots", "  Подождите  ", "Подождите..."},
        {"a question stays", "Продолжить?", "Продолжить?"},
        {"a point and a blank", "Готово. ", "Готово."},
        {"an exclamation", "Стоп!", "Стоп!"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(WaitText(r.text), r.shown);
    }

    RecordingWindow window;
    TWaitStack stack(window);
    std::int32_t a = 0, b = 0;
    stack.ShowWaitMessage(a, "A");
    stack.ShowWaitMessage(b, "B");
    stack.SetWaitMessage(a, "A2");
    ASSERT_EQ(stack.Stack().size(), 1u);
    EXPECT_EQ(stack.Stack()[0].message, "A2...") << "the covered message takes the new text";
    EXPECT_EQ(stack.Displayed().message, "B...");
    std::int32_t unknown = 77;
    // 77 is neither on top, pending nor covered, so the lookup raises. The inner catch checks the
    // text and rethrows, as EXPECT_THROW looks at the type alone.
    EXPECT_THROW(
        {
            try {
                stack.HideWaitMessage(unknown);
            } catch (const rtl::Exception& e) {
                EXPECT_EQ(e.Message(), kWmhNotFound);
                throw;
            }
        },
        rtl::Exception);
    EXPECT_THROW(stack.SetWaitMessage(99, "x"), rtl::Exception);

    bool splash = true;
    std::string activity;
    // While the splash is up, calls go to its activity line and the stack stays as it is, with B
    // over A.
    stack.splashShown = [&] { return splash; };
    stack.showActivity = [&](const std::string& t) { activity = t; };
    std::int32_t s = 0;
    stack.ShowWaitMessage(s, "Загрузка");
    EXPECT_EQ(s, kSplashWaitHandle);
    EXPECT_EQ(activity, "Загрузка...") << "the splash's activity line";
    stack.HideWaitMessage(s);
    EXPECT_EQ(activity, "");
}

TEST(WaitFormLogic, TicksCountDownAndResult)
{
    core::testing::FakeClock clock;
    struct Interval {
        std::int32_t asked, used;
    } intervals[] = {{100, 100}, {1000, 1000}, {5000, 1000}, {0, 1000}, {-5, 1000}};
    // Intervals outside 1 to 1000 become 1000, not the nearest bound: 0 gives 1000, not 1.
    for (const Interval& i : intervals) EXPECT_EQ(TickInterval(i.asked), i.used) << i.asked;

    struct Row {
        const char* name;
        std::int64_t msLeft;
        const char* line;
    } rows[] = {
        {"59 600 ms: 60 s, no text", 59600, ""},
        {"59 499 ms: 59 s", 59499, "Время до отмены: 59 сек..."},
        {"499 ms: 0 s, emptied", 499, ""},
    };
    // The clock stands still here, so the rounding is exact: 59600 + 500 gives 60 whole seconds,
    // 59499 + 500 gives 59, 499 + 500 gives 0.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TWaitFormLogic f;
        f.SetupTimeout(static_cast<std::int32_t>(r.msLeft));
        f.UpdateRemainSecsInfo();
        EXPECT_EQ(f.Additional(), r.line);
    }

    TWaitFormLogic f;
    int ticks = 0;
    f.SetupTicker(100, [&] { ++ticks; });
    f.SetupTimeout(1000);
    EXPECT_TRUE(f.DoTick());
    EXPECT_EQ(f.Additional(), "Время до отмены: 1 сек...");
    // The time now equals the deadline, which already counts as run out. The callback runs before
    // that check, hence two ticks.
    core::testing::FakeClock::AdvanceMs(1000);
    EXPECT_FALSE(f.DoTick()) << "the deadline ends the run";
    EXPECT_EQ(f.Result(), TWaitFormLogic::kCancel) << "like the Cancel button";
    EXPECT_EQ(ticks, 2);

    TWaitFormLogic run;
    run.RunOperation([] {});
    EXPECT_EQ(run.Result(), TWaitFormLogic::kOk);
    TWaitFormLogic failing;
    EXPECT_THROW(failing.RunOperation([] { throw rtl::Exception("нет связи"); }), rtl::Exception);
    EXPECT_EQ(failing.Result(), TWaitFormLogic::kCancel);

    TWaitFormLogic keys;
    keys.Setup("x", 0, false);
    EXPECT_FALSE(keys.EscapeEndsRun());
    // The second Setup replaces the colour and the cancel permission of the first.
    keys.Setup("x", 0x1FFFFFFF, true);
    EXPECT_EQ(keys.Colour(), kButtonFace);
    EXPECT_TRUE(keys.EscapeEndsRun());
    EXPECT_TRUE(keys.IsCancelled());
}

}  // namespace
