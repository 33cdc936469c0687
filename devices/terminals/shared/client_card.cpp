/*
 * Applies the rules of a client card to its records in memory: which purse serves a product,
 * whether a debit or refund is allowed, and how purses, daily debit and bonus counters change.
 * Debits collect candidate purses in order of preference, test them against the card's dates, the
 * card-wide limits and the purse's own limits, and only then change anything. All of this works on
 * shared records that track their own modifications, which the caller commits or cancels together.
 * After loading, PostLoad has to roll the day and month counters forward before the limits mean
 * anything; before writing, PreUpdate validates the purses and settles the header.
 */
#include "devices/terminals/shared/client_card.h"

#include <algorithm>
#include <cmath>

#include "core/base/time/timeutil.h"
#include "core/base/money/utils_money.h"
#include "data/events/event_values.h"
#include "devices/terminals/shared/card_interface.h"

namespace terminals {

namespace {

constexpr std::uint8_t kNoDiscountType = 1;
// A caller's discount type that asks for the card's own discount only.
constexpr std::uint8_t kDiscountTypeNotSet = 255;

double Money(std::int64_t units) { return core::utils::UnitsToCurr(units).ToDouble(); }
std::int64_t Units(double money) { return core::utils::CurrToUnits(rtl::Currency::FromDouble(money)); }
rtl::Currency Curr(double money) { return rtl::Currency::FromDouble(money); }
double OneMinorUnit() { return Money(1); }
// Drops the time of day, so dates compare by calendar day.
double WholeDay(rtl::TDateTime t) { return std::floor(t.Value()); }

// The card's counters are 32-bit; a sum past them is refused, not wrapped.
std::int32_t CardField(std::int64_t v)
{
    if (v < INT32_MIN || v > INT32_MAX) ECardError::Signal(kCardErrBadValue, "переполнение счетчика карты");
    return static_cast<std::int32_t>(v);
}

// The card-wide rules every debit check shares: the service check and the
// purse's presence first.
bool RefusedBeforePurse(const TClientCard& card, const TCardPurse* purse, TCardDebitResult& r)
{
    // The service check runs first, so a card outside its dates is refused for that reason even
    // when the purse is missing too. The purse id is filled in only once both tests pass.
    r.code = card.CheckServicePossibility();
    if (r.code == kRefusalNone && !purse) r.code = kRefusalNoPurse;
    if (r.code != kRefusalNone) return true;
    r.purseId = purse->GetPurseID();
    return false;
}

// The purse's own verdict with its excesses in purse values.
void PurseVerdict(const TCardPurse& purse, double volume, double money, TCardDebitResult& r)
{
    std::int64_t dailyExcess = 0, monthlyExcess = 0;
    r.code = purse.CanDebit(dailyExcess, monthlyExcess, volume, money);
    r.dailyExcess = purse.FromPurseUnits(dailyExcess);
    r.monthlyExcess = purse.FromPurseUnits(monthlyExcess);
}

// Raises the refusal unless it is a purse limit the caller may exceed.
void RaiseRefusal(std::uint8_t code, bool allowLimitExcess)
{
    // Only the purse's own daily and monthly limits can be waived. The card-wide daily limit and
    // the minimal rest have other codes and raise even with allowLimitExcess set.
    if (code == kRefusalNone) return;
    if (allowLimitExcess && (code == kRefusalMonthlyLimit || code == kRefusalDailyLimit)) return;
    ECardError::SignalServiceImpossible(code);
}

}  // namespace

// ---- TNrCard ----

TNrCard::TNrCard(TNrCardInterface* intf, std::unique_ptr<TCommonCardHeaderRec> header)
    : intf_(intf), header_(header ? std::move(header) : std::make_unique<TCommonCardHeaderRec>(2))
{
}

// Every date rule of the card reads the time here, so a clock that has been set governs validity,
// expiry and the day and month rollover alike.
rtl::TDateTime TNrCard::Now() const { return clock_ ? clock_() : rtl::Now(); }

// ---- TClientCard: records ----

TClientCard::TClientCard(TNrCardInterface* intf, std::unique_ptr<TCommonCardHeaderRec> header)
    : TNrCard(intf, std::move(header)), clientHeader_(2), volatile_(2), bonus_(2), volatileEx_(2)
{
}

std::string TClientCard::GetCardID() const { return std::to_string(GetAccountNumber()); }

// The card is as new as its newest record: with the header at 2 and one purse at 4 the answer is
// 4. The bonus record counts only on a card that has a bonus purse.
std::uint8_t TClientCard::GetCardVersion() const
{
    std::uint8_t v =
        std::max({TNrCard::GetCardVersion(), clientHeader_.Version(), volatile_.Version(), volatileEx_.Version()});
    if (GetHasBonusPurse()) v = std::max(v, bonus_.Version());
    for (const TCardPurse* p : purses_) v = std::max(v, p->Version());
    return v;
}

// Builds a bit mask of the areas that have changes. The records visited here must be the same as
// in CommitModifications and CancelModifications; a record added to only one of the three would be
// reported and never settled, or settled and never reported.
std::uint16_t TClientCard::ModifiedAreas() const
{
    std::uint16_t areas = TNrCard::ModifiedAreas();
    if (clientHeader_.Modified()) areas |= kAreaClientHeader;
    if (volatile_.Modified()) areas |= kAreaVolatileData;
    if (volatileEx_.Modified()) areas |= kAreaVolatileDataEx;
    if (GetHasBonusPurse()) areas |= bonus_.ModifiedAreas();
    for (const TCardPurse* p : purses_) areas |= p->ModifiedAreas();
    return areas;
}

void TClientCard::CommitModifications()
{
    TNrCard::CommitModifications();
    clientHeader_.CommitModifications();
    volatile_.CommitModifications();
    if (GetHasBonusPurse()) bonus_.CommitModifications();
    volatileEx_.CommitModifications();
    for (TCardPurse* p : purses_) p->CommitModifications();
}

// Returns every record to its uncommitted starting point, so a failed operation can be undone as a
// whole rather than record by record.
void TClientCard::CancelModifications()
{
    TNrCard::CancelModifications();
    clientHeader_.CancelModifications();
    volatile_.CancelModifications();
    if (GetHasBonusPurse()) bonus_.CancelModifications();
    volatileEx_.CancelModifications();
    for (TCardPurse* p : purses_) p->CancelModifications();
}

// The list takes ownership, so the reference is taken before the pointer is moved away. The index
// is the count before the addition: the first purse gets 0, the second 1. The argument must not be
// null.
TCardPurse& TClientCard::AddPurse(std::unique_ptr<TCardPurse> purse)
{
    TCardPurse& added = *purse;
    added.SetIndex(purses_.Count());
    purses_.Add(std::move(purse));
    return added;
}

// ---- Accessors ----

double TClientCard::GetDailyMoneyLimit() const { return Money(clientHeader_.GetDailyMoneyLimitInUnits()); }
double TClientCard::GetMinimalMoneyRest() const { return Money(clientHeader_.GetMinimalMoneyRestInUnits()); }
double TClientCard::GetDailyDebit() const { return Money(volatile_.GetDailyDebitInUnits()); }
void TClientCard::SetDailyDebit(double money) { volatile_.SetDailyDebitInUnits(CardField(Units(money))); }

// A stored discount of 0 means the card has none and is reported as kNoDiscountType with value 0;
// anything else is reported as a percentage.
void TClientCard::GetDiscountTypeAndValue(std::uint8_t& type, double& value) const
{
    if (clientHeader_.GetDiscount() != 0) {
        type = data::kDiscountPercent;
        value = GetDiscount();
    } else {
        type = kNoDiscountType;
        value = 0;
    }
}

rtl::TDateTime TClientCard::GetLastUpdateTimeUTC() const
{
    return CardDateTimeToUtcDateTime(volatile_.GetLastUpdateTime());
}

rtl::TDateTime TClientCard::GetLastUpdateTime() const { return core::timeutil::UtcToLocal(GetLastUpdateTimeUTC()); }

// Only a step back to an earlier day is refused. With 10:00 stored, 09:00 of the same day is
// accepted, so small clock corrections pass, while a time on the day before raises
// kCardErrBadUpdateTime and leaves the stored stamp as it was.
void TClientCard::SetLastUpdateTimeUTC(rtl::TDateTime utc)
{
    const std::uint32_t card = UtcDateTimeToCardDateTime(utc);
    if (CardDateTimeDayNumber(card) < CardDateTimeDayNumber(volatile_.GetLastUpdateTime()))
        ECardError::Signal(kCardErrBadUpdateTime);
    volatile_.SetLastUpdateTime(card);
}

void TClientCard::SetLastUpdateTime(rtl::TDateTime local) { SetLastUpdateTimeUTC(core::timeutil::LocalToUTC(local)); }

// ---- Purse search ----

namespace {

// One step of a search that is resumed by passing the last result as after. The first call prefers
// the purse with exactly this code; later calls give only purses that list the code as an
// equivalent, in card order. With purses A (code 5), B and C (both equivalent to 5) the calls
// return A, B, C and then nullptr. Without equivalents a resumed search ends at once.
template <class Pred>
TCardPurse* FindNext(const TCardPurseList& purses, std::int32_t code, const TCardPurse* after, bool equivalents,
                     Pred kind)
{
    if (after == nullptr)
        for (TCardPurse* p : purses)
            if (kind(*p) && p->GetGoodsCode() == code) return p;
    if (!equivalents) return nullptr;
    // A first call, or an after that is not in the list, scans from the beginning; otherwise
    // purses are skipped up to and including after, so that the same one is not returned twice.
    bool started = after == nullptr || !purses.Includes(after);
    for (TCardPurse* p : purses) {
        if (!started) {
            started = p == after;
            continue;
        }
        if (kind(*p) && p->HasEquivProdCode(code)) return p;
    }
    return nullptr;
}

}  // namespace

TCardPurse* TClientCard::FindNextFuelPurse(std::int32_t code, const TCardPurse* after, bool equivalents) const
{
    return FindNext(purses_, code, after, equivalents, [](const TCardPurse& p) { return p.IsFuelPurse(); });
}

TCardPurse* TClientCard::FindNextMoneyPurse(std::int32_t code, const TCardPurse* after, bool equivalents) const
{
    return FindNext(purses_, code, after, equivalents, [](const TCardPurse& p) { return p.IsMoneyPurse(); });
}

TCardPurse* TClientCard::FindFuelPurse(std::int32_t code, bool equivalents) const
{
    return FindNextFuelPurse(code, nullptr, equivalents);
}

TCardPurse* TClientCard::FindMoneyPurse(std::int32_t code, bool equivalents) const
{
    return FindNextMoneyPurse(code, nullptr, equivalents);
}

// Gives a purse only when the choice is unambiguous: none or two money purses both give nullptr.
TCardPurse* TClientCard::FindOnlyMoneyPurse() const
{
    TCardPurse* found = nullptr;
    for (TCardPurse* p : purses_) {
        if (!p->IsMoneyPurse()) continue;
        if (found) return nullptr;
        found = p;
    }
    return found;
}

// Looks at the code alone, whether the purse holds fuel or money, and takes the first match in
// card order.
TCardPurse* TClientCard::FindPurseByGoodsCode(std::int32_t code) const
{
    for (TCardPurse* p : purses_)
        if (p->GetGoodsCode() == code) return p;
    return nullptr;
}

TCardPurse* TClientCard::FindPurseByID(std::int64_t id) const
{
    for (TCardPurse* p : purses_)
        if (static_cast<std::int64_t>(p->GetPurseID()) == id) return p;
    return nullptr;
}

// For callers that can't go on without the purse: an unknown id raises kCardErrPurseNotFound
// instead of returning null.
TCardPurse& TClientCard::GetPurseByID(std::int64_t id) const
{
    TCardPurse* p = FindPurseByID(id);
    if (!p) ECardError::Signal(kCardErrPurseNotFound);
    return *p;
}

// The order of the result is the order of preference, because the debit checks take the first
// purse that accepts. For a product code 5 it is the fuel purses for 5, then the money purses for
// 5, then the money purse found for code 0. Code 255 looks for its own money purse before that
// last one, and code 0 goes straight to it. The pointers are borrowed from the card, so the list
// must not outlive it.
std::unique_ptr<TCardPurseList> TClientCard::SuitablePurses(std::int32_t code, bool equivalents) const
{
    auto list = std::make_unique<TCardPurseList>(false);
    if (code == 255) {
        list->Add(FindMoneyPurse(255, false));
    } else if (code != 0) {
        for (auto* p = FindNextFuelPurse(code, nullptr, equivalents); p; p = FindNextFuelPurse(code, p, equivalents))
            list->Add(p);
        for (auto* p = FindNextMoneyPurse(code, nullptr, equivalents); p; p = FindNextMoneyPurse(code, p, equivalents))
            list->Add(p);
    }
    list->Add(FindMoneyPurse(0, true));
    return list;
}

// Equivalents are not considered for the product itself, so a credit goes to the purse of exactly
// that code or falls back to the money purse found for code 0. The debit-purse test is applied to
// the purse chosen: if it fails, the answer is nullptr and no further candidate is tried.
TCardPurse* TClientCard::FindCreditPurse(std::int32_t code) const
{
    TCardPurse* p;
    if (code == 0 || code == 255) {
        p = FindMoneyPurse(code, false);
    } else {
        p = FindFuelPurse(code, false);
        if (!p) p = FindMoneyPurse(code, false);
        if (!p) p = FindMoneyPurse(0, true);
    }
    return p && p->IsDebitPurse() ? p : nullptr;
}

// ---- Checks ----

std::uint8_t TClientCard::CheckServicePossibility() const
{
    // The tests run from start date to expiry to update time, and the first that fails names the
    // refusal. On the start day itself the card is already valid. IgnoreExpiry switches off the
    // expiry test alone.
    const rtl::TDateTime now = Now();
    if (WholeDay(now) < clientHeader_.GetInitDate()) return kRefusalNotYetValid;
    if (!IgnoreExpiry && IsExpired()) return kRefusalExpired;
    if (!LastUpdateTimeIsValid()) return kRefusalBadUpdateTime;
    return kRefusalNone;
}

// An expiry of 0 or 1, or one equal to the start date, means the card does not expire. Otherwise
// the expiry day still counts as valid: with day 45000 stored, the card works on 45000 and is
// expired on 45001.
bool TClientCard::IsExpired() const
{
    const std::uint16_t expire = clientHeader_.GetExpireDate();
    return expire > 1 && WholeDay(Now()) > expire && clientHeader_.GetInitDate() != expire;
}

// The stored time may run ahead of the clock by less than 10800 seconds, three hours; any time in
// the past passes. This tolerates clocks that differ between terminals but catches a stamp from
// the future.
bool TClientCard::LastUpdateTimeIsValid() const { return (GetLastUpdateTime() - Now()) * rtl::kSecsPerDay < 10800.0; }

// Refunds and cards without a minimal rest never break the rule, nor does a card with an unlimited
// purse, whose total can't be given. Leaving exactly the minimum is allowed: with a total of 500
// and a rest of 100, a debit of 400 passes and 401 does not.
bool TClientCard::WillExcessMinimalMoneyRest(double money) const
{
    if (money <= 0 || clientHeader_.GetMinimalMoneyRestInUnits() == 0) return false;
    double total = 0;
    if (!GetTotalMoneyRest(total)) return false;
    return GetMinimalMoneyRest() > total - money;
}

// Adds up what the purses would still let go, fuel being valued at the purse's own price without a
// discount. A purse that refuses a debit contributes nothing. On false an unlimited purse was met
// and total holds only a partial sum, which must not be used.
bool TClientCard::GetTotalMoneyRest(double& total) const
{
    total = 0;
    for (const TCardPurse* p : purses_) {
        std::int64_t units = 0;
        if (p->QueryMaxDebit(units) != kRefusalNone) continue;
        if (units == kCardNoLimit) return false;
        if (p->IsMoneyPurse())
            total += p->FromPurseUnits(units);
        else
            total += data::mlDozeCost(units, kNoDiscountType, 0, Curr(p->Price())).ToDouble();
    }
    return true;
}

// Turns the request into millilitres first, whichever way it was given, and derives the money from
// those, so that limits are tested against the volume actually dispensed. A negative amount stands
// for a refund.
TCardDebitResult TClientCard::CheckDebitPurseForFuel(const TCardPurse* purse, bool byMoney, double amount, double price,
                                                     std::uint8_t discountType, double discountValue) const
{
    TCardDebitResult r;
    if (RefusedBeforePurse(*this, purse, r)) return r;
    std::int64_t ml;
    if (byMoney) {
        // The conversion is given the absolute amount and the sign is put back afterwards, so a
        // refund rounds the same way as a debit of that size.
        ml = data::DozeFromCost(discountType, 1, discountValue, Curr(price), Curr(std::fabs(amount)));
        if (amount < 0) ml = -ml;
    } else {
        ml = data::l2bml(amount);
    }
    const double money = data::mlDozeCost(ml, discountType, discountValue, Curr(price)).ToDouble();
    // A refund, or an amount too small to make one millilitre, ends here with no refusal: only the
    // service check and the purse's presence apply to it, since limits bound what is taken from
    // the card.
    if (ml <= 0) return r;
    r.code = CardWideRefusal(money);
    if (r.code == kRefusalNone) PurseVerdict(*purse, data::Int64ThousandthsToFloat(ml), money, r);
    return r;
}

// The minimal rest is tested before the daily limit, so it names the refusal when both are broken.
// A stored limit of 0 means no limit, and reaching the limit exactly is allowed: with 1000 as the
// limit and 700 already debited, 300 passes and 301 is refused.
std::uint8_t TClientCard::CardWideRefusal(double money) const
{
    if (WillExcessMinimalMoneyRest(money)) return kRefusalMinimalRest;
    if (clientHeader_.GetDailyMoneyLimitInUnits() != 0 && GetDailyDebit() + money > GetDailyMoneyLimit())
        return kRefusalCardDailyLimit;
    return kRefusalNone;
}

// Starts from what the purse itself allows and cuts it down by the minimal rest and then the daily
// limit. The amount is carried twice, as units of the purse and as the money e they are worth,
// because the card-wide limits are in money and the answer is in purse values. On any refusal
// maximum stays 0.
std::uint8_t TClientCard::QueryPurseMaxDebit(const TCardPurse* purse, std::uint8_t discountType, double discountValue,
                                             double price, double& maximum, bool& maximumIsMoney) const
{
    maximum = 0;
    maximumIsMoney = purse && purse->IsMoneyPurse();
    if (!purse) return kRefusalNoPurse;
    std::uint8_t code = CheckServicePossibility();
    if (code != kRefusalNone) return code;
    std::int64_t units = 0;
    code = purse->QueryMaxDebit(units);
    if (code != kRefusalNone) return code;

    // Kept aside because units may be replaced below; both are needed at the end to tell whether a
    // card-wide limit has cut an unlimited purse.
    const bool unbounded = units == kCardNoLimit;
    auto moneyOf = [&](std::int64_t u) {
        return purse->IsMoneyPurse() ? purse->FromPurseUnits(u)
                                     : data::mlDozeCost(u, discountType, discountValue, Curr(price)).ToDouble();
    };
    // The inverse of moneyOf. For fuel a negative e, which can arise once the minor unit is taken
    // off, is raised to zero; the units then come out below 1 and the caller refuses.
    auto unitsOf = [&](double e) -> std::int64_t {
        if (purse->IsMoneyPurse()) return purse->ToPurseUnits(e);
        return data::DozeFromCost(discountType, 2, discountValue, Curr(price), Curr(std::max(e, 0.0)));
    };
    double e = moneyOf(units);

    // The minimal rest only binds a card that has one; without it a markup
    // discount would cut the maximum below what the purse holds.
    double total = 0;
    if (clientHeader_.GetMinimalMoneyRestInUnits() != 0 && GetTotalMoneyRest(total)) {
        const double rest = GetMinimalMoneyRest();
        if (rest >= total) return kRefusalMinimalRest;
        if (total - rest < e) {
            // Stops one minor unit short of the bound, so the offered maximum stays inside it.
            // With a total of 500, a rest of 100 and 450 in the purse, 400 is less than 450 and e
            // becomes 400 less one minor unit.
            e = total - rest - OneMinorUnit();
            units = unitsOf(e);
            if (units < 1) return kRefusalMinimalRest;
        }
    }
    // Compares with e as the minimal rest may have left it, so the tighter of the two bounds
    // decides.
    if (clientHeader_.GetDailyMoneyLimitInUnits() != 0) {
        const double limit = GetDailyMoneyLimit();
        const double debit = GetDailyDebit();
        if (limit <= debit) return kRefusalCardDailyLimit;
        if (limit - debit < e) {
            e = limit - debit - OneMinorUnit();
            units = unitsOf(e);
            if (units < 1) return kRefusalCardDailyLimit;
        }
    }
    // An unlimited purse that nothing has cut is reported as a fixed large number, because its
    // marker is not a quantity that could be converted.
    maximum = unbounded && units == kCardNoLimit ? 2147483646.0 : purse->FromPurseUnits(units);
    return kRefusalNone;
}

// Passes the volume as negative, so CheckDebitPurseForFuel returns before the limits and only the
// card's dates and the purse's presence can refuse a refund.
std::uint8_t TClientCard::CheckRefundFuelPurse(const TCardPurse* purse, double volume, double price,
                                               std::uint8_t discountType, double discountValue) const
{
    return CheckDebitPurseForFuel(purse, false, -volume, price, discountType, discountValue).code;
}

// Tries the suitable purses in order of preference and returns the first that accepts. If none
// does, the refusal of the first one is reported, since that is the purse the customer would
// expect to pay with; an empty list gives kRefusalNoPurse.
TCardDebitResult TClientCard::CheckDebitFuel(std::int32_t goodsCode, bool byMoney, double amount, double price) const
{
    std::uint8_t type;
    double value;
    GetDiscountTypeAndValue(type, value);
    auto list = SuitablePurses(goodsCode, true);
    TCardDebitResult first;
    first.code = kRefusalNoPurse;
    for (std::int32_t i = 0; i < list->Count(); ++i) {
        TCardDebitResult r = CheckDebitPurseForFuel(list->GetPurseByIndex(i), byMoney, amount, price, type, value);
        // Set here as well because a check that is refused early leaves the id unset, and a caller
        // that waives a purse limit needs it to find the purse.
        r.purseId = list->GetPurseByIndex(i)->GetPurseID();
        if (r.code == kRefusalNone) return r;
        if (i == 0) first = r;
    }
    return first;
}

// Returns the first suitable purse that can be debited, with its maximum. If all refuse, the code
// and id are those of the first purse and maximum is 0; a purseId of -1 means the card has no
// suitable purse. A valid id is therefore no sign of success: check the returned code.
std::uint8_t TClientCard::FindDebitPurse(std::int32_t goodsCode, double price, std::int64_t& purseId,
                                         double& maximum) const
{
    std::uint8_t type;
    double value;
    GetDiscountTypeAndValue(type, value);
    auto list = SuitablePurses(goodsCode, true);
    purseId = -1;
    maximum = 0;
    std::uint8_t firstCode = kRefusalNoPurse;
    for (std::int32_t i = 0; i < list->Count(); ++i) {
        TCardPurse* p = list->GetPurseByIndex(i);
        double max = 0;
        bool isMoney = false;
        const std::uint8_t code = QueryPurseMaxDebit(p, type, value, price, max, isMoney);
        if (code == kRefusalNone) {
            purseId = p->GetPurseID();
            maximum = max;
            return code;
        }
        if (i == 0) {
            firstCode = code;
            purseId = p->GetPurseID();
        }
    }
    return firstCode;
}

// Limits are tested against the sum after the discount, which is what leaves the purse. A negative
// sum describes a refund.
TCardDebitResult TClientCard::CheckDebitMoneyPurse(const TCardPurse* purse, std::uint8_t discountType,
                                                   double discountValue, double sum) const
{
    TCardDebitResult r;
    if (RefusedBeforePurse(*this, purse, r)) return r;
    const double money = data::DiscountedPrice(discountType, 1, discountValue, sum);
    r.code = CardWideRefusal(money);
    if (r.code == kRefusalNone) PurseVerdict(*purse, 1, money, r);
    return r;
}

// Shop goods use code 255 without equivalents. As with fuel, the first purse that accepts wins,
// and otherwise the first refusal is the one reported.
TCardDebitResult TClientCard::CheckDebitMoney(std::uint8_t discountType, double discountValue, double sum) const
{
    auto list = SuitablePurses(255, false);
    TCardDebitResult first;
    first.code = kRefusalNoPurse;
    for (std::int32_t i = 0; i < list->Count(); ++i) {
        TCardDebitResult r = CheckDebitMoneyPurse(list->GetPurseByIndex(i), discountType, discountValue, sum);
        if (r.code == kRefusalNone) return r;
        if (i == 0) first = r;
    }
    first.purseId = -1;
    return first;
}

std::uint8_t TClientCard::CheckRefundMoney(const TCardPurse* purse, std::uint8_t discountType, double discountValue,
                                           double sum) const
{
    return CheckDebitMoneyPurse(purse, discountType, discountValue, -sum).code;
}

// ---- Operations ----

IntfPtr<IDiscountList> TClientCard::GetDiscountList(std::uint8_t discountType, double discountValue) const
{
    // Up to two entries, the caller's discount and then the card's own. A caller passing
    // kDiscountTypeNotSet, or a zero discount, adds nothing, and with no discount on the card
    // either the list stays empty.
    IntfPtr<IDiscountList> list = NewDiscountList({});
    if (discountType != kDiscountTypeNotSet && !IsZeroDiscount(discountType, discountValue))
        list->AddNew(discountType, 0, discountValue, {});
    std::uint8_t type;
    double value;
    GetDiscountTypeAndValue(type, value);
    if (!IsZeroDiscount(type, value)) list->AddNew(type, 0, value, {});
    return list;
}

// Checks, calculates and only then changes the card: whatever can raise for limits, a missing
// purse or an overflowing counter comes before the purse is debited. The discount arguments go in
// as the caller's discount and come back as the combined one for this volume.
TClientCard::TFuelDebit TClientCard::DebitFuel(std::int32_t goodsCode, bool byMoney, bool allowLimitExcess,
                                               double amount, double price, std::uint8_t& discountType,
                                               double& discountValue)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative amounts.
    if (!(amount > 0)) ECardError::Signal(kCardErrBadValue);
    IntfPtr<IDiscountList> list = GetDiscountList(discountType, discountValue);
    const TCardDebitResult check = CheckDebitFuel(goodsCode, byMoney, amount, price);
    RaiseRefusal(check.code, allowLimitExcess);
    TCardPurse& purse = GetPurseByID(check.purseId);

