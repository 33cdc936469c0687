// The cash report over the running station: the sources of
// TCashReportLogic (station/reports/cash_report_logic.h) read from the
// station data module, this workstation's fiscal register, the shop storage
// and the current shift's events; and the main menu's "Отчет по &кассе",
// which asks the register for its figures, warns about fuellings this
// workstation still runs and shows the window.
#pragma once

#include <functional>
#include <memory>

#include "station/reports/cash_report_logic.h"

class QWidget;

namespace data {
class TEventStreamEnumeration;
class TShopStorage;
}  // namespace data

namespace devices {
class TEcr;
}

namespace terminals {
class TCardReaderDriverManager;
}

namespace station {
class TData;
}

namespace station::ui {

struct TCashReportStationParts {
    TData* data = nullptr;
    // This workstation's fiscal register; null or absent: no register.
    devices::TEcr* ecr = nullptr;
    // The shop storage; null or not initialised: no shop sales.
    data::TShopStorage* shop = nullptr;
    // The card terminals (a terminal whose driver keeps its smart-card
    // payments off the register); null: none.
    terminals::TCardReaderDriverManager* cardDrivers = nullptr;
    // The current shift's event stream (card and account credits).
    std::function<std::unique_ptr<data::TEventStreamEnumeration>()> shiftEvents;
};

reports::TCashReportSources StationCashReportSources(const TCashReportStationParts& parts);

// Ctrl+P in the window prints its section grid under the shift heading.
void InstallCashReportPrinting(QWidget& form, TData& data);

// The menu command: register figures first, the warning about running
// fuellings (corrections forbidden then unless the option allows them),
// then the window, modal.
void RunCashReport(const TCashReportStationParts& parts, QWidget* parent);

}  // namespace station::ui
