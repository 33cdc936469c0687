// The editors' prints: the report module's template (a file of ours under
// the template's name, else the built-in layout) prepared over the
// document and shown in the preview, or handed to the window's own ports
// when they are set.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "data/report/page_model.h"
#include "data/report/report_model.h"

namespace warehouse::editors {

using TPrepareReport = std::function<std::unique_ptr<report::TPreparedReport>(const report::TReportTemplate&)>;
using TShowReport = std::function<void(std::unique_ptr<report::TPreparedReport>)>;
// The template of a name and built-in layout; unset: the report module's.
using TReportTemplateSource = std::function<report::TReportTemplate(const char* templateName, const char* layout)>;

// A window's way to its prints: both unset in the program.
struct TEditorPrintPorts {
    TReportTemplateSource templates;
    TShowReport show;
};

// False when the print failed; error got the text.
bool ShowEditorPrint(const char* templateName, const char* layout, const TPrepareReport& prepare,
                     const TEditorPrintPorts& ports, const std::function<void(const std::string&)>& error);

}  // namespace warehouse::editors
