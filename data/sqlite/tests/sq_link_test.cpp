// Sealed messages over a socket: the tag read after bytes that came early
// with the message, and taking what has arrived without waiting.
#include "data/sqlite/sq_link.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "core/channels/tcp_helpers.h"

namespace data {
namespace {

namespace nk = core::netkit;

const std::string kSessionKey(32, 'k');

struct SocketPair {
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
    ~SocketPair()
    {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
    void Send(const std::string& bytes) { ASSERT_EQ(::write(fd[0], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    int fd[2] = {-1, -1};
};

TEST(SqLink, TakeArrivedNeverWaitsNorTakesMore)
{
    SocketPair p;
    char buffer[16];
    EXPECT_EQ(TakeArrived(p.fd[1], buffer, sizeof buffer), 0u) << "nothing there";
    p.Send("0123456789");
    EXPECT_EQ(TakeArrived(p.fd[1], buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(TakeArrived(p.fd[1], buffer, sizeof buffer), 6u) << "the rest stayed";
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(TakeArrived(p.fd[1], buffer, 0), 0u);
    ::close(p.fd[0]);
    p.fd[0] = -1;
    EXPECT_EQ(TakeArrived(p.fd[1], buffer, sizeof buffer), 0u) << "a closed link is left to the waiting read";
    EXPECT_EQ(nk::ReceiveAll(p.fd[1], buffer, 1, 1000), nk::kPeerClosed);
}

// The tag of one message, with the bytes that came early with it and the
// rest still on the socket.
TEST(SqLink, TagRestHoldsWhereverTheTagWasSplit)
{
    struct Row {
        const char* name;
        std::size_t early;  // tag bytes that came with the message
        int flip;           // tag byte changed on the way, or -1
        int rc;
    } rows[] = {
        {"nothing early", 0, -1, 0},
        {"one byte early", 1, -1, 0},
        {"all but one early", 31, -1, 0},
        {"whole tag early", 32, -1, 0},
        {"changed in the early part", 20, 3, kSqBadTag},
        {"changed in the late part", 20, 25, kSqBadTag},
        {"changed, whole tag early", 32, 31, kSqBadTag},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TSqLinkSeal client(kSessionKey, false);
        TSqLinkSeal server(kSessionKey, true);
        const std::string message("\x05\x00\x00\x00\x01hello", 9);
        std::string tag = client.Seal(message);
        if (row.flip >= 0) tag[static_cast<std::size_t>(row.flip)] ^= 1;
        SocketPair p;
        p.Send(tag.substr(row.early));
        EXPECT_EQ(ReceiveTagRest(p.fd[1], server, message, tag.data(), row.early, 1000), row.rc);
        EXPECT_EQ(server.Received(), row.rc == 0 ? 1u : 0u);
    }
}

TEST(SqLink, TagRestReportsALinkClosedBeforeTheTag)
{
    TSqLinkSeal client(kSessionKey, false);
    TSqLinkSeal server(kSessionKey, true);
    const std::string tag = client.Seal("m");
    SocketPair p;
    p.Send(tag.substr(10, 5));
    ::close(p.fd[0]);
    p.fd[0] = -1;
    EXPECT_EQ(ReceiveTagRest(p.fd[1], server, "m", tag.data(), 10, 1000), nk::kPeerClosed);
    EXPECT_EQ(server.Received(), 0u);
}

}  // namespace
}  // namespace data
