// The warehouse shell's base forms offscreen: a basic form fitted into the
// work area after it shows, a frame inside its host panel, the self-closing
// message closing itself, the yes/no question's answers, the debug window,
// the cursor stack on Qt's override cursor and the palette colours.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/runtime/transient_message.h"
#include "warehouse/shell/ui/basic_form.h"
#include "warehouse/shell/ui/confirm_and_hint_form.h"
#include "warehouse/shell/ui/cursor_screen.h"
#include "warehouse/shell/ui/debug_form.h"
#include "warehouse/shell/ui/palette_colours.h"
#include "warehouse/shell/ui/transient_msg_form.h"

namespace warehouse {
namespace {

// Runs the check on the modal window once it is up.
void WhenModal(std::function<void(QWidget*)> check)
{
    // Must be called before the call that blocks: the zero timer fires only once events are
    // processed, which is then the modal window's own loop. The assertion leaves only this lambda,
    // and the check is not run at all if no modal window is up, so a caller that must know keeps a
    // flag.
    QTimer::singleShot(0, [check = std::move(check)] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        check(modal);
    });
}

TEST(BasicForm, FitsIntoTheWorkAreaAfterItShows)
{
    const TFormRect area = WorkArea();
    ASSERT_FALSE(area.Empty());
    TBasicForm form;
    form.resize(200, 100);
    // The 200 by 100 form sticks out by at least 50 pixels on the right and 60 at the bottom, so
    // both directions need a correction.
    form.move(area.right - 150, area.bottom - 40);
    form.show();
    QCoreApplication::processEvents();
    const TFormRect frame = form.FrameRect();
    // With a right edge of 800 and a frame 200 wide, the frame moves from 650 to 597 and ends at
    // 797.
    EXPECT_EQ(frame.right, area.right - 3) << "moved left to right edge - width - 3";
    EXPECT_EQ(frame.bottom, area.bottom - 3);
    EXPECT_EQ(frame.Width(), form.frameGeometry().width()) << "the size is kept";

    form.move(area.left + 50, area.top + 60);
    form.PlaceAtCenter();
    EXPECT_EQ(form.FrameRect().left, (area.Width() - frame.Width()) / 2);
    EXPECT_FALSE(form.UnmanagedModeAware());
}

TEST(BasicForm, ADialogIsCentredOnItsFirstShow)
{
    const TFormRect area = WorkArea();
    TabstractFrmBaseForm dialog;
    dialog.resize(300, 200);
    // Put in the corner first, so that a centred position can only come from the show itself.
    dialog.move(area.left, area.top);
    dialog.show();
    QCoreApplication::processEvents();
    const TFormRect frame = dialog.FrameRect();
    // The lower bound of 0 keeps a frame larger than the work area from starting at a negative
    // position.
    EXPECT_EQ(frame.left, std::max(0, (area.Width() - frame.Width()) / 2));
    EXPECT_EQ(frame.top, std::max(0, (area.Height() - frame.Height()) / 2));
    EXPECT_EQ(dialog.font().family(), QStringLiteral("Arial"));
    // Centring belongs to the first show only: after a hide and a move the second show must leave
    // the position alone.
    dialog.hide();
    dialog.move(area.left + 10, area.top + 10);
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.FrameRect().left, area.left + 10) << "shown again where it was put";
}

TEST(BasicForm, AFrameFillsItsHostPanel)
{
    QWidget host;
    auto* panel = new QWidget(&host);
    // Declared after the host, so it is destroyed first and leaves the panel's children; in the
    // other order the host would delete an object that lives on the stack.
    TabstractFrmBaseFrame frame(&host, panel);
    EXPECT_EQ(frame.parentWidget(), panel);
    EXPECT_EQ(frame.OwnerForm(), &host);
    EXPECT_FALSE(frame.isWindow());
    ASSERT_NE(panel->layout(), nullptr);
    // indexOf gives -1 for a widget the layout does not hold.
    EXPECT_GE(panel->layout()->indexOf(&frame), 0);
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Базовая форма-фрейм"));
    EXPECT_NO_THROW(frame.CheckBeforeClose());
}

