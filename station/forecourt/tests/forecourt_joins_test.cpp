// The program itself, headless, on a demo station with a plug-in in the
// station folder: the plug-in is loaded at start beside the register, the
// card manager and the front devices (the installation is the station
// folder, switch AppDir), and the program ends cleanly on
// SIGTERM with everything taken down.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "data/db/desk_db_adapter.h"
#include "data/db/station_demo.h"
#include "data/events/application_records.h"
#include "data/events/event_enumeration.h"
#include "data/events/rud_event_log.h"
#include "platform/os/tests/test_folder.h"
#include "platform/db/desk_table.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant_convert.h"
#include "station/forecourt/tests/program_test_support.h"


namespace {

namespace fs = std::filesystem;

using namespace forecourt_testing;

TEST(ForecourtProgram, HeadlessStartJoinsThePluginsAndEndsCleanly)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_joins") + "/";
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    const auto station = data::stationdb::BuildDemoStation(dir + "station", options);
    const std::string plugins = station.StationFolder + "plugins";
    fs::create_directories(plugins);
    chmod(plugins.c_str(), 0755);
    const std::string plugin = plugins + "/libAFPProgram.so";
    fs::copy_file(std::string(NR_TEST_PLUGIN_DIR) + "/test_plugin_Alpha.so", plugin);
    chmod(plugin.c_str(), 0755);

    const std::string data = station.StationFolder + "data";
    const std::string err = dir + "headless.err";
    const pid_t pid = StartProgram(station.StationFolder, err, {"headless"});
    ASSERT_GT(pid, 0);

    const std::string log = data + "/logs/forecourt.log";
    const bool ready = Appears(log, "Готов к работе");
    EXPECT_TRUE(ready) << ReadFile(err);
    const std::string text = ReadFile(log);
    // The log is the program's: its start line names forecourt, not the
    // shared layer of the program that opens it, as if a driver library had.
    const std::size_t start = text.find("-------- Лог начат для ");
    ASSERT_NE(start, std::string::npos) << text;
    const std::string startLine = text.substr(start, text.find('\r', start) - start);
    EXPECT_EQ(startLine.rfind("-------- Лог начат для " + fs::canonical(NR_FORECOURT_PROGRAM).string() + " ", 0), 0u)
        << startLine;
    EXPECT_EQ(startLine.find(" ("), std::string::npos) << startLine;
    EXPECT_NE(text.find("Попытка загрузки модуля расширения " + plugin), std::string::npos) << text;
    EXPECT_EQ(text.find("не загружен"), std::string::npos) << text;
    EXPECT_EQ(ReadFile(err).find("Ошибка"), std::string::npos) << "no error box at start: " << ReadFile(err);
    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 0) << ReadFile(err);
    EXPECT_TRUE(Appears(log, "Завершение работы"));
    // The relay row names the register the workstation worked with.
    db::TSqliteDeskConnection db(station.DbPath);
    const db::TDeskRows relay = db.Query("SELECT ECRSerialNumber FROM Relay WHERE WSID = 0");
    ASSERT_EQ(relay.Rows.size(), 1u);
    EXPECT_EQ(rtl::VarToStr(relay.Rows[0][0]), "12341234123412431234") << "the demo register's serial number";
}

// The main computer's start makes the self-service terminals' store ready
// in its front.db3 whatever this workstation is: a terminal elsewhere on
// the station reaches those tables through the SQLite server and found
// none on a station whose main computer was an operator workstation.
TEST(ForecourtProgram, TheMainComputerPreparesTheTerminalsStore)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_terminal_store") + "/";
    const auto station = data::stationdb::BuildDemoStation(dir + "station");
    const std::string err = dir + "headless.err";
    const pid_t pid = StartProgram(station.StationFolder, err, {"headless"});
    ASSERT_GT(pid, 0);
    const std::string log = station.StationFolder + "data/logs/forecourt.log";
    EXPECT_TRUE(Appears(log, "Готов к работе")) << ReadFile(err);
    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 0) << ReadFile(err);
    db::TSqliteDeskConnection front(station.DbFolder + "front.db3");
    for (const char* table : {"pt_jobs", "pt_advances", "pt_bill_counters", "sq_dbstructure_versions"})
        EXPECT_EQ(rtl::VarToInt(front.Query("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?",
                                            {rtl::Variant(std::string(table))})
                                    .Rows.at(0)
                                    .at(0)),
                  1)
            << table << "\n" << ReadFile(log);
    EXPECT_EQ(rtl::VarToInt(front.Query("SELECT version FROM sq_dbstructure_versions WHERE key = 'pos'").Rows.at(0).at(0)),
              5);
}

