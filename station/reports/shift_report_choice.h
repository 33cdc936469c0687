// How the shift report is put together, apart from the engine: which main
// layout a station's ReportName asks for, which sub-reports join it by the
// program options and the shift's data, the slots that template files of
// sub-reports are loaded into (kept between reports and reused in slot
// order), the extra reports that AddReport.ini lists, and the text report
// of the card-terminal application.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace station::reports {

inline constexpr const char* kStandardReportName = "<Стандартный>";
inline constexpr const char* kDetailedReportName = "<Подробный>";
inline constexpr const char* kClientReportName = "<Клиентский>";

// The built-in layouts.
enum class TShiftLayout { Standard, Detailed, DetailedWithMass, LoadingPoint, File };

// A template name to its file, none when no template folder has one.
using TFindTemplate = std::function<std::optional<std::string>(const std::string& name)>;

struct TMainTemplate {
    TShiftLayout layout = TShiftLayout::Standard;
    std::string file;     // for File
    std::string warning;  // shown (caption "Предупреждение") before the standard one is used
};
// ReportName "<Клиентский>" is the client library's and never comes here.
TMainTemplate ChooseMainTemplate(const std::string& reportName, bool loadingPoint, bool massRequired,
                                 const TFindTemplate& find);

// What decides the sub-reports, in the order they join the report.
struct TSubReportFacts {
    bool shopSupport = false, noWareRemainderControl = false, noWareMovementInReport = false, shopReady = false;
    bool wareMovementRows = false;
    bool overflowsOption = false, someOverflow = false;
    bool techOutOption = false, someTechOutput = false;
    bool listOutAllowed = false, listOutOption = false;
    bool cashDiscountOption = false, cashDiscountRows = false;
    bool allDiscountOption = false, allDiscountRows = false;
    bool cardDebitOption = false;
    bool cardDebitByClientOption = false;
    bool cardCreditOption = false, cardCreditRows = false;
    bool returnChecksOption = false, returnChecks = false;
    bool paymentSubtypesOption = false;
};

struct TSubReport {
    std::string builtIn;   // empty: a template file only (AddReport.ini)
    std::string templateName;
};
// The twelve rows: eleven built-ins by their conditions, then every extra
// report.
std::vector<TSubReport> ShiftSubReports(const TSubReportFacts& facts, const std::vector<std::string>& extra);

// AddReport.ini of the data folder: its lines whose file exists as written
// or through find; empty when the file is missing or nothing is left.
std::vector<std::string> LoadAddReportList(const std::string& dataFolder, const TFindTemplate& find);

// The slots of sub-report template files: a report built later reuses the
// slots in order, so no more are made than one report needs at most.
class TSubReportSlots {
public:
    // The report a sub-report adds: the file loaded into the current slot
    // (and the next slot becomes current), or the built-in one.
    struct TUse {
        int slot = -1;  // -1: the built-in report
        std::string file;
    };
    void StartReport() { current_ = 0; }
    TUse Add(const TSubReport& sub, const TFindTemplate& find);
    int SlotCount() const { return slots_; }

private:
    int slots_ = 0, current_ = 0;
};

// The card-terminal application's text report.
struct TTerminalProduct {
    std::int32_t code = 0;
    std::string name;
    double litres = 0;
    double cost = 0;
};
struct TTerminalReport {
    std::string title;
    std::vector<std::string> lines;
};
TTerminalReport MakeTerminalShiftReport(const std::vector<TTerminalProduct>& products, rtl::TDateTime start,
                                        rtl::TDateTime end, bool open);

}  // namespace station::reports
