#include "station/data/statement_selection.h"

#include <algorithm>

#include "core/base/runtime/program_options.h"

namespace station {

namespace {

std::string N(std::int32_t v) { return std::to_string(v); }

}  // namespace

TStatementOptions CurrentStatementOptions()
{
    TStatementOptions o;
    o.forbidZeroAccount = core::IsOpt(0x20020000);
    o.twoAccounts = core::IsOpt(0x30000004);
    o.sameOrganization = core::IsOpt(0x70000004);
    o.sortByName = core::IsOpt(0x50001000);
    o.unlimitedFuelAccounts = core::IsOpt(0x50000040);
    return o;
}

std::string SelectorAccountFilter(const TStatementStep& step, const TStatementOptions& options)
{
    const std::int32_t product = std::max(step.productCode, 0);
    std::string f = "(AccountNumber <= 268435455) and ((ByCard is null) or (ByCard = false))";
    if (step.vehicle || options.forbidZeroAccount)
        f = "(AccountNumber <> 0) and " + f;
    std::string types = "(AccountType = 0) or (AccountType = 2) or (AccountType = 4) or (AccountType = 6)";
    if (product == 0 && options.unlimitedFuelAccounts)
        types += " or (AccountType = 7)";
    f += " and ((ProductCode=" + N(product) + ") or ((" + types + ") and ((ProductCode is null) or (ProductCode = 0)" +
         (product == 0 ? " or (ProductCode = 255)" : "") + ")))";
    if (step.vehicle) {
        f += " and (AccountNumber <> " + N(step.driverAccount) + ")";
        if (options.sameOrganization)
            f += " and " + SelectorClientCondition(step, options);
    }
    if (options.twoAccounts)
        f += step.vehicle ? " and (IsVehicleAccount is not null and IsVehicleAccount = true)"
                          : " and (IsVehicleAccount is null or IsVehicleAccount = false)";
    return f;
}

std::string SelectorClientCondition(const TStatementStep& step, const TStatementOptions& options)
{
    return step.vehicle && options.sameOrganization ? "(ClientCode=" + N(step.driverClient) + ")" : "";
}

std::string SelectorAccountsQuery(const TStatementStep& step, const TStatementOptions& options)
{
    return "select * from accounts where (ClientCode = :ClientCode) and (" + SelectorAccountFilter(step, options) +
           ")" + (options.sortByName ? " order by AccountName" : "");
}

std::string SelectorClientsQuery(const TStatementStep& step, const TStatementOptions& options)
{
    const std::string client = SelectorClientCondition(step, options);
    return std::string("select * from Clients where (IsDisabled IS NULL or IsDisabled=false) ") +
           (client.empty() ? "and ClientCode in (Select ClientCode From accounts where " +
                                 SelectorAccountFilter(step, options) + ")"
                           : "and " + client) +
           (options.sortByName ? " order by ClientName" : "");
}

std::string ByClientAccountFilter(const TStatementStep& step, const TStatementOptions& options)
{
    const std::int32_t product = std::max(step.productCode, 0);
    std::string f = "((ByCard is null) or (ByCard = false)) AND (AccountNumber <= 268435455) and ((IsBlocked is null) "
                    "or (IsBlocked = false))";
    if (step.vehicle || options.forbidZeroAccount)
        f = "(AccountNumber <> 0) AND " + f;
    if (step.vehicle && options.sameOrganization)
        f += " AND (ClientCode=" + N(step.driverClient) + ")";
    f += " AND ((AccountType = 0) OR (AccountType = 2) OR (AccountType = 4) OR (AccountType = 6) OR (ProductCode=" +
         N(product) + ")";
    if (product == 0 && options.unlimitedFuelAccounts)
        f += " OR (AccountType = 7)";
    f += ")";
    if (step.vehicle)
        f += " AND (AccountNumber <> " + N(step.driverAccount) + ") AND (IsVehicleAccount = true)";
    return f;
}

std::string ByClientClientsQuery(const TStatementStep& step, const TStatementOptions& options)
{
    std::string sql =
        "select ClientCode as Code, ClientName as Name, InStopList from Clients where (IsDisabled is null or "
        "IsDisabled = false)";
    if (step.vehicle && options.sameOrganization)
        sql += " AND (ClientCode=" + N(step.driverClient) + ")";
    else
        sql += " and (ClientCode in (select ClientCode from Accounts where " + ByClientAccountFilter(step, options) + "))";
    return sql + " order by 2";
}

std::string ByClientAccountsQuery(const TStatementStep& step, const TStatementOptions& options, std::int32_t client)
{
    return "select AccountNumber, AccountName, CarNumber from accounts where ClientCode = " + N(client) + " and " +
           ByClientAccountFilter(step, options);
}

}  // namespace station
