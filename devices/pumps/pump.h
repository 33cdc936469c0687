// The pump object (TPump): one nozzle of a fuelling point and the object
// through which the workstation sells fuel. It holds its controller and the
// last status snapshot of it, the nozzle's realization totals, counters and
// shift totals, its tank, and the record of the fuelling job that runs on
// it (TPumpJob). The job's start and finish stages are driven by the job
// machinery built on these objects; here are the record, the commands, the
// reservation, the counters, the tank binding and the job's money values
// over its discount list.
//
// A sale runs pump -> tank -> product state. The pump books every kind
// (measurer output and cashless overflow included) into its own totals and
// into its workstation's shift totals, then hands the record on, unless
// the model is replaying stored sales (the tank and the product state were
// restored with their own totals then).
//
// Realization stream: the five base items, then OverflowAmount (double),
// OverflowCost (int64 1/10000) and MeasurerOutput (double): 64 bytes.
//
// Counters: the counter in ml is InitialCounter plus the full realization,
// reduced modulo CounterModulus (1000 * 10^CounterDigits); a negative value
// reads as the modulus minus its magnitude modulo the modulus.
//
// Every controller call goes through the few helpers at the top of
// pump.cpp, so that a change of the controller's interface touches one
// place.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "data/events/event_log_services.h"
#include "devices/pumps/keyed_list.h"
#include "devices/pumps/product_source.h"
#include "devices/pumps/pump_controller.h"
#include "devices/pumps/pump_types.h"
#include "devices/pumps/tank.h"
#include "devices/terminals/shared/card_transaction.h"
#include "devices/terminals/shared/coupons.h"
#include "devices/terminals/shared/discount.h"
#include "devices/terminals/shared/payment.h"
#include "platform/rtl/datetime.h"

