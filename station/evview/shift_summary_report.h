// The shift summary ("&Отчет" of the journal viewer): for the shifts of a
// period the movement of each fuel product, the pump counters and the
// movement of cash, read only from the first shift's start record and the
// end records of all shifts. It reads the journal on the main thread, with
// no collector and no wait window: a handful of records at known positions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "station/evview/ev_reports.h"

namespace report {
class TReportDataSources;
}

namespace station::ev {

// "НП", "Нач.ост", "Приход", "Расход", "Кон.ост", "Излишки/Недостача"
// (whole litres).
struct TProdMovementRow {
    std::string name;
    std::int64_t initial = 0;
    std::int64_t income = 0;
    std::int64_t output = 0;
    std::int64_t final = 0;
    std::int64_t surplus = 0;
};

// "ТРК", "Нач.счетчик", "Кон.счетчик", "Расход" (litres).
struct TCounterRow {
    std::int32_t pumpNo = 0;
    double initialCounter = 0;
    double finalCounter = 0;
    double output = 0;
};

// "Статья", "Сумма".
struct TCashMovementRow {
    std::string article;
    rtl::Currency amount;
};

struct TShiftSummaryTables {
    std::vector<TProdMovementRow> products;  // ascending product code
    std::vector<TCounterRow> counters;       // ascending pump number
    std::vector<TCashMovementRow> cash;
};

// Reads the start record of the first shift and the end record of every
// shift (by the index's positions); the names through productName. A
// position that holds no shift record of the expected kind raises.
TShiftSummaryTables BuildShiftSummary(rtl::TStream& stream, std::uint32_t version,
                                      const std::vector<TEvRelayRow>& relays,
                                      const std::function<std::string(std::int32_t)>& productName);

inline constexpr char kShiftSummaryReportName[] = "frReport1";
inline constexpr const char* kCannotBuildReport = "Невозможно построить отчет";
void RegisterShiftSummaryLayout();
// "frdsProdMovement", "frdsCounters", "frdsCashMovement".
void RegisterShiftSummarySources(report::TReportDataSources& sources, const TShiftSummaryTables& tables);

// "&Отчет": the summary of the period's shifts, titled "Отчет за " + the
// period dialog's text; without a shift the error "Невозможно построить
// отчет" and nothing more.
void MakeShiftSummaryReport(TevReports& reports, const TEvReportPeriod& period, const std::string& periodText,
                            const std::function<std::string(std::int32_t)>& productName);

}  // namespace station::ev
