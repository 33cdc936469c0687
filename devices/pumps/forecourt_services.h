// What the forecourt model (pumps, tanks, product states, fuelling points)
// asks of the modules around it: the station data module's tables, the
// level gauge and valve channels of the station devices, the station link
// for tank capture, the operator's return amount dialog and the plug-in
// discounts.
//
// Those modules live in later layers and are reached only through these
// small interfaces. Every one is absent by default and the model then
// behaves as a station without it: no gauge, no switch channel, the main
// computer (no link), no rows in any table, no plug-ins. Nothing here owns
// what it points to; whoever registers a service clears it before it goes.
//
// The site record says where this copy of the program runs: its
// workstation number, whether it is the main computer, whether the shift
// is open and the workplace type; the data module fills it at start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/events/event_log_services.h"
#include "devices/terminals/shared/card_transaction.h"
#include "devices/terminals/shared/coupons.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace data {
class TRudEventLog;
}
namespace terminals {
class IDiscountList;
}

namespace pumps {

using data::TDataRow;
using rtl::Currency;

struct TForecourtSite {
    std::int32_t wsid = 0;     // this workstation's number
    bool mainComputer = true;  // the station's main workstation
    bool shiftOpen = false;
    std::int32_t workplaceType = 0;  // 8: wholesale loading point
    bool linkClient = false;         // an auxiliary workstation with a station link client
    // The application runs unattended (automatic mode).
    bool unattendedMode = false;
    // Rounding type of dose conversions by payment kind (station settings);
    // the data module replaces it, the default rounds half up.
    std::uint8_t roundingType = 0;
    // The application has begun to end: a job's finish asks no terminal
    // and shows no dialog.
    bool shuttingDown = false;
    // The application mode (3: the self-service kiosk).
    std::uint8_t appMode = 0;
    // The operator works in administrator mode.
    bool adminMode = false;
};

// The rules of a coupon kind the model needs for the return of an undelivered
// part: face values in litres or in money, whole-coupon use and rounding to
// face values.
struct TCouponKindRules {
    bool hasNominalRules = false;  // the kind has face value rules at all
    bool wholeCoupon = false;      // a coupon is used whole
    bool nominalRounding = false;  // the output is rounded to face values
    bool inLitres = true;          // face values are litres, else money
    std::vector<std::int32_t> nominals;
    std::int32_t ecrSection = 0;
    bool numbered = false;  // each coupon carries a number
};

// The names of a list account that its receipt lines show.
struct TListAccountInfo {
    bool found = false;
    std::string clientName, accountName, carNumber;
    std::string clientTaxNumber;
};

// The buyer of a sale as its fiscal receipt names it; empty: nobody named.
struct TBuyer {
    std::string name;
    std::string taxNumber;
    std::string contact;  // phone or e-mail for an electronic receipt
    // The organisation's e-mail an electronic receipt is sent from.
    std::string senderEmail;
    bool operator==(const TBuyer&) const = default;
};

// One output of a job paid by a client account (payment kinds 0x20000000
// to 0x3FFFFFFF) as the account is charged for it.
struct TAccountFuelling {
    std::int32_t paymentKind = 0;
    std::int32_t pumpNo = 0, tankNo = 0, productCode = 0;
    std::string waybill;
    Currency price;
    std::int32_t ml = 0;  // negative: the part of a prepaid dose given back
    Currency amount;      // the output's cost through the job's discounts
    std::int64_t jobId = 0;
};

// The station data module's reads and the few writes the model makes. The
// data module gives every one; without it (DataOf) the model reads a
// station with no rows, no cash, no coupon kinds and only cash receipts.
class IForecourtData {
public:
    virtual ~IForecourtData() = default;
    virtual std::optional<TDataRow> PumpStatRow(std::int32_t pumpNo) = 0;
    virtual std::optional<TDataRow> TankStatRow(std::int32_t tankNo) = 0;
    virtual std::optional<TDataRow> ProductRow(std::int32_t code) = 0;
    virtual std::optional<TDataRow> ProdStatRow(std::int32_t code) = 0;
    // Rows of the documents table Input for the tank (IsInput, BookWeight,
    // BookVolume, AllowedMassDebalance).
    virtual std::vector<TDataRow> InputRows(std::int32_t tankNo) = 0;
    // The shift's measurement rows (TankNo, Temperature, Density, Volume,
    // WaterLevel, WaterVolume); absent values are empty fields.
    virtual std::vector<TDataRow> Measurements() = 0;
    // Calibration points of the tank (level in mm, volume in litres).
    virtual std::vector<std::pair<std::int32_t, double>> GradPoints(std::int32_t tankNo) = 0;
    virtual const TCouponKindRules* FindCouponKind(std::int32_t kind) = 0;
    // Writes of the model.
    virtual void SetPumpStatField(std::int32_t pumpNo, const std::string& field, double value) = 0;
    virtual void SetTankStatField(std::int32_t tankNo, const std::string& field, const rtl::Variant& value) = 0;
    virtual void SetTankField(std::int32_t tankNo, const std::string& field, const std::string& value) = 0;
    // The cash state of this workstation and of the station (amounts of
    // cash sales).
    virtual void AddOwnCash(Currency amount) = 0;
    virtual void AddStationCash(Currency amount) = 0;
    // Cash in this workstation's drawer for the shift; none without a data
    // module, so a correction that needs cash is refused rather than waved
    // through.
    virtual Currency ShiftCash() = 0;
    // Saves a tank measurement row (level, volume, density, temperature,
    // water level, water volume) taken from the gauge.
    virtual void SaveTankMeasurement(std::int32_t tankNo, double level, double volume, double density,
                                     double temperature, double waterLevel, double waterVolume) = 0;
    // Tells the other workstations that a pump was switched to a tank.
    virtual void NotifyTankSwitched(std::int32_t pumpNo, std::int32_t tankNo) = 0;
    // The main computer tells the other workstations that a tank's
    // calibration point fell due (flag 1) or no longer is (0), so that
    // their pumps on the tank wait for the point as the main computer's do.
    virtual void NotifyTankCalibrationDue(std::int32_t tankNo, std::uint8_t flag) = 0;
    // The fiscal register section the card transaction manager gives for a
    // card payment kind and terminal; -1 none.
    virtual std::int32_t CardEcrSection(std::int32_t paymentKind, std::int32_t terminal) = 0;
    // The payment kind that books rounding differences and corrections of
    // a job's output; cash without a data module.
    virtual std::int32_t RoundingPaymentType() = 0;

