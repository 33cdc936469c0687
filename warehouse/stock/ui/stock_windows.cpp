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
