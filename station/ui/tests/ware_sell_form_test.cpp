// The shop sale window offscreen, on the shop storage fixture's catalogue
// without a register: a ware found by name and taken with Enter, Enter in
// the grid moving to the paid sum and Enter there finishing the sale, which
// is recorded and closes the window; a return opens with its caption and
// without the paid sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "data/shop/tests/shop_storage_fixture.h"
#include "data/shop/ui/shop_pick_forms.h"
#include "devices/station/fiscal/tests/ecr_worker_test_support.h"
#include "core/base/runtime/program_options.h"
#include "platform/os/registry.h"
#include "platform/ui/form_placement.h"
#include "station/data/cash_state.h"
#include "station/data/payment_type_change.h"
#include "station/shop/ui/entry_dialogs.h"
#include "station/shop/ui/check_sel_form.h"
#include "station/shop/shop_card_steps.h"
#include "station/shop/shop_discount_groups.h"
#include "station/shop/ui/ware_sell_form.h"
#include "station/ui/tests/shift_window_fixture.h"

namespace ware_sell_form_test {

// Adds nothing to the shop storage fixture but a name for these tests. A test fills
// TWareSellFormParts over the fixture's storage, replaces the form's message and question
// callbacks so that no box blocks the run, drives the widgets, and then compares the grid with the
// database. The catalogue used throughout has tea, code 10, at 50.00 with 2 in stock, and coffee,
// code 11, at 80.00 with 10 in stock.
class WareSellForm : public data::testing::ShopStorageTest {};

TEST_F(WareSellForm, ASaleByNameIsFinishedWithEnterAndRecorded)
{
    // The parts hold plain pointers to the cash state and the storage, so both must outlive the
    // form. Declaring them before it makes the form go first.
    station::TCashState cash;
    station::ui::TWareSellFormParts parts;
    parts.storage = storage.get();
    parts.cash = &cash;
    parts.pendingFolder = folder + "/pending";
    station::ui::TWareSellOrRetForm form(parts);
    std::vector<std::string> errors;
    // Errors are collected instead of shown, and the test requires the list to be empty at the
    // end. That way an unexpected refusal is reported with its own text.
    form.showError = [&](const std::string& text, const std::string&) { errors.push_back(text); };
    form.confirm = [](const std::string&, const std::string&) { return true; };

    form.ShowWareSellOrRet(false);
    ASSERT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle().toStdString(), "Продажа товара");
    EXPECT_TRUE(form.PaidField()->isVisibleTo(&form));
    form.SearchField()->setFocus();
    // Setting the text already previews the match as group and ware; no line is added until Enter
    // is pressed.
    form.SearchField()->setText(QString::fromUtf8("коф"));
    EXPECT_EQ(form.FoundLabel()->text().toStdString(), "Напитки - Кофе");
    QTest::keyClick(form.SearchField(), Qt::Key_Return);
    ASSERT_EQ(form.Grid()->rowCount(), 1);
    EXPECT_EQ(form.Grid()->item(0, 0)->text().toStdString(), "Кофе");
    EXPECT_EQ(form.TotalLabel()->text().toStdString(), " = 80.00");
    EXPECT_EQ(form.Grid()->palette().color(QPalette::Highlight), QColor(0xC9, 0xDE, 0xF5)) << "the selected line";

    form.Grid()->setFocus();
    QTest::keyClick(form.Grid(), Qt::Key_Return);
    // Enter in the grid does not finish a cash sale, because the paid sum may still be typed. The
    // second Enter, in the paid field, runs the whole finish. With no register and no cards
    // nothing has to be waited for, so the form is idle again when keyClick returns.
    EXPECT_EQ(form.focusWidget(), form.PaidField()) << "Enter in the grid of a cash sale";
    QTest::keyClicks(form.PaidField(), "100");
    QTest::keyClick(form.PaidField(), Qt::Key_Return);

    EXPECT_FALSE(form.IsBusy());
    EXPECT_FALSE(form.isVisible()) << "closed after the recording";
    EXPECT_TRUE(errors.empty()) << errors.front();
    // One coffee left the stock of 10, and its 80 went into the cash state as well as into one
    // receipt.
    EXPECT_DOUBLE_EQ(Amount(11), 9);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM WareChecks")), 1);
    EXPECT_EQ(cash.shopCashSales, rtl::Currency::FromInt(80));

    // The same form object is reopened as a return, so the caption and the paid field have to
    // follow the argument of each opening and not the first one.
    form.ShowWareSellOrRet(true);
    EXPECT_EQ(form.windowTitle().toStdString(), "Возврат товара");
    EXPECT_FALSE(form.PaidField()->isVisibleTo(&form));
    QTest::keyClick(form.Grid(), Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible()) << "Esc on an empty list closes";
}

// A cash sale of three kilos of coffee, then a return of one against its
// receipt, chosen in "Выбор чека продажи": the return takes the sale's
// price and grows the receipt's returned quantity.
TEST_F(WareSellForm, ACashSaleIsReturnedInPartAgainstItsReceipt)
{
    station::TCashState cash;
    station::ui::TWareSellFormParts parts;
    parts.storage = storage.get();
    parts.cash = &cash;
    parts.wsid = 1;
    parts.pendingFolder = folder + "/pending";
    station::ui::TWareSellOrRetForm form(parts);
    std::vector<std::string> errors;
    form.showError = [&](const std::string& text, const std::string&) { errors.push_back(text); };
    form.confirm = [](const std::string&, const std::string&) { return true; };
    // Runs the steps that a sale and a return share: open, find coffee, set the quantity. The
    // search adds one piece, so only another quantity goes through TakeQuantity, and the window is
    // made active before that. The ASSERT inside leaves just the lambda, not the test.
    auto sellOrReturn = [&](bool isReturn, double quantity) {
        form.ShowWareSellOrRet(isReturn);
        form.SearchField()->setFocus();
        form.SearchField()->setText(QString::fromUtf8("коф"));
        QTest::keyClick(form.SearchField(), Qt::Key_Return);
        form.Grid()->setFocus();
        if (quantity != 1) {
            form.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
            EXPECT_TRUE(form.TakeQuantity(static_cast<std::int32_t>(quantity)));
        }
        ASSERT_EQ(form.Grid()->rowCount(), 1);
        EXPECT_EQ(form.Grid()->item(0, 1)->text().toStdString(), quantity == 3 ? "3" : "1");
    };
    sellOrReturn(false, 3);
    form.AcceptButton()->click();
    ASSERT_FALSE(form.isVisible()) << (errors.empty() ? "" : errors.front());
    // The sale is the only receipt so far, so the highest CheckID is its number. It is kept to
    // find the sale's own line after the return has added a receipt.
    const std::int32_t sale = rtl::VarToInt(Value("SELECT MAX(CheckID) FROM WareChecks"));

    // The operator cancels the receipt choice: nothing happens.
    sellOrReturn(true, 1);
    bool offered = false;
    // The click below opens a modal dialog and does not return until that closes. The timer
    // therefore has to be queued first; it fires inside the dialog's own event loop and finds the
    // dialog among the top-level windows.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* sel = qobject_cast<station::ui::TCheckSelForm*>(w); sel && sel->isVisible()) {
                // The list and the OK button are read before reject, while the dialog is still
                // open. The flag starts as false, so a dialog that never appeared fails the check
                // below.
                offered = sel->GridChecks()->rowCount() == 1 && sel->OkButton()->isEnabled();
                sel->reject();
            }
    });
    form.AcceptButton()->click();
    EXPECT_TRUE(offered);
    // Giving up the receipt choice keeps the return open with its line, and the sale stays the
    // only receipt. This lets the next click on the same form try again.
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM WareChecks")), 1);

    // The second pass presses OK without selecting a row, so the single receipt offered must
    // already be the current one.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* sel = qobject_cast<station::ui::TCheckSelForm*>(w); sel && sel->isVisible())
                QTest::mouseClick(sel->OkButton(), Qt::LeftButton);
    });
    form.AcceptButton()->click();
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_FALSE(form.isVisible());
    // A return is a receipt of its own with IsReturn set, and in addition ReturnedAmount grows on
    // the line of the sale it refers to. The stock ends at 10 - 3 + 1 = 8.
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM WareChecks WHERE IsReturn = 1")), 1);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT ReturnedAmount FROM WareSell WHERE CheckID = " +
                                            std::to_string(sale))),
                     1);
    EXPECT_DOUBLE_EQ(Amount(11), 8);
}