    // ---- Payment rules of a job's finish ----
    // How many card-read payment types the station offers (the rest of a
    // discount-card job may be paid by another card).
    virtual std::int32_t CountCardPaymentTypes() = 0;
    // The fuelling point joins the shift's blocked sides (its receipt was
    // given up); stored with the shift.
    virtual void BlockSide(std::int32_t fpNo) = 0;

    // ---- Texts of a job's receipts, and its coupons ----
    // A list account's names for the receipt lines.
    virtual TListAccountInfo ListAccount(std::int32_t accountNo) = 0;
    // The name of a payment kind ("Оплата: ..." of a coupon payment).
    virtual std::string PaymentName(std::int32_t paymentKind) = 0;
    // A client (of a bonus card) by id: name and tax number; none when
    // unknown.
    virtual std::optional<TBuyer> Client(std::int32_t clientId) = 0;
    // The station's receipt advertising text, and a coupon kind's own.
    virtual std::string ReceiptAdvertisingText() = 0;
    virtual std::string CouponReceiptText(std::int32_t couponKind) = 0;
    // The nominal name of a numbered coupon of the kind and series tag.
    virtual std::string CouponNominalName(std::int32_t couponKind, std::uint32_t tag) = 0;
    // The numbered coupons of a sale are spent.
    virtual void RegisterUsedCoupons(std::int32_t couponKind, const terminals::TCouponNumbersRecord& numbers) = 0;
    // Brings the shift's measurement table up to date before the mass
    // balance is worked out again.
    virtual void RefreshMeasurements() = 0;
    // The payment kind goes on a fiscal receipt (only the cash kinds
    // without a data module).
    virtual bool IsFiscalPaymentType(std::int32_t paymentKind) = 0;
    // A receipt of a card payment whose terminal registers receipts waits
    // in the list of pending card operations for its registration there.
    virtual void AddPendingCardReceipt(std::int32_t ecrTranId, std::int32_t terminal, std::int32_t cardTranId) = 0;
    // The payment kind is registered at zero price.
    virtual bool IsNonFiscalPaymentType(std::int32_t paymentKind) = 0;
    // An account output was booked: the account's transaction log line and
    // its debit. Raises when the debit could not be written.
    virtual void DebitAccountFuel(const TAccountFuelling& fuelling) = 0;
};

class TPump;

// One output row of a job as the station data module stores it in the
// fuel sale journal.
struct TOutputRow {
    std::int64_t jobId = 0;  // the row's event group
    // The workstation the sale is booked for; -1: the one writing it.
    std::int32_t wsid = -1;
    std::int32_t pumpNo = 0, fpNo = 0, tankNo = 0, productCode = 0;
    std::int32_t ml = 0;  // negative for a correction of less
    Currency price;
    Currency amount;
    std::int32_t paymentKind = 0;
    std::int32_t extra = 0;  // coupon count or card transaction number
    std::int32_t ecrSection = 0;
    std::int32_t accountId = 0;
    bool receipt = false;
    bool correction = false;
    // Booked while no shift was open: the sale stands, the shift reports
    // must show it apart.
    bool outsideShift = false;
    // The job's discounts, which the store folds into a type and value for
    // the dose; nil for none.
    rtl::IntfPtr<terminals::IDiscountList> discounts;
    // -200: no temperature known. Densities in kg/l; the reduced values
    // are 0 for a product that is not reduced to 15 degrees C.
    double temperature = -200;
    double density = 0;
    double density15 = 0;
    double volume15 = 0;  // litres
    std::string waybill;
    // A wholesale loading's order (0: none), trailer flag and section.
    std::int32_t wholesaleId = 0;
    bool isTrailer = false;
    std::int32_t sectionNumber = 0;
    std::int32_t fuelClass = 0;  // the tank's; 0 none
    // The card text the sale is booked under and the card operation's
    // transaction (-1 none).
    std::string cardText;
    std::int32_t cardTranId = -1;
    // The discount card operation kept with the sale (type -1, ids -1:
    // none).
    std::int32_t lnrCardTypeId = -1;
    std::string lnrCardNumber;
    std::int32_t lnrDebitTranId = -1, lnrRefundTranId = -1;
    // Bonuses added to the customer's account by the sale (0 none), and
    // whether they are added later.
    std::int32_t addedBonuses = 0;
    bool delayedBonusAdd = false;
};

// The output rows of the pumps; a counter correction comes as one output
// row of its kind and volume at the current price, with no job behind it.
class IPumpOutputRows {
public:
    virtual ~IPumpOutputRows() = default;
    // Writes an output row; raises when the store refuses it, and a job
    // then stays at its finish stage until the row is written.
    virtual void WriteOutputRow(const TOutputRow& row) = 0;
};

// A reader's record of a cash-card transaction; amounts in 1/10000.
struct TCashCardTranRecord {
    std::int32_t tranNo = 0;
    std::string cardNumber;
    std::uint32_t flags = 0;  // bit 2: taken for registration
    std::int64_t amount = 0;
    std::int32_t quantity = 0;  // ml
    double price = 0;
    // The operation that failed and is done again (-1: none). It travels
    // with the record: the card side may finish the operation, and forget
    // the chain, before the forecourt says the record was registered.
    std::int32_t failedOp = -1;
};

// What the forecourt tells of a deferred cash-card transaction.
enum class TCardTranNotice {
    Registered,  // handed to the card manager to be done again
    Done,        // its result came back: done
    Failed,      // its result came back: failed
};

// A deferred refund a card reader performed (or failed): operation kind 20
// is a refund on the card, others an accounting refund without the card.
struct TDeferredRefund {
    std::int32_t reader = -1;
    std::string readerName;
    std::int32_t operationKind = 20;
    bool lnr = false;  // a discount card
    std::string cardNumber;
    std::int32_t ml = 0;
    double price = 0, cost = 0;
    std::int32_t fpNo = 0, productCode = 0;
    std::string slip;
    bool slipCopy = false;  // the manager asks for a copy of the slip
    // The registered debit the refund gives back (-1 unknown); deleting
    // the pending refund closes it.
    std::int32_t debitTranId = -1;
};

// The card transaction manager as the job sees it. Without one the station
// has no terminals: no terminal is ready and every capability is false.
class ICardTransactions {
public:
    virtual ~ICardTransactions() = default;
    virtual bool TerminalReady(std::int32_t terminal) { return false; }
    virtual std::string TerminalName(std::int32_t terminal) { return {}; }
    // A capability bit of the terminal's driver (bit 5: close the terminal
    // transaction on a stop; bit 9: the terminal looks after receipts).
    virtual bool DriverCapability(std::int32_t terminal, int bit) { return false; }
    // The card of the payment kind is present on the terminal.
    virtual bool CardPresent(std::int32_t terminal, std::int32_t paymentKind) { return false; }
    // The payment kind is one of the terminal's cash-card payment types.
    virtual bool IsCashCardKind(std::int32_t terminal, std::int32_t paymentKind) { return false; }
    // Transactions; each answers its id (-1 none queued). The manager
    // reports the outcome through TPump::OnTransactionResult.
    virtual std::int32_t PreDebitFuel(std::int32_t terminal, terminals::TOpData& op, bool byMoney) { return -1; }
    virtual std::int32_t DebitFuel(std::int32_t terminal, terminals::TOpData& op, bool byMoney) { return -1; }
    // Cash-card transaction of a type: 0 order, 1 payment by fact, 2 order
    // cancel, 3 payment before fuelling, 4 refund, 5 payment cancel.
    virtual std::int32_t CashCardTransaction(std::int32_t type, std::int32_t terminal, terminals::TOpData& op)
    {
        return -1;
    }
    virtual std::int32_t BonusCardTransaction(std::int32_t terminal, terminals::TOpData& op) { return -1; }

