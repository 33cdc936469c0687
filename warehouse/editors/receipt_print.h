// The supplier receipt's printed form: our built-in layout (a template
// file of ours under the same name replaces it), the checks before a
// print, and the lines and variables the layout reads.
#pragma once

#include <memory>
#include <string>

#include "data/report/page_model.h"
#include "data/report/report_model.h"
#include "warehouse/documents/journal_reports.h"
#include "warehouse/editors/ext_income_editor.h"

namespace warehouse::editors {

inline constexpr const char* kExtIncomeDocTemplate = "skladar\\reports\\ExtIncomeDoc";
inline constexpr const char* kExtIncomeDocLayout = "Editors.ExtIncomeDoc";

// Registers the built-in layout (once).
void RegisterReceiptReportLayouts();

// Why the receipt cannot be printed now (text and caption), or an empty
// text: no lines, a line without a quantity, a line without a price.
struct TPrintRefusal {
    std::string text, caption;
};
TPrintRefusal CheckPrintable(TExtIncomeEditor& editor);

// The lines ("mtDetails") and the variables: docCode and createdAt ("документ
// не проведён" for a new receipt; the stored moment, ", редактируется"
// added unless read-only or right after saving a new receipt).
TReportTable ReceiptLinesTable(TExtIncomeEditor& editor);
TReportVariables ReceiptVariables(TExtIncomeEditor& editor, bool afterSaving);

// The prepared print over the template.
std::unique_ptr<report::TPreparedReport> PrepareReceiptReport(const report::TReportTemplate& tmpl,
                                                              TExtIncomeEditor& editor, bool afterSaving);

}  // namespace warehouse::editors
