// The network window's decisions without a window: answers to the main
// workstation's exchanges, log lines, the client count, the wait windows
// and what a lost link shows and does.
#include "station/link/network_handler_logic.h"

#include <gtest/gtest.h>

namespace {

using namespace core;
using namespace station;

std::string B(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

TNetworkHandlerPorts Ports(std::vector<std::string>* effects)
{
    TNetworkHandlerPorts p;
    p.AdminFlag = [] { return true; };
    // Tank 2 is held by workstation 5.
    p.ControlTankCapture = [effects](std::uint8_t tank, std::uint8_t wsid, bool capture) {
        if (tank == 2 && wsid != 5) return false;
        effects->push_back((capture ? "capture " : "release ") + std::to_string(tank) + " for " + std::to_string(wsid));
        return true;
    };
    p.DataFromPeer = [effects](std::uint8_t peer, const std::string& payload) {
        effects->push_back("data from " + std::to_string(peer) + " l:" + std::to_string(payload.size()));
    };
    p.RefreshUserReports = [effects] { effects->push_back("report statistics"); };
    p.SyncCashIncoming = [effects] { effects->push_back("cash income"); };
    p.BroadcastFinalCashRemainder = [effects](std::uint8_t origin) {
        effects->push_back("final cash to all but " + std::to_string(origin));
    };
    p.Clock = [](int& h, int& m, int& s, int& ms) {
        h = 9;
        m = 5;
        s = 7;
        ms = 42;
    };
    return p;
}

TEST(NetworkHandlerLogic, Exchanges)
{
    struct Case {
        const char* name;
        std::uint8_t peer;
        std::string request;
        std::string answer;
        std::vector<std::string> effects;
    } cases[] = {
        {"admin flag", 3, B({arGetAdminFlag}), B({1}), {}},
        {"bit 7 is not part of the request", 3, B({0x81}), B({1}), {}},
        {"free tank captured", 3, B({arControlTankCapture, 1, 1}), B({1}), {"capture 1 for 3"}},
        {"held tank not released for another", 3, B({arControlTankCapture, 2, 0}), B({0}), {}},
        {"held tank released for its holder", 5, B({arControlTankCapture, 2, 0}), B({1}), {"release 2 for 5"}},
        {"short tank capture", 3, B({arControlTankCapture, 1}), B({0}), {}},
        {"shop exchange answers empty", 3, B({arShopExchange, 0}), "", {}},
        {"a secondary's report statistics", 3, B({arUpdateAllTables}), "", {"report statistics"}},
        {"a secondary's final cash remainder, passed on to the others",
         3,
         B({arUpdateFinalCashRemainder}),
         "",
         {"cash income", "final cash to all but 3"}},
        {"unknown request answers empty", 3, B({77}), "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> effects;
        TNetworkHandlerLogic logic(Ports(&effects));
        EXPECT_EQ(logic.DataExchange(c.peer, c.request), c.answer);
        EXPECT_EQ(effects, c.effects);
    }
}

TEST(NetworkHandlerLogic, LogLinesAndClientCount)
{
    std::vector<std::string> effects;
    TNetworkHandlerLogic logic(Ports(&effects));
    int changes = 0;
    logic.Changed = [&] { ++changes; };
    EXPECT_EQ(logic.ClientCountText(), "");
    logic.ClientConnected(3, 16);
    logic.ClientConnected(4, 16);
    EXPECT_EQ(logic.ClientCountText(), " Подключено клиентов: 2");
    logic.ClientLinkLost(3);
    logic.ClientDisconnected(4);
    EXPECT_EQ(logic.ClientCountText(), "");
    logic.DataFromPeer(3, "");
    logic.DataFromPeer(3, B({arRecordEvent, 1}));
    EXPECT_EQ(logic.LogLines(), (std::vector<std::string>{
                                    "9:05:07.042 Подключен клиент 3 (протокол: 16)",
                                    "9:05:07.042 Подключен клиент 4 (протокол: 16)",
                                    "9:05:07.042 Потеря связи с клиентом 3",
                                    "9:05:07.042 Отключен клиент 4",
                                    "9:05:07.042 !!! received empty data from peer",
                                }));
    EXPECT_EQ(effects, (std::vector<std::string>{"data from 3 l:2"}));
    EXPECT_EQ(changes, 5);
    logic.SetClosing(true);
    logic.AddLogLine("late");
    EXPECT_EQ(logic.LogLines().size(), 5u);
}

TEST(NetworkHandlerLogic, LostLink)
{
    struct Case {
        const char* name;
        bool shell;
        std::string message;
        std::string text;
        TNetworkHandlerLogic::TEnding ending;
    } cases[] = {
        {"with a message", false, "сокет закрыт", "Потеря связи с главным компьютером: сокет закрыт",
         TNetworkHandlerLogic::TEnding::Exit},
        {"without a message", false, "", "Потеря связи с главным компьютером.", TNetworkHandlerLogic::TEnding::Exit},
        {"shell mode powers off", true, "", "Потеря связи с главным компьютером.",
         TNetworkHandlerLogic::TEnding::PowerOff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> effects;
        TNetworkHandlerLogic logic(Ports(&effects), c.shell);
        logic.LinkLost(c.message);
        EXPECT_EQ(logic.ErrorText(), c.text);
        EXPECT_EQ(logic.Ending(), c.ending);
        EXPECT_EQ(logic.LogLines().back(), "9:05:07.042 ПОТЕРЯ СВЯЗИ С ГЛАВНЫМ КОМПЬЮТЕРОМ");
    }
}

// The main workstation's order to shut down: the ending it asks for (the
// flag or shell mode powers off), no error text, and the link lost as the
// main goes down after it changes neither.
TEST(NetworkHandlerLogic, ShutdownOrder)
{
    using TEnding = TNetworkHandlerLogic::TEnding;
    struct Case {
        const char* name;
        bool shell, powerOff;
        std::string text;
        TEnding ending;
        std::string line;
    } cases[] = {
        {"exit", false, false, "ВЫКЛЮЧЕНИЕ ГЛАВНОГО КОМПЬЮТЕРА", TEnding::Exit,
         "9:05:07.042 Завершение работы по команде главного компьютера: ВЫКЛЮЧЕНИЕ ГЛАВНОГО КОМПЬЮТЕРА"},
        {"power off", false, true, "", TEnding::PowerOff, "9:05:07.042 Завершение работы по команде главного компьютера"},
        {"shell mode powers off", true, false, "", TEnding::PowerOff,
         "9:05:07.042 Завершение работы по команде главного компьютера"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> effects;
        TNetworkHandlerLogic logic(Ports(&effects), c.shell);
        int changes = 0;
        logic.Changed = [&changes] { ++changes; };
        EXPECT_FALSE(logic.ShutdownOrdered());
        IClientLinkHandlers& client = logic;
        client.ShutdownWorkstation(c.powerOff, c.text);
        EXPECT_TRUE(logic.ShutdownOrdered());
        EXPECT_EQ(logic.Ending(), c.ending);
        EXPECT_EQ(logic.ErrorText(), "");
        ASSERT_FALSE(logic.LogLines().empty());
        EXPECT_EQ(logic.LogLines().back(), c.line);
        EXPECT_GE(changes, 1) << "the window is told";
        logic.LinkLost("сокет закрыт");
        EXPECT_EQ(logic.ErrorText(), "") << "no error after the order";
        EXPECT_EQ(logic.Ending(), c.ending);
    }
}

// The main workstation's side: the output block is its data module's
// answer (none: not blocked), and a workstation that is gone, by its
// disconnection or a lost link, holds no ware lock any more.
TEST(NetworkHandlerLogic, OutputBlockAndTheWareLocksOfAGoneWorkstation)
{
    std::vector<std::string> effects;
    TNetworkHandlerPorts ports = Ports(&effects);
    bool blocked = true;
    ports.OutputBlocked = [&blocked] { return blocked; };
    ports.ReleaseWareLocks = [&effects](std::uint8_t wsid) { effects.push_back("locks of " + std::to_string(wsid)); };
    TNetworkHandlerLogic logic(ports);
    ILinkHandlers& server = logic;
    EXPECT_TRUE(server.OutputBlocked());
    blocked = false;
    EXPECT_FALSE(server.OutputBlocked());
    server.ClientConnected(3, 11);
    server.ClientConnected(4, 11);
    server.ClientDisconnected(3);
    server.ClientLinkLost(4);
    EXPECT_EQ(effects, (std::vector<std::string>{"locks of 3", "locks of 4"}));
    TNetworkHandlerLogic bare(TNetworkHandlerPorts{});
    EXPECT_FALSE(static_cast<ILinkHandlers&>(bare).OutputBlocked());
    EXPECT_NO_THROW(static_cast<ILinkHandlers&>(bare).ClientDisconnected(3));
}

TEST(NetworkHandlerLogic, WaitWindows)
{
    std::vector<std::string> effects;
    TNetworkHandlerLogic logic(Ports(&effects));
    logic.LockWorkstation("Закрытие смены");
    EXPECT_EQ(logic.LockText(), "Подождите, пожалуйста. На сервере производится операция \"Закрытие смены\"");
    logic.LockWorkstation("");
    EXPECT_EQ(logic.LockText(), "Дождитесь, пожалуйста, завершения операции на сервере");
    logic.UnlockWorkstation();
    EXPECT_EQ(logic.LockText(), "");
    logic.UpdatingConfig();
    EXPECT_EQ(logic.ConfigWaitLines().size(), 2u);
    EXPECT_EQ(logic.ConfigWaitLines()[1], "НЕ ВЫКЛЮЧАЙТЕ КОМПЬЮТЕР!");
    logic.ConfigUpdated(0);
    EXPECT_TRUE(logic.ConfigWaitLines().empty());
}

}  // namespace

// A workstation's event record and the main workstation's clock reach the
// station through their ports; without the port they are dropped.
TEST(NetworkHandlerLogic, RecordsAndClockReachTheirPorts)
{
    struct Case {
        const char* name;
        bool ports;
        std::vector<std::string> effects;
    } cases[] = {
        {"with ports", true, {"record from 4 sale", "time 46000.500000"}},
        {"without ports", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> effects;
        TNetworkHandlerPorts p = Ports(&effects);
        if (c.ports) {
            p.RecordEvent = [&effects](std::uint8_t peer, const std::string& record) {
                effects.push_back("record from " + std::to_string(peer) + " " + record);
            };
            p.SyncTime = [&effects](double t) { effects.push_back("time " + std::to_string(t)); };
        }
        TNetworkHandlerLogic logic(std::move(p));
        ILinkHandlers& server = logic;
        IClientLinkHandlers& client = logic;
        server.RecordEvent(4, "sale");
        client.SyncTime(46000.5);
        EXPECT_EQ(effects, c.effects);
    }
}
