#include "station/forecourt/start/windowed_run.h"

#include <QGuiApplication>

#include "station/data/start_work.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>


#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/base/system/cmdline.h"
#include "core/base/system/install_folders.h"
#include "core/base/time/monotime.h"
#include "core/office/exchange_files.h"
#include "core/ui/guarded_application.h"
#include "core/ui/message_dialogs.h"
#include "core/ui/qt_dialog_service.h"
#include "core/ui/stop_signal_exit.h"
#include "core/ui/touch_dialogs.h"
#include "data/archive/db_backup_maker.h"
#include "data/archive/ui/backup_db_form.h"
#include "data/shop/shop_storage.h"
#include "data/db/bonus_params.h"
#include "data/db/station_db.h"
#include "data/events/rud_event_log.h"
#include "data/firebird/fb_archive.h"
#include "data/office/ui/msg_inbox_form.h"
#include "data/report/qt/qt_text_metrics.h"
#include "data/report/qt/report_output.h"
#include "data/reports/report_functions.h"
#include "data/reports/report_manager.h"
#include "data/tradedb/station_trade_upgrade.h"
#include "data/shop/ui/ware_pick_form.h"
#include "data/ui/wait_message_form.h"
#include "devices/pumps/demo_controller_panel.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/ui/demo_controller_form.h"
#include "devices/serial/app_utils.h"
#include "devices/station/cash/ui/emulate_bill_acceptor_form.h"
#include "devices/station/channels/ccd.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "devices/station/fiscal/ui/demo_ecr_form.h"
#include "devices/station/fiscal/ui/ecr_wait_form.h"
#include "devices/station/front/front_devices.h"
#include "devices/station/tanks/pa_core.h"
#include "devices/station/tanks/pa_settings.h"
#include "devices/station/tanks/ui/pa_runtime_form.h"
#include "devices/station/tanks/ui/string_data_form.h"
#include "devices/station/vehicles/ui/vehicle_forms.h"
#include "devices/terminals/bank/ui/bank_service_form.h"
#include "devices/terminals/base/ui/nr_client_info_dialog.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/paths.h"
#include "platform/os/stop_signals.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"
#include "platform/ui/form_placement.h"
#include "platform/ui/qt_cursor_port.h"
#include "platform/ui/qt_dispatcher.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/x11_keyboard.h"
#include "station/app/admin_mode.h"
#include "station/app/background_backup.h"
#include "station/app/barcode_joins.h"
#include "station/app/card_host_station.h"
#include "station/app/card_manager_menu.h"
#include "station/app/card_terminal_menu.h"
#include "station/app/exit_logic.h"
#include "station/app/shell_commands.h"
#include "station/app/input_routing.h"
#include "station/app/main_window_logic.h"
#include "station/app/menu_registry.h"
#include "station/app/office_link_host.h"
#include "station/app/peer_link.h"
#include "station/app/power_monitor.h"
#include "station/app/rud_app.h"
#include "station/app/station_link_host.h"
#include "station/app/station_notice_sink.h"
#include "station/app/station_services.h"
#include "station/app/trade_revaluation_join.h"
#include "station/app/ui/alarm_form.h"
#include "station/app/ui/app_timers.h"
#include "station/app/ui/card_menu_station.h"
#include "station/app/ui/qt_desktop.h"
#include "station/app/ui/shell_host.h"
#include "station/app/ui/splash_form.h"
#include "station/app/workstation_shell.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/ui/card_input_forms.h"
#include "station/cards/ui/fini_readers_form.h"
#include "station/cards/ui/purse_credit_window.h"
#include "station/data/app_mode.h"
#include "station/data/barcode_input.h"
#include "station/data/data_timers.h"
#include "station/data/evts.h"
#include "station/data/shift_report_maker.h"
#include "station/data/ui/credit_entry_form.h"
#include "station/depot/fws_data.h"
#include "station/depot/tank_car_calibration.h"
#include "station/evview/station_report_services.h"
#include "station/evview/ui/ev_report_windows.h"
#include "station/evview/ui/event_viewer_forms.h"
#include "station/logistics/delivery_valves.h"
#include "station/logistics/ui/fuel_incoming_form.h"
#include "station/logistics/ui/tank_windows.h"
#include "station/logistics/ui/fuel_inventory_form.h"
#include "station/plugins/plugin_manager.h"
#include "station/pumppanel/ui/pump_view.h"
#include "station/pumppanel/ui/relay_info_form.h"
#include "station/shop/ui/sell_journal_forms.h"
#include "station/pumppanel/ui/shift_windows.h"
#include "station/reports/rud_reports.h"
#include "station/reports/ui/cash_report_station.h"
#include "station/reports/ui/grid_printing.h"
#include "station/reports/ui/statistics_form.h"
#include "station/shop/goods_receipts.h"
#include "station/shop/shop_card_manager.h"
#include "station/shop/shop_ports.h"
#include "station/shop/ui/shop_windows.h"
#include "station/shop/ui/ware_sell_form.h"
#include "station/link/ui/network_handler_form.h"
#include "station/ui/config_install_window.h"
#include "station/ui/main_form.h"
#include "station/ui/main_view_station.h"
#include "station/ui/operator_windows.h"
#include "station/ui/order_panels.h"
#include "station/app/external_order_forecourt.h"
#include "station/ui/station_menus.h"
#include "station/ui/window_menus.h"
#include "station/forecourt/start/afscfg_values.h"
#include "station/forecourt/start/station_backups.h"
#include "station/forecourt/start/card_ops_run.h"
#include "station/forecourt/start/firebird_share.h"
#include "station/forecourt/start/link_port_taken.h"
#include "station/forecourt/start/main_window_joins.h"
#include "station/forecourt/start/payment_terminal_run.h"
#include "station/forecourt/start/sell_journals.h"
#include "station/forecourt/start/shop_sale_parts.h"
#include "station/forecourt/start/start_failure.h"
#include "station/forecourt/start/station_start.h"
#include "station/forecourt/start/stop_signal_poll.h"

