// Client card control (see the header).
#include "drivers/vimo/nr_card_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/runtime/runtime_services.h"
#include "data/events/event_values.h"
#include "devices/terminals/base/term.h"
#include "devices/terminals/maker/nr_term.h"
#include "devices/terminals/shared/card_purse.h"
#include "devices/terminals/shared/card_records.h"

namespace vimo {

namespace {

using terminals::TCardPurse;
using terminals::TClientCard;

// Host answers beyond this many records are not read.
constexpr std::size_t kMaxHostRecords = 100;
// A discount argument that adds nothing to the card's own discount.
constexpr std::uint8_t kNoCallerDiscount = 255;

std::string CurrencyText() { return core::FormatSettingsAdapter().GetCurrencyString(); }

// One value is formatted into a fixed buffer, so F("%.2f", 12.5) gives "12.50". The format must
// take exactly one double, and snprintf cuts the result at 127 bytes and still ends it with a
// zero.
std::string F(const char* format, double v)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// The line break goes between lines and not after the last, so a joined text can itself be the
// first element of another Join, as AppendUnderflowInfoToDebitCheckLines does.
std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += "\r\n";
        text += lines[i];
    }
    return text;
}

rtl::Currency Curr(double money) { return rtl::Currency::FromDouble(money); }

// Money at the price of the millilitres, with the discount given.
double MlCost(std::int64_t ml, std::uint8_t type, double value, double price)
{
    return data::mlDozeCost(ml, type, value, Curr(price)).ToDouble();
}
double MlCost(std::int64_t ml, double price) { return MlCost(ml, 0, 0, price); }
// The same for a discount that may be "not set".
double DiscountedMlCost(std::int64_t ml, std::uint8_t type, double value, double price)
{
    // Type 255 is this class's own mark for "no discount", so it is caught here and priced at the
    // full rate before it can reach mlDozeCost.
    return type == kNoCallerDiscount ? MlCost(ml, price) : MlCost(ml, type, value, price);
}

std::string PurseUnit(const TCardPurse& purse)
{
    if (purse.IsFuelPurse()) return "л.";
    if (purse.IsMoneyPurse()) return CurrencyText();
    return {};
}

// Fills the operation record shared by the recharge, credit, debit and refund reports. A null
// purse leaves its type, goods code and balance at zero, which suits a refund without the card.
// Quantity is in thousandths: 20 litres travel as 20000.
NrCardOperation Operation(std::int32_t tranId, const TCardPurse* purse, std::int32_t productCode, std::int32_t ml,
                          double price, double amount, std::uint8_t discountType, double discountValue)
{
    NrCardOperation op{};
    op.header.size = sizeof op;
    op.header.level = 1;
    op.tranId = tranId;
    op.purseType = purse ? purse->GetPurseType() : 0;
    op.goodsCode = purse ? purse->GetGoodsCode() : 0;
    op.productCode = productCode;
    op.quantity = ml;
    op.price = price;
    op.amount = amount;
    // The balance is the purse's rest at the moment of this call, so a record of a finished
    // operation has to be built after the purse was changed.
    op.balance = purse ? purse->FromPurseUnits(purse->RestInfo()) : 0;
    op.discountType = discountType;
    op.discountValue = discountValue;
    return op;
}

NrBonusEvent BonusEvent(const TClientCard& card, std::int32_t tranId, std::int32_t points, double amount,
                        std::int32_t kind)
{
    NrBonusEvent e{};
    e.header.size = sizeof e;
    e.header.level = 1;
    e.tranId = tranId;
    e.clientCode = card.GetClientCode();
    e.accountNumber = static_cast<std::int32_t>(card.GetAccountNumber());
    // Points carry their sign: a debit passes what was paid or accrued, and RefundFuel passes a
    // negative number when it takes earned points back.
    e.points = points;
    e.amount = amount;
    e.category = kind;
    return e;
}

// Copies by bytes and cuts what does not fit, keeping one byte for the closing zero. The capacity
// must be at least 1, since capacity - 1 is unsigned and would wrap at zero.
void CopyText(char* target, std::size_t capacity, const std::string& text)
{
    const std::size_t n = std::min(capacity - 1, text.size());
    std::memcpy(target, text.data(), n);
    target[n] = 0;
}

// The card as the refund data name it, for a refund without the card.
NrCardIdent IdentOf(const terminals::TNrRefundData& data)
{
    NrCardIdent id{};
    id.header.size = sizeof id;
    id.header.level = 1;
    id.issuerCode = data.IssuerCode;
    CopyText(id.cardId, sizeof id.cardId, data.CardGUID);
    id.printedNumber = data.DisplayNumber;
    id.clientCode = data.ClientCode;
    id.accountNumber = data.AccountNumber;
    return id;
}

}  // namespace

// Builds the number from the issuer code and the display number, the form used for check lines,
// for recharge reports and for the text kept in the refund data.
std::string TNrCardControl::CardNoStr(const TClientCard& card)
{
    return terminals::TNrTerm::CardNoStr(card.GetEmitentCode(), card.DisplayNumber());
}

