// The figures behind the account reports and lists of the cashless accounts
// window: the client summary (fuelings by product and unit price), the fuel
// summary (clients by products), the summary balance of every client, the
// debtors and the fuelings charged to the unassigned account 0. The report
// templates and the two small windows only show these rows.
//
// The period's bounds are bound values, never date texts in a statement.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/desk_connection.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "station/cards/cashless_accounts.h"

namespace station {

struct TClientSummaryRow {
    std::int32_t productcode = 0;
    rtl::Currency productprice;  // cost / amount, rounded to the currency unit
    double amtsum = 0;
    rtl::Currency costsum;
    std::string ProductName;
};

struct TFuelSummaryCell {
    double amount = 0;
    rtl::Currency cost;  // rounded to the currency unit
};
struct TFuelSummary {
    std::vector<std::int32_t> products;                   // in the order met
    std::map<std::int32_t, std::string> productNames;
    std::vector<std::pair<std::int32_t, std::string>> clients;  // code, name
    std::map<std::pair<std::int32_t, std::int32_t>, TFuelSummaryCell> cells;  // (client, product)
    double totalAmount = 0;
    rtl::Currency totalCost;
};

struct TBalanceRow {
    std::int32_t ClientCode = 0;
    std::string ClientName;
    rtl::Currency InitialBalance;
    rtl::Currency Paid;
    rtl::Currency Getted;
    rtl::Currency FinalBalance;
};

struct TDebtorRow {
    std::int32_t ClientCode = 0;
    std::string ClientName;
    bool InStopList = false;
    std::optional<rtl::TDateTime> LastPaymentTime;
    rtl::Currency GettedSum;
    rtl::Currency PaidSum;
    rtl::Currency Debt() const { return GettedSum - PaidSum; }
};

struct TUnassignedFueling {
    rtl::TDateTime TransTime;
    rtl::Currency ProductPrice;
    double Amount = 0;
    rtl::Currency Cost;
    std::int32_t PumpNo = 0;
    std::string ProductName;
    double Discount = 0;
};

inline constexpr const char* kNoFuelingsInPeriod = "В заданном периоде нет заправок";
inline constexpr const char* kNoDebtors = "На текущее время должников нет";

class TAccountReports {
public:
    explicit TAccountReports(db::IDeskConnection& station) : db_(station) {}

    // Fuelings of the client's accounts in the period, added up by product
    // and unit price, sorted by unit price.
    std::vector<TClientSummaryRow> ClientSummary(std::int32_t clientCode, const TAccountsPeriod& period);
    // Raises TAccountsError kNoFuelingsInPeriod when no fueling has a product.
    // integerAmounts: the program option "Целочисленный учет по ведомостям".
    TFuelSummary FuelSummary(const TAccountsPeriod& period, bool integerAmounts);
    std::vector<TBalanceRow> SummaryBalance(const TAccountsPeriod& period);
    // Ordered by client name; clients who owe nothing more than they paid
    // are left out (equal sums stay, with a debt of 0).
    std::vector<TDebtorRow> Debtors();
    // The mark the debtors list may set: only a client not yet in it.
    void PutDebtorInStopList(std::int32_t clientCode);
    // Account 0's fuelings of the period, newest first.
    std::vector<TUnassignedFueling> UnassignedFuelings(const TAccountsPeriod& period);

private:
    db::IDeskConnection& db_;
};

}  // namespace station