    // ---- Settling a job on its card, and the operator's aborts ----
    // What a terminal's driver offers for a payment kind; nothing without
    // a manager.
    enum class Feature {
        Refund,             // refund to the card of the undelivered part
        LnrRefund,          // discount-card refund
        OrderFinished,      // the order-finished notice of an unattended order
        Finalize,           // finalization of a finished transaction
        LnrPreDebit,        // pre-debits discount cards
        ZeroDebit,          // an attended card read is closed by a zero debit
        Bonus,              // handles bonus cards
        MoneyCards,         // handles money cards
        RegistersReceipts,  // registers the fiscal receipts of its payments
        PrintsCopies,       // prints a copy of its slip
        RefundWithoutCard,  // refunds later, without the card
        RepeatDeferredFirst,  // deferred operations are repeated before a cash-card order
    };
    virtual bool Offers(std::int32_t terminal, Feature feature, std::int32_t paymentKind) { return false; }
    // The driver allows the cash-card transaction type (check kind 0 or 2),
    // and whether it allows it in check kind k.
    virtual bool CashCardOpAllowed(std::int32_t terminal, std::int32_t type) { return false; }
    virtual bool CashCardCheckKind(std::int32_t terminal, std::int32_t type, int k) { return false; }
    // A discount card is present on a terminal that pre-debits them.
    virtual bool LnrCardPresent(std::int32_t terminal, std::int32_t paymentKind) { return false; }
    virtual std::int32_t RefundFuel(std::int32_t terminal, terminals::TOpData& op) { return -1; }
    virtual std::int32_t PreDebitFuelLnr(std::int32_t terminal, terminals::TOpData& op, bool byMoney) { return -1; }
    virtual std::int32_t DebitFuelLnr(std::int32_t terminal, terminals::TOpData& op, bool byMoney) { return -1; }
    virtual std::int32_t RefundFuelLnr(std::int32_t terminal, terminals::TOpData& op) { return -1; }
    virtual std::int32_t OrderFinished(std::int32_t terminal, terminals::TOpData& op) { return -1; }
    // Registers with an operation the volume not delivered, or the job's
    // payment (ml at its full-price cost).
    virtual void RegisterUndelivered(terminals::TOpData& op, std::int32_t ml) {}
    virtual void RegisterPayment(terminals::TOpData& op, std::int32_t ml, Currency amount) {}
    virtual void FinalizeTransaction(std::int32_t terminal, std::int32_t tranId) {}
    // The transaction still runs on its terminal; aborting it makes the
    // manager report it failed.
    virtual bool TransactionRunning(std::int32_t tranId) { return false; }
    virtual void AbortTransaction(std::int32_t tranId) {}
    // The terminal that handles bonus cards; -1 none.
    virtual std::int32_t BonusTerminal() { return -1; }
    // The terminal itself lets the kind be paid by bonuses.
    virtual bool IsBonusPaymentAllowed(std::int32_t terminal, std::int32_t paymentKind) { return false; }
    // The bonus and discount calculation of an order; noCardFirst is set
    // when no bonus card is needed before the payment.
    virtual bool CalcBonusAndDiscount(std::int32_t paymentKind, std::int32_t productCode, bool discountCard,
                                      double amount, double price, double litres, bool& noCardFirst)
    {
        return false;
    }

