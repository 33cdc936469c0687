// The workstation shell assembled for the windowed program: the exit with
// its ordered steps, the screen shield, the power monitor's notices (polled
// every 200 ms from its shared block), the unattended timer on the
// application object's 5-second tick, the alarm sound thread, and the
// shell's menu commands with their windows; the menu's shift-dependent
// update on every change of this workstation's shift and, on an auxiliary
// workstation, of the station shift (the shift item follows the shift
// permission). main() makes one after the main
// window exists.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "station/app/alarm_sound.h"
#include "station/app/exit_logic.h"
#include "station/app/main_menu_logic.h"
#include "station/app/operator_dialogs.h"
#include "station/app/power_events.h"
#include "station/app/power_monitor.h"
#include "station/app/screen_shield.h"
#include "station/app/unattended_mode.h"

class QTimer;

namespace core {
class TDependent;
}
namespace data {
class TRudEventLog;
}

namespace station {
class TData;
class TRudApp;
class TStationLinkHost;

// What the program joins to the exit and to the power notices once its
// services run; a part left out lets its check pass and writes nothing.
struct TShellStationParts {
    // The power and temperature state records, the emergency's
    // information record and the program's exit record.
    data::TRudEventLog* eventLog = nullptr;
    // The link server of a main workstation that serves others: the exit
    // is refused while a workstation is connected, no workstation joins
    // while the exit is asked, and an emergency shutdown orders them down.
    TStationLinkHost* link = nullptr;
    // A running fuel incoming or return refuses the exit with its message
    // (the caption is the operation that asks).
    std::function<bool(const std::string& caption, std::string& message)> deliveryCheck;
    // Closes the databases before the computer goes down or restarts.
    std::function<void()> disconnectDatabases;
};
}  // namespace station

namespace station::ui {

class TWaitMessageForm;

class TAppTimerHost;
class TMainForm;
class TScreenShieldForm;
class TWsLockForm;

class TShellHost : public QObject {
    Q_OBJECT
public:
    TShellHost(TRudApp& app, TData& data, TMainForm& form, TAppTimerHost& timers);
    ~TShellHost() override;

    TExitController& Exit() { return *exit_; }
    // The stops of the services the program joined (data timers, plug-ins,
    // register, card terminals, front devices); the shell adds its own
    // (statistics, pump pollers, sound) and sets the exit's steps.
    void SetServiceStops(TShutdownParts services);
    // SIGTERM or SIGINT: the ordered stop without questions, then the
    // main window closes. Every event loop is told to end; inside a box or
    // a call served for a worker thread the stop waits for that (the
    // program calls EndAfterSignal when its loop has returned).
    void EndBySignal();
    // The stop a signal asked for inside a box, once the loops are over.
    void EndAfterSignal();
    // The station's parts the exit and the power notices reach; taken back
    // with an empty set before any of them goes.
    void JoinStation(TShellStationParts parts) { station_ = std::move(parts); }
    TScreenShield& Shield() { return *shield_; }
    // With employee keys as access control, the start locks the workstation
    // until a key is presented; that key becomes the current one.
    void RecordCurrentEmployeeKey() { keys_->RecordCurrent(); }
    std::uint64_t CurrentEmployeeKey() const { return keys_->Current(); }
    TPowerEvents& Power() { return *power_; }
    // One pass over the monitor's block (the 200 ms timer's work).
    void PollMonitor();
    // The administrator mode as the inbox asks it (absent: the operator's).
    void SetAdminMode(std::function<bool()> on) { adminMode_ = std::move(on); }
    bool AdminMode() const { return adminMode_ && adminMode_(); }
    // The menus as the access mode (AdminMode) allows them now.
    void ApplyAccessMode();

private:
    // The program's other top-level windows (the journals), closed at the
    // end of the exit.
    void CloseOtherWindows();
    // The shift-dependent facts of the menu updates, as they are now.
    TMenuFacts ShiftFacts() const;

    // The link server when it runs, else null.
    TStationLinkHost* RunningLink() const;
    void EndNow();

    TData& data_;
    TMainForm& form_;
    bool stopAfterLoops_ = false;
    TShellStationParts station_;
    std::function<bool()> adminMode_;
    std::unique_ptr<TExitController> exit_;
    TScreenShieldForm* shieldForm_ = nullptr;
    TScreenShield* shieldSelf_ = nullptr;
    std::unique_ptr<TScreenShield> shield_;
    std::unique_ptr<TWsLockForm> lock_;
    std::unique_ptr<TEmployeeKeys> keys_;
    std::unique_ptr<TPowerEvents> power_;
    std::unique_ptr<TPowerMonitorBlock> monitor_;
    std::unique_ptr<TUnattendedTimer> unattended_;
    std::unique_ptr<TSoundThread> sound_;
    QTimer* monitorTimer_ = nullptr;
    // The wait form of the ordered exit while it runs.
    QPointer<TWaitMessageForm> exitForm_;
    // The menu follows the shift of this workstation and of the station.
    std::vector<std::unique_ptr<core::TDependent>> listeners_;
};

}  // namespace station::ui