    const Quantas ml = byMoney ? list->CalcQuantity(2, Curr(price), Curr(amount), 10) : data::l2bml(amount);
    TFuelDebit d;
    d.volume = data::Int64ThousandthsToFloat(ml);
    // The money is calculated from the volume even when the request was given in money, so it can
    // differ slightly from amount; d.money is what was really charged.
    d.money = list->CalcAmount(Curr(price), ml).ToDouble();
    // Card fields are checked before any of them changes.
    const std::int32_t daily = CardField(Units(GetDailyDebit() + d.money));
    if (purse.IsFuelPurse())
        purse.DebitPurse(d.volume);
    else
        purse.DebitPurse(d.money);
    d.contentCode = purse.GetContentCodeForTransactionInfo();
    d.purseId = purse.GetPurseID();
    // Written after the purse has been debited, so if DebitPurse raises, the daily counter has not
    // moved.
    volatile_.SetDailyDebitInUnits(daily);
    list->Fold(discountType, discountValue, Curr(price), ml);
    return d;
}

// The refund is what was paid less what the fuel kept by the customer costs now. With 40 litres at
// 50 and no discount, 2000 was paid; giving back 10 leaves 30 litres worth 1500, so 500 is
// returned. Pricing the remainder, rather than the returned part, lets a discount that depends on
// volume be worked out again for what was kept.
double TClientCard::RefundFuel(std::int64_t purseId, std::uint8_t& discountType, double& discountValue,
                               double refundedVolume, double paidMoney, double debitedVolume, double price)
{
    TCardPurse* purse = FindPurseByID(purseId);
    if (!purse) ECardError::Signal(kCardErrBadValue);
    IntfPtr<IDiscountList> list = GetDiscountList(discountType, discountValue);
    const Quantas remaining = data::l2bml(debitedVolume - refundedVolume);
    list->Fold(discountType, discountValue, Curr(price), remaining);
    const std::uint8_t code = CheckRefundFuelPurse(purse, refundedVolume, price, discountType, discountValue);
    if (code != kRefusalNone) ECardError::SignalServiceImpossible(code);
    double refunded = paidMoney - list->CalcAmount(Curr(price), remaining).ToDouble();
    // Less than one minor unit is not worth a record: the function returns 0 before the purse or
    // the daily debit is touched.
    if (Units(refunded) < 1) return 0;
    // The daily counter belongs to the day of the last update. A refund reduces it only if that
    // day is today; otherwise the counter has no share of today's spending to give back.
    const bool today = WholeDay(GetLastUpdateTime()) == WholeDay(Now());
    // A refund is a debit with a negative value, in money for a money purse and in litres
    // otherwise.
    if (purse->IsMoneyPurse())
        purse->DebitPurse(-refunded);
    else
        purse->DebitPurse(-refundedVolume);
    if (today) TakeBackDailyDebit(refunded);
    return refunded;
}