namespace forecourt {

int RunWindowed(int argc, char** argv, sigset_t& stop, station::TAppExceptionHandler& handler)
{
    core::ui::TGuardedApplication application(argc, argv);
    // Until the main window, a stop signal ends the program at once, also
    // out of a start-up box ("already running", a link error).
    core::ui::TStopSignalExit startStop(stop, "APP", core::ui::kStopSignalBeforeMainWindowText);
    if (std::string folder; !::ui::LoadQtTranslations(application, &folder))
        core::Logf("APP", "Нет переводов Qt в %s: окна Qt останутся на английском", {folder});
    ::ui::SetPlacementKey(station::WorkstationKey());
    ui::QtDispatcher dispatcher;
    rtl::SetUiDispatcher(&dispatcher);
    core::ui::TProgramDialogService dialogs;
    core::ui::InstallDesktopDocumentOpener();
    // The large touch boxes and the value entry, also for worker threads.
    core::ui::TTouchDialogs touchDialogs;
    core::SetTouchDialogs(&touchDialogs);
    // A stolen card's alarm: the red window with its siren.
    station::ui::TAlarmWindows alarmWindows(station::ui::ProgramAlarmSiren());
    // The windows of the devices and of reports.
    devices::InstallEcrOperationWindows();
    devices::InstallDemoEcrWindow();
    pumps::InstallDemoControllerWindow();
    devices::InstallBillAcceptorEmulatorWindow();
    devices::InstallLevelMeterEmulatorWindow();
    devices::InstallVehicleWindows();
    ui::InstallQtCursorPort();
    report::qt::InstallQtReportOutput();
    // Reports laid out by the fonts they are painted in.
    report::qt::InstallQtTextMetrics();
    terminals::InstallNrClientInfoWindow();
    terminals::InstallBankTerminalWindows();
    station::ui::InstallCardInputWindows();
    // The card manager's shutdown waits for the terminals under this window.
    station::ui::TCardShutdownWindow cardShutdownWindow;
    // The start delay shows the wait form while devices and services of
    // the computer come up.
    station::TStartUpHooks startUp;
    startUp.wait = [](int seconds) {
        station::ui::WaitWithMessage("Ожидание устройств и сервисов", seconds * 1000, false);
    };
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(station::kStartUpTitle));
    station::ProgramStartUp(startUp);
    ShareInstallationFirebird();
    int code = 0;
    // The demo controller's window goes with the pumps, before the
    // application that owns every window.
    struct TWindowsEnd {
        ~TWindowsEnd()
        {
            pumps::FreeDemoControllerForm();
            core::SetTouchDialogs(nullptr);
            core::SetDialogService(nullptr);
            rtl::SetUiDispatcher(nullptr);
        }
    } windowsEnd;
    try {
        TStation st;
        // The splash follows the start's steps until the window is up; it
        // goes whichever way the start ends.
        station::ui::ShowSplash(false);
        struct TSplashHidden {
            ~TSplashHidden() { station::ui::HideSplash(); }
        } splashHidden;
        st.Start();
        // The title names the workplace the start found.
        bool knownType = true;
        const std::string title = station::IsCardTerminalAppMode()
                                      ? std::string(station::kCardTerminalTitle)
                                      : station::ApplicationTitle(st.started.workplaceType, &knownType);
        if (!knownType)
            core::ShowWarning("unknown workplace type", "Предупреждение");
        QGuiApplication::setApplicationDisplayName(QString::fromStdString(title));
        station::TDataTimers timers(*st.data, st.TimerServices());
        if (station::IsCardTerminalAppMode()) {
            station::ui::HideSplash();
            return RunCardOpsTerminal(application, st, timers, stop);
        }
        if (station::IsPaymentTerminalAppMode()) {
            station::ui::HideSplash();
            return RunPaymentTerminal(application, st, timers, stop, handler);
        }
        station::ui::TAppTimerHost timerHost;
        // The main computer's database backups, made once the window exists.
        std::unique_ptr<station::TStationBackup> backups;
        station::TAppHooks hooks;
        hooks.enableTimer = [&timerHost](station::TAppTimer t, bool on) { timerHost.Enable(t, on); };
        // NumLock of the X display the window shows on; any other platform
        // (offscreen, a Wayland session) has none to read, so it counts as
        // on and is never pressed.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            hooks.numLockOn = [] { return ui::NumLockOn().value_or(true); };
            hooks.pressNumLock = [] { ui::PressNumLock(); };
        }
        hooks.showActivity = [](const std::string& text) {
            core::Log("APP", text);
            station::ShowActivityInfo(text);
        };
        hooks.applicationTitle = title;
        hooks.backupRunning = [&backups] { return backups && backups->Running(); };
        // The office's package waits for a backup that runs.
        timers.SetBackupRunning(hooks.backupRunning);
        struct TBackupsAsked {
            station::TDataTimers& timers;
            ~TBackupsAsked() { timers.SetBackupRunning(nullptr); }
        } backupsAsked{timers};
        hooks.showInfoPane = [&st] {
            if (station::ui::TMainForm* form = station::ui::MainForm())
                station::ui::ShowRelayInfoPane(*st.data, form);
        };
        // The tank and valve automation window of the main computer while
        // the automation runs: a child of the main window, freed before the
        // automation core goes (its views are bound to the core).
        QPointer<devices::TPARuntimeForm> automationWindow;
        hooks.createTankAutomationWindow = [&st, &automationWindow] {
            station::TStationServices& services = *st.services;
            devices::TPACore* automation = services.TankAutomation();
            if (!automation || automationWindow)
                return;
            automationWindow = new devices::TPARuntimeForm(station::ui::MainForm());
            automationWindow->BuildViews(*services.TankAutomationSettings());
            automationWindow->BindCore(*automation);
            automationWindow->LoadPlacement(devices::GetPASettingsFileName());
            automationWindow->show();
            services.tankAutomationStopping = [&automationWindow] { delete automationWindow.data(); };
        };
        struct TAutomationWindowEnd {
            TStation& st;
            ~TAutomationWindowEnd()
            {
                if (st.services)
                    st.services->tankAutomationStopping = nullptr;
            }
        } automationWindowEnd{st};
        // The tank windows' host is made with the main window below.
        station::ui::TFuelLogisticsWindows* tankWindows = nullptr;
        hooks.showTanksForm = [&tankWindows] {
            if (tankWindows)
                tankWindows->ShowTanksForm();
        };
        hooks.showLmStatForm = [&tankWindows] {
            if (tankWindows)
                tankWindows->ShowLmStatForm();
        };
        // The journals' openers are made with the main window's menus; the
        // restore at the start comes after them.
        std::function<void()> fuelJournalOpener, wareJournalOpener;
        hooks.showFuelSellJournal = [&fuelJournalOpener] {
            if (fuelJournalOpener)
                fuelJournalOpener();
        };
        hooks.showWareSellJournal = [&wareJournalOpener] {
            if (wareJournalOpener)
                wareJournalOpener();
        };
        hooks.showLoadingPointWindows = [] {
            station::MenuRegistry().Click(station::ui::TMainForm::kFwsItem);
            station::MenuRegistry().Click(station::ui::TMainForm::kFwsDetailsItem);
        };
        // The windows the next start restores, as the exit finds them.
        auto rememberedWindow = [&tankWindows](const std::string& value) -> QWidget* {
            QWidget* w = nullptr;
            if (value == "InfoPaneVisible")
                w = station::ui::RelayInfoPane();
            else if (value == "EventJournalVisible")
                w = station::ui::FuelSellJournal();
            else if (value == "WareSellJournalVisible")
                w = station::ui::WareSellJournal();
            else if (value == "TanksFormVisible" && tankWindows)
                w = tankWindows->TanksForm();
            else if (value == "LmStatVisible" && tankWindows)
                w = tankWindows->LmStatForm();
            return w ? w->window() : nullptr;
        };
        hooks.windowOpen = [rememberedWindow](const std::string& value) {
            QWidget* w = rememberedWindow(value);
            return w && w->isVisible();
        };
        hooks.closeWindow = [rememberedWindow](const std::string& value) {
            if (QWidget* w = rememberedWindow(value))
                w->close();
        };
        // The office's revaluation documents and the installer of their
        // prices: a shop on the trade database of the main computer. The
        // documents loader scans the inbound folder every few seconds.
        station::TRevaluationJoinHooks revaluationHooks;
        revaluationHooks.checkTimer = [&timerHost](bool on) { timerHost.Enable(station::TAppTimer::RevalCheck, on); };
        revaluationHooks.queue = [&dispatcher](std::function<void()> call) { dispatcher.Post(std::move(call)); };
        revaluationHooks.pricesChanged = [] {
            if (station::TEvts* evts = station::Evts())
                evts->WarePricesExternallyChanged.Notify();
        };
        std::unique_ptr<station::TJoinedRevaluations> revaluations =
            station::JoinTradeRevaluations(*st.data, &st.services->EventLog(), std::move(revaluationHooks));
        QTimer documentScan;
        if (revaluations) {
            station::TRevaluationJoin* join = revaluations->join.get();
            timerHost.SetTick(station::TAppTimer::RevalCheck, [join] { join->CheckTimerTick(); });
            QObject::connect(&documentScan, &QTimer::timeout, [join] { join->ScanDocuments(); });
            hooks.startDocumentLoader = [join, &documentScan] {
                join->Start();
                documentScan.start(5000);
            };
        }
        struct TRevaluationsStopped {
            station::ui::TAppTimerHost& timers;
            QTimer& scan;
            ~TRevaluationsStopped()
            {
                scan.stop();
                timers.Enable(station::TAppTimer::RevalCheck, false);
                timers.SetTick(station::TAppTimer::RevalCheck, nullptr);
            }
        } revaluationsStopped{timerHost, documentScan};
        // The register's document queue shown in the main window.
        hooks.fiscalQueueReported = [&st] {
            devices::TEcr* ecr = st.services->Ecr();
            return ecr && ecr->IsPresent() && ecr->CanGetOfdQueueStatus();
        };
        hooks.requestFiscalQueue = [&st] {
            if (devices::TEcr* ecr = st.services->Ecr())
                ecr->RequestOfdQueueStatus();
        };
        station::TRudApp app(*st.data, timers, hooks);
        timerHost.Bind(app);
        station::TGeometryInputs geometry;
        geometry.fullScreenSwitch = core::HasParamStr("FullScreen");
        geometry.stdres = core::HasParamStr("stdres");
        geometry.nfs = true;  // a window on the desktop unless asked for full screen
        geometry.secondMonitor = core::HasParamStr("SecondMonitor");
        app.Initialise(geometry);
        station::ui::TQtDesktop desktop;
        station::ui::TMainForm form(app);
        form.setWindowTitle(QString::fromStdString(title));
        // Exit, power monitor, unattended timer, screen shield, the shell's menu.
        station::ui::TShellHost shell(app, *st.data, form, timerHost);
        station::TStationServices& services = *st.services;
        // The shift opening is refused while the mains failed or the
        // temperature is critical.
        services.SetPowerEvents(&shell.Power());
        struct TPowerGuardsOff {
            station::TStationServices& services;
            ~TPowerGuardsOff() { services.SetPowerEvents(nullptr); }
        } powerGuardsOff{services};
        data::TEventLog* eventLog = &services.EventLog();
        TCardHostWindowsInstalled cardHostWindows(services, &form);
        // The fuel purse credit windows get their credits' results from the
        // data module.
        station::ui::TCardResultWindows cardResultWindows(*st.data);
        // The main computer's database backups: periodic in the background
        // and at exit; each summary becomes an information record.
        QTimer backupTimer;
        if (st.data->IsMainComputer()) {
            backups = MakeStationBackups(st, dispatcher);
            ArmStationBackups(st, *backups, backupTimer);
        }
        // The backup of a closed station shift waits for a background one
        // still running, and shows its window while the mode is attended.
        services.waitBackgroundBackup = [&backups, &dispatcher] {
            if (backups && backups->Running())
                backups->WaitEnd([&dispatcher] { dispatcher.ProcessPending(); });
        };
        services.shiftBackupWindow = [&st, &form, eventLog](std::int32_t relayOrder) {
            station::ui::TBackupDBForm window(st.data->Connection(), relayOrder, &form);
            window.record = [eventLog](const std::string& record) { eventLog->LogInfo(record); };
            window.sources.dbFolder = core::RudDbDir();
            window.sources.stationFolder = core::RudPath();
            window.sources.tempFolder = core::RudTempDir();
            window.sources.firebirdBackup = data::InstallationFirebirdBackup();
            window.sources.frontBackup = data::FrontDbFileBackup(core::RudDbDir());
            window.sources.firebirdLock = data::TShopStorage::BackupLockAnnouncer(st.services->Shop());
            QTimer::singleShot(0, &window, [&window] {
                try {
                    window.Run();
                } catch (const std::exception& e) {
                    // The summary was recorded; the window stays to show it.
                    core::ShowError(std::string("Архивирование базы данных не выполнено: ") + e.what(), "Ошибка");
                }
            });
            window.exec();
        };
        struct TShiftBackupOff {
            station::TStationServices& services;
            ~TShiftBackupOff()
            {
                services.waitBackgroundBackup = nullptr;
                services.shiftBackupWindow = nullptr;
            }
        } shiftBackupOff{services};
        // With the office link: the office's messages are unpacked and
        // announced every 5 s, and "Создать сообщение" writes one for it.
        QTimer officeMessagesTimer;
        if (st.office) {
            const std::string inbound = st.office->Folders().InboundMsgDirName();
            const std::string outbound = st.office->Folders().OutboundMsgDirName();
            QObject::connect(&officeMessagesTimer, &QTimer::timeout, [&form, &shell, inbound] {
                station::ui::TMsgInboxForm::CheckForNewMessage(
                    &form, inbound, core::RudDataDir() + "messages",
                    station::OfficeMessageDeleteAllowed(core::DontDeleteMessage(), shell.AdminMode()));
            });
            officeMessagesTimer.start(5000);
            station::MenuRegistry().Register({"Создать сообщение", "&Почта", "Создать сообщение", "", false,
                                              [&form, &st, outbound] {
                                                  const auto rows = st.connection->Query(
                                                      "SELECT RudID FROM afscfg LIMIT 1");
                                                  const std::int32_t own =
                                                      rows.Rows.empty() ? 0 : rtl::VarToInt(rows.Rows[0][0]);
                                                  core::ui::TfrmEditMessage::Execute(&form, outbound, own);
                                              }});
        }
        // The ordered exit stops the joined services one by one.
        station::TShutdownParts stops;
        stops.disableDataTimers = [&timers, &backupTimer, &officeMessagesTimer] {
            timers.DisableTimers();
            backupTimer.stop();
            officeMessagesTimer.stop();
        };
        if (backups) {
            stops.startBackupAtExit = [&backups] { backups->StartAtExit(); };
            stops.waitBackup = [&backups, &dispatcher] { backups->WaitEnd([&dispatcher] { dispatcher.ProcessPending(); }); };
        }
        if (services.PluginsLoaded())
            stops.unloadPlugins = [&services] { services.UnloadPlugins(); };
        if (services.Ecr()) {
            stops.stopRegister = [&services] { services.StopRegister(); };
            stops.waitRegister = [&services] {
                if (!services.WaitRegister(5000))
                    core::Log("APP", "Поток кассового аппарата не завершился");
            };
        }
        // The station's network and the office link stop in the exit's
        // order; what is left of them goes with the station at the end.
        if (st.discovery)
            stops.stopDiscovery = [&st] {
                st.discovery->Stop();
                st.discovery.reset();
            };
        if (st.link)
            stops.stopLinkServer = [&st] {
                if (st.link->Running())
                    st.link->Stop();
            };
        if (st.client)
            stops.stopLinkClient = [&st] {
                if (st.client->Running())
                    st.client->Stop();
            };
        if (st.infoBroadcaster)
            stops.stopInfoBroadcaster = [&st] {
                st.infoBroadcaster->Stop();
                st.infoBroadcaster.reset();
            };
        if (st.office) {
            stops.stopOfficeLink = [&st] { st.office->Terminate(); };
            stops.waitOfficeLink = [&st](std::int32_t waitMs) { return st.office->WaitStopped(waitMs); };
        }
        stops.shutdownCards = [&services] { services.ShutdownCards(); };
        if (services.FrontDevicesStarted())
            stops.stopFrontDevices = [&services] { services.StopFrontDevices(); };
        stops.restoreNumLock = [&app] { app.RestoreNumLock(); };
        stops.saveAndCloseWindows = [&app] { app.SaveAndCloseWindows(); };
        if (services.LevelMetersRunning())
            stops.waitLevelMeters = [&services] { services.StopLevelMeters(); };
        if (services.BarcodeReaderRunning())
            stops.waitBarcodeReader = [&services] { services.StopBarcodeReader(); };
        shell.SetServiceStops(stops);

