// An office session end to end: a test office with its own key pair talks
// to the station's session over loopback TCP through the block protocol:
// the enciphered connection record and the switch to DES, time sync on a
// fake clock, SetRudID, DataExchange with confirmations, files both ways
// (from an offset, resumed after a cut), the configuration package, SetKey,
// refusals, and the idle limit on a test clock.
#include "core/office/office_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <future>
#include <thread>

#include "core/base/runtime/log_file.h"
#include "core/base/system/base_paths.h"
#include "core/channels/modem_connection.h"
#include "core/channels/tcp_channel.h"
#include "core/checksums/crc32.h"
#include "core/checksums/des_coder.h"
#include "core/office/exchange_files.h"
#include "core/office/office_keys.h"
#include "core/office/rsa.h"
#include "core/streams/compression_streams.h"
#include "platform/os/environment.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "core/office/office_master.h"
#include "core/office/tests/test_office.h"

namespace {

using os::testing::ReadFileBytes;
using os::testing::WriteFileBytes;

using namespace core;
using core::testing::TestOffice;

// Least significant byte first: U32(12) is "\x0C\0\0\0". The requests below join their numbers
// from such pieces, and the answers are read back with GetU32LE.
std::string U32(std::uint32_t v)
{
    std::string s(4, '\0');
    rtl::PutU32LE(s.data(), v);
    return s;
}

std::string Unzip(const std::string& packed)
{
    // The source stream has to outlive the decompressor, which reads from it on each pass of the
    // loop.
    rtl::TMemoryStream source(packed);
    TDecompressionStream unzip(source);
    std::string out;
    char buffer[4096];
    // A read may give fewer bytes than the buffer holds, so only n bytes are added; zero or a
    // negative count ends the loop.
    for (std::int64_t n; (n = unzip.Read(buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    return out;
}

// A station in memory. Session threads call its methods while the test thread looks on, so the
// number and the installing flag are atomic. The plain fields rely on order instead: inputs are
// set before the session starts, and results are read after an answer or after the session's
// future is ready.
struct FakeStation : IOfficeStation {
    std::atomic<std::int32_t> rudId{7};
    std::vector<double> clockSetTo;
    std::string events;
    std::string state = "state record";
    std::array<std::uint32_t, 8> stored{1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<std::array<std::uint32_t, 8>> flagUpdates;
    std::string password;
    std::atomic<bool> installing{false};
    std::int32_t RudID() override { return rudId; }
    // Fills just three fields. Whatever else a test finds in the record, such as the station
    // number at offset 8, was put there by the session and not by this fake.
    void BuildConnectionRecord(std::uint8_t (&record)[kConnectionRecordSize]) override
    {
        rtl::PutU32LE(record + 16, 101);  // OperatorsVer
        rtl::PutU32LE(record + 52, 80);
        rtl::PutU32LE(record + 453, 140);
    }
    bool SetLocalTime(rtl::TDateTime time, std::string&) override
    {
        clockSetTo.push_back(time.Value());
        return true;
    }
    std::string StationState() override { return state; }
    std::string CurrentEvents() override { return events; }
    // RudID() returns the new number from here on, which is how the rest of the session sees a
    // SetRudID.
    void InstallNewRudID(std::int32_t id) override { rudId = id; }
    std::array<std::uint32_t, 8> StoredOptionWords() override { return stored; }
    void UpdateAppFlags(const std::array<std::uint32_t, 8>& words) override { flagUpdates.push_back(words); }
    void SetAdminPassword(const std::string& p) override { password = p; }
    bool InstallingConfig() override { return installing; }
};

// The station's end: a listening socket and one session a connection.
class OfficeSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fresh folders for each test keep packages, part files and keys of one test out of the
        // next.
        install = os::testing::FreshTestFolder("office_session_install");
        folders.InitBoxPaths(os::testing::FreshTestFolder("office_session_boxes"));
        // Port 0 lets the system pick a free port; Open returns the one chosen, and the office
        // connects to that.
        port = server.Open(0, 5, "127.0.0.1");
        keys = std::make_unique<TOfficeKeyStore>(install);
        keys->LoadPublicKey();
    }
    // Accepts one connection and runs a session on it in a thread.
    std::future<bool> Serve(std::function<void(TOfficeSession&)> prepare = {})
    {
        // The future of std::async waits for its thread when destroyed, so a test that leaves
        // early on a failed ASSERT doesn't pull the fixture from under the captured this. The
        // prepare function is copied, since Serve returns before it is called.
        return std::async(std::launch::async, [this, prepare] {
            std::unique_ptr<TTcpSocket> channel = server.AcceptChannel(10000);
            // With no connection in time the result is false and reason keeps its earlier text.
            if (!channel) return false;
            TSecureModemConnection connection(channel.get());
            TOfficeSession session(connection, folders, *keys, station);
            // Runs on the session's thread before the first request is read, so a clock set here
            // is in force from the start.
            if (prepare) prepare(session);
            const bool ok = session.Run();
            // Written before the future becomes ready; a test may read reason only after
            // done.get().
            reason = session.FailReason();
            return ok;
        });
    }
    std::string Record(std::uint8_t kind, const std::string& name, std::uint32_t size, std::int64_t time = 0)
    {
        // The record's order is kind, size, time, name, which differs from the order of this
        // helper's parameters.
        return EncodeFileRecord({kind, size, time, name});
    }

    std::string install;
    TExchangeFolders folders;
    TServerSocket server;
    std::uint16_t port = 0;
    // A pointer, because the store needs the install folder that SetUp has yet to create.
    std::unique_ptr<TOfficeKeyStore> keys;
    FakeStation station;
    std::string reason;
};

TEST_F(OfficeSessionTest, WholeSessionWithTheOffice)
{
    TestOffice office;
    // The station must hold the office's public key under number 5 before Establish(5) asks for
    // it.
    keys->SetKey(5, office.pub);
    // What waits for the office.
    TDsHeader head;
    head.Number = 3;
    // The declared length of 99 doesn't match the few body bytes written below; the exchange is
    // still expected to offer the package.
    head.BodyLength = 99;
    WriteFileBytes(DsFileName(folders.OutboundDirName(), 7, 3), EncodeDsHeader(head) + "three");
    head.Number = 2;
    WriteFileBytes(DsFileName(folders.OutboundDirName(), 7, 2), EncodeDsHeader(head) + "two");
    WriteFileBytes(folders.AppOutboundDirName() + "/inv.xml", "0123456789");
    station.events = "event records";

    auto done = Serve();
    office.Connect(port);
    const std::string record = office.Establish(5);
    // Offsets 8 and 208 come from the session, offset 16 passes through from FakeStation.
    EXPECT_EQ(rtl::GetU32LE(record.data() + 8), 7u);
    EXPECT_EQ(rtl::GetU32LE(record.data() + 16), 101u);
    EXPECT_EQ(rtl::GetU32LE(record.data() + 208), 1040u);
    EXPECT_EQ(record.substr(0, 8).find('\0'), std::string::npos) << "the session key has no zero byte";

    // Time sync; the state comes back compressed.
    double when = 46000.5;
    std::string sync(1, '\x02');
    // The time travels as the eight raw bytes of a double straight after the request code.
    sync.append(reinterpret_cast<const char*>(&when), 8);
    std::string answer = office.Transact(sync);
    ASSERT_EQ(answer[0], 2);
    EXPECT_EQ(Unzip(answer.substr(1)), "state record");
    // 46000.5 has an exact binary form, so comparing doubles for equality holds here.
    EXPECT_EQ(station.clockSetTo, std::vector<double>{46000.5});

    // Data exchange: package 2 arrived at the office and goes.
    answer = office.Transact(std::string(1, '\x03') + U32(2));
    ASSERT_EQ(answer[0], 3);
    // Position 0 holds the echoed request code; the file records start at 1, and each decoding
    // moves pos to the next one until none is left.
    std::size_t pos = 1;
    std::vector<TFileRecord> offered;
    for (TFileRecord r; DecodeFileRecord(answer, pos, r);) offered.push_back(r);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].Name, "7-3.ds");
    EXPECT_EQ(offered[1].Name, "inv.xml");
    // The number 2 in the request confirmed this package, so it is deleted and not offered again,
    // while package 3 stays.
    EXPECT_FALSE(os::FileExists(DsFileName(folders.OutboundDirName(), 7, 2)));

    // SendFile from an offset.
    EXPECT_EQ(office.Transact(std::string(1, '\x04') + U32(4) + EncodeFileRecord(offered[1])), "456789");
    // DeleteFile: acknowledged without an answer message.
    office.Send(std::string(1, '\x05') + EncodeFileRecord(offered[1]));
    // Refused names and kinds, the session goes on.
    EXPECT_EQ(office.Transact(std::string(1, '\x04') + U32(0) + Record(4, "../boxes.ini", 1)), std::string("\0\x02", 2));
    // Kind 7 is refused, while kinds 2 and 4 are taken elsewhere in these tests. The explicit
    // length 2 matters: a string made from the bare literal would stop at its leading zero byte
    // and be empty.
    EXPECT_EQ(office.Transact(std::string(1, '\x09') + Record(7, "x", 1)), std::string("\0\x02", 2));
    // ExchangePsdData outside a loading point: refused, the session goes on.
    EXPECT_EQ(office.Transact(std::string(1, '\x10') + U32(1)), std::string("\0\x02", 2));

    // ReceiveFile of 3000 bytes.
    std::string big(3000, '\0');
    // As 13 is odd, the pattern repeats only after 256 bytes, so a smaller shift or loss inside
    // the file shows up in the comparison.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13);
    answer = office.Transact(std::string(1, '\x09') + Record(2, "doc.bin", 3000, 77));
    ASSERT_EQ(answer.size(), 5u);
    // After the code byte comes the offset from which the station wants the file. Zero means
    // nothing of it is held and all 3000 bytes must follow.
    EXPECT_EQ(static_cast<std::int32_t>(rtl::GetU32LE(answer.data() + 1)), 0);
    office.Send(big);
    // ReceiveConfig in two messages.
    office.Send(std::string("\x06\x01", 2) + "CFG-");
    // The continuation has no request code of its own. It is joined to "CFG-", and the file is
    // named after number 7 because SetRudID comes only later.
    office.Send("rest");
    // SetRudID 9: the packages follow the new number.
    office.Send(std::string(1, '\x08') + U32(9));
    // SendCurrentEvents with nothing held: all of it.
    answer = office.Transact(std::string(1, '\x0D') + U32(0) + U32(0));
    ASSERT_GE(answer.size(), 4u);
    // The length 4 keeps the zero byte inside the expected header; the compressed events begin
    // right after it.
    EXPECT_EQ(answer.substr(0, 4), std::string("\x0D\x01\x00\x01", 4));
    EXPECT_EQ(Unzip(answer.substr(4)), "event records");
    // SetDynamicData with two words and a password.
    answer = office.Transact(std::string(1, '\x0E') + U32(2) + U32(0x10) + U32(0) + U32(0) + U32(2) + U32(5) + "pass ");
    // The request held two words to set, 0x10 and 0, then two to clear, 0 and 2, then the
    // password's length 5 and its bytes.
    EXPECT_EQ(answer, "\x0E");
    // SendConfigChanges: the format alone.
    EXPECT_EQ(office.Transact(std::string(1, '\x0F')), std::string(1, '\x0F') + U32(80));
    // SetKey: the office's next key.
    TRsaPublicKey next;
    TRsaPrivateKey nextPriv;
    RsaGenerateKeyPair(next, nextPriv, 512);
    // The key goes as the raw memory of its structure after the new key number, so both ends must
    // share the same layout of TRsaPublicKey.
    office.Send(std::string(1, '\x07') + U32(6) + std::string(reinterpret_cast<const char*>(&next), sizeof next));
    EXPECT_EQ(office.Transact(std::string(1, '\x0A')), "\x0A");
    // Waiting here lets the session thread finish its files and station calls; the checks below
    // depend on that.
    ASSERT_TRUE(done.get()) << reason;

    EXPECT_EQ(ReadFileBytes(folders.UserInboundDirName() + "/doc.bin"), big);
    EXPECT_EQ(ReadFileBytes(folders.InboundDirName() + "/7-config.new"), "CFG-rest");
    EXPECT_FALSE(os::FileExists(folders.AppOutboundDirName() + "/inv.xml"));
    EXPECT_EQ(station.rudId.load(), 9);
    // Package 3 was written under number 7; finding it under 9 shows that waiting packages are
    // renamed with the station.
    EXPECT_TRUE(os::FileExists(DsFileName(folders.OutboundDirName(), 9, 3)));
    ASSERT_EQ(station.flagUpdates.size(), 1u);
    // From the stored words 1 and 2: 1 with 0x10 set and nothing cleared gives 0x11, and 2 with
    // bit 2 cleared gives 0. The six words that weren't sent become 0, whatever was stored.
    EXPECT_EQ(station.flagUpdates[0], (std::array<std::uint32_t, 8>{0x11, 0, 0, 0, 0, 0, 0, 0}));
    // The trailing space belongs to the five announced bytes and must not be trimmed.
    EXPECT_EQ(station.password, "pass ");
    EXPECT_EQ(keys->KeyNumber(), 6u);
}

// A stream that breaks after a number of bytes: the line is cut mid-message.
class BreakingStream : public rtl::TMemoryStream {
public:
    BreakingStream(std::string data, std::int64_t limit) : rtl::TMemoryStream(data), limit_(limit) {}
    // Reads are shortened to end exactly at the limit, and only the read after that throws. With a
    // limit of 2048 the sender gets 2048 good bytes first, so the cut falls inside a message
    // already under way.
    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        if (Position() >= limit_) throw rtl::Exception("line cut");
        return rtl::TMemoryStream::Read(buffer, std::min(count, limit_ - Position()));
    }

private:
    std::int64_t limit_;
};