namespace pumps {

class TForecourt;
class TFuelingPoint;
class TProductState;

constexpr std::int32_t kOwnerNobody = -1;
constexpr std::int32_t kTerminalOwnerBase = 0x10000000;
constexpr std::int32_t kOwnerReservation = 0x20000000;
inline std::int32_t TerminalOwnerId(std::int32_t client) { return kTerminalOwnerBase + client; }

// Discount classes of a job's list.
constexpr std::uint8_t kDiscountClassSchema = 1;
constexpr std::uint8_t kDiscountClassDiscountCard = 2;
constexpr std::uint8_t kDiscountClassCard = 3;

// Whoever placed an order and follows its job (a statement account, say):
// told when a prepaid job's fuel is about to flow and when a job ends.
// What it throws is logged and shown, never passed on: the sale is booked
// whatever the orderer makes of it.
struct TOrderStartNotice {
    std::int32_t fuelingPoint = 0;
    std::int32_t tankNo = 0;
    std::string waybill;
    rtl::IntfPtr<terminals::IDiscountList> discounts;
    double price = 0;  // full price per litre
    std::int32_t productCode = 0;
    std::int64_t jobId = 0;
    double doseLitres = 0;
    rtl::TDateTime time;
};
struct TOrderEndNotice {
    std::int32_t fuelingPoint = 0;
    std::int32_t productCode = 0;
    std::string waybill;
    rtl::IntfPtr<terminals::IDiscountList> discounts;
    double price = 0;
    double litres = 0;  // delivered
    // A prepaid job that delivered less than its dose: the rest, negative.
    double undeliveredLitres = 0;
    // The final values the job is booked with.
    std::int32_t paymentKind = 0;
    Currency paidSum;
    std::int64_t jobId = 0;
};
class IOrderSource {
public:
    virtual ~IOrderSource() = default;
    virtual void OrderStarted(const TOrderStartNotice& notice) = 0;
    virtual void OrderEnded(const TOrderEndNotice& notice) = 0;
};

// The record of one fuelling job.
struct TPumpJob {
    std::int64_t JobId = 0;
    // The workstation whose job this is when another one ordered it (its
    // link went while the fuel ran); -1: this workstation's own. Its sale
    // is booked for that workstation (the money is in its drawer) and its
    // receipts are that workstation's to settle, so none prints here.
    std::int32_t ForWsid = -1;
    rtl::TDateTime OrderTime;
    bool Unattended = false;
    bool KioskOrder = false;
    std::uint8_t OrderKind = 0;
    std::int32_t Dose = 0;  // ml; 0 by fact
    double DoseAmount = 0;
    std::int32_t DoseSent = 0;
    std::int32_t EarlierOutput = 0;
    std::int32_t TankLimitDose = 0;
    double MoneyAmount = 0;
    bool MoneyDose = false;
    bool BySum = false;
    std::int32_t MeasuredOutput = 0;
    std::int32_t FinalDose = 0;
    std::int32_t PaymentKind = 0;
    std::int32_t TerminalId = -1;
    std::int32_t AccountId = 0;
    bool Prepaid = false;
    std::uint8_t CardStep = 0;
    std::uint8_t ReceiptMode = 0;
    std::uint8_t ReceiptModeFixed = 0;
    std::int32_t CouponCount = 0;
    Currency PaidSum;
    bool NoTotalRounding = false;
    std::int32_t ReceiptDose = 0;
    double ReceiptPrice = 0;
    double ReceiptDiscount = 0;
    double CheckSum = 0;
    double EcrAmount = 0;
    bool PrepaidReceiptPrinted = false;
    double DiscountedPrice = 0;
    double MoneyTaken = 0;
    std::int32_t CardDose = 0;
    rtl::IntfPtr<terminals::IDiscountList> Discounts;
    std::uint8_t DiscountType = 255;
    double DiscountValue = 0;
    terminals::TOpData OpCardData;  // the job's card operation
    std::string PreDebitSlip, DebitSlip, RefundSlip;
    bool PreDebitDone = false, DebitDone = false, RefundDone = false;
    // The undelivered part waits at the host for the card to come back: the
    // return receipt must not close that refund as if it had been paid.
    bool RefundWaitsForCard = false;
    std::int32_t CheckId1 = 0, CheckId2 = 0;
    std::string WaybillText;
    bool UseBonusCard = false, BonusAfterPayment = false;
    bool BonusQueued = false, BonusRefused = false, BonusUsed = false, BonusRefundCancelled = false;
    terminals::TOpData BonusOpData;
    std::string BonusCardNumber;
    std::int32_t BonusTerminalId = -1, BonusAccount = -1, BonusAccount2 = -1;
    std::int32_t BonusClient = 0;
    std::int32_t BonusAddAccount = -1;
    std::uint8_t BonusAddFlag = 0;
    std::int32_t BonusAddAmount = -1;
    bool CardPaymentSet = false, WholeDoseByCard = false, SavedOpSet = false;
    terminals::TOpData SavedOpData;  // kept for a later refund
    std::string SavedCardNumber;
    std::int32_t SavedTerminalId = -1, SavedEcrSection = -1;
    terminals::TOpData CashCardOpData;  // cash-card payment kept for its refund
    std::string CashCardNumber;
    std::int32_t CashCardTerminalId = -1;
    std::string PluginText;
    std::vector<std::string> OrderReceiptLines;  // TJobOrder::receiptLines
    bool MustFinish = false;
    std::uint8_t OrderFlag = 0;
    std::string OrderText;
    std::int32_t ReceiptNumbers[4] = {};
    std::int32_t WholesaleOrderId = 0, WholesaleData = 0;
    std::uint8_t WholesaleIsTrailer = 0;
    std::int32_t WholesaleSection = 0;
    std::int32_t CardTranNumber = 0;
    std::uint8_t StopReason = 1;
    std::shared_ptr<IOrderSource> OrderSource;
    // The orderer heard of the start and of the end: a retried stage does
    // not tell it twice.
    bool OrderSourceStarted = false, OrderSourceEnded = false;
    // Output rows of the finish already in the store: a retry after a
    // refused row writes only the ones after them.
    std::int32_t RowsWritten = 0;
    // The receipts of the job's end are out: a retry does not print them
    // again.
    bool FinishReceiptsDone = false;
    // The receipt prepared with a prepayment ticket (receipt mode 3).
    TFuelReceipt ReceiptData;
    TBuyer Customer;
};

// The receipt values of a dose.
struct TReceiptAmounts {
    std::int32_t dose = 0;
    double price = 0;
    double sum = 0;
    double paidSum = 0;
    double discountedPrice = 0;
    double discount = 0;
    double ecrAmount = 0;
};

// An order for fuel as the pump panel, a terminal, the self-service screens
// or a wholesale loading gives it.
struct TJobOrder {
    std::int32_t dose = 0;  // ml; 0 by fact
    bool moneyDose = false;
    double moneyAmount = 0;
    bool bySum = false;
    std::int32_t paymentKind = 0;
    std::int32_t terminalId = -1;
    bool prepaid = true;
    std::uint8_t cardStep = 0;
    std::uint8_t receiptMode = 0;
    std::uint8_t receiptModeFixed = 0;
    std::int32_t couponCount = 0;
    Currency paidSum;
    rtl::IntfPtr<terminals::IDiscountList> discounts;  // nil: none
    std::int32_t accountId = 0;
    std::string waybillText;
    std::string orderText;
    // Lines the orderer wants under the item of the job's sale receipt
    // (not on its return): the self-service terminal's word on the cash
    // its dose did not use.
    std::vector<std::string> receiptLines;
    std::uint8_t orderFlag = 0;
    bool terminalOrder = false;  // placed on a card terminal: no messages
    // What the terminal did for a terminal order: the card, its transaction
    // and its slip.
    std::string terminalCardNumber;
    std::int32_t terminalTranId = -1;
    std::string terminalSlip;
    TBuyer customer;
    // A wholesale loading order's values, kept with the job.
    std::int32_t wholesaleOrderId = 0, wholesaleData = 0;
    std::uint8_t wholesaleIsTrailer = 0;
    std::int32_t wholesaleSection = 0;
    std::shared_ptr<IOrderSource> orderSource;  // nobody: none is told
};

// A job this workstation ordered before it last ended and never settled,
// as its event records tell it: the order, whether the pump's start was
// booked, whether the prepayment's receipt and a return of it were printed.
struct TUnsettledJob {
    std::int64_t jobId = 0;
    std::int32_t pumpNo = 0;
    std::int32_t dose = 0;  // ml as ordered; 0 by fact
    std::int32_t paymentKind = 0;
    std::uint8_t receiptMode = 0;
    std::int32_t accountId = 0;
    std::uint8_t doseKind = 0;  // 0 litres, 1 money, 2 by sum, 3 post-paid
    Currency price;             // at the order
    Currency sum;               // the prepaid order's money
    bool started = false;
    bool receiptPrinted = false;
    bool returned = false;
    // The job was settled (its output record written) and the volume it
    // booked: a dispenser still showing that sale was not reset before the
    // end, and is reset now rather than sold a second time.
    bool booked = false;
    std::int32_t bookedMl = 0;
    // Another workstation booked it (the main one, while this one was
    // away): the receipts of the sale are still this workstation's.
    bool bookedElsewhere = false;
    // The workstation that ordered it, when that is not the one settling it
    // (-1: the settling workstation's own job).
    std::int32_t wsid = -1;
};

// Result codes of an order intake.
constexpr std::int32_t kStartAccepted = 0;
constexpr std::int32_t kStartPumpBusy = 34;
constexpr std::int32_t kStartNotReserved = 38;

// Turns a prepayment ticket into a fiscal receipt; "aready" when the job
// has no ticket waiting.
void PumpReceiptSetPrinted(TPump& pump);

// Card payment kinds: the terminals' range.
constexpr bool IsCardPaymentKind(std::int32_t kind) { return kind >= 0x50000001 && kind <= 0x7FFFFFFE; }
// An account-list kind with this bit names the account by its number,
// which its output rows are booked under.
constexpr std::int32_t kPayAccountNumbered = 0x10000000;
// Account-list payment kinds carry the list bit; cash kinds are negative.
constexpr bool IsAccountKind(std::int32_t kind)
{
    return kind > 0 && !IsCardPaymentKind(kind) && (kind & kPayListAccounts) != 0;
}

// What a card operation reports for the job's discount: the payment item's
// discounts when it returned one, else a discount kind and value or the
// price the terminal used.
struct TOperationDiscount {
    rtl::IntfPtr<terminals::IDiscountList> itemDiscounts;  // nil: no payment item
    double itemAmount = 0;
    std::int32_t itemQuantity = 0;  // ml
    std::uint8_t discountKind = 255;
    double discountValue = 0;
    double price = 0;
};

// This workstation's sales of the shift on one nozzle.
struct TPumpShiftTotals {
    double cashVolume = 0;
    Currency cashMoney;
    Currency cashMoneyFullPrice;
    double cashlessVolume = 0;
    Currency cashlessMoney;
    double specialCashVolume = 0;
    Currency specialCashMoney;
    double measurerVolume = 0;
};

struct TOutputRow;

class TPump : public TProductSource, public data::IEventPump {
public:
    TPump(TForecourt& forecourt, TFuelingPoint* fuelingPoint, std::int32_t fpId, std::int32_t id,
          std::int32_t physAddress, std::int32_t nozzle);
    ~TPump() override;