        // The administrator mode, as the start chose it; the shift windows
        // follow its changes.
        station::TAdminMode admin;
        admin.Set(st.adminMode);
        // The inbox asks the mode; it stops asking before the mode goes.
        shell.SetAdminMode([&admin] { return admin.On(); });
        // The main window's panes: the administrator mode, receipts not
        // printed, the register's document queue.
        form.adminModeOn = [&admin] { return admin.On(); };
        form.receiptPrintingDisabled = [&services] {
            devices::TEcr* ecr = services.Ecr();
            return ecr && ecr->PrintingDisabled();
        };
        form.RefreshNoticePanes();
        admin.Listen([&form](bool) { form.RefreshNoticePanes(); });
        // The card terminals' service windows follow the mode too.
        admin.Listen([&services](bool on) { services.SetAdminMode(on); });
        // The main workstation answers its secondaries' question with the
        // mode in force and tells them of each change; a secondary asks
        // the main workstation's flag again when told, and its menus and
        // panes follow.
        admin.Listen([&st](bool on) {
            st.adminMode = on;
            st.data->Notices().Link().AdminModeToClients();
        });
        if (st.client && st.effects) {
            st.effects->AdminModeChanged = [&st, &admin] { admin.Set(st.client->Client().GetAdminFlag() != 0); };
            admin.Listen([&shell](bool) {
                shell.ApplyAccessMode();
                if (station::TEvts* evts = station::Evts())
                    evts->AccessModeChanged.Notify();
            });
        }
        struct TMainAdminModeFollowed {
            TStation& st;
            ~TMainAdminModeFollowed()
            {
                if (st.effects)
                    st.effects->AdminModeChanged = nullptr;
            }
        } mainAdminModeFollowed{st};
        // "Распечатайте ценники": the labels of today's revaluations.
        form.printTodaysWareLabels = [] { station::MenuRegistry().Click("По переоценкам на сегодня"); };
        if (devices::TEcr* ecr = services.Ecr())
            form.SetFiscalQueueReported(ecr->IsPresent() && ecr->CanGetOfdQueueStatus());
        struct TAdminModeAsked {
            station::ui::TShellHost& shell;
            station::ui::TMainForm& form;
            ~TAdminModeAsked()
            {
                shell.SetAdminMode({});
                form.adminModeOn = nullptr;
                form.receiptPrintingDisabled = nullptr;
            }
        } adminModeAsked{shell, form};
        // The shift opening and closing windows answer the data module's
        // questions; they are taken back before they go.
        station::ui::TShiftWindows shiftWindows(*st.data, &form);
        shiftWindows.adminMode = admin.On();
        shiftWindows.eventLog = &services.EventLog();
        admin.Listen([&shiftWindows](bool on) { shiftWindows.adminMode = on; });
        // With the collection entry beside them.
        station::ui::TWorkstationDialogs shiftDialogs(shiftWindows, &form);
        st.data->ShiftServices().dialogs = &shiftDialogs;
        // The account credit's amount and rule boxes.
        station::ui::TQtCreditEntryDialogs creditDialogs(&form);
        st.data->creditDialogs = &creditDialogs;
        struct TWindowsInstalled {
            station::TData& data;
            ~TWindowsInstalled()
            {
                data.ShiftServices().dialogs = nullptr;
                data.creditDialogs = nullptr;
            }
        } windowsInstalled{*st.data};
        // The card terminal submenu's amount boxes, information windows and
        // prices.
        station::ui::TQtCardMenuStation cardMenuStation(*st.data, &form);
        station::SetCardMenuStation(&cardMenuStation);
        struct TCardMenuStationInstalled {
            ~TCardMenuStationInstalled() { station::SetCardMenuStation(nullptr); }
        } cardMenuStationInstalled;

