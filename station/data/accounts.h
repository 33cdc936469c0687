// Client accounts of the station: the client rows, the list accounts of
// table Accounts and the identification cards charged without an account,
// with their limits and the check that runs before a sale.
//
// Balances are never trusted from memory: other workstations write table
// Accounts too, so every retrieval from the book, every check and every
// change re-reads the row first. Money crosses as 1/10000 (Currency);
// balances stay in the account's own unit (currency or litres).
//
// Accounts and clients are shared: the book holds one reference, any other
// holder (a pump order, a shop sale, the credit dialog) keeps a shared_ptr
// of its own and the object outlives the book's emptying while it is held.
//
// An account whose client row is missing (and no client 0 either) is kept
// but never used for a sale: it reads as blocked and every debit or credit
// raises kNoClientError.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/events/event_values.h"
#include "data/events/payment_types.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace data {
class TAccountWares;
}

namespace station {

class TData;
using rtl::Currency;

inline constexpr std::int32_t kListAccountIdBase = 0x20000000;
inline constexpr std::int32_t kFreeAccountIdBase = 0x30000000;
// Money account types {0, 2, 4, 6}; list payments (the low 28 bits the
// account number) are data::IsListPaymentType.
using data::IsMoneyAccountType;

inline constexpr double kUnlimitedRemainder = 1e11;
inline constexpr const char* kNoWaresError = "Счет не может использоваться для оплаты товаров";
inline constexpr const char* kNoWareDiscountsError = "Скидки для товаров при оплате по счету еще не реализованы";
inline constexpr const char* kNoClientError = "Не найден клиент счета №";
inline constexpr const char* kNotCreditableError = "The account is not creditable";

// A discount as a type and a value; type 1 value 0 takes nothing off.
struct TAccountDiscount {
    std::uint8_t type = 1;
    double value = 0;
    bool IsZero() const;
    // The cost of whole millilitres at the price (1/10000).
    Currency Cost(std::int64_t ml, Currency price) const;
    bool operator==(const TAccountDiscount&) const = default;
};

class TClient {
public:
    std::int32_t code = 0;
    std::string name = "???";
    bool inStopList = false;
    bool useCreditRpt = false;
    std::string inn;

    // The client's discount for the product on the date, else the account's.
    TAccountDiscount GetDiscount(TData& data, std::int32_t productCode, const TAccountDiscount& accountDiscount,
                                 rtl::TDateTime date) const;
    // The client may still go into debt by the cost (1/10000) or volume.
    bool CheckCredit(TData& data, std::int32_t productCode, double volume, Currency cost) const;
};

// What a fuel debit needs of the sale.
struct TFuelDebit {
    std::int32_t pumpNo = 0;
    std::int32_t tankNo = 0;
    std::string waybill;
    std::optional<TAccountDiscount> saleDiscount;
    Currency price;
    std::int32_t productCode = 0;
    std::int64_t jobId = 0;
    double volume = 0;  // litres; negative returns fuel
    rtl::TDateTime saleTime;
};

class TAccount {
public:
    explicit TAccount(TData& data, std::int32_t number) : data_(data), number_(number) {}
    virtual ~TAccount() = default;
    TAccount(const TAccount&) = delete;
    TAccount& operator=(const TAccount&) = delete;

