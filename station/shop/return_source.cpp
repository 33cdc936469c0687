/*
 * Turns the cashier's choice of a sale receipt into the lines, prices and payment data of a
 * return. ChooseSaleCheck gets the choice through the ports, applies the stricter rules for card
 * and bonus payments, then restores prices, sections and flags from the sale. It works on copies
 * and writes to the caller's lines and result only when it succeeds. The functions at the end
 * supply terminal data and payment names from the card driver manager, in the forms that the
 * refund check and the receipt list use.
 */
#include "station/shop/return_source.h"

#include "data/shop/shop_storage.h"
#include "devices/terminals/card_driver_manager.h"
#include "station/cards/card_payment_types.h"
#include "station/cards/card_reader_manager.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

using rtl::Variant;

constexpr std::int32_t kLnr = -2;
// This range contains the one of IsTerminalPayment, so code that tells the two apart must test the
// narrower one first.
bool IsCardPayment(std::int32_t code) { return code >= 0x40000000 && code <= 0x7FFFFFFE; }
bool IsTerminalPayment(std::int32_t code) { return code >= 0x50000001 && code <= 0x7FFFFFFE; }
bool Null(const Variant& v) { return v.IsNull() || v.IsEmpty(); }

// The terminal's refusal of the refund, empty when it takes it.
std::string TerminalRefusal(std::int32_t payment, std::int32_t termId, const std::optional<TReturnTerminal>& t)
{
    // No terminal data means that the refund cannot be routed, so this is refused before the
    // payment code is looked at.
    if (!t)
        return "Терминал с идентификатором " + std::to_string(termId) +
               " отсутствует.\r\nНевозможно выполнить возврат по выбранному чеку продажи.";
    const std::string head = "В настройках терминала " + t->name;
    if (payment == kLnr)
        return t->moneyLnrCards ? std::string()
                                : head + " отключён режим работы с денежными ЛНР-картами.\r\nНельзя выполнить "
                                         "возврат по ЛНР-чеку продажи.";
    // The codes in t already include the payment base, so they compare directly with the receipt's
    // payment code.
    if (payment == t->moneyCode)
        return t->moneyCards ? std::string()
                             : head + " отключён режим работы с денежными картами.\r\nНельзя выполнить возврат по "
                                      "выбранному чеку продажи.";
    if (payment == t->cashCardCode || payment == t->cashCardDscCode)
        return t->cashCards ? std::string()
                            : head + " отключён режим работы с платёжными картами.\r\nНельзя выполнить возврат по "
                                     "выбранному чеку продажи.";
    // Reached when the code is none of the terminal's own. The number shown counts from
    // 0x50000001, so 0x50000004 appears as 3.
    const std::string n = std::to_string(static_cast<std::int64_t>(payment) - 0x50000001);
    return head + " не найден тип оплаты " + n + " для работы с денежными или платёжными картами." + "\r\n" +
           "Нельзя выполнить возврат по чеку продажи с кодом оплаты " + n;
}

}  // namespace

