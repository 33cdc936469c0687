// The fuelling job machinery of a pump: the order intake, the start stage
// machine up to the controller's start, the status follow-up that closes a
// finished output, the finish stages and the output rows.
//
// The card transaction manager, the fiscal register and the station data
// module are reached through the narrow services of forecourt_services.h.
// Without them the station has no terminals and no register: a cash job
// runs 1 -> 6 -> closing, and a job that needs a card stops failed at its
// first card stage (the operator gives it up or pays otherwise). The card
// side of the finish and the operator's aborts are in pump_job_cards.cpp,
// the receipt texts in pump_job_receipts.cpp.
//
// Rules a reader must know:
//  1. Nothing here waits for the controller: requests are posted, and what
//     follows a start (stage 0, the start record) happens in the status
//     follow-up once the controller reports the output running. The main
//     thread is never held by a slow line.
//  2. A job's rows are written before anything else of its end is booked.
//     A refused row keeps the job at its finish stage with StageFailed and
//     the pump held; RetryFinishStage writes the rows not written yet, so
//     no row and no output record is ever written twice.
//  3. Fuel dispensed while no shift is open is booked like any other (row,
//     record, realization): it left the tank and was paid for. The
//     operator is told it was sold outside a shift.
//  4. The customer pays for the fuel delivered: a prepaid job that stopped
//     short is booked at the volume dispensed, never rounded up to its dose
//     (coupons and whole-litre accounts keep their own rules, the difference
//     booked as a correction row).
//  5. A card transaction the manager did not take leaves its stage failed:
//     nothing waits for an answer that cannot come.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/base/time/monotime.h"
#include "data/events/pump_records.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/fuel_reduction.h"
#include "devices/pumps/pump.h"
#include "devices/serial/app_utils.h"
#include "platform/rtl/exceptions.h"

