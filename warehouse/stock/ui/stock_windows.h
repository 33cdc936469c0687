// The stock room's windows and reports for the rooms beside it
// (warehouse/shell/stock_windows_seam.h): each window the room builds
// answers here, over the program's data module and the menu's owner
// window.
#pragma once

#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/shell/ui/program_menu_entries.h"

namespace warehouse {

class TQtStockWindows final : public IStockWindows {
public:
    explicit TQtStockWindows(TProgramMenuContext context) : context_(std::move(context)) {}

    // The label scales and the data-collection terminals.
    void ShowWaresScalesPosForm() override;
    void CheckInitDct() override;
    bool IsDctAvailable() override;
    bool ReadDctData(std::map<std::int32_t, double>& quantities, std::vector<std::string>& unrecognised) override;
    bool ReadDctDataEx(std::map<std::int32_t, TDctQtySum>& totals, std::vector<std::string>& unrecognised) override;
    void ClearDctData() override;

private:
    TProgramMenuContext context_;
};

// Registers the room's windows for the program's life (main, after the
// menu entries): also the scales' settings dialog and the terminals page
// for the settings window, the menu's scales and terminals items, and the
// terminals' environment; RemoveStockWindows before the context's objects
// go.
void InstallStockWindows(const TProgramMenuContext& context);
void RemoveStockWindows();

}  // namespace warehouse
