// The cashless expenditure's three printed forms: the consignment note in
// the unified TORG-12 form, the invoice and the bill. Our built-in layouts
// (a template file of ours under the same name replaces each) read the
// lines ("mtDetails"), the header ("mtHat"), the buyer ("mtClients") and
// the own firm ("mtOurFirm"), with the requisites texts of the consignor
// and the consignee as variables.
#pragma once

#include <memory>
#include <string>

#include "data/report/page_model.h"
#include "data/report/report_model.h"
#include "warehouse/documents/journal_reports.h"
#include "warehouse/editors/cashless_editor.h"

namespace warehouse::editors {

enum class TCashlessPrint { Torg12, Invoice, Bill };

inline constexpr const char* kCashlessTorg12Template = "skladar\\reports\\CashlessTorg12";
inline constexpr const char* kCashlessTorg12Layout = "Editors.CashlessTorg12";
inline constexpr const char* kCashlessInvoiceTemplate = "skladar\\reports\\CashlessInvoice";
inline constexpr const char* kCashlessInvoiceLayout = "Editors.CashlessInvoice";
inline constexpr const char* kCashlessBillTemplate = "skladar\\reports\\CashlessBill";
inline constexpr const char* kCashlessBillLayout = "Editors.CashlessBill";

const char* CashlessPrintTemplate(TCashlessPrint print);
const char* CashlessPrintLayout(TCashlessPrint print);

// Registers the built-in layouts (once).
void RegisterCashlessReportLayouts();

std::vector<TReportTable> CashlessPrintTables(const TCashlessEditor& editor);
// NowDate, consignor (the own firm's requisites) and consignee (the
// buyer's).
TReportVariables CashlessPrintVariables(const TCashlessEditor& editor, rtl::TDateTime now);
std::unique_ptr<report::TPreparedReport> PrepareCashlessReport(const report::TReportTemplate& tmpl,
                                                              const TCashlessEditor& editor, rtl::TDateTime now);

}  // namespace warehouse::editors
