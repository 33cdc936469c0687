// How the workstation ends: the checks before an exit, the question, the
// ordered shutdown with its progress texts, the end of the session through
// logind, and the emergency shutdown of the main computer on power or
// temperature alarms and on orders from the network.
//
// Services the exit stops are steps the program lists (each with its text
// and whether an emergency skips it); services absent on this computer are
// simply not listed. The checks are hooks, absent when the service they ask
// does not exist here.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/station/tanks/level_meter.h"

namespace station {

// Exit kinds.
inline constexpr int kExitProgram = 1;
inline constexpr int kExitPowerOff = 2;
inline constexpr int kExitReboot = 3;
inline constexpr int kExitLogOff = 4;

// The end of the session: systemd-logind by default, a recording fake in
// tests. Each raises when the request is refused.
class ISessionControl {
public:
    virtual ~ISessionControl() = default;
    virtual void PowerOff() = 0;
    virtual void Reboot() = 0;
    virtual void LogOff() = 0;
};
// logind over the system bus.
ISessionControl& LogindSession();

// What CanExit asks, in its order; an absent hook passes.
struct TExitChecks {
    std::function<int()> connectedWorkstations;
    std::function<bool()> shopSaleFinishing;
    std::function<bool()> anyPumpBusy;
    // The refusal of a running fuel incoming or return, "" when none runs.
    std::function<std::string()> fuelDeliveryRefusal;
    // Money held by the payment terminal's bill acceptor, 1/10000 units.
    std::function<std::int64_t()> billAcceptorAmount;
    std::string currency = "руб.";
};
bool CanExit(const TExitChecks& checks, std::string& message);

// The reason texts of the emergency shutdown (0..3).
std::string EmergencyReasonText(int reason);

struct TShutdownStep {
    std::string text;  // "" for a step without a progress text
    bool unlessEmergency = false;
    std::function<void()> run;
};

// The pump pollers' two steps: all told to stop, then all waited for under
// one common deadline (5000 ms) instead of one per poller.
inline constexpr std::int32_t kPollerStopDeadlineMs = 5000;
std::vector<TShutdownStep> PumpPollerSteps(std::function<void()> terminateAll,
                                           std::function<void(std::int32_t deadlineMs)> waitAll);

// The workstation's own services as the ordered exit stops them; a part
// this workstation does not have stays empty and its step is not listed.
struct TShutdownParts {
    // The main workstation's answers to discovery.
    std::function<void()> stopDiscovery;
    // The link server of a main workstation serving others; a failure is
    // logged ("Ошибка при закрытии сетевых подключений: ") and the exit
    // goes on.
    std::function<void()> stopLinkServer;
    // A secondary workstation's link to the main one; a failure is logged
    // ("Ошибка при отсоединении от сервера: ") and the exit goes on.
    std::function<void()> stopLinkClient;
    // The pumps' state broadcast.
    std::function<void()> stopInfoBroadcaster;
    // The office link's session thread told to end; a driver's failure
    // here is ignored. Then, after the pollers, waited for at most the
    // given time: false when it did not end ("Не удалось дождаться
    // завершения почтового процесса" is logged and the exit goes on).
    std::function<void()> stopOfficeLink;
    std::function<bool(std::int32_t waitMs)> waitOfficeLink;
    // NumLock as the start found it, before the front devices stop.
    std::function<void()> restoreNumLock;
    // The level meter thread, after the office link; the serial barcode
    // reader, after the sound. Each only when running.
    std::function<void()> waitLevelMeters;
    std::function<void()> waitBarcodeReader;
    std::function<void()> syncStatistics;
    std::function<void()> disableDataTimers;
    // Main computer: the backup at exit is started (or the periodic one
    // left running), then waited for.
    std::function<void()> startBackupAtExit;
    std::function<void()> waitBackup;
    std::function<void()> unloadPlugins;
    std::function<void()> terminatePollers;
    std::function<void()> stopRegister;
    std::function<void(std::int32_t deadlineMs)> waitPollers;
    // Waits up to 5000 ms for the register's thread.
    std::function<void()> waitRegister;
    std::function<void()> shutdownCards;
    std::function<void()> stopSound;
    std::function<void()> stopFrontDevices;
    // Where a step's failure that does not stop the exit is logged ("APP").
    std::function<void(const std::string& text)> log;
    // The program's exit record: a secondary workstation writes it first
    // (its link still carries it to the main one), the main computer once
    // its services stopped, before the front devices; also in an emergency.
    std::function<void()> writeExitRecord;
    // The windows the next start restores, closed with their visibility
    // noted; also in an emergency.
    std::function<void()> saveAndCloseWindows;
    bool mainComputer = true;
};
// The steps in the exit's order: discovery, statistics, the data module's
// timers, the backup at exit, the link server, plug-ins, the link client,
// the state broadcast, pollers told to stop, register told to stop, the office link,
// the waits for pollers and register, card terminals, sound, front
// devices. Every step but the timers is skipped in an emergency.
std::vector<TShutdownStep> WorkstationShutdownSteps(const TShutdownParts& parts);

struct TExitHooks {
    TExitChecks checks;
    std::function<void(const std::string& reason)> denyConnections;
    std::function<void()> allowConnections;
    std::function<bool(const std::string& question)> askYesNo;  // large, "Подтвердите"
    std::function<void(const std::string& text)> warn;          // large, "Предупреждение"
    // The progress text on the wait form and as the activity line.
    std::function<void(const std::string& text)> showStep;
    // The main window's start pane (its "Запуск..." at the start) as the
    // shutdown begins; absent: no main window.
    std::function<void(const std::string& text)> showStartPane;
    // Runs the ordered shutdown under the modal wait form with the text
    // ("Выход ..."); absent (no windows): the shutdown runs as it is.
    std::function<void(const std::string& text, const std::function<void()>& work)> underWaitForm;
    // The log ("APP").
    std::function<void(const std::string& text)> log;
    // The windows' notices that the ordered exit began (its failure does not
    // stop the exit) and that every service has stopped.
    std::function<void()> shutdownInitiated;
    std::function<void()> shutdownComplete;
    std::function<void()> closeMainWindow;
    std::function<void()> disconnectDatabases;
    std::function<void()> flushLogs;
    // Ends the process with the exit code (never returns in the program).
    std::function<void(int code)> endProcess;
    // The fatal halt of a failed shutdown.
    std::function<void(const std::string& text)> fatal;
    // The emergency's reason as an application information record.
    std::function<void(const std::string& text)> infoRecord;
    // Main computer: orders the workstations to shut down, stops busy pumps.
    std::function<void(const std::string& text)> orderWorkstationsShutdown;
    std::function<void()> stopAllBusyPumps;
    // Power-monitor service control codes (137, 138, 135).
    std::function<void(int code)> monitorControl;
    ISessionControl* session = nullptr;  // null: logind
    bool shellMode = false;
    bool underDebugger = false;
};

// While it lives, its terminating flag is the workstation's shutdown flag
// that the device threads test.
// What the main window's start pane and the exit's wait form show.
inline constexpr const char* kExitPaneText = "Выход ...";

class TExitController final : public devices::IApplicationShutdown {
public:
    explicit TExitController(TExitHooks hooks);
    ~TExitController() override;
    TExitController(const TExitController&) = delete;
    TExitController& operator=(const TExitController&) = delete;
    bool ShuttingDown() const override { return terminating_; }

