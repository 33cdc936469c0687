// The card and account windows offscreen, one wiring test each: the touch
// menu and keypad, the debit result, the card information box, the
// payment-card list, the fuel purse credit, the refund display, the
// accounts window with its search and the debtors list.
#include <gtest/gtest.h>

#include <QAction>

#include <deque>

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/QTest>

#include "core/drivers/observable_model.h"
#include "data/db/station_schema.h"
#include "platform/db/sqlite_desk_connection.h"
#include "data/db/station_db.h"
#include "platform/os/tests/test_folder.h"
#include "data/report/tests/recording_output.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/variant_convert.h"
#include "station/cards/card_reader_manager.h"
#include "station/data/evts.h"
#include "station/cards/ui/accounts_forms.h"
#include "station/cards/ui/card_info_form.h"
#include "station/cards/ui/card_ops_forms.h"
#include "station/cards/ui/card_payment_forms.h"

namespace station::ui {
namespace {

using rtl::Currency;

// Types the text as the operator would, one key event per character:
// QTest::keyClicks takes only ASCII (it asserts on Cyrillic), and the
// windows tell an edit from a programmatic change by textEdited.
void TypeText(QWidget* widget, const QString& text)
{
    // Each UTF-16 unit goes out as its own press and release. Qt::Key_unknown carries no key
    // meaning, so it is the text argument that puts the character into the widget and makes a
    // QLineEdit emit textEdited.
    for (QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

TEST(CardOpsForms, TheMenuPlacesItsButtonsAndAnswersThePressedItem)
{
    // The third caption holds CR LF, as the menu text may arrive, while the button must show a
    // bare newline; the check on Slot(2) pins that conversion.
    const std::vector<TTermMenuItem> items = {{"Оплата", 2, 0x00C26D}, {"Бонус", 3, 0}, {"Информация\r\nпо карте", 8, 0}};
    TAppTermMenuForm form("Нирт Терминал", items, true, "Выход");
    form.resize(1024, 768);
    form.show();
    QApplication::processEvents();
    // Slots are zero-based and object names one-based. The three items take slots 0 to 2, the back
    // item takes the next one, 3, and slot 4 is the first that stays hidden.
    EXPECT_EQ(form.Slot(0)->objectName(), "MenuButton1");
    EXPECT_EQ(form.Slot(2)->text(), "Информация\nпо карте");
    // The window fills the screen; its buttons follow the layout of its size.
    const auto places = MenuLayout(form.width(), form.height(), 3, true);
    auto rect = [](const TTermRect& r) { return QRect(r.left, r.top, r.width, r.height); };
    EXPECT_EQ(form.Slot(1)->geometry(), rect(places[1]));
    EXPECT_EQ(form.Slot(3)->text(), "Выход");
    EXPECT_EQ(form.Slot(3)->geometry(), rect(places[3]));
    EXPECT_EQ(form.Slot(3)->geometry().left(), form.Slot(0)->geometry().left()) << "the back item in the first column";
    // With h the button height and t the top of the third item, the back item must start below t +
    // 2h, so for buttons of equal height more than one whole button height stays free between
    // them.
    EXPECT_GT(form.Slot(3)->geometry().top(), form.Slot(2)->geometry().top() + 2 * form.Slot(0)->height())
        << "of the fourth row";
    EXPECT_FALSE(form.Slot(4)->isVisible());
    // Pressed gives the zero-based slot, 1 here, and not the 3 stored in that item.
    form.Slot(1)->click();
    EXPECT_EQ(form.Pressed(), 1);
    // A second form is needed because the first already has its answer. It is not shown: click()
    // works on a hidden button as long as it is enabled. The back item answers -1, which cannot be
    // mistaken for a slot.
    TAppTermMenuForm back("", items, true, "Выход");
    back.Slot(3)->click();
    EXPECT_EQ(back.Pressed(), -1);
    // Twelve items together with a back item are refused in the constructor with an
    // rtl::Exception, so a menu that is too long fails before it can be shown.
    std::vector<TTermMenuItem> twelve(12, TTermMenuItem{"x", 1, 0});
    EXPECT_THROW(TAppTermMenuForm("", twelve, true, "Выход"), rtl::Exception);
}

TEST(CardOpsForms, TheKeypadTakesKeysAndTheScreensHandTheValueBack)
{
    TQtCardOpsScreens screens;
    // The timer must be armed before AskTermValue, because that call blocks in the dialog's own
    // event loop. The lambda runs inside that loop, when the keypad is the active modal widget,
    // and its last key lets the call return.
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TAppTermInputForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        // The keys are 1, 2, the comma and then K, which confirms. The comma with nothing after it
        // is dropped on the way out, so the text comes back as "12" and the litres as 12.
        for (char k : std::string("12,K")) form->Key(k);
    });
    TTermValue value;
    ASSERT_TRUE(screens.AskTermValue(TKeypadMode::Litres, "АИ-92", value, Currency::FromInt(50)));
    EXPECT_EQ(value.text, "12");
    EXPECT_DOUBLE_EQ(value.litres, 12);

    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TAppTermInputForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        for (char k : std::string("1234")) form->Key(k);
        // The display has to be read before K is sent, since K ends the dialog. Four digits give
        // four stars, while the caller below still receives the plain "1234".
        EXPECT_EQ(form->Display()->text(), "****") << "a PIN is not shown";
        form->Key('K');
    });
    std::string pin;
    ASSERT_TRUE(screens.AskTerminalPin("", pin));
    EXPECT_EQ(pin, "1234");
}

// A station with no products and a closed shift, whose commands do nothing. It gives the main
// window something to talk to, so that the test can look at the window's own state without a
// relay, a printer or a shift.
class NoStation final : public ICardOpsStation {
public:
    std::vector<TCardOpsProduct> Products() override { return {}; }
    bool ShiftOpen() override { return false; }
    void OpenShift() override {}
    void CloseShift() override {}
    void ShowRelayReport() override {}
    void LoadProductPrices() override {}
    void CloseMainWindow() override {}
    void EndSession(TCardOpsSessionEnd) override {}
    void Log(const std::string&, const std::string&) override {}
    void ProcessMessages() override {}
    // The interface promises that this does not return, and returning from a noreturn function is
    // undefined behaviour. Throwing keeps the promise and carries the halt text along as the
    // message.
    [[noreturn]] void FatalHalt(const std::string& text) override { throw std::runtime_error(text); }
    void PrintNonFiscalDoc(const std::string&, const std::vector<std::string>&) override {}
    void PrintReport(const report::TPreparedReport&) override {}
    rtl::TDateTime Now() override { return {}; }
};