    // ---- Identity and configuration ----
    std::int32_t ID() const { return id_; }
    std::int32_t FpID() const override { return fpId_; }
    std::int32_t PhysAddress() const { return physAddress_; }
    std::int32_t NozzleNumber() const { return nozzle_; }
    TFuelingPoint* FuelingPoint() const { return fuelingPoint_; }
    TPumpController* Controller() const { return controller_; }
    TForecourt& Forecourt() const { return fc_; }
    std::int32_t CounterDigits() const { return counterDigits_; }
    // 0 counts as 7; the modulus follows.
    void SetCounterDigits(std::int32_t digits);
    bool IsEnabled() const { return !DisabledByOperator && !PermanentOutOfService; }
    void SetIsEnabled(bool enabled);
    bool HasExtraTank(std::int32_t tankNo) const;

    std::int32_t PrimaryTankNo = 0;
    std::int32_t CashEcrSection = 0, DefaultCashlessEcrSection = 0;
    double RelativeError = 0;
    bool PermanentOutOfService = false;
    bool DisabledByOperator = true;
    std::vector<std::int32_t> ExtraTankNumbers;

    // ---- Tank ----
    std::int32_t TankNo() const { return tankNo_; }
    // Binds the tank; an unknown one raises "Не найден резервуар №N для ТРК №M".
    void SetTankNo(std::int32_t tankNo);
    TTank* Tank() override { return tank_; }
    TProductState* ProductState() const;
    void LoadTankNo();
    void CheckTankSwitchAllowed();
    void SwitchTank(std::int32_t tankNo);
    bool AttachToTank();
    void DetachFromTank();
    TProductSource* GetParentSource() override;

