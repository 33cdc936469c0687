// The shell's windows offscreen, one case each: the screen shield, the
// splash and about window, the key lock, the cashier choice, the list
// prompter, the log window, the date and time check and the buyer's data.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>
#include <QCheckBox>
#include <QScrollBar>
#include <QtTest/QTest>

#include "core/base/runtime/log.h"
#include "platform/os/tests/test_folder.h"
#include "core/base/runtime/message_dialogs.h"
#include "station/app/ui/screen_shield_form.h"
#include "station/app/ui/splash_form.h"
#include "station/data/app_mode.h"
#include "station/data/evts.h"
#include "data/ui/wait_message_form.h"
#include "station/ui/shell_dialogs.h"

namespace {

using namespace station;
using namespace station::ui;

TEST(ShellWindows, ScreenShield)
{
    // The window comes first, so it is destroyed last: the hooks keep its address, and the report
    // dialog below is its child.
    QWidget main;
    TScreenShieldForm* form = nullptr;
    TScreenShield* self = nullptr;
    // The hooks get the addresses of form and self rather than their values. The shield can only
    // be built from finished hooks, so self is filled in after it, and form shows the test whether
    // the shield's window exists at the moment.
    TScreenShieldHooks hooks = ShieldWindowHooks(&main, &form, &self);
    std::vector<std::string> log;
    hooks.log = [&](const std::string& l) { log.push_back(l); };
    TScreenShield shield(hooks);
    self = &shield;
    shield.StartBotMode(true, false);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(AutomaticMode());
    // One key press ends the mode. The form pointer is null again afterwards, so nothing below may
    // use it without a new start.
    QTest::keyClick(form, Qt::Key_Space);
    EXPECT_FALSE(shield.Active());
    EXPECT_EQ(form, nullptr);

    // Started by the idle timer while a modal window is open: the window
    // goes and the screen stays unshielded.
    EXPECT_FALSE(shield.ModalWindowActive());
    QDialog report(&main);
    report.setWindowTitle("Отчет по кассе");
    bool modalSeen = false;
    // exec() blocks in an event loop of its own, so the steps are queued before it and run once
    // the loop turns, while the report really is modal. Called before exec(), ModalWindowActive()
    // would find no modal window.
    QTimer::singleShot(0, &report, [&] {
        modalSeen = shield.ModalWindowActive();
        shield.StartBotMode(false, shield.ModalWindowActive());
    });
    // exec() returns only because StartBotMode closed the dialog. The result is Rejected, so an
    // automatic close does not count as the operator's consent.
    EXPECT_EQ(report.exec(), QDialog::Rejected);
    EXPECT_TRUE(modalSeen);
    EXPECT_FALSE(shield.Active());
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(log.back(), "Автоматическое закрытие модального окна [Отчет по кассе]");
}

TEST(ShellWindows, SplashAndAbout)
{
    TSplashFacts facts;
    facts.versionLine = "Версия 3.2";
    facts.dbVersion = [] { return std::string("260"); };
    facts.rudPath = "/st";
    TSplashForm about(facts);
    // ShowAbout blocks until the window closes, so the Escape key has to be queued before the
    // call.
    QTimer::singleShot(0, &about, [&] { QTest::keyClick(&about, Qt::Key_Escape); });
    about.ShowAbout();
    // The second showing of the same object checks that the label is built afresh: a version line
    // that grew with each showing would read "(БД: 260)" twice below.
    QTimer::singleShot(0, &about, [&] { QTest::keyClick(&about, Qt::Key_Escape); });
    about.ShowAbout();
    EXPECT_EQ(about.VersionLabel()->text(), "Версия 3.2 (БД: 260)");
    EXPECT_EQ(about.RudPathLabel()->text(), "Каталог: /st");
    EXPECT_TRUE(about.Activity()->text().isEmpty());
}

// The start-up splash: the start's activity texts and the wait messages
// are written into its line while it is up; once it is gone, wait messages
// open their own window again. The about window closes on its cross.
TEST(ShellWindows, StartUpSplashTakesTheActivityAndTheWaitMessages)
{
    TEvts hub;
    ShowSplash(true);
    EXPECT_FALSE(IsSplashShown()) << "the development environment keeps it away";
    ShowSplash(false);
    ASSERT_TRUE(IsSplashShown());
    TSplashForm* splash = Splash();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->Activity()->text(), "Запуск программы...");
    EXPECT_FALSE(splash->CopyrightLabel()->text().isEmpty());
    EXPECT_TRUE(splash->ClosePicture()->isHidden()) << "no close picture at the start";
    ShowActivityInfo("Загрузка данных");
    EXPECT_EQ(splash->Activity()->text(), "Загрузка данных");
    // ShowWaitMessage writes the handle through this variable. While the splash is up it is
    // kSplashWaitHandle, which marks a message written into the splash's line instead of a window
    // of its own.
    std::int32_t handle = 0;
    ShowWaitMessage(handle, "Подождите");
    EXPECT_EQ(handle, kSplashWaitHandle);
    // The three dots are added to the caller's text. ShowActivityInfo above leaves its text as it
    // is.
    EXPECT_EQ(splash->Activity()->text(), "Подождите...");
    HideWaitMessage(handle);
    EXPECT_EQ(splash->Activity()->text(), "");
    // The value goes straight into the hub's holder, past ShowActivityInfo, to get a number to the
    // splash. The line is already empty here, so the check is that "7" does not appear in it.
    hub.ActivityInfoHolder.SetValue(rtl::Variant(7));
    EXPECT_EQ(splash->Activity()->text(), "") << "anything but a text empties the line";
    HideSplash();
    EXPECT_FALSE(IsSplashShown());
    ShowWaitMessage(handle, "Подождите");
    EXPECT_NE(handle, kSplashWaitHandle) << "the wait window of its own again";
    // Takes the separate wait window down, so that it does not stay up for the cases that run
    // after this one.
    HideWaitMessage(handle);