TEST(CardOpsForms, TheMainWindowRegistersItsPinPromptAndTheTitleBringsTheMenu)
{
    // The dispatcher, the manager, the station and the connection are declared outside the inner
    // block so that they outlive the form that is built on them.
    rtl::HeadlessDispatcher dispatcher;
    TCardReaderManager manager(dispatcher);
    NoStation station;
    const std::string folder = os::testing::FreshTestFolder("CardOpsMainForm");
    db::TSqliteDeskConnection prices(data::stationdb::StationDbPath(folder));
    {
        TAppTermMainForm form(manager, station, prices, {});
        EXPECT_EQ(form.windowTitle(), "Нирт Терминал карт");
        // The constructor has registered the form's screens as the program-wide PIN prompt. The
        // pointer refers to a part of the form, so it must be withdrawn when the form is
        // destroyed; the check after the inner block covers that.
        EXPECT_EQ(CardTermPinPrompt(), &form.Screens());
        form.resize(800, 600);
        form.show();
        QApplication::processEvents();
        EXPECT_EQ(form.Terminal().WantedState(), kOpsIdle);
        // The click is aimed at the form, at the centre of the area TitlePanel covers, and moves
        // the wanted state from kOpsIdle to kOpsMenu. The form has to be shown and its events
        // processed first, or the label would not have its final geometry.
        QTest::mouseClick(&form, Qt::LeftButton, {}, form.findChild<QLabel*>("TitlePanel")->geometry().center());
        EXPECT_EQ(form.Terminal().WantedState(), kOpsMenu);
        // Text set through the screens interface must land on the label of the window that owns
        // those screens.
        form.Screens().SetInfoLabel("Открытие смены...");
        EXPECT_EQ(form.InfoLabel()->text(), "Открытие смены...");
    }
    EXPECT_EQ(CardTermPinPrompt(), nullptr) << "gone with the window";
}

TEST(CardInfoForms, MarkupRendersIntoTheBoxAndAnErrorIsShownOnce)
{
    // Errors are collected instead of shown, so the test can check both the text and the count: an
    // empty list after good markup and exactly one entry after bad markup.
    std::vector<std::string> errors;
    TCardInfoHooks hooks;
    hooks.showError = [&](const std::string& e) { errors.push_back(e); };
    hooks.canPrint = [](std::int32_t) { return true; };
    TCardInfoForm form(true, 7, "Нирт", hooks);
    form.RenderMarkup("<b>Итого:</b> 5<br><font color=red size=14><i>x</i></font>");
    QTextCursor c(form.Box()->document());
    // charFormat describes the character before the cursor, so position 2 reads the second letter
    // of the bold word. Position 0 has no character before it to read.
    c.setPosition(2);
    EXPECT_TRUE(c.charFormat().font().bold());
    EXPECT_EQ(form.Box()->toPlainText(), "Итого: 5\nx");
    // At the end of the text the cursor reads the "x". It sits in an italic tag inside a font tag,
    // so it must carry the inner style and the outer colour and size together.
    c.setPosition(form.Box()->toPlainText().size());
    EXPECT_TRUE(c.charFormat().font().italic());
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(c.charFormat().font().pointSize(), 14);
    EXPECT_EQ(form.windowTitle(), "Информация о карте в терминале");
    // The form is not shown in this test, so isVisible would be false for every child. isHidden
    // tells whether the button itself was hidden, which is what the hooks decide.
    EXPECT_FALSE(form.PrintButton()->isHidden());
    EXPECT_TRUE(errors.empty());
    // The "<" opens a tag that has no closing ">". The box drops its earlier content, keeps what
    // was parsed before the bad tag, "a ", and the error hook is called once.
    form.RenderMarkup("a < b");
    EXPECT_EQ(errors, std::vector<std::string>{"Не обнаружен закрывающий элемент тага"});
    EXPECT_EQ(form.Box()->toPlainText(), "a ");
    // The first argument chooses between card and terminal information. For a terminal the print
    // button is hidden even though canPrint answers true, so the hook alone does not bring the
    // button up.
    TCardInfoForm terminal(false, 7, "Нирт", hooks);
    EXPECT_EQ(terminal.windowTitle(), "Информация о терминале");
    EXPECT_TRUE(terminal.PrintButton()->isHidden());
}

TEST(CardOpsForms, TheDebitResultShowsItsMarkupAtTheTerminalsSizeAndClosesOnOk)
{
    TAppTermDebitResultForm form("Бонусов начислено:  <b><font color=navy>12</font></b><br>"
                                 "СУММА к оплате: <font size=64 color=green><b>450,00</b></font>");
    EXPECT_EQ(form.windowTitle(), "Результат операции");
    EXPECT_TRUE(form.Text()->isReadOnly());
    // The line break tag becomes a newline, and the two spaces after the colon both survive; HTML
    // rendering would have merged them into one. The cursor offsets below count on this.
    EXPECT_EQ(form.Text()->toPlainText(), "Бонусов начислено:  12\nСУММА к оплате: 450,00");
    QTextCursor c(form.Text()->document());
    c.setPosition(3);
    EXPECT_EQ(c.charFormat().font().pointSize(), 48) << "plain text at the window's size";
    EXPECT_FALSE(c.charFormat().font().bold());
    // The prefix is 21 characters long: 18 up to the colon, two spaces and the "1". The cursor
    // therefore stands right after the "1" and reads its format. QString counts UTF-16 units, the
    // same units as cursor positions, where a byte count of the Cyrillic text would overshoot.
    c.setPosition(static_cast<int>(QString("Бонусов начислено:  1").size()));
    EXPECT_TRUE(c.charFormat().font().bold());
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(0, 0, 128));
    c.setPosition(form.Text()->toPlainText().size());
    // The size attribute is taken as points and overrides the window's 48, unlike HTML, where font
    // sizes run from 1 to 7. The colour name green means (0, 128, 0), as in HTML, and not the
    // brighter Qt::green.
    EXPECT_EQ(c.charFormat().font().pointSize(), 64);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(0, 128, 0));
    form.show();
    QPushButton* ok = nullptr;
    // The button is found by its caption among the dialog's children, so a changed caption stops
    // the test at the assertion below instead of at a null pointer.
    for (auto* b : form.findChildren<QPushButton*>())
        if (b->text() == "OK") ok = b;
    ASSERT_NE(ok, nullptr);
    ok->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
}

TEST(CardInfoForms, ReceiptLinesOfTheTerminalArePrintedThroughTheWindowThatAskedForThem)
{
    // Each print call is kept as its title with its lines, so the test can tell that nothing was
    // printed twice and that title and lines belong together.
    std::vector<std::pair<std::string, std::vector<std::string>>> printed;
    TCardInfoHooks hooks;
    hooks.canPrint = [](std::int32_t) { return true; };
    // The stub fills in the receipt lines at once and returns 41 as the number of the queued
    // operation. The window must hold on to both: the number to recognise its result, the lines to
    // print them when that result is routed.
    hooks.queueCheckLines = [](std::int32_t, terminals::TOpData& op) {
        op.CheckLines = "CARD 7000\r\nBONUS 12";
        return 41;
    };
    hooks.print = [&](const std::string& title, const std::vector<std::string>& lines) {
        printed.emplace_back(title, lines);
    };
    terminals::TFormattedInfo info{"<b>CARD</b>", true};
    TCardInfoForm* form = ShowCardInfoFromTerminal(7, "Нирт", info, hooks);
    EXPECT_EQ(form->Box()->toPlainText(), "CARD");
    form->PrintButton()->click();
    // The button stays disabled while the terminal is being asked, so a second click cannot queue
    // a second request; the routed result enables it again.
    EXPECT_FALSE(form->PrintButton()->isEnabled());
    EXPECT_EQ(form->StatusText(), "Запрашиваем у терминала строки для печати в чеке...");
    // The third field is the operation number. 40 belongs to no waiting window, so routing answers
    // false and prints nothing; 41 matches the number returned by queueCheckLines and is taken.
    EXPECT_FALSE(RouteCheckLinesResult({nullptr, 7, 40, 38, 0, ""}));
    EXPECT_TRUE(RouteCheckLinesResult({nullptr, 7, 41, 38, 0, ""}));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].first, "Терминал Нирт, информация ");
    // The CR LF inside CheckLines separates the two receipt lines and is not part of either.
    EXPECT_EQ(printed[0].second, (std::vector<std::string>{"CARD 7000", "BONUS 12"}));
    EXPECT_EQ(form->StatusText(), "Строки для чека получены и отправлены на печать");
    EXPECT_TRUE(form->PrintButton()->isEnabled());
    form->close();
}