bool ChooseSaleCheck(data::TShopStorage& storage, TSaleLines& lines, IReturnSourcePorts& ports,
                     TReturnSourceResult& result)
{
    TRetWareList wares;
    for (const TSaleLine& l : lines) wares.Add({l.Code, l.Amount, l.Price.ToDouble(), l.OrigPrice.ToDouble(), l.Mark});
    TReturnReceiptChoice choice;
    // A cancelled choice leaves lines and result untouched, as does each later return of false.
    if (!ports.SelectReceipt(wares, choice)) return false;
    TReturnSourceResult out;
    out.choice = choice;
    if (choice.outsideShift || choice.receiptId < 0) {
        // Without a receipt the entered prices stay and no card is
        // involved.
        out.choice.outsideShift = true;
        out.paymentType = -1;
        result = out;
        return true;
    }
    const std::int32_t payment = choice.paymentId;
    out.paymentType = payment;
    // Both ids must be at least 1; the default of -1 and a stored 0 mean that no bonus card took
    // part.
    const bool bonusPart = choice.bonusTermId >= 1 && choice.bonusCardTransId >= 1;
    // The replacement and repricing below work on this copy, so a refusal or a "no" halfway cannot
    // leave the caller with half-changed lines.
    TSaleLines taken = lines;
    if (payment == kLnr || IsCardPayment(payment) || bonusPart) {
        // The LNR terminal is the fallback for receipts without a card terminal; if both are
        // missing the id stays negative.
        const std::int32_t termId = choice.cardTermId >= 0 ? choice.cardTermId : choice.lnrTermId;
        std::optional<TReturnTerminal> terminal;
        if (payment == kLnr || IsCardPayment(payment)) terminal = ports.Terminal(termId);
        // A receipt with a bonus part skips the terminal's refusal, but still has to pass the two
        // checks on returns below.
        if (!bonusPart) {
            const std::string refusal = TerminalRefusal(payment, termId, terminal);
            if (!refusal.empty()) {
                ports.Error(refusal, "Ошибка");
                return false;
            }
        }
        // The order of the tests matters, as terminal codes are also card codes. The last wording
        // is left for a receipt that came into this branch only through its bonus part.
        const std::string card = payment == kLnr               ? "денежной скидочной"
                                 : IsTerminalPayment(payment)  ? "банковской"
                                 : IsCardPayment(payment)      ? "денежной"
                                                               : "бонусной";
        // One earlier return is enough to stop here, even if the present lines would match the
        // rest of the receipt.
        if (ReceiptHasReturns(storage, choice.receiptId)) {
            ports.Error("По выбранному чеку уже были возвраты.\r\nЧастичный возврат товара по чеку, оплаченному по " +
                            card + " карте, не поддерживается.",
                        "Ошибка");
            return false;
        }
        const TRetWareList all = LoadReceiptWares(storage, choice.receiptId);
        // Order and marks do not matter, but amounts must be equal: returning 1 of a line of 2
        // already counts as partial.
        if (!wares.SameWares(all)) {
            // A partial refund needs the terminal's own money code as well as its permission;
            // other card codes and bonus receipts with an ordinary payment always go to the
            // question below.
            const bool partialAllowed = terminal && payment == terminal->moneyCode && terminal->partialMoneyRefund;
            if (!partialAllowed) {
                if (!ports.Confirm("Продажа была оплачена по " + card +
                                       " карте. Можно вернуть только все позиции чека сразу.\r\nВыполнить возврат "
                                       "всех позиций?",
                                   "Подтвердите"))
                    return false;
                taken.clear();
                // wares is rebuilt together with taken, and both get an entry in the same step, so
                // equal indexes mean the same position. The repricing loop depends on that.
                wares = TRetWareList();
                for (int i = 0; i < all.Count(); ++i) {
                    const TRetWare& w = all.Get(i);
                    TSaleLine line;
                    if (!storage.LoadWare(w.wareCode, line, payment, false)) continue;
                    line.Amount = w.amount;
                    line.Mark = w.mark;
                    taken.push_back(line);
                    wares.Add(w);
                }
                out.linesReplaced = true;
            }
        }
        out.terminal = termId;
        if (!bonusPart && terminal) out.paymentName = terminal->moneyPaymentName;
    }
    // The lines as the sale had them: its prices, sections and flags.
    const TRetWareList sale = LoadReceiptWares(storage, choice.receiptId);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        TSaleLine& line = taken[i];
        // Replaced lines are matched by index, because a receipt may hold the same ware twice at
        // different prices and a search would find the first one both times. Lines kept from the
        // caller have no such index and are matched by code and mark; without a match the price
        // stays as entered.
        const TRetWare* sold = out.linesReplaced ? &wares.Get(static_cast<int>(i))
                                                 : sale.FindByCodeAndMark(line.Code, line.Mark);
        if (sold) {
            line.Price = rtl::Currency::FromDouble(sold->price);
            line.OrigPrice = rtl::Currency::FromDouble(sold->origPrice);
        }
        // Unmarked lines need their own statement: in SQL a comparison with NULL is never true, so
        // "Mark = ?" would miss the rows that store NULL.
        const db::TDeskRows r =
            line.Mark.empty()
                ? storage.OpenRecordSet("SELECT EcrSection, Flags FROM WareSell WHERE WareCode = ? and CheckId = ? and "
                                        "(Mark is null or Mark = '')",
                                        {Variant(line.Code), Variant(choice.receiptId)})
                : storage.OpenRecordSet(
                      "SELECT EcrSection, Flags FROM WareSell WHERE WareCode = ? and CheckId = ? and Mark = ?",
                      {Variant(line.Code), Variant(choice.receiptId), Variant(line.Mark)});
        const bool found = !r.Rows.empty() && r.Rows[0].size() >= 2;
        // The section of the sale comes first; the ware's present section for this payment is used
        // only when the sale line is not found or has none.
        line.EcrSection = found && !Null(r.Rows[0][0]) ? rtl::VarToInt(r.Rows[0][0])
                                                        : storage.WareEcrSection(line.Code, payment);
        line.Flags = found && !Null(r.Rows[0][1]) ? static_cast<std::uint32_t>(rtl::VarToInt(r.Rows[0][1])) : 0u;
        // The two low bits are independent: flags of 3 set both fields, 2 only the second.
        line.PaidFullyByBonuses = (line.Flags & 1u) != 0;
        line.FullBonusSection = (line.Flags & 2u) != 0;
    }
    // The caller's data changes only from here on, after the last step that can refuse.
    lines = std::move(taken);
    result = out;
    return true;
}

}  // namespace station

