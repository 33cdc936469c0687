// A job the workstation left unsettled when it ended (killed, or the power
// went) is taken back at the next start and settled from the sale the
// dispenser kept meanwhile, through the job's own closing: the delivered
// volume is booked, a prepaid surplus goes back on the return receipt, a
// post-paid sale waits for its payment as it would have.
//
// What the job knew lives on only in its event records (the order, the
// start, the receipts), so the job is rebuilt from them. Card and loyalty
// payments are left alone: their terminal data never reached a record, and
// a refund or debit made up without it could take money twice. Every
// settled job ends with its output record (at nothing delivered too), which
// is what marks it settled for the next start, so a second end during the
// settling finds it again unless it was booked.
//
// The main workstation settles the same way a prepaid job of another
// workstation whose link went while the fuel ran (found in the station's
// event log): booked for that workstation, with no receipt here. That
// workstation, back again, finds the job booked and prints the return of
// what was paid beyond the sale on its own register.
#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/pump.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"

namespace pumps {

namespace {

// The dispenser has not told its state yet: it is being activated or has
// no link.
bool Unanswered(std::uint8_t s)
{
    return s == psNone || s == psInactive || s == psDisabled || s == psResetting || s == psNoLink ||
           s == psLinkLoss;
}

bool Delivering(std::uint8_t s)
{
    return s == psOutput || s == psStarting || s == psStopping || s == psPausing || s == psResuming ||
           s == psPendingOverflow || s == psOverflow;
}

bool AtRestWithSale(std::uint8_t s)
{
    return s == psStopped || s == psStoppedDueError || s == psOutputComplete || s == psPaused;
}

}  // namespace

void TPump::AdoptUnsettledJob(const TUnsettledJob& job)
{
    unsettled_ = job;
}

bool TPump::RebuildJob(const TUnsettledJob& u)
{
    ClearJob();
    Job.JobId = u.jobId;
    for (terminals::TOpData* op : {&Job.OpCardData, &Job.BonusOpData, &Job.SavedOpData, &Job.CashCardOpData})
        op->OperationID = Job.JobId;
    Job.PaymentKind = u.paymentKind;
    if (IsCardPaymentKind(u.paymentKind) || u.paymentKind == -2 || IsCashCardJob()) {
        ClearJob();
        return false;
    }
    Job.OrderTime = rtl::Now();
    Job.Dose = Job.DoseSent = u.dose;
    Job.Prepaid = u.doseKind != 3;
    Job.MoneyDose = u.doseKind == 1;
    Job.BySum = u.doseKind == 2;
    Job.MoneyAmount = u.sum.ToDouble();
    Job.ReceiptMode = u.receiptMode;
    Job.AccountId = u.accountId;
    if (Job.Prepaid && u.dose > 0 && u.sum > Currency()) {
        // The order kept its money, not its discounts: what the litre cost
        // below the price is given back as a discount on the unit price, so
        // that the booked cost and the return match what was paid.
        const Currency price = u.price > Currency() ? u.price : GetPrice();
        const double paidPrice = u.sum.ToDouble() * 1000.0 / u.dose;
        const double off =
            rtl::RoundFloat((price.ToDouble() - paidPrice) * 100, rtl::Rounding::HalfAwayFromZero) / 100;
        if (off >= 0.01) Job.Discounts->AddNew(1, kDiscountClassDiscountCard, off, nullptr);
        if (auto first = Job.Discounts->First()) {
            Job.DiscountType = first->DiscountType();
            Job.DiscountValue = first->DiscountValue();
        }
    }
    Job.DoseAmount = DoseToAmount(u.dose).ToDouble();
    Job.PaidSum = Job.Prepaid && u.sum > Currency() ? u.sum : Currency::FromDouble(Job.DoseAmount);
    if (Job.Prepaid && Job.ReceiptMode == 1) FillReceiptAmounts(Job.Dose, true);
    Job.PrepaidReceiptPrinted = u.receiptPrinted && !u.returned;
    return true;
}

void TPump::SettleReceiptsOfJobBookedElsewhere(const TUnsettledJob& u, const std::string& title)
{
    // A prepaid receipt printed here for more than was booked: the rest of
    // the money goes back on the return receipt, as the job's own end would
    // have done. Other receipt modes print nothing afterwards by
    // themselves; the operator sees the line in the log.
    if (u.doseKind == 3 || u.bookedMl >= u.dose) return;
    if (u.receiptMode != 1 || !u.receiptPrinted || u.returned) {
        if (u.receiptMode == 2)
            core::Log(core::kLogLevelDefault, "APP",
                      rtl::Format("%s: отпуск %d мл учтен другим рабочим местом, чек по факту не напечатан",
                                  {title, u.bookedMl}));
        return;
    }
    if (!RebuildJob(u)) return;
    Job.MeasuredOutput = Job.FinalDose = u.bookedMl;
    core::Log(core::kLogLevelDefault, "APP",
              rtl::Format("%s: отпуск %d мл из %d мл учтен другим рабочим местом, возврат остатка",
                          {title, u.bookedMl, u.dose}));
    if (FiscalOf(fc_.services).Present() && fc_.site.shiftOpen) PrintReturnReceipts();
    ClearJob();
}

bool TPump::SettleUnsettledJob()
{
    UpdateStatus();
    const std::uint8_t s = GetCtlState();
    if (Unanswered(s)) return false;
    const TUnsettledJob u = *unsettled_;
    unsettled_.reset();
    const std::string title = rtl::Format("ТРК %d/%s", {fpId_, GetProductName()});
    if (u.booked) {
        // Only the workstation that took the money settles its receipts.
        if (u.bookedElsewhere && u.wsid < 0) SettleReceiptsOfJobBookedElsewhere(u, title);
        if (AtRestWithSale(s) && GetOutputSoFar() == u.bookedMl) {
            core::Log(core::kLogLevelDefault, "APP", title + ": продажа на ТРК уже учтена, сброс ТРК");
            // Closed and to be reset, as the job's own end leaves it.
            ClosedTransaction = ResetTransaction = GetCtlTransaction();
            PostReset();
        }
        return true;
    }

    if (!RebuildJob(u)) {
        core::Log(core::kLogLevelDefault, "APP",
                  title + ": незавершенный отпуск с оплатой картой не восстанавливается, нужна проверка оператора");
        return true;
    }
    // Another workstation's prepaid job (its link went while the fuel
    // ran): booked for it, its receipts left to it. A post-paid one is not
    // taken: whoever takes its payment owns its money.
    const bool foreign = u.wsid >= 0 && u.wsid != Wsid();
    if (foreign && !Job.Prepaid) {
        ClearJob();
        return true;
    }
    if (foreign) Job.ForWsid = u.wsid;
    // The job's output record is written whatever was delivered: it marks
    // the job settled for a later start.
    OutputPending = true;
    StartTime = core::monotime::Current();
    SetStartStage(0);
    SetFinishStage(0);

    const std::int32_t delivered = AtRestWithSale(s) ? GetOutputSoFar() : 0;
    core::Log(core::kLogLevelDefault, "APP",
              foreign ? rtl::Format("%s: отпуск рабочего места %d (заказ %d мл, отпущено %d мл, состояние %s) "
                                    "учитывается за ним",
                                    {title, u.wsid, u.dose, delivered, PumpStateName(s)})
                      : rtl::Format("%s: восстановлен незавершенный отпуск %d мл из %d мл (состояние %s)",
                                    {title, delivered, u.dose, PumpStateName(s)}));
    // A foreign job stays nobody's, as the link left it: the main
    // workstation closes it as nobody's.
    if (!foreign) {
        if (Job.Prepaid)
            Capture(false);
        else
            ReleaseCapture();
    }
    // A dispenser still delivering finishes under the job as usual; one at
    // rest is settled now, except a post-paid sale, which waits for its
    // payment like any finished post-paid output.
    if (Delivering(s)) return true;
    if (!Job.Prepaid && delivered > 0) return true;
    CloseJob();
    return true;
}

}  // namespace pumps