TEST(CardPaymentForms, ThePaymentCardListKeepsTheWindowOpenWhileARowWaits)
{
    TCashCardTranHooks hooks;
    hooks.termName = [](std::int32_t) { return std::string("Банк"); };
    // The hook allows a request with flags 2 and refuses other values. For the row chosen below
    // this leaves WithoutCardButton enabled and WithCardButton disabled, so swapping the two flags
    // in the window would show at once.
    hooks.termAllowsOp = [](std::int32_t, std::int32_t, std::int32_t flags) { return flags == 2; };
    TCashCardTranDisplay form(hooks);
    form.EnableCardChoice(true);
    // A price of 50 and a quantity of 20000 make a sum of 1000, so the quantity is in thousandths:
    // 20 × 50 = 1000. The last argument is the state: the 1 here is a waiting row, the 4 in the
    // next call is a row that does not wait.
    form.List().AddTransaction(1, 10, 1, 0, "4000", Currency::FromInt(50), 20000, Currency::FromInt(1000), 1);
    form.List().AddTransaction(1, 11, 5, 0, "4001", Currency::FromInt(50), 20000, Currency::FromInt(1000), 4);
    form.Refresh();
    form.show();
    EXPECT_EQ(form.Grid()->item(0, 2)->text(), "Ожидание...");
    EXPECT_EQ(form.Grid()->item(1, 1)->text(), "Отмена оплаты");
    EXPECT_FALSE(form.OkButton()->isEnabled());
    // close() only asks the window. With a waiting row the request is refused and the window
    // stays, and the disabled OK button is no way round it.
    form.close();
    EXPECT_TRUE(form.isVisible()) << "a waiting row keeps it open";
    // The two card buttons follow the current row, so the second row has to be made current before
    // they are checked.
    form.Grid()->setCurrentCell(1, 0);
    EXPECT_TRUE(form.WithoutCardButton()->isEnabled());
    EXPECT_FALSE(form.WithCardButton()->isEnabled());
    // The event names the first row by the same 1 and 10 it was added with and gives it the new
    // state 3. With that no row waits, so OK becomes enabled and the next close() goes through.
    form.HandleStateEvent({1, 10, 3});
    EXPECT_TRUE(form.OkButton()->isEnabled());
    form.close();
    EXPECT_FALSE(form.isVisible());
}

TEST(CardPaymentForms, TheCreditWindowShowsSumsAndStartsTheCredit)
{
    TPurseCreditHooks hooks;
    // The products are handed over with 95 first on purpose: the grid must sort them by name,
    // which puts 92 on top, and the credit started below is indeed for 92.
    hooks.products = {{95, "АИ-95", Currency::FromInt(60)}, {92, "АИ-92", Currency::FromInt(50)}};
    hooks.confirm = [](const std::string&) { return true; };
    std::vector<std::string> started;
    // Operation, product, millilitres and raw money are joined into one string so that a single
    // comparison covers the whole call. The returned 77 is the number by which the form later
    // knows its result.
    hooks.start = [&](TPurseCreditOp op, std::int32_t product, Currency, std::int64_t ml, Currency money) {
        started.push_back(std::to_string(int(op)) + ":" + std::to_string(product) + ":" + std::to_string(ml) + ":" +
                          std::to_string(money.Raw()));
        return 77;
    };
    std::vector<TPurseCreditSale> sales;
    std::vector<std::int32_t> finalized;
    // The sale is recorded first and then refused with an exception. This shows that a failure in
    // the register reaches the error hook and does not stop the transaction from being finalized.
    hooks.registerSale = [&](const TPurseCreditSale& sale) {
        sales.push_back(sale);
        throw std::runtime_error("the register refused");
    };
    hooks.finalize = [&](std::int32_t id) { finalized.push_back(id); };
    std::vector<std::string> errors;
    hooks.error = [&](const std::string& e) { errors.push_back(e); };
    TCreditCardFuelPurseForm form(7, hooks);
    EXPECT_EQ(form.ProductGrid()->item(0, 1)->text(), "АИ-92") << "products by name";
    EXPECT_EQ(form.TaxSystems()->count(), 7);
    form.TaxSystems()->setCurrentIndex(2);
    form.QuantityEdit()->setText("10");
    // setText does not emit textEdited, and the form recalculates on that signal, so the test
    // emits it by hand. 10 litres at 50 give the sum 500,00.
    emit form.QuantityEdit()->textEdited("10");
    EXPECT_EQ(form.SumEdit()->text(), "500,00");
    form.SumEdit()->setText("520");
    // The typed sum is now the money received: 520 less the cost of 500 leaves a change of 20,00,
    // and the quantity remains 10.
    emit form.SumEdit()->textEdited("520");
    EXPECT_EQ(form.ChangeEdit()->text(), "20,00");
    form.OkButton()->click();
    // The quantity goes out in millilitres, 10 × 1000 = 10000, and the money is 0 because the
    // credit was entered by quantity.
    EXPECT_EQ(started, std::vector<std::string>{"0:92:10000:0"});
    // The form keeps the number from the start hook in its tag and blocks OK until the result
    // arrives, so one credit cannot be started twice.
    EXPECT_EQ(form.Tag(), 77);
    EXPECT_FALSE(form.OkButton()->isEnabled());
    terminals::TOpData op;
    // The terminal answers with its own price, 48 instead of 50. The sale must be counted from it:
    // 48 × 10000 / 1000 = 480, not the 500 shown in the window.
    op.Price = 48;
    op.Quantity = 10000;
    op.CardNumber = "7000";
    op.CheckLines = "CREDIT\r\n10 L";
    // TranID differs from the operation number 77 on purpose: the result is matched by 77, but
    // finalize must be given 555.
    op.TranID = 555;
    form.HandleTranResult({nullptr, 7, 77, 29, 0, ""}, op);
    ASSERT_EQ(sales.size(), 1u);
    EXPECT_EQ(sales[0].paymentText, "К/карты 7000");
    EXPECT_EQ(sales[0].lines, (std::vector<std::string>{"CREDIT", "10 L"}));
    EXPECT_EQ(sales[0].cost, Currency::FromInt(480)) << "at the discounted price";
    EXPECT_EQ(sales[0].taxSystem, 2);
    // The second window is built while the first still exists, so the chosen tax system is kept
    // outside the form object, and already from the moment of the sale.
    TCreditCardFuelPurseForm next(7, hooks);
    EXPECT_EQ(next.TaxSystems()->currentIndex(), 2) << "remembered for the next window";
    EXPECT_EQ(finalized, std::vector<std::int32_t>{555});
    EXPECT_EQ(form.InfoLabel()->text(), "Кредитование выполнено. Карта № 7000");
    EXPECT_EQ(form.OkButton()->text(), "Новое");
    EXPECT_EQ(errors, std::vector<std::string>{"the register refused"}) << "finalized all the same";
}

