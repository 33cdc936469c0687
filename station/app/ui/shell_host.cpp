#include "station/app/ui/shell_host.h"

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QThread>
#include <QTimer>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/base/runtime/shell_services.h"
#include "core/base/system/install_folders.h"
#include "core/base/system/program_instance.h"
#include "core/base/system/registry_value.h"
#include "core/drivers/observable_model.h"
#include "data/events/rud_event_log.h"
#include "data/office/ui/msg_inbox_form.h"
#include "data/ui/wait_message_form.h"
#include "devices/pumps/pump_poller.h"
#include "devices/serial/app_utils.h"
#include "platform/os/registry.h"
#include "platform/rtl/ui_dispatcher.h"
#include "station/app/main_window_logic.h"
#include "station/app/menu_registry.h"
#include "station/app/shell_commands.h"
#include "station/app/station_link_host.h"
#include "station/app/workstation_shell.h"
#include "station/data/evts.h"
#include "station/data/station_data.h"
#include "station/app/ui/app_timers.h"
#include "station/ui/main_form.h"
#include "data/office/ui/msg_inbox_form.h"
#include "station/app/ui/screen_shield_form.h"
#include "station/ui/shell_dialogs.h"
#include "station/app/admin_mode.h"
#include "station/app/ui/splash_form.h"