// The discounts are folded into one before the check, so the limits are tested with the same
// discount that the charge is calculated with.
TClientCard::TFuelDebit TClientCard::DebitMoney(bool allowLimitExcess, double sum, std::uint8_t& discountType,
                                                double& discountValue)
{
    if (!(sum > 0)) ECardError::Signal(kCardErrBadValue);
    IntfPtr<IDiscountList> list = GetDiscountList(discountType, discountValue);
    list->FoldForAmount(discountType, discountValue, Curr(sum));
    const TCardDebitResult check = CheckDebitMoney(discountType, discountValue, sum);
    RaiseRefusal(check.code, allowLimitExcess);
    TCardPurse& purse = GetPurseByID(check.purseId);
    TFuelDebit d;
    d.money = data::DiscountedPrice(discountType, 1, discountValue, sum);
    // CardField may raise on overflow, so this comes before the purse is debited.
    const std::int32_t daily = CardField(Units(GetDailyDebit() + d.money));
    purse.DebitPurse(d.money);
    d.contentCode = purse.GetContentCodeForTransactionInfo();
    d.purseId = purse.GetPurseID();
    volatile_.SetDailyDebitInUnits(daily);
    return d;
}

// Accepts only a money purse and raises kCardErrBadValue for an unknown id or a fuel purse. The
// discount is folded for the refunded sum, and the discounted amount is what goes back to the
// purse and is returned to the caller.
double TClientCard::RefundMoney(std::int64_t purseId, std::uint8_t& discountType, double& discountValue, double sum)
{
    TCardPurse* purse = FindPurseByID(purseId);
    if (!purse || !purse->IsMoneyPurse()) ECardError::Signal(kCardErrBadValue);
    IntfPtr<IDiscountList> list = GetDiscountList(discountType, discountValue);
    list->FoldForAmount(discountType, discountValue, Curr(sum));
    const std::uint8_t code = CheckRefundMoney(purse, discountType, discountValue, sum);
    if (code != kRefusalNone) ECardError::SignalServiceImpossible(code);
    const double money = data::DiscountedPrice(discountType, 1, discountValue, sum);
    const bool today = WholeDay(GetLastUpdateTime()) == WholeDay(Now());
    purse->DebitPurse(-money);
    if (today) TakeBackDailyDebit(money);
    return money;
}

