// What the statement payment windows select: the accounts a sale may be
// charged to (by product, account kind, the zero account, the driver and
// vehicle accounts of two-account booking) and the organizations that hold
// them, as the statements of the two windows read them, and the payment
// code of a chosen account. Every value in these statements is a number
// the station holds (product, account and client codes), never text the
// operator typed.
#pragma once

#include <cstdint>
#include <string>

namespace station {

struct TStatementOptions {
    bool forbidZeroAccount = false;      // "Запретить отпуск по нулевому счету"
    bool unlimitedFuelAccounts = false;  // "Разрешить оплату по ведомости по безлимитным топливным счетам"
    bool sameOrganization = false;       // "Счет автомобиля должен принадлежать той же организации, что и счет водителя"
    bool twoAccounts = false;            // "Двухсчетовый учет по ведомостям"
    bool sortByName = false;             // "Сортировать клиентов по наименованию при выборе ведомости"
};

// The options as the program has them now.
TStatementOptions CurrentStatementOptions();

// The step of the choice: the driver's (or only) account, or, with
// two-account booking, the vehicle's after the driver's.
struct TStatementStep {
    std::int32_t productCode = 0;  // 0 or less: a ware sale
    bool vehicle = false;
    std::int32_t driverAccount = 0;  // the vehicle step's driver account
    std::int32_t driverClient = 0;   // and its organization
};

// The two-grid selector's account condition, its organization condition
// ("" unless the vehicle must be the driver's organization's), and its two
// statements (the accounts bound to :ClientCode).
std::string SelectorAccountFilter(const TStatementStep& step, const TStatementOptions& options);
std::string SelectorClientCondition(const TStatementStep& step, const TStatementOptions& options);
std::string SelectorAccountsQuery(const TStatementStep& step, const TStatementOptions& options);
std::string SelectorClientsQuery(const TStatementStep& step, const TStatementOptions& options);

// The by-client window's account condition and its statements: the
// organizations, and the accounts of one organization.
std::string ByClientAccountFilter(const TStatementStep& step, const TStatementOptions& options);
std::string ByClientClientsQuery(const TStatementStep& step, const TStatementOptions& options);
std::string ByClientAccountsQuery(const TStatementStep& step, const TStatementOptions& options, std::int32_t client);

// The payment code of a chosen account: 0x20000000 plus its number for the
// driver's account, the bare number for the vehicle's; -1 stays -1.
inline std::int32_t StatementPaymentCode(std::int32_t account, bool vehicle)
{
    if (account < 0)
        return -1;
    return vehicle ? account : 0x20000000 | account;
}
inline constexpr std::int32_t kMaxStatementAccount = 268435455;

}  // namespace station