    // ---- Realization ----
    void ResetRealization() override;
    double GetFullRealization() override;
    void RegisterSale(const TSaleRecord& sale, std::int32_t wsid) override;
    void UnregisterSale(const TSaleRecord& sale, std::int32_t wsid) override;
    void AddRealization(std::int32_t kind, double litres, double fullPrice, Currency money, int sign = 1);
    void ClearShiftTotals() { Shift = {}; }

    Currency OverflowCost;
    double OverflowAmount = 0;
    double& OverflowQuantity() { return OverflowAmount; }
    double MeasurerOutput = 0;
    double UntracedOutput = 0;
    std::int64_t TotalMl = 0;
    TPumpShiftTotals Shift;

    // ---- Controller and status ----
    void SetController(TPumpController* controller);
    void UpdateStatus();
    const PumpStatus& Status() const { return status_; }
    std::uint8_t GetCtlState() const { return status_.state; }
    std::uint8_t GetCtlSubState() const { return status_.subState; }
    std::uint32_t GetCtlFlags() const { return status_.capabilities; }
    std::int32_t GetCtlTransaction() const { return status_.transactionNo; }
    std::int32_t GetOutputSoFar() const;
    bool CanShowOutputAmounts() const;
    bool HasDriverProperty() const { return status_.capabilities & kCapDriverProperty; }
    bool ShowsFlowRate() const { return status_.capabilities & kCapShowValue2; }
    bool ShowsPressure() const { return status_.capabilities & kCapShowValue1; }
    bool CanSetTotaliser() const { return status_.capabilities & kCapTotaliserSettable; }
    bool CanForceOutput() const { return status_.capabilities & kCapForceOutput; }
    bool HasFractionalCounter() const { return status_.capabilities & kCapTotaliserTwoDecimals; }
    bool CanReadTotaliser();
    bool IsActivationPending() const;
    bool IsCounterValid();
    std::uint8_t GetNozzleState() const;
    std::string GetErrorText();
    bool GetCtlTemperature(double& value);
    std::int32_t GetMinDose();
    std::int32_t GetMinRestDose();
    std::int32_t GetMaxDose();
    std::int32_t GetDoseQuantum();
    std::int32_t GetLiftedNozzle();
    std::int32_t RoundDose(std::int32_t ml);
    std::string FormatDose(std::int32_t ml);
    bool IsFueling();
    bool IsLocal() const;
    bool CanSetCounter() const;
    bool HasControllerAlarm() const { return false; }
    bool IsFree();
    bool HasPaymentText() const { return !PaymentText.empty(); }
    bool HasJob();
    bool HasPrepaidJob() { return IsPrepaid() && HasJob(); }
    bool IsStartRequested() override { return status_.flags & kSfStartPending; }
    bool GetIsEnabled() override { return IsEnabled(); }
    bool DensityApplied = false;
    std::int32_t RawOutput = 0;
    std::int64_t StatusTime = 0;  // monotonic ns
    std::int32_t LastOutput = 0;
    std::int64_t LastOutputTime = 0;
    std::uint8_t LastState = psNoLink;
    std::int64_t LastStateTime = 0;
    std::uint8_t LinkFlag = 0;
    std::int32_t ClosedTransaction = std::int32_t(0x80000000u);
    std::int32_t ResetTransaction = -2;

    // ---- Requests ----
    void Reset();
    void ActivateCtl(TPump* from);
    void Deactivate();
    void Pause();
    void Resume();
    void Restart(std::int32_t dose);
    void StopWithReason(bool operatorStop);
    void ForceOutput();
    void StartProductInput();
    void StopProductInput();
    void TurnLightOn();
    void TurnLightOff();
    void SetCtlCounter(std::int64_t value);
    void SetDensityFactor(double factor);
    // Posts nothing when the controller already has the price.
    void SetCtlPrice(Currency price);
    void SendPrice();
    void AcquireCounterIfReadable();

