// The end of a station's day on a demo station whose shop is in the trade
// database: the main workstation's data module, services and shift report
// module started as the program starts them, in a child of the test (the
// test process never loads the Firebird client), close the station shift.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/system/base_paths.h"
#include "core/base/system/install_folders.h"
#include "data/db/station_db.h"
#include "data/db/station_demo.h"
#include "data/events/rud_event_log.h"
#include "data/events/ware_sale_records.h"
#include "data/firebird/fb_local_server.h"
#include "data/firebird/installation_firebird.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/station_trade_upgrade.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_poller.h"
#include "devices/pumps/demo_pump.h"
#include "platform/db/desk_table.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/command_line.h"
#include "platform/os/tests/free_ports.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/app/station_services.h"
#include "station/app/tests/services_test_support.h"
#include "station/data/shift_report_maker.h"
#include "station/data/start_work.h"
#include "station/data/station_data.h"
#include "station/forecourt/tests/program_test_support.h"
#include "station/forecourt/tests/trade_isql_support.h"
#include "station/reports/rud_reports.h"
#include "station/shop/shop_ports.h"
#include "station/shop/shop_sale_finisher.h"

namespace shift_close {

using namespace forecourt_testing;

// Sends one result line to descriptor 3, the write end of the pipe the parent test reads, so
// results stay apart from the log lines that go to stdout. A short or failed write ends the
// process at once with code 3, which the parent sees as a non-zero exit.
void Say(const std::string& line)
{
    const std::string text = line + "\n";
    if (::write(3, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

// The workstation's half of the close test. In an ordinary run the variable is unset and it skips;
// the parent below starts the same binary again with a filter for this test and the station's
// folder in the environment. What it does is judged by the parent, from the lines sent through Say
// and from the databases it leaves.
TEST(ForecourtShiftCloseChild, ClosesTheStationShift)
{
    if (!std::getenv("NR_SHIFT_CLOSE_STATION")) GTEST_SKIP() << "runs only as the workstation the close test starts";
    // The folder ends with a slash, as the parent builds it, so the paths below are made by plain
    // joining.
    const std::string folder = std::getenv("NR_SHIFT_CLOSE_STATION");
    os::SetCommandLine(std::vector<std::string>{"forecourt", "-AppDir", folder, "-DataDir", folder + "data", "-DbDir",
                                                folder + "data/db"});
    core::InitRudPath(true, false);
    // Log lines go to stdout, which the parent keeps in close.out and searches for messages of
    // failed steps.
    core::SetOnLogLine([](const std::string& line) { std::printf("%s\n", line.c_str()); });
    rtl::HeadlessDispatcher dispatcher;
    rtl::SetUiDispatcher(&dispatcher);
    station::testing::TNotedBoxes boxes;
    core::SetDialogService(&boxes);
    ASSERT_TRUE(data::ShareInstallationFirebird());
    db::TSqliteDeskConnection connection(data::stationdb::StationDbPath(core::RudDbDir()), false);
    // Declared outside the block because the shop adapter gets only the dereferenced database, not
    // a share in its ownership: the services that hold the adapter must be gone before this
    // pointer is.
    std::shared_ptr<data::TibcDatabase> tradeDb;
    {
        station::TData data(connection);
        data.Forecourt().site.wsid = 0;
        data.Forecourt().site.mainComputer = true;
        pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
        pumps::SetDemoPumpStateFolder(core::RudDbDir());
        station::TForecourtLoadOptions options;
        options.mainComputer = true;
        options.today = rtl::DateOf(rtl::Now());
        station::StartWork(data, options);
        data.FillMissingStartValues();
        data.LoadCouponKinds();
        data.LoadRelayState();
        station::TStationServicesOptions joins;
        // The trade database is opened on the first call; a later call builds a new adapter on the
        // same connection.
        joins.firebirdShop = [&tradeDb]() -> std::unique_ptr<data::TShopStorageAdapter> {
            if (!tradeDb) tradeDb = data::tradedb::OpenInstallationTradeDatabase();
            return std::make_unique<data::TFbShopStorageAdapter>(*tradeDb);
        };
        station::TStationServices services(data, connection, joins);
        services.Start();
        data.ApplyShopPayments();
        station::testing::TAgreeingShiftDialogs dialogs;
        data.ShiftServices().dialogs = &dialogs;
        station::SetShiftReportMaker(&station::reports::GetRudReports());
        // The reports ask for the shop each time they need it and get null until the shop is
        // initialized. The lambda refers to the local services, so it has to be taken back before
        // they are destroyed.
        station::reports::GetRudReports().SetShopStorage([&services]() -> station::IShopStore* {
            return services.Shop() && services.Shop()->IsInitialized() ? services.ShopPorts() : nullptr;
        });
        pumps::ResumePumpPollers();
        // Closes the shift and reports the state found afterwards, not merely that the call
        // returned. An exception becomes a line such as "first error: ...", so the parent's
        // comparison shows its text and the run goes on to the next step.
        const auto close = [&](const char* what) {
            try {
                data.CloseRelay();
                Say(std::string(what) + (data.IsRelayInProgress() ? " open" : " closed"));
            } catch (const std::exception& e) {
                Say(std::string(what) + " error: " + e.what());
            }
        };
        // The demo's shift, opened by the maker, then a shift of this
        // workstation with a shop sale: two bottles of water for cash.
        close("first");
        // Opening asks the user to confirm; that question is the one box text the parent expects
        // at the end.
        data.OpenRelay();
        Say(std::string("second ") + (data.IsRelayInProgress() ? "open" : "closed"));
        // A stock slice made during the shift: it goes with the close.
        services.Shop()->ExecSQL("INSERT INTO wslices (code, created_at, name, is_active) VALUES (900, ?, 'смена', 1)",
                                 {services.Shop()->Adapter().DateTimeValue(rtl::Now())});
        {
            // The sale is recorded twice, as rows of the shop's storage and as an event in the
            // log, and both must tell the same: 2 pieces at 45 make 90, paid in full. The payments
            // are applied after both and before the close.
            station::TShopOpRows sale;
            sale.check.wsid = 0;
            sale.check.checkTime = rtl::Now();
            sale.check.checkTotal = sale.check.paidSum = rtl::Currency::FromInt(90);
            data::TSellRecord line;
            line.timeStamp = sale.check.checkTime;
            line.wareCode = 1001;
            line.amount = 2;
            line.origPrice = rtl::Currency::FromInt(45);
            line.price = 45;
            line.cost = 90;
            line.selfPrice = 30;
            sale.sells.push_back(line);
            station::WriteShopOpRows(*services.Shop(), sale);
            data::TWareSellRec record;
            record.wc = 1001;
            record.qty = 2;
            record.prc = 45;
            record.sum = 90;
            services.EventLog().LogWareSell(record);
            data.ApplyShopPayments();
        }
        close("second");
        // The noted texts end with a line break of their own and Say adds another, hence the empty
        // line at the end of the parent's expected text.
        Say("boxes: " + boxes.Texts());
        // The report module and its maker are reached through globals that outlive this block, so
        // their links to the local services are cut while those still exist; the dialogs,
        // destroyed first, are unhooked too.
        station::reports::GetRudReports().SetShopStorage(nullptr);
        station::SetShiftReportMaker(nullptr);
        data.ShiftServices().dialogs = nullptr;
    }
    // Runs what is still queued while the dispatcher exists.
    dispatcher.ProcessPending();
}

// Turns off AddressSanitizer's leak check in the child processes that work with the trade
// database; the first, plain run of the station maker keeps it.
const std::vector<std::string> kNoLeakCheck{"ASAN_OPTIONS=detect_leaks=0"};

// Prepares the station in a fixed order: the maker builds it, trade.ini gets a free port, and only
// then does the maker's second run add the trade database. The child then closes two shifts, and
// its lines, report files, log and trade tables are checked.
TEST(ForecourtShiftClose, TheStationShiftClosesWithItsReportAndItsTradeDatabaseSteps)
{
    if (data::FindFirebirdServerProgram().empty() || data::FindIsqlProgram().empty())
        GTEST_SKIP() << "no Firebird server (firebird3.0-server) or isql-fb (firebird3.0-utils)";
    const std::string dir = os::testing::FreshTestFolder("fc_close");
    const std::string station = dir + "/st/";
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
    // Made before the run that needs the server, so its destructor also runs when an ASSERT below
    // leaves the test early.
    data::TLocalFirebirdServerStop stopped(server);
    {
        const pid_t pid = Spawn({NR_DEMO_STATION_PROGRAM, station, "POS1", "-trade"}, kNoLeakCheck, dir + "/maker.out");
        ASSERT_EQ(pid > 0 ? Wait(pid) : -1, 0) << ReadFile(dir + "/maker.out");
    }
    // The warehouse's event as it is posted, noted on the way.
    Isql(station,
         "CREATE TABLE posted_events (name VARCHAR(64));\nCOMMIT;\nSET TERM ^ ;\n"
         "CREATE OR ALTER PROCEDURE POSTEVENT (EVENT_NAME VARCHAR(64)) AS BEGIN "
         "INSERT INTO posted_events VALUES (:EVENT_NAME); POST_EVENT :EVENT_NAME; END^\nSET TERM ; ^\nCOMMIT;\n",
         dir + "/isql.out");
    {
        // The shift reports are kept as files, named by their shift's start:
        // the demo's shift began an hour ago.
        db::TSqliteDeskConnection c(station + "data/db/station.db3");
        c.Exec("UPDATE \"afscfg\" SET \"ReportKeepingTime\" = 30");
        // Date values count days, so 1.0 / 24 is one hour. This keeps the first shift's start, and
        // so its report's name, apart from that of the shift opened during the run.
        c.Exec("UPDATE \"Relay\" SET \"StartTime\" = ?",
               {db::TDeskTable::ToStored(db::TFieldType::ftDateTime, rtl::Variant(rtl::TDateTime(rtl::Now().Value() - 1.0 / 24)))});
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<std::string> env = kNoLeakCheck;
    env.push_back("NR_SHIFT_CLOSE_STATION=" + station);
    const pid_t child = Spawn({"/proc/self/exe", "--gtest_filter=ForecourtShiftCloseChild.ClosesTheStationShift"}, env,
                              dir + "/close.out", dir + "/close.err", fds[1]);
    ::close(fds[1]);
    std::string said;
    char buf[256];
    // Reads until every write end is closed, which is why the parent closes its own copy first;
    // otherwise the loop would wait forever after the child's exit. Draining before Wait also
    // keeps the child from blocking on a full pipe.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    ASSERT_GT(child, 0);
    EXPECT_EQ(Wait(child), 0) << ReadFile(dir + "/close.err") << ReadFile(dir + "/close.out");
    // Only the opening's question: no box of a failed step.
    EXPECT_EQ(said, "first closed\nsecond open\nsecond closed\nboxes: Подтвердите: Вы действительно хотите открыть "
                    "новую смену?\n\n")
        << ReadFile(dir + "/close.out");
    // Each close kept its shift report.
    int reports = 0;
    // The comparison adds 1 for each file with the report extension, in whatever subfolder it
    // lies.
    for (const auto& f : std::filesystem::recursive_directory_iterator(station + "data"))
        reports += f.path().extension() == ".frp";
    EXPECT_EQ(reports, 2);
    const std::string log = ReadFile(station + "data/logs/forecourt.log") + ReadFile(dir + "/close.out");
    EXPECT_EQ(log.find("Закрытие смены:"), std::string::npos) << "no step of the close failed\n" << log;

    // The closed shifts in the trade database: both shifts, the second's
    // sale in its interval, by ware, workstation and receipt.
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
    db::TSqliteDeskConnection c(station + "data/db/station.db3");
    // The station's row still carries the second shift's number after its close; the sale interval
    // in the trade database must belong to that same shift.
    const std::string secondId = rtl::VarToStr(
        c.Query("SELECT \"RelayID\" FROM \"Relay\" WHERE \"WSID\" = 0").Rows.at(0).at(0));
    // Two shifts but one interval, since the first had no sale. The casts fix the decimals, so 2
    // and 90 compare as 2.000 and 90.00. Slice 900 is no longer in the table after the close, and
    // each of the two closes posted its event.
    EXPECT_EQ(Values(Isql(station, statisticsSql, dir + "/isql.out")),
              "SHIFTS=2\nSOLD_IN=" + secondId +
                  "\nINTERVALS=1\nWS=0\nWARE=1001\nAMOUNT=2.000\nCOST=90.00\nRECEIPTS=1\nRECEIPTS_SUM=90.00\n"
                  "SHIFT_SLICES=0\nRELAY_CLOSED=2\n");
}

}  // namespace shift_close
