// Sessions between two neighbouring stations over loopback TCP: the
// handshake under the shared link password, files both ways, each resumed
// from the part file the receiver already holds, and the refusals.
#include <gtest/gtest.h>

#include <future>

#include "core/channels/modem_connection.h"
#include "core/channels/tcp_channel.h"
#include "core/checksums/crc32.h"
#include "core/office/exchange_files.h"
#include "core/office/office_keys.h"
#include "core/office/office_session.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"

namespace {

using os::testing::ReadFileBytes;
using os::testing::WriteFileBytes;

using namespace core;

// The value goes into a part file's trailer beside the full size. A failed lookup is recorded as a
// test failure, but the function still returns and the test goes on.
std::int64_t WriteTime(const std::string& path)
{
    os::FileInfo info;
    EXPECT_TRUE(os::GetFileInfo(path, info));
    return info.lastWriteTime;
}

// The called side answers as station 9, the number Serve also gives to ParsePeerLinkConfig. The
// other two overrides exist because the interface requires them; the connection record is left as
// the session passed it.
struct CalledStation : IOfficeStation {
    std::int32_t RudID() override { return 9; }
    void BuildConnectionRecord(std::uint8_t (&)[kConnectionRecordSize]) override {}
    void InstallNewRudID(std::int32_t) override {}
};

class PeerSessionTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, so Open's result has to be kept for the clients to
    // connect to. The folders are made anew so that files from an earlier test cannot be sent or
    // resumed.
    void SetUp() override
    {
        a.InitBoxPaths(os::testing::FreshTestFolder("peer_a"));
        b.InitBoxPaths(os::testing::FreshTestFolder("peer_b"));
        port = server.Open(0, 5, "127.0.0.1");
        keys = std::make_unique<TOfficeKeyStore>(os::testing::FreshTestFolder("peer_keys"));
    }
    // Station 9 serves one session with its own peer.cnf.
    std::future<bool> Serve(const std::string& peerCnf)
    {
        // The session receives the address of this member and uses it on the other thread, so it
        // must outlive the call to Serve and stay unchanged until the future is done.
        config = ParsePeerLinkConfig(peerCnf, 9);
        return std::async(std::launch::async, [this] {
            // If nobody connects within the wait, the future yields false and reason and peerSeen
            // keep their former values.
            std::unique_ptr<TTcpSocket> channel = server.AcceptChannel(10000);
            if (!channel) return false;
            TSecureModemConnection connection(channel.get());
            TOfficeSession session(connection, b, *keys, station);
            session.SetPeerLink(&config);
            const bool ok = session.Run();
            reason = session.FailReason();
            peerSeen = session.Peer();
            return ok;
        });
    }
    // Here a belongs to the caller, station 3, and b to the called station 9.
    TExchangeFolders a, b;
    TServerSocket server;
    std::uint16_t port = 0;
    std::unique_ptr<TOfficeKeyStore> keys;
    CalledStation station;
    TPeerLinkConfig config;
    // The serving thread writes this and peerSeen without a lock. Read them only after get() on
    // the future, which waits for the thread and makes its writes visible.
    std::string reason;
    std::int32_t peerSeen = 0;
};

