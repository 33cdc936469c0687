// The one-line input box on the offscreen platform: captions, the default
// text, hidden typing for passwords, OK and Cancel.
#include "platform/ui/input_box.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Call this before InputQuery, which blocks in its modal loop; the timer fires inside that loop,
// when the box is up.
void WhenInputBoxShown(std::function<void(ui::TInputBox&)> act)
{
    QTimer::singleShot(0, [act] {
        auto* box = dynamic_cast<ui::TInputBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr) << "no input box is up";
        act(*box);
        // A failed assertion in act returns early with the box still open. Rejecting it lets
        // InputQuery return, so the test fails instead of hanging.
        if (box->isVisible())
            box->reject();
    });
}

// Matches the whole caption and gives null when no button has it, so callers check before
// clicking.
QPushButton* ButtonCaptioned(QWidget& w, const char* text)
{
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8(text))
            return b;
    return nullptr;
}

TEST(InputBox, OkReturnsTheTypedText)
{
    WhenInputBoxShown([](ui::TInputBox& box) {
        EXPECT_EQ(box.windowTitle().toStdString(), "Оператор");
        EXPECT_EQ(box.labelText().toStdString(), "Фамилия");
        auto* edit = box.findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text().toStdString(), "Иванов");
        EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
        edit->setText("Петров");
        QPushButton* ok = ButtonCaptioned(box, "ОК");
        ASSERT_NE(ok, nullptr);
        ok->click();
    });
    // The variable is both the default shown in the field and the place for the answer.
    std::string value = "Иванов";
    EXPECT_TRUE(ui::InputQuery("Оператор", "Фамилия", value, false));
    EXPECT_EQ(value, "Петров");
}

TEST(InputBox, CancelLeavesTheValueAndPasswordsAreHidden)
{
    WhenInputBoxShown([](ui::TInputBox& box) {
        auto* edit = box.findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        edit->setText("1234");
        QPushButton* cancel = ButtonCaptioned(box, "Отмена");
        ASSERT_NE(cancel, nullptr);
        cancel->click();
    });
    // The typed 1234 must not reach this variable, because the box is cancelled.
    std::string value;
    EXPECT_FALSE(ui::InputQuery("Администратор", "Пароль", value, true));
    EXPECT_EQ(value, "");
}

}  // namespace
