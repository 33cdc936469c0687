// A serial port carried over TCP against a converter played by a loopback
// server: the exchange, the converter dropping the connection and coming
// back on the same port, and the operations that must not touch a line.
#include "core/channels/tcp_serial_port.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/channels/tcp_channel.h"
#include "platform/os/socket.h"

namespace {

class PumpDriver : public core::TNirtDriver {
public:
    std::string DriverName() const override { return "Драйвер ТРК"; }
};

std::string What(const std::exception& e) { return e.what(); }

TEST(TcpSerialPortTest, EndpointAndMatching)
{
    core::TComPortClientSocket port("192.0.2.10", 3200);
    EXPECT_EQ(port.Endpoint(), "tcp:192.0.2.10:3200");
    struct Case {
        const char* name;
        const char* host;
        std::uint16_t port;
        bool matches;
    };
    const Case cases[] = {
        {"same host and port", "192.0.2.10", 3200, true},
        {"other port", "192.0.2.10", 3201, false},
        {"other host", "192.0.2.11", 3200, false},
        {"host compared exactly", "Converter", 3200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(port.MatchesEndpoint(c.host, c.port), c.matches);
    }
    core::TComPortClientSocket named("converter", 3200);
    EXPECT_FALSE(named.MatchesEndpoint("Converter", 3200));
}

TEST(TcpSerialPortTest, LineOperationsAreHarmless)
{
    core::TComPortClientSocket port("127.0.0.1", 1);
    EXPECT_TRUE(port.AutoRS485());
    EXPECT_FALSE(port.IsCTS());
    EXPECT_FALSE(port.IsDSR());
    EXPECT_FALSE(port.IsDCD());
    EXPECT_EQ(port.HardwareVersion(), -1);
    EXPECT_EQ(port.ReadImpulseCounter(), 0);
    port.SetChannelNumber(3);
    EXPECT_EQ(port.GetChannelNumber(), 3);
    // None of these needs (or makes) a connection.
    port.SetDTR();
    port.ClrRTS();
    port.ClearOutputBuffer();
    port.Init();
    port.Flush();
    EXPECT_EQ(port.SocketChannel(), nullptr);
}

TEST(TcpSerialPortTest, NotOpenedAndMissingSettings)
{
    char buffer[4];
    core::TComPortClientSocket port("127.0.0.1", 1);
    try {
        port.Read(buffer, 4, 100);
        FAIL() << "no error";
    } catch (const core::EDriverError& e) {
        EXPECT_EQ(e.ErrorCode(), 258);
        EXPECT_EQ(What(e).rfind("Драйвер COM-порта: COM-порт не открыт.", 0), 0u) << e.what();
    }
    EXPECT_THROW(port.Write("x", 1, 0), core::EDriverError);
    EXPECT_THROW(port.PurgeComm(), core::EDriverError);

    struct Case {
        const char* name;
        const char* host;
        std::uint16_t tcpPort;
        const char* text;
    };
    const Case cases[] = {
        {"no host", "", 3200, "Не задан IP-адрес"},
        {"no port", "127.0.0.1", 0, "Не задан TCP-порт"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::TComPortClientSocket p(c.host, c.tcpPort);
        try {
            p.Open(0);
            FAIL() << "no error";
        } catch (const core::EDriverError& e) {
            EXPECT_EQ(e.ErrorCode(), 259);
            EXPECT_EQ(What(e).rfind(std::string("Драйвер COM-порта: ") + c.text, 0), 0u) << e.what();
        }
        // Open was asked for: the next operation tries again (and fails the same way).
        EXPECT_THROW(p.Read(buffer, 1, 0), core::EDriverError);
    }
}

TEST(TcpSerialPortTest, ReconnectsAfterTheConverterRestarts)
{
    core::TServerSocket converter;
    const std::uint16_t tcpPort = converter.Open(0, 5, "127.0.0.1");
    core::TComPortClientSocket port("127.0.0.1", tcpPort);
    PumpDriver driver;
    port.SetOwnerDriver(&driver);
    port.Open(0);
    ASSERT_TRUE(port.IsOpened());
    ASSERT_TRUE(converter.connect(2000));

    port.WriteBuffer("\x02Q\x03", 3, 100);
    char buffer[8] = {};
    ASSERT_EQ(converter.Read(buffer, 3, 2000), 3);
    EXPECT_EQ(std::string(buffer, 3), "\x02Q\x03");

    // The converter goes away: the read fails with 265 and the port's
    // connection is closed, not left half-dead.
    converter.Close();
    try {
        port.Read(buffer, 1, 1000);
        FAIL() << "no error";
    } catch (const core::EReadFromClosedSockError& e) {
        EXPECT_EQ(e.ErrorCode(), 265);
        EXPECT_EQ(What(e).rfind("Драйвер ТРК: ", 0), 0u) << e.what();  // the owner's name
    }
    EXPECT_FALSE(port.IsOpened());

    // While it is away, each operation tries to connect and fails.
    try {
        port.Read(buffer, 1, 0);
        FAIL() << "no error";
    } catch (const core::ESockConnectTimeoutError& e) {
        EXPECT_EQ(e.ErrorCode(), 259);
        EXPECT_EQ(What(e).rfind("Драйвер ТРК: Не удалось соединиться за заданное время (1000)", 0), 0u) << e.what();
    }

    // Back on the same port: the next read connects first, then reads.
    ASSERT_EQ(converter.Open(tcpPort, 5, "127.0.0.1"), tcpPort);
    std::thread answer([&] {
        if (converter.connect(5000))
            converter.Write("OK", 2, 0);
    });
    EXPECT_EQ(port.Read(buffer, 2, 5000), 2);
    answer.join();
    EXPECT_EQ(std::string(buffer, 2), "OK");
    EXPECT_TRUE(port.IsOpened());

    // Reopen forces a new connection.
    port.Reopen();
    EXPECT_TRUE(port.IsOpened());
    ASSERT_TRUE(converter.connect(2000));
    port.Write("1", 1, 0);
    EXPECT_EQ(converter.Read(buffer, 1, 2000), 1);

    port.Close();
    EXPECT_FALSE(port.IsOpened());
    EXPECT_THROW(port.Read(buffer, 1, 0), core::EDriverError);
}

TEST(TcpSerialPortTest, PurgeOfAClosedConnectionRaisesWithoutClosing)
{
    core::TServerSocket converter;
    const std::uint16_t tcpPort = converter.Open(0, 5, "127.0.0.1");
    core::TComPortClientSocket port("127.0.0.1", tcpPort);
    port.Open(0);
    ASSERT_TRUE(converter.connect(2000));

    // Purge throws away what is waiting.
    converter.Write("garbage", 7, 0);
    const timeval limit = core::TimeoutToTimeval(2000);
    ASSERT_EQ(os::WaitReadable(port.SocketChannel()->Socket(), &limit), os::WaitResult::Ready);
    port.PurgeComm();
    char buffer[8];
    EXPECT_EQ(port.ReadImmediate(buffer, sizeof buffer), 0);

    converter.Disconnect();
    ASSERT_EQ(os::WaitReadable(port.SocketChannel()->Socket(), &limit), os::WaitResult::Ready);
    EXPECT_THROW(port.PurgeComm(), core::EReadFromClosedSockError);
    EXPECT_TRUE(port.IsOpened());
}

TEST(TcpSerialPortTest, WriteToAResetConnectionClosesIt)
{
    core::TServerSocket converter;
    const std::uint16_t tcpPort = converter.Open(0, 5, "127.0.0.1");
    core::TComPortClientSocket port("127.0.0.1", tcpPort);
    port.Open(0);
    ASSERT_TRUE(converter.connect(2000));
    converter.CloseGracefully(0);  // reset
    bool raised = false;
    for (int i = 0; i < 20 && !raised; ++i) {
        try {
            port.Write("x", 1, 0);
        } catch (const core::EWriteToClosedSockError& e) {
            raised = true;
            EXPECT_EQ(e.ErrorCode(), 263);
        }
    }
    EXPECT_TRUE(raised);
    EXPECT_FALSE(port.IsOpened());
}

}  // namespace
