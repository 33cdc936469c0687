// The statement payment windows offscreen: the selector's number field
// moving its grids and accepting, and the choice by client typed through
// its three panels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include "station/data/ui/statement_forms.h"

namespace station::ui {
namespace {

// Typed characters, Cyrillic too (the test key table knows only ASCII).
void TypeIntoWindow(QWidget* target, const QString& text)
{
    // Each character goes out as a press with key code 0 and only its text filled in, so the
    // receiver has to read the event's text. sendEvent delivers before it returns, which is why
    // the event can live on the stack.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
    }
}

class Dialogs : public station::IStatementDialogs {
public:
    void Bell() override { ++bells; }
    void Error(const std::string& text) override { errors.push_back(text); }
    bool Confirm(const std::string&, const std::string&, bool) override { return true; }
    bool InputWaybill(std::string& waybill) override
    {
        waybill = "ПЛ-1";
        return true;
    }
    int bells = 0;
    std::vector<std::string> errors;
};

TEST(ListPaymentSelectorWindow, NumberFieldMovesTheGridsAndAccepts)
{
    station::TListPaymentSelection selection(station::TStatementStep{92}, station::TStatementOptions{}, true);
    // Client 1 owns account 10, client 2 owns 20 and 21. The trailing true on 21 makes it the
    // blocked account that Return refuses below.
    selection.SetRows({{1, "Альфа", false, false}, {2, "Бета", false, true}},
                      {{10, 1, "Иванов", "А111АА"}, {20, 2, "Петров", "В222ВВ"}, {21, 2, "Сидоров", "С333СС", true}});
    Dialogs dialogs;
    // The current code carries the 0x20000000 mark plus account 10; the field shows the bare 10
    // and the client grid stands on its owner, row 0.
    TListPaymentSelector window(selection, dialogs, 0x20000000 | 10);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Выбор водителя");
    EXPECT_EQ(window.CodeEdit()->text(), "10");
    EXPECT_EQ(window.ClientListGrid()->currentRow(), 0);
    window.CodeEdit()->clear();
    // Account 21 belongs to the second client, so the number moves both grids: the client row
    // becomes 1 and the account grid is refilled with that client's two accounts.
    QTest::keyClicks(window.CodeEdit(), "21");
    EXPECT_EQ(window.ClientListGrid()->currentRow(), 1);
    EXPECT_EQ(window.AccountGrid()->rowCount(), 2);
    EXPECT_EQ(window.AccountGrid()->item(window.AccountGrid()->currentRow(), 0)->text(), "21");
    QTest::keyClick(window.CodeEdit(), Qt::Key_A);
    EXPECT_EQ(dialogs.bells, 1) << "a letter rings and is dropped";
    EXPECT_EQ(window.CodeEdit()->text(), "21");
    QTest::keyClick(window.CodeEdit(), Qt::Key_Return);
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{"Счет заблокирован"});
    EXPECT_NE(window.result(), QDialog::Accepted);
    // Backspace turns 21 into 2 and the zero makes it 20, an unblocked account of the same client,
    // so the next Return is accepted.
    QTest::keyClick(window.CodeEdit(), Qt::Key_Backspace);
    QTest::keyClick(window.CodeEdit(), Qt::Key_0);
    QTest::keyClick(window.CodeEdit(), Qt::Key_Return);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    // Chosen is the bare account number without the mark, and the waybill is the text that the
    // InputWaybill stub supplied.
    EXPECT_EQ(selection.Chosen(), 20);
    EXPECT_EQ(selection.Waybill(), "ПЛ-1");
}

TEST(ListByClientWindow, ThreeTypedSteps)
{
    station::TListByClientSelection selection(station::TStatementStep{92}, station::TStatementOptions{}, true);
    // Accounts come through a callback by client; it gives account 11 to whichever client is asked
    // for.
    selection.SetRows({{1, "Альфа", false, false}, {2, "Бета", false, false}}, [](std::int32_t client) {
        return std::vector<station::TStatementAccount>{{11, client, "Иванов", "А111АА"}};
    });
    Dialogs dialogs;
    TListByClientSelectForm window(selection, dialogs, "Отпуск АИ-92");
    window.show();
    EXPECT_EQ(window.SelectGrid()->rowCount(), 2);
    EXPECT_FALSE(window.CarEdit()->isVisible());
    // Lower-case typing still finds "Бета", and the grid narrows from two lines to one.
    TypeIntoWindow(&window, "бет");
    EXPECT_EQ(window.OrgEdit()->text(), "бет");
    EXPECT_EQ(window.SelectGrid()->rowCount(), 1);
    // No client matches "бетя", so the letter rings; Return still takes "Бета" afterwards.
    TypeIntoWindow(&window, "я");
    EXPECT_EQ(dialogs.bells, 1);
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(window.OrgEdit()->text(), "Бета");
    EXPECT_TRUE(window.OrgEdit()->font().bold());
    EXPECT_TRUE(window.CarEdit()->isVisible());
    // No plate was typed: Tab takes the client's only account and opens the waybill step.
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_TRUE(window.WaybillEdit()->isVisible());
    EXPECT_EQ(window.CarEdit()->text(), "А111АА");
    QTest::keyClicks(&window, "77");
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(selection.ChosenAccount(), 11);
    EXPECT_EQ(selection.WaybillText(), "77");
}

}  // namespace
}  // namespace station::ui
