#include "station/forecourt/start/station_start.h"

#include <QApplication>
#include <QCoreApplication>

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/runtime/log_file.h"
#include "core/base/runtime/message_dialogs.h"
#include <unistd.h>
#include "devices/terminals/card_driver_manager.h"
#include "platform/os/power.h"
#include "platform/os/process.h"
#include "platform/os/stop_signals.h"
#include "platform/os/identity.h"
#include "station/app/admin_mode.h"
#include "core/base/runtime/program_options.h"
#include "core/base/system/base_paths.h"
#include "core/base/system/cmdline.h"
#include "core/base/system/install_folders.h"
#include "core/base/system/port_numbers.h"
#include "core/base/system/program_instance.h"
#include "core/base/system/station_key.h"
#include "core/base/time/monotime.h"
#include "core/link/link_connect.h"
#include "core/ui/connection_status_form.h"
#include "data/configinstall/shop_config_store.h"
#include "data/db/station_db.h"
#include "data/events/rud_event_log.h"
#include "data/firebird/installation_firebird.h"
#include "data/modules/dbm_environment.h"
#include "data/modules/front_db.h"
#include "data/modules/pt_store.h"
#include "data/modules/workstation_dbm.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/sqlite/sq_server.h"
#include "data/tradedb/station_trade_upgrade.h"
#include "data/ui/wait_message_form.h"
#include "devices/pumps/demo_pump.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_poller.h"
#include "devices/serial/app_utils.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/app/office_link_host.h"
#include "station/app/rud_app.h"
#include "station/app/station_link_host.h"
#include "station/app/station_services.h"
#include "station/cards/card_ops_receipt.h"
#include "station/data/app_mode.h"
#include "station/data/evts.h"
#include "station/data/program_startup.h"
#include "station/data/start_work.h"
#include "station/forecourt/start/afscfg_values.h"
#include "station/forecourt/start/link_settings.h"
#include "station/shop/shop_open_sales.h"
#include "station/ui/config_install_window.h"
#include "station/ui/main_form.h"