    TSplashFacts facts;
    facts.versionLine = "Версия 3.2";
    TSplashForm about(facts);
    // The click comes from inside the modal loop. Closing on the cross ends the window with
    // Accepted.
    QTimer::singleShot(0, &about, [&] {
        ASSERT_FALSE(about.ClosePicture()->isHidden());
        QTest::mouseClick(about.ClosePicture(), Qt::LeftButton);
    });
    EXPECT_EQ(about.ShowAbout(), QDialog::Accepted);
}

TEST(ShellWindows, KeyLockAndCashier)
{
    TWsLockForm lock;
    lock.Present(3);  // not shown: ignored
    // This key arrives while AskForKey is waiting. The result is 0x1234 and not 3, so a key
    // presented before the window was up is not kept for later.
    QTimer::singleShot(0, &lock, [&] { lock.Present(0x1234); });
    EXPECT_EQ(lock.AskForKey(kWorkstationLockedText, false), 0x1234u);
    EXPECT_FALSE(lock.CancelButton()->isVisible());

    std::string chosen;
    TSelectCashierForm cashiers({{"7", "Иванова"}, {"8", "Петрова"}}, [&](const std::string& id) { chosen = id; });
    // Buttons are counted from 0 but captioned from 1, so Button(1) reads "2. Петрова". Button(2)
    // has no cashier behind it: it exists, but it is disabled.
    EXPECT_EQ(cashiers.Button(1)->text(), "2. Петрова");
    EXPECT_FALSE(cashiers.Button(2)->isEnabled());
    cashiers.Button(1)->click();
    // The callback gets the cashier's id "8", not the button's position.
    EXPECT_EQ(chosen, "8");
    EXPECT_EQ(cashiers.result(), QDialog::Accepted);
}

TEST(ShellWindows, ListPrompterAndLogWindow)
{
    // Index -1 starts the list with nothing chosen. Accepting it like that gives -1 back, so
    // callers must expect -1 even from an accepted window.
    TListPrompterForm none("Выбор", {"а", "б"}, -1, 0);
    QTimer::singleShot(0, &none, [&] { none.accept(); });
    none.exec();
    EXPECT_EQ(none.Result(), -1);
    TListPrompterForm second("Выбор", {"а", "б"}, 1, 12);
    QTimer::singleShot(0, &second, [&] { second.accept(); });
    second.exec();
    EXPECT_EQ(second.Result(), 1);

    // A known level below the window's own, so that both the raise to 2 on showing and the return
    // to 1 at the end can be seen.
    core::SetLogLevel(1);
    {
        TLogForm log;
        log.show();
        EXPECT_EQ(core::GetLogLevel(), 2);
        // The box's index is one less than the level: index 3 sets level 4.
        log.Level()->setCurrentIndex(3);
        EXPECT_EQ(core::GetLogLevel(), 4);
        log.AddLine("строка");
        EXPECT_EQ(log.Memo()->toPlainText(), "строка");
        // The program's log lines reach the window from any thread.
        std::thread([] { core::Log(1, "APP", "эхо из потока"); }).join();
        // The line was logged on another thread and join() has waited for it. Handling the pending
        // events here lets it reach the memo before the check.
        QCoreApplication::processEvents();
        EXPECT_NE(log.Memo()->toPlainText().toStdString().find("эхо из потока"), std::string::npos)
            << log.Memo()->toPlainText().toStdString();
        log.close();
        core::Log(1, "APP", "после закрытия");
        // The events are handled before the negative check too, otherwise a line still queued
        // would be missed and the check would pass for the wrong reason.
        QCoreApplication::processEvents();
        EXPECT_EQ(log.Memo()->toPlainText().toStdString().find("после закрытия"), std::string::npos);
    }
    // The level from before the window is back, although the box had moved it to 4 in between.
    EXPECT_EQ(core::GetLogLevel(), 1);
}

