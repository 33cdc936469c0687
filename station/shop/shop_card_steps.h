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

#include "station/shop/shop_state_handlers.h"

namespace station {

// One card operation as the steps fill and read it.
struct TShopCardOp {
    std::int32_t terminal = -1;
    rtl::Currency amount, dueAmount, fullSum;
    std::int32_t count = 1;
    std::int32_t paymentType = 0;
    std::int32_t refundTranId = -1;  // the transaction to refund or cancel
    bool negativeWares = false;      // the ware list's quantities negated
    // Filled by the terminal.
    std::string cardNumber, receiptText;
    std::int32_t bonusTranId = -1;
    std::uint8_t discountKind = 0;
    double discountValue = 0;
    bool paidFullyByBonuses = false;
    std::int32_t bonusCardValue = -1;
    std::int32_t paymentSubType = 0;
};

// One result of the card manager.
struct TShopCardResult {
    std::int32_t tranId = -1;
    bool success = false;
    std::int32_t code = 0;  // -18 card not presented, -11 reader alarm
    std::string errorText;
    TShopCardOp op;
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
    virtual bool SupportsPreDebitMoneyLnrCard(std::int32_t terminal) { return false; }
    // The bonus parameters' option to confirm giving up a card not presented.
    virtual bool ConfirmMissingBonusCard() { return false; }
    // A question (warning style, "Подтвердите"); true for yes.
    virtual bool Confirm(const std::string& text) { return false; }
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

protected:
    void SetLines(const data::TWareRecords& lines);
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
};

// A payment card through its terminal's driver.
class TBankCardPaymentStateHandler final : public TShopCardStep {
public:
    using TShopCardStep::TShopCardStep;
    void Proceed(const data::TWareRecords& lines) override;
    void Rollback() override;
    void Cancel() override;
    bool CanCancel() const override { return true; }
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
    bool CanCancel() const override { return true; }
    bool HandleCardEvent(const TShopCardResult& result) override;
    std::string GetErrorText() const override { return "Ошибка операции с бонусной картой"; }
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