    // ---- The start of a job: accounting refunds and the debit register ----
    // Before a start on a terminal that needs a PIN and refunds without the
    // card: registered debits wait to be refunded.
    virtual bool RefundsWaitBeforeStart(std::int32_t terminal, std::int32_t paymentKind) { return false; }
    virtual bool HasRegisteredDebits(std::int32_t terminal, std::int32_t paymentKind) { return false; }
    // Marks the terminal in use by a start (false: it already is) and frees it.
    virtual bool MarkTerminalInUse(std::int32_t terminal) { return true; }
    virtual void FreeTerminal(std::int32_t terminal) {}
    // Queues the refunds without the card of the registered debits; their
    // transaction ids.
    virtual std::vector<std::int32_t> QueueRefundsWithoutCard(std::int32_t terminal, std::int32_t paymentKind)
    {
        return {};
    }
    // Completes a deferred refund (its summary, slips and record); false when
    // a failed one is not to be completed.
    virtual bool CompleteDeferredRefund(std::int32_t tranId, bool performed) { return performed; }
    // The debit of the operation is completed in the manager's register.
    virtual void CompleteDebit(terminals::TOpData& op) {}

    // ---- Fiscal receipts registered on a terminal ----
    // The job's receipt was printed (its four numbers) or failed (nullptr:
    // the terminal is told there is none), for the card transaction.
    virtual void RegisterReceiptOnTerminal(std::int32_t terminal, std::int32_t cardTranId,
                                           const std::int32_t* numbers)
    {
    }
    // The operation's money went back on a return receipt.
    virtual void MarkRefunded(terminals::TOpData& op) {}