namespace forecourt {

std::function<void(bool shown)> UpgradeWaitMessage()
{
    return [tell = station::ui::WaitMessageTeller()](bool shown) {
        tell(shown ? data::stationdb::kUpgradeWaitText : "");
    };
}

void TStation::StopLink()
{
    if (sqliteServer) {
        try {
            data::StopSqliteServer();
        } catch (const std::exception&) {
        }
        sqliteServer = false;
        core::Log("APP", "Сервер SQLite остановлен");
    }
    if (office) {
        if (office->Abandoned()) {
            // Its session thread did not end at the exit and still works on
            // it: it lives until the process ends.
            (void)office.release();
        } else {
            office->Stop();
            office.reset();
        }
    }
    if (infoBroadcaster) {
        infoBroadcaster->Stop();
        infoBroadcaster.reset();
        core::Log("APP", "Рассылка состояния ТРК остановлена");
    }
    infoFeed.reset();
    infoBuffer.reset();
    if (discovery) {
        discovery->Stop();
        discovery.reset();
        core::Log("APP", "Ответы на поиск рабочих мест остановлены");
    }
    if (client && client->Running()) {
        client->Stop();
        core::Log("APP", "Связь с главным рабочим местом завершена");
    }
    if (!link)
        return;
    link->Stop();
    core::Log("APP", "Сервер связи станции остановлен");
    link.reset();
}

bool TStation::LinkLost() const
{
    return client && client->Window().Ending() != station::TNetworkHandlerLogic::TEnding::None;
}

station::TNetworkHandlerPorts TStation::EffectPorts()
{
    station::TNetworkHandlerPorts ports;
    ports.AdminFlag = [this] { return adminMode; };
    ports.Clock = [](int& h, int& m, int& s, int& ms) {
        const rtl::TimeParts t = rtl::DecodeTime(rtl::Now());
        h = t.hour;
        m = t.minute;
        s = t.second;
        ms = t.msec;
    };
    ports.Notification = [this](std::uint32_t request, std::uint8_t peer) {
        if (effects)
            effects->Notification(request, peer);
    };
    ports.DataFromPeer = [this](std::uint8_t peer, const std::string& payload) {
        if (effects)
            effects->DataFromPeer(peer, payload);
    };
    ports.RecordEvent = [this](std::uint8_t peer, const std::string& record) {
        if (effects)
            effects->RecordEvent(peer, record);
    };
    ports.SyncTime = [this](double dateTime) {
        if (effects)
            effects->SyncTime(dateTime);
    };
    ports.OutputBlocked = [this] { return data && data->IsFuelOutputBlocked(false); };
    // The main workstation installed a configuration package: its tables
    // are read again here too, as after an install of this workstation's own.
    ports.ConfigUpdated = [this](std::uint32_t mask) {
        if (data && services)
            station::TDataTimers(*data, TimerServices()).ReloadTables(mask);
    };
    ports.RefreshUserReports = [this] {
        if (data)
            data->RefreshUserReports();
    };
    ports.SyncCashIncoming = [this] {
        if (data)
            data->SyncCashIncoming();
    };
    ports.ReleaseWareLocks = [this](std::uint8_t wsid) {
        if (data::TShopStorage* shop = services ? services->Shop() : nullptr; shop && shop->IsInitialized())
            shop->ReleaseWorkstationLocks(wsid);
    };
    return ports;
}

std::uint8_t TStation::ConnectToMainWorkstation()
{
    const std::string name = rtl::text::Upper(core::GetParamStrValue("wsname", core::ThisComputerName()));
    const std::optional<station::TWsInfo> row =
        station::FindSecondaryWorkstation(station::ReadWorkstations(*connection), name);
    if (!row) {
        core::Log("APP", station::SecondaryNotListedText(name));
        serial::FatalHalt(station::SecondaryNotListedText(name), false);
    }
    station::TRudClientSettings settings;
    settings.Host = core::MainComputerHost(core::LocalRudPathIniContent(), core::MainRudPathIniContent());
    if (settings.Host.empty())
        settings.Host = DiscoverMainWorkstation();
    settings.ServerPort = static_cast<std::uint16_t>(core::WplBasePort);
    settings.AnswerPort = static_cast<std::uint16_t>(core::RudWplClientAnswerPort());
    // The answer port is a listener of the link as the main workstation's
    // server is: it binds where the ports file says.
    settings.AnswerBindAddress = core::LinkBindAddress(PortsFileLines());
    settings.Key = core::LinkStationKey(core::RudPath());
    settings.Wsid = row->Wsid;
    settings.WorkstationType = static_cast<std::uint8_t>(row->WorkstationType);
    settings.RequestTrace = LinkTraceFile("nwk-r.log");
    settings.AnswerTrace = LinkTraceFile("nwk-a.log");
    // A stop signal gives the wait for the main workstation up; the signal
    // stays for the program's own poll, which ends the program.
    settings.Cancelled = [] { return os::StopSignalWaiting(); };
    settings.LocalRudPath = core::RudPath();
    core::Logf("APP", "Подключение к главному рабочему месту %s, порт %d",
               {settings.Host, static_cast<int>(settings.ServerPort)});
    // A main workstation that keeps the start waiting is shown in the
    // status window, whose "Отмена" gives the start up; without windows the
    // attempts are read in the log.
    core::TConnectionStatus status;
    std::unique_ptr<core::ui::TNetworkConnectionStatusForm> statusForm;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        statusForm = std::make_unique<core::ui::TNetworkConnectionStatusForm>(status);
        settings.Window = &status;
    }
    // The records on their way to the main workstation wait in this
    // workstation's own data folder.
    client = std::make_unique<station::TStationLinkClientHost>(std::move(settings), core::RudDataDir() + "link.spool",
                                                               EffectPorts(), rtl::CurrentUiDispatcher());
    LogWindowLines(client->Window());
    std::uint8_t wsid = 0;
    try {
        wsid = client->Connect();
    } catch (const rtl::EAbort& e) {
        const std::string text = e.what();
        core::Log("APP", "Нет связи с главным рабочим местом: " + text);
        client.reset();
        connection.reset();
        // Given up by the operator or a stop signal: the program ends
        // without the emergency exit's box (which may power the computer
        // off); a refusal of the main workstation is told as a fatal halt.
        if (text == core::kConnectCancelledText) {
            core::FlushLogFiles();
            os::HaltProcess(1);
        }
        serial::FatalHalt(text, false);
    } catch (const std::exception& e) {
        const std::string text = e.what();
        core::Log("APP", "Нет связи с главным рабочим местом: " + text);
        client.reset();
        connection.reset();
        serial::FatalHalt(text.empty() ? "Нет связи с главным рабочим местом" : text, false);
    }
    core::Logf("APP", "Связь с главным рабочим местом: рабочее место %d", {static_cast<int>(wsid)});
    return wsid;
}

