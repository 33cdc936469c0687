// The worker's purse operations: pre-debit, debit, refund and credit of the
// fuel and money purses, each with its discount-card (LNR) twin. Each
// handler checks its entry, calls the driver with the caller's TOpData,
// copies the driver's results back, records debits with the manager and
// writes the card operation event.
//
// The ware array handed to money-purse entries lives in the worker for one
// call only; a scope guard empties it on every path, a driver's exception
// included.
#include <cstring>
#include <functional>

#include "core/base/runtime/log.h"
#include "data/events/account_records.h"
#include "data/events/shop_event_log.h"
#include "devices/terminals/shared/card_terminal.h"
#include "platform/rtl/codec.h"
#include "station/cards/card_operation_event.h"
#include "station/cards/card_reader_wrapper.h"

namespace station {

using terminals::ICardReaderTransaction;
using terminals::TOpData;
namespace t = terminals;

namespace {

bool IsLnr(std::uint8_t kind)
{
    switch (kind) {
        case t::kTranPreDebitFuelLnrByQty:
        case t::kTranPreDebitFuelLnrByMoney:
        case t::kTranDebitFuelLnrByQty:
        case t::kTranDebitFuelLnrByMoney:
        case t::kTranDebitMoneyLnrCard:
        case t::kTranRefundFuelLnr:
        case t::kTranRefundFuelLnrWithoutCard:
        case t::kTranRefundMoneyLnrCard:
        case t::kTranPreDebitMoneyLnrCard: return true;
        default: return false;
    }
}

std::string Text(const char* text1251) { return text1251 ? rtl::codec::ToUtf8(text1251) : std::string(); }

rtl::Currency Money(double value) { return rtl::Currency::FromDouble(value); }

void CopyResult(TOpData& op, const NrCardTranResult& r)
{
    op.PurseFlag = static_cast<std::uint8_t>(r.purseValue & 0xFF);
    std::memcpy(op.PurseData, r.purseData, sizeof op.PurseData);
}

void CopyResultValues(TOpData& op, const NrCardTranResult& r)
{
    CopyResult(op, r);
    op.ResultFlag1 = r.resultFlag1;
    op.ResultFlag2 = r.resultFlag2;
    op.ResultValue1 = r.resultValue1;
    op.ResultValue2 = r.resultValue2;
    op.ResultValue3 = r.resultValue3;
    // The drivers answer the bonus scheme, the account and the client in
    // the three result values, the bonuses a loyalty sale earned in the
    // first discount-card value and whether the card took them at once in
    // the discount-card flag.
    op.BonusAccount = r.resultValue2;
    op.BonusClient = r.resultValue3;
    if (r.lnrValues[0] > 0) {
        op.BonusAddAccount = r.resultValue2;
        op.BonusAddFlag = r.lnrFlag;
        op.BonusAddAmount = r.lnrValues[0];
    }
}

TCardOperationValues EventValues(const TOpData& op, const NrCardTranResult* r, std::int32_t termId,
                                 std::int32_t tranId, std::int32_t purseKind)
{
    TCardOperationValues v;
    v.OperationID = op.OperationID;
    v.PurseKind = purseKind;
    v.LnrCardTypeID = (purseKind == t::kPurseFuelLnr || purseKind == t::kPurseMoneyLnr) ? op.LnrCardTypeID : -1;
    v.CardNumber = op.CardNumber;
    v.TermID = termId;
    v.TranID = tranId;
    v.FuelingPointID = op.FuelingPointID;
    v.ProductCode = op.ProductCode;
    v.Quantity = op.Quantity;
    v.Price = Money(op.Price);
    v.Sum = Money(op.Sum);
    v.PurseFlag = op.PurseFlag;
    std::memcpy(v.PurseData, op.PurseData, sizeof v.PurseData);
    if (r) std::memcpy(v.CardBlock, r->driverValues, sizeof v.CardBlock);
    return v;
}

std::unique_ptr<TDebitAndRefundData> NewDebitRecord(const NrCardTranResult& r, std::int32_t termId, std::int32_t id,
                                                    std::uint8_t flags)
{
    auto record = std::make_unique<TDebitAndRefundData>();
    record->TermID = termId;
    record->TranID = id;
    record->SetCardData(r);
    record->Flags = flags;
    record->ResultFlagA = r.resultFlag1 != 0;
    record->ResultFlagB = r.resultFlag2 != 0;
    return record;
}

// A fuel pre-debit or debit: the price before the call is the requested
// value, the price the driver granted the granted one.
std::unique_ptr<TDebitAndRefundData> FuelDebitRecord(const TOpData& op, const NrCardTranResult& r,
                                                     std::int32_t termId, std::int32_t id,
                                                     rtl::Currency priceBefore, bool byQty, bool lnr)
{
    auto record = NewDebitRecord(
        r, termId, id, static_cast<std::uint8_t>((byQty ? kPurseByQuantity : 0) | (lnr ? kPurseDiscountCard : 0)));
    record->Sum = Money(op.Sum);
    record->Quantity = op.Quantity;
    record->GrantedValue = Money(op.Price);
    record->RequestedValue = priceBefore;
    record->ProductCode = op.ProductCode;
    record->FuelingPointID = op.FuelingPointID;
    return record;
}

}  // namespace

void TCardReaderWrapper::RecordDebit(ICardReaderTransaction& tran, std::unique_ptr<TDebitAndRefundData> record)
{
    record->ShiftID = shift_.shiftId;
    const std::int32_t id = record->TranID;
    std::string error;
    if (host_.Debits().Record(std::move(record), error)) return;
    // The card is debited either way: the sale goes on, and whoever keeps
    // the debits hears that this one is not stored.
    const std::string line = "Не удалось сохранить сведения о списании по транзакции " + std::to_string(id) +
                             ": " + error;
    termLog_.Log(core::kLogLevelDefault, line);
    if (eventLog_) eventLog_->LogException(line, {}, CurrentOperationID());
    tran.GetProps()->PutStr("DebitNotStored", error);
}

void TCardReaderWrapper::DoPreDebitFuel(ICardReaderTransaction& tran)
{
    const std::uint8_t kind = tran.GetKind() & 0x7F;
    TOpData& op = *tran.GetOpData();
    const bool lnr = IsLnr(kind);
    const bool byQty = kind == t::kTranPreDebitFuelByQty || kind == t::kTranPreDebitFuelLnrByQty;
    NrCtPreDebitByQty qtyEntry = lnr ? ri_.PreDebitFuelLnrByQty : ri_.PreDebitFuelByQty;
    NrCtPreDebitByMoney moneyEntry = lnr ? ri_.PreDebitFuelLnrByMoney : ri_.PreDebitFuelByMoney;
    if (byQty && !qtyEntry) RaiseNotSupported(lnr ? "PreDebitFuelLnrByQty" : "PreDebitFuelByQty");
    if (!byQty && !moneyEntry) RaiseNotSupported(lnr ? "PreDebitFuelLnrByMoney" : "PreDebitFuelByMoney");

    op.CardNumber.clear();
    NrCardTranResult r;
    NrInitCardTranResult(&r);
    const double priceBefore = op.Price;
    const char* card = nullptr;
    const std::int32_t id = tran.GetTranID();
    const std::int32_t code =
        byQty ? qtyEntry(&ri_, op.ProductCode, op.FuelingPointID, op.Quantity, &op.Price, &op.Sum, &card, &r, id)
              : moneyEntry(&ri_, op.ProductCode, op.FuelingPointID, tran.GetOpDataEx(), &op.Price, &op.Sum,
                           &op.Quantity, &card, &r, id);
    tran.SetResultCode(code);
    if (!byQty) tran.SetOpDataEx(nullptr);
    if (code != 0) return;
    op.TranID = id;
    op.PreDebitTranID = id;
    op.DebitPending = false;
    CopyResult(op, r);
    op.CardNumber = Text(card);
    op.CardText = Text(r.text2);
    RecordDebit(tran, FuelDebitRecord(op, r, termId_, id, Money(priceBefore), byQty, lnr));
}

void TCardReaderWrapper::DoDebitFuel(ICardReaderTransaction& tran)
{
    const std::uint8_t kind = tran.GetKind() & 0x7F;
    TOpData& op = *tran.GetOpData();
    const bool lnr = IsLnr(kind);
    const bool byQty = kind == t::kTranDebitFuelByQty || kind == t::kTranDebitFuelLnrByQty;
    NrCtDebitByQty qtyEntry = lnr ? ri_.DebitFuelLnrByQty : ri_.DebitFuelByQty;
    NrCtDebitByMoney moneyEntry = lnr ? ri_.DebitFuelLnrByMoney : ri_.DebitFuelByMoney;
    if (byQty && !qtyEntry) RaiseNotSupported(lnr ? "DebitFuelLnrByQty" : "DebitFuelByQty");
    if (!byQty && !moneyEntry) RaiseNotSupported(lnr ? "DebitFuelLnrByMoney" : "DebitFuelByMoney");

    const std::int32_t qtyBefore = op.Quantity;
    const rtl::Currency priceBefore = Money(op.Price);
    const rtl::Currency sumBefore = Money(op.Sum);
    std::string card1251 = rtl::codec::FromUtf8(op.CardNumber);
    NrCardTranResult r;
    NrInitCardTranResult(&r);
    r.cardNumber = card1251.data();
    r.purseValue = -1;
    if (TDebitAndRefundData* pre = host_.Debits().Find(op.PreDebitTranID)) {
        r.data = pre->TranResult().data;
        r.dataLength = pre->TranResult().dataLength;
    }
    const std::int32_t id = tran.GetTranID();
    const auto callerValue = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(tran.GetOpDataEx()));
    const std::int32_t code =
        byQty ? qtyEntry(&ri_, id, op.ProductCode, op.FuelingPointID, op.Quantity, &r, &op.Price, &op.Sum,
                         op.PreDebitTranID)
              : moneyEntry(&ri_, id, op.ProductCode, op.FuelingPointID, callerValue, &r, &op.Price, &op.Sum,
                           &op.Quantity, op.PreDebitTranID);
    tran.SetOpDataEx(nullptr);
    tran.SetResultCode(code);
    if (code != 0) return;
    op.TranID = id;
    op.DebitPending = false;
    op.CardNumber = Text(r.cardNumber);
    op.CardText = Text(r.text2);
    CopyResultValues(op, r);
    RecordDebit(tran, FuelDebitRecord(op, r, termId_, id, priceBefore, byQty, lnr));
    TCardOperationValues v = EventValues(op, &r, termId_, id, lnr ? t::kPurseFuelLnr : t::kPurseFuel);
    v.TranID2 = op.PreDebitTranID;
    v.RequestedQuantity = qtyBefore;
    v.RequestedPrice = priceBefore;
    v.RequestedSum = sumBefore;
    RecordCardOperation(eventLog_, kCardOpDebit, true, !byQty, v);
}

