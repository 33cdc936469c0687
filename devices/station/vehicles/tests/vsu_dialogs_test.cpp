// The VSU dialogs without windows: loading and saving the setup with its
// checks, and the diagnostics actions on a loopback server.
#include "devices/station/vehicles/vsu_dialogs.h"

#include <gtest/gtest.h>

#include "devices/station/vehicles/vsu_server_simulator.h"

namespace devices {
namespace {

using TLocation = TVsuSetupModel::TLocation;

TEST(VsuSetup, LoadPicksTheLocation)
{
    struct Case {
        const char* params;
        TLocation location;
        const char* name;
        const char* address;
        const char* port;
    };
    const Case cases[] = {
        {"", TLocation::ThisComputer, "", "", "3006"},
        {"ip:10.1.2.3;port:4000", TLocation::Address, "", "10.1.2.3", "4000"},
        {"ip:azs-server", TLocation::ComputerName, "azs-server", "", "3006"},
        {"ip:10.1.2;port:x", TLocation::ComputerName, "10.1.2", "", "3006"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        TVsuSetupModel m;
        m.Load(c.params);
        EXPECT_EQ(m.location, c.location);
        EXPECT_EQ(m.computerName, c.name);
        EXPECT_EQ(m.address, c.address);
        EXPECT_EQ(m.port, c.port);
    }
}

TEST(VsuSetup, SaveChecksAndWritesOnlyIpAndPort)
{
    struct Case {
        const char* name;
        TLocation location;
        const char* computer;
        const char* address;
        const char* port;
        const char* error;
        const char* params;
    };
    const Case cases[] = {
        {"this computer", TLocation::ThisComputer, "x", "1.2.3.4", "3006", "", "port:3006"},
        {"by name", TLocation::ComputerName, "azs", "", "3007", "", "ip:azs;port:3007"},
        {"no name", TLocation::ComputerName, "", "", "3006", "Не задано имя компьютера", "old"},
        {"bad address", TLocation::Address, "", "1.2.3.256", "3006", "Неправильное значение IP-адреса", "old"},
        {"short address", TLocation::Address, "", "1.2.3", "3006", "Неправильное значение IP-адреса", "old"},
        {"no port", TLocation::Address, "", "1.2.3.4", "", "Не задан порт сервера VSU", "old"},
        {"address", TLocation::Address, "", "192.168.0.10", "3006", "", "ip:192.168.0.10;port:3006"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVsuSetupModel m;
        m.location = c.location;
        m.computerName = c.computer;
        m.address = c.address;
        m.port = c.port;
        std::string params = "old";
        EXPECT_EQ(m.Save(params), c.error);
        EXPECT_EQ(params, c.params);
    }
}

TEST(VsuDiagnostics, ActionsOnALoopbackServer)
{
    TVsuServerSimulator server;
    server.SetTag(2, 3, "|||||77||1TAGABCD1" "00000099" "00000000");
    TVsuDiagModel m;
    m.Load("port:" + std::to_string(server.Port()));
    EXPECT_EQ(m.host, "127.0.0.1");
    EXPECT_FALSE(m.HasConnection());
    EXPECT_EQ(m.ReadVersion(), "Версия: 1.12");
    EXPECT_TRUE(m.HasConnection());
    EXPECT_EQ(m.ReadStatus(), "Статус: 1234, метки: 2.3");
    EXPECT_EQ(m.ReadSensor(7), "Датчик 7: метка TAGABCD, номер 99, 77");
    m.Disconnect();
    EXPECT_FALSE(m.HasConnection());
    EXPECT_EQ(TVsuDiagModel::LevelNames().size(), 5u);
    m.port = "1";  // nothing listens there
    EXPECT_FALSE(m.ReadVersion().empty());
}

}  // namespace
}  // namespace devices
