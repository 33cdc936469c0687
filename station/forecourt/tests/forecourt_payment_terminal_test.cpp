// The self-service payment terminal as a process on a demo station, with
// what reaches it from outside the window: a barcode scanner on its serial
// line, and the office's configuration package in the main computer's
// inbox.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "core/office/config_sections.h"
#include "core/office/office_keys.h"
#include "data/db/station_demo.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/child_process.h"
#include "platform/os/tests/free_ports.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "station/forecourt/tests/program_test_support.h"

namespace payment_terminal_program {

namespace fs = std::filesystem;

using namespace forecourt_testing;

// An environment variable of this process (and the programs it starts)
// for one test.
class TScopedEnv {
public:
    TScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) previous_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~TScopedEnv()
    {
        if (previous_) setenv(name_, previous_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> previous_;
};

// A demo station whose main workplace is the payment terminal, the shift
// open and the advance receipts' coupon there.
data::stationdb::TDemoStation TerminalStation(const std::string& folder)
{
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    const auto station = data::stationdb::BuildDemoStation(folder, options);
    db::TSqliteDeskConnection c(station.DbPath);
    c.Exec("UPDATE \"afscfg\" SET \"MainWorkplaceType\" = 4");
    c.Exec("INSERT INTO \"Coupons\" (\"ID\", \"Name\", \"InLiters\", \"IsHidden\") VALUES (1000, 'Чек', 0, 1)");
    return station;
}

std::int32_t Count(const std::string& db, const std::string& sql)
{
    db::TSqliteDeskConnection c(db);
    return rtl::VarToInt(c.Query(sql).Rows.at(0).at(0));
}

// The scanner of the demo devices sends a ware's code every 5 s on its COM
// port, the terminal's barcode reader there. At the home screen a code is
// a receipt whose job or advance the customer wants to see; the ware's
// code is none and is refused as one. The regression: the terminal had no
// barcode input at all, so a receipt scanned to pay with its advance or to
// see its job never reached it.
TEST(ForecourtPaymentTerminal, TakesTheCodesOfItsScanner)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_terminal_scanner") + "/";
    const auto station = TerminalStation(dir + "station");
    const TScopedEnv machine("NR_MACHINE_CONFIG_DIR", dir + "machine");
    fs::create_directories(dir + "run");
    chmod((dir + "run").c_str(), 0700);
    const TScopedEnv runtime("XDG_RUNTIME_DIR", dir + "run");
    const int com = 45;
    nr_testing::ChildProcess devices(NR_DEMO_DEVICES_PROGRAM, {"bcr=" + std::to_string(com)});
    ASSERT_TRUE(devices.Started());
    ASSERT_TRUE(devices.WaitForLine("Готово"));
    {
        // The devices table numbers the ports from 0: COM45 is 44.
        db::TSqliteDeskConnection c(station.DbPath);
        c.Exec("UPDATE \"Devices\" SET \"SBCRPort\" = ?, \"SBCRChannel\" = 0 WHERE \"WSID\" = 0",
               {rtl::Variant(com - 1)});
    }
    const std::string err = dir + "terminal.err";
    const pid_t pid = StartProgram(station.StationFolder, err, {"FullLog"}, "offscreen");
    ASSERT_GT(pid, 0);
    const std::string log = station.StationFolder + "data/logs/forecourt.log";
    EXPECT_TRUE(Appears(log, "Платежный терминал готов к работе")) << ReadFile(err) << ReadFile(log);
    EXPECT_TRUE(Appears(log, "ШТРИХ-КОД НЕ РАСПОЗНАН")) << ReadFile(log);
    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 0) << ReadFile(err);
    EXPECT_EQ(devices.Stop(SIGTERM), 0);
}