    // ---- Reservation ----
    bool Capture(bool showMessage);
    void ReleaseCapture();
    bool CaptureFor(std::int32_t client);
    void ReleaseFor(std::int32_t client);
    bool IsCapturedBy(std::int32_t client) const { return status_.owner == TerminalOwnerId(client); }
    std::int32_t GetOwnerWs() const { return status_.owner; }
    bool IsCapturedByOther() const;
    bool IsMine() const;
    bool IsCapturedByMe() const;
    bool IsOrphanHere() const;
    bool HasJobHere();
    bool HasJobCapturedHere();
    bool HasForeignJob();
    bool Activate(std::int32_t wsid);
    // An inactive pump's activation asked of its controller and not waited
    // for: the main window asks it for each point it makes a view for, and
    // a controller slow to answer (or not polling yet) must not hold the
    // window's start for its request timeout.
    void PostActivate();

    // ---- Counters ----
    std::int64_t WrapCounter(std::int64_t ml) const;
    std::int64_t GetCounterMl() override;
    double GetCounter() { return GetCounterMl() / 1000.0; }
    double GetRawCounter() { return InitialCounter + GetFullRealization(); }
    double GetRealizationWithCurrent();
    double GetCounterWithCurrent();
    std::int64_t GetTotalMlWithCurrent();
    std::string FormatCounter();
    bool GetPendingCounter(std::int64_t& value, bool corrected);
    bool GetPendingCounter(std::int64_t& ml) override { return GetPendingCounter(ml, true); }
    double AdjustCounterOffset(std::int64_t pumpCounterMl);
    void SyncCounter();
    std::int64_t GetInitialCounter() override { return std::llround(InitialCounter * 1000); }
    std::int64_t GetThirdCounter() override { return CounterOffset; }
    double InitialCounter = 0;
    std::int64_t CounterModulus = 10000000000LL;
    std::int64_t CounterOffset = 0;

    // ---- Counter corrections ----
    void CorrectCounter(bool checkCash, std::int64_t ml);
    void CorrectCounterNoCash(std::int64_t ml);
    void BookCounterCorrection(std::int32_t kind, std::int64_t ml);

    // ---- Job ----
    void ClearJob();
    std::int64_t GetJobId() override;
    std::int64_t NewJobId();
    std::int32_t GetOrderedDose() const { return Job.Dose; }
    double GetOrderedAmount() const { return Job.DoseAmount; }
    std::int32_t GetPaidDose() const { return Job.FinalDose; }
    Currency GetPaidAmount() { return DoseToAmount(Job.FinalDose); }
    std::int32_t GetJobDose() const;
    std::int32_t GetJobOutput();
    Currency GetJobOutputAmount() { return DoseToAmount(GetJobOutput()); }
    std::string GetCardNumber() const;
    std::string GetCardHolder() const;
    bool IsPrepaid();
    std::string GetTitle();

    TPumpJob Job;
    TPumpJob LastJob;
    std::uint8_t StartStage = 0, PrevStartStage = 0;
    std::uint8_t FinishStage = 0, PrevFinishStage = 0;
    std::uint8_t StageFailed = 0, StageAux = 0;
    std::int32_t EcrTranId = -1, CardTranId = -1, PrevCardTranId = -1, CashCardTranId = -1;
    bool OperatorStop = false;
    bool OutputPending = false;
    std::int64_t StartTime = 0;
    bool StartDeferred = false;
    std::string PaymentText;
    std::int32_t PaymentTextPrefix = -1;
    std::string CardHolderText;
    terminals::TCouponNumbersRecord CouponNumbers;
    // The output when the restart timeout began.
    std::int32_t TimeoutOutput = 0;
    // Follows the restart timeout of a stopped non-cash job
    // (DisableRestartTimeout); expired, the job may not be continued.
    void CheckRestartTimeout();
    bool StartTimeoutExpired();
    void StopRestartTimeout();
    // Accounting refunds queued before a start, by transaction id: 0 running,
    // 1 done, 2 failed or refused.
    std::map<std::int32_t, int> PendingRefunds;

