// TPtApp: the application object of the self-service payment terminal. A
// customer picks a fuelling point and a fuel, a payment method, enters the
// order and fuels; station staff reach a service menu through a PIN. This
// object holds the terminal's state and the order being built and drives
// the pumps of the forecourt model; everything shown is drawn by the
// terminal window (station/terminal/ui), which follows State() through
// StateChanged.
//
// What it needs from the rest of the station comes through narrow ports,
// so that the state machine runs headless in the tests: the fiscal
// register, the bill acceptor (absent: no cash), the card manager, the
// window's questions, the voice prompts (absent: silent), and the jobs,
// advances and cash of the terminal (absent until they are built: those
// screens are not ready yet). All of it runs in the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/drivers/observable_model.h"
#include "platform/rtl/currency.h"
#include "station/app/rud_app.h"
#include "station/terminal/pt_settings.h"

namespace logistics {
class TFuelDeliveries;
}
namespace station {
class TPowerEvents;
}
namespace pumps {
class TForecourt;
class TFuelingPoint;
class TPump;
class TProductState;
struct TJobOrder;
struct TFuelReceipt;
}  // namespace pumps

namespace station::terminal {

enum TPtState : std::uint8_t {
    ptsReset = 1,
    ptsOutOfOrder = 2,
    ptsBusy = 3,
    ptsMessage = 4,
    ptsFpBusy = 5,
    ptsStarting = 6,
    ptsService = 7,
    ptsPrices = 8,
    ptsFpSelection = 9,
    ptsFuelSelection = 10,
    ptsPaymentMethod = 11,
    ptsCashInput = 12,
    ptsBankCard = 13,
    ptsFuelCard = 14,
    ptsScanReceipt = 15,
    ptsBonusQuery = 16,
    ptsBonusAmount = 17,
    ptsAdvancePrinting = 18,
    ptsReceiptType = 19,
    ptsConfirmAdvancePayment = 21,
    ptsPumpStart = 22,
    ptsFuelingStarted = 23,
    ptsJobInfo = 24,
    ptsTankSelection = 25,
    ptsDiagnostics = 26,
    ptsCritTemperature = 27,
};

enum TPtPaymentMethod : std::uint8_t { pmCash = 0, pmBankCard = 1, pmReceipt = 2, pmFuelCard = 3, pmBonus = 4 };

struct TPaymentMethodItem {
    std::uint8_t method = 0;
    std::string caption;
    bool operator==(const TPaymentMethodItem&) const = default;
};
struct TServiceMenuItem {
    std::uint8_t code = 0;
    std::string caption;
    std::uint8_t roles = 0;  // bit n: role n (1 administrator, 2 operator)
};

// ---- ports ----

class IPtRegister {
public:
    virtual ~IPtRegister() = default;
    // The register's driver is loaded.
    virtual bool IsPresent() = 0;
    virtual bool IsReady() = 0;
    // Z-reports kept in the register's buffer can be printed (capability
    // bit 0x100000).
    virtual bool HasZReportBuffer() { return false; }
    virtual void PrintZReportsFromBuffer() {}
    // Queues a fuel sale's receipt (the copy a finished job left); the
    // transaction id, -1 when nothing was queued.
    virtual std::int32_t RegisterFuelSaleRec(const pumps::TFuelReceipt& receipt) { return -1; }
};

class IPtBillAcceptor {
public:
    virtual ~IPtBillAcceptor() = default;
    virtual bool Connected() = 0;
    virtual bool HasError() = 0;
    // Banknotes are taken (true) or refused.
    virtual void Accept(bool on) = 0;
    // Stops taking banknotes and waits until the acceptor has stopped.
    virtual void StopAndWait() = 0;
};

// One card payment type of the card manager.
struct TPtCardPayment {
    std::int32_t kind = 0;  // 1 fuel card, 2 bonus card, 16/64 bank card
    std::int32_t terminal = -1;
    std::int32_t paymentType = 0;
};

class IPtCards {
public:
    virtual ~IPtCards() = default;
    // A terminal's initialisation is still pending.
    virtual bool InitPending() { return false; }
    // The first terminal whose driver has bit 0x1000 and not 0x20; -1 none.
    virtual std::int32_t LoyaltyTerminal() = 0;
    // The card payment types of mask 83, terminals that are off included.
    virtual std::vector<TPtCardPayment> PaymentsAll() = 0;
    virtual bool TermSupportsBonusCards(std::int32_t terminal) = 0;
    // Queues the query of the largest bonus dose; the transaction id.
    virtual std::int32_t QueryMaxBonusDose(std::int32_t terminal, std::int32_t productCode, double price) = 0;
    // The largest bonus dose (ml) the answered query of that id gave.
    virtual std::int32_t MaxBonusDoseOf(std::int32_t tranId) = 0;
    // The terminal's discount on a product; kind 0 value 0 without one.
    virtual void ProductDiscount(std::int32_t terminal, std::int32_t productCode, std::uint8_t& kind, double& value)
    {
        kind = 0;
        value = 0;
    }
};

// The terminal window's questions (the main window implements them).
enum class TPtAnswer { Yes, No, TimedOut };
class IPtScreens {
public:
    virtual ~IPtScreens() = default;
    virtual void Error(const std::string& text, const std::string& caption) = 0;
    virtual bool Confirm(const std::string& text, const std::string& caption) = 0;
    virtual TPtAnswer ConfirmWithTimeout(const std::string& text, const std::string& caption, std::int32_t ms) = 0;
    // usePending: a PIN the application holds is given without asking.
    // False when cancelled or when nothing was entered.
    virtual bool AskPin(const std::string& caption, std::int32_t& pin, bool usePending) = 0;
    // False when cancelled; the validator answers an error text, "" to accept.
    virtual bool AskText(const std::string& caption, std::string& text,
                         const std::function<std::string(const std::string&)>& validator) = 0;
    // A number with two decimals from the number pad; false when cancelled.
    virtual bool AskNumber(const std::string& prompt, const std::string& caption, double initial, double& value)
    {
        return false;
    }
    virtual void Warning(const std::string& text, const std::string& caption) { Error(text, caption); }
    virtual void Info(const std::string& text, const std::string& caption) {}
    // One of the items; false when cancelled.
    virtual bool SelectFromList(const std::string& caption, const std::string& prompt,
                                const std::vector<std::string>& items, std::int32_t& index)
    {
        return false;
    }
};

class IPtVoice {
public:
    virtual ~IPtVoice() = default;
    virtual void Play(const std::string& prompt) = 0;
};

// The terminal's jobs, advances, receipts and cash: built by a later step,
// absent by default (its screens show "Еще не готово." meanwhile).
class IPtJobs {
public:
    virtual ~IPtJobs() = default;
    // A started fuel transaction of the selected pump becomes a job.
    virtual void JobStarted(pumps::TPump& pump) = 0;
    // The ticket text of a new receipt identity.
    virtual std::string NewTicketText() = 0;
    // A barcode scanned in the given state.
    virtual void Barcode(const std::string& code, std::uint8_t state) = 0;
    // The money left on the current advance (ten-thousandths); whether it
    // is a job's remainder (printed with receipt mode 0).
    virtual rtl::Currency AdvanceRemaining() = 0;
    virtual bool AdvanceIsJobRemainder() = 0;
    // The last day on which the undelivered rest of a job started now can
    // still be fuelled with its receipt.
    virtual rtl::TDateTime AdvanceExpiry() = 0;
    // The e-mail check of an entered address: "" when it is acceptable.
    virtual std::string EmailError(const std::string& text) = 0;
    // A service menu item of the cash side (2 per-bill report, 3 collection).
    virtual void CashServiceItem(std::uint8_t code) = 0;
    // The home screen's "Возврат": the inserted cash as an advance receipt.
    virtual void RefuseFuelling() {}
    // The job screen's sub-caption and lines; false without a job.
    virtual bool ManagedJobScreen(std::string& subCaption, std::vector<std::string>& lines) { return false; }
};

// The service screens' work on the station: a product's new price written
// and the prices taken again by the station, the devices' diagnostics, and
// the tanks' running fuel deliveries. Absent: no price is changed, there
// are no diagnostics and no deliveries.
class IPtService {
public:
    virtual ~IPtService() = default;
    virtual void SetProductPrice(std::int32_t productCode, double price) = 0;
    // The problems the register and the bill acceptor report, as lines.
    virtual std::vector<std::string> DiagnosticsLines() = 0;
    virtual logistics::TFuelDeliveries* Deliveries() { return nullptr; }
};

// The station values the terminal reads.
struct TPtStation {
    std::function<std::uint8_t()> relayState;  // 1: the shift is open
    std::int32_t maxDoseMl = 0;                // MaxDozeDigits in ml; 0 none
    std::uint8_t doseRoundType = 2;
    // The dose rounding of a payment type; empty: the station's.
    std::function<std::uint8_t(std::int32_t paymentType)> doseRoundTypeOf;
    std::uint32_t bonusParams = 0;
    bool advanceCouponExists = false;
    std::string defaultCustomerContact;
};

struct TPtAppParts {
    pumps::TForecourt* forecourt = nullptr;
    IPtRegister* ecr = nullptr;
    IPtBillAcceptor* billAcceptor = nullptr;  // none: no cash
    IPtCards* cards = nullptr;
    IPtScreens* screens = nullptr;
    IPtVoice* voice = nullptr;
    IPtJobs* jobs = nullptr;
    IPtService* service = nullptr;
    // The power monitor's notices (temperature); none: a normal state.
    const TPowerEvents* power = nullptr;
    TPtStation station;
    // The box shown before the window exists; empty: logged only.
    std::function<void(const std::string& text, const std::string& caption)> errorBox;
    // The program folder of nrpt.ini and nrptui.ini; empty: no files read.
    std::string programDir;
    bool smallStyle = false;
    // Runs posted work while a wait loops (card terminals' initialisation).
    std::function<void()> processMessages;
    // The pump's start of an order; empty: TPump::StartByTerminal.
    std::function<bool(pumps::TPump&, const pumps::TJobOrder&)> startPump;
};

class TPtApp : public TPosApp {
public:
    explicit TPtApp(TPtAppParts parts);
    ~TPtApp() override;
    // The service menu and its pages (prices, tank selection, diagnostics).
    static bool InServiceMenu(std::uint8_t state);
    TPtApp(const TPtApp&) = delete;
    TPtApp& operator=(const TPtApp&) = delete;

