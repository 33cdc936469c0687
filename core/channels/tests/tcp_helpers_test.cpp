#include "core/channels/tcp_helpers.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/last_error.h"
#include "platform/os/socket.h"
#include "platform/rtl/exceptions.h"

namespace core::netkit {
namespace {

// A listening socket on a free loopback port and one accepted connection.
struct Loopback {
    int listener = -1;
    int client = -1;
    int server = -1;
    std::uint16_t port = 0;

    Loopback()
    {
        EXPECT_EQ(TcpListen(listener, 0, 4, "127.0.0.1"), 0);
        EXPECT_TRUE(os::LocalPort(listener, port));
    }
    void Connect()
    {
        ASSERT_EQ(TcpConnect("127.0.0.1", port, 2000, client), 0);
        std::uint32_t address = 0;
        std::uint16_t peerPort = 0;
        ASSERT_EQ(TcpAccept(listener, server, 2000, address, peerPort), 0);
        ASSERT_NE(server, -1);
        EXPECT_EQ(address, os::kLoopbackAddress);
        EXPECT_NE(peerPort, 0);
    }
    ~Loopback()
    {
        for (int fd : {listener, client, server}) {
            if (fd != -1) os::CloseSocket(fd);
        }
    }
};

TEST(TcpHelpersTest, ConnectAcceptAndPeerAddress)
{
    Loopback link;
    link.Connect();
    EXPECT_EQ(PeerAddressText(link.server), "127.0.0.1");
    EXPECT_EQ(PeerAddressText(link.client), "127.0.0.1");
    EXPECT_EQ(SetKeepAlive(link.client, true), 0);
}

TEST(TcpHelpersTest, AcceptWithNothingWaiting)
{
    Loopback link;
    int client = 123;
    std::uint32_t address = 1;
    std::uint16_t port = 1;
    EXPECT_EQ(TcpAccept(link.listener, client, 0, address, port), 0);
    EXPECT_EQ(client, -1);
}

TEST(TcpHelpersTest, WholeBuffersBothWays)
{
    Loopback link;
    link.Connect();
    const std::string message = "запрос 1";
    EXPECT_EQ(SendAll(link.client, message.data(), static_cast<std::int32_t>(message.size()), 1000), 0);
    std::string got(message.size(), '\0');
    EXPECT_EQ(ReceiveAll(link.server, got.data(), static_cast<std::int32_t>(got.size()), 1000), 0);
    EXPECT_EQ(got, message);
}

TEST(TcpHelpersTest, LargeTransferArrivesWhole)
{
    Loopback link;
    link.Connect();
    std::vector<char> data(4 * 1024 * 1024);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    std::vector<char> got(data.size());
    int received = -100;
    std::thread reader([&] { received = ReceiveAll(link.server, got.data(), static_cast<std::int32_t>(got.size()), 10000); });
    // The sender meets a full socket buffer many times (partial writes).
    EXPECT_EQ(SendAll(link.client, data.data(), static_cast<std::int32_t>(data.size()), 10000), 0);
    reader.join();
    EXPECT_EQ(received, 0);
    EXPECT_EQ(got, data);
}

TEST(TcpHelpersTest, TimeOuts)
{
    Loopback link;
    link.Connect();
    // Part of the bytes only: the deadline passes.
    EXPECT_EQ(SendAll(link.client, "abc", 3, 1000), 0);
    char buffer[5];
    EXPECT_EQ(ReceiveAll(link.server, buffer, 5, 50), kTimedOut);
    // Nothing to read: not ready and no error.
    bool ready = true;
    char more[1];
    EXPECT_EQ(WaitReadable(link.client, 0, ready), 0);
    EXPECT_FALSE(ready);
    std::int32_t length = 1;
    EXPECT_EQ(ReceiveSome(link.client, more, length, 0), 0);
    EXPECT_EQ(length, 0);
    // A peer that never reads: the send stops at its deadline.
    std::vector<char> big(64 * 1024 * 1024);
    EXPECT_EQ(SendAll(link.server, big.data(), static_cast<std::int32_t>(big.size()), 50), kTimedOut);
}

TEST(TcpHelpersTest, ReceiveSomeTakesWhatCame)
{
    Loopback link;
    link.Connect();
    EXPECT_EQ(SendAll(link.client, "abc", 3, 1000), 0);
    char buffer[16];
    std::int32_t length = sizeof buffer;
    EXPECT_EQ(ReceiveSome(link.server, buffer, length, 1000), 0);
    EXPECT_GE(length, 1);
    EXPECT_LE(length, 3);
    EXPECT_EQ(buffer[0], 'a');
}

TEST(TcpHelpersTest, PeerClosing)
{
    Loopback link;
    link.Connect();
    EXPECT_EQ(SendAll(link.client, "x", 1, 1000), 0);
    os::CloseSocket(link.client);
    link.client = -1;
    char buffer[4];
    // What was sent before the close still arrives; then the close shows.
    EXPECT_EQ(ReceiveAll(link.server, buffer, 2, 1000), kPeerClosed);
    std::int32_t length = 4;
    EXPECT_EQ(ReceiveSome(link.server, buffer, length, 1000), kPeerClosed);
    EXPECT_EQ(length, 0);
}

TEST(TcpHelpersTest, ZeroLengthReceiveTouchesNothing)
{
    EXPECT_EQ(ReceiveAll(-1, nullptr, 0, 1000), 0);
}

TEST(TcpHelpersTest, RefusedConnectRetriesUntilTheTimeOut)
{
    std::uint16_t port = 0;
    {
        Loopback gone;
        port = gone.port;
    }
    int socket = 77;
    EXPECT_EQ(TcpConnect("127.0.0.1", port, 120, socket), kTimedOut);
    EXPECT_EQ(socket, -1);
}

TEST(TcpHelpersTest, ListenFailures)
{
    Loopback link;
    int second = 5;
    EXPECT_EQ(TcpListen(second, link.port, 4, "127.0.0.1"), EADDRINUSE);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(TcpListen(second, 0, 4, "not an address"), EINVAL);
    EXPECT_EQ(second, -1);
    // "*" is every interface.
    EXPECT_EQ(TcpListen(second, 0, 4, "*"), 0);
    os::CloseSocket(second);
}

TEST(TcpHelpersTest, AddressResolution)
{
    EXPECT_EQ(ResolveHostAddress("255.255.255.255"), os::kBroadcastAddress);
    EXPECT_EQ(ResolveHostAddress("127.0.0.1"), os::kLoopbackAddress);
    try {
        ResolveHostAddress("");
        ADD_FAILURE() << "no error";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "не удалось определить IP-адрес хоста ");
    }
    int socket = 3;
    EXPECT_THROW(TcpConnect("", 1, 10, socket), rtl::Exception);
    EXPECT_EQ(socket, -1);
}

TEST(TcpHelpersTest, LingerAndClosing)
{
    EXPECT_EQ(SetLinger(-1, 5), 0);
    Loopback link;
    link.Connect();
    EXPECT_EQ(SetLinger(link.client, 5), 0);
    linger value{};
    socklen_t size = sizeof value;
    ASSERT_EQ(getsockopt(link.client, SOL_SOCKET, SO_LINGER, &value, &size), 0);
    EXPECT_NE(value.l_onoff, 0);
    EXPECT_EQ(value.l_linger, 5);
    EXPECT_EQ(SetLinger(link.client, 5), 0);
    EXPECT_EQ(SetLinger(link.client, 0), 0);
    ASSERT_EQ(getsockopt(link.client, SOL_SOCKET, SO_LINGER, &value, &size), 0);
    EXPECT_EQ(value.l_onoff, 0);
    CloseSocketWithLinger(link.client, 1);
    EXPECT_EQ(link.client, -1);
    EXPECT_EQ(PeerAddressText(-1), "");
    const int unconnected = os::NewTcpSocket();
    EXPECT_EQ(PeerAddressText(unconnected), "");
    os::CloseSocket(unconnected);
}

TEST(TcpHelpersTest, ResultCodes)
{
    EXPECT_EQ(CheckSocketResult(5), 5);
    os::SetLastError(ECONNRESET);
    EXPECT_EQ(CheckSocketResult(-1), ECONNRESET);
    os::SetLastError(0);
    EXPECT_EQ(SocketErrorCode(), kUnknownError);
}

}  // namespace
}  // namespace core::netkit
