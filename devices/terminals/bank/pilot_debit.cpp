// The bank terminal's debit flow; see pilot_debit.h.
#include "devices/terminals/bank/pilot_debit.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/events/event_values.h"
#include "devices/terminals/bank/dnb_messages.h"
#include "devices/terminals/bank/pilot_refund.h"
#include "devices/terminals/bank/pilot_term.h"
#include "devices/terminals/base/term.h"
#include "devices/terminals/shared/card_terminal.h"
#include "devices/terminals/shared/card_transaction_context.h"
#include "devices/terminals/shared/receipt_objects.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"

namespace terminals {

namespace {

constexpr int kFullLog = core::kLogLevelLog;
constexpr const char* kMaskedPrefix = "************";
constexpr std::int32_t kSubTypeBase = 0x1000000;

std::int64_t Units(double money) { return core::utils::CurrToUnits(rtl::Currency::FromDouble(money)); }
double Money(std::int64_t units) { return core::utils::UnitsToCurr(units).ToDouble(); }
std::string CurrText(std::int64_t units) { return core::utils::CurrStr(core::utils::UnitsToCurr(units), false); }

std::string MaskCard(const std::string& card)
{
    return card.size() > 4 ? kMaskedPrefix + card.substr(card.size() - 4) : card;
}

// One debit in progress: the params and what the steps leave for the later
// ones.
struct TDebit {
    TDebit(TDebitParams& params, TTermRecord& driver) : p(params), t(driver) {}
    TDebitParams& p;
    TTermRecord& t;
    std::string operationId;
    std::int64_t base = 0;  // the sale's sum before the driver's discounts
    std::int64_t sum = 0;   // what remains to pay
    // Discounts the driver added to the fuel item (product, business card).
    std::vector<data::TDiscount> added;
    std::string bonusTail, bonusHash;
    TPcxTranOutput bonusTran;
    std::int32_t bonusAmount = 0;  // kopecks actually paid with bonuses
    std::string bankHash, rrn;
    std::int64_t bankAmount = 0;
    TPcxTranOutput accrualTran;
    std::string accrualTail, accrualHash;
    std::unique_ptr<TTransaction> business;

