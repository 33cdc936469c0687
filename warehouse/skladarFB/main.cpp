// skladarFB: the warehouse program. It takes its instance lock, opens its
// log, shows its splash, creates the database module and the data module
// (whose start decides the store mode, checks and upgrades the databases,
// logs the user in and loads the options), rebuilds the trade copies of the
// providers and operators, and shows the main window until it is closed.
// SIGTERM and SIGINT close the main window as its close does.
//
// With QT_QPA_PLATFORM=offscreen nobody can answer a box: boxes take their
// default button and prompts are cancelled (each is echoed to stderr).
#include <unistd.h>
#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/log_file.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/touch_dialogs.h"
#include "core/base/system/base_paths.h"
#include "core/base/system/cmdline.h"
#include "core/base/system/crash_trace.h"
#include "core/base/system/file_version.h"
#include "core/base/system/install_folders.h"
#include "core/base/system/port_numbers.h"
#include "core/base/system/program_instance.h"
#include "core/base/system/station_key.h"
#include "core/drivers/observable_model.h"
#include "core/link/discovery.h"
#include "core/office/key_settings.h"
#include "core/office/exchange_files.h"
#include "core/ui/barcode_input_window.h"
#include "core/ui/connection_status_form.h"
#include "core/ui/guarded_application.h"
#include "core/ui/message_dialogs.h"
#include "core/ui/qt_dialog_service.h"
#include "core/ui/touch_dialogs.h"
#include "data/archive/ui/backup_db_form.h"
#include "data/events/external_event_log.h"
#include "data/firebird/fb_archive.h"
#include "data/firebird/installation_firebird.h"
#include "data/modules/warehouse_dbm.h"
#include "data/office/office_link_settings.h"
#include "data/office/ui/msg_inbox_form.h"
#include "data/report/common_functions.h"
#include "data/report/qt/qt_text_metrics.h"
#include "data/report/qt/report_output.h"
#include "data/shop/ui/ware_pick_form.h"
#include "data/shop/warehouse_shop_storage.h"
#include "devices/serial/app_utils.h"
#include "devices/serial/station_switches.h"
#include "nr_build_version.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/command_line.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/os/stop_signals.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/ui/qt_dispatcher.h"
#include "platform/ui/qt_translations.h"
#include "warehouse/catalog/ui/catalog_menu_entries.h"
#include "warehouse/catalog/ui/dictionaries_menu_entries.h"
#include "warehouse/catalog/ui/settings_menu_entries.h"
#include "warehouse/documents/journal_objects.h"
#include "warehouse/documents/para_docs_setup.h"
#include "warehouse/documents/pending_postings_check.h"
#include "warehouse/documents/search_paths.h"
#include "warehouse/documents/ui/journal_entries.h"
#include "warehouse/editors/exchange_files.h"
#include "warehouse/editors/inter_object.h"
#include "warehouse/editors/ui/editors_entries.h"
#include "warehouse/exchange/main_computer_route.h"
#include "warehouse/exchange/network_handler.h"
#include "warehouse/exchange/skladar_link.h"
#include "warehouse/shell/document_viewers.h"
#include "warehouse/shell/plugin_manager.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/stock/scales/scales_entries.h"
#include "warehouse/stock/ui/stock_menu_entries.h"
#include "warehouse/stock/ui/stock_windows.h"
#include "data/tradedocs/storage/pending_postings.h"
#include "warehouse/documents/templates_loader.h"
#include "warehouse/exchange/ui/login_form.h"
#include "warehouse/shell/barcode_routing.h"
#include "warehouse/shell/base_forms.h"
#include "warehouse/shell/config_package.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/main_window_data.h"
#include "warehouse/shell/menu_entries.h"
#include "warehouse/shell/office_link_port.h"
#include "warehouse/shell/serial_barcode_reader.h"
#include "warehouse/shell/startup_logic.h"
#include "warehouse/shell/trade_db_events.h"
#include "warehouse/shell/ui/cursor_screen.h"
#include "warehouse/shell/ui/hint_form.h"
#include "warehouse/shell/ui/main_form.h"
#include "warehouse/shell/ui/period_prompter_form.h"
#include "warehouse/shell/ui/program_menu_entries.h"
#include "warehouse/shell/ui/sk_splash_form.h"
#include "warehouse/shell/ui/transient_msg_form.h"
#include "warehouse/stock/replay_para_docs.h"
#include "warehouse/stock/stock_slice_service.h"
#include "warehouse/stock/ui/relay_frm.h"
#include "warehouse/exchange/skladar_options.h"
#include "platform/rtl/variant_convert.h"