void TNrCardControl::SetProductPrices(std::int32_t count, const void* records)
{
    // The new list replaces the old one as a whole. A null pointer or a count of zero therefore
    // leaves no prices, and ProdPrice then answers 0 for each code.
    ProductPrices.clear();
    const auto* bytes = static_cast<const std::uint8_t*>(records);
    for (std::int32_t i = 0; bytes && i < count; ++i) {
        // Records are 20 bytes apart, with the code at offset 4 and the price at offset 12 as a
        // 64-bit count of ten-thousandths: 525000 becomes 52.5. The fields are copied with memcpy
        // because the price may not lie on an 8-byte boundary.
        const std::uint8_t* r = bytes + 20 * static_cast<std::size_t>(i);
        std::int32_t code = 0;
        std::int64_t tenThousandths = 0;
        std::memcpy(&code, r + 4, 4);
        std::memcpy(&tenThousandths, r + 12, 8);
        ProductPrices.push_back({code, static_cast<double>(tenThousandths) / 10000.0});
    }
}

// The first record with the code wins if the list repeats it. When nothing matches, the output
// keeps what the caller had in it.
bool TNrCardControl::FindProductInfo(std::int32_t code, TProductPrice& out) const
{
    for (const auto& p : ProductPrices)
        if (p.Code == code) {
            out = p;
            return true;
        }
    return false;
}

double TNrCardControl::ProdPrice(std::int32_t code) const
{
    TProductPrice p;
    // Zero means "no price known". DebitFuel and RefundFuel use this lookup when their caller
    // gives a price of zero.
    return FindProductInfo(code, p) ? p.Price : 0;
}

// Sends the host one record for each purse on the card, with its present limits, and applies what
// comes back in the same vector. Client is used without a check, so the caller must have made sure
// of it, as PostLoadClientCard does.
void TNrCardControl::ApplyOverrides(TClientCard& card)
{
    std::vector<NrPurseOverrides> overrides;
    for (std::int32_t i = 0; i < card.PurseCount(); ++i) {
        const TCardPurse* purse = card.GetPurseAtIndex(i);
        if (!purse) continue;
        NrPurseOverrides o{};
        o.header.size = sizeof o;
        o.header.level = 2;
        // The index is what ties an answer to its purse afterwards. It is the position on the card
        // and not in the vector, as the two differ once an empty position is skipped.
        o.purseIndex = i;
        o.purseKind = purse->GetPurseType();
        o.productCode = purse->GetGoodsCode();
        // Limits travel in purse units, as the host's activity limits keep them.
        o.dailyLimit = purse->HasDailyLimit() ? static_cast<double>(purse->GetDailyLimitInPurseUnits()) : -1;
        o.monthlyLimit = purse->HasMonthlyLimit() ? static_cast<double>(purse->GetMonthlyLimitInPurseUnits()) : -1;
        overrides.push_back(o);
    }
    Note("Find purse overrides...");
    // Any answer but 0 leaves the card as it was read, with its own limits and product codes.
    if (Client->GetNrCardPurseOverrides(terminals::MakeCardIdent(card), overrides) != 0) {
        Note("Not found");
        return;
    }
    Note("Got purse overrides");
    for (const auto& o : overrides) {
        TCardPurse* purse =
            o.purseIndex >= 0 && o.purseIndex < card.PurseCount() ? card.GetPurseAtIndex(o.purseIndex) : nullptr;
        // The host may have changed the index, so one outside the card is skipped instead of being
        // used for a lookup.
        if (!purse) continue;
        Note("Perform override for purse [" + std::to_string(purse->GetGoodsCode()) + "]...");
        // A limit the host leaves at -1 is not overridden.
        const bool daily = o.hasDailyLimit != 0 && o.dailyLimit != -1;
        const bool monthly = o.hasMonthlyLimit != 0 && o.monthlyLimit != -1;
        // Both limits are rounded and passed even when just one is overridden; the two flags say
        // which of them counts. A daily limit of 49.6 purse units goes in as 50.
        purse->OverrideLimits(daily, monthly, static_cast<std::int32_t>(std::llround(o.dailyLimit)),
                              static_cast<std::int32_t>(std::llround(o.monthlyLimit)));
        // The count comes from the host, so it is held within the size of the substitutes array
        // before the codes are copied. With a count of zero the purse keeps the codes it had.
        const std::int32_t n = std::clamp(o.substituteCount, 0, NR_PURSE_SUBSTITUTES);
        if (n > 0) {
            std::vector<std::int32_t> codes(o.substitutes, o.substitutes + n);
            std::string list;
            for (std::int32_t c : codes) list += std::to_string(c) + " ";
            purse->SetEquivProdCodes(std::move(codes));
            Note("Set equiv prod codes (purse=" + std::to_string(purse->GetGoodsCode()) + " codes=[" + list + "])");
        }
        Note("OK");
    }
}

