// The in-memory form of a smart card. The card interface (card_interface.h)
// loads the card's records into a TClientCard; the terminal logic asks it
// whether a service is allowed and how much may be debited, performs
// debits, refunds, credits, bonus changes and delayed top-ups on it, and
// writes back the records it reports as modified. The card enforces the
// card-wide rules (validity dates, a sane last-update time, the daily money
// limit, the minimal money rest, the purse set) on top of each purse's own
// rules, and resets daily and monthly counters at a change of date.
//
// Money is in currency, volumes in litres, prices in money per litre, all
// as doubles, as the card's purses take them; discounts are (type, value)
// pairs of the discount unit. "Now" comes from the card's clock (local
// time; the system clock unless a test sets another). Every check answers
// a refusal code (card_records.h, 0 = allowed); every operation raises
// ECardError, refusals as card error 27, and changes nothing when it
// raises.
//
// Modified areas (card_purse.h bits): a card reports the union of its
// records' bits, the bonus bits only when it carries a bonus purse.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devices/terminals/shared/card_purse.h"
#include "devices/terminals/shared/discount.h"
#include "platform/rtl/string_list.h"

namespace terminals {

using CardClock = std::function<rtl::TDateTime()>;

class TNrCard {
public:
    // Takes the given common header, or creates one of version 2.
    explicit TNrCard(TNrCardInterface* intf, std::unique_ptr<TCommonCardHeaderRec> header = nullptr);
    virtual ~TNrCard() = default;
    TNrCard(const TNrCard&) = delete;
    TNrCard& operator=(const TNrCard&) = delete;

    virtual std::uint8_t GetCardVersion() const { return header_->Version(); }
    virtual std::string GetCardGUID() const { return {}; }
    virtual std::string GetCardID() const = 0;
    virtual bool Modified() const { return ModifiedAreas() != 0; }
    virtual std::uint16_t ModifiedAreas() const { return header_->Modified() ? kAreaCommonHeader : 0; }
    virtual void CommitModifications() { header_->CommitModifications(); }
    virtual void CancelModifications() { header_->CancelModifications(); }
    virtual bool IsClientCard() const { return IsClientCardType(GetCardType()); }
    virtual bool IsAccessCard() const { return IsAccessCardType(GetCardType()); }
    virtual bool IsBlocked() const { return false; }
    virtual bool IsCorrupted() const { return false; }
    // The card information text (card_info.cpp), with markup tags or plain.
    virtual void FillInfo(rtl::TStringList& lines, bool markup) const;

    std::int16_t GetCardType() const { return header_->GetCardType(); }
    void SetCardType(std::int16_t v) { header_->SetCardType(v); }
    std::uint32_t GetEmitentCode() const { return header_->GetEmitentCode(); }
    void SetEmitentCode(std::uint32_t v) { header_->SetEmitentCode(v); }
    const std::string& GetFactorySerialNumber() const { return header_->GetFactorySerialNumber(); }
    TCommonCardHeaderRec& CommonHeader() { return *header_; }
    TNrCardInterface* Interface() const { return intf_; }

    // Areas whose records failed to load as damaged (card error 5 or 6).
    std::uint16_t DamagedAreas() const { return damaged_; }
    void SetDamagedAreas(std::uint16_t areas) { damaged_ = areas; }

    void SetClock(CardClock clock) { clock_ = std::move(clock); }
    rtl::TDateTime Now() const;

private:
    TNrCardInterface* intf_;
    std::unique_ptr<TCommonCardHeaderRec> header_;
    std::uint16_t damaged_ = 0;
    CardClock clock_;
};

// What a debit check or debit found.
struct TCardDebitResult {
    std::uint8_t code = 0;
    std::int64_t purseId = -1;
    double dailyExcess = 0;
    double monthlyExcess = 0;
};

struct TBonusChange {
    bool ok = false;
    std::int32_t totalBefore = 0;
    std::int32_t prevMonth = 0;
    std::int32_t startOfMonth = 0;
};

class TClientCard : public TNrCard {
public:
    explicit TClientCard(TNrCardInterface* intf, std::unique_ptr<TCommonCardHeaderRec> header = nullptr);

    std::string GetCardID() const override;
    std::uint8_t GetCardVersion() const override;
    std::uint16_t ModifiedAreas() const override;
    void CommitModifications() override;
    void CancelModifications() override;
    void FillInfo(rtl::TStringList& lines, bool markup) const override { FillInfo(lines, markup, false); }
    void FillInfo(rtl::TStringList& lines, bool markup, bool showPin) const;

    // Set by the card interface: the service check skips the expiry test.
    bool IgnoreExpiry = false;