void TCardReaderWrapper::BuildWareRecs(TOpData& op)
{
    wareRecs_.clear();
    wareNames_.clear();
    if (op.AccountWares) {
        const int count = op.AccountWares->Count();
        wareNames_.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const data::TAccountWare& line = op.AccountWares->Items(i);
            wareNames_.push_back(rtl::codec::FromUtf8(line.name));
            NrWareRec w{};
            w.header.size = sizeof w;
            w.header.level = NR_CARD_INTERFACE_VERSION;
            w.one = 1;
            w.code = line.code;
            w.price = Money(line.price).Raw();
            w.amount = line.amount;
            w.lineValue = line.value1;
            w.lineValue2 = line.value2;
            wareRecs_.push_back(w);
        }
        for (std::size_t i = 0; i < wareRecs_.size(); ++i) wareRecs_[i].name = wareNames_[i].c_str();
    }
    wareArray_ = wareRecs_.empty() ? nullptr : wareRecs_.data();
    op.WareRecsRef = &wareArray_;
}

void TCardReaderWrapper::ReturnWareRecs(TOpData& op)
{
    if (!op.AccountWares) return;
    for (int i = 0; i < op.AccountWares->Count(); ++i) {
        data::TAccountWare& line = op.AccountWares->Items(i);
        for (const NrWareRec& w : wareRecs_) {
            if (w.code != line.code) continue;
            line.value1 = w.lineValue;
            line.value2 = static_cast<std::int32_t>(w.lineValue2);
            break;
        }
    }
}

