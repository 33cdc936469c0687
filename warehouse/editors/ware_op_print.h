// The printed forms of the write-off (its list and its act in the unified
// TORG-16 form), the posting and the revaluation: our built-in layouts (a
// template file of ours under the same name replaces each), and the lines
// and variables they read.
#pragma once

#include <memory>

#include "data/report/page_model.h"
#include "data/report/report_model.h"
#include "warehouse/documents/journal_reports.h"
#include "warehouse/editors/revaluation_editor.h"
#include "warehouse/editors/ware_op_editor.h"

namespace warehouse::editors {

inline constexpr const char* kWriteOffReportTemplate = "skladar\\reports\\WriteOffRep";
inline constexpr const char* kWriteOffReportLayout = "Editors.WriteOffReport";
inline constexpr const char* kWriteOffActTemplate = "skladar\\reports\\WriteOffAct";
inline constexpr const char* kWriteOffActLayout = "Editors.SpecialWriteOffReport";
inline constexpr const char* kReceptionReportTemplate = "skladar\\reports\\ReceptionRep";
inline constexpr const char* kReceptionReportLayout = "Editors.ReceptionReport";
inline constexpr const char* kRevaluationReportTemplate = "Skladar\\Reports\\RevRep";
inline constexpr const char* kRevaluationReportLayout = "Editors.RevaluationReport";

// Registers the built-in layouts (once).
void RegisterWareOpReportLayouts();

// The lines ("mtDetails": code, name, unit, quantity, retailPrice, sum,
// selfPrice, printPrice) and the variables (docNo, reason, createdAt and
// docCode: the code of a stored document shown read-only, else
// "не проведён").
TReportTable WareOpLinesTable(TWareOpEditor& editor);
TReportVariables WareOpVariables(TWareOpEditor& editor);
std::unique_ptr<report::TPreparedReport> PrepareWareOpReport(const report::TReportTemplate& tmpl,
                                                            TWareOpEditor& editor);

// The revaluation's lines (code, name, unit, amount, old and new price,
// detailSum) and variables (docNo; docCode empty and createdAt
// "документ не проведён" for a new document).
TReportTable RevaluationLinesTable(TRevaluationEditor& editor);
TReportVariables RevaluationVariables(TRevaluationEditor& editor);
std::unique_ptr<report::TPreparedReport> PrepareRevaluationReport(const report::TReportTemplate& tmpl,
                                                                 TRevaluationEditor& editor);

}  // namespace warehouse::editors