    std::int32_t GetAccountNumber() const { return number_; }
    virtual std::int32_t GetTag() const { return 0; }
    virtual bool IsUnlimited() const = 0;
    virtual bool IsFree() const { return false; }
    virtual bool IsMoneyAccount() const { return false; }
    virtual std::int32_t GetClientCode() const { return -1; }
    virtual std::int32_t GetProductCode() const = 0;
    virtual std::uint8_t GetAccountType() const = 0;
    virtual double GetCredit() const = 0;
    virtual double GetDebit() const = 0;
    virtual double GetRemainder() = 0;
    virtual TAccountDiscount GetDiscount(std::int32_t productCode, rtl::TDateTime date) const = 0;
    virtual bool IsBlocked() const = 0;
    bool MustBeArrested() const { return mustBeArrested_; }
    virtual bool CheckFuelDebit(std::int32_t productCode, bool& clientChecked, Currency price, double volume,
                                rtl::TDateTime saleTime) = 0;
    virtual void DebitFuel(const TFuelDebit& sale) = 0;
    virtual bool CheckWareDebit(bool& clientChecked, Currency amount);
    virtual void DebitWares(const data::TAccountWares& wares, const std::string& waybill, Currency amount,
                            rtl::TDateTime saleTime);
    virtual bool IsCreditable() const { return false; }
    virtual double Credit(bool registerSale, Currency price, double quantity);
    // The line of "ltrans.csv"; failures are reported and never stop the sale.
    void LogOperation(std::int32_t pumpNo, std::int32_t productCode, const std::string& waybill,
                      const std::optional<TAccountDiscount>& saleDiscount, Currency price, double volume);
    virtual std::string GetDisplayText(std::int32_t productCode, const std::string& waybill) = 0;
    virtual std::int32_t GetPaymentId() const = 0;
    virtual bool CanPayForWares() const;
    virtual void Refresh() {}

    // Cost of the volume at the price with the account's discount (1/10000).
    Currency CostWithDiscount(std::int32_t productCode, Currency price, double volume) const;
    // Stop-list state of the account number: blocked, must be arrested.
    void CheckStopList();

protected:
    TData& data_;
    std::int32_t number_;
    bool blocked_ = false;
    bool mustBeArrested_ = false;
};

class TListAccount : public TAccount {
public:
    using TAccount::TAccount;

    // False without the row.
    bool Load();
    void Refresh() override;
    // Fills the limit account up to the monthly limit once a month.
    void LoadLimits();
    void ApplyMonthlyLimit(double monthlyLimit, rtl::TDateTime lastAddition);
    void SaveBalance();
    // The active daily limit of table ActLimits, if any.
    bool FindActiveDailyLimit(double& limit);
    bool GetDailyRemainder(double& rest);

    bool IsUnlimited() const override { return number_ == 0 || type_ == 6 || type_ == 7; }
    bool IsMoneyAccount() const override { return IsMoneyAccountType(type_); }
    std::int32_t GetClientCode() const override { return clientCode_; }
    std::int32_t GetProductCode() const override { return productCode_; }
    std::uint8_t GetAccountType() const override { return type_; }
    double GetCredit() const override { return credit_; }
    double GetDebit() const override { return debit_; }
    double GetRemainder() override;
    TAccountDiscount GetDiscount(std::int32_t productCode, rtl::TDateTime date) const override;
    bool IsBlocked() const override;
    bool CheckFuelDebit(std::int32_t productCode, bool& clientChecked, Currency price, double volume,
                        rtl::TDateTime saleTime) override;
    void DebitFuel(const TFuelDebit& sale) override;
    bool CheckWareDebit(bool& clientChecked, Currency amount) override;
    void DebitWares(const data::TAccountWares& wares, const std::string& waybill, Currency amount,
                    rtl::TDateTime saleTime) override;
    bool IsCreditable() const override { return type_ == 0 || type_ == 1; }
    double Credit(bool registerSale, Currency price, double quantity) override;
    std::string GetDisplayText(std::int32_t productCode, const std::string& waybill) override;
    std::int32_t GetPaymentId() const override { return number_ | kListAccountIdBase; }

    const std::shared_ptr<TClient>& GetClient() const { return client_; }
    const std::string& GetAccountName() const { return name_; }
    const std::string& GetCarNumber() const { return carNumber_; }
    bool IsVehicleAccount() const { return vehicle_; }
    const std::string& GetExternalId() const { return externalId_; }
    double DailyDebit() const { return dailyDebit_; }
    rtl::TDateTime DailyDebitUpdateTime() const { return dailyDebitTime_; }

private:
    void ReadBalance(const db::TDeskRows& rows);
    void RequireClient() const;
    // Adds to the daily debit when the sale falls on today.
    void AddDailyDebit(double quantity, rtl::TDateTime saleTime);