// A pump driver that cannot open its port at start is reported in the
// station's event log as an exception of the program, though the log opens
// only after the pumps; the workstation starts with the other pumps all the
// same, and the record is written once.
TEST(ForecourtProgram, APumpDriverThatCannotStartIsAnExceptionOfTheEventLog)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_driver_error") + "/";
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    const auto station = data::stationdb::BuildDemoStation(dir + "station", options);
    {
        // The second dispenser on a driver of its own whose port is none
        // the computer has.
        db::TSqliteDeskConnection c(station.DbPath);
        c.Exec("UPDATE pumps SET Driver = 50, ComNumber = 250 WHERE SideNumber = 2");
    }

    const std::string err = dir + "headless.err";
    const pid_t pid = StartProgram(station.StationFolder, err, {"headless"});
    ASSERT_GT(pid, 0);
    const std::string log = station.StationFolder + "data/logs/forecourt.log";
    EXPECT_TRUE(Appears(log, "Готов к работе")) << ReadFile(err);
    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 0) << ReadFile(err);

    data::TRudEventLogSettings s;
    s.dataDir = station.StationFolder + "data/";
    s.dbDir = station.DbFolder;
    data::TRudEventLog events(s, {});
    ASSERT_TRUE(events.Open());
    auto records = events.Enumeration();
    ASSERT_TRUE(records);
    std::vector<std::string> driverErrors;
    while (auto rec = records->Next())
        if (auto* e = dynamic_cast<data::TApplicationExceptionRec*>(rec.get()))
            if (e->msg.rfind("Ошибка при инициализации программы: ", 0) == 0) driverErrors.push_back(e->msg);
    ASSERT_EQ(driverErrors.size(), 1u) << ReadFile(log);
    EXPECT_GT(driverErrors[0].size(), std::string("Ошибка при инициализации программы: ").size())
        << "the driver's own message follows";
}

// The card-operations terminal's settings file in the station folder makes
// the program that terminal: its window comes up in place of the pump main
// window and looks for the station's card terminal; the demo station has
// none, so the start ends with the configuration message (offscreen its
// box answers itself; the test ends the program in any case).
TEST(ForecourtProgram, TheCardTerminalSettingsStartTheCardOperationsTerminal)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_card_ops") + "/";
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    const auto station = data::stationdb::BuildDemoStation(dir + "station", options);
    std::ofstream(station.StationFolder + "termapp.ini") << "UseWinPrinter=0\r\n";

    const std::string data = station.StationFolder + "data";
    const std::string err = dir + "card_ops.err";
    const pid_t pid = StartProgram(station.StationFolder, err, {}, "offscreen");
    ASSERT_GT(pid, 0);

    const std::string log = data + "/logs/forecourt.log";
    const std::string halt = "Неправильная конфигурация: не найден терминал Нирт или произошла ошибка инициализации";
    EXPECT_TRUE(Appears(err, halt)) << ReadFile(err) << ReadFile(log);
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("тип рабочего места 7, режим 4"), std::string::npos) << text;
    EXPECT_NE(text.find("Главное окно открыто"), std::string::npos) << text;
    EXPECT_NE(text.find("АВАРИЙНЫЙ ВЫХОД. ПРИЧИНА: " + halt), std::string::npos) << text;
    kill(pid, SIGKILL);
    Wait(pid);
}