    // ---- Job machinery (pump_job.cpp) ----
    void SetStartStage(std::uint8_t stage);
    void SetFinishStage(std::uint8_t stage);
    // Order intake; result gets 0, 34 (busy) or 38 (not reserved) or the
    // tank's code. True when the start steps run without a failure.
    bool StartByTerminal(const TJobOrder& order, std::int32_t* result = nullptr);
    void StartStep();
    void RetryStartStage();
    // The operator aborts the pending start-stage card operation, or gives
    // up the bonus card at stage 12 (after a question); false when nothing
    // was done.
    bool CancelStartOperation();
    // Moves the job of another nozzle of the same fuelling point here and
    // starts it.
    void TakeJobFrom(TPump& other);
    // The money a card is debited at start; raises when the receipt
    // arithmetic disagrees with itself (the start stops at stage 11).
    double CalcCardDebitAmount();
    // Gives up a start that has not reached fuelling.
    void CancelStart();
    // The operator's stop: cancels a start, pauses a prepaid output, else
    // stops it.
    void StopOrCancel();
    // Takes back a job the workstation left unsettled when it ended; the
    // pump settles it from the dispenser's last sale as soon as its
    // controller answers (see SettleUnsettledJob). The pump follows nothing
    // else until then.
    void AdoptUnsettledJob(const TUnsettledJob& job);
    bool AwaitsSettling() const { return unsettled_.has_value(); }
    // Drops the job of an output that started without being closed.
    void ResetJob();
    // Continues a paused or stopped job for the rest of its dose.
    void ContinueJob();
    void StartPump(bool restart, std::int32_t sourcePump);
    void StartCtl();
    void LogJobOrder();
    void UpdateFromController();
    bool CanCloseJob(std::uint8_t state, bool forced);
    void CloseJob();
    void PayPostpaidOutput(std::int32_t paymentKind, std::int32_t cardDose, Currency paidSum,
                           const std::string& cardText, const terminals::TCouponNumbersRecord* coupons = nullptr,
                           const TBuyer* buyer = nullptr, std::shared_ptr<IOrderSource> orderSource = nullptr);
    // The client's name and tax number into the job's buyer: the paying
    // list account's client, else a card's bonus client.
    void LoadAccountNames();
    void FinishPrepaid();
    void FinishPostpaid();
    void CompleteJob();
    void CloseOverflowJob();
    void RetryFinishStage();
    void EndJob();
    // Writes one output: the row (when the store is there and ml is not 0),
    // the realization and the output record. False when the row was
    // refused: nothing else was booked then.
    // ofJob false: output of no job (a counter correction).
    bool RecordOutput(std::int32_t ml, std::int32_t paymentKind, Currency price, bool correction,
                      bool ofJob = true);
    // ---- Card operations ----
    // The card transaction manager's result of transaction tranId (0
    // success); true when it was this job's. cardNotPresented is set for a
    // card read or bonus card that was not presented.
    bool OnTransactionResult(std::int32_t tranId, std::int32_t result, bool& cardNotPresented);
    // The money to give back to a cash card for the undelivered part.
    Currency CalcCashCardRefund();
    // A cash-card transaction of the finish for dose ml.
    void DoCashCardFinishOp(std::int32_t type, std::int32_t dose);
    // ---- Receipts ----
    TReceiptAmounts CalcReceiptAmounts(std::int32_t dose, bool start);
    void FillReceiptAmounts(std::int32_t dose, bool start);
    // The fiscal register's outcome of a queued document; only the job's
    // own (EcrTranId) counts.
    void OnReceiptEvent(std::int32_t tranId, bool success, const std::int32_t numbers[4]);
    // The extra lines of a fuel receipt; withAccount adds the account's own.
    std::vector<std::string> BuildReceiptExtraLines(bool withAccount);
    std::string GetReceiptAdvertisingText();
    // The slip of an account payment for dose ml; nothing for 0.
    void PrintAccountSlip(std::int32_t dose);
    // The receipts of technological output (MeasurerCheckType).
    void PrintMeasurerReceipts();
    // The goods receipt of the job's output, when the options (or the
    // operator) want one.
    void PrintGoodsReceipt();
    void ShowOnCustomerDisplay(std::int32_t dose, double price);
    // The receipts after a post-paid output.
    void PrintPostpaidReceipts();
    void OnFinishOperationDone();
    // The operator's Enter at finish stage 2.
    void FinishNow();
    // The receipts and rows of a post-paid output once its card operations
    // are done; also the operator's go-ahead at finish stages 19 and 20.
    void FinishStep();
    void TellOrderSourceOfStart();
    void TellOrderSourceOfEnd(bool prepaid);
    void OrderSourceFailed(const std::string& error);
    // The operator aborts the running finish-stage card transaction (after
    // a question); false when nothing was aborted.
    bool CancelFinishOperation();
    // The operator gives up the current finish stage.
    void AbandonFinishStage();
    // A card payment chosen for a post-paid output (terminal or -1 for the
    // whole dose), and the way back to the discount-card payment kept.
    void SetCardPayment(std::int32_t terminal);
    void RestoreDeferredCardJob();
    // The job is a terminal order of that terminal and card; the second also
    // finishes it when the output has ended.
    bool IsJobOfCard(std::int32_t terminal, const std::string& cardNumber) const;
    bool CompleteJobOfCard(std::int32_t terminal, const std::string& cardNumber);

