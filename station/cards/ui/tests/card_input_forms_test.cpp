// The host table's input windows offscreen: a refused text keeps the
// dialog open with the edit focused, the window's own close is refused,
// an accepted text comes back; the touch PIN keys type into the edit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "station/cards/ui/card_input_forms.h"

namespace {

using station::TInputStringDialogLogic;
using station::ui::TInputStringDialogForm;
using station::ui::TPinCodeEntryForm;

TEST(CardInputForms, ARefusedTextKeepsTheDialogOpen)
{
    // The form takes this logic in its constructor, so caption, limits and validator are all set
    // before it is built.
    TInputStringDialogLogic logic;
    logic.caption = "Карта";
    logic.prompt = "Номер автомобиля";
    logic.cancelShown = true;
    logic.maxLength = 8;
    // The message is filled on each call, accepted or not; only the returned flag decides. "A1"
    // has 2 bytes and fails, "A123BC77" has 8 and passes.
    logic.callerValidator = [](const std::string& t, std::string& m) {
        m = "Неверный номер";
        return t.size() >= 3;
    };
    TInputStringDialogForm form(logic);
    QStringList errors;
    // Collects the refusal texts in a list, so the test can count them and no message box has to
    // be answered.
    form.SetErrorShower([&](const QString& e) { errors << e; });
    form.show();
    // The geometry is read only after the pending show and layout events have run.
    QApplication::processEvents();
    EXPECT_EQ(form.Prompt()->geometry().top(), 10);
    // QRect::bottom() is top + height - 1, so the + 1 gives the first free pixel and the 10 is the
    // gap itself.
    EXPECT_EQ(form.Edit()->geometry().top(), form.Prompt()->geometry().bottom() + 1 + 10);
    EXPECT_EQ(form.OkButton()->geometry().top(), form.Edit()->geometry().bottom() + 1 + 10);
    EXPECT_EQ(form.CancelButton()->geometry().left(), form.OkButton()->geometry().right() + 1 + 5);

    form.Edit()->setText("A1");
    form.OkButton()->click();
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], QStringLiteral("Неверный номер"));
    EXPECT_TRUE(form.Edit()->hasFocus() || QApplication::focusWidget() == form.Edit());

    form.close();
    EXPECT_TRUE(form.isVisible()) << "closed only by OK or Отмена";
    form.reject();
    EXPECT_TRUE(form.isVisible()) << "Esc does not end the question";

    // Nine characters against a maxLength of 8: the last X is dropped even though setText bypasses
    // the keyboard.
    form.Edit()->setText("A123BC77X");
    EXPECT_EQ(form.Text(), QStringLiteral("A123BC77")) << "cut to the maximum length";
    form.OkButton()->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(CardInputForms, TouchPinKeys)
{
    TPinCodeEntryForm form(true);
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Регистрация карты доступа"));
    // Key() finds a button by its caption, so the captions are part of what the test fixes.
    for (const char* k : {"4", "7", "1", "1"}) form.Key(QString::fromUtf8(k))->click();
    EXPECT_EQ(form.Edit()->text(), QStringLiteral("4711"));
    EXPECT_EQ(form.Edit()->cursorPosition(), 4);
    // Del empties the whole edit, not just the last digit: "4711" becomes an empty text.
    form.Key(QStringLiteral("Del"))->click();
    EXPECT_EQ(form.Edit()->text(), QString());
    // Text put straight into the edit must reach Logic() just as the touch keys' text does.
    form.Edit()->setText(QStringLiteral("12"));
    std::string pin;
    EXPECT_TRUE(form.Logic().Result(true, pin));
    EXPECT_EQ(pin, "12");
    form.hide();
    form.show();
    EXPECT_TRUE(form.Edit()->text().isEmpty()) << "emptied on every show";
    // Without the touch keys the lookup gives a null pointer, so a caller has to check it before
    // clicking.
    TPinCodeEntryForm plain(false);
    EXPECT_EQ(plain.Key(QStringLiteral("1")), nullptr);
}

}  // namespace