// Offscreen nobody can answer a box: a start that fails (here the station
// database lacks its configuration table, so its upgrade stops) shows its
// error on stderr, takes the box's default button and ends the program
// instead of leaving it waiting.
TEST(ForecourtProgram, AFailedOffscreenStartEndsInsteadOfWaitingForItsBox)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_offscreen_failure") + "/";
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    const auto station = data::stationdb::BuildDemoStation(dir + "station", options);
    db::TSqliteDeskConnection(station.DbPath).Exec("DROP TABLE afscfg");

    const std::string err = dir + "offscreen.err";
    const pid_t pid = StartProgram(station.StationFolder, err, {}, "offscreen");
    ASSERT_GT(pid, 0);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 1200 && ended == 0; ++i) {
        ended = waitpid(pid, &status, WNOHANG);
        if (ended == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (ended == 0) {
        kill(pid, SIGKILL);
        Wait(pid);
        FAIL() << "the program waits for its box: " << ReadFile(err);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << ReadFile(err);
    const std::string text = ReadFile(err);
    EXPECT_NE(text.find("Таблица afscfg не найдена"), std::string::npos) << text;
    EXPECT_NE(text.find("Продолжение работы невозможно."), std::string::npos) << text;
}

// A payment terminal station with its window: the terminal comes up at the
// home state over the demo's fuelling points, and a stop ends it cleanly.
TEST(ForecourtProgram, ThePaymentTerminalStationOpensTheTerminalWindow)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_payment_terminal") + "/";
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    const auto station = data::stationdb::BuildDemoStation(dir + "station", options);
    {
        db::TSqliteDeskConnection c(station.DbPath);
        c.Exec("UPDATE \"afscfg\" SET \"MainWorkplaceType\" = 4");
        c.Exec("INSERT INTO \"Coupons\" (\"ID\", \"Name\", \"InLiters\", \"IsHidden\") VALUES (1000, 'Чек', 0, 1)");
    }
    const std::string err = dir + "terminal.err";
    const pid_t pid = StartProgram(station.StationFolder, err, {"FullLog"}, "offscreen");
    ASSERT_GT(pid, 0);
    const std::string log = station.StationFolder + "data/logs/forecourt.log";
    EXPECT_TRUE(Appears(log, "Платежный терминал готов к работе")) << ReadFile(err) << ReadFile(log);
    EXPECT_TRUE(Appears(log, "Состояние терминала: 9")) << ReadFile(log);
    EXPECT_TRUE(fs::exists(station.StationFolder + "nrptui.ini.default"));
    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 0) << ReadFile(err);
    EXPECT_TRUE(Appears(log, "Завершение работы"));
}

// The payment terminal after a run that was killed: the jobs and advances
// it wrote are there, a job whose pump knows nothing of it stays open with a
// log line, and the cash a customer had put in comes back as an advance
// receipt, once, whatever the next kill.
TEST(ForecourtProgram, AKilledPaymentTerminalGivesTheUnspentCashBackAtItsNextStart)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_terminal_restart") + "/";
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    const auto station = data::stationdb::BuildDemoStation(dir + "station", options);
    {
        db::TSqliteDeskConnection c(station.DbPath);
        c.Exec("UPDATE \"afscfg\" SET \"MainWorkplaceType\" = 4");
        c.Exec("INSERT INTO \"Coupons\" (\"ID\", \"Name\", \"InLiters\", \"IsHidden\") VALUES (1000, 'Чек', 0, 1)");
    }
    const std::string front = station.DbFolder + "front.db3";
    const std::string log = station.StationFolder + "data/logs/forecourt.log";
    auto count = [&](const std::string& sql) {
        db::TSqliteDeskConnection c(front);
        return rtl::VarToInt(c.Query(sql).Rows.at(0).at(0));
    };
    for (int run = 0; run < 3; ++run) {
        const std::string err = dir + "terminal" + std::to_string(run) + ".err";
        const pid_t pid = StartProgram(station.StationFolder, err, {"FullLog"}, "offscreen");
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(Appears(log, "Платежный терминал готов к работе", run + 1)) << ReadFile(err) << ReadFile(log);
        if (run > 0) {
            EXPECT_TRUE(Appears(log, "задание оставлено открытым", run)) << ReadFile(log);
            for (int i = 0; i < 300 && count("select count(*) from pt_advances where initial_sum = 300") == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(count("select count(*) from pt_advances where initial_sum = 300"), 1)
                << "the cash back as an advance, once";
        }
        kill(pid, SIGKILL);
        Wait(pid);
        if (run == 0) {
            // What a run killed mid-order leaves: a job running on a pump
            // that is gone, an advance, and 300 inserted.
            db::TSqliteDeskConnection c(front);
            c.Exec("insert into pt_jobs(wsid, receipt_id, state, pump_id, fueling_point) values (0, 'job1', 0, 9999, 7)");
            c.Exec("insert into pt_advances(receipt_id, kind, initial_sum, remains) values ('adv1', 0, 120, 120)");
            // The cash row has its time, as the terminal writes it (here one
            // before any advance): the next start tells by it whether an
            // advance was already made of this cash before a kill.
            c.Exec("insert into pt_inserted_cash(wsid, cash, modified) values (0, 3000000, 0)");
        }
    }
    const std::string all = ReadFile(log);
    int returned = 0;
    // Only the start that makes the advance says so; a kill between that
    // advance and the reset of the cash makes the next start say instead
    // that the cash was already given back ("уже оформлены авансом").
    const std::string back = "Внесенные наличные 300,00 р. не были израсходованы";
    for (auto at = all.find(back); at != std::string::npos; at = all.find(back, at + 1))
        ++returned;
    EXPECT_EQ(returned, 1) << "the third start finds nothing unspent\n" << all;
    EXPECT_EQ(count("select count(*) from pt_advances where receipt_id = 'adv1'"), 1);
    EXPECT_EQ(count("select state from pt_jobs where receipt_id = 'job1'"), 0);
    EXPECT_EQ(count("select cash from pt_inserted_cash where wsid = 0"), 0);
}