TEST_F(WareSellForm, GroupKeysShortcutsSoldFuelAndChangedPrices)
{
    Exec("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode, HotKeyOnSale) VALUES (3, 'Масла', 0, 'М')");
    // The group was inserted past the storage, so its caches have to be dropped before the form
    // can see group 3 and its sale key.
    storage->FlushCaches();
    std::vector<std::string> asked;
    std::int32_t answer = 11;
    // Stands in for the catalogue window. It notes the argument of each call and returns the
    // current value of answer as the ware code. Both are captured by reference, so setting answer
    // to 10 further down changes what the next pick gives.
    storage->SetWarePicker([&](const std::string& arguments) {
        asked.push_back(arguments);
        return answer;
    });
    station::TCashState cash;
    station::ui::TWareSellFormParts parts;
    parts.storage = storage.get();
    parts.cash = &cash;
    station::ui::TWareSellOrRetForm form(parts);
    std::vector<std::string> shown;
    form.showError = [&](const std::string& text, const std::string& caption) {
        shown.push_back(caption + ": " + text);
    };
    form.confirm = [](const std::string&, const std::string&) { return true; };

    // A shortcut button opens the window with the group's pick.
    form.AddWareToSale(3);
    ASSERT_TRUE(form.isVisible());
    ASSERT_EQ(form.Grid()->rowCount(), 1);
    EXPECT_EQ(form.Grid()->item(0, 0)->text().toStdString(), "Кофе");
    EXPECT_FALSE(form.SoldFuelLabel()->isVisibleTo(&form));

    // "v" lies on the key of "М": the picker limited to the group; a letter
    // of no group goes on into the name search.
    answer = 10;
    form.Grid()->setFocus();
    QTest::keyClick(form.Grid(), 'v');
    ASSERT_EQ(form.Grid()->rowCount(), 2);
    EXPECT_EQ(form.Grid()->item(1, 0)->text().toStdString(), "Чай");
    // The shortcut button and the key in the grid must reach the picker with the same argument,
    // whose second part is group 3.
    EXPECT_EQ(asked, (std::vector<std::string>{"2;3", "2;3"}));
    form.Grid()->setFocus();
    // The event is built by hand because the Cyrillic letter is carried in the text alone, with
    // key code 0. The grid therefore has to look at the text to hand the letter on to the search
    // field.
    QKeyEvent cyrillic(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("с"));
    QApplication::sendEvent(form.Grid(), &cyrillic);
    EXPECT_EQ(form.SearchField()->text().toStdString(), "с");
    // Still two calls: a letter that belongs to no group must not open the picker.
    EXPECT_EQ(asked.size(), 2u);

    // The pump view's Ctrl+plus brings the dose sum under the total.
    form.ShowWareSellOrRet(false, rtl::Currency::FromInt(500));
    EXPECT_TRUE(form.SoldFuelLabel()->isVisibleTo(&form));
    EXPECT_EQ(form.SoldFuelLabel()->text().toStdString(), "Продано топлива на: 500,00 р.");

    // A price changed in the catalogue stops the finish once with a warning
    // and the lines repriced; the next Accept sells at the new price.
    Exec("UPDATE Wares SET Price = 90 WHERE Code = 11");
    form.AcceptButton()->click();
    EXPECT_FALSE(form.IsBusy());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "Предупреждение: Изменились розничные цены ряда товаров.\r\n"
                            "Проверьте список товаров перед закрытием чека");
    EXPECT_EQ(form.Grid()->item(0, 3)->text().toStdString(), "90.00");
    // The first Accept only warned and repriced, so no receipt may exist yet. The second one finds
    // the prices equal and records 50 for tea and 90 for coffee, 140 together.
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM WareChecks")), 0);
    form.AcceptButton()->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(cash.shopCashSales, rtl::Currency::FromInt(140));
}

// The help panel: hidden at first, its button shows and hides it, and each
// row runs its key's command in the grid, even from the paid-sum field.
TEST_F(WareSellForm, HelpRowsRunTheirCommands)
{
    storage->SetWarePicker([](const std::string&) { return 11; });
    station::TCashState cash;
    station::ui::TWareSellFormParts parts;
    parts.storage = storage.get();
    parts.cash = &cash;
    station::ui::TWareSellOrRetForm form(parts);
    std::vector<std::string> shown;
    form.showError = [&](const std::string& text, const std::string& caption) {
        shown.push_back(caption + ": " + text);
    };
    form.confirm = [](const std::string&, const std::string&) { return true; };
    form.ShowWareSellOrRet(false);
    EXPECT_FALSE(form.HelpPanel()->isVisibleTo(&form));
    EXPECT_EQ(form.HelpButton()->text().toStdString(), "Показать\nсправку");
    form.HelpButton()->click();
    EXPECT_TRUE(form.HelpPanel()->isVisibleTo(&form));
    EXPECT_EQ(form.HelpButton()->text().toStdString(), "Скрыть\nсправку");

    // The list also holds rows that are hidden at the moment, so the count of seven does not
    // depend on the payment or on the discounts.
    const auto& rows = form.HelpRows();
    ASSERT_EQ(rows.size(), 7u);
    // Looks a row up by its caption, so the order of the panel does not matter. ADD_FAILURE is
    // used because the ASSERT macros need a function that returns nothing, while this one returns
    // the button.
    auto row = [&](const char* text) -> QPushButton* {
        for (QPushButton* b : rows)
            if (b->text().toStdString() == text) return b;
        ADD_FAILURE() << "no help row " << text;
        return nullptr;
    };
    EXPECT_FALSE(row("- Групповая скидка")->isVisibleTo(&form)) << "no shop discounts";

    row("- Список товаров")->click();
    ASSERT_EQ(form.Grid()->rowCount(), 1);
    EXPECT_EQ(form.Grid()->item(0, 0)->text().toStdString(), "Кофе");
    // The focus is taken away from the grid on purpose. The clicks must still change the grid's
    // line and not type into the paid sum: 1 + 1 + 1 = 3 pieces, 3 x 80 = 240.
    form.PaidField()->setFocus();
    row("- Увеличить на 1 ед.")->click();
    row("- Увеличить на 1 ед.")->click();
    EXPECT_EQ(form.Grid()->item(0, 1)->text().toStdString(), "3");
    EXPECT_EQ(form.TotalLabel()->text().toStdString(), " = 240.00");
    row("- Уменьшить на 1 ед.")->click();
    EXPECT_EQ(form.Grid()->item(0, 1)->text().toStdString(), "2");
    EXPECT_TRUE(shown.empty()) << shown.front();

    form.HelpButton()->click();
    EXPECT_FALSE(form.HelpPanel()->isVisibleTo(&form));
    EXPECT_EQ(form.HelpButton()->text().toStdString(), "Показать\nсправку");

    // In a return the payment rows tell that the receipt chooses the payment.
    form.Grid()->setFocus();
    // One Esc is enough although a line is left. The payment is plain cash with no discount to
    // reset, and the stub answers yes to the question.
    QTest::keyClick(form.Grid(), Qt::Key_Escape);
    ASSERT_FALSE(form.isVisible());
    form.ShowWareSellOrRet(true);
    // Neither row may open a choice in a return. Both answer with the same notice, so exactly two
    // messages are expected and they must be equal.
    row("- Выбор типа оплаты")->click();
    row("- Выбор ведомости")->click();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Информация: При возврате выбор типа оплаты происходит автоматически, при выборе чека продажи.");
    EXPECT_EQ(shown[1], shown[0]);
}

// "- Изменение количества" over the line the search took, in the window at
// its smallest (as the workstation first shows it): the help panel's rows
// fit into the window, the click opens the quantity window, and what is
// typed there is the line's.
TEST_F(WareSellForm, TheQuantityRowChangesTheLineTakenFromTheSearch)
{
    station::TCashState cash;
    station::ui::TWareSellFormParts parts;
    parts.storage = storage.get();
    parts.cash = &cash;
    station::ui::TWareSellOrRetForm form(parts);
    form.showError = [](const std::string&, const std::string&) {};
    form.confirm = [](const std::string&, const std::string&) { return true; };
    form.ShowWareSellOrRet(false);
    // The minimum size leaves the help panel the least room, so rows that fit here fit in a larger
    // window as well. Processing the events lets the layout settle first.
    form.resize(form.minimumSize());
    QCoreApplication::processEvents();
    // Typed over the grid, as the cashier does: the digits go on in the
    // search field, which Enter takes.
    QWidget* focus = form.focusWidget() ? form.focusWidget() : &form;
    QTest::keyClick(focus, Qt::Key_1);
    // The first digit moves the focus from the grid to the search field, so the receiver has to be
    // looked up again before the second digit. Together they make 11, the code of coffee.
    focus = form.focusWidget() ? form.focusWidget() : &form;
    EXPECT_EQ(focus, form.findChild<QLineEdit*>("editSearch"));
    QTest::keyClick(focus, Qt::Key_1);
    QTest::keyClick(focus, Qt::Key_Return);
    ASSERT_EQ(form.Grid()->rowCount(), 1);
    ASSERT_EQ(form.Grid()->item(0, 1)->text().toStdString(), "1");
    form.HelpButton()->click();
    // The panel has just been shown. Its rows get their final geometry when the layout runs, so
    // measuring before this call would read old sizes.
    QCoreApplication::processEvents();
    // Every row of the panel has its full height inside the window, where
    // it can be read and a click reaches it.
    for (QPushButton* b : form.HelpRows()) {
        // A hidden row takes no room in the layout and its geometry says nothing, so it is
        // skipped. The group discount row is such a case here, as no shop discounts are set.
        if (b->isVisible()) {
            EXPECT_GE(b->height(), b->sizeHint().height()) << b->text().toStdString() << " is squeezed";
            // The button's own coordinates are relative to its parent, so its corner is mapped
            // into the form before the whole rectangle is compared with the window.
            EXPECT_TRUE(form.rect().contains(QRect(b->mapTo(&form, QPoint()), b->size())))
                << b->text().toStdString() << " lies outside the " << form.width() << "x" << form.height() << " window";
        }
    }
    QPushButton* quantity = nullptr;
    for (QPushButton* b : form.HelpRows())
        if (b->text().toStdString() == "- Изменение количества")
            quantity = b;
    ASSERT_NE(quantity, nullptr);
    QString asked;
    // Queued before the click, because the quantity window is modal and holds the click until it
    // closes. If no window opens, asked stays empty and the caption check below fails.
    QTimer::singleShot(0, [&asked] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        asked = dialog->windowTitle();
        auto* edit = dialog->findChild<QLineEdit*>();
        if (edit) {
            // setText replaces whatever the field proposed, so the typed 3 becomes the line's
            // quantity and is not added to the 1 already there.
            edit->setText("3");
            QTest::keyClick(edit, Qt::Key_Return);
        }
    });
    QTest::mouseClick(quantity, Qt::LeftButton, {}, quantity->rect().center());
    EXPECT_EQ(asked.toStdString(), "Ввод количества");
    EXPECT_EQ(form.Grid()->item(0, 1)->text().toStdString(), "3");
}