    // ---- Records and purses ----
    TClientCardHeaderRec& ClientHeader() { return clientHeader_; }
    TClientCardVolatileDataRec& VolatileData() { return volatile_; }
    TClientCardVolatileDataExRec& VolatileDataEx() { return volatileEx_; }
    TBonusPurse& BonusPurse() { return bonus_; }
    const TClientCardHeaderRec& ClientHeader() const { return clientHeader_; }
    const TClientCardVolatileDataRec& VolatileData() const { return volatile_; }
    const TBonusPurse& BonusPurse() const { return bonus_; }
    // Appends a purse (owned by the card) at the next index.
    TCardPurse& AddPurse(std::unique_ptr<TCardPurse> purse);
    std::int32_t PurseCount() const { return purses_.Count(); }
    TCardPurse* GetPurseAtIndex(std::int32_t i) const { return purses_.GetPurseByIndex(i); }
    const TCardPurseList& Purses() const { return purses_; }
    const std::string& ClientName() const { return clientName_; }
    void SetClientName(std::string name) { clientName_ = std::move(name); }
    rtl::TDateTime LastResetTime() const { return lastReset_; }

    // ---- Accessors ----
    std::uint32_t GetAccountNumber() const { return clientHeader_.GetAccountNumber(); }
    std::uint16_t GetCardFlags() const { return clientHeader_.GetCardFlags(); }
    bool GetHasBonusPurse() const { return (GetCardFlags() & 1) != 0; }
    std::uint32_t GetClientPin() const { return clientHeader_.GetClientPin(); }
    std::int32_t GetClientCode() const { return clientHeader_.GetClientCode(); }
    std::uint32_t GetGraphNumber() const { return clientHeader_.GetGraphNumber(); }
    std::uint32_t DisplayNumber() const { return GetGraphNumber() != 0 ? GetGraphNumber() : GetAccountNumber(); }
    rtl::TDateTime GetInitDate() const { return rtl::TDateTime(clientHeader_.GetInitDate()); }
    rtl::TDateTime GetExpireDate() const { return rtl::TDateTime(clientHeader_.GetExpireDate()); }
    double GetDailyMoneyLimit() const;
    double GetMinimalMoneyRest() const;
    double GetDailyDebit() const;
    void SetDailyDebit(double money);
    double GetDiscount() const { return clientHeader_.GetDiscount() / 100.0; }
    void GetDiscountTypeAndValue(std::uint8_t& type, double& value) const;
    std::int32_t GetLastTranNumber() const { return volatile_.GetLastTranNumber(); }
    void SetLastTranNumber(std::int32_t v) { volatile_.SetLastTranNumber(v); }
    rtl::TDateTime GetLastUpdateTimeUTC() const;
    rtl::TDateTime GetLastUpdateTime() const;
    // Card error 13 for a day before the stored one.
    void SetLastUpdateTimeUTC(rtl::TDateTime utc);
    void SetLastUpdateTime(rtl::TDateTime local);
    std::int32_t GetTotalBonuses() const { return bonus_.GetTotalBonuses(); }
    void SetTotalBonuses(std::int32_t v) { bonus_.SetTotalBonuses(v); }
    std::int32_t GetBonusesOnStartOfMonth() const { return bonus_.GetBonusesOnStartOfMonth(); }
    void SetBonusesOnStartOfMonth(std::int32_t v) { bonus_.SetBonusesOnStartOfMonth(v); }
    std::int32_t GetPrevMonthBonuses() const { return bonus_.GetPrevMonthBonuses(); }
    void SetPrevMonthBonuses(std::int32_t v) { bonus_.SetPrevMonthBonuses(v); }
    std::int32_t GetCurMonthBonuses() const { return GetTotalBonuses() - GetBonusesOnStartOfMonth(); }
    std::uint8_t GetBonusCardCategory() const { return bonus_.GetBonusCardCategory(); }
    std::int32_t GetTotalBonusPayments() const { return bonus_.GetTotalBonusPayments(); }
    void SetTotalBonusPayments(std::int32_t v) { bonus_.SetTotalBonusPayments(v); }
    std::int32_t GetPrevMonthBonusPayments() const { return bonus_.GetPrevMonthBonusPayments(); }
    void SetPrevMonthBonusPayments(std::int32_t v) { bonus_.SetPrevMonthBonusPayments(v); }
    std::int32_t GetBonusPaymentsOnStartOfMonth() const { return bonus_.GetBonusPaymentsOnStartOfMonth(); }
    void SetBonusPaymentsOnStartOfMonth(std::int32_t v) { bonus_.SetBonusPaymentsOnStartOfMonth(v); }
    std::int32_t GetCurMonthBonusPayments() const { return GetTotalBonusPayments() - GetBonusPaymentsOnStartOfMonth(); }
    std::int32_t GetLastDelayedAddID() const { return volatileEx_.GetLastDelayedAddID(); }
    std::int32_t GetLastDelayedBonusAddID() const { return volatileEx_.GetLastDelayedBonusAddID(); }
    void SetLastDelayedBonusAddID(std::int32_t v) { volatileEx_.SetLastDelayedBonusAddID(v); }