        // The journal reports' module for the program's life, and the
        // period prompter's dialog.
        station::ui::TEvReportsInstalled evReports(*st.data, &form);
        // The station's functions of report templates, taken back at exit.
        station::ev::TRudFrFunctionLibrary reportFunctions(
            station::ev::StationReportServices(*st.data, &services.Cards(), services.Shop()));
        reportFunctions.Register();
        // The report data module makes the shift report for the data
        // module's shift close and report windows; taken back before it goes.
        station::SetShiftReportMaker(&station::reports::GetRudReports());
        station::reports::GetRudReports().SetShopStorage([&services]() -> station::IShopStore* {
            return services.Shop() && services.Shop()->IsInitialized() ? services.ShopPorts() : nullptr;
        });
        // The loading point's incoming register names rail tank-car types
        // from the depot's calibration tables; an unknown type stays blank.
        station::reports::GetRudReports().SetTankCarTypeName([](std::int32_t typeId) {
            try {
                return depot::TankCarCalibration().GetTypeName(typeId);
            } catch (const std::exception&) {
                return std::string();
            }
        });
        struct TShiftReportMakerReset {
            ~TShiftReportMakerReset()
            {
                station::reports::GetRudReports().SetShopStorage(nullptr);
                station::SetShiftReportMaker(nullptr);
            }
        } shiftReportMakerReset;

