#include "warehouse/stock/ui/stock_windows.h"

#include <memory>

#include "warehouse/stock/ui/stock_menu_entries.h"

namespace warehouse {
namespace {

std::unique_ptr<TQtStockWindows>& InstalledStockWindows()
{
    static std::unique_ptr<TQtStockWindows> windows;
    return windows;
}

}  // namespace

TBundlingSums TQtStockWindows::GetBundlingSums(rtl::TDateTime start, rtl::TDateTime end)
{
    return ServedReportModule(context_).GetBundlingSums(start, end);
}

void TQtStockWindows::ShowClosedRelaySellsReport(std::int32_t shiftCode, std::int32_t intervalCode,
                                                 rtl::TDateTime start, rtl::TDateTime end)
{
    ServedReportModule(context_).ShowClosedRelaySellsReport(shiftCode, intervalCode, start, end);
}

void TQtStockWindows::ShowBalanceSheet(std::int32_t groupCode, bool byRetailPrice, bool quantitiesOnly)
{
    ServedReportModule(context_).ShowBalanceSheet(groupCode, byRetailPrice, quantitiesOnly);
}

void TQtStockWindows::ShowWareSales(std::int32_t groupCode, bool oneWorkstation)
{
    ServedReportModule(context_).ShowWareSales(groupCode, oneWorkstation);
}

void TQtStockWindows::ShowPriceListReport(std::int32_t groupCode)
{
    ServedReportModule(context_).ShowPriceListReport(groupCode);
}

void TQtStockWindows::ShowWareScalesPosReport(std::int32_t groupCode)
{
    ServedReportModule(context_).ShowWareScalesPosReport(groupCode);
}

std::vector<TExpiryReportRow> TQtStockWindows::ShowExpiryDateReport(const TExpiryStatement& statement)
{
    TReportModule& module = ServedReportModule(context_);
    module.ShowExpiryDateReport(statement.sql, statement.params);
    return module.ExpiryRows();
}

void TQtStockWindows::PrintExpiryDateReport(std::int32_t days, const std::string& groupName,
                                            const std::string& providerName)
{
    ServedReportModule(context_).PrintExpiryDateReport(days, groupName, providerName);
}

bool TQtStockWindows::SavePDFExpiryDateReport(std::int32_t days, const std::string& groupName,
                                              const std::string& providerName)
{
    return ServedReportModule(context_).SavePDFExpiryDateReport(days, groupName, providerName);
}

bool TQtStockWindows::SaveExcelExpiryDateReport(std::int32_t days, const std::string& groupName,
                                                const std::string& providerName)
{
    return ServedReportModule(context_).SaveExcelExpiryDateReport(days, groupName, providerName);
}

void InstallStockWindows(const TProgramMenuContext& context)
{
    auto windows = std::make_unique<TQtStockWindows>(context);
    SetStockWindows(windows.get());
    InstalledStockWindows() = std::move(windows);
}

void RemoveStockWindows()
{
    SetStockWindows(nullptr);
    InstalledStockWindows().reset();
}

}  // namespace warehouse