// "Сохранить" writes the memo's lines where the operator says, proposing
// "SavedLog.txt" first and then the last choice; a name without a suffix
// gets ".txt"; a cancel writes nothing.
TEST(ShellWindows, TheLogWindowSavesItsLines)
{
    const std::string dir = os::testing::FreshTestFolder("log_window_save");
    TLogForm log;
    EXPECT_EQ(log.AutoScroll()->text(), "Автопрокрутка");
    EXPECT_TRUE(log.AutoScroll()->isChecked());
    EXPECT_EQ(log.SaveButton()->text(), "Сохранить");
    log.AddLine("первая");
    log.AddLine("вторая");
    std::vector<std::pair<QString, QString>> asked;
    QString answer = QString::fromStdString(dir + "/протокол");
    // Stands in for the file dialog: it records what was proposed and returns the prepared answer,
    // where an empty string means a cancel. The captures are by reference, so changing answer
    // below changes the next reply.
    log.askFile = [&](const QString& proposed, const QString& filter) {
        asked.emplace_back(proposed, filter);
        return answer;
    };
    log.SaveButton()->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "SavedLog.txt");
    EXPECT_EQ(asked[0].second, "Текстовые файлы (*.txt);;Все файлы (*.*)");
    std::ifstream saved(dir + "/протокол.txt");
    std::stringstream text;
    text << saved.rdbuf();
    // Each line ends with a line feed, the last one too.
    EXPECT_EQ(text.str(), "первая\nвторая\n");

    answer.clear();
    log.SaveButton()->click();
    ASSERT_EQ(asked.size(), 2u);
    // What is remembered is the full path with ".txt" already added, not the name as it was given.
    EXPECT_EQ(asked[1].first.toStdString(), dir + "/протокол.txt") << "the last choice is proposed";

    // Without auto-scroll a new line does not move the view.
    log.AutoScroll()->setChecked(false);
    for (int i = 0; i < 200; ++i)
        log.AddLine(QString::number(i));
    // The view is put at the top first, so that a jump to the end with the next line would change
    // the value.
    log.Memo()->verticalScrollBar()->setValue(0);
    log.AddLine("ещё");
    EXPECT_EQ(log.Memo()->verticalScrollBar()->value(), 0);
}

TEST(ShellWindows, DateTimeAndBuyer)
{
    // The form's clock reads this variable by reference, so assigning to it moves the time. The
    // label follows only at Refresh().
    rtl::TDateTime now = rtl::EncodeDateTime(2026, 12, 17, 10, 0, 0, 0);
    TDateTimeCheckForm check([&] { return now; });
    EXPECT_EQ(check.TimeLabel()->text(), "10:00:00");
    now = rtl::EncodeDateTime(2026, 12, 17, 10, 0, 1, 0);
    check.Refresh();
    EXPECT_EQ(check.TimeLabel()->text(), "10:00:01");

    TBuyerInfoForm buyer;
    buyer.Name()->setText(" Иван ");
    buyer.Tax()->setText("12345678901");
    buyer.accept();  // 11 digits: refused, stays open (the headless box answers)
    // The refusal shows in the result because the form was never run with exec(); accept() is
    // called directly both times, and only the tax number changes from 11 to 12 digits.
    EXPECT_NE(buyer.result(), QDialog::Accepted);
    buyer.Tax()->setText("123456789012");
    buyer.accept();
    EXPECT_EQ(buyer.result(), QDialog::Accepted);
    // The blanks around the name are trimmed off.
    EXPECT_EQ(buyer.Info().name, "Иван");
    EXPECT_EQ(buyer.Info().phone, "") << "the empty mask";
}

}  // namespace