// Builds the slip for one addition. If the host has no name for the goods, the numeric code stands
// in, so the slip still says what was added.
std::string TNrCardControl::DelayedAdditionCheck(const TClientCard& card, const TCardPurse& purse,
                                                 const NrDelayedAddition& a) const
{
    std::string name;
    if (Client->GetFuelOrWareName({}, false, purse.GetGoodsCode(), name) != 0 || name.empty())
        name = "Код " + std::to_string(purse.GetGoodsCode());
    const std::string unit = purse.IsMoneyPurse() ? CurrencyText() : "л";
    return Join({"<ОТЛОЖЕННОЕ ПОПОЛНЕНИЕ>", "Карта: " + CardNoStr(card), "Код: " + std::to_string(a.id), "НП: " + name,
                 F("Кол-во: %.2f", a.value) + unit});
}

// Brings a freshly read card up to date in a fixed order: prices, the host's limit overrides,
// delayed additions, then delayed bonus points. The later steps depend on the host's version, and
// without a host the work ends after the prices.
void TNrCardControl::PostLoadClientCard(TClientCard& card)
{
    // Reports of recharges are suppressed by the card object's address. Another card may be loaded
    // into the same object, so the mark has to be dropped at each load or its recharges would go
    // unreported.
    rechargesReported_ = nullptr;
    for (std::int32_t i = 0; i < card.PurseCount(); ++i) {
        TCardPurse* purse = card.GetPurseAtIndex(i);
        TProductPrice p;
        // Prices are set before the additions are handled, because UpdateClientCard multiplies the
        // added quantity by the purse's price when it reports them.
        if (purse && FindProductInfo(purse->GetGoodsCode(), p)) purse->SetPrice(p.Price);
    }
    DelayedAddChecks.clear();
    if (!Client) return;
    const std::int32_t version = HostVersion();
    if (version > 2) ApplyOverrides(card);
    if (version > 3) {
        std::vector<NrDelayedAddition> items;
        // Hosts above version 4 are asked with the whole card, version 4 with the card's identity
        // and the last addition it has received.
        const std::int32_t r = version > 4 ? Client->QueryDelayedCardAdditions2(card, items)
                                           : Client->QueryDelayedCardAdditions(terminals::MakeCardIdent(card),
                                                                               card.GetLastDelayedAddID(), items);
        if (r == 0 && !items.empty()) {
            if (items.size() > kMaxHostRecords) items.resize(kMaxHostRecords);
            for (const auto& a : items) {
                TCardPurse* purse = card.FindPurseByGoodsCode(a.goodsCode);
                // An addition for goods the card has no purse for is passed over: it gets no slip
                // and no report.
                if (!purse) continue;
                // The table before level 5 carries whole quantities.
                const double quantity = version > 4 ? a.value : std::trunc(a.value);
                // The entry is made before the addition is performed, so the rest it records is
                // the purse's rest without this addition. UpdateClientCard reads the list and then
                // empties it.
                DelayedAdditionInfos.push_back(
                    {a.id, quantity, static_cast<std::int16_t>(a.goodsCode), purse->RestInfo()});
                card.PerformDelayedAddition(a.goodsCode, a.id, quantity);
                // The slip is made from a copy holding the quantity really applied. For a version
                // 4 host that sent 10.7, both the card and the slip get 10.
                NrDelayedAddition shown = a;
                shown.value = quantity;
                DelayedAddChecks.push_back(DelayedAdditionCheck(card, *purse, shown));
            }
            // One write covers all the additions, after the loop. The same call reports them to
            // the host, so the list must be complete by now.
            UpdateClientCard(card);
        }
    }
    if (version > 5) PerformDelayedBonusAdditions(card);
}

void TNrCardControl::PerformDelayedBonusAdditions(TClientCard& card)
{
    // Points for a card without a bonus purse would never be written.
    if (!card.GetHasBonusPurse()) return;
    std::vector<NrDelayedAddition> items;
    if (Client->QueryDelayedBonusAdditions(terminals::MakeCardIdent(card), card.GetLastDelayedBonusAddID(), items) !=
            0 ||
        items.empty())
        return;
    if (items.size() > kMaxHostRecords) items.resize(kMaxHostRecords);
    struct TDone {
        std::int32_t id, points;
    };
    std::vector<TDone> done;
    for (const auto& a : items) {
        // Points are whole numbers, so the host's value is rounded to the nearest: 12.5 gives 13.
        const auto points = static_cast<std::int32_t>(std::llround(a.value));
        // An addition the card refuses is left out of the list, and the host is then not told that
        // it was made.
        if (card.PerformDelayedBonusAddition(points, a.id).ok) done.push_back({a.id, points});
    }
    // The card is written before the host hears of the points. If the write throws, the loop below
    // is not reached and the host keeps its entries.
    UpdateClientCard(card);
    // The host deletes what it was told of; only points now on the card.
    for (const auto& d : done)
        Client->LogAndDelDelayedBonusAdd(d.id, d.points, static_cast<std::int32_t>(card.GetAccountNumber()));
}