// The counter never goes below zero: with 300 debited today and 500 taken back it becomes 0.
// Anything under 0.001 is also treated as zero, which absorbs floating-point remainders.
void TClientCard::TakeBackDailyDebit(double money)
{
    const double daily = GetDailyDebit() - money;
    SetDailyDebit(daily < 0.001 ? 0 : daily);
}

// Prefers the money purse found for code 0 and otherwise accepts the card's money purse if there
// is exactly one. With several and no match for code 0, the choice would be a guess, so the
// service is refused.
std::int64_t TClientCard::CreditMoney(double amount)
{
    TCardPurse* purse = FindMoneyPurse(0, true);
    if (!purse) purse = FindOnlyMoneyPurse();
    if (!purse || !purse->IsDebitPurse()) ECardError::SignalServiceImpossible(kRefusalNoPurse);
    purse->CreditPurse(amount);
    return purse->GetPurseID();
}

// Works out both volume and money and credits the one the purse holds. The money is derived again
// from the whole millilitres, so for a request in money the credited value can differ from amount
// by rounding; use the returned figures on the receipt.
TClientCard::TCredit TClientCard::CreditPurseForProduct(std::int32_t goodsCode, bool byMoney, double amount,
                                                        double price)
{
    TCardPurse* purse = FindCreditPurse(goodsCode);
    if (!purse) ECardError::SignalServiceImpossible(kRefusalNoPurse);
    TCredit c;
    GetDiscountTypeAndValue(c.discountType, c.discountValue);
    const std::int64_t ml = byMoney ? data::DozeFromCost(c.discountType, 1, c.discountValue, Curr(price), Curr(amount))
                                    : data::l2bml(amount);
    c.volume = data::Int64ThousandthsToFloat(ml);
    c.money = data::mlDozeCost(ml, c.discountType, c.discountValue, Curr(price)).ToDouble();
    if (purse->IsMoneyPurse())
        purse->CreditPurse(c.money);
    else
        purse->CreditPurse(c.volume);
    c.purseId = purse->GetPurseID();
    return c;
}

