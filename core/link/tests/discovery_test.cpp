// Workstation discovery: packets pinned as literal bytes, which requests a
// main workstation answers, the malformed packets nobody takes, and one
// exchange over loopback with answers broadcast to 127.255.255.255.
#include "core/link/discovery.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include "platform/os/socket.h"
#include "platform/os/tests/free_ports.h"

namespace {

using namespace core;

// Takes ints because values such as 0xFE would be a narrowing error in a braced list of signed
// char.
std::string B(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

// Version 2, station 7 and WSID 1 as two bytes each, kind 2, sequence 5 in four bytes, then the
// wanted station in four, where 0 means any. Numbers are low byte first.
const std::string kRequest2 = B({2, 7, 0, 1, 0, 2, 5, 0, 0, 0, 0, 0, 0, 0});

// Pins the reply rules: the kind comes back negated (2 as 0xFE, 1 as 0xFF), the version byte and
// sequence are copied, the station becomes that of the answering side, and a name follows as a
// count byte and its characters.
TEST(Discovery, LiteralPackets)
{
    TDiscoveryHead h;
    h.Station = 7;
    h.Wsid = 1;
    h.Kind = 2;
    h.Sequence = 5;
    EXPECT_EQ(EncodeDiscoveryRequest(h, 0), kRequest2);
    struct Case {
        const char* name;
        std::string request;
        std::uint16_t station;
        std::optional<std::string> reply;
    } cases[] = {
        {"name asked of any station", kRequest2, 7, B({2, 7, 0, 0, 0, 0xFE, 5, 0, 0, 0, 3, 'P', 'O', 'S'})},
        {"presence asked", B({2, 7, 0, 1, 0, 1, 9, 0, 0, 0}), 3, B({2, 3, 0, 0, 0, 0xFF, 9, 0, 0, 0})},
        {"this station wanted", B({2, 7, 0, 1, 0, 2, 5, 0, 0, 0, 3, 0, 0, 0}), 3,
         B({2, 3, 0, 0, 0, 0xFE, 5, 0, 0, 0, 3, 'P', 'O', 'S'})},
        {"another station wanted", B({2, 7, 0, 1, 0, 2, 5, 0, 0, 0, 4, 0, 0, 0}), 3, std::nullopt},
        {"kind 3 is not answered", B({2, 7, 0, 1, 0, 3, 5, 0, 0, 0}), 3, std::nullopt},
        {"version byte repeated", B({9, 7, 0, 1, 0, 1, 1, 0, 0, 0}), 3, B({9, 3, 0, 0, 0, 0xFF, 1, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // nullopt means silence: a request wanting station 4 gets nothing from station 3.
        EXPECT_EQ(DiscoveryReply(c.request, c.station, 0, "POS"), c.reply);
        if (c.reply) {
            // Feeds the reply back to the matching function, so the two sides cannot drift apart
            // unnoticed.
            EXPECT_TRUE(IsDiscoveryAnswerTo(*c.reply, c.request));
        }
    }
}

// The head takes ten bytes, so nine are too few. Kind -1 is a well-formed answer and so must not
// be taken for a request, or workstations would reply to replies.
TEST(Discovery, MalformedPackets)
{
    struct Case {
        const char* name;
        std::string packet;
        bool request;
        bool answer;
    } cases[] = {
        {"nine bytes", B({2, 7, 0, 1, 0, 1, 5, 0, 0}), false, false},
        {"empty", "", false, false},
        {"kind 0", B({2, 7, 0, 1, 0, 0, 5, 0, 0, 0}), false, false},
        {"kind 4", B({2, 7, 0, 1, 0, 4, 5, 0, 0, 0}), false, false},
        {"kind -4", B({2, 7, 0, 1, 0, 0xFC, 5, 0, 0, 0}), false, false},
        {"kind -1", B({2, 7, 0, 1, 0, 0xFF, 5, 0, 0, 0}), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsDiscoveryRequest(c.packet), c.request);
        EXPECT_EQ(IsDiscoveryAnswer(c.packet), c.answer);
        EXPECT_EQ(DiscoveryReply(c.packet, 7, 0, "POS"), std::nullopt);
    }
    std::string name;
    // The count byte promises four characters and only two follow; the next packet ends before the
    // count byte.
    EXPECT_FALSE(DiscoveryAnswerName(B({2, 7, 0, 0, 0, 0xFE, 5, 0, 0, 0, 4, 'P', 'O'}), name));
    EXPECT_FALSE(DiscoveryAnswerName(B({2, 7, 0, 0, 0, 0xFE, 5, 0, 0, 0}), name));
    // An answer of another sequence does not answer the request.
    EXPECT_FALSE(IsDiscoveryAnswerTo(B({2, 7, 0, 0, 0, 0xFE, 6, 0, 0, 0}), kRequest2));
    // The sequence matches here, but kind -1 answers kind 1, not the kind 2 that was asked.
    EXPECT_FALSE(IsDiscoveryAnswerTo(B({2, 7, 0, 0, 0, 0xFF, 5, 0, 0, 0}), kRequest2));
}

// A server and a client on one machine, wired to each other's ports.
struct Loop {
    TDiscoverySettings serverSettings, clientSettings;
    std::unique_ptr<TDiscoveryServer> server;
    std::unique_ptr<TDiscoveryClient> client;

    explicit Loop(std::string name = "POS", std::uint16_t station = 7)
    {
        clientSettings.ClientPort = static_cast<std::uint16_t>(os::testing::FreeLocalPorts(2, os::testing::PortKind::Udp));
        // Relies on FreeLocalPorts(2, ...) returning the first of two adjacent free ports.
        serverSettings.ServerPort = static_cast<std::uint16_t>(clientSettings.ClientPort + 1);
        clientSettings.ServerPort = serverSettings.ServerPort;
        serverSettings.ClientPort = clientSettings.ClientPort;
        serverSettings.BroadcastAddress = clientSettings.BroadcastAddress = "127.255.255.255";
        serverSettings.Station = station;
        serverSettings.ComputerName = std::move(name);
        // Fixed at 7 whatever station the server is given; the station argument changes only the
        // server.
        clientSettings.Station = 7;
        clientSettings.Wsid = 1;
        server = std::make_unique<TDiscoveryServer>(serverSettings);
        // The server is started before the client exists, so the first request already has someone
        // to answer it.
        server->Start();
        client = std::make_unique<TDiscoveryClient>(clientSettings);
        client->Initialize();
    }
};

TEST(Discovery, FindsTheMainWorkstationOverBroadcast)
{
    Loop loop;
    std::string name;
    EXPECT_EQ(loop.client->LastAnswerAddress(), "");
    EXPECT_TRUE(loop.client->GetComputerNameByRudID(7, name, 20000));
    EXPECT_EQ(name, "POS");
    // Where the answer came from, to reach the computer without a name
    // service.
    EXPECT_EQ(loop.client->LastAnswerAddress(), "127.0.0.1");
    // Another station's number gets no answer.
    EXPECT_FALSE(loop.client->GetComputerNameByRudID(8, name, 300));
}

TEST(Discovery, AnswerOverTheLimit)
{
    // A 29-character name makes the answer 10 + 1 + 29 = 40 bytes, above the limit of 30 passed
    // below.
    Loop loop(std::string(29, 'n'));
    std::string packet = EncodeDiscoveryRequest({}, 0);
    std::int32_t length = static_cast<std::int32_t>(packet.size());
    EXPECT_FALSE(loop.client->SendReceive(2, packet, length, false, {}, 20000, 30));
    // An answer over the limit is reported as its negated size, which tells it apart from no
    // answer.
    EXPECT_EQ(length, -40);
}

TEST(Discovery, ZeroTimeoutSendsOnceAndReadsOnce)
{
    TDiscoverySettings s;
    s.ClientPort = static_cast<std::uint16_t>(os::testing::FreeLocalPorts(2, os::testing::PortKind::Udp));
    s.ServerPort = static_cast<std::uint16_t>(s.ClientPort + 1);
    // A silent peer on the server port counts what arrives.
    const int peer = os::NewUdpSocket();
    // Bound before the client sends, so the datagram is queued on the socket until it is counted.
    ASSERT_TRUE(os::Bind(peer, os::kLoopbackAddress, static_cast<std::uint16_t>(s.ServerPort)));
    TDiscoveryClient client(s);
    client.Initialize();
    std::string packet = EncodeDiscoveryRequest({}, 0);
    std::int32_t length = 0;
    // With a timeout of 0 the call must still send, and it returns false because the peer never
    // replies.
    EXPECT_FALSE(client.SendReceive(1, packet, length, true, {}, 0, 100));
    char buffer[64];
    int datagrams = 0;
    while (::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT) > 0) ++datagrams;
    // Zero would mean the request was skipped, two or more that it was sent again.
    EXPECT_EQ(datagrams, 1);
    os::CloseSocket(peer);
}

}  // namespace