    // The creation steps: texts and style, parameters, receipt payment,
    // payment methods and service menu, then the first state. The window
    // is given its screens before this runs.
    void Create();
    void SetScreens(IPtScreens* screens) { p_.screens = screens; }
    // The money path and the acceptor are made over the application; set
    // them before Create().
    void SetJobs(IPtJobs* jobs) { p_.jobs = jobs; }
    void SetBillAcceptor(IPtBillAcceptor* acceptor) { p_.billAcceptor = acceptor; }
    void SetVoice(IPtVoice* voice) { p_.voice = voice; }
    IPtVoice* VoicePort() const { return p_.voice; }
    void SetService(IPtService* service) { p_.service = service; }
    IPtService* Service() const { return p_.service; }
    void SetPowerEvents(const TPowerEvents* power) { p_.power = power; }
    IPtScreens* Screens() const { return p_.screens; }
    // The program folder of nrpt.ini, nrptui.ini and the style's picture.
    const std::string& ProgramDir() const { return p_.programDir; }
    IPtBillAcceptor* BillAcceptor() const { return p_.billAcceptor; }
    IPtJobs* Jobs() const { return p_.jobs; }
    IPtRegister* Register() const { return p_.ecr; }
    // The pump whose fuelling started (state 23).
    pumps::TPump* StartedPump() const { return pump_; }
    // The ticket text of the order in hand (receipt type 2).
    const std::string& TicketText() const { return ticketText_; }
    std::uint8_t StationDoseRoundType() const { return p_.station.doseRoundType; }
    std::int32_t MaxDoseMl() const { return p_.station.maxDoseMl; }