TEST_F(OfficeSessionTest, ReceptionResumesAfterACut)
{
    TestOffice office;
    keys->SetKey(5, office.pub);
    std::string big(5000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + 1);
    {
        // The inner scope ends the first session and its future before the second one is started
        // on the same listening socket.
        auto done = Serve();
        office.Connect(port);
        office.Establish(5);
        const std::string answer = office.Transact(std::string(1, '\x09') + Record(4, "w.ftn", 5000, 9));
        EXPECT_EQ(static_cast<std::int32_t>(rtl::GetU32LE(answer.data() + 1)), 0);
        BreakingStream cut(big, 2048);
        // The stream's own exception has to come out of SendStream, leaving the message unfinished
        // on the line.
        EXPECT_THROW(office.Connection().SendStream(cut, -1), rtl::Exception);
        // Gives the station time to take in what has already been sent before the line closes.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        office.Close();
        EXPECT_FALSE(done.get());
    }
    const std::string part = ReadFileBytes(folders.InboundDirName() + "/w.ftn.dnl");
    ASSERT_GE(part.size(), 20u);
    // The part file is the received bytes followed by a 20-byte trailer. How much got through
    // depends on the blocks, so it is worked out from the file and not assumed to be 2048.
    const std::size_t held = part.size() - 20;
    // The trailer ties the part to the announced size 5000 and time 9; the second request repeats
    // both.
    EXPECT_TRUE(IsPartTrailerOf(part.substr(held), 5000, 9));
    EXPECT_EQ(part.substr(0, held), big.substr(0, held));
    EXPECT_FALSE(os::FileExists(folders.InboundDirName() + "/w.ftn"));

    auto done = Serve();
    office.Connect(port);
    office.Establish(5);
    const std::string answer = office.Transact(std::string(1, '\x09') + Record(4, "w.ftn", 5000, 9));
    // The station asks for the file from the first byte it lacks, and the office sends only the
    // remainder from there.
    EXPECT_EQ(rtl::GetU32LE(answer.data() + 1), held);
    office.Send(big.substr(held));
    EXPECT_EQ(office.Transact(std::string(1, '\x0A')), "\x0A");
    ASSERT_TRUE(done.get()) << reason;
    // The finished file must hold no trace of the trailer that stood between the two portions.
    EXPECT_EQ(ReadFileBytes(folders.InboundDirName() + "/w.ftn"), big);
}

