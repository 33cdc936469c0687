// The journal's and the slices' printed forms: the journal list, the ware
// report (both price bases, plain or TORG-29), the supplier receipts
// register, the receipts at new prices, the found receipts and the slice
// print. Each is a built-in layout of our report layer under the name its
// template file has; the window resolves the template (a file of ours
// under that name beats the built-in layout) and this unit fills its data
// sets and variables and prepares it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/report/page_model.h"
#include "data/report/report_model.h"
#include "platform/rtl/variant.h"
#include "warehouse/documents/doc_journal_logic.h"

namespace warehouse {

// Template names (relative to the program folder, without extension) and
// the built-in layouts of the same names.
inline constexpr const char* kJournalReportTemplate = "skladar\\reports\\JournalReport";
inline constexpr const char* kFindReportTemplate = "skladar\\reports\\FindReport";
inline constexpr const char* kProviderIncomesTemplate = "skladar\\reports\\ProviderIncomes";
inline constexpr const char* kExtIncomeTemplate = "skladar\\reports\\ExtIncome";
inline constexpr const char* kSliceReportTemplate = "skladar\\reports\\SliceReport";
// Each template's built-in layout name.
inline constexpr const char* kJournalReportLayout = "DocJournal.JournalReport";
inline constexpr const char* kWareReportLayout = "DocJournal.WareReport";
inline constexpr const char* kFindReportLayout = "DocJournal.FindReport";
inline constexpr const char* kProviderIncomesLayout = "DocJournal.ProviderIncomes";
inline constexpr const char* kExtIncomeLayout = "DocJournal.ExtIncome";
inline constexpr const char* kSliceReportLayout = "Slices.SliceReport";

// Registers the built-in layouts (once; every call after the first does nothing).
void RegisterJournalReportLayouts();

using TReportVariables = std::map<std::string, rtl::Variant>;

// One data set of a report: its name, columns and rows.
struct TReportTable {
    std::string name;
    std::vector<std::string> fields;
    std::vector<std::vector<rtl::Variant>> rows;
};

// Prepares the template over the tables and variables.
std::unique_ptr<report::TPreparedReport> PrepareJournalReport(const report::TReportTemplate& tmpl,
                                                              const std::vector<TReportTable>& tables,
                                                              const TReportVariables& variables);

// The journal list's rows ("mtDocs") from the journal's objects in order.
TReportTable JournalDocsTable(const std::vector<const TJDoc*>& rows);
// The ware report's two tables ("mtWareReportGroups", "mtWareReportDocs").
std::vector<TReportTable> WareReportTables(const TWareReportData& data);
// The receipts register ("mtProviderIncomes"): every supplier receipt of
// the rows, ordered by provider name and time.
TReportTable ProviderIncomesTable(const std::vector<const TJDoc*>& rows);

}  // namespace warehouse