void TCardReaderWrapper::ClearWareRecs(TOpData& op)
{
    wareRecs_.clear();
    wareNames_.clear();
    wareArray_ = nullptr;
    op.WareRecsRef = nullptr;
}

namespace {

struct WareGuard {
    std::function<void()> clear;
    ~WareGuard() { clear(); }
};

}  // namespace

void TCardReaderWrapper::DoMoneyDebit(ICardReaderTransaction& tran)
{
    const std::uint8_t kind = tran.GetKind() & 0x7F;
    TOpData& op = *tran.GetOpData();
    if (kind == t::kTranDebitMoneyCard && !ri_.DebitMoneyCard) RaiseNotSupported("DebitMoneyCard");
    if (kind == t::kTranDebitMoneyLnrCard && !ri_.DebitMoneyLnrCard) RaiseNotSupported("DebitMoneyLnrCard");
    if (kind == t::kTranPreDebitMoneyLnrCard && !ri_.PreDebitMoneyLnrCard) RaiseNotSupported("PreDebitMoneyLnrCard");

    std::string card1251 = rtl::codec::FromUtf8(op.CardNumber);
    NrCardTranResult r;
    NrInitCardTranResult(&r);
    r.cardNumber = card1251.data();
    const rtl::Currency sumBefore = Money(op.Sum);
    std::int32_t wareCode = 0;
    std::int32_t wareFlag = 0;
    if (kind == t::kTranDebitMoneyCard && op.AccountWares && op.AccountWares->Count() == 1) {
        wareCode = op.AccountWares->Items(0).code;
        wareFlag = op.AccountWares->Items(0).kind != 0 ? -1 : 0;
    }
    const std::int32_t id = tran.GetTranID();
    const char* card = nullptr;
    std::int32_t code = 0;
    {
        BuildWareRecs(op);
        WareGuard guard{[&] { ClearWareRecs(op); }};
        const auto count = static_cast<std::int32_t>(wareRecs_.size());
        if (kind == t::kTranDebitMoneyCard)
            code = ri_.DebitMoneyCard(&ri_, id, &r, &op.Sum, wareCode, wareFlag, count, &wareArray_);
        else if (kind == t::kTranDebitMoneyLnrCard)
            code = ri_.DebitMoneyLnrCard(&ri_, id, &r, &op.Sum, count, &wareArray_);
        else
            code = ri_.PreDebitMoneyLnrCard(&ri_, op.Sum, &op.Sum, &card, &r, count, &wareArray_);
        if (code == 0) ReturnWareRecs(op);
    }
    tran.SetResultCode(code);
    if (code != 0) return;
    op.TranID = id;
    if (kind == t::kTranPreDebitMoneyLnrCard) {
        CopyResult(op, r);
        op.CardNumber = Text(card);
        return;
    }
    const bool lnr = kind == t::kTranDebitMoneyLnrCard;
    op.DebitPending = false;
    op.CardNumber = Text(r.cardNumber);
    op.CardText = Text(r.text2);
    if (!lnr) op.ProductCode = wareCode;
    CopyResultValues(op, r);
    auto record = NewDebitRecord(r, termId_, id, static_cast<std::uint8_t>(kPurseMoney | (lnr ? kPurseDiscountCard : 0)));
    record->Quantity = 1;
    record->FuelingPointID = -1;
    record->ProductCode = -1;
    record->RequestedValue = sumBefore;
    record->GrantedValue = Money(op.Sum);
    RecordDebit(tran, std::move(record));
    TCardOperationValues v = EventValues(op, &r, termId_, id, lnr ? t::kPurseMoneyLnr : t::kPurseMoney);
    v.RequestedSum = sumBefore;
    RecordCardOperation(eventLog_, kCardOpDebit, true, true, v);
}