TEST_F(OfficeSessionTest, RequestsBeforeTheCipherAreRefused)
{
    TestOffice office;
    auto done = Serve();
    office.Connect(port);
    // The same refusal bytes as inside an established session, but here the session also ends, as
    // the false result shows.
    EXPECT_EQ(office.Transact(std::string(1, '\x03')), std::string("\0\x02", 2));
    EXPECT_FALSE(done.get());
    EXPECT_EQ(reason, "Неизвестный код запроса: 3");
}

TEST_F(OfficeSessionTest, SessionsAreRefusedWhileAConfigurationInstalls)
{
    TestOffice office;
    // Set before Serve, as the session refuses on its own at the start.
    station.installing = true;
    auto done = Serve();
    office.Connect(port);
    // Receive and not Transact: the station speaks first, without waiting for a request.
    EXPECT_EQ(office.Receive(), std::string("\0\x05", 2));
    EXPECT_FALSE(done.get());
    EXPECT_EQ(reason, "установка конфигурации");
}

// Regression: the office's end sends its first request while the station,
// busy installing a package, sends its refusal unasked; each waited for the
// other's acknowledgement and both hung. Now the refusal crosses the
// request: the office learns the reason from its request's answer, the
// station ends the session as refused, and neither waits for ever.
TEST_F(OfficeSessionTest, TheOfficeMasterIsRefusedWhileAConfigurationInstalls)
{
    TRsaPublicKey pub;
    TRsaPrivateKey priv;
    RsaGenerateKeyPair(pub, priv, 512);
    keys->SetKey(5, pub);
    station.installing = true;
    // Request and refusal may cross in a different order on each run, so the exchange is repeated
    // on a new connection.
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        // The office's end is a process of its own, as the office is: it
        // reports what its EstablishConnection ended with through a pipe.
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        // The fork comes before Serve starts a thread. The child gets only the calling thread, and
        // a lock held by another one would stay locked in it for ever.
        const pid_t office = ::fork();
        ASSERT_GE(office, 0);
        if (office == 0) {
            ::close(report[0]);
            std::string outcome = "established";
            try {
                TClientSocket socket;
                // This may happen before the parent accepts; the listening socket queues the
                // connection until then.
                socket.connect("127.0.0.1", port, 5000);
                TOfficeMaster master(socket);
                master.Establish(priv);
            } catch (const std::exception& e) {
                outcome = e.what();
            }
            // Exit status 0 means the whole text was written. Leaving through _exit keeps the
            // child from running the exit handlers and flushing the buffers it inherited from the
            // test process.
            const ssize_t written = ::write(report[1], outcome.data(), outcome.size());
            ::_exit(written == static_cast<ssize_t>(outcome.size()) ? 0 : 1);
        }
        ::close(report[1]);
        auto done = Serve();
        // A hang fails the test instead of holding it.
        ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the station hangs";
        EXPECT_FALSE(done.get());
        EXPECT_EQ(reason, "установка конфигурации");
        pollfd p{report[0], POLLIN, 0};
        // A child that dies without writing also wakes the poll, through the closed pipe. Anything
        // but 1 is a timeout or an error; the child is then killed and reaped so that it doesn't
        // outlive the test.
        if (::poll(&p, 1, 60000) != 1) {
            ::kill(office, SIGKILL);
            ::waitpid(office, nullptr, 0);
            FAIL() << "the office hangs";
        }
        std::string outcome;
        char buffer[512];
        // Ends at end of file, which comes only when every write end is closed: the parent's copy
        // was closed right after the fork, the child's goes with its exit.
        for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) outcome.append(buffer, static_cast<std::size_t>(n));
        ::close(report[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(office, &status, 0), office);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(outcome, "Команда EstablishConnection не принята: установка новой конфигурации");
    }
}