TEST(CardPaymentForms, TheRefundDisplayStaysWhileARefundRuns)
{
    TCardRefundDisplay form;
    form.show();
    // The second argument, 1, is the number by which UpdateRefund finds this row again.
    form.AddRefund("Нирт", 1, 0, Currency::FromInt(50), 2000, "7000");
    EXPECT_EQ(form.Grid()->item(0, 7)->text(), "идёт...");
    // While a refund runs, close() must not take the window away. It may be minimised instead of
    // staying on screen, so the check below accepts either.
    form.close();
    EXPECT_EQ(form.List().Running(), 1);
    EXPECT_TRUE(form.isVisible() || form.isMinimized());
    // The update marks the refund as succeeded, after which none is running and the same close()
    // call hides the window.
    form.UpdateRefund(1, true, Currency::FromInt(48));
    EXPECT_EQ(form.Grid()->item(0, 7)->text(), "Ок");
    form.close();
    EXPECT_FALSE(form.isVisible());
}

TEST(CardPaymentForms, TheCreditWindowsKeys)
{
    TPurseCreditHooks hooks;
    hooks.products = {{92, "АИ-92", Currency::FromInt(50)}};
    TCreditCardFuelPurseForm form(7, hooks);
    form.show();
    // Focus moves reliably only in an exposed, active window. Without waiting here, the
    // focusWidget checks below would depend on how quickly the window comes up.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    form.ProductGrid()->setFocus();
    // By default a table uses Tab to go to the next cell. Here the key has to leave the grid for
    // the quantity field.
    QTest::keyClick(form.ProductGrid(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.QuantityEdit()) << "Tab in the grid";
    // keyClicks goes through the key handling of the field, so textEdited is emitted without help
    // and the sum follows: 10 × 50 = 500,00.
    QTest::keyClicks(form.QuantityEdit(), "10");
    EXPECT_EQ(form.SumEdit()->text(), "500,00");
    form.SumEdit()->setFocus();
    // After a field gains focus, the first key decides: a typed character replaces the whole text,
    // a moving key such as End keeps it. End comes first here, so the "6" is appended and the
    // result is "500,006".
    QTest::keyClick(form.SumEdit(), Qt::Key_End);  // a moving key keeps the text
    QTest::keyClicks(form.SumEdit(), "6");
    EXPECT_EQ(form.SumEdit()->text(), "500,006") << "the first key was the moving one";
    form.QuantityEdit()->setFocus();
    // The focus has come back to the field, so the replacing rule applies afresh: "2" replaces
    // "10" and does not make "102".
    QTest::keyClicks(form.QuantityEdit(), "2");
    EXPECT_EQ(form.QuantityEdit()->text(), "2") << "the first key typed replaces the text";
    form.SumEdit()->setFocus();
    // The sum is replaced in the same way, but it does not drive the quantity. 75 at 50 a litre
    // would be 1,5 litres, yet the field keeps the 2 that was typed.
    QTest::keyClicks(form.SumEdit(), "75");
    EXPECT_EQ(form.SumEdit()->text(), "75");
    EXPECT_EQ(form.QuantityEdit()->text(), "2") << "entered by quantity: the quantity stays";
    form.QuantityEdit()->setFocus();
    QTest::keyClick(form.QuantityEdit(), Qt::Key_Backspace);
    EXPECT_EQ(form.QuantityEdit()->text(), "");
    form.ProductGrid()->setFocus();
    QTest::keyClick(form.ProductGrid(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form.CloseButton()) << "Shift+Tab in the grid";
    form.hide();
}

TEST(CardPaymentForms, OneRefundDisplayServesUntilItIsGone)
{
    // The first call creates the display and later calls return the same object, so refunds from
    // different places gather in one window.
    TCardRefundDisplay* display = GetCardRefundDisplay();
    EXPECT_EQ(GetCardRefundDisplay(), display);
    // The number 5 ties the row to the update below, where false turns its result into an error.
    // The third argument is 1 here, which shows in column 3 as a refund to the card.
    display->AddRefund("Нирт", 5, 1, Currency::FromInt(50), 1000, "7000");
    UpdateCardRefundDisplay(5, false, Currency::FromInt(50));
    EXPECT_EQ(display->Grid()->item(0, 7)->text(), "Ошибка");
    EXPECT_EQ(display->Grid()->item(0, 3)->text(), "на ЛНР-карту");
    // Deleting the display must also clear the shared pointer. Otherwise the update below would
    // reach a destroyed window, and the next request would return it instead of creating a new
    // one.
    delete display;
    UpdateCardRefundDisplay(5, true, Currency::FromInt(50));  // nothing: no display
    EXPECT_NE(GetCardRefundDisplay(), nullptr);
    // The display just created is deleted as well, so that later tests start without one.
    delete GetCardRefundDisplay();
}

class AccountsFormTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture. In the POSIX notation MSK-3 means three hours ahead of
    // UTC, and tzset must follow setenv for the zone to take effect; local times then come out the
    // same on every machine. The schema has to exist before the rows go in.
    void SetUp() override
    {
        ::setenv("TZ", "MSK-3", 1);
        ::tzset();
        const std::string folder = os::testing::FreshTestFolder("AccountsFormTest");
        connection = std::make_unique<db::TSqliteDeskConnection>(data::stationdb::StationDbPath(folder));
        data::stationdb::CreateStationSchema(*connection);
        connection->Exec("INSERT INTO clients (ClientCode, ClientName, InStopList) VALUES (1, 'Альфа', 0), "
                         "(2, 'Бета', 1)");
        // Account 5 of client 1 is of type 6 and holds a credit of 100; account 123456789 of
        // client 2 is of type 0 and holds 10. Both start unblocked, and the tests count on these
        // figures.
        connection->Exec("INSERT INTO accounts (AccountNumber, ClientCode, AccountType, AccountName, Credit, Debit, "
                         "ByCard, IsBlocked) VALUES (5, 1, 6, 'Иванов', 100, 0, 1, 0), "
                         "(123456789, 2, 0, 'Петров', 10, 0, 1, 0)");
    }
    // 10 % on product 92 for client 1 through March 2026.
    static TClientDiscountRec MarchDiscount()
    {
        // Type 0 is the percentage discount, as the grid caption in the discount test shows. The
        // dates enclose the fueling of 5 March which the tests insert.
        TClientDiscountRec rec;
        rec.ClientCode = 1;
        rec.ProductCode = 92;
        rec.DiscountType = 0;
        rec.Discount = 10;
        rec.StartDate = rtl::EncodeDate(2026, 3, 1);
        rec.EndDate = rtl::EncodeDate(2026, 3, 31);
        return rec;
    }
    // As a fixture member the connection is destroyed after the test body has ended, so it
    // outlives the forms and reports that use it as locals.
    std::unique_ptr<db::TSqliteDeskConnection> connection;
};

TEST_F(AccountsFormTest, TheSearchSelectsTheClientAndTheAccount)
{
    std::vector<std::string> errors;
    TAccountsUi ui;
    ui.error = [&](const std::string& e) { errors.push_back(e); };
    ui.confirm = [](const std::string&) { return true; };
    TauMainForm form(*connection, nullptr, ui);
    EXPECT_EQ(form.Clients()->count(), 2);
    EXPECT_EQ(form.CurrentClient(), 1);
    // After the leading 99 the code holds 123456789, the number of client 2's account. The final 6
    // fits the EAN-13 rule: 34 + 3 × 30 = 124, which is 6 short of 130. The search has to switch
    // the client as well as the account.
    ASSERT_TRUE(form.FindAccount("9912345678916"));
    EXPECT_EQ(form.CurrentClient(), 2);
    EXPECT_EQ(form.CurrentAccount(), 123456789);
    EXPECT_EQ(form.ClientPanel()->palette().color(QPalette::Window), QColor(Qt::red)) << "a stop-listed client";
    // The account was stored unblocked, so one toggle blocks it, and the row shows this as "#" in
    // its first column.
    form.ToggleAccountBlock();
    EXPECT_EQ(form.Accounts()->item(form.Accounts()->currentRow(), 0)->text(), "#");
    EXPECT_FALSE(form.FindAccount("Сидоров"));
    EXPECT_EQ(errors, std::vector<std::string>{"Счет не найден"});
    form.SelectClient(1);
    // The new account gets 123456790, one above a number that belongs to the other client, so
    // numbering runs across all clients and not within the selected one.
    form.AddAccount();
    EXPECT_EQ(form.CurrentAccount(), 123456790);
    TPeriodDialog period({rtl::EncodeDate(2026, 3, 1), rtl::EncodeDate(2026, 3, 31)});
    EXPECT_EQ(TPeriodDialog::PeriodText(period.Period()), "с 01.03.2026 по 31.03.2026");
    form.SetPeriod(period.Period());
    EXPECT_EQ(form.windowTitle(), "Безналичный учет - с 01.03.2026 по 31.03.2026");
    // The period is kept outside the form, so a second window starts with it while the first still
    // exists. Tests that work with today's rows therefore set their own period first.
    TauMainForm again(*connection, nullptr, ui);
    EXPECT_EQ(TPeriodDialog::PeriodText(again.Period()), "с 01.03.2026 по 31.03.2026") << "kept for the next window";
}

// The stop-list and blocking items say what they would do to the client
// and the account selected, and are offered only where they apply.
TEST_F(AccountsFormTest, TheMenuItemsFollowTheSelectedClientAndAccount)
{
    TAccountsUi ui;
    ui.error = [](const std::string&) {};
    ui.confirm = [](const std::string&) { return true; };
    TauMainForm form(*connection, nullptr, ui);
    ASSERT_NE(form.ClientStopListAction(), nullptr);
    // Client 1 is not on the stop-list, so the caption offers to add it. The ampersand marks the
    // keyboard mnemonic in Qt and is part of the text being compared.
    form.SelectClient(1);
    EXPECT_EQ(form.ClientStopListAction()->text().toStdString(), "Добавить в &стоп-лист");
    EXPECT_TRUE(form.ClientStopListAction()->isEnabled());
    EXPECT_TRUE(form.AccountAddAction()->isEnabled());
    ASSERT_TRUE(form.FindAccount("9912345678916"));
    ASSERT_EQ(form.CurrentClient(), 2);
    EXPECT_EQ(form.ClientStopListAction()->text().toStdString(), "Удалить из &стоп-листа") << "a stop-listed client";
    EXPECT_EQ(form.AccountBlockAction()->text().toStdString(), "Заблокировать");
    EXPECT_TRUE(form.AccountBlockAction()->isEnabled());
    EXPECT_TRUE(form.AccountDeleteAction()->isEnabled());
    EXPECT_TRUE(form.AccountNumberAction()->isEnabled());
    // The caption names the next action, not the present state: once the account is blocked, the
    // item offers to unblock it.
    form.ToggleAccountBlock();
    ASSERT_EQ(form.CurrentAccount(), 123456789);
    EXPECT_EQ(form.AccountBlockAction()->text().toStdString(), "Разблокировать");
    // Client 2 starts on the list, so the toggle takes it off. Selecting it again makes sure the
    // caption is worked out from the stored state.
    form.ToggleClientStopList();
    form.SelectClient(2);
    EXPECT_EQ(form.ClientStopListAction()->text().toStdString(), "Добавить в &стоп-лист") << "taken off the list";
}

TEST_F(AccountsFormTest, TheMenusRunTheBookAndTheReports)
{
    std::deque<std::string> typed;
    std::vector<std::string> errors;
    TAccountsUi ui;
    // Answers are taken from the queue in order. An empty queue answers false, like a cancelled
    // prompt, so a prompt the test did not plan for changes nothing.
    ui.input = [&](const std::string&, const std::string&, std::string& value) {
        if (typed.empty()) return false;
        value = typed.front();
        typed.pop_front();
        return true;
    };
    ui.error = [&](const std::string& e) { errors.push_back(e); };
    ui.confirm = [](const std::string&) { return true; };
    TauMainForm form(*connection, nullptr, ui);
    const rtl::TDateTime now = rtl::Now();
    // TDateTime counts in days, so the period runs from this time yesterday to this time tomorrow,
    // and rows stamped with the present moment fall inside it.
    form.SetPeriod({rtl::TDateTime(now.Value() - 1), rtl::TDateTime(now.Value() + 1)});
    // The spaces around the name must be trimmed before it is stored, and the new client becomes
    // the current one.
    typed = {"  Гамма  "};
    form.AddClient();
    EXPECT_EQ(form.Clients()->currentItem()->text(), "Гамма");
    form.SelectClient(1);
    form.SelectAccount(5);
    typed = {"150"};
    form.ChangeRest();
    // The typed 150 is the new balance itself, not an amount added to the old 100. A find result
    // of 0 means the cell starts with "150", whatever decimals follow.
    EXPECT_EQ(form.Accounts()->item(form.Accounts()->currentRow(), 4)->text().toStdString().find("150"), 0u);
    // This number is already taken by an account of client 2, so the change is refused although
    // the two accounts belong to different clients.
    typed = {"123456789"};
    form.ChangeAccountNumber();
    EXPECT_EQ(errors, std::vector<std::string>{"Счет с таким номером уже есть"});
    // Deleting account 5 also puts its number on the lost-card list. That is why typing 5 straight
    // afterwards is refused as a duplicate and the list still has one entry.
    form.DeleteAccount();
    typed = {"5"};
    form.AddLostCard();
    EXPECT_EQ(errors.back(), "Такой номер карты уже занесен в список");
    EXPECT_EQ(form.LostCards()->count(), 1);
    connection->Exec("INSERT INTO AllAccTrans (TransTime, ClientCode, AccountNumber, ProductCode, Amount, Cost) VALUES "
                     "(?, 2, 123456789, 92, 2, 100)",
                     {rtl::Variant(db::StoredDateTime(rtl::Now()))});
    // The client comes first, then the account, because the account has to be among those of the
    // selected client.
    form.SelectClient(2);
    form.SelectAccount(123456789);
    form.Pages()->setCurrentWidget(form.FuelingsGrid());
    EXPECT_EQ(form.FuelingsGrid()->rowCount(), 1);
    EXPECT_EQ(form.FuelingsGrid()->item(0, 3)->text(), "100.00");
    // Leaving the page empties the grid, so it does not keep old rows; going back to the page
    // fills it again.
    form.Pages()->setCurrentIndex(0);
    EXPECT_EQ(form.FuelingsGrid()->rowCount(), 0) << "filled only while shown";
    auto balance = form.SummaryBalanceReport();
    ASSERT_TRUE(balance);
    // FindText returns an empty result when the text is not on the report, so a non-empty one
    // proves that the client is listed.
    EXPECT_FALSE(balance->FindText("Бета", false).empty());
    auto protocol = form.ClientProtocolReport(false);
    ASSERT_TRUE(protocol);
    EXPECT_FALSE(protocol->FindText("Счет  123456789", false).empty());
    EXPECT_TRUE(form.FuelSummaryReport());
}

TEST_F(AccountsFormTest, ADiscountPostedOnItsPageRecalculatesTheFuelings)
{
    std::vector<std::string> errors;
    TAccountsUi ui;
    ui.error = [&](const std::string& e) { errors.push_back(e); };
    ui.confirm = [](const std::string&) { return true; };
    connection->Exec("INSERT INTO products (ProductCode, ProductName) VALUES (92, 'АИ-92')");
    // 1.5 litres at 50 cost 75. Price and amount are stored with the row, so the cost can be
    // worked out again whenever a discount changes.
    connection->Exec("INSERT INTO AllAccTrans (TransTime, ClientCode, AccountNumber, ProductCode, ProductPrice, Amount, "
                     "Cost) VALUES ('2026-03-05 10:00:00.000', 1, 5, 92, 50, 1.5, 75)");
    TauMainForm form(*connection, nullptr, ui);
    form.SelectClient(1);
    TClientDiscountRec rec = MarchDiscount();
    // The last argument says whether a product was chosen. It is false here, and the post is
    // refused although the record already holds product 92.
    EXPECT_FALSE(form.PostDiscount(true, {}, rec, false));
    EXPECT_EQ(errors, std::vector<std::string>{"Не выбран нефтепродукт"});
    ASSERT_TRUE(form.PostDiscount(true, {}, rec, true));
    EXPECT_EQ(form.DiscountsGrid()->rowCount(), 1);
    EXPECT_EQ(form.DiscountsGrid()->item(0, 0)->text(), "АИ-92");
    EXPECT_EQ(form.DiscountsGrid()->item(0, 1)->text(), "Процентная");
    // Ten percent off: 75 - 7.5 = 67.5. The value is read from the table and not from the form, so
    // it proves that the fueling itself was rewritten.
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(connection->Query("SELECT Cost FROM AllAccTrans").Rows[0][0]), 67.5);
    // With the discount gone the cost is back at 50 × 1.5 = 75; a reversal that missed the row
    // would leave 67.5.
    ASSERT_TRUE(form.DeleteDiscount(0));
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(connection->Query("SELECT Cost FROM AllAccTrans").Rows[0][0]), 75);
    const rtl::TDateTime now = rtl::Now();
    form.SetPeriod({rtl::TDateTime(now.Value() - 1), rtl::TDateTime(now.Value() + 1)});
    EXPECT_FALSE(form.AddPayment("", "п/п 1"));
    EXPECT_EQ(errors.back(), "Не введена сумма оплаты");
    // The sum is typed with a decimal comma and must reach the balance as 100.5.
    ASSERT_TRUE(form.AddPayment("100,50", "п/п 2"));
    EXPECT_EQ(form.Payments()->rowCount(), 1);
    auto balance = [&] {
        return rtl::VarToDouble(connection->Query("SELECT CurrentBalance FROM clients WHERE ClientCode = 1").Rows[0][0]);
    };
    EXPECT_DOUBLE_EQ(balance(), 100.5);
    // Deleting the payment takes its sum off again: 100.5 - 100.5 = 0.
    ASSERT_TRUE(form.DeletePayment(0));
    EXPECT_DOUBLE_EQ(balance(), 0);
    // The record names product 92 but was built here and not read from the book, so the dialog
    // treats it as new and waits for the operator to choose. A stored discount opens with its
    // product, as the next test shows.
    TDiscountDialog dialog(*connection, rec);
    EXPECT_TRUE(dialog.ProductChosen() == false) << "a new dialog starts without a product";
}