namespace station {

namespace {

// The driver manager's descriptor of the terminal; nullptr when it does
// not know it.
const terminals::TCardTermDescriptor* Descriptor(std::int32_t termId)
{
    // Looked up afresh on each call, and the manager may be absent. The pointer refers to the
    // manager's own data, so the callers copy what they need and do not keep it.
    terminals::TCardReaderDriverManager* m = terminals::CardDriverManager();
    if (!m) return nullptr;
    for (std::int32_t i = 0; i < m->TerminalCount(); ++i)
        if (m->GetTerminal(i).termID == termId) return &m->GetTerminal(i);
    return nullptr;
}

}  // namespace

std::optional<TReturnTerminal> ReturnTerminalOf(TCardReaderManager& cards, std::int32_t termId)
{
    const terminals::TCardTermDescriptor* d = Descriptor(termId);
    if (!d) return std::nullopt;
    TReturnTerminal t;
    t.name = d->userTermName;
    t.moneyLnrCards = (d->flags & terminals::kTermMoneyLnrCard) != 0;
    t.moneyCards = (d->flags & terminals::kTermMoneyCard) != 0;
    // One switch covers both kinds of cash card, so either flag is enough.
    t.cashCards = (d->flags & (terminals::kTermCashCard | terminals::kTermCashCardDsc)) != 0;
    t.partialMoneyRefund = cards.TermAllowsPartialMoneyRefund(termId);
    // The descriptor holds ids relative to the base; adding it gives codes comparable with the
    // payment codes stored in receipts.
    t.moneyCode = d->moneyPaymentID + terminals::kTermPaymentBase;
    t.cashCardCode = d->cashCardPaymentID + terminals::kTermPaymentBase;
    t.cashCardDscCode = d->cashCardDscPaymentID + terminals::kTermPaymentBase;
    t.moneyPaymentName = d->moneyPaymentName;
    return t;
}

TReturnReceiptNames ReturnReceiptNamesOf(TCardReaderManager& cards,
                                         std::function<std::string(std::int32_t)> couponName)
{
    TReturnReceiptNames names;
    // Holds the card manager by reference, so it must outlive the returned names; couponName is
    // copied. The payments are read again for each name, so a changed configuration shows at once.
    names.displayName = [&cards, couponName](std::int32_t code) {
        TCardPayments all;
        cards.GetCardPayments(0x7F, -1, all, false);
        return GetPaymentTypeDisplayName(code, couponName, all);
    };
    names.terminal = [](std::int32_t term, std::string& name) {
        const terminals::TCardTermDescriptor* d = Descriptor(term);
        if (!d) return false;
        name = d->userTermName;
        return true;
    };
    // An empty result, for an unknown code or an unnamed payment, makes ReturnReceiptPaymentName
    // fall back to the number with the terminal's name.
    names.configuredName = [](std::int32_t term, std::int32_t code) -> std::string {
        const terminals::TCardTermDescriptor* d = Descriptor(term);
        if (!d) return {};
        if (code == d->moneyPaymentID + terminals::kTermPaymentBase) return d->moneyPaymentName;
        if (code == d->cashCardPaymentID + terminals::kTermPaymentBase) return d->cashCardPaymentName;
        if (code == d->cashCardDscPaymentID + terminals::kTermPaymentBase) return d->cashCardDscPaymentName;
        return {};
    };
    return names;
}

}  // namespace station