TEST_F(OfficeSessionTest, ForeignTrunkIsUnreachable)
{
    TestOffice office;
    auto done = Serve();
    office.Connect(port);
    // No tunnel was set on this session, so a number other than the station's own 7 can't be
    // reached: reason code 3, and the session ends.
    EXPECT_EQ(office.Transact(std::string(1, '\x01') + U32(12)), std::string("\0\x03", 2));
    EXPECT_FALSE(done.get());
    EXPECT_EQ(reason, "Не найден объект с кодом 12");
}

// The other station's lookup fails with an error (the network is not up):
// the session ends with that reason under the forwarding's line in the
// modem log; no tunnel is announced.
TEST_F(OfficeSessionTest, AFailedForwardingEndsTheSession)
{
    // The level is shared by the whole process, so it is put back at the end. The checks in
    // between are EXPECTs, which don't leave the test before that.
    const int level = ModemLogLevel();
    SetModemLogLevel(1);
    // Counts the forwarding's error lines in the log. Lines still in memory are flushed first, or
    // the count would miss the newest.
    const auto told = [] {
        FlushLogFiles();
        const std::string folder = os::GetEnv("NR_LOGS_FOLDER").value_or(GetApplicationDirectory() + "logs");
        std::ifstream in(folder + "/modem.log", std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int n = 0;
        for (auto at = all.find("Ошибка при переадресации на другой компьютер: сеть недоступна");
             at != std::string::npos; at = all.find("Ошибка при переадресации на другой компьютер: сеть недоступна", at + 1))
            ++n;
        return n;
    };
    // The log may hold such lines from earlier runs, so the test looks for exactly one more than
    // before.
    const int before = told();
    TestOffice office;
    std::string failure;
    // Serve isn't used because SetTunnel needs the channel itself, which Serve keeps local.
    auto done = std::async(std::launch::async, [&] {
        std::unique_ptr<TTcpSocket> channel = server.AcceptChannel(10000);
        if (!channel) return false;
        TSecureModemConnection connection(channel.get());
        TOfficeSession session(connection, folders, *keys, station);
        // The lookup throws before any host is known, so the port 1 is never connected to.
        session.SetTunnel(channel.get(), [](std::uint16_t, std::string&) -> bool {
            throw rtl::Exception("сеть недоступна");
        }, 1);
        const bool ok = session.Run();
        failure = session.FailReason();
        return ok;
    });
    office.Connect(port);
    try {
        // The station ends the session without a word: the office may find
        // the line closed while its request is still being acknowledged.
        office.Send(std::string(1, '\x01') + U32(12));
    } catch (const rtl::Exception&) {
    }
    EXPECT_FALSE(done.get());
    EXPECT_EQ(failure, "сеть недоступна");
    EXPECT_EQ(told(), before + 1);
    SetModemLogLevel(level);
}

TEST_F(OfficeSessionTest, TunnelToAnotherStation)
{
    TestOffice office;
    keys->SetKey(5, office.pub);
    // Station 12 elsewhere on the network, with its own session.
    TServerSocket otherServer;
    const std::uint16_t otherPort = otherServer.Open(0, 5, "127.0.0.1");
    FakeStation other;
    other.rudId = 12;
    TExchangeFolders otherFolders;
    otherFolders.InitBoxPaths(os::testing::FreshTestFolder("office_tunnel_other"));
    WriteFileBytes(otherFolders.OutboundMsgDirName() + "/from12.txt", "twelve");
    TOfficeKeyStore otherKeys(os::testing::FreshTestFolder("office_tunnel_keys"));
    // Station 12 needs the office's key under the same number 5, since the office establishes with
    // it directly through the tunnel.
    otherKeys.SetKey(5, office.pub);
    std::string otherReason;
    auto otherDone = std::async(std::launch::async, [&] {
        std::unique_ptr<TTcpSocket> channel = otherServer.AcceptChannel(10000);
        if (!channel) return false;
        TSecureModemConnection connection(channel.get());
        TOfficeSession session(connection, otherFolders, otherKeys, other);
        const bool ok = session.Run();
        otherReason = session.FailReason();
        return ok;
    });
    // This station forwards to it.
    std::vector<std::uint16_t> asked;
    auto done = std::async(std::launch::async, [&] {
        std::unique_ptr<TTcpSocket> channel = server.AcceptChannel(10000);
        if (!channel) return false;
        TSecureModemConnection connection(channel.get());
        TOfficeSession session(connection, folders, *keys, station);
        // The lookup gives the host through its second parameter, and true means found; the port
        // is the fixed one passed to SetTunnel.
        session.SetTunnel(channel.get(), [&](std::uint16_t id, std::string& host) {
            asked.push_back(id);
            host = "127.0.0.1";
            return true;
        }, otherPort);
        return session.Run();
    });
    office.Connect(port);
    EXPECT_EQ(office.Transact(std::string(1, '\x01') + U32(12)), "\x0C") << "Retry: the line is handed on";
    // The office starts again through the tunnel and meets station 12.
    office.Connection().Reset();
    const std::string record = office.Establish(5);
    // Number 12 and not 7 proves that the record came from the station behind the tunnel.
    EXPECT_EQ(rtl::GetU32LE(record.data() + 8), 12u);
    const std::string list = office.Transact(std::string(1, '\x03'));
    std::size_t pos = 1;
    TFileRecord r;
    ASSERT_TRUE(DecodeFileRecord(list, pos, r));
    EXPECT_EQ(r.Name, "from12.txt");
    EXPECT_EQ(office.Transact(std::string(1, '\x0A')), "\x0A");
    // The far session ends on the disconnect request; the forwarding one is waited for only after
    // the office has closed its line.
    ASSERT_TRUE(otherDone.get()) << otherReason;
    office.Close();
    EXPECT_TRUE(done.get());
    // The lookup ran once: requests after the handover pass through without asking again.
    EXPECT_EQ(asked, std::vector<std::uint16_t>{12});
}

TEST_F(OfficeSessionTest, IdleOfficeEndsTheSessionOnATestClock)
{
    TestOffice office;
    keys->SetKey(5, office.pub);
    std::atomic<std::int64_t> now{1000};
    // Points to a session on the other thread's stack, so it may be used only while that session
    // runs, that is before done.get().
    std::atomic<TOfficeSession*> running{nullptr};
    auto done = Serve([&](TOfficeSession& s) {
        s.SetClock([&] { return now.load(); });
        running = &s;
    });
    office.Connect(port);
    office.Establish(5);
    // Once the station has served the request, the office stays silent.
    while (running.load() == nullptr || running.load()->RequestsServed() < 1) std::this_thread::yield();
    // In milliseconds: 901 seconds are added, taking the clock from 1000 to 902000 without any
    // real waiting.
    now += 901 * 1000;
    EXPECT_FALSE(done.get());
    EXPECT_EQ(reason, "Завершение связи ввиду слишком долгого отсутствия запроса");
}

TEST(OfficeRequests, DynamicDataWords)
{
    auto words = [](std::initializer_list<std::uint32_t> v) {
        std::string s;
        for (std::uint32_t w : v) s += U32(w);
        return s;
    };
    // Worked through the first case: 0xF0 with 1 set and 0x10 cleared is 0xE1, and 0xF0 with 2 set
    // and nothing cleared is 0xF2. With ten words a group, the first eight are applied and the
    // last two, the 9s, are read past.
    const std::array<std::uint32_t, 8> stored{0xF0, 0xF0, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* name;
        std::string bytes;
        std::array<std::uint32_t, 8> result;
        bool password;
        std::string balances;
    } cases[] = {
        {"two words, the rest become 0", words({2, 1, 2, 0x10, 0}), {0xE1, 0xF2, 0, 0, 0, 0, 0, 0}, false, ""},
        {"ten words, two skipped in each group",
         words({10, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9}),
         {0xF1, 0xF1, 3, 5, 5, 7, 7, 9}, false, ""},
        {"password and balances", words({0, 3}) + "abc" + "BAL", {0, 0, 0, 0, 0, 0, 0, 0}, true, "BAL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rtl::TMemoryStream request(c.bytes);
        const TDynamicData data = ParseDynamicData(request);
        EXPECT_EQ(ApplyDynamicWords(data, stored), c.result);
        // The password part is optional: a request that ends after its words has none. Whatever
        // follows the password is taken as balances.
        EXPECT_EQ(data.hasPassword, c.password);
        EXPECT_EQ(data.balances, c.balances);
    }
    const std::string malformed[] = {
        "",                                  // no count
        words({2}),                          // words announced, none sent
        words({1, 5}),                       // the clear group missing
        words({0, 255}) + "ab",              // password shorter than its length
    };
    for (const std::string& m : malformed) {
        rtl::TMemoryStream request(m);
        EXPECT_THROW(ParseDynamicData(request), rtl::Exception);
    }
}

TEST(OfficeRequests, CurrentEventStates)
{
    const std::string events = "0123456789";
    // The starting value 0xFFFFFFFF must be the one ChooseCurrentEvents uses, or no prefix would
    // match.
    const std::uint32_t crc4 = CalcCRC32(events.data(), 4, 0xFFFFFFFF);
    const std::uint32_t crcAll = CalcCRC32(events.data(), 10, 0xFFFFFFFF);
    // State 0 is an empty journal, 1 sends everything, 2 sends the tail after a matching prefix, 3
    // means nothing new. A held length of 11 against 10 bytes gives 1 even with the right checksum
    // of the stream.
    struct Case {
        const char* name;
        std::string stream;
        std::uint32_t length, crc;
        int state;
        std::string sent;
    } cases[] = {
        {"empty journal", "", 0, 0, 0, ""},
        {"nothing held", events, 0, 0, 1, events},
        {"longer than the stream", events, 11, crcAll, 1, events},
        {"prefix differs", events, 4, crc4 ^ 1, 1, events},
        {"prefix matches", events, 4, crc4, 2, "456789"},
        {"nothing new", events, 10, crcAll, 3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A leftover value, so the cases that send nothing also prove that the output is cleared.
        std::string sent = "x";
        EXPECT_EQ(ChooseCurrentEvents(c.stream, c.length, c.crc, sent), c.state);
        EXPECT_EQ(sent, c.sent);
    }
}

}  // namespace

namespace {

TEST(OfficeRequests, ConnectionRecordLayout)
{
    using namespace core;
    // Starts as zeros, so the checks of the reserved ranges show that filling writes nothing
    // there.
    std::uint8_t record[kConnectionRecordSize] = {};
    TConnectionRecordSource source;
    // Each column gets its own number, 1001 upwards in table order, so two columns swapped in the
    // record can't pass unnoticed.
    int n = 0;
    std::map<std::string, std::uint32_t> versions;
    for (std::size_t i = 0; i < kConnectionRecordVersionCount; ++i)
        versions[kConnectionRecordVersions[i].column] = 1000 + ++n;
    // at() throws for a column outside the table instead of quietly giving 0.
    source.version = [&](std::string_view column) { return versions.at(std::string(column)); };
    source.programVersion = {3, 2, 1, 77};
    source.optionWords = {1, 2, 3, 4, 5, 6, 7, 8};
    source.workplaceKind = 8;
    FillConnectionRecord(record, source);
    // The eight option words take four bytes each from 116, so the last one, 8, stands at 116 + 7
    // * 4 = 144.
    struct Case {
        std::size_t offset;
        std::uint32_t value;
    } cases[] = {
        {16, versions["OperatorsVer"]}, {48, versions["DeletedItemsVer"]}, {52, 80},
        {56, versions["FDrvVer"]},      {84, versions["ActLimitsVer"]},    {116, 1},
        {144, 8},                       {180, versions["DelayedCardAddVer"]}, {212, versions["RevaluationDocsVersion"]},
        {441, versions["TankBookRmdrOffsetsVer"]}, {453, 140}, {457, versions["SSTRepaidVer"]},
    };
    for (const auto& c : cases) EXPECT_EQ(rtl::GetU32LE(record + c.offset), c.value) << c.offset;
    // The program version is four 16-bit numbers in a row from 88, which puts the fourth, 77, at
    // 94.
    EXPECT_EQ(rtl::GetU16LE(record + 88), 3);
    EXPECT_EQ(rtl::GetU16LE(record + 94), 77);
    EXPECT_EQ(record[216], 8);
    // Reserved ranges stay zero.
    for (std::size_t i = 96; i < 116; ++i) EXPECT_EQ(record[i], 0) << i;
    for (std::size_t i = 217; i < 441; ++i) EXPECT_EQ(record[i], 0) << i;
    EXPECT_EQ(kConnectionRecordVersionCount, 29u);
}

}  // namespace

// ---- The office's end of a session ----

namespace {

TEST_F(OfficeSessionTest, TheOfficeMasterSpeaksTheStationsSession)
{
    TRsaPublicKey pub;
    TRsaPrivateKey priv;
    RsaGenerateKeyPair(pub, priv, 512);
    keys->SetKey(5, pub);
    TDsHeader head;
    head.Number = 4;
    WriteFileBytes(DsFileName(folders.OutboundDirName(), 7, 4), EncodeDsHeader(head) + "four");
    auto done = Serve();
    TClientSocket socket;
    socket.connect("127.0.0.1", port, 5000);
    TOfficeMaster master(socket);
    const TStationGreeting greeting = master.Establish(priv);
    EXPECT_EQ(greeting.answerVersion, kEstablishAnswerVersion);
    EXPECT_EQ(greeting.keyNumber, 5u);
    EXPECT_EQ(greeting.station, 7);
    master.SendConfig("CFG");
    const std::vector<TFileRecord> offered = master.DataExchange({});
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].Name, "7-4.ds");
    // The package arrives as the whole file, header included, not just its body.
    EXPECT_EQ(master.FetchFile(offered[0]), EncodeDsHeader(head) + "four");
    EXPECT_EQ(master.ConfigChanges(), U32(80));
    // A refusal raises with the station's reason; the session goes on.
    try {
        master.Transact(std::string(1, '\x04') + U32(0) + EncodeFileRecord({4, 1, 0, "../boxes.ini"}));
        ADD_FAILURE() << "a name leaving its folder was served";
    } catch (const rtl::Exception& e) {
        // rfind with position 0 tests for a prefix only; the reason after it is left open.
        EXPECT_EQ(e.Message().rfind("Команда SendFile не принята: ", 0), 0u) << e.Message();
    }
    // Passing 4 confirms the package just fetched, so the station deletes it and has nothing more
    // to offer.
    EXPECT_TRUE(master.DataExchange({4}).empty());
    master.Disconnect();
    ASSERT_TRUE(done.get()) << reason;
    EXPECT_EQ(ReadFileBytes(folders.InboundDirName() + "/7-config.new"), "CFG");
    EXPECT_FALSE(os::FileExists(DsFileName(folders.OutboundDirName(), 7, 4)));
}

TEST_F(OfficeSessionTest, TheOfficeMasterRefusesARecordSealedForAnotherKey)
{
    TRsaPublicKey pub, otherPub;
    TRsaPrivateKey priv, otherPriv;
    RsaGenerateKeyPair(pub, priv, 512);
    RsaGenerateKeyPair(otherPub, otherPriv, 512);
    keys->SetKey(5, pub);
    auto done = Serve();
    TClientSocket socket;
    socket.connect("127.0.0.1", port, 5000);
    {
        TOfficeMaster master(socket);
        // The station seals its record for key 5, and the private key of another pair can't open
        // it, so Establish throws.
        EXPECT_THROW(master.Establish(otherPriv), rtl::Exception);
    }
    // Closing the line comes before done.get(), since the station's session is still waiting on
    // it.
    socket.Close();
    EXPECT_FALSE(done.get());
}

TEST(OfficeMedium, ConfirmationsAndCopiesUnderTheOfficeKey)
{
    TRsaPublicKey pub;
    TRsaPrivateKey priv;
    RsaGenerateKeyPair(pub, priv, 512);
    const std::string dir = os::testing::FreshTestFolder("office_master_medium");
    TOfficeKeyStore keys(dir);
    keys.LoadPublicKey();
    keys.SetKey(9, pub);
    std::uint32_t number = 0, length = 0;
    // The confirmation is made with the private key and checked with the public key stored under
    // 9; the number and length come back through the last two arguments.
    EXPECT_EQ(CheckConfirmation(MakeConfirmation(9, priv, 31, 4000), keys, number, length), ccSound);
    EXPECT_EQ(number, 31u);
    EXPECT_EQ(length, 4000u);
    // A body of several chunks deciphers whole; one cut short does not.
    std::string body(9000, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 31 + 7);
    TDsHeader head;
    head.Number = 31;
    head.BodyLength = static_cast<std::uint32_t>(body.size());
    rtl::TMemoryStream source(EncodeDsHeader(head) + body), copy;
    CopyDataStreamWithEncryption(source, copy, 9, &pub);
    // The header is skipped here because only the body after it is deciphered.
    const std::string sealed = copy.TakeData().substr(kDsHeaderSize);
    std::string plain;
    ASSERT_TRUE(DecipherMediaBody(sealed, priv, plain));
    EXPECT_EQ(plain, body);
    // Dropping a single byte is enough for a false result.
    EXPECT_FALSE(DecipherMediaBody(sealed.substr(0, sealed.size() - 1), priv, plain));
}

}  // namespace