// A scanned shop order opens the window with its lines; giving it up asks
// its own question, finishing it marks the order processed.
TEST_F(WareSellForm, AScannedOrderIsSoldAndMarkedProcessed)
{
    Exec("INSERT INTO ShopOrders (ID, BarCode) VALUES (7, '9800000000014')");
    // Two teas take the whole stock of 10's ware, and 1.5 of coffee shows that a fractional amount
    // is carried over. The total expected later is 2 x 50 + 1.5 x 80 = 220.
    Exec("INSERT INTO ShopOrderItems (ID, WareCode, Amount) VALUES (7, 10, 2), (7, 11, 1.5)");
    station::TCashState cash;
    station::ui::TWareSellFormParts parts;
    parts.storage = storage.get();
    parts.cash = &cash;
    station::ui::TWareSellOrRetForm form(parts);
    std::vector<std::string> asked;
    // The answer stays no for the whole test. Declining therefore keeps the window open, and
    // finishing the order below has to work without a confirmed question.
    bool yes = false;
    form.confirm = [&](const std::string& text, const std::string&) {
        asked.push_back(text);
        return yes;
    };
    form.showError = [](const std::string&, const std::string&) {};
    // The scan itself opens the window and fills it; no call to ShowWareSellOrRet comes first.
    form.AddBarcode("9800000000014");
    ASSERT_TRUE(form.isVisible());
    ASSERT_EQ(form.Grid()->rowCount(), 2);
    // Lines of an order are highlighted in grey, unlike the light blue of an ordinary sale.
    EXPECT_EQ(form.Grid()->palette().color(QPalette::Highlight), QColor(0x80, 0x80, 0x80)) << "an order line";
    form.DeclineButton()->click();
    EXPECT_EQ(asked, (std::vector<std::string>{"Отменить обработку заказа?"}));
    EXPECT_TRUE(form.isVisible()) << "kept on no";
    form.AcceptButton()->click();
    EXPECT_FALSE(form.isVisible());
    // Finishing writes back to the order as well as recording the sale: the processing time is
    // set, the total is stored, and the two teas leave the stock at 0.
    EXPECT_FALSE(Value("SELECT ProcessedTime FROM ShopOrders WHERE ID = 7").IsNull());
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT Total FROM ShopOrders WHERE ID = 7")), 220);
    EXPECT_DOUBLE_EQ(Amount(10), 0);
}

// The barcode entry from the grave accent key and, on a touch
// workstation, from a touch on the prompt; the touch panel made once.
TEST_F(WareSellForm, BarcodeEntryAndTheTouchLayout)
{
    station::TCashState cash;
    station::ui::TWareSellFormParts parts;
    parts.storage = storage.get();
    parts.cash = &cash;
    parts.touchMode = true;
    parts.touchPanelColour = 0x00FF00u;
    int keyboards = 0;
    // The keyboard is replaced by a plain label that counts how often it is made. It gets the
    // parent it is handed, and in Qt the parent then deletes it.
    parts.makeTouchKeyboard = [&](QWidget* parent) {
        ++keyboards;
        return new QLabel("keyboard", parent);
    };
    station::ui::TWareSellOrRetForm form(parts);
    std::vector<std::string> typed{"0107", "0107", "999"};
    std::size_t next = 0;
    // Plays the operator's entries in order: the same barcode twice, then one that no ware has.
    // When the list runs out it answers false, which means a cancelled entry, so an extra question
    // cannot repeat the last code.
    form.askBarcode = [&](std::string& digits) {
        if (next >= typed.size())
            return false;
        digits = typed[next++];
        return true;
    };
    std::vector<std::string> shown;
    form.showError = [&](const std::string& text, const std::string&) { shown.push_back(text); };

    form.ShowWareSellOrRet(false);
    ASSERT_TRUE(form.TouchPanel());
    EXPECT_FALSE(form.AcceptButton()->isVisibleTo(&form)) << "fingers use the keyboard's Enter";
    // The touch layout raises the minimum height to make room for the keyboard; a window without
    // it may be smaller.
    EXPECT_GE(form.minimumHeight(), 700);
    EXPECT_EQ(form.TouchPanel()->palette().color(QPalette::Window), QColor(0, 255, 0));
    form.Grid()->setFocus();
    // The event is sent straight to the grid with both the key code and the text of the grave
    // accent. It uses up the first entry of the list, and the touches on the label below use up
    // the other two.
    QKeyEvent grave(QEvent::KeyPress, Qt::Key_QuoteLeft, Qt::NoModifier, "`");
    QApplication::sendEvent(form.Grid(), &grave);
    ASSERT_EQ(form.Grid()->rowCount(), 1);
    EXPECT_EQ(form.Grid()->item(0, 1)->text().toStdString(), "1");
    QTest::mouseClick(form.FoundLabel(), Qt::LeftButton);
    EXPECT_EQ(form.Grid()->rowCount(), 1) << "the same ware: its line grows";
    EXPECT_EQ(form.Grid()->item(0, 1)->text().toStdString(), "2");
    // This is the entry 999. The label that serves as the prompt also shows the failure, and the
    // line already taken must stay untouched.
    QTest::mouseClick(form.FoundLabel(), Qt::LeftButton);
    EXPECT_EQ(form.FoundLabel()->text().toStdString(), "ТОВАР НЕ НАЙДЕН");
    EXPECT_EQ(form.Grid()->rowCount(), 1);
    // Hiding and showing the same form again must reuse the panel, so the counter is read only
    // after the second opening.
    form.hide();
    form.ShowWareSellOrRet(false);
    EXPECT_EQ(keyboards, 1) << "the touch panel is made once";
}

// A paid sale whose rows the shop storage refuses is kept for a later
// write, and the operator is told so in the window's own error box; without
// a folder to keep it in he is told that too, and the sale stays open.
TEST_F(WareSellForm, ARecordingKeptForLaterIsToldToTheOperator)
{
    struct Row {
        const char* name;
        bool folder;
        const char* told;
    } rows[] = {
        {"kept in the pending folder", true, "Она сохранена и будет записана при следующей продаже или запуске программы."},
        {"nowhere to keep it", false, "Сохранить её не удалось: нет папки для сохранения"},
    };
    // With the table renamed, writing a receipt fails while the catalogue can still be read. A
    // line can therefore be taken and the failure comes only at the recording. The table stays
    // away for both rows of the test.
    Exec("ALTER TABLE WareChecks RENAME TO WareChecksAway");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        station::TCashState cash;
        // The parts are made anew in each pass, so the pending folder of the first row does not
        // carry over to the second, which must run without one.
        station::ui::TWareSellFormParts parts;
        parts.storage = storage.get();
        parts.cash = &cash;
        if (row.folder)
            parts.pendingFolder = folder + "/pending";
        station::ui::TWareSellOrRetForm form(parts);
        std::vector<std::string> errors;
        form.showError = [&](const std::string& text, const std::string&) { errors.push_back(text); };
        form.confirm = [](const std::string&, const std::string&) { return true; };
        form.ShowWareSellOrRet(false);
        form.SearchField()->setFocus();
        form.SearchField()->setText(QString::fromUtf8("коф"));
        QTest::keyClick(form.SearchField(), Qt::Key_Return);
        ASSERT_EQ(form.Grid()->rowCount(), 1);
        form.AcceptButton()->click();
        // The message joins a fixed beginning, the database's own error and the outcome. The
        // beginning is matched at position 0 and the outcome anywhere, since the text between them
        // depends on the database. Other messages may stand before or after it.
        const bool told = std::any_of(errors.begin(), errors.end(), [&](const std::string& e) {
            return e.rfind("Продажа не записана в базу товаров: ", 0) == 0 && e.find(row.told) != std::string::npos;
        });
        EXPECT_TRUE(told) << (errors.empty() ? std::string("nothing told") : errors.back());
        form.hide();
    }
}