    // ---- Purse search ----
    TCardPurse* FindNextFuelPurse(std::int32_t code, const TCardPurse* after, bool equivalents) const;
    TCardPurse* FindNextMoneyPurse(std::int32_t code, const TCardPurse* after, bool equivalents) const;
    TCardPurse* FindFuelPurse(std::int32_t code, bool equivalents) const;
    TCardPurse* FindMoneyPurse(std::int32_t code, bool equivalents) const;
    TCardPurse* FindOnlyMoneyPurse() const;
    TCardPurse* FindPurseByGoodsCode(std::int32_t code) const;
    TCardPurse* FindPurseByID(std::int64_t id) const;
    // Card error 31 when the card holds no such purse.
    TCardPurse& GetPurseByID(std::int64_t id) const;
    // The purses that may pay for the code, best first (not owning).
    std::unique_ptr<TCardPurseList> SuitablePurses(std::int32_t code, bool equivalents) const;
    // A debit purse to credit for the code, or none.
    TCardPurse* FindCreditPurse(std::int32_t code) const;

    // ---- Checks ----
    virtual std::uint8_t CheckServicePossibility() const;
    bool IsExpired() const;
    bool LastUpdateTimeIsValid() const;
    bool WillExcessMinimalMoneyRest(double money) const;
    // False when some purse allows an unbounded debit.
    bool GetTotalMoneyRest(double& total) const;
    virtual TCardDebitResult CheckDebitPurseForFuel(const TCardPurse* purse, bool byMoney, double amount, double price,
                                                    std::uint8_t discountType, double discountValue) const;
    // Maximum in money (money purse) or litres; 2147483646 means unbounded.
    virtual std::uint8_t QueryPurseMaxDebit(const TCardPurse* purse, std::uint8_t discountType, double discountValue,
                                            double price, double& maximum, bool& maximumIsMoney) const;
    virtual std::uint8_t CheckRefundFuelPurse(const TCardPurse* purse, double volume, double price,
                                              std::uint8_t discountType, double discountValue) const;
    TCardDebitResult CheckDebitFuel(std::int32_t goodsCode, bool byMoney, double amount, double price) const;
    std::uint8_t FindDebitPurse(std::int32_t goodsCode, double price, std::int64_t& purseId, double& maximum) const;
    TCardDebitResult CheckDebitMoneyPurse(const TCardPurse* purse, std::uint8_t discountType, double discountValue,
                                          double sum) const;
    TCardDebitResult CheckDebitMoney(std::uint8_t discountType, double discountValue, double sum) const;
    std::uint8_t CheckRefundMoney(const TCardPurse* purse, std::uint8_t discountType, double discountValue,
                                  double sum) const;

    // ---- Operations ----
    struct TFuelDebit {
        double money = 0;
        double volume = 0;
        std::int32_t contentCode = 0;
        std::int64_t purseId = -1;
    };
    TFuelDebit DebitFuel(std::int32_t goodsCode, bool byMoney, bool allowLimitExcess, double amount, double price,
                         std::uint8_t& discountType, double& discountValue);
    double RefundFuel(std::int64_t purseId, std::uint8_t& discountType, double& discountValue, double refundedVolume,
                      double paidMoney, double debitedVolume, double price);
    TFuelDebit DebitMoney(bool allowLimitExcess, double sum, std::uint8_t& discountType, double& discountValue);
    double RefundMoney(std::int64_t purseId, std::uint8_t& discountType, double& discountValue, double sum);
    std::int64_t CreditMoney(double amount);
    struct TCredit {
        double money = 0;
        double volume = 0;
        std::uint8_t discountType = 1;
        double discountValue = 0;
        std::int64_t purseId = -1;
    };
    TCredit CreditPurseForProduct(std::int32_t goodsCode, bool byMoney, double amount, double price);
    TBonusChange AddBonus(std::int32_t n);
    TBonusChange RemBonus(std::int32_t n);
    void ChangeBonusPayments(double x);
    void PerformDelayedAddition(std::int32_t goodsCode, std::int32_t id, double amount);
    TBonusChange PerformDelayedBonusAddition(std::int32_t amount, std::int32_t id);
    // One more update at the time (now when 0).
    virtual void NoteUpdate(rtl::TDateTime localTime = rtl::TDateTime(0));
    std::string RefusalText(std::uint8_t code) const;
    // The caller's discount (unless type 255 or no effect), then the card's.
    IntfPtr<IDiscountList> GetDiscountList(std::uint8_t discountType, double discountValue) const;

    // Card error 1 when the purse set breaks a rule.
    void ValidatePurses() const;
    // Before the card is written: purse rules, purse marks, purse count and
    // the client header's version.
    virtual void PreUpdate();
    // After the card was loaded: client name and the date-change resets;
    // true when it changed the card.
    virtual bool PostLoad();

private:
    // Minimal rest and the card's daily money limit (refusal 3 or 2).
    std::uint8_t CardWideRefusal(double money) const;
    void TakeBackDailyDebit(double money);

    TClientCardHeaderRec clientHeader_;
    TClientCardVolatileDataRec volatile_;
    TBonusPurse bonus_;
    TClientCardVolatileDataExRec volatileEx_;
    std::string clientName_;
    TCardPurseList purses_{true};
    rtl::TDateTime lastReset_;
};

}  // namespace terminals
