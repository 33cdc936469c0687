#include "warehouse/stock/ui/stock_windows.h"

#include <memory>

namespace warehouse {
namespace {

std::unique_ptr<TQtStockWindows>& InstalledStockWindows()
{
    static std::unique_ptr<TQtStockWindows> windows;
    return windows;
}

}  // namespace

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
