// The large touch dialogs and value entry: how each box looks, what a press
// of Enter answers, numbers typed into the entry, a cancel, and a worker
// thread's confirmation and number answered in the main thread while the
// worker waits.
#include "core/ui/touch_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

#include "core/ui/qt_dialog_service.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/qt_dispatcher.h"
#include "platform/ui/touch_controls.h"

namespace {

using namespace core::ui;

// Answers every dialog with its default button, keeping the request.
class RecordingService final : public core::IDialogService {
public:
    int ShowMessage(const core::TMessageDialogRequest& request) override
    {
        last = request;
        return request.defaultIndex + 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    core::TMessageDialogRequest last;
};

TEST(TouchDialogs, HowEachBoxLooks)
{
    using V = std::vector<std::string>;
    struct Row {
        const char* name;
        TBigDialog which;
        const char* message;
        bool defaultNo;
        core::TMsgDlgKind kind;
        int size;
        core::TColor font, back;
        V buttons;
        int defaultIndex;
    } rows[] = {
        {"confirm", TBigDialog::WConfirm, "Продолжить", false, core::TMsgDlgKind::None, 14, clBlack, clYellow,
         V{"Да", "Нет"}, 0},
        {"confirm, default no", TBigDialog::WConfirm, "Продолжить", true, core::TMsgDlgKind::None, 14, clBlack,
         clYellow, V{"Да", "Нет"}, 1},
        {"plain confirm", TBigDialog::WConfirmPlain, "x", true, core::TMsgDlgKind::Confirmation, 14, clBlack,
         core::clNone, V{"Да", "Нет"}, 1},
        {"warning", TBigDialog::WWarn, "x", false, core::TMsgDlgKind::None, 16, clBlack, clYellow, V{"ОК"}, 0},
        {"query ending in ?", TBigDialog::WQuery, "Удалить?", false, core::TMsgDlgKind::None, 14, clYellow, clRed,
         V{"Да", "Нет"}, 0},
        {"query ? and blanks", TBigDialog::WQuery, "Удалить? \t ", false, core::TMsgDlgKind::None, 14, clYellow, clRed,
         V{"Да", "Нет"}, 0},
        {"query only ?", TBigDialog::WQuery, " ? ", false, core::TMsgDlgKind::None, 14, clYellow, clRed,
         V{"ОК", "Отмена"}, 0},
        {"query ending otherwise", TBigDialog::WQuery, "Удалить.", false, core::TMsgDlgKind::None, 14, clYellow, clRed,
         V{"ОК", "Отмена"}, 0},
        {"big error", TBigDialog::ShowBigError, "x", false, core::TMsgDlgKind::None, 20, clYellow, clRed, V{"ОК"}, 0},
        {"information", TBigDialog::WInfo, "x", false, core::TMsgDlgKind::None, 20, core::clWindowText, clWindow,
         V{"ОК"}, 0},
    };
    RecordingService service;
    core::IDialogService* previous = core::SetDialogService(&service);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TBigDialogSpec s = BigDialogSpec(r.which, r.message, r.defaultNo);
        EXPECT_EQ(s.kind, r.kind);
        EXPECT_EQ(s.fontSize, r.size);
        EXPECT_EQ(s.fontColor, r.font);
        EXPECT_EQ(s.backColor, r.back);
        EXPECT_EQ(s.buttons, r.buttons);
        EXPECT_EQ(s.defaultIndex, r.defaultIndex);

        // What the dialog service is asked to show.
        ShowBigDialog(r.which, r.message, "Заголовок", r.defaultNo);
        EXPECT_EQ(service.last.buttons, r.buttons);
        EXPECT_FALSE(service.last.hasCancel) << "closed only by a button";
        EXPECT_EQ(service.last.font.size, r.size);
        EXPECT_EQ(service.last.font.style, core::kFontBold);
        EXPECT_EQ(service.last.font.name, "Arial");
        EXPECT_EQ(service.last.font.color, r.font);
        EXPECT_EQ(service.last.color, r.back);
        EXPECT_EQ(service.last.caption, "Заголовок");
    }
    // Enter alone answers the default button.
    EXPECT_FALSE(WConfirm("Продолжить", "", true));
    EXPECT_TRUE(WConfirm("Продолжить", "", false));
    EXPECT_TRUE(WQuery("Удалить?", ""));
    core::SetDialogService(previous);
}

// Runs the action on the modal window that comes up next (main thread).
void OnNextModal(std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        timer->stop();
        timer->deleteLater();
        action(w);
    });
    timer->start(5);
}

