// The message dialog window: its geometry from hand-worked font figures (no
// screen needed), and the real widget on the offscreen platform, answered by
// a timer that presses keys and buttons as a user would.
#include "platform/ui/message_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Runs check on the dialog once its modal loop is up.
void WhenMessageShown(std::function<void(ui::TMessageForm&)> check)
{
    // The timer cannot fire before an event loop runs, so this has to be called ahead of
    // ShowMessageDialog, whose loop then runs the check. If no message form is active, the
    // assertion leaves the lambda at once.
    QTimer::singleShot(0, [check] {
        auto* form = dynamic_cast<ui::TMessageForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr) << "no dialog is up";
        check(*form);
        if (form->isVisible())  // a failed check must not leave the loop hanging
            form->done(0);
    });
}

// defaultIndex counts the buttons from 0, while ShowMessageDialog answers from 1, with 0 left for
// a cancelled dialog. In the tests with hasCancel set, the Cancel button comes last.
ui::MessageDialogSpec Spec(std::vector<std::string> buttons, int defaultIndex, bool hasCancel)
{
    ui::MessageDialogSpec s;
    s.kind = ui::MessageKind::Confirmation;
    s.message = "Закрыть смену?";
    s.caption = "Подтвердите";
    s.buttons = std::move(buttons);
    s.defaultIndex = defaultIndex;
    s.hasCancel = hasCancel;
    return s;
}

// ---- Geometry ----

TEST(MessageLayout, MulDivRoundsHalvesAwayFromZero)
{
    // 10 * 7 / 4 is 17.5 and gives 18, and the negative case gives -18, so halves go away from
    // zero in both directions. 14 * 15 / 8 is 26.25 and goes down to 26. A zero divisor answers -1
    // instead of dividing.
    struct Row {
        int a, b, c, expected;
    } rows[] = {{10, 7, 4, 18}, {-10, 7, 4, 18 * -1}, {8, 9, 8, 9}, {50, 7, 4, 88}, {14, 15, 8, 26}, {4, 7, 4, 7},
                {1, 1, 2, 1},   {1, 1, 3, 0},         {5, 5, 0, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.a) + "*" + std::to_string(r.b) + "/" + std::to_string(r.c));
        EXPECT_EQ(ui::MulDiv(r.a, r.b, r.c), r.expected);
    }
}

TEST(MessageLayout, HandWorkedDialogWithIcon)
{
    // Average character 7 x 15: margins 14 and 15, spacings 18 and 19,
    // buttons at least 88 wide and 26 high, 7 apart.
    ui::MessageLayoutInput in;
    // Horizontal sizes scale by a quarter of the character width and vertical ones by an eighth of
    // its height, rounded as MulDiv does: 50 * 7 / 4 = 87.5 gives the minimum button width of 88,
    // and 14 * 15 / 8 gives the height of 26.
    in.avgCharWidth = 7;
    in.charHeight = 15;
    in.captionWidths = {14, 120};  // the second caption widens every button to 128
    in.textSize = QSize(200, 20);
    in.hasIcon = true;
    in.reference = QRect(0, 0, 1024, 768);
    // The work area is 28 pixels lower than the reference, so the expected position shows which of
    // the two the form is centred in: it is the reference.
    in.workArea = QRect(0, 0, 1024, 740);
    const ui::MessageLayout l = ui::LayoutMessageDialog(in);

    EXPECT_EQ(l.horzMargin, 14);
    EXPECT_EQ(l.vertMargin, 15);
    EXPECT_EQ(l.horzSpacing, 18);
    EXPECT_EQ(l.vertSpacing, 19);
    EXPECT_EQ(l.buttonWidth, 128);
    EXPECT_EQ(l.buttonHeight, 26);
    EXPECT_EQ(l.buttonSpacing, 7);
    // Text block 200 + 18 + 32 = 250 wide, max(20, 32) = 32 high; the row of
    // buttons 2 * 128 + 7 = 263 is wider.
    EXPECT_EQ(l.clientSize, QSize(263 + 28, 32 + 26 + 19 + 30));
    EXPECT_EQ(l.iconRect, QRect(14, 15, 32, 32));
    EXPECT_EQ(l.textRect, QRect(14 + 32 + 18, 15, 200, 20));
    // A fatal check, since the lines below index the list.
    ASSERT_EQ(l.buttonRects.size(), 2u);
    // The button row is the widest part, so it starts right at the left margin. Its top is
    // measured from the icon, which is higher than the 20 pixels of text: 15 + 32 + 19 = 66.
    EXPECT_EQ(l.buttonRects[0], QRect(14, 32 + 15 + 19, 128, 26));
    EXPECT_EQ(l.buttonRects[1], QRect(14 + 128 + 7, 32 + 15 + 19, 128, 26));
    // Integer division drops the halves: 733 / 2 gives 366 and 661 / 2 gives 330.
    EXPECT_EQ(l.formPos, QPoint((1024 - 291) / 2, (768 - 107) / 2));
}

