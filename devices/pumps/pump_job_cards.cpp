// The card side of a job's finish: the debits, refunds, order-finished
// notices and bonus operations that settle the real output on the card, the
// operator's aborts and give-ups of a finish stage, and the terminal slips.
//
// Every operation goes to the card transaction manager (ICardTransactions);
// its result comes back through TPump::OnTransactionResult, which moves the
// finish on (OnFinishOperationDone). An operation the manager did not take
// (no id) leaves the stage failed, so the panel offers retry or give-up
// instead of a pump that waits for an answer that never comes.
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/events/account_records.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/terminal_slips.h"

namespace pumps {

namespace {

using F = ICardTransactions::Feature;

constexpr std::int32_t kNotClosed = std::int32_t(0x80000000u);

// The names the operator is asked about when a finish operation is aborted.
const char* FinishOperationName(std::uint8_t stage)
{
    switch (stage) {
    case 5:
    case 6:
        return "ДЕБЕТОВАНИЕ КАРТЫ";
    case 7:
    case 8:
    case 14:
        return "ВОЗВРАТ НА КАРТУ";
    case 12:
    case 16:
        return "ОПЛАТУ ПО КАРТЕ";
    case 13:
        return "ОТМЕНУ ЗАКАЗА ПО КАРТЕ";
    case 15:
        return "ОТМЕНУ ОПЛАТЫ ПО КАРТЕ";
    default:
        return "ОПЕРАЦИЮ ПО КАРТЕ";
    }
}

}  // namespace

void PrintTerminalSlips(TForecourt& fc, const std::string& text, bool copy)
{
    PrintTerminalSlips(FiscalOf(fc.services), text, copy);
}

bool TPump::TankLocked() const { return (tank_ && tank_->IsCaptured()) || fc_.IsTankLocked(tankNo_); }

void TPump::PrintPendingSlip(const std::string& text, std::int32_t terminal)
{
    if (text.empty()) return;
    PrintTerminalSlips(fc_, text, false);
    if (CardsOf(fc_.services).Offers(terminal, F::PrintsCopies, Job.PaymentKind)) PrintTerminalSlips(fc_, text, true);
}

bool TPump::IsCashCardJob()
{
    return IsCardPaymentKind(Job.PaymentKind) && CardsOf(fc_.services).IsCashCardKind(Job.TerminalId, Job.PaymentKind);
}

bool TPump::TerminalRegistersReceipts()
{
    return IsCardPaymentKind(Job.PaymentKind) &&
           CardsOf(fc_.services).Offers(Job.TerminalId, F::RegistersReceipts, Job.PaymentKind);
}

std::int32_t TPump::ReceiptCardTransaction() { return IsCashCardJob() ? CashCardTranId : Job.OpCardData.TranID; }

void TPump::Queued(std::int32_t tranId)
{
    CardTranId = tranId;
    if (tranId < 0) StageFailed = 1;
}

void TPump::QueueCardDebit(std::int32_t ml)
{
    FillOpData(Job.OpCardData, ml, DoseCostAtFullPrice(ml).ToDouble());
    Queued(CardsOf(fc_.services).DebitFuel(Job.TerminalId, Job.OpCardData, false));
}

void TPump::QueueLnrDebit(std::int32_t ml)
{
    FillOpData(Job.OpCardData, ml, DoseCostAtFullPrice(ml).ToDouble());
    Job.OpCardData.PaymentType = -2;
    Queued(CardsOf(fc_.services).DebitFuelLnr(Job.TerminalId, Job.OpCardData, false));
}

void TPump::QueueCardRefund(std::int32_t ml)
{
    Job.RefundSlip.clear();
    FillOpData(Job.OpCardData, ml, DoseCostAtFullPrice(ml).ToDouble());
    Queued(CardsOf(fc_.services).RefundFuel(Job.TerminalId, Job.OpCardData));
}

void TPump::QueueLnrRefund(std::int32_t ml)
{
    Job.RefundSlip.clear();
    if (Job.SavedOpSet) Job.OpCardData = Job.SavedOpData;
    FillOpData(Job.OpCardData, ml, DoseCostAtFullPrice(ml).ToDouble());
    Job.OpCardData.PaymentType = -2;
    if (Job.CardPaymentSet && Job.SavedOpSet) Job.OpCardData.TermID = Job.SavedTerminalId;
    Queued(CardsOf(fc_.services).RefundFuelLnr(Job.OpCardData.TermID, Job.OpCardData));
}

void TPump::QueueOrderFinished(std::int32_t ml)
{
    FillOpData(Job.OpCardData, ml, DoseCostAtFullPrice(ml).ToDouble());
    // The notice is about the order the terminal opened and paid, which the
    // job started under as its transaction; the finishing has cleared the
    // original one, and the host finds the order's debit by it.
    if (Job.OpCardData.OrigTranID < 0) Job.OpCardData.OrigTranID = Job.OpCardData.TranID;
    Queued(CardsOf(fc_.services).OrderFinished(Job.TerminalId, Job.OpCardData));
}

void TPump::QueueBonusReturn(std::int32_t ml, double money)
{
    terminals::TOpData& op = Job.BonusOpData;
    const std::int32_t terminal = Job.BonusTerminalId;
    FillOpData(op, ml, money);
    op.TermID = terminal;
    op.BonusPrice = op.Price;
    op.ByQuantity = true;
    op.BonusOperation = 1;
    Queued(CardsOf(fc_.services).BonusCardTransaction(terminal, op));
}

void TPump::QueueBonusOperation(std::int32_t ml, bool byMoney)
{
    terminals::TOpData& op = Job.BonusOpData;
    const std::int32_t terminal = Job.BonusTerminalId;
    FillOpData(op, ml, DoseCostAtFullPrice(ml).ToDouble(), byMoney);
    op.TermID = terminal;
    op.ByQuantity = !byMoney;
    op.BonusFlag = (fc_.config.bonusParams & 0x1) != 0;
    op.BonusOperation = fc_.site.appMode == 3 ? 2 : 0;
    Queued(CardsOf(fc_.services).BonusCardTransaction(terminal, op));
}

void TPump::ApplyOpDiscount(const terminals::TOpData& op, bool discountCard)
{
    // Without the price the terminal used there is nothing to compare.
    if (op.Price <= 0) return;
    TOperationDiscount d;
    d.price = op.Price;
    ApplyOperationDiscount(d, discountCard);
}

bool TPump::CheckBonusCard(bool& bonusAfterPayment, double litres, double amount)
{
    bonusAfterPayment = false;
    if (fc_.site.appMode == 3) return Job.OrderFlag != 0;
    ICardTransactions& cards = CardsOf(fc_.services);
    const std::int32_t kind = Job.PaymentKind;
    if (Job.Unattended || (fc_.config.bonusParams & 0x3) == 0 || kind == kPayMeasurer || kind == kPayOverflowCash ||
        kind == kPayCashlessOverflow || cards.IsBonusPaymentAllowed(Job.TerminalId, kind))
        return false;
    bool noCardFirst = false;
    const bool ok = cards.CalcBonusAndDiscount(kind, ProductCode(), kind == -2, amount, GetPrice().ToDouble(), litres,
                                               noCardFirst);
    if (ok && kind != 0)
        bonusAfterPayment =
            kind == -3 || kind == -2 || cards.Offers(Job.TerminalId, F::MoneyCards, kind) || noCardFirst;
    return ok;
}

void TPump::ConvertBonusToLnr()
{
    Job.PaymentKind = -2;
    Job.TerminalId = Job.BonusTerminalId;
    Job.OpCardData = Job.BonusOpData;
    Job.OpCardData.PaymentType = -2;
    Job.SavedOpData = Job.OpCardData;
    Job.UseBonusCard = false;
    terminals::InitCardTranParams(Job.BonusOpData);
    Job.BonusOpData.OperationID = Job.JobId;
}

void TPump::LogBonusDebitCancel()
{
    data::TRudEventLog* log = fc_.services.eventLog;
    if (!log) return;
    // The card text is the issuer, "-" and the card's account.
    const std::int32_t ml = Job.Dose - Job.FinalDose;
    data::TAccountDebitRec rec;
    rec.ec = terminals::ParseTermPaymentPrefix(PaymentText);
    rec.an = terminals::ParseTermPaymentSuffix(PaymentText);
    rec.qty = -ml;
    rec.cst = -DoseToAmount(ml);
    rec.prc = GetPrice();
    rec.pc = static_cast<std::uint8_t>(ProductCode());
    rec.purseCode = -32768;
    rec.tn = static_cast<std::uint8_t>(tankNo_);
    rec.pn = static_cast<std::uint8_t>(fpId_);
    GetDiscountInfo(ml, rec.dt, rec.dv);
    log->LogAccountDebit(rec, nullptr, true, GetJobId());
}

bool TPump::CancelFinishOperation()
{
    const std::uint8_t fs = FinishStage;
    if (!((fs >= 5 && fs <= 8) || (fs >= 12 && fs <= 16))) return false;
    return AbortCardOperation(FinishOperationName(fs));
}

void TPump::AbandonFinishStage()
{
    ICardTransactions& cards = CardsOf(fc_.services);
    const std::uint8_t fs = FinishStage;
    const std::int32_t kind = Job.PaymentKind, term = Job.TerminalId;
    const bool card = IsCardPaymentKind(kind);
    const bool unattended = Job.Unattended || fc_.site.unattendedMode;
    auto finishNext = [&] {
        if (Job.Prepaid)
            CompleteJob();
        else
            FinishStep();
    };
    auto laterRefundWarning = [&] {
        core::ShowWarning("Возврат на карту можно сделать позднее через меню картридера " + cards.TerminalName(term),
                    "Предупреждение");
    };
    auto dropBonus = [&] {
        Job.UseBonusCard = false;
        Job.BonusRefused = true;
        terminals::InitCardTranParams(Job.BonusOpData);
        Job.BonusOpData.OperationID = Job.JobId;
        SetFinishStage(0);
        finishNext();
    };
    switch (fs) {
    case 4:
        if (!core::Confirm("ВНИМАНИЕ! ПОСЛЕ ОТМЕНЫ ПЕЧАТИ ЧЕКА ТРК БУДЕТ ЗАБЛОКИРОВАНА ДО КОНЦА СМЕНЫ! ОТМЕНИТЬ "
                           "ПЕЧАТЬ ЧЕКА?",
                           "Подтвердите"))
            return;
        fc_.Data().BlockSide(fpId_);
        CompleteJob();
        return;
    case 5:
    case 6: {
        const bool cardRead = Job.Prepaid && Job.CardStep == 1;
        if (!cardRead) {
            // The job is closed again by the next follow-up, or paid anew.
            ClosedTransaction = kNotClosed;
            SetFinishStage(0);
            return;
        }
        if (!core::Confirm("ВНИМАНИЕ! После отмены дебетования вся доза будет зарегистрирована за наличные. "
                           "Продолжить?",
                           "Подтвердите"))
            return;
        if (fs == 5)
            if (data::TRudEventLog* log = fc_.services.eventLog)
                log->LogInfo(rtl::Format("%s (%s: %s; %s: %d; %s: %d; %s: %d)",
                                         {"Отмена дебетования карты после заправки по факту", "Карта", PaymentText,
                                          "Терминал", term, "Оплата", kind, "Отпущено", Job.FinalDose}),
                             GetJobId());
        if (card && Job.OpCardData.PreDebitTranID >= 0 && cards.Offers(term, F::Finalize, kind))
            cards.FinalizeTransaction(term, Job.OpCardData.PreDebitTranID);
        PaymentText.clear();
        CardHolderText.clear();
        Job.PaymentKind = 0;
        if (auto held = Job.Discounts->FindByKind(kDiscountClassDiscountCard, nullptr)) Job.Discounts->Remove(held);
        if (!Job.ReceiptModeFixed) Job.ReceiptMode = 2;
        FillReceiptAmounts(GetJobOutput(), false);
        SetFinishStage(0);
        CompleteJob();
        return;
    }
    case 7:
    case 8:
        if (term >= 0) {
            const bool later = cards.Offers(term, F::RefundWithoutCard, kind);
            if (!core::Confirm(rtl::Format("ВНИМАНИЕ! %s возврат на карту%s?",
                                           {later ? "Отложить" : "Отменить",
                                            " в картридере " + cards.TerminalName(term)}),
                               "Подтвердите"))
                return;
            if (later) laterRefundWarning();
            if (!later && kind != -2 && cards.Offers(term, F::Bonus, kind)) LogBonusDebitCancel();
            if (Job.UseBonusCard) Job.BonusRefundCancelled = true;
        } else if (fs == 7 && !core::DontBookFullDoseOnCancelledCardRefund()) {
            // The card keeps the whole dose's money: the whole dose is booked.
            Job.FinalDose = Job.Dose;
        }
        if (Job.UseBonusCard) {
            OnFinishOperationDone();
        } else {
            SetFinishStage(11);
            CompleteJob();
        }
        return;
    case 12:
    case 13:
        SetFinishStage(0);
        CompleteJob();
        return;
    case 14:
    case 15:
        if (!core::Confirm("Отменить возврат на карту?", "Подтвердите")) return;
        if (term >= 0) laterRefundWarning();
        SetFinishStage(0);
        CompleteJob();
        return;
    case 16:
        if (!Job.Prepaid && Job.CardPaymentSet) {
            SetFinishStage(19);
            PrevFinishStage = 11;
            if (Job.KioskOrder) FinishStep();
        } else if (Job.UseBonusCard) {
            core::ShowWarning("Внимание! После отмены операции доза будет зафиксирована как отпущенная за наличные",
                        "Предупреждение");
            Job.PaymentKind = 0;
            SetFinishStage(0);
            finishNext();
        } else {
            ClosedTransaction = kNotClosed;
            SetFinishStage(0);
        }
        return;
    case 17:
        if (!unattended && !core::Confirm("Вы действительно хотите отменить операцию с бонусной картой?", "Подтвердите"))
            return;
        Job.BonusRefundCancelled = true;
        if (Job.BonusAfterPayment) {
            OnFinishOperationDone();
        } else {
            SetFinishStage(0);
            FinishPrepaid();
        }
        return;
    case 18:
        if (!unattended && !core::Confirm("Вы действительно хотите отменить опреацию с бонусной картой?", "Подтвердите"))
            return;
        dropBonus();
        return;
    case 20:
        if (!unattended &&
            !core::Confirm("После отмены отпущенная доза будет зафиксирована за наличные. Продолжить?", "Подтвердите"))
            return;
        ConvertBonusToLnr();
        dropBonus();
        return;
    default:
        return;
    }
}

void TPump::SetCardPayment(std::int32_t terminal)
{
    Job.CardPaymentSet = true;
    Job.WholeDoseByCard = terminal == -1;
    Job.CardDose = GetJobOutput();
    Job.TerminalId = terminal;
    Job.UseBonusCard = false;
    PaymentText.clear();
}

void TPump::RestoreDeferredCardJob()
{
    Job.OpCardData = Job.SavedOpData;
    Job.PaymentKind = -2;
    Job.TerminalId = Job.UseBonusCard ? Job.BonusTerminalId : Job.SavedOpData.TermID;
    Job.CardPaymentSet = Job.WholeDoseByCard = false;
    Job.CardDose = 0;
    PaymentText = Job.SavedOpData.CardNumber;
    if (auto held = Job.Discounts->FindByKind(kDiscountClassCard, nullptr)) Job.Discounts->Remove(held);
    NoticesOf(fc_.services).PumpStatesChanged();
}

bool TPump::IsJobOfCard(std::int32_t terminal, const std::string& cardNumber) const
{
    return Job.OrderKind == 2 && Job.TerminalId == terminal && !cardNumber.empty() &&
           (Job.OpCardData.CardNumber == cardNumber || PaymentText == cardNumber);
}

bool TPump::CompleteJobOfCard(std::int32_t terminal, const std::string& cardNumber)
{
    if (!IsJobOfCard(terminal, cardNumber)) return false;
    UpdateStatus();
    const std::uint8_t s = GetCtlState();
    // Closed like any other job, once per controller transaction: the status
    // follow-up must not book it a second time.
    if ((s == psStopped || s == psOutputComplete || s == psPaused) && GetCtlTransaction() != ClosedTransaction) {
        SetStartStage(0);
        SetFinishStage(1);
        ClosedTransaction = GetCtlTransaction();
        FinishPrepaid();
    }
    return true;
}

}  // namespace pumps
