/*
 * Prepares a report from a template and shows it, using the caller's ports where they are set and
 * the report module with the Qt preview otherwise.
 */
#include "warehouse/editors/ui/editor_print.h"

#include <QApplication>

#include "warehouse/stock/ui/stock_menu_entries.h"

namespace warehouse::editors {

bool ShowEditorPrint(const char* templateName, const char* layout, const TPrepareReport& prepare,
                     const TEditorPrintPorts& ports, const std::function<void(const std::string&)>& error)
{
    try {
        auto prepared = prepare(ports.templates ? ports.templates(templateName, layout)
                                                : ReportModule().LdRep(TReportKind::List, templateName, layout).tmpl);
        if (!prepared) {
            error("Не удалось подготовить отчёт");
            return false;
        }
        if (ports.show) {
            ports.show(std::move(prepared));
            return true;
        }
        TQtReportModulePorts preview([] { return QApplication::activeWindow(); });
        preview.ShowPrepared(std::move(*prepared));
        return true;
    } catch (const std::exception& e) {
        // Exceptions from loading, preparing and showing all end here as a text and false, so a
        // caller needs no handler of its own for them.
        error(e.what());
        return false;
    }
}

}  // namespace warehouse::editors
