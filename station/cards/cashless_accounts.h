// The bookkeeping behind the window "Клиенты и счета": clients, their
// accounts, account cards (blocking, lost cards), client discounts by
// period with the recalculation of fuelings already charged, and payments
// with the client's running balance. The window (station/cards/ui) shows
// and edits rows; every decision, check and write is made here, on the station
// database, so that it runs without a display.
//
// Rules a reader must know:
//  1. Dates and user texts are bound values, never part of a statement; an
//     account-name search matches the text literally ("%" and "_" included).
//  2. The recalculation after a discount change takes the exact
//     millilitres of each fueling and rewrites AccTrans, AllAccTrans and
//     Output in one transaction: either all three change or none.
//  3. Every refused check raises TAccountsError with the window's text; the
//     window shows it captioned "Ошибка" and leaves the record in editing.
//  4. After a change the data module must reload its tables; that is the
//     caller's work through IAccountsReload (absent: nothing reloads).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/db/desk_connection.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "data/db/client_discounts.h"

namespace station {

class TAccountsError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// ---- account types ----

struct TAccountTypeItem {
    std::int32_t Value;
    const char* Caption;
};
// The fixed list of the type column, in its order.
const std::vector<TAccountTypeItem>& AccountTypeList();
bool IsMoneyAccountKind(std::int32_t type);     // 0, 2, 4, 6
bool IsFuelAccountKind(std::int32_t type);      // 1, 3, 5, 7
bool IsLimitAccountKind(std::int32_t type);     // 4, 5
bool IsCreditedAccountKind(std::int32_t type);  // 0, 1, 8

// What the account panel shows for a type (nullopt: no type chosen).
struct TAccountPanels {
    bool LimitPanel = false;
    bool LimitField = false;
    bool ProductPanel = false;
    bool CreditButton = false;
    bool ChangeRestButton = false;
};
TAccountPanels AccountPanelsFor(std::optional<std::int32_t> type, bool shiftOpen);

// ---- rows ----

struct TAccountRow {
    std::optional<std::int32_t> AccountNumber;
    std::int32_t ClientCode = 0;
    std::optional<std::int32_t> AccountType;
    std::int32_t ProductCode = 0;
    std::optional<double> MonthlyLimit;
    double Discount = 0;
    std::string AccountName;
    std::string CarNumber;
    double Credit = 0;
    double Debit = 0;
    bool ByCard = true;
    bool IsBlocked = false;
    bool IsVehicleAccount = false;
    std::string ExternalID;
};

// Calculated texts of an account row.
double AccountRest(const TAccountRow& row);
std::string AccountRestText(const TAccountRow& row);
// "ПИН-Код: " and the card PIN, or "" when the account has no card.
std::string AccountPinText(const TAccountRow& row, std::int32_t emitentCode);

struct TPaymentRow {
    std::int64_t RecID = 0;  // 0: a new payment
    std::optional<rtl::TDateTime> PaymentTime;
    std::int32_t ClientCode = 0;
    std::optional<rtl::Currency> PaymentSum;
    std::string Description;
};

// The client panel: name, balance and credit depth of one client.
struct TClientRow {
    std::int32_t ClientCode = 0;
    std::string ClientName;
    bool InStopList = false;
    std::optional<rtl::Currency> CurrentBalance;
    std::optional<rtl::Currency> CreditDepth;
};

struct TAccountFound {
    std::int32_t ClientCode = 0;
    std::int32_t AccountNumber = 0;
};

// The period of the window: fuelings and payments between Begin and End
// (both included).
struct TAccountsPeriod {
    rtl::TDateTime Begin;
    rtl::TDateTime End;
};

// The station data module's reloads after a change (mask 64 for clients and
// accounts, 16 for the stop list) and the full reload after a
// recalculation; absent by default.
class IAccountsReload {
public:
    virtual ~IAccountsReload() = default;
    virtual void ReloadTables(std::int32_t /*mask*/) {}
    virtual void FullReload() {}
};

// The barcode a scanner or the search gave, reduced to what is looked up:
// "~" dropped; a valid 13-digit EAN "99…" with "1" as 12th character gives
// its characters 3–11, a valid 8-digit EAN its first 4; anything else stays.
std::string AccountSearchKey(const std::string& text);

class TCashlessAccounts {
public:
    explicit TCashlessAccounts(db::IDeskConnection& station, IAccountsReload* reload = nullptr);