    // ---- Deferred cash-card transactions of the card readers ----
    virtual std::vector<std::int32_t> Readers() { return {}; }
    virtual std::vector<TCashCardTranRecord> CashCardRecords(std::int32_t reader) { return {}; }
    // The manager's state of a reader's transaction (2: waits to be done).
    virtual std::int32_t TransactionState(std::int32_t reader, std::int32_t tranNo) { return 0; }
    virtual void MarkCashCardRecord(std::int32_t reader, std::int32_t tranNo, std::uint32_t flags) {}
    // Queues a card operation of a kind (41: a deferred cash-card
    // transaction); its id, -1 none.
    virtual std::int32_t QueueCardOperation(std::int32_t kind, std::int32_t reader, terminals::TOpData& op)
    {
        return -1;
    }
    // Forgets a deferred refund the operator deleted.
    virtual void DeletePendingRefund(const TDeferredRefund& refund) {}

    // ---- The most a smart card may be debited (pump panel orders) ----
    // The order the card's limit is asked for: point, product, price, the
    // card payment's terminal and the order's discounts.
    struct TMaxDebitQuery {
        std::int32_t fuelingPoint = 0;
        std::int32_t productCode = 0;
        Currency price;
        std::int32_t terminal = -1;
        rtl::IntfPtr<terminals::IDiscountList> discounts;
    };
    // ---- The card payments a pump panel's payment selectors offer ----
    struct TCardPaymentItem {
        std::int32_t code = 0;
        std::int32_t terminal = -1;
        std::string name;
        // The payment's kind bit (1 fuel, 2 fuel LNR card, 4 money, 8 money
        // LNR card, 16 cash card, 64 cash card with discount), which places
        // it in the station's order of payment types.
        std::int32_t kind = 0;
    };
    // The ready terminals' card payments; with cardOnly the card-read kinds
    // only (discount cards and payment cards, those with a discount when
    // asked), leaving out one terminal. None without a manager.
    virtual std::vector<TCardPaymentItem> CardPaymentTypes(bool cardOnly, bool withDiscountCards,
                                                           std::int32_t excludeTerminal)
    {
        return {};
    }

