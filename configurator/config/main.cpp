// config: the station configurator. It opens the station database of the
// installation (or of -DbDir), sets it up for editing (or only viewing
// while a station program runs), and shows the main window until it is
// closed. SIGTERM and SIGINT close the window as its quit button does.
//
// With QT_QPA_PLATFORM=offscreen nobody can answer a box: boxes then take
// their default button and prompts are cancelled (each is echoed to
// stderr).
#include <QApplication>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <optional>

#include "configurator/app/admin_password.h"
#include "configurator/app/app_except.h"
#include "configurator/app/config_dm.h"
#include "configurator/app/config_host_table.h"
#include "configurator/app/config_shop.h"
#include "configurator/app/config_startup.h"
#include "configurator/app/device_setup.h"
#include "configurator/app/station_event_note.h"
#include "configurator/app/station_params_logic.h"
#include "configurator/app/ui/add_params_dialog.h"
#include "configurator/app/ui/card_reader_test_dialog.h"
#include "configurator/app/ui/config_application.h"
#include "configurator/app/ui/config_import.h"
#include "configurator/app/ui/main_form.h"
#include "configurator/app/ui/mifare_reader_config_form.h"
#include "configurator/app/ui/pa_config_form.h"
#include "configurator/app/ui/pilot_config_form.h"
#include "configurator/app/ui/restore_from_backup_form.h"
#include "configurator/app/ui/stella_frame.h"
#include "configurator/app/ui/vimo_vid_config_form.h"
#include "devices/station/vehicles/ui/vehicle_forms.h"
#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/log_file.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/base/runtime/touch_dialogs.h"
#include "core/base/system/base_paths.h"
#include "core/base/system/cmdline.h"
#include "core/base/system/crash_trace.h"
#include "core/base/system/install_folders.h"
#include "core/office/key_settings.h"
#include "core/base/system/program_instance.h"
#include "core/base/system/reg_vars.h"
#include "core/ui/qt_dialog_service.h"
#include "core/ui/stop_signal_exit.h"
#include "data/db/station_db.h"
#include "data/db/station_schema.h"
#include "data/db/station_upgrade.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/station_trade_upgrade.h"
#include "data/firebird/fb_archive.h"
#include "data/firebird/installation_firebird.h"
#include "data/modules/pt_store.h"
#include "data/modules/sql_console_logic.h"
#include "data/modules/workstation_dbm.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/serial/app_utils.h"
#include "devices/terminals/card_driver_manager.h"
#include "devices/terminals/maker/nr_term_library.h"
#include "nr_build_version.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/command_line.h"
#include "platform/os/paths.h"
#include "platform/os/stop_signals.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/ui/qt_dispatcher.h"
#include "platform/ui/qt_translations.h"

NR_BUILD_VERSION_INFO(::core::kFileTypeApplication, "Нирт АЗС: конфигуратор станции");

