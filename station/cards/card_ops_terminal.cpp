// The card-operations terminal's state machine (see card_ops_terminal.h).
#include "station/cards/card_ops_terminal.h"

#include <cmath>
#include <sstream>

#include "data/events/event_values.h"
#include "devices/terminals/card_driver_manager.h"
#include "devices/terminals/shared/payment.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/cards/card_reader_manager.h"

namespace station {

namespace {

namespace t = terminals;
using rtl::Currency;

constexpr const char* kNotReady = "Терминал не проинициализирован";

std::string Money(Currency c) { return data::CurrStr(true, c); }


}  // namespace

TCardOpsTerminal::TCardOpsTerminal(TCardReaderManager& manager, ICardOpsScreens& screens, ICardOpsStation& station,
                                   db::IDeskConnection& prices, TCardOpsSettings settings)
    : manager_(manager), screens_(screens), station_(station), prices_(prices), settings_(std::move(settings))
{
}

// Repeats the search until the terminal reports ready, handling messages between the tries so that
// the program keeps responding. It opens no screen itself: it sets wanted_ and the next Poll shows
// the menu.
void TCardOpsTerminal::Start()
{
    while (true) {
        std::int32_t id = -1;
        if (!manager_.FindNirtCardTerm(id))
            station_.FatalHalt("Неправильная конфигурация: не найден терминал Нирт или произошла ошибка инициализации");
        termId_ = id;
        if (manager_.IsTermReady(termId_)) break;
        station_.ProcessMessages();
    }
    const t::TCardTermDescriptor* d =
        t::CardDriverManager() ? t::CardDriverManager()->FindTerminal(termId_) : nullptr;
    // Without a driver manager or descriptor the flags are 0, which ends in the same halt as a
    // terminal without fuel cards.
    const std::int32_t flags = d ? d->flags : 0;
    if (!(flags & t::kTermFuelCard)) station_.FatalHalt("Не настроена поддержка топливных карт");
    // This id goes with the fuel card debits, refunds and the receipt copy check; loyalty
    // operations use kLnrPaymentId instead.
    paymentId_ = (d ? d->fuelPaymentID : 0) + t::kTermPaymentBase;
    termLoyalty_ = (flags & t::kTermFuelLnrCard) != 0;
    wanted_ = kOpsMenu;
}

// wanted_ is the state asked for and run_ the one last started. A step runs once, when the two
// differ, and moves on by setting wanted_. After a card operation is started they stay equal, so
// Poll does nothing until HandleTranResult asks for another state.
void TCardOpsTerminal::Poll()
{
    if (wanted_ == run_) return;
    // Set before the step runs, so a Poll that arrives while a screen of this step is open finds
    // nothing to do and does not start it again.
    run_ = wanted_;
    switch (run_) {
    case kOpsIdle: return;
    case kOpsMenu: MainMenuLoop(); return;
    case kOpsProduct: ChooseProduct(); return;
    case kOpsQuantity: AskQuantity(); return;
    case kOpsDebit: Debit(); return;
    case kOpsCardInfo: QueryCardInfo(); return;
    case kOpsCancelQuery: QueryCardNumber(); return;
    case kOpsCancelRefund: RefundLast(); return;
    default: {
        const int state = run_;
        // The menu is requested before the exception leaves, so the next Poll recovers instead of
        // meeting the same unknown state.
        wanted_ = kOpsMenu;
        throw rtl::Exception("Unhandled app state: " + std::to_string(state));
    }
    }
}

bool TCardOpsTerminal::CheckTerminal()
{
    if (manager_.IsTermReady(termId_)) return true;
    screens_.ShowError(kNotReady, "Ошибка");
    return false;
}

// Items handled on the spot continue the loop, while those that need further steps set wanted_ and
// return to Poll. The items are built anew on each pass, because opening or closing the shift
// changes them.
void TCardOpsTerminal::MainMenuLoop()
{
    // Checked before the counter rises and outside the try block, so a refused nested call leaves
    // the depth, run_ and wanted_ as they were.
    if (menuDepth_ > 0) throw rtl::Exception("Menu too nested");
    ++menuDepth_;
    // Lowers the depth on every way out, exceptions included; a depth left at 1 would block the
    // menu from then on.
    struct TDepth {
        int& depth;
        ~TDepth() { --depth; }
    } depth{menuDepth_};
    try {
        while (true) {
            const auto items =
                MainMenuItems(station_.ShiftOpen(), termLoyalty_, station_.OfficeLinkOffersExchange());
            const int index = screens_.ShowTermMenu("Нирт Терминал", items, true, "Выход");
            // An index outside the items, as for the back button, is treated as code 1, the exit.
            const int code = index < 0 || index >= static_cast<int>(items.size()) ? 1 : items[index].code;
            switch (code) {
            case 1:
                // After a confirmed exit wanted_ still equals run_, so Poll does not bring the
                // menu back.
                if (ExitDialog()) return;
                continue;
            case 2:
            case 3:
                if (!CheckTerminal()) continue;
                // Remembered for the whole sale: Debit chooses the card system by it and
                // HandleTranResult decides by it whether to show the result window.
                loyalty_ = code == 3;
                wanted_ = kOpsProduct;
                return;
            case 4:
            case 5:
                if (!CheckTerminal()) continue;
                wanted_ = kOpsCancelQuery;
                return;
            case 7: SetPrices(); continue;
            case 8:
                if (!CheckTerminal()) continue;
                wanted_ = kOpsCardInfo;
                return;
            case 9: station_.ShowCurrentShiftEvents(); continue;
            case 10:
                if (screens_.Confirm("Вы действительно хотите закрыть смену? После закрытия смены нельзя будет "
                                     "отменить оплаты, сделанные во время этой смены",
                                     "Подтвердите")) {
                    screens_.SetInfoLabel("Закрытие смены...");
                    station_.CloseShift();
                    screens_.SetInfoLabel("");
                }
                continue;
            case 11:
                screens_.SetInfoLabel("Открытие смены...");
                station_.OpenShift();
                screens_.SetInfoLabel("");
                continue;
            case 15: station_.RequestOfficeExchange(); continue;
            case 16:
                screens_.SetInfoLabel("Печать промежуточного отчета...");
                station_.ShowRelayReport();
                screens_.SetInfoLabel("");
                continue;
            case 17: wanted_ = kOpsIdle; return;
            default: screens_.ShowInfo("not implemented yet", "Информация"); continue;
            }
        }
    } catch (...) {
        // Making the two states differ lets the next Poll open the menu again after the error has
        // been reported by the caller.
        run_ = kOpsIdle;
        wanted_ = kOpsMenu;
        throw;
    }
}

// Returns true when the menu should close, and false when the user backed out and the menu is to
// be shown again. Outside shell mode it closes the main window without asking here.
bool TCardOpsTerminal::ExitDialog()
{
    if (!station_.RunsAsShell()) {
        station_.CloseMainWindow();
        return true;
    }
    // These four arrays run in parallel and are indexed by the menu choice, so their entries must
    // keep the same order; a new entry also needs the range check below widened.
    static const char* const items[] = {"Выключить\r\nтерминал", "Перезагрузить\r\nтерминал", "Завершить\r\nсеанс"};
    static const char* const questions[] = {"Выключить терминал", "Перезагрузить терминал", "Завершить сеанс"};
    static const char* const logged[] = {"Выключение", "Перезагрузка", "Завершение сеанса"};
    static const TCardOpsSessionEnd ends[] = {TCardOpsSessionEnd::PowerOff, TCardOpsSessionEnd::Reboot,
                                              TCardOpsSessionEnd::LogOff};
    std::vector<TTermMenuItem> menu;
    for (const char* item : items) menu.push_back({item, 0, 0});
    const int choice = screens_.ShowTermMenu("Выход", menu, true, "Отмена");
    if (choice < 0 || choice > 2) return false;
    if (!screens_.Confirm(std::string(questions[choice]) + "?", "Подтвердите")) return false;
    station_.Log("APP", std::string(logged[choice]) + "...");
    station_.EndSession(ends[choice]);
    return true;
}

// The same list of products fills the menu and is indexed afterwards, so the choice cannot shift
// if the station's list changes while the menu is open. The chosen product is kept in product_ for
// the quantity and debit steps.
void TCardOpsTerminal::ChooseProduct()
{
    const auto products = station_.Products();
    std::vector<TTermMenuItem> items;
    for (const auto& p : products) items.push_back({p.name + "\r\n" + Money(p.price), 0, 0});
    const int index = screens_.ShowTermMenu("Выбор НП для оплаты", items, true, "Отмена");
    if (index < 0 || index >= static_cast<int>(products.size())) {
        wanted_ = kOpsMenu;
        return;
    }
    product_ = products[index];
    wanted_ = kOpsQuantity;
}

// Cancelling goes back one step, to the product choice, not to the menu. A product with price 0 is
// asked for in litres only, as the keypad then offers no switch to money.
void TCardOpsTerminal::AskQuantity()
{
    TTermValue value;
    std::string text = product_.name;
    if (product_.price.Raw() != 0) text += "\r\n" + Money(product_.price);
    if (!screens_.AskTermValue(TKeypadMode::Litres, text, value, product_.price)) {
        wanted_ = kOpsProduct;
        return;
    }
    litres_ = value.litres;
    byMoney_ = value.byMoney;
    // Clears the sum of an earlier sale, so that money_ is set only when this sale is by money.
    money_ = Currency();
    if (byMoney_) {
        std::string m = value.moneyText;
        for (char& c : m)
            if (c == ',') c = '.';
        // The sum is taken from the typed text, not from the litres, which were rounded to two
        // decimals. "1000,50" becomes raw 10005000; rounding guards against a product just below
        // the whole number.
        money_ = Currency::FromRaw(std::llround(std::strtod(m.c_str(), nullptr) * 10000.0));
    }
    wanted_ = kOpsDebit;
}

// Works only from the stored product, amount and loyalty flag, so it can run again for the same
// sale after a wrong PIN. The outcome arrives later in HandleTranResult, matched by tranId_.
void TCardOpsTerminal::Debit()
{
    t::InitCardTranParams(op_);
    op_.CheckLines.clear();
    // A payment list with a single item works out the price, quantity and amount due, whichever of
    // sum or litres was entered. The values sent to the card are read back from that item.
    auto list = t::NewPaymentList();
    auto item = list->AddItem(0, nullptr, product_.price, 10);
    item->SetItemCode(rtl::Variant(product_.code));
    item->SetItemName(product_.name);
    item->SetItemType(3);
    if (byMoney_)
        item->SetAmount(money_);
    else
        item->SetQuantity(data::l2ml(litres_));
    salePrice_ = item->Price();
    saleAmount_ = item->AmountDue();
    op_.ProductCode = product_.code;
    op_.Quantity = static_cast<std::int32_t>(item->Quantity());
    op_.Price = salePrice_.ToDouble();
    op_.Sum = saleAmount_.ToDouble();
    op_.CashCardValue = saleAmount_.ToDouble();
    op_.IsNonCashSale = loyalty_;  // the cash flag is "not loyalty"
    op_.TermID = termId_;
    op_.OrderValue = 1;
    op_.InputPaymentList = list;
    // The driver call takes the amount in hundredths: 1000.50 becomes 100050. Rounding, not
    // cutting, keeps a binary fraction from losing one unit.
    const std::int32_t amount = static_cast<std::int32_t>(std::llround(saleAmount_.ToDouble() * 100.0));
    if (loyalty_) {
        op_.PaymentType = t::kLnrPaymentId;
        op_.LnrCardTypeID = manager_.GetFuelLnrCardType(termId_);
        op_.PaymentSubType = 2;
        tranId_ = manager_.DebitFuelLnr(byMoney_, termId_, op_, amount, 10);
    } else {
        op_.PaymentType = paymentId_;
        tranId_ = manager_.DebitFuel(byMoney_, termId_, op_, amount, 10, paymentId_);
    }
}

void TCardOpsTerminal::QueryCardInfo()
{
    // A card operation: its result opens the card information window.
    tranId_ = manager_.QueryCardInfoForSale(termId_);
}

// First half of a cancellation. When the result arrives, HandleTranResult moves on to RefundLast,
// which reads the card number from op_, so op_ must not be reset in between.
void TCardOpsTerminal::QueryCardNumber()
{
    t::InitCardTranParams(op_);
    op_.TermID = termId_;
    tranId_ = manager_.QueryCardNumber(op_);
}

void TCardOpsTerminal::RefundLast()
{
    // Copied first, because op_ is initialised again below and the card number has to be put back.
    const std::string card = op_.CardNumber;
    std::int32_t reg = -1;
    bool lnr = false;
    std::int32_t state = manager_.GetDebitStateForCard(termId_, 1, reg, card);
    // The second kind is asked only when the first finds nothing. State 0 means no operation for
    // the card and -1 one that is already cancelled; both end at the menu with a message.
    if (state == 0) {
        state = manager_.GetDebitStateForCard(termId_, 2, reg, card);
        lnr = state != 0;
    }
    if (state == 0) {
        screens_.ShowError("Для предъявленной карты не найдено операций", "Ошибка");
        wanted_ = kOpsMenu;
        return;
    }
    if (state == -1) {
        screens_.ShowError("Для предъявленной карты отмена последней операции уже выполнена", "Ошибка");
        wanted_ = kOpsMenu;
        return;
    }
    const TDebitAndRefundData* debit = manager_.Debits().Find(reg);
    t::InitCardTranParams(op_);
    op_.TermID = termId_;
    op_.CardNumber = card;
    op_.TranID = reg;
    // Without a stored debit the product, price, quantity and sum keep their initial values, and
    // the refund goes by the card and the transaction number.
    if (debit) {
        op_.ProductCode = debit->ProductCode;
        op_.Price = debit->GrantedValue.ToDouble();
        op_.Quantity = debit->Quantity;
        op_.Sum = debit->Sum.ToDouble();
    }
    // The refund has to go through the same card system in which the debit was found.
    if (lnr) {
        op_.PaymentType = t::kLnrPaymentId;
        op_.LnrCardTypeID = manager_.GetFuelLnrCardType(termId_);
        op_.PaymentSubType = 1;
        tranId_ = manager_.RefundFuelLnrOnTerm(op_);
    } else {
        op_.PaymentType = paymentId_;
        tranId_ = manager_.RefundFuelOnTerm(op_);
    }
}

// Writes prices straight to the database, one product per pass, until the user ends the menu. Each
// pass reads them back, so a new price shows at once.
void TCardOpsTerminal::SetPrices()
{
    // Reloads the station's prices on every way out, also when a database call raises an exception
    // after some prices were already changed.
    struct TReload {
        ICardOpsStation& station;
        ~TReload() { station.LoadProductPrices(); }
    } reload{station_};
    while (true) {
        const auto products = station_.Products();
        std::vector<TTermMenuItem> items;
        for (const auto& p : products) {
            const auto rows = prices_.Query("SELECT Price FROM prodstat WHERE ProductCode = ?", {rtl::Variant(p.code)});
            // A product without a row, or with a null price, is shown with price 0.
            const double price = rows.Rows.empty() || rows.Rows[0][0].IsNull() ? 0.0 : rtl::VarToDouble(rows.Rows[0][0]);
            items.push_back({p.name + "\r\n" + Money(Currency::FromDouble(price)), 0, 0});
        }
        const int index = screens_.ShowTermMenu("Установка цен", items, true, "Закончить");
        if (index < 0 || index >= static_cast<int>(products.size())) return;
        TTermValue value;
        // Cancelling the entry returns to the product list and leaves the price alone.
        if (!screens_.AskTermValue(TKeypadMode::Price, products[index].name, value, Currency())) continue;
        std::string text = value.text;
        for (char& c : text)
            if (c == ',') c = '.';
        const double price = std::strtod(text.c_str(), nullptr);
        prices_.Exec("UPDATE prodstat SET Price = ? WHERE ProductCode = ?",
                     {rtl::Variant(price), rtl::Variant(products[index].code)});
    }
}

// Chooses the step that follows a finished card operation. It only sets wanted_; the step itself
// runs at the next Poll.
void TCardOpsTerminal::HandleTranResult(const TCardTranResultEvent& e)
{
    // Results of other transactions, such as an earlier one, must not move this state machine.
    if (e.TranID != tranId_) return;
    const bool ok = e.ResultCode == 0;
    if (!ok && !e.ErrorText.empty()) screens_.ShowError(e.ErrorText, "Ошибка");
    // Handled before the switch, whose default branch would send a successful card query back to
    // the menu instead of on to the refund.
    if (e.Kind == t::kTranQueryCardNumber) {
        wanted_ = ok ? kOpsCancelRefund : kOpsMenu;
        return;
    }
    switch (run_) {
    case kOpsDebit:
        if (ok) {
            if (loyalty_) {
                // op_.Sum is what is payable after the operation, while saleAmount_ still holds
                // the amount before it; the result window shows the difference as a discount.
                // Negative point counts are passed as 0.
                const Currency payable = data::RoundCurr(Currency::FromDouble(op_.Sum));
                screens_.ShowDebitResult(DebitResultMarkup(op_, saleAmount_, payable, std::max(0, op_.ResultValue1),
                                                           std::max(0, op_.ResultValue2)));
            }
            PrintTranReceipt();
            wanted_ = kOpsMenu;
        } else if (e.ResultCode == -2) {
            // A wrong PIN: the same sale is queued again without asking anew.
            run_ = kOpsIdle;
            wanted_ = kOpsDebit;
        } else {
            wanted_ = kOpsProduct;
        }
        return;
    case kOpsCancelRefund:
        if (ok) PrintTranReceipt();
        wanted_ = kOpsMenu;
        return;
    case kOpsCardInfo:
        // On success the state is left alone, so the menu does not open over the card information.
        if (!ok) wanted_ = kOpsMenu;
        return;
    default: wanted_ = kOpsMenu; return;
    }
}

// On cancel the result is false and pin keeps its former content.
bool TCardOpsTerminal::AskTermPin(const std::string& prompt, std::string& pin)
{
    TTermValue value;
    if (!screens_.AskTermValue(TKeypadMode::Pin, prompt, value, Currency())) return false;
    pin = value.text;
    return true;
}

// Uses the receipt text in op_, so it has to run before the next operation initialises op_.
void TCardOpsTerminal::PrintTranReceipt()
{
    const std::vector<std::string> lines = CheckTextLines(op_.CheckLines);
    AddReceipt("Чек терминала", lines);
    if (manager_.TermNeedsCheckCopy(termId_, op_.PaymentType == t::kLnrPaymentId ? t::kLnrPaymentId : paymentId_)) {
        // The prompt stands between the two prints, so the first receipt can be torn off before
        // the copy comes out.
        if (settings_.useWinPrinter) screens_.ShowInfo("Оторвите чек", "Информация");
        AddReceipt("Копия чека терминала", lines);
    }
}

// The printer setting chooses between a laid-out report and plain lines sent as a non-fiscal
// document.
void TCardOpsTerminal::AddReceipt(const std::string& title, const std::vector<std::string>& lines)
{
    if (settings_.useWinPrinter) {
        auto prepared = PrepareCardOpsReceipt(settings_, termId_, station_.Now(), title, lines);
        station_.PrintReport(*prepared);
    } else {
        station_.PrintNonFiscalDoc(title, lines);
    }
}

// Lines without content are left out: points that are not positive, and the discount when both
// sums agree. With 1000 given, 950 payable and a quantity of 20500, it shows a discount of 50 and
// 20,5 litres, as the quantity is in thousandths of a litre.
std::string TCardOpsTerminal::DebitResultMarkup(const t::TOpData& op, Currency given, Currency payable,
                                                std::int32_t addedPoints, std::int32_t removedPoints)
{
    std::string m = "<font size=48>";
    if (addedPoints > 0)
        m += "Бонусов начислено:  <b><font color=navy>" + std::to_string(addedPoints) + "</font></b><br>";
    if (removedPoints > 0)
        m += "Бонусов списано:  <b><font color=red>" + std::to_string(removedPoints) + "</font></b><br>";
    if (given != payable) m += "Скидка:  <b>" + Money(given - payable) + "</b><br>";
    m += "СУММА к оплате: <b><font size=64 color=green>" + Money(payable) + "</font></b><br>";
    m += "ЛИТРЫ к отпуску: <b><font size=64 color=navy>" + FormatTwoDecimals(op.Quantity / 1000.0, ',') +
         "</font></b> л.";
    if (given > payable && !op.IsNonCashSale)
        m += "<br>Сдача: <b><font size=52 color=green>" + Money(given - payable) + "</font></b>";
    return m + "</font>";
}

}  // namespace station