    // The terminal of the card payment can answer the query.
    virtual bool CanQueryMaxDebit(std::int32_t terminal) { return false; }
    // Queues the query; its transaction id (-1 none queued). The answer
    // reaches the asking panel as a result event with a TMaxDebitAnswer.
    virtual std::int32_t QueryMaxDebit(const TMaxDebitQuery& query) { return -1; }
};

// The card's answer to a maximum-debit query: a money limit, else a volume
// limit (ml; 0x7FFFFFFE or more: the card sets no limit).
struct TMaxDebitAnswer {
    bool moneyLimit = false;
    Currency money{};
    std::int32_t volumeMl = 0;
};

// Publisher code of the answer to a maximum-debit query, delivered in the
// main thread; data: TMaxDebitResult.
constexpr std::int32_t kMsgMaxDebitAnswer = 0x4C05;
struct TMaxDebitResult {
    std::int32_t tranId = -1;
    bool success = false;
    TMaxDebitAnswer answer;
};

// One fuel receipt of a job as the fiscal register takes it.
struct TFuelReceipt {
    std::int64_t jobId = 0;
    std::int32_t fpNo = 0;
    std::int32_t productCode = 0;
    std::string productName;
    std::int32_t ecrSection = 0;
    std::int32_t ml = 0;
    double price = 0;     // on the receipt
    double discount = 0;  // per litre shown
    double sum = 0;
    double paidSum = 0;
    std::int32_t paymentKind = 0;
    // 1 cash, 2 cashless; 0: the register takes the payment kind's own.
    std::int32_t paymentCategory = 0;
    TBuyer buyer;
    // Lines printed under the item, and the advertising text (sales only).
    std::vector<std::string> extraLines;
    std::string advertisingText;
};

// One cashier of the register's list (at most three).
struct TRegisterCashier {
    std::string id;
    std::string name;
};

// A sale (or return) registered for money put on a client account or a
// card at the cash desk.
struct TCreditSale {
    std::int32_t section = 1;
    double vatRate = 0;  // the VAT flag is set when above 0
    TBuyer buyer;
    Currency sum;
    std::int32_t units = 0, thousandths = 0;  // the quantity
    Currency price;
    std::string itemName;
    bool isReturn = false;  // registered as a return of the sum
};

// The fiscal register as the job sees it; without one no receipt is made
// (receipt mode 0). The register answers each queued document with a
// transaction id and later tells every pump of its outcome
// (TPump::OnReceiptEvent).
class IFiscalRegister {
public:
    virtual ~IFiscalRegister() = default;
    virtual bool Present() { return false; }
    // Capability bit 31: the register works the sum out from price and
    // quantity itself.
    virtual bool Capability(int bit) { return false; }
    virtual std::int32_t RegisterFuelSale(const TFuelReceipt& receipt) { return -1; }
    virtual std::int32_t RegisterFuelReturn(const TFuelReceipt& receipt) { return -1; }
    // Registers an account credit sale; false when it was not registered.
    virtual bool RegisterCreditSale(const TCreditSale& sale) { return false; }
    // A prepayment ticket (no fiscal receipt yet) for the money taken.
    virtual std::int32_t QueuePrepaymentTicket(const TFuelReceipt& receipt) { return -1; }

    // Shift work: the opening and closing of a shift bring the register's
    // clock, shift and drawer in line with the workstation. Bits of
    // Capability() used there: 0 (Z report), 3 (clock). Every call answers
    // false / -1 without a register; failures are reported by the register
    // itself and never undo the shift figures.
    virtual void ClearEvents() {}
    // The register's time; false when it gives none. A zero date (no valid
    // date in the register) is a time, the caller checks it.
    virtual bool ReadClock(rtl::TDateTime& at) { return false; }
    virtual bool SetClock(rtl::TDateTime at) { return false; }
    virtual bool OpenShift() { return false; }
    virtual bool PrintXReport() { return false; }
    // The register's shift closing, which prints the Z report.
    virtual bool PrintZReport() { return false; }
    virtual bool CashIn(Currency amount, const std::string& comment) { return false; }
    virtual bool CashOut(Currency amount, const std::string& comment) { return false; }
    // Asks for the register's counters (true) or only its cash sum (false);
    // false when it did not answer.
    virtual bool RequestSums(bool registers) { return false; }
    // Last figures the register reported, in minor units; -1 when unknown.
    virtual std::int64_t CashSum() { return -1; }
    virtual std::int64_t ZReportSum() { return -1; }
    virtual void ResetZReportSum() {}
    virtual std::int64_t ShiftTotal() { return -1; }
    virtual std::int64_t NonNullableTotal() { return -1; }
    // Asks for the fiscal data operator's queue status after a printed
    // receipt; the answer comes as a register event. -1: not asked.
    virtual std::int32_t RequestOfdQueueStatus() { return -1; }
    // A non-fiscal document (text report, slip); the register takes the lines.
    virtual bool PrintNonFiscalDoc(const std::string& title, std::int32_t param,
                                   const std::vector<std::string>& lines) { return false; }
    // A card terminal's document; a register that heads its documents with
    // a header of its own leaves it off when told. The others print it as
    // any non-fiscal document.
    virtual bool PrintTerminalDocument(const std::string& title, const std::vector<std::string>& lines,
                                       bool omitHeader)
    {
        return PrintNonFiscalDoc(title, 0, lines);
    }
    virtual std::int32_t LineWidth() { return 0; }