    TPcxSale Sale() const
    {
        TPcxSale s;
        s.wares = p.wares;
        s.productCode = p.productCode;
        s.quantity = p.paidQuantity;
        s.price = p.price;
        s.wareList = p.wareList;
        return s;
    }
};

void PrintSlip(TTermRecord& t, const std::string& text)
{
    if (!text.empty()) t.client->PrintTermReceipt(text);
}

void CancelBonusPayment(TDebit& d)
{
    TCancelSBCardBonusTransactionParams c;
    c.TranId = d.p.tranId;
    c.OperationId = d.operationId;
    c.AmountText = std::to_string(d.bonusAmount);
    c.TranID = d.bonusTran.TranID;
    c.Terminal = d.bonusTran.Terminal;
    c.Location = d.bonusTran.Location;
    c.PartnerID = d.bonusTran.PartnerID;
    c.CardTail = d.bonusTail;
    c.CardHash = d.bonusHash;
    c.DateTime = d.bonusTran.DateTime;
    CancelSBCardBonusTransaction(d.t, c);
    PrintSlip(d.t, c.ReceiptText);
}

// Cancels the bonus payment on the way out of a failed debit: the debit's
// own failure is what the host must hear, a failed cancel is logged.
void CancelBonusPaymentQuietly(TDebit& d)
{
    try {
        CancelBonusPayment(d);
    } catch (const std::exception& e) {
        d.t.Log(kFullLog, std::string("Ошибка отмены оплаты бонусами: ") + e.what());
    }
}

// The operator's answer checked against the bounds: -1 accepted, else 0
// with the reason in message.
std::int32_t ValidateBonusAmount(const std::string& text, std::int64_t minimum, std::int64_t maximum,
                                 std::string& message, std::int64_t& amount)
{
    std::string s = text;
    const std::string sep = rtl::DefaultFormatSettings().decimalSeparator;
    for (std::size_t at = s.find('.'); at != std::string::npos; at = s.find('.', at + sep.size()))
        s.replace(at, 1, sep);
    double value = 0;
    if (!rtl::TryStrToFloat(s, value)) {
        message = "Введенный вами текст не является числом";
        return 0;
    }
    amount = Units(value);
    if (amount < minimum) {
        message = "Сумма меньше минимальной";
        return 0;
    }
    if (amount > maximum) {
        message = "Сумма больше максимальной";
        return 0;
    }
    return -1;
}

struct TBonusBounds {
    std::int64_t minimum, maximum;
};

extern "C" std::int32_t CheckBonusText(const char* text, void* data, char* error, std::int32_t errorCapacity)
{
    const auto* bounds = static_cast<const TBonusBounds*>(data);
    std::string message;
    std::int64_t amount = 0;
    const std::int32_t verdict =
        ValidateBonusAmount(rtl::codec::ToUtf8(text ? text : ""), bounds->minimum, bounds->maximum, message, amount);
    if (error && errorCapacity > 0) {
        const std::string bytes = rtl::codec::FromUtf8(message).substr(0, static_cast<std::size_t>(errorCapacity - 1));
        std::memcpy(error, bytes.c_str(), bytes.size() + 1);
    }
    return verdict;
}

bool AskBonusAmount(TTermRecord& t, std::int64_t minimum, std::int64_t maximum, std::int64_t& amount)
{
    const std::string caption = "Списание бонусов СПАСИБО";
    const std::string prompt = "Минимальная сумма: " + CurrText(minimum) + "\r\n" + "Макcимальная сумма: " +
                               CurrText(maximum) + "\r\n\r\n" + "Cумма скидки бонусами СПАСИБО:";
    std::string text;
    if (t.client->Version() > 21) {
        double value = Money(minimum);
        const std::string sep = rtl::DefaultFormatSettings().decimalSeparator;
        const std::int32_t args[6] = {static_cast<std::int32_t>(maximum), static_cast<std::int32_t>(minimum),
                                      static_cast<std::int32_t>(minimum), sep.empty() ? ',' : sep[0], 0, 0};
        if (t.client->InputNumber(caption, prompt, 0, value, args) != 0) return false;
        text = rtl::FloatToStr(value);
    } else {
        TBonusBounds bounds{minimum, maximum};
        if (t.client->InputText(caption, prompt, 0, 10, 0, CurrText(minimum), text, &CheckBonusText, &bounds) != 0)
            return false;
    }
    // The host's answer is checked here too: nothing outside the bounds is
    // ever charged to the card's bonuses.
    std::string message;
    if (ValidateBonusAmount(text, minimum, maximum, message, amount) != -1) throw ETermError(-6, message);
    return true;
}

void PayWithBonuses(TDebit& d)
{
    TTermRecord& t = d.t;
    TReadSBCardBonusesInfoParams info;
    info.Record = &t;
    info.TranId = d.p.tranId;
    info.OperationId = d.operationId;
    info.Sale = d.Sale();
    info.CardTail = d.bonusTail;
    info.CardHash = d.bonusHash;
    ReadSBCardBonusesInfo(info);
    if (info.Restricted) {
        t.Log(kFullLog, "Карта ограничена. Оплата бонусами запрещена");
        return;
    }
    const std::int64_t minimum = Units(t.config->MinBonusPaymentSumm);
    if (info.MaxPoints < minimum) throw ETermError(-6, "Сумма скидки меньше минимальной");
    const std::int64_t maximum = std::min<std::int64_t>(info.MaxPoints, d.sum - 100);
    std::int64_t amount = 0;
    if (!AskBonusAmount(t, minimum, maximum, amount)) throw ETermError(-6, "Операция отменена");
    if (amount <= 0) return;
    TPayBySBCardBonusesParams pay;
    pay.Record = &t;
    pay.CardTail = d.bonusTail;
    pay.CardHash = d.bonusHash;
    pay.TranId = d.p.tranId;
    pay.OperationId = d.operationId;
    pay.DebitAmount = d.p.amount;
    pay.Sale = d.Sale();
    pay.BonusAmount = static_cast<std::int32_t>(amount);
    PayBySBCardBonuses(pay);
    d.bonusTran = pay.Out;
    d.bonusAmount = pay.BonusAmount;
    if (!pay.Out.ReceiptText.empty() && t.client->PrintTermReceiptWait(pay.Out.ReceiptText) == -45) {
        CancelBonusPaymentQuietly(d);
        throw ETermError(-45, "Ошибка печати чека по операции");
    }
    d.sum -= amount;
    d.p.replyCardText = kMaskedPrefix + d.bonusTail;
    d.p.bonusesPaid = pay.Out.Points;
    d.p.bonusPaid = true;
}

void DebitBusinessCardFuel(TDebit& d, const std::string& hash, const std::string& tail)
{
    TTermRecord& t = d.t;
    const std::int32_t index = t.FindProduct(d.p.productCode);
    if (index < 0) return;
    const TProductRecord& product = t.products[static_cast<std::size_t>(index)];
    const bool noOthers = t.config->Dnb.DisableOtherDiscounts;
    std::int64_t price = Units(d.p.price);
    std::int64_t quantity = d.p.paidQuantity;
    std::int64_t amount = d.sum;
    std::unique_ptr<TTransaction> tran;
    if (!t.bridge->PrepareFuelPayment(d.p.tranId, d.p.byMoney, tran, price, quantity, amount, product.vat,
                                      product.subUnitName, product.unitName, product.name, product.code, hash,
                                      kMaskedPrefix + tail))
        return;
    if (noOthers && d.sum != d.base) throw ETermError(-6, "Другие скидки запрещены в настройках");
    if (amount != d.sum) {
        d.added.push_back({data::kDiscountSumAmount, Money(d.sum - amount)});
        d.sum = amount;
    }
    d.business = std::move(tran);
}

void DebitBusinessCardWares(TDebit& d, const std::string& hash, const std::string& tail)
{
    TTermRecord& t = d.t;
    std::vector<TDnbOrderItem> items;
    for (const TPcxWare& w : d.p.wareList) items.push_back({w.code, w.name, w.price, w.quantity, 0, 0});
    std::int64_t total = d.sum;
    std::unique_ptr<TTransaction> tran;
    if (!t.bridge->PrepareWaresPayment(d.p.tranId, kMaskedPrefix + tail, tran, total, items, hash)) return;
    if (t.config->Dnb.DisableOtherDiscounts && d.sum != d.base) throw ETermError(-6, "Другие скидки запрещены");
    // The bridge's sums of the wares; a lower total is the business card's
    // discount (never more than the sale is charged).
    tran->SumPrices();
    if (tran->TotalAmount > 0 && tran->TotalAmount < d.sum) d.sum = tran->TotalAmount;
    d.business = std::move(tran);
}

void PayByBankCard(TDebit& d)
{
    TTermRecord& t = d.t;
    if (d.p.bonusPaid && d.p.kind == kDebitBankWithBonus) core::ShowInfo("Вставте карту для оплаты", "Оплата по карте");
    if (!t.wrapper) throw ETermError(-16, "Библиотека pilot_nt.dll не загружена");
    NrPilotAuthRecord12 r;
    InitPilotAuthRecord12(r, 1, static_cast<std::uint32_t>(d.sum));
    r.Department = t.config->Department;
    t.client->ShowMessage("Оплата по банковской карте", 0, 30, 0);
    std::string receipt;
    std::int32_t result = 0;
    try {
        result = t.wrapper->CardAuthorize(std::nullopt, r);
        if (result == 4353) {
            const std::string hash = PilotField(r.Hash, sizeof r.Hash);
            const std::string card = PilotField(r.CardID, sizeof r.CardID);
            const std::string tail = card.size() > 4 ? card.substr(card.size() - 4) : card;
            if (t.config->Dnb.Supported && t.bridge) {
                if (d.p.productCode < 1)
                    DebitBusinessCardWares(d, hash, tail);
                else
                    DebitBusinessCardFuel(d, hash, tail);
                d.p.businessCard = d.business != nullptr;
            }
            // The second authorisation charges what is left after the
            // business-card step, for wares as for fuel.
            FreePilotCheck(r.base);
            InitPilotAuthRecord12(r, 1, static_cast<std::uint32_t>(d.sum));
            r.Department = t.config->Department;
            result = t.wrapper->CardAuthorize("H" + hash, r);
        }
        receipt = GetPilotCheckText(r.base);
    } catch (...) {
        FreePilotCheck(r.base);
        t.client->HideMessage();
        ClearGuiText();
        if (d.p.bonusPaid) CancelBonusPaymentQuietly(d);
        throw;
    }
    FreePilotCheck(r.base);
    t.client->HideMessage();
    ClearGuiText();
    if (result != 0) {
        if (d.p.bonusPaid) CancelBonusPaymentQuietly(d);
        const std::string rcode = PilotField(r.base.RCode, sizeof r.base.RCode);
        const std::string message = PilotField(r.base.AMessage, sizeof r.base.AMessage);
        if (rcode.empty() && message.empty()) throw ETermError(-6, "Ошибка " + PilotErrorText(result));
        throw ETermError(-6, rtl::Format("Ошибка %s: %s (%s)", {rcode, message, PilotErrorText(result)}));
    }
    if (!receipt.empty()) {
        try {
            t.Log(kFullLog, "Check:\r\n" + receipt);
        } catch (...) {
        }
        t.PrintBankSlip(receipt);
    }
    d.p.bankCardText = MaskCard(PilotField(r.CardID, sizeof r.CardID));
    d.rrn = PilotField(r.RRN, sizeof r.RRN);
    d.bankHash = PilotField(r.Hash, sizeof r.Hash);
    if (!d.bankHash.empty() && d.bankHash[0] == 'H') d.bankHash.erase(0, 1);
    d.p.ownCard = r.SberOwn == 1;
    d.bankAmount = d.sum;
    d.p.bankPaid = true;
}

void AccrueBonuses(TDebit& d)
{
    TTermRecord& t = d.t;
    TAddBonusesToSBCardParams a;
    a.Record = &t;
    a.CardTail = d.p.bonusPaid ? d.bonusTail : d.p.bankCardText.substr(d.p.bankCardText.size() >= 4
                                                                        ? d.p.bankCardText.size() - 4 : 0);
    a.CardHash = d.p.bonusPaid ? d.bonusHash : d.bankHash;
    a.TranId = d.p.tranId;
    a.OperationId = d.operationId;
    a.Amount = d.p.amount;
    a.SumToPay = static_cast<std::int32_t>(d.sum);
    a.Sale = d.Sale();
    a.AmountI = d.p.bankPaid ? static_cast<std::int32_t>(d.bankAmount) : 0;
    a.AmountC = d.p.bankPaid ? 0 : static_cast<std::int32_t>(d.sum);
    a.AmountN = 0;
    a.AmountO = d.p.amount - a.SumToPay;
    try {
        AddBonusesToSBCard(a);
        PrintSlip(t, a.Out.ReceiptText);
        d.accrualTran = a.Out;
        d.accrualTail = a.CardTail;
        d.accrualHash = a.CardHash;
        d.p.bonusesAccruedAmount = a.Out.Points;
        d.p.bonusesAccrued = true;
        if (!d.p.bonusPaid) d.p.replyCardText = d.p.bankCardText;
    } catch (const std::exception& e) {
        core::ShowWarning(std::string("При попытке начисления бонусов произошла ошибка:\r\n") + e.what(),
                          "Предупреждение");
        t.Log(kFullLog, e.what());
    }
}

void ComputeReportedDiscount(TDebit& d)
{
    if (d.p.wares) {
        d.p.discountType = data::kDiscountSumAmount;
        d.p.discountValue = Money(d.p.amount - d.sum);
        return;
    }
    if (d.added.size() == 1) {
        d.p.discountType = d.added[0].type;
        d.p.discountValue = d.added[0].value;
    } else if (d.added.size() > 1) {
        d.p.discountType = data::kDiscountSumAmount;
        d.p.discountValue = Money(d.base - d.sum - (d.p.bonusPaid ? d.bonusAmount : 0));
    } else {
        const data::TDiscount none = data::ClearDiscount();
        d.p.discountType = none.type;
        d.p.discountValue = none.value;
    }
}

TPCXTranParams TranParams(const std::string& tail, const std::string& hash, const TPcxTranOutput& o)
{
    return {tail, hash, o.TranID, o.Terminal, o.Location, o.PartnerID, o.DateTime};
}

void StoreRefundData(TDebit& d)
{
    TRefundData& r = d.t.refundData;
    r.Reset();
    r.kind = d.p.kind;
    r.productCode = d.p.productCode;
    r.paidQuantity = d.p.paidQuantity;
    // The sale's sum that bonuses and card paid together: a refund splits
    // by the bonuses' share of it.
    r.total = static_cast<std::int32_t>(d.sum + d.bonusAmount);
    if (d.p.bonusPaid) {
        r.bonusPaid = true;
        // The bonuses actually paid, so that a refund splits between the
        // bonuses and the card.
        r.bonusAmount = d.bonusAmount;
        r.bonusTran = TranParams(d.bonusTail, d.bonusHash, d.bonusTran);
    }
    if (d.p.bankPaid) {
        r.bankPaid = true;
        r.reserved1 = false;
        r.ownCard = d.p.ownCard;
        r.bankCardHash = d.bankHash;
    }
    if (d.p.bonusesAccrued) {
        r.bonusAccrued = true;
        r.accrualTran = TranParams(d.accrualTail, d.accrualHash, d.accrualTran);
    }
    if (d.p.productDiscount) {
        r.productDiscount = true;
        r.discountType = d.p.discountType;
        r.discountValue = d.p.discountValue;
    }
    r.rrn = d.rrn;
    r.SetTransaction(d.business.get());
    d.p.refundBlob = r.Save();
}

// The driver's answer in the host's result record: card number, refund
// blob, bonus card number and the bonus amounts.
void FillResult(TTermRecord& t, const TDebitParams& p, NrCardTranResult* result, const std::string& cardNumber,
                bool withBonuses)
{
    if (!result) return;
    t.hostCardNumber = rtl::codec::FromUtf8(cardNumber);
    result->cardNumber = t.hostCardNumber.data();
    t.hostRefundBlob = p.refundBlob;
    result->data = t.hostRefundBlob.data();
    result->dataLength = static_cast<std::int32_t>(t.hostRefundBlob.size());
    // Hosts before interface 287 know no bonus card fields.
    if (withBonuses && t.record && t.record->header.level >= 287) {
        t.bonusCardNumber = p.replyCardText;
        t.hostBonusCardNumber = rtl::codec::FromUtf8(p.replyCardText);
        result->text2 = t.hostBonusCardNumber.data();
        result->lnrValues[0] = p.bonusesPaid;
        result->lnrValues[1] = p.bonusesAccruedAmount;
    }
}

std::vector<TDnbReceipt> ReceiptsOf(void* receipts)
{
    std::vector<TDnbReceipt> out;
    auto* list = static_cast<IReceiptList*>(receipts);
    if (!list) return out;
    for (std::int32_t i = 0; i < list->Count(); ++i) {
        rtl::IntfPtr<IReceiptData> r = list->Get(i);
        if (!r) continue;
        TDnbReceipt d;
        d.fiscalSign = r->Value1();
        d.fiscalDriveNumber = r->Value2();
        d.taxMode = r->Value3();
        d.fiscalDocNumber = r->Number();
        d.dateTime = r->Time();
        if (rtl::IntfPtr<IReceiptPositionList> positions = r->Positions()) {
            rtl::IntfPtr<IReceiptPosition> position;
            while (positions->Next(position) == 0 && position)
                if (position->IsWareCode() == -1) d.wareCodes.push_back(position->Code());
        }
        out.push_back(std::move(d));
    }
    return out;
}

}  // namespace

TPcxWareList PcxWaresOf(std::int32_t count, const NrWareRec* wares)
{
    TPcxWareList list;
    for (std::int32_t i = 0; wares && i < count; ++i) {
        const NrWareRec& w = wares[i];
        list.push_back({w.code, w.name ? rtl::codec::ToUtf8(w.name) : std::string(), rtl::Currency::FromRaw(w.price),
                        w.amount});
    }
    return list;
}

std::int32_t PilotDebitFuelLnrByQty(NrCardInterface* pci, std::int32_t tranId, std::int32_t productCode,
                                    std::int32_t pumpNumber, std::int32_t quantity, NrCardTranResult* result,
                                    double* price, double* sum, std::int32_t)
{
    return RunPilotEntry(pci, [&](TTermRecord& t) {
        t.Log(kFullLog, "<<< DEBIT_FUEL_LNR_BY_QTY...");
        t.Log(kFullLog, rtl::Format("  tranID = %d", {tranId}));
        t.Log(kFullLog, rtl::Format("  prodCode = %d", {productCode}));
        t.Log(kFullLog, rtl::Format("  pumpNo = %d", {pumpNumber}));
        t.Log(kFullLog, rtl::Format("  qty = %d", {quantity}));
        t.Log(kFullLog, rtl::Format("  price = %f", {price ? *price : 0.0}));
        TDebitParams p;
        p.record = &t;
        p.tranId = tranId;
        p.kind = kDebitBonusFuel;
        p.productCode = productCode;
        p.price = price ? *price : 0;
        p.quantity = quantity;
        p.amount = static_cast<std::int32_t>(
            core::utils::CurrToUnits(data::mlDozeCost(quantity, 0, 0, rtl::Currency::FromDouble(p.price))));
        PerformDebit(p);
        if (sum) *sum = rtl::Currency::FromRaw(p.total).ToDouble();
        FillResult(t, p, result, p.replyCardText, p.ownCard);
        t.Log(kFullLog, ">>> DEBIT_FUEL_LNR_BY_QTY OK:");
        t.Log(kFullLog, rtl::Format("  dt = %d", {static_cast<int>(p.discountType)}));
        t.Log(kFullLog, rtl::Format("  dv = %f", {p.discountValue}));
        t.Log(kFullLog, rtl::Format("  price = %f", {p.price}));
        t.Log(kFullLog, rtl::Format("  sum = %f", {sum ? *sum : 0.0}));
        return 0;
    });
}

std::int32_t PilotDebitMoneyLnrCard(NrCardInterface* pci, std::int32_t tranId, NrCardTranResult* result, double* sum,
                                    std::int32_t wareCount, NrWareRec** wares)
{
    return RunPilotEntry(pci, [&](TTermRecord& t) {
        t.Log(kFullLog, "<<< DEBIT_MONEY_LNR...");
        t.Log(kFullLog, rtl::Format("  tranID: %d", {tranId}));
        t.Log(kFullLog, rtl::Format("  sum: %f", {sum ? *sum : 0.0}));
        TDebitParams p;
        p.record = &t;
        p.tranId = tranId;
        p.kind = kDebitBonusWares;
        p.wares = true;
        p.amount = static_cast<std::int32_t>(Units(sum ? *sum : 0));
        if (t.record->header.level >= 281 && wares) p.wareList = PcxWaresOf(wareCount, *wares);
        PerformDebit(p);
        if (sum) {
            *sum = rtl::Currency::FromRaw(p.total).ToDouble();
        }
        FillResult(t, p, result, p.replyCardText, p.ownCard);
        t.Log(kFullLog, ">>> DEBIT_MONEY_LNR OK:");
        t.Log(kFullLog, rtl::Format("  sum: %f", {sum ? *sum : 0.0}));
        t.Log(kFullLog, rtl::Format("  dt:  %d", {static_cast<int>(p.discountType)}));
        t.Log(kFullLog, rtl::Format("  dv:  %f", {p.discountValue}));
        return 0;
    });
}

std::int32_t PilotDoCashCardTransaction(NrCardInterface* pci, NrCashCardRequest* request)
{
    if (!request) return -21;
    if (request->flags & NR_CASH_CARD_CHECK_ONLY) {
        const std::int32_t op = request->operation;
        return op == 3 || op == 4 || op == 5 ? 0 : -15;
    }
    return RunPilotEntry(pci, [&](TTermRecord& t) {
        NrCashCardRequest& r = *request;
        t.Log(kFullLog, "<<< DO_CASH_CARD_TRANSACTION...");
        t.Log(kFullLog, rtl::Format("  tranType:   %d (%s)", {r.operation, CrOperationName(r.operation)}));
        t.Log(kFullLog, rtl::Format("  prevTran:   %d", {r.origTranId}));
        t.Log(kFullLog, rtl::Format("  currTran:   %d", {r.tranId}));
        t.Log(kFullLog, rtl::Format("  flags:      %.8x", {r.flags}));
        t.Log(kFullLog, rtl::Format("  pumpNo:     %d", {r.fuelingPointId}));
        t.Log(kFullLog, rtl::Format("  prodCode:   %d", {r.productCode}));
        t.Log(kFullLog, rtl::Format("  price:      %f", {r.price}));
        t.Log(kFullLog, rtl::Format("  qty:        %d", {r.quantity}));
        t.Log(kFullLog, rtl::Format("  sum:        %f", {r.sum}));
        t.Log(kFullLog, std::string("  withoutCard: ") + ((r.flags & NR_CASH_CARD_WITHOUT_CARD) ? "true" : "false"));
        std::uint8_t discountType = 0;
        double discountValue = 0;
        if (r.operation != 3) {
            CashCardRefund(t, r);
        } else {
            TDebitParams p;
            p.record = &t;
            p.tranId = r.tranId;
            p.kind = r.cashCardFlag ? kDebitBankWithBonus : kDebitBank;
            p.byMoney = (r.flags & 0x4) != 0;
            p.amount = static_cast<std::int32_t>(Units(r.sum));
            if (p.amount == 0) {
                if (r.productCode == 0) throw rtl::Exception("no sum provided for shop payment");
                p.amount = static_cast<std::int32_t>(Units(r.quantity / 1000.0 * r.price));
            }
            p.productCode = r.productCode;
            p.wares = r.productCode == 0;
            p.price = r.price;
            p.quantity = r.quantity;
            if (p.wares) p.wareList = PcxWaresOf(r.wareCount, r.wares);
            PerformDebit(p);
            r.sum = rtl::Currency::FromRaw(p.total).ToDouble();
            if (p.wares) {
                r.quantity = 1000;
                r.price = r.sum;
            } else if (p.paidQuantity > 0) {
                r.quantity = p.paidQuantity;
                r.price = r.sum * 1000.0 / p.paidQuantity;
            }
            FillResult(t, p, r.result, p.bankCardText, p.bonusPaid || p.bonusesAccrued);
            discountType = p.discountType;
            discountValue = p.discountValue;
        }
        t.Log(kFullLog, ">>> DO_CASH_CARD_TRANSACTION OK:");
        t.Log(kFullLog, rtl::Format("  dt:   %d", {static_cast<int>(discountType)}));
        t.Log(kFullLog, rtl::Format("  dv:   %f", {discountValue}));
        return 0;
    });
}

std::int32_t RegisterBusinessCardReceipts(TTermRecord& t, std::int32_t tranId, bool success,
                                          const std::vector<TDnbReceipt>& receipts)
{
    if (!t.bridge) return 0;
    if (t.bridge->HasPostponedRefund(tranId)) {
        if (t.bridge->RunPostponedRefund(tranId, success, receipts)) return 0;
        throw ETermError(-6, "Не удалось отменить оплату топливной бизнес-картой; отмена сохранена для повтора");
    }
    if (!success) return 0;
    const auto found = t.orders.find(tranId);
    if (found == t.orders.end()) return 0;
    TRefundData holder;
    holder.businessTran = found->second;
    std::unique_ptr<TTransaction> tran = holder.GetTransaction();
    bool paid = false;
    if (receipts.size() == 1)
        paid = t.bridge->Payment(std::move(tran), receipts.front());
    else
        paid = t.bridge->PaymentByReceipts(std::move(tran), receipts);
    // A payment the server did not take stays in the order map, so that
    // the host can register the receipts again.
    if (!paid) throw ETermError(-6, "Не удалось провести оплату топливной бизнес-картой; оплата сохранена для повтора");
    t.orders.erase(found);
    return 0;
}

std::int32_t PilotRegisterFiscalReceipts(NrCardInterface* pci, std::int32_t tranId, std::int32_t success,
                                         void* receipts)
{
    return RunPilotEntry(pci, [&](TTermRecord& t) {
        return RegisterBusinessCardReceipts(t, tranId, success != 0, ReceiptsOf(receipts));
    });
}

std::string NewOperationGuid()
{
    std::random_device random;
    std::uint8_t b[16];
    for (auto& x : b) x = static_cast<std::uint8_t>(random());
    const std::uint32_t d1 = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
    const std::uint32_t d2 = (std::uint32_t(b[4]) << 8) | b[5];
    const std::uint32_t d3 = (std::uint32_t(b[6]) << 8) | b[7];
    std::string tail;
    for (int i = 8; i < 16; ++i) tail += rtl::IntToHex(b[i], 2);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return rtl::Format("%.8x-%.4x-%.4x-%s", {d1, d2, d3, tail});
}

void PerformDebit(TDebitParams& p)
{
    TTermRecord& t = *p.record;
    TCurrentPilotOperation current(t);
    TDebit d(p, t);
    const bool bonusOnly = p.kind == kDebitBonusFuel || p.kind == kDebitBonusWares;
    const bool bankOnly = p.kind == kDebitBank;
    const bool bankWithBonus = p.kind == kDebitBankWithBonus;
    if ((bonusOnly || bankWithBonus) && !t.loyalty)
        throw ETermError(-16, "Обслуживание бонусов невозможно.\r\nПоддержка программы \"Спасибо от Сбербанка\" "
                              "недоступна");
    p.paidQuantity = p.quantity;
    p.bonusPaid = p.bankPaid = p.bonusesAccrued = p.productDiscount = p.businessCard = false;
    d.base = p.amount;
    d.sum = p.amount;
    if (!p.wares && !p.byMoney && !data::IsZeroDiscount(p.discountType, p.discountValue))
        d.sum = core::utils::CurrToUnits(
            data::mlDozeCost(p.quantity, p.discountType, p.discountValue, rtl::Currency::FromDouble(p.price)));
    d.operationId = NewOperationGuid();
    if (bonusOnly || bankWithBonus) {
        bool isBank = false;
        ReadBankCard(t, isBank, d.bonusTail, d.bonusHash);
        p.ownCard = isBank;
        if (!(t.config->Dnb.Supported) && !isBank)
            throw ETermError(-7, "Карта выпущена не Сбербанком, операции с бонусами невозможны");
    }
    if ((bankOnly || bankWithBonus) && t.config->ProdDiscounts && !p.wares) {
        std::uint8_t type = 0;
        double value = 0;
        if (t.config->GetProdDiscount(p.productCode, type, value) && !data::IsZeroDiscount(type, value)) {
            const rtl::Currency price = rtl::Currency::FromDouble(p.price);
            if (p.byMoney) {
                p.paidQuantity = data::DozeFromCost(type, 0, value, price, core::utils::UnitsToCurr(d.sum));
            } else {
                d.sum = core::utils::CurrToUnits(data::mlDozeCost(p.quantity, type, value, price));
            }
            d.added.push_back({type, value});
            p.productDiscount = true;
        }
    }
    if (bonusOnly || bankWithBonus) PayWithBonuses(d);
    if (t.emulator && t.config->ETH)
        for (int i = 0; i < 600; ++i) PilotSleep(1000);
    if (bankOnly || bankWithBonus) PayByBankCard(d);
    if (d.business) {
        t.bridge->SetAcquiringInfo(*d.business, d.rrn);
        TRefundData keep;
        keep.SetTransaction(d.business.get());
        t.orders[p.tranId] = keep.businessTran;
    }
    p.paymentSubType = kSubTypeBase + (p.businessCard ? 1 : 0) + (p.productDiscount ? 4 : 0) + (p.bonusPaid ? 2 : 0);
    if (ICardTransactionContext* context = CurrentCardTransactionContext(t.record))
        context->SetPaymentSubType(p.paymentSubType);
    if (t.loyalty && (p.bonusPaid || p.ownCard) && !p.productDiscount && !t.config->DontAddBonuses) AccrueBonuses(d);
    if (p.bankPaid && p.ownCard) {
        const std::string& other = p.bonusPaid ? d.bonusHash : (p.bonusesAccrued ? d.accrualHash : std::string());
        if (!other.empty() && other == d.bankHash) p.replyCardText = p.bankCardText;
    }
    ComputeReportedDiscount(d);
    p.total = core::utils::UnitsToCurr(d.sum).Raw();
    StoreRefundData(d);
}

void SetDebitInterface(TTermRecord& t)
{
    NrCardInterface* r = t.record;
    if (!r) return;
    if (t.loyalty) {
        r->DebitFuelLnrByQty = &PilotDebitFuelLnrByQty;
        r->DebitMoneyLnrCard = &PilotDebitMoneyLnrCard;
        r->RefundFuelLnr = &PilotRefundFuelLnr;
        r->RefundFuelLnrWithoutCard = &PilotRefundFuelLnrWithoutCard;
        r->RefundMoneyLnrCard = &PilotRefundMoneyLnrCard;
    }
    if (r->header.level > 260) r->DoCashCardTransaction = &PilotDoCashCardTransaction;
    if (t.bridge) r->RegisterFiscalReceipts = &PilotRegisterFiscalReceipts;
}

}  // namespace terminals
