/*
 * Passes the shop's card operations to the card reader manager and brings their results back to
 * the sale. Each operation is copied into a heap record that Queue files under its transaction id;
 * Answer finds the record by that id, removes it and gives the sink a result built from what the
 * worker wrote. A result can reach the adapter twice, by the subscription and by the data module's
 * own offer, so answered_ remembers those the subscription brought first. The sink is called in
 * the main thread, and the remaining methods are mostly queries passed on to the manager.
 */
#include "station/shop/shop_card_manager.h"

#include <any>

#include "devices/terminals/shared/card_transaction.h"
#include "core/base/runtime/log.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/card_reader_notices.h"
#include "station/cards/card_requests.h"
#include "station/cards/card_reader_wrapper.h"

namespace station {

namespace {

constexpr std::int32_t kBonusSale = 0;
constexpr std::int32_t kBonusRefund = 1;
// Enough for the results of one sale's steps the data module has not yet
// asked about.
constexpr std::size_t kAnsweredKept = 16;

}  // namespace

void FillShopCardOpData(const TShopCardOp& op, terminals::TOpData& data, data::TAccountWares& wares)
{
    terminals::InitCardTranParams(data);
    // The worker hands the list to the driver and writes the driver's line
    // discounts back into it.
    wares = op.wares;
    // The record holds a bare pointer to the list, so wares has to stay alive and in place for as
    // long as the worker may use the record. Queue allocates both on the heap for that reason.
    data.AccountWares = &wares;
    data.DiscountFlag = op.discountFlag;
    data.DiscountKind = op.discountKind;
    data.DiscountValue = op.discountValue;
    data.CashCardFlag = op.cashCardWithDiscount ? 1 : 0;
    data.BonusFlag2 = op.accrue ? 1 : 0;
    data.BonusFlag3 = op.payWithBonuses ? 1 : 0;
    data.TermID = op.terminal;
    // A shop sale is paid by money: one unit at the price of the whole sum.
    data.ByQuantity = false;
    data.Quantity = op.count;
    data.Sum = op.amount.ToDouble();
    // A step that leaves fullSum at zero gets the amount as its price. A plain debit of 500 has
    // Sum 500 and Price 500, while a refund of a discounted sale with amount 450 and fullSum 500
    // has Sum 450 and Price 500.
    data.Price = op.fullSum.ToDouble() > 0 ? op.fullSum.ToDouble() : data.Sum;
    data.BasePrice = op.dueAmount.ToDouble();
    data.PaymentType = op.paymentType;
    data.PaymentSubType = op.paymentSubType;
    // A negative id means that no earlier transaction is involved; zero counts as a real one.
    if (op.refundTranId >= 0) {
        // A refund, a commit or a cancellation names the transaction it
        // works on.
        data.RefundTranID = op.refundTranId;
        data.OrigTranID = op.refundTranId;
    }
}

// The inverse of FillShopCardOpData, read after the worker has written to the record: Sum, Price
// and BasePrice come back as amount, fullSum and dueAmount. The amount is therefore what the
// terminal left there, and the steps derive the discount from it. A field added to one function
// usually needs its counterpart in the other.
TShopCardResult ShopCardResultOf(const TCardTranResultEvent& event, const terminals::TOpData& data, bool bonus)
{
    TShopCardResult r;
    r.tranId = event.TranID;
    r.code = event.ResultCode;
    r.success = event.ResultCode == 0;
    r.errorText = event.ErrorText;
    TShopCardOp& op = r.op;
    op.terminal = data.TermID >= 0 ? data.TermID : event.TermID;
    op.amount = rtl::Currency::FromDouble(data.Sum);
    op.fullSum = rtl::Currency::FromDouble(data.Price);
    op.dueAmount = rtl::Currency::FromDouble(data.BasePrice);
    op.count = data.Quantity;
    op.paymentType = data.PaymentType;
    op.paymentSubType = data.PaymentSubType;
    op.refundTranId = data.RefundTranID;
    op.cardNumber = data.CardNumber;
    op.receiptText = data.CheckLines;
    // The list is copied because Answer destroys the pending record when it returns.
    if (data.AccountWares) op.wares = *data.AccountWares;
    op.discountFlag = data.DiscountFlag;
    op.discountKind = data.DiscountKind;
    op.discountValue = data.DiscountValue;
    op.paidFullyByBonuses = data.PaidFullyByBonuses;
    // The bonuses the sale put on the card (-1: the terminal said none).
    op.bonusCardValue = data.BonusAddAmount;
    // A bonus sale's record names itself as the transaction a later refund
    // takes back.
    if (bonus) op.bonusTranId = data.OrigTranID >= 0 ? data.OrigTranID : data.TranID;
    return r;
}

TShopCardManager::TShopCardManager(TCardReaderManager& cards, rtl::UiDispatcher& dispatcher)
    : cards_(cards), dispatcher_(dispatcher)
{
    // The handler captures this, so the destructor has to unsubscribe. The pointer form of
    // any_cast gives null for a message with another payload, which is then ignored instead of
    // throwing.
    subscription_ = dispatcher_.Publisher().Subscribe(kMsgCardTranResult, [this](const rtl::UiMessage& m) {
        if (const auto* event = std::any_cast<TCardTranResultEvent>(&m.data))
            TakeResult(*event);
    });
}

TShopCardManager::~TShopCardManager()
{
    if (subscription_ != 0)
        dispatcher_.Publisher().Unsubscribe(subscription_);
}

// The record is filed only when call returns an id of zero or more; on a negative id or an
// exception it is freed here. Moving the unique_ptrs into the map does not move the objects, so
// the addresses given to the worker stay valid. A worker's answer is posted to the main thread, so
// a Queue running there has filed the entry before that answer is looked up.
std::int32_t TShopCardManager::Queue(const TShopCardOp& op, bool bonus,
                                     const std::function<std::int32_t(terminals::TOpData&)>& call)
{
    // The worker writes into the record until its result: it lives here,
    // not on the step's stack.
    auto data = std::make_unique<terminals::TOpData>();
    auto wares = std::make_unique<data::TAccountWares>();
    FillShopCardOpData(op, *data, *wares);
    // A first choice by the refund id. The call made by BonusCardTransaction sets the field again
    // from its refund argument, which decides: a refund with id -1 is marked as a sale here and
    // corrected there.
    if (bonus) data->BonusOperation = op.refundTranId >= 0 ? kBonusRefund : kBonusSale;
    const std::int32_t id = call(*data);
    if (id >= 0) pending_[id] = TPending{std::move(data), std::move(wares), bonus};
    return id;
}

std::int32_t TShopCardManager::DebitMoneyCard(const TShopCardOp& op)
{
    return Queue(op, false, [&](terminals::TOpData& d) { return cards_.DebitMoneyCard(op.terminal, op.paymentType, d); });
}

std::int32_t TShopCardManager::DebitMoneyLnrCard(const TShopCardOp& op)
{
    return Queue(op, false, [&](terminals::TOpData& d) { return cards_.DebitMoneyLnrCard(op.terminal, d); });
}

std::int32_t TShopCardManager::PreDebitMoneyLnrCard(const TShopCardOp& op)
{
    return Queue(op, false, [&](terminals::TOpData& d) { return cards_.PreDebitMoneyLnrCard(op.terminal, d); });
}

// The terminal and the transaction to refund reach the manager inside the record, as TermID and
// RefundTranID.
std::int32_t TShopCardManager::RefundMoneyCard(const TShopCardOp& op)
{
    return Queue(op, false, [&](terminals::TOpData& d) { return cards_.RefundMoneyCardOnTerm(d); });
}

std::int32_t TShopCardManager::RefundMoneyLnrCard(const TShopCardOp& op)
{
    return Queue(op, false, [&](terminals::TOpData& d) { return cards_.RefundMoneyLnrCardOnTerm(d); });
}

// The payment card step uses these kinds: 0 authorises, 1 commits, 2 cancels an authorisation, 3
// debits and 4 refunds.
std::int32_t TShopCardManager::CashCardTransaction(std::int32_t terminal, int kind, const TShopCardOp& op)
{
    return Queue(op, false,
                 [&](terminals::TOpData& d) { return cards_.DoCashCardTransaction(terminal, kind, d, 0); });
}

std::int32_t TShopCardManager::BonusCardTransaction(const TShopCardOp& op, bool refund)
{
    // Works on a copy so that a sale can drop a refund id left in op; otherwise FillShopCardOpData
    // would tie the new record to that older transaction.
    TShopCardOp bonusOp = op;
    if (!refund) bonusOp.refundTranId = -1;
    return Queue(bonusOp, true, [&](terminals::TOpData& d) {
        d.BonusOperation = refund ? kBonusRefund : kBonusSale;
        return cards_.BonusCardTransaction(op.terminal, d);
    });
}

bool TShopCardManager::TermAllowsOp(std::int32_t terminal, int kind)
{
    return cards_.TermAllowsOp(terminal, kind, 0);
}

std::int32_t TShopCardManager::MoneyLnrCardTypeId(std::int32_t terminal)
{
    return cards_.GetMoneyLnrCardType(terminal);
}

// True for both kinds of payment card, so whatever passes IsCashCardDscPayment passes here too.
bool TShopCardManager::IsCashCardPayment(std::int32_t terminal, std::int32_t payment)
{
    return cards_.IsCashCardPaymentType(terminal, payment) || cards_.IsCashCardDscPaymentType(terminal, payment);
}

bool TShopCardManager::IsCashCardDscPayment(std::int32_t terminal, std::int32_t payment)
{
    return cards_.IsCashCardDscPaymentType(terminal, payment);
}

bool TShopCardManager::PaymentCarriesBonuses(std::int32_t terminal, std::int32_t payment)
{
    return cards_.IsBonusPaymentAllowed(terminal, payment);
}

std::int32_t TShopCardManager::BonusTerminal()
{
    constexpr std::int32_t kBonusCards = 0x1000, kNotForSales = 0x20;
    // Only the first terminal found is considered: if it has no worker or does not support LNR
    // cards the answer is -1 and no other is tried. LNR support matters because the bonus step can
    // book part of a cash sale as an LNR payment on this terminal.
    const std::int32_t terminal = cards_.FirstTermWithDriverFlags(kBonusCards, kNotForSales);
    if (terminal < 0 || !cards_.FindWrapper(terminal) || !cards_.TermSupportsMoneyLnrCards(terminal)) return -1;
    return terminal;
}

bool TShopCardManager::CalcBonusAndDiscount(const data::TWareRecords& lines, rtl::Currency total,
                                            std::int32_t payment, bool& bonus, bool& discount)
{
    bonus = discount = false;
    std::vector<TRequestWare> wares;
    for (const data::TWareRecord& l : lines)
        wares.push_back({l.Code, l.Amount, l.Price.ToDouble(), 0, 0});
    try {
        // The schemes in check mode over the whole sale, as one unit.
        return CardRequests().CalcBonusAndDiscount(accrue_, payment, wares, 0, 1, total.ToDouble(), total.ToDouble(),
                                                   discount, bonus) &&
               (bonus || discount);
    } catch (const std::exception& e) {
        // A scheme that cannot be read gives neither; the sale goes on.
        core::Log(core::kLogLevelLog, "SHOP", std::string("Ошибка проверки бонусов и скидок продажи: ") + e.what());
        // The flags are cleared again because the calculation may have set one of them before it
        // threw.
        bonus = discount = false;
        return false;
    }
}

bool TShopCardManager::TermPrintsReceipt(std::int32_t terminal, std::int32_t payment)
{
    return cards_.TermNeedsCheckCopy(terminal, payment);
}

std::string TShopCardManager::TermName(std::int32_t terminal) { return cards_.GetTermName(terminal); }

bool TShopCardManager::TermReadsCardUid(std::int32_t terminal) { return cards_.TermReadsCardUID(terminal); }

bool TShopCardManager::TermRegistersReceipts(std::int32_t terminal)
{
    return cards_.Offers(terminal, pumps::ICardTransactions::Feature::RegistersReceipts, 0);
}

void TShopCardManager::RegisterFiscalReceipts(std::int32_t terminal, std::int32_t cardTranId,
                                              rtl::IntfPtr<terminals::IReceiptList> receipts, bool success)
{
    cards_.RegisterFiscalReceipts(terminal, cardTranId, receipts, success);
}

bool TShopCardManager::SupportsPreDebitMoneyLnrCard(std::int32_t terminal)
{
    // A terminal without a worker has no entries to ask.
    if (!cards_.FindWrapper(terminal)) return false;
    // A driver offers the operation when its entry is not null. The LNR step also uses this answer
    // to decide whether a debit is the last one before the cash rest is asked.
    return cards_.Supports(terminal, [](const NrCardInterface& ri) { return ri.PreDebitMoneyLnrCard != nullptr; });
}

bool TShopCardManager::TermHasWorker(std::int32_t terminal) { return cards_.FindWrapper(terminal) != nullptr; }

void TShopCardManager::AbortTransaction(std::int32_t terminal, std::int32_t tranId)
{
    cards_.AbortTransaction(terminal, tranId);
}

void TShopCardManager::TakeResult(const TCardTranResultEvent& event)
{
    if (!dispatcher_.InMainThread()) {
        // The steps change the bill and the window: never from a worker.
        dispatcher_.Post(target_, [this, event] { TakeResult(event); });
        return;
    }
    bool shown = false;
    if (!Answer(event, shown)) return;
    // Only transactions this adapter queued get here. With 16 kept, a 17th unasked result pushes
    // out the oldest, and a later offer of that one is answered as not the sale's.
    answered_.emplace_back(event.TranID, shown);
    if (answered_.size() > kAnsweredKept) answered_.pop_front();
}

bool TShopCardManager::TakeResult(const TCardTranResultEvent& event, bool& messageShown)
{
    messageShown = false;
    // Looked up before pending_, because a result the subscription brought has already left that
    // map. The entry is used up, so a second offer of the same transaction gives false.
    for (auto it = answered_.begin(); it != answered_.end(); ++it)
        if (it->first == event.TranID) {
            messageShown = it->second;
            answered_.erase(it);
            return true;
        }
    if (!dispatcher_.InMainThread()) {
        TakeResult(event);
        return false;
    }
    // A result answered here is not put into answered_: when the subscription brings it later, its
    // pending entry is gone and it is ignored.
    return Answer(event, messageShown);
}

bool TShopCardManager::Answer(const TCardTranResultEvent& event, bool& messageShown)
{
    auto it = pending_.find(event.TranID);
    if (it == pending_.end()) return false;  // another consumer's transaction
    // Taken out of the map before the sink runs. The sink may queue a follow-up, such as the
    // commit after an authorisation, which adds to pending_, and a repeated delivery of this id
    // must find nothing.
    TPending pending = std::move(it->second);
    pending_.erase(it);
    const TShopCardResult result = ShopCardResultOf(event, *pending.data, pending.bonus);
    // The sale's own transaction even when no step waits for it any more.
    if (sink_) sink_(result);
    // Read after the sink, since the bonus step sets messageShown in the result it is handed.
    messageShown = result.messageShown;
    return true;
}

void TShopCardManager::ShowReaderAlarm(std::int32_t terminal, const std::string& text)
{
    // The bonus step calls this for result code -11, the code passed on here.
    ShowCardReaderError(-11, text, cards_.GetTermName(terminal));
}

}  // namespace station