    // ---- clients ----
    // New client with the next code; the name trimmed, blank refused
    // (nullopt, nothing written).
    std::optional<std::int32_t> AddClient(const std::string& name);
    bool RenameClient(std::int32_t clientCode, const std::string& name);
    // The client's fuelings, accounts and the client itself, in one
    // transaction; client 0 stays.
    void DeleteClient(std::int32_t clientCode);
    void ToggleClientStopList(std::int32_t clientCode);
    std::optional<TClientRow> ReadClient(std::int32_t clientCode);
    // The panel's direct edit: balance and credit depth as typed (empty
    // stays empty); the change is announced like any client change.
    void PostClient(const TClientRow& row);
    // "Пересчитать текущие балансы": the data module's full reload, which
    // recomputes every client's balance from its fuelings and payments.
    void RecalcBalances();
    // The window closes: its tables are flushed and the data module reloads
    // accounts, clients and the stop list (mask 80).
    void CloseTables();

    // ---- accounts ----
    // A new account of the client: type 6, the next number, "Счет №" + it.
    TAccountRow NewAccount(std::int32_t clientCode);
    // The checks before posting; raises TAccountsError.
    void CheckAccount(const TAccountRow& row, bool inserting);
    // Checks and stores; an inserted number leaves the stop list.
    void PostAccount(const TAccountRow& row, bool inserting);
    std::optional<TAccountRow> ReadAccount(std::int32_t number);
    // Credit := Credit + (newRest - Rest); false when the rest stays.
    bool ChangeRest(std::int32_t number, double newRest);
    // Moves the fuelings and renumbers the account.
    void ChangeAccountNumber(std::int32_t number, std::int32_t newNumber);
    // Fuelings, the account; a card account's number becomes a lost card.
    void DeleteAccount(std::int32_t number);
    // The blocked set: stop-list numbers not to be withdrawn.
    std::set<std::int32_t> ReadBlockedSet();
    void SetAccountBlocked(std::int32_t number, bool blocked);
    // Raises TAccountsError "Счет не найден".
    TAccountFound FindAccount(const std::string& text);

    // ---- lost cards ----
    void AddLostCard(std::int32_t cardNumber);
    void DeleteLostCard(std::int32_t cardNumber);
    std::vector<std::int32_t> LostCards();

    // ---- client discounts ----
    // A new discount row: kind 1, value 0, starting today.
    TClientDiscountRec NewDiscount(std::int32_t clientCode, rtl::TDateTime today);
    // Value, product and (through ConfirmClientDiscountPeriod) period checks;
    // dates cut to whole days. Raises TAccountsError or rtl::EAbort.
    void CheckDiscount(data::TDbAdapter& adapter, IClientDiscountUi& ui, bool inserting,
                       const TClientDiscountRec& before, TClientDiscountRec& rec, bool productChosen,
                       rtl::TDateTime today);
    // The client's discount rows, by product and start.
    std::vector<TClientDiscountRec> Discounts(std::int32_t clientCode);
    // Checks, stores (a new row gets the next RecNo) and recalculates the
    // fuelings the change reaches; returns the rows rewritten.
    std::int32_t PostDiscount(data::TDbAdapter& adapter, IClientDiscountUi& ui, bool inserting,
                              const TClientDiscountRec& before, TClientDiscountRec& rec, bool productChosen,
                              rtl::TDateTime today);
    std::int32_t DeleteDiscount(const TClientDiscountRec& rec, rtl::TDateTime today);
    // Charged fuelings again with the client's discounts after an edit (0),
    // an insert (1) or a delete (2) of a discount row. Returns the number of
    // rows rewritten.
    std::int32_t RecalcDiscountedCosts(int mode, const TClientDiscountRec& before, const TClientDiscountRec& after,
                                       rtl::TDateTime today);

    // ---- payments ----
    std::vector<TPaymentRow> Payments(std::int32_t clientCode, const TAccountsPeriod& period);
    // Checks, stores and moves the client's balance by the difference to
    // the sum before the edit. Returns the warning when the time lies
    // outside the period ("" otherwise).
    std::string PostPayment(TPaymentRow& row, const TAccountsPeriod& period);
    void DeletePayment(const TPaymentRow& row);

    // ---- the period ----
    std::vector<std::int64_t> FuelingsOf(std::int32_t accountNumber, const TAccountsPeriod& period);
    std::int32_t DeletePeriodData(const TAccountsPeriod& period);

private:
    void Reload(std::int32_t mask);
    // Flushes a table changed directly to its file.
    void Maintain(const char* table);
    // The rewrite itself, in a (nested) transaction, without the reload.
    std::int32_t RecalcRows(int mode, const TClientDiscountRec& before, const TClientDiscountRec& after,
                            rtl::TDateTime today);
    bool AccountExists(std::int32_t number);

    db::IDeskConnection& db_;
    IAccountsReload* reload_;
};

// Window texts the tests and the form share.
inline constexpr const char* kAccountNotFound = "Счет не найден";
inline constexpr const char* kRecalcFailed = "Не удалось обновить данные по стоимости";
inline constexpr const char* kPaymentOutsidePeriod =
    "После сохранения оплата не будет видна в таблице, так как время оплаты вне выбранного периода";

}  // namespace station
