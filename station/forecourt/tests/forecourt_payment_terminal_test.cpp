// The self-service payment terminal as a process on a demo station, with
// what reaches it from outside the window: a barcode scanner on its serial
// line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "data/db/station_demo.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/child_process.h"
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

}  // namespace payment_terminal_program
