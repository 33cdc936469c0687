// The built-in layouts of the shift report and of its sub-reports, our
// template XML compiled into the program and registered under the report
// objects' names ("stdRelayReport", "overflowReport", ...). A template file
// of the same name replaces a layout and reads the same data sets
// (shift_report_data.h).
//
// The standard layout's pages are master bands that open a new page; which
// of them print is decided before the run (StandardPageChoice) and handed to
// the layout as the variables ShowPage1 .. ShowPage10, so the layout itself
// holds no script.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace station::reports {

inline constexpr const char* kStdRelayReport = "stdRelayReport";
inline constexpr const char* kBigRelayReport = "bigRelayReport";
inline constexpr const char* kBigRelayReportWithMass = "bigRelayReportWithMass";
inline constexpr const char* kStdPsdRelayReport = "stdPsdRelayReport";
inline constexpr const char* kOverflowReport = "overflowReport";
inline constexpr const char* kTechOutAct = "techOutAct";
inline constexpr const char* kEsCardOutputReport = "esCardOutputReport";
inline constexpr const char* kEsCardOutputGrouppedReport = "esCardOutputGrouppedReport";
inline constexpr const char* kEsCardCreditReport = "EsCardCreditReport";
inline constexpr const char* kRetChecksReport = "retChecksReport";
inline constexpr const char* kPaymentSubtypeReport = "paymentSubtypeReport";
inline constexpr const char* kShopReport = "shopReport";
inline constexpr const char* kListClientsReport = "frListClientsReport";
inline constexpr const char* kCashDiscountsReport = "frDiscountsReport";
inline constexpr const char* kAllDiscountsReport = "frDiscountsAllTypeReport";
inline constexpr const char* kInvShopReport = "invShopReport";

// Registers every built-in layout (once; later calls do nothing).
void RegisterShiftReportLayouts();
// The names of the layouts that are built in.
std::vector<std::string> BuiltinShiftLayouts();

// What the standard layout's page choice reads.
struct TPageChoiceFacts {
    bool internalShop = false;
    bool hasWareGain = false;
    bool wareGroupsInReport = false;
    bool firstLevelGroupsShown = false;
    bool waresByVatShown = false;
    bool ingredientsShown = false;
    bool noWareStore = false;         // NOWARESTORE
    bool noWareMovingReport = false;  // NOWAREMOVINGREPORT
};
// Pages 1..10 of the standard layout (index 0 is page 1).
std::array<bool, 10> StandardPageChoice(const TPageChoiceFacts& facts);
// The detailed layouts' pages: the same rule a page later; with masses the
// ware pages also go when the ware movement sub-report is printed (neither
// NOWARESTORE nor NOWAREMOVINGREPORT).
std::array<bool, 10> DetailedPageChoice(const TPageChoiceFacts& facts, bool withMass);

// The surplus and the shortage of a tank's row: D = fact (with the
// pipeline) - book; a surplus from 1.0 up, a shortage from -1.0 down, else
// neither (null).
struct TTankDeviation {
    bool hasSurplus = false, hasShortage = false;
    double surplus = 0, shortage = 0;
};
TTankDeviation TankDeviation(double finalRemainder, double pipelineVolume, double finalBookRemainder);

}  // namespace station::reports
