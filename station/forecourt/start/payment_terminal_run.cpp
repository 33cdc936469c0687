#include "station/forecourt/start/payment_terminal_run.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/base/runtime/top_level_errors.h"
#include "core/base/system/cmdline.h"
#include "core/base/system/install_folders.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "platform/os/paths.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/rtl/variant_convert.h"
#include "station/app/background_backup.h"
#include "station/app/barcode_joins.h"
#include "station/app/input_routing.h"
#include "station/app/power_monitor.h"
#include "station/app/rud_app.h"
#include "station/app/station_link_host.h"
#include "station/app/station_services.h"
#include "station/app/ui/qt_desktop.h"
#include "station/app/ui/app_timers.h"
#include "station/data/barcode_input.h"
#include "station/data/evts.h"
#include "station/forecourt/start/station_backups.h"
#include "station/forecourt/start/stop_signal_poll.h"
#include "station/terminal/pt_app.h"
#include "station/terminal/pt_settings.h"
#include "station/terminal/pt_station.h"
#include "station/terminal/pt_voice.h"
#include "station/terminal/ui/pt_main_form.h"

namespace forecourt {

int RunPaymentTerminal(QApplication& application, TStation& st, station::TDataTimers& timers, sigset_t& stop,
                       station::TAppExceptionHandler& handler)
{
    namespace pt = station::terminal;
    station::ui::TAppTimerHost timerHost;
    pt::TPtEcrPort ecr(st.services->Ecr());
    pt::TPtCardsPort cards(st.services->Cards());
    pt::TPtAppParts parts;
    parts.forecourt = &st.data->Forecourt();
    parts.ecr = &ecr;
    parts.cards = &cards;
    // nrpt.ini and nrptui.ini live in the station's program folder.
    parts.programDir = core::RudPath();
    while (parts.programDir.size() > 1 && parts.programDir.back() == '/') parts.programDir.pop_back();
    parts.smallStyle = core::HasParamStr("stdres");
    parts.errorBox = [](const std::string& text, const std::string& caption) { core::ShowError(text, caption); };
    parts.processMessages = [] { QCoreApplication::processEvents(); };
    // The parameters come first: the advance coupon's code is one of them.
    pt::PtParams().Load(parts.programDir + "/nrpt.ini");
    // The register's cashier here is the terminal, under the name and tax
    // number its settings give.
    if (devices::TEcr* worker = st.services->Ecr()) {
        worker->Services().ptParams = {pt::PtParams().EcrOperatorName, pt::PtParams().EcrOperatorINN};
        worker->LoadShiftData();
    }
    parts.station = pt::ReadPtStation(*st.data, pt::PtParams().AdvancePaymentCouponCode);
    // The recorded prompts of the program's "sounds" folder.
    pt::TPtVoice voice(parts.programDir);
    parts.voice = &voice;
    pt::TPtApp app(std::move(parts));
    app.defer = [](std::function<void()> call) { QTimer::singleShot(0, [call] { call(); }); };
    // The money path: jobs, advances and banknotes in front.db3, the
    // workstation's bill acceptor, the register's advance receipts.
    std::unique_ptr<pt::ui::TPtMainForm> form;
    pt::ui::TPtFrame* acceptorWait = nullptr;
    pt::TPtAcceptorWaits acceptorWaits;
    acceptorWaits.processMessages = [] { QCoreApplication::processEvents(); };
    acceptorWaits.stateEvent = [&form] {
        if (form) form->OnBillAcceptorStateEvent();
    };
    acceptorWaits.waitFrame = [&form, &acceptorWait](bool shown) {
        if (!form) return;
        if (shown) form->ShowWaitFrame(acceptorWait, "Пожалуйста, подождите...", " ");
        else form->CloseFrame(acceptorWait);
    };
    pt::TPtStationMoney money(*st.data, *st.services, app, acceptorWaits, core::RudDbDir());
    // The service screens: prices, diagnostics and the tanks' deliveries
    // with the waybills of the program's inbox.
    pt::TPtStationService service(*st.data, st.services->Ecr(), [&money] { return money.Acceptor(); },
                                  os::JoinPath(core::RudPath(), "inbox"));
    app.SetService(&service);
    // The power monitor's temperature leads to the warning screen; both
    // states guard the shift opening.
    pt::TPtPowerMonitor powerMonitor(
        app, *st.services,
        std::make_unique<station::TPowerMonitorBlock>(station::kMonitorSegmentName, station::MonitorServiceUid()));
    QTimer monitorPoll;
    QObject::connect(&monitorPoll, &QTimer::timeout, [&powerMonitor] { powerMonitor.Poll(); });
    monitorPoll.start(200);
    QTimer deliveryTicks;
    QObject::connect(&deliveryTicks, &QTimer::timeout, [&service] { service.Tick(); });
    deliveryTicks.start(500);
    // An exception that reached the program takes the terminal one step back
    // (its text shown too in a build with assertions).
    std::function<void(const std::string&)> previousHook = handler.onAppException;
    handler.onAppException = [&app, previousHook](const std::string& message) {
        if (previousHook) previousHook(message);
#ifdef NDEBUG
        app.HandleException(message, false);
#else
        app.HandleException(message, true);
#endif
    };
    struct THookBack {
        station::TAppExceptionHandler& handler;
        std::function<void(const std::string&)> previous;
        ~THookBack() { handler.onAppException = previous; }
    } hookBack{handler, previousHook};
    pt::TPtCardResults cardResults(*st.data, app);
    station::ICardResultTakers* previousTakers = st.data->cardResultTakers;
    st.data->cardResultTakers = &cardResults;
    struct TTakersBack {
        station::TData& data;
        station::ICardResultTakers* previous;
        ~TTakersBack() { data.cardResultTakers = previous; }
    } takersBack{*st.data, previousTakers};
    // The window reads the style the application loads.
    app.Create();
    form = std::make_unique<pt::ui::TPtMainForm>(app);
    app.SetScreens(form.get());
    // Scanned codes, from the serial reader and from a reader that types
    // like a keyboard, reach the application through the station's barcode
    // holder: a receipt to pay with, or the job or advance behind it.
    station::TBarcodeServices barcodeServices;
    station::JoinBarcodeServices(barcodeServices, *st.services, st.client ? &st.client->Client() : nullptr,
                                 st.link.get());
    station::TBarcodeInput barcodes(barcodeServices);
    core::TDependent barcodeListener;
    barcodeListener.SetModel(&barcodes.BarCodeHolder);
    barcodeListener.OnUpdate = [&app, &barcodes](core::TDependent*, void*) {
        app.BarcodeScanned(rtl::VarToStr(barcodes.BarCodeHolder.Value()));
    };
    // A code that comes while the previous one's information message is up
    // (a used-up receipt, then the right one) ends that message: the holder
    // hands the new code over once the previous handling returns.
    barcodeListener.OnUpdateRequest = [&form](core::TDependent*, void*) {
        if (form)
            form->EndInfoMessageForScan();
        return true;
    };
    st.services->SetBarcodeInput(&barcodes);
    struct TBarcodesTakenBack {
        station::TStationServices& services;
        ~TBarcodesTakenBack() { services.SetBarcodeInput(nullptr); }
    } barcodesTakenBack{*st.services};
    station::ui::TReaderKeyFilter readerKeys;
    readerKeys.options = [] {
        station::TKeyOptions o;
        o.useF11ToSelect = core::UseF11ToSelect();
        o.useF12ToSelect = core::UseF12ToSelect();
        return o;
    };
    readerKeys.barcode = [&barcodes](const std::string& text) { barcodes.QueueBarcode(text); };
    readerKeys.strip = [&barcodes](const std::string& text) { barcodes.QueueMagneticStrip(false, text); };
    // Jobs left running and cash left unspent by the last run.
    money.Recover();
    QTimer moneyPoll;
    QObject::connect(&moneyPoll, &QTimer::timeout, [&money] { money.Poll(); });
    moneyPoll.start(5000);
    // The exit is refused while a workstation is connected, a pump is busy
    // or the bill acceptor holds money not yet spent.
    form->canClose = pt::PtExitGuard(*st.data, app, [&st] {
        return st.link && st.link->Server().HasConnections() ? 1 : 0;
    });
    form->onClose = [&] {
        timers.DisableTimers();
        application.quit();
    };
    // The shift and the pumps' starts reach the application.
    core::TDependent relayListener, startListener;
    if (station::TEvts* evts = station::Evts()) {
        relayListener.SetModel(&evts->RelayStateChanged);
        relayListener.OnUpdate = [&app](core::TDependent*, void*) { app.RelayStateChanged(); };
        startListener.SetModel(&evts->FuelTransactionStarted);
        startListener.OnUpdate = [&app](core::TDependent*, void* pump) {
            app.FuelTransactionStarted(static_cast<pumps::TPump*>(pump));
        };
    }
    // The main computer's database backups, as the operator workstation
    // makes them: periodic in the background, and a first one when the
    // start finds none. A shift's own backup waits for one that runs, and
    // so does the office's package.
    std::unique_ptr<station::TStationBackup> backups;
    QTimer backupTimer;
    if (st.data->IsMainComputer()) {
        backups = MakeStationBackups(st, rtl::CurrentUiDispatcher());
        ArmStationBackups(st, *backups, backupTimer);
    }
    st.services->waitBackgroundBackup = [&backups] {
        if (backups && backups->Running())
            backups->WaitEnd([] { rtl::CurrentUiDispatcher().ProcessPending(); });
    };
    timers.SetBackupRunning([&backups] { return backups && backups->Running(); });
    struct TBackupsTakenBack {
        station::TStationServices& services;
        station::TDataTimers& timers;
        ~TBackupsTakenBack()
        {
            services.waitBackgroundBackup = nullptr;
            timers.SetBackupRunning(nullptr);
        }
    } backupsTakenBack{*st.services, timers};
    // The main computer installs the office's configuration packages as the
    // operator workstation does, between customers: a package waits while
    // an order is in hand, so no wait window comes up over a customer's
    // screens. The check does not run again while its installation serves
    // the window.
    QTimer inboxCheck;
    QObject::connect(&inboxCheck, &QTimer::timeout, [&inboxCheck, &app, &timers] {
        const std::uint8_t state = app.State();
        if (state != pt::ptsFpSelection && state != pt::ptsBusy && state != pt::ptsOutOfOrder) return;
        inboxCheck.stop();
        try {
            timers.CheckInboxOutbox();
        } catch (const std::exception& e) {
            // The installer reported it; the package waits for the next check.
            core::Log("APP", std::string("Проверка входящих пакетов не удалась: ") + e.what());
        }
        inboxCheck.start();
    });
    if (st.data->IsMainComputer()) inboxCheck.start(station::IntervalOf(station::TAppTimer::InboxOutboxCheck));
    QTimer fpPoll;
    QObject::connect(&fpPoll, &QTimer::timeout, [&app] {
        try {
            app.FpPollTimer();
        } catch (const std::exception&) {
            core::HandleTopLevelException();
        }
    });
    fpPoll.start(500);
    QTimer::singleShot(0, form.get(), [&] {
        timers.EnableTimers();
        timerHost.StartDataTimers(timers);
        core::Log("APP", "Платежный терминал готов к работе");
    });
    QTimer signalPoll;
    PollStopSignals(signalPoll, stop, [&] {
        timers.DisableTimers();
        form->SetTerminating();
        form->close();
        application.quit();
    });
    const bool fullScreen = core::HasParamStr("FullScreen");
    QRect rect(0, 0, 1280, 1024);
    if (QScreen* screen = QGuiApplication::primaryScreen()) rect = fullScreen ? screen->geometry() : rect;
    form->ShowOn(rect, fullScreen);
    const int code = application.exec();
    timers.DisableTimers();
    fpPoll.stop();
    inboxCheck.stop();
    backupTimer.stop();
    // A backup still running is finished before the program ends.
    if (backups && backups->Running()) backups->WaitEnd([] { rtl::CurrentUiDispatcher().ProcessPending(); });
    moneyPoll.stop();
    deliveryTicks.stop();
    monitorPoll.stop();
    app.SetScreens(nullptr);
    app.SetService(nullptr);
    form.reset();
    core::Log("APP", "Завершение работы");
    return code;
}

}  // namespace forecourt
