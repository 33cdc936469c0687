// Check lines of the maker's card terminal and the card information
// requests. Building lines never fails an operation: any error gives the
// one-line form "Карта: <number>".
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/base/runtime/runtime_services.h"
#include "devices/terminals/maker/nr_term.h"
#include "devices/terminals/shared/card_records.h"
#include "devices/terminals/shared/card_terminal.h"
#include "platform/rtl/string_list.h"

namespace terminals {

namespace {

using Op = TTermOperation;

std::string CurrencyText() { return core::FormatSettingsAdapter().GetCurrencyString(); }

// The format must take exactly one double. Text beyond 127 bytes is cut off, so this is for short
// lines only.
std::string F(const char* format, double v)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string Money(double v) { return F("%.2f", v) + CurrencyText(); }

// CR LF goes between lines and not after the last one; an empty list gives an empty string.
std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += "\r\n";
        text += lines[i];
    }
    return text;
}

}  // namespace

// A failed look-up and an empty name are treated alike: code 0 becomes the currency, and code 12
// becomes "#12".
std::string TNrTerm::ProductText(const std::string& cardNo, bool isWare, std::int32_t code) const
{
    std::string name;
    if (Client().GetFuelOrWareName(cardNo, isWare, code, name) == 0 && !name.empty()) return name;
    return code == 0 ? CurrencyText() : "#" + std::to_string(code);
}

// Works without a client, in which case only the code is printed. A fuel with code 5 and no name
// gives the "НП:" heading followed by "№5"; code 0 that is not a ware is headed as currency.
std::string FuelOrWareCheckLine(TRudTermCallbackClient* client, const std::string& cardNo, bool isWare,
                                std::int32_t code)
{
    const std::string head = isWare ? "Товар:  " : code != 0 ? "НП:     " : "Валюта: ";
    std::string name;
    if (client && client->GetFuelOrWareName(cardNo, isWare, code, name) == 0 && !name.empty()) return head + name;
    return head + (code == 0 ? CurrencyText() : "№" + std::to_string(code));
}

std::string TNrTerm::FuelOrWareCheckLine(const std::string& cardNo, bool isWare, std::int32_t code) const
{
    // The namespace prefix is required: inside the class the plain name finds this member, which
    // hides the free function.
    return terminals::FuelOrWareCheckLine(&Client(), cardNo, isWare, code);
}

// Codes 0 and 255 are answered here and never reach the host's look-up. The look-up gets an empty
// card number, since a purse does not carry one here.
std::string TNrTerm::PurseGoodsText(const TCardPurse& purse) const
{
    const std::int32_t code = purse.GetGoodsCode();
    if (code == 0) return "все";
    if (code == 255) return "товары/услуги";
    std::string name;
    if (Client().GetFuelOrWareName({}, false, code, name) == 0 && !name.empty()) return name;
    return "код " + std::to_string(code);
}