    // ---- Money of the job over its discount list ----
    Currency DoseToAmount(std::int64_t ml);
    Currency DoseToAmountEx(const rtl::IntfPtr<terminals::IDiscountList>& list, std::int64_t ml);
    Currency DoseCostAtFullPrice(std::int64_t ml);
    std::int32_t AmountToDose(std::uint8_t roundingType, Currency money);
    std::int32_t AmountToDoseEx(const rtl::IntfPtr<terminals::IDiscountList>& list, std::uint8_t roundingType,
                                Currency money);
    void GetDiscountInfo(std::int64_t ml, std::uint8_t& kind, double& value);
    bool HasDiscount() { return Job.Discounts->Count() > 0; }
    // A discount request: one fuel position of quantity 1 at the price,
    // with the dose quantum, product code and name.
    rtl::IntfPtr<terminals::IPaymentList> FillDiscountRequest(std::uint8_t roundingType);
    void SetDiscount(std::uint8_t discountClass, std::uint8_t kind, double value, bool remove);
    void RecalcOrder(bool recompute);
    void ApplyOperationDiscount(const TOperationDiscount& op, bool discountCard);
    bool ApplyDiscount(std::int32_t paymentKind, const rtl::IntfPtr<terminals::IDiscountList>& list,
                       rtl::TDateTime time, std::int64_t ml);
    bool CalcDiscountedOrder(std::int32_t paymentKind, const rtl::IntfPtr<terminals::IDiscountList>& list,
                             rtl::TDateTime time, Currency money);
    // The operator's return of an undelivered coupon part; false when
    // nothing was changed.
    bool AdjustCouponDose(bool byLitres);
    // The operator's return of an undelivered account part.
    void AskAccountReturn();
    std::int32_t GetEcrSection(std::int32_t paymentKind, std::int32_t terminal);
    std::int32_t GetJobEcrSection() { return GetEcrSection(Job.PaymentKind, -1); }

    // ---- The event log's view ----
    std::uint8_t Number() const override { return static_cast<std::uint8_t>(id_); }
    std::uint8_t ProductCode() const override;
    data::TPumpFigures Figures() override;

protected:
    void SaveItems(rtl::TStream& stream) override;
    void LoadItems(rtl::TStream& stream) override;
    bool GetPublishedProperty(std::string_view name, rtl::Variant& value) override;
    bool GetExtraProperty(std::string_view name, rtl::Variant& value) override;

private:
    struct TJobRow {
        std::int32_t ml;
        std::int32_t kind;
        bool correction;
    };
    // The numbered coupons of the job are spent once fuel was given (or the
    // option or the operator says they are).
    void RegisterUsedCoupons();
    // Writes the rows not yet written; false (StageFailed set) when one is
    // refused.
    bool WriteJobRows(const std::vector<TJobRow>& rows);
    void CheckStarted();
    // The job's schema discount is put back before a restart or resume.
    void ReapplySchemaDiscount();
    // The tank is captured for a delivery or locked by the model: a start
    // waits for it.
    bool TankLocked() const;
    // The card step of the start (discount card, cash card, card); true
    // when an operation was queued and the step waits for it.
    bool QueueStartCardOperation();
    // Accounting refunds before the start; true when the step ends here.
    bool RunRefundsBeforeStart();
    // The receipt before fuelling; true when the start waits for it.
    bool PrintStartReceipt();
    // The operation record of a card transaction: the sale and its goods
    // list; the payment item of an earlier transaction is dropped.
    void FillOpData(terminals::TOpData& op, std::int32_t dose, double amount, bool byMoney = false);
    // The goods list of a card transaction: one position of the product
    // at the price with the job's discounts, by money or by the dose, and
    // the fuelling point as its "FpID".
    rtl::IntfPtr<terminals::IPaymentList> FillPaymentList(bool byMoney, std::int32_t dose);
    // Card operations of the finish; each keeps the queued id in
    // CardTranId and marks the stage failed when nothing was queued.
    void QueueCardDebit(std::int32_t ml);
    void QueueLnrDebit(std::int32_t ml);
    void QueueCardRefund(std::int32_t ml);
    void QueueLnrRefund(std::int32_t ml);
    void QueueOrderFinished(std::int32_t ml);
    void QueueBonusReturn(std::int32_t ml, double money);
    void QueueBonusOperation(std::int32_t ml, bool byMoney);
    void Queued(std::int32_t tranId);
    // Aborts the running card transaction after the operator's OK.
    bool AbortCardOperation(const char* name);
    // The discount the terminal gave with an operation.
    void ApplyOpDiscount(const terminals::TOpData& op, bool discountCard);
    // Whole litres for account and technological output where the options
    // say so.
    void RoundOutputToLitres(bool postpaid);
    // The coupon or account part not delivered, set to the nominals or
    // asked of the operator.
    void AdjustUndeliveredCoupons();
    bool IsCashCardJob();
    // A card payment whose terminal registers the fiscal receipts, and the
    // card transaction a receipt belongs to.
    bool TerminalRegistersReceipts();
    std::int32_t ReceiptCardTransaction();
    // The bonus check of an order of litres worth amount; bonusAfterPayment
    // is set when the bonus card follows the payment.
    bool CheckBonusCard(bool& bonusAfterPayment, double litres, double amount);
    void ConvertBonusToLnr();
    // A refund to a bonus-handling terminal that will not be made: the
    // undelivered part stays debited from the card's account, and the shop
    // journal says so.
    void LogBonusDebitCancel();
    // The card's bonus account and client, and the bonuses a sale added,
    // as an operation record brought them back; amountAlone takes the
    // amount even when the record names no account.
    void TakeBonusAccount(const terminals::TOpData& op);
    void TakeBonusAddition(const terminals::TOpData& op, bool amountAlone);
    // Prints a terminal slip (and its copy when the terminal prints one).
    void PrintPendingSlip(const std::string& text, std::int32_t terminal);
    TFuelReceipt MakeReceipt(std::int32_t ml, double price, double discount, double sum);
    // The prepayment's receipt at the start, with the order's own lines.
    TFuelReceipt MakeStartReceipt();
    // A return carries no advertising text.
    TFuelReceipt MakeReturnReceipt(std::int32_t ml, double price, double discount, double sum);
    // The receipts of a prepaid job's end; with the lock option a receipt
    // after fuelling sets finish stage 4 (the pump waits for it).
    void PrintPrepaidReceipts();
    void PrintReturnReceipts();
    void OnControllerStarted();
    void OnStateChanged(std::uint8_t state);
    void PostReset();
    void BookPumpSale(const TSaleRecord& sale, std::int32_t wsid, int sign);
    void BindTank(std::int32_t tankNo);
    // The fuel of an output: its temperature (-200 none) and densities,
    // and its volume at 15 degrees C for a product reduced to it.
    struct TOutputFuel {
        double temperature = -200;
        double density = 0, density15 = 0, volume15 = 0;
    };
    TOutputFuel MeasureOutputFuel(std::int32_t ml);
    // The card text an output row of the payment kind is booked under.
    std::string OutputCardText(std::int32_t paymentKind) const;
    // The sale's card, discount card and bonus values.
    void FillOutputCards(TOutputRow& row) const;
    std::int32_t Wsid() const;