        // The fuel deliveries and their windows, through the station's
        // valve-control unit when it has one; waybills wait in the inbox.
        std::unique_ptr<logistics::TCcdDeliveryValves> deliveryValves;
        if (devices::TCCD* unit = devices::FrontDevices().forecourtController.get())
            deliveryValves = std::make_unique<logistics::TCcdDeliveryValves>(*unit);
        station::ui::TFuelLogisticsWindows logisticsWindows(
            logistics::TDeliveryServices{st.data.get(), deliveryValves.get(), os::JoinPath(core::RudPath(), "inbox")},
            &form);
        logisticsWindows.acknowledgeTankAlarm = [&form] { form.DisarmTankAlarm(); };
        // The exit's checks and the power notices' records reach the
        // station's parts; taken back before the delivery windows go.
        {
            station::TShellStationParts joined;
            joined.eventLog = &services.EventLog();
            joined.link = st.link.get();
            joined.deliveryCheck = [&logisticsWindows](const std::string& caption, std::string& message) {
                return logisticsWindows.CheckNoFuelDeliveries(caption, message, false);
            };
            joined.disconnectDatabases = [&st] {
                if (st.tradeDb)
                    data::tradedb::CloseTradeDatabase(*st.tradeDb);
            };
            shell.JoinStation(std::move(joined));
        }
        struct TShellPartsTakenBack {
            station::ui::TShellHost& shell;
            ~TShellPartsTakenBack() { shell.JoinStation({}); }
        } shellPartsTakenBack{shell};
        // The 90 % and 95 % tank alarms on the channel controller's outputs.
        if (devices::TCCD* unit = devices::FrontDevices().forecourtController.get()) {
            form.alarm90Channel = devices::FrontDevices().fireAlarm90Channel;
            form.alarm95Channel = devices::FrontDevices().fireAlarm95Channel;
            form.alarmOutput = [unit](std::int32_t channel, bool on) {
                try {
                    unit->SetChannel(channel, on);
                } catch (const std::exception& e) {
                    core::Log("CCD", "Выход сигнализации заполнения резервуара " + std::to_string(channel) +
                                         " не переключен: " + e.what());
                }
            };
        }
        // An alert of the tank and valve automation that waits for the
        // operator sounds the alarm.
        form.tankAutomationAlert = [&st] {
            const devices::TPACore* automation = st.services->TankAutomation();
            return automation && automation->HasUnacknowledgedAlert();
        };
        struct TAlarmOutputReset {
            station::ui::TMainForm& form;
            ~TAlarmOutputReset()
            {
                form.alarmOutput = nullptr;
                form.tankAutomationAlert = nullptr;
            }
        } alarmOutputReset{form};
        // The price displays show a delivered product's minutes left.
        devices::FrontDevices().priceDisplays.deliveryNumber = [&logisticsWindows](std::int32_t productCode) {
            return logisticsWindows.Windows().GetDeliveryMinutesLeft(productCode, rtl::Now());
        };
        struct TDeliveryNumberReset {
            ~TDeliveryNumberReset() { devices::FrontDevices().priceDisplays.deliveryNumber = nullptr; }
        } deliveryNumberReset;
        form.tankIndicatorClicked = [&logisticsWindows] { logisticsWindows.ShowTanksForm(); };
        tankWindows = &logisticsWindows;
        struct TTankWindowsReset {
            station::ui::TMainForm& form;
            station::ui::TFuelLogisticsWindows*& windows;
            ~TTankWindowsReset()
            {
                form.tankIndicatorClicked = nullptr;
                windows = nullptr;
            }
        } tankWindowsReset{form, tankWindows};
        // The office link's indicator and its menu item, while the link runs.
        std::unique_ptr<station::TOfficeLinkControls> officeControls;
        if (st.office) {
            officeControls =
                std::make_unique<station::TOfficeLinkControls>(station::MenuRegistry(), st.office->Thread());
            form.officeLinkState = [&officeControls] { return officeControls->State(); };
            form.officeLinkHangUp = [&officeControls] { officeControls->HangUp(); };
        }
        // The office's received queue reloads the loading point's orders.
        if (st.office && form.FwsData())
            if (std::function<void()>* queue = st.office->DepotQueueCallback())
                form.FwsData()->AttachQueueCallback(*queue);
        struct TFwsQueueReset {
            station::ui::TMainForm& form;
            ~TFwsQueueReset()
            {
                if (form.FwsData())
                    form.FwsData()->DetachQueueCallback();
            }
        } fwsQueueReset{form};
        // The outdoor terminals' orders see the pump views: a pump whose view
        // the operator works in is not given to an order, and an order's stop
        // goes through its view; taken back before the views go.
        // (The card terminals' stop at exit frees the orders' object.)
        if (station::TForecourtExternalOrders* orders = services.ExternalOrders())
            orders->SetPanels(station::ui::MainWindowOrderPanels(form, *st.data, [&st]() -> std::int32_t {
                return st.office ? st.office->Thread().LinkState() : 0;
            }));
        struct TOrderPanelsTakenBack {
            station::TStationServices& services;
            ~TOrderPanelsTakenBack()
            {
                if (station::TForecourtExternalOrders* orders = services.ExternalOrders())
                    orders->SetPanels({});
            }
        } orderPanelsTakenBack{services};
        struct TOfficeControlsReset {
            station::ui::TMainForm& form;
            ~TOfficeControlsReset()
            {
                form.officeLinkState = nullptr;
                form.officeLinkHangUp = nullptr;
            }
        } officeControlsReset{form};
        struct TFuelAcceptanceOpener {
            station::TStationNoticeSink* sink;
            ~TFuelAcceptanceOpener()
            {
                if (!sink)
                    return;
                sink->SetFuelAcceptance(nullptr);
                sink->SetScheduledInventory(nullptr);
                sink->SetDeliveryCheck(nullptr);
                sink->SetWaybillCheck(nullptr);
            }
        } fuelAcceptance{services.Notices()};
        if (fuelAcceptance.sink) {
            fuelAcceptance.sink->SetFuelAcceptance(
                [&logisticsWindows](std::int32_t tankNo) { logisticsWindows.OpenProductIncoming(tankNo, true, true); });
            fuelAcceptance.sink->SetDeliveryCheck(
                [&logisticsWindows](const std::string& caption, std::string& message, bool show) {
                    return logisticsWindows.CheckNoFuelDeliveries(caption, message, show);
                });
            fuelAcceptance.sink->SetWaybillCheck([&logisticsWindows] { return logisticsWindows.HasWaybillFiles(); });
            fuelAcceptance.sink->SetScheduledInventory(
                [&st, &form](std::int32_t timeKey, std::int32_t type, rtl::TDateTime last) {
                    return station::ui::ShowScheduledFuelInventory(*st.data, timeKey, type, last,
                                                                   os::JoinPath(core::RudPath(), "outbox"), &form);
                });
        }