// A barcode that two wares share: a scan, and Enter after typing it, open
// "Выбор товара по штрих-коду" with both wares; the chosen one becomes the
// line in its own unit of the barcode, a cancelled choice finds no ware and
// no other reading of the digits, and typing alone only previews. A barcode
// of one ware asks nothing.
TEST_F(WareSellForm, ASharedBarcodeLetsTheOperatorChooseTheWare)
{
    // Barcode 4600 belongs to tea in units of one and to coffee in a unit of three, so the choice
    // also decides the quantity: one scan gives "Чай x1" or "Кофе x3". Barcode 4700 has a single
    // owner, the ware with code 4600.
    Exec("INSERT INTO barCodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES "
         "('4600', 10, 1, 1, 0), ('4600', 11, 2, 3, 0), ('4700', 4600, 1, 1, 0)");
    // A ware whose code reads like the shared barcode: a cancel must not
    // find it instead.
    Exec("INSERT INTO Wares (Code, Name, GroupCode, Units, NDS, IsService, Price, AvgSelfPrice, Amount, "
         "InitialRemainder, Income, Discard) VALUES (4600, 'Сахар', 2, 1, NULL, 0, 20, 4, 5, 0, 0, 0)");
    struct Row {
        const char* name;
        const char* barcode;
        bool typed;     // typed in the search and Enter, else scanned
        int choose;     // the row chosen in the picker, -1 cancel
        int offered;    // wares the picker listed, 0: no picker
        const char* line;  // the line's ware and quantity, nullptr: none
    } rows[] = {
        {"a scan: the second ware in its unit of three", "4600", false, 1, 2, "Кофе x3"},
        {"a scan: the first ware", "4600", false, 0, 2, "Чай x1"},
        {"a scan: cancelled", "4600", false, -1, 2, nullptr},
        {"typed and Enter: the second ware", "4600", true, 1, 2, "Кофе x3"},
        {"typed and Enter: cancelled", "4600", true, -1, 2, nullptr},
        {"a barcode of one ware", "4700", false, 0, 0, "Сахар x1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        station::TCashState cash;
        station::ui::TWareSellFormParts parts;
        parts.storage = storage.get();
        parts.cash = &cash;
        station::ui::TWareSellOrRetForm form(parts);
        std::vector<std::string> errors;
        form.showError = [&](const std::string& text, const std::string&) { errors.push_back(text); };
        form.confirm = [](const std::string&, const std::string&) { return true; };
        form.ShowWareSellOrRet(false);

        int offered = 0;
        std::string caption;
        // A repeating timer is used because the picker opens at a different moment in each case,
        // or not at all. With an interval of 0 it also fires inside the picker's own event loop,
        // which is the only place from which the modal window can be answered.
        QTimer pickerWatch;
        pickerWatch.setInterval(0);
        QObject::connect(&pickerWatch, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // Without a modal window the pointer is null, the cast gives null too, and the tick
            // does nothing.
            auto* pick = dynamic_cast<station::ui::TMultiBarcodeWarePickForm*>(modal);
            if (!pick)
                return;
            offered = pick->Grid()->rowCount();
            caption = pick->windowTitle().toStdString();
            if (row.choose < 0) {
                pick->reject();
            } else {
                // The row has to become current before accept, as the current row is what the
                // picker answers with.
                pick->Grid()->setCurrentCell(row.choose, 0);
                pick->accept();
            }
        });
        pickerWatch.start();
        if (row.typed) {
            form.SearchField()->setFocus();
            form.SearchField()->setText(QString::fromUtf8(row.barcode));
            // A picker opened by typing would have run its own event loop, and the watch would
            // have set offered there. Zero at this point shows that the preview asked nothing.
            EXPECT_EQ(offered, 0) << "typing only previews";
            QTest::keyClick(form.SearchField(), Qt::Key_Return);
        } else {
            form.AddBarcode(row.barcode);
        }
        // The scan or Enter returns only after the picker has closed, so the watch is no longer
        // needed and the values it noted are final.
        pickerWatch.stop();

        // For the barcode of one ware this stays 0, which proves that no picker appeared at all.
        EXPECT_EQ(offered, row.offered);
        if (row.offered) {
            EXPECT_EQ(caption, std::string("Выбор товара по штрих-коду ") + row.barcode);
        }
        if (row.line) {
            ASSERT_EQ(form.Grid()->rowCount(), 1);
            EXPECT_EQ(form.Grid()->item(0, 0)->text().toStdString() + " x" + form.Grid()->item(0, 1)->text().toStdString(),
                      row.line);
        } else {
            // After a cancel the grid must be empty. Reading the digits as a ware code would have
            // added "Сахар", code 4600, at this point.
            EXPECT_EQ(form.Grid()->rowCount(), 0);
        }
        form.hide();
    }
}

// On a secondary workstation the stock step waits for the main computer
// while events go on: presses of OK and Отмена meanwhile do not drive the
// chain from inside itself, and the sale is recorded once.
TEST_F(WareSellForm, PressesDuringTheMainComputersAnswerAreNotTakenTwice)
{
    // Plays the main computer. During its own call it presses OK and then Отмена, as an operator
    // could while the form waits, and only then reports success. A form that took these presses
    // would enter the chain a second time or roll it back while it is still running.
    struct TMain final : station::IMainWareOperations {
        station::ui::TWareSellOrRetForm* form = nullptr;
        int calls = 0;
        bool PerformOnMain(const data::TWareOp&, data::TWareOpResult& result) override
        {
            ++calls;
            form->AcceptButton()->click();
            form->DeclineButton()->click();
            result.ok = true;
            return true;
        }
    } main;
    station::TCashState cash;
    station::ui::TWareSellFormParts parts;
    parts.storage = storage.get();
    parts.cash = &cash;
    // These two parts send the stock step to the interface above instead of the local storage.
    parts.mainComputer = false;
    parts.mainWareOps = &main;
    station::ui::TWareSellOrRetForm form(parts);
    // The form needs the operations in its parts and the operations need the form, so the pointer
    // is filled in after the form has been made and before anything can call it.
    main.form = &form;
    form.showError = [](const std::string&, const std::string&) {};
    form.confirm = [](const std::string&, const std::string&) { return true; };
    form.AddBarcode("0117");
    ASSERT_EQ(form.Grid()->rowCount(), 1);
    form.AcceptButton()->click();
    // One call and one receipt: neither press inside the answer had any effect, and the first
    // Accept carried the sale through to the closing of the window.
    EXPECT_EQ(main.calls, 1);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM WareChecks")), 1);
}

// The fuel prices and the reserve remainders: a refused entry keeps the
// stored value and the dialog open, a good one is stored.
TEST_F(WareSellForm, PriceAndReserveDialogsStoreOnlyWhatPassed)
{
    // Catches the message boxes of both dialogs, which are otherwise modal and would stop the
    // test. The last text shown is compared after each refused step.
    station::ui::testing::RecordedBoxes boxes;
    // ДТ starts with a NULL price on purpose, so the dialog cannot be closed until a price is
    // given for it.
    Exec("INSERT INTO products (ProductCode, ProductName) VALUES (1, 'АИ-92'), (2, 'ДТ')");
    Exec("INSERT INTO prodstat (ProductCode, Price) VALUES (1, 51.5), (2, NULL)");
    Exec("INSERT INTO tankstat (TankNo, ReserveRemainder) VALUES (1, 500)");
    {
        // The second argument decides between viewing and changing. It changes the caption as well
        // as the editable flag of the price cells.
        station::ui::TPriceEditDialog view(*connection, false);
        EXPECT_EQ(view.windowTitle().toStdString(), "Просмотр цен");
        EXPECT_FALSE(view.Grid()->item(0, 1)->flags() & Qt::ItemIsEditable);
    }
    station::ui::TPriceEditDialog edit(*connection, true);
    EXPECT_EQ(edit.windowTitle().toStdString(), "Изменение цен");
    ASSERT_EQ(edit.Grid()->rowCount(), 2);
    EXPECT_EQ(edit.Grid()->item(0, 0)->text().toStdString(), "АИ-92");
    edit.show();
    // Setting the text of an item sends the same change signal as an edit by the operator, so the
    // check runs at once. The refused 0 never reaches the table, and the cell returns to the
    // stored 51.5, shown with a comma and two decimals.
    edit.Grid()->item(0, 1)->setText("0");
    EXPECT_EQ(boxes.shown.back(), "Неправильная цена.");
    EXPECT_EQ(edit.Grid()->item(0, 1)->text().toStdString(), "51,50") << "the stored price comes back";
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT Price FROM prodstat WHERE ProductCode = 1")), 51.5);
    // АИ-92 has its old price back, so the refusal to close can only come from ДТ, whose price is
    // still missing.
    edit.CloseButton()->click();
    EXPECT_EQ(boxes.shown.back(), "Не задана цена нефтепродукта.");
    EXPECT_TRUE(edit.isVisible());
    // A comma is accepted as the decimal sign, and the price is stored when the cell changes, not
    // when the dialog closes. The database is therefore read before the close button is pressed.
    edit.Grid()->item(1, 1)->setText("48,9");
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT Price FROM prodstat WHERE ProductCode = 2")), 48.9);
    edit.CloseButton()->click();
    EXPECT_FALSE(edit.isVisible());
    EXPECT_EQ(edit.result(), QDialog::Accepted);

    station::ui::TReserveRemaindersDialog reserves(*connection);
    reserves.show();
    // Unlike 0 for a price, the wrong value here is a negative one. Closing is refused with the
    // message and the stored 500 stays.
    reserves.Grid()->item(0, 1)->setText("-1");
    reserves.CloseButton()->click();
    EXPECT_EQ(boxes.shown.back(), "Неправильное значение лимита.");
    EXPECT_TRUE(reserves.isVisible());
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT ReserveRemainder FROM tankstat")), 500);
    reserves.Grid()->item(0, 1)->setText("");
    reserves.CloseButton()->click();
    EXPECT_FALSE(reserves.isVisible());
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT ReserveRemainder FROM tankstat")), 0) << "empty is none";
}

// The statement entry of the keypad's choice asks the account; an account
// the station refuses gives its reason and leaves the payment as it was.
TEST_F(WareSellForm, ARefusedStatementAccountChangesNoPayment)
{
    // Answers for the station's payment choice without a window. The result joins the statement
    // flag with the account number, 0x20000000 | 12 = 0x2000000C, and the waybill number comes
    // back through the reference.
    struct Changer : station::IPaymentTypeChanger {
        bool ChangePaymentType(station::TPaymentChangeArgs&) override { return false; }
        void ShowPaymentTypeDisplay(std::int32_t, bool, bool) override {}
        std::int32_t SelectStatementPayment(std::int32_t, std::int32_t, std::string& waybill) override
        {
            waybill = "77/4";
            return 0x20000000 | 12;
        }
        void RefreshPaymentTypeChange() override {}
    } changer;
    // The changer is registered for the whole process while the object lives on this stack, so the
    // last line of the test takes it out again before the object goes.
    station::SetPaymentTypeChanger(&changer);
    station::TCashState cash;
    station::ui::TWareSellFormParts parts;
    parts.storage = storage.get();
    parts.cash = &cash;
    parts.pendingFolder = folder + "/pending";
    // The offer has one entry, so the asterisk key takes it without a choice window and goes
    // straight on to the statement account.
    parts.paymentOffer = [] {
        std::vector<station::TPaymentTypeRec> offer;
        terminals::AddPaymentTypeRec(offer, "Ведомость", 0x20000000, "", "", -1, 1);
        return offer;
    };
    std::int32_t asked = -1;
    // The refusal text is built from the account's state by the station's own function, so the
    // test also covers that wording. No account is put into the choice, and the form must not
    // switch the payment on the strength of the id alone.
    parts.chooseStatementAccount = [&](std::int32_t id) {
        asked = id;
        station::TStatementAccountState state;
        state.found = state.outOfService = true;
        station::TStatementAccountChoice choice;
        choice.refusal = station::StatementAccountRefusal(state);
        return choice;
    };
    station::ui::TWareSellOrRetForm form(parts);
    std::vector<std::string> errors;
    form.showError = [&](const std::string& text, const std::string&) { errors.push_back(text); };
    form.ShowWareSellOrRet(false);
    QTest::keyClick(form.Grid(), Qt::Key_Asterisk, Qt::KeypadModifier);
    // The joined id with the account number reaches the account question, not the bare statement
    // flag of the offer.
    EXPECT_EQ(asked, 0x2000000C);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Счёт временно не обслуживается");
    EXPECT_EQ(form.Finisher().paymentType, 0) << "the payment stays cash";
    EXPECT_EQ(form.PaymentLabel()->text().toStdString(), "Наличные");
    station::SetPaymentTypeChanger(nullptr);
}

