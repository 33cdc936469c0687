// The unattended-mode timer (every 5 s while the program has a main
// window): automatic mode after the configured idle time, the restart a
// changed configuration asks for, overflowed jobs cancelled, and the shift
// closed when due and the next one opened on a workstation nobody attends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace station {

inline constexpr std::int32_t kUnattendedTickMs = 5000;
inline constexpr std::int64_t kOverflowCancelMs = 3000;
// A payment terminal (workplace type 4) without a shift length works 1435
// minutes.
inline constexpr std::int32_t kPaymentTerminalRelayMinutes = 1435;

struct TOverflowPump {
    std::int32_t id = 0;
    bool overflow = false;  // psOverflow
    std::int64_t msInState = 0;
};

struct TUnattendedHooks {
    // Automatic mode after idle time (application mode 0 only).
    std::function<std::uint8_t()> appMode;
    std::function<std::int32_t()> idleMinutesForBotMode;
    std::function<bool()> automaticMode;
    std::function<std::int64_t()> idleSeconds;
    std::function<void()> startBotMode;  // not at the operator's request
    // Unattended work.
    std::function<bool()> attended;
    std::function<bool()> terminating;
    std::function<std::uint8_t()> dispenseLock;
    std::function<bool(std::string& message)> canExit;
    std::function<void()> reboot;  // the exit of kind 3
    std::function<std::vector<TOverflowPump>()> pumps;
    std::function<void(std::int32_t id)> cancelStart;
    // The shift.
    std::function<std::int32_t()> relayDurationMinutes;
    std::function<std::int32_t()> workplaceType;
    std::function<std::uint8_t()> relayState;  // 0 closed, 1 open, 2 opening, 3 closing
    // Whether the open shift is due to close (the schedule, else its length).
    std::function<bool(std::int32_t relayMinutes)> shiftDue;
    std::function<bool()> anyPumpBusy;
    std::function<bool()> selfServiceTerminal;
    std::function<bool()> mainComputer;
    std::function<bool()> terminalServiceMenu;
    std::function<void()> closeRelay;
    std::function<void()> openRelay;
};

class TUnattendedTimer {
public:
    explicit TUnattendedTimer(TUnattendedHooks hooks) : hooks_(std::move(hooks)) {}

    void Tick();
    // Set while the timer opens or closes a shift (the screen shield stays).
    bool ShiftAutomationBusy() const { return busy_; }

private:
    void RunShift(const std::function<void()>& work);

    TUnattendedHooks hooks_;
    bool busy_ = false;
};

// Shift due without a schedule: the whole minutes since its start exceed
// the shift length.
bool ShiftDueByDuration(rtl::TDateTime start, rtl::TDateTime now, std::int32_t relayDurationMinutes);

}  // namespace station
