// The core's dialog requests reach the Qt windows: a request built by the
// core helpers comes out as the window's description field for field, and a
// dialog asked for through core::DialogService() is a real window that
// answers with the button pressed.
#include "core/ui/qt_dialog_service.h"

#include "core/ui/guarded_application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

namespace {

TEST(QtDialogService, RequestBecomesTheWindowDescription)
{
    core::TMessageDialogRequest r;
    r.kind = core::TMsgDlgKind::Confirmation;
    r.message = "Закрыть смену?";
    r.caption = "Смена";
    r.buttons = {"Да", "Нет", "Отмена"};
    r.defaultIndex = 1;
    r.hasCancel = true;
    r.color = 0x00112233;
    r.font.name = "DejaVu Sans";
    r.font.size = 14;
    r.font.style = core::kFontBold;
    const ui::MessageDialogSpec s = core::ui::ToMessageDialogSpec(r);
    EXPECT_EQ(s.kind, ui::MessageKind::Confirmation);
    EXPECT_EQ(s.message, r.message);
    EXPECT_EQ(s.caption, r.caption);
    EXPECT_EQ(s.buttons, r.buttons);
    EXPECT_EQ(s.defaultIndex, 1);
    EXPECT_TRUE(s.hasCancel);
    EXPECT_EQ(s.color, 0x00112233);
    EXPECT_EQ(s.font.name, "DejaVu Sans");
    EXPECT_EQ(s.font.pointSize, 14);
    EXPECT_EQ(s.font.style, core::kFontBold);
    ASSERT_TRUE(s.closeAllowed);
    core::CustomDlgAutoMode = true;
    EXPECT_TRUE(s.closeAllowed());
    core::CustomDlgAutoMode = false;
    EXPECT_FALSE(s.closeAllowed());
}

TEST(QtDialogService, RegisteredServiceShowsARealWindow)
{
    core::ui::QtDialogService service;
    core::IDialogService* previous = core::SetDialogService(&service);
    core::TMessageDialogRequest r;
    r.kind = core::TMsgDlgKind::Information;
    r.message = "Готово";
    r.buttons = {"Первая", "Вторая"};
    // Press the second button once the dialog is up.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->text() == QString::fromUtf8("Вторая")) b->click();
        }
    });
    EXPECT_EQ(core::DialogService().ShowMessage(r), 2);
    core::SetDialogService(previous);
}

// Offscreen a program's box takes its default button at once, since nobody
// sees it; with the application saying that its windows are answered (a
// walk through them) the box is a window again and answers with the button
// pressed there.
TEST(ProgramDialogService, OffscreenBoxesAreWindowsOnlyWhenSomeoneAnswersThem)
{
    struct Case {
        const char* name;
        bool answered;
        int expected;       // the answer: the default (1) or the button pressed (2)
        bool windowShown;
    };
    for (const Case c : {Case{"nobody answers", false, 1, false}, Case{"a walk answers", true, 2, true}}) {
        SCOPED_TRACE(c.name);
        qApp->setProperty(core::ui::kWindowsAnsweredProperty, c.answered);
        bool shown = false;
        {
            core::ui::TProgramDialogService dialogs;
            core::TMessageDialogRequest r;
            r.kind = core::TMsgDlgKind::Confirmation;
            r.message = "Удалить отчет?";
            r.buttons = {"Да", "Нет"};
            r.defaultIndex = 0;
            QTimer press;
            QObject::connect(&press, &QTimer::timeout, [&shown] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (!w->isVisible() || w->objectName() != "TMessageForm") continue;
                    shown = true;
                    for (QPushButton* b : w->findChildren<QPushButton*>())
                        if (b->text() == QString::fromUtf8("Нет")) b->click();
                }
            });
            press.start(10);
            EXPECT_EQ(core::DialogService().ShowMessage(r), c.expected);
        }
        EXPECT_EQ(shown, c.windowShown);
    }
    qApp->setProperty(core::ui::kWindowsAnsweredProperty, QVariant());
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The programs' application object: what a slot raises ends at the
    // top-level handler.
    core::ui::TGuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