// The ware discounts of the sale window on the fixture's catalogue: tea has
// a manual 10 % discount of its own and the drinks group 5 % in discount
// group 3; the stop list holds cards 1000..1999 of type 6.
class WareSellFormDiscounts : public data::testing::ShopStorageTest {
protected:
    void SetUp() override
    {
        // The base class has to run first, as the statements and parts below use its storage and
        // its connection.
        ShopStorageTest::SetUp();
        // Both discounts belong to discount group 3. The one for tea names the ware, code 10, and
        // the one for drinks names the ware group, code 2, so tea matches both and shows which of
        // them wins.
        Exec("INSERT INTO wareDiscounts (id, dscType, name, isPercent, dscValue, appliedCode, isManual, dscGroupCode) "
             "VALUES (1, 1, 'Чай -10%', 1, 10, 10, 1, 3), (2, 0, 'Напитки -5%', 1, 5, 2, 0, 3)");
        Exec("INSERT INTO DscCardStopList (RecID, CardType, FirstNumber, LastNumber) VALUES (1, 6, 1000, 1999)");
        parts.storage = storage.get();
        parts.cash = &cash;
        parts.pendingFolder = folder + "/pending";
        parts.shopDiscounts = true;
        parts.discountStopList = station::DeskDiscountStopList(*connection);
    }
    // Opens the sale with tea in row 0 and coffee in row 1 and leaves the focus in the grid, where
    // the tests send their keys. The order of the two names fixes the rows that Price reads
    // afterwards. Errors go into the fixture's list, so a test can clear it between its steps.
    void Open(station::ui::TWareSellOrRetForm& form)
    {
        form.showError = [this](const std::string& text, const std::string&) { errors.push_back(text); };
        form.confirm = [](const std::string&, const std::string&) { return true; };
        form.ShowWareSellOrRet(false);
        for (const char* name : {"чай", "коф"}) {
            form.SearchField()->setFocus();
            form.SearchField()->setText(QString::fromUtf8(name));
            QTest::keyClick(form.SearchField(), Qt::Key_Return);
        }
        form.Grid()->setFocus();
    }
    static std::string Price(station::ui::TWareSellOrRetForm& form, int row)
    {
        return form.Grid()->item(row, 3)->text().toStdString();
    }
    // The parts point to this object, so it is a member and outlives the form that a test makes on
    // its own stack. A test may still change the parts before it builds the form.
    station::TCashState cash;
    station::ui::TWareSellFormParts parts;
    std::vector<std::string> errors;
};

TEST_F(WareSellFormDiscounts, RefusedDiscountsKeepTheLinesAndThePayment)
{
    station::ui::TWareSellOrRetForm form(parts);
    Open(form);
    ASSERT_EQ(form.Grid()->rowCount(), 2);
    // The cards differ in the number that follows the leading 99. 9900050000360 carries 0005000
    // and is refused only because of the payment. 9900015000360 carries 0001500, which lies in the
    // stopped range 1000..1999, and is refused even with cash.
    const struct {
        const char* name;
        std::int32_t payment;
        std::function<void()> act;
        const char* error;
    } rows[] = {
        {"Ctrl+S with LNR", -2, [&] { QTest::keyClick(form.Grid(), Qt::Key_S, Qt::ControlModifier); },
         station::kManualDiscountRefused},
        {"a discount card with LNR", -2, [&] { form.AddBarcode("9900050000360"); }, station::kDiscountCardRefused},
        {"a discount card with a statement", 0x20000005, [&] { form.AddBarcode("9900050000360"); },
         station::kDiscountCardRefused},
        {"a stop-listed card with cash", 0, [&] { form.AddBarcode("9900015000360"); }, station::kDiscountCardNotServed},
        {"a group that is not there", 0, [&] { EXPECT_FALSE(form.ApplyDiscountGroup(77, "")); },
         "Группа скидок на товары не найдена.\r\nКод группы: 77"},
    };
    // One form serves all rows, so a refusal that left a discount, a payment or a line behind
    // would also show in the rows after it.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        errors.clear();
        // The payment is set directly, without the choice window, to reach the state the row
        // needs. The same value must be found again after the refusal.
        form.Finisher().paymentType = r.payment;
        r.act();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], r.error);
        EXPECT_EQ(form.Finisher().paymentType, r.payment);
        EXPECT_EQ(form.ChosenDiscount(), nullptr);
        ASSERT_EQ(form.Grid()->rowCount(), 2) << "no line came of the card";
        EXPECT_EQ(Price(form, 0), "50.00");
        EXPECT_EQ(Price(form, 1), "80.00");
    }
}

// The group discount's help row shows where Ctrl+S can choose a discount
// and opens the discounts window.
TEST_F(WareSellFormDiscounts, TheGroupDiscountHelpRowFollowsThePayment)
{
    station::ui::TWareSellOrRetForm form(parts);
    int asked = 0;
    // Counts the openings of the discounts window and answers false, which means nothing was
    // chosen. The row's click can then be checked without any change of price.
    form.askWareDiscount = [&](station::TWareDiscounts&, std::int32_t, std::int32_t&) {
        ++asked;
        return false;
    };
    Open(form);
    form.HelpButton()->click();
    // The group discount row is the last of the list, and its caption is checked so that a changed
    // order is noticed.
    QPushButton* group = form.HelpRows().back();
    EXPECT_EQ(group->text().toStdString(), "- Групповая скидка");
    EXPECT_TRUE(group->isVisibleTo(&form)) << "cash, active discounts";
    group->click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(errors.empty()) << errors.front();

    // The finisher's field alone does not redraw the window. Showing the sale again makes the form
    // work out anew which help rows apply.
    form.Finisher().paymentType = -2;
    form.ShowWareSellOrRet(false);
    EXPECT_FALSE(group->isVisibleTo(&form)) << "LNR takes no manual discount";
}