std::string TStation::DiscoverMainWorkstation()
{
    const std::uint16_t number = StationNumber(*connection);
    try {
        core::TDiscoveryClient finder(DiscoverySettings(number, 0));
        finder.Initialize();
        std::string name;
        if (finder.GetComputerNameByRudID(number, name)) {
            const std::string address = finder.LastAnswerAddress();
            core::Logf("APP", "Главное рабочее место станции %d найдено: компьютер %s, адрес %s",
                       {static_cast<int>(number), rtl::codec::ToUtf8(name), address});
            return address;
        }
        core::Logf("APP", "Главное рабочее место станции %d не ответило на поиск", {static_cast<int>(number)});
    } catch (const std::exception& e) {
        core::Log("APP", std::string("Поиск главного рабочего места не выполнен: ") + e.what());
    }
    return {};
}

void TStation::StartBroadcasts()
{
    // The other workstations named in the log; a row without a computer
    // name is shown to the operator, who has the table mended.
    const std::vector<station::TDiscoveryWorkstation> workstations = station::DiscoveryWorkstations(
        station::ReadWorkstations(*connection), [](const std::string& text) { core::ShowError(text, "Ошибка"); });
    try {
        discovery = std::make_unique<core::TDiscoveryServer>(
            DiscoverySettings(StationNumber(*connection), 0),
            [](const std::string& line) { core::Log(core::kLogLevelLog, "NWS", line); });
        discovery->Start();
        core::Log(core::kLogLevelLog, "NWS", station::DiscoveryStartedText(workstations));
        core::Logf("APP", "Ответы на поиск рабочих мест: порт %d", {static_cast<int>(discovery->ReceivePort())});
    } catch (const std::exception& e) {
        discovery.reset();
        core::Log(core::kLogLevelLog, "NWS", std::string("Ошибка инициализации сети: ") + e.what());
        core::Log("APP", std::string("Ответы на поиск рабочих мест не запущены: ") + e.what());
        // The other workstations will not find this one: the operator is told.
        core::ShowError(std::string("Ошибка инициализации сервера сетевых коммуникаций: ") + e.what(), "Ошибка");
    }
    if (!core::BroadcastForMediaPump() || station::GetAppMode() == station::kAppModeCardTerminal)
        return;
    std::vector<std::uint8_t> points;
    for (pumps::TFuelingPoint* fp : data->Forecourt().fuelingPoints.Items())
        if (fp->ID() >= 0 && fp->ID() <= 255)
            points.push_back(static_cast<std::uint8_t>(fp->ID()));
    const std::string address = station::LinkBroadcastAddress(PortsFileLines());
    try {
        infoBuffer = std::make_unique<station::TInfoBroadcast>(points);
        infoFeed = std::make_unique<station::TInfoBroadcastFeed>(*infoBuffer, data->Forecourt());
        infoBroadcaster = std::make_unique<station::TInfoBroadcaster>(
            *infoBuffer, address, static_cast<std::uint16_t>(core::RudInfoBcastPort));
        PollInfoBroadcast();
        infoBroadcaster->Start();
        core::Logf("APP", "Рассылка состояния ТРК: адрес %s, порт %d",
                   {address, static_cast<int>(core::RudInfoBcastPort)});
    } catch (const std::exception& e) {
        infoBroadcaster.reset();
        infoFeed.reset();
        infoBuffer.reset();
        core::Log("APP", std::string("Рассылка состояния ТРК не запущена: ") + e.what());
    }
}