// The result carries the counters as they were before the change, and ok tells whether it was
// made; on refusal nothing is written. The sum is done in 64 bits, so the range test itself can't
// overflow. With a total of 100, n = -100 leaves 0 and n = -150 is refused.
TBonusChange TClientCard::AddBonus(std::int32_t n)
{
    TBonusChange c{false, GetTotalBonuses(), GetPrevMonthBonuses(), GetBonusesOnStartOfMonth()};
    const std::int64_t total = GetTotalBonuses();
    if (n < 0 && total < -static_cast<std::int64_t>(n)) return c;
    if (total + n < 0 || total + n > INT32_MAX) return c;
    SetTotalBonuses(static_cast<std::int32_t>(total + n));
    c.ok = true;
    return c;
}

// The counterpart of AddBonus with the sign reversed; a negative n adds. With 100 on the card, 150
// is refused and -50 makes it 150.
TBonusChange TClientCard::RemBonus(std::int32_t n)
{
    TBonusChange c{false, GetTotalBonuses(), GetPrevMonthBonuses(), GetBonusesOnStartOfMonth()};
    const std::int64_t total = GetTotalBonuses();
    if (total < n || total - n > INT32_MAX) return c;
    SetTotalBonuses(static_cast<std::int32_t>(total - n));
    c.ok = true;
    return c;
}