    std::uint8_t State() const { return state_; }
    std::uint8_t PreviousState() const { return previous_; }
    core::TModel StateChanged;

    void SetState(std::uint8_t s);
    void Reset();
    void Back();

    void SelectFuelingPoint(std::int32_t number);
    void SelectFuel(std::int32_t productCode);
    void SelectPaymentMethod(std::uint8_t method);
    const std::vector<TPaymentMethodItem>& GetPaymentMethods() const { return methods_; }
    std::string PaymentMethodName(std::uint8_t method) const;

    pumps::TFuelingPoint* SelectedFuelingPoint() const;
    pumps::TProductState* SelectedProduct() const;
    pumps::TPump* SelectedPump() const;
    std::int32_t SelectedFuelingPointNumber() const { return fp_; }
    std::int32_t SelectedProductCode() const { return product_; }
    std::uint8_t PaymentMethod() const { return method_; }
    std::uint8_t PaymentRoundType() const;

    std::string FormatOrderLine(rtl::Currency amount) const;
    std::string FormatJobOrderLine(rtl::Currency amount) const;
    // The fuelling-started screen's text for the started pump's order: the
    // nozzle reminder, the order line, payment, order, discount or
    // surcharge, and for cash the receipt the customer must keep.
    std::string FuelingStartedMessage() const;
    // The order of the card screens (13, 14, 17).
    void SetCardOrder(bool byMoney, bool hasBonusCard, double amount, double volume);
    // The card screens' start (13, 14, 17): the bonus limit, the order's
    // check, the bonus question for a bank card (no answer in time drops
    // the start, the entry as it was), then SetCardOrder. A second press
    // while the first runs does nothing.
    void StartCardOrder(bool byMoney, std::int32_t volumeMl, rtl::Currency amount);
    // The cash screen's start: nothing unless the cash buys a unit; the
    // acceptor stops (a late banknote counts), the order is checked for
    // the cash and started; the acceptor takes banknotes again when the
    // terminal is still on the cash screen.
    void StartCashOrder();
    // The advance confirmation's "Запуск": the order checked for the
    // advance's money, then started.
    void StartAdvanceOrder();
    void ConfirmOrder(bool hasBonusCard);
    void SelectReceiptType(std::uint8_t type);
    void StartJob();
    void CancelStart();
    void RetryStart();

