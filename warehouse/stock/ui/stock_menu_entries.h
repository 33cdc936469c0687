// The stock room's part of the program: the one report module the main
// window, the catalogue and the editors share, with its dialogs on Qt, and
// its menu entries.
#pragma once

#include "warehouse/shell/ui/program_menu_entries.h"
#include "warehouse/stock/report_module.h"

class QWidget;

namespace warehouse {

// The windows of the report module: the file dialog, the preview, message
// boxes and the wait window, each owned by the given window.
class TQtReportModulePorts final : public IReportModulePorts {
public:
    explicit TQtReportModulePorts(std::function<QWidget*()> owner) : owner_(std::move(owner)) {}
    std::string AskOpenFile(const std::string& caption, const std::string& filter) override;
    void ShowPrepared(report::TPreparedReport prepared) override;
    void ShowError(const std::string& text, const std::string& caption) override;
    void ShowMessage(const std::string& text) override;
    int RunWaitWindow(const std::string& info1, const std::string& info2,
                      std::function<void(const TWaitWindowHandle&)> job) override;
    bool AskParams(TCheckBoxParamState& state) override;
    bool AskPeriodWithTime(rtl::TDateTime& start, rtl::TDateTime& end) override;
    void ShowInfo(const std::string& text, const std::string& caption) override;
    bool Confirm(const std::string& text, const std::string& caption) override;
    bool AskQuarter(const std::string& caption, rtl::TDateTime& start, rtl::TDateTime& end) override;
    std::int32_t AskWorkstation() override;
    bool AskBestWaresParams(TBestWaresParams& params, const std::vector<std::string>& modes) override;

private:
    std::function<QWidget*()> owner_;
};

// The shared module; created on the first call over the program folder
// (the station folder the program runs from).
TReportModule& ReportModule();

// The module's services over the program's data module: the trade
// database of its storage, the shift test, payment names, the user's key
// and the workstations' computer names.
void SetReportModuleServices(const TProgramMenuContext& context);
// The shared module with the services of the context, given once.
TReportModule& ServedReportModule(const TProgramMenuContext& context);

// "Загрузка отчета", "Продажи за текущую смену" and the reports of the module.
void RegisterStockMenuEntries(const TProgramMenuContext& context);

}  // namespace warehouse
