// The station's switch table as the programs register it: rows without an
// identifier or an address are left out, an empty time-out is 50 ms, the
// first registration of a key wins, and a port on a registered switch
// opens with its address.
#include "devices/serial/station_switches.h"

#include <gtest/gtest.h>

#include <string>

#include "devices/serial/port_address.h"
#include "devices/serial/vexa_port.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"

namespace serial {
namespace {

TEST(StationSwitches, TheTablesRowsBecomeTheSwitchList)
{
    FreeVexa7List();
    db::TSqliteDeskConnection c(os::testing::FreshTestFolder("station_switches") + "/afscfg.db");
    c.Exec("CREATE TABLE \"Vexa7Devices\" (\"ID\" INTEGER, \"IpAddress\" VARCHAR(32), \"RcvTimeout\" INTEGER, "
           "\"ChannelNumber\" INTEGER)");
    c.Exec("INSERT INTO \"Vexa7Devices\" VALUES (16777217, '10.0.0.1', 120, 1), (16777218, '10.0.0.2', NULL, 2), "
           "(16777219, NULL, 80, 3), (NULL, '10.0.0.4', 80, 4), (16777220, '', 80, 5)");
    EXPECT_EQ(RegisterStationSwitches(c), 2);
    struct Case {
        std::int32_t key;
        bool registered;
        const char* host;
        std::int32_t timeout;
    } cases[] = {
        {0x1000001, true, "10.0.0.1", 120},
        {0x1000002, true, "10.0.0.2", 50},
        {0x1000003, false, "", 0},
        {0x1000004, false, "", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        std::string host;
        std::int32_t timeout = 0;
        ASSERT_EQ(GetVexa7Switch(k.key, host, timeout), k.registered);
        if (k.registered) {
            EXPECT_EQ(host, k.host);
            EXPECT_EQ(timeout, k.timeout);
        }
    }
    // Once more: the first registration stays.
    c.Exec("UPDATE \"Vexa7Devices\" SET \"IpAddress\" = '10.9.9.9' WHERE \"ID\" = 16777217");
    RegisterStationSwitches(c);
    auto port = CreateDriverComPort(0x1000001, 5);
    const auto* net = dynamic_cast<const TVexa7Port*>(port.get());
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->Host(), "10.0.0.1");
    EXPECT_EQ(net->RcvTimeout(), 120);
    EXPECT_THROW(CreateDriverComPort(0x1000003, 5), rtl::Exception) << "a switch without its address";
    FreeVexa7List();
}

}  // namespace
}  // namespace serial