        // The station's own menu items: cash, counters, pylon, the
        // administrator mode and the plug-ins' submenu.
        station::ui::TStationMenuParts menuParts;
        menuParts.data = st.data.get();
        menuParts.parent = &form;
        menuParts.admin = &admin;
        menuParts.adminHooks = [&st, eventLog] {
            // The administrator card on the maker's reader of the main
            // computer, under the wait message while it is read.
            return station::StationAdminModeHooks(*st.connection, eventLog, [](std::string& uid, std::string& error) {
                std::int32_t wait = 0;
                station::ui::ShowWaitMessage(wait, "Чтение карты");
                const bool read =
                    station::ReadNirtCardUid(terminals::CardDriverManager(), core::RudPath(), uid, error);
                station::ui::HideWaitMessage(wait);
                return read;
            });
        };
        menuParts.pylon = devices::FrontDevices().stella.get();
        menuParts.plugins = services.PluginsLoaded() ? &station::PluginManager() : nullptr;
        if (backups)
            menuParts.backupRunning = [&backups] { return backups->Running(); };
        menuParts.eventRecord = [eventLog](const std::string& text) { eventLog->LogInfo(text); };
        menuParts.firebirdBackupLock = [&services] { return data::TShopStorage::BackupLockAnnouncer(services.Shop()); };
        // The office's data on a removable medium, with the office link.
        if (st.office)
            menuParts.copyToMedium = [&st](const std::string& medium) {
                core::TMediaCopyUi ui;
                ui.error = [](const std::string& text) { core::ShowError(text, "Ошибка"); };
                ui.information = [](const std::string& text) { core::ShowInfo(text, "Информация"); };
                ui.wait = [](const std::string& text) {
                    static std::int32_t shown = 0;
                    if (text.empty())
                        station::ui::HideWaitMessage(shown);
                    else if (shown == 0)
                        station::ui::ShowWaitMessage(shown, text);
                    else
                        station::ui::SetWaitMessage(shown, text);
                };
                return st.office->CopyDataToMedium(
                    medium, ui, [](const std::string& text) { core::ShowWarning(text, "Внимание"); });
            };
        // "Кредитование счета": the account of the active pump view's order.
        menuParts.creditableAccount = [&form] { return form.ActiveViewCreditableAccount(); };
        menuParts.ecr = services.Ecr();
        for (const auto& channel : devices::FrontDevices().restartChannels)
            menuParts.restartChannels.push_back(channel.get());
        menuParts.lightController = devices::FrontDevices().forecourtController.get();
        menuParts.lightChannel = devices::FrontDevices().lightSwitchChannel;
        menuParts.notifyTerminals = [&services] { services.Cards().QueueType53ToAll(); };
        menuParts.logistics = &logisticsWindows;
        menuParts.evCommands = [&evReports] { return evReports.CommandHost(); };
        menuParts.openEventViewer = [&evReports, &st, &form] {
            station::ui::OpenEventViewer(*st.data, evReports.CommandHost().journal(), &form);
        };
        menuParts.showCurrentShiftEvents = [&services, &st, &form] {
            station::ui::ShowCurrentShiftEvents(
                *st.data,
                [&services](bool previous) {
                    return previous ? services.EventLog().PrevEventsEnumeration() : services.EventLog().Enumeration();
                },
                &form);
        };
        menuParts.showCashReport = [&services, &st, &form] {
            station::ui::TCashReportStationParts p;
            p.data = st.data.get();
            p.ecr = services.Ecr();
            p.shop = services.Shop();
            p.cardDrivers = terminals::CardDriverManager();
            p.shiftEvents = [&services] { return services.EventLog().Enumeration(); };
            station::ui::RunCashReport(p, &form);
        };
        menuParts.showStatistics = [&services, &st, &form](bool thisWorkstation) {
            static station::reports::TExtReports acts(station::reports::GetReportManager());
            station::ui::TStatisticsParts p;
            p.data = st.data.get();
            p.eventLog = &services.EventLog();
            p.shop = services.Shop() && services.Shop()->IsInitialized() ? services.ShopPorts() : nullptr;
            p.extReports = &acts;
            p.infoChanged = [] {
                if (station::TEvts* evts = station::Evts())
                    evts->MustRefreshMainInfoPane.Signal(nullptr);
            };
            station::ui::ShowStatistics(*st.data, p, thisWorkstation, &form);
        };
        // The shop's ware picker above the main window: over the station's
        // shop tables, or with the Firebird rules on a Firebird shop.
        if (services.Shop())
            services.Shop()->SetWarePicker(data::ui::ShopWarePicker(*services.Shop(), data::TWarePickHost::Forecourt,
                                                                    false, [&form]() -> QWidget* { return &form; }));
        // Goods receipts: the pumps' after a sale and the journals' come
        // through one fuel receipt printer, in turn; taken back before it goes.
        station::TGoodsReceiptServices receiptServices = station::StationGoodsReceiptServices(st.data->Connection());
        receiptServices.modalWindowActive = [] { return QApplication::activeModalWidget() != nullptr; };
        station::TFuelCheckPrinter fuelChecks(receiptServices);
        station::TPumpGoodsReceipts pumpReceipts(fuelChecks);
        st.data->Forecourt().services.goodsReceipts = &pumpReceipts;
        struct TGoodsReceiptsTakenBack {
            station::TData& data;
            pumps::IGoodsReceipts* mine;
            ~TGoodsReceiptsTakenBack()
            {
                if (data.Forecourt().services.goodsReceipts == mine)
                    data.Forecourt().services.goodsReceipts = nullptr;
            }
        } goodsReceiptsTakenBack{*st.data, &pumpReceipts};
        // The fuel sale journal over this workstation's outputs.
        // The station's barcode holder once the reader joins below; the
        // journal's coupon numbers window listens to it.
        core::TVariantHolder* journalBarcodes = nullptr;
        menuParts.showFuelSellJournal = [&st, &services, &fuelChecks, &admin, &journalBarcodes] {
            OpenFuelSellJournal(st, services, fuelChecks, admin, [&journalBarcodes] { return journalBarcodes; });
        };
        fuelJournalOpener = menuParts.showFuelSellJournal;
        // The shop's sale and return window, made once its storage runs; a
        // sale the storage refused waits in the data folder's "shopops".
        std::unique_ptr<station::TShopCardManager> shopCards;
        struct TShopTakerOff {
            station::ui::TCardResultWindows& windows;
            ~TShopTakerOff() { windows.shopWindow = nullptr; }
        } shopTakerOff{cardResultWindows};
        // The buyer of a shop sale's receipts, as a pump view's sale asks it.
        std::unique_ptr<station::ui::TMainViewStation> shopBuyers;
        std::unique_ptr<station::ui::TWareSellOrRetForm> shopForm;
        struct TShopBusyOff {
            station::TStationServices& services;
            ~TShopBusyOff() { services.shopSaleBusy = nullptr; }
        } shopBusyOff{services};
        std::unique_ptr<station::ui::TShopWindows> shopWindows;
        if (core::ShopSupport() && services.Shop() && services.Shop()->IsInitialized()) {
            station::ui::TWareSellFormParts sp = ShopSaleFormParts(st, services, receiptServices);
            shopBuyers = std::make_unique<station::ui::TMainViewStation>(*st.data, &form);
            sp.buyerData = [buyers = shopBuyers.get()](devices::TCustomerInfo& customer) {
                pumps::TBuyer buyer;
                buyers->CurrentBuyer(buyer);
                if (buyers->AsksBuyerData() && !buyers->EnterBuyerData(buyer)) return false;
                customer.Name = buyer.name;
                customer.TaxNumber = buyer.taxNumber;
                (buyer.contact.find('@') != std::string::npos ? customer.Email : customer.Phone) = buyer.contact;
                customer.SenderEmail = buyer.senderEmail;
                return true;
            };
            station::TCardReaderManager& returnCards = services.Cards();
            // The sale's card steps reach the terminals through the card
            // manager; their results come back to the finisher in the main
            // thread.
            shopCards = std::make_unique<station::TShopCardManager>(returnCards, rtl::CurrentUiDispatcher());
            // The data module offers the card results to the sale's steps
            // first, so a failure a step told the operator of is not shown
            // again in the card reader's box.
            cardResultWindows.shopWindow = [&shopCards](const station::TTranResult& r, bool& shown) {
                station::TCardTranResultEvent e;
                e.TranID = r.id;
                e.ResultCode = r.result;
                e.ErrorText = r.errorText;
                return shopCards && shopCards->TakeResult(e, shown);
            };
            // Read on the station's own connection: this program sets no
            // process-wide database adapter, which ReadBonusParams needs.
            {
                const auto rows = st.data->Connection().Query("SELECT BonusParams FROM afscfg").Rows;
                const rtl::Variant word = rows.empty() || rows[0].empty() ? rtl::Variant() : rows[0][0];
                const data::TBonusParams bonus =
                    data::TBonusParams::FromWord(word.IsNull() || word.IsEmpty() ? 0 : rtl::VarToInt(word));
                shopCards->SetConfirmMissingBonusCard(bonus.WaresAskNoCard);
                shopCards->SetWareBonusOptions(bonus.WaresAccrue, bonus.WaresPay);
            }
            shopCards->SetConfirm([](const std::string& text) { return core::WarnConfirm(text, "Подтвердите"); });
            sp.cards = shopCards.get();
            shopForm = std::make_unique<station::ui::TWareSellOrRetForm>(sp, &form);
            shopCards->SetResultSink([&shopForm](const station::TShopCardResult& result) {
                return shopForm && shopForm->HandleCardEvent(result);
            });
            menuParts.showShopSale = [&shopForm](bool isReturn) { shopForm->ShowWareSellOrRet(isReturn); };
            form.shopSale = [&shopForm](rtl::Currency soldFuel) { shopForm->ShowWareSellOrRet(false, soldFuel); };
            form.shopReady = [] { return true; };
            form.shopGroupSale = [&shopForm](std::int32_t group) { shopForm->AddWareToSale(group); };
            form.shopWindowVisible = [&shopForm] { return shopForm->isVisible(); };
            form.shopAddBarcode = [&shopForm](const std::string& code) { shopForm->AddBarcode(code); };
            form.shopHandleBarcode = [&shopForm](const std::string& code) { return shopForm->HandleBarcode(code); };
            form.shopHandleStrip = [&shopForm](const std::string& text) {
                if (!shopForm->isVisible() || !shopForm->isActiveWindow())
                    return false;
                shopForm->HandleMagneticStrip(text);
                return true;
            };
            form.shopTakesQuantity = [&shopForm](std::int32_t n) { return shopForm->TakeQuantity(n); };
            // A sale between its payment and its recording keeps the program
            // running: the exit is refused with "Сначала нужно завершить
            // операцию магазина".
            shell.Exit().SetShopSaleFinishing([&shopForm] { return shopForm && shopForm->IsBusy(); });
            // Nor does the shift close while the shop's window is in use.
            services.shopSaleBusy = [&shopForm] { return shopForm && (shopForm->isVisible() || shopForm->IsBusy()); };

            // The catalogue, the stock windows and the price labels; on a
            // touch workstation the touch picker takes the storage's picks.
            station::ui::TShopWindowsParts wp;
            wp.connection = &st.data->Connection();
            wp.storage = services.Shop();
            wp.eventLog = &services.EventLog();
            wp.mainComputer = st.data->IsMainComputer();
            wp.saleWindow = [&shopForm] {
                station::TSaleWindowState s;
                if (shopForm) {
                    s.visible = shopForm->isVisible();
                    s.busy = shopForm->IsBusy();
                    s.isReturn = shopForm->IsReturn();
                }
                return s;
            };
            wp.programDir = core::RudPath();
            wp.parent = &form;
            shopWindows = std::make_unique<station::ui::TShopWindows>(wp);
            if (core::TouchScreenSupport())
                shopWindows->InstallTouchPicker();
            // The ware sale journal over this workstation's shop sales.
            menuParts.showWareSellJournal = [&services, &st, &admin, receiptServices] {
                OpenWareSellJournal(st, services, admin, receiptServices);
            };
            wareJournalOpener = menuParts.showWareSellJournal;
            // The journal reloads when the shop's wares change.
            services.Shop()->AddChangeListener([](data::TShopStorage&) {
                rtl::CurrentUiDispatcher().Post([] {
                    if (station::TEvts* evts = station::Evts())
                        evts->WareTableChanged.Signal(nullptr);
                });
            });
            menuParts.showWareCatalog = [&shopWindows] { shopWindows->ShowCatalog(); };
            menuParts.showWareOperation = [&shopWindows](int mode) {
                shopWindows->ShowWareOpForm(static_cast<station::TWareOpMode>(mode));
            };
            menuParts.showLabels = [&shopWindows](const std::vector<std::int32_t>& codes) {
                shopWindows->ShowLabels(codes);
            };
            // The price labels of the revaluations read the shop store in its
            // own date literals; without the store the items were never made.
            if (services.Shop() && services.Shop()->IsInitialized()) {
                menuParts.shop = services.ShopPorts();
                menuParts.shopDateLiteral = [&services](rtl::TDateTime t) {
                    return services.Shop()->Adapter().DateTimeToSQL(t);
                };
            }
        }
        struct TShopExitCheckTakenBack {
            station::ui::TShellHost& shell;
            ~TShopExitCheckTakenBack() { shell.Exit().SetShopSaleFinishing(nullptr); }
        } shopExitCheckTakenBack{shell};
        station::ui::TStationMenus menus(menuParts);
        // The card and account windows: the accounts window and the buyer
        // data switch in the main menu, the fuel purse credit window from
        // the card terminal submenu.
        station::ui::TWindowMenuParts windowParts;
        windowParts.data = st.data.get();
        windowParts.parent = &form;
        windowParts.reloadTables = [&timers](std::uint64_t mask) { timers.ReloadTables(mask); };
        station::ui::TWindowMenus windowMenus(windowParts);
        auto* cardMenu = dynamic_cast<station::TCardManagerMenu*>(&station::CardTerminalMenu());
        if (cardMenu) {
            cardMenu->SetFuelPurseCreditWindow([&services, &st, &form](std::int32_t terminal, const std::string& caption) {
                station::ui::ShowCreditCardFuelPurse(services.Cards(), *st.data, terminal, caption, &form);
            });
            menus.RebuildCardMenu();
        }
        struct TCardWindowsTakenBack {
            station::TCardManagerMenu* menu;
            ~TCardWindowsTakenBack()
            {
                if (menu && &station::CardTerminalMenu() == menu)
                    menu->SetFuelPurseCreditWindow(nullptr);
            }
        } cardWindowsTakenBack{cardMenu};