TEST_F(WareSellFormDiscounts, ACardAPlugInAndCtrlShiftSChooseAndDropTheGroup)
{
    // The plug-in answers two codes and returns false for all others. The return value says
    // whether it took the code, and the kind inside the answer says what to do with it: -3 for
    // "PLUG-3", 0 for "PLUG-0".
    parts.pluginBarcode = [](const std::string& text, station::TShopPluginAnswer& answer) {
        if (text != "PLUG-3" && text != "PLUG-0") return false;
        answer = {text == "PLUG-3" ? -3 : 0, true, 3, "CARD-7"};
        return true;
    };
    station::ui::TWareSellOrRetForm form(parts);
    Open(form);
    // Group 3 by a discount card: tea by its own discount, coffee by its group's.
    form.AddBarcode("9900050000360");
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_NE(form.ChosenDiscount(), nullptr);
    EXPECT_EQ(form.DiscountCardText(), "0005000");
    EXPECT_EQ(form.Finisher().discountCardText, "0005000") << "the card reaches the bill";
    EXPECT_EQ(form.Finisher().paymentType, -3);
    EXPECT_EQ(form.PaymentLabel()->text().toStdString(), "Нал со скидкой");
    EXPECT_TRUE(form.DiscountLabel()->isVisibleTo(&form));
    EXPECT_EQ(form.DiscountLabel()->text().toStdString(), "Групповая скидка 3");
    // Tea takes 10 % off 50 and gives 45. Coffee has no discount of its own and takes the group's
    // 5 % off 80, which gives 76. That discount is not manual, yet it applies once the group is
    // chosen.
    EXPECT_EQ(Price(form, 0), "45.00");
    EXPECT_EQ(Price(form, 1), "76.00");
    EXPECT_EQ(form.Grid()->rowCount(), 2);

    // Dropping the group has to undo everything the card set: the chosen discount, payment -3, the
    // card's text on the bill, the label and both prices. The lines themselves stay.
    QTest::keyClick(form.Grid(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form.ChosenDiscount(), nullptr);
    EXPECT_EQ(form.Finisher().paymentType, 0);
    EXPECT_TRUE(form.Finisher().discountCardText.empty());
    EXPECT_FALSE(form.DiscountLabel()->isVisibleTo(&form));
    EXPECT_EQ(Price(form, 0), "50.00");
    EXPECT_EQ(Price(form, 1), "80.00");

    // A plug-in's answer of kind -3 applies its group with its text as card;
    // another answer changes nothing, though the plug-in took the code.
    EXPECT_TRUE(form.HandleBarcode("PLUG-0"));
    EXPECT_EQ(form.ChosenDiscount(), nullptr);
    EXPECT_FALSE(form.HandleBarcode("4600000000015")) << "no plug-in took it";
    EXPECT_TRUE(form.HandleBarcode("PLUG-3"));
    ASSERT_NE(form.ChosenDiscount(), nullptr);
    EXPECT_EQ(form.Finisher().discountCardText, "CARD-7");
    EXPECT_EQ(Price(form, 0), "45.00");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(WareSellFormDiscounts, CouponAndStatementClientsDiscountsPriceTheLines)
{
    // Coupon kind 7 is the only one known and gives 10 %; any other id has no kind. The id must
    // match the payment offered below, since the form looks the discount up by the payment taken.
    parts.couponKind = [](std::int32_t id) -> std::optional<station::ui::TWareSellFormParts::TCouponKind> {
        if (id != 7) return std::nullopt;
        station::ui::TWareSellFormParts::TCouponKind kind;
        kind.name = "Талон магазина";
        kind.hasDiscount = true;
        kind.discount = {data::kDiscountPercent, 10};
        return kind;
    };
    parts.paymentOffer = [] {
        std::vector<station::TPaymentTypeRec> offer;
        terminals::AddPaymentTypeRec(offer, "Талон магазина", 7, "", "", -1, 7);
        return offer;
    };
    // Gives an account that allows every debit, together with a fixed price of 33 for its client.
    // The form takes over the account through the unique pointer.
    parts.chooseStatementAccount = [](std::int32_t) {
        station::TStatementAccountChoice choice;
        struct TAccount final : station::IShopAccount {
            bool CanDebitWares(const std::vector<data::TWareRecord>&, rtl::Currency) override { return true; }
            void DebitWares(const std::vector<data::TWareRecord>&, const std::string&, rtl::Currency) override {}
            rtl::Currency AvailableSum() override { return rtl::Currency::FromInt(1000); }
            std::int32_t Number() const override { return 12; }
            std::string Name() const override { return "ООО Ромашка"; }
        };
        choice.account = std::make_unique<TAccount>();
        choice.hasClientDiscount = true;
        choice.discountKind = data::kDiscountFixedPrice;
        choice.discountValue = 33;
        return choice;
    };
    station::ui::TWareSellOrRetForm form(parts);
    Open(form);
    // The only coupon kind offered is taken without asking.
    QTest::keyClick(form.Grid(), Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_EQ(form.Finisher().paymentType, 7);
    EXPECT_EQ(form.PaymentLabel()->text().toStdString(), "ТАЛОН");
    EXPECT_EQ(form.PaymentInfoLabel()->text().toStdString(), "Талон магазина");
    EXPECT_EQ(form.DiscountLabel()->text().toStdString(), "скидка: 10%");
    // The coupon takes 10 % off every line: 50 gives 45 and 80 gives 72. Coffee at 76 would mean
    // that the 5 % of the drinks group had been used instead.
    EXPECT_EQ(Price(form, 0), "45.00");
    EXPECT_EQ(Price(form, 1), "72.00");

    // A statement client's fixed price replaces the coupon's discount.
    ASSERT_TRUE(form.SetStatementAccount(0x2000000C, "ПЛ-1"));
    EXPECT_EQ(form.PaymentLabel()->text().toStdString(), "ВЕДОМОСТЬ");
    EXPECT_EQ(form.PaymentInfoLabel()->text().toStdString(), "Счёт № 12, ООО Ромашка, № Путевого листа: ПЛ-1");
    EXPECT_EQ(form.DiscountLabel()->text().toStdString(), "скидка: =33,00 р.");
    // A fixed price does not depend on the ware, so both lines show 33. Nothing of the coupon's 10
    // % is left in it; that would have made 29.70.
    EXPECT_EQ(Price(form, 0), "33.00");
    EXPECT_EQ(Price(form, 1), "33.00");

    // Reset: cash at the catalogue's prices, no discount shown.
    form.confirm = [](const std::string&, const std::string&) { return true; };
    // With a payment chosen, a confirmed Esc resets the payment and the discount first and keeps
    // the lines, which is why row 0 can still be read below.
    QTest::keyClick(form.Grid(), Qt::Key_Escape);
    EXPECT_EQ(form.Finisher().paymentType, 0);
    EXPECT_FALSE(form.DiscountLabel()->isVisibleTo(&form));
    EXPECT_EQ(Price(form, 0), "50.00");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A statement account that counts its debits.
struct TCountingAccount final : station::IShopAccount {
    // The counter is held by reference and lives in the test. The form owns the account, so the
    // test must not need the account itself to read the count after the sale.
    explicit TCountingAccount(int& debits) : debits_(debits) {}
    bool CanDebitWares(const std::vector<data::TWareRecord>&, rtl::Currency) override { return true; }
    void DebitWares(const std::vector<data::TWareRecord>&, const std::string&, rtl::Currency sum) override
    {
        ++debits_;
        debited = sum;
    }
    rtl::Currency AvailableSum() override { return rtl::Currency::FromInt(1000); }
    std::int32_t Number() const override { return 12; }
    std::string Name() const override { return "ООО Ромашка"; }
    int& debits_;
    rtl::Currency debited;
};

// The keypad's divide key of an idle sale chooses the statement account
// when statement payments are allowed; the sale then goes to that account.
TEST_F(WareSellForm, TheKeypadDivideChoosesTheStatementAccount)
{
    constexpr std::uint32_t kAccountOutput = 0x00000200;  // "Разрешить отпуск по ведомостям"
    // Program options hold for the whole process, so the value found is kept and put back at the
    // end.
    const bool wasOn = core::IsOpt(kAccountOutput);
    // Answers with account 12 every time and notes the payment it was asked with. The first
    // question must come with cash, 0, and the second with the account already chosen.
    struct Changer : station::IPaymentTypeChanger {
        int asked = 0;
        std::int32_t current = -1;
        bool ChangePaymentType(station::TPaymentChangeArgs&) override { return false; }
        void ShowPaymentTypeDisplay(std::int32_t, bool, bool) override {}
        std::int32_t SelectStatementPayment(std::int32_t productCode, std::int32_t now, std::string& waybill) override
        {
            ++asked;
            current = now;
            EXPECT_EQ(productCode, 0) << "a ware sale";
            waybill = "ПЛ-7";
            return 0x20000000 | 12;
        }
        void RefreshPaymentTypeChange() override {}
    } changer;
    station::SetPaymentTypeChanger(&changer);
    station::TCashState cash;
    station::ui::TWareSellFormParts parts;
    parts.storage = storage.get();
    parts.cash = &cash;
    parts.pendingFolder = folder + "/pending";
    int chosen = 0, debits = 0;
    TCountingAccount* account = nullptr;
    parts.chooseStatementAccount = [&](std::int32_t id) {
        ++chosen;
        EXPECT_EQ(id, 0x2000000C);
        station::TStatementAccountChoice choice;
        // The plain pointer is noted before the ownership moves into the choice. It serves only to
        // show that an account was made.
        auto made = std::make_unique<TCountingAccount>(debits);
        account = made.get();
        choice.account = std::move(made);
        return choice;
    };
    station::ui::TWareSellOrRetForm form(parts);
    std::vector<std::string> errors;
    form.showError = [&](const std::string& text, const std::string&) { errors.push_back(text); };
    form.confirm = [](const std::string&, const std::string&) { return true; };
    form.ShowWareSellOrRet(false);
    form.SearchField()->setFocus();
    form.SearchField()->setText(QString::fromUtf8("коф"));
    QTest::keyClick(form.SearchField(), Qt::Key_Return);
    form.Grid()->setFocus();

    // The option is switched off first, so the key is tried on a sale that would otherwise be
    // ready for it. Neither the changer nor the payment may notice the press.
    core::SetProgOpt(kAccountOutput, false);
    QTest::keyClick(form.Grid(), Qt::Key_Slash, Qt::KeypadModifier);
    EXPECT_EQ(changer.asked, 0) << "statement payments are not allowed";
    EXPECT_EQ(form.Finisher().paymentType, 0);

    core::SetProgOpt(kAccountOutput, true);
    QTest::keyClick(form.Grid(), Qt::Key_Slash, Qt::KeypadModifier);
    EXPECT_EQ(changer.asked, 1);
    EXPECT_EQ(changer.current, 0) << "asked with the current payment";
    EXPECT_EQ(form.Finisher().paymentType, 0x2000000C);
    EXPECT_EQ(form.Finisher().waybillNumber, "ПЛ-7");
    EXPECT_EQ(form.PaymentLabel()->text().toStdString(), "ВЕДОМОСТЬ");
    EXPECT_EQ(form.PaymentInfoLabel()->text().toStdString(), "Счёт № 12, ООО Ромашка, № Путевого листа: ПЛ-7");

    // The same account again changes nothing; the help row asks the same.
    form.HelpButton()->click();
    // The second question comes by the help row and gets the same id back. The form holds that
    // account already, so it does not ask for it again: the changer has been asked twice, the
    // account chosen once.
    for (QPushButton* row : form.HelpRows())
        if (row->text() == QString::fromUtf8("- Выбор ведомости")) row->click();
    EXPECT_EQ(changer.asked, 2);
    EXPECT_EQ(changer.current, 0x2000000C);
    EXPECT_EQ(chosen, 1) << "the held account stays";

    // Enter accepts a statement sale at once: the account is debited and the
    // receipt names its payment.
    QTest::keyClick(form.Grid(), Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(debits, 1);
    ASSERT_NE(account, nullptr);
    // The receipt keeps the full id with the account number, 0x2000000C, and the waybill number
    // that the changer gave.
    EXPECT_EQ(rtl::VarToInt(Value("SELECT PaymentID FROM WareChecks")), 0x2000000C);
    EXPECT_EQ(rtl::VarToStr(Value("SELECT WaybillNumber FROM WareChecks")), "ПЛ-7");
    core::SetProgOpt(kAccountOutput, wasOn);
    station::SetPaymentTypeChanger(nullptr);
}

// The window opens where it was left ("WareSellForm" in the user's
// settings); with nothing saved, in the middle of the screen.
TEST_F(WareSellForm, TheWindowOpensWhereItWasLeft)
{
    // The settings get a folder of their own, wiped first, so that nothing saved counts as the
    // starting state and the user's real settings are neither read nor changed.
    const std::string settings = std::string(std::getenv("NR_TEST_TMP") ? std::getenv("NR_TEST_TMP") : "/tmp") +
                                 "/sale_window_placement";
    std::filesystem::remove_all(settings);
    os::SetRegistryFolders(settings + "/user", settings + "/machine");
    ::ui::SetPlacementKey("Software\\Nirtek Systems\\Test");
    station::TCashState cash;
    station::ui::TWareSellFormParts parts;
    parts.storage = storage.get();
    parts.cash = &cash;
    {
        station::ui::TWareSellOrRetForm form(parts);
        form.ShowWareSellOrRet(false);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Halves of odd sizes round, and the frame may not divide evenly, so the two centres may
        // differ by a few pixels in both directions together.
        EXPECT_LE((form.frameGeometry().center() - area.center()).manhattanLength(), 4) << "centred";
    }
    const QRect left(QPoint(40, 30), QSize(680, 320));
    {
        station::ui::TWareSellOrRetForm form(parts);
        form.ShowWareSellOrRet(false);
        form.setGeometry(left);
        // Closing the window is what saves its place. The form is destroyed at the end of the
        // block, so the next one can know the place only from the settings.
        QTest::keyClick(form.Grid(), Qt::Key_Escape);
        ASSERT_FALSE(form.isVisible());
    }
    station::ui::TWareSellOrRetForm again(parts);
    // Opened as a return this time: sale and return share one saved place.
    again.ShowWareSellOrRet(true);
    EXPECT_EQ(again.geometry(), left) << "opened where it was left";
    os::TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Nirtek Systems\\Test"));
    // Width and height are packed into a single number, here 680 and 320, so both are compared at
    // once.
    EXPECT_EQ(static_cast<std::uint32_t>(reg.ReadInteger("WareSellForm.FormExtent")),
              ::ui::PackPlacementPair(left.width(), left.height()));
    ::ui::SetPlacementKey("");
    // Both settings hold for the whole process and are cleared here, or later tests would save
    // their windows into this folder.
    os::SetRegistryFolders("", "");
}

// The only payment offered is taken without asking and its label blinks
// green and lime every 500 ms until 2500 ms have passed, measured by a
// wrapping millisecond counter; then it stays green.
TEST_F(WareSellForm, TheOnlyPaymentOfferedBlinksAWhile)
{
    station::TCashState cash;
    station::ui::TWareSellFormParts parts;
    parts.storage = storage.get();
    parts.cash = &cash;
    parts.paymentOffer = [] {
        std::vector<station::TPaymentTypeRec> offer;
        terminals::AddPaymentTypeRec(offer, "Талон магазина", 7, "", "", -1, 7);
        return offer;
    };
    station::ui::TWareSellOrRetForm form(parts);
    // The third tick shows that elapsed time is an unsigned difference. 1500 ms after the start
    // the counter stands at 1500 - 512 = 988, far below the start, and the subtraction still gives
    // 1500. Comparing the two readings directly would take the blink for finished or endless.
    std::uint32_t now = 0xFFFFFE00u;  // 512 ms before the counter wraps
    // The clock has to be replaced before the payment is taken, as the start of the blink is read
    // from it at that moment.
    form.attractionClock = [&] { return now; };
    form.ShowWareSellOrRet(false);
    EXPECT_FALSE(form.Attracting());
    QTest::keyClick(form.Grid(), Qt::Key_Asterisk, Qt::KeypadModifier);
    ASSERT_EQ(form.Finisher().paymentType, 7);
    ASSERT_TRUE(form.Attracting());
    EXPECT_TRUE(form.AttractionTimer()->isActive());
    EXPECT_EQ(form.AttractionTimer()->interval(), 500);
    // The colour changes with each tick and not by the time itself. At 2499 ms the fourth tick
    // still blinks; at 2500 ms the limit is reached, the label stays green and the timer stops.
    const struct {
        std::uint32_t after;
        const char* colour;
        bool attracting;
    } ticks[] = {{500, "color: lime", true},
                 {1000, "color: green", true},
                 {1500, "color: lime", true},
                 {2499, "color: green", true},
                 {2500, "color: green", false}};
    for (const auto& t : ticks) {
        SCOPED_TRACE(t.after);
        now = 0xFFFFFE00u + t.after;
        // The tick is called directly, so the test steps through 2.5 seconds without waiting for
        // them.
        form.AttractionTick();
        EXPECT_EQ(form.PaymentLabel()->styleSheet().toStdString(), t.colour);
        EXPECT_EQ(form.Attracting(), t.attracting);
    }
    EXPECT_FALSE(form.AttractionTimer()->isActive());

    // Hiding the window ends a blink that still runs.
    now = 0;
    form.confirm = [](const std::string&, const std::string&) { return true; };
    // The payment has to go back to cash before the asterisk can choose it afresh and start a
    // second blink. The same Esc leaves the window open.
    QTest::keyClick(form.Grid(), Qt::Key_Escape);
    ASSERT_EQ(form.Finisher().paymentType, 0) << "the payment reset";
    QTest::keyClick(form.Grid(), Qt::Key_Asterisk, Qt::KeypadModifier);
    ASSERT_TRUE(form.Attracting());
    // The clock stands still at 0, so this blink cannot end by time. Hiding has to stop the timer
    // itself, or it would go on ticking for a window nobody sees.
    form.hide();
    EXPECT_FALSE(form.Attracting());
    EXPECT_FALSE(form.AttractionTimer()->isActive());

    // An LNR card pays the whole sale: a paid sum typed before goes and
    // none can be typed.
    parts.paymentOffer = [] {
        std::vector<station::TPaymentTypeRec> offer;
        terminals::AddPaymentTypeRec(offer, "ЛНР", -2, "", "", 4, 1);
        return offer;
    };
    station::ui::TWareSellOrRetForm lnr(parts);
    lnr.ShowWareSellOrRet(false);
    // The sum is typed before the payment is chosen, to show that choosing the card clears the
    // field and does not merely lock it with 100 left inside.
    lnr.PaidField()->setText("100");
    QTest::keyClick(lnr.Grid(), Qt::Key_Asterisk, Qt::KeypadModifier);
    ASSERT_EQ(lnr.Finisher().paymentType, -2);
    EXPECT_TRUE(lnr.PaidField()->text().isEmpty());
    EXPECT_TRUE(lnr.PaidField()->isReadOnly());
}

// A card manager that pays part of a cash sale by bonuses on terminal 4.
class TBonusPart final : public station::IShopCards {
public:
    // Every operation except the bonus one answers -1, so transaction 9 is the only one the form
    // can be waiting for.
    std::int32_t DebitMoneyCard(const station::TShopCardOp&) override { return -1; }
    std::int32_t DebitMoneyLnrCard(const station::TShopCardOp&) override { return -1; }
    std::int32_t PreDebitMoneyLnrCard(const station::TShopCardOp&) override { return -1; }
    std::int32_t RefundMoneyCard(const station::TShopCardOp&) override { return -1; }
    std::int32_t RefundMoneyLnrCard(const station::TShopCardOp&) override { return -1; }
    std::int32_t CashCardTransaction(std::int32_t, int, const station::TShopCardOp&) override { return -1; }
    // Notes the sum asked for and answers with the transaction's number at once; the result comes
    // later through HandleCardEvent. The flag is ignored, so a refund gets number 9 as well.
    std::int32_t BonusCardTransaction(const station::TShopCardOp& op, bool) override
    {
        asked = op.amount;
        return 9;
    }
    bool TermAllowsOp(std::int32_t, int) override { return false; }
    bool WaresAccrueBonuses() override { return true; }
    bool WaresPayWithBonuses() override { return true; }
    std::int32_t BonusTerminal() override { return 4; }
    // Both answers are yes, so the form is free to ask the card for a payment by bonuses.
    bool CalcBonusAndDiscount(const data::TWareRecords&, rtl::Currency, std::int32_t, bool& bonus,
                              bool& discount) override
    {
        bonus = discount = true;
        return true;
    }
    rtl::Currency asked;
};

// A cash sale of 80 whose bonus card pays 30: the card's answer shows at
// once (the step no longer runs, OK is pressed again), the chain waits for
// the customer's cash in the paid-sum field, which alone may be typed in
// then; the change follows it, never below what is left to pay, and the
// sale records the cash the customer gave.
TEST_F(WareSellForm, TheCashRestAfterBonusesIsTypedAndRecorded)
{
    station::TCashState cash;
    TBonusPart cards;
    station::ui::TWareSellFormParts parts;
    parts.storage = storage.get();
    parts.cash = &cash;
    parts.pendingFolder = folder + "/pending";
    parts.cards = &cards;
    station::ui::TWareSellOrRetForm form(parts);
    std::vector<std::string> errors;
    form.showError = [&](const std::string& text, const std::string&) { errors.push_back(text); };
    form.confirm = [](const std::string&, const std::string&) { return true; };
    form.ShowWareSellOrRet(false);
    form.SearchField()->setFocus();
    form.SearchField()->setText(QString::fromUtf8("коф"));
    QTest::keyClick(form.SearchField(), Qt::Key_Return);

    // The click only starts the bonus step. The form stays busy until the card's answer arrives,
    // and the full 80 is asked for, as the card decides how much of it the bonuses cover.
    form.AcceptButton()->click();
    ASSERT_TRUE(form.IsBusy());
    EXPECT_EQ(cards.asked, rtl::Currency::FromInt(80));
    EXPECT_FALSE(form.AcceptButton()->isEnabled()) << "the bonus step runs";
    EXPECT_TRUE(form.PaidField()->isReadOnly()) << "no cash is asked while the card is read";

    // Everything about this answer is good except its number, 8 instead of 9. The form must leave
    // it alone and go on waiting.
    station::TShopCardResult other;
    other.tranId = 8;
    other.success = true;
    EXPECT_FALSE(form.HandleCardEvent(other)) << "another transaction";
    station::TShopCardResult paid;
    paid.tranId = 9;
    paid.success = true;
    // The amount that comes back is what is still to be paid in money: 80 less 30 of bonuses
    // leaves 50. The 30 shows up again as the receipt's SumDiscount.
    paid.op.amount = rtl::Currency::FromInt(50);
    paid.op.bonusTranId = 31;
    paid.op.cardNumber = "777";
    ASSERT_TRUE(form.HandleCardEvent(paid));
    ASSERT_TRUE(form.IsBusy());
    EXPECT_TRUE(form.AcceptButton()->isEnabled()) << "the window follows the card's answer";
    EXPECT_EQ(form.StateLabel()->text().toStdString(), "Введите сумму, уплаченную клиентом");
    EXPECT_EQ(form.focusWidget(), form.PaidField());
    EXPECT_FALSE(form.PaidField()->isReadOnly());
    EXPECT_EQ(form.ChangeLabel()->text().toStdString(), "0.00");

    // The sum is compared with the 50 left to pay. 100 gives 50 of change. 20 is too little, so no
    // change is shown and the bill keeps 50. An empty field means the exact sum. 70 comes last
    // because the receipt below has to record it.
    const struct {
        const char* typed;
        const char* change;
        std::int64_t paidSum;
    } typing[] = {{"100", "50.00", 100}, {"20", "", 50}, {"", "0.00", 50}, {"70", "20.00", 70}};
    for (const auto& t : typing) {
        SCOPED_TRACE(t.typed);
        form.PaidField()->setText(QString::fromUtf8(t.typed));
        EXPECT_EQ(form.ChangeLabel()->text().toStdString(), t.change);
        // The bill exists while the chain waits, and each edit of the field has to reach it at
        // once, not only at the final Enter.
        ASSERT_NE(form.Finisher().Bill(), nullptr);
        EXPECT_EQ(form.Finisher().Bill()->PaidSum, rtl::Currency::FromInt(t.paidSum));
    }
    QTest::keyClick(form.PaidField(), Qt::Key_Return);
    EXPECT_FALSE(form.IsBusy());
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The receipt keeps the 70 handed over and not the 50 due; the 20 of change is the difference.
    // The sale began as cash, but a part paid by the card stores payment -2.
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT PaidSum FROM WareChecks")), 70);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Value("SELECT SumDiscount FROM WareChecks")), 30);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT PaymentID FROM WareChecks")), -2);
    // The field was locked while the card was read. The next sale must not inherit that lock.
    form.ShowWareSellOrRet(false);
    EXPECT_FALSE(form.PaidField()->isReadOnly()) << "the next cash sale takes a paid sum again";
}

// A line the operator takes out of the sale goes into the event log as a
// cancelled receipt position.
TEST_F(WareSellForm, ALineTakenOutIsLoggedAsACancelledPosition)
{
    // The link receives what the log writes and is asked for it at the end, so it is declared
    // before the log and outlives it.
    devices::testing::RecordLink link;
    std::unique_ptr<data::TRudEventLog> log = devices::testing::LinkedLog(folder + "/log", link);
    station::TCashState cash;
    station::ui::TWareSellFormParts parts;
    parts.storage = storage.get();
    parts.cash = &cash;
    parts.eventLog = log.get();
    station::ui::TWareSellOrRetForm form(parts);
    form.confirm = [](const std::string&, const std::string&) { return true; };
    form.ShowWareSellOrRet(false);
    form.SearchField()->setFocus();
    form.SearchField()->setText(QString::fromUtf8("коф"));
    QTest::keyClick(form.SearchField(), Qt::Key_Return);
    ASSERT_EQ(form.Grid()->rowCount(), 1);
    form.Grid()->setFocus();
    // The line holds a single piece, so the keypad's minus takes out the whole line after the
    // question. Exactly one event of type 102 must follow from it.
    QTest::keyClick(form.Grid(), Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(form.Grid()->rowCount(), 0) << "deleted on yes";
    EXPECT_EQ(link.CountType(102), 1);
}

// A sale declined at the cash rest gives the bonuses back; when every step
// is rolled back the window keeps its line and takes a new paid sum.
TEST_F(WareSellForm, ASaleRolledBackKeepsItsLinesAndClearsThePaidSum)
{
    station::TCashState cash;
    TBonusPart cards;
    station::ui::TWareSellFormParts parts;
    parts.storage = storage.get();
    parts.cash = &cash;
    parts.cards = &cards;
    station::ui::TWareSellOrRetForm form(parts);
    form.showError = [](const std::string&, const std::string&) {};
    form.confirm = [](const std::string&, const std::string&) { return true; };
    form.ShowWareSellOrRet(false);
    form.SearchField()->setFocus();
    form.SearchField()->setText(QString::fromUtf8("коф"));
    QTest::keyClick(form.SearchField(), Qt::Key_Return);
    // The paid sum is typed before the bonuses are taken. After the roll back it no longer fits
    // what is due, and the test wants it gone.
    form.PaidField()->setText("100");
    form.AcceptButton()->click();
    station::TShopCardResult paid;
    paid.tranId = 9;
    paid.success = true;
    paid.op.amount = rtl::Currency::FromInt(50);
    ASSERT_TRUE(form.HandleCardEvent(paid));
    ASSERT_TRUE(form.IsBusy());
    // The stub answers yes, but the form may not become idle yet. The bonuses were already taken,
    // and giving them back is a card transaction whose answer has to be awaited like the first.
    form.DeclineButton()->click();  // "Отменить продажу?"
    ASSERT_TRUE(form.IsBusy()) << "the bonuses are given back first";
    station::TShopCardResult refunded;
    // The same number as the payment's, because the stub gives 9 to every bonus transaction.
    refunded.tranId = 9;
    refunded.success = true;
    ASSERT_TRUE(form.HandleCardEvent(refunded));
    // Once the refund is confirmed the chain is over. The line stays, so the operator can sell
    // again without another search, while everything tied to the failed payment is back at its
    // start.
    EXPECT_FALSE(form.IsBusy());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Grid()->rowCount(), 1);
    EXPECT_TRUE(form.PaidField()->text().isEmpty());
    EXPECT_EQ(form.Finisher().paymentType, 0) << "cash again";
    EXPECT_DOUBLE_EQ(Amount(11), 10) << "the stock given back";
}

// A code scanned while the catalogue's picker is open closes the picker and
// is added after it.
TEST_F(WareSellForm, AScanWhileThePickerIsOpenClosesItAndIsAdded)
{
    Exec("INSERT INTO barCodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES "
         "('4600000000015', 11, 1, 1, 0)");
    bool closedByScan = false;
    // The picker is registered before the form exists, so it reaches the form through this
    // pointer, which is filled in once the form has been made.
    station::ui::TWareSellOrRetForm* window = nullptr;
    storage->SetWarePicker([&](const std::string&) {
        QDialog picker(window);
        // The timer fires inside exec, so the scan reaches the form while the picker still blocks
        // it. The form has to close the picker and keep the code until the picker's call has
        // returned.
        QTimer::singleShot(0, &picker, [&] { window->AddBarcode("4600000000015"); });  // coffee's barcode
        // Should the scan not close it, the picker is given up later.
        QTimer::singleShot(3000, &picker, [&] { picker.done(2); });
        const int result = picker.exec();
        closedByScan = result == QDialog::Rejected;
        // A closed picker gives no ware. The coffee found in the grid afterwards can therefore
        // only have come from the scanned code.
        return result == QDialog::Accepted ? 10 : -1;
    });
    station::TCashState cash;
    station::ui::TWareSellFormParts parts;
    parts.storage = storage.get();
    parts.cash = &cash;
    station::ui::TWareSellOrRetForm form(parts);
    window = &form;
    form.showError = [](const std::string&, const std::string&) {};
    form.ShowWareSellOrRet(false);
    form.Grid()->setFocus();
    QTest::keyClick(form.Grid(), Qt::Key_Space);
    EXPECT_TRUE(closedByScan);
    ASSERT_EQ(form.Grid()->rowCount(), 1);
    EXPECT_EQ(form.Grid()->item(0, 0)->text().toStdString(), "Кофе");
}

TEST(BarcodeEntry, DigitsOnlyAndAnEmptyFieldIsACancel)
{
    struct Row {
        const char* name;
        const char* typed;
        bool ok;
        const char* digits;
    } rows[] = {
        {"digits", "4600000000015", true, "4600000000015"},
        {"letters are not taken", "46a0", true, "460"},
        {"nothing typed", "", false, "kept"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // EnterBarcode blocks in a modal dialog, so the typing is queued before it is called and
        // runs inside the dialog's event loop. The ASSERT macros leave just this lambda.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            auto* edit = dialog->findChild<QLineEdit*>();
            ASSERT_TRUE(edit);
            // The text is typed key by key, so each character passes the field's own input check:
            // from "46a0" the letter is refused and 460 remains.
            QTest::keyClicks(edit, r.typed);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        // The starting value shows that a cancelled entry leaves the caller's digits alone.
        std::string digits = "kept";
        EXPECT_EQ(station::ui::EnterBarcode(nullptr, digits), r.ok);
        EXPECT_EQ(digits, r.digits);
    }
}

TEST(QtyEntry, ZeroWhereItIsNotAllowedBecomesTheMinimum)
{
    struct Row {
        const char* name;
        const char* typed;
        bool zeroAllowed;
        bool ok;
        double value;
    } rows[] = {
        {"zero not allowed", "0", false, true, 0.001},
        {"zero allowed", "0", true, true, 0},
        {"a quantity", "2.5", false, true, 2.5},
        {"an empty field aborts", "", false, false, 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // 7 is what an aborted entry must leave in place. An entered 0 is replaced by 0.001 where
        // zero is not allowed, and stays 0 where it is.
        double value = 7;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            auto* edit = dialog->findChild<QLineEdit*>();
            ASSERT_TRUE(edit);
            edit->setText(r.typed);
            // The dialog is accepted and not cancelled, even with the empty field. The abort in
            // the last row therefore comes from the missing number and not from how the dialog was
            // closed.
            dialog->accept();
        });
        EXPECT_EQ(station::ui::EnterQuantity(nullptr, "Кофе", "Изменение количества", r.zeroAllowed, value), r.ok);
        EXPECT_DOUBLE_EQ(value, r.value);
    }
}

}  // namespace ware_sell_form_test