void TNrCardControl::StoreClientCard(TClientCard& card)
{
    // The writing itself belongs to the handler. With none set this does nothing, and
    // UpdateClientCard goes on to its reports.
    if (OnStoreClientCard) OnStoreClientCard(card);
}

// Writes the card and then reports its recharges and delayed additions. Writing comes first so
// that a failed write, which throws, leaves nothing reported to the host.
void TNrCardControl::UpdateClientCard(TClientCard& card)
{
    auto forget = [this] { DelayedAdditionInfos.clear(); };
    try {
        StoreClientCard(card);
        if (Client) {
            const std::string cardNo = CardNoStr(card);
            // One loaded card may be written several times, for example after a debit and again
            // after its bonus points. The mark lets its recharges be reported once between loads.
            if (rechargesReported_ != &card) {
                for (std::int32_t i = 0; i < card.PurseCount(); ++i) {
                    const TCardPurse* purse = card.GetPurseAtIndex(i);
                    if (!purse || purse->LastRechargeValue() == 0) continue;
                    Client->RecordNrCardRecharge(
                        cardNo, purse->IsWarePurse() ? 1 : 0, purse->IsMoneyPurse() ? 0 : purse->GetGoodsCode(),
                        static_cast<std::int32_t>(purse->RestBeforeRecharge()), 0, purse->LastRechargeValue());
                }
                rechargesReported_ = &card;
            }
            for (const auto& info : DelayedAdditionInfos) {
                const TCardPurse* purse = card.FindPurseByGoodsCode(info.GoodsCode);
                if (!purse) continue;
                if (purse->IsDebitPurse()) {
                    const bool money = purse->IsMoneyPurse();
                    // On a money purse the added quantity is itself the money, so it is reported
                    // as one unit of that value: 500 gives quantity 1000 thousandths and value
                    // 500. For 20 litres at 50 the report holds 20000 and 1000.
                    const double quantity = money ? 1 : info.Quantity;
                    const double value = money ? info.Quantity : info.Quantity * purse->Price();
                    Client->RecordNrCardCredit2(card, *purse,
                                                Operation(info.Id, purse, info.GoodsCode,
                                                          static_cast<std::int32_t>(std::llround(quantity * 1000)),
                                                          purse->Price(), value, 1, 0));
                } else {
                    Client->RecordNrCardRecharge2(
                        terminals::MakeCardIdent(card),
                        Operation(info.Id, purse, info.GoodsCode,
                                  static_cast<std::int32_t>(std::llround(info.Quantity * 1000)), purse->Price(),
                                  info.Quantity * purse->Price(), 1, 0));
                }
            }
        }
    } catch (...) {
        // The list is emptied on failure too, or the additions would be reported with the next
        // card that is written. The exception then goes on to the caller.
        forget();
        throw;
    }
    forget();
}

// Asks the host for the points of a sale. It returns -1 when the host gives no answer, and in that
// case paymentsChange is left untouched.
std::int32_t TNrCardControl::CalculateBonuses(const TClientCard& card, std::int32_t productCode, std::int32_t ml,
                                              double price, double amount, double& paymentsChange) const
{
    NrBonusCalculation c{};
    c.schemeRef = -1;
    c.clientCode = card.GetClientCode();
    c.accountNumber = static_cast<std::int32_t>(card.GetAccountNumber());
    c.category = card.GetBonusCardCategory();
    c.productCode = productCode;
    c.quantity = ml;
    c.price = price;
    c.amount = amount;
    std::string text;
    if (Client->CalculateBonuses(c, text) != 0) return -1;
    paymentsChange = c.result;
    // The sign is dropped: a refund asks with a negative quantity and sum, and the caller decides
    // whether the points are added or removed.
    return static_cast<std::int32_t>(std::llround(std::fabs(c.bonusPoints)));
}