void TStation::PollInfoBroadcast()
{
    if (!infoFeed)
        return;
    const rtl::TimeParts t = rtl::DecodeTime(rtl::Now());
    infoFeed->Poll(station::InfoBroadcastNoSale(*data), static_cast<std::uint16_t>(t.hour * 60 + t.minute));
}

void TStation::StartLink()
{
    const std::vector<station::TWsInfo> workstations = station::ReadWorkstations(*connection);
    if (station::StationLinkRole(false, data->IsMainComputer(), workstations) != station::TStationLinkRole::Server)
        return;
    station::TRudServerSettings settings;
    settings.Port = static_cast<std::uint16_t>(core::WplBasePort);
    settings.BindAddress = core::LinkBindAddress(PortsFileLines());
    settings.Workstations = workstations;
    settings.ComputerName = core::ThisComputerName();
    // Without the key the server refuses everybody; it still runs, so
    // the secondary workstations are told why.
    settings.Key = core::LinkStationKey(core::RudPath());
    settings.Now = [] { return rtl::Now().Value(); };
    settings.RequestTrace = LinkTraceFile("nwk-r.log");
    settings.AnswerTrace = LinkTraceFile("nwk-a.log");
    // What each secondary's spool delivered, so a record stored before a
    // crash is not stored again after the restart.
    settings.SpoolMarksPath = core::RudDataDir() + "link-spools.dat";
    link = std::make_unique<station::TStationLinkHost>(std::move(settings), EffectPorts(),
                                                       rtl::CurrentUiDispatcher(), &data->Forecourt(),
                                                       services->WareOperations());
    LogWindowLines(link->Window());
    const std::uint16_t port = link->Start(data->Notices(), services->EventLog().Services());
    core::Logf("APP", "Сервер связи станции: порт %d, рабочих мест %d",
               {static_cast<int>(port), static_cast<int>(workstations.size())});
}

void TStation::SettleOpenShopSales()
{
    data::TShopStorage* shop = services->Shop();
    if (!shop || !shop->IsInitialized())
        return;
    const station::TShopOpenSales sales(core::RudDataDir() + "shopops");
    const std::uint8_t wsid = static_cast<std::uint8_t>(data->Wsid());
    station::TOpenSaleSettling s;
    s.perform = [this, shop, wsid](const std::vector<data::TWareForOp>& stock, std::string& error) {
        data::TWareOp op(data::wokQuantityChange, data::WareOpFlag(data::wofQuantity));
        op.lines = stock;
        data::TWareOpResult result;
        try {
            if (client) {
                if (!client->WareOperations().PerformOnMain(op, result))
                    result.ok = false;
            } else {
                result = shop->Perform(op, wsid);
                if (!result.ok && result.errorText.empty())
                    result.errorText = shop->GetErrorMsg(result);
            }
        } catch (const std::exception& e) {
            result.ok = false;
            result.errorText = e.what();
        }
        error = result.ok || !result.errorText.empty() ? result.errorText : "Нет связи с главным компьютером";
        return result.ok;
    };
    s.printed = [this, wsid](std::int32_t tid, rtl::TDateTime since) {
        auto records = services->EventLog().Enumeration();
        return records && station::ShopReceiptPrinted(*records, wsid, tid, since);
    };
    s.tell = [](const std::string& text) { core::ShowWarning(text, "Магазин"); };
    try {
        station::SettleOpenShopSales(sales, s);
    } catch (const std::exception& e) {
        core::Log("APP", std::string("Незавершенные продажи магазина не проверены: ") + e.what());
    }
}