    void ShowMessage(const std::string& title, const std::string& subCaption, std::uint8_t timeoutClass,
                     const std::string& body);
    const std::string& MessageTitle() const { return msgTitle_; }
    const std::string& MessageSubCaption() const { return msgSub_; }
    const std::string& MessageBody() const { return msgBody_; }
    std::int32_t MessageTimeoutMs() const { return msgTimeout_; }

    std::vector<TServiceMenuItem> GetServiceMenuItems() const;
    // The prices screen's product: the new price asked, checked, written
    // and taken again; true when it changed.
    bool ChangeProductPrice(std::int32_t productCode);
    // The tank screen's tank: the delivery start, or with a delivery
    // running the choice to finish or cancel it. finishDialog asks the
    // actual volume of the running delivery (true to finish).
    void TankDelivery(std::int32_t tankNo, const std::function<bool(std::int32_t tankNo)>& finishDialog);
    // The diagnostics screen's lines.
    std::vector<std::string> DiagnosticsLines() const;
    // The critical temperature screen's text now.
    std::string CritTemperatureWarning() const;
    void ExecuteServiceMenuItem(std::uint8_t code);
    void SetServiceRole(std::uint8_t role) { serviceRole_ = role; }
    std::uint8_t ServiceRole() const { return serviceRole_; }

