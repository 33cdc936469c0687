// The screen shield: dialogs answered at once and recorded, the one-minute
// modal rule, input that ends a timer-started shield but not the operator's,
// and the shift automation that keeps it up.
#include <gtest/gtest.h>

#include "core/base/runtime/message_dialogs.h"
#include "station/app/screen_shield.h"
#include "station/data/app_mode.h"

namespace {

using namespace station;

// Gives a shield hooks that only write into these vectors, so a test reads afterwards what the
// shield logged, recorded and closed. The hooks hold a pointer to the fixture: it must be declared
// before the shield and stay where it is while the shield lives.
struct TShieldFixture {
    std::vector<std::string> log, events, closed;
    bool busy = false;
    TScreenShieldHooks Hooks()
    {
        TScreenShieldHooks h;
        h.log = [this](const std::string& l) { log.push_back(l); };
        h.eventLog = [this](const std::string& l) { events.push_back(l); };
        h.shiftAutomationBusy = [this] { return busy; };
        // Plays a modal window that closes at once: true tells the shield it went, and the caption
        // comes back for the shield's log line.
        h.closeActiveModal = [this](std::string& caption) {
            caption = "Отчет по кассе";
            closed.push_back(caption);
            return true;
        };
        return h;
    }
};

TEST(ScreenShield, DialogsAnswerAtOnceAndAreRecorded)
{
    TShieldFixture f;
    {
        TScreenShield shield(f.Hooks());
        shield.StartBotMode(true, false);
        ASSERT_TRUE(AutomaticMode());
        core::TMessageDialogRequest r;
        r.caption = "Ошибка";
        r.message = "Нет связи с ТРК";
        r.buttons = {"OK"};
        EXPECT_EQ(core::DialogService().ShowMessage(r), kShieldMessageAnswer);
        std::string value = "x";
        // An input query is answered as if cancelled, since no text can be made up for it.
        EXPECT_FALSE(core::DialogService().InputQuery("Ввод", "Сумма", value, false));
        // The message kit's own dialogs answer their default button.
        EXPECT_EQ(core::CustomDlg(core::TMsgDlgKind::Confirmation, "Продолжить?", "Подтвердите", {"Да", "Нет"}, 1), 2);
        // Three dialogs but two records: the input query leaves none.
        ASSERT_EQ(f.events.size(), 2u);
        EXPECT_NE(f.events[0].find("Нет связи с ТРК"), std::string::npos);
        EXPECT_NE(f.events[1].find("Продолжить?"), std::string::npos);
        EXPECT_TRUE(shield.StopBotMode());
        EXPECT_FALSE(AutomaticMode());
        // This flag is global, so left set it would go on answering dialogs in later tests.
        EXPECT_FALSE(core::CustomDlgAutoMode);
        EXPECT_EQ(f.log.front(), "Автоматический режим включен");
        EXPECT_EQ(f.log.back(), "Автоматический режим отключен");
    }
    // After the shield the headless service answers again (default button).
    core::TMessageDialogRequest r;
    r.buttons = {"OK", "Отмена"};
    r.defaultIndex = 0;
    EXPECT_NE(core::DialogService().ShowMessage(r), kShieldMessageAnswer);
}

TEST(ScreenShield, Rules)
{
    struct Row {
        const char* name;
        bool byOperator;
        bool busy;
        std::int64_t idle;
        bool staysUp;
    } input[] = {
        {"mouse moves: a timer-started shield goes", false, false, 0, false},
        {"mouse moves: the operator's shield stays", true, false, 0, true},
        {"no input: stays", false, false, 3, true},
        {"shift automation runs: stays", false, true, 0, true},
    };
    for (const Row& r : input) {
        SCOPED_TRACE(r.name);
        TShieldFixture f;
        f.busy = r.busy;
        TScreenShield shield(f.Hooks());
        shield.StartBotMode(r.byOperator, false);
        // The shield goes only when three things meet: the timer started it, the idle value is 0
        // and the shift automation is not busy. The other rows each change one of them.
        shield.UserCheckTick(r.idle);
        EXPECT_EQ(shield.Active(), r.staysUp);
    }
    // The minute is counted from the first modal tick and must be exceeded: 61000 - 1000 is 60000
    // and keeps the window, 61001 - 1000 is 60001 and closes it. After the wait window the count
    // starts at 31000, so 62000 makes only 31000; the non-modal window leaves the start at 1000,
    // and 62000 makes 61000.
    struct ModalRow {
        const char* name;
        std::vector<std::pair<std::int64_t, TActiveWindow>> ticks;
        std::size_t closed;
    } modal[] = {
        {"open 60 s: kept", {{1000, TActiveWindow::Modal}, {61000, TActiveWindow::Modal}}, 0},
        {"open 60.001 s: closed", {{1000, TActiveWindow::Modal}, {61001, TActiveWindow::Modal}}, 1},
        {"a wait window resets the minute",
         {{1000, TActiveWindow::Modal}, {30000, TActiveWindow::Wait}, {31000, TActiveWindow::Modal},
          {62000, TActiveWindow::Modal}},
         0},
        {"a non-modal window leaves the minute running",
         {{1000, TActiveWindow::Modal}, {30000, TActiveWindow::NonModal}, {62000, TActiveWindow::Modal}},
         1},
    };
    for (const ModalRow& r : modal) {
        SCOPED_TRACE(r.name);
        TShieldFixture f;
        // A new shield for each row, so no start of a minute is carried over from the row before.
        TScreenShield shield(f.Hooks());
        shield.StartBotMode(true, false);
        for (const auto& [ms, w] : r.ticks)
            shield.ModalCheckTick(ms, w);
        EXPECT_EQ(f.closed.size(), r.closed);
    }
    // Started by the timer over a modal window: the window is closed and the
    // shield waits for the next start.
    TShieldFixture f;
    TScreenShield shield(f.Hooks());
    shield.StartBotMode(false, true);
    EXPECT_FALSE(shield.Active());
    // The log holds this line alone: the line that tells the mode is on is missing, as the shield
    // did not start.
    EXPECT_EQ(f.log, std::vector<std::string>{"Автоматическое закрытие модального окна [Отчет по кассе]"});
}

}  // namespace
