// The demo station with its shop in Firebird, as processes: the maker with
// -trade makes the settings file, the trade database at version 104 with
// the catalogue (every ware with its register item kind, every barcode with
// its check digit), the two trade objects and the exchange folder, the
// station's rows and a demo office key pair; a second run keeps all of it,
// and a run on a station an earlier maker made mends what it lacked; the
// workstation started headless on that station shares the trade database
// through the station's local server, opens its shop there and starts
// again after it was killed; a sale's ware entry scanning demo barcodes
// (a pack of six among them) and pressing a hot key finds the demo wares.
//
// The test process never loads the Firebird client: it reads the database
// back with isql-fb through the station's server, and the shop sale's
// lookup runs in a child of the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/base/system/base_paths.h"
#include "core/base/convert/utils_text.h"
#include "core/base/system/install_folders.h"
#include "core/office/office_keys.h"
#include "data/firebird/fb_local_server.h"
#include "data/firebird/installation_firebird.h"
#include "data/shop/shop_storage.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/tradedb/station_trade_upgrade.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/command_line.h"
#include "platform/os/tests/free_ports.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/forecourt/tests/program_test_support.h"
#include "station/forecourt/tests/trade_isql_support.h"
#include "station/shop/ware_entry.h"

// A namespace of its own: the folder's tests build as one unit.
namespace demo_trade {

using namespace forecourt_testing;

// ---- The shop sale's lookup, in a child ----

void Say(const std::string& line)
{
    const std::string text = line + "\n";
    if (::write(3, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

// The workstation's start of its Firebird and its shop over the station
// folder, then the sale's ware entry given scanned codes; says what each
// line holds.
TEST(ForecourtDemoTradeChild, ScansIntoASale)
{
    if (!std::getenv("NR_DEMO_TRADE_STATION")) GTEST_SKIP() << "runs only as the sale the demo trade test starts";
    const std::string folder = std::getenv("NR_DEMO_TRADE_STATION");
    os::SetCommandLine(std::vector<std::string>{"forecourt", "-AppDir", folder, "-DataDir", folder + "data", "-DbDir",
                                                folder + "data/db"});
    core::InitRudPath(true, false);
    rtl::HeadlessDispatcher dispatcher;
    rtl::SetUiDispatcher(&dispatcher);
    if (!data::ShareInstallationFirebird()) {
        Say("not shared");
        return;
    }
    std::shared_ptr<data::TibcDatabase> database;
    data::TShopStorage shop(nullptr, [&database]() -> std::unique_ptr<data::TShopStorageAdapter> {
        database = data::tradedb::OpenInstallationTradeDatabase();
        return std::make_unique<data::TFbShopStorageAdapter>(*database);
    });
    std::string error;
    if (!shop.Init(false, error)) {
        Say("shop: " + error);
        return;
    }
    Say(std::string("shop on ") + (shop.Adapter().IsFirebird() ? "Firebird" : "desktop tables"));
    station::TWareEntryServices services;
    services.beep = [](const std::string& text) { Say("beep: " + text); };
    services.showError = [](const std::string& text, const std::string&) { Say("error: " + text); };
    station::TWareEntry entry(shop, services);
    entry.AddBarcode("4607001234562");
    entry.AddBarcode("4607001239994");
    entry.AddBarcode("4607001238881");
    if (!entry.AddHotKeyWare(4)) Say("hot key F4 added nothing");
    for (const station::TSaleLine& line : entry.Lines()) {
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, " x%g %.2f", line.Amount, line.Price.ToDouble());
        Say(std::to_string(line.Code) + " " + line.Name + " " + line.UnitsName + numbers);
    }
    dispatcher.ProcessPending();
}

// ---- The test ----

const std::vector<std::string> kNoLeakCheck{
    // The Firebird client's allocations outlive the process's leak check,
    // which then crashes.
    "ASAN_OPTIONS=detect_leaks=0"};

int RunMaker(const std::string& station, const std::string& out)
{
    const pid_t pid = Spawn({NR_DEMO_STATION_PROGRAM, station, "-trade"}, kNoLeakCheck, out);
    return pid > 0 ? Wait(pid) : -1;
}

// Starts forecourt with its link server on two ports free at that moment,
// again on others when another program bound one first (forecourt ends at
// once on a taken link port): its process, or -1.
pid_t StartOnFreeLinkPorts(const std::string& station, const std::string& log, const std::function<pid_t()>& start)
{
    return StartOnFreePorts(
               2, log,
               [&](int base) {
                   WriteLinkPorts(station, base, "WplBindAddress=127.0.0.1\n");
               },
               start, [](int base) { return "Сервер связи станции: порт " + std::to_string(base); })
        .pid;
}

const char* const kCatalogueSql =
    "SELECT fire_db_ver AS VER FROM tradeConfig;\n"
    "SELECT GroupName AS ROOT_GROUP FROM WareGroups WHERE GroupCode = 0;\n"
    "SELECT COUNT(*) AS SUBGROUPS FROM WareGroups WHERE ParentGroupCode = 0 AND GroupCode <> 0;\n"
    "SELECT Name AS UNIT0, Description AS UNIT0_TEXT FROM UnitDict WHERE Code = 0;\n"
    "SELECT COUNT(*) AS UNITS FROM UnitDict;\n"
    "SELECT COUNT(*) AS WARES, COUNT(DISTINCT BarCode) AS OWN_CODES FROM Wares WHERE Price > 0;\n"
    "SELECT COUNT(*) AS WARES_WITHOUT_OWN_BARCODE FROM Wares w WHERE NOT EXISTS "
    "(SELECT 1 FROM Barcodes b WHERE b.BarCode = w.BarCode AND b.WareCode = w.Code);\n"
    "SELECT COUNT(*) AS BARCODES FROM Barcodes;\n"
    "SELECT COUNT(*) AS SLICES, MIN(s.is_active) AS SLICE_ACTIVE FROM wslices s;\n"
    "SELECT COUNT(*) AS SLICE_ITEMS, CAST(SUM(i.quantity) AS NUMERIC(9,1)) AS SLICE_STOCK FROM wslice_items i;\n"
    "SELECT w.Name AS PACK_OF, CAST(b.Multiplier AS INTEGER) AS PACK FROM Barcodes b JOIN Wares w ON w.Code = b.WareCode "
    "WHERE b.BarCode = '4607001239994';\n"
    "SELECT Price AS WATER_PRICE FROM Wares WHERE Code = 1001;\n"
    "SELECT COUNT(*) AS WARES_WITHOUT_ECR_KIND FROM Wares WHERE COALESCE(EcrItemType, 0) = 0;\n"
    "SELECT COUNT(*) AS TRADE_OBJECTS, SUM(IsOwn) AS OWN_OBJECTS FROM TradeObjs;\n"
    "SELECT Code AS OWN_CODE, Name AS OWN_NAME FROM TradeObjs WHERE IsOwn = 1;\n"
    "SELECT Name AS OTHER_NAME FROM TradeObjs WHERE Code = 2;\n";

// Every barcode of the trade database, one "BC=<code>" line each.
const char* const kBarcodesSql = "SELECT BarCode AS BC FROM Barcodes ORDER BY BarCode;\n";

// What a maker before the mended catalogue left on a station: the wrong
// check digits, no item kind for the register, no trade objects.
const char* const kEarlierMakerSql =
    "UPDATE Barcodes SET BarCode = '4607001234666' WHERE BarCode = '4607001234661';\n"
    "UPDATE Wares SET BarCode = '4607001234666' WHERE Code = 1011;\n"
    "UPDATE Barcodes SET BarCode = '4607001239999' WHERE BarCode = '4607001239994';\n"
    "UPDATE Wares SET EcrItemType = NULL;\n"
    "DELETE FROM TradeObjs;\n"
    "UPDATE TradeConfig SET ioLongPath = NULL;\n"
    "COMMIT;\n";

TEST(ForecourtDemoTrade, TheMakerMakesTheShopsDatabaseOnceAndTheWorkstationSellsFromIt)
{
    if (data::FindFirebirdServerProgram().empty() || data::FindIsqlProgram().empty())
        GTEST_SKIP() << "no Firebird server (firebird3.0-server) or isql-fb (firebird3.0-utils)";
    // A short folder: the server's database paths must stay under 128 bytes.
    const std::string dir = os::testing::FreshTestFolder("fc_demo_trade");
    const std::string station = dir + "/st/";
    // The station as a maker without -trade made it.
    {
        const pid_t pid = Spawn({NR_DEMO_STATION_PROGRAM, station}, {}, dir + "/maker.out");
        ASSERT_EQ(pid > 0 ? Wait(pid) : -1, 0) << ReadFile(dir + "/maker.out");
    }
    const std::uint16_t serverPort = os::testing::FreeLocalPort();
    ASSERT_GT(serverPort, 0);
    // The station's own ports: the local server's in its Firebird settings
    // (the maker adds the rest); the link's are taken as forecourt starts.
    std::ofstream(station + "trade.ini") << "ServerPort=" << serverPort << "\n";
    // What a maker killed half-way leaves: a database being made.
    std::ofstream(station + "data/db/trade.fdb.new") << "half made";
    data::LocalFirebirdServer server;
    server.root = station + "fbserver";
    server.port = serverPort;
    data::TLocalFirebirdServerStop stopped(server);

    ASSERT_EQ(RunMaker(station, dir + "/maker.out"), 0) << ReadFile(dir + "/maker.out");
    const std::string settings = ReadFile(station + "trade.ini");
    {
        SCOPED_TRACE("the settings file");
        struct stat st {};
        ASSERT_EQ(::stat((station + "trade.ini").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "it holds the password";
        const std::vector<std::string> lines = core::SplitIniLines(settings);
        EXPECT_EQ(core::IniLinesValue(lines, "ServerPort"), std::to_string(serverPort)) << "the station's key stays";
        EXPECT_EQ(core::IniLinesValue(lines, "DBPath"), station + "data/db/trade.fdb");
        EXPECT_EQ(core::IniLinesValue(lines, "User"), "SYSDBA");
        const std::string password = core::IniLinesValue(lines, "Password");
        EXPECT_EQ(password.size(), 24u);
        EXPECT_EQ(password.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
                  std::string::npos);
        EXPECT_NE(password, "masterkey");
        EXPECT_FALSE(std::filesystem::exists(station + "data/db/trade.fdb.new")) << "the database is in place";
    }
    const std::string expected =
        "VER=104\nROOT_GROUP=<Все>\nSUBGROUPS=5\nUNIT0=шт\nUNIT0_TEXT=Штуки\nUNITS=3\nWARES=12\nOWN_CODES=12\n"
        "WARES_WITHOUT_OWN_BARCODE=0\nBARCODES=15\nSLICES=1\nSLICE_ACTIVE=1\nSLICE_ITEMS=12\nSLICE_STOCK=638.5\nPACK_OF=Вода питьевая 0,5 л\nPACK=6\nWATER_PRICE=45.0000\n"
        "WARES_WITHOUT_ECR_KIND=0\nTRADE_OBJECTS=2\nOWN_OBJECTS=1\nOWN_CODE=1\nOWN_NAME=АЗС Демо\n"
        "OTHER_NAME=Магазин Демо\n";
    EXPECT_EQ(Values(Isql(station, kCatalogueSql, dir + "/isql.out")), expected);
    {
        SCOPED_TRACE("the barcodes carry their check digits");
        const std::string codes = Values(Isql(station, kBarcodesSql, dir + "/isql.out"));
        std::istringstream lines(codes);
        int count = 0;
        for (std::string line; std::getline(lines, line); ++count)
            EXPECT_TRUE(core::utils::IsValidEAN8or13Code(line.substr(3))) << line;
        EXPECT_EQ(count, 15) << codes;
        EXPECT_EQ(Values(Isql(station, "SELECT ioLongPath AS EXCHANGE FROM TradeConfig;\n", dir + "/isql.out")),
                  "EXCHANGE=" + station + "exchange/\n");
    }
    {
        SCOPED_TRACE("the demo office's key pair");
        struct stat st {};
        ASSERT_EQ(::stat((station + "office/office.key").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 1412);
        core::TOfficeKeyStore keys(station);
        EXPECT_TRUE(keys.LoadPublicKey()) << "no missing-key warning at a program's start";
        EXPECT_EQ(keys.KeyNumber(), 1u);
    }
    const std::string computer = rtl::text::Upper(core::RealThisComputerName());
    auto stationRows = [&] {
        db::TSqliteDeskConnection c(station + "data/db/station.db3");
        std::string rows;
        for (const auto& r : c.Query("SELECT p.\"ProviderName\", p.\"IsWareProvider\", c.\"Name\" FROM \"providers\" p "
                                     "JOIN \"Contractors\" c ON c.\"ID\" = p.\"ContractorID\" ORDER BY 1")
                                 .Rows)
            rows += rtl::VarToStr(r[0]) + "|" + rtl::VarToStr(r[1]) + "|" + rtl::VarToStr(r[2]) + "\n";
        for (const auto& r : c.Query("SELECT \"Code\", \"ObjType\", \"Name\" FROM \"TradeObjs\" ORDER BY 1").Rows)
            rows += "object " + rtl::VarToStr(r[0]) + " " + rtl::VarToStr(r[1]) + " " + rtl::VarToStr(r[2]) + "\n";
        for (const auto& r :
             c.Query("SELECT \"WSID\" FROM \"Wkst\" WHERE UPPER(\"ComputerName\") = ? AND \"TradeObjType\" = 2",
                     {rtl::Variant(computer)})
                 .Rows)
            rows += "store workstation " + rtl::VarToStr(r[0]) + "\n";
        return rows;
    };
    const std::string rows = stationRows();
    EXPECT_NE(rows.find("Поставщик Демо|1|Поставщик Демо\n"), std::string::npos) << rows;
    EXPECT_NE(rows.find("store workstation "), std::string::npos) << rows;
    EXPECT_NE(rows.find("object 1 1 АЗС Демо\nobject 2 3 Магазин Демо\n"), std::string::npos) << rows;

    // A second run keeps the settings, the database (a price changed since
    // stays) and the rows.
    Isql(station, "UPDATE Wares SET Price = 46 WHERE Code = 1001;\nCOMMIT;\n", dir + "/isql.out");
    ASSERT_EQ(RunMaker(station, dir + "/maker.out"), 0) << ReadFile(dir + "/maker.out");
    EXPECT_EQ(ReadFile(station + "trade.ini"), settings);
    std::string changed = expected;
    changed.replace(changed.find("WATER_PRICE=45"), 14, "WATER_PRICE=46");
    EXPECT_EQ(Values(Isql(station, kCatalogueSql, dir + "/isql.out")), changed);
    EXPECT_EQ(stationRows(), rows);
    Isql(station, "UPDATE Wares SET Price = 45 WHERE Code = 1001;\nCOMMIT;\n", dir + "/isql.out");

    // A station an earlier maker made gains what it lacked at the next run
    // (scripts/run-warehouse runs the maker before every start); the key
    // pair made once stays.
    {
        SCOPED_TRACE("a station of an earlier maker");
        const std::string officeKey = ReadFile(station + "office/office.key");
        Isql(station, kEarlierMakerSql, dir + "/isql.out");
        ASSERT_EQ(RunMaker(station, dir + "/maker.out"), 0) << ReadFile(dir + "/maker.out");
        EXPECT_EQ(Values(Isql(station, kCatalogueSql, dir + "/isql.out")), expected);
        EXPECT_NE(Isql(station, kBarcodesSql, dir + "/isql.out").find("4607001234661"), std::string::npos);
        EXPECT_EQ(Isql(station, kBarcodesSql, dir + "/isql.out").find("4607001234666"), std::string::npos);
        EXPECT_EQ(Values(Isql(station, "SELECT BarCode AS OWN_CODE FROM Wares WHERE Code = 1011;\n", dir + "/isql.out")),
                  "OWN_CODE=4607001234661\n");
        EXPECT_EQ(ReadFile(station + "office/office.key"), officeKey);
        EXPECT_EQ(stationRows(), rows);
    }

    // The form dbsetup tests good and saves (the station's server and port
    // before the file) names the same file: the maker takes it.
    {
        std::string through = settings;
        const std::string bare = "DBPath=" + station + "data/db/trade.fdb";
        ASSERT_NE(through.find(bare), std::string::npos) << through;
        through.replace(through.find(bare), bare.size(),
                        "DBPath=localhost/" + std::to_string(serverPort) + ":" + station + "data/db/trade.fdb");
        std::ofstream(station + "trade.ini", std::ios::trunc) << through;
        EXPECT_EQ(RunMaker(station, dir + "/maker.out"), 0) << ReadFile(dir + "/maker.out");
        EXPECT_EQ(ReadFile(station + "trade.ini"), through) << "kept as written";
        // (isql here reads the bare path of the settings.)
        std::ofstream(station + "trade.ini", std::ios::trunc) << settings;
        EXPECT_EQ(Values(Isql(station, kCatalogueSql, dir + "/isql.out")), expected) << "the same database, kept";
    }

    // The workstation headless: its shop on the trade database through the
    // station's server, again after a SIGKILL.
    const std::string log = station + "data/logs/forecourt.log";
    const std::string err = dir + "/forecourt.err";
    const auto startHeadless = [&] {
        return Spawn({NR_FORECOURT_PROGRAM, "-AppDir", station, "-DataDir", station + "data", "-DbDir",
                      station + "data/db", "headless"},
                     kNoLeakCheck, {}, err);
    };
    for (int life = 1; life <= 2; ++life) {
        SCOPED_TRACE("life " + std::to_string(life));
        // The second life keeps the link ports the first one took.
        const pid_t pid = life == 1 ? StartOnFreeLinkPorts(station, log, startHeadless) : startHeadless();
        ASSERT_GT(pid, 0) << ReadFile(err) << ReadFile(log);
        ASSERT_TRUE(Appears(log, "Готов к работе", life)) << ReadFile(err) << ReadFile(log);
        const std::string text = ReadFile(log);
        EXPECT_NE(text.find("Базы данных Firebird открываются через локальный сервер станции: порт " +
                            std::to_string(serverPort)),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Модуль работы с магазином проинициализирован для работы с БД Firebird"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("Поддержка магазина отключена"), std::string::npos) << text;
        kill(pid, life == 1 ? SIGKILL : SIGTERM);
        EXPECT_EQ(Wait(pid), life == 1 ? 128 + SIGKILL : 0) << ReadFile(err);
    }

    // The shop sale's ware entry finds the demo wares by their barcodes.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<std::string> env = kNoLeakCheck;
    env.push_back("NR_DEMO_TRADE_STATION=" + station);
    const pid_t child = Spawn({"/proc/self/exe", "--gtest_filter=ForecourtDemoTradeChild.ScansIntoASale"}, env,
                              dir + "/sale.out", dir + "/sale.err", fds[1]);
    ::close(fds[1]);
    std::string said;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    ASSERT_GT(child, 0);
    EXPECT_EQ(Wait(child), 0) << ReadFile(dir + "/sale.err") << ReadFile(dir + "/sale.out");
    EXPECT_EQ(said,
              "shop on Firebird\n"
              "1001 Вода питьевая 0,5 л шт x7 45.00\n"
              "1004 Шоколад молочный шт x1 89.00\n"
              "1012 Мойка кузова шт x1 500.00\n")
        << ReadFile(dir + "/sale.err");
}

// Two demo stations on one computer with one local server port: the second
// maker finds the first station's server there, which knows none of its
// logins, and ends saying in Russian that the port is taken and which
// setting of its own settings file chooses another; it had ended with the
// server's "Your user name and password are not defined…".
TEST(ForecourtDemoTrade, AMakerOnAPortAnotherStationsServerHoldsSaysWhichSettingChoosesAnother)
{
    if (data::FindFirebirdServerProgram().empty() || data::FindIsqlProgram().empty())
        GTEST_SKIP() << "no Firebird server (firebird3.0-server) or isql-fb (firebird3.0-utils)";
    const std::string dir = os::testing::FreshTestFolder("fc_demo_port");
    const std::uint16_t serverPort = os::testing::FreeLocalPort();
    ASSERT_GT(serverPort, 0);
    const std::string first = dir + "/a/", second = dir + "/b/";
    data::LocalFirebirdServer server;
    server.root = first + "fbserver";
    server.port = serverPort;
    data::TLocalFirebirdServerStop stopped(server);
    for (const std::string& station : {first, second}) {
        const pid_t pid = Spawn({NR_DEMO_STATION_PROGRAM, station}, {}, dir + "/maker.out");
        ASSERT_EQ(pid > 0 ? Wait(pid) : -1, 0) << ReadFile(dir + "/maker.out");
        std::ofstream(station + "trade.ini") << "ServerPort=" << serverPort << "\n";
    }
    ASSERT_EQ(RunMaker(first, dir + "/first.out"), 0) << ReadFile(dir + "/first.out");
    ASSERT_NE(data::RunningLocalServerPid(server), 0) << "the first station's server holds the port";

    EXPECT_EQ(RunMaker(second, dir + "/second.out"), 1);
    const std::string said = ReadFile(dir + "/second.out");
    EXPECT_NE(said.find("Порт " + std::to_string(serverPort) + " локального сервера Firebird занят другим сервером"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("ServerPort=<порт> в файле настроек " + second + "trade.ini"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(second + "data/db/trade.fdb")) << "no database made";
}

// A revaluation the office sends, on a station whose shop is in the trade
// database: the workstation takes the document from the office's inbound
// files, stores it with the station's stock and prices through the one
// revaluation storage, and its installer posts it, since its commencement
// has come by the server's clock.
TEST(ForecourtDemoTrade, ARevaluationTheOfficeSendsIsStoredAndPosted)
{
    if (data::FindFirebirdServerProgram().empty() || data::FindIsqlProgram().empty())
        GTEST_SKIP() << "no Firebird server (firebird3.0-server) or isql-fb (firebird3.0-utils)";
    const std::string dir = os::testing::FreshTestFolder("fc_demo_reval");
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
    ASSERT_EQ(RunMaker(station, dir + "/maker.out"), 0) << ReadFile(dir + "/maker.out");
    {
        // The office's revaluations are taken as they arrive.
        db::TSqliteDeskConnection c(station + "data/db/station.db3");
        c.Exec("UPDATE \"afscfg\" SET \"Flags6\" = COALESCE(\"Flags6\", 0) | 1");
    }
    const std::string inbound = station + "inbox/usr/";
    std::filesystem::create_directories(inbound);
    const std::string file = inbound + "reval.xml";
    std::ofstream(file, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tradeDoc><version major=\"1\" minor=\"0\"/>"
           "<dictionaries><units/><wareGroups/><wares/></dictionaries><hat><signature>Reval</signature>"
           "<code>5</code><createdAt>05.03.2012 14:07:09.120</createdAt><docNo>П-000005</docNo>"
           "<docID>00A1B2C3D4E5F607</docID><template/>"
           "<dateOfCommencement>06.03.2012 00:00:00.000</dateOfCommencement></hat><details>"
           "<detail wareCode=\"1001\" quantity=\"1\" oldPrice=\"1\" newPrice=\"50\"/></details></tradeDoc>";

    const std::string log = station + "data/logs/forecourt.log";
    const std::string err = dir + "/forecourt.err";
    std::vector<std::string> env = kNoLeakCheck;
    env.push_back("QT_QPA_PLATFORM=offscreen");
    const pid_t pid = StartOnFreeLinkPorts(station, log, [&] {
        return Spawn({NR_FORECOURT_PROGRAM, "-AppDir", station, "-DataDir", station + "data", "-DbDir",
                      station + "data/db"},
                     env, {}, err);
    });
    ASSERT_GT(pid, 0) << ReadFile(err) << ReadFile(log);
    const char* const revaluationSql =
        "SELECT COUNT(*) AS REVALUATIONS FROM WareOps WHERE OpType = 2 AND DocID = '00A1B2C3D4E5F607';\n"
        "SELECT isComplete AS POSTED FROM WareOps WHERE OpType = 2 AND DocID = '00A1B2C3D4E5F607';\n"
        "SELECT Price AS WATER_PRICE FROM Wares WHERE Code = 1001;\n"
        "SELECT l.OldPrice AS OLD_PRICE, l.NewPrice AS NEW_PRICE FROM WaresInOps l JOIN WareOps o "
        "ON o.Code = l.WareOpCode WHERE o.OpType = 2 AND o.DocID = '00A1B2C3D4E5F607';\n";
    const std::string expected =
        "REVALUATIONS=1\nPOSTED=1\nWATER_PRICE=50.0000\nOLD_PRICE=45.0000\nNEW_PRICE=50.0000\n";
    std::string seen;
    for (int i = 0; i < 100 && seen != expected; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        seen = Values(Isql(station, revaluationSql, dir + "/isql.out"));
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 0) << ReadFile(err);
    EXPECT_EQ(seen, expected) << ReadFile(log) << ReadFile(err);
    EXPECT_FALSE(std::filesystem::exists(file)) << "the document file was taken";
}

}  // namespace demo_trade