void TStation::PrepareTerminalStore()
{
    try {
        data::TFrontDbPtr front = data::OpenLocalFrontDb(core::RudDbDir() + data::kFrontDbFileName);
        data::InitLocalStoreDb(*front);
    } catch (const std::exception& e) {
        core::Log("APP", std::string("Хранилище терминала самообслуживания в front.db3 не подготовлено: ") + e.what());
    }
}

void TStation::StartSqlite()
{
    const std::vector<station::TWsInfo> workstations = station::ReadWorkstations(*connection);
    if (station::StationLinkRole(false, data->IsMainComputer(), workstations) != station::TStationLinkRole::Server)
        return;
    try {
        const data::TSqServerSettings settings = data::FrontDbServerSettings(
            data::DefaultDbmEnvironment(), core::LinkBindAddress(PortsFileLines()), core::LinkStationKey(core::RudPath()));
        data::StartFrontDbServer(settings);
        sqliteServer = true;
        core::Logf("APP", "Сервер SQLite: порт %d", {static_cast<int>(settings.Port)});
    } catch (const std::exception& e) {
        const std::string text = std::string("Не удалось запустить сервер SQLite: ") + e.what();
        core::Log("APP", text);
        core::ShowError(text, "Ошибка");
    }
}

station::TDataTimerServices TStation::TimerServices()
{
    station::TDataTimerServices timers = services->TimerServices();
    if (office)
        timers.officeLink = &office->Link();
    return timers;
}

void TStation::StartOfficeLink()
{
    if (!station::OfficeLinkConfigured(*connection))
        return;
    station::TOfficeLinkHostOptions options;
    options.installDir = core::RudPath();
    options.dataDir = core::RudDataDir();
    options.link = station::ReadOfficeLinkSettings(*connection, station::WorkstationKey());
    options.timeSynced = [this] {
        if (link)
            link->Server().SyncClientsTime();
    };
    // The other workstations wait while a package installs and read their
    // tables again after it. The link carries the mask's 32 bits.
    options.configUpdating = [this] {
        if (link)
            link->Server().BroadcastUpdatingConfig();
    };
    options.configUpdated = [this](std::uint64_t mask) {
        if (link)
            link->Server().BroadcastConfigUpdated(static_cast<std::uint32_t>(mask));
    };
    options.installConfig = [this](const std::string& package) -> std::uint64_t {
        // The shop's lists go where the shop keeps its tables.
        std::unique_ptr<data::TShopStorageConfigStore> shopStore;
        data::TConfigInstallOptions install = data::StationInstallOptions(services->Shop(), shopStore);
        install.eventInfo = [this](const std::string& text) { services->EventLog().LogInfo(text); };
        // The terminal's advances live in the front database of this, the
        // main computer, whether or not a terminal runs here now: opened
        // for the package's first refund and closed with the install.
        std::shared_ptr<data::TFrontDbPtr> front = std::make_shared<data::TFrontDbPtr>();
        install.sstRepaid = [front](const std::string& receiptId, double repaid) {
            if (!*front) {
                *front = data::OpenLocalFrontDb(core::RudDbDir() + data::kFrontDbFileName);
                data::InitLocalStoreDb(**front);
            }
            if (!data::MarkAdvanceRepaidAtOffice(**front, receiptId, rtl::TDateTime(repaid)))
                core::Log("APP", "Возврат по терминалу самообслуживания: чек " + receiptId + " не найден");
        };
        // A failure is reported and raised, so the package stays for the
        // next try instead of being lost.
        auto report = [this](const std::string& message) {
            core::Log("APP", "Ошибка установки конфигурации: " + message);
            services->EventLog().LogException("Ошибка установки конфигурации: " + message, "");
        };
        // The windows that show the configuration (the sale journals) hear of it.
        auto announce = [] {
            rtl::CurrentUiDispatcher().Post([] {
                if (station::TEvts* evts = station::Evts())
                    evts->ConfigInstalled.Signal(nullptr);
            });
        };
        // Headless there is no wait window to show the progress in.
        if (QCoreApplication::instance() == nullptr) {
            try {
                const std::uint64_t mask = data::DecompressAndInstallConfig(*connection, package, install);
                announce();
                return mask;
            } catch (const std::exception& e) {
                report(e.what());
                throw;
            }
        }
        const std::uint64_t mask =
            station::ui::InstallConfigWithProgress(*connection, package, true, std::move(install), report);
        announce();
        return mask;
    };
    office = std::make_unique<station::TOfficeLinkHost>(*data, services->EventLog(), std::move(options));
    try {
        office->Start();
    } catch (const std::exception& e) {
        // The station works on without the office; the operator learns why
        // no session will come (a port taken, a modem port that does not open).
        core::Log(1, "APP", std::string("Связь с офисом не запущена: ") + e.what());
        office.reset();
        core::ShowError(std::string("Не удалось проинициализировать систему связи с офисом: ") + e.what(), "Ошибка");
    }
}