// Records what the form announces: the masks in the order they came and the number of full
// reloads, so a test can compare both the content and the order of the notices.
struct FormReloads final : IAccountsReload {
    std::vector<std::int32_t> masks;
    int full = 0;
    void ReloadTables(std::int32_t mask) override { masks.push_back(mask); }
    void FullReload() override { ++full; }
};

TEST_F(AccountsFormTest, TheClientPanelPaymentsAndDiscountsAreEditedInPlace)
{
    std::vector<std::string> errors;
    std::vector<std::string> asked;
    bool agree = true;
    TAccountsUi ui;
    ui.error = [&](const std::string& e) { errors.push_back(e); };
    // The comma operator first records the question and then yields agree. As agree is captured by
    // reference, the test can switch from consent to refusal later on.
    ui.confirm = [&](const std::string& q) { return asked.push_back(q), agree; };
    ui.info = [](const std::string&) {};
    FormReloads reloads;
    auto balanceOf = [&](int client) {
        return rtl::VarToDouble(
            connection->Query("SELECT coalesce(CurrentBalance, 0) FROM clients WHERE ClientCode = ?", {rtl::Variant(client)})
                .Rows[0][0]);
    };
    {
        TauMainForm form(*connection, &reloads, ui);
        form.SelectClient(1);
        EXPECT_TRUE(form.SaveClientButton()->isHidden()) << "nothing typed yet";
        // setText clears the loaded figure without counting as an edit. The typing that follows
        // does count, and brings up the save and cancel buttons.
        form.BalanceEdit()->setText("");
        QTest::keyClicks(form.BalanceEdit(), "-250,50");
        QTest::keyClicks(form.CreditDepthEdit(), "1000");
        EXPECT_FALSE(form.SaveClientButton()->isHidden());
        form.SaveClientButton()->click();
        EXPECT_TRUE(form.SaveClientButton()->isHidden()) << "posting hides the buttons";
        EXPECT_DOUBLE_EQ(balanceOf(1), -250.5);
        EXPECT_EQ(reloads.masks.back(), 64) << "the change is announced";

        // The "x" is appended to the figure already in the field, so the text is no longer a
        // number. The post is refused and the buttons stay, leaving the operator to correct it or
        // cancel.
        QTest::keyClicks(form.CreditDepthEdit(), "x");
        form.SaveClientButton()->click();
        EXPECT_EQ(errors, std::vector<std::string>{"Неправильное число"});
        EXPECT_FALSE(form.SaveClientButton()->isHidden()) << "left in editing";
        form.CancelClientButton()->click();
        EXPECT_EQ(form.CreditDepthEdit()->text(), "1000,00");
        QTest::keyClicks(form.BalanceEdit(), "0");  // -250.500: the same figure, typed
        form.SelectClient(2);
        EXPECT_EQ(form.BalanceEdit()->text(), "") << "the next client's figures: none stored";

        // Payments: a sum edited in the grid moves the balance by the difference.
        const rtl::TDateTime now = rtl::Now();
        form.SetPeriod({rtl::TDateTime(now.Value() - 1), rtl::TDateTime(now.Value() + 1)});
        ASSERT_TRUE(form.AddPayment("100", "п/п 1"));
        EXPECT_DOUBLE_EQ(balanceOf(2), 100);
        // Setting the item's text counts as an edit of the cell. The payment goes from 100 to 80,
        // so the balance moves by -20 and not by another 80, and the cell is rewritten as 80,00.
        form.Payments()->item(0, 1)->setText("80");
        EXPECT_DOUBLE_EQ(balanceOf(2), 80);
        EXPECT_EQ(form.Payments()->item(0, 1)->text(), "80,00");
        form.Payments()->item(0, 1)->setText("");
        EXPECT_EQ(errors.back(), "Не введена сумма оплаты");
        // After the refusal the cursor is back in the sum column, where the operator has to go on.
        EXPECT_EQ(form.Payments()->currentColumn(), 1);
        EXPECT_DOUBLE_EQ(balanceOf(2), 80) << "a refused edit writes nothing";
        // There is no 31 February, so the time is refused instead of rolling over into March.
        form.Payments()->item(0, 0)->setText("31.02.2026 10:00");
        EXPECT_EQ(errors.back(), "Неправильное время оплаты");

        // An existing discount row edited: the row's fuelings are recalculated.
        connection->Exec("INSERT INTO products (ProductCode, ProductName) VALUES (92, 'АИ-92')");
        connection->Exec("INSERT INTO AllAccTrans (TransTime, ClientCode, AccountNumber, ProductCode, ProductPrice, "
                         "Amount, Cost) VALUES ('2026-03-05 10:00:00.000', 1, 5, 92, 50, 2, 100)");
        form.SelectClient(1);
        TClientDiscountRec rec = MarchDiscount();
        ASSERT_TRUE(form.PostDiscount(true, {}, rec, true));
        // 2 litres at 50 cost 100, and ten percent off leaves 90.
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(connection->Query("SELECT Cost FROM AllAccTrans").Rows[0][0]), 90);
        TDiscountDialog dialog(*connection, form.Book().Discounts(1).at(0));
        EXPECT_TRUE(dialog.ProductChosen()) << "a stored row opens with its product";
        rec.Discount = 20;
        ASSERT_TRUE(form.EditDiscount(0, rec, true));
        EXPECT_EQ(form.DiscountsGrid()->rowCount(), 1) << "edited, not added";
        EXPECT_EQ(form.DiscountsGrid()->item(0, 2)->text(), "20");
        // The 20 percent is taken from the full 100 and not from the already discounted 90, so the
        // cost is 80 and not 72. Edits must not pile up on earlier results.
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(connection->Query("SELECT Cost FROM AllAccTrans").Rows[0][0]), 80);

        // A full reload is announced only after the operator has agreed; a refusal leaves the
        // count as it was.
        const int fullBefore = reloads.full;
        agree = false;
        form.RecalcBalances();
        EXPECT_EQ(reloads.full, fullBefore) << "declined";
        agree = true;
        form.RecalcBalances();
        EXPECT_EQ(asked.back(), "Пересчитать текущие балансы клиентов?");
        EXPECT_EQ(reloads.full, fullBefore + 1);

        QTest::keyClicks(form.CreditDepthEdit(), "5");
        // Earlier notices are dropped so that the list holds just what closing causes. The order
        // matters: the typed figure is posted first, 64, and the notice of the close, 80, comes
        // after it.
        reloads.masks.clear();
        form.reject();
        EXPECT_EQ(reloads.masks, (std::vector<std::int32_t>{64, 80})) << "pending figures posted, then the close";
    }
}