TEST(MessageLayout, PlacementKeepsTheFormInsideTheWorkArea)
{
    // The form is centred in the reference and then pushed back to 2 pixels inside the work area.
    // For the screen on the right, the centred left of 1390 becomes 1024 - 291 - 2 = 731. For the
    // 200 pixel area the right limit would be -93, so the left limit must be applied last to give
    // 2.
    struct Row {
        const char* name;
        QRect reference;
        QRect workArea;
        QPoint expected;  // for a 291 x 107 form (the hand-worked one)
    } rows[] = {
        {"centred", QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768), QPoint(366, 330)},
        {"screen right of the work area", QRect(1024, 0, 1024, 768), QRect(0, 0, 1024, 768),
         QPoint(1024 - 291 - 2, 330)},
        {"screen left of the work area", QRect(-1024, 0, 1024, 768), QRect(0, 0, 1024, 768), QPoint(2, 330)},
        {"screen below the work area", QRect(0, 768, 1024, 768), QRect(0, 0, 1024, 768),
         QPoint(366, 768 - 107 - 2)},
        {"screen above the work area", QRect(0, -768, 1024, 768), QRect(0, 0, 1024, 768), QPoint(366, 2)},
        {"form wider than the work area: left edge wins", QRect(0, 0, 200, 768), QRect(0, 0, 200, 768),
         QPoint(2, 330)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Same font, captions and text as in the hand-worked dialog, so the form stays 291 x 107
        // and only the two rectangles differ.
        ui::MessageLayoutInput in;
        in.avgCharWidth = 7;
        in.charHeight = 15;
        in.captionWidths = {14, 120};
        in.textSize = QSize(200, 20);
        in.hasIcon = true;
        in.reference = row.reference;
        in.workArea = row.workArea;
        EXPECT_EQ(ui::LayoutMessageDialog(in).formPos, row.expected);
    }
}

TEST(MessageLayout, NoIconAndRightToLeft)
{
    // With characters of 8 x 16 the margins are 16, the buttons 100 x 28 and the vertical spacing
    // 20. The short caption stays below the minimum width. The text is the widest part here, so
    // the single button is centred under it at (332 - 100) / 2 = 116.
    ui::MessageLayoutInput in;
    in.avgCharWidth = 8;
    in.charHeight = 16;
    in.captionWidths = {30};
    in.textSize = QSize(300, 40);
    in.reference = in.workArea = QRect(0, 0, 800, 600);
    ui::MessageLayout l = ui::LayoutMessageDialog(in);
    EXPECT_TRUE(l.iconRect.isNull());
    EXPECT_EQ(l.textRect, QRect(16, 16, 300, 40));
    EXPECT_EQ(l.clientSize, QSize(300 + 32, 40 + 28 + 20 + 32));
    EXPECT_EQ(l.buttonRects[0], QRect((332 - 100) / 2, 40 + 16 + 20, 100, 28));
    // The text is now placed from the right edge: client width 332, less the margin of 16, less
    // its own 300.
    in.rightToLeft = true;
    l = ui::LayoutMessageDialog(in);
    EXPECT_EQ(l.textRect.left(), 332 - 16 - 300);
}

// ---- The widget ----

