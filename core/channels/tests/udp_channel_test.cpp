// The UDP endpoint on loopback only: datagrams go to 127.0.0.1 or the
// loopback broadcast 127.255.255.255, never to another address. Ports held
// by plain sockets force the receive port's fall-back.
#include "core/channels/udp_channel.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "core/channels/network_channel.h"
#include "platform/os/socket.h"
#include "platform/rtl/format.h"

namespace {

const std::uint32_t kLoopbackBroadcast = os::MakeIPv4(127, 255, 255, 255);

// A UDP port held on loopback by a socket without address reuse, so that
// nobody else can bind it while the holder lives.
class HeldPort {
public:
    // Port 0 lets the system choose a free port, and LocalPort reads back which one it was. When
    // any of the three steps fails, port_ ends as 0, so callers test Port() against 0 instead of
    // catching an error.
    explicit HeldPort(std::uint16_t port = 0) : fd_(os::NewUdpSocket())
    {
        if (fd_ < 0 || !os::Bind(fd_, os::kLoopbackAddress, port) || !os::LocalPort(fd_, port_))
            port_ = 0;
    }
    ~HeldPort() { os::CloseSocket(fd_); }
    std::uint16_t Port() const { return port_; }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

// Two neighbouring held ports P and P+1 with P+2 free at the moment.
bool HoldTwoNeighbours(std::unique_ptr<HeldPort>& first, std::unique_ptr<HeldPort>& second)
{
    // Other programs may own a neighbouring port, so a failed try starts again from a new one. The
    // new first holder is made before the assignment closes the old one, so a retry cannot be
    // given the same port again.
    for (int attempt = 0; attempt < 50; ++attempt) {
        first = std::make_unique<HeldPort>();
        const std::uint16_t p = first->Port();
        // P+2 must still be a 16-bit port: 65533 + 2 = 65535 is the last that fits.
        if (p == 0 || p > 65533)
            continue;
        second = std::make_unique<HeldPort>(static_cast<std::uint16_t>(p + 1));
        if (second->Port() == 0)
            continue;
        // Binding P+2 proves that it is free; the probe closes on return, which leaves the port to
        // the channel under test.
        HeldPort probe(static_cast<std::uint16_t>(p + 2));
        if (probe.Port() != 0)
            return true;
    }
    return false;
}

// The count includes the "." and ".." entries and the descriptor opendir itself uses, so only the
// difference between two calls means anything.
int OpenDescriptors()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

// The receive socket is non-blocking, so a Receive straight after a send could find nothing yet.
// Waiting first keeps the tests from depending on timing.
bool WaitForDatagram(const core::TUDPChannel& channel)
{
    const timeval limit = core::TimeoutToTimeval(2000);
    return os::WaitReadable(channel.ReceiveSocket(), &limit) == os::WaitResult::Ready;
}

TEST(UdpChannelTest, ReceivePortFallsBackToTheNextFreePort)
{
    std::unique_ptr<HeldPort> first, second;
    ASSERT_TRUE(HoldTwoNeighbours(first, second));
    const std::int32_t p = first->Port();
    // Three attempts cover P, P+1 and P+2, so only the last can succeed. ReceivePort gives the
    // channel's own count and BoundReceivePort the system's answer; both must agree.
    core::TUDPChannel channel(-1, p, 3, "127.0.0.1");
    EXPECT_EQ(channel.ReceivePort(), p + 2);
    EXPECT_EQ(channel.BoundReceivePort(), p + 2);
    EXPECT_EQ(channel.SendPort(), -1);
}

TEST(UdpChannelTest, LastBindAttemptFailingRaisesAndLeavesNothingOpen)
{
    std::unique_ptr<HeldPort> first, second;
    ASSERT_TRUE(HoldTwoNeighbours(first, second));
    // Counted after the holders exist, since their descriptors stay open through both counts.
    const int before = OpenDescriptors();
    try {
        // Two attempts meet only the held ports. The send port is given so that both sockets are
        // already open when the bind fails and both have to be closed.
        core::TUDPChannel channel(4000, first->Port(), 2, "127.0.0.1");
        FAIL() << "no error";
    } catch (const core::EDriverError& e) {
        // The handler would also take a derived class; comparing typeid insists on the plain type.
        EXPECT_EQ(typeid(e), typeid(core::EDriverError));
        EXPECT_EQ(e.ErrorCode(), 259);
        EXPECT_EQ(std::string(e.what()), rtl::Format("Ошибка привязки сокета к порту (%d)", {EADDRINUSE}));
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(UdpChannelTest, NoBindAttemptsLeaveTheReceiveSocketUnbound)
{
    // With 0 attempts the socket is created but never bound: ReceivePort repeats the 5000 asked
    // for, while the system reports port 0.
    core::TUDPChannel channel(-1, 5000, 0, "127.0.0.1");
    EXPECT_EQ(channel.ReceivePort(), 5000);
    EXPECT_EQ(channel.BoundReceivePort(), 0);
    char buffer[4];
    EXPECT_EQ(channel.Receive(buffer, sizeof buffer), 0);
}

TEST(UdpChannelTest, DatagramsToLoopbackAndItsBroadcast)
{
    // Receive port 0 leaves the choice to the system. ReceivePort would still say 0, so the sender
    // must be given BoundReceivePort.
    core::TUDPChannel receiver(-1, 0, 1, "127.0.0.1");
    const std::int32_t port = receiver.BoundReceivePort();
    ASSERT_GT(port, 0);
    core::TUDPChannel sender(port, -1, 0, "127.0.0.1");

    struct Case {
        const char* name;
        std::uint32_t address;
        std::string data;
    };
    const Case cases[] = {
        {"to the address", os::kLoopbackAddress, "hello"},
        {"to the loopback broadcast", kLoopbackBroadcast, "who is there?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sender.sendto(c.address, c.data.data(), static_cast<std::int32_t>(c.data.size()));
        ASSERT_TRUE(WaitForDatagram(receiver));
        char buffer[64] = {};
        EXPECT_EQ(receiver.Receive(buffer, sizeof buffer), static_cast<std::int32_t>(c.data.size()));
        EXPECT_EQ(std::string(buffer, c.data.size()), c.data);
        EXPECT_EQ(receiver.LastSenderAddress(), os::kLoopbackAddress);
        EXPECT_NE(receiver.LastSenderPort(), 0);
    }

    // Nothing waiting: 0, and the last sender stays.
    const std::uint16_t lastPort = receiver.LastSenderPort();
    char buffer[8];
    EXPECT_EQ(receiver.Receive(buffer, sizeof buffer), 0);
    EXPECT_EQ(receiver.LastSenderAddress(), os::kLoopbackAddress);
    EXPECT_EQ(receiver.LastSenderPort(), lastPort);
}

TEST(UdpChannelTest, DatagramLongerThanTheBufferIsAReceiveError)
{
    core::TUDPChannel receiver(-1, 0, 1, "127.0.0.1");
    core::TUDPChannel sender(receiver.BoundReceivePort(), -1, 0, "127.0.0.1");
    // Ten bytes meet a four-byte buffer, so the receive must fail with EMSGSIZE instead of
    // returning the first four.
    sender.sendto(os::kLoopbackAddress, "0123456789", 10);
    ASSERT_TRUE(WaitForDatagram(receiver));
    char buffer[4];
    try {
        receiver.Receive(buffer, sizeof buffer);
        FAIL() << "no error";
    } catch (const core::EDriverError& e) {
        EXPECT_EQ(e.ErrorCode(), 262);
        EXPECT_EQ(std::string(e.what()), rtl::Format("Ошибка получения собщения через сокет (%d)", {EMSGSIZE}));
    }
}

TEST(UdpChannelTest, SendingWithoutASendSocketIsASendError)
{
    core::TUDPChannel receiveOnly(-1, 0, 1, "127.0.0.1");
    try {
        receiveOnly.sendto(os::kLoopbackAddress, "x", 1);
        FAIL() << "no error";
    } catch (const core::EDriverError& e) {
        EXPECT_EQ(e.ErrorCode(), 263);
        // rfind with position 0 can match only at the start, so the text is checked up to the
        // bracket and the error number is left open.
        EXPECT_EQ(std::string(e.what()).rfind("Ошибка отправки сообщения через сокет (", 0), 0u) << e.what();
    }
    core::TUDPChannel sendOnly(9, -1, 0, "127.0.0.1");
    char buffer[4];
    // A missing receive socket must raise and not pass for "nothing waiting", which would return
    // 0.
    EXPECT_THROW(sendOnly.Receive(buffer, sizeof buffer), core::EDriverError);
}

// One bind attempt is needed to reach the step that ties the receive socket to an interface. There
// is no send socket, so the error can only come from the receive side.
TEST(UdpChannelTest, BindAddressOfNoInterfaceIsRefused)
{
    // 192.0.2.10 is a documentation address no interface here holds.
    EXPECT_THROW(core::TUDPChannel(-1, 0, 1, "192.0.2.10"), core::EDriverError);
}

}  // namespace