    // ---- The customer display beside the register ----
    // Shows a line ("ТРК 2: АИ-95") with the dose in litres and the price;
    // nothing without a display.
    virtual void ShowOnCustomerDisplay(const std::string& title, double litres, double price) {}

    // ---- Cashiers ----
    // The register's cashier list and the current one; none without a
    // register.
    virtual std::vector<TRegisterCashier> Cashiers() { return {}; }
    virtual std::string CurrentCashier() { return {}; }
    virtual bool SetCashier(const std::string& id) { return false; }
};

// A goods receipt of a job, printed from the report template on an ordinary
// printer.
struct TGoodsReceipt {
    std::string paymentName;
    std::int32_t fpNo = 0;
    std::string productName;
    std::int32_t fuelClass = 0;
    std::string accountName, clientName, waybill;
    std::int32_t ecrSection = 0;
    std::int32_t wsid = 0;
    double discountValue = 0;
    std::uint8_t discountKind = 255;
    std::int32_t accountId = 0;
    std::int32_t paymentKind = 0;
    double price = 0;
    double amount = 0;
    double litres = 0;
    rtl::TDateTime time;
};

// The goods receipts of the report templates; none by default.
class IGoodsReceipts {
public:
    virtual ~IGoodsReceipts() = default;
    virtual void Print(const TGoodsReceipt& receipt) = 0;
};

// What the job tells the pump views, the event hub and the other
// workstations; nothing by default.
class IJobNotices {
public:
    virtual ~IJobNotices() = default;
    virtual void FuelTransactionStarted(TPump& pump) {}
    virtual void FuelTransactionComplete(TPump& pump) {}
    virtual void PumpStatesChanged() {}
    // The operator is told something about a job that needs no answer.
    virtual void OperatorNotice(TPump& pump, const std::string& text) {}
    // A deferred card transaction of the reader was handed to the card
    // manager to be done again, or the result of that came back.
    virtual void CardTransactionNotice(std::int32_t reader, const TCashCardTranRecord& record,
                                       TCardTranNotice notice)
    {
    }
    // A long wait of the main thread: the windows' messages are worked
    // off, and the wait message shown (empty text: hidden).
    virtual void ProcessMessages() {}
    virtual void ShowWaitMessage(const std::string& text) {}
};

// One level gauge channel. States: 0 no link, 1 level stable, 2 unknown,
// 3 level unstable. Each reading is false when the gauge has no such value.
class ILevelGauge {
public:
    virtual ~ILevelGauge() = default;
    virtual std::uint8_t State() = 0;
    virtual bool Level(double& mm) = 0;
    virtual bool Volume(double& litres) = 0;
    virtual bool WaterLevel(double& mm) = 0;
    virtual bool Density(double& value) = 0;
    virtual bool Temperature(double& celsius) = 0;
    virtual void Refresh() {}
};

class ILevelGauges {
public:
    virtual ~ILevelGauges() = default;
    virtual ILevelGauge* ChannelForTank(std::int32_t tankNo) = 0;
};

// The channel controller that switches tank inlet valves and reads their
// state inputs (1 disconnected, 2 connected).
class IValveChannels {
public:
    virtual ~IValveChannels() = default;
    virtual void Switch(std::int32_t channel, bool on) = 0;
    virtual void RefreshState() {}
    virtual std::int32_t InputState(std::int32_t channel) = 0;
};

// The station link client of an auxiliary workstation: tank capture for a
// fuel delivery and the pump selection, both answered by the main
// workstation.
class IForecourtLink {
public:
    virtual ~IForecourtLink() = default;
    virtual bool CaptureTank(std::int32_t tankNo, std::int32_t wsid) = 0;
    virtual void ReleaseTank(std::int32_t tankNo, std::int32_t wsid) = 0;
    virtual void SelectPump(std::int32_t pumpNo) = 0;
    // Asks the main workstation to stop every pump of the station.
    virtual void StopAllPumps() = 0;
    // Releases the pump this workstation pinned on the main workstation
    // (the operator reset a view that follows the lifted nozzle); no link
    // does nothing.
    virtual void UnpinPump(std::int32_t pumpNo) {}
};

// The return amount dialog of the pump panel: the operator enters the
// quantity (litres) or sum to return, at most the proposal, which the
// field shows first; false when cancelled. source: what is returned to (0
// coupons, 1 a card, 2 a statement account); wholeOnly: whole litres only.
enum class TReturnSource { Coupons = 0, Card = 1, Account = 2 };
class IReturnAmountDialog {
public:
    virtual ~IReturnAmountDialog() = default;
    virtual bool Ask(double& value, bool money, double proposal, TReturnSource source, bool wholeOnly) = 0;
};

// The return receipt dialog of the pump panel: how the money of a prepaid
// receipt whose dose was not all delivered goes back. kind is what the
// station asks for (0 a return receipt of the undelivered part, 1 the whole
// receipt returned and a new one for the output, 2 the operator chooses);
// the answer is -1 (no return receipt), 0 or 1.
class IReturnReceiptDialog {
public:
    virtual ~IReturnReceiptDialog() = default;
    virtual int Ask(const std::string& text, int kind) = 0;
};

// An order at its intake as the plug-ins see it; they may change the
// account and the coupon count and add text for the receipt.
struct TPrepayJobCheck {
    std::int32_t paymentKind = 0;
    std::int32_t productCode = 0;
    Currency amount;  // the order at the current price through its discounts
    Currency price;
    Currency discount;  // per litre
    std::int32_t dose = 0;  // ml
    std::int32_t pumpNo = 0, fpNo = 0, tankNo = 0;
    std::int32_t accountId = 0;
    std::int32_t couponCount = 0;
    std::string pluginText;  // added to the job's
};

// Quantity discounts of the plug-ins for an order.
class IPluginDiscounts {
public:
    virtual ~IPluginDiscounts() = default;
    virtual void QuantityDiscounts(std::int32_t productCode, std::int64_t ml, Currency price,
                                   terminals::IDiscountList& list) = 0;

