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
    void ShowInventoryRep(const std::vector<TInventoryRepRow>& rows, const std::string& inventoryDate,
                          bool byRetailPrice) override;
    void ShowInventoryReport(std::int32_t group, bool showZeroRems, int sortKind, bool showGroupQty) override;
    void ShowMinRemaindersReport(std::int32_t group, bool orEqual, bool positiveOnly, bool minimumSet,
                                 bool minimumNotSet, bool orderByCode) override;
    void ShowWaresRemByPeriod(std::int32_t group) override;
    // The catalogue's group reports of the report module (stock_windows.cpp).
    void ShowBalanceSheet(std::int32_t groupCode, bool byRetailPrice, bool quantitiesOnly) override;
    void ShowWareSales(std::int32_t groupCode, bool oneWorkstation) override;
    void ShowPriceListReport(std::int32_t groupCode) override;
    void ShowWareScalesPosReport(std::int32_t groupCode) override;
    // The expiry control window's report (stock_windows.cpp).
    std::vector<TExpiryReportRow> ShowExpiryDateReport(const TExpiryStatement& statement) override;
    void PrintExpiryDateReport(std::int32_t days, const std::string& groupName,
                               const std::string& providerName) override;
    bool SavePDFExpiryDateReport(std::int32_t days, const std::string& groupName,
                                 const std::string& providerName) override;
    bool SaveExcelExpiryDateReport(std::int32_t days, const std::string& groupName,
                                   const std::string& providerName) override;

    // The report module's reports for the journal and the documents
    // (stock_windows.cpp).
    TBundlingSums GetBundlingSums(rtl::TDateTime start, rtl::TDateTime end) override;
    void ShowClosedRelaySellsReport(std::int32_t shiftCode, std::int32_t intervalCode, rtl::TDateTime start,
                                    rtl::TDateTime end) override;
    // The label scales and the data-collection terminals.
    void ShowWaresScalesPosForm() override;
    void CheckInitDct() override;
    bool IsDctAvailable() override;
    bool ReadDctData(std::map<std::int32_t, double>& quantities, std::vector<std::string>& unrecognised) override;
    bool ReadDctDataEx(std::map<std::int32_t, TDctQtySum>& totals, std::vector<std::string>& unrecognised) override;
    void ClearDctData() override;
    // The slice build and the report module for the document journal's room.
    int MakeWareSlice(bool reorganize, bool apply, bool closePeriod, const TSliceRunCallbacks& callbacks,
                      rtl::TDateTime moment) override;
    report::TReportTemplate ListTemplate(const std::string& templateName, const std::string& builtin) override;
    void ShowPreparedReport(std::unique_ptr<report::TPreparedReport> prepared) override;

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