TEST(TransientMessage, ClosesItselfOnItsTimer)
{
    InstallTransientMessage();
    // Set inside the modal check; without it the test would pass even if no message window had
    // ever appeared.
    bool checked = false;
    WhenModal([&](QWidget* modal) {
        auto* form = qobject_cast<TTransientMsgForm*>(modal);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Label()->text(), QStringLiteral("Цены изменены"));
        EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(form->Timer()->isActive());
        EXPECT_EQ(form->Timer()->interval(), 700);
        EXPECT_TRUE(form->Label()->styleSheet().contains("color: rgb(0, 0, 0)")) << "kind 2: black text";
        checked = true;
        // Let the timer fall due now rather than in 700 ms.
        form->Timer()->start(0);
    });
    // Blocks until the window closes, so the locals the check captured by reference are still
    // alive when it runs.
    core::ShowTransientMessage("Цены изменены", 2);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(TransientMsgForm().isVisible()) << "closed by its own timer";
    // The hook is global to the process and is taken out again for the tests that follow.
    core::SetTransientMessage(nullptr);

    const std::string wide(40, 'W');
    // TransientMsgForm() hands out the same form each time, so Setup is tried here directly,
    // without the modal run and its timer.
    TransientMsgForm().Setup(wide, 0);
    EXPECT_GE(TransientMsgForm().width(), QFontMetrics(TransientMsgForm().Label()->font()).horizontalAdvance(
                                              QString::fromStdString(wide)))
        << "widened for a long text";
    std::string words;
    // 120 words of five characters each, the space included, make 600 characters, meant to exceed
    // the work area in a single line.
    for (int i = 0; i < 120; ++i)
        words += "ЦЕНЫ ";
    TransientMsgForm().Setup(words, 0);
    EXPECT_EQ(TransientMsgForm().width(), WorkArea().Width()) << "no wider than the screen";
    // Measured again after the show, since showing lays the form out and could widen it to the
    // label's unwrapped text.
    TransientMsgForm().show();
    QCoreApplication::processEvents();
    EXPECT_EQ(TransientMsgForm().width(), WorkArea().Width()) << "the label wraps the text";
    TransientMsgForm().hide();
}

TEST(ConfirmAndHint, AnswersYesNoAndEscape)
{
    struct Case {
        const char* name;
        std::function<void(TConfirmAndHintForm&)> answer;
        bool expected;
    };
    const Case cases[] = {
        {"Да", [](TConfirmAndHintForm& f) { f.YesButton()->click(); }, true},
        {"Нет", [](TConfirmAndHintForm& f) { f.NoButton()->click(); }, false},
        {"Escape", [](TConfirmAndHintForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }, false},
    };
    for (const Case& c : cases) {
        // Queued anew for each case, before the question blocks. The captured case outlives the
        // check because ConfirmAndHint returns only after the answer.
        WhenModal([&](QWidget* modal) {
            auto* form = qobject_cast<TConfirmAndHintForm*>(modal);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Подтвердите"));
            const TConfirmHintLayout& l = form->Layout();
            const int leftGap = l.yes.left;
            const int rightGap = form->width() - (l.no.left + l.no.width);
            // One pixel of difference is allowed because an odd remainder cannot be halved: 101
            // free pixels give gaps of 50 and 51.
            EXPECT_LE(std::abs(leftGap - rightGap), 1) << "the buttons are centred";
            EXPECT_EQ(form->YesButton()->x(), l.yes.left);
            c.answer(*form);
        });
        EXPECT_EQ(ConfirmAndHint("Внимание! Продажи в закрытых сменах не объединяются в один документ.\r\n"
                                 "Продолжить создание отчёта?",
                                 "Подсказка: для объединения продаж включите галочку", "Подтвердите"),
                  c.expected)
            << c.name;
    }
}

