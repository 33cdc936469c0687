// A day at a demo station with its shop in the trade database (the
// maker's POS1 and -trade), driven through its programs:
// - the main workstation runs as the program (forecourt, headless) and
//   POS1 works through it over the station link: it opens its shift, runs
//   a prepaid and a post-paid fuelling on the demo pumps and closes its
//   shift; the main workstation then ends on its stop signal;
// - the main workstation's operator runs a prepaid and a post-paid
//   fuelling and a shop sale and closes the station shift: its report kept
//   as a file, whose money page adds up, and its trade database steps;
// - the main workstation runs again beside the closed shift and the
//   warehouse program (skladarFB) starts through it as the shop's local
//   store; the local store's shift panel and its reports of the closed
//   shifts read what the close left;
// - the next shift is opened.
//
// A headless program takes no operator's orders, so each operator's part
// runs in a child of this test as that workstation's data module, services
// and (for POS1) link host, started as the program starts them; the main
// workstation's own part runs while the program is stopped (one main
// workstation at a time). The test process never loads the Firebird
// client: it reads the trade database back with isql-fb through the
// station's local server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/system/base_paths.h"
#include "core/base/system/install_folders.h"
#include "core/base/system/station_key.h"
#include "core/base/time/monotime.h"
#include "data/db/station_db.h"
#include "data/modules/dbm_environment.h"
#include "data/modules/warehouse_dbm.h"
#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedb/trade_statements.h"
#include "data/events/record_type_codes.h"
#include "data/events/rud_event_log.h"
#include "data/firebird/fb_local_server.h"
#include "data/firebird/installation_firebird.h"
#include "data/report/prepared_report.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/station_trade_upgrade.h"
#include "devices/pumps/demo_pump.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_poller.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "platform/db/desk_table.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/clock.h"
#include "platform/os/command_line.h"
#include "platform/os/tests/free_ports.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/app/station_commands.h"
#include "station/app/station_link_host.h"
#include "station/app/station_services.h"
#include "station/app/tests/services_test_support.h"
#include "station/data/data_timers.h"
#include "station/data/evts.h"
#include "station/data/remote_events.h"
#include "station/data/shift_report_maker.h"
#include "station/data/start_work.h"
#include "station/data/station_data.h"
#include "station/forecourt/tests/program_test_support.h"
#include "station/forecourt/tests/trade_isql_support.h"
#include "station/link/link_client.h"
#include "station/reports/rud_reports.h"
#include "station/shop/shop_ports.h"
#include "station/shop/shop_sale_finisher.h"
#include "station/shop/ware_entry.h"
#include "devices/station/fiscal/ecr_events.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/main_menu_logic.h"
#include "warehouse/stock/best_wares_report.h"
#include "warehouse/stock/report_module.h"
#include "warehouse/stock/shift_sales_reports.h"