    std::int32_t clientCode_ = 0;
    std::int32_t productCode_ = 0;
    std::shared_ptr<TClient> client_;
    std::string name_;
    std::uint8_t type_ = 0;
    TAccountDiscount discount_;
    double credit_ = 0;
    double debit_ = 0;
    std::string carNumber_;
    bool vehicle_ = false;
    std::string externalId_;
    double dailyLimit_ = -1;
    double dailyDebit_ = 0;
    rtl::TDateTime dailyDebitTime_;
};

// An identification card paid without an account: no balance, no limit.
class TFreeListAccount : public TAccount {
public:
    TFreeListAccount(TData& data, std::int32_t number);

    bool IsUnlimited() const override { return true; }
    bool IsFree() const override { return true; }
    std::int32_t GetProductCode() const override { return 0; }
    std::uint8_t GetAccountType() const override { return 1; }
    double GetCredit() const override { return 0; }
    double GetDebit() const override { return 0; }
    double GetRemainder() override { return 0; }
    TAccountDiscount GetDiscount(std::int32_t, rtl::TDateTime) const override { return {}; }
    bool IsBlocked() const override { return blocked_; }
    bool CheckFuelDebit(std::int32_t, bool& clientChecked, Currency, double, rtl::TDateTime) override
    {
        clientChecked = false;
        return true;
    }
    void DebitFuel(const TFuelDebit& sale) override;
    std::string GetDisplayText(std::int32_t productCode, const std::string& waybill) override;
    std::int32_t GetPaymentId() const override { return number_ + kFreeAccountIdBase; }
};

// The data module's two maps: clients by code, accounts by number. Every
// account taken from the book is refreshed first.
class TAccountBook {
public:
    explicit TAccountBook(TData& data) : data_(data) {}
    std::shared_ptr<TClient> GetClient(std::int32_t code);
    std::shared_ptr<TAccount> GetAccount(std::int32_t number);
    // Without loading; nullptr when not in the map.
    std::shared_ptr<TAccount> Cached(std::int32_t number) const;
    void Clear();

private:
    std::shared_ptr<TClient> LoadClient(std::int32_t code);
    std::shared_ptr<TAccount> LoadListAccount(std::int32_t number);

    TData& data_;
    std::map<std::int32_t, std::shared_ptr<TClient>> clients_;
    std::map<std::int32_t, std::shared_ptr<TAccount>> accounts_;
};

// The pump panels that show an account; nobody by default.
class IAccountViews {
public:
    virtual ~IAccountViews() = default;
    // Redraws the panels whose order is paid by the account.
    virtual void RefreshAccountShown(std::int32_t accountNumber) = 0;
    // Every panel applies its list payment again (the maps were emptied).
    virtual void RefreshListPayment() = 0;
};

// The entry dialogs of the credit command; false when cancelled. None by
// default: nothing is asked and nothing credited.
class ICreditEntryDialogs {
public:
    virtual ~ICreditEntryDialogs() = default;
    virtual bool AskMoney(const std::string& caption, const std::string& prompt, Currency& value) = 0;
    virtual bool AskNumber(const std::string& caption, const std::string& prompt, int decimals, double& value) = 0;
};

// One line of "ltrans.csv" without its end; the time in the workstation's
// separators, the three numbers with a point.
std::string TransactionLogLine(rtl::TDateTime time, std::int32_t accountNumber, std::int32_t clientCode,
                               std::int32_t productCode, double volume, double price, double cost,
                               std::int32_t pumpNo, std::int32_t tag, const std::string* waybill);
// A number of "ltrans.csv": the workstation's text with its first comma a
// point, ".0" added to a whole number.
std::string TransactionLogNumber(double value);

}  // namespace station