// Takes whole rounded amounts. A decrease larger than the total is ignored without an error: with
// 100 stored, -150 leaves 100. An increase past 32 bits raises instead.
void TClientCard::ChangeBonusPayments(double x)
{
    const std::int64_t total = GetTotalBonusPayments();
    const std::int64_t delta = core::utils::roundaInt64(std::fabs(x));
    if (x >= 0)
        SetTotalBonusPayments(CardField(total + delta));
    else if (total >= delta)
        SetTotalBonusPayments(static_cast<std::int32_t>(total - delta));
}

// The id is recorded even when the card has no purse for the product, so the addition counts as
// dealt with either way.
void TClientCard::PerformDelayedAddition(std::int32_t goodsCode, std::int32_t id, double amount)
{
    if (TCardPurse* purse = FindPurseByGoodsCode(goodsCode)) purse->PerformDelayedAddition(amount);
    volatileEx_.SetLastDelayedAddID(id);
}

// Unlike the purse addition, the id is recorded only if the bonuses were really added, so a
// refused one is not marked as done. An id of 0 or less is not recorded.
TBonusChange TClientCard::PerformDelayedBonusAddition(std::int32_t amount, std::int32_t id)
{
    TBonusChange c = AddBonus(amount);
    if (c.ok && id > 0) volatileEx_.SetLastDelayedBonusAddID(id);
    return c;
}