// Flags are tested in order of strength: "dpc" suppresses even the one-line form, then a missing
// "ec" reduces the text to that form. The one-line text is built before the try so that the
// handler can return it; lines collected before an error are dropped whole, never returned in
// part.
std::string TNrTerm::CardOperationCheckLines(const TCheckLinesInput& in) const
{
    if (!in.Card) return {};
    const std::string cardNo = CardNoStr(*in.Card);
    const std::string single = "Карта: " + cardNo;
    if (Flag("dpc")) return {};
    if (!Flag("ec")) return single;
    try {
        const auto bit = [this](int b) { return CheckLineFlag(b); };
        const Op op = Request.Operation;
        std::vector<std::string> lines;
        // Set for the four credit operations only; it selects the wording of the amounts below,
        // where a difference is an addition for a credit and a discount otherwise.
        bool credit = false;
        if (op == Op::opCredit || op == Op::opCreditFuelCardByQty || op == Op::opCreditFuelPurseByMoney ||
            op == Op::opCreditFuelCardByMoney) {
            lines.push_back("<КРЕДИТ КАРТЫ>");
            credit = true;
        } else if (op == Op::opDebitFuelByQty || op == Op::opDebitFuelByMoney || op == Op::opDebitMoneyCard) {
            lines.push_back("<ДЕБЕТ КАРТЫ>");
        } else if (op == Op::opRefundFuel || op == Op::opRefundMoneyCard) {
            lines.push_back("<ВОЗВРАТ НА КАРТУ>");
        } else if (op == Op::opDebitFuelLnrByQty || op == Op::opDebitFuelLnrByMoney || op == Op::opDebitMoneyLnrCard ||
                   op == Op::opSaleWithBonusCard) {
            lines.push_back("<ПРОДАЖА ПО БОНУСНОЙ КАРТЕ>");
        } else if (op == Op::opRefundFuelLnr || op == Op::opRefundMoneyLnrCard || op == Op::opRefundWithBonusCard) {
            lines.push_back("<ВОЗВРАТ ПО БОНУСНОЙ КАРТЕ>");
        }
        lines.push_back("№ Карты:  " + cardNo);
        lines.push_back("Код операции: " + std::to_string(Request.TranId));
        bool volumeCase = false;
        if (in.ProductCode > 0) {
            std::string name;
            if (Client().GetFuelOrWareName(cardNo, false, in.ProductCode, name) != 0 || name.empty()) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "#%.3d", in.ProductCode);
                name = buf;
            }
            lines.push_back("Топливо: " + name);
            // Request.Quantity is in thousandths of a litre: 20000 is 20.0.
            const double requested = Request.Quantity / 1000.0;
            // The volumes are compared as whole thousandths, so floating-point noise does not
            // count as a discount. For a request of 20.0 with 20.5 sold, the lines are 20.00, a
            // discount of 0.50 and a total of 20.50.
            volumeCase = (op == Op::opDebitFuelByMoney || op == Op::opDebitFuelLnrByMoney ||
                          op == Op::opSaleWithBonusCard) &&
                         std::llround(requested * 1000) != std::llround(in.QuantitySold * 1000);
            if (volumeCase) {
                if (bit(clVolume)) lines.push_back(F("Объем: %.2fл", requested));
                if (bit(clVolumeDiscount)) lines.push_back(F("Скидка: %.2fл", in.QuantitySold - requested));
                // The total is called "Итого" only when a line it sums up is enabled; standing
                // alone it is simply the volume.
                if (bit(clVolumeTotal))
                    lines.push_back(F(bit(clVolume) || bit(clVolumeDiscount) ? "Итого: %.2fл" : "Объем: %.2fл",
                                      in.QuantitySold));
            } else if (bit(clVolume) || bit(clVolumeTotal)) {
                lines.push_back(F("Объем: %.2fл", in.QuantitySold));
            }
        }
        // Amounts are compared in whole hundredths, and a requested amount of 0 never counts as
        // different. A sale of 1000.00 with 950.00 due prints a discount of 50.00; a credit of
        // 1000.00 paid in with 1050.00 due prints 50.00 added.
        const bool differ = in.RequestedAmount > 0 &&
                            std::llround(in.RequestedAmount * 100) != std::llround(in.AmountDue * 100);
        if (differ) {
            if (credit) {
                if (bit(clCashIn)) lines.push_back("Внесено в кассу: " + Money(in.RequestedAmount));
                if (bit(clCredited)) lines.push_back(F("Начислено: %.2f", in.AmountDue - in.RequestedAmount) + CurrencyText());
                if (bit(clCreditTotal))
                    lines.push_back((bit(clCashIn) || bit(clCredited) ? "Итого пополнено: " : "Пополнено: ") +
                                    Money(in.AmountDue));
            } else {
                // When the discount was already printed as volume, the requested sum and the money
                // discount are left out, and the amount due is then labelled "Сумма" rather than
                // "Итого".
                if (bit(clSum) && !volumeCase) lines.push_back("Сумма: " + Money(in.RequestedAmount));
                if (bit(clMoneyDiscount) && !volumeCase)
                    lines.push_back(F("Скидка: %.2f", in.RequestedAmount - in.AmountDue) + CurrencyText());
                if (bit(clMoneyTotal))
                    lines.push_back(((bit(clSum) || bit(clMoneyDiscount)) && !volumeCase ? "Итого: " : "Сумма: ") +
                                    Money(in.AmountDue));
            }
        } else if (credit) {
            // With equal amounts the paid-in and total lines would show the same figure, so either
            // bit prints this single line.
            if (bit(clCashIn) || bit(clCreditTotal)) lines.push_back("Пополнено: " + Money(in.AmountDue));
        } else if (bit(clSum) || bit(clMoneyTotal)) {
            lines.push_back("Сумма: " + Money(in.AmountDue));
        }

        const TClientCard& card = *in.Card;
        // Remembers where the card section begins. Its heading is inserted at this position
        // afterwards, and only if some line was added, so an empty section leaves no heading.
        std::size_t mark = lines.size();
        // A daily limit of 0 prints nothing, not a limit of zero.
        if (card.GetDailyMoneyLimit() != 0) {
            if (bit(clCardDailyLimit) || bit(clCardDailyRest)) lines.push_back("Лимит на сутки");
            if (bit(clCardDailyLimit)) lines.push_back(F("  величина: %.2f", card.GetDailyMoneyLimit()) + CurrencyText());
            if (bit(clCardDailyRest))
                lines.push_back(F("  остаток: %.2f", card.GetDailyMoneyLimit() - card.GetDailyDebit()) + CurrencyText());
        }
        if (card.GetHasBonusPurse()) {
            if ((bit(clBonusAwarded) && in.BonusChange >= 1) || (bit(clBonusPaid) && in.BonusChange < 0) ||
                (bit(clHostBonusHeader) && in.BonusCreditedByHost > 0) || bit(clPrevMonthBonuses) ||
                bit(clCurMonthBonuses) || bit(clBonusRest))
                lines.push_back("Бонусы");
            // The awarded and paid lines need a positive figure, while the month and rest lines
            // below are printed even at zero once their bits are set.
            if (bit(clBonusAwarded) && in.BonusAwarded > 0)
                lines.push_back((in.CreditedByHost ? "  к начисл.: " : "  начисл.: ") + std::to_string(in.BonusAwarded));
            if (bit(clBonusPaid) && in.BonusPaid > 0) lines.push_back("  снято: " + std::to_string(in.BonusPaid));
            if (bit(clPrevMonthBonuses)) lines.push_back("  прошл.мес.: " + std::to_string(card.GetPrevMonthBonuses()));
            if (bit(clCurMonthBonuses)) lines.push_back("  этот. мес.: " + std::to_string(card.GetCurMonthBonuses()));
            if (bit(clBonusRest)) lines.push_back("  остаток: " + std::to_string(card.GetTotalBonuses()));
        }
        if (lines.size() > mark) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(mark), "<ИНФОРМАЦИЯ ПО КАРТЕ>");

        // The purse is optional. The mark is taken again, so this section gets its own heading by
        // the same rule as the card section.
        if (const TCardPurse* purse = in.Purse) {
            mark = lines.size();
            const std::string unit = purse->IsMoneyPurse() ? CurrencyText() : "л.";
            if (bit(clPurseType)) lines.push_back("Тип: " + PurseTypeName(purse->GetPurseType()));
            if (bit(clPurseGoods)) lines.push_back("Отпускается: " + PurseGoodsText(*purse));
            if (purse->HasDailyLimit()) {
                if (bit(clPurseDailyLimit) || bit(clPurseDailyExcess) || bit(clPurseDailyRest))
                    lines.push_back("Лимит на сутки");
                if (bit(clPurseDailyLimit)) lines.push_back(F("  величина:   %.2f", purse->GetDailyLimit()) + unit);
                // One signed balance serves two lines: from 0 up it is the rest, below 0 the
                // excess with its sign turned. A balance of -12.5 prints an excess of 12.50, and
                // the two lines never appear together.
                const double balance = purse->DailyLimitBalance();
                if (balance >= 0 && bit(clPurseDailyRest)) lines.push_back(F("  остаток: %.2f", balance) + unit);
                if (balance < 0 && bit(clPurseDailyExcess))
                    lines.push_back(F("  превышение: %.2f", -balance) + unit);
            }
            // The plain rest at the end of this chain is for debit purses without a daily limit,
            // and is not reached by a limit purse that has a monthly one. A purse may print both
            // its daily and its monthly limits.
            if (purse->IsLimitPurse() && purse->HasMonthlyLimit()) {
                if (bit(clPurseMonthlyLimit) || bit(clPurseMonthlyExcess) || bit(clPurseMonthlyRest))
                    lines.push_back("Лимит на месяц");
                if (bit(clPurseMonthlyLimit)) lines.push_back(F("  величина:   %.2f", purse->GetMonthlyLimit()) + unit);
                const double balance = purse->MonthlyLimitBalance();
                if (balance >= 0 && bit(clPurseMonthlyRest)) lines.push_back(F("  остаток: %.2f", balance) + unit);
                if (balance < 0 && bit(clPurseMonthlyExcess))
                    lines.push_back(F("  превышение: %.2f", -balance) + unit);
            } else if (!purse->HasDailyLimit() && purse->IsDebitPurse() && bit(clPurseRest)) {
                lines.push_back(F("Остаток: %.2f", purse->PurseCredit()) + unit);
            }
            if (lines.size() > mark)
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(mark), "<ИНФОРМАЦИЯ ПО КОШЕЛЬКУ>");
        }
        return Join(lines);
    } catch (...) {
        return single;
    }
}

