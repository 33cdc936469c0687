// skladarFB as a process on a demo station with its trade database (the
// maker's -trade), offscreen: as the main store it upgrades, logs its only
// user in by itself and reaches its main window, the stages of its start in
// their order, the document storage set up before the window; a second
// copy from the same folder ends at once with its box and exit code 1,
// one under another workstation name runs beside it with a log of its own;
// SIGTERM closes the window and ends it with 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/base/system/install_folders.h"
#include "core/office/exchange_files.h"
#include "core/office/office_keys.h"
#include "core/office/tests/test_office.h"
#include "data/events/event_transfer.h"
#include "data/events/external_event_log.h"
#include "data/events/ware_movement_records.h"
#include "data/firebird/fb_local_server.h"
#include "platform/os/tests/free_ports.h"
#include "platform/os/tests/test_folder.h"
#include "station/forecourt/tests/program_test_support.h"

namespace {

using namespace forecourt_testing;

const std::vector<std::string> kOffscreen{"QT_QPA_PLATFORM=offscreen",
                                          // The Firebird client's allocations outlive the
                                          // process's leak check, which then crashes.
                                          "ASAN_OPTIONS=detect_leaks=0"};

std::vector<std::string> Program(const std::string& station, std::vector<std::string> more)
{
    std::vector<std::string> args{NR_SKLADAR_PROGRAM, "-AppDir",          station, "-DataDir", station + "data",
                                  "-DbDir",           station + "data/db"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// A demo station with its trade database on its own local server, on free
// ports, for the main store to start on; the server stops with it.
struct TMainStoreStation {
    std::string dir, station;
    data::LocalFirebirdServer server;
    std::optional<data::TLocalFirebirdServerStop> stopped;

    // folder: short, as the server's database paths must stay under 128 bytes.
    void Make(const std::string& folder)
    {
        dir = os::testing::FreshTestFolder(folder);
        station = dir + "/st/";
        {
            const pid_t pid = Spawn({NR_DEMO_STATION_PROGRAM, station}, {}, dir + "/maker.out");
            ASSERT_EQ(pid > 0 ? Wait(pid) : -1, 0) << ReadFile(dir + "/maker.out");
        }
        const std::uint16_t serverPort = os::testing::FreeLocalPort();
        ASSERT_GT(serverPort, 0);
        const int ports = os::testing::FreeLocalPorts(3);
        ASSERT_GT(ports, 0);
        std::ofstream(station + "trade.ini") << "ServerPort=" << serverPort << "\n";
        std::ofstream(station + "RudPorts.ini") << "WplBasePort=" << ports << "\nOfficeLinkPort=" << ports + 2
                                                << "\nServerBroadcastPort=" << ports + 1 << "\n";
        server.root = station + "fbserver";
        server.port = serverPort;
        stopped.emplace(server);
        const pid_t pid = Spawn({NR_DEMO_STATION_PROGRAM, station, "-trade"}, kOffscreen, dir + "/maker.out");
        ASSERT_EQ(pid > 0 ? Wait(pid) : -1, 0) << ReadFile(dir + "/maker.out");
    }
};

TEST(SkladarProgram, TheMainStoreStartsOnceAndEndsOnSigterm)
{
    if (data::FindFirebirdServerProgram().empty() || data::FindIsqlProgram().empty())
        GTEST_SKIP() << "no Firebird server (firebird3.0-server) or isql-fb (firebird3.0-utils)";
    TMainStoreStation made;
    ASSERT_NO_FATAL_FAILURE(made.Make("skl_prog"));
    const std::string& dir = made.dir;
    const std::string& station = made.station;

    const std::string log = station + "data/logs/skladarFB.log";
    const std::string err = dir + "/first.err";
    const pid_t first = Spawn(Program(station, {"-WorkAsMainStore", "-LogSize", "много"}), kOffscreen, {}, err);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(Appears(log, "Главное окно открыто")) << ReadFile(err) << ReadFile(log);
    const std::string started = ReadFile(log);
    EXPECT_NE(started.find("Автологон выполнен"), std::string::npos) << started;
    EXPECT_NE(started.find("*** Запущен склад: с правами администратора"), std::string::npos) << started;
    // The document storage was set up from the data module's start: the
    // main store, and the demo's trade configuration has no number prefix.
    const std::size_t paraDocs = started.find("Хранилище документов: главный склад, объект ");
    EXPECT_NE(paraDocs, std::string::npos) << started;
    EXPECT_NE(started.find("номер первого документа «000001», события для офиса пишутся", paraDocs), std::string::npos)
        << started;
    EXPECT_LT(paraDocs, started.find("Главное окно открыто")) << "set up before the main window opened";
    // The window's creation prepared the exchange folders; its first show
    // listed the process's transactions in the log.
    EXPECT_NE(started.find("Папки обмена документами подготовлены: "), std::string::npos) << started;
    EXPECT_TRUE(Appears(log, "Активные транзакции и наборы данных:")) << ReadFile(log);
    // The demo station carries its office key: no warning box at the start.
    EXPECT_EQ(ReadFile(err).find("Не найден ключевой файл"), std::string::npos) << ReadFile(err);
    // A malformed size is said and the start goes on with the default.
    EXPECT_NE(ReadFile(err).find("Ошибка: Неправильный параметр LogSize"), std::string::npos) << ReadFile(err);
    // The stages of the main store's start, in their order.
    std::vector<std::string> stages;
    const std::string stage = "Запуск: ";
    for (std::size_t at = started.find(stage); at != std::string::npos; at = started.find(stage, at + 1)) {
        const std::size_t from = at + stage.size();
        stages.push_back(started.substr(from, started.find_first_of("\r\n", from) - from));
    }
    const std::vector<std::string> expected{"Обновление БД", "Авторизация доступа", "Инициализация приложения",
                                            "Инициализация связи с офисом"};
    EXPECT_EQ(stages, expected) << started;

    // A second copy from the same folder on the same computer.
    const pid_t second = Spawn(Program(station, {"-WorkAsMainStore"}), kOffscreen, {}, dir + "/second.err");
    ASSERT_GT(second, 0);
    EXPECT_EQ(Wait(second), 1);
    EXPECT_NE(ReadFile(dir + "/second.err").find("Ошибка: Склад запущен повторно"), std::string::npos)
        << ReadFile(dir + "/second.err");

    // Another copy beside it, under another workstation name: a log of its
    // own, and no English text of the file layer in any box. A write-off it
    // stored and never posted before a kill (the row and its note as the
    // kill left them) is put to the user once its main window is up; the
    // box takes its default here, "Позже", and the document stays.
    {
        const std::vector<std::string> ini = core::SplitIniLines(ReadFile(station + "trade.ini"));
        const std::string script =
            "SET NAMES UTF8;\nCONNECT 'localhost/" + core::IniLinesValue(ini, "ServerPort") + ":" +
            core::IniLinesValue(ini, "DBPath") + "' USER '" + core::IniLinesValue(ini, "User") + "' PASSWORD '" +
            core::IniLinesValue(ini, "Password") +
            "';\ninsert into wareOps (code, opType, docNo, dateTime, docID, isComplete, fMainStore) "
            "values (900, 4, 'Т-000900', current_timestamp, '00000000000009AA', 0, 1);\n"
            "insert into waresInOps (code, wareOpCode, wareCode, oldAmount, newAmount) "
            "values (9000, 900, 1001, 0, 2);\ncommit;\n";
        const pid_t isql = data::SpawnWithFirebirdRoot({data::FindIsqlProgram(), "-q", "-b"}, station + "data/fbroot",
                                                       dir + "/isql.out", &script);
        ASSERT_EQ(isql > 0 ? Wait(isql) : -1, 0) << ReadFile(dir + "/isql.out");
        std::filesystem::create_directories(station + "data/pending-postings/WH2");
        std::ofstream(station + "data/pending-postings/WH2/00000000000000000001-TWriteOffParaDoc-00000000000009AA.pending");

        const std::string wh2Log = station + "data/logs/skladarFB-WH2.log";
        const std::string wh2Err = dir + "/wh2.err";
        const pid_t wh2 = Spawn(Program(station, {"-WorkAsMainStore", "-wsname", "WH2"}), kOffscreen, {}, wh2Err);
        ASSERT_GT(wh2, 0);
        ASSERT_TRUE(Appears(wh2Log, "оставлен до следующего запуска")) << ReadFile(wh2Err) << ReadFile(wh2Log);
        const std::string wh2Started = ReadFile(wh2Log);
        EXPECT_NE(wh2Started.find("Найден сохранённый, но не проведённый документ «Списание товаров» № Т-000900"),
                  std::string::npos)
            << wh2Started;
        EXPECT_LT(wh2Started.find("Главное окно открыто"), wh2Started.find("Найден сохранённый")) << wh2Started;
        EXPECT_NE(ReadFile(wh2Err).find("был сохранён, но не проведён"), std::string::npos)
            << "the question was shown: " << ReadFile(wh2Err);
        EXPECT_TRUE(std::filesystem::exists(
            station + "data/pending-postings/WH2/00000000000000000001-TWriteOffParaDoc-00000000000009AA.pending"))
            << "left for the next start";
        EXPECT_EQ(ReadFile(log).find("Найден сохранённый"), std::string::npos) << "another copy's note";
        ASSERT_EQ(::kill(wh2, SIGTERM), 0);
        EXPECT_EQ(Wait(wh2), 0) << ReadFile(wh2Err);
        EXPECT_EQ(ReadFile(wh2Err).find("Cannot open file"), std::string::npos) << ReadFile(wh2Err);
        // Its office link finds the first copy's port taken and says so in
        // Russian, as the rest of its box.
        EXPECT_NE(ReadFile(wh2Err).find("Не удалось проинициализировать систему связи с офисом: "), std::string::npos)
            << ReadFile(wh2Err);
        EXPECT_NE(ReadFile(wh2Err).find(" уже занят другой программой: Адрес уже используется (Код 98)"),
                  std::string::npos)
            << ReadFile(wh2Err);
        EXPECT_EQ(ReadFile(wh2Err).find("Address already in use"), std::string::npos) << ReadFile(wh2Err);
        EXPECT_EQ(ReadFile(wh2Err).find("bind"), std::string::npos) << ReadFile(wh2Err);
        EXPECT_EQ(ReadFile(log).find("Получен сигнал завершения"), std::string::npos)
            << "the first copy's log is its own";
    }

    ASSERT_EQ(::kill(first, SIGTERM), 0);
    EXPECT_EQ(Wait(first), 0) << ReadFile(err);
    const std::string ended = ReadFile(log);
    EXPECT_NE(ended.find("Получен сигнал завершения"), std::string::npos) << ended;
    EXPECT_NE(ended.find("Завершение работы"), std::string::npos) << ended;
    // The window's close stopped the main store's broadcast server.
    const std::size_t stopped = ended.find("Сервер широковещательных запросов остановлен");
    EXPECT_NE(stopped, std::string::npos) << ended;
    EXPECT_LT(stopped, ended.find("Завершение работы")) << ended;
}

// The main store as the program sets it up: the records of a write-off its
// document storage wrote into the data folder's events.str reach the
// outbox as an event package when the office opens a session with the
// program's office link.
TEST(SkladarProgram, TheMainStoresEventsBecomeAPackageInTheOfficesSession)
{
    if (data::FindFirebirdServerProgram().empty() || data::FindIsqlProgram().empty())
        GTEST_SKIP() << "no Firebird server (firebird3.0-server) or isql-fb (firebird3.0-utils)";
    TMainStoreStation made;
    ASSERT_NO_FATAL_FAILURE(made.Make("skl_evp"));
    const std::string& dir = made.dir;
    const std::string& station = made.station;
    // The office of this test: its key is the one the station uses.
    core::testing::TestOffice office;
    core::TOfficeKeyStore(station).SetKey(5, office.pub);
    // A write-off's office records, as the document storage writes them
    // through the data module's log.
    const std::string events = station + "data/events.str";
    {
        data::TExternalEventLog log(200, events, true);
        data::TBeginWareInOutRec begin;
        begin.isinc = false;
        begin.reason = "Списание";
        log.LogBeginInternalWareInOut(begin);
        log.LogEndWareInOut();
    }
    const std::string records = ReadFile(events);
    ASSERT_FALSE(records.empty());

    const std::string log = station + "data/logs/skladarFB.log";
    const std::string err = dir + "/main.err";
    const pid_t main = Spawn(Program(station, {"-WorkAsMainStore"}), kOffscreen, {}, err);
    ASSERT_GT(main, 0);
    struct TEnded {
        pid_t pid;
        ~TEnded()
        {
            ::kill(pid, SIGTERM);
            Wait(pid);
        }
    } ended{main};
    ASSERT_TRUE(Appears(log, "Главное окно открыто")) << ReadFile(err) << ReadFile(log);
    const std::string started = ReadFile(log);
    const std::string waiting = "Связь с офисом: ожидание вызова на порту ";
    const std::size_t at = started.find(waiting);
    ASSERT_NE(at, std::string::npos) << started;
    const int linkPort = std::atoi(started.c_str() + at + waiting.size());
    ASSERT_GT(linkPort, 0) << started;
    office.Connect(static_cast<std::uint16_t>(linkPort));
    office.Establish(5);
    EXPECT_EQ(office.Transact(std::string(1, '\x0a')), "\x0a");
    office.Close();
    ASSERT_TRUE(Appears(log, "Связь с офисом: сеанс завершён")) << ReadFile(log);

    core::TExchangeFolders folders;
    folders.InitBoxPaths(core::ReadBoxesRoot(station, station + "data/"));
    std::vector<std::string> packages;
    for (const auto& entry : std::filesystem::directory_iterator(folders.OutboundDirName()))
        if (entry.path().extension() == ".ds") packages.push_back(entry.path().string());
    ASSERT_EQ(packages.size(), 1u) << "one package of the store's events";
    const std::string stream = data::LoadEventFile(packages[0], 0)->TakeData();
    ASSERT_GT(stream.size(), 40u);
    EXPECT_EQ(stream.substr(40), records);
    EXPECT_EQ(std::filesystem::file_size(events), 0u) << "taken";
}

}  // namespace
