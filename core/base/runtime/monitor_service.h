// The maker's power-monitor service, installed apart from this system: the
// workstation reads its state and sends it control codes (suspend and resume
// polling, power modes, the application watchdog).
//
// On Linux it is the systemd unit "nrpmonsvc.service", reached over D-Bus
// (platform/os/system_bus.h). States map from the unit's active state; a control code c
// (128 and up) reaches the service's main process as the real-time signal
// SIGRTMIN + (c - 128), which the service handles. Sending it needs the
// polkit rule the project installs for systemd's KillUnit.
#pragma once

#include <cstdint>
#include <string>

namespace core {

constexpr const char* kMonitorServiceUnit = "nrpmonsvc.service";

// Service states.
constexpr int kSvcNotInstalled = 1;
constexpr int kSvcRunning = 2;
constexpr int kSvcPaused = 3;
constexpr int kSvcStartPending = 4;
constexpr int kSvcStopPending = 5;
constexpr int kSvcStopped = 6;
constexpr int kSvcPausePending = 7;
constexpr int kSvcContinuePending = 8;

// Control codes of the power-monitor service.
constexpr int SvReconfigure = 128;
constexpr int SvSendStatus = 129;
constexpr int SvSuspendPolling = 130;
constexpr int SvResumePolling = 131;
constexpr int SvSwitchToLowPowerMode = 132;
constexpr int SvSwitchToCritPowerMode = 133;
constexpr int SvSwitchToNormalPowerMode = 134;
constexpr int SvCancelIButtonShutdown = 135;
constexpr int SvAppAlive = 136;
constexpr int SvAppStopWatchdog = 137;
constexpr int SvTurnOffTC3Wathdog = 138;

class TServiceHandle {
public:
    // Looks the service up. A bus failure raises; a service that is not
    // installed raises rtl::EOSError unless readOnly, when the handle stays
    // empty.
    explicit TServiceHandle(bool readOnly, const std::string& unit = kMonitorServiceUnit);

    bool Empty() const { return !installed_; }
    // kSvcNotInstalled for an empty handle; an unknown state raises
    // "Unknown service status: <state>".
    int State() const;
    // Raises when the code cannot be sent.
    void Control(int code) const;

private:
    std::string unit_;
    bool installed_ = false;
};

int MonitorServiceState();
bool IsMonitorServiceRunning();
void ControlMonitorService(int code);

}  // namespace core