namespace {

constexpr const char* kTag = "CONFIG";


// The station database upgrade: the upgrade steps from the stored version
// (or the udbv and dbgupg switches), then what the schema source gained
// since a database of this version was made, then the trade database. A
// failure stops the configurator with its reason.
void UpgradeStationDb(db::IDeskConnection& station)
{
    data::stationdb::TUpgradeSettings settings;
    settings.DbFolder = core::RudDbDir();
    settings.DataDir = core::RudDataDir();
    data::stationdb::CheckUpgradePxDB(station, settings);
    for (const std::string& added : data::stationdb::CompleteStationSchema(station))
        core::Log(kTag, "В базу данных станции добавлено: " + added);
    data::tradedb::RegisterInstallationTradeDbUpgrade();
    data::stationdb::RunTradeDbUpgrade();
}

int Run(configurator::TConfigApplication& application, sigset_t& stop, core::IDialogService& unattended)
{
    using namespace configurator;
    // Amounts in whole currency units with "-cd0".
    core::ucy::ApplyCurrencyDecimalsSwitch();
    // A scratch folder apart from forecourt's ("ATmp"): the database module
    // empties its own at start, which must never be the running program's.
    core::SetTempDirBaseName("CTmp");
    core::InitRudPath(false, false);
    core::ApplyTopUpKeySetting();
    core::TInstanceMutex mutex([] { return core::MuxName(); });
    TConfigInstance instance(mutex);
    const bool otherRuns = instance.Acquire();
    const int logSize = ConfigLogSizeMb(core::GetParamStrValue("LogSize", ""));
    if (!otherRuns)
        core::OpenCommonLog(os::JoinPath(core::GetLogDirectory(), kConfigLogFileName), logSize * 1048576, true, true,
                            true);
    // Before the main window only a start-up box (a warning, a question,
    // the restore window) runs an event loop, and nothing is being edited:
    // a stop signal then ends the program at once, as it would a program
    // that does not wait for it. The main window's own poll replaces this.
    core::ui::TStopSignalExit startStop(stop, kTag, core::ui::kStopSignalBeforeMainWindowText);
    // The installation's Firebird settings share its trade database through
    // the station's local server with forecourt and the warehouse program,
    // before the restore window or the data module opens it; a settings
    // file that cannot be used stops the start with its reason.
    try {
        data::ShareInstallationFirebird();
    } catch (const std::exception& e) {
        serial::FatalHalt(e.what(), false);
    }
    // What config keeps beside itself goes to the installation it was
    // started on.
    const std::string programFolder =
        ConfigProgramFolder(core::GetParamStrValue("AppDir", ""), core::GetApplicationDirectory());
    TStartDbServices start;
    start.Confirm = [](const std::string& question) { return core::WConfirm(question, "ПОДТВЕРДИТЕ", true); };
    // The restore-from-archive window, before any data module: the archive
    // parameters of backup.cfg (else the registry), the station's folders,
    // and the shop database when the installation keeps it on Firebird.
    start.RestoreFromBackup = [programFolder] {
        // Offscreen nobody could answer the window: the start goes on.
        if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
            core::Log(kTag, "Окно восстановления из архива не показано: нет экрана");
            return;
        }
        data::TArchivingParams params;
        params.dataFolder = core::RudDataDir();
        params.programFolder = programFolder;
        params.stationFolder = core::RudPath();
        params.Load();
        data::TRestoreHooks hooks;
        hooks.firebirdRestore = data::InstallationFirebirdRestore();
        RestoreFromBackup(params, {core::RudPath(), core::RudDbDir(), core::RudTempDir(), {}}, hooks);
    };
    start.ShowBigError = [](const std::string& text) { core::ShowBigError(text, "Ошибка"); };
    const std::string dbDir = core::RudDbDir();
    try {
        if (data::stationdb::RemoveRestoreLeftovers(dbDir))
            core::Log(kTag, "Удалена копия базы данных, оставшаяся от прерванного восстановления");
    } catch (const std::exception& e) {
        core::Log(kTag, std::string("Копия прерванного восстановления не удалена: ") + e.what());
    }
    if (!PrepareDbDir(dbDir, core::HasParamStr("restore"), start))
        return 0;
    // From here on an exception that reaches the message loop is shown and
    // the program goes on.
    TAppExcept appExcept;
    application.SetExceptionHandler(&appExcept);
    struct ClearHandler {
        TConfigApplication& app;
        ~ClearHandler() { app.SetExceptionHandler(nullptr); }
    } clearHandler{application};
    application.setApplicationName(QString::fromUtf8(kApplicationTitle));

    data::TDbmEnvironment env = data::DefaultDbmEnvironment();
    env.FatalHalt = [](const std::string& text) { serial::FatalHalt(text, false); };
    data::TDBM dbm(env);

    // The administrator's card is read through the maker's reader of the
    // main computer, once the driver manager below has its terminals.
    terminals::TCardReaderDriverManager* cardReaders = nullptr;
    TAdminPasswordServices passwordServices;
    passwordServices.ReadCardUID = [&cardReaders]() -> std::string {
        if (!cardReaders)
            throw rtl::Exception("Считыватель карт не подключен");
        return ReadMakerReaderCardUid(*cardReaders, core::RudDataDir());
    };
    passwordServices.ResetSecret = [] { return core::ReadGlobalNrRegVar(kResetSecretSetting); };
    passwordServices.Wait = [](int seconds) {
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
    };
    TAdminPassword password(passwordServices);