NR_BUILD_VERSION_INFO(::core::kFileTypeApplication, "Нирт-Склад: склад магазина станции");

namespace {

constexpr const char* kTag = "APP";

// A refused start: the lock goes, the log is written out, the process ends.
[[noreturn]] void EndProcess(int code)
{
    core::Logf(kTag, "Завершение работы с кодом %d", {code});
    core::CloseMux();
    core::FinalizeLogFiles();
    std::_Exit(code);
}

// InitApp: the lock, the folders, the log, the port numbers, the shared
// Firebird server. Returns false when the program must end (code set).
bool InitApp(int& code)
{
    static const std::vector<std::uint64_t> untraced = warehouse::UntraceQuietExceptions();
    (void)untraced;
    // Amounts in whole currency units with "-cd0".
    core::ucy::ApplyCurrencyDecimalsSwitch();
    core::SetMuxFileName(core::kSkladarMuxFile);
    // A scratch folder of its own: the database module empties its private
    // folder at start, which must never be a running workstation's.
    core::SetTempDirBaseName("STmp");
    if (core::OpenMux()) {
        core::CloseMux();
        core::ShowError("Склад запущен повторно", "Ошибка");
        code = 1;
        return false;
    }
    core::InitRudPath(true, false);
    core::ApplyTopUpKeySetting();
    if (::chdir(os::NativePath(core::RudPath()).c_str()) != 0)
        throw rtl::Exception("Не удалось перейти в каталог Нирт Склад");
    core::CheckDebugAppVersion();
    const core::TLogSizeSwitch logSize = core::LogSizeSwitch(warehouse::kDefaultSkladarLogSizeMb);
    if (logSize.malformed) core::ShowError("Неправильный параметр LogSize", "Ошибка");
    // Each copy holds a log of its own: a second copy started with
    // -wsname beside the first would find the first one's log held.
    const std::string logPath =
        os::JoinPath(core::GetLogDirectory(), warehouse::SkladarLogFileName(core::GetParamStrValue("wsname", "")));
    try {
        core::OpenCommonLog(logPath, logSize.megabytes * 1048576, true, true, true);
    } catch (const std::exception& e) {
        // The file layer's own text stays in the error stream; the box is
        // the user's, in Russian.
        std::fprintf(stderr, "%s\n", e.what());
        core::CloseMux();
        core::ShowError(warehouse::SkladarLogOpenFailure(logPath), "Ошибка");
        code = 1;
        return false;
    }
    core::InitPortNums(core::RudPath() + "RudPorts.ini",
                       warehouse::SkladarServerType(core::HasParamStr("ForShop"), core::HasParamStr("forRud"),
                                                    core::IniLinesValue(core::MainRudPathIniContent(), "SrvType")),
                       core::HasParamStr("2"));
    data::ShareInstallationFirebird();
    return true;
}

}  // namespace

