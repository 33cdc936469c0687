// The worker's bank-card operations (a chain that begins with a
// pre-authorisation or a payment and is completed, cancelled or refunded
// later), bonus-card sales and refunds, and manual refunds.
//
// Why the debug lines are kept back: a bank terminal's failure with -27
// needs the request as it went out to be understood, but every other
// answer would only fill the program log. The lines are collected while
// the operation runs and written only on -27; they never hold the card
// number in full nor the terminal's data block.
#include <cstdio>
#include <cstring>

#include "data/events/debug_logs.h"
#include "data/events/event_values.h"
#include "data/events/shop_event_log.h"
#include "devices/terminals/shared/card_terminal.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/rtl/ui_publisher.h"
#include "station/cards/card_operation_event.h"
#include "station/cards/card_reader_wrapper.h"

namespace station {

using terminals::ICardReaderTransaction;
using terminals::TOpData;

namespace {

constexpr std::int32_t kDumpToLogCode = -27;

bool RefersToChain(std::int32_t operation)
{
    return operation == 1 || operation == 2 || operation == 4 || operation == 5;
}

std::uint16_t EventOperation(std::int32_t operation)
{
    switch (operation) {
        case 0: return kCardOpPreAuthorisation;
        case 1: return kCardOpCompletion;
        case 3: return kCardOpDebit;
        case 4: return kCardOpRefund;
        default: return kCardOpCancellation;
    }
}

std::string Fmt(const char* format, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

rtl::Currency Money(double v) { return rtl::Currency::FromDouble(v); }

std::string FromDriver(const char* text) { return text ? rtl::codec::ToUtf8(text) : std::string(); }

// The bank-card request of a transaction (operation and flags from the
// transaction, the sale from op); wares are added by the caller.
NrCashCardRequest CashCardRequest(const TOpData& op, std::int32_t origTranId, ICardReaderTransaction& tran,
                                  NrCardTranResult& result)
{
    NrCashCardRequest q;
    std::memset(&q, 0, sizeof q);
    q.header.size = sizeof q;
    q.header.level = NR_CARD_INTERFACE_VERSION;
    q.origTranId = origTranId;
    q.tranId = tran.GetTranID();
    q.operation = tran.GetSubKind();
    q.flags = tran.GetFlags();
    q.result = &result;
    q.fuelingPointId = op.FuelingPointID;
    q.productCode = op.ProductCode;
    q.price = op.Price;
    q.quantity = op.Quantity;
    q.sum = op.Sum;
    q.cashCardFlag = op.CashCardFlag;
    q.operationId = op.OperationID;
    q.cashCardRef = op.CashCardRef;
    q.isNonCashSale = op.IsNonCashSale ? 1 : 0;
    q.cashCardValue = op.CashCardValue;
    return q;
}

}  // namespace

std::vector<std::string> CashCardDebugLines(const TOpData& op, const NrCashCardRequest& q)
{
    std::vector<std::string> lines;
    lines.push_back("CardReaderWrapper.DoCashCardTransaction");
    lines.push_back(" tranID=" + std::to_string(q.tranId) + ", tranType=" + std::to_string(q.operation) +
                    ", flags=" + std::to_string(q.flags) + ", origTranID=" + std::to_string(q.origTranId));
    lines.push_back(" opData: fp=" + std::to_string(op.FuelingPointID) + " product=" + std::to_string(op.ProductCode) +
                    " qty=" + std::to_string(op.Quantity) + Fmt(" price=%f", op.Price) +
                    " card=" + terminals::MaskedCardNumber(op.CardNumber));
    lines.push_back(Fmt(" t.OpData.Sum = %f", op.Sum));
    lines.push_back(" ccTran: fp=" + std::to_string(q.fuelingPointId) + " product=" + std::to_string(q.productCode) +
                    " qty=" + std::to_string(q.quantity) + Fmt(" price=%f", q.price) +
                    " wares=" + std::to_string(q.wareCount) + " ref=" + std::to_string(q.cashCardRef));
    lines.push_back(Fmt(" ccTran.sum=%f", q.sum));
    return lines;
}

void TCardReaderWrapper::PublishState(std::int32_t tranId, std::uint8_t state)
{
    dispatcher_.Publisher().Publish(rtl::UiMessage{kMsgCardTranState, TCardTranStateEvent{termId_, tranId, state}});
}

void TCardReaderWrapper::DoCashCard(ICardReaderTransaction& tran)
{
    if (!ri_.DoCashCardTransaction) RaiseNotSupported("DoCashCardTransaction");
    TOpData& op = *tran.GetOpData();
    const std::int32_t operation = tran.GetSubKind();
    const std::int32_t flags = tran.GetFlags();
    const std::int32_t id = tran.GetTranID();

    NrCardTranResult result;
    NrInitCardTranResult(&result);
    std::string card1251;
    std::string data;
    if (RefersToChain(operation)) {
        TCashCardTranData first;
        if (!host_.FindCashCardTran(op.OrigTranID, first))
            RaiseWithText(operation == 4 ? "Отсутствует информация по карте, необходимая для выполнения возврата"
                                         : "Отсутствует информация по карте, необходимая для выполнения операции");
        card1251 = rtl::codec::FromUtf8(first.CardNumber);
        data = first.Data;
    } else {
        card1251 = rtl::codec::FromUtf8(op.CardNumber);
    }
    result.cardNumber = card1251.data();
    if (!data.empty()) {
        result.data = data.data();
        result.dataLength = static_cast<std::int32_t>(data.size());
    }

    NrCashCardRequest q = CashCardRequest(op, RefersToChain(operation) ? op.OrigTranID : 0, tran, result);

    PublishState(id, 2);
    // The call's story goes into the terminal's temporary debug log before
    // the driver is entered: the hang-up watch writes it to the event log
    // if the driver never comes back.
    data::TTmpDebugLogMaps& debugLogs = data::TmpDebugLogs();
    debugLogs.Remove(termId_);
    const std::int32_t code = WithWares(op, [&](std::int32_t count, NrWareRec* wares) {
        q.wareCount = count;
        q.wares = wares;
        data::TTmpDebugLog& debug = debugLogs.Get(termId_);
        for (const std::string& line : CashCardDebugLines(op, q)) debug.Log(line);
        return ri_.DoCashCardTransaction(&ri_, &q);
    });
    const std::vector<std::string> dump = debugLogs.Take(termId_);
    if (code == kDumpToLogCode)
        for (const std::string& line : dump) termLog_.Log(core::kLogLevelDefault, line);
    tran.SetResultCode(code);
    if (RefersToChain(operation)) op.RefundTranID = id;

    if (code != 0) {
        PublishState(id, 4);
        if (RefersToChain(operation))
            host_.CashCardTranFailed(op.OrigTranID, operation, flags, op.Price, op.Quantity, op.Sum);
        return;
    }
    PublishState(id, 3);
    const std::string cardBack = result.cardNumber ? FromDriver(result.cardNumber) : std::string();
    if (RefersToChain(operation)) {
        if (operation == 1 || operation == 4) {
            op.Price = q.price;
            op.Quantity = q.quantity;
            op.Sum = q.sum;
            op.CardNumber = cardBack;
        }
        host_.CloseCashCardTran(op.OrigTranID);
    } else {
        op.DebitPending = false;
        op.Price = q.price;
        op.Quantity = q.quantity;
        op.Sum = q.sum;
        op.CardNumber = cardBack;
        op.CardText = FromDriver(result.text2);
        TCashCardTranData stored;
        stored.Time = rtl::Now();
        stored.ShiftID = shift_.shiftId;
        stored.TermID = termId_;
        stored.TranID = id;
        stored.OperationID = op.OperationID;
        stored.CardNumber = cardBack;
        if (result.data && result.dataLength > 0)
            stored.Data.assign(static_cast<const char*>(result.data), static_cast<std::size_t>(result.dataLength));
        stored.Sum = Money(op.Sum);
        stored.Quantity = op.Quantity;
        stored.Price = Money(op.Price);
        stored.FirstSum = stored.Sum;
        stored.FirstQuantity = stored.Quantity;
        stored.FirstPrice = stored.Price;
        stored.ProductCode = op.ProductCode;
        stored.FuelingPointID = op.FuelingPointID;
        host_.StoreCashCardTran(stored);
    }
    TCardOperationValues v;
    v.OperationID = op.OperationID;
    v.PurseKind = terminals::kPurseBankCard;
    v.CardNumber = op.CardNumber;
    v.TermID = termId_;
    v.TranID = id;
    v.TranID2 = RefersToChain(operation) ? op.OrigTranID : 0;
    v.FuelingPointID = op.FuelingPointID;
    v.ProductCode = op.ProductCode;
    v.Quantity = op.Quantity;
    v.Price = Money(op.Price);
    v.Sum = Money(op.Sum);
    RecordCardOperation(eventLog_, EventOperation(operation), (flags & NR_CASH_CARD_WITHOUT_CARD) == 0,
                        (flags & 0x4) != 0, v);
}

void TCardReaderWrapper::DoBonusCard(ICardReaderTransaction& tran)
{
    if (!ri_.BonusCardTransaction) RaiseNotSupported("BonusCardTransaction");
    TOpData& op = *tran.GetOpData();
    op.TermID = termId_;
    op.TranID = tran.GetTranID();
    const bool refund = op.BonusOperation == 1;
    const double price = refund ? op.BonusPrice : op.Price;
    NrBonusCardRequest q;
    NrInitBonusCardRequest(&q);
    q.operation = op.BonusOperation;
    q.tranId = tran.GetTranID();
    std::string card1251, data;
    if (refund) {
        if (TDebitAndRefundData* debit = host_.Debits().Find(op.OrigTranID)) {
            card1251 = debit->CardNumber1251();
            data = debit->DataBlock();
        }
    }
    q.cardNumber = card1251.empty() ? nullptr : card1251.c_str();
    if (!data.empty()) {
        q.data = data.data();
        q.dataLength = static_cast<std::int32_t>(data.size());
    }
    q.price = price;
    q.quantity = op.Quantity;
    q.sum = op.Sum;
    q.bonusFlag = op.BonusFlag ? 1 : 0;
    q.bonusFlag2 = op.BonusFlag2;
    q.bonusFlag3 = op.BonusFlag3;
    // The drivers read the sale's kind, the accrue and pay-with-bonuses
    // options and the sale's discount from the request's second value
    // block, and answer the paid-in-full flag and their discount there.
    q.values2[1] = op.ByQuantity ? 0 : 1;
    q.values2[2] = op.BonusFlag2 != 0 ? 1 : 0;
    q.values2[3] = op.BonusFlag3 != 0 ? 1 : 0;
    q.values2[5] = op.DiscountKind;
    std::memcpy(&q.values2[6], &op.DiscountValue, sizeof op.DiscountValue);
    const std::int32_t code = WithWares(op, [&](std::int32_t count, NrWareRec* wares) {
        q.wareCount = count;
        q.wares = wares;
        return ri_.BonusCardTransaction(&ri_, &q);
    });
    tran.SetResultCode(code);
    if (code != 0) {
        // A bonus refund that failed keeps its debit for a later refund.
        if (refund) {
            std::string error;
            host_.Debits().RefundFailed(op.OrigTranID, op.Quantity, error);
        }
        return;
    }
    std::string error;
    if (refund) {
        op.BonusRefundResult1 = q.resultValue1;
        op.BonusRefundResult2 = q.resultValue2;
        host_.Debits().MarkRefunded(op.OrigTranID, error);
    } else {
        op.OrigTranID = op.TranID;
        op.CardNumber = q.cardNumber ? FromDriver(q.cardNumber) : std::string();
        op.BonusPrice = price;
        op.ResultFlag1 = q.values2[4] != 0 ? 1 : 0;
        op.PaidFullyByBonuses = q.values2[4] != 0;
        op.DiscountKind = static_cast<std::uint8_t>(q.values2[5] & 0xFF);
        std::memcpy(&op.DiscountValue, &q.values2[6], sizeof op.DiscountValue);
        op.DiscountFlag = !data::IsZeroDiscount(op.DiscountKind, op.DiscountValue);
        op.ResultFlag2 = q.bonusFlag3;
        op.ResultValue1 = q.resultValue1;
        op.ResultValue2 = q.resultValue2;
        op.ResultValue3 = q.result;
        // As a debit's result: scheme, account and client; the bonuses the
        // sale earned, and whether the card took them at once.
        op.BonusAccount = q.resultValue2;
        op.BonusClient = q.result;
        if (q.values4[0] > 0) {
            op.BonusAddAccount = q.resultValue2;
            op.BonusAddFlag = q.bonusFlag2;
            op.BonusAddAmount = q.values4[0];
        }
        auto record = std::make_unique<TDebitAndRefundData>();
        record->TermID = termId_;
        record->TranID = op.TranID;
        record->Flags = static_cast<std::uint8_t>(kPurseDiscountCard | (op.ByQuantity ? kPurseByQuantity : 0));
        record->Quantity = op.Quantity;
        record->Sum = Money(op.Sum);
        record->GrantedValue = Money(price);
        record->RequestedValue = Money(price);
        record->ProductCode = op.ProductCode;
        record->FuelingPointID = op.FuelingPointID;
        NrCardTranResult r;
        NrInitCardTranResult(&r);
        r.cardNumber = const_cast<char*>(q.cardNumber);
        record->SetCardData(r);
        RecordDebit(tran, std::move(record));
    }
    TCardOperationValues v;
    v.OperationID = op.OperationID;
    v.PurseKind = terminals::kPurseBonusCard;
    v.LnrCardTypeID = op.LnrCardTypeID;
    v.CardNumber = op.CardNumber;
    v.TermID = termId_;
    v.TranID = op.TranID;
    v.FuelingPointID = op.FuelingPointID;
    v.ProductCode = op.ProductCode;
    v.Quantity = q.quantity;
    v.Price = Money(price);
    v.Sum = Money(q.sum);
    RecordCardOperation(eventLog_, refund ? kCardOpRefund : kCardOpDebit, true, !op.ByQuantity && !refund, v);
    op.Quantity = q.quantity;
    op.Sum = q.sum;
}

void TCardReaderWrapper::DoManualRefund(ICardReaderTransaction& tran)
{
    if (!ri_.ManualRefund) RaiseNotSupported("ManualRefund");
    TOpData& op = *tran.GetOpData();
    NrCardTranResult result;
    NrInitCardTranResult(&result);
    NrCashCardRequest q = CashCardRequest(op, 0, tran, result);
    const std::int32_t code = ri_.ManualRefund(&ri_, &q);
    tran.SetResultCode(code);
    if (code != 0) {
        LogTermResult(terminals::kTranManualRefund, code, terminals::CrTermStrError(code));
        return;
    }
    if (eventLog_)
        eventLog_->LogInfo("Ручной возврат на сумму " + Fmt("%.2f", op.Sum) + " через терминал " + TermDisplayName() +
                           " с номером " + std::to_string(termId_));
}

void TCardReaderWrapper::TermOrderFinished(std::int32_t id, TOpData* op)
{
    Enqueue(NewTransaction(id, terminals::kTranOrderFinished, op));
}

void TCardReaderWrapper::DoOrderFinished(ICardReaderTransaction& tran)
{
    constexpr std::int32_t kOrderFinishedState = 7;
    if (!ri_.OrderFinished) RaiseNotSupported("OrderFinished");
    TOpData& op = *tran.GetOpData();
    TDebitAndRefundData* debit = host_.Debits().Find(op.OrigTranID);
    if (!debit) RaiseWithText("Отсутствует информация по карте, необходимая для выполнения возврата");
    const std::string card = debit->CardNumber1251();
    const std::string data = debit->DataBlock();
    const double price = debit->GrantedValue.ToDouble();

    NrFinishedOrder order;
    std::memset(&order, 0, sizeof order);
    order.header.size = sizeof order;
    order.header.level = NR_CARD_INTERFACE_VERSION;
    order.orderRef1 = kOrderFinishedState;
    order.orderRef2 = op.OrderValue;
    order.fuelingPointId = op.FuelingPointID;
    order.productCode = op.ProductCode;
    order.quantity = op.Quantity;
    order.price = op.Price;
    order.sum = op.Sum;

    NrOrderResult sale;
    std::memset(&sale, 0, sizeof sale);
    sale.header.size = sizeof sale;
    sale.header.level = NR_CARD_INTERFACE_VERSION;
    sale.price = price;
    sale.sum = price * op.Quantity / 1000.0;
    sale.dataLength = static_cast<std::int32_t>(data.size());
    sale.data = data.empty() ? nullptr : const_cast<char*>(data.data());

    const std::int32_t code =
        ri_.OrderFinished(&ri_, op.OrigTranID, card.empty() ? nullptr : card.c_str(), &order, &sale);
    tran.SetResultCode(code);
    if (code != 0) return;
    op.Price = sale.price;
    op.Sum = sale.sum;
    op.CheckLines = FromDriver(sale.checkLines);
}

}  // namespace station