// A payment terminal station (workplace type 4) runs by itself: the
// headless program closes its shift once it is due (60 minutes, started two
// hours ago) and opens the next one.
TEST(ForecourtProgram, HeadlessUnattendedStationClosesADueShift)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_unattended") + "/";
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    const auto station = data::stationdb::BuildDemoStation(dir + "station", options);
    // The main workstation's row carries the station shift; each opening
    // numbers it anew (RelayID), so the row is found by its workstation.
    struct TShiftRow {
        int id = -1;
        int order = -1;
        bool open = false;
    };
    auto stationShift = [&] {
        db::TSqliteDeskConnection c(station.DbPath);
        const db::TDeskRows rows =
            c.Query("SELECT \"RelayID\", \"RelayOrder\", \"InProgress\" FROM \"Relay\" WHERE \"WSID\" = 0");
        TShiftRow row;
        if (!rows.Rows.empty())
            row = {rtl::VarToInt(rows.Rows[0][0]), rtl::VarToInt(rows.Rows[0][1]), rtl::VarToBool(rows.Rows[0][2])};
        return row;
    };
    {
        db::TSqliteDeskConnection c(station.DbPath);
        c.Exec("UPDATE \"afscfg\" SET \"MainWorkplaceType\" = 4, \"RelayDurationMinutes\" = 60");
        c.Exec("UPDATE \"Relay\" SET \"StartTime\" = ? WHERE \"RelayID\" = 1",
               {db::TDeskTable::ToStored(db::TFieldType::ftDateTime, rtl::Variant(rtl::TDateTime(rtl::Now().Value() - 2.0 / 24)))});
    }
    const auto before = stationShift();
    ASSERT_TRUE(before.open) << "the demo's shift is open";

    const std::string data = station.StationFolder + "data";
    const std::string err = dir + "headless.err";
    const pid_t pid = StartProgram(station.StationFolder, err, {"headless"});
    ASSERT_GT(pid, 0);

    const std::string log = data + "/logs/forecourt.log";
    EXPECT_TRUE(Appears(log, "Готов к работе: тип рабочего места 4")) << ReadFile(err);
    // The timer's first tick comes 5 s after the start.
    bool reopened = false;
    for (int i = 0; i < 300 && !reopened; ++i) {
        const auto now = stationShift();
        reopened = now.order > before.order && now.id == before.id + 1 && now.open;
        if (!reopened)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 0) << ReadFile(err);
    const auto after = stationShift();
    EXPECT_TRUE(reopened) << "shift " << after.id << " order " << after.order << (after.open ? " open" : " closed")
                          << " after shift " << before.id << " order " << before.order << "\n"
                          << ReadFile(log);
}


// The start-up switch ResizeWareNameField resizes the station's ware names
// as the database opens, before anything reads them; the program ignored
// it (only the configurator's database module knew it).
TEST(ForecourtProgram, TheSwitchResizeWareNameFieldResizesTheWareNamesAtTheStart)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_ware_names") + "/";
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    const auto station = data::stationdb::BuildDemoStation(dir + "station", options);
    const auto nameSize = [&] {
        db::TSqliteDeskConnection c(station.DbPath);
        return data::TDeskDbAdapter(c).GetFieldSize("Wares", "Name");
    };
    const std::int32_t before = nameSize();
    ASSERT_NE(before, 150);

    const std::string err = dir + "headless.err";
    const pid_t pid = StartProgram(station.StationFolder, err, {"headless", "-ResizeWareNameField", "150"});
    ASSERT_GT(pid, 0);
    const std::string log = station.StationFolder + "data/logs/forecourt.log";
    EXPECT_TRUE(Appears(log, "Готов к работе")) << ReadFile(err);
    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 0) << ReadFile(err);
    EXPECT_EQ(nameSize(), 150) << "was " << before;
}

}  // namespace
