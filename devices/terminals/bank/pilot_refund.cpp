// The bank terminal's refund flow; see pilot_refund.h.
#include "devices/terminals/bank/pilot_refund.h"

#include <algorithm>
#include <cmath>

#include "core/base/money/psmath.h"
#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "data/events/event_values.h"
#include "devices/terminals/bank/pilot_debit.h"
#include "devices/terminals/bank/pilot_term.h"
#include "devices/terminals/base/term.h"
#include "devices/terminals/shared/card_transaction_context.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"

namespace terminals {

namespace {

// Returns money and bonuses for an earlier sale, guided by the refund data the debit handed to the
// host. The fuel, wares and cash-card entries turn the host's arguments into TRefundParams with
// sums in kopecks and call PerformRefund. That loads the data into the driver's refundData, splits
// the sum into a card part and a bonus part, and then runs its steps in order: card check, bank
// refund, business card, spent bonuses, accrued bonuses. A step that throws ends the refund, so
// those after it do not run. The results go back through the same TRefundParams to the entry,
// which copies them to the host.
constexpr int kFullLog = core::kLogLevelLog;
constexpr const char* kMaskedPrefix = "************";

std::int64_t Units(double money) { return core::utils::CurrToUnits(rtl::Currency::FromDouble(money)); }
double Money(std::int64_t units) { return core::utils::UnitsToCurr(units).ToDouble(); }

// Two cases: an order still kept under the sale's transaction id is simply dropped, otherwise the
// stored transaction is handed to the bridge as a postponed refund. Without a stored transaction,
// or for fuel whose product is no longer in the list, nothing is postponed.
void CancelBusinessCardRefund(TTermRecord& t, const TRefundParams& p, const std::string& rrn)
{
    const auto kept = t.orders.find(p.debitTranId);
    if (kept != t.orders.end()) {
        // The order's receipts never came: nothing was confirmed, nothing
        // to cancel.
        t.orders.erase(kept);
        return;
    }
    std::unique_ptr<TTransaction> paid = t.refundData.GetTransaction();
    if (!paid) return;
    TdnbCancelRecordArray records;
    if (p.wares) {
        for (const TPcxWare& w : p.wareList) {
            const double cost = data::CalcDozeCostF(0, 0, w.price.ToDouble(), -std::fabs(w.quantity));
            // The minus on the absolute value makes the quantity negative whatever sign the host
            // sent, in thousandths: 2.5 pieces become -2500.
            records.push_back({w.name, std::to_string(w.code),
                               static_cast<std::int32_t>(core::psmath::roundaInt64(-std::fabs(w.quantity) * 1000.0)),
                               static_cast<std::int32_t>(Units(cost))});
        }
    } else {
        const std::int32_t index = t.FindProduct(t.refundData.productCode);
        if (index < 0) return;
        const TProductRecord& product = t.products[static_cast<std::size_t>(index)];
        records.push_back({product.name, std::to_string(-product.code), p.quantity, p.amount});
    }
    // Kept under the refund's own transaction id, not the sale's: PilotRegisterFiscalReceipts
    // finds it by that id and runs it. Ownership of the transaction passes to the bridge.
    t.bridge->AddPostponedRefund(p.tranId, std::move(paid), rrn, records);
}

void PrintUnlessUnattended(TTermRecord& t, const TRefundParams& p, const std::string& text)
{
    // Only a refund without a card in unattended mode stays unprinted; one with the card prints in
    // that mode as well.
    if (text.empty() || (p.withoutCard && t.client->IsUnattendedMode())) return;
    t.client->PrintTermReceipt(text);
}

}  // namespace

// The params serve both ways: amount comes in as the sum asked for and leaves as the part returned
// in money, so code here that needs the requested sum must read it before the assignment near the
// end. The record pointer must be set.
void PerformRefund(TRefundParams& p)
{
    TTermRecord& t = *p.record;
    TCurrentPilotOperation current(t);
    TRefundData& rd = t.refundData;
    // The driver object is reused between operations, so what an earlier refund loaded is cleared
    // before this sale's data is read.
    rd.Reset();
    rd.Load(p.blob.data(), p.blob.size());
    ICardTransactionContext* context = CurrentCardTransactionContext(t.record);
    if (context) {
        if (IntfPtr<IPaymentList> input = context->GetInputPaymentList()) context->SetResultPaymentList(input->Copy());
    }
    // In this file only CashCardRefund passes the bank kind, so the bank library's refund below
    // runs for it and not for the fuel and wares entries.
    const bool bonusKind = p.kind == kDebitBonusFuel || p.kind == kDebitBonusWares;
    // Never more than the sale itself goes back.
    const std::int32_t amount = std::min(p.amount, rd.total);
    std::int32_t cardPart = amount;
    std::int32_t bonusPart = 0;
    const std::string operationId = NewOperationGuid();
    // Bits are added to this base, each at most once: 2 when the sale spent bonuses, 1 when a
    // business-card transaction was handled. Both together give the base plus 3.
    std::int32_t subType = 0x1000000;
    p.ownCard = rd.ownCard;
    p.bonusesReturned = p.bonusesRemoved = 0;
    if (rd.bonusPaid) {
        // The bonuses go back in the proportion they had in the sale. With a total of 100000,
        // 20000 of it in bonuses, and 50000 refunded, the bonus part is 10000 and the card part
        // 40000. The card part is found by subtraction, so rounding cannot make the two differ
        // from the amount. A total of zero would divide by zero, hence the guard.
        bonusPart = rd.total > 0 ? static_cast<std::int32_t>(core::psmath::roundaInt64(
                                       static_cast<double>(rd.bonusAmount) / rd.total * amount))
                                 : 0;
        cardPart = amount - bonusPart;
        subType += 2;
    }
    // Left out for the bank kind, whose card is read during CardAuthorize, and for a refund
    // without a card, where there is none to compare.
    if (!p.withoutCard && rd.bonusPaid && bonusKind) {
        bool isBank = false;
        std::string tail, hash;
        ReadBankCard(t, isBank, tail, hash);
        if (tail.empty() && hash.empty()) throw ETermError(-6, "Не удалось проверить карту для возврата");
        if (!hash.empty()) {
            // The bonuses were spent from this card: its hash is the one kept
            // with the bonus payment.
            if (hash != rd.bonusTran.cardHash) throw ETermError(-26, "Предъявлена не та карта");
        } else if (kMaskedPrefix + tail != p.cardText) {
            // Without a hash the only evidence is the tail, so it is masked the way the host's
            // card text is: tail "1234" must meet exactly "************1234".
            throw ETermError(-26, "Предъявлена не та карта");
        }
    }
    if (!bonusKind) {
        if (t.emulator && t.config->ETH)
            for (int i = 0; i < 600; ++i) PilotSleep(1000);
        if (!t.wrapper) throw ETermError(-16, "Библиотека pilot_nt.dll не загружена");
        NrPilotAuthRecord12 r;
        // The bank is asked for the card part alone; the bonus part goes back through the loyalty
        // call further down.
        InitPilotAuthRecord12(r, 3, static_cast<std::uint32_t>(cardPart));
        r.Department = t.config->Department;
        // The reference is cut to 12 characters; a shorter or empty one passes through substr
        // unchanged.
        SetPilotField(r.RRN, sizeof r.RRN, rd.rrn.substr(0, 12));
        // Without a card the RRN is the only link to the payment, so the refund stops before the
        // library is called.
        if (p.withoutCard && rd.rrn.empty()) throw ETermError(-27, "Нет РРН для возврата без карты");
        std::int32_t result = 0;
        std::string receipt;
        if (!p.withoutCard) t.client->ShowMessage("Возврат на банковскую карту", 0, 30, 0);
        try {
            // No track lets the library ask for the card; "QSELECT" makes it find the payment by
            // the RRN in the record.
            result = t.wrapper->CardAuthorize(p.withoutCard ? std::optional<std::string>("QSELECT") : std::nullopt, r);
            // The text is copied out before the block is released. Both paths release it, hide the
            // message and clear the GUI text, so a refusal or an exception leaves neither memory
            // nor a window behind.
            receipt = GetPilotCheckText(r.base);
        } catch (...) {
            FreePilotCheck(r.base);
            if (!p.withoutCard) t.client->HideMessage();
            ClearGuiText();
            throw;
        }
        FreePilotCheck(r.base);
        if (!p.withoutCard) t.client->HideMessage();
        ClearGuiText();
        // A refusal throws before any bonus call, so the customer's bonuses stay as they were when
        // the bank returned no money.
        if (result != 0)
            throw ETermError(-6, rtl::Format("Ошибка %s\r\n%s", {PilotField(r.base.RCode, sizeof r.base.RCode),
                                                                 PilotField(r.base.AMessage, sizeof r.base.AMessage)}));
        // The number from the bank's answer to this refund, not the sale's, goes with the
        // postponed business-card refund.
        const std::string rrn = PilotField(r.RRN, sizeof r.RRN);
        if (rd.HasTransaction() && t.bridge) {
            CancelBusinessCardRefund(t, p, rrn);
            subType += 1;
        }
        if (!receipt.empty() && !(p.withoutCard && t.client->IsUnattendedMode())) {
            t.Log(kFullLog, "Check:\r\n" + receipt);
            t.PrintBankSlip(receipt);
        }
    }
    // Describes the returned goods, used for taking back accrued bonuses: the product code comes
    // from the sale's data, quantity, price and wares from the host's call.
    TPcxSale sale;
    sale.wares = p.wares;
    sale.productCode = rd.productCode;
    sale.quantity = p.quantity;
    sale.price = p.price;
    sale.wareList = p.wareList;
    if (rd.bonusPaid) {
        TRefundPayedBonusesToSBCardParams b;
        b.Record = &t;
        b.TranId = p.tranId;
        b.OperationId = operationId;
        b.Amount = amount;
        b.BonusPart = bonusPart;
        // The card part goes into exactly one of the two fields, chosen by the debit kind; the
        // other stays 0.
        b.CardPart1 = bonusKind ? 0 : cardPart;
        b.CardPart2 = bonusKind ? cardPart : 0;
        RefundPayedBonusesToSBCard(b);
        PrintUnlessUnattended(t, p, b.Out.ReceiptText);
        p.bonusesReturned = b.Out.Points;
    }
    if (rd.bonusAccrued) {
        TRemoveAddedBonusesFromSBCardParams a;
        a.Record = &t;
        a.TranId = p.tranId;
        a.OperationId = operationId;
        a.Amount = amount;
        a.AmountN = bonusPart;
        a.AmountC = bonusKind ? cardPart : 0;
        a.AmountI = bonusKind ? 0 : cardPart;
        // For wares this is what remains of the sale: a total of 100000 with 30000 refunded leaves
        // 70000. Fuel passes 0.
        a.AmountO = p.wares ? rd.total - amount : 0;
        a.Sale = sale;
        RemoveAddedBonusesFromSBCard(a);
        if (!a.Out.ReceiptText.empty()) t.client->PrintTermReceipt(a.Out.ReceiptText);
        p.bonusesRemoved = a.Out.Points;
    }
    if (rd.bonusAmount > 0 && bonusPart > 0) {
        p.discountType = data::kDiscountSumAmount;
        // After a partial return the discount is the bonuses still spent on the sale: 20000 spent
        // and 10000 returned give 100.00. When all of them go back it is the full 200.00.
        p.discountValue = bonusPart < rd.bonusAmount ? Money(rd.bonusAmount - bonusPart) : Money(rd.bonusAmount);
    }
    p.amount = cardPart;
    p.bonusPart = bonusPart;
    if (rd.bonusPaid) p.bonusCardText = kMaskedPrefix + rd.bonusTran.cardTail;
    if (rd.bankPaid) p.bankCardText = p.cardText;
    // Bonuses that were accrued but not spent went to the card that paid, so that card is reported
    // as the bonus card.
    if (!rd.bonusPaid && rd.bankPaid && rd.bonusAccrued) p.bonusCardText = p.bankCardText;
    p.paymentSubType = subType;
    if (context) context->SetPaymentSubType(subType);
}

namespace {

std::string BlobOf(const NrCardTranResult* result)
{
    // The data is binary and may contain zero bytes, so it is copied by its length and not as a C
    // string.
    if (!result || !result->data || result->dataLength <= 0) return {};
    return std::string(static_cast<const char*>(result->data), static_cast<std::size_t>(result->dataLength));
}

std::string CardOf(const NrCardTranResult* result)
{
    return result && result->cardNumber ? rtl::codec::ToUtf8(result->cardNumber) : std::string();
}

void FillRefundResult(TTermRecord& t, const TRefundParams& p, NrCardTranResult* result)
{
    // Hosts whose record level is below 287 get none of these fields written. Without a bonus card
    // the point counts are left alone too.
    if (!result || p.bonusCardText.empty() || !t.record || t.record->header.level < 287) return;
    t.bonusCardNumber = p.bonusCardText;
    // The host receives a bare pointer, so the string is kept in the driver to outlive this call.
    // The pointer is taken after the assignment, which may move the buffer, and holds until the
    // next refund that reports a bonus card.
    t.hostBonusCardNumber = rtl::codec::FromUtf8(p.bonusCardText);
    result->text2 = t.hostBonusCardNumber.data();
    result->lnrValues[0] = p.bonusesReturned;
    result->lnrValues[1] = p.bonusesRemoved;
}

std::int32_t RefundFuel(NrCardInterface* pci, std::int32_t tranId, std::int32_t debitTranId, std::int32_t quantity,
                        NrCardTranResult* result, double* price, bool withoutCard)
{
    return RunPilotEntry(pci, [&](TTermRecord& t) {
        t.Log(kFullLog, withoutCard ? "<<< REFUND_FUEL_LNR_WITHOUT_CARD..." : "<<< REFUND_FUEL_LNR...");
        t.Log(kFullLog, rtl::Format("  tranID = %d", {tranId}));
        t.Log(kFullLog, rtl::Format("  debitID = %d", {debitTranId}));
        t.Log(kFullLog, rtl::Format("  qty = %d", {quantity}));
        TRefundParams p;
        p.record = &t;
        p.tranId = tranId;
        p.debitTranId = debitTranId;
        p.kind = kDebitBonusFuel;
        // The price is only read, not written back; a null pointer counts as 0.
        p.price = price ? *price : 0;
        p.quantity = quantity;
        p.amount = static_cast<std::int32_t>(
            core::utils::CurrToUnits(data::mlDozeCost(quantity, 0, 0, rtl::Currency::FromDouble(p.price))));
        p.cardText = CardOf(result);
        p.blob = BlobOf(result);
        p.withoutCard = withoutCard;
        PerformRefund(p);
        FillRefundResult(t, p, result);
        t.Log(kFullLog, ">>> REFUND_FUEL_LNR OK:");
        return 0;
    });
}

}  // namespace

std::int32_t PilotRefundFuelLnr(NrCardInterface* pci, std::int32_t tranId, std::int32_t debitTranId,
                                std::int32_t quantity, NrCardTranResult* result, double* price)
{
    return RefundFuel(pci, tranId, debitTranId, quantity, result, price, false);
}

// Differs from the entry above only in the last argument, which skips the card check and keeps the
// spent-bonus slip unprinted in unattended mode.
std::int32_t PilotRefundFuelLnrWithoutCard(NrCardInterface* pci, std::int32_t tranId, std::int32_t debitTranId,
                                           std::int32_t quantity, NrCardTranResult* result, double* price)
{
    return RefundFuel(pci, tranId, debitTranId, quantity, result, price, true);
}

std::int32_t PilotRefundMoneyLnrCard(NrCardInterface* pci, std::int32_t tranId, std::int32_t debitTranId,
                                     NrCardTranResult* result, double* sum, std::int32_t wareCount, NrWareRec** wares)
{
    return RunPilotEntry(pci, [&](TTermRecord& t) {
        t.Log(kFullLog, "<<< REFUND_MONEY_LNR...");
        TRefundParams p;
        p.record = &t;
        p.tranId = tranId;
        p.debitTranId = debitTranId;
        p.kind = kDebitBonusWares;
        p.wares = true;
        p.amount = static_cast<std::int32_t>(Units(sum ? *sum : 0));
        // The host passes a pointer to its list pointer; when it is null the ware list stays empty
        // and only the sum is used.
        if (wares) p.wareList = PcxWaresOf(wareCount, *wares);
        p.cardText = CardOf(result);
        p.blob = BlobOf(result);
        PerformRefund(p);
        // The host's sum is rewritten only when bonuses were returned, since PerformRefund sets a
        // discount in no other case.
        if (sum && p.discountValue > 0) *sum = data::DiscountedPrice(static_cast<std::uint8_t>(p.discountType), 1,
                                                                     p.discountValue, *sum);
        FillRefundResult(t, p, result);
        t.Log(kFullLog, ">>> REFUND_MONEY_LNR OK:");
        return 0;
    });
}

// Takes the driver directly and has no RunPilotEntry around it, so errors from PerformRefund pass
// to its caller.
void CashCardRefund(TTermRecord& t, NrCashCardRequest& r)
{
    TRefundParams p;
    p.record = &t;
    p.tranId = r.tranId;
    p.debitTranId = r.origTranId;
    p.kind = kDebitBank;
    p.amount = static_cast<std::int32_t>(Units(r.sum));
    // A sum that converts to zero is replaced by volume times price: 10000 ml at 50.00 a litre
    // give 500.00, that is 50000 kopecks.
    if (p.amount == 0) p.amount = static_cast<std::int32_t>(Units(r.quantity / 1000.0 * r.price));
    p.productCode = r.productCode;
    // A product code of 0 marks a sale of wares; only then is the ware list read.
    p.wares = r.productCode == 0;
    p.price = r.price;
    p.quantity = r.quantity;
    if (p.wares) p.wareList = PcxWaresOf(r.wareCount, r.wares);
    p.cardText = CardOf(r.result);
    p.blob = BlobOf(r.result);
    p.withoutCard = (r.flags & NR_CASH_CARD_WITHOUT_CARD) != 0;
    PerformRefund(p);
    // The host gets back the money part alone, because PerformRefund has replaced the amount with
    // the card part.
    r.sum = Money(p.amount);
    FillRefundResult(t, p, r.result);
}

}  // namespace terminals