    TDMSettings settings;
    settings.otherProgramRuns = otherRuns;
    settings.stationFolder = core::RudPath();
    settings.thisComputer = env.ThisComputerName();
    settings.force = core::HasParamStr("-force") || core::HasParamStr("force");
    settings.dataDir = core::RudDataDir();
    settings.dbDir = dbDir;
    TDMHooks hooks;
    hooks.RemoveLockFiles = [&dbm] { dbm.DeleteLockFiles(); };
    hooks.UpgradeStationDb = UpgradeStationDb;
    hooks.InitLocalStoreDb = [&dbm] {
        if (data::TSqConnection* front = dbm.FrontDbConnection())
            data::InitLocalStoreDb(*front);
    };
    const bool resetPass = core::HasParamStr("ResetPass");
    hooks.CheckAdminPassword = [&password, resetPass] { return password.CheckAdminPassword(resetPass); };
    // The shop storage the data module opens: on the trade database when the
    // installation has its Firebird settings, else on the station's tables.
    std::shared_ptr<data::TibcDatabase> tradeDb;
    data::TShopServices shopServices;
    shopServices.showError = [](const std::string& text, const std::string& caption) {
        core::ShowError(text, caption);
    };
    data::TShopStorage shop([&dbm] { return std::make_unique<data::TDeskShopStorageAdapter>(*dbm.AFSDB()); },
                            [&tradeDb]() -> std::unique_ptr<data::TShopStorageAdapter> {
                                if (!tradeDb)
                                    tradeDb = data::tradedb::OpenInstallationTradeDatabase();
                                return std::make_unique<data::TFbShopStorageAdapter>(*tradeDb);
                            },
                            shopServices);
    hooks.InitShopStorage = [&shop]() -> data::TShopStorage* {
        bool firebird = false;
        try {
            firebird = core::FirebirdParamsIniExists();
        } catch (const std::exception&) {
            // Without an installation folder there are no Firebird settings.
        }
        OpenConfigShopStorage(shop, firebird);
        return &shop;
    };
    TDM dm(*dbm.AFSDB(), settings, hooks);
    dm.DMCreate();
    if (!dm.ViewOnly())
        core::Log(kTag, "Конфигуратор работает в режиме редактирования; станция занята до его закрытия");

    // The host table of the libraries config loads: the station database
    // of the window, a connection of its own for the selects of driver
    // threads, and the shop storage over the station's tables (a Firebird
    // shop storage is not part of this build).
    TDeskHostDb stationHost(*dbm.AFSDB());
    const std::string stationPath = dbm.AFSDB()->Path();
    const TConfigShopStorage deskShop{false, &stationHost, nullptr};
    TConfigHostServices hostServices;
    hostServices.station = &stationHost;
    hostServices.shop = &deskShop;
    hostServices.openQueryConnection = [stationPath] { return OpenOwnDeskHostDb(stationPath); };
    SetConfigHostServices(&hostServices);
    struct TClearHost {
        ~TClearHost() { SetConfigHostServices(nullptr); }
    } clearHost;

    // The bank terminal's settings window for the built-in driver's set-up.
    TPilotFormHooks pilotHooks;
    pilotHooks.checkAdminPassword = [&password] { return password.CheckAdminPassword(false); };
    // The configurator edits on the main computer only, whose event files
    // are its own.
    pilotHooks.logEvent = [dbDir](const std::string& text) {
        core::Log(core::kLogLevelDefault, "SBP", text);
        TStationEventPlace place;
        place.dataDir = core::RudDataDir();
        place.dbDir = dbDir;
        NoteStationEvent(place, text);
    };
    RegisterCardTerminalWindows(std::move(pilotHooks));
    // The device parameter editors the pages open, and the pump drivers the
    // pump link test runs.
    pumps::RegisterPumpDrivers(pumps::kDriverInConfigurator);
    RegisterDeviceParamEditors();
    devices::InstallVehicleWindows();
    // The Vimo terminals' set-up lists the station's network channels.
    RegisterVimoVidConfigForm(dm);
    struct TClearVimoSetup {
        ~TClearVimoSetup() { UnregisterVimoVidConfigForm(); }
    } clearVimoSetup;
    // The maker's built-in reader driver sets a terminal up in the reader
    // configuration window.
    RegisterNrTermSetupDialog();
    struct TClearNrTermSetup {
        ~TClearNrTermSetup() { terminals::SetNrTermSetupDialog({}); }
    } clearNrTermSetup;