// Debits fuel by volume or by money, or only checks that it could. A check goes through the same
// card and discount calculations but skips the card writes, and it returns before the check lines,
// the host's debit record and the refund data are made.
TNrCardControl::TDebitResult TNrCardControl::DebitFuel(bool checkOnly, bool checkOnlyToo, bool byMoney,
                                                       std::int32_t volumeMl, double amount, double price,
                                                       std::int32_t productCode, std::int32_t pump, TClientCard& card,
                                                       std::int32_t orderId)
{
    const bool check = checkOnly || checkOnlyToo;
    const std::int32_t version = HostVersion();
    if (price == 0) price = ProdPrice(productCode);
    // Holds money for an order by money and litres for an order by volume, so it has meaning only
    // together with byMoney. An order of 20000 ml gives 20.0 here, and at a price of 50 its amount
    // becomes 1000.
    double orderValue;
    if (byMoney) {
        volumeMl = data::DozeFromCost(0, 0, 0, Curr(price), Curr(amount));
        orderValue = amount;
    } else {
        orderValue = volumeMl / 1000.0;
        amount = MlCost(volumeMl, price);
    }
    const terminals::TCardDebitResult possible = card.CheckDebitFuel(productCode, byMoney, orderValue, price);
    std::uint8_t reason = possible.code;
    bool overdraft = false;
    // For refusals 9 and 10 the host may allow an overdraft. Its consent clears the reason and is
    // passed on to card.DebitFuel, which would otherwise not know of it.
    if (check && version > 2 && (reason == 9 || reason == 10) && Client) {
        const TCardPurse* purse = card.FindPurseByID(possible.purseId);
        if (purse && Client->QueryOverdraftPossibility(card, *purse, orderValue, orderId) == 0) {
            reason = 0;
            overdraft = true;
        }
    }
    if (reason != 0) terminals::ECardError::SignalServiceImpossible(reason);

    // Bonus work needs three things together: a host, a version above 5 and a bonus purse on the
    // card. Without them the discount stays "not set" and no points are paid or accrued.
    const bool bonus = Client && version > 5 && card.GetHasBonusPurse();
    std::uint8_t discountType = kNoCallerDiscount;
    double discountValue = 0;
    std::int32_t paid = 0;
    if (bonus) {
        NrFuelDiscountRequest r{};
        r.callerWord = static_cast<std::int32_t>(card.GetAccountNumber());
        r.totalBonuses = card.GetTotalBonuses();
        r.lastMonthBonuses = card.GetPrevMonthBonuses();
        r.curMonthBonuses = card.GetCurMonthBonuses();
        r.cardCategory = card.GetBonusCardCategory();
        const TCardPurse* purse = card.FindPurseByID(possible.purseId);
        r.purseCode = purse ? purse->GetGoodsCode() : 0;
        r.quantity = volumeMl / 1000.0;
        r.sum = amount;
        r.price = price;
        r.warePurseCode = productCode;
        // No discount yet: nothing off the unit price.
        r.discountType = 1;
        r.discountValue = 0;
        r.schemaId = -1;
        r.thresholdTable = -1;
        if (Client->CalculateFuelDiscountForVimo(r) == 0) {
            discountType = r.discountType;
            discountValue = r.discountValue;
            // A negative number of points from the host counts as none, so the removal below
            // cannot turn into an addition.
            paid = std::max(0, r.bonusesToDebit);
        }
    }
    // Points the debit pays with leave the card with it; a card holding
    // fewer is refused rather than paid for with points it does not have.
    if (paid > 0 && !card.RemBonus(paid).ok)
        terminals::ECardError::SignalServiceImpossible(terminals::kRefusalPurseRest);
    // The card gets copies, so the host's discount terms stay unchanged for the vested discount,
    // the debit record and the refund data, whatever the call does with its arguments.
    std::uint8_t foldedType = discountType;
    double foldedValue = discountValue;
    const TClientCard::TFuelDebit d =
        card.DebitFuel(productCode, byMoney, overdraft, orderValue, price, foldedType, foldedValue);
    const TCardPurse* purse = card.FindPurseByID(d.purseId);

    if (!check) {
        UpdateClientCard(card);
        if (bonus) {
            // The money given away is the full cost of the ordered volume less its discounted
            // cost. If the host set no discount, both costs are equal and the event carries zero.
            const double discountMoney =
                MlCost(volumeMl, price) - DiscountedMlCost(volumeMl, discountType, discountValue, price);
            Client->LogVestedDiscount(BonusEvent(card, orderId, paid, discountMoney, 1));
        }
    }
    std::int32_t accrued = -1;
    if (bonus) {
        double change = 0;
        // Points are reckoned from the volume and money the card really debited, which may differ
        // from the order once a discount is applied.
        accrued = CalculateBonuses(card, productCode, static_cast<std::int32_t>(std::llround(d.volume * 1000)), price,
                                   d.money, change);
        if (accrued >= 0 && !check && card.AddBonus(accrued).ok) {
            card.ChangeBonusPayments(change);
            // This second write carries only the new points. The first one already reported the
            // recharges and emptied the delayed additions, so neither is sent twice.
            UpdateClientCard(card);
            Client->LogCardBonusCharge(BonusEvent(card, orderId, accrued, card.GetTotalBonuses(), 1));
        }
    }
    LastVolume = d.volume;
    LastAmount = d.money;
    // The price after discount: 950 for 20 litres gives 47.5. With no volume the unit price is
    // kept, which avoids a division by zero.
    LastPrice = d.volume > 0 ? d.money / d.volume : price;

    TDebitResult result;
    result.PurseId = d.purseId;
    result.Volume = d.volume;
    result.Amount = d.money;
    result.BonusesPaid = paid;
    result.BonusesAccrued = accrued;
    if (check) return result;

    DebitCheckLines = CardOperationCheckLines(card, byMoney ? kOpDebitFuelByMoney : kOpDebitFuelByVolume, d.money,
                                              d.volume, productCode, purse);
    const auto ml = static_cast<std::int32_t>(std::llround(d.volume * 1000));
    if (Client)
        Client->RecordNrCardDebit2(
            card, Operation(orderId, purse, productCode, ml, price, d.money, discountType, discountValue));
    // The refund data must stand on their own, as a later refund sees neither this debit nor, in
    // RefundFuelToAccount, the card. What is stored here is what those two methods calculate from,
    // so a field changed here has to be followed there.
    terminals::TNrRefundData data;
    data.CardGUID = card.GetCardGUID();
    data.CardNoStr = CardNoStr(card);
    data.FuelingPoint = pump;
    data.ProductCode = productCode;
    data.PurseId = static_cast<std::int32_t>(d.purseId);
    data.DisplayNumber = static_cast<std::int32_t>(card.DisplayNumber());
    data.IssuerCode = static_cast<std::int32_t>(card.GetEmitentCode());
    data.AccountNumber = static_cast<std::int32_t>(card.GetAccountNumber());
    data.ClientCode = card.GetClientCode();
    // The card's identifier is text in hexadecimal, so "1A2B" is stored as 6699.
    data.CardId = static_cast<std::int32_t>(std::strtoul(card.GetCardID().c_str(), nullptr, 16));
    data.IsMoney = false;
    data.DiscountType = discountType;
    data.DiscountValue = discountValue;
    data.ContentCode = d.contentCode;
    data.ByMoney = byMoney;
    data.Quantity = d.volume;
    data.Amount = d.money;
    data.TranId = orderId;
    data.BonusesPaid = paid;
    // A value of -1 says that no points were calculated. RefundFuel takes points back only when
    // this is above zero.
    data.BonusesEarned = accrued;
    data.HasBonusPurse = card.GetHasBonusPurse();
    result.RefundData = data.Save();
    return result;
}