    // ---- The plug-ins' check of an order at its intake ----
    // False: a plug-in refused the order and has said why itself.
    virtual bool StartingPrepayJob(TPrepayJobCheck& order) { return true; }
};

// One item of the price displays, per product.
struct TPriceDisplayItem {
    std::uint8_t state = 2;  // 2 price, 3 delivery with its number, 4 delivery
    std::int32_t number = 0;
    double price = 0;
    std::uint8_t flag = 0;
    std::int32_t fuelClass = 0;
    bool operator==(const TPriceDisplayItem&) const = default;
};

// The station's price displays; none by default.
class IPriceDisplays {
public:
    virtual ~IPriceDisplays() = default;
    // At least one display is present and active.
    virtual bool Active() { return false; }
    virtual void Send(const std::vector<TPriceDisplayItem>& items) = 0;
    // The number the fuel delivery service shows for a product whose tanks
    // all take a delivery; 0 none.
    virtual std::int32_t DeliveryNumber(std::int32_t productCode) { return 0; }
};

// An open pump panel's order; each panel answers for its own.
class ICouponOrders {
public:
    virtual ~ICouponOrders() = default;
    virtual bool UsesCoupon(std::int32_t couponKind, std::int32_t series, std::int32_t number) = 0;
};

struct TForecourtServices {
    IForecourtData* data = nullptr;
    ILevelGauges* gauges = nullptr;
    IValveChannels* valves = nullptr;
    IForecourtLink* link = nullptr;
    IReturnAmountDialog* returnDialog = nullptr;
    IReturnReceiptDialog* returnReceiptDialog = nullptr;
    IPluginDiscounts* plugins = nullptr;
    IPumpOutputRows* outputRows = nullptr;
    ICardTransactions* cards = nullptr;
    IFiscalRegister* fiscal = nullptr;
    IJobNotices* notices = nullptr;
    IPriceDisplays* priceDisplays = nullptr;
    IGoodsReceipts* goodsReceipts = nullptr;
    // The open pump panels; each registers itself while open.
    std::vector<ICouponOrders*> couponOrders;
    data::TRudEventLog* eventLog = nullptr;
};

// A field of a station table row as a number; false without the row or
// the field.
bool RowFieldAsFloat(const std::optional<TDataRow>& row, std::string_view name, rtl::Variant& value);

// The services' data module, or one with no rows when none is registered;
// likewise the card manager (no terminals), the fiscal register (none) and
// the job notices (nobody listening).
IForecourtData& DataOf(const TForecourtServices& services);
ICardTransactions& CardsOf(const TForecourtServices& services);
IFiscalRegister& FiscalOf(const TForecourtServices& services);
IJobNotices& NoticesOf(const TForecourtServices& services);

}  // namespace pumps
