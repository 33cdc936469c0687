// A local store posts its documents through the real main computer: the
// operator workstation started headless on a demo station whose shop is in
// the trade database (through the station's local Firebird server), the
// same database the store's documents are in. The posting's ware
// operation goes over the station link and the main computer changes the
// stock and the document's posted state in one transaction; an operation
// the main computer refuses leaves both as they were, and the document
// keeps its flag.
//
// The test process never loads the Firebird client: it reads and writes
// the database with isql-fb through the station's server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/system/install_folders.h"
#include "data/firebird/fb_local_server.h"
#include "data/tradedocs/storage/tests/test_write_off.h"
#include "platform/os/tests/free_ports.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/text.h"
#include "warehouse/exchange/main_computer_route.h"
#include "warehouse/exchange/tests/main_computer_station.h"

namespace warehouse {
namespace {

using namespace forecourt_testing;

const std::vector<std::string> kNoLeakCheck{"ASAN_OPTIONS=detect_leaks=0"};

// isql-fb through the station's local server with the station's login.
std::string Isql(const std::string& station, const std::string& sql, const std::string& log)
{
    const std::vector<std::string> lines = core::SplitIniLines(ReadFile(station + "trade.ini"));
    const std::string script = "SET NAMES UTF8;\nCONNECT 'localhost/" + core::IniLinesValue(lines, "ServerPort") + ":" +
                               core::IniLinesValue(lines, "DBPath") + "' USER '" + core::IniLinesValue(lines, "User") +
                               "' PASSWORD '" + core::IniLinesValue(lines, "Password") + "';\nSET LIST ON;\n" + sql;
    std::filesystem::remove(log);
    const pid_t pid =
        data::SpawnWithFirebirdRoot({data::FindIsqlProgram(), "-q", "-b"}, station + "data/fbroot", log, &script);
    EXPECT_GT(pid, 0);
    EXPECT_EQ(pid > 0 ? Wait(pid) : -1, 0) << ReadFile(log);
    return ReadFile(log);
}

// "NAME=value" lines of the selects' columns, blanks squeezed.
std::string Values(const std::string& isqlOutput)
{
    std::string out;
    std::istringstream in(isqlOutput);
    for (std::string line; std::getline(in, line);) {
        if (rtl::text::Trim(line).empty()) continue;
        const std::size_t gap = line.find(' ');
        if (gap == std::string::npos) continue;
        out += line.substr(0, gap) + "=" + rtl::text::Trim(line.substr(gap)) + "\n";
    }
    return out;
}

TEST(MainComputerRouteOnAStation, ALocalStorePostsThroughTheMainComputer)
{
    if (data::FindFirebirdServerProgram().empty() || data::FindIsqlProgram().empty())
        GTEST_SKIP() << "no Firebird server (firebird3.0-server) or isql-fb (firebird3.0-utils)";
    // A short folder: the server's database paths must stay under 128 bytes.
    const std::string dir = os::testing::FreshTestFolder("route_station");
    const std::string station = dir + "/st/";
    {
        const pid_t pid = Spawn({NR_DEMO_STATION_PROGRAM, station}, {}, dir + "/maker.out");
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
        const pid_t pid = Spawn({NR_DEMO_STATION_PROGRAM, station, "-trade"}, kNoLeakCheck, dir + "/maker.out");
        ASSERT_EQ(pid > 0 ? Wait(pid) : -1, 0) << ReadFile(dir + "/maker.out");
    }
    // The warehouse computer among the station's workstations, the key.
    testing::TMainComputerStation mainComputer(station, station + "data/db/station.db3", dir + "/forecourt.err",
                                               std::string(32, 'R'), 7);
    // A ware with 10 in stock and two unposted write-offs of it.
    const std::string isqlLog = dir + "/isql.out";
    Isql(station,
         "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, Price, AvgSelfPrice, Amount) "
         "VALUES (987650, 'Товар склада', 0, 0, 0, 50, 20, 10);\n"
         "INSERT INTO WareOps (Code, OpType, DocNo, isComplete) VALUES (9001, 4, 'С-1', 0);\n"
         "INSERT INTO WareOps (Code, OpType, DocNo, isComplete) VALUES (9002, 4, 'С-2', 0);\n"
         "COMMIT;\n",
         isqlLog);
    const std::string state =
        "SELECT CAST(Amount AS INTEGER) AS STOCK FROM Wares WHERE Code = 987650;\n"
        "SELECT isComplete AS DOC1 FROM WareOps WHERE Code = 9001;\n"
        "SELECT isComplete AS DOC2 FROM WareOps WHERE Code = 9002;\n";
    ASSERT_EQ(Values(Isql(station, state, isqlLog)), "STOCK=10\nDOC1=0\nDOC2=0\n");

    const std::string& log = mainComputer.Log();
    ASSERT_TRUE(mainComputer.Start("WplBindAddress=127.0.0.1\n", [&] {
        return Spawn({NR_FORECOURT_PROGRAM, "-AppDir", station, "-DataDir", station + "data", "-DbDir",
                      station + "data/db", "headless"},
                     kNoLeakCheck, {}, mainComputer.Err());
    })) << mainComputer.Output();
    ASSERT_NE(ReadFile(log).find("Модуль работы с магазином проинициализирован для работы с БД Firebird"),
              std::string::npos)
        << ReadFile(log);

    mainComputer.Connect();
    data::ResetParaDocs();
    TMainComputerWareRoute route([&mainComputer] { return mainComputer.SharedClient(); });
    data::SetWareOpRoute(&route);
    struct TReset {
        ~TReset() { data::ResetParaDocs(); }
    } reset;

    const auto document = [](std::int32_t code, double quantity) {
        auto doc = std::make_unique<data::testing::TTestWriteOff>();
        doc->code = code;
        auto& line = doc->GetDetails().AddDetail();
        line.wareCode = 987650;
        line.quantity = quantity;
        line.selfPrice = 20;
        return doc;
    };
    // Posted: the stock and the posted state change together there.
    auto first = document(9001, 3);
    first->Activate(false);
    EXPECT_TRUE(first->IsActive());
    EXPECT_EQ(Values(Isql(station, state, isqlLog)), "STOCK=7\nDOC1=1\nDOC2=0\n") << ReadFile(log);

    // Refused there: the document is posted already (another editor's copy
    // that still thinks otherwise), or not stored at all.
    auto stale = document(9001, 3);
    EXPECT_THROW(stale->Activate(false), data::EDocError);
    EXPECT_FALSE(stale->IsActive());
    auto absent = document(9999, 1);
    EXPECT_THROW(absent->Activate(false), data::EDocError);
    EXPECT_EQ(Values(Isql(station, state, isqlLog)), "STOCK=7\nDOC1=1\nDOC2=0\n")
        << "a refused operation changes neither the stock nor a posted state";

    // The second one and its unposting.
    auto second = document(9002, 2);
    second->Activate(false);
    EXPECT_EQ(Values(Isql(station, state, isqlLog)), "STOCK=5\nDOC1=1\nDOC2=1\n");
    second->Deactivate(false);
    EXPECT_FALSE(second->IsActive());
    EXPECT_EQ(Values(Isql(station, state, isqlLog)), "STOCK=7\nDOC1=1\nDOC2=0\n");
}

}  // namespace
}  // namespace warehouse
