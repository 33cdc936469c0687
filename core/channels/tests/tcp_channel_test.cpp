// TCP channels against real loopback sockets: servers listen on 127.0.0.1
// on a port the system chooses, clients connect to it, and the peers that
// misbehave (close mid-read, reset, never listen) are real sockets too.
// Nothing sleeps: waits are the channel's own time-outs, kept short.
#include "core/channels/tcp_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/time/monotime.h"
#include "platform/os/last_error.h"
#include "platform/os/socket.h"

namespace {

using core::EDriverError;

constexpr char kDriver[] = "Драйвер сетевого соединения: ";

std::int64_t MillisSince(std::int64_t stamp) { return core::monotime::MillisSince(stamp); }

// A port on loopback that is bound but does not listen: connections to it
// are refused for as long as the holder lives.
class RefusingPort {
public:
    RefusingPort() : fd_(os::NewTcpSocket())
    {
        if (fd_ < 0 || !os::Bind(fd_, os::kLoopbackAddress, 0) || !os::LocalPort(fd_, port_))
            port_ = 0;
    }
    ~RefusingPort() { os::CloseSocket(fd_); }
    std::uint16_t Port() const { return port_; }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

// A server on loopback with one client connected to it, both ends open.
struct ConnectedPair {
    core::TServerSocket server;
    core::TClientSocket client;
    std::uint16_t port = 0;

