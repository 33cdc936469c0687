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

    // The ware motion and the current shift's sales journal
    // (stock_windows_motion.cpp).
    bool ShowWareMotion(std::int32_t wareCode) override;
    bool ShowWareMotionWithoutPeriodSelect(std::int32_t wareCode, rtl::TDateTime analysisBegin,
                                           rtl::TDateTime analysisEnd) override;
    bool ShowCurrentRelaySell(std::int32_t checkId) override;
    // The report periods and the remainder reports (remainder_report_windows.cpp).
    bool SelectPeriodByRelay(rtl::TDateTime& start, rtl::TDateTime& end, bool capAtNow) override;
    bool SelectPeriodBySellIntervals(rtl::TDateTime& start, rtl::TDateTime& end) override;
    void ShowInventoryRep() override;
    void ShowInventoryReport(std::int32_t group, bool showZeroRems, int sortKind, bool showGroupQty) override;
    void ShowMinRemaindersReport(std::int32_t group) override;
    void ShowWaresRemByPeriod(std::int32_t group) override;

    // The report module's reports for the journal and the documents
    // (stock_windows.cpp).
    TBundlingSums GetBundlingSums(rtl::TDateTime start, rtl::TDateTime end) override;
    void ShowClosedRelaySellsReport(std::int32_t shiftCode, std::int32_t intervalCode, rtl::TDateTime start,
                                    rtl::TDateTime end) override;

private:
    TProgramMenuContext context_;
};

// Registers the room's windows for the program's life (main, after the
// menu entries); RemoveStockWindows before the context's objects go.
void InstallStockWindows(const TProgramMenuContext& context);
void RemoveStockWindows();

}  // namespace warehouse
