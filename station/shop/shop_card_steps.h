// The finish chain's card steps: a money or LNR card debited or refunded
// (with an optional pre-debit), a payment card paid through its driver's
// debit or its authorise and commit pair, and a sale written to a bonus
// card, which may turn part of a cash sale into an LNR payment. Each step
// queues a transaction through IShopCards and waits; a result is taken
// only by the step that waits for its transaction, on the main thread
// (the chain hands it on from the card manager's notice).
#pragma once

#include <cstdint>
#include <string>

#include "data/events/account_records.h"
#include "devices/terminals/shared/receipt_objects.h"
#include "station/shop/shop_state_handlers.h"

namespace station {

// One card operation as the steps fill and read it.
struct TShopCardOp {
    std::int32_t terminal = -1;
    rtl::Currency amount, dueAmount, fullSum;
    std::int32_t count = 1;
    std::int32_t paymentType = 0;
    std::int32_t refundTranId = -1;  // the transaction to refund or cancel
    // The sale's lines as the terminal sees them (MakeAccountWares); back
    // from the terminal with the discounts it gave each line.
    data::TAccountWares wares;
    // The sale's discount going in; the terminal's coming back.
    bool discountFlag = false;
    std::uint8_t discountKind = 0;
    double discountValue = 0;
    // The payment is the terminal's payment card with discount.
    bool cashCardWithDiscount = false;
    // A bonus card sale: accrue bonuses, let bonuses pay.
    bool accrue = false;
    bool payWithBonuses = false;
    // Filled by the terminal.
    std::string cardNumber, receiptText;
    std::int32_t bonusTranId = -1;
    bool paidFullyByBonuses = false;
    std::int32_t bonusCardValue = -1;
    std::int32_t paymentSubType = 0;
};

// The sale's lines as a card operation's ware list: code, name, service
// flag, quantity (negated when asked), unit price, and the line's discount
// kind and value (the value in ten-thousandths).
void MakeAccountWares(bool negate, const data::TWareRecords& lines, data::TAccountWares& list);
// Every line whose ware the terminal's list names takes that entry's
// discount kind and value.
void ApplyLineDiscounts(const data::TAccountWares& wares, data::TWareRecords& lines);

// One result of the card manager.
struct TShopCardResult {
    std::int32_t tranId = -1;
    bool success = false;
    std::int32_t code = 0;  // -18 card not presented, -11 reader alarm
    std::string errorText;
    TShopCardOp op;
    // Set by the step that told the operator of the failure itself, so that
    // the card reader's own error box stays away.
    mutable bool messageShown = false;
};

// The card manager as the steps use it; each call returns the transaction
// to wait for (an exception when it cannot be queued).
class IShopCards {
public:
    virtual ~IShopCards() = default;
    virtual std::int32_t DebitMoneyCard(const TShopCardOp& op) = 0;
    virtual std::int32_t DebitMoneyLnrCard(const TShopCardOp& op) = 0;
    virtual std::int32_t PreDebitMoneyLnrCard(const TShopCardOp& op) = 0;
    virtual std::int32_t RefundMoneyCard(const TShopCardOp& op) = 0;
    virtual std::int32_t RefundMoneyLnrCard(const TShopCardOp& op) = 0;
    // kind 0 authorise, 1 commit, 2 cancel the authorisation, 3 debit, 4 refund.
    virtual std::int32_t CashCardTransaction(std::int32_t terminal, int kind, const TShopCardOp& op) = 0;
    virtual std::int32_t BonusCardTransaction(const TShopCardOp& op, bool refund) = 0;
    virtual bool TermAllowsOp(std::int32_t terminal, int kind) = 0;
    virtual std::int32_t MoneyLnrCardTypeId(std::int32_t terminal) { return -1; }
    // The payment is one of the terminal's payment (cash) card payments.
    virtual bool IsCashCardPayment(std::int32_t terminal, std::int32_t payment) { return false; }
    // The payment is the terminal's payment card with discount.
    virtual bool IsCashCardDscPayment(std::int32_t terminal, std::int32_t payment) { return false; }
    virtual bool SupportsPreDebitMoneyLnrCard(std::int32_t terminal) { return false; }
    // The terminal has a live worker.
    virtual bool TermHasWorker(std::int32_t terminal) { return false; }
    // Takes the transaction out of the terminal's queue, or asks the
    // terminal to abort its running operation (tranId 0: whatever runs).
    virtual void AbortTransaction(std::int32_t terminal, std::int32_t tranId) {}
    // The bonus parameters' option to confirm giving up a card not presented.
    virtual bool ConfirmMissingBonusCard() { return false; }
    // The bonus parameters' ware options: a card present accrues bonuses,
    // bonuses may pay.
    virtual bool WaresAccrueBonuses() { return false; }
    virtual bool WaresPayWithBonuses() { return false; }
    // The payment already carries bonuses (a smart-card or LNR payment on a
    // terminal with bonus cards).
    virtual bool PaymentCarriesBonuses(std::int32_t terminal, std::int32_t payment) { return false; }
    // The terminal a sale's bonus card goes to: a live terminal whose
    // driver handles bonus cards and which takes money LNR cards; -1 none.
    virtual std::int32_t BonusTerminal() { return -1; }
    // Whether the bonus and discount schemes accrue bonuses on the sale
    // (bonus) or give it a discount (discount); false when neither.
    virtual bool CalcBonusAndDiscount(const data::TWareRecords& lines, rtl::Currency total, std::int32_t payment,
                                      bool& bonus, bool& discount)
    {
        bonus = discount = false;
        return false;
    }
    // A question (warning style, "Подтвердите"); true for yes.
    virtual bool Confirm(const std::string& text) { return false; }
    // The card reader's alarm of a stolen or lost card (result -11).
    virtual void ShowReaderAlarm(std::int32_t terminal, const std::string& text) {}
    // The terminal's slip of the payment is printed a second time, as the
    // customer's copy.
    virtual bool TermPrintsReceipt(std::int32_t terminal, std::int32_t payment) { return false; }
    // The terminal's name as the operator knows it.
    virtual std::string TermName(std::int32_t terminal) { return {}; }
    // The terminal reads its cards' UID (the end record of a sale names
    // the card transaction).
    virtual bool TermReadsCardUid(std::int32_t terminal) { return false; }
    // The terminal's driver registers the fiscal receipts of the sales it
    // pays.
    virtual bool TermRegistersReceipts(std::int32_t terminal) { return false; }
    // The printed receipts of the card transaction handed to its terminal;
    // none, with success false, when a receipt was not printed.
    virtual void RegisterFiscalReceipts(std::int32_t terminal, std::int32_t cardTranId,
                                        rtl::IntfPtr<terminals::IReceiptList> receipts, bool success)
    {
    }
};

class TShopCardStep : public TShopStateHandler {
public:
    TShopCardStep(TBillInfo& bill, const TShopSaleContext& context, IShopCards& cards, std::int32_t terminal,
                  TShopStateHandler* prev)
        : TShopStateHandler(bill, context, prev), cards_(cards), terminal_(terminal)
    {
    }
    // True when the result was this step's transaction.
    virtual bool HandleCardEvent(const TShopCardResult& result) = 0;
    std::int32_t Awaited() const { return awaited_; }
    // The chain's own lines, which a terminal's line discounts reach (the
    // receipt and the recording read them); absent: the step's copy only.
    void SetSaleLines(data::TWareRecords* lines) { saleLines_ = lines; }
    std::int32_t Terminal() const { return terminal_; }
    // The rest-by-card step learns its terminal when the operator accepts.
    void SetTerminal(std::int32_t terminal) { terminal_ = terminal; }

protected:
    // The step ended a direction without success: its failure is what the
    // state label shows (while it runs it shows what runs, after a success
    // nothing).
    bool FinishedFailed() const { return (State == Proceeded || State == RolledBack) && !Ok; }
    void SetLines(const data::TWareRecords& lines);
    // The terminal's line discounts of a result, onto the step's copy and
    // the chain's lines.
    void TakeLineDiscounts(const TShopCardOp& result);
    // The terminal's slip text on the sale's register, and again as the
    // copy when the terminal wants one for the payment; nothing for an
    // empty text or without a register.
    void PrintSlips(const std::string& text, std::int32_t terminal, std::int32_t payment) const;
    // A document of the terminal with its text's lines after the given
    // first lines; nothing when the text is blank or there is no register.
    void PrintTerminalDocument(const std::string& title, const std::string& head, const std::string& text) const;
    data::TWareRecords* saleLines_ = nullptr;
    IShopCards& cards_;
    std::int32_t terminal_;
    data::TWareRecords lines_;
    rtl::Currency sum_;
    std::int32_t forward_ = -1;
    std::int32_t awaited_ = -1;
};

// A money card or an LNR card; preDebit: the pre-debit of an LNR sale.
class TCardPaymentStateHandler final : public TShopCardStep {
public:
    TCardPaymentStateHandler(TBillInfo& bill, const TShopSaleContext& context, IShopCards& cards,
                             std::int32_t terminal, bool preDebit, TShopStateHandler* prev)
        : TShopCardStep(bill, context, cards, terminal, prev), preDebit_(preDebit)
    {
    }
    void Proceed(const data::TWareRecords& lines) override;
    void Rollback() override;
    void Cancel() override;
    bool HandleCardEvent(const TShopCardResult& result) override;
    std::string GetErrorText() const override;
    std::string GetRetryText() const override;
    std::string GetRetryRollbackText() const override;
    std::string GetSkipText() const override;
    const char* LogName() const override { return "TCardPaymentStateHandler"; }

private:
    bool Forward() const { return State == Proceeding || State == Proceeded; }
    bool preDebit_;
    // The forward operation's terminal and payment: a return of a sale's
    // LNR part goes to that part's terminal as an LNR payment.
    std::int32_t opTerminal_ = -1;
    std::int32_t opPayment_ = 0;
};

// A payment card through its terminal's driver.
class TBankCardPaymentStateHandler final : public TShopCardStep {
public:
    using TShopCardStep::TShopCardStep;
    void Proceed(const data::TWareRecords& lines) override;
    void Rollback() override;
    void Cancel() override;
    bool CanCancel() const override { return true; }
    // The operator gave the terminal up: its awaited transaction is aborted.
    void Finish() override;
    bool HandleCardEvent(const TShopCardResult& result) override;
    std::string GetErrorText() const override;
    std::string GetRetryText() const override { return Bill.IsReturn ? "Повтор возврата на карту" : "Повтор дебетования"; }
    std::string GetRetryRollbackText() const override
    {
        return Bill.IsReturn ? "Повтор дебетования" : "Повтор возврата на карту";
    }
    std::string GetSkipText() const override { return Bill.IsReturn ? "Пропуск дебетования" : "Пропуск возврата на карту"; }
    const char* LogName() const override { return "TBankCardPaymentStateHandler"; }
    // 0 plain debit, 1 authorised, 2 committing, 3 cancelling.
    int Stage() const { return stage_; }

private:
    void TakeCardEvent(const TShopCardResult& result);
    int stage_ = 0;
    TShopCardOp op_;
};

// A sale written to a bonus card or taken back from it.
class TBonusCardStateHandler final : public TShopCardStep {
public:
    // askOnMissing: the option to confirm giving up a card not presented;
    // accrue and payWithBonuses: the ware options of the bonus parameters.
    TBonusCardStateHandler(TBillInfo& bill, const TShopSaleContext& context, IShopCards& cards,
                           std::int32_t terminal, bool askOnMissing, TShopStateHandler* prev)
        : TShopCardStep(bill, context, cards, terminal, prev), confirmMissing_(askOnMissing)
    {
    }
    void Proceed(const data::TWareRecords& lines) override;
    void Rollback() override;
    void Cancel() override;
    // Only a terminal with a live worker can be asked to give up.
    bool CanCancel() const override { return cards_.TermHasWorker(terminal_); }
    void Finish() override { cards_.AbortTransaction(terminal_, 0); }
    bool HandleCardEvent(const TShopCardResult& result) override;
    std::string GetErrorText() const override;
    std::string GetRetryText() const override { return "Повтор записи на бонусную карту"; }
    std::string GetRetryRollbackText() const override { return "Повтор отмена записи на бонусную карту"; }
    std::string GetSkipText() const override { return "Пропуск операции с бонусной картой"; }
    const char* LogName() const override { return "TBonusCardStateHandler"; }
    bool GivenUp() const { return givenUp_; }

private:
    bool confirmMissing_;
    bool askOnMissing_ = true;
    bool givenUp_ = false;
    std::int32_t recordedTran_ = -1;
};

}  // namespace station