namespace station::ui {

namespace {

void Info(const std::string& text) { core::ShowInfo(text, "Информация"); }

}  // namespace

TShellHost::TShellHost(TRudApp& app, TData& data, TMainForm& form, TAppTimerHost& timers)
    : QObject(&form), data_(data), form_(form)
{
    // ---- exit ----
    TExitHooks eh;
    // A secondary workstation still connected would lose its main one in
    // the middle of its work: the exit waits until they have left.
    eh.checks.connectedWorkstations = [this] {
        TStationLinkHost* link = RunningLink();
        return link && link->Server().HasConnections() ? 1 : 0;
    };
    eh.checks.anyPumpBusy = [this] { return data_.AnyPumpBusy(); };
    eh.checks.fuelDeliveryRefusal = [this] {
        std::string message;
        if (station_.deliveryCheck && !station_.deliveryCheck("Выход из программы", message))
            return message.empty() ? std::string("Выход из программы") : message;
        return std::string();
    };
    // The self-service terminal's bill acceptor belongs to the payment
    // terminal's own program run; this shell never has one.
    eh.denyConnections = [this](const std::string& reason) {
        if (TStationLinkHost* link = RunningLink())
            link->Server().DenyConnections(reason);
    };
    eh.allowConnections = [this] {
        if (TStationLinkHost* link = RunningLink())
            link->Server().AllowConnections();
    };
    eh.askYesNo = [](const std::string& q) { return core::WarnConfirm(q, "Подтвердите"); };
    eh.warn = [](const std::string& t) { core::ShowWarning(t, "Предупреждение"); };
    // The step's own line goes to the log from the exit; here the activity
    // line of the main window follows it.
    eh.showStep = [this](const std::string& t) {
        ShowActivityInfo(t);
        if (exitForm_) {
            exitForm_->ShowContent({kButtonFace, t, "", 0});
            exitForm_->repaint();
        }
    };
    eh.showStartPane = [this](const std::string& text) { form_.ShowStartPane(text); };
    // The exit's steps show on a wait form of their own over the windows.
    eh.underWaitForm = [this](const std::string& text, const std::function<void()>& work) {
        struct TFormGone {
            QPointer<TWaitMessageForm>& form;
            ~TFormGone() { form = nullptr; }
        } gone{exitForm_};
        DoModalOperation(text, work, [this](TWaitMessageForm& form) { exitForm_ = &form; });
    };
    eh.log = [](const std::string& t) { core::Log("APP", t); };
    eh.shutdownInitiated = [] {
        if (Evts())
            Evts()->ShutdownInitiated.Notify();
    };
    eh.shutdownComplete = [] {
        if (Evts())
            Evts()->ShutdownComplete.Notify();
    };
    eh.infoRecord = [this](const std::string& t) {
        if (station_.eventLog)
            station_.eventLog->LogInfo(t);
    };
    eh.disconnectDatabases = [this] {
        if (station_.disconnectDatabases)
            station_.disconnectDatabases();
    };
    // The end of the exit closes every window of the program, not only
    // the main one: a journal or a report window left on the screen would
    // keep the program's loop running after its services stopped.
    eh.closeMainWindow = [this] {
        CloseOtherWindows();
        form_.close();
        QCoreApplication::quit();
    };
    eh.flushLogs = [] { core::FinalizeLogFiles(); };
    eh.endProcess = [](int code) { std::_Exit(code); };
    // A failed shutdown (a step that raised, a computer that refused to go
    // down) must not leave the program open with its services stopped.
    eh.fatal = [](const std::string& t) { serial::FatalHalt(t, true); };
    // Only the main computer drives the pumps and serves the others; a
    // secondary one ordered down by it leaves both to it.
    eh.orderWorkstationsShutdown = [this](const std::string& text) {
        if (!data_.IsMainComputer())
            return;
        if (TStationLinkHost* link = RunningLink())
            link->Server().ShutdownWorkstations(true, text);
    };
    eh.stopAllBusyPumps = [this] {
        if (data_.IsMainComputer())
            data_.Forecourt().StopAllBusyPumps();
    };
    eh.shellMode = core::RunsAsShell();
    eh.underDebugger = core::IsDebuggerAttached();
    exit_ = std::make_unique<TExitController>(eh);
    SetServiceStops({});
    // The title bar's close is an exit like the menu's: asked, checked and
    // stopped in order; the window closes at the sequence's end.
    form_.closeRequested = [this] {
        if (exit_->Terminating())
            return true;
        // Agreed and stopped: this close goes on (the sequence's own close
        // of the window comes while this one runs and changes nothing).
        exit_->Terminate(kExitProgram);
        return exit_->Terminating();
    };

    // ---- screen shield ----
    TScreenShieldHooks sh = ShieldWindowHooks(&form_, &shieldForm_, &shieldSelf_);
    sh.shiftAutomationBusy = [this] { return unattended_ && unattended_->ShiftAutomationBusy(); };
    shield_ = std::make_unique<TScreenShield>(sh);
    shieldSelf_ = shield_.get();

    // ---- employee keys and power ----
    lock_ = std::make_unique<TWsLockForm>(&form_);
    TEmployeeKeyHooks kh;
    kh.keyWanted = [this] { return lock_->isVisible(); };
    kh.giveToWaiter = [this](std::uint64_t id) { lock_->Present(id); };
    kh.accessControl = core::IButtonAccessControl();
    kh.lockUntilKey = [this] { return lock_->AskForKey(kWorkstationLockedText, false); };
    // The key that becomes current is the event log's identifier record.
    kh.logIdEntry = [this](std::uint64_t id) {
        if (station_.eventLog)
            station_.eventLog->LogIDEntry(static_cast<std::int64_t>(id), 0);
    };
    kh.info = Info;
    keys_ = std::make_unique<TEmployeeKeys>(kh);
    TPowerEventHooks ph;
    ph.terminating = [this] { return exit_->Terminating(); };
    ph.emergency = [this] { return exit_->Emergency(); };
    ph.shutdownMainComputer = [this](int reason) { exit_->ShutdownMainComputer(reason); };
    ph.logPowerChange = [this](std::uint8_t oldCode, std::uint8_t newCode) {
        if (station_.eventLog)
            station_.eventLog->LogPowerStateChange(oldCode, newCode);
    };
    ph.logTemperatureChange = [this](std::uint8_t oldCode, std::uint8_t newCode) {
        if (station_.eventLog)
            station_.eventLog->LogTemperatureStateChange(oldCode, newCode);
    };
    ph.powerUpdated = [] {
        if (Evts())
            Evts()->PowerStateUpdated.Notify();
    };
    ph.temperatureUpdated = [] {
        if (Evts())
            Evts()->TemperatureStateUpdated.Notify();
    };
    ph.employeeKeyPresented = [this](std::uint64_t id) { keys_->Presented(id); };
    ph.exitByKey = [this] {
        exit_->SetForcedExit(true);
        exit_->Terminate(kExitProgram);
        exit_->SetForcedExit(false);
    };
    ph.showKeyPane = [this](const std::string& text) { form_.ShowKeyNotice(text); };
    power_ = std::make_unique<TPowerEvents>(ph);
    form_.SetPowerEvents(power_.get());
    monitor_ = std::make_unique<TPowerMonitorBlock>(kMonitorSegmentName, MonitorServiceUid());
    monitorTimer_ = new QTimer(this);
    monitorTimer_->setInterval(200);
    connect(monitorTimer_, &QTimer::timeout, this, &TShellHost::PollMonitor);
    monitorTimer_->start();

    // ---- unattended timer and sound ----
    TShellParts parts;
    parts.exit = exit_.get();
    parts.shield = shield_.get();
    unattended_ = std::make_unique<TUnattendedTimer>(
        UnattendedHooksFor(data_, ReadShellSettings(data_.Connection()), parts));
    timers.SetTick(TAppTimer::UnmanagedModeCheck, [this] { unattended_->Tick(); });
    SetSoundEnabled(app.SoundEnabled());
    sound_ = std::make_unique<TSoundThread>(MakeTonePlayer());
    if (!TonePlayerIsAlsa())
        core::Log("APP", "Звук: программа собрана без ALSA, сигналы не выводятся");

    // ---- menu ----
    TShellCommandParts cp;
    cp.data = &data_;
    cp.exit = exit_.get();
    cp.shield = shield_.get();
    cp.fiscal = &pumps::FiscalOf(data_.Forecourt().services);
    cp.shellMode = core::RunsAsShell();
    cp.info = Info;
    cp.relayStateChanged = [] {
        if (Evts())
            Evts()->RelayStateChanged.Notify();
    };
    cp.saveSound = [](bool on) {
        os::TRegistry registry;
        if (registry.OpenKey(WorkstationKey(), true))
            core::TRegistryValue("SoundEnabled", registry).SetAsBool(on);
    };
    cp.showAbout = [this] {
        TSplashFacts facts = ProgramSplashFacts();
        facts.dbVersion = [this] {
            const auto rows = data_.Connection().Query("SELECT DBVersionID FROM afscfg LIMIT 1");
            return rows.Rows.empty() ? std::string() : rtl::VarToStr(rows.Rows[0][0]);
        };
        facts.rudPath = core::RudPath();
        facts.dbDir = core::RudDbDir();
        facts.tmpDir = core::RudTempDir();
        TSplashForm about(facts, &form_);
        about.ShowAbout();
    };
    cp.showLogForm = [this] {
        auto* log = new TLogForm(&form_);
        log->setAttribute(Qt::WA_DeleteOnClose);
        log->show();
    };
    cp.showInbox = [this] {
        // Deleting needs the administrator when the option forbids operators.
        TMsgInboxForm inbox(core::RudDataDir() + "/messages",
                            OfficeMessageDeleteAllowed(core::DontDeleteMessage(), AdminMode()), &form_);
        inbox.exec();
    };
    cp.selectCashier = [fiscal = cp.fiscal, this] {
        TSelectCashierForm dialog(fiscal->Cashiers(), [fiscal](const std::string& id) { fiscal->SetCashier(id); },
                                  &form_);
        dialog.exec();
    };
    RegisterShellCommands(MenuRegistry(), cp);
    const TMenuFacts facts = ShiftFacts();
    station::ApplyAccessMode(MenuRegistry(), facts);
    ApplyShiftState(MenuRegistry(), facts);
    if (TEvts* evts = Evts()) {
        auto follow = [this](core::TModel& model, void (*update)(TMenuRegistry&, const TMenuFacts&)) {
            auto listener = std::make_unique<core::TDependent>();
            listener->OnUpdate = [this, update](core::TDependent*, void*) { update(MenuRegistry(), ShiftFacts()); };
            listener->SetModel(&model);
            listeners_.push_back(std::move(listener));
        };
        follow(evts->RelayStateChanged, ApplyShiftState);
        follow(evts->MainRelayStateChanged, ApplyMainShiftState);
    }
}

TStationLinkHost* TShellHost::RunningLink() const
{
    return station_.link && station_.link->Running() ? station_.link : nullptr;
}

void TShellHost::ApplyAccessMode() { station::ApplyAccessMode(MenuRegistry(), ShiftFacts()); }

TMenuFacts TShellHost::ShiftFacts() const
{
    // With the program's options: the access rules read them too.
    TMenuFacts f = CurrentMenuFacts(data_.IsMainComputer(), AdminMode(), data_.GetRelayState());
    f.workplaceType = data_.Forecourt().site.workplaceType;
    f.ownShiftIsStations = data_.Shift().relayId == data_.Shift().stationRelayId;
    f.reservoir = data_.ForecourtSettings().someTankOfType0;
    f.stationShiftInProgress = data_.IsMainRelayInProgress();
    f.canChangeRelayState = data_.CanChangeRelayState();
    f.shopSaleAllowed = core::ShopSupport();
    return f;
}

void TShellHost::SetServiceStops(TShutdownParts p)
{
    p.syncStatistics = [this] { data_.SyncCashIncoming(); };
    if (!p.log)
        p.log = [](const std::string& t) { core::Log("APP", t); };
    p.mainComputer = data_.IsMainComputer();
    p.writeExitRecord = [this] {
        if (station_.eventLog)
            station_.eventLog->LogProgQuit(0);
    };
    p.terminatePollers = [] { pumps::TerminatePumpPollers(); };
    p.waitPollers = [](std::int32_t ms) { pumps::WaitPumpPollers(ms); };
    p.stopSound = [this] {
        if (sound_) {
            sound_->Terminate();
            if (sound_->WaitFor(5000))
                sound_.reset();
        }
    };
    exit_->SetSteps(WorkstationShutdownSteps(p));
}

void TShellHost::CloseOtherWindows()
{
    // Each window closes as its own close button would close it (placement
    // saved, its listeners gone); the main window's children go with it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &form_ && !w->parentWidget() && w->isVisible())
            w->close();
}

void TShellHost::EndBySignal()
{
    // Another top-level window (the shop sale window) or a box waiting for
    // its answer keeps the last window from closing, and the program would
    // go on without its services. A quit asks the windows first, and a box
    // without a cancel button refuses (a secondary's lost-link error went on
    // waiting after the stop): every event loop is told to end instead, and a
    // box ended that way answers nothing, also one the stop itself opens.
    QCoreApplication::exit(0);
    // Inside a box, or inside a call this thread runs for a worker (a card
    // terminal's error box), the stop would wait for threads that wait for
    // what lies below it on this thread: it runs once the loops have ended
    // and the stack has come back to the program's loop (EndAfterSignal).
    if (!exit_->Terminating() &&
        (QThread::currentThread()->loopLevel() > 1 || rtl::UiDispatcher::ServingWaitingCall())) {
        stopAfterLoops_ = true;
        // Such a call may wait for a workstation that stopped answering (the
        // final cash remainder of another's report): it gives up now.
        if (TStationLinkHost* link = RunningLink())
            link->EndExchanges();
        return;
    }
    EndNow();
}

void TShellHost::EndAfterSignal()
{
    if (!stopAfterLoops_)
        return;
    stopAfterLoops_ = false;
    EndNow();
}

void TShellHost::EndNow()
{
    if (!exit_->Terminating())
        exit_->ShutdownSequence();
    CloseOtherWindows();
    form_.close();
}

TShellHost::~TShellHost()
{
    listeners_.clear();
    form_.closeRequested = nullptr;
    form_.SetPowerEvents(nullptr);
    if (monitorTimer_)
        monitorTimer_->stop();
    for (const char* id : {"miRelay", "miExit", "miExitShell", "Выключить компьютер", "Перезагрузить компьютер",
                           kLogOffItem, "Активировать автоматический режим работы", "Звук", "О программе...", "Сменить кассира",
                           "Show log form", "ShowLogForm2", "П&росмотр полученных сообщений", "Выбор кассира 1", "Выбор кассира 2",
                           "Выбор кассира 3"})
        MenuRegistry().Unregister(id);
}

void TShellHost::PollMonitor()
{
    for (const TMonitorNotice& n : monitor_->Poll()) {
        switch (n.message) {
        case TMonitorMessage::Power: power_->PowerStateMessage(n.first, static_cast<std::int32_t>(n.second)); break;
        case TMonitorMessage::Temperature:
            power_->TemperatureStateMessage(n.first, static_cast<std::int32_t>(n.second));
            break;
        case TMonitorMessage::Key: power_->KeyMessage(n.first, n.second); break;
        }
    }
}

}  // namespace station::ui