        // The status line's panels are shortcuts to the shift's cash work.
        form.statusClicked = [&st, &form](int panel) {
            station::TData& d = *st.data;
            switch (station::StatusLineClick(panel, d.IsRelayInProgress(), d.IsSafeRelayTimeOver(rtl::Now()),
                                             d.GetCashInDrawer())) {
            case station::TStatusClick::ShiftOverdue: core::ShowInfo("Пора закрывать смену", "Информация"); break;
            case station::TStatusClick::SelectCashier: station::MenuRegistry().Click("Сменить кассира"); break;
            case station::TStatusClick::MoneyToSafe: station::MenuRegistry().Click("Перенос денег в сейф"); break;
            case station::TStatusClick::Collection: station::MenuRegistry().Click("И&нкассация"); break;
            case station::TStatusClick::FiscalQueue: form.ShowFiscalQueueStatus(); break;
            case station::TStatusClick::None: break;
            }
        };

        // The station link's pump choices reach the views.
        TLinkPumpViews linkViews(form);
        struct TLinkViewsInstalled {
            station::TStationLinkHost* link;
            ~TLinkViewsInstalled()
            {
                if (link)
                    link->Window().SetPumpViews(nullptr);
            }
        } linkViewsInstalled{st.link.get()};
        if (st.link)
            st.link->Window().SetPumpViews(&linkViews);

