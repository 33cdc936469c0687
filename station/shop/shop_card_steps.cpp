/*
 * Carries out the card steps of a sale or a return: paying by money, LNR or payment card, and
 * recording on a bonus card. Proceed queues an operation and leaves the step active;
 * HandleCardEvent accepts only the answer whose id is in awaited_, writes the outcome to the bill
 * and ends in Proceeded or RolledBack, with Ok telling success from failure. Rollback undoes the
 * work using the lines, the sum and the transaction id kept from Proceed. The steps share Bill, so
 * a discount found by one lowers what a later one charges. For a return the directions swap: going
 * forward refunds, and rolling back debits.
 */
#include "station/shop/shop_card_steps.h"

#include <cmath>
#include <stdexcept>
#include <typeinfo>

#include "core/base/runtime/log.h"
#include "data/events/event_values.h"
#include "devices/pumps/terminal_slips.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "station/cards/card_ops_receipt.h"

namespace station {

namespace {

constexpr const char* kTag = "SHOP";
// The payment type that sends an operation to the LNR card calls instead of the money card calls.
constexpr std::int32_t kLnr = -2;

// Both bounds are included, so 0x7FFFFFFF is not a card payment.
bool IsCardPayment(std::int32_t payment) { return payment >= 0x40000000 && payment <= 0x7FFFFFFE; }

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n\f") == std::string::npos; }

// A discount of at least one money unit (a hundredth).
bool DiscountInMoney(rtl::Currency discount) { return discount.Raw() >= 100; }

}  // namespace

// The list is rebuilt from empty, and negate turns the amounts negative for operations that give
// goods back.
void MakeAccountWares(bool negate, const data::TWareRecords& lines, data::TAccountWares& list)
{
    list.Clear();
    for (const data::TWareRecord& l : lines) {
        // The discount travels as a whole number of ten-thousandths: 5.5 becomes 55000, and
        // ApplyLineDiscounts divides it back to 5.5. Rounding keeps a product that lands just
        // under a whole number from losing a unit.
        const auto value = static_cast<std::int32_t>(std::llround(l.LineDiscountValue * 10000));
        list.Add(l.Code, l.Name, l.Price.ToDouble(), negate ? -l.Amount : l.Amount, l.IsService ? 1 : 0,
                 l.LineDiscountKind, value, 0);
    }
}

// Matches by ware code and takes the first entry found, so lines sharing a code all get that
// entry's discount. A line without a match keeps its own.
void ApplyLineDiscounts(const data::TAccountWares& wares, data::TWareRecords& lines)
{
    for (data::TWareRecord& l : lines) {
        for (int i = 0; i < wares.Count(); ++i) {
            const data::TAccountWare& w = wares.Items(i);
            if (w.code != l.Code) continue;
            l.LineDiscountKind = w.value1;
            l.LineDiscountValue = w.value2 / 10000.0;
            break;
        }
    }
}

void TShopCardStep::SetLines(const data::TWareRecords& lines)
{
    // The step keeps its own copy, because Rollback runs later without being given the lines. The
    // sum starts from zero each time, so a retry does not add to the previous one.
    lines_ = lines;
    sum_ = rtl::Currency();
    for (const data::TWareRecord& l : lines_) sum_ = sum_ + rtl::Currency::FromDouble(l.Cost);
}

void TShopCardStep::TakeLineDiscounts(const TShopCardOp& result)
{
    // An empty list means no line discounts to take. Otherwise both the step's copy and the sale's
    // lines are updated, so that a rollback lists the same discounts as the sale.
    if (result.wares.Count() == 0) return;
    ApplyLineDiscounts(result.wares, lines_);
    if (saleLines_) ApplyLineDiscounts(result.wares, *saleLines_);
}

void TShopCardStep::PrintSlips(const std::string& text, std::int32_t terminal, std::int32_t payment) const
{
    // The first print is the terminal's slip; the second, with true, is the customer's copy and
    // depends on the terminal and the payment.
    if (text.empty() || !context_.ecr) return;
    pumps::PrintTerminalSlips(*context_.ecr, text, false);
    if (cards_.TermPrintsReceipt(terminal, payment)) pumps::PrintTerminalSlips(*context_.ecr, text, true);
}

void TShopCardStep::PrintTerminalDocument(const std::string& title, const std::string& head,
                                          const std::string& text) const
{
    // The text is tested without the head; otherwise an answer with no slip would still print a
    // document holding just the success or failure line.
    if (IsBlank(text) || !context_.ecr) return;
    pumps::PrintTerminalDocument(*context_.ecr, title, CheckTextLines(head + text));
}

// ---- money and LNR cards ----

void TCardPaymentStateHandler::Proceed(const data::TWareRecords& lines)
{
    LogCalled("Proceed");
    SetLines(lines);
    State = Proceeding;
    TShopCardOp op;
    op.amount = sum_;
    MakeAccountWares(Bill.IsReturn, lines_, op.wares);
    try {
        std::int32_t id = -1;
        if (Bill.IsReturn) {
            // When the sale being returned had an LNR part, the refund goes to that part's own
            // terminal and transaction. Without one it follows the bill's payment type and
            // RefundTranId.
            const bool lnrPart = Bill.LnrPartUsed && Bill.LnrOp.TermID >= 0;
            op.terminal = lnrPart ? Bill.LnrOp.TermID : terminal_;
            op.refundTranId = lnrPart ? Bill.LnrOp.TranID : Bill.RefundTranId;
            op.paymentType = lnrPart ? kLnr : Bill.PaymentType;
            id = lnrPart || Bill.PaymentType == kLnr ? cards_.RefundMoneyLnrCard(op) : cards_.RefundMoneyCard(op);
        } else {
            op.terminal = terminal_;
            op.paymentType = Bill.PaymentType;
            // Money cards are debited directly. An LNR card gets either a preliminary debit or the
            // full one, depending on how this step was set up.
            id = Bill.PaymentType != kLnr ? cards_.DebitMoneyCard(op)
                 : preDebit_              ? cards_.PreDebitMoneyLnrCard(op)
                                          : cards_.DebitMoneyLnrCard(op);
        }
        // The terminal and payment really used can differ from terminal_ and the bill's payment
        // when an LNR part is refunded. The slip is printed by these once the answer comes, when
        // LnrPartUsed has already been overwritten.
        opTerminal_ = op.terminal;
        opPayment_ = op.paymentType;
        // Two copies of the id: awaited_ is cleared by the answer, while forward_ stays for
        // Rollback to name the transaction it refunds.
        forward_ = awaited_ = id;
    } catch (const std::exception&) {
        // Nothing was queued, so no answer will come; the step has to end here as a failure or it
        // would stay active.
        Ok = false;
        State = Proceeded;
    }
}

void TCardPaymentStateHandler::Rollback()
{
    LogCalled("Rollback");
    if (preDebit_) {
        // Nothing was taken from the card yet.
        Ok = true;
        State = RolledBack;
        return;
    }
    TShopCardOp op;
    op.terminal = terminal_;
    op.paymentType = Bill.PaymentType;
    if (Bill.IsReturn) {
        // Undoing a return is a new debit of the full sum with positive amounts and no refund id.
        op.amount = sum_;
        MakeAccountWares(false, lines_, op.wares);
        awaited_ = Bill.PaymentType == kLnr ? cards_.DebitMoneyLnrCard(op) : cards_.DebitMoneyCard(op);
    } else {
        // Only what the card really paid goes back. A sale of 500 with a discount of 50 refunds
        // 450, with 500 given as the full sum.
        op.amount = sum_ - Bill.DiscountSum;
        op.fullSum = sum_;
        op.refundTranId = forward_;
        MakeAccountWares(true, lines_, op.wares);
        awaited_ = Bill.PaymentType == kLnr ? cards_.RefundMoneyLnrCard(op) : cards_.RefundMoneyCard(op);
    }
    State = RollingBack;
}

void TCardPaymentStateHandler::Cancel()
{
    // Ends the step without contacting the terminal, and drops the discount so that later steps
    // count from the undiscounted sum.
    forward_ = -1;
    Bill.DiscountSum = rtl::Currency();
    Ok = true;
    State = Cancelled;
}

bool TCardPaymentStateHandler::HandleCardEvent(const TShopCardResult& r)
{
    // False tells the caller that the result belongs elsewhere. Since awaited_ is reset below, a
    // second delivery of the same answer also stops here.
    if (awaited_ < 0 || r.tranId != awaited_) return false;
    if (State == Proceeding && r.success) {
        Bill.PaymentSubType = r.op.paymentSubType;
        Bill.CardTranId = r.tranId;
        Bill.CardNumber = r.op.cardNumber;
        // The discount is whatever the terminal took off: 500 sent and 470 returned gives 30. The
        // same figure decides whether a cash rest remains, which is so while it is below the sum
        // and bonuses did not pay everything.
        Bill.DiscountSum = sum_ - r.op.amount;
        Bill.DiscountKind = r.op.discountKind;
        Bill.DiscountValue = r.op.discountValue;
        const bool lnrSale = !Bill.IsReturn && Bill.PaymentType == kLnr;
        // Written for the other payments as well, so that a flag from an earlier attempt does not
        // make the payment card step read stale LNR data.
        Bill.LnrPartUsed = lnrSale;
        if (lnrSale) {
            Bill.LnrCardTypeId = cards_.MoneyLnrCardTypeId(terminal_);
            Bill.LnrOp.TermID = terminal_;
            Bill.LnrOp.TranID = r.tranId;
            Bill.LnrOp.CardNumber = r.op.cardNumber;
            Bill.LnrOp.DiscountKind = r.op.discountKind;
            Bill.LnrOp.DiscountValue = r.op.discountValue;
            Bill.LnrOp.PaidFullyByBonuses = r.op.paidFullyByBonuses;
        }
        TakeLineDiscounts(r.op);
        // The cash rest is asked once the LNR card's last debit is known.
        if (lnrSale && (preDebit_ || !cards_.SupportsPreDebitMoneyLnrCard(terminal_)))
            Bill.AwaitingCash = Bill.DiscountSum < sum_ && !r.op.paidFullyByBonuses;
        Bill.PaidFullyByBonuses = r.op.paidFullyByBonuses;
        // A negative value means the terminal reported no bonuses; the bill then keeps what it
        // had.
        if (r.op.bonusCardValue >= 0) {
            Bill.BonusCardNumber = r.op.cardNumber;
            Bill.BonusCardValue = r.op.bonusCardValue;
        }
        PrintSlips(r.op.receiptText, opTerminal_, opPayment_);
    } else if (State == RollingBack) {
        if (r.success) {
            // After a successful rollback there is no transaction left to refund. A failed one
            // keeps forward_ and the discount, so a retry refunds the same transaction for the
            // same amount.
            forward_ = -1;
            Bill.DiscountSum = rtl::Currency();
            if (!Bill.IsReturn) Bill.CardTranId = -1;
        }
    }
    awaited_ = -1;
    Ok = r.success;
    State = State == Proceeding ? Proceeded : RolledBack;
    return true;
}

std::string TCardPaymentStateHandler::GetErrorText() const
{
    // Money leaves the card when a sale goes forward or a return rolls back. Rolling back a sale
    // has both flags false, which are equal, so the refund wording is chosen.
    const bool debit = Forward() != Bill.IsReturn;
    if (IsActive()) {
        if (preDebit_) return debit ? "Предварительное дебетование карты" : "Откат предварительного дебетования карты";
        return debit ? "Дебетование карты" : "Возврат на карту";
    }
    if (!FinishedFailed()) return {};
    if (preDebit_) return debit ? "Ошибка предварительного дебетования карты" : "Ошибка отката предварительного дебетования";
    return debit ? "Ошибка при дебетовании карты" : "Ошибка при возврате на карту";
}
std::string TCardPaymentStateHandler::GetRetryText() const
{
    if (preDebit_) return Bill.IsReturn ? "Повтор отката пред. дебетования" : "Повтор пред. дебетования";
    return Bill.IsReturn ? "Повтор возврата на карту" : "Повтор дебетования";
}
// The mirror of GetRetryText: repeating a rollback on a return means debiting again, and on a sale
// refunding again.
std::string TCardPaymentStateHandler::GetRetryRollbackText() const
{
    if (preDebit_) return Bill.IsReturn ? "Повтор пред. дебетования" : "Повтор отката пред. дебетован.";
    return Bill.IsReturn ? "Повтор дебетования" : "Повтор возврата на карту";
}
std::string TCardPaymentStateHandler::GetSkipText() const
{
    if (preDebit_) return Bill.IsReturn ? "Пропуск пред. дебетования" : "Пропуск отката пред. дебетован.";
    return Bill.IsReturn ? "Пропуск дебетования" : "Пропуск возврата на карту";
}

// ---- payment cards ----

void TBankCardPaymentStateHandler::Proceed(const data::TWareRecords& lines)
{
    LogCalled("Proceed");
    SetLines(lines);
    // stage_ tells what the awaited answer is for: 0 a single debit or refund, 1 an authorisation,
    // 2 its commit, 3 its cancellation after a failed commit.
    stage_ = 0;
    State = Proceeding;
    op_ = TShopCardOp();
    op_.terminal = terminal_;
    // The due amount comes from the bill's total, the other two from the lines given to this step.
    // With a total of 800, lines of 500 and a discount of 50 they are 750, 450 and 500.
    op_.dueAmount = Bill.Total - Bill.DiscountSum;
    op_.amount = sum_ - Bill.DiscountSum;
    op_.fullSum = sum_;
    const bool lnrPart = Bill.LnrPartUsed;
    // If an LNR card paid a part, the discount it granted is the one to report, and it is stored
    // with that part.
    op_.discountKind = lnrPart ? Bill.LnrOp.DiscountKind : Bill.DiscountKind;
    op_.discountValue = lnrPart ? Bill.LnrOp.DiscountValue : Bill.DiscountValue;
    op_.discountFlag = DiscountInMoney(Bill.DiscountSum);
    op_.paymentType = Bill.PaymentType;
    op_.cashCardWithDiscount = cards_.IsCashCardDscPayment(terminal_, Bill.PaymentType);
    MakeAccountWares(Bill.IsReturn, lines_, op_.wares);
    try {
        if (Bill.IsReturn) {
            op_.refundTranId = Bill.RefundTranId;
            // Checked before queueing; the exception is caught below and ends the step as failed.
            if (!cards_.TermAllowsOp(terminal_, 4))
                throw std::runtime_error("Драйвер терминала не предоставил функцию возврата на карту (refund)");
            awaited_ = cards_.CashCardTransaction(terminal_, 4, op_);
        } else if (cards_.TermAllowsOp(terminal_, 3)) {
            awaited_ = cards_.CashCardTransaction(terminal_, 3, op_);
        } else {
            // Reached when the terminal has no single debit. Both halves are checked before the
            // first is queued, so an authorisation is not started on a terminal that cannot commit
            // it.
            if (!cards_.TermAllowsOp(terminal_, 0))
                throw std::runtime_error("Драйвер терминала не предоставил ни функцию дебетования (debit), ни функцию "
                                         "авторизации (authorize)");
            if (!cards_.TermAllowsOp(terminal_, 1))
                throw std::runtime_error(
                    "Драйвер терминала не предоставил функцию завершения транзакции после авторизации "
                    "(commitAuthorization)");
            awaited_ = cards_.CashCardTransaction(terminal_, 0, op_);
            stage_ = 1;
        }
        // For a two-part payment this is the authorisation's id. The commit does not replace it,
        // so a rollback names the authorisation.
        forward_ = awaited_;
    } catch (const std::exception& e) {
        core::Log(core::kLogLevelLog, kTag,
                  std::string("Исключительная ситуация во время обработки платёжной карты: ") + typeid(e).name() +
                      " -- " + e.what());
        Ok = false;
        State = Proceeded;
    }
}

void TBankCardPaymentStateHandler::Rollback()
{
    LogCalled("Rollback");
    TShopCardOp op;
    op.terminal = terminal_;
    op.paymentType = Bill.PaymentType;
    // Set before the attempt, so that the handler below moves it on to RolledBack when the
    // operation cannot be queued.
    State = RollingBack;
    try {
        if (Bill.IsReturn) {
            op.amount = sum_;
            MakeAccountWares(false, lines_, op.wares);
            awaited_ = cards_.CashCardTransaction(terminal_, 3, op);
        } else {
            op.amount = sum_ - Bill.DiscountSum;
            op.fullSum = sum_;
            // Names the sale's transaction. It survives a failed rollback, so the refund can be
            // tried again.
            op.refundTranId = forward_;
            MakeAccountWares(true, lines_, op.wares);
            if (!cards_.TermAllowsOp(terminal_, 4))
                throw std::runtime_error("Драйвер терминала не предоставил функцию возврата на карту (refund)");
            awaited_ = cards_.CashCardTransaction(terminal_, 4, op);
        }
    } catch (const std::exception& e) {
        core::Log(core::kLogLevelLog, kTag,
                  std::string("Исключительная ситуация во время обработки платёжной карты: ") + typeid(e).name() +
                      " -- " + e.what());
        Ok = false;
        State = RolledBack;
    }
}

void TBankCardPaymentStateHandler::Finish()
{
    // Stops an operation the terminal is still busy with; a step that waits for nothing has a
    // negative id here.
    if (awaited_ >= 0) cards_.AbortTransaction(terminal_, awaited_);
}

void TBankCardPaymentStateHandler::Cancel()
{
    forward_ = -1;
    Bill.DiscountSum = rtl::Currency();
    Ok = true;
    State = Cancelled;
}

bool TBankCardPaymentStateHandler::HandleCardEvent(const TShopCardResult& r)
{
    if (awaited_ < 0 || r.tranId != awaited_) return false;
    try {
        TakeCardEvent(r);
    } catch (const std::exception& e) {
        // The commit or the cancel could not be queued (the terminal's
        // worker is gone): the step fails and offers the retry, where the
        // exception would have left it waiting for an answer that never
        // comes.
        core::Log(core::kLogLevelLog, kTag,
                  std::string("Исключительная ситуация во время обработки ответа от терминала: ") + typeid(e).name() +
                      " -- " + e.what());
        Ok = false;
        stage_ = 0;
        awaited_ = -1;
        // State still says which direction failed, because TakeCardEvent changes it only after its
        // queueing calls.
        State = State == Proceeding ? Proceeded : RolledBack;
    }
    // True even after an exception: the answer was this step's own, and no other step should be
    // offered it.
    return true;
}

// A forward answer either ends the step or queues the next operation. Stage 0 ends at once; stage
// 1 goes on to the commit, or ends if refused; stage 2 ends on success and goes on to cancel on
// failure; stage 3 ends as a failure whatever the answer. Early returns leave State at Proceeding,
// so the step stays active between operations.
void TBankCardPaymentStateHandler::TakeCardEvent(const TShopCardResult& r)
{
    // The terminal's slip of each answer, with what came of it first; the
    // customer's copy of a slip that went through.
    PrintTerminalDocument("Терминал " + cards_.TermName(terminal_),
                          r.success ? "Операция успешно выполнена\r\n" : "Операция не выполнена\r\n", r.op.receiptText);
    if (r.success && !IsBlank(r.op.receiptText) && context_.ecr && cards_.TermPrintsReceipt(terminal_, Bill.PaymentType))
        pumps::PrintTerminalSlips(*context_.ecr, r.op.receiptText, true);
    if (State == Proceeding) {
        if (r.success) {
            Bill.PaymentSubType = r.op.paymentSubType;
            // The commit repeats an operation whose line discounts were already taken with the
            // authorisation.
            if (stage_ != 2) TakeLineDiscounts(r.op);
            if (stage_ <= 1) {
                // The debit's or authorisation's id stays on the bill; a later commit has an id of
                // its own that is not stored here.
                Bill.CardTranId = r.tranId;
                Bill.CardNumber = r.op.cardNumber;
                // If the terminal's discount brings a sum of 500 to 475, the bill's discount
                // becomes 25, replacing any earlier one. A zero discount leaves the bill's figures
                // as they were.
                if (!data::IsZeroDiscount(r.op.discountKind, r.op.discountValue)) {
                    // The terminal's discount on the whole sum, as one unit
                    // at that price.
                    Bill.DiscountSum =
                        sum_ - rtl::Currency::FromDouble(
                                   data::CalcRoundedPrice(r.op.discountKind, r.op.discountValue, sum_));
                    Bill.DiscountKind = r.op.discountKind;
                    Bill.DiscountValue = r.op.discountValue;
                }
            }
            if (stage_ == 1) {
                // Authorised: the commit follows on the same operation.
                op_ = r.op;
                // Continues with the amounts the terminal returned, and names the authorisation as
                // the transaction to work on. If the commit fails, op_ is used again for the
                // cancellation, which so refers to the same authorisation.
                op_.refundTranId = r.tranId;
                awaited_ = cards_.CashCardTransaction(terminal_, 1, op_);
                stage_ = 2;
                return;
            }
            // Success at stage 3 means that the cancellation worked, so the payment itself still
            // failed.
            Ok = stage_ != 3;
            stage_ = 0;
        } else if (stage_ == 2) {
            // The commit failed: the authorisation is cancelled, the step
            // fails when that ends.
            awaited_ = cards_.CashCardTransaction(terminal_, 2, op_);
            stage_ = 3;
            Ok = false;
            return;
        } else {
            Ok = false;
            stage_ = 0;
        }
        awaited_ = -1;
        State = Proceeded;
        return;
    }
    // On failure the transaction id and the discount are kept, because a repeated Rollback
    // computes its amount from them.
    if (r.success) {
        forward_ = -1;
        Bill.DiscountSum = rtl::Currency();
    }
    Ok = r.success;
    awaited_ = -1;
    State = RolledBack;
}

std::string TBankCardPaymentStateHandler::GetErrorText() const
{
    // The same rule as for the other cards: a debit is a sale going forward or a return going
    // back.
    const bool forward = State == Proceeding || State == Proceeded;
    if (IsActive()) return forward != Bill.IsReturn ? "Дебетование карты" : "Возврат на карту";
    if (!FinishedFailed()) return {};
    return forward != Bill.IsReturn ? "Ошибка при дебетовании карты" : "Ошибка при возврате на карту";
}

std::string TBonusCardStateHandler::GetErrorText() const
{
    if (State == Proceeding) return "Запись на бонусную карту";
    if (State == RollingBack) return "Отмена записи на бонусную карту";
    return FinishedFailed() ? "Ошибка операции с бонусной картой" : std::string();
}

// ---- bonus cards ----

void TBonusCardStateHandler::Proceed(const data::TWareRecords& lines)
{
    // Cleared for a new attempt; left set, it would make Rollback skip undoing a record that this
    // attempt writes.
    givenUp_ = false;
    SetLines(lines);
    State = Proceeding;
    TShopCardOp op;
    op.terminal = terminal_;
    // An earlier discount is taken off first: 500 with 50 already discounted sends 450. The full
    // sum stays unset, so the record's price is 450 too.
    op.amount = op.dueAmount = sum_ - Bill.DiscountSum;
    op.discountFlag = DiscountInMoney(Bill.DiscountSum);
    op.discountKind = Bill.DiscountKind;
    op.discountValue = Bill.DiscountValue;
    MakeAccountWares(Bill.IsReturn, lines_, op.wares);
    op.paymentType = Bill.PaymentType;
    op.accrue = cards_.WaresAccrueBonuses();
    // Paying with bonuses needs the ware option, a record made before the payment, and a cash or
    // card payment. LNR is excluded by name.
    op.payWithBonuses = cards_.WaresPayWithBonuses() && !Bill.BonusAfterPayment &&
                        (IsCashDomainPayment(Bill.PaymentType) || IsCardPayment(Bill.PaymentType)) &&
                        Bill.PaymentType != kLnr;
    try {
        if (Bill.IsReturn) op.refundTranId = Bill.BonusTranId;
        awaited_ = cards_.BonusCardTransaction(op, Bill.IsReturn);
    } catch (const std::exception& e) {
        core::Log(core::kLogLevelLog, kTag, e.what());
        Ok = false;
        State = Proceeded;
    }
}

void TBonusCardStateHandler::Rollback()
{
    // The forward operation failed and the operator chose to go on without the card, so there is
    // no record to undo.
    if (givenUp_) {
        Ok = true;
        State = RolledBack;
        return;
    }
    TShopCardOp op;
    op.terminal = terminal_;
    op.amount = op.dueAmount = sum_;
    // The opposite sign to Proceed: undoing a sale lists returned goods, undoing a return lists
    // sold ones.
    MakeAccountWares(!Bill.IsReturn, lines_, op.wares);
    State = RollingBack;
    try {
        // Undoing a sale names the record made by Proceed. Undoing a return writes a new sale
        // record and so has no earlier transaction to name.
        if (!Bill.IsReturn) op.refundTranId = recordedTran_;
        awaited_ = cards_.BonusCardTransaction(op, !Bill.IsReturn);
        askOnMissing_ = true;
    } catch (const std::exception& e) {
        core::Log(core::kLogLevelLog, kTag, e.what());
        Ok = false;
        State = RolledBack;
    }
}

void TBonusCardStateHandler::Cancel()
{
    // A late answer no longer matches, so it cannot change the bill after the cancellation.
    awaited_ = -1;
    Ok = true;
    State = Cancelled;
}

bool TBonusCardStateHandler::HandleCardEvent(const TShopCardResult& r)
{
    if (awaited_ < 0 || r.tranId != awaited_) return false;
    const bool forward = State == Proceeding;
    if (r.success) {
        Ok = true;
        if (forward) TakeLineDiscounts(r.op);
        if (forward && !Bill.IsReturn) {
            // Kept apart from the bill, whose own ids are filled differently depending on how the
            // bonuses were used; Rollback relies on this one.
            recordedTran_ = r.tranId;
            if (r.op.bonusCardValue != -1) Bill.BonusCardValue = r.op.bonusCardValue;
            // Counted from the undiscounted sum, so it includes earlier discounts. With a sum of
            // 500, a previous 50 and 450 sent, a terminal that returns 350 gives 150.
            Bill.DiscountSum = sum_ - r.op.amount;
            Bill.DiscountKind = r.op.discountKind;
            Bill.DiscountValue = r.op.discountValue;
            Bill.PaidFullyByBonuses = r.op.paidFullyByBonuses;
            // Raw 10 is 0.001, so a rounding remainder up to that size does not count as a bonus
            // payment. With 150 of 500 paid, the sale turns into an LNR payment and 350 is left
            // for cash.
            if (Bill.PaymentType == 0 && Bill.DiscountSum.Raw() > 10) {
                // Bonuses paid a part of a cash sale: that part is an LNR
                // payment on the bonus terminal, the rest is asked in cash.
                Bill.AwaitingCash = Bill.DiscountSum < sum_;
                Bill.SetPayment(kLnr, terminal_);
                Bill.LnrPartUsed = true;
                Bill.LnrCardTypeId = cards_.MoneyLnrCardTypeId(terminal_);
                Bill.LnrOp.TermID = terminal_;
                // ShopCardResultOf takes this id from the record's original transaction when there
                // is one, otherwise from its own, so it may differ from the id awaited here.
                Bill.LnrOp.TranID = r.op.bonusTranId;
                Bill.LnrOp.CardNumber = r.op.cardNumber;
                Bill.LnrOp.DiscountKind = r.op.discountKind;
                Bill.LnrOp.DiscountValue = r.op.discountValue;
                Bill.LnrOp.PaidFullyByBonuses = r.op.paidFullyByBonuses;
                Bill.CardTranId = r.op.bonusTranId;
                Bill.CardNumber = r.op.cardNumber;
            } else {
                // Without a bonus part in a cash sale the payment stays as it was, and the bonus
                // record is noted beside it for a later refund.
                Bill.BonusCardNumber = r.op.cardNumber;
                Bill.BonusTermId = terminal_;
                Bill.BonusTranId = r.tranId;
            }
        } else if (!forward) {
            Bill.DiscountSum = rtl::Currency();
            Bill.BonusCardNumber.clear();
            Bill.BonusCardValue = -1;
            if (!Bill.IsReturn) {
                // An LNR payment on this very terminal is how a cash sale converted by the forward
                // step is recognised. Other sales only lose the link to their bonus record.
                if (Bill.PaymentType == kLnr && Bill.TerminalId == terminal_) {
                    // The LNR part goes back to cash.
                    Bill.SetPayment(0, -1);
                    Bill.CardTranId = -1;
                    Bill.CardNumber.clear();
                    Bill.PaidFullyByBonuses = Bill.AwaitingCash = Bill.LnrPartUsed = false;
                    Bill.LnrCardTypeId = -1;
                    Bill.LnrOp = terminals::TOpData();
                } else {
                    Bill.BonusTermId = -1;
                    Bill.BonusTranId = -1;
                }
            }
        }
        PrintTerminalDocument("ЧЕК ТЕРМИНАЛА", "", r.op.receiptText);
    } else if (forward && !Bill.IsReturn) {
        // A card not presented at the first request has its own short question, or none when the
        // option is off, and the sale then goes on without it. The flag is cleared after each
        // answer accepted here, so the same code on a retry gets the general question below.
        if (askOnMissing_ && r.code == -18) {
            Ok = !confirmMissing_ ||
                 cards_.Confirm("Не предъявлена бонусная карта.\r\nОтказаться от ее использования?");
        } else {
            // Declining the card counts as success, so the sale continues without bonuses;
            // refusing leaves the step failed. Code -11 is shown by the reader alarm, so its text
            // is left out of the question.
            const std::string question = "Отказаться от использования бонусной карты?";
            if (r.code == -11) cards_.ShowReaderAlarm(terminal_, r.errorText);
            Ok = cards_.Confirm(r.code != -11 ? "При попытке выполнить операцию с бонусной картой возникла ошибка:\r\n\"" +
                                                    r.errorText + "\"\r\n" + question
                                              : question);
        }
        givenUp_ = Ok;
        // The adapter passes this on to the data module, which can tell from it that the operator
        // has already been told.
        r.messageShown = true;
    } else {
        // Returns and rollbacks ask nothing: a failure there is left as a failed step.
        Ok = false;
    }
    askOnMissing_ = false;
    awaited_ = -1;
    // Both outcomes end in the same state, and Ok alone tells them apart.
    State = forward ? Proceeded : RolledBack;
    return true;
}

}  // namespace station