    // The ordered shutdown's steps, in order.
    void SetSteps(std::vector<TShutdownStep> steps) { steps_ = std::move(steps); }
    // The shop's sale window joins after the shell: while it finishes a sale
    // the program does not end (null: no shop window any more).
    void SetShopSaleFinishing(std::function<bool()> finishing) { hooks_.checks.shopSaleFinishing = std::move(finishing); }

    bool ConfirmExit();
    // The ordered exit of the kind; nothing happens when it is not confirmed.
    void Terminate(int kind);
    // ForcedExit, then power off in shell mode, else exit the program.
    void TerminateOrRestart();
    // Runs the steps (an emergency skips the marked ones).
    void ShutdownSequence();
    void ShutdownMainComputer(int reason);

    bool Terminating() const { return terminating_; }
    bool Emergency() const { return emergency_; }
    bool ForcedExit() const { return forcedExit_; }
    void SetForcedExit(bool on) { forcedExit_ = on; }
    int ExitKind() const { return exitKind_; }

private:
    void Step(const std::string& text);
    void EndSession(int kind);
    // The process ends at once: the pump pollers leave their controllers.
    void EndingInEmergency();

    TExitHooks hooks_;
    std::vector<TShutdownStep> steps_;
    std::atomic<bool> terminating_{false};
    bool emergency_ = false;
    bool forcedExit_ = false;
    int exitKind_ = 0;
};

}  // namespace station