TEST_F(PeerSessionTest, FilesBothWaysResumed)
{
    // The repeating patterns make a wrong resume offset visible: byte 1000 of forB is 'm' (1000 %
    // 26 = 12), and byte 1500 of forA is '0'.
    std::string forB(5000, '\0'), forA(4000, '\0');
    for (std::size_t i = 0; i < forB.size(); ++i) forB[i] = static_cast<char>('a' + i % 26);
    for (std::size_t i = 0; i < forA.size(); ++i) forA[i] = static_cast<char>('0' + i % 10);
    // Each outbound folder is chosen by the station at the other end: 9 on the caller's side, 3 on
    // the called side. With true instead of false the same call gives the folder for received
    // files.
    const std::string outA = a.FolderOfKind(ekUser, false, 9), outB = b.FolderOfKind(ekUser, false, 3);
    WriteFileBytes(outA + "/to_b.txt", forB);
    WriteFileBytes(outB + "/to_a.txt", forA);
    // Each receiver holds the start of its file from a cut session; the
    // held bytes differ from the sender's, so the result shows the resume.
    WriteFileBytes(b.FolderOfKind(ekUser, true, 3) + "/to_b.txt.dnl",
              std::string(1000, 'Z') + EncodePartTrailer(5000, WriteTime(outA + "/to_b.txt")));
    // The trailer carries the full size and the write time of the sender's file, so that file must
    // be written before its time is taken. Of 4000 bytes 1500 are held, leaving 2500 to come.
    WriteFileBytes(a.FolderOfKind(ekUser, true, 9) + "/to_a.txt.dnl",
              std::string(1500, 'Y') + EncodePartTrailer(4000, WriteTime(outB + "/to_a.txt")));
    auto done = Serve("# link\nshared secret\n3 tcp:127.0.0.1\n");
    TClientSocket socket;
    socket.connect("127.0.0.1", port, 5000);
    TSecureModemConnection connection(&socket);
    // The plug-ins hear of the session once, after the handshake and
    // before any file has moved.
    int started = 0;
    // Set inside the callback, because after the session both files have moved and the order could
    // no longer be seen.
    bool filesUntouched = false;
    const TPeerSessionResult result = RunPeerSession(connection, a, 3, 9, "shared secret", [&] {
        ++started;
        filesUntouched = os::FileExists(outA + "/to_b.txt") && !os::FileExists(a.FolderOfKind(ekUser, true, 9) + "/to_a.txt");
    });
    // Waiting here first is what allows reason and peerSeen to be read below.
    ASSERT_TRUE(done.get()) << reason;
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(filesUntouched);
    EXPECT_EQ(peerSeen, 3);
    EXPECT_EQ(result.sent, 1);
    EXPECT_EQ(result.received, 1);
    EXPECT_EQ(ReadFileBytes(b.FolderOfKind(ekUser, true, 3) + "/to_b.txt"), std::string(1000, 'Z') + forB.substr(1000));
    EXPECT_EQ(ReadFileBytes(a.FolderOfKind(ekUser, true, 9) + "/to_a.txt"), std::string(1500, 'Y') + forA.substr(1500));
    EXPECT_FALSE(os::FileExists(outA + "/to_b.txt")) << "sent files leave the outbound folder";
    EXPECT_FALSE(os::FileExists(outB + "/to_a.txt")) << "the peer deletes what the caller received";
    EXPECT_FALSE(os::FileExists(b.FolderOfKind(ekUser, true, 3) + "/to_b.txt.dnl"));
}

TEST_F(PeerSessionTest, Refusals)
{
    // Both ends are checked because they differ: with no password configured, the caller hears
    // only of a wrong one, while the called station records that none is set.
    struct Case {
        const char* name;
        std::string peerCnf;
        std::string password;
        std::int32_t called;
        std::string masterError, calledReason;
    } cases[] = {
        {"different passwords", "other\n", "secret", 9, "Команда PeerRudConnect не принята: неправильный пароль",
         "Неправильный пароль на связь"},
        {"no password line", "# nothing\n\n", "secret", 9, "Команда PeerRudConnect не принята: неправильный пароль",
         "Связь с другими объектами не разрешена -- не задан пароль"},
        {"another station", "secret\n", "secret", 10,
         "Команда PeerRudConnect не принята: неправильный код торгового объекта", "Неправильный код объекта"},
    };
    // The cases share one server socket, config and reason, so each session must end before the
    // next Serve call overwrites them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto done = Serve(c.peerCnf);
        TClientSocket socket;
        socket.connect("127.0.0.1", port, 5000);
        TSecureModemConnection connection(&socket);
        try {
            RunPeerSession(connection, a, 3, c.called, c.password,
                           [] { ADD_FAILURE() << "the plug-ins are told of a refused session"; });
            // This records a failure without leaving the loop, so the future is still waited for.
            ADD_FAILURE() << "the handshake passed";
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.masterError);
        }
        EXPECT_FALSE(done.get());
        EXPECT_EQ(reason, c.calledReason);
    }
}

TEST(PeerHandshake, LiteralBlock)
{
    const std::string block = PeerHandshakeBlock(3, 9);
    // An assertion, since the checksum below is read from bytes 12 to 15.
    ASSERT_EQ(block.size(), 16u);
    // Both station numbers take four bytes, least significant first, and four zero bytes follow.
    // The explicit length 12 is needed because the literal would otherwise end at its first zero.
    EXPECT_EQ(block.substr(0, 12), std::string("\x03\0\0\0\x09\0\0\0\0\0\0\0", 12));
    EXPECT_EQ(rtl::GetU32LE(block.data() + 12), CalcCRC32(block.data(), 12, 0xFFFFFFFF));
}

}  // namespace
