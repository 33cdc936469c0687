// The purses of a client smart card and the bonus purse. A purse wraps its
// two card records (header and data) and does every piece of arithmetic on
// them: unit conversion, remainders, daily and monthly limits with their
// balances, the monthly recharge and the daily reset at a change of date,
// whether an amount may be debited, debits, credits and delayed additions,
// and the version marks set before the card is written. The client card
// (client_card.h) drives them.
//
// Units: money purses count minor currency units, fuel purses millilitres,
// ware purses thousandths of the ware's quantity. Arithmetic runs on 64-bit
// numbers; a result that no longer fits the card's 32-bit field is refused
// with card error 20 rather than wrapped into a wrong balance.
//
// Data record layouts (card_records.h): version 1 counts all credited and
// all debited units; version 2 keeps the remainder of a debit purse (or the
// month's debit of the others) and the day's debit.
//
// Purse types: debit 0 money, 1 fuel, 8 ware; limit 4, 5, 9; unlimited 6,
// 7, 10. A money purse serves any goods with goods code 0, one fuel with
// 1..254 and the shop's wares with 255.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "devices/terminals/shared/card_records.h"

namespace terminals {

class TNrCardInterface;

// Bits of a card's modified and damaged areas, shared by all card parts.
enum CardArea : std::uint16_t {
    kAreaCommonHeader = 0x001,
    kAreaClientHeader = 0x002,
    kAreaVolatileData = 0x008,
    kAreaVolatileDataEx = 0x010,
    kAreaBonusHeader = 0x020,
    kAreaBonusData = 0x040,
    kAreaPurseHeader = 0x080,
    kAreaPurseData = 0x100,
    kAreaBonusPayments = 0x200,
};

// "No limit" answered by a remainder or balance.
inline constexpr std::int64_t kPurseUnbounded = 2147483647;

class TCardPurse {
public:
    TCardPurse(TNrCardInterface* owner, std::uint8_t purseType);
    TCardPurse(const TCardPurse&) = delete;
    TCardPurse& operator=(const TCardPurse&) = delete;

    TNrCardInterface* Owner() const { return owner_; }
    std::int32_t Index() const { return index_; }
    // A purse moved to another place on the card is written there in full.
    void SetIndex(std::int32_t index);

    std::uint8_t GetPurseType() const { return header_.GetPurseType(); }
    void SetPurseType(std::uint8_t type) { header_.SetPurseType(type); }
    std::int16_t GetGoodsCode() const { return header_.GetGoodsCode(); }
    bool IsFuelPurse() const;
    bool IsMoneyPurse() const;
    bool IsWarePurse() const;
    bool IsDebitPurse() const;
    bool IsLimitPurse() const;
    bool IsUnlimitedPurse() const;
    bool IsMoneyPurseForFuel() const;
    bool IsMoneyPurseForWares() const;
    bool IsUniversalMoneyPurse() const;

    // 0x80000000 | type << 16 | the goods code widened as a signed 16-bit
    // number: how a check names the purse to the debit that follows it.
    std::uint32_t GetPurseID() const;
    // The goods code, negated for money purses.
    std::int32_t GetContentCodeForTransactionInfo() const;

    // Money in currency, fuel in litres, wares in their units.
    std::int64_t ToPurseUnits(double value) const;
    double FromPurseUnits(std::int64_t units) const;

    std::int64_t GetDailyLimitInPurseUnits() const;
    std::int64_t GetMonthlyLimitInPurseUnits() const;
    double GetDailyLimit() const { return FromPurseUnits(GetDailyLimitInPurseUnits()); }
    double GetMonthlyLimit() const { return FromPurseUnits(GetMonthlyLimitInPurseUnits()); }
    bool HasDailyLimit() const;
    bool HasMonthlyLimit() const;
    // Limits from the station's activity limits; only for version 2 data.
    void OverrideLimits(bool daily, bool monthly, std::int32_t dailyLimit, std::int32_t monthlyLimit);

    std::int64_t PurseRestUnits() const;
    double PurseRest() const { return FromPurseUnits(PurseRestUnits()); }
    double PurseCredit() const { return PurseRest(); }
    // The remainder with "no limit" shown as 0.
    std::int64_t RestInfo() const;
    std::int64_t DailyLimitBalanceUnits() const;
    std::int64_t MonthlyLimitBalanceUnits() const;
    double DailyLimitBalance() const { return FromPurseUnits(DailyLimitBalanceUnits()); }
    double MonthlyLimitBalance() const { return FromPurseUnits(MonthlyLimitBalanceUnits()); }
    std::int64_t MonthlyDebitUnits() const;

    // The largest debit the purse itself allows, with refusal 0, 1, 9 or 10.
    std::uint8_t QueryMaxDebit(std::int64_t& maxUnits) const;
    // Whether the volume (money for money purses) may be debited; both
    // excesses are reported, a daily refusal wins over a monthly one.
    std::uint8_t CanDebit(std::int64_t& dailyExcess, std::int64_t& monthlyExcess, double volume, double money) const;

    // Monthly recharge and daily reset when the last update lies in an
    // earlier month or day than now (both local); true when it changed.
    bool CheckRecharge(rtl::TDateTime lastUpdate, rtl::TDateTime now);
    // A negative count is a return.
    void InternalDebitPurse(std::int64_t units);
    std::int64_t DebitPurse(double value);
    void CreditPurseUnits(std::int64_t units);
    void CreditPurse(double value) { CreditPurseUnits(ToPurseUnits(value)); }
    void PerformDelayedAddition(double value);