TEST(ConfirmAndHint, GrowsToItsTexts)
{
    TConfirmAndHintForm form;
    // Read before any text is set, as the base for the growth checked below.
    const int designedHeight = form.height();
    form.SetMessage("строка 1\r\nстрока 2\r\nстрока 3\r\nстрока 4\r\nстрока 5");
    const TConfirmHintLayout& l = form.Layout();
    EXPECT_EQ(l.messagePanelHeight, l.messageLabel.height + 2 * l.messageLabel.top);
    // The form gains exactly what the message panel has above 64: a panel of 100 pixels makes it
    // 36 higher.
    EXPECT_EQ(form.height(), designedHeight + l.messagePanelHeight - 64);
    form.SetHint(std::string(120, 'x'));
    EXPECT_EQ(form.width(), l.hintLabel.width + 2 * l.hintLabel.left) << "a long hint widens the form";
}

TEST(DebugForm, TakesLinesOnlyWhenEnabled)
{
    TDebugForm form;
    // A line sent while the form is disabled is dropped, not kept for later: the memo compared
    // below holds only the two lines sent after enabling.
    form.ShowMessage("не видно");
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.Memo()->toPlainText().isEmpty());
    form.SetEnabled(true);
    form.ShowMessage("строка 1");
    form.ShowMessage("строка 2");
    EXPECT_TRUE(form.isVisible());
    // The window must not block the program whose messages it shows.
    EXPECT_FALSE(form.isModal());
    EXPECT_EQ(form.Memo()->toPlainText(), QStringLiteral("строка 1\nстрока 2"));
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Отладочная информация"));
    // This asks the shared form, not the local one enabled above, so it sees the default state.
    EXPECT_FALSE(DebugForm().Enabled()) << "the test program's file has no build number";
}

TEST(CursorStackOnQt, TheOverrideCursorFollowsTheStack)
{
    InstallQtCursorStack();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The stack grows to wait, then arrow, then wait again inside the scope; leaving the scope and
    // popping twice must uncover them in reverse order down to no override cursor.
    SetWaitCursor();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    PushCursor(crArrow);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    {
        // This scope belongs to the rtl layer and knows nothing of the shell's stack; it reaches
        // the same cursor through the port that is reset at the end of the test.
        rtl::WaitCursorScope lower;
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor) << "the lower layers' waits nest";
    }
    PopCursor();
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    PopCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the default cursor again";
    // One pop more than there were pushes must be harmless.
    PopCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "an underflow leaves the default cursor";
    // Both installations are global, so both are undone, or later tests would keep driving the Qt
    // cursor.
    InstallCursorStack(nullptr);
    rtl::SetCursorPort(nullptr);
}

TEST(PaletteColours, SystemColoursFromTheApplicationsPalette)
{
    const QColor button = QApplication::palette().color(QPalette::Active, QPalette::Button);
    // The expected value is built from the palette of the running application, so the test holds
    // under whatever colours the platform style brings.
    EXPECT_EQ(GetColorFromPalette(clBtnFace), RgbToColor(button.red(), button.green(), button.blue()));
    const QColor tip = QApplication::palette().color(QPalette::Active, QPalette::ToolTipBase);
    EXPECT_EQ(ToQColor(static_cast<TColor>(0xFF000018u)), tip);
    // An ordinary colour is converted by its channels and does not go through the palette.
    EXPECT_EQ(ToQColor(clMaroon), QColor(128, 0, 0));
    // 0xFF000018 above is found in the palette; the next value has no entry there and must come
    // back unchanged.
    EXPECT_EQ(GetColorFromPalette(static_cast<TColor>(0xFF000019u)), static_cast<TColor>(0xFF000019u));
}

}  // namespace
}  // namespace warehouse