// Returns fuel to the purse it was debited from and settles the bonus points in both directions.
// The result is the money returned per litre, not the sum.
double TNrCardControl::RefundFuel(TClientCard& card, std::int32_t volumeMl, const void* refundData,
                                  std::size_t refundSize, double price)
{
    const terminals::TNrRefundData data(refundData, refundSize);
    TCardPurse* purse = card.FindPurseByID(static_cast<std::uint32_t>(data.PurseId));
    if (!purse) terminals::ECardError::Signal(terminals::kCardErrPurseNotFound);
    if (price == 0) price = ProdPrice(data.ProductCode);
    const double litres = volumeMl / 1000.0;
    // Data older than the debited volume cover the refund alone.
    const double debited = data.Version >= 4 && data.Quantity > 0 ? data.Quantity : litres;
    const auto debitedMl = static_cast<std::int64_t>(std::llround(debited * 1000));

    double money = 0;
    std::int32_t points = 0;
    // Worked example: 20 litres at 50 were debited with 100 off for 100 points. Returning 5 litres
    // is worth 250, so all 100 points go back and 150 is left for the purse. Returning 1 litre is
    // worth 50, so 50 points go back and the purse gets nothing.
    if (data.BonusesPaid > 0) {
        const double worth = MlCost(volumeMl, price);
        const auto discountType = static_cast<std::uint8_t>(data.DiscountType);
        // What the points took off the debit.
        const double pointsWorth = std::max(
            0.0, MlCost(debitedMl, price) - DiscountedMlCost(debitedMl, discountType, data.DiscountValue, price));
        double restWorth = 0;
        // The small margin lets two equal sums pass as equal in spite of rounding in doubles. If
        // the points took nothing off, this branch is taken as well, which keeps a zero out of the
        // division below.
        if (worth + 1e-9 >= pointsWorth) {
            points = data.BonusesPaid;
            restWorth = worth - pointsWorth;
        } else {
            points = static_cast<std::int32_t>(std::llround(worth * data.BonusesPaid / pointsWorth));
        }
        std::uint8_t t = kNoCallerDiscount;
        double v = 0;
        if (purse->IsMoneyPurse()) {
            // What the purse paid less the full price of the fuel the client
            // keeps: the refunded worth beyond the points.
            if (restWorth > 0) money = card.RefundFuel(purse->GetPurseID(), t, v, litres, data.Amount, debited, price);
        } else if (restWorth > 0 && price > 0) {
            // Litres come back for the worth the points leave over.
            const double rest = restWorth / price;
            // In the example the 150 left over at a price of 50 puts 3 litres back on a fuel
            // purse, not the 5 returned, since the points made up for the other 2. The debited sum
            // is given at full price to match.
            money = card.RefundFuel(purse->GetPurseID(), t, v, rest, MlCost(debitedMl, price), debited, price);
        }
        if (points > 0) card.AddBonus(points);
    } else {
        std::uint8_t t = static_cast<std::uint8_t>(data.DiscountType);
        double v = data.DiscountValue;
        // With no points involved, the debit's own discount applies, and the card gets the debited
        // sum and volume so that a partial refund can be set against the whole.
        money = card.RefundFuel(purse->GetPurseID(), t, v, litres, data.Amount, debited, price);
    }
    // The purse and the points given back are written together, before the separate step that
    // takes earned points away.
    UpdateClientCard(card);

    const std::int32_t version = HostVersion();
    if (Client && version > 5 && card.GetHasBonusPurse() && data.BonusesEarned > 0) {
        double change = 0;
        const std::int32_t taken =
            CalculateBonuses(card, data.ProductCode, -volumeMl, price, -MlCost(volumeMl, price), change);
        if (taken >= 0) {
            // No more is taken than the debit earned: if the host now reckons 12 points and 10
            // were accrued, 10 are removed.
            const std::int32_t back = std::min(taken, data.BonusesEarned);
            if (card.RemBonus(back).ok) {
                card.ChangeBonusPayments(-change);
                UpdateClientCard(card);
                Client->LogCardBonusCharge(BonusEvent(card, data.TranId, -back, card.GetTotalBonuses(), 2));
            }
        }
    }
    // In the example above, 150 for 5 litres gives 30 although the fuel cost 50; the rest came
    // back as points. With no volume the answer is 0.
    const double refundPrice = litres > 0 ? money / litres : 0;
    RefundCheckLines = CardOperationCheckLines(card, kOpRefundFuel, money, litres, data.ProductCode, purse);
    if (Client)
        Client->RecordNrCardDebit2(card, Operation(data.TranId, purse, data.ProductCode, -volumeMl, price, -money,
                                                   static_cast<std::uint8_t>(data.DiscountType), data.DiscountValue));
    LastRefundPoints = points;
    return refundPrice;
}

