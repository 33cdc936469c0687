// The supplier receipt's printed form: our built-in layout (a template
// file of ours under the same name replaces it), the checks before a
// print, and the lines and variables the layout reads.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/report/page_model.h"
#include "data/report/report_model.h"
#include "warehouse/documents/journal_reports.h"
#include "warehouse/editors/ext_income_editor.h"
#include "warehouse/shell/check_box_params.h"

namespace os {
class TRegistry;
}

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

// ---- the print with extended parameters ----
// The landscape layout: the VAT columns and the VAT summary when VAT is
// used, the optional code columns and the alcohol columns as chosen.

inline constexpr const char* kExtIncomeDocExTemplate = "skladar\\reports\\ExtIncomeDocEx";
inline constexpr char kExtPrintTitle[] = "Документ приема от поставщика";
inline constexpr char kExtPrintPrompt[] = "Выберите параметры";
inline constexpr char kShowExtIdentifierValue[] = "Reports.ExtIncome.ShowExtIdentifier";
inline constexpr char kHideWareCodeValue[] = "Reports.ExtIncome.HideWareCode";
inline constexpr char kShowAlcoPropsValue[] = "Reports.ExtIncome.ShowAlcoProps";

struct TExtendedPrintOptions {
    bool showExtIdentifier = false;
    bool hideWareCode = false;
    bool showAlcoProps = false;
};

// The options the station offers (check-box texts and their registry
// values): the two code options with the extra identifier in use, the
// alcohol one with alcohol wares allowed.
struct TExtendedPrintChoice {
    std::vector<std::string> names, valueNames;
};
TExtendedPrintChoice ExtendedPrintChoice(const TExtIncomeEnv& env);

// The options of one print. From the menu they are asked (when any is
// offered) and remembered under the key; after saving the remembered ones
// are read (absent: off). False when the question was cancelled.
bool ChooseExtendedPrintOptions(const TCheckBoxParamWindow& window, os::TRegistry* key, const TExtIncomeEnv& env,
                                bool fromMenu, TExtendedPrintOptions& options);

// "frxDBDSNDS": one row per distinct line VAT rate (ascending) with the sum
// of its lines' VAT; "frxDBDSDetails" and "frxDBDsHat": the lines and the
// header as the layout reads them.
TReportTable VatSummaryTable(TExtIncomeEditor& editor);
TReportTable ExtendedLinesTable(TExtIncomeEditor& editor);
TReportTable ExtendedHatTable(TExtIncomeEditor& editor);

// The plain print's variables plus the options; from the menu ByNDS, after
// saving VatUsage (both the station's VAT usage).
TReportVariables ExtendedReceiptVariables(TExtIncomeEditor& editor, const TExtendedPrintOptions& options,
                                          bool afterSaving);

// The built-in layout for these options and VAT usage (registered on first
// use) and its XML.
std::string ExtendedReceiptLayout(const TExtendedPrintOptions& options, bool vatUsage);
std::string ExtendedReceiptLayoutXml(const TExtendedPrintOptions& options, bool vatUsage);

std::unique_ptr<report::TPreparedReport> PrepareExtendedReceiptReport(const report::TReportTemplate& tmpl,
                                                                      TExtIncomeEditor& editor,
                                                                      const TExtendedPrintOptions& options,
                                                                      bool afterSaving);

}  // namespace warehouse::editors
