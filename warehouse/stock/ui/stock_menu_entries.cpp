#include "warehouse/stock/ui/stock_menu_entries.h"

#include <QFileDialog>
#include <QWidget>
#include <memory>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/system/install_folders.h"
#include "data/report/qt/report_preview.h"
#include "platform/rtl/text.h"
#include "warehouse/shell/menu_entries.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/shell/ui/wait_form.h"
#include "warehouse/stock/ui/remainder_report_windows.h"

namespace warehouse {

namespace {

// "Файлы отчетов (*.frp, *.fp3)|*.frp; *fp3;" as a Qt filter: the text
// shown, with the patterns of the part after the bar.
QString QtFilter(const std::string& filter)
{
    const std::size_t bar = filter.find('|');
    if (bar == std::string::npos) return QString::fromStdString(filter);
    std::string patterns;
    for (std::string p : rtl::text::Split(filter.substr(bar + 1), ';')) {
        p = rtl::text::Trim(p);
        if (p.empty()) continue;
        // "*fp3" as written in the list means the extension.
        if (p.starts_with("*") && p.size() > 1 && p[1] != '.') p.insert(1, ".");
        patterns += (patterns.empty() ? "" : " ") + p;
    }
    std::string shown = filter.substr(0, bar);
    const std::size_t open = shown.find('(');
    if (open != std::string::npos) shown = rtl::text::Trim(shown.substr(0, open));
    return QString::fromStdString(shown + " (" + patterns + ")");
}

}  // namespace

std::string TQtReportModulePorts::AskOpenFile(const std::string& caption, const std::string& filter)
{
    QFileDialog dialog(owner_ ? owner_() : nullptr, QString::fromStdString(caption));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QtFilter(filter));
    dialog.setDefaultSuffix("frp");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front().toStdString();
}

void TQtReportModulePorts::ShowPrepared(report::TPreparedReport prepared)
{
    report::qt::TReportPreview::TOptions options;
    report::qt::ShowPreview(std::move(prepared), std::move(options), owner_ ? owner_() : nullptr);
}

void TQtReportModulePorts::ShowError(const std::string& text, const std::string& caption)
{
    core::ShowError(text, caption);
}

void TQtReportModulePorts::ShowMessage(const std::string& text) { core::ShowInfo(text, ""); }

int TQtReportModulePorts::RunWaitWindow(const std::string& info1, const std::string& info2,
                                        std::function<void(const TWaitWindowHandle&)> job)
{
    TWaitForm wait(owner_ ? owner_() : nullptr);
    const TWaitWindowHandle handle = wait.Handle();
    wait.Attach("<b>" + info1 + "</b>", info2, [job = std::move(job), handle] { job(handle); });
    return wait.ShowModal();
}

TReportModule& ReportModule()
{
    static TQtReportModulePorts ports([] { return static_cast<QWidget*>(nullptr); });
    static TReportModule module(core::RudPath(), ports);
    return module;
}

void RegisterStockMenuEntries(const TProgramMenuContext& context)
{
    RegisterMenuEntry(TMenuItemId::LoadReport, [] { ReportModule().LoadAndShowReport(); });
    RegisterMenuEntry(TMenuItemId::CurrentShiftSales, [] { StockWindows().ShowCurrentRelaySell(-1); });
    RegisterRemainderMenuEntries(context);
}

}  // namespace warehouse