TEST(MessageDialog, ShowsButtonsAndAnswersWithTheDefaultOnEnter)
{
    WhenMessageShown([](ui::TMessageForm& form) {
        EXPECT_EQ(form.windowTitle().toStdString(), "Подтвердите");
        auto* message = form.findChild<QLabel*>("Message");
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text().toStdString(), "Закрыть смену?");
        // A confirmation has an icon; a message of kind None has no such label at all, as the test
        // with the long text checks.
        EXPECT_NE(form.findChild<QLabel*>("Image"), nullptr);
        QPushButton* yes = form.findChild<QPushButton*>("btn0");
        QPushButton* no = form.findChild<QPushButton*>("btn1");
        ASSERT_TRUE(yes && no);
        EXPECT_EQ(yes->text().toStdString(), "Да");
        EXPECT_EQ(no->text().toStdString(), "Нет");
        EXPECT_TRUE(no->isDefault());
        EXPECT_EQ(yes->width(), no->width());
        // The key goes to the form and not to a button, so the default button has to be found by
        // the dialog. It is at index 1, and the answer is 2.
        QTest::keyClick(&form, Qt::Key_Return);
    });
    EXPECT_EQ(ui::ShowMessageDialog(Spec({"Да", "Нет"}, 1, false)), 2);
}

TEST(MessageDialog, WithoutCancelOnlyAButtonCloses)
{
    WhenMessageShown([](ui::TMessageForm& form) {
        // Without a Cancel button the dialog has no answer for being dismissed, so Escape and the
        // close command both have to leave it open until a button is pressed.
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_TRUE(form.isVisible());
        form.close();  // the window's close command
        EXPECT_TRUE(form.isVisible());
        form.Button(0)->click();
    });
    EXPECT_EQ(ui::ShowMessageDialog(Spec({"Да", "Нет"}, 1, false)), 1);

    // In automatic mode the shell may close it.
    ui::MessageDialogSpec s = Spec({"Да", "Нет"}, 1, false);
    // The callback lets a dialog without Cancel be closed from outside. The answer is then 0,
    // which no button here gives, so the caller can tell it from a choice.
    s.closeAllowed = [] { return true; };
    WhenMessageShown([](ui::TMessageForm& form) { QTest::keyClick(&form, Qt::Key_Escape); });
    EXPECT_EQ(ui::ShowMessageDialog(s), 0);
}