TEST_F(AccountsFormTest, AnAccountIsEditedOnItsPanelAndCreditedWhileTheShiftIsOpen)
{
    std::vector<std::string> errors;
    TAccountsUi ui;
    ui.error = [&](const std::string& e) { errors.push_back(e); };
    ui.confirm = [](const std::string&) { return true; };
    connection->Exec("INSERT INTO products (ProductCode, ProductName) VALUES (92, 'АИ-92'), (95, 'АИ-95')");
    FormReloads reloads;
    TauMainForm form(*connection, &reloads, ui);
    // Reads a column of account 5 straight from the table, so the checks see what was written and
    // not what the panel shows.
    auto stored = [&](const char* column) {
        return connection->Query(std::string("SELECT ") + column + " FROM accounts WHERE AccountNumber = 5").Rows[0][0];
    };
    // The type is looked up by its stored value and not by its position, so the order of entries
    // in the box does not matter.
    auto chooseType = [&](int type) {
        form.AccountTypeBox()->setCurrentIndex(form.AccountTypeBox()->findData(type));
    };
    form.SelectClient(1);
    ASSERT_EQ(form.CurrentAccount(), 5);
    EXPECT_EQ(form.AccountNameEdit()->text(), "Иванов");
    EXPECT_TRUE(form.SaveAccountButton()->isHidden()) << "nothing edited yet";
    EXPECT_TRUE(form.ProductPanel()->isHidden()) << "type 6: money without a limit";
    EXPECT_TRUE(form.LimitPanel()->isHidden());
    EXPECT_FALSE(form.ChangeRestButton()->isHidden());
    EXPECT_TRUE(form.CreditButton()->isHidden());

    // Type 5 needs a product before a limit; the refused post stays in editing.
    chooseType(5);
    EXPECT_FALSE(form.SaveAccountButton()->isHidden());
    EXPECT_FALSE(form.ProductPanel()->isHidden());
    EXPECT_FALSE(form.LimitPanel()->isHidden());
    EXPECT_FALSE(form.LimitEdit()->isHidden());
    // The two refusals come one at a time: the first post stops at the missing product, the
    // second, with 92 chosen, at the missing limit.
    form.SaveAccountButton()->click();
    form.ProductBox()->setCurrentIndex(form.ProductBox()->findData(92));
    form.SaveAccountButton()->click();
    EXPECT_EQ(errors, (std::vector<std::string>{"Не выбран нефтепродукт", "Не введен лимит"}));
    EXPECT_FALSE(form.SaveAccountButton()->isHidden()) << "left in editing";
    EXPECT_EQ(rtl::VarToInt(stored("AccountType")), 6) << "nothing written";
    QTest::keyClicks(form.LimitEdit(), "300");
    form.AccountNameEdit()->clear();
    TypeText(form.AccountNameEdit(), "Иванов И.И.");
    TypeText(form.CarNumberEdit(), "А123ВС");
    // The list is emptied just before the post, so the comparison below shows that one post
    // announces exactly one change.
    reloads.masks.clear();
    form.SaveAccountButton()->click();
    EXPECT_TRUE(form.SaveAccountButton()->isHidden()) << "posted";
    EXPECT_EQ(rtl::VarToInt(stored("AccountType")), 5);
    EXPECT_EQ(rtl::VarToInt(stored("ProductCode")), 92);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(stored("MonthlyLimit")), 300);
    EXPECT_EQ(rtl::VarToStr(stored("AccountName")), "Иванов И.И.");
    EXPECT_EQ(rtl::VarToStr(stored("CarNumber")), "А123ВС");
    EXPECT_EQ(reloads.masks, std::vector<std::int32_t>{64}) << "the change is announced";
    EXPECT_EQ(form.CurrentAccount(), 5);
    EXPECT_EQ(form.Accounts()->item(form.Accounts()->currentRow(), 2)->text(), "Иванов И.И.");
    EXPECT_TRUE(form.ChangeRestButton()->isHidden() == false);

    // Cancel puts the stored fields back.
    TypeText(form.AccountNameEdit(), " лишнее");
    form.CancelAccountButton()->click();
    EXPECT_EQ(form.AccountNameEdit()->text(), "Иванов И.И.");
    EXPECT_TRUE(form.SaveAccountButton()->isHidden());

    // A bad limit keeps the edit and focuses the field.
    QTest::keyClicks(form.LimitEdit(), "x");
    form.SaveAccountButton()->click();
    EXPECT_EQ(errors.back(), "Неправильное число");
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(stored("MonthlyLimit")), 300);
    form.CancelAccountButton()->click();

    // A credited type: the credit button shows only while the shift is open.
    bool shiftOpen = false;
    std::vector<std::int32_t> credited;
    Currency answer = Currency::FromInt(50);
    TAccountsStation side;
    // shiftOpen is captured by reference, so the test opens and closes the shift by setting the
    // variable. The form does not see this by itself; it asks again when the relay event is
    // triggered.
    side.shiftOpen = [&] { return shiftOpen; };
    // The hook writes the credit to the table itself: 100 + 50 = 150. The form has to read the
    // accounts again afterwards, or it would go on showing 100.
    side.credit = [&](std::int32_t number) {
        credited.push_back(number);
        connection->Exec("UPDATE accounts SET Credit = Credit + ? WHERE AccountNumber = ?",
                         {rtl::Variant(answer.ToDouble()), rtl::Variant(number)});
        return answer;
    };
    form.SetStation(side);
    chooseType(0);
    form.SaveAccountButton()->click();
    EXPECT_EQ(rtl::VarToInt(stored("AccountType")), 0);
    EXPECT_FALSE(form.LimitPanel()->isHidden()) << "credited types show the limit panel";
    EXPECT_TRUE(form.LimitEdit()->isHidden()) << "but no limit field";
    EXPECT_TRUE(form.ProductPanel()->isHidden());
    EXPECT_TRUE(form.CreditButton()->isHidden()) << "the shift is closed";
    // The hub is not handed to the form, yet triggering its event must reach the form once the
    // window is shown.
    TEvts hub;
    form.show();
    shiftOpen = true;
    hub.RelayStateChanged.TriggerChange(nullptr);
    EXPECT_FALSE(form.CreditButton()->isHidden()) << "the shift opened";
    form.CreditButton()->click();
    EXPECT_EQ(credited, std::vector<std::int32_t>{5});
    EXPECT_EQ(form.CurrentAccount(), 5);
    EXPECT_EQ(form.Accounts()->item(form.Accounts()->currentRow(), 4)->text().toStdString().find("150"), 0u)
        << "the accounts are read again after a credit";
    shiftOpen = false;
    hub.RelayStateChanged.TriggerChange(nullptr);
    EXPECT_TRUE(form.CreditButton()->isHidden()) << "hidden again when the shift closes";
    form.hide();

    // An edit left by choosing another client is posted, not lost.
    QTest::keyClicks(form.CarNumberEdit(), "7");
    // The "7" was typed into a hidden window and not saved. Selecting another client posts it to
    // account 5 first, so the stored number ends in 7.
    form.SelectClient(2);
    EXPECT_EQ(rtl::VarToStr(stored("CarNumber")), "А123ВС7");
}