// The next number is calculated first and stored last: an overflowing counter or a time on an
// earlier day raises before the number changes. A stored -1 means no transaction yet, so the first
// is 1, and a zero localTime stands for the current time.
void TClientCard::NoteUpdate(rtl::TDateTime localTime)
{
    const std::int32_t n = GetLastTranNumber();
    const std::int32_t next = n == -1 ? 1 : CardField(static_cast<std::int64_t>(n) + 1);
    SetLastUpdateTime(localTime.Value() == 0 ? Now() : localTime);
    SetLastTranNumber(next);
}

std::string TClientCard::RefusalText(std::uint8_t code) const
{
    return "Счет №" + std::to_string(GetAccountNumber()) + "\n" +
           "В обслуживании карты отказано: " + CardRefusalText(code);
}

// Raises on the first breach and changes nothing. Universal money purses are left out of the
// pairwise comparison and counted afterwards, so a second one gets its own message; code 255 has a
// separate text too, because it stands for shop goods.
void TClientCard::ValidatePurses() const
{
    for (const TCardPurse* p : purses_) {
        if (p->IsUniversalMoneyPurse()) continue;
        for (const TCardPurse* q : purses_) {
            if (q == p || q->GetGoodsCode() != p->GetGoodsCode()) continue;
            if (p->GetGoodsCode() == 255)
                ECardError::SignalGenericError(
                    "На карте не должно быть больше одного денежного кошелька для товаров магазина");
            ECardError::SignalGenericError(
                "На карте не должно быть кошельков с одинаковым кодом нефтепродукта или товара");
        }
    }
    int universal = 0;
    for (const TCardPurse* p : purses_)
        if (p->IsUniversalMoneyPurse() && ++universal > 1)
            ECardError::SignalGenericError("На карте не должно быть больше одного денежного кошелька");
}