    void SetEquivProdCodes(std::vector<std::int32_t> codes) { equivProdCodes_ = std::move(codes); }
    const std::vector<std::int32_t>& EquivProdCodes() const { return equivProdCodes_; }
    bool HasEquivProdCode(std::int32_t code) const;
    double LastRechargeValue() const { return FromPurseUnits(lastRechargeValue_); }
    std::int64_t RestBeforeRecharge() const { return restBeforeRecharge_; }
    // Money per litre of the purse's product, set by the card interface.
    double Price() const { return price_; }
    void SetPrice(double price) { price_ = price; }

    TPurseHeaderRec& HeaderRec() { return header_; }
    TPurseDataRec& DataRec() { return data_; }
    const TPurseHeaderRec& HeaderRec() const { return header_; }
    const TPurseDataRec& DataRec() const { return data_; }
    void LoadHeaderFrom(rtl::TStream& stream) { header_.LoadFrom(stream, 0); }
    void LoadDataFrom(rtl::TStream& stream) { data_.LoadFrom(stream, 0); }
    void StoreHeaderOn(rtl::TStream& stream) const { header_.StoreOn(stream); }
    void StoreDataOn(rtl::TStream& stream) const { data_.StoreOn(stream); }
    bool HeaderModified() const { return header_.Modified(); }
    bool DataModified() const { return data_.Modified(); }
    std::uint16_t ModifiedAreas() const;
    bool Modified() const { return ModifiedAreas() != 0; }
    void CommitModifications();
    void CancelModifications();
    std::uint8_t Version() const;
    // Header version marks before the card is written: 3 for a money purse
    // of one product, 4 for goods code 255, back to 2 otherwise.
    void PreUpdate();

private:
    bool V2() const { return data_.Version() >= 2; }
    void IncreaseCredit(std::int64_t n);
    void DecreaseDebit(std::int64_t n);
    bool ClearDailyDebit();
    bool RechargeMonthlyLimit();

    TNrCardInterface* owner_;
    std::int32_t index_ = -1;
    TPurseHeaderRec header_;
    TPurseDataRec data_;
    std::int64_t lastRechargeValue_ = 0;
    std::int64_t restBeforeRecharge_ = 0;
    std::vector<std::int32_t> equivProdCodes_;
    bool dailyOverride_ = false;
    std::int32_t dailyOverrideValue_ = 0;
    bool monthlyOverride_ = false;
    std::int32_t monthlyOverrideValue_ = 0;
    double price_ = 0;
};

// The card's purses in card order; an owning list frees them.
class TCardPurseList {
public:
    explicit TCardPurseList(bool ownsItems) : owns_(ownsItems) {}
    ~TCardPurseList();
    TCardPurseList(const TCardPurseList&) = delete;
    TCardPurseList& operator=(const TCardPurseList&) = delete;

    // Skips a missing purse and one already listed.
    void Add(TCardPurse* purse);
    void Add(std::unique_ptr<TCardPurse> purse);
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    TCardPurse* GetPurseByIndex(std::int32_t i) const { return items_.at(static_cast<std::size_t>(i)); }
    bool Includes(const TCardPurse* purse) const;
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    bool owns_;
    std::vector<TCardPurse*> items_;
};

class TBonusPurse {
public:
    explicit TBonusPurse(std::uint8_t version = 2) : header_(version), data_(version), payments_(version) {}

    std::uint8_t GetBonusCardCategory() const { return header_.GetBonusCardCategory(); }
    std::int32_t GetBonusesOnStartOfMonth() const { return data_.GetBonusesOnStartOfMonth(); }
    void SetBonusesOnStartOfMonth(std::int32_t v) { data_.SetBonusesOnStartOfMonth(v); }
    std::int32_t GetPrevMonthBonuses() const { return data_.GetPrevMonthBonuses(); }
    void SetPrevMonthBonuses(std::int32_t v) { data_.SetPrevMonthBonuses(v); }
    std::int32_t GetTotalBonuses() const { return data_.GetTotalBonuses(); }
    void SetTotalBonuses(std::int32_t v) { data_.SetTotalBonuses(v); }
    std::int32_t GetBonusPaymentsOnStartOfMonth() const { return payments_.GetPaymentsOnStartOfMonth(); }
    void SetBonusPaymentsOnStartOfMonth(std::int32_t v) { payments_.SetPaymentsOnStartOfMonth(v); }
    std::int32_t GetPrevMonthBonusPayments() const { return payments_.GetPrevMonthPayments(); }
    void SetPrevMonthBonusPayments(std::int32_t v) { payments_.SetPrevMonthPayments(v); }
    std::int32_t GetTotalBonusPayments() const { return payments_.GetTotalPayments(); }
    void SetTotalBonusPayments(std::int32_t v) { payments_.SetTotalPayments(v); }

    TBonusHeaderRec& HeaderRec() { return header_; }
    TBonusDataRec& BonusDataRec() { return data_; }
    TBonusPaymentsRec& PaymentsRec() { return payments_; }
    bool HeaderModified() const { return header_.Modified(); }
    bool BonusDataModified() const { return data_.Modified(); }
    bool PaymentsModified() const { return payments_.Modified(); }
    void StoreHeaderOn(rtl::TStream& stream) const { header_.StoreOn(stream); }
    void StoreBonusDataOn(rtl::TStream& stream) const { data_.StoreOn(stream); }
    std::uint16_t ModifiedAreas() const;
    bool Modified() const { return ModifiedAreas() != 0; }
    void CommitModifications();
    void CancelModifications();
    std::uint8_t Version() const;

private:
    TBonusHeaderRec header_;
    TBonusDataRec data_;
    TBonusPaymentsRec payments_;
};

}  // namespace terminals
