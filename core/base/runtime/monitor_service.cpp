// The power-monitor service over systemd.
#include "core/base/runtime/monitor_service.h"

#include <cerrno>
#include <csignal>

#include "core/base/system/crash_trace.h"
#include "core/base/runtime/log.h"
#include "platform/os/system_bus.h"
#include "platform/rtl/exceptions.h"

namespace core {

TServiceHandle::TServiceHandle(bool readOnly, const std::string& unit) : unit_(unit)
{
    const os::TUnitState state = os::GetSystemBus().UnitState(unit_);
    installed_ = state.loadState != "not-found";
    if (!installed_ && !readOnly)
        Raise(rtl::EOSError("Служба " + unit_ + " не установлена", ENOENT));
}

int TServiceHandle::State() const
{
    if (!installed_)
        return kSvcNotInstalled;
    const os::TUnitState state = os::GetSystemBus().UnitState(unit_);
    if (state.loadState == "not-found")
        return kSvcNotInstalled;
    const std::string& a = state.activeState;
    if (a == "active" || a == "reloading")
        return kSvcRunning;
    if (a == "activating")
        return kSvcStartPending;
    if (a == "deactivating")
        return kSvcStopPending;
    if (a == "inactive" || a == "failed")
        return kSvcStopped;
    Raise(rtl::Exception("Unknown service status: " + a));
}

void TServiceHandle::Control(int code) const
{
    const int signal = SIGRTMIN + (code - SvReconfigure);
    if (code < SvReconfigure || signal > SIGRTMAX)
        Raise(rtl::EOSError("Недопустимый код управления службой: " + std::to_string(code), EINVAL));
    if (!installed_)
        Raise(rtl::EOSError("Служба " + unit_ + " не установлена", ENOENT));
    os::GetSystemBus().KillUnit(unit_, signal);
    Logf(kLogLevelLog, "MonitorService", "Службе %s отправлен код %d", {unit_, code});
}

int MonitorServiceState()
{
    return TServiceHandle(true).State();
}

bool IsMonitorServiceRunning()
{
    return MonitorServiceState() == kSvcRunning;
}

void ControlMonitorService(int code)
{
    TServiceHandle(true).Control(code);
}

}  // namespace core