void TCardReaderWrapper::DoRefund(ICardReaderTransaction& tran)
{
    const std::uint8_t kind = tran.GetKind() & 0x7F;
    TOpData& op = *tran.GetOpData();
    const bool money = kind == t::kTranRefundMoneyCard || kind == t::kTranRefundMoneyLnrCard;
    const bool lnr = IsLnr(kind);
    struct EntryOf {
        std::uint8_t kind;
        NrCtRefundFuel fuel;
        NrCtRefundMoneyCard money;
        const char* name;
    };
    const EntryOf entries[] = {
        {t::kTranRefundFuel, ri_.RefundFuel, nullptr, "RefundFuel"},
        {t::kTranRefundFuelWithoutCard, ri_.RefundFuelWithoutCard, nullptr, "RefundFuelWithoutCard"},
        {t::kTranRefundFuelLnr, ri_.RefundFuelLnr, nullptr, "RefundFuelLnr"},
        {t::kTranRefundFuelLnrWithoutCard, ri_.RefundFuelLnrWithoutCard, nullptr, "RefundFuelLnrWithoutCard"},
        {t::kTranRefundMoneyCard, nullptr, ri_.RefundMoneyCard, "RefundMoneyCard"},
        {t::kTranRefundMoneyLnrCard, nullptr, ri_.RefundMoneyLnrCard, "RefundMoneyLnrCard"},
    };
    const EntryOf* entry = nullptr;
    for (const auto& e : entries)
        if (e.kind == kind) entry = &e;
    if (!entry->fuel && !entry->money) RaiseNotSupported(entry->name);

    TDebitAndRefundData* debit = host_.Debits().Find(op.TranID);
    if (!debit) RaiseWithText("Отсутствует информация по карте, необходимая для выполнения возврата");
    NrCardTranResult& rr = debit->TranResult();
    if (!money) {
        op.Price = debit->GrantedValue.ToDouble();
        rr.purseValue = -1;
        std::memset(rr.purseData, 0, sizeof rr.purseData);
        if (lnr) {
            std::memset(rr.lnrValues, 0, sizeof rr.lnrValues);
            rr.lnrFlag = 0;
            std::memset(rr.lnrValues2, 0, sizeof rr.lnrValues2);
        }
    }
    auto takeCard = [&] {
        if (rr.cardNumber && *rr.cardNumber) op.CardNumber = Text(rr.cardNumber);
    };
    const std::int32_t id = tran.GetTranID();
    std::int32_t refundId = id;
    bool withoutCard = kind == t::kTranRefundFuelWithoutCard || kind == t::kTranRefundFuelLnrWithoutCard;
    std::int32_t code = 0;
    if (money) {
        BuildWareRecs(op);
        WareGuard guard{[&] { ClearWareRecs(op); }};
        code = entry->money(&ri_, id, op.TranID, &rr, &op.Sum, static_cast<std::int32_t>(wareRecs_.size()),
                            &wareArray_);
        if (code == 0) ReturnWareRecs(op);
    } else {
        code = entry->fuel(&ri_, id, op.TranID, op.Quantity, &rr, &op.Price);
    }
    takeCard();
    const bool forced = code != 0 && ((kind == t::kTranRefundFuel && ForceRefundFuelAllowed()) ||
                                      (kind == t::kTranRefundFuelLnr && ForceRefundFuelLnrAllowed()));
    if (forced) {
        const std::uint8_t without = kind == t::kTranRefundFuel ? t::kTranRefundFuelWithoutCard
                                                                : t::kTranRefundFuelLnrWithoutCard;
        LogTermResult(kind, code, {});
        LogTermAttempt(without);
        if (ri_.FinalizeTermTran) ri_.FinalizeTermTran(&ri_, id);
        refundId = host_.NewTranID();
        tran.SetKind(without);
        NrCtRefundFuel retry = kind == t::kTranRefundFuel ? ri_.RefundFuelWithoutCard : ri_.RefundFuelLnrWithoutCard;
        code = retry(&ri_, refundId, op.TranID, op.Quantity, &rr, &op.Price);
        if (code == 0) {
            LogTermResult(without, 0, {});
            withoutCard = true;
        }
        takeCard();
    }
    tran.SetResultCode(code);
    std::string error;
    if (code != 0) {
        if (kind == t::kTranRefundFuel || kind == t::kTranRefundFuelLnr) {
            if (!host_.Debits().RefundFailed(op.TranID, op.Quantity, error))
                termLog_.Log(core::kLogLevelDefault, "Не удалось сохранить неудачный возврат: " + error);
        } else if (money) {
            host_.MoneyDebitFinished(op.TranID);
        }
        return;
    }
    op.RefundTranID = refundId;
    op.DebitPending = false;
    CopyResult(op, rr);
    if (kind == t::kTranRefundFuelWithoutCard || kind == t::kTranRefundFuelLnr ||
        kind == t::kTranRefundFuelLnrWithoutCard)
        host_.StoreDelayedBonus(op.TranID);
    const std::int32_t debitId = op.TranID;
    if (!host_.Debits().MarkRefunded(debitId, error))
        termLog_.Log(core::kLogLevelDefault, "Не удалось сохранить отметку о возврате: " + error);
    const std::int32_t purse = money ? (lnr ? t::kPurseMoneyLnr : t::kPurseMoney) : (lnr ? t::kPurseFuelLnr : t::kPurseFuel);
    TCardOperationValues v = EventValues(op, &rr, termId_, refundId, purse);
    v.TranID2 = debitId;
    RecordCardOperation(eventLog_, kCardOpRefund, !withoutCard, money, v);
}

