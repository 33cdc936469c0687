// The printed forms of the documents between trade objects: the request
// and the request by providers, the transfer (internal form, with VAT
// shown, and the unified TORG-13 form) and the receipt from another
// object. Our built-in layouts; a template file of ours under the same name
// replaces each. The transfer and the receipt share one lines table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/report/page_model.h"
#include "data/report/report_model.h"
#include "platform/rtl/datetime.h"
#include "warehouse/documents/journal_reports.h"
#include "warehouse/editors/request_logic.h"

namespace warehouse::editors {

inline constexpr const char* kRequestReportTemplate = "Skladar\\Reports\\RequestReport";
inline constexpr const char* kRequestReportLayout = "Editors.RequestReport";
inline constexpr const char* kRequestByProvidersTemplate = "Skladar\\Reports\\RequestReportByProviders";
inline constexpr const char* kRequestByProvidersLayout = "Editors.RequestReportByProviders";
inline constexpr const char* kMovementReportTemplate = "Skladar\\Reports\\intmovin";
inline constexpr const char* kMovementReportLayout = "Editors.IntMovin";
inline constexpr const char* kMovementTorg13Template = "Skladar\\Reports\\intmovin13";
inline constexpr const char* kMovementTorg13Layout = "Editors.IntMovin13";
inline constexpr const char* kIntComingReportTemplate = "Skladar\\Reports\\intComing";
inline constexpr const char* kIntComingReportLayout = "Editors.IntComing";

// Registers the built-in layouts (once).
void RegisterInterObjectReportLayouts();

// ---- the request ----

// A provider's contractor in the station database.
struct TProviderContractor {
    std::string name, fullName, address;
};
using TProviderLookup = std::function<std::optional<TProviderContractor>(std::int32_t providerCode)>;

struct TRequestPrint {
    std::string docNo;
    std::optional<rtl::TDateTime> createdAt;  // none: a request not yet stored
    std::int32_t receiverCode = -1;
    std::int32_t supplierCode = -1;
    std::string notes;
    std::vector<TRequestLine> lines;
    // The analysis page was active, and the values of the last analysis
    // run in the window (none when no analysis ran).
    bool analysisPage = false;
    int planningDays = 0;
    std::optional<rtl::TDateTime> analysisBegin, analysisEnd;
    bool growthOn = false;
    TProviderLookup provider;
};

// The provider of the ware's latest completed supplier receipt: its
// contractor's name, "<" + code + ">" without one, "<неизвестен>" when the
// ware was never received.
std::string LastProviderOf(std::int32_t wareCode, const TProviderLookup& provider);

// "mtReportWares" (code, name, unitsName, requestedQuantity, price,
// providerName): ordered by name, or by provider and name.
TReportTable RequestReportWares(const TRequestPrint& r, bool byProviders);
// DT ("<не поведен>" for a request not stored), docNo, Notes, the receiver's
// and the supplier's names and address, and the analysis' values
// (BySalesAnalysis only when an analysis ran on the analysis page).
TReportVariables RequestReportVariables(const TRequestPrint& r);
std::unique_ptr<report::TPreparedReport> PrepareRequestReport(const report::TReportTemplate& tmpl,
                                                             const TRequestPrint& r, bool byProviders);

// ---- the transfer and the receipt from another object ----

struct TMovedPrintLine {
    std::int32_t wareCode = 0;
    std::string name;
    double quantity = 0;
    double selfPrice = 0;
    double retailPrice = 0;
    double oldPrice = 0;  // the receipt's current retail price
};
struct TMovedPrint {
    std::string docNo;
    std::optional<rtl::TDateTime> createdAt;  // none: not stored yet
    std::int32_t senderCode = -1, receiverCode = -1;
    std::optional<rtl::TDateTime> sentAt;     // the receipt's transfer time
    std::string sourceText;                   // "Приём № … от …" of a transfer's source
    std::vector<TMovedPrintLine> lines;
    bool printNDS = false;        // the transfer with VAT shown
    bool torgSelfPrice = false;   // TORG-13 at cost prices (movBPLast)
};

// "mtDetails": RN, wareCode, wareName, unitName, okei (the unit's
// description), quantity, selfPrice, retailPrice, oldPrice, selfSumm,
// retailSumm, ndsPcnt, ndsSumm (VAT within the cost sum at the ware's
// rate), torgPrice and torgSumm (cost or retail as torgSelfPrice says).
TReportTable MovedLinesTable(const TMovedPrint& m);
// docNo, createdAt ("документ не проведён" before storing), senderName,
// receiverName, sentAt, sourceText, printNDS, fMovSelfPrice.
TReportVariables MovedVariables(const TMovedPrint& m);
std::unique_ptr<report::TPreparedReport> PrepareMovedReport(const report::TReportTemplate& tmpl,
                                                           const TMovedPrint& m);

}  // namespace warehouse::editors
