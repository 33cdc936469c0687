// The entries of the terminal record and InitPci. Each entry finds the
// driver object, resets the request and the result, copies its arguments
// into the request, runs PerformRequest and, on code 0 only, copies the
// result into its out arguments. Everything runs inside one fence: a failure
// outside the request gives -21 and leaves the last error text alone.
#include <cmath>
#include <cstring>

#include "data/events/event_values.h"
#include "devices/terminals/base/term.h"
#include "devices/terminals/shared/card_terminal.h"
#include "platform/rtl/codec.h"

namespace terminals {

namespace {

using Op = TTermOperation;

// The interface levels that added entries and fields.
constexpr std::int32_t kV258 = 258, kV259 = 259, kV260 = 260, kV261 = 261, kV264 = 264, kV265 = 265,
                       kV267 = 267, kV270 = 270, kV272 = 272, kV273 = 273, kV274 = 274, kV276 = 276,
                       kV277 = 277, kV278 = 278, kV279 = 279, kV280 = 280, kV281 = 281, kV284 = 284,
                       kV288 = 288, kV289 = 289, kV290 = 290, kV292 = 292, kV293 = 293, kV295 = 295,
                       kV297 = 297, kV298 = 298;

constexpr std::int32_t kFailure = -21;

const char* HostText(std::string& slot, const std::string& utf8)
{
    // Two out arguments of one call may hand out the same text (the card
    // number): the buffer is replaced only when the text differs, so the
    // pointer given first stays valid.
    std::string host = rtl::codec::FromUtf8(utf8);
    if (host != slot) slot = std::move(host);
    return slot.c_str();
}

// One entry call: fill copies the arguments, out the results on code 0.
template <class Fill, class Out>
std::int32_t Run(NrCardInterface* pci, Op op, Fill&& fill, Out&& out) noexcept
{
    try {
        TTerm* term = PciTerm(pci);
        if (!term) return kFailure;
        term->Result.Reset();
        term->Request.Reset();
        term->Request.Operation = op;
        fill(*term, term->Request);
        const std::int32_t code = term->PerformRequest();
        if (code == 0) out(*term, term->Result);
        return code;
    } catch (...) {
        return kFailure;
    }
}

constexpr auto kNoFill = [](TTerm&, TTermRequestData&) {};
constexpr auto kNoOut = [](TTerm&, TTermResultData&) {};

double PriceAmount(std::int32_t quantity, double price)
{
    return data::mlDozeCost(quantity, 1, 0, rtl::Currency::FromDouble(price)).ToDouble();
}

std::int32_t MoneyQuantity(double price, double amount)
{
    return data::DozeFromCost(1, 1, 0, rtl::Currency::FromRaw(std::llround(price * 10000)),
                              rtl::Currency::FromRaw(std::llround(amount * 10000)));
}

void Cache(TTerm& term, std::int32_t tranId)
{
    if (!term.Result.CheckLines.empty()) term.StoreCheckLines(tranId, term.Result.CheckLines);
}

std::int32_t Level(const NrCardInterface* pci, const void* params, std::uint32_t paramsLevel)
{
    std::int32_t level = PciVersion(pci);
    if (params) level = std::min<std::int32_t>(level, static_cast<std::int32_t>(paramsLevel));
    return level;
}

void PutDiscount(NrCardTranResult* p, const TTermResultData& r)
{
    p->purseValue = r.DiscountType;
    std::memcpy(p->purseData, &r.DiscountValue, sizeof p->purseData);
}

// Refund records: the discount from 267, the holder text (fuel refunds) from
// 272, the bonus fields (discount-card fuel refund) from 289/290.
void UpdateRefundParams(const NrCardInterface* pci, TTerm& term, NrCardTranResult* p, bool holder, bool lnr)
{
    if (!p) return;
    const auto& r = term.Result;
    const std::int32_t level = Level(pci, p, p->header.level);
    if (level >= kV267) PutDiscount(p, r);
    if (holder && level >= kV272) p->text2 = const_cast<char*>(HostText(term.HostTexts.HolderText, r.HolderText));
    if (lnr && level >= kV289) {
        p->lnrValues[0] = r.BonusCredited;
        p->lnrValues[1] = r.BonusDebited;
    }
    if (lnr && level >= kV290) p->lnrFlag = r.BonusCreditedNow ? 1 : 0;
}

void FillRefund(TTermRequestData& q, const NrCardTranResult* refund)
{
    if (!refund) return;
    q.RefundData = refund->data;
    q.RefundDataSize = refund->dataLength;
    q.CardNo = PtrStr(refund->cardNumber);
}

void FillItems(TTermRequestData& q, std::int32_t count, NrWareRec** items)
{
    q.OrderItemCount = count;
    q.OrderItems = items;
}

// ---- entries ----

std::int32_t EStart(NrCardInterface* pci, std::int32_t shift, const NrSystemTime* open, const NrSystemTime* close)
{
    return Run(
        pci, Op::opStart,
        [&](TTerm&, TTermRequestData& q) {
            q.ShiftNo = shift;
            q.OpenTime = open;
            q.CloseTime = close;
        },
        kNoOut);
}

void EShutDown(NrCardInterface* pci) { Run(pci, Op::opShutdown, kNoFill, kNoOut); }

std::int32_t EAbortOperation(NrCardInterface* pci)
{
    try {
        TTerm* term = PciTerm(pci);
        return term ? term->AbortOperation() : kFailure;
    } catch (...) {
        return kFailure;
    }
}

// The open time stands for both: a shift that is being opened has no close.
std::int32_t EOpenShift(NrCardInterface* pci, std::int32_t shift, const NrSystemTime* open, std::int32_t,
                        const char** lines)
{
    return Run(
        pci, Op::opOpenShift,
        [&](TTerm&, TTermRequestData& q) {
            q.ShiftNo = shift;
            q.OpenTime = open;
            q.CloseTime = open;
        },
        [&](TTerm& t, TTermResultData& r) {
            if (lines) *lines = HostText(t.HostTexts.CheckLines, r.CheckLines);
        });
}

std::int32_t CloseLike(NrCardInterface* pci, Op op, std::int32_t shift, const NrSystemTime* open,
                       const NrSystemTime* close, const char** lines)
{
    return Run(
        pci, op,
        [&](TTerm&, TTermRequestData& q) {
            q.ShiftNo = shift;
            q.OpenTime = open;
            q.CloseTime = close;
        },
        [&](TTerm& t, TTermResultData& r) {
            if (lines) *lines = HostText(t.HostTexts.CheckLines, r.CheckLines);
        });
}

std::int32_t ECloseShift(NrCardInterface* pci, std::int32_t shift, const NrSystemTime* open,
                         const NrSystemTime* close, std::int32_t, const char** lines)
{
    return CloseLike(pci, Op::opCloseShift, shift, open, close, lines);
}

std::int32_t EMakeCollection(NrCardInterface* pci, std::int32_t shift, const NrSystemTime* open,
                             const NrSystemTime* close, std::int32_t, const char** lines)
{
    return CloseLike(pci, Op::opMakeCollection, shift, open, close, lines);
}

std::int32_t ESetProductPrices(NrCardInterface* pci, std::int32_t, std::int32_t count, const void* prices)
{
    return Run(
        pci, Op::opSetProductPrices,
        [&](TTerm&, TTermRequestData& q) {
            q.ProductPrices = prices;
            q.ProductPriceCount = count;
        },
        kNoOut);
}

std::int32_t EFinalizeTermTran(NrCardInterface* pci, std::int32_t tranId)
{
    return Run(
        pci, Op::opFinalizeTermTran, [&](TTerm&, TTermRequestData& q) { q.TranId = tranId; }, kNoOut);
}

std::int32_t EQueryCardInfo(NrCardInterface* pci, const char** info, std::int32_t* html)
{
    return Run(pci, Op::opQueryCardInfo, kNoFill, [&](TTerm& t, TTermResultData& r) {
        if (info) *info = HostText(t.HostTexts.CardInfo, r.CardInfo);
        if (html) *html = r.InfoIsHtml ? -1 : 0;
    });
}

std::int32_t EQueryCardInfoCheckLines(NrCardInterface* pci, std::int32_t, const char** lines)
{
    return Run(pci, Op::opQueryCardInfoCheckLines, kNoFill, [&](TTerm& t, TTermResultData& r) {
        if (lines) *lines = HostText(t.HostTexts.CardInfoCheckLines, r.CardInfoCheckLines);
    });
}

std::int32_t EQueryCardNumber(NrCardInterface* pci, const char** cardNo)
{
    return Run(pci, Op::opQueryCardNumber, kNoFill, [&](TTerm& t, TTermResultData& r) {
        if (cardNo) *cardNo = HostText(t.HostTexts.CardNo, r.CardNo);
    });
}

std::int32_t EQueryCheckLines(NrCardInterface* pci, std::int32_t tranId, std::int32_t, const char** lines)
{
    return Run(
        pci, Op::opQueryCheckLines, [&](TTerm&, TTermRequestData& q) { q.TranId = tranId; },
        [&](TTerm& t, TTermResultData& r) {
            if (lines) *lines = HostText(t.HostTexts.CheckLines, r.CheckLines);
        });
}

std::int32_t EGetLastErrorDescription(NrCardInterface* pci, char* buf, std::int32_t size)
{
    try {
        TTerm* term = PciTerm(pci);
        if (!term) return kFailure;
        auto& msg = term->Result.ErrorMsg;
        if (msg.empty() || !buf || size <= 0) return 0;
        const std::string host = rtl::codec::FromUtf8(msg);
        const std::size_t n = std::min(host.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(buf, host.data(), n);
        buf[n] = 0;
        msg.clear();
        return 0;
    } catch (...) {
        return kFailure;
    }
}

// The fuel amounts of a request: by quantity the amount follows from the
// price, by money the quantity does.
void FillFuel(TTermRequestData& q, std::int32_t product, std::int32_t fp, double price, bool byMoney,
              std::int32_t qty, double amount)
{
    q.Product = product;
    q.FuelingPoint = fp;
    q.Price = price;
    q.ByMoney = byMoney;
    q.Quantity = byMoney ? MoneyQuantity(price, amount) : qty;
    q.Amount = byMoney ? amount : PriceAmount(qty, price);
}

std::int32_t PreDebitFuel(Op op, bool byMoney, NrCardInterface* pci, std::int32_t product, std::int32_t fp,
                          std::int32_t qty, double* price, double* amount, std::int32_t* outQty,
                          const char** cardNo, NrCardTranResult* params, std::int32_t tranId)
{
    return Run(
        pci, op,
        [&](TTerm&, TTermRequestData& q) {
            FillFuel(q, product, fp, *price, byMoney, qty, *amount);
            if (PciVersion(pci) >= kV273) q.TranId = tranId;
        },
        [&](TTerm& t, TTermResultData& r) {
            *price = r.Price;
            *amount = r.Amount;
            if (outQty) *outQty = r.Quantity;
            if (cardNo) *cardNo = HostText(t.HostTexts.CardNo, r.CardNo);
            if (PciVersion(pci) >= kV267) UpdateTranParams(pci, t, params, false);
        });
}

std::int32_t EPreDebitFuelByQty(NrCardInterface* pci, std::int32_t product, std::int32_t fp, std::int32_t qty,
                                double* price, double* amount, const char** cardNo, NrCardTranResult* params,
                                std::int32_t tranId)
{
    return PreDebitFuel(Op::opPreDebitFuelByQty, false, pci, product, fp, qty, price, amount, nullptr, cardNo,
                        params, tranId);
}

std::int32_t EPreDebitFuelByMoney(NrCardInterface* pci, std::int32_t product, std::int32_t fp, void*,
                                  double* price, double* amount, std::int32_t* qty, const char** cardNo,
                                  NrCardTranResult* params, std::int32_t tranId)
{
    return PreDebitFuel(Op::opPreDebitFuelByMoney, true, pci, product, fp, 0, price, amount, qty, cardNo, params,
                        tranId);
}

std::int32_t DebitFuel(Op op, bool lnr, bool byMoney, NrCardInterface* pci, std::int32_t tranId,
                       std::int32_t product, std::int32_t fp, std::int32_t qty, NrCardTranResult* params,
                       double* price, double* amount, std::int32_t* outQty, std::int32_t hostParam)
{
    return Run(
        pci, op,
        [&](TTerm&, TTermRequestData& q) {
            q.TranId = tranId;
            if (params) q.CardNo = PtrStr(params->cardNumber);
            FillFuel(q, product, fp, *price, byMoney, qty, *amount);
            if (PciVersion(pci) >= kV273) q.HostParam = hostParam;
        },
        [&](TTerm& t, TTermResultData& r) {
            *price = r.Price;
            *amount = r.Amount;
            if (outQty) *outQty = r.Quantity;
            Cache(t, tranId);
            UpdateTranParams(pci, t, params, lnr);
        });
}

std::int32_t EDebitFuelByQty(NrCardInterface* pci, std::int32_t tranId, std::int32_t product, std::int32_t fp,
                             std::int32_t qty, NrCardTranResult* params, double* price, double* amount,
                             std::int32_t hostParam)
{
    return DebitFuel(Op::opDebitFuelByQty, false, false, pci, tranId, product, fp, qty, params, price, amount,
                     nullptr, hostParam);
}

std::int32_t EDebitFuelLnrByQty(NrCardInterface* pci, std::int32_t tranId, std::int32_t product, std::int32_t fp,
                                std::int32_t qty, NrCardTranResult* params, double* price, double* amount,
                                std::int32_t hostParam)
{
    return DebitFuel(Op::opDebitFuelLnrByQty, true, false, pci, tranId, product, fp, qty, params, price, amount,
                     nullptr, hostParam);
}

std::int32_t EDebitFuelByMoney(NrCardInterface* pci, std::int32_t tranId, std::int32_t product, std::int32_t fp,
                               std::int32_t, NrCardTranResult* params, double* price, double* amount,
                               std::int32_t* qty, std::int32_t hostParam)
{
    return DebitFuel(Op::opDebitFuelByMoney, false, true, pci, tranId, product, fp, 0, params, price, amount, qty,
                     hostParam);
}

std::int32_t EDebitFuelLnrByMoney(NrCardInterface* pci, std::int32_t tranId, std::int32_t product, std::int32_t fp,
                                  std::int32_t, NrCardTranResult* params, double* price, double* amount,
                                  std::int32_t* qty, std::int32_t hostParam)
{
    return DebitFuel(Op::opDebitFuelLnrByMoney, true, true, pci, tranId, product, fp, 0, params, price, amount, qty,
                     hostParam);
}

std::int32_t RefundFuelLike(Op op, bool holder, bool lnr, NrCardInterface* pci, std::int32_t tranId,
                            std::int32_t debitTranId, std::int32_t qty, NrCardTranResult* refund, double* price)
{
    return Run(
        pci, op,
        [&](TTerm&, TTermRequestData& q) {
            q.TranId = tranId;
            q.DebitTranId = debitTranId;
            FillRefund(q, refund);
            q.Quantity = qty;
            q.Price = *price;
            q.Amount = PriceAmount(qty, q.Price);
        },
        [&](TTerm& t, TTermResultData& r) {
            *price = r.Price;
            Cache(t, tranId);
            UpdateRefundParams(pci, t, refund, holder, lnr);
        });
}

std::int32_t ERefundFuel(NrCardInterface* pci, std::int32_t tranId, std::int32_t dit, std::int32_t qty,
                         NrCardTranResult* refund, double* price)
{
    return RefundFuelLike(Op::opRefundFuel, true, false, pci, tranId, dit, qty, refund, price);
}

std::int32_t ERefundFuelWithoutCard(NrCardInterface* pci, std::int32_t tranId, std::int32_t dit, std::int32_t qty,
                                    NrCardTranResult* refund, double* price)
{
    return RefundFuelLike(Op::opRefundFuelWithoutCard, true, false, pci, tranId, dit, qty, refund, price);
}

std::int32_t ERefundFuelLnr(NrCardInterface* pci, std::int32_t tranId, std::int32_t dit, std::int32_t qty,
                            NrCardTranResult* refund, double* price)
{
    return RefundFuelLike(Op::opRefundFuelLnr, false, true, pci, tranId, dit, qty, refund, price);
}

std::int32_t ERefundFuelLnrWithoutCard(NrCardInterface* pci, std::int32_t tranId, std::int32_t dit,
                                       std::int32_t qty, NrCardTranResult* refund, double* price)
{
    return RefundFuelLike(Op::opRefundFuelLnrWithoutCard, false, false, pci, tranId, dit, qty, refund, price);
}

std::int32_t ECreditFuelCardByQty(NrCardInterface* pci, std::int32_t tranId, std::int32_t product,
                                  std::int32_t qty, double* price, const char** cardNo)
{
    return Run(
        pci, Op::opCreditFuelCardByQty,
        [&](TTerm&, TTermRequestData& q) {
            q.TranId = tranId;
            q.Product = product;
            q.Quantity = qty;
            q.Price = *price;
            q.Amount = PriceAmount(qty, q.Price);
        },
        [&](TTerm& t, TTermResultData& r) {
            *price = r.Price;
            if (cardNo) *cardNo = HostText(t.HostTexts.CardNo, r.CardNo);
            Cache(t, tranId);
        });
}

std::int32_t ECreditFuelPurseByMoney(NrCardInterface* pci, std::int32_t tranId, std::int32_t product,
                                     double* price, double* amount, std::int32_t* qty, const char** cardNo)
{
    return Run(
        pci, Op::opCreditFuelPurseByMoney,
        [&](TTerm&, TTermRequestData& q) {
            q.TranId = tranId;
            q.Product = product;
            q.Price = *price;
            q.Amount = *amount;
            q.ByMoney = true;
        },
        [&](TTerm& t, TTermResultData& r) {
            *price = r.Price;
            *amount = r.Amount;
            if (qty) *qty = r.Quantity;
            if (cardNo) *cardNo = HostText(t.HostTexts.CardNo, r.CardNo);
            Cache(t, tranId);
        });
}

std::int32_t ECreditFuelCardByMoney(NrCardInterface* pci, std::int32_t tranId, double amount, const char** cardNo)
{
    return Run(
        pci, Op::opCreditFuelCardByMoney,
        [&](TTerm&, TTermRequestData& q) {
            q.TranId = tranId;
            q.Product = 0;
            q.Amount = amount;
            q.ByMoney = true;
        },
        [&](TTerm& t, TTermResultData& r) {
            if (cardNo) *cardNo = HostText(t.HostTexts.CardNo, r.CardNo);
            Cache(t, tranId);
        });
}

std::int32_t EPreDebitMoneyCard(NrCardInterface* pci, double* amount, const char** cardNo, NrCardTranResult* params)
{
    return Run(
        pci, Op::opPreDebitMoneyCard, [&](TTerm&, TTermRequestData& q) { q.Amount = *amount; },
        [&](TTerm& t, TTermResultData& r) {
            *amount = r.Amount;
            if (cardNo) *cardNo = HostText(t.HostTexts.CardNo, r.CardNo);
            if (PciVersion(pci) >= kV267) UpdateTranParams(pci, t, params, false);
        });
}

// The money debits; the ware lines come from the level that added them.
std::int32_t DebitMoney(Op op, std::int32_t itemsLevel, NrCardInterface* pci, std::int32_t tranId,
                        NrCardTranResult* params, double* amount, std::int32_t count, NrWareRec** items)
{
    return Run(
        pci, op,
        [&](TTerm&, TTermRequestData& q) {
            q.TranId = tranId;
            if (params) q.CardNo = PtrStr(params->cardNumber);
            q.Amount = *amount;
            if (PciVersion(pci) >= itemsLevel) FillItems(q, count, items);
        },
        [&](TTerm& t, TTermResultData& r) {
            *amount = r.Amount;
            UpdateTranParams(pci, t, params, false);
        });
}

std::int32_t EDebitMoneyCard(NrCardInterface* pci, std::int32_t tranId, NrCardTranResult* params, double* amount,
                             std::int32_t, std::int32_t, std::int32_t count, NrWareRec** items)
{
    return DebitMoney(Op::opDebitMoneyCard, kV280, pci, tranId, params, amount, count, items);
}

std::int32_t RefundMoneyLike(Op op, std::int32_t itemsLevel, NrCardInterface* pci, std::int32_t tranId,
                             std::int32_t dit, NrCardTranResult* refund, double* amount, std::int32_t count,
                             NrWareRec** items)
{
    return Run(
        pci, op,
        [&](TTerm&, TTermRequestData& q) {
            q.TranId = tranId;
            q.DebitTranId = dit;
            FillRefund(q, refund);
            q.Amount = *amount;
            if (itemsLevel && PciVersion(pci) >= itemsLevel) FillItems(q, count, items);
        },
        [&](TTerm& t, TTermResultData& r) {
            *amount = r.Amount;
            UpdateRefundParams(pci, t, refund, false, false);
        });
}

std::int32_t ERefundMoneyCard(NrCardInterface* pci, std::int32_t tranId, std::int32_t dit, NrCardTranResult* refund,
                              double* amount, std::int32_t, NrWareRec**)
{
    return RefundMoneyLike(Op::opRefundMoneyCard, 0, pci, tranId, dit, refund, amount, 0, nullptr);
}

std::int32_t ERefundMoneyCardWithoutCard(NrCardInterface* pci, std::int32_t tranId, std::int32_t dit,
                                         NrCardTranResult* refund, double* amount, std::int32_t, NrWareRec**)
{
    return RefundMoneyLike(Op::opRefundMoneyCardWithoutCard, 0, pci, tranId, dit, refund, amount, 0, nullptr);
}

std::int32_t ERefundMoneyLnrCard(NrCardInterface* pci, std::int32_t tranId, std::int32_t dit,
                                 NrCardTranResult* refund, double* amount, std::int32_t count, NrWareRec** items)
{
    return RefundMoneyLike(Op::opRefundMoneyLnrCard, kV281, pci, tranId, dit, refund, amount, count, items);
}

std::int32_t EPreDebitMoneyLnrCard(NrCardInterface* pci, double amount, double* granted, const char** cardNo,
                                   NrCardTranResult* params, std::int32_t count, NrWareRec** items)
{
    return Run(
        pci, Op::opPreDebitMoneyLnrCard,
        [&](TTerm&, TTermRequestData& q) {
            q.Amount = amount;
            if (PciVersion(pci) >= kV284) FillItems(q, count, items);
        },
        [&](TTerm& t, TTermResultData& r) {
            if (granted) *granted = r.Amount;
            if (cardNo) *cardNo = HostText(t.HostTexts.CardNo, r.CardNo);
            if (PciVersion(pci) >= kV267) UpdateTranParams(pci, t, params, false);
        });
}

std::int32_t EDebitMoneyLnrCard(NrCardInterface* pci, std::int32_t tranId, NrCardTranResult* params, double* amount,
                                std::int32_t count, NrWareRec** items)
{
    return DebitMoney(Op::opDebitMoneyLnrCard, kV281, pci, tranId, params, amount, count, items);
}

std::int32_t EDoCashCardTransaction(NrCardInterface* pci, NrCashCardRequest* t) noexcept
{
    try {
        TTerm* term = PciTerm(pci);
        if (!term || !t) return kFailure;
        if (t->flags & NR_CASH_CARD_CHECK_ONLY)
            return term->SupportsCashCardTransaction(t->operation, t->flags) ? 0 : NR_CT_NOT_SUPPORTED;
        NrCardTranResult* card = t->result;
        const std::int32_t code = Run(
            pci, Op::opDoCashCardTransaction,
            [&](TTerm&, TTermRequestData& q) {
                q.TranId = t->tranId;
                q.DebitTranId = t->origTranId;
                FillRefund(q, card);
                q.Product = t->productCode;
                q.FuelingPoint = t->fuelingPointId;
                q.Quantity = t->quantity;
                q.Price = t->price;
                q.Amount = t->sum;
                q.CashOperation = t->operation;
                q.CashFlags = t->flags;
            },
            [&](TTerm& tm, TTermResultData& r) {
                t->price = r.Price;
                t->quantity = r.Quantity;
                t->sum = r.Amount;
                const std::int32_t kind = t->operation;
                if (card && (kind == 0 || kind == 3)) {
                    card->cardNumber = const_cast<char*>(HostText(tm.HostTexts.CardNo, r.CardNo));
                    card->dataLength = r.CardDataBlockSize;
                    card->data = r.CardDataBlock;
                }
                // The request record has no discount fields of its own: the
                // discount travels in the card block as in every debit.
                if (card && (kind == 0 || kind == 1 || kind == 3 || kind == 4)) PutDiscount(card, r);
            });
        // Receipt lines are kept whether or not the transaction succeeded.
        Cache(*term, t->tranId);
        return code;
    } catch (...) {
        return kFailure;
    }
}

std::int32_t EQueryTermInfo(NrCardInterface* pci, const char** info, std::uint8_t* html)
{
    return Run(pci, Op::opQueryTermInfo, kNoFill, [&](TTerm& t, TTermResultData& r) {
        if (info) *info = HostText(t.HostTexts.TermInfo, r.TermInfo);
        if (html) *html = r.InfoIsHtml ? 1 : 0;
    });
}

std::int32_t EQueryMaxDebit(NrCardInterface* pci, std::int32_t, std::int32_t product, double price,
                            const char** cardNo, std::int32_t* maxQty, double* maxAmount, std::uint8_t* maxIsMoney)
{
    return Run(
        pci, Op::opQueryMaxDebit,
        [&](TTerm&, TTermRequestData& q) {
            q.Product = product;
            q.Price = price;
        },
        [&](TTerm& t, TTermResultData& r) {
            if (cardNo) *cardNo = HostText(t.HostTexts.CardNo, r.CardNo);
            if (maxQty) *maxQty = r.MaxQuantity;
            if (maxAmount) *maxAmount = r.MaxAmount;
            if (maxIsMoney) *maxIsMoney = r.MaxIsMoney ? 1 : 0;
        });
}

std::int32_t EQueryMaxDebitFuelLnr(NrCardInterface* pci, std::int32_t product, double price, const char** cardNo,
                                   std::int32_t* maxQty, std::int32_t* bonus)
{
    return Run(
        pci, Op::opQueryMaxDebitFuelLnr,
        [&](TTerm&, TTermRequestData& q) {
            q.Product = product;
            q.Price = price;
        },
        [&](TTerm& t, TTermResultData& r) {
            if (cardNo) *cardNo = HostText(t.HostTexts.CardNo, r.CardNo);
            if (maxQty) *maxQty = r.MaxQuantity;
            if (bonus) *bonus = r.BonusDebited;
        });
}

std::int32_t EOrderFinished(NrCardInterface* pci, std::int32_t tranId, const char* cardNo,
                            const NrFinishedOrder* o, NrOrderResult* r)
{
    if (!o || !r) return kFailure;
    return Run(
        pci, Op::opOrderFinished,
        [&](TTerm& t, TTermRequestData& q) {
            q.TranId = tranId;
            q.CardNo = PtrStr(cardNo);
            q.OrderRef1 = o->orderRef1;
            q.OrderRef2 = o->orderRef2;
            q.FuelingPoint = o->fuelingPointId;
            q.Product = o->productCode;
            q.Quantity = o->quantity;
            q.Price = r->price;
            q.Amount = r->sum;
            q.RefundDataSize = r->dataLength;
            q.RefundData = r->data;
            t.Result.Price = o->price;
            t.Result.Amount = o->sum;
        },
        [&](TTerm& t, TTermResultData& res) {
            r->price = res.Price;
            r->sum = res.Amount;
            r->checkLines = HostText(t.HostTexts.CheckLines, res.CheckLines);
        });
}

std::int32_t ECredit(NrCardInterface* pci, std::int32_t tranId, const std::uint8_t* data, const std::uint8_t** block)
{
    return Run(
        pci, Op::opCredit,
        [&](TTerm&, TTermRequestData& q) {
            q.TranId = tranId;
            if (data) std::memcpy(q.CreditData.data(), data, q.CreditData.size());
        },
        [&](TTerm&, TTermResultData& r) {
            if (block) *block = r.CreditResult.data();
        });
}

std::int32_t EPresentNrAC(NrCardInterface* pci, std::int16_t code, std::int32_t p1, std::int32_t p2)
{
    return Run(
        pci, Op::opPresentNrAC,
        [&](TTerm&, TTermRequestData& q) {
            q.AccessCardCode = code;
            q.AccessParam1 = p1;
            q.AccessParam2 = p2;
        },
        kNoOut);
}

// The bonus-card record keeps the layout the host's own code fills; its
// named slots map as: values1 = {fp, product, -, -, flag1}, values2 =
// {debit tran, by money, flag2, flag3, paid fully, discount type, discount
// value (two slots), -}, values3 = full amount, values4 = {credited,
// debited, -, -}, bonusFlag2 = credited now, bonusFlag3 = paid partly,
// result = client code.
double SlotDouble(const std::int32_t* slots)
{
    double v;
    std::memcpy(&v, slots, sizeof v);
    return v;
}

void PutSlotDouble(std::int32_t* slots, double v) { std::memcpy(slots, &v, sizeof v); }

std::int32_t EBonusCardTransaction(NrCardInterface* pci, NrBonusCardRequest* b)
{
    if (!b) return kFailure;
    const std::int32_t kind = b->operation;
    const Op op = kind == 0 || kind == 2 ? Op::opSaleWithBonusCard : kind == 1 ? Op::opRefundWithBonusCard : Op::opNone;
    return Run(
        pci, op,
        [&](TTerm&, TTermRequestData& q) {
            const std::int32_t level = Level(pci, b, b->header.level);
            q.IsRefund = kind == 2;
            q.BonusKind = kind;
            q.TranId = b->tranId;
            q.DebitTranId = b->values2[0];
            q.FuelingPoint = b->values1[0];
            q.Product = b->values1[1];
            q.Price = b->price;
            q.Quantity = b->quantity;
            q.Amount = b->sum;
            q.FullAmount = level >= kV288 ? SlotDouble(b->values3) : b->sum;
            q.ByMoney = b->values2[1] != 0;
            q.BonusFlag1 = b->values1[4] != 0;
            q.BonusFlag2 = b->values2[2] != 0;
            q.BonusFlag3 = b->values2[3] != 0;
            if (level >= kV288) q.BonusFlag4 = b->bonusFlag != 0;
            q.CardNo = PtrStr(b->cardNumber);
            q.RefundData = b->data;
            q.RefundDataSize = b->dataLength;
            q.DiscountType = static_cast<std::uint8_t>(b->values2[5] & 0xFF);
            q.DiscountValue = SlotDouble(&b->values2[6]);
            if (level >= kV281) FillItems(q, b->wareCount, b->wares ? &b->wares : nullptr);
        },
        [&](TTerm& t, TTermResultData& r) {
            const std::int32_t level = Level(pci, b, b->header.level);
            b->quantity = r.Quantity;
            b->price = r.Price;
            b->sum = r.Amount;
            b->values2[5] = r.DiscountType;
            PutSlotDouble(&b->values2[6], r.DiscountValue);
            b->values2[4] = r.PaidByBonusesFully ? -1 : 0;
            if (kind == 0 || kind == 2) {
                b->cardNumber = HostText(t.HostTexts.CardNo, r.CardNo);
                b->data = r.CardDataBlock;
                b->dataLength = r.CardDataBlockSize;
                b->resultValue1 = r.BonusSchemeRef;
                if (level >= kV278) b->resultValue2 = r.AccountNumber;
                if (level >= kV298) b->result = r.ClientCode;
            }
            if (level >= kV289) {
                b->values4[0] = r.BonusCredited;
                b->values4[1] = r.BonusDebited;
            }
            if (level >= kV290) b->bonusFlag2 = r.BonusCreditedNow ? 1 : 0;
            if (level >= kV293) b->bonusFlag3 = r.PaidByBonusesPartly ? 1 : 0;
        });
}

}  // namespace

void ClearPciFuncs(NrCardInterface* pci)
{
    // Entries every level has.
    pci->Start = nullptr;
    pci->ShutDown = nullptr;
    pci->OpenShift = nullptr;
    pci->CloseShift = nullptr;
    pci->MakeCollection = nullptr;
    pci->PreDebitFuelByQty = nullptr;
    pci->DebitFuelByQty = nullptr;
    pci->PreDebitFuelByMoney = nullptr;
    pci->DebitFuelByMoney = nullptr;
    pci->RefundFuel = nullptr;
    pci->RefundFuelWithoutCard = nullptr;
    pci->PreDebitFuelLnrByQty = nullptr;
    pci->DebitFuelLnrByQty = nullptr;
    pci->PreDebitFuelLnrByMoney = nullptr;
    pci->DebitFuelLnrByMoney = nullptr;
    pci->RefundFuelLnr = nullptr;
    pci->RefundFuelLnrWithoutCard = nullptr;
    pci->PreDebitMoneyCard = nullptr;
    pci->DebitMoneyCard = nullptr;
    pci->RefundMoneyCard = nullptr;
    pci->RefundMoneyCardWithoutCard = nullptr;
    pci->PreDebitMoneyLnrCard = nullptr;
    pci->DebitMoneyLnrCard = nullptr;
    pci->RefundMoneyLnrCard = nullptr;
    for (auto& r : pci->reserved1) r = nullptr;
    pci->CreditFuelCardByQty = nullptr;
    pci->CreditFuelCardByMoney = nullptr;
    pci->QueryDozeQuantum = nullptr;
    pci->QueryCardInfo = nullptr;
    pci->QueryCardNumber = nullptr;
    pci->QueryCheckLines = nullptr;
    pci->QueryTermPollInterval = nullptr;
    pci->PollTerm = nullptr;
    pci->reserved2 = nullptr;
    pci->GetLastErrorDescription = nullptr;
    pci->AbortOperation = nullptr;
    pci->FinalizeTermTran = nullptr;
    pci->QueryCardInfoCheckLines = nullptr;
    pci->reserved3 = nullptr;
    pci->HandleLinkSessionEvent = nullptr;
    pci->QueryTranPair = nullptr;
    pci->ReturnTranPair = nullptr;
    // Entries a later level added: an older host's record does not have them.
    const std::int32_t v = PciVersion(pci);
    if (v >= kV258) pci->CreditFuelPurseByMoney = nullptr;
    if (v >= kV259) pci->SetProductPrices = nullptr;
    if (v >= kV260) pci->QueryTermInfo = nullptr;
    if (v >= kV261) pci->DoCashCardTransaction = nullptr;
    if (v >= kV264) pci->QueryMaxDebit = nullptr;
    if (v >= kV265) pci->Credit = nullptr;
    if (v >= kV270) pci->OrderFinished = nullptr;
    if (v >= kV276) pci->BonusCardTransaction = nullptr;
    if (v >= kV279) {
        pci->GetTermMenu = nullptr;
        pci->NotifyTerm = nullptr;
    }
    if (v >= kV292) pci->PresentNrAC = nullptr;
    if (v >= kV295) pci->ManualRefund = nullptr;
    if (v >= kV297) pci->QueryMaxDebitFuelLnr = nullptr;
}

void TTerm::InitPci()
{
    NrCardInterface* pci = Pci;
    ClearPciFuncs(pci);
    pci->GetLastErrorDescription = EGetLastErrorDescription;
    pci->QueryCheckLines = EQueryCheckLines;
    pci->FinalizeTermTran = EFinalizeTermTran;
    pci->driverTerm = this;

    const std::int32_t v = PciVersion(pci);
    auto put = [&](auto& slot, auto entry, Op op, std::int32_t level = 0) {
        if (v >= level && SupportsOperation(op)) slot = entry;
    };
    put(pci->Start, EStart, Op::opStart);
    put(pci->ShutDown, EShutDown, Op::opShutdown);
    put(pci->AbortOperation, EAbortOperation, Op::opAbortOperation);
    put(pci->OpenShift, EOpenShift, Op::opOpenShift);
    put(pci->CloseShift, ECloseShift, Op::opCloseShift);
    put(pci->MakeCollection, EMakeCollection, Op::opMakeCollection);
    put(pci->SetProductPrices, ESetProductPrices, Op::opSetProductPrices, kV259);
    put(pci->QueryCardInfo, EQueryCardInfo, Op::opQueryCardInfo);
    put(pci->QueryCardInfoCheckLines, EQueryCardInfoCheckLines, Op::opQueryCardInfoCheckLines);
    put(pci->QueryCardNumber, EQueryCardNumber, Op::opQueryCardNumber);
    put(pci->PreDebitFuelByQty, EPreDebitFuelByQty, Op::opPreDebitFuelByQty);
    put(pci->PreDebitFuelByMoney, EPreDebitFuelByMoney, Op::opPreDebitFuelByMoney);
    put(pci->DebitFuelByQty, EDebitFuelByQty, Op::opDebitFuelByQty);
    put(pci->DebitFuelByMoney, EDebitFuelByMoney, Op::opDebitFuelByMoney);
    put(pci->RefundFuel, ERefundFuel, Op::opRefundFuel);
    put(pci->RefundFuelWithoutCard, ERefundFuelWithoutCard, Op::opRefundFuelWithoutCard);
    put(pci->CreditFuelCardByQty, ECreditFuelCardByQty, Op::opCreditFuelCardByQty);
    put(pci->CreditFuelPurseByMoney, ECreditFuelPurseByMoney, Op::opCreditFuelPurseByMoney, kV258);
    put(pci->CreditFuelCardByMoney, ECreditFuelCardByMoney, Op::opCreditFuelCardByMoney);
    put(pci->DebitFuelLnrByQty, EDebitFuelLnrByQty, Op::opDebitFuelLnrByQty);
    put(pci->DebitFuelLnrByMoney, EDebitFuelLnrByMoney, Op::opDebitFuelLnrByMoney);
    put(pci->RefundFuelLnr, ERefundFuelLnr, Op::opRefundFuelLnr);
    put(pci->RefundFuelLnrWithoutCard, ERefundFuelLnrWithoutCard, Op::opRefundFuelLnrWithoutCard);
    put(pci->PreDebitMoneyCard, EPreDebitMoneyCard, Op::opPreDebitMoneyCard);
    put(pci->DebitMoneyCard, EDebitMoneyCard, Op::opDebitMoneyCard);
    put(pci->RefundMoneyCard, ERefundMoneyCard, Op::opRefundMoneyCard);
    put(pci->RefundMoneyCardWithoutCard, ERefundMoneyCardWithoutCard, Op::opRefundMoneyCardWithoutCard);
    put(pci->PreDebitMoneyLnrCard, EPreDebitMoneyLnrCard, Op::opPreDebitMoneyLnrCard);
    put(pci->DebitMoneyLnrCard, EDebitMoneyLnrCard, Op::opDebitMoneyLnrCard);
    put(pci->RefundMoneyLnrCard, ERefundMoneyLnrCard, Op::opRefundMoneyLnrCard);
    put(pci->DoCashCardTransaction, EDoCashCardTransaction, Op::opDoCashCardTransaction, kV261);
    put(pci->QueryTermInfo, EQueryTermInfo, Op::opQueryTermInfo, kV260);
    put(pci->QueryMaxDebit, EQueryMaxDebit, Op::opQueryMaxDebit, kV264);
    put(pci->QueryMaxDebitFuelLnr, EQueryMaxDebitFuelLnr, Op::opQueryMaxDebitFuelLnr, kV297);
    put(pci->OrderFinished, EOrderFinished, Op::opOrderFinished, kV270);
    put(pci->Credit, ECredit, Op::opCredit, kV265);
    if (SupportsOperation(Op::opRefundWithBonusCard))
        put(pci->BonusCardTransaction, EBonusCardTransaction, Op::opSaleWithBonusCard, kV276);
    put(pci->PresentNrAC, EPresentNrAC, Op::opPresentNrAC, kV292);
}

void UpdateTranParams(const NrCardInterface* pci, TTerm& term, NrCardTranResult* p, bool lnr)
{
    if (!p) return;
    const auto& r = term.Result;
    const std::int32_t level = Level(pci, p, p->header.level);
    p->data = r.CardDataBlock;
    p->dataLength = r.CardDataBlockSize;
    p->cardNumber = const_cast<char*>(HostText(term.HostTexts.CardNo, r.CardNo));
    if (level >= kV267) PutDiscount(p, r);
    if (level >= kV272) p->text2 = const_cast<char*>(HostText(term.HostTexts.HolderText, r.HolderText));
    if (level >= kV274) p->resultFlag1 = r.PaidByBonusesFully ? 1 : 0;
    if (level >= kV277) p->resultValue1 = r.BonusSchemeRef;
    if (level >= kV278) p->resultValue2 = r.AccountNumber;
    if (lnr && level >= kV289) {
        p->lnrValues[0] = r.BonusCredited;
        p->lnrValues[1] = r.BonusDebited;
    }
    if (lnr && level >= kV290) p->lnrFlag = r.BonusCreditedNow ? 1 : 0;
    if (level >= kV293) p->resultFlag2 = r.PaidByBonusesPartly ? 1 : 0;
    if (level >= kV298) p->resultValue3 = r.ClientCode;
}

}  // namespace terminals