void TCardReaderWrapper::DoCredit(ICardReaderTransaction& tran)
{
    const std::uint8_t kind = tran.GetKind() & 0x7F;
    TOpData& op = *tran.GetOpData();
    if (kind == t::kTranCreditFuelCardByQty && !ri_.CreditFuelCardByQty) RaiseNotSupported("CreditFuelCardByQty");
    if (kind == t::kTranCreditFuelCardByMoney && !ri_.CreditFuelCardByMoney)
        RaiseNotSupported("CreditFuelCardByMoney");
    if (kind == t::kTranCreditFuelPurseByMoney && !ri_.CreditFuelPurseByMoney)
        RaiseNotSupported("CreditFuelPurseByMoney");
    op.CardNumber.clear();
    const std::int32_t id = tran.GetTranID();
    const char* card = nullptr;
    std::int32_t code = 0;
    if (kind == t::kTranCreditFuelCardByQty)
        code = ri_.CreditFuelCardByQty(&ri_, id, op.ProductCode, op.Quantity, &op.Price, &card);
    else if (kind == t::kTranCreditFuelCardByMoney)
        code = ri_.CreditFuelCardByMoney(&ri_, id, op.Sum, &card);
    else
        code = ri_.CreditFuelPurseByMoney(&ri_, id, op.ProductCode, &op.Price, &op.Sum, &op.Quantity, &card);
    tran.SetResultCode(code);
    if (code == 0 && card) op.CardNumber = Text(card);
    if (code != 0) return;
    TCardOperationValues v = EventValues(op, nullptr, termId_, id, t::kPurseFuel);
    if (kind == t::kTranCreditFuelPurseByMoney) {
        v.Quantity = op.Quantity == 0 ? 1 : op.Quantity;
        v.Price = op.Price == 0 && v.Quantity == 1 ? Money(op.Sum) : Money(op.Price);
    }
    RecordCardOperation(eventLog_, kCardOpCredit, true, !op.ByQuantity, v);
}

}  // namespace station
