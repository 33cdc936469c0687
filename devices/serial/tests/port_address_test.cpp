/*
 * Checks how a port text and a channel text become a port object. ExtractComPortParams sorts the
 * texts into a class with numbers and host or an error text, and CreateComPort builds the matching
 * port from the same notation. CreateChannelPort starts from numbers instead and looks network
 * switches up in a registry that outlives a single test, so the tests that use it clear it first
 * and last. The final tests cover the small checks and the listing of COM ports from the
 * workstation's table.
 */
#include "devices/serial/port_address.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "core/channels/shared_com_port.h"
#include "core/channels/tcp_serial_port.h"
#include "core/channels/tests/serial_test_support.h"
#include "devices/serial/tests/mux_simulator.h"
#include "devices/serial/vexa_port.h"

namespace serial {
namespace {

// The dynamic type of the port a pointer holds: typeid(*ptr) would call the
// smart pointer's operator* inside typeid, an expression with side effects.
template <class P>
const std::type_info& PortTypeOf(const P& ptr)
{
    const auto& port = *ptr;
    return typeid(port);
}

// One pair of texts with the expected parse. Failing rows give the fields that were already set
// when the error was found; -1 marks a number not reached.
struct ParseCase {
    const char* name;
    std::string port, channel;
    bool ok;
    TPortClass portClass;
    std::int32_t comNumber, channelNumber;
    std::string host;
    std::int32_t tcpPort;
    std::string error;
};

TEST(PortAddressTest, ExtractTable)
{
    using C = TPortClass;
    // COM numbers are stored from 0, so COM2 gives 1 and the allowed COM1 to COM256 give 0 to 255.
    // Channel digits are read up to the first other character: V4-12abc is channel 12. An IP
    // address without a port gets 3000, and TCP ports end at 65534.
    const std::vector<ParseCase> rows = {
        {"com with blanks", " co m 3 ", "", true, C::ComPort, 2, 0, "", 0, ""},
        {"bare number", "3", "", true, C::ComPort, 2, 0, "", 0, ""},
        {"lower-case com", "com7", "0", true, C::ComPort, 6, 0, "", 0, ""},
        {"own line by name", "COM1", "Выделенный", true, C::ComPort, 0, 0, "", 0, ""},
        {"COMx", "COMx", "", false, C::None, -1, -1, "", 0, "\"x\" не является правильным номером СОМ-порта"},
        {"COM 0", "0", "", false, C::None, -1, -1, "", 0, "Неправильный номер СОМ-порта"},
        {"COM 257", "257", "", false, C::None, -1, -1, "", 0, "Неправильный номер СОМ-порта"},
        {"COM 256", "256", "", true, C::ComPort, 255, 0, "", 0, ""},
        {"empty port", "  ", "", false, C::None, -1, -1, "", 0, "Не задан СОМ-порт или IP-адрес"},
        {"V3-2 shared", "COM2", "V3-2", true, C::SharedComPort, 1, 2, "", 0, ""},
        {"V4-12abc multiplexer", "COM2", "V4-12abc", true, C::Vexa4Port, 1, 12, "", 0, ""},
        {"v4 lower case", "COM2", "v4-5", true, C::Vexa4Port, 1, 5, "", 0, ""},
        {"bad channel", "COM2", "abc", false, C::None, 1, -1, "", 0,
         "\"abc\" не является правильным обозначением СОМ-канала"},
        {"V4- without digits", "COM2", "V4-x", false, C::None, 1, -1, "", 0,
         "\"V4-x\" не является правильным обозначением СОМ-канала"},
        {"negative channel refused", "COM2", "-1", false, C::None, 1, -1, "", 0,
         "\"-1\" не является правильным обозначением СОМ-канала"},
        {"multiplexer channel above 35 refused", "COM2", "36", false, C::None, 1, 36, "", 0,
         "Задан неправильный номер канала коммутатора (36)"},
        {"network multiplexer", "10.0.0.5", "5", true, C::Vexa7Port, -1, 5, "10.0.0.5", 3000, ""},
        {"network multiplexer with port", "10.0.0.5:3100", "35", true, C::Vexa7Port, -1, 35, "10.0.0.5", 3100, ""},
        {"network multiplexer channel 2", "10.0.0.5", "2", false, C::None, -1, 2, "10.0.0.5", 3000,
         "Задан неправильный номер канала коммутатора (2)"},
        {"network multiplexer by name refused", "localhost", "5", false, C::None, -1, -1, "localhost", 0,
         "\"localhost\" не является правильным IP-адресом"},
        {"tcp client", "tcp:127.0.0.1:4001", "", true, C::ClientSocket, -1, 0, "127.0.0.1", 4001, ""},
        {"tcp client by name", "TCP:localhost:4001", "", true, C::ClientSocket, -1, 0, "localhost", 4001, ""},
        {"tcp port 0", "tcp:127.0.0.1:0", "", false, C::None, -1, -1, "127.0.0.1", 0,
         "Неправильный номер TCP-порта (0)"},
        {"tcp port 65535", "tcp:127.0.0.1:65535", "", false, C::None, -1, -1, "127.0.0.1", 0,
         "Неправильный номер TCP-порта (65535)"},
        {"tcp port text", "tcp:127.0.0.1:abc", "", false, C::None, -1, -1, "127.0.0.1", 0,
         "\"abc\" не является правильным значением TCP-порта"},
        {"programming endpoint", "V7PROG", "4", true, C::Vexa7Port, -1, 4, Vexa7FactoryAddress(), 3200, ""},
    };
    for (const ParseCase& row : rows) {
        SCOPED_TRACE(row.name);
        TComPortParams p;
        EXPECT_EQ(ExtractComPortParams(row.port, row.channel, p), row.ok);
        EXPECT_EQ(p.ErrorText, row.error);
        // On failure the class and channel are not compared; the error text, COM number and host
        // are.
        if (row.ok) {
            EXPECT_EQ(p.PortClass, row.portClass);
            EXPECT_EQ(p.Channel, row.channelNumber);
        }
        EXPECT_EQ(p.ComNumber, row.comNumber);
        EXPECT_EQ(p.Host, row.host);
        // A failing row compares the TCP port just when it expects one, as the row refusing
        // channel 2 does with 3000.
        if (row.ok || row.tcpPort != 0) {
            EXPECT_EQ(p.TcpPort, row.tcpPort);
        }
    }
    TComPortParams p;
    // A tcp text with no port part at all throws; the other bad texts above return false with an
    // error text.
    EXPECT_THROW(ExtractComPortParams("tcp:127.0.0.1", "", p), rtl::Exception);
}

TEST(PortAddressTest, CreateComPortByText)
{
    auto plain = CreateComPort(" com 3 ", "");
    EXPECT_EQ(PortTypeOf(plain), typeid(core::TComPort));
    EXPECT_EQ(plain->ComNumber(), 2);
    EXPECT_FALSE(plain->IsOpened());

    auto shared1 = CreateComPort("COM2", "V3-1");
    EXPECT_EQ(PortTypeOf(shared1), typeid(core::TSharedComPort));
    EXPECT_TRUE(shared1->HasMirror());
    auto shared2 = CreateComPort("COM2", 2);
    EXPECT_EQ(shared2->GetChannelNumber(), 2);
    EXPECT_FALSE(shared2->HasMirror());

    auto mux = CreateComPort("COM2", "V4-12abc");
    // Must stop the test on a mismatch, because the static_cast that follows relies on this type.
    ASSERT_EQ(PortTypeOf(mux), typeid(TVexa4Port));
    // The multiplexer's own address is three below the channel number: 12 - 3 = 9.
    EXPECT_EQ(static_cast<TVexa4Port&>(*mux).ChannelAddress(), 9);

    auto net = CreateComPort("10.1.2.3", 5);
    ASSERT_EQ(PortTypeOf(net), typeid(TVexa7Port));
    EXPECT_EQ(static_cast<TVexa7Port&>(*net).Host(), "10.1.2.3");
    EXPECT_EQ(static_cast<TVexa7Port&>(*net).TcpPort(), 3000);
    // The network port's endpoint reads host:port/channel, here with the default TCP port.
    EXPECT_EQ(net->Endpoint(), "10.1.2.3:3000/5");

    auto tcp = CreateComPort("tcp:127.0.0.1:4001", "");
    ASSERT_EQ(PortTypeOf(tcp), typeid(core::TComPortClientSocket));
    EXPECT_EQ(tcp->Endpoint(), "tcp:127.0.0.1:4001");

    // The same input makes ExtractComPortParams return false; here its error text arrives as an
    // exception.
    try {
        CreateComPort("10.1.2.3", 2);
        ADD_FAILURE();
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Задан неправильный номер канала коммутатора (2)");
    }

    TComPortParams p;
    ASSERT_TRUE(ExtractComPortParams("COM2", "V3-2", p));
    // Both the COM number and the channel have to agree: shared1 is on the same COM2 but on
    // channel 1, so it does not match.
    EXPECT_TRUE(PortMatchesParams(*shared2, p));
    EXPECT_FALSE(PortMatchesParams(*shared1, p));
    EXPECT_FALSE(PortMatchesParams(*plain, p));
    ASSERT_TRUE(ExtractComPortParams("10.1.2.3", "5", p));
    EXPECT_TRUE(PortMatchesParams(*net, p));
}

TEST(PortAddressTest, CreateChannelPortTable)
{
    // Entries left by another test would change the result, as the first registration of a number
    // is the one that stays.
    FreeVexa7List();
    RegisterVexa7Switch(0x1000004, "10.0.0.4", 123456);
    struct Row {
        const char* name;
        std::int32_t number, channel;
        // Null means that the call must throw with the given error.
        const std::type_info* type;
        std::string error;
    };
    // Small numbers are COM ports counted from 1; 0x1000000 plus n is network switch n, so
    // 0x1000009 is reported as #9. Switch 3 is not registered either, yet its error names channel
    // 2: the channel is checked before the lookup.
    const std::vector<Row> rows = {
        {"plain port for COM5", 5, 0, &typeid(core::TComPort), ""},
        {"shared port on channel 2", 5, 2, &typeid(core::TSharedComPort), ""},
        {"multiplexer channel 7", 5, 7, &typeid(TVexa4Port), ""},
        {"network switch with channel 2", 0x1000003, 2, nullptr, "Неправильный номер канала (2) для ВЕКСА7"},
        {"unregistered switch", 0x1000009, 5, nullptr, "Коммутатор ВЕКСА7 #9 не зарегистрирован"},
        {"registered switch", 0x1000004, 5, &typeid(TVexa7Port), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            auto port = CreateChannelPort(row.number, row.channel, false);
            // Reached when no exception came, so a row that expected one fails here.
            ASSERT_TRUE(row.type);
            EXPECT_EQ(PortTypeOf(port), *row.type);
            if (row.channel != 0) {
                EXPECT_EQ(port->GetChannelNumber(), row.channel);
            }
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(row.type, nullptr);
            EXPECT_EQ(e.Message(), row.error);
        }
    }
    auto net = CreateChannelPort(0x1000004, 6, false);
    auto& v7 = static_cast<TVexa7Port&>(*net);
    EXPECT_EQ(v7.Host(), "10.0.0.4");
    EXPECT_EQ(v7.TcpPort(), 3000);
    EXPECT_EQ(v7.RcvTimeout(), 1234);  // at most four digits are read back

    // The second multiplexer kind comes from the station devices.
    EXPECT_THROW(CreateChannelPort(5, 4, true), rtl::Exception);
    // Until a creator is registered, this kind of port cannot be made, as the check above shows.
    // It is reset below so that later tests start without one.
    RegisterComPort4Creator([] { return std::make_unique<core::TSharedComPort>(); });
    auto kind4 = CreateChannelPort(5, 9, true);
    EXPECT_EQ(kind4->GetChannelNumber(), 9);
    RegisterComPort4Creator(nullptr);

    auto driverPort = CreateDriverComPort(5, 7);
    // A port made for a driver comes with the line mode flag already set.
    EXPECT_TRUE(driverPort->LineModeFlag());
    FreeVexa7List();
}

TEST(PortAddressTest, SwitchRegistry)
{
    FreeVexa7List();
    RegisterDodi7Switch(0x1000001, "10.0.0.1", 70);
    RegisterDodi7Switch(0x1000001, "10.0.0.2", 80);  // the first registration wins
    std::string host;
    std::int32_t timeout = 0;
    EXPECT_TRUE(GetDodi7Switch(0x1000001, host, timeout));
    EXPECT_EQ(host, "10.0.0.1");
    EXPECT_EQ(timeout, 70);
    // An unknown number is reported by the result alone, whereas CreateChannelPort throws for it.
    EXPECT_FALSE(GetVexa7Switch(0x1000002, host, timeout));
    FreeVexa7List();
    EXPECT_FALSE(GetVexa7Switch(0x1000001, host, timeout));
}

TEST(PortAddressTest, Checks)
{
    EXPECT_TRUE(CheckIpAddress("192.168.0.1", false));
    EXPECT_FALSE(CheckIpAddress("192.168.0", false));
    EXPECT_FALSE(CheckIpAddress("localhost", false));
    // The second argument admits host names; without it, four numeric parts are required.
    EXPECT_TRUE(CheckIpAddress("localhost", true));
    EXPECT_TRUE(CheckTcpPort("1"));
    EXPECT_TRUE(CheckTcpPort("65534"));
    EXPECT_FALSE(CheckTcpPort("65535"));
    EXPECT_FALSE(CheckTcpPort("x"));
    std::string error;
    EXPECT_FALSE(CheckComNumber(0, &error));
    EXPECT_EQ(error, "Неправильный номер СОМ-порта");
    // Blanks inside the text go as well as those at the ends, including tabs and line breaks. This
    // is what makes " co m 3 " readable as COM3.
    EXPECT_EQ(DelBlanks(" a\tb\r\nc "), "abc");
}

TEST(PortAddressTest, ComPortsThroughTheWorkstationMap)
{
    core::testing::RegistryScope registry("port_address_enum");
    // Created after the registry scope, because its constructor writes the COM table.
    testing::MuxPty pty(199);  // a character device behind COM200
    const std::string device = os::ComPortDevicePath(200);
    EXPECT_TRUE(IsComPortExists(200));
    std::vector<TComPortInfo> seen;
    EnumComPorts([&](const TComPortInfo& info) {
        seen.push_back(info);
        // Returning true asks for the next port.
        return true;
    });
    // The list may hold other ports of the machine, so COM200 is searched for and the whole list
    // is not compared.
    bool found = false;
    for (const auto& info : seen)
        if (info.Number == 200) {
            found = true;
            EXPECT_EQ(info.PortName, "COM200");
            EXPECT_EQ(info.DeviceName, device);
        }
    EXPECT_TRUE(found);
    std::vector<std::int32_t> names;
    GetComPortNames(names);
    EXPECT_EQ(names.size(), seen.size());
    // An empty path takes COM200 out of the table. The pseudo-terminal is still open, so the next
    // check shows that the table decides.
    ASSERT_TRUE(os::SetComPortDevicePath(200, ""));
    EXPECT_FALSE(IsComPortExists(200));
}

}  // namespace
}  // namespace serial
