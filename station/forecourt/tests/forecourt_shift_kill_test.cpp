// A station shift's close killed in its trade database step, on a demo
// station whose shop is in the trade database: the main workstation (its
// data module and services as the program starts them, in a child of the
// test, which itself never loads the Firebird client) sells in its shift
// and closes it, and dies by SIGKILL as the shift's ware statistics are
// being written. The shift is closed by then and its statistics are rolled
// back with the dead connection; the next start takes them into the trade
// database before the next opening empties the shift's sales.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/system/install_folders.h"
#include "data/db/station_db.h"
#include "data/events/rud_event_log.h"
#include "data/events/ware_sale_records.h"
#include "data/firebird/fb_local_server.h"
#include "data/firebird/installation_firebird.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/station_trade_upgrade.h"
#include "devices/pumps/demo_pump.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_poller.h"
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

namespace shift_kill {

using namespace forecourt_testing;

// The kill test starts its own binary again for each life, filtered to the Life test, and names
// the station folder and the life in environment variables. The child reports on descriptor 3,
// which Live reads as a pipe, so the lines said before SIGKILL still arrive. TKillingAdapter sits
// between the child's shop and the trade database and kills the process once its flag is armed.
// The two lives share state through the station folder and the trade database, so "next" must
// follow "first", and the parent queries both databases after the first life.
void Say(const std::string& line)
{
    const std::string text = line + "\n";
    // A child that cannot report ends at once with code 3, which matches neither the 0 nor the 137
    // (128 + 9) the parent expects.
    if (::write(3, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

// The trade database as the shop reaches it; once armed, the process dies
// as the first sale interval of a shift's statistics is written, inside the
// statistics' transaction.
class TKillingAdapter final : public data::TShopStorageAdapter {
public:
    explicit TKillingAdapter(data::TibcDatabase& db) : inner_(db) {}
    // Static because the services create the adapter through a factory, and the Life test has no
    // pointer to it when it arms the kill.
    static inline bool armed = false;

    std::string BackEndName() const override { return inner_.BackEndName(); }
    bool IsFirebird() const override { return inner_.IsFirebird(); }
    std::string ServerVersion() override { return inner_.ServerVersion(); }
    db::TDeskRows Query(const std::string& sql, const std::vector<rtl::Variant>& params = {}) override
    {
        return inner_.Query(sql, params);
    }
    db::TDeskExecResult Exec(const std::string& sql, const std::vector<rtl::Variant>& params = {}) override
    {
        // rfind from position 0 is a prefix test. The process dies before the statement is passed
        // on, with the statistics' transaction uncommitted. The check sits in Exec alone: if the
        // intervals were written through ExecEach, the first life would survive its close.
        if (armed && sql.rfind("INSERT INTO relay_sell_intervals", 0) == 0) {
            Say("killed in the statistics");
            ::raise(SIGKILL);
        }
        return inner_.Exec(sql, params);
    }
    std::int64_t ExecEach(const std::string& sql, const std::vector<std::vector<rtl::Variant>>& rows) override
    {
        return inner_.ExecEach(sql, rows);
    }
    std::string ConvertBooleanForSQL(bool value) const override { return inner_.ConvertBooleanForSQL(value); }
    std::string DateTimeToSQL(rtl::TDateTime value) const override { return inner_.DateTimeToSQL(value); }
    rtl::Variant BoolValue(bool value) const override { return inner_.BoolValue(value); }
    rtl::Variant DateTimeValue(rtl::TDateTime value) const override { return inner_.DateTimeValue(value); }
    void StartTransaction() override { inner_.StartTransaction(); }
    void CommitTransaction() override { inner_.CommitTransaction(); }
    void RollbackTransaction() override { inner_.RollbackTransaction(); }
    bool InTransaction() override { return inner_.InTransaction(); }
    void BeginReadRun() override { inner_.BeginReadRun(); }
    void EndReadRun() override { inner_.EndReadRun(); }
    bool HasTable(const std::string& name) override { return inner_.HasTable(name); }
    std::string FirstRows(const std::string& select, int n) const override { return inner_.FirstRows(select, n); }
    std::string UpperLike(const std::string& column, const std::string& pattern, bool escaped) const override
    {
        return inner_.UpperLike(column, pattern, escaped);
    }
    std::int32_t NextCheckId() override { return inner_.NextCheckId(); }
    std::int32_t NextPropValueCode() override { return inner_.NextPropValueCode(); }

private:
    data::TFbShopStorageAdapter inner_;
};

// The main workstation's life: "first" closes the demo's shift, opens one,
// sells two bottles of water and closes it (dying on the way); "next"
// starts on what that left and opens the next shift.
TEST(ForecourtShiftKillChild, Life)
{
    // In an ordinary run of the whole binary the variable is absent, so the child's test skips
    // itself.
    if (!std::getenv("NR_SHIFT_KILL_STATION")) GTEST_SKIP() << "runs only as the workstation the kill test starts";
    const std::string folder = std::getenv("NR_SHIFT_KILL_STATION");
    const std::string life = std::getenv("NR_SHIFT_KILL_LIFE") ? std::getenv("NR_SHIFT_KILL_LIFE") : "";
    // The folder comes with its trailing slash (the parent passes dir + "/st/"), so "data" can be
    // appended directly.
    os::SetCommandLine(std::vector<std::string>{"forecourt", "-AppDir", folder, "-DataDir", folder + "data", "-DbDir",
                                                folder + "data/db"});
    core::InitRudPath(true, false);
    // Log lines go to standard output, kept apart from the reports on descriptor 3. Buffered text
    // may be lost at SIGKILL, so for the first life the parent shows this output in failure
    // messages but asserts nothing on it.
    core::SetOnLogLine([](const std::string& line) { std::printf("%s\n", line.c_str()); });
    rtl::HeadlessDispatcher dispatcher;
    rtl::SetUiDispatcher(&dispatcher);
    station::testing::TNotedBoxes boxes;
    core::SetDialogService(&boxes);
    ASSERT_TRUE(data::ShareInstallationFirebird());
    db::TSqliteDeskConnection connection(data::stationdb::StationDbPath(core::RudDbDir()), false);
    // Declared outside the inner block so that the database outlives the services and the adapters
    // built on it.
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
        joins.firebirdShop = [&tradeDb]() -> std::unique_ptr<data::TShopStorageAdapter> {
            // The database is opened at the first call and reused later, so each adapter the
            // factory makes works on the same one.
            if (!tradeDb) tradeDb = data::tradedb::OpenInstallationTradeDatabase();
            return std::make_unique<TKillingAdapter>(*tradeDb);
        };
        // A warning lands among the reports, and since the parent compares them as exact text, an
        // unexpected warning fails the test.
        joins.warn = [](const std::string& text, const std::string& caption) { Say("warned: " + caption + ": " + text); };
        station::TStationServices services(data, connection, joins);
        services.Start();
        data.ApplyShopPayments();
        station::testing::TAgreeingShiftDialogs dialogs;
        data.ShiftServices().dialogs = &dialogs;
        station::SetShiftReportMaker(&station::reports::GetRudReports());
        station::reports::GetRudReports().SetShopStorage([&services]() -> station::IShopStore* {
            return services.Shop() && services.Shop()->IsInitialized() ? services.ShopPorts() : nullptr;
        });
        pumps::ResumePumpPollers();
        Say(std::string("started ") + (data.IsRelayInProgress() ? "open" : "closed"));
        if (life == "first") {
            // The demo's own shift closes normally here, with the kill not yet armed. It has no
            // ware sale, so it adds a shift but no interval: SHIFTS=1, INTERVALS=0.
            data.CloseRelay();
            data.OpenRelay();
            Say(std::string("second ") + (data.IsRelayInProgress() ? "open" : "closed"));
            station::TShopOpRows sale;
            sale.check.wsid = 0;
            sale.check.checkTime = rtl::Now();
            // The figures must agree across the check, its line and the event log record: 2
            // bottles at 45 make 90. The parent later expects AMOUNT=2.000 and COST=90.00 from
            // them.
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
            // The sale is recorded a second time, in the event log, beside the shop's rows written
            // above.
            services.EventLog().LogWareSell(record);
            data.ApplyShopPayments();
            // Armed as late as possible, so that opening the shift and writing the sale run
            // undisturbed and the kill can hit nothing but the close below.
            TKillingAdapter::armed = true;
            data.CloseRelay();
            // Reached only when the kill did not happen; the child then ends without the signal
            // and the parent's check of the exit code fails.
            Say("the close went through");
        } else {
            data.OpenRelay();
            Say(std::string("third ") + (data.IsRelayInProgress() ? "open" : "closed"));
        }
        Say("boxes: " + boxes.Texts());
        // The reports object outlives this block and its callback refers to the local services, so
        // it is cleared before they go. The dialogs pointer is cleared for the same reason: data
        // is destroyed after dialogs.
        station::reports::GetRudReports().SetShopStorage(nullptr);
        station::SetShiftReportMaker(nullptr);
        data.ShiftServices().dialogs = nullptr;
    }
    dispatcher.ProcessPending();
}

const std::vector<std::string> kNoLeakCheck{"ASAN_OPTIONS=detect_leaks=0"};

struct TLife {
    // Stays -1 when the pipe or the child could not be made, a value no expected ending has.
    int code = -1;
    std::string said;
};

// Runs one life to its end and returns its exit code and reports. The parent must close its own
// write end before reading, or the read would never see the end of the pipe. It reads before it
// waits, so a child with much to say cannot block on a full pipe.
TLife Live(const std::string& dir, const std::string& station, const std::string& life)
{
    int fds[2];
    if (::pipe(fds) != 0) return {};
    std::vector<std::string> env = kNoLeakCheck;
    env.push_back("NR_SHIFT_KILL_STATION=" + station);
    env.push_back("NR_SHIFT_KILL_LIFE=" + life);
    const pid_t child = Spawn({"/proc/self/exe", "--gtest_filter=ForecourtShiftKillChild.Life"}, env,
                              dir + "/" + life + ".out", dir + "/" + life + ".err", fds[1]);
    ::close(fds[1]);
    TLife result;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) result.said.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    result.code = child > 0 ? Wait(child) : -1;
    return result;
}

// The casts fix the number of decimals so that results compare as text: 2 gives 2.000, 90 gives
// 90.00. The counts always print a row, while the details query prints nothing when its table is
// empty.
const char* const kStatisticsSql =
    "SELECT COUNT(*) AS SHIFTS FROM relays;\n"
    "SELECT COUNT(*) AS INTERVALS FROM relay_sell_intervals;\n"
    "SELECT ws_id AS WS, ware_code AS WARE, CAST(amount AS NUMERIC(9,3)) AS AMOUNT, "
    "CAST(cost AS NUMERIC(9,2)) AS COST FROM relay_sell_details;\n"
    "SELECT COUNT(*) AS RELAY_CLOSED FROM posted_events WHERE name = 'RelayClosed';\n";

TEST(ForecourtShiftKill, AShiftClosedButKilledInItsTradeStepGetsItsWareStatisticsAtTheNextStart)
{
    if (data::FindFirebirdServerProgram().empty() || data::FindIsqlProgram().empty())
        GTEST_SKIP() << "no Firebird server (firebird3.0-server) or isql-fb (firebird3.0-utils)";
    const std::string dir = os::testing::FreshTestFolder("fc_close_kill");
    const std::string station = dir + "/st/";
    {
        const pid_t pid = Spawn({NR_DEMO_STATION_PROGRAM, station, "POS1"}, {}, dir + "/maker.out");
        ASSERT_EQ(pid > 0 ? Wait(pid) : -1, 0) << ReadFile(dir + "/maker.out");
    }
    const std::uint16_t serverPort = os::testing::FreeLocalPort();
    ASSERT_GT(serverPort, 0);
    // The temporary stream closes at the end of the statement, so the port is on disk before the
    // "-trade" run starts.
    std::ofstream(station + "trade.ini") << "ServerPort=" << serverPort << "\n";
    data::LocalFirebirdServer server;
    server.root = station + "fbserver";
    server.port = serverPort;
    // Created before the "-trade" run, so it is already in place if a failed ASSERT leaves the
    // test early.
    data::TLocalFirebirdServerStop stopped(server);
    {
        const pid_t pid = Spawn({NR_DEMO_STATION_PROGRAM, station, "POS1", "-trade"}, kNoLeakCheck, dir + "/maker.out");
        ASSERT_EQ(pid > 0 ? Wait(pid) : -1, 0) << ReadFile(dir + "/maker.out");
    }
    // A Firebird event leaves nothing to query afterwards, so this procedure also inserts its name
    // into a table. That row belongs to the caller's transaction: a rolled back close leaves no
    // RelayClosed. SET TERM lets the body contain semicolons.
    Isql(station,
         "CREATE TABLE posted_events (name VARCHAR(64));\nCOMMIT;\nSET TERM ^ ;\n"
         "CREATE OR ALTER PROCEDURE POSTEVENT (EVENT_NAME VARCHAR(64)) AS BEGIN "
         "INSERT INTO posted_events VALUES (:EVENT_NAME); POST_EVENT :EVENT_NAME; END^\nSET TERM ; ^\nCOMMIT;\n",
         dir + "/isql.out");
    {
        db::TSqliteDeskConnection c(station + "data/db/station.db3");
        // TDateTime counts days, so 1.0 / 24 moves the shift's start one hour back.
        c.Exec("UPDATE \"Relay\" SET \"StartTime\" = ?",
               {db::TDeskTable::ToStored(db::TFieldType::ftDateTime,
                                         rtl::Variant(rtl::TDateTime(rtl::Now().Value() - 1.0 / 24)))});
    }

    // The first life dies in the second close's statistics.
    const TLife first = Live(dir, station, "first");
    // Wait reports death by a signal as 128 plus its number, here 128 + 9 = 137.
    ASSERT_EQ(first.code, 128 + SIGKILL) << first.said << ReadFile(dir + "/first.err") << ReadFile(dir + "/first.out");
    // The missing "boxes:" line shows that the child died inside the close.
    EXPECT_EQ(first.said, "started open\nsecond open\nkilled in the statistics\n") << ReadFile(dir + "/first.out");
    std::string secondId;
    {
        db::TSqliteDeskConnection c(station + "data/db/station.db3");
        const db::TDeskRows relay =
            c.Query("SELECT \"RelayID\", \"InProgress\", \"Closing\" FROM \"Relay\" WHERE \"WSID\" = 0");
        ASSERT_EQ(relay.Rows.size(), 1u);
        // Read now, because the next life opens a third shift; the id is needed for the last
        // checks.
        secondId = rtl::VarToStr(relay.Rows[0][0]);
        EXPECT_EQ(rtl::VarToInt(relay.Rows[0][1]), 0) << "the shift was closed before the kill";
        EXPECT_EQ(rtl::VarToInt(relay.Rows[0][2]), 0);
    }
    // What the dead close left in the trade database: the first shift only,
    // the second's statistics rolled back, its sales still in the shop.
    EXPECT_EQ(Values(Isql(station, kStatisticsSql, dir + "/isql.out")), "SHIFTS=1\nINTERVALS=0\nRELAY_CLOSED=1\n");
    // One sale line, though its amount is 2.
    EXPECT_EQ(Values(Isql(station, "SELECT COUNT(*) AS SOLD FROM waresell;\n", dir + "/isql.out")), "SOLD=1\n");

    // The next start finishes the close's trade step, then opens a shift.
    const TLife next = Live(dir, station, "next");
    ASSERT_EQ(next.code, 0) << next.said << ReadFile(dir + "/next.err") << ReadFile(dir + "/next.out");
    // The box text ends with its own line break and Say adds another, hence the two at the end.
    EXPECT_EQ(next.said, "started closed\nthird open\nboxes: Подтвердите: Вы действительно хотите открыть новую "
                         "смену?\n\n")
        << ReadFile(dir + "/next.out");
    EXPECT_NE(ReadFile(dir + "/next.out").find("Смена " + secondId + " передана в торговую базу"), std::string::npos)
        << ReadFile(dir + "/next.out");
    // Each total grows by the second shift's share: shifts 1 + 1, intervals 0 + 1, events 1 + 1.
    // SOLD_IN prints a line per shift that has intervals, so the single line with the second id
    // proves that the sale went to that shift and was not counted for the first.
    EXPECT_EQ(Values(Isql(station,
                          std::string(kStatisticsSql) +
                              "SELECT relay_id AS SOLD_IN FROM relays r WHERE EXISTS (SELECT 1 FROM "
                              "relay_sell_intervals i WHERE i.relay_code = r.code);\n"
                              "SELECT COUNT(*) AS SOLD FROM waresell;\n",
                          dir + "/isql.out")),
              "SHIFTS=2\nINTERVALS=1\nWS=0\nWARE=1001\nAMOUNT=2.000\nCOST=90.00\nRELAY_CLOSED=2\nSOLD_IN=" + secondId +
                  "\nSOLD=0\n");
}

}  // namespace shift_kill