// No card is at hand, so its number is made from the issuer and the display number. Of the two
// flags tested for ordinary operations only "ec" counts here: without it, or on an error, the
// one-line form is returned. A contentCode of 0 prints the currency unless the host names it, and
// the product line appears only for a nonzero productCode.
std::string TNrTerm::RefundWithoutCardCheckLines(std::int32_t issuer, std::int32_t displayNumber, double amount,
                                                 double quantity, std::int32_t contentCode,
                                                 std::int32_t productCode) const
{
    const std::string cardNo = CardNoStr(issuer, displayNumber);
    if (!Flag("ec")) return "Карта: " + cardNo;
    try {
        std::vector<std::string> lines{"<УЧЕТН. ВОЗВРАТ (БЕЗ КАРТЫ)>", "Карта:  " + cardNo,
                                       ProductText(cardNo, false, contentCode), F("Кол-во: %.2f", quantity) + "л.",
                                       F("Сумма:  %.2f", amount) + CurrencyText()};
        if (productCode != 0) lines.push_back(FuelOrWareCheckLine(cardNo, false, productCode));
        return Join(lines);
    } catch (...) {
        return "Карта: " + cardNo;
    }
}

// A bad card status does not fail the request: it only puts a red line above the card's
// information, and the result code is still 0. The code is set last, after everything that may
// throw.
void TNrTerm::DoQueryCardInfo()
{
    TRudNrTermCallbackClient& client = Client();
    auto card = LoadClientCard(false, false, true);
    const std::string cardNo = CardNoStr(*card);
    std::vector<std::string> lines;
    std::int32_t status = 0;
    // The first nonzero status ends the loop and is the one shown. The further query on the card
    // itself is made only when all four kinds returned 0.
    for (std::int32_t kind : {1, 2, 4, 8}) {
        status = client.QueryCardStatus(kind, cardNo);
        if (status != 0) break;
    }
    if (status == 0) status = client.QueryNrCardStatus(*card, card->PurseCount() == 0 ? 2 : 1);
    if (status != 0) {
        std::string text = CrTermStrError(status);
        std::string upper;
        // The cast to unsigned char is needed because std::toupper is undefined for negative
        // values other than EOF, and the bytes of Cyrillic letters are negative where char is
        // signed.
        for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Cyrillic letters are upper-cased by the pairs of their UTF-8 form.
        std::string u;
        for (std::size_t i = 0; i < upper.size(); ++i) {
            const auto b0 = static_cast<unsigned char>(upper[i]);
            if (i + 1 < upper.size() && (b0 == 0xD0 || b0 == 0xD1)) {
                const auto b1 = static_cast<unsigned char>(upper[i + 1]);
                // The small letters а to п keep their lead byte: D0 B0 (а) becomes D0 90 (А).
                if (b0 == 0xD0 && b1 >= 0xB0 && b1 <= 0xBF) {
                    u += static_cast<char>(0xD0);
                    u += static_cast<char>(b1 - 0x20);
                } else if (b0 == 0xD1 && b1 >= 0x80 && b1 <= 0x8F) {
                    // The letters р to я change the lead byte as well: D1 80 (р) becomes D0 A0
                    // (Р).
                    u += static_cast<char>(0xD0);
                    u += static_cast<char>(b1 + 0x20);
                } else if (b0 == 0xD1 && b1 == 0x91) {
                    // The letter ё lies outside both ranges and has its own capital, D0 81.
                    u += "\xD0\x81";
                } else {
                    // Other pairs, such as letters that are already capital, are copied whole.
                    u += upper[i];
                    u += upper[i + 1];
                }
                // Steps over the second byte, which was handled with the first; otherwise it would
                // be copied again as a character of its own.
                ++i;
            } else {
                u += upper[i];
            }
        }
        lines.push_back("<font color=\"red\"><b>" + u + " (Код ошибки: " + std::to_string(status) + ")</b></font>");
    }
    rtl::TStringList info;
    card->FillInfo(info, true);
    for (int i = 0; i < info.Count(); ++i) lines.push_back(info.Strings(i));
    if (Flag("sbci")) {
        void* items = nullptr;
        std::int32_t count = 0;
        // Without a product list the whole balance section is left out, the money line included.
        if (client.GetProductList(items, count) == 0) {
            lines.emplace_back("<b>Баланс клиента:</b>");
            std::int32_t inMoney = 0;
            const double money = client.GetClientBalance(0, card->GetClientCode(), inMoney);
            const auto shown = [](double v) {
                // The largest 32-bit signed value stands for an unknown balance and is shown in
                // words. Other values get one decimal, and a zero decimal is dropped: 150.0 gives
                // "150", 12.5 stays "12.5".
                if (v == 2147483647.0) return std::string("не известен");
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.1f", v);
                std::string s = buf;
                if (s.size() > 2 && s.substr(s.size() - 2) == ".0") s.resize(s.size() - 2);
                return s;
            };
            lines.push_back("  Деньги: <b>" + shown(money) + "</b>");
            // A negative count is taken as 0, since converting it to an unsigned size would ask
            // for an enormous vector. The list is read as an array of 32-bit codes; each code is
            // put into its entry before GetProductInfo gets the entries, whose names are used
            // below.
            std::vector<TTermProductInfo> products(static_cast<std::size_t>(std::max(count, 0)));
            for (std::size_t i = 0; items && i < products.size(); ++i)
                products[i].Code = static_cast<const std::int32_t*>(items)[i];
            if (client.GetProductInfo(count, products) == 0)
                for (const auto& p : products) {
                    std::int32_t isMoney = 0;
                    const double b = client.GetClientBalance(p.Code, card->GetClientCode(), isMoney);
                    // A product whose balance is reported as money gets no line of its own; the
                    // money balance is already printed above.
                    if (!isMoney) lines.push_back("  " + p.Name + ": <b>" + shown(b) + "</b>");
                }
        }
    }
    Result.CardNo = cardNo;
    Result.CardInfo = Join(lines);
    Result.InfoIsHtml = true;
    Result.Code = 0;
}

// The counterpart of DoQueryCardInfo for printing: the card's lines alone, filled with the flag
// false, with no status queries and no balances. They go to CardInfoCheckLines and leave CardInfo
// alone. A failure to load the card leaves the method as an exception before any result field is
// set.
void TNrTerm::DoQueryCardInfoCheckLines()
{
    auto card = LoadClientCard(false, false, true);
    rtl::TStringList info;
    card->FillInfo(info, false);
    std::vector<std::string> lines;
    for (int i = 0; i < info.Count(); ++i) lines.push_back(info.Strings(i));
    Result.CardInfoCheckLines = Join(lines);
    Result.CardNo = CardNoStr(*card);
    Result.Code = 0;
}

}  // namespace terminals
