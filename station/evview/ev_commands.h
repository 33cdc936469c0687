// The main menu's journal reports: "Отчёт по сменам за период",
// "Накопительная ведомость", "Акт Инвентаризации" and "Анализ событий на
// предмет НДП". Each opens the journal and its index (as the hidden journal
// viewer does), asks the period (not the analysis, which asks itself), runs
// the report and lets the journal go. One journal at a time: a command that
// finds one in use does nothing.
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/datetime.h"
#include "station/evview/ev_index.h"
#include "station/evview/ev_reports.h"

namespace station::ev {

inline constexpr const char* kRelaysReportItem = "Отчёт по сменам за период";
inline constexpr const char* kCumulativeListItem = "Накопительная ведомость";
inline constexpr const char* kInventoryActItem = "Акт Инвентаризации";
inline constexpr const char* kAnalyseEventsItem = "Анализ событий на предмет НДП";
inline constexpr const char* kNoJournal = "Не найден файл событий";

enum class TEvReportCommand { RelaysReport, CumulativeList, InventoryAct, AnalyseEvents };

struct TEvCommandHost {
    // Where the journal and its index are (the station's folders, the
    // computer's role, the progress window).
    std::function<TEvJournalSettings()> journal;
    // The period dialog: true with the period and its text on OK. Unset:
    // the program's period prompter, dates only.
    std::function<bool(rtl::TDateTime& begin, rtl::TDateTime& end, std::string& text)> askPeriod;
    // An error box (text, caption).
    std::function<void(const std::string&, const std::string&)> error;
    // The report operation over the journal's period (the analysis gets
    // the journal with an empty period and asks its own); the window layer
    // calls the TevReports operation of the command.
    std::function<void(TEvReportCommand, const TEvReportPeriod&, const std::string& periodText)> run;
};

// Runs the command; errors of the index and the report pass on to the
// caller (the program's handler), the journal let go.
void RunEvReportCommand(TEvReportCommand command, const TEvCommandHost& host);

// Whether a command holds the journal now.
bool EvJournalInUse();

}  // namespace station::ev