// Refunds to the client's account when the card is not present. Nothing is written to a card, so
// the host's record is the whole refund and its failure must reach the caller.
void TNrCardControl::RefundFuelToAccount(std::int32_t volumeMl, const void* refundData, std::size_t refundSize,
                                         double price)
{
    const terminals::TNrRefundData data(refundData, refundSize);
    if (data.Version < 2) terminals::SignalTermError(-21, "Недостаточно данных для возврата");
    const double litres = volumeMl / 1000.0;
    const double amount =
        DiscountedMlCost(volumeMl, static_cast<std::uint8_t>(data.DiscountType), data.DiscountValue, price);
    NrCardOperation op = Operation(data.TranId, nullptr, data.ProductCode, -volumeMl, price, -amount,
                                   static_cast<std::uint8_t>(data.DiscountType), data.DiscountValue);
    // Operation had no purse to take the goods code from and left it zero, so the code saved at
    // the debit is filled in here.
    op.goodsCode = data.ContentCode;
    // Having no host counts as a refusal too. The price, card number and check lines below are set
    // only once the host has accepted the record.
    const std::int32_t answer = Client ? Client->RecordNrCardDebit2(IdentOf(data), op) : NR_CT_NOT_SUPPORTED;
    if (answer != 0) throw terminals::ETermError::CreateTermResult(answer, {});
    LastRefundPrice = price;
    CardNumberText = data.CardNoStr;
    RefundCheckLines = AccountOperationCheckLines(data, amount, litres);
}

std::string TNrCardControl::FuelOrWareCheckLine(const std::string& cardNumber, bool isWare, std::int32_t code) const
{
    return terminals::FuelOrWareCheckLine(Client, cardNumber, isWare, code);
}

// Prefers the host's name for the purse. Without one, code 0 is shown as the money purse and other
// codes by number.
std::string TNrCardControl::PurseCheckLine(const TCardPurse& purse) const
{
    const std::int32_t code = purse.GetGoodsCode();
    std::string name;
    if (Client && Client->GetFuelOrWareName({}, purse.IsWarePurse(), code, name) == 0 && !name.empty())
        return "Кошелек: " + name;
    if (code == 0) return "Кошелек: Денежный(" + CurrencyText() + ")";
    return "Кошелек: #" + std::to_string(code);
}