bool TStation::ChooseStartMode(std::uint8_t appMode, bool secondary)
{
    station::TStartModeInput in;
    in.mainComputer = !secondary;
    in.appMode = appMode;
    station::TStartModeHooks hooks;
    if (secondary) {
        hooks.mainAdminFlag = [this] { return client && client->Client().GetAdminFlag() != 0; };
        return station::ChooseStartMode(in, hooks);
    }
    station::TAdminModeHooks guard = station::StationAdminModeHooks(*connection, nullptr, [this](std::string& uid,
                                                                                                 std::string& error) {
        // The card readers' libraries are loaded for this one reading.
        terminals::TCardReaderDriverManager drivers;
        drivers.SetConnection(connection.get());
        const std::string problems = drivers.LoadDrivers(terminals::CardDriversFolder(core::RudPath()));
        drivers.SetConnection(nullptr);
        if (!problems.empty())
            core::Log("APP", problems);
        const bool read = station::ReadNirtCardUid(&drivers, core::RudPath(), uid, error);
        drivers.UnloadDrivers();
        return read;
    });
    in.passwordSet = guard.passwordRequired;
    in.cardSet = guard.cardRequired;
    in.operatorModeSwitch = core::HasParamStr("OperatorMode");
    in.dontCheckAdminRights = core::HasParamStr("DontCheckAdminRigths");
    in.adminModeSwitch = core::HasParamStr("AdminMode");
    const std::filesystem::path configurator =
        std::filesystem::path(os::ExecutablePath()).parent_path() / "config";
    in.configuratorPresent = ::access(configurator.c_str(), R_OK) == 0;
    in.systemAdministrator = os::UserIsSystemAdministrator();
    // Without windows there is nobody to ask: the operator's mode.
    if (QCoreApplication::instance() != nullptr)
        hooks.askMode = [] {
            return core::CustomDlg(core::TMsgDlgKind::Confirmation, station::kStartModeQuestion,
                                   station::kStartModeCaption,
                                   {station::kStartModeOperator, station::kStartModeAdministrator}, 0);
        };
    hooks.askPassword = guard.askPassword;
    hooks.checkCard = guard.checkCard;
    return station::ChooseStartMode(in, hooks);
}