    bool IsIdleAtHome() const { return state_ == ptsFpSelection; }
    pumps::TForecourt* Forecourt() const { return p_.forecourt; }
    bool TakePendingPin(std::int32_t& pin);
    // A card transaction's result, before the station's own handling.
    void HandleBonusTranResult(std::int32_t tranId, std::int32_t code, const std::string& errorText, bool& handled);
    void FpPollTimer();
    // The pump reports its fuel transaction started: the job, then state 23.
    void FuelTransactionStarted(pumps::TPump* pump);
    void RelayStateChanged();
    void BarcodeScanned(const std::string& code);
    // An exception reached the application: one step back, queued.
    void HandleException(const std::string& text, bool debugBuild);
    void CriticalTemperature(std::uint8_t temperatureState, std::int64_t nowMs);

    // The order arithmetic of the entry screens with this order's discount.
    void CalcOrderAmounts(bool byMoney, std::int32_t& volumeMl, rtl::Currency& unitPrice, rtl::Currency& amount);

    // The terminal's cash (touch-3 moves it through the bill acceptor).
    rtl::Currency InsertedCash() const { return cash_; }
    void SetInsertedCash(rtl::Currency cash) { cash_ = cash; }
    std::int32_t BonusLimitMl() const { return bonusLimit_; }
    const std::string& LastCardError() const { return lastCardError_; }
    std::uint8_t ReceiptType() const { return receiptType_; }
    const std::string& CustomerContact() const { return contact_; }
    std::int32_t BankTerminal() const { return bankTerm_; }
    std::int32_t LoyaltyTerminalId() const { return loyaltyTerm_; }
    bool ReceiptPaymentAvailable() const { return receiptAvailable_; }
    std::function<void()> ShowMainMenu, HideMainMenu;
    bool MainMenuShown() const { return mainMenuShown_; }
    // Queued work (HandleException's Back); empty: run at once.
    std::function<void(std::function<void()>)> defer;

private:
    void Error(const std::string& text);
    void BoxError(const std::string& text);
    void Voice(const std::string& prompt);
    void BuildPaymentMethods();
    bool ActivateIfInactive(pumps::TPump& pump);
    void StatePrompts(std::uint8_t s);
    void BillAcceptorFor(std::uint8_t s);
    std::uint8_t RoundTypeOf(std::int32_t paymentType) const;

    TPtAppParts p_;
    std::uint8_t state_ = ptsStarting, previous_ = ptsStarting;
    std::uint8_t serviceRole_ = 0;
    std::vector<TPaymentMethodItem> methods_;
    std::vector<TServiceMenuItem> menu_;
    std::int32_t bankTerm_ = -1, bankPaymentType_ = 0, fuelCardPaymentType_ = 0, loyaltyTerm_ = -1;
    bool bonusAllowed_ = false, bonusQuestion_ = false, receiptAvailable_ = false;
    std::int32_t fp_ = -1, product_ = -1;
    std::uint8_t method_ = pmCash;
    bool bonusCard_ = false;
    std::uint8_t receiptType_ = 0;
    std::string ticketText_, contact_;
    pumps::TPump* pump_ = nullptr;
    rtl::Currency cash_;
    std::int32_t pendingPin_ = -1;
    std::int32_t bonusTran_ = -1;
    std::int32_t bonusLimit_ = 0;
    std::string lastCardError_;
    std::string msgTitle_, msgSub_, msgBody_;
    std::int32_t msgTimeout_ = 0;
    bool cardByMoney_ = false;
    double cardAmount_ = 0, cardVolume_ = 0;
    bool mainMenuShown_ = false;
    bool orderBusy_ = false;
    std::int64_t lastCritWarningMs_ = -1;
};

}  // namespace station::terminal