    void Connect()
    {
        port = server.Open(0, 5, "127.0.0.1");
        ASSERT_TRUE(client.connect("127.0.0.1", port, 2000));
        ASSERT_TRUE(server.connect(2000));
    }
};

std::vector<std::uint8_t> Pattern(std::size_t size)
{
    std::vector<std::uint8_t> data(size);
    std::uint32_t x = 2463534242u;
    for (auto& b : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return data;
}

TEST(TcpChannelTest, StrToIPTakesDottedAddressesAndResolvesNames)
{
    EXPECT_EQ(core::StrToIP("192.0.2.10"), os::MakeIPv4(192, 0, 2, 10));
    EXPECT_EQ(core::StrToIP("localhost") & 0xFF, 127u);
    try {
        core::StrToIP("no-such-host.invalid");
        FAIL() << "no error";
    } catch (const EDriverError& e) {
        EXPECT_EQ(typeid(e), typeid(EDriverError));  // a plain error, no driver name
        EXPECT_EQ(e.ErrorCode(), 259);
        EXPECT_STREQ(e.what(), "не удалось определить IP-адрес хоста no-such-host.invalid");
    }
}

TEST(TcpChannelTest, TimeoutsBecomeWaitLimits)
{
    struct Case {
        const char* name;
        std::int32_t ms;
        long sec;
        long usec;
        bool unlimited;
    };
    const Case cases[] = {
        {"no limit", -1, 0, 0, true},
        {"zero is one microsecond, never a zero wait", 0, 0, 1, false},
        {"under a second", 999, 0, 999000, false},
        {"seconds and the rest", 1500, 1, 500000, false},
        {"whole seconds", 3000, 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const timeval tv = core::TimeoutToTimeval(c.ms);
        if (c.unlimited) {
            EXPECT_EQ(core::WaitLimit(tv), nullptr);
        } else {
            ASSERT_NE(core::WaitLimit(tv), nullptr);
            EXPECT_EQ(tv.tv_sec, c.sec);
            EXPECT_EQ(tv.tv_usec, c.usec);
        }
    }
}

TEST(TcpChannelTest, ErrorTextsOfTheNetworkChannel)
{
    core::TClientSocket channel;
    struct Case {
        std::int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {258, "Сетевое соединение не открыто."},
        {259, "Ошибка открытия сетевого соединения"},
        {260, "Не удала\x63ь проинициализировать сетевое соединение."},  // Latin c
        {261, "Не удалось очистить COM-порт."},                          // the byte channel's
        {262, "Не удалось прочитать с помощью сетевого соединения."},
        {263, "Не удалось записать с помощью сетевого соединения."},
        {264, "Таймаут приема данных."},
        {265, "Соединение прервано"},
        {257, "Неправильный номер COM-порта."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(channel.StrError(c.code), c.text);
    }
    EXPECT_EQ(channel.DriverName(), "Драйвер сетевого соединения");
    EXPECT_TRUE(channel.IsSocket());
    EXPECT_TRUE(channel.IsReliableConnection());
    EXPECT_EQ(channel.ChannelType(), core::kChannelSocket);
    EXPECT_FALSE(channel.IsOpened());
    EXPECT_EQ(channel.Endpoint(), "");
}

TEST(TcpChannelTest, ServerOnPortZeroReportsThePortChosen)
{
    core::TServerSocket server;
    const std::uint16_t port = server.Open(0, 5, "127.0.0.1");
    ASSERT_NE(port, 0);
    std::uint16_t bound = 0;
    ASSERT_TRUE(os::LocalPort(server.ListeningSocket(), bound));
    EXPECT_EQ(port, bound);
    EXPECT_TRUE(server.IsOpened());     // listening
    EXPECT_FALSE(server.IsConnected()); // nobody accepted yet
    server.Close();
    EXPECT_FALSE(server.IsOpened());
    EXPECT_EQ(server.ListeningSocket(), -1);
}

TEST(TcpChannelTest, BindAddressThatIsNotOursIsNamed)
{
    core::TServerSocket server;
    try {
        server.Open(0, 5, "192.0.2.10");
        FAIL() << "no error";
    } catch (const core::ESocketComChannelError& e) {
        EXPECT_EQ(e.ErrorCode(), 259);
        EXPECT_EQ(std::string(e.what()).rfind(std::string(kDriver) + "неправильный адрес привязки: 192.0.2.10: bind", 0),
                  0u)
            << e.what();
    }
    EXPECT_FALSE(server.IsOpened());
    // "*" and the empty address are every interface.
    EXPECT_NE(server.Open(0, 5, "*"), 0);
}

// A second server on a port another program holds (a second copy of a
// program): the port and the reason in Russian, no English system text.
TEST(TcpChannelTest, APortAnotherProgramHoldsIsNamed)
{
    core::TServerSocket first;
    const std::uint16_t port = first.Open(0, 5, "127.0.0.1");
    ASSERT_NE(port, 0);
    core::TServerSocket second;
    try {
        second.Open(port, 5, "127.0.0.1");
        FAIL() << "no error";
    } catch (const core::ESocketComChannelError& e) {
        EXPECT_EQ(e.ErrorCode(), 259);
        EXPECT_EQ(std::string(e.what()),
                  std::string(kDriver) + "Порт " + std::to_string(port) +
                      " уже занят другой программой: Адрес уже используется (Код 98) (LastError=98)");
    }
    EXPECT_FALSE(second.IsOpened());
}

TEST(TcpChannelTest, ConnectEndpointsAndPeerAddress)
{
    ConnectedPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Connect());
    EXPECT_EQ(pair.client.Endpoint(), "127.0.0.1:" + std::to_string(pair.port));
    EXPECT_EQ(pair.client.PeerAddress(), "127.0.0.1");
    EXPECT_TRUE(pair.client.IsConnected());
    EXPECT_TRUE(pair.server.IsConnected());
    const std::string serverSide = pair.server.Endpoint();
    EXPECT_EQ(serverSide.rfind("127.0.0.1:", 0), 0u) << serverSide;
}

TEST(TcpChannelTest, ReadCountsAndTimeouts)
{
    struct Case {
        const char* name;
        std::string waiting;
        std::int32_t count;
        std::int32_t timeout;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"count 0 returns at once", "abc", 0, -1, 0},
        {"time-out 0 with nothing waiting", "", 10, 0, 0},
        {"time-out 0 takes what is waiting", "12345", 10, 0, 5},
        {"short count on time-out", "xyz", 10, 100, 3},
        {"whole count within the time-out", "0123456789", 10, 1000, 10},
        {"time-out -1 with the whole count waiting", "0123456789", 10, -1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectedPair pair;
        ASSERT_NO_FATAL_FAILURE(pair.Connect());
        if (!c.waiting.empty()) {
            pair.server.Write(c.waiting.data(), static_cast<std::int32_t>(c.waiting.size()), 0);
            // Delivery on loopback is not instant: wait until it arrived.
            const timeval limit = core::TimeoutToTimeval(2000);
            ASSERT_EQ(os::WaitReadable(pair.client.Socket(), &limit), os::WaitResult::Ready);
        }
        char buffer[32] = {};
        const std::int64_t start = core::monotime::Current();
        EXPECT_EQ(pair.client.Read(buffer, c.count, c.timeout), c.expected);
        if (c.expected < c.count && c.timeout > 0) {
            EXPECT_GE(MillisSince(start), c.timeout - 5);
        }
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(c.expected)), c.waiting.substr(0, c.expected));
    }
}

TEST(TcpChannelTest, ReadWithoutLimitWaitsForTheWholeCount)
{
    ConnectedPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Connect());
    pair.server.Write("abcd", 4, 0);
    std::thread writer([&] { pair.server.Write("efghij", 6, 0); });
    char buffer[10] = {};
    EXPECT_EQ(pair.client.Read(buffer, 10, -1), 10);
    writer.join();
    EXPECT_EQ(std::string(buffer, 10), "abcdefghij");
}

TEST(TcpChannelTest, PeerClosingMidReadGivesTheBytesThenTheClosedError)
{
    ConnectedPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Connect());
    pair.server.Write("abc", 3, 0);
    pair.server.Disconnect();
    char buffer[10] = {};
    // Time-out -1: the close ends the wait, the bytes come back.
    EXPECT_EQ(pair.client.Read(buffer, 10, -1), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    try {
        pair.client.Read(buffer, 10, 1000);
        FAIL() << "no error";
    } catch (const core::EReadFromClosedSockError& e) {
        EXPECT_EQ(e.ErrorCode(), 265);
        EXPECT_EQ(std::string(e.what()).rfind(std::string(kDriver) + "Чтение из сокета, закрытого другой стороной", 0), 0u)
            << e.what();
    }
}

TEST(TcpChannelTest, PeerResetIsAClosedPeerForReadsAndWrites)
{
    {
        ConnectedPair pair;
        ASSERT_NO_FATAL_FAILURE(pair.Connect());
        pair.server.CloseGracefully(0);  // linger 0: the close resets
        char buffer[4];
        EXPECT_THROW(pair.client.Read(buffer, 4, 1000), core::EReadFromClosedSockError);
    }
    {
        ConnectedPair pair;
        ASSERT_NO_FATAL_FAILURE(pair.Connect());
        pair.server.CloseGracefully(0);
        bool raised = false;
        // The reset reaches the client at once on loopback; a few sends
        // cover a slower stack. Without MSG_NOSIGNAL this would be SIGPIPE.
        for (int i = 0; i < 20 && !raised; ++i) {
            try {
                pair.client.Write("x", 1, 0);
            } catch (const core::EWriteToClosedSockError& e) {
                raised = true;
                EXPECT_EQ(e.ErrorCode(), 263);
                EXPECT_NE(std::string(e.what()).find("при выполнении передачи"), std::string::npos) << e.what();
            }
        }
        EXPECT_TRUE(raised);
    }
}

TEST(TcpChannelTest, ReadingAClosedChannelIsAReadError)
{
    core::TClientSocket channel;
    char c;
    try {
        channel.Read(&c, 1, -1);
        FAIL() << "no error";
    } catch (const core::ESocketComChannelError& e) {
        EXPECT_EQ(e.ErrorCode(), 262);
        EXPECT_NE(std::string(e.what()).find("при выполнении select для чтения"), std::string::npos) << e.what();
    }
    EXPECT_THROW(channel.Write("x", 1, 0), core::ESocketComChannelError);
}

TEST(TcpChannelTest, ConnectToAPortNobodyListensOnTimesOut)
{
    RefusingPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    core::TClientSocket client;

    const std::int64_t start = core::monotime::Current();
    try {
        client.connect("127.0.0.1", refusing.Port(), 300);
        FAIL() << "no error";
    } catch (const core::ESockConnectTimeoutError& e) {
        EXPECT_EQ(e.ErrorCode(), 259);
        EXPECT_EQ(std::string(e.what()).rfind(std::string(kDriver) + "Не удалось соединиться за заданное время (300)", 0),
                  0u)
            << e.what();
    }
    const std::int64_t elapsed = MillisSince(start);
    EXPECT_GE(elapsed, 295);
    EXPECT_LT(elapsed, 3000);
    EXPECT_FALSE(client.IsOpened());

    EXPECT_FALSE(client.connect("127.0.0.1", refusing.Port(), 100, {}, true));

    try {
        client.connect("127.0.0.1", refusing.Port(), 0);
        FAIL() << "no error";
    } catch (const core::ESockConnectTimeoutError& e) {
        EXPECT_NE(std::string(e.what()).find("Не удалось подключиться без таймаута"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(client.connect("127.0.0.1", refusing.Port(), 0, {}, true));
}

TEST(TcpChannelTest, IdleHandlerRunsWhileConnectWaitsAndMayGiveUp)
{
    RefusingPort refusing;
    core::TClientSocket client;
    int idle = 0;
    EXPECT_FALSE(client.connect("127.0.0.1", refusing.Port(), 1500, [&] { ++idle; }, true));
    EXPECT_GE(idle, 1);

    // Time-out -1 tries until the target answers; the handler is the way out.
    int calls = 0;
    struct GiveUp {};
    EXPECT_THROW(client.connect("127.0.0.1", refusing.Port(), -1,
                                [&] {
                                    if (++calls == 1)
                                        throw GiveUp{};
                                }),
                 GiveUp);
    EXPECT_FALSE(client.IsOpened());
}

// A refused target is waited for in rounds of a second: the idle handler
// runs once a round, never in a spin before the deadline (a wait rounded
// down to whole milliseconds ended short of it and the rounds ran through
// the last millisecond 150 to 300 times, a new socket every eleven). A
// loaded machine may run fewer rounds, never more.
TEST(TcpChannelTest, RefusedConnectCallsTheIdleHandlerOnceASecond)
{
    RefusingPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    const struct {
        std::int32_t timeout;
        int most;
    } cases[] = {{1500, 1}, {2500, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeout);
        core::TClientSocket client;
        int idle = 0;
        EXPECT_FALSE(client.connect("127.0.0.1", refusing.Port(), c.timeout, [&] { ++idle; }, true));
        EXPECT_GE(idle, 1);
        EXPECT_LE(idle, c.most);
        EXPECT_FALSE(client.IsOpened());
    }
}

TEST(TcpChannelTest, ConnectWithTimeoutToAListeningServer)
{
    core::TServerSocket server;
    const std::uint16_t port = server.Open(0, 5, "127.0.0.1");
    core::TClientSocket client;
    EXPECT_TRUE(client.connect("localhost", port, 2000));
    // The connection is blocking again and carries the usual options.
    EXPECT_EQ(fcntl(client.Socket(), F_GETFL) & O_NONBLOCK, 0);
    // A second connect replaces the first connection.
    EXPECT_TRUE(client.connect("127.0.0.1", port, -1));
    EXPECT_TRUE(client.IsConnected());
}

TEST(TcpChannelTest, AcceptWaitsUpToItsTimeout)
{
    core::TServerSocket server;
    const std::uint16_t port = server.Open(0, 5, "127.0.0.1");

    std::int64_t start = core::monotime::Current();
    EXPECT_EQ(server.AcceptSocket(150), -1);
    EXPECT_GE(MillisSince(start), 145);
    start = core::monotime::Current();
    EXPECT_FALSE(server.connect(0));
    EXPECT_EQ(server.AcceptChannel(50), nullptr);
    EXPECT_LT(MillisSince(start), 2000);

    core::TClientSocket first, second;
    ASSERT_TRUE(first.connect("127.0.0.1", port, 2000));
    ASSERT_TRUE(second.connect("127.0.0.1", port, 2000));
    ASSERT_TRUE(server.connect(2000));
    std::unique_ptr<core::TTcpSocket> other = server.AcceptChannel(2000);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->IsConnected());

    // The two accepted connections are the two clients, in order.
    server.Write("1", 1, 0);
    other->Write("2", 1, 0);
    char c = 0;
    EXPECT_EQ(first.Read(&c, 1, 2000), 1);
    EXPECT_EQ(c, '1');
    EXPECT_EQ(second.Read(&c, 1, 2000), 1);
    EXPECT_EQ(c, '2');

    // Disconnect drops the own connection but keeps listening.
    server.Disconnect();
    EXPECT_FALSE(server.IsConnected());
    EXPECT_TRUE(server.IsOpened());
    EXPECT_THROW(first.Read(&c, 1, 2000), core::EReadFromClosedSockError);
    core::TClientSocket third;
    ASSERT_TRUE(third.connect("127.0.0.1", port, 2000));
    EXPECT_TRUE(server.connect(2000));

    // After Close nothing listens there.
    server.Close();
    EXPECT_FALSE(server.IsOpened());
    EXPECT_FALSE(third.connect("127.0.0.1", port, 100, {}, true));
}

TEST(TcpChannelTest, LargeTransfersArriveWhole)
{
    ConnectedPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Connect());
    const std::vector<std::uint8_t> up = Pattern(8 << 20);
    const std::vector<std::uint8_t> down = Pattern(3 << 20);
    std::vector<std::uint8_t> gotUp(up.size()), gotDown(down.size());
    std::int32_t readUp = 0;
    // Both directions at once: each side's send only completes while the
    // other side reads.
    std::thread serverSide([&] {
        readUp = pair.server.Read(gotUp.data(), static_cast<std::int32_t>(gotUp.size()), 20000);
        pair.server.WriteBuffer(down.data(), static_cast<std::int32_t>(down.size()), 0);
    });
    EXPECT_EQ(pair.client.Write(up.data(), static_cast<std::int32_t>(up.size()), 0),
              static_cast<std::int32_t>(up.size()));
    pair.client.ReadBuffer(gotDown.data(), static_cast<std::int32_t>(gotDown.size()), 20000);
    serverSide.join();
    EXPECT_EQ(readUp, static_cast<std::int32_t>(up.size()));
    EXPECT_TRUE(gotUp == up);
    EXPECT_TRUE(gotDown == down);
}

TEST(TcpChannelTest, ChannelsForAcceptedSocketsAndLostConnections)
{
    ConnectedPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Connect());
    const int fd = os::Accept(pair.server.ListeningSocket());
    EXPECT_EQ(fd, -1);  // nobody else is waiting
    try {
        pair.client.ConnectionLost();
        FAIL() << "no error";
    } catch (const core::ESocketComChannelError& e) {
        EXPECT_EQ(e.ErrorCode(), 265);
        EXPECT_EQ(std::string(e.what()).rfind(std::string(kDriver) + "Соединение прервано", 0), 0u) << e.what();
    }
    EXPECT_FALSE(pair.client.IsOpened());
}

}  // namespace
