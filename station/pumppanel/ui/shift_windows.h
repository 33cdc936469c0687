// The shift windows as the station data module asks for them
// (station::IShiftDialogs): the opening window at a shift opening, the
// closing window at a closing and for the intermediate report. A program
// sets one into TData::ShiftServices().dialogs after start-up.
#pragma once

#include <functional>

#include "station/data/shift_services.h"

class QWidget;

namespace data {
class TShopEventLog;
}
namespace station {
class TData;
}

namespace station::ui {

class TShiftWindows : public station::IShiftDialogs {
public:
    TShiftWindows(station::TData& data, QWidget* parent) : data_(data), parent_(parent) {}
    // The workstation's administrator mode, as the application keeps it.
    bool adminMode = false;
    // Where a clock set by hand is recorded ("изменено вручную"); absent:
    // not recorded.
    data::TShopEventLog* eventLog = nullptr;
    // The station server sends the pump captures to its clients again
    // after the clock changed; absent: nothing to send.
    std::function<void()> broadcastPumpCaptures;
    bool NewShift() override;
    // The date and time window over the shift's computer clock. A clock
    // that refuses the time is shown as the error it is and the opening
    // goes on with the clock as it was.
    void EditComputerClock() override;
    bool CloseShift() override;
    // The register's free receipt window, when the register is the
    // station's own worker; otherwise nothing is corrected.
    bool EcrFreeReceipt(Currency initial, Currency soFar, std::int64_t maxCorrection,
                        std::int64_t maxNegativeCorrection, Currency& amount, std::int32_t& section) override;

private:
    station::TData& data_;
    QWidget* parent_;
};

}  // namespace station::ui
