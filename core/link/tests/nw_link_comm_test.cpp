// Both ends of the station link over real loopback sockets: the keyed
// handshake and its refusals, requests and answers through an answer
// thread, and the faults that end an answer thread (a broken seal, a
// stalled payload, an oversized one). Waits are condition waits on what the
// answer thread noted, bounded only to keep a broken build from hanging.
#include "core/link/nw_link_comm.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/channels/tcp_channel.h"
#include "platform/rtl/stream.h"

namespace {

using namespace core;

// The key both ends share unless a case says otherwise; kOtherKey stands for a side that holds a
// different one.
const std::string kKey(32, 'K');
const std::string kOtherKey(32, 'O');

std::string B(std::initializer_list<int> bytes)
{
    // Takes numbers, so that zero bytes and values above 127 can be written as they are. A string
    // made from a plain literal would end at its first zero.
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

// A connected pair of TCP channels on loopback.
struct Loopback {
    TServerSocket server;
    // Both ends are held by pointer because the tests hand them on: the accepted one to the
    // acceptor, the client one to the requestor. After that the pair keeps only the listening
    // socket.
    std::unique_ptr<TClientSocket> client = std::make_unique<TClientSocket>();
    std::unique_ptr<TTcpSocket> accepted;

    Loopback()
    {
        // Port 0 lets the system pick a free port, which Open returns. The connect can finish
        // before AcceptChannel is called, since the system completes connections for a listening
        // socket by itself; that is why one thread can do both.
        const auto port = server.Open(0, 5, "127.0.0.1");
        client->connect("127.0.0.1", port, 5000);
        accepted = server.AcceptChannel(5000);
    }
};

// An answer thread that reverses exchanges and notes everything else.
class EchoAnswers : public TAnswerThread {
public:
    using TAnswerThread::TAnswerThread;
    // Called here, not left to the base, so that the thread ends while the overrides and the notes
    // it writes to still exist.
    ~EchoAnswers() override { Stop(); }

    std::vector<std::string> Notes()
    {
        std::lock_guard<std::mutex> g(m_);
        return notes_;
    }
    // Waits until a note starting with prefix came; returns it.
    std::string WaitNote(const std::string& prefix)
    {
        std::unique_lock<std::mutex> g(m_);
        std::string found;
        // The search covers the notes from the first one on, so a note that came before the call
        // is found too. Notes are not taken out: a second wait with the same prefix returns the
        // same note. After 20 seconds without a match the result is empty, which then fails the
        // caller's comparison.
        cv_.wait_for(g, std::chrono::seconds(20), [&] {
            for (const auto& n : notes_)
                if (n.rfind(prefix, 0) == 0) return (found = n), true;
            return false;
        });
        return found;
    }

protected:
    std::string LogSource() const override { return "TEST"; }
    // The reversal makes an answer differ from its request: "abc" comes back as "cba", so an
    // answer cannot be mistaken for the request sent back unread.
    void DoDataExchange(const std::string& payload) override { SendAnswer(std::string(payload.rbegin(), payload.rend())); }
    void HandleException(const std::exception& e) override { Note(std::string("fault: ") + e.what()); }
    void HandleNotificationOrAsyncRequest(std::uint8_t wsid, std::uint32_t request) override
    {
        Note("notify " + std::to_string(wsid) + " " + std::to_string(request));
    }
    void HandleDataFromPeer(std::uint8_t wsid, const std::string& payload) override
    {
        Note("data " + std::to_string(wsid) + " " + payload);
    }
    void HandleDisconnect() override
    {
        // Noted before the base class does its part, so a test waiting for the note may still have
        // to Join before it asks whether the thread runs.
        Note("disconnect");
        TAnswerThread::HandleDisconnect();
    }
    void Log(const std::string& line) override { Note(line); }
    // A fixed time that a double holds exactly, so the test can compare the answer with plain
    // equality.
    double LocalNow() const override { return 45000.5; }

private:
    void Note(std::string s)
    {
        std::lock_guard<std::mutex> g(m_);
        notes_.push_back(std::move(s));
        cv_.notify_all();
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> notes_;
};

// A requestor that can also write raw bytes on its connection.
class RawRequestor : public TNetworkRequestor {
public:
    void WriteRaw(const std::string& bytes)
    {
        // Writes past the requestor's own sending, with no frame or seal added. What the other
        // side makes of the bytes is up to the caller, which may append a seal of its own.
        connection_->Channel()->Write(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0);
    }
};

// The accepting side as a listener runs it: hello, judgement, proof, then
// an answer thread; the WSID 0 gets assignedWsid.
struct AcceptingSide {
    // Set the fields before Run, because its thread reads them without a lock. The outcome and
    // answers are written by that thread and may be read only after Wait has joined it.
    std::string key = kKey;
    std::uint8_t assignedWsid = 7;
    int welcomeWsid = -1;  // else the WSID the welcome carries
    TLinkLimits limits;
    std::unique_ptr<EchoAnswers> answers;
    std::string outcome;
    std::thread thread;

    void Run(std::unique_ptr<TTcpSocket> channel, std::int32_t handshakeMs = 5000)
    {
        // The channel is moved into the lambda, which has to be mutable to move it on into the
        // acceptor.
        thread = std::thread([this, ch = std::move(channel), handshakeMs]() mutable {
            try {
                TLinkAcceptor acceptor(std::move(ch), key, handshakeMs);
                const TLinkHello hello = acceptor.ReadHello();
                // An empty reason means that the hello fits. This comes before the proof, so a
                // peer of another version or a side without a key is turned away with its reason
                // and no proof is asked for.
                if (const auto reason = acceptor.RefuseUnfitHello(hello); !reason.empty()) {
                    outcome = "refused: " + reason;
                    return;
                }
                if (!acceptor.Prove(hello)) {
                    outcome = "wrong proof";
                    return;
                }
                answers = std::make_unique<EchoAnswers>(acceptor.TakeChannel(), acceptor.Seal());
                // The peer's own WSID wins, 0 is replaced by assignedWsid, and welcomeWsid of 0 or
                // more overrides both. Everything is set before Start, as the thread begins its
                // work with these values.
                answers->PeerWsid = hello.Wsid ? hello.Wsid : assignedWsid;
                if (welcomeWsid >= 0) answers->PeerWsid = static_cast<std::uint8_t>(welcomeWsid);
                answers->ClientId = 0x01020304;
                answers->SetLimits(limits);
                outcome = "proved";
                answers->Start();
            } catch (const std::exception& e) {
                outcome = std::string("fault: ") + e.what();
            }
        });
    }
    void Wait()
    {
        if (thread.joinable()) thread.join();
    }
    ~AcceptingSide()
    {
        // The join comes first: until then the other thread may still be creating the answers
        // tested on the next line.
        Wait();
        if (answers) answers->Terminate();
    }
};

TEST(LinkHandshake, OutcomesByKeyAndWsid)
{
    struct Case {
        const char* name;
        std::string serverKey;
        std::string clientKey;
        std::uint8_t askedWsid;
        std::string clientResult;  // "accepted N", "rejected: reason" or "fault: text"
        // Empty means not compared. With two different keys it is the client that reports the
        // fault, and how the accepting side ends after that is left open.
        std::string serverResult;
    } cases[] = {
        {"same key, WSID assigned", kKey, kKey, 0, "accepted 7", "proved"},
        {"same key, own WSID kept", kKey, kKey, 3, "accepted 3", "proved"},
        {"accepting side without a key", "", kKey, 0, std::string("rejected: ") + kLinkNoKeyReason,
         std::string("refused: ") + kLinkNoKeyReason},
        {"accepting side with another key", kOtherKey, kKey, 0, std::string("fault: ") + kLinkPeerWithoutKeyText, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Loopback pair;
        AcceptingSide side;
        side.key = c.serverKey;
        side.Run(std::move(pair.accepted));
        TNetworkRequestor requestor;
        // Goes in as the WSID asked for and comes out as the one granted: 0 turns into 7, while 3
        // stays 3. The result text is built from the value after Open.
        std::uint8_t wsid = c.askedWsid;
        std::string result;
        try {
            const auto open = requestor.Open(std::move(pair.client), wsid, 0, c.clientKey, 5000);
            result = open.Outcome == TLinkOpenResult::Accepted ? "accepted " + std::to_string(wsid)
                                                               : "rejected: " + open.Reason;
        } catch (const std::exception& e) {
            result = std::string("fault: ") + e.what();
        }
        EXPECT_EQ(result, c.clientResult);
        if (result.rfind("accepted", 0) == 0) {
            EXPECT_EQ(requestor.Welcome().ProtocolVersion, kLinkProtocolVersion);
            // The id that AcceptingSide gave its answer thread, so the welcome is seen to carry
            // that thread's settings.
            EXPECT_EQ(requestor.Welcome().ClientId, 0x01020304u);
            EXPECT_EQ(requestor.Welcome().ServerType, kBaseServerType);
            requestor.Disconnect();
        }
        side.Wait();
        if (!c.serverResult.empty()) {
            EXPECT_EQ(side.outcome, c.serverResult);
        }
    }
}

TEST(LinkHandshake, RawPeersAreRefused)
{
    struct Case {
        const char* name;
        // The first four bytes are the version, WSID, workstation type and resume flag. Version 15
        // is refused on those alone, whereas the version 16 hello goes on with 16 nonce bytes.
        std::string bytes;        // what the peer writes
        bool proveAfterChallenge; // then 32 wrong proof bytes
        std::string answer;       // the first bytes the peer reads
    } cases[] = {
        {"unkeyed version 15", B({15, 0, 0, 0}), false, EncodeRefusal(VersionRefusalReason(15))},
        {"version 14", B({14, 2, 0, 0}), false, EncodeRefusal(VersionRefusalReason(14))},
        {"a newer version", B({17, 2, 0, 0}) + std::string(16, 'n'), false, EncodeRefusal(VersionRefusalReason(17))},
        {"keyed hello with a wrong proof", B({16, 2, 0, 0}) + std::string(16, 'n'), true,
         EncodeRefusal(kLinkWrongKeyReason)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Loopback pair;
        AcceptingSide side;
        side.Run(std::move(pair.accepted));
        pair.client->Write(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()), 0);
        if (c.proveAfterChallenge) {
            // One result byte, then 16 and 32 bytes, 49 in all. They have to be read off before
            // the proof is sent, or the loop below would take them for the start of the refusal.
            char challenge[1 + 16 + 32];
            ASSERT_EQ(pair.client->Read(challenge, sizeof challenge, 5000), static_cast<std::int32_t>(sizeof challenge));
            EXPECT_EQ(challenge[0], static_cast<char>(kLinkAccepted));
            const std::string wrong(32, 'w');
            pair.client->Write(wrong.data(), 32, 0);
        }
        std::string got(c.answer.size(), '\0');
        std::int32_t n = 0;
        // TCP may hand the refusal over in pieces, so reading goes on until the expected size is
        // reached. If the peer closes or the time runs out, the rest stays zero and the comparison
        // fails.
        while (n < static_cast<std::int32_t>(got.size())) {
            const auto r = pair.client->Read(got.data() + n, static_cast<std::int32_t>(got.size()) - n, 5000);
            if (r <= 0) break;
            n += r;
        }
        EXPECT_EQ(got, c.answer);
        side.Wait();
        // A refused peer must not get as far as an answer thread.
        EXPECT_EQ(side.answers, nullptr);
    }
}

TEST(LinkHandshake, SilentOrPartialHelloEndsAtTheDeadline)
{
    // The listener's own thread is never held: the handshake ends with a
    // fault once its one deadline passes, however little the peer said.
    const std::string sent[] = {"", B({16, 1}), B({16, 1, 0, 0, 'n', 'n'})};
    for (const auto& bytes : sent) {
        SCOPED_TRACE(bytes.size());
        Loopback pair;
        AcceptingSide side;
        if (!bytes.empty()) pair.client->Write(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0);
        side.Run(std::move(pair.accepted), 50);
        side.Wait();
        EXPECT_EQ(side.outcome, "fault: time-out on the link");
    }
}

TEST(LinkHandshake, WelcomeOfAnotherWsidFails)
{
    Loopback pair;
    AcceptingSide side;
    // The client asks for 5 and the welcome says 6. Open has to fail instead of taking the other
    // number, and must leave the requestor unconnected.
    side.welcomeWsid = 6;
    side.Run(std::move(pair.accepted));
    TNetworkRequestor requestor;
    std::uint8_t wsid = 5;
    try {
        requestor.Open(std::move(pair.client), wsid, 0, kKey, 5000);
        ADD_FAILURE() << "no error";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Принят неправильный идентфикатор рабочего места");
    }
    EXPECT_FALSE(requestor.Connected());
}

// A requestor connected to an echo answer thread.
struct Connected {
    // Members are destroyed from the last to the first: the requestor, then the accepting side
    // with its answer thread, and the listening socket at the end.
    Loopback pair;
    AcceptingSide side;
    RawRequestor requestor;

    explicit Connected(TLinkLimits limits = {})
    {
        side.limits = limits;
        side.Run(std::move(pair.accepted));
        // This is the 4 that appears in the notes of the tests below, such as "notify 4 14".
        std::uint8_t wsid = 4;
        const auto open = requestor.Open(std::move(pair.client), wsid, 0, kKey, 5000);
        // Joins before side.answers is looked at. An exception from here fails the test at once,
        // so Answers() is not reached with a null pointer.
        side.Wait();
        if (open.Outcome != TLinkOpenResult::Accepted || !side.answers) throw rtl::Exception("not connected");
    }
    EchoAnswers& Answers() { return *side.answers; }
};

TEST(LinkRequests, AnswersAndNotes)
{
    Connected link;
    EXPECT_TRUE(link.requestor.Ping());
    EXPECT_EQ(link.requestor.DataExchange("abc", 5000).value_or("none"), "cba");
    // An empty answer is expected to come back as no value at all, hence "none" and not an empty
    // string.
    EXPECT_EQ(link.requestor.DataExchange("", 5000).value_or("none"), "none");

    link.requestor.SendRequest(ncGetTime);
    const auto time = link.requestor.ReceiveAnswerStream(5000);
    // The time travels as the eight bytes of a double. The size is asserted first because memcpy
    // reads all eight.
    ASSERT_TRUE(time && time->size() == 8);
    double value = 0;
    std::memcpy(&value, time->data(), 8);
    EXPECT_EQ(value, 45000.5);

    link.requestor.SendNotification(arEmergencyStop);
    EXPECT_EQ(link.Answers().WaitNote("notify"), "notify 4 14");
    // The request code goes ahead of the data in the payload, so the note holds both: the code,
    // then the byte 3.
    link.requestor.SendDataToPeer(arTankSwitched, B({3}));
    EXPECT_EQ(link.Answers().WaitNote("data"), "data 4 " + B({arTankSwitched, 3}));

    // An unknown command is logged and left unanswered; the next answer on
    // the connection is the next request's.
    link.requestor.SendRequest(static_cast<TNetworkCommand>(40));
    EXPECT_EQ(link.Answers().WaitNote("UNKNOWN"), "UNKNOWN REQUEST RECEIVED: 40");
    // An answer sent for the unknown command would still be waiting in the stream and would be
    // read here in place of the ping's.
    EXPECT_TRUE(link.requestor.Ping());

    link.requestor.Disconnect();
    EXPECT_EQ(link.Answers().WaitNote("disconnect"), "disconnect");
    link.Answers().Join();
    EXPECT_FALSE(link.Answers().Running());
}

TEST(LinkRequests, AnswerShapeFaults)
{
    struct Case {
        const char* name;
        std::string data;
        int read;  // 0: into a 2-byte buffer, 1: as a byte answer
        const char* error;
    } cases[] = {
        {"answer larger than the buffer", "abc", 0, "Buffer size is smaller than data received"},
        {"three bytes for a byte answer", "abc", 1, "no byte answer prefix"},
        {"empty for a byte answer", "", 1, "no byte answer prefix"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connected link;
        // The echo thread answers "abc" with the three bytes "cba", one too many for the buffer of
        // two; the empty request brings an empty answer, which has no byte to give.
        link.requestor.SendRequest(ncDataExchange, c.data);
        try {
            char buffer[2];
            if (c.read == 0)
                link.requestor.ReceiveAnswer(buffer, sizeof buffer, 5000);
            else
                link.requestor.ReceiveByteAnswer(5000);
            ADD_FAILURE() << "no error";
        } catch (const ENetworkLinkError& e) {
            EXPECT_EQ(e.Message(), c.error);
        }
    }
}

TEST(LinkRequests, FaultsEndTheAnswerThread)
{
    TLinkLimits limits;
    // Small limits keep the stalled cases short and make a length of 32 too large. They go to the
    // answer thread alone.
    limits.PayloadMs = 100;
    limits.MaxPayload = 16;
    struct Case {
        const char* name;
        // A frame without its seal and a payload with 1 of its 5 bytes both leave the reader
        // waiting, so they end by time-out. The length 0x20, 32 in decimal, is refused against the
        // limit of 16 before a single payload byte is sent.
        std::string raw;
        std::string fault;
    } cases[] = {
        {"frame with a forged seal", RequestFrame(ncPing, {}, {}) + std::string(32, 'x'),
         "fault: frame seal does not hold"},
        {"frame without its seal", RequestFrame(ncPing, {}, {}), "fault: time-out on the link"},
        {"stalled payload", B({0xFF, ncDataExchange, 5, 'a'}), "fault: time-out on the link"},
        {"payload over the limit", B({0xFF, ncDataExchange, 0x20}), "fault: invalid length received: 32"},
        {"length of too many bits", B({0xFF, ncDataExchange, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         "fault: invalid encoded length: too many bits"},
        {"bad sync byte", B({0x41}), "fault: expected frame start, got 41 instead"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a link of its own, since the fault ends the answer thread. Join
        // returning without a Disconnect from this side shows that the thread ended by itself.
        Connected link(limits);
        link.requestor.WriteRaw(c.raw);
        EXPECT_EQ(link.Answers().WaitNote("fault"), c.fault);
        link.Answers().Join();
        EXPECT_FALSE(link.Answers().Running());
    }
}

TEST(LinkRequests, ReplayedFrameBreaksTheSeal)
{
    // A frame recorded from this link and sent again does not pass: the
    // seal counts the frames of each direction.
    Connected link;
    EXPECT_TRUE(link.requestor.Ping());
    EXPECT_TRUE(link.requestor.Ping());
    // A tag made for the first frame of the link does not hold for a later one.
    TLinkSeal other(std::string(32, 's'), false);
    const std::string frame = RequestFrame(ncPing, {}, {});
    link.requestor.WriteRaw(frame + other.Seal(frame));
    EXPECT_EQ(link.Answers().WaitNote("fault"), "fault: frame seal does not hold");
}

}  // namespace