namespace {

// What the program keeps for its whole run.
struct TProgram {
    explicit TProgram(rtl::UiDispatcher& d) : dispatcher(d) {}
    rtl::UiDispatcher& dispatcher;
    warehouse::TNetworkHandler network;
    warehouse::IComputerClock clock;
    std::unique_ptr<core::TDiscoveryServer> broadcast;
    std::unique_ptr<warehouse::TDataServices> services;
};

// A stage of the start on the splash, and in the log, which keeps the
// order the stages came in.
void SplashText(const std::string& text)
{
    core::Log(kTag, "Запуск: " + text);
    warehouse::PrintOnSplash(text);
}

// The main workstation's shift in progress, from the station's Relay table.
std::optional<warehouse::stock::TOpenShift> OpenStationShift(data::TWarehouseDbm& dbm)
{
    rtl::Variant row;
    dbm.LookupPx("Relay", "RelayID;StartTime;InProgress", "WSID = 0", row);
    if (!rtl::VarIsArray(row))
        return std::nullopt;
    const int low = rtl::VarArrayLowBound(row);
    const rtl::Variant id = rtl::VarArrayGet(row, low);
    const rtl::Variant start = rtl::VarArrayGet(row, low + 1);
    const rtl::Variant inProgress = rtl::VarArrayGet(row, low + 2);
    const auto missing = [](const rtl::Variant& v) { return v.IsNull() || v.IsEmpty(); };
    if (missing(inProgress) || !rtl::VarToBool(inProgress) || missing(start))
        return std::nullopt;
    return warehouse::stock::TOpenShift{missing(id) ? 0 : rtl::VarToInt(id), rtl::VarToDateTime(start)};
}

std::unique_ptr<warehouse::TDataServices> MakeServices(warehouse::TData& data)
{
    warehouse::TDataServicesContext context;
    context.Dbm = &data.Dbm();
    context.ShopStorage = data.ShopStorage();
    context.IsMainStore = [&data] { return data.IsMainStore(); };
    context.TradeObjectCode = [&data] { return data.TradeObjectId(); };
    // The locked flag is the data module's own, kept by its alerters.
    context.IsFDBLocked = [&data] { return data.IsDBLocked(); };
    return std::make_unique<warehouse::TDataServices>(std::move(context));
}

int Run(QApplication& application, sigset_t& stop, rtl::UiDispatcher& dispatcher, core::IDialogService& unattended)
{
    int code = 0;
    if (!InitApp(code)) return code;
    application.setApplicationName(QString::fromUtf8(warehouse::kSkladarTitle));
    warehouse::ShowStartupSplash();

    data::TDbmEnvironment env = data::DefaultDbmEnvironment();
    env.FatalHalt = [](const std::string& text) { serial::FatalHalt(text, false); };
    data::TWarehouseDbm dbm(env);
    // The main window starts this loader when it first shows.
    warehouse::RegisterTemplatesLoader(dbm);

    TProgram program(dispatcher);
    warehouse::TDataStartHooks hooks;
    hooks.PrintOnSplash = SplashText;
    hooks.ErrorBox = [](const std::string& text) { core::ShowError(text, "Ошибка"); };
    hooks.FatalHalt = [](const std::string& text) { serial::FatalHalt(text, false); };
    hooks.Exit = [](int exitCode) { EndProcess(exitCode); };
    hooks.LoginViaForm = [](const std::string& title) {
        warehouse::TData* data = warehouse::TData::Instance();
        return data && data->AccessManager() &&
               warehouse::LoginViaForm(*data->AccessManager(), title, "\\Software\\Nirtek Systems\\Skladar",
                                       core::sysutil::FileVersionText(os::ExecutablePath()));
    };
    hooks.ConnectToMainComputer = [&program, &dbm](const std::string& mainComputer) {
        warehouse::TSkladarLinkSettings s;
        s.MainComputer = mainComputer;
        s.ComputerName = core::ThisComputerName();
        s.BasePort = static_cast<std::uint16_t>(core::WplBasePort);
        // The answer port is a listener of the station link: it binds where
        // the ports file says, as the main computer's server does.
        s.AnswerBindAddress = core::LinkBindAddress(core::PortsFileLines(core::RudPath() + "RudPorts.ini"));
        s.Key = core::LinkStationKey(core::RudPath());
        s.Wsid = dbm.WSID();
        // A main computer not up yet keeps the start waiting in the status
        // window, attempt after attempt, until it answers or the user gives
        // up ("Отмена") or a stop signal comes (left for the program's poll).
        core::TConnectionStatus status;
        core::ui::TNetworkConnectionStatusForm statusForm(status);
        s.Status = &status;
        s.Cancelled = [] { return os::StopSignalWaiting(); };
        // Reached where the workstations reach it: the address the path
        // settings give, else its name.
        warehouse::SetMainComputerName(core::MainComputerConnectHost(mainComputer));
        warehouse::ConnectToMainComputer(s, program.network, program.clock, program.dispatcher);
        // A local store: its documents' ware operations are the main
        // computer's from now on.
        warehouse::RegisterMainComputerWareRoute();
    };
    hooks.StartBroadcastServer = [&program] {
        core::TDiscoverySettings d;
        d.ServerPort = core::ServerBroadcastPort;
        d.ClientPort = core::ClientBroadcastPort;
        d.Wsid = warehouse::kWarehouseWsid;
        if (warehouse::TData* data = warehouse::TData::Instance())
            d.Station = static_cast<std::uint16_t>(data->TradeObjectId());
        d.ComputerName = rtl::codec::FromUtf8(core::ThisComputerName());
        program.broadcast =
            std::make_unique<core::TDiscoveryServer>(d, [](const std::string& line) { core::Log("NWS", line); });
        program.broadcast->Start();
    };
    // The main window's close: the station's discovery gets no answer from
    // a program that is going.
    hooks.StopBroadcastServer = [&program] {
        if (!program.broadcast)
            return;
        program.broadcast->Stop();
        program.broadcast.reset();
        core::Log("NWS", "Сервер широковещательных запросов остановлен");
    };
    // The document storage learns the store and its number form from the
    // data module's start, before any window opens.
    warehouse::RegisterParaDocsSetup(hooks);
    hooks.CheckIsOneTradeObject = [&program] {
        if (!program.services) program.services = MakeServices(*warehouse::TData::Instance());
        program.services->CheckIsOneTradeObject();
    };
    // The label scales' drivers, before the data module loads its list.
    warehouse::RegisterScalesDrivers();
    warehouse::TData data(dbm, hooks);
    data.DataCreate();
    if (!program.services) program.services = MakeServices(data);
    // A local store follows the station's shift through its link: a link
    // lost when the main computer's program ends or restarts is made anew
    // in the background, and once it is back the shift is read again (its
    // records of the meantime never came).
    std::optional<warehouse::TMainComputerLinkKeeper> linkKeeper;
    struct TRestoredHandler {
        ~TRestoredHandler() { warehouse::SetLinkRestoredHandler({}); }
    } restoredHandler;
    if (warehouse::ConnectedToMainComputer()) {
        warehouse::SetLinkRestoredHandler([&program] { program.services->RelayChangeEvent.Notify(); });
        linkKeeper.emplace();
    }
    // The ware card's plug-ins report into this program's event log and
    // boxes; the log is asked at each record, so its end leaves none behind.
    warehouse::SkPluginManager().SetSinks(warehouse::ProgramPluginSinks([] {
        warehouse::TData* module = warehouse::TData::Instance();
        return module ? static_cast<data::TEventLog*>(module->EventLog()) : nullptr;
    }));
    // This copy's notes of documents stored and not yet posted: set before
    // any editor opens, looked at once the main window is up.
    data::TPendingPostingsFolder pendingPostings(
        warehouse::SkladarPendingPostingsFolder(core::RudDataDir(), core::GetParamStrValue("wsname", "")));
    data::SetPendingPostings(&pendingPostings);
    struct TPendingPostingsSet {
        ~TPendingPostingsSet() { data::SetPendingPostings(nullptr); }
    } pendingPostingsSet;
    // The trade database's copies of the station's providers and operators.
    data.ReloadProviders();
    data.ReloadOperators();

    // The stock slices: the main window's banners and automatic slices, the
    // journal's and the editors' calls, and the shift window.
    warehouse::stock::TStockSliceServiceOptions sliceOptions;
    sliceOptions.OpenShift = [&dbm] { return OpenStationShift(dbm); };
    sliceOptions.AllowIncorrectWaresDuringInitDocs = [] { return warehouse::AllowIncorrectWaresDuringInitDocs(); };
    warehouse::stock::TStockSliceService slices(*data.ShopStorage(), warehouse::stock::SliceHostOf(*program.services),
                                                sliceOptions);
    warehouse::SetSliceService(&slices);
    // A re-posting build loads and corrects the stored goods documents.
    warehouse::stock::TParaReplayDocuments replayDocuments;
    warehouse::stock::SetReplayDocuments(&replayDocuments);
    warehouse::stock::InstallRelayFrmWindow([&slices] { return slices.Shifts(); },
                                            [&program]() -> std::optional<rtl::TDateTime> {
                                                const rtl::TDateTime d = program.services->ClosePeriodDate();
                                                if (d.Value() == 0)
                                                    return std::nullopt;
                                                return d;
                                            });

    warehouse::TMainWindowData windowData(data, *program.services);
    warehouse::TSerialBarcodeReaderPort serialReader;
    // A reader on a network multiplexer opens through the station's switches.
    serial::RegisterStationSwitches(dbm.AFSDB());
    // The main store's office link; its sessions' time under the program's
    // own key.
    std::unique_ptr<warehouse::TOfficeLinkPort> office;
    if (data.IsMainStore()) {
        warehouse::TOfficeLinkPortOptions options;
        options.installDir = core::RudPath();
        options.dataDir = core::RudDataDir();
        options.sessionTimeKey = "\\Software\\Nirtek Systems\\Skladar";
        options.logError = [&windowData](const std::string& line) { windowData.LogEventError(line); };
        office = std::make_unique<warehouse::TOfficeLinkPort>(dbm.AFSDB(), *data.ShopStorage(), std::move(options));
    }

    warehouse::TMainFormServices services;
    services.data = &windowData;
    services.officeLink = office.get();
    services.serialReader = &serialReader;
    services.showHint = [](QWidget* owner, const std::string& text, int x, int y, std::function<void()> action) {
        warehouse::THintForm::ShowForComponent(owner, text, x, y, false, [action](warehouse::THintForm&) { action(); });
    };
    services.hideHint = [](QWidget* owner) { warehouse::THintForm::HideForComponent(owner); };
    services.splash = SplashText;
    services.hideSplash = [] { warehouse::FreeStartupSplash(); };
    services.about = [] { warehouse::ShowAboutForm(); };
    services.sendToOffice = [&office] {
        if (office) office->RequestToSendData();
    };
    services.checkOfficeMessages = [&office] {
        if (!office || !office->Folders()) return;
        station::ui::TMsgInboxForm::CheckForNewMessage(QApplication::activeWindow(),
                                                       office->Folders()->InboundMsgDirName(),
                                                       core::RudDataDir() + "messages", true);
    };
    services.backupDialog = [&dbm](std::int32_t relayOrder) {
        station::ui::TBackupDBForm form(dbm.AFSDB(), relayOrder, QApplication::activeWindow());
        form.sources.dbFolder = core::RudDbDir();
        form.sources.stationFolder = core::RudPath();
        form.sources.tempFolder = core::RudTempDir();
        form.sources.firebirdBackup = data::InstallationFirebirdBackup();
        QTimer::singleShot(0, &form, [&form] { form.Run(); });
        form.exec();
    };
    // The menu's windows that exist now, and what its rules read.
    warehouse::TProgramMenuContext menu;
    menu.data = &data;
    menu.services = program.services.get();
    menu.office = office.get();
    menu.owner = [] { return QApplication::activeWindow(); };
    menu.version = core::sysutil::FileVersionText(os::ExecutablePath());
    menu.dctAvailable = [] { return warehouse::StockWindows().IsDctAvailable(); };
    warehouse::RegisterProgramMenuEntries(menu);
    // The shop's one pick window, with the warehouse's kinds, for every
    // window that picks a ware through the storage.
    data.ShopStorage()->SetWarePicker(data::ui::ShopWarePicker(*data.ShopStorage(), data::TWarePickHost::Warehouse,
                                                               data.IsMainStore(),
                                                               [] { return QApplication::activeWindow(); }));
    warehouse::RegisterCatalogMenuEntries(menu);
    warehouse::RegisterDictionaryMenuEntries(menu);
    warehouse::RegisterSettingsMenuEntries(menu);
    warehouse::RegisterStockMenuEntries(menu);
    warehouse::SetReportModuleServices(menu);
    warehouse::InstallStockWindows(menu);
    // The document journal, the slice windows and the period closing.
    warehouse::RegisterDocumentsMenuEntries(menu);
    warehouse::editors::RegisterEditorsEntries(menu);
    // The report functions every template may call, for the program's life.
    report::TCommonFrFunctionLibrary reportFunctions;
    reportFunctions.Register();
    // Reports laid out by the fonts they are painted in, and printed,
    // previewed and exported (PDF among them) by the Qt back ends.
    report::qt::InstallQtTextMetrics();
    report::qt::InstallQtReportOutput();
    services.menuConditions = [menu] { return warehouse::ProgramMenuConditions(menu); };
    warehouse::TMainForm form(std::move(services), dispatcher);
    warehouse::SetDocumentsMainWindowHooks([&form] { form.Logic().CheckReorganizingNeeded(); },
                                           [&form] { form.Logic().NoteReorganizationNeeded(); });
    // Scans reach the editor windows that listen to the main window's holder.
    warehouse::SetProgramBarCodeHolder(&form.Logic().BarCodeHolder());
    warehouse::TTradeDbEvents events(dbm.FireDB());
    form.Logic().ListenTo(events);
    // The shift-dependent state follows the station's shift.
    core::TDependent relayDep;
    relayDep.OnUpdate = [&form](core::TDependent*, void*) { form.Logic().RelayChanged(); };
    relayDep.SetModel(&program.services->RelayChangeEvent);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) form.resize(screen->availableGeometry().size());
    form.showMaximized();
    core::Log(kTag, "Главное окно открыто");
    // A kill between a document's store and its posting left it unposted:
    // each one is put to the user now, never left unseen.
    {
        warehouse::TUnpostedCheckHooks check;
        check.ask = [](const std::string& question) {
            const int answer = core::CustomDlg(core::TMsgDlgKind::Warning, question, warehouse::kUnpostedCaption,
                                               {"Провести", "Удалить", "Позже"}, 2);
            return answer == 1   ? warehouse::TUnpostedAnswer::Post
                   : answer == 2 ? warehouse::TUnpostedAnswer::Delete
                                 : warehouse::TUnpostedAnswer::Later;
        };
        check.error = [](const std::string& text) { core::ShowError(text, "Ошибка"); };
        check.log = [](const std::string& line) { core::Log(kTag, line); };
        check.shiftStart = [&program] {
            const warehouse::TStationRelay relay = warehouse::ReadStationRelay(program.services->Dbm());
            return relay.Exists ? relay.StartTime : rtl::TDateTime(0.0);
        };
        // A transfer posted now still owes its receiver the waybill its
        // editor writes after posting.
        check.posted = [&dbm, own = data.TradeObjectId()](const warehouse::TUnpostedDocument& doc) {
            if (doc.kind != "TMoveParaDoc") return;
            const std::string name = warehouse::editors::WriteStoredTransferFile(
                doc.code,
                [&dbm, own](std::int32_t receiver) {
                    return warehouse::editors::ExchangeSettingsFor(warehouse::ReadExchangeSettings(dbm, own),
                                                                   receiver, std::string());
                },
                own, [](const std::string& folder) {
                    return core::Confirm("Сохранить накладную в " + folder + "?", "Подтвердите");
                });
            // One posted before a kill kept its waybill from being written:
            // the user hears why a waybill appears now.
            const std::string why = doc.postedAlready
                                        ? "Перемещение № " + doc.docNo +
                                              " было проведено, но накладная для получателя не была записана: "
                                              "работа программы прервалась.\r\n"
                                        : std::string();
            core::ShowInfo(why + "Накладная сохранена в файл " + name, "Информация");
        };
        warehouse::CheckUnpostedDocuments(pendingPostings, check);
    }
    QTimer stopPoll;
    QObject::connect(&stopPoll, &QTimer::timeout, [&] {
        if (!os::StopSignalPending(stop)) return;
        core::Log(kTag, "Получен сигнал завершения");
        // Nobody need be at the screen: a box takes its default answer and
        // the backup at exit waits for the next close.
        core::IDialogService* shown = core::SetDialogService(&unattended);
        form.SetUnattendedClose(true);
        form.close();
        core::SetDialogService(shown);
        application.exit(0);
    });
    stopPoll.start(200);
    code = application.exec();
    // The entries hold this run's objects.
    warehouse::ClearMenuEntries();
    warehouse::editors::UnregisterEditorsEntries();
    warehouse::SetDocumentsMainWindowHooks({}, {});
    warehouse::SetProgramBarCodeHolder(nullptr);
    warehouse::SetJournalHost({});
    warehouse::ClearDocumentViewers();
    warehouse::RemoveStockWindows();
    warehouse::stock::SetSelectDTWindow({});
    warehouse::SetSliceService(nullptr);
    warehouse::stock::SetReplayDocuments(nullptr);
    if (program.broadcast)
        program.broadcast->Stop();
    core::Log(kTag, "Завершение работы");
    core::CloseMux();
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    os::SetCommandLine(argc, argv);
    sigset_t stop = os::BlockStopSignals();
    core::InstallCrashTraces();
    core::ui::TGuardedApplication application(argc, argv);
    if (std::string folder; !ui::LoadQtTranslations(application, &folder))
        core::Logf(kTag, "Нет переводов Qt в %s: окна Qt останутся на английском", {folder});
    ui::QtDispatcher dispatcher;
    rtl::SetUiDispatcher(&dispatcher);
    core::ui::TProgramDialogService dialogs;
    core::ui::InstallDesktopDocumentOpener();
    core::ui::TTouchDialogs touchDialogs;
    core::SetTouchDialogs(&touchDialogs);
    core::ui::TQtBarcodeInputWindow barcodeInput;
    // One cursor stack for the program's own wait cursors and the lower
    // layers' busy cursors; the self-closing message of the core's callers.
    warehouse::InstallQtCursorStack();
    warehouse::InstallTransientMessage();
    // The period prompter of the reports and journals shows its window.
    warehouse::InstallPeriodPrompterWindow();
    int code = 0;
    try {
        code = Run(application, stop, dispatcher, dialogs.Unattended());
    } catch (const rtl::EAbort&) {
        code = 1;
    } catch (const std::exception& e) {
        // Anything before the main window: the reason is logged and shown.
        core::TraceCurrentException();
        serial::FatalHalt(e.what(), false);
    }
    core::SetTouchDialogs(nullptr);
    core::SetDialogService(nullptr);
    rtl::SetUiDispatcher(nullptr);
    core::FinalizeLogFiles();
    return code;
}