namespace station_day {

using namespace forecourt_testing;

// ---- The children: each operator's part of the day ----

void Say(const std::string& line)
{
    const std::string text = line + "\n";
    if (::write(3, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// One fuelling on a pump, run to its end: prepaid by volume, or post-paid
// and paid in cash once the output has ended. Turns the caller's main
// loop; says "<tag> <job> <dispensed ml>" or why it could not.
bool Fuel(pumps::TPump* pump, bool prepaid, std::int32_t ml, const std::string& tag,
          const std::function<bool(const std::function<bool()>&)>& until, station::testing::TNotedBoxes& boxes)
{
    if (!until([&] { return pump->GetCtlState() == pumps::psIdle && !pump->HasJob(); })) {
        Say(tag + " not idle: " + std::to_string(pump->GetCtlState()));
        return false;
    }
    pumps::TJobOrder order;
    order.prepaid = prepaid;
    order.receiptMode = 1;
    order.dose = ml;
    if (!pump->StartByTerminal(order)) {
        Say(tag + " not started: " + boxes.Texts());
        return false;
    }
    const std::int64_t jobId = pump->Job.JobId;
    std::int32_t dispensed = 0;
    bool paid = false;
    const bool done = until([&] {
        const int state = pump->GetCtlState();
        if (state == pumps::psOutput || state == pumps::psOutputComplete)
            dispensed = std::max(dispensed, static_cast<std::int32_t>(pump->Status().dispensed));
        if (!prepaid && !paid && state == pumps::psOutputComplete && pump->HasJob()) {
            pump->PayPostpaidOutput(0, 0, pump->GetJobOutputAmount(), "");
            paid = true;
        }
        return dispensed > 0 && state == pumps::psIdle && !pump->HasJob();
    });
    if (!done) {
        Say(tag + " not finished: stage " + std::to_string(int(pump->StartStage)) + " state " +
            std::to_string(pump->GetCtlState()) + " " + boxes.Texts());
        return false;
    }
    Say(tag + " " + std::to_string(jobId) + " " + std::to_string(dispensed));
    return true;
}

// POS1: the program's data module, services and link host as the program
// starts them with "aux", its own data folder "pos1" beside the main one's.
// It opens its shift, runs a prepaid fuelling on the first point and a
// post-paid one on the second, and closes its shift once its records are
// at the main workstation.
TEST(StationDayChild, Pos1sShift)
{
    if (Env("NR_DAY_POS1").empty()) GTEST_SKIP() << "runs only as POS1 of the day test";
    const std::string folder = Env("NR_DAY_STATION");
    os::SetCommandLine(std::vector<std::string>{"forecourt", "-AppDir", folder, "-DataDir", folder + "pos1", "-DbDir",
                                                folder + "data/db", "aux", "-wsname", "pos1"});
    core::SetLogLevel(core::kLogLevelDefault);
    core::SetOnLogLine([](const std::string& line) { std::printf("%s\n", line.c_str()); });
    station::testing::TNotedBoxes boxes;
    core::SetDialogService(&boxes);
    rtl::HeadlessDispatcher dispatcher;
    rtl::SetUiDispatcher(&dispatcher);
    // The computer's clock is never set: the setter only notes the ask.
    const os::WallClockSetter previousSetter = os::ReplaceWallClockSetter([](const timespec&) { return true; });
    station::TEvts evts;
    db::TSqliteDeskConnection connection(folder + "data/db/station.db3");
    const std::string own = folder + "pos1/";
    std::filesystem::create_directories(own);
    std::unique_ptr<station::TLinkStationEffects> effects;
    station::TNetworkHandlerPorts ports;
    ports.Notification = [&](std::uint32_t request, std::uint8_t peer) {
        if (effects) effects->Notification(request, peer);
    };
    ports.DataFromPeer = [&](std::uint8_t peer, const std::string& payload) {
        if (effects) effects->DataFromPeer(peer, payload);
    };
    ports.SyncTime = [&](double dateTime) {
        if (effects) effects->SyncTime(dateTime);
    };
    station::TRudClientSettings c;
    c.Host = "127.0.0.1";
    c.ServerPort = static_cast<std::uint16_t>(std::atoi(Env("NR_DAY_PORT").c_str()));
    c.AnswerBindAddress = "127.0.0.1";
    c.AnswerPort = static_cast<std::uint16_t>(c.ServerPort + 1);
    c.Key = core::LoadStationKey(folder);
    c.Wsid = 1;
    auto host = std::make_unique<station::TStationLinkClientHost>(c, own + "link.spool", ports, dispatcher);
    const std::uint8_t wsid = host->Connect();
    ASSERT_EQ(wsid, 1) << boxes.Texts();
    {
        station::TData data(connection);
        data.Forecourt().site.wsid = wsid;
        data.Forecourt().site.mainComputer = false;
        pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
        station::TForecourtLoadOptions options;
        options.mainComputer = false;
        options.remoteController = [&](std::int32_t pump) { return host->RemoteController(pump); };
        options.today = rtl::DateOf(rtl::Now());
        station::StartWork(data, options);
        data.FillMissingStartValues();
        data.LoadRelayState();
        station::TStationServicesOptions o;
        o.dataDir = own;
        o.dbDir = folder + "data/db";
        station::TStationServices services(data, connection, o);
        services.Start();
        effects = std::make_unique<station::TLinkStationEffects>(data, &services.EventLog());
        host->Start(data.Forecourt(), services.EventLog().Services(), &data.Notices());
        pumps::ResumePumpPollers();
        pumps::TFuelingPoint::ActivateInactivePoints(data.Forecourt());
        station::TDataTimers timers(data, services.TimerServices());
        timers.EnableTimers();
        const auto until = [&](const std::function<bool()>& done) {
            for (int i = 0; i < 3000; ++i) {
                dispatcher.WaitUntil([] { return false; }, 20);
                dispatcher.ProcessPending();
                timers.PollTimerTimer();
                host->Tick(core::monotime::Millis());
                if (done()) return true;
            }
            return false;
        };
        data.OpenRelay();
        Say(std::string("opened ") + (data.IsRelayInProgress() ? "1" : "0"));
        const auto& points = data.Forecourt().fuelingPoints.Items();
        if (Fuel(points.at(0)->EnabledPumps().front(), true, 1000, "prepaid", until, boxes) &&
            Fuel(points.at(1)->EnabledPumps().front(), false, 2000, "postpaid", until, boxes)) {
            if (!until([&] { return host->Spool() && host->Spool()->Pending() == 0 && !data.AnyPumpBusy(); }))
                Say("records not at the main workstation");
            boxes.Clear();
            data.CloseRelay();
            Say(std::string("closed ") + (data.IsRelayInProgress() ? "0" : "1"));
            // The close's records go to the main workstation too.
            until([&] { return host->Spool() && host->Spool()->Pending() == 0; });
            Say("boxes: " + boxes.Texts());
        }
        host->Stop();
        timers.DisableTimers();
        effects.reset();
    }
    host.reset();
    os::ReplaceWallClockSetter(previousSetter);
}

// POS1 sells a bottle of water for cash through the sale window's finisher,
// its shop in the trade database as the program's is: the station-wide
// ware-sale lock comes from the main workstation over the link. While POS1
// itself holds the lock for another operation the sale is refused with the
// main workstation's answer; released, the sale runs to its recording,
// its stock step on the main workstation, and the lock is free after it.
TEST(StationDayChild, Pos1SellsInTheShop)
{
    if (Env("NR_DAY_POS1_SHOP").empty()) GTEST_SKIP() << "runs only as POS1 of the shop sale test";
    const std::string folder = Env("NR_DAY_STATION");
    os::SetCommandLine(std::vector<std::string>{"forecourt", "-AppDir", folder, "-DataDir", folder + "pos1", "-DbDir",
                                                folder + "data/db", "aux", "-wsname", "pos1"});
    core::InitRudPath(true, false);
    core::SetLogLevel(core::kLogLevelDefault);
    core::SetOnLogLine([](const std::string& line) { std::printf("%s\n", line.c_str()); });
    station::testing::TNotedBoxes boxes;
    core::SetDialogService(&boxes);
    rtl::HeadlessDispatcher dispatcher;
    rtl::SetUiDispatcher(&dispatcher);
    ASSERT_TRUE(data::ShareInstallationFirebird());
    station::TEvts evts;
    db::TSqliteDeskConnection connection(folder + "data/db/station.db3");
    const std::string own = folder + "pos1/";
    std::filesystem::create_directories(own);
    station::TRudClientSettings c;
    c.Host = "127.0.0.1";
    c.ServerPort = static_cast<std::uint16_t>(std::atoi(Env("NR_DAY_PORT").c_str()));
    c.AnswerBindAddress = "127.0.0.1";
    c.AnswerPort = static_cast<std::uint16_t>(c.ServerPort + 1);
    c.Key = core::LoadStationKey(folder);
    c.Wsid = 1;
    auto host = std::make_unique<station::TStationLinkClientHost>(c, own + "link.spool", station::TNetworkHandlerPorts{},
                                                                  dispatcher);
    ASSERT_EQ(host->Connect(), 1) << boxes.Texts();
    std::shared_ptr<data::TibcDatabase> tradeDb;
    {
        station::TData data(connection);
        data.Forecourt().site.wsid = 1;
        data.Forecourt().site.mainComputer = false;
        pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
        station::TForecourtLoadOptions options;
        options.mainComputer = false;
        options.remoteController = [&](std::int32_t pump) { return host->RemoteController(pump); };
        options.today = rtl::DateOf(rtl::Now());
        station::StartWork(data, options);
        data.FillMissingStartValues();
        data.LoadRelayState();
        station::TStationServicesOptions o;
        o.dataDir = own;
        o.dbDir = folder + "data/db";
        o.frontDevices = true;
        o.firebirdShop = [&tradeDb]() -> std::unique_ptr<data::TShopStorageAdapter> {
            if (!tradeDb) tradeDb = data::tradedb::OpenInstallationTradeDatabase();
            return std::make_unique<data::TFbShopStorageAdapter>(*tradeDb);
        };
        station::TStationServices services(data, connection, o);
        services.Start();
        host->Start(data.Forecourt(), services.EventLog().Services(), &data.Notices());
        const auto until = [&](const std::function<bool()>& done) {
            for (int i = 0; i < 3000; ++i) {
                dispatcher.WaitUntil([] { return false; }, 20);
                dispatcher.ProcessPending();
                host->Tick(core::monotime::Millis());
                if (done()) return true;
            }
            return false;
        };
        data::TShopStorage* shop = services.Shop();
        Say(std::string("shop ") + (shop && shop->IsInitialized() && shop->UsesFB() ? "fb" : "none"));
        if (shop && shop->IsInitialized()) {
            station::TShopSaleContext context;
            context.storage = shop;
            context.ecr = services.Ecr();
            context.wsid = 1;
            context.mainComputer = false;
            context.mainWareOps = &host->WareOperations();
            context.showError = [](const std::string& text, const std::string&) { Say("refused: " + text); };
            context.confirm = [](const std::string&, const std::string&) { return true; };
            station::TShopPendingRecords pending(own + "shopops");
            station::TShopRecordServices record;
            record.eventLog = &services.EventLog();
            record.cash = &data.OwnCash();
            record.pending = &pending;
            record.tell = [](const std::string& text, const std::string&) { Say("told: " + text); };
            station::TShopSaleFinisher finisher(context, record);
            finisher.requestShopOperation = [&data](std::uint8_t kind, const std::string& text, std::string& reason) {
                return data.LockWareSales(kind, text, reason);
            };
            finisher.releaseShopOperation = [&data] { data.UnlockWareSales(); };
            station::TWareEntryServices entryServices;
            entryServices.beep = [](const std::string& text) { Say("beep: " + text); };
            entryServices.showError = context.showError;
            entryServices.confirm = context.confirm;
            station::TWareEntry entry(*shop, entryServices);
            entry.AddBarcode("4607001234562");
            finisher.paidSumField = entry.Total();
            devices::TEcrEvents* events = context.ecr ? context.ecr->Events() : nullptr;
            if (!events) {
                Say("no register");
            } else {
                events->Subscribe(&finisher, [&finisher](const devices::TEcrEvent& event) {
                    if (finisher.Busy()) finisher.HandleEcrEvent(event);
                });
                // Another operation of this workstation holds the lock.
                std::string holder;
                Say(std::string("held ") + (data.LockWareSales(2, "Инвентаризация", holder) ? "1" : "0"));
                finisher.Accept(entry.Lines());
                Say(std::string("busy ") + (finisher.Busy() ? "1" : "0"));
                Say(std::string("released ") + (data.UnlockWareSales() ? "1" : "0"));
                finisher.Accept(entry.Lines());
                const bool finished = until([&finisher] { return !finisher.Busy(); });
                events->Unsubscribe(&finisher);
                Say("sold " + std::to_string(finished ? finisher.LastCheckId() : -1));
                std::string after;
                Say(std::string("free ") + (data.LockWareSales(2, "Инвентаризация", after) ? "1" : "0"));
                data.UnlockWareSales();
                if (devices::TEcr* ecr = services.Ecr()) until([ecr] { return ecr->IsIdle(); });
            }
        }
        until([&] { return host->Spool() && host->Spool()->Pending() == 0; });
        Say("boxes: " + boxes.Texts());
        host->Stop();
    }
    host.reset();
}

// The main workstation's data module, services and shift report module as
// the program starts them, on the station folder; with the trade database
// as the shop's storage.
struct TMainModule {
    station::testing::TNotedBoxes boxes;
    rtl::HeadlessDispatcher dispatcher;
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    std::shared_ptr<data::TibcDatabase> tradeDb;
    std::unique_ptr<station::TData> data;
    std::unique_ptr<station::TStationServices> services;
    std::unique_ptr<station::TDataTimers> timers;
    station::testing::TAgreeingShiftDialogs dialogs;

    bool Start()
    {
        const std::string folder = Env("NR_DAY_STATION");
        os::SetCommandLine(std::vector<std::string>{"forecourt", "-AppDir", folder, "-DataDir", folder + "data",
                                                    "-DbDir", folder + "data/db"});
        core::InitRudPath(true, false);
        core::SetOnLogLine([](const std::string& line) { std::printf("%s\n", line.c_str()); });
        rtl::SetUiDispatcher(&dispatcher);
        core::SetDialogService(&boxes);
        if (!data::ShareInstallationFirebird()) return false;
        connection = std::make_unique<db::TSqliteDeskConnection>(data::stationdb::StationDbPath(core::RudDbDir()), false);
        data = std::make_unique<station::TData>(*connection);
        data->Forecourt().site.wsid = 0;
        data->Forecourt().site.mainComputer = true;
        pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
        pumps::SetDemoPumpStateFolder(core::RudDbDir());
        station::TForecourtLoadOptions options;
        options.mainComputer = true;
        options.today = rtl::DateOf(rtl::Now());
        station::StartWork(*data, options);
        data->FillMissingStartValues();
        data->LoadCouponKinds();
        data->LoadRelayState();
        station::TStationServicesOptions joins;
        joins.firebirdShop = [this]() -> std::unique_ptr<data::TShopStorageAdapter> {
            if (!tradeDb) tradeDb = data::tradedb::OpenInstallationTradeDatabase();
            return std::make_unique<data::TFbShopStorageAdapter>(*tradeDb);
        };
        services = std::make_unique<station::TStationServices>(*data, *connection, joins);
        services->Start();
        data->ApplyShopPayments();
        data->ShiftServices().dialogs = &dialogs;
        station::SetShiftReportMaker(&station::reports::GetRudReports());
        station::reports::GetRudReports().SetShopStorage([this]() -> station::IShopStore* {
            return services->Shop() && services->Shop()->IsInitialized() ? services->ShopPorts() : nullptr;
        });
        pumps::ResumePumpPollers();
        pumps::TFuelingPoint::ActivateInactivePoints(data->Forecourt());
        timers = std::make_unique<station::TDataTimers>(*data, services->TimerServices());
        timers->EnableTimers();
        return true;
    }
    bool Until(const std::function<bool()>& done)
    {
        for (int i = 0; i < 3000; ++i) {
            dispatcher.WaitUntil([] { return false; }, 20);
            dispatcher.ProcessPending();
            timers->PollTimerTimer();
            if (done()) return true;
        }
        return false;
    }
    bool RegisterIdle()
    {
        devices::TEcr* ecr = services->Ecr();
        return !ecr || Until([ecr] { return ecr->IsIdle(); });
    }
    ~TMainModule()
    {
        if (timers) timers->DisableTimers();
        timers.reset();
        station::reports::GetRudReports().SetShopStorage(nullptr);
        station::SetShiftReportMaker(nullptr);
        if (data) data->ShiftServices().dialogs = nullptr;
        services.reset();
        data.reset();
        dispatcher.ProcessPending();
    }
};

// The main workstation's operator: a prepaid fuelling on the third point,
// a post-paid one on the first, a shop sale of two bottles of water for
// cash through the sale window's finisher, and the station shift closed.
TEST(StationDayChild, MainWorkstationsShift)
{
    if (Env("NR_DAY_MAIN").empty()) GTEST_SKIP() << "runs only as the main workstation of the day test";
    TMainModule ws;
    ASSERT_TRUE(ws.Start());
    Say(std::string("open ") + (ws.data->IsRelayInProgress() ? "1" : "0"));
    const auto until = [&](const std::function<bool()>& done) { return ws.Until(done); };
    const auto& points = ws.data->Forecourt().fuelingPoints.Items();
    if (!Fuel(points.at(2)->EnabledPumps().front(), true, 3000, "prepaid", until, ws.boxes) ||
        !Fuel(points.at(0)->EnabledPumps().front(), false, 1500, "postpaid", until, ws.boxes))
        return;
    // A stock slice made during the shift: it goes with the close.
    ws.services->Shop()->ExecSQL("INSERT INTO wslices (code, created_at, name, is_active) VALUES (900, ?, 'смена', 1)",
                                 {ws.services->Shop()->Adapter().DateTimeValue(rtl::Now())});
    {
        // Two bottles of water scanned into the sale window's lines, paid in
        // cash through the window's finisher: the stock step, the receipt on
        // the demo register and the sale's recording.
        station::TShopSaleContext context;
        context.storage = ws.services->Shop();
        context.ecr = ws.services->Ecr();
        context.wsid = 0;
        context.mainComputer = true;
        context.showError = [](const std::string& text, const std::string&) { Say("shop error: " + text); };
        context.confirm = [](const std::string&, const std::string&) { return true; };
        station::TShopPendingRecords pending(core::RudDataDir() + "shopops");
        station::TShopRecordServices record;
        record.eventLog = &ws.services->EventLog();
        record.cash = &ws.data->OwnCash();
        record.pending = &pending;
        record.tell = [](const std::string& text, const std::string&) { Say("shop told: " + text); };
        station::TShopSaleFinisher finisher(context, record);
        // The shop's operations are one at a time across the station.
        finisher.requestShopOperation = [&ws](std::uint8_t kind, const std::string& text, std::string& reason) {
            return ws.data->LockWareSales(kind, text, reason);
        };
        finisher.releaseShopOperation = [&ws] { ws.data->UnlockWareSales(); };
        station::TWareEntryServices entryServices;
        entryServices.beep = [](const std::string& text) { Say("shop beep: " + text); };
        entryServices.showError = context.showError;
        entryServices.confirm = context.confirm;
        station::TWareEntry entry(*ws.services->Shop(), entryServices);
        entry.AddBarcode("4607001234562");
        entry.AddBarcode("4607001234562");
        finisher.paidSumField = entry.Total();
        devices::TEcrEvents* events = context.ecr ? context.ecr->Events() : nullptr;
        if (!events) {
            Say("no register");
            return;
        }
        events->Subscribe(&finisher, [&finisher](const devices::TEcrEvent& event) {
            if (finisher.Busy()) finisher.HandleEcrEvent(event);
        });
        finisher.Accept(entry.Lines());
        const bool finished = ws.Until([&finisher] { return !finisher.Busy(); });
        events->Unsubscribe(&finisher);
        if (!finished || finisher.LastCheckId() < 0) {
            Say("shop sale not finished");
            return;
        }
    }
    Say("sold");
    if (!ws.RegisterIdle()) Say("register busy");
    ws.boxes.Clear();
    try {
        ws.data->CloseRelay();
        Say(std::string("closed ") + (ws.data->IsRelayInProgress() ? "0" : "1"));
    } catch (const std::exception& e) {
        Say(std::string("close error: ") + e.what());
    }
    Say("boxes: " + ws.boxes.Texts());
}

// The next morning: the main workstation opens the next shift.
TEST(StationDayChild, OpensTheNextShift)
{
    if (Env("NR_DAY_NEXT").empty()) GTEST_SKIP() << "runs only as the next shift of the day test";
    TMainModule ws;
    ASSERT_TRUE(ws.Start());
    ws.boxes.Clear();
    ws.data->OpenRelay();
    Say(std::string("opened ") + (ws.data->IsRelayInProgress() ? "1" : "0"));
    Say("boxes: " + ws.boxes.Texts());
}


// The warehouse as a local store beside the closed shift: its database
// module and data services as skladarFB makes them, on the station folder.
// Says the status panel of the shift as the main window computes it, and
// what its reports of the closed shifts read: the retail sales of each
// closed shift, the best wares and the receipts' statistics of the day.
TEST(StationDayChild, TheWarehouseSeesTheClosedShift)
{
    if (Env("NR_DAY_WAREHOUSE").empty()) GTEST_SKIP() << "runs only as the warehouse of the day test";
    const std::string folder = Env("NR_DAY_STATION");
    os::SetCommandLine(std::vector<std::string>{"skladarFB", "-AppDir", folder, "-DataDir", folder + "data", "-DbDir",
                                                folder + "data/db", "-WorkAsLocalStore"});
    core::InitRudPath(true, false);
    core::SetOnLogLine([](const std::string& line) { std::printf("%s\n", line.c_str()); });
    rtl::HeadlessDispatcher dispatcher;
    rtl::SetUiDispatcher(&dispatcher);
    station::testing::TNotedBoxes boxes;
    core::SetDialogService(&boxes);
    ASSERT_TRUE(data::ShareInstallationFirebird());
    data::TDbmEnvironment env = data::DefaultDbmEnvironment();
    env.FatalHalt = [](const std::string& text) {
        Say("halt: " + text);
        std::_Exit(4);
    };
    {
        data::TWarehouseDbm dbm(env);
        data::TWarehouseShopStorage storage(dbm.FireDB());
        warehouse::TDataServicesContext context;
        context.Dbm = &dbm;
        context.ShopStorage = &storage;
        context.IsMainStore = [] { return false; };
        context.TradeObjectCode = [] { return 1; };
        warehouse::TDataServices services(std::move(context));
        warehouse::TMenuConditions conditions;
        conditions.mainStore = false;
        conditions.admin = true;
        conditions.shiftOpen = services.RelayInProgress();
        Say("panel " + warehouse::ComputeMenuStates(conditions).relay.panel2);

        data::tradedb::TShopStorageStatements db(storage);
        warehouse::TShiftReportHooks hooks;
        hooks.paymentName = [](std::int32_t id) { return std::to_string(id); };
        hooks.parentsGroupNames = [](std::int32_t) { return std::string(); };
        hooks.isWareABundling = [](std::int32_t) { return false; };
        const db::TDeskRows shifts = storage.OpenRecordSet("SELECT code, relay_id FROM relays ORDER BY code", {});
        for (const auto& shift : shifts.Rows) {
            const warehouse::TRetailSales sales = warehouse::GatherClosedRelaySells(
                db, hooks, rtl::VarToInt(shift[0]), -1, rtl::TDateTime(), rtl::TDateTime());
            for (const warehouse::TRetailSaleRow& r : sales.mtWareStatByRelay) {
                std::ostringstream line;
                line << std::fixed << "retail " << rtl::VarToInt(shift[1]) << " " << r.wareCode << " "
                     << std::setprecision(3) << r.sellAmt << " " << std::setprecision(2) << r.cost;
                Say(line.str());
            }
        }
        const rtl::TDateTime today = rtl::DateOf(rtl::Now());
        warehouse::TBestWaresParams best;
        best.start = rtl::TDateTime(today.Value() - 1);
        best.end = rtl::TDateTime(today.Value() + 2);
        for (const warehouse::TBestWareRow& r : warehouse::GatherBestWares(db, best, hooks.paymentName).mtBestWares) {
            std::ostringstream line;
            line << std::fixed << "best " << r.wareCode << " " << std::setprecision(3) << r.amount << " "
                 << std::setprecision(2) << r.cost;
            Say(line.str());
        }
        for (const warehouse::TCheckStatDay& d : warehouse::GatherCheckStat(db, best.start, best.end))
            Say("receipts " + std::to_string(d.checkAmount));
    }
    Say("boxes: " + boxes.Texts());
    dispatcher.ProcessPending();
}

// ---- The test ----

const std::vector<std::string> kNoLeakCheck{
    // The Firebird client's allocations outlive the process's leak check,
    // which then crashes.
    "ASAN_OPTIONS=detect_leaks=0"};

// A child of this test (its test named) and what it said on descriptor 3.
struct TChild {
    std::string said;
    int code = -1;
    std::string out;
};

TChild RunChild(const std::string& test, const std::vector<std::string>& env, const std::string& out)
{
    TChild c;
    c.out = out;
    int fds[2];
    if (::pipe(fds) != 0) return c;
    const pid_t pid =
        Spawn({"/proc/self/exe", "--gtest_filter=StationDayChild." + test}, env, out, {}, fds[1]);
    ::close(fds[1]);
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) c.said.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    c.code = pid > 0 ? Wait(pid) : -1;
    return c;
}

// The words after a line's tag, or none.
std::vector<std::string> Line(const std::string& said, const std::string& tag)
{
    std::istringstream in(said);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string first, word;
        words >> first;
        if (first != tag) continue;
        std::vector<std::string> rest;
        while (words >> word) rest.push_back(word);
        return rest;
    }
    return {};
}

// The records of a type the main workstation's event log holds from a
// workstation, by job; read while no main workstation runs.
std::map<std::int64_t, int> RecordsAtTheMain(const std::string& station, std::uint8_t wsid, data::RecordType type)
{
    std::map<std::int64_t, int> jobs;
    data::TRudEventLogSettings settings;
    settings.dataDir = station + "data/";
    settings.dbDir = station + "data/db/";
    data::TRudEventLog log(settings, {});
    if (!log.Open()) {
        ADD_FAILURE() << "the main workstation's event log opens";
        return jobs;
    }
    auto records = log.Enumeration();
    while (auto rec = records ? records->Next() : nullptr)
        if (rec->WSID() == wsid && rec->RecType() == static_cast<int>(type)) ++jobs[rec->EventGroupID()];
    return jobs;
}

// What a child said after the tag, to its end: the boxes it noted last.
std::string After(const std::string& said, const std::string& tag)
{
    const std::size_t at = said.rfind(tag);
    return at == std::string::npos ? "<nothing said>" : said.substr(at + tag.size());
}

struct TSaleRow {
    int wsid = 0;
    double litres = 0;
    double cost = 0;
};

std::vector<TSaleRow> SaleRows(const std::string& dbPath)
{
    db::TSqliteDeskConnection c(dbPath);
    std::vector<TSaleRow> rows;
    for (const auto& r : c.Query("SELECT \"WSID\", \"Amount\", \"Cost\" FROM \"output\" ORDER BY \"WSID\", \"TimeStamp\"").Rows)
        rows.push_back({rtl::VarToInt(r[0]), rtl::VarToDouble(r[1]), rtl::VarToDouble(r[2])});
    return rows;
}

// The litres and money of the shift's realization by payment type.
std::pair<double, double> RealizationTotals(const std::string& dbPath)
{
    db::TSqliteDeskConnection c(dbPath);
    const auto rows = c.Query("SELECT sum(\"Amount\"), sum(\"Cost\") FROM \"realization\"").Rows;
    if (rows.empty() || rows[0][0].IsNull())
        return {0.0, 0.0};
    return {rtl::VarToDouble(rows[0][0]), rtl::VarToDouble(rows[0][1])};
}

struct TRelayRow {
    int relayId = 0;
    bool inProgress = false;
    bool ended = false;
    double takings = 0;
    bool closing = false;
};

std::map<int, TRelayRow> RelayRows(const std::string& dbPath)
{
    db::TSqliteDeskConnection c(dbPath);
    std::map<int, TRelayRow> rows;
    for (const auto& r :
         c.Query("SELECT \"WSID\", \"RelayID\", \"InProgress\", \"EndTime\", \"CashIncoming\", \"Closing\" "
                 "FROM \"Relay\"")
             .Rows)
        rows[rtl::VarToInt(r[0])] = {r[1].IsNull() ? 0 : rtl::VarToInt(r[1]), rtl::VarToInt(r[2]) != 0, !r[3].IsNull(),
                                     r[4].IsNull() ? 0.0 : rtl::VarToDouble(r[4]),
                                     !r[5].IsNull() && rtl::VarToInt(r[5]) != 0};
    return rows;
}

// A money figure of the report as it prints it ("1 234,50" or "1234.50").
double Money(std::string text)
{
    std::string digits;
    for (char ch : text)
        if ((ch >= '0' && ch <= '9') || ch == '-') digits += ch;
        else if (ch == ',' || ch == '.') digits += '.';
    return digits.empty() ? 0.0 : std::atof(digits.c_str());
}

// The " Движение денег " page of a shift report: per workstation ("РМ №1",
// "РМ №2", "ВСЕГО") each row's name and figure, read off the page as the
// figure printed to the right of its name.
std::map<std::string, std::map<std::string, double>> MoneyPage(const report::TPreparedReport& r)
{
    std::map<std::string, std::map<std::string, double>> money;
    for (const report::TPreparedPage& page : r.pages) {
        bool on = false;
        std::string ws;
        std::vector<const report::TPageItem*> items;
        for (const report::TPageItem& item : page.items) items.push_back(&item);
        std::stable_sort(items.begin(), items.end(), [](const auto* a, const auto* b) {
            return a->y != b->y ? a->y < b->y : a->x < b->x;
        });
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::string text = rtl::text::Trim(items[i]->text);
            if (text == "Движение денег") {
                on = true;
                continue;
            }
            if (!on || i + 1 >= items.size() || items[i + 1]->y != items[i]->y) continue;
            const std::string value = rtl::text::Trim(items[i + 1]->text);
            if (text == "АРМ") ws = value;
            else if (text.find(", ") != std::string::npos) money[ws.empty() ? "ВСЕГО" : ws][text] = Money(value);
            ++i;
        }
    }
    return money;
}

// POS1 has its own demo register, as the main workstation has: its devices
// row (the one the configurator makes with a workstation, no register)
// takes the main workstation's devices.
void GivePos1TheMainsDevices(db::IDeskConnection& c)
{
    c.Exec("DELETE FROM \"Devices\" WHERE \"WSID\" = 1");
    c.Exec("CREATE TEMP TABLE pos1_devices AS SELECT * FROM \"Devices\" WHERE \"WSID\" = 0");
    c.Exec("UPDATE pos1_devices SET \"WSID\" = 1");
    c.Exec("INSERT INTO \"Devices\" SELECT * FROM pos1_devices");
    c.Exec("DROP TABLE pos1_devices");
}

// POS1's shop sale with the main workstation running (the program), its
// shop in the trade database: the ware-sale lock is the main workstation's.
TEST(StationDay, Pos1SellsInTheShopWithTheMainsWareSaleLock)
{
    if (data::FindFirebirdServerProgram().empty() || data::FindIsqlProgram().empty())
        GTEST_SKIP() << "no Firebird server (firebird3.0-server) or isql-fb (firebird3.0-utils)";
    const std::string dir = os::testing::FreshTestFolder("pos1shop");
    const std::string station = dir + "/st/";
    const std::string dbPath = station + "data/db/station.db3";
    {
        const pid_t pid = Spawn({NR_DEMO_STATION_PROGRAM, station, "POS1"}, {}, dir + "/maker.out");
        ASSERT_EQ(pid > 0 ? Wait(pid) : -1, 0) << ReadFile(dir + "/maker.out");
    }
    const std::uint16_t serverPort = os::testing::FreeLocalPort();
    ASSERT_GT(serverPort, 0);
    std::ofstream(station + "trade.ini") << "ServerPort=" << serverPort << "\n";
    data::LocalFirebirdServer server;
    server.root = station + "fbserver";
    server.port = serverPort;
    data::TLocalFirebirdServerStop stopped(server);
    {
        const pid_t pid = Spawn({NR_DEMO_STATION_PROGRAM, station, "POS1", "-trade"}, kNoLeakCheck, dir + "/maker.out");
        ASSERT_EQ(pid > 0 ? Wait(pid) : -1, 0) << ReadFile(dir + "/maker.out");
    }
    {
        db::TSqliteDeskConnection c(dbPath);
        GivePos1TheMainsDevices(c);
    }
    const std::string mainLog = station + "data/logs/forecourt.log";
    const auto logs = [&] { return "\n--- main\n" + ReadFile(mainLog) + ReadFile(dir + "/main.err"); };
    const auto writePorts = [&](int base) {
        std::ofstream(station + "RudPorts.ini") << "WplBasePort=" << base << "\nWplBindAddress=127.0.0.1\n"
                                                << "SqliteServerPort=" << base + 4 << "\n";
    };
    const TListeningProgram main = StartOnFreePorts(
        5, mainLog, writePorts,
        [&] {
            return Spawn({NR_FORECOURT_PROGRAM, "-AppDir", station, "-DataDir", station + "data", "-DbDir",
                          station + "data/db", "headless"},
                         kNoLeakCheck, {}, dir + "/main.err");
        },
        [](int base) { return "Сервер связи станции: порт " + std::to_string(base); });
    ASSERT_GT(main.pid, 0) << logs();
    struct TKilled {
        pid_t pid;
        ~TKilled()
        {
            if (pid > 0 && ::kill(pid, SIGKILL) == 0) Wait(pid);
        }
    } mainGuard{main.pid};
    ASSERT_TRUE(Appears(mainLog, "Сервер связи станции: порт " + std::to_string(main.port))) << logs();

    const TChild pos1 = RunChild("Pos1SellsInTheShop",
                                 {"NR_DAY_POS1_SHOP=1", "NR_DAY_STATION=" + station,
                                  "NR_DAY_PORT=" + std::to_string(main.port), "ASAN_OPTIONS=detect_leaks=0"},
                                 dir + "/pos1.out");
    EXPECT_EQ(pos1.code, 0) << pos1.said << ReadFile(pos1.out) << logs();
    EXPECT_EQ(Line(pos1.said, "shop"), (std::vector<std::string>{"fb"})) << pos1.said << ReadFile(pos1.out);
    EXPECT_EQ(Line(pos1.said, "held"), (std::vector<std::string>{"1"})) << pos1.said;
    // Refused while held, with the main workstation's answer, not "no link".
    EXPECT_EQ(Line(pos1.said, "busy"), (std::vector<std::string>{"0"})) << pos1.said;
    EXPECT_NE(pos1.said.find("refused: Продажи товаров запрещены: "), std::string::npos) << pos1.said;
    EXPECT_EQ(pos1.said.find("Нет связи с главным компьютером"), std::string::npos) << pos1.said;
    EXPECT_EQ(Line(pos1.said, "released"), (std::vector<std::string>{"1"})) << pos1.said;
    const std::vector<std::string> sold = Line(pos1.said, "sold");
    ASSERT_EQ(sold.size(), 1u) << pos1.said << ReadFile(pos1.out);
    EXPECT_GE(std::stoi(sold[0]), 0) << "the sale recorded\n" << pos1.said << ReadFile(pos1.out) << logs();
    EXPECT_EQ(Line(pos1.said, "free"), (std::vector<std::string>{"1"})) << "the sale let its lock go\n" << pos1.said;
    // Nothing else was said to the operator.
    EXPECT_EQ(pos1.said.find("told: "), std::string::npos) << pos1.said;
    EXPECT_EQ(pos1.said.find("beep: "), std::string::npos) << pos1.said;
    ASSERT_EQ(::kill(main.pid, SIGTERM), 0);
    EXPECT_EQ(Wait(main.pid), 0) << logs();
    mainGuard.pid = -1;
}

TEST(StationDay, ADayAtTheStationThroughItsPrograms)
{
    if (data::FindFirebirdServerProgram().empty() || data::FindIsqlProgram().empty())
        GTEST_SKIP() << "no Firebird server (firebird3.0-server) or isql-fb (firebird3.0-utils)";
    // A short folder: the server's database paths must stay under 128 bytes.
    const std::string dir = os::testing::FreshTestFolder("day");
    const std::string station = dir + "/st/";
    const std::string dbPath = station + "data/db/station.db3";
    {
        const pid_t pid = Spawn({NR_DEMO_STATION_PROGRAM, station, "POS1"}, {}, dir + "/maker.out");
        ASSERT_EQ(pid > 0 ? Wait(pid) : -1, 0) << ReadFile(dir + "/maker.out");
    }
    const std::uint16_t serverPort = os::testing::FreeLocalPort();
    ASSERT_GT(serverPort, 0);
    std::ofstream(station + "trade.ini") << "ServerPort=" << serverPort << "\n";
    data::LocalFirebirdServer server;
    server.root = station + "fbserver";
    server.port = serverPort;
    data::TLocalFirebirdServerStop stopped(server);
    {
        const pid_t pid = Spawn({NR_DEMO_STATION_PROGRAM, station, "POS1", "-trade"}, kNoLeakCheck, dir + "/maker.out");
        ASSERT_EQ(pid > 0 ? Wait(pid) : -1, 0) << ReadFile(dir + "/maker.out");
    }
    const std::string isqlLog = dir + "/isql.out";
    // The warehouse's event as it is posted, noted on the way.
    Isql(station,
         "CREATE TABLE posted_events (name VARCHAR(64));\nCOMMIT;\nSET TERM ^ ;\n"
         "CREATE OR ALTER PROCEDURE POSTEVENT (EVENT_NAME VARCHAR(64)) AS BEGIN "
         "INSERT INTO posted_events VALUES (:EVENT_NAME); POST_EVENT :EVENT_NAME; END^\nSET TERM ; ^\nCOMMIT;\n",
         isqlLog);
    {
        // The shift reports are kept as files named by their shift's start:
        // the demo's shift began an hour ago.
        db::TSqliteDeskConnection c(dbPath);
        c.Exec("UPDATE \"afscfg\" SET \"ReportKeepingTime\" = 30");
        GivePos1TheMainsDevices(c);
        c.Exec("UPDATE \"Relay\" SET \"StartTime\" = ?",
               {db::TDeskTable::ToStored(db::TFieldType::ftDateTime,
                                         rtl::Variant(rtl::TDateTime(rtl::Now().Value() - 1.0 / 24)))});
    }
    const int mainStartRelay = RelayRows(dbPath).at(0).relayId;

    // ---- The main workstation and POS1 over the link ----
    const std::string mainLog = station + "data/logs/forecourt.log";
    const auto logs = [&] { return "\n--- main\n" + ReadFile(mainLog) + ReadFile(dir + "/main.err"); };
    // The link's four ports and the SQLite server's, free here.
    const auto writePorts = [&](int base) {
        std::ofstream(station + "RudPorts.ini") << "WplBasePort=" << base << "\nWplBindAddress=127.0.0.1\n"
                                                << "SqliteServerPort=" << base + 4 << "\n";
    };
    const TListeningProgram main = StartOnFreePorts(
        5, mainLog, writePorts,
        [&] {
            return Spawn({NR_FORECOURT_PROGRAM, "-AppDir", station, "-DataDir", station + "data", "-DbDir",
                          station + "data/db", "headless"},
                         kNoLeakCheck, {}, dir + "/main.err");
        },
        [](int base) { return "Сервер связи станции: порт " + std::to_string(base); });
    ASSERT_GT(main.pid, 0) << logs();
    struct TKilled {
        pid_t pid;
        ~TKilled()
        {
            if (pid > 0 && ::kill(pid, SIGKILL) == 0) Wait(pid);
        }
    } mainGuard{main.pid};
    ASSERT_TRUE(Appears(mainLog, "Сервер связи станции: порт " + std::to_string(main.port))) << logs();

    const std::vector<std::string> pos1Env{"NR_DAY_POS1=1", "NR_DAY_STATION=" + station,
                                           "NR_DAY_PORT=" + std::to_string(main.port)};
    const TChild pos1 = RunChild("Pos1sShift", pos1Env, dir + "/pos1.out");
    EXPECT_EQ(pos1.code, 0) << pos1.said << ReadFile(pos1.out) << logs();
    EXPECT_EQ(Line(pos1.said, "opened"), (std::vector<std::string>{"1"})) << pos1.said << ReadFile(pos1.out);
    const auto pos1Prepaid = Line(pos1.said, "prepaid"), pos1Postpaid = Line(pos1.said, "postpaid");
    ASSERT_EQ(pos1Prepaid.size(), 2u) << pos1.said << ReadFile(pos1.out) << logs();
    ASSERT_EQ(pos1Postpaid.size(), 2u) << pos1.said << ReadFile(pos1.out) << logs();
    EXPECT_EQ(pos1Prepaid[1], "1000") << "the prepaid dose ran out";
    EXPECT_EQ(pos1Postpaid[1], "2000") << "the post-paid dose ran out";
    EXPECT_EQ(Line(pos1.said, "closed"), (std::vector<std::string>{"1"})) << pos1.said << ReadFile(pos1.out);
    EXPECT_EQ(pos1.said.find("Для проведения операции все ТРК"), std::string::npos) << pos1.said;
    EXPECT_EQ(pos1.said.find("records not"), std::string::npos) << pos1.said;
    // The close's question alone: no refusal, no failed step.
    EXPECT_EQ(After(pos1.said, "boxes: "), "Подтвердите: ВЫ ДЕЙСТВИТЕЛЬНО ХОТИТЕ ЗАКРЫТЬ СМЕНУ?\n\n") << pos1.said;
    {
        const auto relays = RelayRows(dbPath);
        ASSERT_EQ(relays.count(1), 1u) << "POS1's shift row";
        EXPECT_FALSE(relays.at(1).inProgress);
        EXPECT_TRUE(relays.at(1).ended);
        EXPECT_TRUE(relays.at(0).inProgress) << "the station's shift is still open";
    }
    // The main workstation ends on its stop signal, having said nothing
    // went wrong.
    ASSERT_EQ(::kill(main.pid, SIGTERM), 0);
    EXPECT_EQ(Wait(main.pid), 0) << logs();
    EXPECT_EQ(ReadFile(dir + "/main.err").find("Ошибка"), std::string::npos) << logs();
    mainGuard.pid = -1;
    // POS1's two sales reached the main workstation over the link, once each.
    EXPECT_EQ(RecordsAtTheMain(station, 1, data::RecordType::Output),
              (std::map<std::int64_t, int>{{std::stoll(pos1Prepaid[0]), 1}, {std::stoll(pos1Postpaid[0]), 1}}));

    // ---- The main workstation's operator and the station shift's close ----
    const TChild closing = RunChild("MainWorkstationsShift", {"NR_DAY_MAIN=1", "NR_DAY_STATION=" + station,
                                                              "ASAN_OPTIONS=detect_leaks=0"},
                                    dir + "/close.out");
    EXPECT_EQ(closing.code, 0) << closing.said << ReadFile(closing.out);
    EXPECT_EQ(Line(closing.said, "open"), (std::vector<std::string>{"1"})) << closing.said;
    const auto mainPrepaid = Line(closing.said, "prepaid"), mainPostpaid = Line(closing.said, "postpaid");
    ASSERT_EQ(mainPrepaid.size(), 2u) << closing.said << ReadFile(closing.out);
    ASSERT_EQ(mainPostpaid.size(), 2u) << closing.said << ReadFile(closing.out);
    EXPECT_EQ(mainPrepaid[1], "3000");
    EXPECT_EQ(mainPostpaid[1], "1500");
    EXPECT_NE(closing.said.find("sold\n"), std::string::npos) << closing.said << ReadFile(closing.out);
    EXPECT_EQ(closing.said.find("register busy"), std::string::npos) << closing.said;
    EXPECT_EQ(closing.said.find("shop "), std::string::npos) << "the sale said nothing to its operator\n"
                                                             << closing.said;
    EXPECT_EQ(Line(closing.said, "closed"), (std::vector<std::string>{"1"})) << closing.said << ReadFile(closing.out);
    // No box of a refused or failed step.
    EXPECT_EQ(After(closing.said, "boxes: "), "\n") << closing.said << ReadFile(closing.out);
    const std::string closeLog = ReadFile(mainLog) + ReadFile(closing.out);
    EXPECT_EQ(closeLog.find("Закрытие смены:"), std::string::npos) << "no step of the close failed\n" << closeLog;

    // The day's four fuellings, each booked once to the workstation that
    // ran it.
    const std::vector<TSaleRow> sales = SaleRows(dbPath);
    ASSERT_EQ(sales.size(), 4u) << logs();
    std::map<int, double> litres, fuelMoney;
    for (const TSaleRow& s : sales) {
        litres[s.wsid] += s.litres;
        fuelMoney[s.wsid] += s.cost;
    }
    EXPECT_NEAR(litres[0], 4.5, 0.0005);
    EXPECT_NEAR(litres[1], 3.0, 0.0005);
    // Nothing half-closed: both shifts ended, neither left closing, and
    // each workstation's takings in its row.
    const auto relays = RelayRows(dbPath);
    for (int ws : {0, 1}) {
        EXPECT_FALSE(relays.at(ws).inProgress) << ws;
        EXPECT_TRUE(relays.at(ws).ended) << ws;
        EXPECT_FALSE(relays.at(ws).closing) << ws;
    }
    EXPECT_NEAR(relays.at(0).takings, fuelMoney[0] + 90.0, 0.005);
    EXPECT_NEAR(relays.at(1).takings, fuelMoney[1], 0.005);
    // The report's breakdown of the realization is the station's: POS1's
    // fuel is in it as it is in the counters and the totals.
    const auto [realizedLitres, realizedMoney] = RealizationTotals(dbPath);
    EXPECT_NEAR(realizedLitres, litres[0] + litres[1], 0.0005) << "regression: only the main's own fuel";
    EXPECT_NEAR(realizedMoney, fuelMoney[0] + fuelMoney[1], 0.005);

    // The shift report kept as a file, its money page adding up: each
    // workstation's takings, and the station's their sum with the shop's.
    std::vector<std::string> reports;
    for (const auto& f : std::filesystem::recursive_directory_iterator(station + "data"))
        if (f.path().extension() == ".frp") reports.push_back(f.path().string());
    ASSERT_EQ(reports.size(), 1u) << "the station shift's report";
    // The saved reports the main menu offers list it under its shift's start.
    const std::vector<station::TSavedReportChoice> saved = station::SavedReportChoices(station + "data");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(std::filesystem::path(saved[0].path), std::filesystem::path(reports[0]));
    const report::TPreparedReport shiftReport = report::LoadPreparedFile(reports[0]);
    const auto money = MoneyPage(shiftReport);
    const std::string total = "Выручка ИТОГО, р.", fuel = "Выручка по НП, р.", shop = "Выручка по товарам, р.";
    ASSERT_EQ(money.count("ВСЕГО"), 1u) << "the station's column of the money page";
    ASSERT_EQ(money.count("РМ №1"), 1u) << "the main workstation's rows";
    ASSERT_EQ(money.count("РМ №2"), 1u) << "POS1's rows";
    const auto figure = [&](const std::string& ws, const std::string& row) {
        const auto& rows = money.at(ws);
        const auto at = rows.find(row);
        EXPECT_NE(at, rows.end()) << ws << ": " << row;
        return at == rows.end() ? -1.0 : at->second;
    };
    EXPECT_NEAR(figure("РМ №1", fuel), fuelMoney[0], 0.005);
    EXPECT_NEAR(figure("РМ №1", shop), 90.0, 0.005);
    EXPECT_NEAR(figure("РМ №2", fuel), fuelMoney[1], 0.005) << "POS1's takings of its own shift";
    for (const std::string& row : {fuel, shop, total, std::string("Передано по смене, р.")})
        EXPECT_NEAR(figure("РМ №1", row) + figure("РМ №2", row), figure("ВСЕГО", row), 0.005) << row;
    EXPECT_NEAR(figure("ВСЕГО", total), fuelMoney[0] + fuelMoney[1] + 90.0, 0.005);

    // The closed shift in the trade database: its sale in its interval, by
    // ware and workstation, the receipts' statistics, the shift's slice
    // gone and "RelayClosed" posted. (The per-ware table WareStat is stored
    // when a closed shift's report is viewed, not by the close.)
    const char* const statisticsSql =
        "SELECT COUNT(*) AS SHIFTS FROM relays;\n"
        "SELECT relay_id AS SOLD_IN FROM relays r WHERE EXISTS (SELECT 1 FROM relay_sell_intervals i "
        "WHERE i.relay_code = r.code);\n"
        "SELECT COUNT(*) AS INTERVALS FROM relay_sell_intervals;\n"
        "SELECT ws_id AS WS, ware_code AS WARE, CAST(amount AS NUMERIC(9,3)) AS AMOUNT, "
        "CAST(cost AS NUMERIC(9,2)) AS COST FROM relay_sell_details;\n"
        "SELECT checkamount AS RECEIPTS, CAST(checksum AS NUMERIC(9,2)) AS RECEIPTS_SUM FROM warecheck_stat;\n"
        "SELECT COUNT(*) AS SHIFT_SLICES FROM wslices WHERE code = 900;\n"
        "SELECT COUNT(*) AS RELAY_CLOSED FROM posted_events WHERE name = 'RelayClosed';\n";
    EXPECT_EQ(Values(Isql(station, statisticsSql, isqlLog)),
              "SHIFTS=1\nSOLD_IN=" + std::to_string(mainStartRelay) +
                  "\nINTERVALS=1\nWS=0\nWARE=1001\nAMOUNT=2.000\nCOST=90.00\nRECEIPTS=1\n"
                  "RECEIPTS_SUM=90.00\nSHIFT_SLICES=0\nRELAY_CLOSED=1\n");

    // ---- The warehouse beside the closed shift ----
    // The main workstation runs again (a local store works through it), the
    // shift still closed; skladarFB starts as the shop's local store and
    // reaches its main window, and ends on its stop signal.
    const TListeningProgram again = StartOnFreePorts(
        5, mainLog, writePorts,
        [&] {
            return Spawn({NR_FORECOURT_PROGRAM, "-AppDir", station, "-DataDir", station + "data", "-DbDir",
                          station + "data/db", "headless"},
                         kNoLeakCheck, {}, dir + "/main.err");
        },
        [](int base) { return "Сервер связи станции: порт " + std::to_string(base); });
    ASSERT_GT(again.pid, 0) << logs();
    mainGuard.pid = again.pid;
    ASSERT_TRUE(Appears(mainLog, "Готов к работе", 2)) << logs();
    {
        const std::string skladarLog = station + "data/logs/skladarFB.log";
        const std::vector<std::string> offscreen{"QT_QPA_PLATFORM=offscreen", "ASAN_OPTIONS=detect_leaks=0"};
        const pid_t skladar = Spawn({NR_SKLADAR_PROGRAM, "-AppDir", station, "-DataDir", station + "data", "-DbDir",
                                     station + "data/db", "-WorkAsLocalStore"},
                                    offscreen, {}, dir + "/skladar.err");
        ASSERT_GT(skladar, 0);
        TKilled skladarGuard{skladar};
        ASSERT_TRUE(Appears(skladarLog, "Главное окно открыто")) << ReadFile(dir + "/skladar.err") << ReadFile(skladarLog);
        const std::string started = ReadFile(skladarLog);
        EXPECT_NE(started.find("Клиент подключен к главному компьютеру"), std::string::npos) << started;
        EXPECT_NE(started.find("Хранилище документов: локальный склад"), std::string::npos) << started;
        ASSERT_EQ(::kill(skladar, SIGTERM), 0);
        EXPECT_EQ(Wait(skladar), 0) << ReadFile(dir + "/skladar.err");
        skladarGuard.pid = -1;
        EXPECT_EQ(ReadFile(dir + "/skladar.err").find("Ошибка"), std::string::npos) << ReadFile(dir + "/skladar.err");
    }
    ASSERT_EQ(::kill(again.pid, SIGTERM), 0);
    EXPECT_EQ(Wait(again.pid), 0) << logs();
    EXPECT_EQ(ReadFile(dir + "/main.err").find("Ошибка"), std::string::npos) << logs();
    mainGuard.pid = -1;
    // What the local store's window and its reports of the closed shifts
    // read there.
    const TChild warehouse = RunChild("TheWarehouseSeesTheClosedShift",
                                      {"NR_DAY_WAREHOUSE=1", "NR_DAY_STATION=" + station, "ASAN_OPTIONS=detect_leaks=0"},
                                      dir + "/warehouse.out");
    EXPECT_EQ(warehouse.code, 0) << warehouse.said << ReadFile(warehouse.out);
    EXPECT_EQ(warehouse.said, "panel Смена закрыта\nretail " + std::to_string(mainStartRelay) +
                                  " 1001 2.000 90.00\nbest 1001 2.000 90.00\nreceipts 1\nboxes: \n")
        << ReadFile(warehouse.out);

    // ---- The next shift ----
    const TChild next = RunChild("OpensTheNextShift", {"NR_DAY_NEXT=1", "NR_DAY_STATION=" + station,
                                                        "ASAN_OPTIONS=detect_leaks=0"},
                                 dir + "/next.out");
    EXPECT_EQ(next.code, 0) << next.said << ReadFile(next.out);
    EXPECT_EQ(Line(next.said, "opened"), (std::vector<std::string>{"1"})) << next.said << ReadFile(next.out);
    EXPECT_EQ(next.said.find("Ошибка"), std::string::npos) << next.said;
    const auto after = RelayRows(dbPath);
    EXPECT_TRUE(after.at(0).inProgress);
    EXPECT_FALSE(after.at(0).ended);
    EXPECT_NE(after.at(0).relayId, mainStartRelay) << "a new shift";
    EXPECT_FALSE(after.at(1).inProgress) << "POS1 opens its own shift itself";
}

}  // namespace station_day