std::string TNrCardControl::CardOperationCheckLines(const TClientCard& card, std::int32_t operation, double amount,
                                                    double volume, std::int32_t product, const TCardPurse* purse) const
{
    const std::string cardNo = CardNoStr(card);
    // In other check modes the card number is the whole text, which is also what the handler below
    // returns on an error.
    if (CheckMode != 1) return "Карта: " + cardNo;
    // DebitFuel and RefundFuel call this after the card was written, so an error in making the
    // text must not undo or hide a finished operation.
    try {
        std::vector<std::string> lines;
        const bool discount = (operation >= 37 && operation <= 39) || operation == 45 || operation == 46;
        if (operation >= 30 && operation <= 32)
            lines.push_back("<КРЕДИТ КАРТЫ>");
        else if (operation == 33 || operation == 34 || operation == 42)
            lines.push_back("<ДЕБЕТ КАРТЫ>");
        else if (operation == 35 || operation == 43)
            lines.push_back("<ВОЗВРАТ НА КАРТУ>");
        else if (discount)
            lines.push_back("<СКИДКА ПО КАРТЕ>");
        lines.push_back("Карта:  " + cardNo);
        if (product > 0) lines.push_back(FuelOrWareCheckLine(cardNo, false, product));
        const std::string money = CurrencyText();
        // For the discount operations the parameters change meaning: volume holds the sum before
        // the discount and amount the sum after it. The limits and the purse are left out.
        if (discount) {
            if (volume > 0) lines.push_back(F("Сумма без скидки: %.2f", volume) + money);
            if (amount > 0) lines.push_back(F("Сумма со скидкой:  %.2f", amount) + money);
            return Join(lines);
        }
        if (volume > 0) lines.push_back(F("Кол-во: %.2f", volume) + (purse && purse->IsFuelPurse() ? "л." : ""));
        if (amount > 0) lines.push_back(F("Сумма:  %.2f", amount) + money);
        if (card.GetDailyMoneyLimit() > 0) {
            lines.push_back("Суточный лимит карты:");
            lines.push_back(F("  всего:   %.2f", card.GetDailyMoneyLimit()) + money);
            lines.push_back(F("  остаток: %.2f", card.GetDailyMoneyLimit() - card.GetDailyDebit()) + money);
        }
        if (purse) {
            const std::string unit = PurseUnit(*purse);
            lines.push_back(PurseCheckLine(*purse));
            auto limit = [&](const char* title, double total, double balance) {
                lines.push_back(title);
                lines.push_back(F(" всего:   %.2f", total) + unit);
                // A negative balance means the limit was passed, so it is printed without the sign
                // under another title: -12.5 appears as an excess of 12.50.
                if (balance >= 0)
                    lines.push_back(F(" остаток: %.2f", balance) + unit);
                else
                    lines.push_back(F(" превышение: %.2f", -balance) + unit);
            };
            if (purse->HasDailyLimit())
                limit("Суточный лимит кошелька:", purse->GetDailyLimit(), purse->DailyLimitBalance());
            // The monthly limit is shown for limit purses alone, while the daily one is shown for
            // whichever purse has it.
            if (purse->IsLimitPurse() && purse->HasMonthlyLimit())
                limit("Месячный лимит кошелька:", purse->GetMonthlyLimit(), purse->MonthlyLimitBalance());
            if (purse->IsDebitPurse()) {
                lines.push_back("Остаток:");
                lines.push_back(F("  %.2f", purse->PurseCredit()) + unit);
            }
        }
        return Join(lines);
    } catch (...) {
        return "Карта: " + cardNo;
    }
}

// The counterpart of CardOperationCheckLines for a refund without the card: everything comes from
// the refund data, so no limits or rest can be shown.
std::string TNrCardControl::AccountOperationCheckLines(const terminals::TNrRefundData& data, double amount,
                                                       double litres) const
{
    if (CheckMode != 1) return "Карта: " + data.CardNoStr;
    try {
        std::vector<std::string> lines{"<УЧЕТН. ВОЗВРАТ (БЕЗ КАРТЫ)>", "Карта:  " + data.CardNoStr};
        // The saved code may be negative, and the name is looked up by its size without the sign:
        // -3 is looked up and shown as 3.
        const std::int32_t goods = data.ContentCode < 0 ? -data.ContentCode : data.ContentCode;
        std::string name;
        if (Client && Client->GetFuelOrWareName({}, false, goods, name) == 0 && !name.empty())
            lines.push_back("Кошелек: " + name);
        else if (goods == 0)
            lines.push_back("Кошелек: Денежный(" + CurrencyText() + ")");
        else
            lines.push_back("Кошелек: #" + std::to_string(goods));
        lines.push_back(F("Кол-во: %.2f", litres) + "л.");
        lines.push_back(F("Сумма:  %.2f", amount) + CurrencyText());
        if (data.ProductCode > 0) lines.push_back(FuelOrWareCheckLine(data.CardNoStr, false, data.ProductCode));
        return Join(lines);
    } catch (...) {
        return "Карта: " + data.CardNoStr;
    }
}

// Adds to finished check lines what was filled and what is still to be returned. For 20000 ml
// ordered, 15500 filled and a price of 50, it shows 15.50 and 775.00, then 4.50 and 225.00.
std::string TNrCardControl::AppendUnderflowInfoToDebitCheckLines(const std::string& lines, std::int32_t orderedMl,
                                                                 std::int32_t filledMl, double price) const
{
    const std::string money = CurrencyText();
    const std::int32_t rest = orderedMl - filledMl;
    // Each sum is rounded to hundredths by itself, at the full price given and without a discount.
    auto cost = [&](std::int32_t ml) { return std::round(MlCost(ml, price) * 100) / 100; };
    return Join({lines, "Заправлено:", F("  Кол-во: %.2f", filledMl / 1000.0) + "л.",
                 F("  Сумма:  %.2f", cost(filledMl)) + money, "Отложложенный ворзварт:",
                 F("  Кол-во: %.2f", rest / 1000.0) + "л.", F("  Сумма:  %.2f", cost(rest)) + money});
}

}  // namespace vimo
