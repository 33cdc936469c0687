/*
 * Runs the self-service terminal as a state machine, from the choice of a dispenser through fuel,
 * payment and receipt to a started pump, with the staff's service menu beside it. After Create
 * sets the starting state, changes go through SetState, which checks what a state needs, sets the
 * bill acceptor, tells the window and plays the prompts. The three order starters lead through
 * ConfirmOrder and SelectReceiptType to StartJob, which builds the pump's order from the fields
 * collected on the way. The poll timer and the callbacks for relay, barcode, bonus answers and
 * fuelling move the machine on from outside.
 */
#include "station/terminal/pt_app.h"

#include <algorithm>
#include <cmath>

#include "core/base/money/ucy.h"
#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "data/events/event_values.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/tank.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "station/app/power_events.h"
#include "station/data/app_mode.h"
#include "station/logistics/fuel_delivery.h"
#include "station/terminal/pt_entry.h"
#include "station/terminal/pt_screens.h"

namespace station::terminal {

namespace {

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

TPtApp::TPtApp(TPtAppParts parts) : p_(std::move(parts)) {}

TPtApp::~TPtApp()
{
    // Destruction does not pass through SetState, which otherwise switches this flag off on
    // leaving the menu.
    if (InServiceMenu(state_))
        SetPaymentTerminalServiceMenu(false);
}

bool TPtApp::InServiceMenu(std::uint8_t state)
{
    // The sub-screens count as the service menu too, so moving between them and ptsService does
    // not switch the attended flag off and on.
    return state == ptsService || state == ptsPrices || state == ptsTankSelection || state == ptsDiagnostics;
}

void TPtApp::Create()
{
    state_ = ptsStarting;
    if (!p_.programDir.empty()) {
        const std::string ui = p_.programDir + "/nrptui.ini";
        try {
            // The template is written before nrptui.ini is loaded into PtStrs; written later it
            // would carry the edited strings instead of those the program started with. A failure
            // here is logged and the start goes on.
            PtStrs().SaveToIni(ui + ".default", "Strings");
            TPtVisualStyle::Defaults(p_.smallStyle).SaveToIni(ui + ".default", "Style");
        } catch (const std::exception& e) {
            core::Log("PT", std::string("Шаблон nrptui.ini.default не записан: ") + e.what());
        }
        PtStyle() = TPtVisualStyle::Defaults(p_.smallStyle);
        PtStrs().LoadFromIni(ui, "Strings");
        try {
            PtStyle().LoadFromIni(ui, "Style", p_.smallStyle);
        } catch (const std::exception& e) {
            core::Log("PT", e.what());
            BoxError(e.what());
        }
        PtParams().Load(p_.programDir + "/nrpt.ini");
    }
    // Must be set before BuildPaymentMethods, which offers the receipt as a payment method by this
    // flag.
    receiptAvailable_ = p_.station.advanceCouponExists;
    if (!receiptAvailable_) {
        const std::string code = std::to_string(PtParams().AdvancePaymentCouponCode);
        BoxError("Не найден талон для заправки по чеку. Создайте талон с кодом " + code +
                 " или укажите код существующего талона в файле " + p_.programDir + "/nrpt.ini" +
                 ", параметр AdvancePaymentCouponCode, напр. AdvancePaymentCouponCode=1");
    }
    BuildPaymentMethods();
    const bool zBuffer = p_.ecr && p_.ecr->HasZReportBuffer();
    // The numbers are the codes ExecuteServiceMenuItem switches on, not positions, so an item left
    // out does not shift the others. The last value is the role mask that GetServiceMenuItems
    // tests.
    menu_.clear();
    menu_.push_back({0, "Цены НП", 2});
    if (zBuffer) menu_.push_back({1, "Z-отчеты", 2});
    menu_.push_back({2, "Покупюрный отчет", 2});
    menu_.push_back({3, "Инкассация", 2});
    menu_.push_back({4, "Прием НП", 6});
    // "Меню" shows the workstation's main menu on the terminal window; a
    // terminal whose shell gives it no menu leaves the item out rather than
    // offer a button that does nothing.
    if (ShowMainMenu && HideMainMenu) menu_.push_back({5, "Меню", 2});
    menu_.push_back({6, "Диагностика", 6});
    const std::uint8_t relay = p_.station.relayState ? p_.station.relayState() : 0;
    SetState(relay == 1 ? ptsReset : ptsBusy);
}

void TPtApp::BuildPaymentMethods()
{
    methods_.clear();
    // The acceptor is asked at the time the list is built. One that fails later stays in the list,
    // and SetState refuses the cash state instead.
    if (p_.billAcceptor && p_.billAcceptor->Connected()) methods_.push_back({pmCash, "Наличные"});
    if (p_.cards) {
        if (p_.cards->InitPending()) {
            // Runs the main thread's queue until the card terminals are ready, because their
            // payments are read right after. Without processMessages there is no waiting.
            core::Log("PT", "Ожидание инициализации терминалов карт...");
            while (p_.cards->InitPending() && p_.processMessages) p_.processMessages();
        }
        loyaltyTerm_ = p_.cards->LoyaltyTerminal();
        int bankCount = 0, fuelCount = 0;
        for (const TPtCardPayment& c : p_.cards->PaymentsAll()) {
            if (c.kind == 16 || c.kind == 64) {
                // Of several bank terminals the first one found is kept, and the warning comes
                // once, at the second. Fuel cards go the other way: each further match overwrites
                // the payment type, so the last one found is used.
                ++bankCount;
                if (bankCount == 1) {
                    bankTerm_ = c.terminal;
                    bankPaymentType_ = c.paymentType;
                } else if (bankCount == 2) {
                    BoxError("Слишком много банковских терминалов. Будет использован только один терминал");
                }
            } else if (c.kind == 1 && p_.cards->TermSupportsBonusCards(c.terminal)) {
                ++fuelCount;
                fuelCardPaymentType_ = c.paymentType;
            } else if (c.kind == 2 && p_.cards->TermSupportsBonusCards(c.terminal)) {
                // Two separate things: the bit decides whether bonuses can pay for fuel, while
                // bonusQuestion_ makes cash and bank card orders ask about a bonus card even when
                // paying with bonuses is off.
                bonusAllowed_ = (p_.station.bonusParams & 2) != 0;
                bonusQuestion_ = true;
            }
        }
        if (bankCount > 0) methods_.push_back({pmBankCard, "Банковская карта"});
        if (fuelCount > 1) BoxError("Слишком много топливных карт. Будет исопльзован только один терминал");
        if (fuelCount > 0) methods_.push_back({pmFuelCard, "Топливная карта"});
    }
    if (bonusAllowed_) methods_.push_back({pmBonus, "Бонусы"});
    if (receiptAvailable_) methods_.push_back({pmReceipt, "Чек"});
}

std::string TPtApp::PaymentMethodName(std::uint8_t method) const
{
    for (const TPaymentMethodItem& m : methods_)
        if (m.method == method) return m.caption;
    return "???";
}

void TPtApp::Error(const std::string& text)
{
    core::Log("PT", text);
    if (p_.screens) p_.screens->Error(text, "ОШИБКА");
}

// Used for set-up problems met by Create and BuildPaymentMethods; it goes to the errorBox
// callback, whereas Error speaks through the terminal's own screens.
void TPtApp::BoxError(const std::string& text)
{
    core::Log("PT", text);
    if (p_.errorBox) p_.errorBox(text, "Ошибка");
}

void TPtApp::Voice(const std::string& prompt)
{
    if (p_.voice) p_.voice->Play(prompt);
}

// ---- states ----

void TPtApp::SetState(std::uint8_t s)
{
    // ptsReset is a command rather than a state to stay in: Reset clears the order and calls
    // SetState again with the dispenser choice or the out-of-order state, so state_ does not take
    // this value here.
    if (s == ptsReset) {
        Reset();
        return;
    }
    // Asking for the current state again does nothing at all: no notification, no prompt, no
    // change at the acceptor. ShowMessage therefore notifies by itself when one message follows
    // another.
    if (s == state_) return;
    previous_ = state_;
    state_ = s;
    // Staff at the service menu: the workstation counts as attended.
    if (InServiceMenu(state_) != InServiceMenu(previous_))
        SetPaymentTerminalServiceMenu(InServiceMenu(state_));
    const bool needsRegister = s == ptsCashInput || s == ptsBankCard || s == ptsFuelCard || s == ptsScanReceipt;
    const bool noAcceptor = !p_.billAcceptor || !p_.billAcceptor->Connected() || p_.billAcceptor->HasError();
    // The test comes after state_ has changed, so Back starts from the refused state: a refused
    // bank card leads to the payment choice. Cash already inserted lets ptsCashInput open without
    // a working acceptor, since that money can still be spent; the register is needed in either
    // case.
    if ((needsRegister && !(p_.ecr && p_.ecr->IsReady())) || (s == ptsCashInput && cash_.Raw() == 0 && noAcceptor)) {
        Error("Данный режим временно недоступен");
        Back();
        return;
    }
    core::Log(core::kLogLevelFullLog, "PT", "Состояние терминала: " + std::to_string(state_));
    // Stopping the acceptor can wait and run queued messages, so state_ may have moved on when
    // this returns. The lines below read state_ and not the argument.
    BillAcceptorFor(state_);
    if (state_ != ptsService && mainMenuShown_) {
        mainMenuShown_ = false;
        if (HideMainMenu) HideMainMenu();
    }
    StateChanged.Notify();
    StatePrompts(state_);
}

void TPtApp::BillAcceptorFor(std::uint8_t s)
{
    if (!p_.billAcceptor) return;
    pumps::TFuelingPoint* fp = SelectedFuelingPoint();
    if (s != ptsCashInput || !fp) {
        p_.billAcceptor->StopAndWait();
        return;
    }
    // Checks whether the cash so far already buys the largest dose. With a limit of 50000 ml and a
    // price of 50.00, 2000.00 buys 40000 ml and more notes are taken, while 2500.00 reaches 50000
    // ml and the acceptor stops. A limit of 0 means no limit.
    const std::int32_t dose = fp->AmountToDose(product_, static_cast<std::uint8_t>(p_.station.doseRoundType), cash_);
    if (p_.station.maxDoseMl == 0 || dose < p_.station.maxDoseMl) p_.billAcceptor->Accept(true);
    else p_.billAcceptor->StopAndWait();
}

void TPtApp::StatePrompts(std::uint8_t s)
{
    switch (s) {
    case ptsFuelSelection: Voice("select_fuel_type"); break;
    case ptsPaymentMethod: Voice("select_payment_type"); break;
    case ptsCashInput: Voice("insert_banknotes_to_holder"); break;
    case ptsBankCard:
    case ptsFuelCard:
    case ptsBonusAmount: Voice("enter_summ_or_liters_qty"); break;
    case ptsScanReceipt: Voice("scan_check"); break;
    case ptsBonusQuery: Voice("show_me_bonus_card"); break;
    case ptsFuelingStarted: {
        pumps::TPump* pump = pump_;
        if (!pump) break;
        Voice("trk_no" + std::to_string(pump->FpID()));
        const std::string name = pump->ProductState() ? pump->ProductState()->GetProductName() : "";
        // The tests are independent searches for a part of the name, so a name that holds two of
        // the parts asks for both prompts.
        if (Contains(name, "ДТ") || Contains(name, "Диз")) Voice("dt");
        if (Contains(name, "95")) Voice("ai95");
        if (Contains(name, "92")) Voice("ai92");
        if (Contains(name, "Пропан") || Contains(name, "LPG") || Contains(name, "СНГ") || Contains(name, "ПБ"))
            Voice("gaz_propan_butan");
        if (Contains(name, "Метан") || Contains(name, "CNG") || Contains(name, "ПГ")) Voice("gaz_metan");
        Voice("can_start_fueling");
        if (method_ == pmCash) Voice("dont_forget_get_check");
        Voice("dont_forget_to_return_nozzle");
        break;
    }
    default: break;
    }
}

void TPtApp::Reset()
{
    // Clears the order but leaves cash_ alone: money already inserted survives a reset, and
    // SelectFuel then leads straight back to ptsCashInput. pump_ stays too, because the texts
    // about the started job are read from it.
    pendingPin_ = -1;
    receiptType_ = 0;
    ticketText_.clear();
    contact_.clear();
    bonusTran_ = -1;
    fp_ = -1;
    product_ = -1;
    SetState(p_.ecr && p_.ecr->IsPresent() ? ptsFpSelection : ptsOutOfOrder);
}

void TPtApp::Back()
{
    switch (state_) {
    case ptsPrices:
    case ptsTankSelection:
    case ptsDiagnostics: SetState(ptsService); break;
    case ptsCashInput:
        // Must come before cash_ is tested: a banknote still on its way can be counted during the
        // wait. With money inside, the customer starts again at the dispenser choice and not at
        // the payment choice, and the sum is kept.
        if (p_.billAcceptor) p_.billAcceptor->StopAndWait();
        SetState(cash_.Raw() != 0 ? ptsReset : ptsPaymentMethod);
        break;
    case ptsBankCard:
    case ptsFuelCard:
    case ptsScanReceipt:
    case ptsBonusQuery:
    case ptsBonusAmount: SetState(ptsPaymentMethod); break;
    // The warning interrupts whatever was on the screen, so leaving it returns to the state
    // SetState saved on entry.
    case ptsCritTemperature: SetState(previous_); break;
    default: SetState(ptsReset); break;
    }
}

// ---- the order ----

pumps::TFuelingPoint* TPtApp::SelectedFuelingPoint() const
{
    // Both 0 and the -1 that Reset sets stand for no side chosen.
    if (fp_ <= 0 || !p_.forecourt) return nullptr;
    return p_.forecourt->fuelingPoints.Find(fp_);
}

pumps::TProductState* TPtApp::SelectedProduct() const
{
    return p_.forecourt ? p_.forecourt->products.Find(product_) : nullptr;
}

pumps::TPump* TPtApp::SelectedPump() const
{
    pumps::TFuelingPoint* fp = SelectedFuelingPoint();
    // SelectedFuelingPoint answers a missing choice with null; this method throws instead, so
    // StartJob can use the pump without a test of its own.
    if (!fp) throw rtl::Exception("fp is not selected");
    pumps::TPump* pump = fp->FindByProduct(product_);
    if (!pump) throw rtl::Exception("nozzle is not selected");
    return pump;
}

void TPtApp::SelectFuelingPoint(std::int32_t number)
{
    fp_ = number;
    pumps::TFuelingPoint* fp = SelectedFuelingPoint();
    if (!fp) {
        SetState(ptsReset);
        return;
    }
    // The nozzle of the last fuelling is back when no job holds the side
    // or its hang-up was seen.
    pumps::TPump* lastBusy = fp->CurrentBusyPump();
    const bool nozzleReturned = !lastBusy || fp->HangUp();
    // FpPollTimer makes the same test to leave ptsFpBusy. Keep the two in step, or the terminal
    // would leave that state and fall back into it, or stay there with the side free.
    if (fp->IsBusy() || !nozzleReturned) {
        SetState(ptsFpBusy);
        return;
    }
    const std::string fpText = PtStrs().FuelingPointN + std::to_string(number);
    std::vector<std::int32_t> codes;
    fp->GetProductCodes(codes);
    if (codes.empty()) {
        ShowMessage("ТРК НЕДОСТУПНА", "", kTimeoutShort, "На " + fpText + " нет функционирующих раздаточных кранов");
        return;
    }
    // An active pump settles the fuel by itself, even where AllowFuelSelection would offer a list;
    // the number of products matters just when no pump is active.
    if (pumps::TPump* active = fp->ActivePump()) {
        SelectFuel(active->ProductCode());
        return;
    }
    if (PtParams().AllowFuelSelection) {
        if (codes.size() == 1) SelectFuel(codes.front());
        else SetState(ptsFuelSelection);
        return;
    }
    if (codes.size() == 1)
        ShowMessage("Не снят раздаточный кран", fpText, kTimeoutVeryShort, "Поместите раздаточный кран в топливный бак");
    else
        ShowMessage("Не выбран нефтепродукт", fpText, kTimeoutVeryShort,
                    "Поместите в топливный бак раздаточный кран с нужным нефтепродуктом");
    Voice("put_nozzle_to_car_tank");
}

bool TPtApp::ActivateIfInactive(pumps::TPump& pump)
{
    if (pump.GetCtlState() == pumps::psInactive) {
        if (p_.processMessages) p_.processMessages();
        pump.Activate(p_.forecourt->site.wsid);
        // Reads the pump's state again after the activation, so that the test below sees its
        // effect. Any state but psIdle, a pump already pouring for one, counts as not available.
        pump.UpdateFromController();
    }
    return pump.GetCtlState() == pumps::psIdle;
}

void TPtApp::SelectFuel(std::int32_t productCode)
{
    pumps::TFuelingPoint* fp = SelectedFuelingPoint();
    pumps::TPump* pump = fp ? fp->FindByProduct(productCode) : nullptr;
    if (!pump || !ActivateIfInactive(*pump)) {
        Error("Топливо недоступно");
        return;
    }
    // Stored after the checks, so a fuel that is not available leaves the earlier choice and the
    // state as they were. With cash already inside, the payment choice is skipped.
    product_ = productCode;
    SetState(cash_.Raw() != 0 ? ptsCashInput : ptsPaymentMethod);
}

void TPtApp::SelectPaymentMethod(std::uint8_t method)
{
    method_ = method;
    bonusTran_ = -1;
    pendingPin_ = -1;
    switch (method) {
    case pmCash: SetState(ptsCashInput); return;
    case pmBankCard: SetState(ptsBankCard); return;
    case pmReceipt: SetState(ptsScanReceipt); return;
    case pmFuelCard: SetState(ptsFuelCard); return;
    case pmBonus: {
        std::int32_t pin = -1;
        // A customer who gives up the PIN entry goes back to the payment choice before any query
        // is sent.
        if (!p_.screens || !p_.screens->AskPin("Введите пин-код", pin, true)) {
            SetState(ptsPaymentMethod);
            return;
        }
        pendingPin_ = pin;
        pumps::TProductState* product = SelectedProduct();
        const double price = product ? product->GetPrice().ToDouble() : 0;
        // The answer arrives in HandleBonusTranResult, which acts on it in ptsBonusQuery and for
        // this transaction number. Both are set here so that a late answer to an earlier query
        // does not move the screen; -1 means that no query is running.
        bonusTran_ = p_.cards ? p_.cards->QueryMaxBonusDose(loyaltyTerm_, product_, price) : -1;
        SetState(ptsBonusQuery);
        return;
    }
    }
    throw rtl::Exception("unsupported payment method");
}

std::uint8_t TPtApp::RoundTypeOf(std::int32_t paymentType) const
{
    if (p_.station.doseRoundTypeOf) return p_.station.doseRoundTypeOf(paymentType);
    return p_.station.doseRoundType;
}

std::uint8_t TPtApp::PaymentRoundType() const
{
    // The payment types asked about for cash (0) and bonuses (-2) are the ones StartJob writes
    // into paymentKind, so the dose shown and the dose ordered are rounded alike. A receipt has a
    // fixed rounding type that no station setting changes.
    switch (method_) {
    case pmCash: return RoundTypeOf(0);
    case pmBankCard: return RoundTypeOf(bankPaymentType_);
    case pmReceipt: return 3;
    case pmFuelCard: return RoundTypeOf(fuelCardPaymentType_);
    case pmBonus: return RoundTypeOf(-2);
    }
    return p_.station.doseRoundType;
}

std::string TPtApp::FormatOrderLine(rtl::Currency amount) const
{
    pumps::TProductState* product = SelectedProduct();
    // A raw value of -10000 is a marker and not a sum: it asks for the product's own price.
    if (amount.Raw() == -10000 && product) amount = product->GetPrice();
    std::string s = PtStrs().FuelingPointN + std::to_string(fp_) + ": " + (product ? product->GetProductName() : "") +
                    ", " + core::utils::CurrStr(amount, true);
    if (p_.station.maxDoseMl > 0)
        s += " (макс " + std::to_string(p_.station.maxDoseMl / 1000) + (product ? product->GetUnitName() : "") + ")";
    return s;
}

std::string TPtApp::FormatJobOrderLine(rtl::Currency amount) const
{
    if (!pump_) return "";
    // Works from pump_ and not from the selected side and product, so the line stays right after
    // Reset has cleared the selection.
    pumps::TProductState* product = pump_->ProductState();
    if (amount.Raw() == -10000 && product) amount = product->GetPrice();
    return PtStrs().FuelingPointN + std::to_string(pump_->FpID()) + ": " + (product ? product->GetProductName() : "") +
           ", " + core::utils::CurrStr(amount, true);
}

std::string TPtApp::FuelingStartedMessage() const
{
    if (!pump_) return "";
    const pumps::TPumpJob& job = pump_->Job;
    pumps::TProductState* product = pump_->ProductState();
    const std::string unit = product ? product->GetUnitName() : "";
    const rtl::Currency price = product ? product->GetPrice() : rtl::Currency();
    const rtl::Currency money = rtl::Currency::FromDouble(job.MoneyAmount);
    std::vector<std::string> lines = {"НЕ ЗАБУДЬТЕ ВЕРНУТЬ РАЗДАТОЧНЫЙ КРАН В ТРК ПОСЛЕ ЗАПРАВКИ!", ""};
    // The price the customer pays per litre; the pump's own without an
    // order by money.
    rtl::Currency unitPrice;
    // Money per 1000 ml: 1900.00 for 40000 ml gives 47.50. A job without a dose skips the
    // division, and a zero result makes the next line pass the marker for the pump's own price.
    if (job.Dose > 0) unitPrice = core::utils::RoundCurr(rtl::Currency::FromDouble(job.MoneyAmount * 1000.0 / job.Dose));
    lines.push_back(FormatJobOrderLine(unitPrice.Raw() == 0 ? rtl::Currency::FromRaw(-10000) : unitPrice));
    lines.push_back("Оплата: " + PaymentMethodName(method_));
    std::string order = "Заказ: " + rtl::FormatFloat("0.##", job.Dose / 1000.0) + unit;
    if (money.Raw() != 0) order += ", " + core::utils::CurrStr(money, true);
    lines.push_back(order);
    if (money.Raw() != 0) {
        // Compares the dose at list price with what is paid. At a price of 50.00, 40000 ml cost
        // 2000.00; paid 1900.00, the line names a discount of 100.00. A higher paid sum gives a
        // surcharge, and an equal one no line at all.
        const rtl::Currency full = core::utils::RoundCurr(data::mlDozeCost(job.Dose, 0, 0, price));
        const rtl::Currency paid = core::utils::RoundCurr(money);
        std::string change;
        if (full > paid) change = "Скидка: " + core::utils::CurrStr(full - paid, true);
        else if (full < paid) change = "Надбавка: " + core::utils::CurrStr(paid - full, true);
        if (job.BySum) {
            // For an order by sum the gain is also given as volume: 1900.00 at 50.00 would buy
            // 38000 ml, so a dose of 40000 ml adds the difference of 2000 ml in brackets.
            const std::int32_t atFull = data::DozeFromCost(0, PaymentRoundType(), 0, price, money);
            if (atFull < job.Dose) change += " (+" + pump_->FormatDose(job.Dose - atFull) + unit + ")";
        }
        if (!change.empty()) lines.push_back(change);
    }
    if (method_ == pmCash) {
        lines.insert(lines.end(), {"", "НЕ ЗАБУДЬТЕ ЗАБРАТЬ ЧЕК!", "",
                                   "Без этого чека вы не сможете забрать недополученное топливо в случае недолива.",
                                   "В случае недолива заправиться на оставшуюся сумму можно выбрав тип оплаты \"Чек\" "
                                   "и отсканировав этот чек."});
        const std::string until = p_.jobs ? rtl::DateToStr(p_.jobs->AdvanceExpiry()) : "";
        lines.push_back("Заправиться на сумму недолива можно будет до " + until + "," +
                        " после этой даты оставшуюся сумму недолива можно будет получить в офисе организации.");
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

void TPtApp::SetCardOrder(bool byMoney, bool hasBonusCard, double amount, double volume)
{
    // Both values are kept, but StartJob reads the one that byMoney names and works out the other
    // again from the price and the rounding.
    cardByMoney_ = byMoney;
    cardAmount_ = amount;
    cardVolume_ = volume;
    ConfirmOrder(hasBonusCard);
}

void TPtApp::StartCardOrder(bool byMoney, std::int32_t volumeMl, rtl::Currency amount)
{
    pumps::TFuelingPoint* fp = SelectedFuelingPoint();
    pumps::TProductState* product = SelectedProduct();
    if (orderBusy_ || !fp) return;
    orderBusy_ = true;
    // The question below stays open while this method is still running, and a second press could
    // start another order. The flag refuses that, and the destructor frees it on each return and
    // also when ConfirmOrder throws.
    struct TDone {
        bool& busy;
        ~TDone() { busy = false; }
    } done{orderBusy_};
    if (method_ == pmBonus) {
        // The limit is the one HandleBonusTranResult stored for the card; an empty text means that
        // the volume is within it.
        const std::string refusal = BonusLimitError(volumeMl, bonusLimit_, product ? product->GetUnitName() : "");
        if (!refusal.empty()) {
            Error(refusal);
            return;
        }
    }
    std::string message;
    if (!fp->CheckOrder(product_, volumeMl, message)) {
        Error(message);
        return;
    }
    bool bonusCard = false;
    if (bonusQuestion_ && method_ == pmBankCard && p_.screens) {
        const TPtAnswer a =
            p_.screens->ConfirmWithTimeout("У Вас есть бонусная карта?", "Подтвердите", PtParams().Timeout(kTimeoutShort));
        // Nobody answered: the customer has gone, nothing starts.
        if (a == TPtAnswer::TimedOut) return;
        bonusCard = a == TPtAnswer::Yes;
    }
    SetCardOrder(byMoney, bonusCard, amount.ToDouble(), data::ml2l(volumeMl));
}

void TPtApp::StartCashOrder()
{
    pumps::TProductState* product = SelectedProduct();
    pumps::TFuelingPoint* fp = SelectedFuelingPoint();
    if (orderBusy_ || !product || !fp) return;
    // Less money than one unit of the product starts nothing; the customer
    // is told why and how much is needed (the button did nothing and said
    // nothing).
    if (product->GetPrice() > cash_) {
        Error("Внесенной суммы недостаточно: цена 1 " + product->GetUnitName() + " " +
              core::utils::CurrStr(product->GetPrice(), true) + ", внесено " + core::utils::CurrStr(cash_, true));
        return;
    }
    orderBusy_ = true;
    // The acceptor is stopped below, so an order that ends with the terminal still in
    // ptsCashInput, through a refusal or an exception, has to let it take notes again. Once the
    // order has moved the state on, it stays stopped.
    struct TDone {
        TPtApp& app;
        ~TDone()
        {
            app.orderBusy_ = false;
            IPtBillAcceptor* a = app.p_.billAcceptor;
            if (app.state_ == ptsCashInput && a && a->Connected() && !a->HasError()) a->Accept(true);
        }
    } done{*this};
    // Comes before the amount is checked, so that a banknote still on its way is part of cash_
    // when the dose is worked out. orderBusy_ is already set because the wait can run queued
    // messages, another press among them.
    if (p_.billAcceptor) p_.billAcceptor->StopAndWait();
    std::string message;
    if (!fp->CheckOrderByAmount(product_, PaymentRoundType(), message, cash_)) {
        Error(message);
        return;
    }
    bool bonusCard = false;
    if (bonusQuestion_ && p_.screens) {
        const TPtAnswer a =
            p_.screens->ConfirmWithTimeout("У Вас есть бонусная карта?", "Подтвердите", PtParams().Timeout(kTimeoutShort));
        // No answer counts as no bonus card. StartCardOrder gives up at that point, but here the
        // customer's cash is already inside and the order goes on.
        bonusCard = a == TPtAnswer::Yes;
    }
    ConfirmOrder(bonusCard);
}

void TPtApp::StartAdvanceOrder()
{
    pumps::TFuelingPoint* fp = SelectedFuelingPoint();
    if (orderBusy_ || !fp) return;
    orderBusy_ = true;
    struct TDone {
        bool& busy;
        ~TDone() { busy = false; }
    } done{orderBusy_};
    // Without the jobs part the rest is zero and goes through the same check as any other sum. No
    // bonus card is asked for on this path.
    const rtl::Currency rest = p_.jobs ? p_.jobs->AdvanceRemaining() : rtl::Currency();
    std::string message;
    if (!fp->CheckOrderByAmount(product_, PaymentRoundType(), message, rest)) {
        Error(message);
        return;
    }
    ConfirmOrder(false);
}

void TPtApp::ConfirmOrder(bool hasBonusCard)
{
    bonusCard_ = hasBonusCard;
    const std::int32_t tickets = PtParams().UseTickets;
    // UseTickets picks the way to a receipt type. For cash, 1 and 3 ask the customer: yes gives
    // type 0, no gives type 2. For other methods both give type 0. A value of 0 opens the choice
    // screen, except when paying by receipt, which takes type 0, and a value of 2 gives type 2
    // without a question.
    if ((tickets == 1 || tickets == 3) && method_ == pmCash) {
        TPtAnswer a = p_.screens ? p_.screens->ConfirmWithTimeout("Печатать чек?", "Подтвердите",
                                                                  PtParams().Timeout(kTimeoutShort))
                                 : TPtAnswer::TimedOut;
        if (a == TPtAnswer::TimedOut) {
            // With 1 an unanswered question ends the order: the exception skips StartJob, and the
            // guard in StartCashOrder frees the order and lets the acceptor take notes again. With
            // 3 the silence counts as no and the job starts.
            if (tickets == 1) throw rtl::EAbort("");
            a = TPtAnswer::No;
        }
        SelectReceiptType(a == TPtAnswer::Yes ? 0 : 2);
        return;
    }
    if (tickets == 0 && method_ != pmReceipt) SetState(ptsReceiptType);
    else if (tickets == 2) SelectReceiptType(2);
    else SelectReceiptType(0);
}

void TPtApp::SelectReceiptType(std::uint8_t type)
{
    receiptType_ = type;
    if (type == 2) {
        ticketText_ = p_.jobs ? p_.jobs->NewTicketText() : "";
    } else if (type == 1 && p_.screens) {
        std::string text;
        IPtJobs* jobs = p_.jobs;
        // The check returns an empty text for an address it accepts. Without the jobs part it
        // looks for nothing more than the @ sign. Giving up the entry does not stop the order:
        // contact_ stays as it was, and StartJob falls back on the station's default contact when
        // it is empty.
        const bool ok = p_.screens->AskText("Введите E-mail:", text, [jobs](const std::string& t) -> std::string {
            if (jobs) return jobs->EmailError(t).empty() ? "" : "Некорректный E-mail";
            return t.find('@') != std::string::npos ? "" : "Некорректный E-mail";
        });
        if (ok) contact_ = text;
    }
    StartJob();
}

void TPtApp::StartJob()
{
    pumps::TPump* pump = SelectedPump();
    // Time has passed since SelectFuel activated the pump, with questions and payment in between,
    // so its state is tested again before an order is built.
    if (!ActivateIfInactive(*pump)) {
        Error("Пистолет не работает");
        return;
    }
    pumps::TFuelingPoint* fp = SelectedFuelingPoint();
    const std::uint8_t round = PaymentRoundType();
    pumps::TJobOrder order;
    order.prepaid = true;
    order.terminalOrder = false;
    // Keeps the side the customer entered and derives the other: at 50.00 a litre, 1000.00 becomes
    // 20000 ml, and 20 l become 1000.00. It relies on round and fp from above and sets the two
    // money flags together.
    auto byCardOrder = [&] {
        if (cardByMoney_) {
            order.moneyAmount = cardAmount_;
            order.dose = fp->AmountToDose(product_, round, rtl::Currency::FromDouble(cardAmount_));
        } else {
            order.dose = data::l2ml(cardVolume_);
            order.moneyAmount = fp->DoseToAmount(product_, order.dose).ToDouble();
        }
        order.moneyDose = order.bySum = cardByMoney_;
    };
    switch (method_) {
    case pmCash:
    {
        order.paymentKind = 0;
        // The money order is the money of the dose the cash buys (whole
        // steps of the volume, never costing more than the cash), not the
        // cash: a dispenser given the cash itself rounds the volume by its
        // own rule and poured 1.57 l of diesel for 100.00 (booked 100.17)
        // while the receipt said 1.56 l for 99.53. The cash stays the cash
        // received.
        order.dose = fp->AmountToDose(product_, round, cash_);
        const rtl::Currency cost = core::ucy::RoundCurrency(fp->DoseToAmount(product_, order.dose));
        order.moneyAmount = cost.ToDouble();
        order.moneyDose = order.bySum = true;
        // The terminal gives no change: the receipt is paid with the dose's
        // money (given the cash, the register printed "СДАЧА 0.47" that
        // nobody handed out) and says that the rest stays on it, as the
        // job's advance when the job is settled (TPtMoney).
        order.paidSum = cost;
        const rtl::Currency rest = core::ucy::RoundCurrency(cash_) - cost;
        // With 100.00 inserted and a dose worth 99.53 the rest is 0.47 and the receipt gets the
        // extra lines; when the dose uses up the cash exactly, none are added.
        if (rest > rtl::Currency() && p_.jobs)
            order.receiptLines = AdvanceRemainsLines(rest, p_.jobs->AdvanceExpiry(), false);
        // The ticket picked in SelectReceiptType as type 2 becomes mode 3 of the pump order; the
        // other types give mode 1.
        order.receiptMode = receiptType_ == 2 ? 3 : 1;
        break;
    }
    case pmBankCard:
        order.paymentKind = bankPaymentType_;
        order.terminalId = bankTerm_;
        byCardOrder();
        order.receiptMode = 1;
        break;
    case pmReceipt: {
        // The amount is what the jobs part reports as left on the scanned receipt; without that
        // part it is zero.
        const rtl::Currency rest = p_.jobs ? p_.jobs->AdvanceRemaining() : rtl::Currency();
        order.paymentKind = PtParams().AdvancePaymentCouponCode;
        // As for cash: the dispenser gets the money of the dose the rest
        // buys, and what that leaves stays on the receipt.
        order.dose = fp->AmountToDose(product_, round, rest);
        order.moneyAmount = core::ucy::RoundCurrency(fp->DoseToAmount(product_, order.dose)).ToDouble();
        order.moneyDose = order.bySum = true;
        order.receiptMode = p_.jobs && p_.jobs->AdvanceIsJobRemainder() ? 0 : 1;
        break;
    }
    case pmFuelCard: {
        // The old PIN goes before the question, so an entry that is given up leaves none behind
        // for TakePendingPin.
        pendingPin_ = -1;
        std::int32_t pin = -1;
        if (!p_.screens || !p_.screens->AskPin("Введите пин-код", pin, false)) {
            SetState(ptsPaymentMethod);
            return;
        }
        pendingPin_ = pin;
        order.paymentKind = fuelCardPaymentType_;
        order.terminalId = loyaltyTerm_;
        byCardOrder();
        order.receiptMode = 1;
        break;
    }
    case pmBonus:
        order.paymentKind = -2;
        order.terminalId = loyaltyTerm_;
        byCardOrder();
        // Cuts the dose to the card's limit and then prices it anew: 12000 ml against a limit of
        // 10000 ml becomes 10000 ml, or 500.00 at 50.00 a litre. The flags that byCardOrder set
        // are overwritten, so a bonus order goes to the pump by volume even when it was entered as
        // money. These lines must stay after byCardOrder.
        if (bonusLimit_ > 0 && order.dose > bonusLimit_) order.dose = bonusLimit_;
        order.moneyAmount = fp->DoseToAmount(product_, order.dose).ToDouble();
        order.moneyDose = order.bySum = false;
        order.receiptMode = 1;
        break;
    default:
        SetState(ptsReset);
        Error("Тип оплаты пока не поддерживается");
        return;
    }
    // Both are set before the start because FuelTransactionStarted ignores a pump other than pump_
    // and any state but ptsPumpStart. Set afterwards, a start reported during the call would be
    // lost.
    pump_ = pump;
    SetState(ptsPumpStart);
    order.customer.contact = contact_.empty() ? p_.station.defaultCustomerContact : contact_;
    bool started = false;
    try {
        // A startPump callback, when given, replaces the pump's own StartByTerminal. An exception
        // and a false result both lead back to the beginning with an error shown; the exception is
        // also passed on to the caller. Inserted cash is kept by the reset.
        started = p_.startPump ? p_.startPump(*pump, order) : pump->StartByTerminal(order);
    } catch (...) {
        SetState(ptsReset);
        Error("Не удалось запустить ТРК");
        throw;
    }
    if (!started) {
        SetState(ptsReset);
        Error("Не удалось запустить ТРК");
    }
}

void TPtApp::CancelStart()
{
    if (pump_) pump_->CancelStart();
    // With cash inside and a bonus card in play the customer returns to the cash screen with side
    // and fuel still chosen. Otherwise the choice starts afresh, though Reset does not clear the
    // cash.
    if (cash_.Raw() != 0 && bonusCard_) SetState(ptsCashInput);
    else SetState(ptsReset);
}

void TPtApp::RetryStart()
{
    if (pump_) pump_->RetryStartStage();
}

void TPtApp::ShowMessage(const std::string& title, const std::string& subCaption, std::uint8_t timeoutClass,
                         const std::string& body)
{
    // The texts and the time-out are filled in before the window is told, since it is the
    // notification that makes them show.
    msgTitle_ = title;
    msgSub_ = subCaption;
    msgBody_ = body;
    msgTimeout_ = PtParams().Timeout(timeoutClass);
    if (state_ == ptsMessage) {
        // A new message in the message state: the window shows it afresh.
        StateChanged.Notify();
        return;
    }
    SetState(ptsMessage);
}

// ---- service ----

std::vector<TServiceMenuItem> TPtApp::GetServiceMenuItems() const
{
    std::vector<TServiceMenuItem> items;
    // The role is a bit number in the mask: role 1 tests bit value 2 and matches masks 2 and 6,
    // while role 2 tests 4 and sees just the items with mask 6, the fuel delivery and the
    // diagnostics. A role of 8 or more gets an empty menu.
    for (const TServiceMenuItem& m : menu_)
        if (serviceRole_ < 8 && (m.roles & (1u << serviceRole_))) items.push_back(m);
    return items;
}

void TPtApp::ExecuteServiceMenuItem(std::uint8_t code)
{
    switch (code) {
    case 0: SetState(ptsPrices); return;
    case 1:
        if (p_.screens && p_.screens->Confirm("Подтвердите печать Z-отчетов из буфера", "Подтвердите") && p_.ecr)
            p_.ecr->PrintZReportsFromBuffer();
        return;
    case 2:
        if (p_.jobs) p_.jobs->CashServiceItem(2);
        return;
    case 3:
        if (p_.screens && p_.screens->Confirm("Подтвердите проведение инкассации", "Подтвердите") && p_.jobs)
            p_.jobs->CashServiceItem(3);
        return;
    case 4: SetState(ptsTankSelection); return;
    case 5:
        // The same item opens and closes the main menu. SetState clears the flag too and hides the
        // menu when the terminal leaves ptsService, so the next press opens it again.
        mainMenuShown_ = !mainMenuShown_;
        if (mainMenuShown_ && ShowMainMenu) ShowMainMenu();
        if (!mainMenuShown_ && HideMainMenu) HideMainMenu();
        return;
    case 6: SetState(ptsDiagnostics); return;
    }
    throw rtl::Exception("unsupported service menu item type");
}

bool TPtApp::ChangeProductPrice(std::int32_t productCode)
{
    pumps::TProductState* product = p_.forecourt ? p_.forecourt->products.Find(productCode) : nullptr;
    if (!product || !p_.screens) return false;
    double price = 0;
    if (!p_.screens->AskNumber("Новая цена:", "Старая цена: " + core::utils::CurrStr(product->GetPrice(), true), 0,
                               price))
        return false;
    if (!PriceChangeValid(price)) {
        Error("Неправильная цена");
        return false;
    }
    if (!p_.service) {
        Error("Изменение цены недоступно");
        return false;
    }
    p_.service->SetProductPrice(productCode, price);
    // The price in the log is read back from the product after the change and is not the number
    // typed in.
    core::Log("PT", rtl::Format("Цена НП %d изменена на %s", {productCode, core::utils::CurrStr(product->GetPrice(), true)}));
    return true;
}

void TPtApp::TankDelivery(std::int32_t tankNo, const std::function<bool(std::int32_t)>& finishDialog)
{
    logistics::TFuelDeliveries* deliveries = p_.service ? p_.service->Deliveries() : nullptr;
    pumps::TTank* tank = p_.forecourt ? p_.forecourt->tanks.Find(tankNo) : nullptr;
    if (!deliveries || !tank || !p_.screens) return;
    IPtScreens& q = *p_.screens;
    const logistics::TListChooser chooser = [&q](const std::string& caption, const std::vector<std::string>& items,
                                                 const std::string& prompt) {
        std::int32_t index = -1;
        // A list that is closed without a choice becomes -1, the chooser's sign for nothing
        // selected.
        return q.SelectFromList(caption, prompt, items, index) ? index : -1;
    };
    if (tank->FuelDeliveryInProgress) {
        std::int32_t choice = -1;
        if (!q.SelectFromList("Завершение приема НП", "Выберите действие:", {"Завершить прием НП", "Отменить прием НП"},
                              choice))
            return;
        if (choice == 0) {
            // The conditions run in this order: the dialog first, then the test whether the
            // delivery can be finished, then the finishing itself. The first one that fails leaves
            // the delivery open and the terminal on its present screen.
            if (finishDialog && finishDialog(tankNo) && deliveries->CanFinishFuelDelivery(tankNo) &&
                deliveries->FinishFuelDelivery(tankNo))
                SetState(ptsReset);
        } else if (choice == 1) {
            if (q.Confirm(rtl::Format("Подтвердите отмену приема НП в резервуар %d:", {tankNo}), "Подтвердите") &&
                deliveries->Find(tankNo)) {
                deliveries->CancelFuelDelivery(tankNo);
                SetState(ptsReset);
            }
        }
        return;
    }
    if (!q.Confirm(rtl::Format("Подтвердите начало приема НП в резервуар %d:", {tankNo}), "Подтвердите")) return;
    const std::string waybill = logistics::SelectWaybill(deliveries->Services().waybillFolder, tankNo,
                                                         tank->GetProductCode(), true, chooser);
    // Stays empty when a waybill file was found. Without a file the volume has to be typed in, and
    // 0 or less ends the attempt before the tank is touched.
    std::optional<double> docVolume;
    if (waybill.empty()) {
        if (!q.Confirm("Отсутствует файл товарно-транспортной накладной для данной поставки НП. Хотите продолжить прием?",
                       "Подтвердите"))
            return;
        double v = 0;
        if (!q.AskNumber("Введите объем НП по накладной, в " + tank->GetUnitName() + ":", "Объем НП по документу:", 0,
                         v))
            return;
        if (v <= 0) {
            q.Warning("Объем по накладной должен быть указан!", "ВНИМАНИЕ!");
            return;
        }
        docVolume = v;
    }
    logistics::TFuelDeliveryData* delivery = nullptr;
    if (!deliveries->StartFuelDelivery(tankNo, true, false, waybill, delivery, chooser) || !delivery) {
        q.Warning("Не удалось заблокировать резервуар. Возможно, не все ТРК, подключенные к резервуару, находятся в "
                  "свободном состоянии. Прием НП невозможен.",
                  "ВНИМАНИЕ!");
        return;
    }
    // The typed volume can be stored no earlier, because the record it belongs to comes from
    // StartFuelDelivery.
    if (docVolume) delivery->Record().DocAmount = *docVolume;
    q.Info(rtl::Format("Начат прием НП в резервуар %d, ТРК, подключенные к резервуару, будут недоступны.", {tankNo}),
           "Информация");
    SetState(ptsReset);
}

std::vector<std::string> TPtApp::DiagnosticsLines() const
{
    std::vector<std::string> lines;
    if (p_.service) lines = p_.service->DiagnosticsLines();
    // The caller gets at least one line, also without a service part.
    if (lines.empty()) lines.push_back("Диагностические сообщения отсутствуют");
    return lines;
}

std::string TPtApp::CritTemperatureWarning() const
{
    if (!p_.power) return "";
    return CritTemperatureText(p_.power->TemperatureState(), static_cast<std::int8_t>(p_.power->Temperature()),
                               p_.power->SecondsToCritical());
}

bool TPtApp::TakePendingPin(std::int32_t& pin)
{
    // Handing out the PIN does not clear it, so a repeated request for the same payment gets it
    // again. It goes with Reset, with a new choice of payment method, at the start of a fuel card
    // order or with a bonus answer of code -2.
    if (pendingPin_ < 0) return false;
    pin = pendingPin_;
    return true;
}

void TPtApp::HandleBonusTranResult(std::int32_t tranId, std::int32_t code, const std::string& errorText, bool& handled)
{
    if (code == -2) pendingPin_ = -1;
    // Set before the tests below, so an answer that no longer fits the state or the transaction
    // also counts as handled; of such an answer the error text is kept but nothing is shown.
    handled = true;
    if (code != 0) lastCardError_ = errorText;
    if (state_ != ptsBonusQuery || tranId != bonusTran_) return;
    if (code != 0) {
        Error(code == -15 ? "По этой карте оплата бонусами невозможна" : errorText);
        SetState(ptsPaymentMethod);
        return;
    }
    bonusLimit_ = p_.cards ? p_.cards->MaxBonusDoseOf(tranId) : 0;
    // Less than 1000 ml is too little to sell. Above that the station's largest dose caps the
    // limit: 45000 ml on the card with a station limit of 30000 ml leaves 30000, while 800 ml
    // sends the customer back to the payment choice.
    if (bonusLimit_ >= 1000) {
        if (p_.station.maxDoseMl > 0 && p_.station.maxDoseMl < bonusLimit_) bonusLimit_ = p_.station.maxDoseMl;
        SetState(ptsBonusAmount);
    } else {
        Error("На карте слишком мало бонусов для оплаты");
        SetState(ptsPaymentMethod);
    }
}

void TPtApp::FpPollTimer()
{
    if (!p_.forecourt) return;
    const std::int32_t stall = PtParams().OutputStallSeconds;
    for (pumps::TFuelingPoint* fp : p_.forecourt->fuelingPoints.Items()) {
        fp->Poll();
        if (stall == 0) continue;
        pumps::TPump* active = fp->FirstActivePump();
        // Stops a pump whose output has stalled, but not one that has yet to pour anything. The
        // time is cut to whole seconds and must exceed the setting: with 30, a pause of 30.9 s is
        // still allowed and one of 31 s ends the job. A setting of 0 turns the check off.
        if (active && active->GetCtlState() == pumps::psOutput && active->GetOutputSoFar() != 0 &&
            active->LastOutputTime != 0) {
            const std::int64_t since = core::monotime::NanosSince(active->LastOutputTime) / 1000000000;
            if (since > stall) active->StopWithReason(true);
        }
    }
    if (state_ == ptsPumpStart && pump_) {
        // In these two stages the start is pushed on from this timer; in any other stage but 0 the
        // window is told to refresh its view of the progress.
        if (pump_->StartStage == 13 || pump_->StartStage == 14) pump_->StartStep();
        else if (pump_->StartStage != 0) StateChanged.Notify();
    } else if (state_ == ptsFpBusy) {
        pumps::TFuelingPoint* fp = SelectedFuelingPoint();
        if (!fp || (!fp->IsBusy() && (!fp->CurrentBusyPump() || fp->HangUp()))) SetState(ptsReset);
    }
}

void TPtApp::FuelTransactionStarted(pumps::TPump* pump)
{
    // Each pump may report here, so a start on another side, or one that comes after the customer
    // cancelled, must not change the screen.
    if (state_ != ptsPumpStart || !pump || pump != pump_) return;
    if (p_.jobs) p_.jobs->JobStarted(*pump);
    SetState(ptsFuelingStarted);
}

void TPtApp::RelayStateChanged()
{
    const std::uint8_t relay = p_.station.relayState ? p_.station.relayState() : 0;
    // A relay that goes off takes just the idle start screen to busy; a customer in the middle of
    // an order is not interrupted.
    if (state_ == ptsFpSelection && relay != 1) SetState(ptsBusy);
    else if (state_ == ptsBusy && relay == 1) SetState(ptsReset);
}

void TPtApp::BarcodeScanned(const std::string& code)
{
    if (!p_.jobs) return;
    // Scans in other states are dropped. The state goes along because the same code can come from
    // the start screen, from a message or from the receipt screen.
    if (state_ == ptsFpSelection || state_ == ptsMessage || state_ == ptsScanReceipt) p_.jobs->Barcode(code, state_);
}

void TPtApp::HandleException(const std::string& text, bool debugBuild)
{
    auto back = [this] { Back(); };
    // With defer, the step back runs later, outside the code that is handling the exception;
    // without it, Back runs at once and comes before the error text.
    if (defer) defer(back);
    else back();
    if (debugBuild) Error(text);
}

void TPtApp::CriticalTemperature(std::uint8_t temperatureState, std::int64_t nowMs)
{
    // A negative time means that no warning has been shown yet. Whole seconds are compared: with a
    // setting of 60, a call after 59999 ms counts as 59 and is held back. The time moves when a
    // warning is shown, so calls with other temperature states do not extend the pause.
    if (lastCritWarningMs_ >= 0 && (nowMs - lastCritWarningMs_) / 1000 < PtParams().SecondsBetweenCritTempWarnings)
        return;
    if (temperatureState >= 2 && temperatureState <= 4) {
        lastCritWarningMs_ = nowMs;
        SetState(ptsCritTemperature);
    }
}

void TPtApp::CalcOrderAmounts(bool byMoney, std::int32_t& volumeMl, rtl::Currency& unitPrice, rtl::Currency& amount)
{
    pumps::TProductState* product = SelectedProduct();
    const rtl::Currency price = product ? product->GetPrice() : rtl::Currency();
    std::uint8_t kind = 0;
    double value = 0;
    // The discount is asked for bank cards alone; other methods calculate with kind and value 0,
    // at the product's own price.
    if (method_ == pmBankCard && p_.cards) p_.cards->ProductDiscount(bankTerm_, product_, kind, value);
    const TOrderAmounts o =
        terminal::CalcOrderAmounts(byMoney, volumeMl, amount, price, kind, value, PaymentRoundType());
    volumeMl = o.volumeMl;
    unitPrice = o.unitPrice;
    amount = o.amount;
}

}  // namespace station::terminal