// The terminal on the main computer installs the office's package from
// its inbox while it waits at its home screen, as the operator workstation
// does: the package's operators replace the station's, and with "Разрешить
// изменение цен на проданные товары во время смены" the ware's new price
// is its price at once although the shift is open. The regressions: the
// terminal never looked at its inbox, and the workstation installed every
// ware price of an open shift as the next shift's.
TEST(ForecourtPaymentTerminal, InstallsTheOfficesPackageAtItsHomeScreen)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_terminal_package") + "/";
    const auto station = TerminalStation(dir + "station");
    {
        // The office link over TCP (it calls nowhere that answers) and the
        // free ware price option.
        db::TSqliteDeskConnection c(station.DbPath);
        c.Exec("UPDATE \"afscfg\" SET \"Flags\" = COALESCE(\"Flags\", 0) | 65536, "
               "\"Flags2\" = COALESCE(\"Flags2\", 0) | 262144, \"Flags3\" = COALESCE(\"Flags3\", 0) | 512, "
               "\"OfficeServerAddress\" = '127.0.0.1:9'");
    }
    // The office key the link needs, so that no box asks for it.
    core::TOfficeKeyStore(station.StationFolder).LoadPublicKey();
    const int base = os::testing::FreeLocalPorts(6);
    ASSERT_GT(base, 0);
    std::ofstream(station.StationFolder + "RudPorts.ini", std::ios::trunc)
        << "WplBasePort=" << base << "\nWplBindAddress=127.0.0.1\nSqliteServerPort=" << base + 4
        << "\nOfficeLinkPort=" << base + 5 << "\n";

    core::TConfigSection operators;
    operators.SetSectionID(core::kOperatorSectionId);
    operators.version = 3;
    for (int i = 1; i <= 2; ++i) {
        auto& b = operators.AppendAs<core::TOperatorConfigBlock>();
        b.id = 70 + i;
        b.name = "Оператор офиса " + std::to_string(i);
    }
    core::TConfigSection prices;
    prices.SetSectionID(core::kWarePriceSectionId);
    auto& price = prices.AppendAs<core::TPriceConfigBlock>();
    price.code = 101;
    price.price = rtl::Currency::FromInt(77);
    const std::string inbox = station.StationFolder + "data/inbox/";
    fs::create_directories(inbox);
    {
        std::ofstream out(inbox + "config.new", std::ios::binary | std::ios::trunc);
        out << core::CompressConfigPackage(core::WriteConfigPackage({&operators, &prices}));
    }

    const std::string err = dir + "terminal.err";
    const pid_t pid = StartProgram(station.StationFolder, err, {"FullLog"}, "offscreen");
    ASSERT_GT(pid, 0);
    const std::string log = station.StationFolder + "data/logs/forecourt.log";
    EXPECT_TRUE(Appears(log, "Платежный терминал готов к работе")) << ReadFile(err) << ReadFile(log);
    // The package leaves the inbox once it is installed.
    for (int i = 0; i < 300 && fs::exists(inbox + "config.new"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(inbox + "config.new")) << "the package was taken\n" << ReadFile(log);
    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 0) << ReadFile(err);
    EXPECT_EQ(Count(station.DbPath, "SELECT COUNT(*) FROM \"Operators\" WHERE \"OperatorID\" IN (71, 72)"), 2)
        << ReadFile(log);
    EXPECT_EQ(Count(station.DbPath, "SELECT COUNT(*) FROM \"Operators\""), 2) << "the office's list replaces the station's";
    EXPECT_EQ(Count(station.DbPath, "SELECT COUNT(*) FROM \"Wares\" WHERE \"Code\" = 101 AND \"Price\" = 77 AND "
                                    "\"NewPrice\" IS NULL"),
              1)
        << "the price of now, the option allows it during the shift";
}

// The terminal on the main computer backs its database up as the operator
// workstation does: with the periodic backups on and none made yet, the
// start makes one at once. The
// regression: the terminal's run made no backups at all, so a terminal
// station had no archive to restore.
TEST(ForecourtPaymentTerminal, BacksTheStationUpOnTheMainComputer)
{
    const std::string dir = os::testing::FreshTestFolder("forecourt_terminal_backup") + "/";
    const auto station = TerminalStation(dir + "station");
    {
        db::TSqliteDeskConnection c(station.DbPath);
        c.Exec("UPDATE \"afscfg\" SET \"BackupIntervalMinutes\" = 30");
    }
    const std::string archive = station.StationFolder + "backup/cur/lastbkp.packed";
    ASSERT_FALSE(fs::exists(archive));
    const std::string err = dir + "terminal.err";
    const pid_t pid = StartProgram(station.StationFolder, err, {"FullLog"}, "offscreen");
    ASSERT_GT(pid, 0);
    const std::string log = station.StationFolder + "data/logs/forecourt.log";
    EXPECT_TRUE(Appears(log, "Платежный терминал готов к работе")) << ReadFile(err) << ReadFile(log);
    for (int i = 0; i < 600 && !fs::exists(archive); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(fs::exists(archive)) << ReadFile(log);
    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 0) << ReadFile(err);
    EXPECT_GT(fs::file_size(archive), 0u);
}

}  // namespace payment_terminal_program
