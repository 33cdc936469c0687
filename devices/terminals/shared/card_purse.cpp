#include "devices/terminals/shared/card_purse.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/base/time/timeutil.h"
#include "core/base/money/utils_money.h"
#include "data/events/event_values.h"

namespace terminals {

namespace {

// A value bound for a 32-bit card field; refused rather than wrapped.
std::int32_t Field32(std::int64_t v)
{
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        ECardError::Signal(kCardErrBadValue, "переполнение счетчика кошелька");
    return static_cast<std::int32_t>(v);
}

}  // namespace

TCardPurse::TCardPurse(TNrCardInterface* owner, std::uint8_t purseType) : owner_(owner), header_(2), data_(2)
{
    header_.SetPurseType(purseType);
    header_.SetPurse(this);
    data_.SetPurse(this);
}

void TCardPurse::SetIndex(std::int32_t index)
{
    if (index_ != -1 && index_ != index) {
        header_.MarkAsModified();
        data_.MarkAsModified();
    }
    index_ = index;
}

bool TCardPurse::IsFuelPurse() const
{
    const auto t = GetPurseType();
    return t == 1 || t == 5 || t == 7;
}
bool TCardPurse::IsMoneyPurse() const
{
    const auto t = GetPurseType();
    return t == 0 || t == 4 || t == 6;
}
bool TCardPurse::IsWarePurse() const
{
    const auto t = GetPurseType();
    return t == 8 || t == 9 || t == 10;
}
bool TCardPurse::IsDebitPurse() const
{
    const auto t = GetPurseType();
    return t == 0 || t == 1 || t == 8;
}
bool TCardPurse::IsLimitPurse() const
{
    const auto t = GetPurseType();
    return t == 4 || t == 5 || t == 9;
}
bool TCardPurse::IsUnlimitedPurse() const
{
    const auto t = GetPurseType();
    return t == 6 || t == 7 || t == 10;
}
bool TCardPurse::IsMoneyPurseForFuel() const { return IsMoneyPurse() && GetGoodsCode() >= 1 && GetGoodsCode() <= 254; }
bool TCardPurse::IsMoneyPurseForWares() const { return IsMoneyPurse() && GetGoodsCode() == 255; }
bool TCardPurse::IsUniversalMoneyPurse() const { return IsMoneyPurse() && GetGoodsCode() == 0; }

std::uint32_t TCardPurse::GetPurseID() const
{
    const auto goods = static_cast<std::uint32_t>(static_cast<std::int32_t>(GetGoodsCode()));
    return 0x80000000u | (static_cast<std::uint32_t>(GetPurseType()) << 16) | goods;
}

std::int32_t TCardPurse::GetContentCodeForTransactionInfo() const
{
    return IsMoneyPurse() ? -GetGoodsCode() : GetGoodsCode();
}

std::int64_t TCardPurse::ToPurseUnits(double value) const
{
    if (IsMoneyPurse()) return core::utils::CurrToUnits(rtl::Currency::FromDouble(value));
    if (IsFuelPurse()) return data::l2bml(value);
    return core::utils::roundaInt64(value * 1000.0);
}

double TCardPurse::FromPurseUnits(std::int64_t units) const
{
    if (IsMoneyPurse()) return core::utils::UnitsToCurr(units).ToDouble();
    if (IsFuelPurse()) return data::Int64ThousandthsToFloat(units);
    return static_cast<double>(units) / 1000.0;
}

std::int64_t TCardPurse::GetDailyLimitInPurseUnits() const
{
    return dailyOverride_ ? dailyOverrideValue_ : header_.GetDailyLimitInPurseUnits();
}

std::int64_t TCardPurse::GetMonthlyLimitInPurseUnits() const
{
    return monthlyOverride_ ? monthlyOverrideValue_ : header_.GetMonthlyLimitInPurseUnits();
}

bool TCardPurse::HasDailyLimit() const { return GetDailyLimitInPurseUnits() != kCardNoLimit; }

bool TCardPurse::HasMonthlyLimit() const { return IsLimitPurse() && GetMonthlyLimitInPurseUnits() != kCardNoLimit; }

void TCardPurse::OverrideLimits(bool daily, bool monthly, std::int32_t dailyLimit, std::int32_t monthlyLimit)
{
    if (!V2()) return;
    dailyOverride_ = daily;
    if (daily) dailyOverrideValue_ = dailyLimit;
    monthlyOverride_ = monthly;
    if (monthly) monthlyOverrideValue_ = monthlyLimit;
}

std::int64_t TCardPurse::PurseRestUnits() const
{
    if (IsDebitPurse())
        return V2() ? data_.GetCreditOrMonthlyDebit()
                    : static_cast<std::int64_t>(data_.GetCreditV1()) - data_.GetDebitV1();
    if (IsLimitPurse() && HasMonthlyLimit()) return std::max<std::int64_t>(MonthlyLimitBalanceUnits(), 0);
    return kPurseUnbounded;
}

std::int64_t TCardPurse::RestInfo() const
{
    const std::int64_t rest = PurseRestUnits();
    return rest == kPurseUnbounded ? 0 : rest;
}

std::int64_t TCardPurse::DailyLimitBalanceUnits() const
{
    if (!HasDailyLimit() || !V2()) return kPurseUnbounded;
    return GetDailyLimitInPurseUnits() - data_.GetDailyDebit();
}

std::int64_t TCardPurse::MonthlyLimitBalanceUnits() const
{
    if (!HasMonthlyLimit()) return kPurseUnbounded;
    if (!V2()) return static_cast<std::int64_t>(data_.GetCreditV1()) - data_.GetDebitV1();
    return GetMonthlyLimitInPurseUnits() - data_.GetCreditOrMonthlyDebit();
}

std::int64_t TCardPurse::MonthlyDebitUnits() const
{
    if (V2()) return data_.GetCreditOrMonthlyDebit();
    return GetMonthlyLimitInPurseUnits() + data_.GetDebitV1() - data_.GetCreditV1();
}

std::uint8_t TCardPurse::QueryMaxDebit(std::int64_t& maxUnits) const
{
    maxUnits = kCardNoLimit;
    std::uint8_t result = kRefusalNone;
    if (IsDebitPurse()) {
        maxUnits = PurseRestUnits();
        if (maxUnits < 1) result = kRefusalPurseRest;
    } else if (IsLimitPurse() && HasMonthlyLimit()) {
        maxUnits = MonthlyLimitBalanceUnits();
        if (maxUnits <= 0) result = kRefusalMonthlyLimit;
    }
    if (HasDailyLimit()) {
        const std::int64_t balance = DailyLimitBalanceUnits();
        if (balance < maxUnits) {
            maxUnits = balance;
            if (balance < 1) result = kRefusalDailyLimit;
        }
    }
    return result;
}

std::uint8_t TCardPurse::CanDebit(std::int64_t& dailyExcess, std::int64_t& monthlyExcess, double volume,
                                  double money) const
{
    const std::int64_t request = ToPurseUnits(IsMoneyPurse() ? money : volume);
    dailyExcess = 0;
    monthlyExcess = 0;
    std::uint8_t result = kRefusalNone;
    if (HasDailyLimit()) {
        const std::int64_t balance = DailyLimitBalanceUnits();
        if (balance < request) {
            dailyExcess = balance > 0 ? request - balance : request;
            result = kRefusalDailyLimit;
        }
    }
    if (IsUnlimitedPurse()) return result;
    if (IsDebitPurse()) {
        if (result == kRefusalNone && PurseRestUnits() < request) return kRefusalPurseRest;
    } else if (IsLimitPurse() && HasMonthlyLimit()) {
        const std::int64_t balance = MonthlyLimitBalanceUnits();
        if (balance < request) {
            monthlyExcess = balance > 0 ? request - balance : request;
            if (result == kRefusalNone) return kRefusalMonthlyLimit;
        }
    }
    return result;
}

void TCardPurse::IncreaseCredit(std::int64_t n)
{
    if (V2())
        data_.SetCreditOrMonthlyDebit(Field32(data_.GetCreditOrMonthlyDebit() + n));
    else
        data_.SetCreditV1(Field32(data_.GetCreditV1() + n));
}

void TCardPurse::DecreaseDebit(std::int64_t n)
{
    if (V2())
        data_.SetCreditOrMonthlyDebit(Field32(data_.GetCreditOrMonthlyDebit() - n));
    else
        data_.SetDebitV1(Field32(data_.GetDebitV1() - n));
}

void TCardPurse::InternalDebitPurse(std::int64_t units)
{
    if (!V2()) {
        data_.SetDebitV1(Field32(data_.GetDebitV1() + units));
        return;
    }
    const std::int64_t first = IsDebitPurse() ? data_.GetCreditOrMonthlyDebit() - static_cast<std::int64_t>(units)
                                              : data_.GetCreditOrMonthlyDebit() + static_cast<std::int64_t>(units);
    const std::int32_t daily = Field32(data_.GetDailyDebit() + units);
    data_.SetCreditOrMonthlyDebit(Field32(first));
    data_.SetDailyDebit(daily);
}

std::int64_t TCardPurse::DebitPurse(double value)
{
    const std::int64_t units = ToPurseUnits(value);
    InternalDebitPurse(units);
    return units;
}

void TCardPurse::CreditPurseUnits(std::int64_t units) { IncreaseCredit(units); }

void TCardPurse::PerformDelayedAddition(double value)
{
    if (value == 0) return;
    if (IsDebitPurse())
        IncreaseCredit(ToPurseUnits(value));
    else if (IsLimitPurse())
        DecreaseDebit(ToPurseUnits(value));
}

bool TCardPurse::ClearDailyDebit()
{
    if (!V2() || data_.GetDailyDebit() == 0) return false;
    data_.SetDailyDebit(0);
    return true;
}

bool TCardPurse::RechargeMonthlyLimit()
{
    if (!V2()) {
        if (!IsLimitPurse()) return false;
        const std::int64_t value =
            static_cast<std::int64_t>(data_.GetDebitV1()) + GetMonthlyLimitInPurseUnits() - data_.GetCreditV1();
        if (value == 0) return false;
        restBeforeRecharge_ = RestInfo();
        IncreaseCredit(value);
        lastRechargeValue_ = value;
        return true;
    }
    if (data_.GetCreditOrMonthlyDebit() == 0) return false;
    data_.SetCreditOrMonthlyDebit(0);
    return true;
}

bool TCardPurse::CheckRecharge(rtl::TDateTime lastUpdate, rtl::TDateTime now)
{
    bool changed = false;
    if ((IsLimitPurse() || IsUnlimitedPurse()) && core::timeutil::MonthID(lastUpdate) < core::timeutil::MonthID(now))
        changed = RechargeMonthlyLimit();
    if (std::floor(lastUpdate.Value()) < std::floor(now.Value())) changed = ClearDailyDebit() || changed;
    return changed;
}

bool TCardPurse::HasEquivProdCode(std::int32_t code) const
{
    return std::find(equivProdCodes_.begin(), equivProdCodes_.end(), code) != equivProdCodes_.end();
}

std::uint16_t TCardPurse::ModifiedAreas() const
{
    return static_cast<std::uint16_t>((header_.Modified() ? kAreaPurseHeader : 0) |
                                      (data_.Modified() ? kAreaPurseData : 0));
}

void TCardPurse::CommitModifications()
{
    header_.CommitModifications();
    data_.CommitModifications();
}

void TCardPurse::CancelModifications()
{
    header_.CancelModifications();
    data_.CancelModifications();
}

std::uint8_t TCardPurse::Version() const { return std::max(header_.Version(), data_.Version()); }

void TCardPurse::PreUpdate()
{
    if (header_.Version() < 3 && IsMoneyPurse() && GetGoodsCode() != 0) header_.SetVersion(3);
    if (header_.Version() == 3 && (!IsMoneyPurse() || GetGoodsCode() == 0)) header_.SetVersion(2);
    if (GetGoodsCode() == 255 && header_.Version() < 4) header_.SetVersion(4);
}

// ---- List ----

TCardPurseList::~TCardPurseList()
{
    if (owns_)
        for (TCardPurse* p : items_) delete p;
}

void TCardPurseList::Add(TCardPurse* purse)
{
    if (purse == nullptr || Includes(purse)) return;
    items_.push_back(purse);
}

void TCardPurseList::Add(std::unique_ptr<TCardPurse> purse)
{
    if (!owns_) throw rtl::Exception("a purse list that does not own its purses cannot take one over");
    if (!purse || Includes(purse.get())) return;
    items_.push_back(purse.release());
}

bool TCardPurseList::Includes(const TCardPurse* purse) const
{
    return std::find(items_.begin(), items_.end(), purse) != items_.end();
}

// ---- Bonus purse ----

std::uint16_t TBonusPurse::ModifiedAreas() const
{
    return static_cast<std::uint16_t>((header_.Modified() ? kAreaBonusHeader : 0) |
                                      (data_.Modified() ? kAreaBonusData : 0) |
                                      (payments_.Modified() ? kAreaBonusPayments : 0));
}

void TBonusPurse::CommitModifications()
{
    header_.CommitModifications();
    data_.CommitModifications();
    payments_.CommitModifications();
}

void TBonusPurse::CancelModifications()
{
    header_.CancelModifications();
    data_.CancelModifications();
    payments_.CancelModifications();
}

std::uint8_t TBonusPurse::Version() const
{
    return std::max({header_.Version(), data_.Version(), payments_.Version()});
}

}  // namespace terminals