    TForecourt& fc_;
    TFuelingPoint* fuelingPoint_;
    std::int32_t fpId_, id_, physAddress_, nozzle_;
    TPumpController* controller_ = nullptr;
    PumpStatus status_;
    std::int32_t counterDigits_ = 7;
    std::int32_t tankNo_ = 0;
    TTank* tank_ = nullptr;
    // Settles the adopted job once the controller shows the dispenser's
    // state; false while it has not answered yet.
    bool SettleUnsettledJob();
    // The job as its order records tell it, on a cleared job; false (the job
    // cleared again) for a card or loyalty job, which is not rebuilt.
    bool RebuildJob(const TUnsettledJob& job);
    // The receipts of a job another workstation booked while this one was
    // away: the money beyond the sale goes back here, where it was taken.
    void SettleReceiptsOfJobBookedElsewhere(const TUnsettledJob& job, const std::string& title);
    std::optional<TUnsettledJob> unsettled_;
    bool startPosted_ = false;
    std::int32_t startSource_ = -1;
    std::int64_t restartTimeoutSince_ = 0;  // monotonic ns; 0: not running
    bool restartTimeoutExpired_ = false;
};

// The list's full calculation of an order of ml at the source's price.
void CalcDiscountAmount(TProductSource& source, terminals::IDiscountList& list, std::int64_t ml,
                        terminals::TDiscountCalcResult& result);
// Any shift volume of at least 1 ml.
bool HasShiftTotals(const TPump& pump);
// States of a nozzle that is waiting, not moving fuel.
bool IsQuietState(std::uint8_t state);
// The display flags of a status: 5 / 3 / 1, plus 0x10 or 8, plus 0x20.
std::uint8_t MakeStatusFlags(const PumpStatus& status);
// "0.##" litres directly followed by the source's unit name.
std::string FormatQtyWithUnit(TProductSource& source, double litres);
std::string FormatProductQty(TProductSource& source, std::int64_t ml);
// Prints a card terminal's slip text on the forecourt's register
// (terminal_slips.h).
void PrintTerminalSlips(TForecourt& fc, const std::string& text, bool copy);

struct TPumpKey {
    std::int32_t operator()(const TPump& p) const { return p.ID(); }
};
// Pumps by number, in key order.
using TPumpList = TKeyedList<TPump, TPumpKey>;

}  // namespace pumps