TEST_F(AccountsFormTest, ScannedCodesFindTheAccountWhileTheWindowShows)
{
    std::vector<std::string> errors;
    TAccountsUi ui;
    ui.error = [&](const std::string& e) { errors.push_back(e); };
    // The holder stands in for the scanner: setting its value acts as a scan. The form is given
    // its address, so it is declared first and outlives the form.
    core::TVariantHolder reader;
    TAccountsStation side;
    side.barcodes = &reader;
    TauMainForm form(*connection, nullptr, ui);
    form.SetStation(side);
    form.SelectClient(1);
    reader.SetValue(rtl::Variant(std::string("9912345678916")));
    EXPECT_EQ(form.CurrentClient(), 1) << "a hidden window does not listen";
    form.show();
    // The same code as before, but now the window is shown, so the selection moves to client 2 and
    // its account.
    reader.SetValue(rtl::Variant(std::string("9912345678916")));
    EXPECT_EQ(form.CurrentClient(), 2);
    EXPECT_EQ(form.CurrentAccount(), 123456789);
    // The leading "~" marks a name search. It also brings the selection back from client 2 to the
    // owner of account 5.
    reader.SetValue(rtl::Variant(std::string("~Иванов")));
    EXPECT_EQ(form.CurrentAccount(), 5) << "a name goes the same way";
    reader.SetValue(rtl::Variant(std::string("4600000000000")));
    // One entry in the list proves two things: the unknown code was reported, and the scan sent to
    // the hidden window caused no error.
    EXPECT_EQ(errors, std::vector<std::string>{"Счет не найден"});
    form.hide();
    // Client 2 is selected so that a search still running after hide() would be noticed: the name
    // would lead back to client 1.
    form.SelectClient(2);
    reader.SetValue(rtl::Variant(std::string("~Иванов")));
    EXPECT_EQ(form.CurrentClient(), 2);
}