namespace pumps {

namespace {

// The controller reports an output running or about to end.
bool IsRunningState(std::uint8_t s) { return s == psOutput || (s >= psStarting && s <= psOverflow); }

// States in which a started output stands still, finished or not. A paused output counts too,
// although ContinueJob may resume it. UpdateFromController uses this set to recalculate a schema
// discount for the volume given so far, and CanCloseJob to decide whether an unfinished output may
// be booked.
bool IsStopState(std::uint8_t s)
{
    return s == psStopped || s == psStoppedDueError || s == psOutputComplete || s == psPaused;
}

// Card and coupon payments are booked in two parts when more or less than
// the card dose was dispensed.
bool IsCouponKind(std::int32_t kind) { return kind > 0 && kind < kPayWholesale; }
// Paid by something other than cash: coupons, accounts, cards.
bool IsNonCashSaleKind(std::int32_t kind) { return kind > 0 && !IsTechnologicalKind(kind); }

const char* const kSoldOutsideShift = "Топливо отпущено вне смены";

// Program options the job reads.
constexpr std::uint32_t kOptWaitReceiptAtStart = 0x00800000;    // "Ожидать окончания печати чека при запуске ТРК"
constexpr std::uint32_t kOptLockPumpWithoutReceipt = 0x20000020;  // "Блокировать ТРК если не напечатан чек по факту"
constexpr std::uint32_t kOptRoundReceiptToPaid = 0x00000800;    // "Округлять сумму в чеке до уплаченной суммы ..."
constexpr std::uint32_t kOptNoAutoReceiptByFact = 0x70000040;   // "Не печатать автоматически чек по факту"
constexpr std::uint32_t kOptNoZeroReturns = 0x70000200;         // "Не печатать возвратные чеки по нулевой цене"
constexpr std::uint32_t kOptOverflowOutsideRealization = 0x10000200;  // "Не учитывать переливы в реализации"
constexpr std::uint32_t kOptNoCashPayments = 0x00080000;              // "Запретить наличные расчеты"
constexpr std::uint32_t kOptReceiptAfterEnter = 0x54000000;     // "При полностью отпущенной дозе печатать чек по факту только после нажатия Enter"
constexpr std::uint32_t kOptAccountSlip = 0x60000800;         // "Печатать квитанцию при отпуске по ведомостям"
constexpr std::uint32_t kOptTicketForMoneyTaken = 0x20000400;  // "Печатать квитанцию на полученные деньги при печати чека по факту"
constexpr std::uint32_t kOptSpendCouponsOnCancel = 0x60100000;  // "При отмене запуска гасить номерные талоны без запроса"
constexpr std::uint32_t kOptNoTerminalAbort = 0x30000001;       // "Запретить прерывание операций с внешними терминалами"
constexpr std::uint32_t kOptRoundTechOutput = 0x30000008;       // "Округлять технологический отпуск до целых единиц объема"
constexpr std::uint32_t kOptSmallCashlessOverflow = 0x60000010;  // "Небольшие переливы при отпуске по безналичному расчету ..."

// Rounds a double with the same RoundCurrency that RecordOutput applies to booked amounts. Receipt
// and refund sums go through it so that they end on the same minor unit as the books; rounding the
// double by other means could leave the two a unit apart.
double RoundMoney(double v) { return core::ucy::RoundCurrency(Currency::FromDouble(v)).ToDouble(); }


}  // namespace

// The previous stage moves on a real change only, so setting the current stage again just clears
// the failure marks. PrevStartStage is where a job returns when its bonus card is given up: a job
// that went from 1 to 12 goes back to 1. Because StageFailed is cleared here, the stage has to be
// set before the call that may fail it.
void TPump::SetStartStage(std::uint8_t stage)
{
    if (stage != StartStage) PrevStartStage = StartStage;
    StartStage = stage;
    StageFailed = 0;
    StageAux = 0;
}

// Works like SetStartStage, and later steps read the pair of stages. FinishStep takes 11 reached
// from 6 as a settled discount card, CompleteJob takes 11 reached from 8 as a refunded one. An
// extra stage put between such a pair would change which branch they choose.
void TPump::SetFinishStage(std::uint8_t stage)
{
    if (stage != FinishStage) PrevFinishStage = FinishStage;
    FinishStage = stage;
    StageFailed = 0;
    StageAux = 0;
}

// ---- Order intake ----

bool TPump::StartByTerminal(const TJobOrder& order, std::int32_t* result)
{
    auto answer = [&](std::int32_t code) {
        if (result) *result = code;
    };
    // Preset to accepted and overwritten by the refusals that come before the job is filled. A
    // false return that still carries kStartAccepted therefore means the order was taken over, but
    // its first start step failed or no job was left afterwards.
    answer(kStartAccepted);
    OutputPending = false;
    const std::int32_t dose = RoundDose(order.dose);
    const bool messages = !order.terminalOrder;

    double allowed = 0;
    std::int32_t tankCode = 0;
    // The tank check works in litres while doses are millilitres: a prepaid 25000 is asked for as
    // 25.0, an order that is not prepaid as 10.0. The call also fills allowed, from which
    // TankLimitDose is set below. Without a tank the check is skipped and allowed stays 0.
    if (tank_ && !tank_->CheckDose(allowed, messages, tankCode, order.prepaid ? dose / 1000.0 : 10.0)) {
        answer(tankCode);
        return false;
    }
    if (!Capture(messages)) {
        answer(kStartNotReserved);
        return false;
    }
    // A finished output or an error stop may still stand on the dispenser. It is reset and the
    // pump captured once more before the new order goes on; a capture refused at this point is
    // answered like the first one.
    if (GetCtlState() == psOutputComplete || GetCtlState() == psStoppedDueError) {
        Reset();
        if (!Capture(messages)) {
            answer(kStartNotReserved);
            return false;
        }
    }
    // From here on each refusal has to give the capture back, otherwise the pump would stay
    // reserved for an order that does not exist. A stopped pump is accepted as well as an idle
    // one.
    if (GetCtlState() != psIdle && GetCtlState() != psStopped) {
        answer(kStartPumpBusy);
        ReleaseCapture();
        return false;
    }
    ICardTransactions& cards = CardsOf(fc_.services);
    // The terminal is looked at after the capture, so the capture is released before the message
    // is shown. EAbort then ends the call without a result code of its own.
    if (IsCardPaymentKind(order.paymentKind) && !cards.TerminalReady(order.terminalId)) {
        ReleaseCapture();
        core::ShowError("Терминал " + cards.TerminalName(order.terminalId) + " не проинициализирован", "Ошибка");
        throw rtl::EAbort("");
    }

    // From here to the catch an exception gives the capture back, including the EAbort thrown when
    // a plugin refuses the order. The job is cleared first, so nothing of an earlier order remains
    // in fields the order does not fill.
    try {
        ClearJob();
        Job.OrderTime = rtl::Now();
        NewJobId();
        Job.KioskOrder = fc_.site.appMode == 3;
        Job.Dose = Job.DoseSent = dose;
        // Litres to millilitres, capped at the largest 32-bit value before the cast: 12.5 litres
        // gives 12500, while 3000000 litres would give 3000000000 and overflow the field. StartCtl
        // sends this limit when an order that is not prepaid names no dose.
        Job.TankLimitDose = static_cast<std::int32_t>(std::min(allowed * 1000, 2147483647.0));
        Job.MoneyAmount = order.moneyAmount;
        Job.MoneyDose = order.moneyDose;
        Job.BySum = order.bySum;
        Job.PaymentKind = order.paymentKind;
        Job.TerminalId = order.terminalId;
        Job.AccountId = order.accountId;
        Job.Prepaid = order.prepaid;
        Job.CardStep = order.cardStep;
        Job.ReceiptMode = order.receiptMode;
        Job.ReceiptModeFixed = order.receiptModeFixed;
        Job.CouponCount = order.couponCount;
        Job.PaidSum = order.paidSum;
        // The paid sum has three sources in falling order: the sum given with the order, the
        // ordered money for an order by sum, and further down the cost of the dose. Zero stands
        // for not given in both tests.
        if (Job.PaidSum == Currency() && order.bySum) Job.PaidSum = Currency::FromDouble(order.moneyAmount);
        if (order.discounts) Job.Discounts = order.discounts;
        // The first discount's type and value are kept apart from the list, because
        // ReapplySchemaDiscount needs them to set a schema discount again when a stopped output
        // goes on.
        if (auto first = Job.Discounts->First()) {
            Job.DiscountType = first->DiscountType();
            Job.DiscountValue = first->DiscountValue();
        }
        Job.WaybillText = order.waybillText;
        Job.OrderSource = order.orderSource;
        Job.Customer = order.customer;
        LoadAccountNames();
        Job.OrderText = order.orderText;
        Job.OrderReceiptLines = order.receiptLines;
        Job.OrderFlag = order.orderFlag;
        Job.WholesaleOrderId = order.wholesaleOrderId;
        Job.WholesaleData = order.wholesaleData;
        Job.WholesaleIsTrailer = order.wholesaleIsTrailer;
        Job.WholesaleSection = order.wholesaleSection;
        Job.OpCardData.PaymentType = order.paymentKind;
        if (order.terminalOrder) {
            // Read or debited on the terminal itself: the job takes what the
            // terminal did and queues nothing of its own at start.
            Job.Unattended = true;
            Job.OrderKind = 2;
            terminals::TOpData& op = Job.OpCardData;
            op.CardNumber = order.terminalCardNumber;
            op.FuelingPointID = fpId_;
            op.ProductCode = ProductCode();
            op.Price = GetPrice().ToDouble();
            op.TermID = order.terminalId;
            // One terminal transaction fills both ids, so the later steps find it whether CardStep
            // makes QueueStartCardOperation treat the order as read (stage 7) or as debited (stage
            // 5).
            op.TranID = op.PreDebitTranID = order.terminalTranId;
            Job.DebitSlip = order.terminalSlip;
            PaymentText = order.terminalCardNumber;
        }
        Job.DoseAmount = DoseToAmount(dose).ToDouble();
        if (Job.PaidSum == Currency()) Job.PaidSum = Currency::FromDouble(Job.DoseAmount);
        // True unless an attended order was given by sum. CalcReceiptAmounts may pull a start
        // receipt to the paid sum only while this is false.
        Job.NoTotalRounding = !Job.BySum || Job.Unattended;
        StopRestartTimeout();
        TimeoutOutput = 0;
        // No receipt of ours is planned when the shift is closed, no register is present, the
        // workplace is of type 8 or the card's terminal driver reports capability 9. Mode 0 also
        // makes the event and output records say that there was no receipt.
        if (!fc_.site.shiftOpen || !FiscalOf(fc_.services).Present() || fc_.site.workplaceType == 8)
            Job.ReceiptMode = 0;
        else if (IsCardPaymentKind(Job.PaymentKind) && cards.DriverCapability(Job.TerminalId, 9))
            Job.ReceiptMode = 0;
        Job.PluginText.clear();
        // The plugins see the discounted figures and may replace the account, the coupon count and
        // the plugin text, so these are copied back after a consent. A refusal clears the job and
        // leaves through the catch below, which releases the pump.
        if (IPluginDiscounts* plugins = fc_.services.plugins) {
            terminals::TDiscountCalcResult calc;
            CalcDiscountAmount(*this, *Job.Discounts, Job.Dose, calc);
            TPrepayJobCheck check;
            check.paymentKind = Job.PaymentKind;
            check.productCode = ProductCode();
            check.amount = calc.Amount;
            check.price = GetPrice();
            check.discount = calc.PriceDiscount;
            check.dose = Job.Dose;
            check.pumpNo = id_;
            check.fpNo = fpId_;
            check.tankNo = tankNo_;
            check.accountId = Job.AccountId;
            check.couponCount = Job.CouponCount;
            if (!plugins->StartingPrepayJob(check)) {
                ClearJob();
                throw rtl::EAbort("");
            }
            Job.AccountId = check.accountId;
            Job.CouponCount = check.couponCount;
            Job.PluginText = check.pluginText;
        }
    } catch (...) {
        ReleaseCapture();
        throw;
    }
    // The order is logged before the first step, because StartStep may run straight through to
    // posting the start in the same call.
    LogJobOrder();
    SetStartStage(1);
    StartStep();
    return !StageFailed && HasJob();
}

void TPump::LogJobOrder()
{
    data::TRudEventLog* log = fc_.services.eventLog;
    if (!log) return;
    data::TStartPumpJobRec r;
    r.quantity = static_cast<std::uint32_t>(Job.Dose);
    r.paymentType = Job.PaymentKind;
    r.ct = Job.ReceiptMode;
    r.api = static_cast<std::uint32_t>(Job.AccountId);
    r.price = GetPrice();
    if (!Job.Prepaid) {
        // An order that is not prepaid is logged as 3 and without a sum. For a prepaid one
        // MoneyDose gives 1, otherwise BySum gives 2 and a plain volume 0. The sum looks at BySum
        // alone: an order for 500.00 is logged with 500.00, an order by volume with the cost of
        // its dose.
        r.st = 3;
    } else {
        r.st = Job.MoneyDose ? 1 : Job.BySum ? 2 : 0;
        r.sum = Currency::FromDouble(Job.BySum ? Job.MoneyAmount : Job.DoseAmount);
    }
    log->LogStartPumpJob(*this, r);
}

// ---- The start stage machine ----

void TPump::StartStep()
{
    using F = ICardTransactions::Feature;
    ICardTransactions& cards = CardsOf(fc_.services);
    // StartStep is entered again whenever an operation it queued has been answered, and the stage
    // says which one that was. A return leaves an operation or a decision outstanding; falling
    // through to the end posts the start. A prepaid cash job that waits for its receipt goes 1, 4,
    // then on the receipt's answer 6 and to the controller.
    StageFailed = 0;
    if (StartStage == 0) return;
    const std::int32_t kind = Job.PaymentKind, term = Job.TerminalId;
    const bool card = IsCardPaymentKind(kind), lnr = kind == -2;
    if (RunRefundsBeforeStart()) return;

    // The bonus flags are worked out afresh at stage 1, since a job can return there after refunds
    // or after a card that was not presented. BonusRefused keeps a card already given up from
    // being offered again. CheckBonusCard reports through after whether the bonus operation comes
    // before or after the payment.
    if (StartStage == 1 && !Job.BonusRefused) {
        Job.UseBonusCard = Job.BonusAfterPayment = false;
        const std::int32_t bonusTerminal = cards.BonusTerminal();
        bool after = false;
        if (Job.Prepaid && Job.CardStep < 2 && bonusTerminal >= 0 && cards.Offers(bonusTerminal, F::MoneyCards, kind) &&
            CheckBonusCard(after, Job.Dose / 1000.0, Job.DoseAmount)) {
            Job.BonusAfterPayment = after;
            Job.BonusTerminalId = bonusTerminal;
            Job.UseBonusCard = true;
        }
    }
    const bool bonusPending = Job.UseBonusCard && !Job.BonusAfterPayment && !Job.BonusRefused;
    if (StartStage == 1 && bonusPending) {
        SetStartStage(12);
        Job.BonusQueued = true;
        QueueBonusOperation(Job.Dose, Job.BySum || (fc_.site.appMode == 3 && !card && !lnr));
        return;
    }
    // The bonus card was handled before the payment, so its discount is applied before a payment
    // amount is worked out. The slip lines are emptied once printed, because PrintPrepaidReceipts
    // would otherwise add them to its slip. With bit 0x40 set the job rests at stage 13 until
    // StartStep is called again.
    if (StartStage == 12 && !Job.BonusAfterPayment) {
        ApplyOpDiscount(Job.BonusOpData, true);
        PrintPendingSlip(Job.BonusOpData.CheckLines, Job.BonusTerminalId);
        Job.BonusOpData.CheckLines.clear();
        if (fc_.config.bonusParams & 0x40) {
            SetStartStage(13);
            return;
        }
    }
    std::uint8_t s = StartStage;
    // A payment is queued from stage 1, or from 12 or 13 when the bonus came first. A terminal
    // order makes QueueStartCardOperation move the stage and answer false, so the code goes on in
    // the same call and has to read the stage again below.
    if (Job.Prepaid && ((s == 1 && !bonusPending) || ((s == 12 || s == 13) && !Job.BonusAfterPayment)) &&
        QueueStartCardOperation())
        return;
    // The rest of a job whose discount card has paid its part is now debited from a payment card
    // with operation type 3. The amount is calculated before the terminal is called, so a sum that
    // CalcCardDebitAmount rejects is not debited.
    if (StartStage == 14 && IsCashCardJob()) {
        SetStartStage(11);
        FillOpData(Job.OpCardData, Job.Dose, CalcCardDebitAmount());
        CardTranId = CashCardTranId = cards.CashCardTransaction(3, term, Job.OpCardData);
        return;
    }
    s = StartStage;
    if (s == 3 || s == 5 || (s == 7 && Job.OrderKind == 2)) cards.CompleteDebit(Job.OpCardData);
    const bool operationDone = s == 2 || s == 3 || s == 5 || s == 7 || s == 10 || s == 11;
    if (operationDone) ApplyOpDiscount(Job.OpCardData, lnr);
    if (Job.Prepaid && s == 3 && (!Job.UseBonusCard || Job.BonusAfterPayment) &&
        fc_.Data().CountCardPaymentTypes() > 0 && !cards.LnrCardPresent(term, kind)) {
        // The discount card paid its part; the rest waits for the operator.
        if (!Job.KioskOrder) PrintPendingSlip(Job.DebitSlip, term);
        Job.DebitSlip.clear();
        SetStartStage(14);
        return;
    }
    if (Job.Prepaid && operationDone && s != 2 && !Job.KioskOrder && (card || lnr)) {
        PrintPendingSlip(Job.DebitSlip, term);
        Job.DebitSlip.clear();
    }
    // The bonus operation that follows the payment. Stages 12 and 13 are excluded because it has
    // then already been done, and stage 4 because the receipt was already registered. The branch
    // does not apply when the paying terminal handles bonuses itself.
    if (Job.UseBonusCard && !cards.Offers(term, F::Bonus, kind) && Job.BonusAfterPayment && !Job.BonusRefused &&
        s != 4 && s != 12 && s != 13) {
        SetStartStage(12);
        Job.BonusQueued = true;
        QueueBonusOperation(Job.Dose, Job.BySum);
        return;
    }
    if (StartStage == 12 && Job.BonusAfterPayment) {
        ApplyOpDiscount(Job.BonusOpData, true);
        PrintPendingSlip(Job.BonusOpData.CheckLines, Job.BonusTerminalId);
        Job.BonusOpData.CheckLines.clear();
    }
    if (StartStage == 12) {
        SetStartStage(13);
        if ((fc_.config.bonusParams & 0x40) && HasDiscount()) return;
    }
    s = StartStage;
    // Stage 4 is missing from this list on purpose: a job arriving from it has just had its
    // receipt answered, and taking it in would register the same receipt twice.
    if ((s == 1 || s == 3 || s == 5 || s == 7 || (s >= 10 && s <= 14)) && Job.Prepaid && PrintStartReceipt()) return;
    if (StartStage != 6) SetStartStage(6);
    // A locked tank leaves the job at stage 6 with nothing posted. UpdateFromController sees
    // StartDeferred and starts the pump once the tank is free, or drops the mark when the job
    // leaves stage 6.
    if (TankLocked()) {
        StartDeferred = true;
        return;
    }
    StartPump(false, -1);
}

// Settles refunds still owed on a terminal before a new card order. True means the start has to
// stop here, either waiting for answers or given up at stage 0; false lets StartStep go on. Stage
// 8 is used for cards and 9 for kind -2. OnTransactionResult marks an answered refund in
// PendingRefunds and calls StartStep, which comes back here.
bool TPump::RunRefundsBeforeStart()
{
    ICardTransactions& cards = CardsOf(fc_.services);
    const std::int32_t kind = Job.PaymentKind, term = Job.TerminalId;
    const bool lnr = kind == -2;
    if (StartStage == 1 && !Job.Unattended && (IsCardPaymentKind(kind) || lnr) &&
        cards.RefundsWaitBeforeStart(term, kind)) {
        if (!fc_.site.unattendedMode &&
            !core::Confirm("Перед запуском будут выполнены учетные возвраты.\r\nПродолжить?", "Подтвердите")) {
            SetStartStage(0);
            return true;
        }
        // From this mark on the terminal belongs to the refunds. The exits below and CancelStart
        // free it again; an exit without FreeTerminal would leave it in use for later orders.
        if (!cards.MarkTerminalInUse(term)) {
            if (!fc_.site.unattendedMode)
                core::ShowError("Картридер " + cards.TerminalName(term) + " занят выполнением другой операции.",
                                "Ошибка");
            SetStartStage(0);
            return true;
        }
        PendingRefunds.clear();
        SetStartStage(lnr ? 9 : 8);
    }
    if (StartStage != 8 && StartStage != 9) return false;
    // An empty map means the batch has not been queued yet. If no debits are registered any more
    // the terminal is freed and the start goes on at stage 1 within the same call. Ids below 0 are
    // not entered, since no answer could be matched to them.
    if (PendingRefunds.empty()) {
        if (!cards.HasRegisteredDebits(term, kind)) {
            cards.FreeTerminal(term);
            SetStartStage(1);
            return false;
        }
        for (std::int32_t id : cards.QueueRefundsWithoutCard(term, kind))
            if (id >= 0) PendingRefunds[id] = 0;
        if (PendingRefunds.empty()) {
            // Debits wait but none could be refunded: the start does not
            // go on over them.
            cards.FreeTerminal(term);
            SetStartStage(0);
            return true;
        }
    }
    // State 0 is unanswered, 1 done, 2 failed. With {101: 1, 102: 0} the start keeps waiting; with
    // {101: 1, 102: 2} it is given up, because one failed refund stops the start even when the
    // others went through.
    for (const auto& [id, state] : PendingRefunds)
        if (state == 0) return true;
    cards.FreeTerminal(term);
    bool failed = false;
    for (const auto& [id, state] : PendingRefunds) failed |= state != 1;
    PendingRefunds.clear();
    if (failed) {
        SetStartStage(0);
        return true;
    }
    SetStartStage(1);
    return false;
}

// Prints what the receipt mode asks for at the start: mode 1 registers the sale, mode 3 queues a
// ticket and keeps the receipt for PumpReceiptSetPrinted, mode 2 leaves the receipt for the end
// and notes the money taken. True means the job waits at stage 4 for the register's answer.
bool TPump::PrintStartReceipt()
{
    using F = ICardTransactions::Feature;
    TellOrderSourceOfStart();
    // Has to come before the receipts are built, since MakeStartReceipt takes its dose, price,
    // discount and sum from the job fields filled here.
    FillReceiptAmounts(Job.Dose, true);
    IFiscalRegister& ecr = FiscalOf(fc_.services);
    if (IsAccountKind(Job.PaymentKind) && core::IsOpt(kOptAccountSlip)) PrintAccountSlip(Job.Dose);
    if ((Job.ReceiptMode == 1 || Job.ReceiptMode == 3) && ecr.Present()) {
        const TFuelReceipt receipt = MakeStartReceipt();
        if (Job.ReceiptMode == 1) {
            EcrTranId = ecr.RegisterFuelSale(receipt);
            // PrintReturnReceipts gives money back on a receipt only when this is set, so a
            // prepaid job without a registered sale prints no return.
            Job.PrepaidReceiptPrinted = true;
        } else {
            Job.ReceiptData = receipt;
            EcrTranId = ecr.QueuePrepaymentTicket(receipt);
        }
        const bool terminalReceipts = IsCardPaymentKind(Job.PaymentKind) &&
                                      CardsOf(fc_.services).Offers(Job.TerminalId, F::RegistersReceipts, Job.PaymentKind);
        // Without one of these reasons the start goes on while the register is still printing.
        // OnReceiptEvent then finds no stage waiting for the receipt and does not move the job.
        if (core::IsOpt(kOptWaitReceiptAtStart) || fc_.site.appMode == 3 || terminalReceipts) {
            SetStartStage(4);
            return true;
        }
    } else if (Job.ReceiptMode == 2 && !IsCardPaymentKind(Job.PaymentKind)) {
        // Kept for the final receipt, which shows the larger of this and the charged sum as paid:
        // 1000.00 taken and 730.50 delivered gives a receipt for 730.50 with 1000.00 paid.
        Job.MoneyTaken = Job.BySum ? Job.MoneyAmount : Job.PaidSum.ToDouble();
        if (core::IsOpt(kOptTicketForMoneyTaken) && ecr.Present()) {
            TFuelReceipt ticket = MakeReceipt(Job.ReceiptDose, Job.ReceiptPrice, 0, Job.MoneyTaken);
            ticket.paidSum = Job.MoneyTaken;
            ecr.QueuePrepaymentTicket(ticket);
        }
    }
    return false;
}

void TPump::RetryStartStage()
{
    ICardTransactions& cards = CardsOf(fc_.services);
    const std::int32_t term = Job.TerminalId;
    // The repeat carries the id of the previous attempt, unless the record already names an
    // original transaction. Repeated retries therefore keep the first id.
    if (IsCardPaymentKind(Job.PaymentKind) && Job.OpCardData.OrigTranID < 0) Job.OpCardData.OrigTranID = PrevCardTranId;
    try {
        // The failure mark is lifted before the repeat, and the catch sets it again. A step that
        // throws would otherwise leave the stage looking as if an answer were still on its way,
        // and the operator could not retry it.
        StageFailed = 0;
        switch (StartStage) {
        case 2:
            Queued(cards.PreDebitFuelLnr(term, Job.OpCardData, Job.BySum));
            break;
        case 3:
            Queued(cards.DebitFuelLnr(term, Job.OpCardData, Job.BySum));
            break;
        case 4:
            EcrTranId = FiscalOf(fc_.services).RegisterFuelSale(MakeStartReceipt());
            break;
        case 5:
            Queued(cards.DebitFuel(term, Job.OpCardData, Job.BySum));
            break;
        case 6:
            if (TankLocked()) {
                StartDeferred = true;
                return;
            }
            // The source pump noted at the first attempt is passed on, so the start record of a
            // moved job still names the pump it came from.
            StartPump(true, startSource_);
            break;
        case 7:
            Queued(cards.PreDebitFuel(term, Job.OpCardData, Job.BySum));
            break;
        case 8:
        case 9:
            StartStep();
            break;
        case 10:
        case 11:
            // The earlier attempt is closed on a terminal that finalizes its transactions before
            // the new one is queued. Stage 10 repeats operation type 0 and stage 11 type 3, as
            // QueueStartCardOperation chose them.
            if (cards.Offers(term, ICardTransactions::Feature::Finalize, Job.PaymentKind) && PrevCardTranId >= 0)
                cards.FinalizeTransaction(term, PrevCardTranId);
            Queued(cards.CashCardTransaction(StartStage == 10 ? 0 : 3, term, Job.OpCardData));
            CashCardTranId = CardTranId;
            break;
        case 12:
            Job.BonusQueued = true;
            QueueBonusOperation(Job.Dose, Job.BySum);
            break;
        default:
            break;
        }
    } catch (...) {
        StageFailed = 1;
        throw;
    }
}

// Gives up the operation the start is waiting for. At stage 12 the job itself drops the bonus card
// and goes on from the stage before it, with BonusRefused keeping StartStep from asking again. For
// a card read or debit the terminal is only asked to abort, and the stage changes when its answer
// reaches OnTransactionResult. Other stages answer false.
bool TPump::CancelStartOperation()
{
    const std::uint8_t s = StartStage;
    if (s == 12) {
        if (!core::WarnConfirm("Вы действительно хотите отказаться от использования бонусной карты?", "Подтвердите"))
            return false;
        // The ids go: a late answer of the bonus terminal is not this job's.
        StageFailed = 0;
        CardTranId = CashCardTranId = -1;
        Job.BonusUsed = Job.UseBonusCard = false;
        Job.BonusRefused = true;
        terminals::InitCardTranParams(Job.BonusOpData);
        Job.BonusOpData.OperationID = Job.JobId;
        SetStartStage(PrevStartStage);
        StartStep();
        return true;
    }
    const char* name = s == 2 || s == 7   ? "ЧТЕНИЕ КАРТЫ"
                       : s == 3 || s == 5 ? "ДЕБЕТОВАНИЕ КАРТЫ"
                       : s == 10          ? "ЗАКАЗ ПО КАРТЕ"
                       : s == 11          ? "ОПЛАТУ ПО КАРТЕ"
                                          : nullptr;
    return name && AbortCardOperation(name);
}

// True means an abort was requested, not that the card was left alone: the transaction may still
// end either way, and the stage waits for its result. A stage that has already failed, or a
// transaction no longer running, has nothing to abort.
bool TPump::AbortCardOperation(const char* name)
{
    if (StageFailed || core::IsOpt(kOptNoTerminalAbort)) return false;
    ICardTransactions& cards = CardsOf(fc_.services);
    if (CardTranId < 0 || !cards.TransactionRunning(CardTranId)) return false;
    if (!core::ErrorConfirm(std::string("ВЫ ДЕЙСТВИТЕЛЬНО ХОТИТЕ ОТМЕНИТЬ ") + name + "?", "Подтвердите")) return false;
    cards.AbortTransaction(CardTranId);
    return true;
}

// Moves a whole job to this pump and starts it here. The job and its transaction ids are copied
// before ResetJob on the other pump, which clears them there; with the ids at -1 a late answer is
// matched by this pump and not by the old one. Stage 6 is set at once because payment and receipt
// were settled on the other pump.
void TPump::TakeJobFrom(TPump& other)
{
    Job = other.Job;
    EcrTranId = other.EcrTranId;
    CardTranId = other.CardTranId;
    PrevCardTranId = other.PrevCardTranId;
    CashCardTranId = other.CashCardTranId;
    PaymentText = other.PaymentText;
    PaymentTextPrefix = other.PaymentTextPrefix;
    CouponNumbers.Assign(&other.CouponNumbers);
    TimeoutOutput = other.TimeoutOutput;
    restartTimeoutSince_ = other.restartTimeoutSince_;
    restartTimeoutExpired_ = other.restartTimeoutExpired_;
    other.ResetJob();
    SetFinishStage(0);
    SetStartStage(6);
    LogJobOrder();
    // Noted before the tank check, since a deferred start is posted later from
    // UpdateFromController and takes the source pump from this field.
    startSource_ = other.ID();
    if (TankLocked()) {
        StartDeferred = true;
        return;
    }
    StartPump(false, other.ID());
}

// Decides between booking the job and merely letting the pump go. The flag close is set where
// something may have been paid or dispensed: a noncash job stuck at its receipt, a posted start,
// or a job marked MustFinish. CloseJob then measures the output and sends the refunds that are
// due.
void TPump::CancelStart()
{
    bool close = false;
    const std::int32_t kind = Job.PaymentKind;
    // The refunds before the start hold the terminal, so it is freed here. Clearing the map makes
    // answers still on their way count as foreign to this job.
    if (StartStage == 8 || StartStage == 9) {
        CardsOf(fc_.services).FreeTerminal(Job.TerminalId);
        PendingRefunds.clear();
    }
    if (StartStage == 11 && StageFailed && Job.CardPaymentSet) {
        // The card chosen for the rest failed: back to the discount card.
        RestoreDeferredCardJob();
        SetStartStage(14);
        return;
    }
    // A receipt that did not come through is dropped by setting mode 0. A card, account or
    // discount card job is still closed, since its payment was made before stage 4 was reached.
    if (StartStage == 4) {
        Job.ReceiptMode = 0;
        close = IsCardPaymentKind(kind) || kind == -2 || IsAccountKind(kind);
    }
    // A failed payment after a used bonus card, and the two resting stages 13 and 14, leave a card
    // operation already done. MustFinish sends such a job through the finish, so that what was
    // taken from the card is given back.
    if ((StartStage == 5 || StartStage == 10 || StartStage == 11) && Job.BonusUsed && StageFailed) Job.MustFinish = true;
    if (StartStage == 13 || StartStage == 14) Job.MustFinish = true;
    if (StartStage == 6 || Job.MustFinish) close = true;
    SetStartStage(0);
    SetFinishStage(0);
    startPosted_ = false;
    StartDeferred = false;
    UpdateStatus();
    const std::uint8_t s = GetCtlState();
    // States in which no stop is needed. In the others fuel may be flowing or about to flow, so a
    // stop is posted before the job is closed or released.
    const bool standing = s == psNoLink || s == psIdle || s == psStopped || s == psStoppedDueError ||
                          s == psOutputComplete || s == psPaused || s == psPendingOverflow || s == psInputProduct ||
                          s == psLinkLoss || s == psInactive || s == psDisabled;
    if (!standing && Controller()) {
        OperatorStop = true;
        Controller()->PostStop();
    }
    // The controller state is read again here, because the stop above may have changed it. A cash
    // job cancelled at stage 1 on an idle pump has nothing to book: CanCloseJob refuses, and only
    // the capture is released.
    if (close || (HasJobHere() && CanCloseJob(GetCtlState(), true))) {
        CloseJob();
    } else if (HasJobHere()) {
        ReleaseCapture();
    } else if (s != psNoLink && s != psResetting && s != psIdle && s != psInputProduct) {
        PostReset();
    } else if (Status().owner == fc_.site.wsid) {
        ReleaseCapture();
    }
}

void TPump::StopOrCancel()
{
    if (StartStage != 0) {
        CancelStart();
        return;
    }
    if (!Controller()) return;
    OperatorStop = true;
    // A prepaid output is paused where the controller can do so, which leaves its dose in place
    // for PostResume. Otherwise it is stopped, and ContinueJob has to send the rest as a new dose.
    if (IsPrepaid() && (GetCtlFlags() & kCapPause))
        Controller()->PostPause();
    else
        Controller()->PostStop();
}

// Continues an interrupted output in one of two ways. A paused controller that can resume keeps
// its dose, so EarlierOutput stays as it is. A stopped one gets the undelivered rest as a new
// dose, and the volume given so far moves to EarlierOutput.
void TPump::ContinueJob()
{
    UpdateStatus();
    if (!Controller()) return;
    const std::int32_t output = GetOutputSoFar();
    auto tooSmall = [&] {
        core::ShowError("Отпуск на ТРК не может быть продолжен менее чем на " +
                            FormatQtyWithUnit(*this, GetMinRestDose() / 1000.0),
                        "Ошибка");
    };
    auto logRestart = [&](std::int32_t rest) {
        if (data::TRudEventLog* log = fc_.services.eventLog)
            log->LogPumpRestart(*this, static_cast<std::uint32_t>(std::max(rest, 0)), Job.PaymentKind,
                                Job.ReceiptMode != 0);
    };
    if ((GetCtlFlags() & kCapResume) && GetCtlState() == psPaused) {
        const bool prepaid = IsPrepaid();
        const std::int32_t rest = prepaid ? Job.Dose - output : GetMaxDose() - output;
        if (prepaid && rest < GetMinRestDose()) {
            tooSmall();
            return;
        }
        logRestart(rest);
        ReapplySchemaDiscount();
        OperatorStop = false;
        Controller()->PostResume();
        return;
    }
    // The rest is what neither this run nor the earlier ones gave. With 20000 ordered and 7500
    // given the rest is 12500 and EarlierOutput becomes 7500; after another 5000 the rest is 20000
    // - 5000 - 7500 = 7500. Less than one dose step ends the call silently, less than the minimum
    // rest with a message.
    const std::int32_t rest = RoundDose(Job.Dose - output - Job.EarlierOutput);
    if (rest < GetDoseQuantum()) return;
    if (rest < GetMinRestDose()) {
        tooSmall();
        return;
    }
    if (GetCtlState() != psStopped) return;
    // Done before the restart is posted, because the current run's volume is taken as starting
    // anew afterwards. Without this step the volume already given would be missing from the next
    // calculation of the rest.
    Job.EarlierOutput += output;
    Job.DoseSent = rest;
    ReapplySchemaDiscount();
    OperatorStop = false;
    Controller()->PostRestart(Millilitres(rest));
    logRestart(rest);
}

// While the pump stands, UpdateFromController sets a schema discount for the volume given so far.
// Before the output goes on, the discount of the order is put back from the type and value saved
// at intake.
void TPump::ReapplySchemaDiscount()
{
    if (Job.Discounts->HasKind(kDiscountClassSchema))
        SetDiscount(kDiscountClassSchema, Job.DiscountType, Job.DiscountValue, false);
}

void TPump::ResetJob()
{
    SetStartStage(0);
    SetFinishStage(0);
    // A start was recorded and its output record is still owed. A volume of 0 writes no row and no
    // sale, just the closing event record. It comes before ClearJob because the record needs the
    // payment kind.
    if (OutputPending) RecordOutput(0, Job.PaymentKind, GetPrice(), false);
    OutputPending = false;
    // With the ids at -1, answers of terminals and the register that arrive after the reset no
    // longer match this pump and are ignored.
    EcrTranId = CardTranId = PrevCardTranId = CashCardTranId = -1;
    ClearJob();
    StopRestartTimeout();
    TimeoutOutput = 0;
    PostReset();
}

void TPump::StartPump(bool restart, std::int32_t sourcePump)
{
    (void)restart;
    LastOutput = 0;
    UpdateStatus();
    // Without a working controller nothing is posted. The job stays at its stage marked failed, so
    // RetryStartStage can try again or CancelStart can close it.
    if (GetCtlState() == psNoLink || GetCtlState() == psError || !Controller()) {
        StageFailed = 1;
        return;
    }
    startSource_ = sourcePump;
    StartCtl();
    UpdateStatus();
    // Catches an answer that is already there. Usually the start is still pending, CheckStarted
    // returns at once, and UpdateFromController decides later.
    CheckStarted();
}

void TPump::StartCtl()
{
    PumpDose dose;
    // A prepaid dose is a hard limit, and goes out as money only when the order was a money dose
    // without a discount; with a discount the volume is the limit. Otherwise a dose below 1 is
    // replaced by the tank limit: no dose and 12.5 litres allowed sends 12500 ml.
    if (Job.Prepaid) {
        dose.volume = Millilitres(Job.Dose);
        dose.limited = true;
        dose.byMoney = Job.MoneyDose && !HasDiscount();
        dose.money = Currency::FromDouble(Job.MoneyAmount);
    } else {
        dose.volume = Millilitres(Job.Dose < 1 ? Job.TankLimitDose : Job.Dose);
        dose.limited = false;
    }
    // Keeps the dose that really went out, which may be the tank limit and not Job.Dose. The start
    // record and the remainder in the stop record are taken from it.
    Job.DoseSent = static_cast<std::int32_t>(dose.volume.Count());
    Controller()->PostStart(fc_.site.wsid, dose);
    startPosted_ = true;
}

// Decides the posted start once the controller has answered it: either the
// output runs (the start record and the start's follow-ups), or the
// controller stays where it was (the start failed). The answer is the
// status snapshot in which the start is no longer pending: the controller
// clears that flag and publishes the state its start reached under one
// lock, so a start still being served (taken from the slot, its new state
// not yet published) is never mistaken for a refused one, and a state left
// from before the start is never mistaken for its answer.
void TPump::CheckStarted()
{
    if (!startPosted_ || StartStage != 6) return;
    if (Status().flags & kSfStartPending) return;
    const std::uint8_t s = GetCtlState();
    // Cleared before the outcome is handled, so one posted start is judged once. A later status
    // then cannot write a second start record or a second failure.
    startPosted_ = false;
    if (IsRunningState(s)) {
        OnControllerStarted();
        return;
    }
    const std::string error = GetErrorText();
    if (data::TRudEventLog* log = fc_.services.eventLog) {
        log->LogPumpError(*this, error);
        std::string text = rtl::Format("Не удалось запустить ТРК %d/%s, состояние: %s",
                                       {fpId_, GetProductName(), PumpStateName(s)});
        if (s == psError) text += " ошибка: " + error;
        log->LogException(text, "PUMP", GetJobId());
    }
    // The stage stays 6 with the failure mark, where RetryStartStage posts the start again and
    // CancelStart closes the job.
    StageFailed = 1;
}

void TPump::OnControllerStarted()
{
    // Setting the same stage only clears the failure marks. The move from 6 to 0 is left to
    // UpdateFromController, which does it in the same pass once the start has been decided there.
    SetStartStage(StartStage);
    StartTime = core::monotime::Current();
    if (data::TRudEventLog* log = fc_.services.eventLog) {
        data::TPumpStartRec r;
        r.quantity = static_cast<std::uint32_t>(Job.DoseSent);
        r.paymentType = Job.PaymentKind;
        r.cp = Job.ReceiptMode != 0;
        if (Job.CardPaymentSet) {
            r.lcn = Job.SavedCardNumber;
            // A terminal id below 0 is recorded as 0: cast directly, -1 would become 4294967295 in
            // the unsigned field.
            r.lctid = static_cast<std::uint32_t>(std::max(Job.SavedTerminalId, 0));
        }
        r.api = static_cast<std::uint32_t>(Job.AccountId);
        r.sfp = startSource_;
        r.cn = PaymentText;
        if (Job.BonusUsed || Job.UseBonusCard) {
            r.bcn = Job.BonusCardNumber;
            r.bctid = static_cast<std::uint32_t>(std::max(Job.BonusTerminalId, 0));
        }
        log->LogPumpStart(*this, r);
    }
    // From now on an output record is owed. RecordOutput clears the mark, and ResetJob writes an
    // empty record if the job is thrown away first.
    OutputPending = true;
    OperatorStop = false;
    // An output that is not prepaid does not need the reservation while it runs. PayPostpaidOutput
    // captures the pump again when the payment is known.
    if (!Job.Prepaid) ReleaseCapture();
    if (Job.KioskOrder) Job.Unattended = true;
    NoticesOf(fc_.services).FuelTransactionStarted(*this);
}

// ---- Status follow-up ----

void TPump::StopRestartTimeout()
{
    restartTimeoutSince_ = 0;
    restartTimeoutExpired_ = false;
}

// Latches the expiry: when the configured seconds have passed the clock is set to 0 and the flag
// stays up until StopRestartTimeout. A start time of 0 means no clock is running. The 64-bit
// factor keeps a large setting from overflowing when it becomes milliseconds.
bool TPump::StartTimeoutExpired()
{
    if (restartTimeoutSince_ != 0 &&
        core::monotime::MillisSince(restartTimeoutSince_) >= fc_.config.disableRestartTimeout * 1000LL) {
        restartTimeoutSince_ = 0;
        restartTimeoutExpired_ = true;
    }
    return restartTimeoutExpired_;
}

void TPump::CheckRestartTimeout()
{
    const std::int32_t kind = Job.PaymentKind;
    if (fc_.config.disableRestartTimeout <= 0 || !(IsNonCashSaleKind(kind) || kind == -2)) return;
    const bool expired = StartTimeoutExpired();
    const std::uint8_t s = GetCtlState();
    const std::int32_t output = GetOutputSoFar();
    // The clock starts at the first look at a standing pump, and the volume at that moment is
    // remembered. Once it has expired it is not started again for the same stop.
    if (s == psStopped || s == psStoppedDueError || s == psPaused) {
        if (restartTimeoutSince_ == 0 && !expired) {
            restartTimeoutSince_ = core::monotime::Current();
            TimeoutOutput = output;
        }
        return;
    }
    if (s == psNone || s == psResetting || (s >= psCantStart && s <= psPausing) || s == psLinkLoss || s > psDisabled)
        return;
    if (s == psIdle && StartStage == 6) return;
    // Running again is not enough to end the clock; fuel has to flow. An output stopped at 7500
    // and resumed keeps the clock going while it shows 7500, and a reading of 7510 clears it.
    // Switching on and off without filling therefore does not win more time.
    if ((s == psOutput || s == psStarting || s == psResuming) && output == TimeoutOutput) return;
    StopRestartTimeout();
}

// The periodic pass that moves a job on without blocking the main thread. It settles a leftover
// job, refreshes the status, reports state changes, and then, for a pump held here, closes a
// finished output, repeats a reset that did not take and decides or posts a start. State changes
// come before the closing because they set the stop reason that goes with the output.
void TPump::UpdateFromController()
{
    // A job left from before the start is settled first: until then the
    // dispenser's sale must not look like nobody's to be closed as such.
    if (unsettled_ && !SettleUnsettledJob()) return;
    UpdateStatus();
    CheckRestartTimeout();
    const std::uint8_t s = GetCtlState();
    if (s == psInactive) return;
    // The main computer keeps the link records. LinkFlag 1 means the link was last logged as
    // present, and OnStateChanged turns it to 2 on a loss, so a lasting state is not logged again
    // on each pass.
    if (fc_.site.mainComputer && LinkFlag != 1 && s != psNoLink && s != psResetting && s != psLinkLoss &&
        s != psInactive && s != psDisabled) {
        if (data::TRudEventLog* log = fc_.services.eventLog) log->LogPumpLinkRestored(*this);
        LinkFlag = 1;
    }
    if (s != LastState) OnStateChanged(s);
    // A stopped output is worth the discount of what was given, not of
    // what was ordered.
    if (IsStopState(s) && Job.Discounts && Job.Discounts->HasKind(kDiscountClassSchema))
        ApplyDiscount(Job.PaymentKind, Job.Discounts, Job.OrderTime, GetOutputSoFar());

    const std::int32_t owner = Status().owner;
    // A job nobody holds is looked after by the main computer, so it does not stay open when its
    // workstation has let the pump go. Other workstations leave it alone.
    const bool heldHere = owner == fc_.site.wsid || (owner == kOwnerNobody && fc_.site.mainComputer);
    // A job run elsewhere is not known here in detail, so whether it is prepaid is taken from the
    // controller's limit flag.
    if (!heldHere && IsRunningState(s)) Job.Prepaid = Status().flags & kSfLimited;
    if (heldHere) {
        if (CanCloseJob(s, false)) {
            // At the default level: every station's log must show that the
            // main computer booked a job nobody held, not only a full log.
            if (owner == kOwnerNobody)
                core::Log(core::kLogLevelDefault, "APP", rtl::Format("%d: Закрытие ничейной транзакции", {fpId_}));
            CloseJob();
        } else {
            const std::int32_t timeout = fc_.config.botModeStartTimeout;
            // An unattended job that has been started but has given nothing for the configured
            // seconds is stopped, so an unused pump does not stay occupied. StartTime 0 means no
            // start was seen, and a timeout of 0 switches the check off.
            if ((fc_.site.unattendedMode || Job.Unattended) && timeout > 0 &&
                (s == psOutput || s == psStarting || s == psCantStart) && GetOutputSoFar() == 0 && FinishStage == 0 &&
                StartTime != 0 && core::monotime::MillisSince(StartTime) > timeout * 1000LL) {
                core::Log(core::kLogLevelDefault, "APP",
                          rtl::Format("Истек таймаут запуска ТРК%d в автоматическом режиме, остановка ТРК", {fpId_}));
                Job.StopReason = 3;
                OperatorStop = true;
                if (Controller()) Controller()->PostStop();
            }
        }
        // EndJob remembers the transaction it ended. If the controller still shows that one and
        // has not gone quiet, the reset is posted again on this pass.
        if (GetCtlTransaction() == ResetTransaction && !IsQuietState(GetCtlState())) PostReset();
        // The order matters: a posted start is judged by CheckStarted first, and only without one
        // does a running output simply end stage 6. A deferred start is looked at last, so it is
        // not posted over an output already running.
        if (StartStage == 6 && startPosted_) {
            CheckStarted();
        } else if (StartStage == 6 && IsRunningState(GetCtlState())) {
            SetStartStage(0);
        } else if (StartDeferred && !TankLocked()) {
            StartDeferred = false;
            StartPump(false, startSource_);
        }
        // Needed after the branch above: CheckStarted clears startPosted_ but leaves the stage at
        // 6, and this line ends the start in the same pass. A refused start stays at 6, because
        // the pump is not running.
        if (StartStage == 6 && !startPosted_ && IsRunningState(GetCtlState())) SetStartStage(0);
    }
    if (StartStage != 6) StartDeferred = false;
}

void TPump::OnStateChanged(std::uint8_t s)
{
    LastStateTime = core::monotime::Current();
    LastState = s;
    data::TRudEventLog* log = fc_.services.eventLog;
    switch (s) {
    case psStopped:
    case psStoppedDueError:
    case psPaused: {
        // An error stop outranks the operator's stop, and that outranks the controller's substate.
        // When none of them applies, the reason set earlier is left in place.
        if (s == psStoppedDueError)
            Job.StopReason = 2;
        else if (OperatorStop)
            Job.StopReason = 0;
        else if (GetCtlSubState() == 1)
            Job.StopReason = 4;
        if (log) {
            data::TPumpStopRec r;
            r.who = Job.StopReason;
            r.quantity = static_cast<std::uint32_t>(std::max(GetOutputSoFar(), 0));
            // Measured against the dose of the current run and not the whole order, so after a
            // restart the record shows what this run still had to give. An output above its dose
            // is recorded with remainder 0.
            r.remainder = static_cast<std::uint32_t>(std::max(Job.DoseSent - GetOutputSoFar(), 0));
            if (s == psStoppedDueError) r.errorText = GetErrorText();
            log->LogPumpStop(*this, r);
        }
        break;
    }
    case psError:
        if (log) log->LogPumpError(*this, GetErrorText());
        break;
    case psNoLink:
    case psLinkLoss:
        if (LinkFlag == 1) {
            LinkFlag = 2;
            if (log) log->LogPumpLinkLost(*this);
        }
        break;
    // Fuel ran without an order, so the job is stripped of dose, discounts, account and receipt
    // and becomes an overflow paid in cash or booked as cashless, depending on two options. The
    // discount list is replaced and not emptied, so a list that LastJob still refers to keeps its
    // contents.
    case psOverflow:
        Job.Discounts = terminals::NewDiscountList(nullptr);
        Job.Dose = Job.DoseSent = Job.EarlierOutput = 0;
        Job.DoseAmount = Job.MoneyAmount = 0;
        Job.Prepaid = false;
        Job.CardStep = Job.ReceiptMode = Job.ReceiptModeFixed = 0;
        Job.AccountId = 0;
        Job.PaymentKind = core::IsOpt(kOptOverflowOutsideRealization) || core::IsOpt(kOptNoCashPayments)
                              ? kPayCashlessOverflow
                              : kPayOverflowCash;
        break;
    default:
        break;
    }
}

void TPump::PostReset()
{
    if (Controller()) Controller()->SetRequest(prReset);
}

// ---- Closing ----

bool TPump::CanCloseJob(std::uint8_t state, bool forced)
{
    // The controller may report the same ended output many times. CloseJob notes its transaction,
    // and this test keeps the next pass from booking it again.
    if (GetCtlTransaction() == ClosedTransaction) return false;
    // A complete prepaid output closes by itself, unless the receipt by fact is to wait for the
    // operator's Enter. One that is not prepaid waits for its payment; with nothing dispensed
    // there is nothing to pay and it closes at once.
    if (state == psOutputComplete) {
        return forced ||
               (IsPrepaid() && (Job.ReceiptMode != 2 || !core::IsOpt(kOptReceiptAfterEnter) || Job.Unattended)) ||
               GetOutputSoFar() == 0;
    }
    if (state == psPendingOverflow || (forced && IsFueling())) return true;
    // A stopped output that is not complete may still be continued, so it closes by itself only
    // without an operator or when the terminal's driver and the setting ask for it. At this point
    // forced makes no difference.
    if (!IsStopState(state)) return false;
    if (fc_.site.unattendedMode) return true;
    return CardsOf(fc_.services).DriverCapability(Job.TerminalId, 5) && fc_.config.closeTermTransOnStop;
}

void TPump::CloseJob()
{
    // The stages and ClosedTransaction are set before the finish begins. The finish may return
    // with a terminal operation outstanding, and the next status pass would otherwise start a
    // second closing of the same output.
    SetStartStage(0);
    SetFinishStage(1);
    ClosedTransaction = GetCtlTransaction();
    if (GetCtlState() == psOverflow)
        CloseOverflowJob();
    else if (IsPrepaid())
        FinishPrepaid();
    else
        FinishPostpaid();
}

// Takes the payment chosen for an output that was started without one. A transaction already
// closed is logged and ignored, which covers a payment given twice. The card dose may differ from
// the volume delivered; FinishStep then books the difference on its own row.
void TPump::PayPostpaidOutput(std::int32_t paymentKind, std::int32_t cardDose, Currency paidSum,
                              const std::string& cardText, const terminals::TCouponNumbersRecord* coupons,
                              const TBuyer* buyer, std::shared_ptr<IOrderSource> orderSource)
{
    UpdateStatus();
    if (GetCtlTransaction() == ClosedTransaction) {
        core::Log(core::kLogLevelDefault, "PUMP",
                  rtl::Format("%d/%d: doubly closed transaction", {physAddress_, nozzle_}));
        return;
    }
    if (!Capture(true)) return;
    Job.PaymentKind = paymentKind;
    Job.AccountId = 0;
    Job.CardDose = cardDose;
    Job.PaidSum = paidSum;
    Job.OrderSource = std::move(orderSource);
    if (paymentKind == -3) PaymentText = cardText;
    if (coupons) CouponNumbers.Assign(coupons);
    Job.Customer = buyer ? *buyer : TBuyer{};
    CloseJob();
}

void TPump::CloseOverflowJob()
{
    Job.FinalDose = Job.MeasuredOutput = GetOutputSoFar();
    std::vector<TJobRow> rows;
    // At a wholesale loading point the overflow belongs to the loading.
    const bool wholesale = fc_.site.workplaceType == 8 && LastJob.PaymentKind == kPayWholesale;
    // The overflow takes its order data from LastJob. EndJob leaves LastJob untouched after an
    // overflow, so a second overflow still finds the loading it belongs to.
    if (wholesale) {
        Job.WholesaleOrderId = LastJob.WholesaleOrderId;
        Job.WholesaleData = LastJob.WholesaleData;
        Job.WholesaleIsTrailer = LastJob.WholesaleIsTrailer;
        Job.WholesaleSection = LastJob.WholesaleSection;
    }
    // An overflow of 0 writes no row and the job simply ends. If a row is refused the job stays at
    // stage 1 marked failed, and RetryFinishStage comes back here while the controller still
    // reports the overflow.
    if (Job.FinalDose != 0) rows.push_back({Job.FinalDose, wholesale ? kPayWholesale : Job.PaymentKind, false});
    if (!WriteJobRows(rows)) return;
    EndJob();
}

void TPump::FinishPrepaid()
{
    using F = ICardTransactions::Feature;
    ICardTransactions& cards = CardsOf(fc_.services);
    const bool closing = fc_.site.shuttingDown;
    // FinishPrepaid sends one terminal operation at a time: a branch sets its stage, queues and
    // returns, and the answer leads through OnFinishOperationDone to CompleteJob. During shutdown
    // no terminal is asked, and the job goes straight to its rows.
    Job.MeasuredOutput = Job.FinalDose = GetJobOutput();
    RoundOutputToLitres(false);
    Job.OpCardData.OrigTranID = -1;
    const std::int32_t kind = Job.PaymentKind, term = Job.TerminalId;

    // Bonuses for fuel that was not delivered go back first. The answer at stage 17 re-enters this
    // method, and the stage test keeps the return from being queued twice. The amount is the
    // ordered cost less the delivered one, for example 1000.00 - 730.50 = 269.50.
    if (Job.BonusUsed && !Job.BonusRefundCancelled && FinishStage != 17 && !closing && Job.FinalDose < Job.Dose &&
        Job.Prepaid && Job.CardStep < 2 && !Job.BonusAfterPayment) {
        const std::int32_t undelivered = Job.Dose - Job.FinalDose;
        if (!Job.Unattended && !Job.KioskOrder) {
            SetFinishStage(17);
            QueueBonusReturn(undelivered, Job.DoseAmount - DoseToAmount(Job.FinalDose).ToDouble());
            return;
        }
        cards.RegisterUndelivered(Job.BonusOpData, undelivered);
    }
    if (FinishStage == 17 && Job.MustFinish) {
        CompleteJob();
        return;
    }
    const bool card = IsCardPaymentKind(kind);
    const bool cashCard = IsCashCardJob();
    if (cashCard && Job.Prepaid && !closing) {
        if (Job.Unattended && cards.Offers(term, F::OrderFinished, kind)) {
            SetFinishStage(16);
            QueueOrderFinished(Job.FinalDose);
            return;
        }
        // The card was only read or reserved at the start, so the operation is now settled with
        // the real volume. Type 1 carries what was delivered; type 2 with 0 is used when nothing
        // was given and the terminal allows it.
        if (cards.CashCardOpAllowed(term, 0) && (Job.CardStep == 1 || !cards.CashCardOpAllowed(term, 3))) {
            if (Job.FinalDose > 0 || !cards.CashCardOpAllowed(term, 2)) {
                SetFinishStage(12);
                DoCashCardFinishOp(1, Job.FinalDose);
            } else {
                SetFinishStage(13);
                DoCashCardFinishOp(2, 0);
            }
            return;
        }
    }
    // A discount card that was read but not debited at the start is debited now for the delivered
    // volume. With nothing delivered there is nothing to debit, and the job ends without rows.
    if (kind == -2 && Job.CardStep == 1 && !closing && cards.LnrCardPresent(term, kind)) {
        if (Job.FinalDose == 0) {
            EndJob();
            return;
        }
        SetFinishStage(6);
        QueueLnrDebit(Job.FinalDose);
        return;
    }
    if (card && !cashCard && !closing && (Job.Unattended || (Job.CardStep == 1 && cards.CardPresent(term, kind)))) {
        const bool notice = cards.Offers(term, F::OrderFinished, kind);
        if (Job.FinalDose == 0 && !notice) {
            // Some terminals want a debit of 0 to close a card that was read. On others an empty
            // job just ends.
            if (!Job.Unattended && Job.CardStep == 1 && cards.Offers(term, F::ZeroDebit, kind)) {
                SetFinishStage(5);
                QueueCardDebit(0);
            } else {
                EndJob();
            }
        } else if (!Job.Unattended) {
            SetFinishStage(5);
            QueueCardDebit(Job.FinalDose);
        } else if (!notice) {
            cards.RegisterUndelivered(Job.OpCardData, Job.Dose - Job.FinalDose);
            Job.RefundWaitsForCard = Job.FinalDose < Job.Dose;
            CompleteJob();
        } else {
            // The terminal's receipt tells the card it is owed the rest; the
            // host keeps that refund for the card's next presentation, as
            // it does for a terminal without the notice.
            if (Job.FinalDose < Job.Dose) {
                cards.RegisterUndelivered(Job.OpCardData, Job.Dose - Job.FinalDose);
                Job.RefundWaitsForCard = true;
            }
            SetFinishStage(5);
            QueueOrderFinished(Job.FinalDose);
        }
        return;
    }
    if (Job.FinalDose < Job.Dose && !closing) {
        const std::int32_t undelivered = Job.Dose - Job.FinalDose;
        const bool selfService = Job.Unattended || Job.KioskOrder;
        // In a mixed payment the discount card's part is refunded first. Its answer at stage 8
        // makes OnFinishOperationDone go on to the payment card, and the stage test keeps this
        // branch from running again.
        if (Job.CardPaymentSet && kind != -2 && FinishStage != 8) {
            SetFinishStage(8);
            QueueLnrRefund(undelivered);
            return;
        }
        if (IsCouponKind(kind)) {
            AdjustUndeliveredCoupons();
        } else if (IsAccountKind(kind)) {
            if (core::AskAccountReturnQuantity()) AskAccountReturn();
        } else if (cashCard) {
            // Less than a minor unit is not worth a transaction on the card.
            const bool worth = CalcCashCardRefund() >= Currency::FromDouble(0.01);
            // A partial delivery refunds the undelivered volume with type 4. With nothing
            // delivered, and type 5 allowed, the whole order is reversed: of 20000 ordered, 7500
            // given leads to type 4 with 12500, and 0 given to type 5 with 20000.
            if (Job.FinalDose > 0 || !cards.CashCardOpAllowed(term, 5)) {
                if (worth) {
                    SetFinishStage(14);
                    DoCashCardFinishOp(4, undelivered);
                    return;
                }
            } else if (worth) {
                SetFinishStage(15);
                DoCashCardFinishOp(5, Job.Dose);
                return;
            }
        } else if (card || kind == -2) {
            // In self-service the refund is not sent now: the undelivered volume is registered on
            // the terminal's side, and RefundWaitsForCard keeps PrintReturnReceipts from marking
            // it as refunded.
            if (selfService) {
                cards.RegisterUndelivered(Job.OpCardData, undelivered);
                Job.RefundWaitsForCard = true;
            } else if (card && cards.Offers(term, F::Refund, kind)) {
                SetFinishStage(7);
                QueueCardRefund(undelivered);
                return;
            } else if (!card && cards.Offers(term, F::LnrRefund, kind)) {
                SetFinishStage(8);
                QueueLnrRefund(undelivered);
                return;
            }
        }
    }
    CompleteJob();
}

// ---- Card operations ----

void TPump::FillOpData(terminals::TOpData& op, std::int32_t dose, double amount, bool byMoney)
{
    // Refreshes the record for the next operation. Slip lines and result list go, because
    // OnTransactionResult reads them as the answer. Fields not set here, such as TranID and
    // OrigTranID, keep their values, so a refund can still refer to its debit.
    op.CheckLines.clear();
    op.InputPaymentList = FillPaymentList(byMoney, dose);
    op.ResultPaymentList = nullptr;
    op.TermID = Job.TerminalId;
    op.FuelingPointID = fpId_;
    op.ProductCode = ProductCode();
    op.Quantity = dose;
    op.Price = GetPrice().ToDouble();
    op.Sum = amount;
    op.PaymentType = Job.PaymentKind;
    op.IsNonCashSale = Job.PaymentKind > 0;
    op.OperationID = GetJobId();
}

rtl::IntfPtr<terminals::IPaymentList> TPump::FillPaymentList(bool byMoney, std::int32_t dose)
{
    // Rounding types 0 to 3 pass through and larger ones become 2. The list gets a copy of the
    // discounts, so changes made to it on the way do not reach the job's own list.
    const std::uint8_t rounding = fc_.site.roundingType > 3 ? 2 : fc_.site.roundingType;
    auto list = terminals::NewPaymentList();
    auto item = list->AddItem(rounding, nullptr, GetPrice(), GetDoseQuantum());
    item->SetItemCode(rtl::Variant(ProductCode()));
    item->SetItemName(GetProductName());
    // The job's discounts go with the goods, so a terminal that works item
    // by item charges what the order says.
    item->SetDiscountList(Job.Discounts->Copy());
    if (byMoney)
        item->SetAmount(Job.BySum ? Currency::FromDouble(Job.MoneyAmount) : Currency::FromDouble(Job.DoseAmount));
    else
        item->SetQuantity(dose);
    item->CtxPut("FpID", rtl::Variant(fpId_));
    return list;
}

namespace {

// What the card debug log may show of an operation record: never the card
// number, the holder or the slip.
std::string DescribeOpData(const terminals::TOpData& op)
{
    return rtl::Format("term=%d, fp=%d, product=%d, qty=%d, price=%s, sum=%s, kind=%d, byQty=%d, job=%s",
                       {op.TermID, op.FuelingPointID, op.ProductCode, op.Quantity, rtl::FormatFloat("0.00", op.Price),
                        rtl::FormatFloat("0.00", op.Sum), op.PaymentType, op.ByQuantity ? 1 : 0,
                        std::to_string(op.OperationID)});
}

}  // namespace

// Queues the card operation a prepaid job begins with and sets the stage its answer belongs to.
// True tells StartStep to wait; false lets it go on in the same call. The stage is set before the
// queueing, since SetStartStage would wipe out a failure noted by it.
bool TPump::QueueStartCardOperation()
{
    ICardTransactions& cards = CardsOf(fc_.services);
    const std::int32_t kind = Job.PaymentKind, term = Job.TerminalId;
    if (Job.OrderKind == 2) {
        // A terminal order was read or debited on the terminal itself.
        SetStartStage(Job.CardStep == 1 ? 7 : 5);
        return false;
    }
    if (kind == -2) {
        const bool read = Job.CardStep == 1 && cards.LnrCardPresent(term, kind);
        SetStartStage(read ? 2 : 3);
        FillOpData(Job.OpCardData, Job.Dose, Job.BySum ? Job.MoneyAmount : Job.DoseAmount, Job.BySum);
        Job.OpCardData.PaymentType = -2;
        Queued(read ? cards.PreDebitFuelLnr(term, Job.OpCardData, Job.BySum)
                    : cards.DebitFuelLnr(term, Job.OpCardData, Job.BySum));
        return true;
    }
    if (!IsCardPaymentKind(kind)) return false;
    if (IsCashCardJob()) {
        std::int32_t type;
        // Type 0 leaves the final sum to the finish, so the card counts as read and a planned
        // receipt moves to mode 2, the receipt by fact. Type 3 debits the full amount now. They
        // wait at stages 10 and 11.
        if (cards.CashCardOpAllowed(term, 0) && (Job.CardStep == 1 || !cards.CashCardOpAllowed(term, 3))) {
            type = 0;
            Job.CardStep = 1;
            if (Job.ReceiptMode != 0) Job.ReceiptMode = 2;
        } else if (cards.CashCardOpAllowed(term, 3)) {
            type = 3;
        } else {
            return false;
        }
        std::vector<TCashCardTranRecord> deferred;
        if (cards.Offers(term, ICardTransactions::Feature::RepeatDeferredFirst, kind) &&
            fc_.CollectPendingRefunds(term, false, deferred) > 0) {
            if (!fc_.site.unattendedMode)
                core::ShowInfo("Перед выполнением заказа по карте будет выполнен повтор отложенных операцй по платежным "
                               "картам",
                               "Информация");
            // Operations deferred earlier on this terminal are registered ahead of the new order,
            // so they come before its debit.
            for (const TCashCardTranRecord& r : deferred) fc_.RegisterCardTransaction(term, r);
        }
        FillOpData(Job.OpCardData, Job.Dose, CalcCardDebitAmount(), Job.BySum);
        Job.OpCardData.ByQuantity = !Job.BySum;
        core::Log(core::kLogLevelFullLog, "CARD",
                  rtl::Format("Models.DoDebitCashCard: tranType=%d, reqBySum=%d, doze=%d, price=%s, sum=%s",
                              {type, Job.BySum ? 1 : 0, Job.Dose, rtl::FormatFloat("0.000000", Job.OpCardData.Price),
                               rtl::FormatFloat("0.000000", Job.OpCardData.Sum)}));
        core::Log(core::kLogLevelFullLog, "CARD",
                  "Models.DoDebitCashCard: Job.OpCardData: " + DescribeOpData(Job.OpCardData));
        SetStartStage(type == 0 ? 10 : 11);
        Queued(cards.CashCardTransaction(type, term, Job.OpCardData));
        CashCardTranId = CardTranId;
        return true;
    }
    FillOpData(Job.OpCardData, Job.Dose, CalcCardDebitAmount(), Job.BySum);
    if (Job.CardStep == 1 && cards.CardPresent(term, kind)) {
        SetStartStage(7);
        Queued(cards.PreDebitFuel(term, Job.OpCardData, Job.BySum));
    } else {
        SetStartStage(5);
        Queued(cards.DebitFuel(term, Job.OpCardData, Job.BySum));
    }
    return true;
}

// For a payment card the debit is taken from the same calculation as the receipt, so that the two
// agree. As a cross-check the sum may differ from dose times price by at most 0.40: 20000 ml at
// 45.50 gives 910.00, so 910.30 passes and 911.00 does not. The tiny addend absorbs binary
// rounding.
double TPump::CalcCardDebitAmount()
{
    if (!IsCashCardJob()) return Job.DoseAmount;
    const std::int32_t dose = Job.Prepaid ? Job.Dose : GetJobOutput();
    const TReceiptAmounts a = CalcReceiptAmounts(dose, Job.Prepaid);
    const double byPrice = RoundMoney(a.dose * a.price / 1000);
    if (std::fabs(a.sum - byPrice) > 0.40 + 1e-9) {
        const std::string lines = rtl::Format(
            "!!! ОШИБКА РАСЧЕТА СУММЫ ДЕБЕТА БАНКОВСКОЙ КАРТЫ !!!\r\nProductPrice=%.2f\r\nJob.DiscountType=%d\r\n"
            "Job.DiscountValue=%.2f\r\nJob.PaidSum=%.2f\r\nJob.CheckSum=%.2f\r\nTotalRequestedDoze=%d\r\n"
            "checkDoze=%d\r\ncheckPrice=%.2f\r\ncheckSum=%.2f\r\npaidSum=%.2f\r\ndiscountedPrice=%.2f\r\n"
            "sumToRegByEcr=%.2f",
            {GetPrice().ToDouble(), int(Job.DiscountType), Job.DiscountValue, Job.PaidSum.ToDouble(), Job.CheckSum,
             dose, a.dose, a.price, a.sum, a.paidSum, a.discountedPrice, a.ecrAmount});
        core::Log(core::kLogLevelDefault, "APP", lines);
        // The stage is marked failed before the throw. The callers work out the amount before they
        // call the terminal, so no debit goes out with the rejected sum.
        SetStartStage(11);
        StageFailed = 1;
        throw rtl::Exception(rtl::Format("!!! ВНУТРЕННЯЯ ОШИБКА ПРОГРАММЫ !!!\r\nНеправильная сумма дебета банковской "
                                         "карты (%.2f)\r\nСбросьте состояние ТРК и задайте дозу заново",
                                         {a.sum}));
    }
    return a.sum;
}

void TPump::DoCashCardFinishOp(std::int32_t type, std::int32_t dose)
{
    Job.RefundSlip.clear();
    // After a mixed payment the working record may belong to the discount card. The record saved
    // when the payment card was debited is put back, so the operation refers to that card's
    // transaction.
    if (Job.CardPaymentSet) Job.OpCardData = Job.CashCardOpData;
    FillOpData(Job.OpCardData, dose, DoseToAmount(dose).ToDouble());
    Job.OpCardData.ByQuantity = true;
    core::Log(core::kLogLevelFullLog, "CARD",
              rtl::Format("Models.DoCashCardFinishOp: tranType=%d, ", {type}) + DescribeOpData(Job.OpCardData));
    CardTranId = CashCardTranId = CardsOf(fc_.services).CashCardTransaction(type, Job.TerminalId, Job.OpCardData);
}

Currency TPump::CalcCashCardRefund()
{
    if (!CardsOf(fc_.services).IsCashCardKind(Job.TerminalId, Job.PaymentKind))
        return core::ucy::RoundCurrency(DoseCostAtFullPrice(Job.Dose - Job.FinalDose));
    // With nothing delivered the whole receipt sum goes back. Otherwise it is the sum less the
    // value delivered, each rounded first: 910.00 charged and 7500 ml at 45.50 (341.25) delivered
    // gives 568.75.
    if (Job.FinalDose <= 0) return Currency::FromDouble(Job.CheckSum);
    const TReceiptAmounts a = CalcReceiptAmounts(Job.FinalDose, false);
    const double value = Job.ReceiptMode == 2 ? a.dose * a.price / 1000 : a.sum;
    return Currency::FromDouble(RoundMoney(Job.CheckSum - RoundMoney(value)));
}

// Routes a terminal's answer to the step waiting for it: refunds before the start, the bonus
// operation, then the payment or refund itself. False means the answer did not belong to the job's
// current operation; refunds before the start also answer false, although they are handled here.
bool TPump::OnTransactionResult(std::int32_t tranId, std::int32_t result, bool& cardNotPresented)
{
    if (tranId < 0) return false;
    const bool ok = result == 0;
    if (auto it = PendingRefunds.find(tranId); it != PendingRefunds.end()) {
        // An accounting refund before the start; the start goes on once all
        // of them are in.
        it->second = ok ? 1 : 2;
        if (CardsOf(fc_.services).CompleteDeferredRefund(tranId, ok) || ok)
            StartStep();
        else
            StageFailed = 1;
        return false;
    }
    if (tranId != CardTranId) return false;
    // Both stages are copied because the steps called below change them, while the later tests
    // need the stage the answer was meant for.
    const std::uint8_t ss = StartStage, fs = FinishStage;
    if (fs == 17 && ok) {
        PrevCardTranId = CardTranId;
        // The id is moved to PrevCardTranId before the job goes on. The next step may queue a new
        // operation and store its id, which a later clearing would destroy.
        CardTranId = -1;
        TakeBonusAddition(Job.BonusOpData, false);
        if (!Job.BonusAfterPayment) ApplyOpDiscount(Job.BonusOpData, true);
        if (!Job.Prepaid)
            FinishStep();
        else if (Job.BonusAfterPayment)
            CompleteJob();
        else
            FinishPrepaid();
        return true;
    }
    if (ss == 12 || fs == 18) {
        if (ok) {
            Job.BonusUsed = true;
            PrevCardTranId = CardTranId;
            CardTranId = -1;
            Job.BonusCardNumber = Job.BonusOpData.CardNumber;
            Job.BonusTerminalId = Job.BonusOpData.TermID;
            TakeBonusAccount(Job.BonusOpData);
            if (Job.BonusOpData.BonusAccount2 >= 0) Job.BonusAccount2 = Job.BonusOpData.BonusAccount2;
            TakeBonusAddition(Job.BonusOpData, false);
            if (ss == 12) {
                StartStep();
                return true;
            }
            ApplyOpDiscount(Job.BonusOpData, true);
            if (Job.Prepaid)
                CompleteJob();
            else
                FinishStep();
            return true;
        }
        if (Job.BonusQueued) StageFailed = 1;
        // Result -18 is handled as a bonus card that was not presented, after which the job may go
        // on without it. Other failures stay at the stage for the operator to repeat or give up.
        if (result != -18) {
            StageFailed = 1;
            return true;
        }
        cardNotPresented = true;
        const bool ask = fc_.config.bonusParams & 0x4;
        if (ask && !core::Confirm("Не предъявлена бонусная карта.\r\nОтказаться от ее использования?", "Подтвердите")) {
            StageFailed = 1;
            return true;
        }
        // The job goes on as if no bonus card had been named: back to the stage before 12 at the
        // start, to CompleteJob for a prepaid finish, or through FinishPostpaid again, which skips
        // the bonus because it was refused.
        Job.BonusRefused = true;
        Job.UseBonusCard = false;
        terminals::InitCardTranParams(Job.BonusOpData);
        Job.BonusOpData.OperationID = Job.JobId;
        if (ss == 12) {
            SetStartStage(PrevStartStage);
            StartStep();
        } else if (Job.Prepaid) {
            CompleteJob();
        } else {
            FinishPostpaid();
        }
        return true;
    }

    const bool cardRead = ss == 2 || ss == 7;
    // A discount card's debit is kept for a later refund of the rest.
    auto keepSaved = [this] {
        Job.SavedOpData = Job.OpCardData;
        Job.SavedOpSet = true;
        Job.SavedCardNumber = Job.OpCardData.CardNumber;
        Job.SavedTerminalId = Job.OpCardData.TermID;
    };
    if (result == -38 && cardRead) cardNotPresented = true;
    PrevCardTranId = CardTranId;
    CardTranId = -1;
    PaymentText = Job.OpCardData.CardNumber;
    CardHolderText = Job.OpCardData.CardText;
    if (!ok) {
        // In self-service nobody can repeat the operation, so a failed finish at stage 5 still
        // completes the job and writes its rows.
        if ((Job.Unattended || Job.KioskOrder) && fs == 5) {
            CompleteJob();
        } else if (result == -38 && cardRead) {
            // No card on the reader: the start begins again with a plain debit.
            Job.ReceiptMode = 1;
            Job.CardStep = 0;
            SetStartStage(1);
            StartStep();
        } else {
            StageFailed = 1;
            // The refund attempt is marked done although it failed, so EndJob finalizes its
            // transaction if the terminal gave one an id. In unattended mode the finish then moves
            // on at once instead of waiting for a retry.
            if (fs >= 12 && fs <= 15) Job.RefundDone = true;
            if (fs != 0 && fc_.site.unattendedMode) OnFinishOperationDone();
        }
        return true;
    }
    // A terminal that handles bonus cards says whose account the card is.
    if ((ss == 3 || ss == 5 || (ss == 0 && (fs == 5 || fs == 6))) &&
        CardsOf(fc_.services).Offers(Job.OpCardData.TermID, ICardTransactions::Feature::Bonus, Job.PaymentKind)) {
        TakeBonusAccount(Job.OpCardData);
        if (Job.OpCardData.BonusAccount2 >= 0) {
            Job.BonusCardNumber = Job.OpCardData.CardNumber;
            Job.BonusAccount2 = Job.OpCardData.BonusAccount2;
        }
        if (ss == 5 || fs == 5) LoadAccountNames();
    }
    if (ss == 3 || (ss == 0 && (fs == 6 || fs == 8))) TakeBonusAddition(Job.OpCardData, true);
    if (ss != 0) {
        if (ss == 3) keepSaved();
        if (ss == 11) {
            Job.CashCardOpData = Job.OpCardData;
            Job.CashCardNumber = Job.OpCardData.CardNumber;
            Job.CashCardTerminalId = Job.OpCardData.TermID;
            // Without an itemised result the terminal's quantity replaces the order: 20000 ml
            // ordered but 15000 approved for 682.50 sets both doses to 15000 and the amount to
            // 682.50, so the pump gives no more than was paid.
            if (!Job.OpCardData.ResultPaymentList && Job.OpCardData.Quantity > 0) {
                // The card paid for what the terminal says: the job follows it.
                Job.Dose = Job.DoseSent = Job.OpCardData.Quantity;
                Job.DoseAmount = Job.OpCardData.Sum;
            }
        }
        if (cardRead) {
            // The three done marks set here and below tell EndJob which transactions of the job it
            // has to finalize.
            Job.PreDebitDone = true;
            Job.PreDebitSlip = Job.OpCardData.CheckLines;
        }
        if (ss == 3 || ss == 5 || ss == 10 || ss == 11) {
            Job.DebitDone = true;
            Job.DebitSlip = Job.OpCardData.CheckLines;
        }
        StartStep();
    } else if (fs != 0) {
        if (fs == 8) Job.SavedOpData = Job.OpCardData;
        if (fs == 6) keepSaved();
        if (fs == 14) Job.CashCardOpData = Job.OpCardData;
        if (fs == 5 || fs == 6 || fs == 16) {
            Job.DebitDone = true;
            Job.DebitSlip = Job.OpCardData.CheckLines;
        }
        if (fs == 7 || fs == 8 || (fs >= 12 && fs <= 15)) {
            Job.RefundDone = true;
            Job.RefundSlip = Job.OpCardData.CheckLines;
        }
        OnFinishOperationDone();
    }
    return true;
}

void TPump::TakeBonusAccount(const terminals::TOpData& op)
{
    Job.BonusAccount = op.BonusAccount;
    Job.BonusClient = op.BonusClient;
}

// With amountAlone a record naming neither account nor amount leaves the figures of an earlier
// operation in place. Without it the record is taken over as it stands, zeros included.
void TPump::TakeBonusAddition(const terminals::TOpData& op, bool amountAlone)
{
    if (!amountAlone || op.BonusAddAccount > 0) {
        Job.BonusAddAccount = op.BonusAddAccount;
        Job.BonusAddFlag = op.BonusAddFlag;
        Job.BonusAddAmount = op.BonusAddAmount;
    } else if (op.BonusAddAmount > 0) {
        // Bonuses without an account: the amount still goes with the sale.
        Job.BonusAddAmount = op.BonusAddAmount;
    }
}

void TPump::CompleteJob()
{
    // Stage 2 is a rest: the output is finished but the operator has not asked for the receipt
    // yet. FinishNow sets stage 3 and calls again, which passes the test below.
    if (FinishStage == 2) return;
    // Stage 4 on entry means the register has answered the final receipt. Receipts and the notice
    // to the order source were done on the first pass, so this one only runs through the rows and
    // ends the job.
    const bool receiptCame = FinishStage == 4;
    if (!receiptCame) {
        if (Job.ReceiptMode == 2 && core::IsOpt(kOptNoAutoReceiptByFact) && GetCtlState() == psOutputComplete &&
            FinishStage != 3) {
            SetFinishStage(2);
            return;
        }
        TellOrderSourceOfEnd(true);
    }
    if (!fc_.site.shuttingDown && FinishStage == 11 && PrevFinishStage == 8 && Job.MustFinish) {
        // A start given up after its card was paid: the refund is all.
        if (!Job.KioskOrder) PrintPendingSlip(Job.RefundSlip, Job.TerminalId);
        EndJob();
        return;
    }
    if (!receiptCame) {
        // The mark keeps receipts from being printed twice when a refused row makes
        // RetryFinishStage run this method again.
        if (!Job.FinishReceiptsDone) {
            if (Job.FinalDose < Job.Dose) Job.EcrAmount = 0;
            PrintPrepaidReceipts();
            Job.FinishReceiptsDone = true;
        }
    }
    std::vector<TJobRow> rows;
    std::int32_t kind = Job.PaymentKind;
    if (kind == 0 && Job.UseBonusCard && Job.Discounts->Count() > 0) kind = -2;
    rows.push_back({Job.FinalDose, kind, false});
    // The booked dose may have been rounded away from the measured one, and a correction row keeps
    // the total equal to what left the tank. Measured 19600 against 20000 booked gives -400.
    // Measured 20015 on a cashless sale gives 15, which with the option set is booked as a small
    // overflow because it is at most 20.
    if (Job.FinalDose != Job.MeasuredOutput) {
        const std::int32_t over = Job.MeasuredOutput - Job.FinalDose;
        const bool smallOverflow = IsNonCashSaleKind(kind) && core::IsOpt(kOptSmallCashlessOverflow) && over > 0 &&
                                   over <= 20;
        rows.push_back({over, smallOverflow ? kPayCashlessOverflow : fc_.Data().RoundingPaymentType(), true});
    }
    if (!WriteJobRows(rows)) return;
    // PrintPrepaidReceipts has just asked for a receipt that must be printed first. The rows are
    // already written, so the pass after the register's answer skips them and goes on to EndJob.
    if (FinishStage == 4 && !receiptCame) return;  // the pump stays locked until the receipt is printed
    RegisterUsedCoupons();
    EndJob();
}

void TPump::PrintPrepaidReceipts()
{
    // Another workstation's job: it took the money and settles the
    // receipts when it comes back.
    if (Job.ForWsid >= 0) return;
    IFiscalRegister& ecr = FiscalOf(fc_.services);
    const std::int32_t kind = Job.PaymentKind, term = Job.TerminalId;
    const bool card = IsCardPaymentKind(kind);
    if (card && CardsOf(fc_.services).DriverCapability(term, 9)) return;  // the terminal looks after receipts
    if (Job.KioskOrder && Job.ReceiptMode == 0) return;
    if (fc_.site.appMode == 3 && kind <= 0 && kind >= -3) return;
    if (IsTechnologicalKind(kind)) {
        if (kind == kPayMeasurer) PrintMeasurerReceipts();
        return;
    }
    const bool slips = (card || kind == -2 || Job.CardPaymentSet) && !Job.KioskOrder;
    std::string refundSlip = slips ? Job.RefundSlip : std::string();
    if (Job.UseBonusCard && !Job.BonusOpData.CheckLines.empty())
        refundSlip += (refundSlip.empty() ? "" : "\n") + Job.BonusOpData.CheckLines;
    PrintGoodsReceipt();
    if (slips) PrintPendingSlip(Job.DebitSlip, term);
    const bool registerOpen = ecr.Present() && fc_.site.shiftOpen;
    if (Job.ReceiptMode == 2) {
        // The customer is charged on the receipt for what was delivered.
        const std::int32_t dose = Job.FinalDose;
        // The second argument lets the receipt be rounded to the paid sum only when the whole dose
        // was delivered; a short delivery is charged at its own cost.
        FillReceiptAmounts(dose, dose == Job.Dose);
        if (dose != 0 && registerOpen) {
            ShowOnCustomerDisplay(Job.ReceiptDose, Job.ReceiptPrice);
            TFuelReceipt receipt = MakeReceipt(Job.ReceiptDose, Job.ReceiptPrice, Job.ReceiptDiscount, Job.CheckSum);
            receipt.paidSum = std::max(Job.MoneyTaken, Job.CheckSum);
            EcrTranId = ecr.RegisterFuelSale(receipt);
            if (core::IsOpt(kOptLockPumpWithoutReceipt)) SetFinishStage(4);
        }
        PrintPendingSlip(refundSlip, term);
    } else if (Job.ReceiptMode == 1) {
        PrintPendingSlip(refundSlip, term);
        if (registerOpen) PrintReturnReceipts();
    } else {
        // No receipt is printed here, but the amounts are recalculated for the delivered volume
        // once the shortfall reaches the configured minimum.
        const std::int32_t undelivered = Job.Dose - Job.FinalDose;
        if (undelivered > 0 && undelivered >= fc_.config.minRetCheckDoze) FillReceiptAmounts(Job.FinalDose, false);
        if (Job.UseBonusCard) PrintPendingSlip(refundSlip, term);
    }
}

void TPump::PrintPostpaidReceipts()
{
    IFiscalRegister& ecr = FiscalOf(fc_.services);
    const std::int32_t kind = Job.PaymentKind;
    const bool split = IsCardPaymentKind(kind) || IsCouponKind(kind);
    if (IsAccountKind(kind) && core::IsOpt(kOptAccountSlip)) PrintAccountSlip(Job.FinalDose);
    if (kind == kPayMeasurer) {
        if (Job.FinalDose > 0) PrintMeasurerReceipts();
        return;
    }
    if (IsTechnologicalKind(kind)) return;
    std::int32_t q = Job.FinalDose;
    // The terminal prints its own receipts, so only the amounts are filled in, for what lies
    // outside the card dose.
    if (IsCardPaymentKind(kind) && CardsOf(fc_.services).DriverCapability(Job.TerminalId, 9)) {
        if (split) q -= Job.CardDose;
        FillReceiptAmounts(q, false);
        return;
    }
    PrintGoodsReceipt();
    if (!ecr.Present() || !fc_.site.shiftOpen) return;
    if (split && !Job.CardPaymentSet) {
        // What the card or the coupons did not cover is cash, on its own receipt.
        const std::int32_t c = Job.CardDose;
        auto cashReceipt = [&](std::int32_t ml) {
            TFuelReceipt r = MakeReceipt(ml, GetPrice().ToDouble(), 0,
                                         core::ucy::RoundCurrency(DoseCostAtFullPrice(ml)).ToDouble());
            r.ecrSection = CashEcrSection;
            r.paymentCategory = 1;
            r.paymentKind = 0;
            r.paidSum = r.sum;
            return r;
        };
        // A card dose of 20000 with 20500 delivered sells 500 ml for cash. With 19000 delivered
        // the 1000 ml not taken are returned in cash, provided they reach the configured minimum.
        // After that q is set to the card dose, which gets its own receipt.
        if (Job.FinalDose > c) {
            ecr.RegisterFuelSale(cashReceipt(Job.FinalDose - c));
        } else if (c - Job.FinalDose > 0 && c - Job.FinalDose >= fc_.config.minRetCheckDoze) {
            TFuelReceipt r = cashReceipt(c - Job.FinalDose);
            r.advertisingText.clear();
            ecr.RegisterFuelReturn(r);
        }
        q = c;
    }
    if (q > 0 && fc_.Data().IsFiscalPaymentType(kind)) {
        FillReceiptAmounts(q, false);
        ShowOnCustomerDisplay(Job.ReceiptDose, Job.ReceiptPrice);
        const std::int32_t tran =
            ecr.RegisterFuelSale(MakeReceipt(Job.ReceiptDose, Job.ReceiptPrice, Job.ReceiptDiscount, Job.CheckSum));
        if (TerminalRegistersReceipts()) fc_.Data().AddPendingCardReceipt(tran, Job.TerminalId, ReceiptCardTransaction());
    }
}

void TPump::PrintReturnReceipts()
{
    const std::int32_t undelivered = Job.Dose - Job.FinalDose;
    if (!Job.PrepaidReceiptPrinted || undelivered == 0 || undelivered < fc_.config.minRetCheckDoze) return;
    // The receipt's figures are saved before FillReceiptAmounts overwrites them with those of the
    // delivered volume. The return is built from the old sum, and returning the whole receipt
    // needs the old dose, price and discount too.
    const double oldCheckSum = Job.CheckSum;
    const std::int32_t oldDose = Job.ReceiptDose;
    const double oldPrice = Job.ReceiptPrice, oldDiscount = Job.ReceiptDiscount;
    FillReceiptAmounts(Job.FinalDose, false);
    // What goes back is the receipt's sum less what the books hold for the
    // delivered volume, both in whole currency units, so that the return,
    // the books and the remainder a terminal keeps add up: the delivered
    // volume at the unrounded price made the return a kopeck off (353.18
    // printed where 353.17 was left).
    double r = (core::ucy::RoundCurrency(Currency::FromDouble(oldCheckSum)) - GetPaidAmount()).ToDouble();
    // A difference of one minor unit is a rounding remainder and counts as 0. A negative one means
    // nothing is owed, so no return is printed.
    if (r <= 0.01 + 1e-9 && r >= 0) r = 0;
    if (r < 0 || (r == 0 && core::IsOpt(kOptNoZeroReturns))) return;
    const bool terminalReceipts = TerminalRegistersReceipts();
    // The kind is -1 for no return, 0 for returning the undelivered part; other values return the
    // whole receipt and sell the delivered volume anew. Less than 10 ml delivered, a kiosk order
    // or a terminal that registers receipts forces 0, unless returns are switched off.
    std::int32_t kind = fc_.config.retCheckType == 1                                  ? -1
                        : Job.FinalDose < 10 || Job.KioskOrder || terminalReceipts ? 0
                                                                                    : fc_.config.retCheckKind;
    // An operator at the workstation says how the money goes back; with
    // nobody to ask, the part that was not delivered goes back.
    IReturnReceiptDialog* dialog = fc_.services.returnReceiptDialog;
    const bool attended = !fc_.site.unattendedMode && !fc_.site.shuttingDown && !Job.Unattended;
    if (attended && !terminalReceipts && dialog) {
        std::string state;
        PumpStateToStr(GetCtlState(), GetCtlSubState(), state);
        kind = dialog->Ask(rtl::Format("%s: %s.\rCумма к возврату: %s", {GetTitle(), state, rtl::FormatFloat("0.00", r)}),
                           kind);
    } else if (kind == 2) {
        kind = 0;
    }
    IFiscalRegister& ecr = FiscalOf(fc_.services);
    if (kind == -1) {
        const std::string text = rtl::Format(
            "Отказ оператора от печати чека возврата: Заправочное место (ТРК):%d Продукт:%s Сумма к возврату:%s",
            {fpId_, GetProductName(), rtl::FormatFloat("0.00", r)});
        core::Log(core::kLogLevelDefault, "APP", text);
        if (data::TRudEventLog* log = fc_.services.eventLog) log->LogInfo(text, GetJobId());
        return;
    }
    std::int32_t returnTran;
    if (kind == 0) {
        if (oldDose > 9) {
            // At the price the litre was sold at: a price made up from the
            // rounded sum (63.8005 for 63.80) makes the register raise it a
            // coin (63.81) and print the excess as a rounding line.
            returnTran = ecr.RegisterFuelReturn(MakeReturnReceipt(undelivered, Job.ReceiptPrice, 0, r));
        } else {
            Job.EcrAmount = 0;
            returnTran = ecr.RegisterFuelReturn(MakeReturnReceipt(oldDose, oldPrice, oldDiscount, oldCheckSum));
        }
    } else {
        // Of 910.00 paid for 20000 ml, with 7500 ml worth 341.25 delivered, this way returns
        // 910.00 and sells 341.25, where kind 0 returns 12500 ml for 568.75. The new sale is left
        // out when 9 ml or less was delivered.
        returnTran = ecr.RegisterFuelReturn(MakeReturnReceipt(oldDose, oldPrice, oldDiscount, oldCheckSum));
        if (Job.FinalDose > 9)
            ecr.RegisterFuelSale(MakeReceipt(Job.FinalDose, Job.ReceiptPrice, Job.ReceiptDiscount, Job.CheckSum));
    }
    ICardTransactions& cards = CardsOf(fc_.services);
    if (terminalReceipts) fc_.Data().AddPendingCardReceipt(returnTran, Job.TerminalId, ReceiptCardTransaction());
    // The card's operation is marked refunded once the return has been registered. A refund still
    // waiting for the card's next visit must not be marked, or it would be taken as already paid
    // out.
    if ((IsCardPaymentKind(Job.PaymentKind) || Job.PaymentKind == -2) && !Job.RefundWaitsForCard)
        cards.MarkRefunded(Job.OpCardData);
    else if (Job.UseBonusCard)
        cards.MarkRefunded(Job.BonusOpData);
}

TFuelReceipt TPump::MakeStartReceipt()
{
    // The orderer's lines belong to the prepayment's receipt alone: what
    // they say no longer holds once the job has ended.
    TFuelReceipt r = MakeReceipt(Job.ReceiptDose, Job.ReceiptPrice, Job.ReceiptDiscount, Job.CheckSum);
    r.extraLines.insert(r.extraLines.end(), Job.OrderReceiptLines.begin(), Job.OrderReceiptLines.end());
    return r;
}

// The amounts come from the caller, the rest from the job. A caller selling a part that the job's
// payment did not cover has to replace the payment fields itself, as the cash receipts in
// PrintPostpaidReceipts do.
TFuelReceipt TPump::MakeReceipt(std::int32_t ml, double price, double discount, double sum)
{
    TFuelReceipt r;
    r.jobId = GetJobId();
    r.fpNo = fpId_;
    r.productCode = ProductCode();
    r.productName = GetProductName();
    r.ecrSection = GetJobEcrSection();
    r.ml = ml;
    r.price = price;
    r.discount = discount;
    r.sum = sum;
    r.paidSum = Job.PaidSum.ToDouble();
    r.paymentKind = Job.PaymentKind;
    r.buyer = Job.Customer;
    r.extraLines = BuildReceiptExtraLines(true);
    r.advertisingText = GetReceiptAdvertisingText();
    return r;
}

TReceiptAmounts TPump::CalcReceiptAmounts(std::int32_t dose, bool start)
{
    TReceiptAmounts a;
    a.dose = dose;
    a.paidSum = Job.PaidSum.ToDouble();
    const double fullPrice = GetPrice().ToDouble();
    double p = fullPrice;
    double sum = 0;
    // No volume means no cost to divide, so the discounted price is worked out on 1000 ml and the
    // sum stays 0.
    if (dose == 0) {
        terminals::TDiscountCalcResult res;
        CalcDiscountAmount(*this, *Job.Discounts, 1000, res);
        p = res.DiscountedPrice.ToDouble();
    } else if (FiscalOf(fc_.services).Capability(31)) {
        const double v = DoseToAmount(dose).ToDouble();
        p = v * 1000 / dose;
        const double paid = Job.PaidSum.ToDouble();
        if (start && !Job.NoTotalRounding && core::IsOpt(kOptRoundReceiptToPaid) && paid == std::floor(paid) &&
            std::fabs(paid - RoundMoney(v)) < std::max(1.0, fullPrice / 100))
            p = paid * 1000 / dose;
        sum = RoundMoney(dose * p / 1000);
    } else {
        terminals::TDiscountCalcResult res;
        CalcDiscountAmount(*this, *Job.Discounts, dose, res);
        sum = res.Amount.ToDouble();
        p = fullPrice - res.PriceDiscount.ToDouble();
    }
    a.ecrAmount = sum;
    a.discountedPrice = p;
    if (fc_.Data().IsNonFiscalPaymentType(Job.PaymentKind)) {
        // Registered at zero price: the receipt shows the fuel, not money.
        a.price = a.sum = a.discount = 0;
        return a;
    }
    a.price = p;
    a.discount = fullPrice - p;
    // Differences too small to be money are noise of the binary arithmetic. They are removed so
    // the receipt shows the full price and no discount line.
    if (std::fabs(a.discount) < 1e-9) {
        a.price = fullPrice;
        a.discount = 0;
    }
    a.sum = sum;
    // The paid sum is not allowed below the charged one. FillReceiptAmounts stores it back in the
    // job, so filling again for a smaller volume does not lower it.
    a.paidSum = std::max(a.paidSum, a.sum);
    return a;
}

void TPump::FillReceiptAmounts(std::int32_t dose, bool start)
{
    const TReceiptAmounts a = CalcReceiptAmounts(dose, start);
    Job.EcrAmount = a.ecrAmount;
    Job.ReceiptDiscount = a.discount;
    Job.DiscountedPrice = a.discountedPrice;
    Job.PaidSum = Currency::FromDouble(a.paidSum);
    Job.CheckSum = a.sum;
    Job.ReceiptPrice = a.price;
    Job.ReceiptDose = a.dose;
}

void TPump::OnReceiptEvent(std::int32_t tranId, bool success, const std::int32_t numbers[4])
{
    // Answers for other receipts are ignored, and so is an unset id. A terminal that registers
    // receipts is told the outcome even when no stage is waiting, with nullptr for a receipt that
    // failed.
    if (tranId != EcrTranId || tranId < 0) return;
    if (Job.JobId != 0 && TerminalRegistersReceipts())
        CardsOf(fc_.services).RegisterReceiptOnTerminal(Job.TerminalId, ReceiptCardTransaction(),
                                                        success ? numbers : nullptr);
    if (StartStage != 4 && FinishStage != 4) return;
    if (!success) {
        StageFailed = 1;
        return;
    }
    for (int i = 0; i < 4; ++i) Job.ReceiptNumbers[i] = numbers[i];
    if (StartStage == 4)
        StartStep();
    else
        OnFinishOperationDone();
}

// The common step after a terminal or receipt answer during the finish. It applies the discount
// from the record the stage used, queues what still has to follow (a bonus return, or the payment
// card's refund after the discount card's) and otherwise sets stage 11 and goes to the closing.
void TPump::OnFinishOperationDone()
{
    if (FinishStage == 4) {
        CompleteJob();
        return;
    }
    StageFailed = 0;
    const std::uint8_t fs = FinishStage;
    if (fs == 5 || fs == 7 || (fs >= 12 && fs <= 16)) ApplyOpDiscount(Job.OpCardData, false);
    if (fs == 6 || fs == 8) ApplyOpDiscount(Job.OpCardData, true);
    if (fs == 17 || fs == 18) ApplyOpDiscount(Job.BonusOpData, true);
    // Stage 11 is set straight from 6, so PrevFinishStage becomes 6, and setting 11 again further
    // down leaves it so. FinishStep recognises the settled discount card by this pair.
    if (fs == 6) SetFinishStage(11);
    const bool laterCard = Job.CardPaymentSet && !Job.WholeDoseByCard;
    if (fs == 8 && laterCard) {
        PrintPendingSlip(Job.SavedOpData.CheckLines, Job.SavedTerminalId);
        Job.SavedOpData.CheckLines.clear();
    }
    if (fs != 17 && Job.BonusUsed && Job.BonusAfterPayment && !Job.BonusRefundCancelled) {
        SetFinishStage(17);
        QueueBonusReturn(Job.Dose - Job.FinalDose, Job.DoseAmount - DoseToAmount(Job.FinalDose).ToDouble());
        return;
    }
    // The payment card gets back what lies between the ordered dose and the quantity in the
    // discount card's saved record. Less than 0.01 is not sent to the terminal.
    if (fs == 8 && laterCard && CalcCashCardRefund() >= Currency::FromDouble(0.01)) {
        SetFinishStage(14);
        DoCashCardFinishOp(4, Job.Dose - Job.SavedOpData.Quantity);
        return;
    }
    // Resting stages such as 2, 19 and 20 wait for a decision and not for an answer, so an answer
    // must not push the job past them.
    if (!((fs >= 5 && fs <= 8) || (fs >= 11 && fs <= 18))) return;
    SetFinishStage(11);
    if (Job.Prepaid)
        CompleteJob();
    else
        FinishStep();
}

void TPump::FinishNow()
{
    SetFinishStage(3);
    CompleteJob();
}

// Turns a queued prepayment ticket into a registered sale, using the receipt kept at the start.
// The mode becomes 1, so a second call throws, and the printed mark lets a short delivery produce
// a return receipt later.
void PumpReceiptSetPrinted(TPump& pump)
{
    if (pump.Job.ReceiptMode != 3) throw rtl::Exception("aready");
    pump.Job.ReceiptMode = 1;
    pump.EcrTranId = FiscalOf(pump.Forecourt().services).RegisterFuelSale(pump.Job.ReceiptData);
    pump.Job.PrepaidReceiptPrinted = true;
}

void TPump::FinishPostpaid()
{
    ICardTransactions& cards = CardsOf(fc_.services);
    LoadAccountNames();
    Job.MeasuredOutput = Job.FinalDose = GetJobOutput();
    RoundOutputToLitres(true);
    Job.OpCardData.OrigTranID = -1;
    const std::int32_t kind = Job.PaymentKind;
    const std::int32_t bonusTerminal = cards.BonusTerminal();
    // The bonus card is asked for before the payment, since its discount may change what has to be
    // debited. Its answer at stage 18 does not pass through here again, and a refused card skips
    // the branch.
    if (!fc_.site.shuttingDown && Job.FinalDose > 0 && !Job.BonusRefused && FinishStage != 18 && bonusTerminal >= 0) {
        bool noCardFirst = false;
        if (CheckBonusCard(noCardFirst, Job.FinalDose / 1000.0, DoseCostAtFullPrice(Job.FinalDose).ToDouble())) {
            Job.BonusTerminalId = bonusTerminal;
            Job.UseBonusCard = true;
            SetFinishStage(18);
            QueueBonusOperation(Job.FinalDose, false);
            return;
        }
    }
    if (!fc_.site.shuttingDown && IsCardPaymentKind(kind)) {
        if (IsCashCardJob()) {
            SetFinishStage(16);
            DoCashCardFinishOp(3, Job.CardDose);
        } else {
            SetFinishStage(5);
            QueueCardDebit(Job.CardDose);
        }
        return;
    }
    if (!fc_.site.shuttingDown && kind == -2) {
        SetFinishStage(6);
        QueueLnrDebit(Job.FinalDose);
        return;
    }
    FinishStep();
}

void TPump::FinishStep()
{
    const bool closing = fc_.site.shuttingDown;
    std::int32_t kind = Job.PaymentKind;
    const bool card = IsCardPaymentKind(kind);
    // If the paid sum was the cost at full price, it is replaced by the cost with the discounts
    // known by now. A sum that was entered differently is left alone.
    if (kind == -2 && Job.PaidSum == DoseCostAtFullPrice(Job.FinalDose)) Job.PaidSum = DoseToAmount(Job.FinalDose);
    if (!Job.FinishReceiptsDone && !Job.KioskOrder && (card || kind == -2)) {
        std::string slip = Job.DebitSlip;
        if (Job.UseBonusCard && !Job.BonusOpData.CheckLines.empty()) slip += "\n" + Job.BonusOpData.CheckLines;
        PrintPendingSlip(slip, Job.TerminalId);
        Job.DebitSlip.clear();
    }
    if (kind == 0 && Job.UseBonusCard && Job.Discounts->Count() > 0) kind = -2;
    // The job rests at stage 19 until the payment of the rest is chosen. A kiosk order has no
    // operator to choose, so it goes on at once.
    if (!closing && FinishStage == 11 && PrevFinishStage == 6 && fc_.Data().CountCardPaymentTypes() > 0) {
        // The discount card is settled; the operator says how the rest is paid.
        SetFinishStage(19);
        PrevFinishStage = 11;
        if (!Job.KioskOrder) return;
    }
    if (!closing && FinishStage == 18 && !Job.BonusRefused && (fc_.config.bonusParams & 0x40)) {
        SetFinishStage(20);
        if (!Job.KioskOrder) return;
    }
    TellOrderSourceOfEnd(false);
    if (!closing && FinishStage != 11 && PrevFinishStage != 16 && IsCashCardJob() &&
        (Job.CardPaymentSet || Job.BonusRefused)) {
        SetFinishStage(16);
        DoCashCardFinishOp(3, Job.FinalDose);
        return;
    }
    std::vector<TJobRow> rows;
    // When the card dose and the delivered volume differ, two rows are needed. Card dose 20000 and
    // 20500 delivered gives 20000 on the card and 500 in cash, or as wholesale at a workplace of
    // type 8. With 19000 delivered it gives 20000 and -1000 under the rounding type, which again
    // adds up to the delivery.
    if ((card || IsCouponKind(kind)) && Job.FinalDose != Job.CardDose) {
        if (Job.CardDose != 0) rows.push_back({Job.CardDose, kind, false});
        const std::int32_t rest = Job.FinalDose - Job.CardDose;
        const std::int32_t restKind = rest > 0 ? (fc_.site.workplaceType == 8 ? kPayWholesale : 0)
                                               : fc_.Data().RoundingPaymentType();
        rows.push_back({rest, restKind, false});
    } else {
        rows.push_back({Job.FinalDose, kind, false});
    }
    if (Job.FinalDose != Job.MeasuredOutput && !IsTechnologicalKind(kind))
        rows.push_back({Job.MeasuredOutput - Job.FinalDose, fc_.Data().RoundingPaymentType(), true});
    if (!Job.FinishReceiptsDone && !closing && Job.FinalDose > 0) PrintPostpaidReceipts();
    Job.FinishReceiptsDone = true;
    if (!WriteJobRows(rows)) return;
    RegisterUsedCoupons();
    EndJob();
}

void TPump::TellOrderSourceOfStart()
{
    if (!Job.OrderSource || Job.OrderSourceStarted) return;
    // Set before the call, so an order source that throws is not told a second time. The exception
    // is logged and shown but does not stop the sale.
    Job.OrderSourceStarted = true;
    TOrderStartNotice n;
    n.fuelingPoint = fpId_;
    n.tankNo = TankNo();
    n.waybill = Job.WaybillText;
    n.discounts = Job.Discounts;
    n.price = GetPrice().ToDouble();
    n.productCode = ProductCode();
    n.jobId = Job.JobId;
    n.doseLitres = Job.Dose / 1000.0;
    n.time = rtl::Now();
    try {
        Job.OrderSource->OrderStarted(n);
    } catch (const std::exception& e) {
        OrderSourceFailed(e.what());
    }
}

void TPump::TellOrderSourceOfEnd(bool prepaid)
{
    if (!Job.OrderSource || Job.OrderSourceEnded) return;
    Job.OrderSourceEnded = true;
    TOrderEndNotice n;
    n.fuelingPoint = fpId_;
    n.productCode = ProductCode();
    n.waybill = Job.WaybillText;
    n.discounts = Job.Discounts;
    n.price = GetPrice().ToDouble();
    n.litres = Job.FinalDose / 1000.0;
    // The undelivered volume is passed as a negative number: 7.5 litres delivered of 20 gives
    // -12.5. It is filled for a short prepaid job only.
    if (prepaid && Job.FinalDose < Job.Dose) n.undeliveredLitres = (Job.FinalDose - Job.Dose) / 1000.0;
    n.paymentKind = Job.PaymentKind;
    n.paidSum = Job.PaidSum;
    n.jobId = Job.JobId;
    try {
        Job.OrderSource->OrderEnded(n);
    } catch (const std::exception& e) {
        OrderSourceFailed(e.what());
    }
}

void TPump::OrderSourceFailed(const std::string& error)
{
    if (data::TRudEventLog* log = fc_.services.eventLog) log->LogException(error, "PUMP", GetJobId());
    if (!fc_.site.shuttingDown) core::ShowError(error, "Ошибка");
}

void TPump::RegisterUsedCoupons()
{
    if (fc_.site.shuttingDown || CouponNumbers.Count == 0 || !IsCouponKind(Job.PaymentKind)) return;
    // Once fuel was given the coupons are registered without a question. With nothing given the
    // option or the operator's answer decides, and the dialog appears only when the option is off.
    if (Job.FinalDose > 0 || core::IsOpt(kOptSpendCouponsOnCancel) ||
        core::Confirm("Талоны уже погашены?", "Подтвердите"))
        fc_.Data().RegisterUsedCoupons(Job.PaymentKind, CouponNumbers);
}

bool TPump::WriteJobRows(const std::vector<TJobRow>& rows)
{
    // RowsWritten is the index of the next row, so a retry has to build the same rows in the same
    // order. With rows of 20000 and 500 and the second refused it stands at 1, and the retry
    // starts with the 500.
    for (std::size_t i = static_cast<std::size_t>(Job.RowsWritten); i < rows.size(); ++i) {
        if (!RecordOutput(rows[i].ml, rows[i].kind, GetPrice(), rows[i].correction)) {
            StageFailed = 1;
            return false;
        }
        ++Job.RowsWritten;
    }
    // One notice per job is enough, so the loop stops at the first row that has a volume. An empty
    // job gives none.
    if (!fc_.site.shiftOpen) {
        for (const TJobRow& r : rows)
            if (r.ml != 0) {
                NoticesOf(fc_.services).OperatorNotice(*this, kSoldOutsideShift);
                core::Log(core::kLogLevelDefault, "APP", rtl::Format("%d: %s", {fpId_, kSoldOutsideShift}));
                break;
            }
    }
    return true;
}

void TPump::RetryFinishStage()
{
    if (!StageFailed) return;
    const std::uint8_t fs = FinishStage;
    // Rows refused by the store: the finish is run again from where it
    // stopped; the rows already written are skipped.
    if (fs == 1 || fs == 3 || fs == 11) {
        StageFailed = 0;
        // Follows the choice CloseJob made, but goes to the step where rows are written. Receipts
        // already printed are held back there by FinishReceiptsDone.
        if (GetCtlState() == psOverflow)
            CloseOverflowJob();
        else if (Job.Prepaid || IsPrepaid())
            CompleteJob();
        else if (fs == 11)
            FinishStep();
        else
            FinishPostpaid();
        return;
    }
    // Names the failed transaction as the original of the repeat. The current id is preferred; the
    // previous one is used when an answer has already cleared it.
    if (IsCardPaymentKind(Job.PaymentKind) && Job.OpCardData.OrigTranID < 0)
        Job.OpCardData.OrigTranID = CardTranId >= 0 ? CardTranId : PrevCardTranId;
    try {
        StageFailed = 0;
        const std::int32_t undelivered = Job.Dose - Job.FinalDose;
        switch (fs) {
        case 4: {
            const bool whole = Job.FinalDose == Job.Dose && !HasDiscount();
            const std::int32_t ml = whole ? Job.ReceiptDose : Job.FinalDose;
            EcrTranId = FiscalOf(fc_.services).RegisterFuelSale(
                MakeReceipt(ml, Job.ReceiptPrice, Job.ReceiptDiscount, Job.CheckSum));
            break;
        }
        case 5:
            QueueCardDebit(Job.Prepaid && Job.CardStep == 1 ? Job.FinalDose : Job.CardDose);
            break;
        case 6:
            QueueLnrDebit(GetJobOutput());
            break;
        case 7:
            QueueCardRefund(undelivered);
            break;
        case 8:
            QueueLnrRefund(Job.Dose - GetJobOutput());
            break;
        case 12:
        case 13:
        case 14:
        case 15:
        case 16: {
            ICardTransactions& cards = CardsOf(fc_.services);
            if (cards.Offers(Job.TerminalId, ICardTransactions::Feature::Finalize, Job.PaymentKind) &&
                Job.OpCardData.RefundTranID >= 0)
                cards.FinalizeTransaction(Job.TerminalId, Job.OpCardData.RefundTranID);
            // Both arrays are indexed by the stage less 12, so stages 12 to 16 give types 1, 2, 4,
            // 5 and 3. Stage 14 is index 2: type 4 with the undelivered volume, as FinishPrepaid
            // queued it. A new stage in this range needs an entry in both arrays.
            const std::int32_t type[] = {1, 2, 4, 5, 3};
            const std::int32_t dose[] = {Job.FinalDose, 0, undelivered, Job.Dose,
                                         Job.Prepaid || !Job.CardPaymentSet ? Job.CardDose : Job.FinalDose};
            DoCashCardFinishOp(type[fs - 12], dose[fs - 12]);
            break;
        }
        case 17:
            QueueBonusReturn(undelivered, Job.BonusAfterPayment
                                              ? Job.DoseAmount - DoseToAmount(Job.FinalDose).ToDouble()
                                              : DoseCostAtFullPrice(undelivered).ToDouble());
            break;
        case 18:
            Job.BonusQueued = true;
            QueueBonusOperation(Job.FinalDose, false);
            break;
        default:
            break;
        }
    } catch (...) {
        StageFailed = 1;
        throw;
    }
}

// Finds the temperature and density to book with the output. The temperature comes from the
// controller, else from the tank gauge, else from the value entered for the tank. Without a tank
// there is no density, and the defaults of the other fields stay.
TPump::TOutputFuel TPump::MeasureOutputFuel(std::int32_t ml)
{
    TOutputFuel f;
    double t = 0;
    const bool controllerTemperature = GetCtlTemperature(t);
    if (!tank_) {
        if (controllerTemperature) f.temperature = t;
        return f;
    }
    if (controllerTemperature || tank_->GetGaugeTemperature(t))
        f.temperature = t;
    else
        f.temperature = tank_->ManualTemperature;
    TProductState* product = ProductState();
    const TFuelType type = product ? product->GetFuelType() : TFuelType::FtUnspecifiedOrNotApplicable;
    const std::int32_t typeCode = static_cast<std::int32_t>(type);
    const bool reducible = IsReducibleProductType(typeCode);
    double gauge = 0;
    // A gauge density belongs to the current temperature and is reduced to 15 degrees from there.
    // An entered density belongs to the entered temperature, so it is reduced first and then
    // brought to the temperature of the fuel. Products that cannot be reduced keep the density as
    // it is.
    if (tank_->GetGaugeDensity(gauge)) {
        f.density = gauge;
        if (reducible) f.density15 = DensityAt15(typeCode, gauge, f.temperature);
    } else if (reducible) {
        f.density15 = DensityAt15(typeCode, tank_->ManualDensity, tank_->ManualTemperature);
        f.density = DensityAtTemperature(typeCode, f.density15, f.temperature);
    } else {
        f.density = tank_->ManualDensity;
    }
    if (reducible) f.volume15 = ReducedVolume(typeCode, f.density15, f.temperature, ml / 1000.0);
    return f;
}

std::string TPump::OutputCardText(std::int32_t paymentKind) const
{
    // The account number is held in the payment kind itself together with flag bits, which are
    // masked off before it is written as text.
    if (IsAccountKind(paymentKind) && (paymentKind & kPayAccountNumbered) != 0)
        return serial::PrefixedCode(1, std::to_string(paymentKind & ~(kPayAccountNumbered | kPayListAccounts)));
    if (paymentKind == -3 && PaymentTextPrefix >= 0) return serial::PrefixedCode(PaymentTextPrefix, PaymentText);
    return PaymentText;
}

void TPump::FillOutputCards(TOutputRow& row) const
{
    row.cardText = OutputCardText(row.paymentKind);
    if (IsCardPaymentKind(row.paymentKind)) row.cardTranId = Job.OpCardData.TranID;
    // The discount card's operation: kept aside when the sale is paid
    // otherwise, the job's own when the discount card pays.
    const terminals::TOpData* lnr = Job.SavedOpSet ? &Job.SavedOpData
                                    : Job.PaymentKind == -2 ? &Job.OpCardData
                                                            : nullptr;
    if (lnr) {
        row.lnrCardTypeId = lnr->LnrCardTypeID;
        // When the discount card's operation was set aside, its number comes from the saved field;
        // the other ids come from the same saved record.
        row.lnrCardNumber = Job.SavedOpSet ? Job.SavedCardNumber : lnr->CardNumber;
        row.lnrDebitTranId = lnr->TranID;
        row.lnrRefundTranId = lnr->RefundTranID;
    }
    if (Job.BonusAddAmount > 0) {
        row.addedBonuses = Job.BonusAddAmount;
        row.delayedBonusAdd = Job.BonusAddFlag != 0;
    }
}

// Books one portion of output: the row, the account debit, the sale and the event record, in that
// order. False means the row was refused and nothing after it was done, so the caller can repeat
// the call without booking twice. A volume of 0 skips the first three.
bool TPump::RecordOutput(std::int32_t ml, std::int32_t paymentKind, Currency price, bool correction, bool ofJob)
{
    // Output outside a job (a counter correction) carries nothing of the
    // job that may run meanwhile: no discounts, account, coupons or receipt.
    TPumpJob none;
    if (!ofJob) none.Discounts = terminals::NewDiscountList(nullptr);
    const TPumpJob& job = ofJob ? Job : none;
    const std::int32_t section = GetEcrSection(paymentKind, job.TerminalId);
    const Currency amount = core::ucy::RoundCurrency(job.Discounts->CalcAmount(price, ml));
    const TOutputFuel fuel = MeasureOutputFuel(ml);
    const double temperature = fuel.temperature;
    // A job of another workstation is booked for it: its money is in that
    // workstation's drawer, not here.
    const std::int32_t bookedFor = ofJob && job.ForWsid >= 0 ? job.ForWsid : fc_.site.wsid;
    if (ml != 0) {
        if (IPumpOutputRows* rows = fc_.services.outputRows) {
            TOutputRow row;
            row.jobId = GetJobId();
            // The row names a workstation only when it is booked for another one; otherwise the
            // field keeps its default.
            if (bookedFor != fc_.site.wsid) row.wsid = bookedFor;
            row.pumpNo = id_;
            row.fpNo = fpId_;
            row.tankNo = tankNo_;
            row.productCode = ProductCode();
            row.ml = ml;
            row.price = price;
            row.amount = amount;
            row.paymentKind = paymentKind;
            row.extra = job.CouponCount;
            row.ecrSection = section;
            row.accountId = job.AccountId;
            row.receipt = job.ReceiptMode != 0;
            row.correction = correction;
            row.outsideShift = !fc_.site.shiftOpen;
            row.discounts = job.Discounts;
            row.temperature = temperature;
            row.density = fuel.density;
            row.density15 = fuel.density15;
            row.volume15 = fuel.volume15;
            row.waybill = job.WaybillText;
            row.wholesaleId = job.WholesaleOrderId;
            row.isTrailer = job.WholesaleIsTrailer != 0;
            row.sectionNumber = job.WholesaleSection;
            row.fuelClass = tank_ ? tank_->FuelClass : 0;
            // The card, discount card and bonuses belong to the sale itself:
            // the rest of a card job booked at cash and the corrections carry
            // none of them, so nothing is counted twice.
            if (ofJob && !correction && (paymentKind == job.PaymentKind || paymentKind == -2))
                FillOutputCards(row);
            try {
                rows->WriteOutputRow(row);
            } catch (const std::exception& e) {
                core::Log(core::kLogLevelDefault, "APP", std::string("Ошибка при записи данных отпуска в БД: ") + e.what());
                core::ShowError(e.what(), "Ошибка");
                return false;
            }
        }
        if (ofJob && IsAccountKind(paymentKind)) {
            TAccountFuelling f;
            f.paymentKind = paymentKind;
            f.pumpNo = id_;
            f.tankNo = tankNo_;
            f.productCode = ProductCode();
            f.waybill = job.WaybillText;
            f.price = price;
            f.ml = ml;
            f.amount = amount;
            f.jobId = GetJobId();
            // The sale stands once its row is written; a debit that fails is
            // shown and logged so the account can be put right by hand.
            try {
                DataOf(fc_.services).DebitAccountFuel(f);
            } catch (const std::exception& e) {
                const std::string text = "Ошибка при списании отпуска со счета (ТРК " + std::to_string(id_) + ", " +
                                         std::to_string(ml) + " мл): " + e.what();
                core::Log(core::kLogLevelDefault, "APP", text);
                core::ShowError(text, "Ошибка");
            }
        }
        TSaleRecord sale;
        sale.volume = ml / 1000.0;
        sale.amount = amount.ToDouble();
        sale.fullPrice = price.ToDouble();
        sale.paymentKind = paymentKind;
        sale.extra = job.CouponCount;
        // -200 marks a temperature that could not be measured. The sale record gets 0 in its
        // place, while the row and the event record keep the mark.
        sale.temperature = temperature == -200 ? 0 : temperature;
        sale.density = fuel.density;
        sale.density15 = fuel.density15;
        sale.volume15 = fuel.volume15;
        RegisterSale(sale, bookedFor);
    }
    // An output of 0 gets a record only when a start is waiting for one, so the log can pair the
    // two. Without a start there is nothing to close.
    if ((ml != 0 || OutputPending)) {
        if (data::TRudEventLog* log = fc_.services.eventLog) {
            data::TOutputRec r;
            r.quantity = ml;
            r.price = price;
            r.paymentType = paymentKind;
            r.cp = job.ReceiptMode != 0 && job.ReceiptMode != 3;
            r.nmn = static_cast<std::uint32_t>(job.CouponCount);
            r.cn = ofJob ? GetCardNumber() : std::string();
            r.api = static_cast<std::uint32_t>(job.AccountId);
            r.temperature = temperature;
            r.cost = amount;
            r.isRounding = correction;
            r.secn = static_cast<std::uint32_t>(std::max(section, 0));
            log->LogOutput(*this, r, nullptr);
        }
    }
    OutputPending = false;
    return true;
}

// Settles the card records, tells the listeners and frees the pump. The callers write their rows
// before they come here, because ClearJob wipes the row counter together with the job.
void TPump::EndJob()
{
    using F = ICardTransactions::Feature;
    ICardTransactions& cards = CardsOf(fc_.services);
    const std::int32_t kind = Job.PaymentKind, term = Job.TerminalId;
    const bool cardOrLnr = IsCardPaymentKind(kind) || kind == -2;
    if (cardOrLnr) {
        cards.RegisterPayment(Job.OpCardData, Job.FinalDose, DoseCostAtFullPrice(Job.FinalDose));
        Job.CheckId1 = Job.CheckId2 = 0;
    }
    if (Job.BonusUsed) {
        if (cards.Offers(Job.BonusTerminalId, F::Finalize, kind) && Job.BonusOpData.TranID >= 0)
            cards.FinalizeTransaction(Job.BonusTerminalId, Job.BonusOpData.TranID);
        cards.RegisterPayment(Job.BonusOpData, Job.FinalDose, DoseCostAtFullPrice(Job.FinalDose));
    }
    // A sale paid otherwise may still have a discount card's operation beside it. Its payment is
    // registered and its debit and refund are finalized on that card's own terminal.
    if (kind != -2 && Job.SavedOpSet) {
        cards.RegisterPayment(Job.SavedOpData, Job.FinalDose, DoseCostAtFullPrice(Job.FinalDose));
        if (cards.Offers(Job.SavedTerminalId, F::Finalize, -2)) {
            if (Job.SavedOpData.TranID >= 0) cards.FinalizeTransaction(Job.SavedTerminalId, Job.SavedOpData.TranID);
            if (Job.SavedOpData.RefundTranID >= 0)
                cards.FinalizeTransaction(Job.SavedTerminalId, Job.SavedOpData.RefundTranID);
        }
    }
    if (cardOrLnr && cards.Offers(term, F::Finalize, kind)) {
        // A terminal that cannot finalize must not keep the pump from ending
        // its job: the failure is recorded and the job goes on.
        try {
            const terminals::TOpData& op = Job.OpCardData;
            // A transaction is finalized only if it was carried out and has an id. One that failed
            // or was never sent is left alone.
            if (Job.DebitDone && op.TranID >= 0) cards.FinalizeTransaction(term, op.TranID);
            if (Job.PreDebitDone && op.PreDebitTranID >= 0) cards.FinalizeTransaction(term, op.PreDebitTranID);
            if (Job.RefundDone && op.RefundTranID >= 0) cards.FinalizeTransaction(term, op.RefundTranID);
        } catch (const std::exception& e) {
            if (data::TRudEventLog* log = fc_.services.eventLog) log->LogException(e.what(), "CARD", GetJobId());
        }
    }
    SetFinishStage(0);
    // Remembered so that UpdateFromController can repeat the reset while the controller still
    // shows this transaction.
    ResetTransaction = GetCtlTransaction();
    // The completion notice goes out while the job's data is still there for listeners to read.
    // The state notice at the end comes after the job has been cleared.
    NoticesOf(fc_.services).FuelTransactionComplete(*this);
    CardTranId = -1;
    CashCardTranId = -1;
    const bool overflow = GetCtlState() == psOverflow;
    // An overflow does not replace LastJob, which keeps the order that preceded it.
    // CloseOverflowJob reads the wholesale data from there.
    if (!overflow) LastJob = Job;
    ClearJob();
    // With an overflow pending, the controller is asked to trace it instead of being reset, so
    // that fuel still running is measured as an output of its own.
    if (Controller()) Controller()->SetRequest(GetCtlState() == psPendingOverflow ? prStartOverflowTracing : prReset);
    NoticesOf(fc_.services).PumpStatesChanged();
}

}  // namespace pumps