// Run before the card is written. Validation comes first, so a card with conflicting purses raises
// before any record is touched.
void TClientCard::PreUpdate()
{
    ValidatePurses();
    int money = 0;
    for (TCardPurse* p : purses_) {
        p->PreUpdate();
        if (p->IsMoneyPurse()) ++money;
    }
    clientHeader_.SetPurseCount(static_cast<std::uint8_t>(purses_.Count()));
    // More than one money purse needs header version 4. The version is only ever raised here, so a
    // later removal of a purse does not bring it down.
    if (money > 1 && clientHeader_.Version() < 4) clientHeader_.SetVersion(4);
}

// Brings a freshly read card up to the current day and month, and returns true if that changed
// anything and the card needs writing.
bool TClientCard::PostLoad()
{
    if (TNrCardInterface* intf = Interface(); intf && intf->OnGetClientName) {
        std::string name;
        intf->OnGetClientName(GetClientCode(), name);
        clientName_ = std::move(name);
    }
    const rtl::TDateTime now = Now();
    // A card that is not yet valid, expired or stamped in the future is left untouched, since its
    // dates give no sound basis for a rollover. Expiry is tested directly, so IgnoreExpiry has no
    // effect here.
    if (WholeDay(now) < clientHeader_.GetInitDate() || IsExpired() || !LastUpdateTimeIsValid()) return false;

    bool changed = false;
    const rtl::TDateTime lastUpdate = GetLastUpdateTime();
    if (WholeDay(lastUpdate) < WholeDay(now)) {
        // The call stands before the || so that it runs for every purse; the other way round, the
        // first recharge would stop the rest from being checked.
        for (TCardPurse* p : purses_) changed = p->CheckRecharge(lastUpdate, now) || changed;
        if (volatile_.GetDailyDebitInUnits() != 0) {
            volatile_.SetDailyDebitInUnits(0);
            changed = true;
        }
    }
    const std::int32_t months = core::timeutil::MonthID(now) - core::timeutil::MonthID(lastUpdate);
    if (GetHasBonusPurse() && months > 0) {
        // After one month the earned bonuses are the total less the value at its start: last
        // update in March, now April, total 500 and start 420 give 80 for the previous month.
        // After a longer gap the previous month saw no activity, so it is 0.
        if (months == 1) {
            SetPrevMonthBonuses(GetTotalBonuses() - GetBonusesOnStartOfMonth());
            SetPrevMonthBonusPayments(GetTotalBonusPayments() - GetBonusPaymentsOnStartOfMonth());
        } else {
            SetPrevMonthBonuses(0);
            SetPrevMonthBonusPayments(0);
        }
        // Must follow the step above, which still needs the old starting values.
        SetBonusesOnStartOfMonth(GetTotalBonuses());
        SetBonusPaymentsOnStartOfMonth(GetTotalBonusPayments());
        changed = true;
    }
    // Notes only when the counters were rolled over. The last update time on the card is not moved
    // here; NoteUpdate does that.
    if (changed) lastReset_ = now;
    return changed;
}

}  // namespace terminals