void TypeIntoEntry(QWidget* w, const char* keys, Qt::Key last)
{
    auto* form = dynamic_cast<TValueEntryForm*>(w);
    ASSERT_TRUE(form);
    QTest::keyClicks(form->ValueEntry(), keys);
    QTest::keyClick(form->ValueEntry(), last);
}

TEST(TouchDialogs, ValueEntry)
{
    struct Row {
        const char* name;
        int fractionDigits;
        bool allowNegative;
        const char* keys;
        double value;
    } rows[] = {
        {"a number", 2, false, "12,5", 12.5},  {"the point as separator", 2, false, "3.25", 3.25},
        {"minus refused", 2, false, "-4", 4},  {"minus allowed", 2, true, "4-", -4},
        {"empty entry is 0", 2, false, "", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OnNextModal([&](QWidget* w) { TypeIntoEntry(w, r.keys, Qt::Key_Return); });
        EXPECT_DOUBLE_EQ(EnterFloatValue("Цена", "Введите цену", r.fractionDigits, r.allowNegative, false, 0), r.value);
    }

    OnNextModal([](QWidget* w) { TypeIntoEntry(w, "1,5", Qt::Key_Return); });
    EXPECT_EQ(EnterIntValue("Кол-во", "Сколько", false, false, 0), 15) << "no separator in a whole number";

    OnNextModal([](QWidget* w) { TypeIntoEntry(w, "12", Qt::Key_Escape); });
    EXPECT_THROW(EnterFloatValue("Цена", "x", 2, false, false, 0), rtl::EAbort);

    std::string shown;
    OnNextModal([&](QWidget* w) {
        shown = dynamic_cast<TValueEntryForm*>(w)->ValueEntry()->text().toStdString();
        QTest::keyClick(dynamic_cast<TValueEntryForm*>(w)->ValueEntry(), Qt::Key_Return);
    });
    const rtl::Currency amount = EnterCurrencyValue("Сумма", "x", false, true, rtl::Currency::FromRaw(123456));
    EXPECT_EQ(shown, "12,35") << "the regional decimals and separator";
    EXPECT_EQ(amount.Raw(), 123500);
}

// The password window: a fixed dialog whose edit shows stars; OK gives the
// typed text, a cancel leaves what the caller had.
TEST(TouchDialogs, PasswordEntry)
{
    struct Row {
        const char* name;
        const char* keys;
        const char* press;
        bool answer;
        const char* password;
    } rows[] = {
        {"typed and confirmed", "1234", "okBtn", true, "1234"},
        {"confirmed empty", "", "okBtn", true, ""},
        {"cancelled", "99", "cancelBtn", false, "old"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string caption, prompt;
        bool stars = false;
        QSize size;
        OnNextModal([&](QWidget* w) {
            auto* dlg = dynamic_cast<TPasswordDlg*>(w);
            ASSERT_TRUE(dlg);
            caption = dlg->windowTitle().toStdString();
            prompt = dlg->PromptLabel()->text().toStdString();
            stars = dlg->Password()->echoMode() == QLineEdit::Password;
            size = dlg->size();
            EXPECT_TRUE(dlg->Password()->text().isEmpty()) << "starts empty";
            QTest::keyClicks(dlg->Password(), r.keys);
            dlg->findChild<QPushButton*>(r.press)->click();
        });
        std::string password = "old";
        EXPECT_EQ(InputPassword("Администратор", "Введите пароль:", password), r.answer);
        EXPECT_EQ(password, r.password);
        EXPECT_EQ(caption, "Администратор");
        EXPECT_EQ(prompt, "Введите пароль:");
        EXPECT_TRUE(stars);
        EXPECT_EQ(size, QSize(334, 93));
    }
}

TEST(TouchDialogs, ValueEntryWidth)
{
    EXPECT_EQ(ValueEntryFormWidth(441, 100, 1024), 441) << "a short prompt";
    EXPECT_EQ(ValueEntryFormWidth(441, 500, 1024), 532) << "widened to the prompt";
    EXPECT_EQ(ValueEntryFormWidth(441, 5000, 1024), 1024) << "never beyond the screen";

    const int screen = QGuiApplication::primaryScreen()->geometry().width();
    TValueEntryForm wide("x", std::string(2000, 'W'), false, 2, std::nullopt);
    EXPECT_EQ(wide.width(), screen);
}

TEST(TouchDialogs, WorkerAsksTheMainThread)
{
    ui::QtDispatcher dispatcher;
    rtl::UiDispatcher* previousDispatcher = rtl::SetUiDispatcher(&dispatcher);
    core::ui::QtDialogService service;
    core::IDialogService* previousService = core::SetDialogService(&service);
    TTouchDialogs touch;
    core::ITouchDialogs* previousTouch = core::SetTouchDialogs(&touch);

    struct Row {
        const char* name;
        const char* keys;
        Qt::Key last;
        std::optional<double> answer;
        double kept;
    } rows[] = {
        {"a number", "7,25", Qt::Key_Return, 7.25, 7.25},
        {"an entered 0", "0", Qt::Key_Return, 0.0, 0},
        {"a cancel is no number", "5", Qt::Key_Escape, std::nullopt, 0},
        {"negative refused", "-3", Qt::Key_Return, 3.0, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::optional<double> answer = -1.0;
        std::atomic<bool> done{false};
        std::thread::id askedIn;
        OnNextModal([&](QWidget* w) {
            askedIn = std::this_thread::get_id();
            TypeIntoEntry(w, r.keys, r.last);
        });
        std::thread worker([&] {
            answer = core::SyncEnterValueOrCancel("Сколько литров?");
            done = true;
            dispatcher.Wake();
        });
        EXPECT_TRUE(dispatcher.WaitUntil([&] { return done.load(); }, 10000));
        worker.join();
        EXPECT_EQ(askedIn, std::this_thread::get_id()) << "the window ran in the main thread";
        EXPECT_EQ(answer, r.answer);
        // The plain form keeps 0 for a cancel.
        OnNextModal([&](QWidget* w) { TypeIntoEntry(w, r.keys, r.last); });
        double kept = -1;
        done = false;
        std::thread again([&] {
            kept = core::SyncEnterValue("x");
            done = true;
            dispatcher.Wake();
        });
        EXPECT_TRUE(dispatcher.WaitUntil([&] { return done.load(); }, 10000));
        again.join();
        EXPECT_EQ(kept, r.kept);
    }

    for (const char* press : {"Да", "Нет"}) {
        SCOPED_TRACE(press);
        std::atomic<bool> done{false};
        bool confirmed = false;
        std::string caption;
        OnNextModal([&](QWidget* w) {
            caption = w->windowTitle().toStdString();
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->text() == QString::fromUtf8(press)) b->click();
        });
        std::thread worker([&] {
            confirmed = core::SyncConfirm("Списать?");
            done = true;
            dispatcher.Wake();
        });
        EXPECT_TRUE(dispatcher.WaitUntil([&] { return done.load(); }, 10000));
        worker.join();
        EXPECT_EQ(caption, "Подтвердите");
        EXPECT_EQ(confirmed, std::string(press) == "Да");
    }

    core::SetTouchDialogs(previousTouch);
    core::SetDialogService(previousService);
    rtl::SetUiDispatcher(previousDispatcher);
}

}  // namespace