TEST(MessageDialog, WithCancelEscapeCloseAndCancelAnswerZero)
{
    // All three ways must give the same 0. The Cancel button does so too, although it is the third
    // one and would answer 3 by position.
    struct Row {
        const char* name;
        std::function<void(ui::TMessageForm&)> act;
    } rows[] = {
        {"Escape", [](ui::TMessageForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
        {"close command", [](ui::TMessageForm& f) { f.close(); }},
        {"the Cancel button", [](ui::TMessageForm& f) { f.Button(2)->click(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row is captured by reference, which works because ShowMessageDialog runs the lambda
        // before the loop moves on.
        WhenMessageShown([&row](ui::TMessageForm& form) {
            EXPECT_EQ(form.CancelIndex(), 2);
            EXPECT_EQ(form.Button(2)->text().toStdString(), "Отмена");
            row.act(form);
            // The form has to be closed by the act itself. If it were still visible, the helper
            // would close it with 0 and the answer below would look right.
            EXPECT_FALSE(form.isVisible());
        });
        EXPECT_EQ(ui::ShowMessageDialog(Spec({"Да", "Нет", "Отмена"}, 0, true)), 0);
    }
}

TEST(MessageDialog, CancelAsTheDefaultAnswersItsPosition)
{
    WhenMessageShown([](ui::TMessageForm& form) {
        // When Cancel is also the default button it no longer counts as the cancel button, and the
        // index is -1. Enter then answers its position, 3, instead of 0.
        EXPECT_EQ(form.CancelIndex(), -1);
        EXPECT_TRUE(form.Button(2)->isDefault());
        QTest::keyClick(&form, Qt::Key_Return);
    });
    EXPECT_EQ(ui::ShowMessageDialog(Spec({"Да", "Нет", "Отмена"}, 2, true)), 3);
}

TEST(MessageDialog, LongTextWrapsAtHalfTheWorkAreaAndStaysOnScreen)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "слово ";
    ui::MessageDialogSpec s = Spec({"ОК"}, 0, false);
    s.kind = ui::MessageKind::None;
    // The tags must appear as written. A label that guesses its format could take them for markup,
    // so the text format is checked below.
    s.message = text + "<b>не разметка</b>";
    WhenMessageShown([](ui::TMessageForm& form) {
        const QRect work = ui::DialogWorkArea();
        auto* message = form.findChild<QLabel*>("Message");
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->textFormat(), Qt::PlainText);
        EXPECT_EQ(form.findChild<QLabel*>("Image"), nullptr);
        EXPECT_LE(form.Layout().textRect.width(), work.width() / 2);
        EXPECT_GT(form.Layout().textRect.height(), form.Layout().buttonHeight);  // several lines
        EXPECT_LE(form.width(), work.width());
        EXPECT_GE(form.x(), work.left());
        // Left plus width is used because QRect::right() is one less than the real edge.
        EXPECT_LE(form.x() + form.width(), work.left() + work.width());
        form.Button(0)->click();
    });
    EXPECT_EQ(ui::ShowMessageDialog(s), 1);
}

// Texts that once pushed the box and its button off the screen: a path of
// thousands of characters without a blank was as wide as itself (13,459
// pixels in dbsetup's error), and thousands of lines as tall.
TEST(MessageDialog, AnyTextKeepsTheBoxAndItsButtonOnTheWorkArea)
{
    std::string lines;
    for (int i = 0; i < 400; ++i)
        lines += "Строка " + std::to_string(i) + "\n";
    // The last field tells whether the text must get a scroll area. 300 or 400 characters without
    // a blank still fit once broken into lines; 400 separate lines or 60000 characters do not.
    const struct {
        const char* name;
        std::string text;
        bool scrolls;
    } cases[] = {
        {"a long path", "Не удалось подключиться к базе данных localhost:/" + std::string(400, 'x') + ".fdb:\nошибка",
         false},
        {"a long word between short ones", "начало " + std::string(300, 'y') + " конец", false},
        {"many lines", lines, true},
        {"a very long path", "/" + std::string(60000, 'z'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::MessageDialogSpec s = Spec({"OK"}, 0, false);
        s.kind = ui::MessageKind::Error;
        s.message = c.text;
        WhenMessageShown([&c](ui::TMessageForm& form) {
            const QRect work = ui::DialogWorkArea();
            EXPECT_LE(form.width(), work.width());
            EXPECT_LE(form.height(), work.height());
            EXPECT_TRUE(work.contains(form.geometry())) << "the box on the work area";
            QPushButton* ok = form.Button(0);
            ASSERT_NE(ok, nullptr);
            // Checked apart from the box itself: a box cut down to the work area could still have
            // its button below its lower edge.
            EXPECT_TRUE(form.rect().contains(ok->geometry())) << "its button inside it";
            // Text that scrolls may be wider than half the work area by the scroll bar.
            EXPECT_LE(form.Layout().textRect.width(),
                      work.width() / 2 + form.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 1);
            EXPECT_EQ(form.findChild<QScrollArea*>("MessageScroll") != nullptr, c.scrolls);
            auto* message = form.findChild<QLabel*>("Message");
            ASSERT_NE(message, nullptr);
            // Broken into lines, nothing of the text lost.
            QString shown = message->text();
            shown.remove(QLatin1Char('\n'));
            QString given = QString::fromStdString(c.text);
            given.remove(QLatin1Char('\n'));
            EXPECT_EQ(shown.remove(QLatin1Char(' ')), given.remove(QLatin1Char(' ')));
            form.Button(0)->click();
        });
        EXPECT_EQ(ui::ShowMessageDialog(s), 1);
    }
}

TEST(MessageDialog, DefaultOutsideTheButtonsFocusesTheFirst)
{
    // Index 5 with two buttons is accepted and not treated as an error: the focus goes to the
    // first button, so the keyboard still has somewhere to start.
    WhenMessageShown([](ui::TMessageForm& form) {
        EXPECT_FALSE(form.Button(1)->isDefault());
        EXPECT_EQ(form.focusWidget(), form.Button(0));
        form.Button(0)->click();
    });
    EXPECT_EQ(ui::ShowMessageDialog(Spec({"А", "Б"}, 5, false)), 1);
}

}  // namespace
