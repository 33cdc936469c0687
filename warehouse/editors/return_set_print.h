// The printed forms of the return to supplier (the return waybill in the
// unified TORG-12 form and the internal return) and of the ware set (the
// cooking document): our built-in layouts (a template file of ours under
// the same name replaces each), and the lines and variables they read.
#pragma once

#include <memory>

#include "data/report/page_model.h"
#include "data/report/report_model.h"
#include "warehouse/documents/journal_reports.h"
#include "warehouse/editors/provider_return_editor.h"
#include "warehouse/editors/ware_set_editor.h"

namespace warehouse::editors {

inline constexpr const char* kProviderReturnWaybillTemplate = "Skladar\\Reports\\provbackreport";
inline constexpr const char* kProviderReturnWaybillLayout = "Editors.ProvBackReport";
inline constexpr const char* kProviderReturnInternalTemplate = "Skladar\\Reports\\intprovback";
inline constexpr const char* kProviderReturnInternalLayout = "Editors.IntProvBack";
inline constexpr const char* kCookingDocTemplate = "skladar\\reports\\CookingDocRep";
inline constexpr const char* kCookingDocLayout = "Editors.CookingDocRep";

void RegisterReturnSetReportLayouts();

// The return's lines ("mtDetails": RN, wareCode, wareName, unitName,
// quantity, incPrice, NDSvalue, selfPriceByIncoming, sum, vatSum,
// retailPrice) and variables (docCode and createdAt "<не проведён>" for a
// new return, else its code and moment; number, supplier, source).
TReportTable ProviderReturnLinesTable(TProviderReturnEditor& editor);
TReportVariables ProviderReturnVariables(TProviderReturnEditor& editor, const std::string& supplierName,
                                         const std::string& orgName);
std::unique_ptr<report::TPreparedReport> PrepareProviderReturnReport(const report::TReportTemplate& tmpl,
                                                                     TProviderReturnEditor& editor,
                                                                     const std::string& supplierName,
                                                                     const std::string& orgName);

// The set's lines ("mtDetails"), the components of all lines
// ("mtIngredientsForReportOnly", linked by CODE) and the variables
// isComplete, RepDocCaption, QtyFldName, ShowExtIdentifier, docNo, createdAt.
TReportTable WareSetLinesTable(TWareSetEditor& editor);
TReportTable WareSetComponentsTable(TWareSetEditor& editor);
TReportVariables WareSetVariables(TWareSetEditor& editor, bool extIdentifierUsage);
std::unique_ptr<report::TPreparedReport> PrepareCookingReport(const report::TReportTemplate& tmpl,
                                                              TWareSetEditor& editor, bool extIdentifierUsage);

}  // namespace warehouse::editors