    // The card-reader drivers of the station's drivers folder and the
    // terminals of CardTerms, for the card readers sheet and the payment
    // type order.
    // Until the main window has its lists the user sees why nothing shows.
    std::optional<TDriverLoadingWait> loadingWait(std::in_place);
    terminals::TCardReaderDriverManager drivers;
    drivers.SetConnection(dbm.AFSDB());
    // Whoever puts a driver library into the folder learns at once why it
    // serves nobody.
    drivers.SetProblemNotice([](const std::string& text, bool warning) {
        if (warning)
            core::ShowWarning(text, "Предупреждение");
        else
            core::ShowError(text, "Ошибка");
    });
    const std::string driversFolder = terminals::CardDriversFolder(core::RudPath());
    if (const std::string problems = drivers.LoadDrivers(driversFolder); !problems.empty())
        core::Log(kTag, problems);
    cardReaders = &drivers;
    struct TForgetReaders {
        terminals::TCardReaderDriverManager*& readers;
        ~TForgetReaders() { readers = nullptr; }
    } forgetReaders{cardReaders};
    DeviceSetup().ShowTankAutomationConfig = [] { configurator::ShowPAConfigForm(); };
    // The switching units' page reads and writes a unit's address in its
    // programming mode.
    RegisterSwitchAddressProgramming();
    // The devices page's "Тест..." of the magnetic card and barcode readers.
    RegisterCardReaderTests();
    DeviceSetup().MakePylonFrame = [](QWidget* parent) { return configurator::MakeStellaFrame(parent); };
    TMainFormServices services;
    services.devices.drivers = &drivers;
    services.devices.hostDir = core::RudDataDir();
    services.devices.driversFolder = driversFolder;
    services.devices.networkOfficeLink = [] { return core::NetworkOfficeLink(); };
    services.lists.drivers = &drivers;
    services.lists.programFolder = core::GetApplicationDirectory();
    services.lists.stationFolder = core::RudPath();
    services.lists.dataFolder = core::RudDataDir();
    services.lists.paymentOptions = {.terminalsFirst = [] { return core::TerminalsFirstInPaymentList(); },
                                     .couponsEnabled = [] { return core::EnableCouponOutput(); }};
    // "Параметры..." of the client report: the library's own settings,
    // with the configurator's host table.
    services.lists.configureClientReport = [] { ConfigureClientReport(core::GetApplicationDirectory()); };
    // The tool bar's import installs packages into the station database
    // the configurator has open, the shop's lists into its shop storage and
    // the terminal's refunds into its store in the front database.
    TConfigImportInstaller importInstaller(*dbm.AFSDB(), &shop, [&dbm] { return dbm.FrontDbConnection(); });
    core::SetConfigPackageInstaller(&importInstaller);
    struct TClearInstaller {
        ~TClearInstaller() { core::SetConfigPackageInstaller(nullptr); }
    } clearInstaller;
    // The SQL page's "Firebird" runs on a connection of the console's own
    // to the installation's shop database, opened at its first statement.
    const std::unique_ptr<TFirebirdSqlConnection> sqlFirebird = InstallationFirebirdSqlConnection();
    if (sqlFirebird)
        services.sqlFirebird = sqlFirebird->Target();
    TMainForm form(dm, password, os::JoinPath(programFolder, kPortsFileName), nullptr,
                   std::move(services));
    loadingWait.reset();
    // The whole screen also where no window manager maximises it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        form.resize(screen->availableGeometry().size());
    form.showMaximized();
    core::Log(kTag, "Главное окно открыто");
    startStop.Stop();
    QTimer stopPoll;
    QObject::connect(&stopPoll, &QTimer::timeout, [&] {
        if (os::StopSignalPending(stop)) {
            core::Log(kTag, "Получен сигнал завершения");
            // Nobody need be at the screen: the close takes each box's
            // default answer, and a close the checks refuse still ends the
            // program, without what they refused.
            core::IDialogService* shown = core::SetDialogService(&unattended);
            const bool closed = form.close();
            core::SetDialogService(shown);
            if (!closed)
                core::Log(kTag, "Закрытие по сигналу: несохраненные изменения отвергнуты проверками и не записаны");
            // Also out of a box still open on the screen.
            application.exit(closed ? 0 : 1);
        }
    });
    stopPoll.start(200);
    const int code = application.exec();
    core::Log(kTag, "Завершение работы");
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    os::SetCommandLine(argc, argv);
    sigset_t stop = os::BlockStopSignals();
    core::InstallCrashTraces();
    configurator::TConfigApplication application(argc, argv);
    if (std::string folder; !ui::LoadQtTranslations(application, &folder))
        core::Logf("APP", "Нет переводов Qt в %s: окна Qt останутся на английском", {folder});
    ui::QtDispatcher dispatcher;
    rtl::SetUiDispatcher(&dispatcher);
    core::ui::TProgramDialogService dialogs(true);
    int code = 0;
    try {
        code = Run(application, stop, dialogs.Unattended());
    } catch (const configurator::EConfigExit& e) {
        code = e.Code();
    } catch (const rtl::EAbort&) {
        code = 1;
    } catch (const std::exception& e) {
        // Anything before the window: the reason is logged and shown.
        core::TraceCurrentException();
        serial::FatalHalt(configurator::ApplicationErrorText(e), false);
    }
    core::SetDialogService(nullptr);
    rtl::SetUiDispatcher(nullptr);
    core::FinalizeLogFiles();
    return code;
}