void TStation::Start()
{
    const bool secondary = core::HasParamStr("aux");
    connection = std::make_unique<db::TSqliteDeskConnection>(data::stationdb::StationDbPath(core::RudDbDir()),
                                                             false);
    // A long upgrade is told on the splash's activity line or the shared
    // wait message (nothing without windows).
    station::UpgradeStationDbOrHalt(*connection, UpgradeWaitMessage());
    data::ResizeWareNameBySwitch(*connection, core::GetParamStrValue(data::kResizeWareNameSwitch, ""));
    const std::uint8_t wsid = secondary ? ConnectToMainWorkstation() : 0;
    data = std::make_unique<station::TData>(*connection);
    data->Forecourt().site.wsid = wsid;
    data->Forecourt().site.mainComputer = !secondary;
    pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
    // The demo dispensers keep their last sale beside the station
    // database, so a sale cut off by this program's end is settled at
    // the next start.
    pumps::SetDemoPumpStateFolder(core::RudDbDir());
    // The card-operations terminal's settings in the station folder (the
    // current folder) make this workstation that terminal.
    if (station::CardOpsSettingsPresent(std::filesystem::current_path().string()))
        station::SetAppMode(station::kAppModeCardTerminal);
    station::TForecourtLoadOptions options;
    options.mainComputer = !secondary;
    options.noHighPriority = core::HasParamStr("noprio");
    // The pumps of a secondary workstation are the main workstation's,
    // reached over the link.
    if (client)
        options.remoteController = [this](std::int32_t pump) { return client->RemoteController(pump); };
    options.today = rtl::DateOf(rtl::Now());
    // A pump driver that cannot start is an exception record of the event
    // log, but the log opens with the services, after the pumps: the texts
    // wait for it.
    std::vector<std::string> driverErrors;
    options.onDriverError = [&driverErrors](const std::string& text) { driverErrors.push_back(text); };
    // A test build announces itself before the station's work starts.
    core::CheckDebugAppVersion();
    started = station::StartWork(*data, options);
    adminMode = ChooseStartMode(started.appMode, secondary);
    if (!secondary)
        PrepareTerminalStore();
    StartSqlite();
    pumps::TForecourt& fc = data->Forecourt();
    // The shift's state and totals come back from the relay row and the
    // sale rows before the pumps run.
    data->FillMissingStartValues();
    data->LoadCouponKinds();
    data->LoadRelayState();
    // A client without a balance yet gets one from its payments and sales.
    if (!secondary)
        data->UpdateClientBalances(false);
    station::ShowActivityInfo("");
    // The plug-ins of the installation and the front devices join the
    // register and the card terminals.
    station::TStationServicesOptions joins;
    joins.loadPlugins = true;
    joins.frontDevices = true;
    joins.adminMode = adminMode;
    // The plug-ins read the pump of the operator's active pump view.
    joins.activePumpId = [] {
        station::ui::TMainForm* form = station::ui::MainForm();
        return form ? form->ActivePumpId() : -1;
    };
    // The shop of an installation with Firebird settings keeps its
    // catalogue in the trade database those settings name.
    joins.firebirdShop = [this]() -> std::unique_ptr<data::TShopStorageAdapter> {
        if (!tradeDb)
            tradeDb = data::tradedb::OpenInstallationTradeDatabase();
        return std::make_unique<data::TFbShopStorageAdapter>(*tradeDb);
    };
    services = std::make_unique<station::TStationServices>(*data, *connection, joins);
    services->Start();
    for (const std::string& text : driverErrors)
        services->EventLog().LogException(text, "");
    // An entry into the configurator since the last start is recorded.
    if (!secondary)
        station::LogConfiguratorEntry(*connection,
                                      [this](rtl::TDateTime at) { services->EventLog().LogConfigEntry(at); });
    // The relay row names the register this workstation works with.
    if (devices::TEcr* ecr = services->Ecr(); ecr && ecr->IsPresent())
        data->StoreEcrIdentity(ecr->GetSerialNumber(), ecr->GetEcrName(), ecr->GetRegistrationNumber());
    // The shop storage starts with the services, after the shift's
    // state was loaded: its cash joins the drawer now.
    data->ApplyShopPayments();
    effects = std::make_unique<station::TLinkStationEffects>(*data, &services->EventLog());
    if (client) {
        client->Start(fc, services->EventLog().Services(), &data->Notices());
        core::Log("APP", "Рабочее место готово к работе со связью");
    }
    StartLink();
    // After the link: a secondary's stock goes back through it.
    SettleOpenShopSales();
    if (!secondary)
        StartBroadcasts();
    if (!secondary) {
        StartOfficeLink();
        services->BindOfficeStream();
    }
    pumps::ResumePumpPollers();
    core::Logf("APP", "Готов к работе: тип рабочего места %d, режим %d, ТРК %d",
               {started.workplaceType, static_cast<int>(started.appMode), static_cast<int>(fc.pumps.Count())});
}

}  // namespace forecourt