        // Scanned codes and the reader keys.
        TViewTargets targets(form);
        station::TBarcodeServices barcodeServices;
        barcodeServices.appActive = [] { return core::sysutil::IsAppActive(); };
        barcodeServices.route = [&targets](const std::string& code) {
            station::TRouteOptions o;
            o.shopSupport = core::ShopSupport();
            o.shiftOpen = station::Data() && station::Data()->IsRelayInProgress();
            o.ignoreBarcodeCardType = core::IgnoreBarcodeCardType();
            o.exceptBarcodeCardType5 = core::ExceptBarcodeCardType5();
            station::RouteBarcode(code, o, targets);
        };
        // A strip the plug-ins leave alone is the active view's discount card.
        barcodeServices.applyStrip = [&form](const std::string& text) {
            if (!(form.shopHandleStrip && form.shopHandleStrip(text)))
                form.ActiveViewMagneticStrip(text);
        };
        // The plug-ins' transforms, the main workstation for a code while
        // another program is in front, the event log for a reader's error.
        station::JoinBarcodeServices(barcodeServices, services, st.client ? &st.client->Client() : nullptr,
                                     st.link.get());
        station::TBarcodeInput barcodes(barcodeServices);
        // The ID card window of the views listens to the station's reader;
        // taken back before the reader goes.
        form.SetBarcodeReader(&barcodes.BarCodeHolder);
        windowMenus.SetBarcodeReader(&barcodes.BarCodeHolder);
        journalBarcodes = &barcodes.BarCodeHolder;
        if (shopWindows)
            shopWindows->SetBarcodeReader(&barcodes.BarCodeHolder);
        cardHostWindows.SetBarcodeReader(&barcodes.BarCodeHolder);
        struct TReaderTakenBack {
            station::ui::TMainForm& form;
            station::ui::TWindowMenus& menus;
            std::unique_ptr<station::ui::TShopWindows>& shop;
            TCardHostWindowsInstalled& cardHost;
            core::TVariantHolder*& journal;
            ~TReaderTakenBack()
            {
                form.SetBarcodeReader(nullptr);
                menus.SetBarcodeReader(nullptr);
                journal = nullptr;
                if (shop)
                    shop->SetBarcodeReader(nullptr);
                cardHost.SetBarcodeReader(nullptr);
            }
        } readerTakenBack{form, windowMenus, shopWindows, cardHostWindows, journalBarcodes};
        // The serial barcode reader's codes take the same way as the
        // keyboard's; taken back before the input goes.
        services.SetBarcodeInput(&barcodes);
        struct TSerialReaderTakenBack {
            station::TStationServices& services;
            ~TSerialReaderTakenBack() { services.SetBarcodeInput(nullptr); }
        } serialReaderTakenBack{services};
        // The shortcut-only items over the windows and services made here.
        // The station network window exists hidden from the start, as the
        // link's own window, and the item shows or hides it.
        std::unique_ptr<station::ui::TNetworkHandler> networkForm;
        if (st.link || st.client) {
            networkForm = std::make_unique<station::ui::TNetworkHandler>(st.link ? st.link->Window()
                                                                               : st.client->Window());
            networkForm->show();
        }
        station::THiddenCommandParts hidden;
        hidden.printActiveGrids = [&st] {
            if (QWidget* active = QApplication::activeWindow())
                station::ui::PrintFormGrids(active, st.data->Connection(), st.data->Wsid());
        };
        hidden.saveStdReportTemplates = [] {
            for (const std::string& file : station::reports::GetRudReports().SaveStdReportTemplates())
                core::Log("APP", "Сохранен шаблон отчета " + file);
        };
        if (networkForm)
            hidden.toggleNetworkForm = [&networkForm] {
                networkForm->setVisible(!networkForm->isVisible());
                if (networkForm->isVisible())
                    networkForm->raise();
            };
        hidden.queueBarcode = [&barcodes](const std::string& code) { barcodes.QueueBarcode(code); };
        struct THiddenCommandsTakenBack {
            std::vector<std::string> ids;
            ~THiddenCommandsTakenBack()
            {
                for (const std::string& id : ids)
                    station::MenuRegistry().Unregister(id);
            }
        } hiddenCommands{station::RegisterHiddenCommands(station::MenuRegistry(), hidden)};
        station::ui::TReaderKeyFilter keys;
        keys.options = [] {
            station::TKeyOptions o;
            o.useF11ToSelect = core::UseF11ToSelect();
            o.useF12ToSelect = core::UseF12ToSelect();
            return o;
        };
        keys.barcode = [&barcodes](const std::string& text) { barcodes.QueueBarcode(text); };
        keys.strip = [&barcodes](const std::string& text) { barcodes.QueueMagneticStrip(false, text); };
        keys.selectPump = [&form](std::int32_t n) { form.Logic().SelectPumpByNumber(n); };

        // A second copy of the program on this computer.
        station::TPeerLink peer(core::MuxName());
        std::unique_ptr<QSocketNotifier> peerNotifier;
        if (peer.Listen()) {
            peerNotifier = std::make_unique<QSocketNotifier>(peer.ListenFd(), QSocketNotifier::Read);
            QObject::connect(peerNotifier.get(), &QSocketNotifier::activated, [&peer] { peer.Poll(); });
        }
        auto toFront = [&form](const std::string&) {
            form.raise();
            form.activateWindow();
        };
        peer.onComeToFront = toFront;
        peer.onTakeForeground = toFront;
        peer.onSelectPump = [&form, &peer, toFront](std::int32_t n) {
            const auto views = form.PumpViews();
            if (std::find(views.begin(), views.end(), n) == views.end())
                return;
            const std::string other = peer.FindPeer();
            if (!other.empty())
                peer.Post(other, station::kMsgTakeForeground, 0);
            toFront({});
            form.Logic().ShowPumpViewOf(n);
        };
        form.postToPeer = [&peer](std::int32_t n) { return peer.SelectPumpInPeer(n); };
        // "Switch to other RUD": the second copy comes to the front.
        form.switchToPeer = [&peer] {
            const std::string other = peer.FindPeer();
            return !other.empty() && peer.Post(other, station::kMsgComeToFront, 0);
        };
        QTimer::singleShot(0, &form, [&] {
            station::ShowActivityInfo("Открытие окна программы...");
            app.AfterStart();
            // Employee keys as access control: the workstation stays locked
            // until the operator presents his key, queued after the start.
            if (core::IButtonAccessControl())
                QTimer::singleShot(0, &form, [&shell] { shell.RecordCurrentEmployeeKey(); });
            station::ui::HideSplash();
            timerHost.StartDataTimers(timers);
            core::Log("APP", "Главное окно открыто");
        });
        QTimer signalPoll;
        PollStopSignals(signalPoll, stop, [&shell] { shell.EndBySignal(); });
        // The pump states that changed go to the other workstations.
        QTimer linkTick;
        if (st.link || st.client || st.infoFeed) {
            QObject::connect(&linkTick, &QTimer::timeout, [&st, &linkTick, &application, &shell] {
                st.PollInfoBroadcast();
                if (st.link)
                    st.link->Tick();
                if (st.client)
                    st.client->Tick(core::monotime::Millis());
                // The lost link to the main workstation ends the program
                // once the user has read why.
                // The main workstation's order to shut down goes through
                // the program's exit without questions.
                if (st.LinkLost() && st.client->Window().ShutdownOrdered()) {
                    linkTick.stop();
                    core::Log("APP", "Работа завершается по команде главного компьютера");
                    if (st.client->Window().Ending() == station::TNetworkHandlerLogic::TEnding::PowerOff)
                        shell.Exit().ShutdownMainComputer(2);
                    else
                        shell.Exit().TerminateOrRestart();
                    return;
                }
                if (st.LinkLost()) {
                    linkTick.stop();
                    core::Log("APP", st.client->Window().ErrorText());
                    core::ShowError(st.client->Window().ErrorText(), "Ошибка");
                    application.exit(1);
                }
            });
            linkTick.start(100);
        }
        QObject::connect(&application, &QApplication::lastWindowClosed, &application, &QApplication::quit);
        // The window opens where it was left, unless it fills the screen or
        // belongs on the second monitor.
        const bool keepsPlacement = !app.Geometry().fullScreen && !geometry.secondMonitor;
        if (keepsPlacement)
            ::ui::RestoreFormPlacement(form, "MainForm");
        if (app.Geometry().fullScreen)
            form.showFullScreen();
        else
            form.show();
        code = application.exec();
        // A stop signal that came while a box was open ends the program here.
        shell.EndAfterSignal();
        if (keepsPlacement && !geometry.stdres)
            ::ui::SaveFormPlacement(form, "MainForm");
        core::Log("APP", "Завершение работы");
    } catch (const station::ELinkPortTaken& e) {
        code = EndOnTakenLinkPort(e);
    } catch (...) {
        EndStart(handler);
    }
    return code;
}

}  // namespace forecourt
