// Modal runs of the wait form offscreen: the operation runs under the form
// and its result or exception comes back; WaitWithMessage without a
// time-out shows nothing, and one whose time runs out answers false. The
// deadline is on the fake monotonic clock, moved by the run's own tick.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <thread>

#include "core/base/tests/fake_clock.h"
#include "data/ui/wait_message_form.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/ui/qt_dispatcher.h"
#include "platform/rtl/exceptions.h"

namespace {

using namespace station::ui;

TEST(WaitMessageFormRuns, OperationsTicksAndTimeOuts)
{
    core::testing::FakeClock clock;
    struct Row {
        const char* name;
        std::function<int()> run;
        int result;
    } rows[] = {
        {"an operation that ends: OK",
         [] { return DoModalOperation("Печать отчета", [] {}); }, 1},
        {"a tick that says done: OK",
         [] {
             int ticks = 0;
             return ShowModalWaitMessage("Ожидание терминала", 0, true, 0, 100, [&](TWaitMessageForm& f) {
                 if (++ticks == 3) f.Done(false);
             });
         },
         1},
        {"a time-out that runs out: Cancel",
         [] {
             return ShowModalWaitMessage("Ожидание", 0, false, 5000, 100, [](TWaitMessageForm&) {
                 core::testing::FakeClock::AdvanceMs(2600);
             });
         },
         2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.run(), r.result);
    }

    bool underForm = false;
    EXPECT_THROW(DoModalOperation("Сбой", [&] {
                     underForm = QApplication::activeModalWidget() != nullptr;
                     throw rtl::Exception("нет связи");
                 }),
                 rtl::Exception)
        << "the operation's exception reaches the caller";
    EXPECT_TRUE(underForm) << "the operation runs while the form is up";

    const auto before = QApplication::topLevelWidgets().size();
    EXPECT_TRUE(WaitWithMessage("Пауза", 0, true)) << "no time-out: true at once";
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before) << "and no form";
    EXPECT_TRUE(WaitWithMessage("Пауза", -10, false));
}

TEST(WaitMessageFormRuns, WaitWithMessageRunsOutToFalse)
{
    core::testing::FakeClock clock;
    // The deadline passes while the form is up: the next tick ends it.
    QTimer::singleShot(0, [] { core::testing::FakeClock::AdvanceMs(60000); });
    EXPECT_FALSE(WaitWithMessage("Ожидание ответа ККМ", 30000, true));
}

TEST(WaitMessageFormRuns, SharedFormShowsTheStack)
{
    std::int32_t a = 0, b = 0;
    ShowWaitMessage(a, "Запрос счетчиков ТРК");
    ASSERT_NE(SharedWaitForm(), nullptr);
    EXPECT_EQ(SharedWaitForm()->InfoLabel()->text(), QString("Запрос счетчиков ТРК..."));
    ShowWaitMessage(b, "Печать");
    EXPECT_EQ(SharedWaitForm()->InfoLabel()->text(), QString("Печать..."));
    HideWaitMessage(b);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(SharedWaitForm()->InfoLabel()->text(), QString("Запрос счетчиков ТРК..."));
    HideWaitMessage(a);
    EXPECT_FALSE(SharedWaitForm()->isVisible());
}

// A teller keeps one message of its own: its texts replace each other in
// place, a message shown over it stays on top until hidden, its empty text
// takes only its own message away, and a text told from another thread
// shows once the main thread runs its queue.
TEST(WaitMessageFormRuns, TellerShowsReplacesAndHidesItsOwnMessage)
{
    const auto teller = WaitMessageTeller();
    teller("Ожидание завершения операций с ККМ");
    ASSERT_NE(SharedWaitForm(), nullptr);
    EXPECT_TRUE(SharedWaitForm()->isVisible());
    EXPECT_EQ(SharedWaitForm()->InfoLabel()->text(), QString("Ожидание завершения операций с ККМ..."));
    teller("Закрытие клапана");
    EXPECT_EQ(SharedWaitForm()->InfoLabel()->text(), QString("Закрытие клапана..."));
    EXPECT_EQ(WaitStack().Stack().size(), 0u) << "replaced in place, not stacked";

    std::int32_t other = 0;
    ShowWaitMessage(other, "Печать");
    teller("Обновление структуры БД...");
    EXPECT_EQ(SharedWaitForm()->InfoLabel()->text(), QString("Печать...")) << "the newer message stays on top";
    teller("");
    EXPECT_EQ(SharedWaitForm()->InfoLabel()->text(), QString("Печать...")) << "only its own message goes";
    HideWaitMessage(other);
    EXPECT_FALSE(SharedWaitForm()->isVisible());
    teller("");
    EXPECT_FALSE(SharedWaitForm()->isVisible()) << "hiding twice is harmless";

    ui::QtDispatcher dispatcher;
    rtl::UiDispatcher* previous = rtl::SetUiDispatcher(&dispatcher);
    std::thread worker([teller] { teller("Ожидание завершения операций с ККМ"); });
    worker.join();
    EXPECT_FALSE(SharedWaitForm()->isVisible()) << "queued for the main thread";
    EXPECT_TRUE(rtl::CurrentUiDispatcher().WaitUntil([] { return SharedWaitForm()->isVisible(); }, 10000));
    EXPECT_EQ(SharedWaitForm()->InfoLabel()->text(), QString("Ожидание завершения операций с ККМ..."));
    teller("");
    EXPECT_FALSE(SharedWaitForm()->isVisible());
    rtl::SetUiDispatcher(previous);
}

}  // namespace
