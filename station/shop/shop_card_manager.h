// The sale window's card steps over the workstation's card manager: each
// step's operation becomes a TOpData the adapter keeps until the manager's
// result for its transaction arrives, and the result goes to the sale's
// finisher in the main thread only. Results of transactions the adapter did
// not queue are left to the manager's other consumers.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/rtl/ui_dispatcher.h"
#include "platform/rtl/ui_publisher.h"
#include "station/shop/shop_card_steps.h"

namespace terminals {
struct TOpData;
}

namespace station {

class TCardReaderManager;
struct TCardTranResultEvent;

// The operation record a step's operation becomes (exposed for the tests);
// the record's ware list is wares, which must live as long as the record.
void FillShopCardOpData(const TShopCardOp& op, terminals::TOpData& data, data::TAccountWares& wares);
// The step's view of a finished transaction's record.
TShopCardResult ShopCardResultOf(const TCardTranResultEvent& event, const terminals::TOpData& data, bool bonus);

class TShopCardManager final : public IShopCards {
public:
    // Subscribes to the manager's results on the dispatcher's publisher.
    TShopCardManager(TCardReaderManager& cards, rtl::UiDispatcher& dispatcher);
    ~TShopCardManager() override;
    TShopCardManager(const TShopCardManager&) = delete;
    TShopCardManager& operator=(const TShopCardManager&) = delete;

    // Where results go (the sale's finisher); true when a step took it.
    void SetResultSink(std::function<bool(const TShopCardResult&)> sink) { sink_ = std::move(sink); }
    // The bonus parameters' option, and the question box (absent: no).
    void SetConfirmMissingBonusCard(bool on) { confirmMissingBonusCard_ = on; }
    // The ware options of the bonus parameters.
    void SetWareBonusOptions(bool accrue, bool payWithBonuses)
    {
        accrue_ = accrue;
        payWithBonuses_ = payWithBonuses;
    }
    void SetConfirm(std::function<bool(const std::string&)> confirm) { confirm_ = std::move(confirm); }

    std::int32_t DebitMoneyCard(const TShopCardOp& op) override;
    std::int32_t DebitMoneyLnrCard(const TShopCardOp& op) override;
    std::int32_t PreDebitMoneyLnrCard(const TShopCardOp& op) override;
    std::int32_t RefundMoneyCard(const TShopCardOp& op) override;
    std::int32_t RefundMoneyLnrCard(const TShopCardOp& op) override;
    std::int32_t CashCardTransaction(std::int32_t terminal, int kind, const TShopCardOp& op) override;
    std::int32_t BonusCardTransaction(const TShopCardOp& op, bool refund) override;
    bool TermAllowsOp(std::int32_t terminal, int kind) override;
    std::int32_t MoneyLnrCardTypeId(std::int32_t terminal) override;
    bool IsCashCardPayment(std::int32_t terminal, std::int32_t payment) override;
    bool IsCashCardDscPayment(std::int32_t terminal, std::int32_t payment) override;
    bool SupportsPreDebitMoneyLnrCard(std::int32_t terminal) override;
    bool TermHasWorker(std::int32_t terminal) override;
    void AbortTransaction(std::int32_t terminal, std::int32_t tranId) override;
    bool ConfirmMissingBonusCard() override { return confirmMissingBonusCard_; }
    bool WaresAccrueBonuses() override { return accrue_; }
    bool PaymentCarriesBonuses(std::int32_t terminal, std::int32_t payment) override;
    std::int32_t BonusTerminal() override;
    bool CalcBonusAndDiscount(const data::TWareRecords& lines, rtl::Currency total, std::int32_t payment, bool& bonus,
                              bool& discount) override;
    bool WaresPayWithBonuses() override { return payWithBonuses_; }
    bool Confirm(const std::string& text) override { return confirm_ && confirm_(text); }
    bool TermPrintsReceipt(std::int32_t terminal, std::int32_t payment) override;
    std::string TermName(std::int32_t terminal) override;
    bool TermReadsCardUid(std::int32_t terminal) override;
    bool TermRegistersReceipts(std::int32_t terminal) override;
    void RegisterFiscalReceipts(std::int32_t terminal, std::int32_t cardTranId,
                                rtl::IntfPtr<terminals::IReceiptList> receipts, bool success) override;
    void ShowReaderAlarm(std::int32_t terminal, const std::string& text) override;

    // A result of the manager (the subscription calls it in the main
    // thread; from another thread it is posted there).
    void TakeResult(const TCardTranResultEvent& event);
    // The data module's offer of a result, in the main thread: true when
    // it was one of the sale's transactions, whether the subscription or
    // this call brought it first; messageShown when the sale's step told
    // the operator of the failure itself.
    bool TakeResult(const TCardTranResultEvent& event, bool& messageShown);
    // Transactions queued and not answered yet.
    std::size_t PendingCount() const { return pending_.size(); }

private:
    struct TPending {
        std::unique_ptr<terminals::TOpData> data;
        std::unique_ptr<data::TAccountWares> wares;
        bool bonus = false;
    };
    // Hands a pending transaction's result to the sink; false when the
    // transaction is not the sale's.
    bool Answer(const TCardTranResultEvent& event, bool& messageShown);
    // Queues through call with a record the adapter keeps until the result.
    std::int32_t Queue(const TShopCardOp& op, bool bonus,
                       const std::function<std::int32_t(terminals::TOpData&)>& call);

    TCardReaderManager& cards_;
    rtl::UiDispatcher& dispatcher_;
    rtl::PostTarget target_;
    rtl::UiPublisher::SubscriptionId subscription_ = 0;
    std::map<std::int32_t, TPending> pending_;
    // The last results the subscription brought before the data module
    // asked (transaction, message shown), so that it hears of them once.
    std::deque<std::pair<std::int32_t, bool>> answered_;
    std::function<bool(const TShopCardResult&)> sink_;
    std::function<bool(const std::string&)> confirm_;
    bool confirmMissingBonusCard_ = false;
    bool accrue_ = false;
    bool payWithBonuses_ = false;
};

}  // namespace station