TEST_F(AccountsFormTest, TheUnassignedFuelingsReportIsTheGridOnThePageModel)
{
    connection->Exec("INSERT INTO products (ProductCode, ProductName) VALUES (92, 'АИ-92')");
    // Client 0 and account 0 make this an unassigned fueling; its date lies inside the period
    // given to the form below.
    connection->Exec("INSERT INTO AllAccTrans (TransTime, ClientCode, AccountNumber, ProductCode, ProductPrice, Amount, "
                     "Cost, PumpNo) VALUES ('2026-03-05 10:00:00.000', 0, 0, 92, 50, 2, 100, 3)");
    TAccountReports reports(*connection);
    TUnassignedFuelingsForm form(reports, {rtl::EncodeDate(2026, 3, 1), rtl::EncodeDate(2026, 3, 31)});
    // The recording output has to be in place before the button is clicked, because the click
    // shows the report straight away.
    report::testing::TRecordingOutputScope out;
    form.ReportButton()->click();
    ASSERT_EQ(out.output->shown.size(), 1u);
    const auto& page = out.output->shown[0].pages.at(0);
    EXPECT_EQ(page.at(0), "Заправки по новому счету за с 01.03.2026 по 31.03.2026");
    // The page is a flat list of texts: the title at index 0, seven cells before the data, then
    // the seven cells of the row at 8 to 14. In that row 2 litres at 50,00 make 100,00.
    EXPECT_EQ(std::vector<std::string>(page.begin() + 8, page.begin() + 15),
              (std::vector<std::string>{"05.03.2026 10:00", "50,00", "2.00", "100,00", "3", "АИ-92", "0.00"}));
}

TEST_F(AccountsFormTest, TheDebtorsListSaysWhenThereAreNone)
{
    TAccountReports reports(*connection);
    TauDebtorsForm none(reports);
    // With no fuelings stored nobody owes anything, and Load says so by returning false.
    EXPECT_FALSE(none.Load());
    // A fueling of 300 without any payment makes client 1 a debtor, so the same query now finds a
    // row.
    connection->Exec("INSERT INTO AllAccTrans (TransTime, ClientCode, AccountNumber, Cost) VALUES "
                     "('2026-03-01 10:00:00.000', 1, 5, 300)");
    TauDebtorsForm form(reports);
    ASSERT_TRUE(form.Load());
    EXPECT_EQ(form.Grid()->item(0, 0)->text(), "Альфа");
    EXPECT_EQ(form.Grid()->item(0, 1)->text(), "Нет");
    // The argument is the row of the grid and not the client code. The client was not on the
    // stop-list, so the cell changes from no to yes.
    form.MarkStopList(0);
    EXPECT_EQ(form.Grid()->item(0, 1)->text(), "Да");
}

}  // namespace
}  // namespace station::ui
