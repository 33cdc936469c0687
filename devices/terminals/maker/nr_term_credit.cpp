// The card load hook (prices, recharges, limit overrides, delayed top-ups
// and bonus additions) and the credits at the cash desk.
#include <cmath>
#include <cstdio>

#include "devices/terminals/maker/nr_term.h"
#include "devices/terminals/maker/nr_term_p.h"
#include "devices/terminals/shared/card_records.h"

namespace terminals {

using namespace nrterm;

namespace {

// The format must hold exactly one conversion, and it must be for a double. Text longer than 95
// bytes is cut by snprintf rather than overrunning the buffer.
std::string Fmt2(const char* format, double v)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

}  // namespace

// Works in a fixed order inside one card update: prices first, because the top-up amounts further
// down are calculated from purse->Price(), then recharges, limit overrides, top-ups and bonuses.
// Each later stage depends on the host's version, so an older host is not asked for what it does
// not offer. Receipts are collected on the way and printed after the update has ended.
void TNrTerm::PostLoadClientCard(TClientCard& card)
{
    TRudNrTermCallbackClient& client = Client();
    TopUpPrintouts.clear();
    BonusPrintouts.clear();
    const std::int32_t version = client.Version();
    WithCardUpdate(&card, [&] {
        for (std::int32_t i = 0; i < card.PurseCount(); ++i) {
            TCardPurse* purse = card.GetPurseAtIndex(i);
            if (!purse) continue;
            // A purse whose product is not in the price list keeps the price it was loaded with.
            if (const TProductPrice* p = FindProductPrice(purse->GetGoodsCode())) purse->SetPrice(p->Price);
        }
        const std::string accountText = CardNoStr(card.GetEmitentCode(), card.GetAccountNumber());
        for (std::int32_t i = 0; i < card.PurseCount(); ++i) {
            TCardPurse* purse = card.GetPurseAtIndex(i);
            // A last recharge value of zero means there is nothing to report for this purse.
            if (!purse || purse->LastRechargeValue() == 0) continue;
            // The sign tells the host which kind of purse it is: a money purse with code 3 is
            // reported as -3, a goods purse with code 3 as 3. Code 0 looks the same either way.
            const std::int32_t goods = purse->IsMoneyPurse() ? -purse->GetGoodsCode() : purse->GetGoodsCode();
            client.RecordNrCardRecharge(accountText, purse->Index(), goods, purse->IsWarePurse() ? 1 : 0, 0,
                                        purse->LastRechargeValue());
        }
        if (version > 2) {
            std::vector<NrPurseOverrides> overrides;
            for (std::int32_t i = 0; i < card.PurseCount(); ++i)
                if (const TCardPurse* purse = card.GetPurseAtIndex(i)) {
                    NrPurseOverrides o{};
                    // The same vector is question and answer: each entry goes out with its purse
                    // described and both limit flags cleared, and the flags and limits are read
                    // back from it after the call.
                    o.header.size = sizeof o;
                    o.header.level = 2;
                    o.purseIndex = i;
                    o.purseKind = purse->GetPurseType();
                    o.productCode = purse->GetGoodsCode();
                    o.hasDailyLimit = 0;
                    o.hasMonthlyLimit = 0;
                    overrides.push_back(o);
                }
            // A result other than 0 leaves the card's limits as they were loaded.
            if (client.GetNrCardPurseOverrides(MakeCardIdent(card), overrides) == 0)
                for (const auto& o : overrides) {
                    // The index is read back after the host call, so it is checked against the
                    // purse count before use; an entry outside the range is skipped.
                    TCardPurse* purse = o.purseIndex >= 0 && o.purseIndex < card.PurseCount()
                                            ? card.GetPurseAtIndex(o.purseIndex)
                                            : nullptr;
                    if (!purse) continue;
                    // Limits are rounded to whole units, so 99.6 becomes 100.
                    purse->OverrideLimits(o.hasDailyLimit != 0, o.hasMonthlyLimit != 0,
                                          static_cast<std::int32_t>(std::llround(o.dailyLimit)),
                                          static_cast<std::int32_t>(std::llround(o.monthlyLimit)));
                }
        }
        if (version > 3) {
            std::vector<NrDelayedAddition> items;
            // A version 4 host is told the last addition id the card holds; from version 5 on it
            // gets the card itself.
            const std::int32_t r = version < 5
                                       ? client.QueryDelayedCardAdditions(MakeCardIdent(card),
                                                                          card.GetLastDelayedAddID(), items)
                                       : client.QueryDelayedCardAdditions2(card, items);
            if (r == 0 && !items.empty()) {
                std::string texts;
                bool applied = false;
                for (const auto& a : items) {
                    TCardPurse* purse = card.FindPurseByGoodsCode(a.goodsCode);
                    // An addition for goods the card has no purse for is passed over: it is
                    // neither put on the card nor recorded nor printed.
                    if (!purse) continue;
                    card.PerformDelayedAddition(a.goodsCode, a.id, a.value);
                    applied = true;
                    const double quantity = a.value;
                    // The value is money for a money purse and litres for the others: 20 litres at
                    // 55.50 give an amount of 1110.
                    const double amount = purse->IsMoneyPurse() ? a.value : a.value * purse->Price();
                    // Built after the addition is performed, because CardOperation reads the
                    // purse's balance at that moment. For a money purse 0.001 litres stands in as
                    // the quantity, which becomes 1 in the record's thousandths.
                    NrCardOperation op = CardOperation(a.id, purse, a.goodsCode, purse->IsMoneyPurse() ? 0.001 : quantity,
                                                       purse->Price(), amount, 1, 0);
                    // A debit purse holds a balance, so the addition is a credit; for other purses
                    // it is journalled as a recharge.
                    if (purse->IsDebitPurse())
                        client.RecordNrCardCredit2(card, *purse, op);
                    else
                        client.RecordNrCardRecharge2(MakeCardIdent(card), op);
                    const char* unit = purse->IsMoneyPurse() ? "р." : "л.";
                    std::string text = "Код: " + std::to_string(a.id) + "\r\n";
                    if (purse->IsMoneyPurse())
                        text += Fmt2("Сумма: %.2fр.", amount);
                    else
                        text += client.GetProductName(purse->GetGoodsCode()) + Fmt2(": %.2fл.", quantity);
                    // A debit purse shows its remaining balance, another purse the limits it has.
                    // With neither limit set the text stays empty and no line is added.
                    std::string state;
                    if (purse->IsDebitPurse()) {
                        state = Fmt2("Остаток: %.2f", purse->PurseRest()) + unit;
                    } else {
                        if (purse->HasDailyLimit()) state = Fmt2("Сут.лимит: %.2f", purse->DailyLimitBalance()) + unit;
                        if (purse->HasMonthlyLimit()) {
                            if (!state.empty()) state += "\r\n";
                            state += Fmt2("Мес.лимит: %.2f", purse->MonthlyLimitBalance()) + unit;
                        }
                    }
                    if (!state.empty()) text += "\r\n" + state;
                    if (!texts.empty()) texts += "\r\n";
                    texts += text;
                }
                // One UpdateCard covers the whole batch, and it is skipped when no addition found
                // its purse. The "pdac" flag governs the printout alone, not the top-up.
                if (applied) {
                    UpdateCard(card);
                    if (Flag("pdac"))
                        TopUpPrintouts.push_back("<ОТЛОЖЕННОЕ ПОПОЛНЕНИЕ>\r\nКарта №" + CardNoStr(card) + "\r\n" +
                                                 texts);
                }
            }
        }
        if (version > 5) {
            std::vector<NrDelayedAddition> items;
            if (client.QueryDelayedBonusAdditions(MakeCardIdent(card), card.GetLastDelayedBonusAddID(), items) == 0 &&
                !items.empty()) {
                std::string texts;
                bool applied = false;
                for (const auto& a : items) {
                    // Points are whole numbers: 4.6 becomes 5, while 0.4 becomes 0 and the item is
                    // passed over.
                    std::int32_t points = static_cast<std::int32_t>(std::llround(a.value));
                    if (points == 0) continue;
                    TBonusChange c = card.PerformDelayedBonusAddition(points, a.id);
                    // With 30 points on the card, a removal of 50 is tried again as 30. With none
                    // on the card points becomes 0, the failed result stands and the item is
                    // skipped below.
                    if (!c.ok && points < 0 && card.GetTotalBonuses() < -points) {
                        // A removal of more than the card holds takes what it holds.
                        points = -card.GetTotalBonuses();
                        c = points != 0 ? card.PerformDelayedBonusAddition(points, a.id) : c;
                    }
                    if (!c.ok) continue;
                    applied = true;
                    // Logs the points really moved, which may be fewer than the host asked for.
                    client.LogAndDelDelayedBonusAdd(a.id, points, static_cast<std::int32_t>(card.GetAccountNumber()));
                    texts += "\r\nКод: " + std::to_string(a.id) + "\r\n бонусы: " + std::to_string(points);
                }
                if (applied) {
                    UpdateCard(card);
                    if (Flag("pdbac"))
                        BonusPrintouts.push_back("<ОТЛОЖЕННОЕ ПОПОЛНЕНИЕ БОНУСОВ>\r\nКарта №" + CardNoStr(card) +
                                                 texts + "\r\nОстаток: " + std::to_string(card.GetTotalBonuses()));
                }
            }
        }
    });
    // Reached only when the update above ended without an exception, so no receipt is printed for
    // additions that failed to reach the card.
    for (const auto& p : TopUpPrintouts) client.PrintTermReceipt(p);
    for (const auto& p : BonusPrintouts) client.PrintTermReceipt(p);
}

// The sum is asked for before the card is loaded, so a cancelled or wrong entry ends the request
// without touching the card. An entry that comes to zero kopecks ends with the same result, -6, as
// a cancelled one.
void TNrTerm::DoCredit()
{
    TRudNrTermCallbackClient& client = Client();
    double amount = 0;
    const std::int32_t args[6] = {0, 0, 0, 0, 0, 0};
    if (client.InputNumber("Кредитование карты", "Введите сумму кредитования", 0, amount, args) != 0)
        throw ETermError::CreateTermResult(-6, {});
    if (Kopecks(amount) == 0) throw ETermError::CreateTermResult(-6, {});
    if (amount < 0) SignalTermError(-21, "Неправильная сумма к кредитованию");
    auto card = LoadClientCard(true, false, Flag("dcfet"));
    WithCardUpdate(card.get(), [&] {
        if (!Flag("dcfet") && card->IsExpired()) throw ETermError::CreateTermResult(-46, {});
        // Tries the money purse for code 0 first, then falls back to the card's money purse if it
        // has just one. Without a debit purse at the end of this the credit is refused before
        // anything is changed.
        TCardPurse* purse = card->FindMoneyPurse(0, true);
        if (!purse) purse = card->FindOnlyMoneyPurse();
        if (!purse) SignalTermError(-21, "На карте не открыт рублевый кошелек");
        if (!purse->IsDebitPurse()) SignalTermError(-21, "Рублевый кошелек должен быть дебетовым");
        card->CreditMoney(amount);
        UpdateCard(*card);
        // Must follow CreditMoney, since the record takes the purse's balance at the time of the
        // call.
        client.RecordNrCardCredit2(*card, *purse, CardOperation(Request.TranId, purse, 0, 0.001, amount, amount, 1, 0));
        TCheckLinesInput in;
        in.Card = card.get();
        in.AmountDue = amount;
        in.RequestedAmount = amount;
        in.Purse = purse;
        const std::string lines = CardOperationCheckLines(in);
        Result.CardNo = CardNoStr(*card);
        Result.Amount = amount;
        Result.CheckLines = lines;
        StoreCheckLines(Request.TranId, lines);
    });
}

void TNrTerm::DoCreditFuelCard(bool byMoney)
{
    TRudNrTermCallbackClient& client = Client();
    auto card = LoadClientCard(true, false, Flag("dcfet"));
    WithCardUpdate(card.get(), [&] {
        if (!Flag("dcfet") && card->IsExpired()) throw ETermError::CreateTermResult(-46, {});
        // By quantity the request's millilitres become litres: 25000 gives 25.
        const double value = byMoney ? Request.Amount : Request.Quantity / 1000.0;
        TCardPurse* purse = card->FindCreditPurse(Request.Product);
        if (!purse) purse = card->FindMoneyPurse(0, true);
        if (!purse) SignalTermError(-21, "Не найден соответствующий кошелек");
        double amount = 0, quantity = 0;
        // Product 0 credits the money purse with the request's amount, whatever byMoney says; a
        // negative product ends with -4.
        if (Request.Product < 1) {
            if (Request.Product != 0) throw ETermError::CreateTermResult(-4, {});
            card->CreditMoney(Request.Amount);
            amount = Request.Amount;
        } else {
            const auto c = card->CreditPurseForProduct(Request.Product, byMoney, value, Request.Price);
            amount = c.money;
            quantity = c.volume;
            // The credit may land in another purse than the one found above, so the journal record
            // and the check lines take the one the card names.
            purse = card->FindPurseByID(c.purseId);
            Result.Quantity = static_cast<std::int32_t>(std::llround(quantity * 1000.0));
            // The effective price is worked back from what was credited: 1000 for 20 litres gives
            // 50. A credit without volume gets 0, which avoids dividing by zero.
            Result.Price = quantity > 0 ? amount / quantity : 0;
        }
        UpdateCard(*card);
        Result.Amount = amount;
        Result.CardNo = CardNoStr(*card);
        TCheckLinesInput in;
        in.Card = card.get();
        in.AmountDue = amount;
        in.RequestedAmount = amount;
        in.QuantitySold = quantity;
        in.ProductCode = Request.Product;
        in.Purse = purse;
        StoreCheckLines(Request.TranId, CardOperationCheckLines(in));
        client.RecordNrCardCredit2(*card, *purse, CardOperation(Request.TranId, purse, Request.Product,
                                                                quantity > 0 ? quantity : 0.001, Request.Price, amount,
                                                                1, 0));
    });
}

}  // namespace terminals
