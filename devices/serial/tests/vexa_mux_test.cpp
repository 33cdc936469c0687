/*
 * Drives serial and network multiplexer ports against a simulated multiplexer and checks the
 * frames sent, the data passed both ways and the errors raised. The simulator sits on a
 * pseudo-terminal in SerialMux and on an accepted TCP socket in the network tests. Ports do their
 * exchange through a background thread that ports on the same multiplexer share; it ends when the
 * last of them closes, which the tests check with RunningCount. In the simulator a port's channel
 * is found at its number minus 3, so channel 4 is index 1 and channel 9 is index 6.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/channels/tcp_channel.h"
#include "core/base/tests/fake_clock.h"
#include "devices/serial/tests/frame_test_support.h"
#include "devices/serial/tests/mux_simulator.h"
#include "devices/serial/vexa_port.h"
#include "devices/serial/vexa_thread.h"

namespace serial {
namespace {

using core::testing::RegistryScope;
using testing::CaughtDriverError;
using testing::MuxPty;
using testing::MuxSimulator;

// Counted from zero: the endpoint and error texts show this port as COM41.
constexpr int kMuxCom = 40;

// Waits (bounded) for a condition the multiplexer thread brings about.
template <class F>
bool Eventually(F condition)
{
    // Real time, with a limit far above what is normally needed, so a slow machine only makes the
    // test longer.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last look, in case the condition came true during the final sleep or the thread was held
    // up past the deadline.
    return condition();
}

// The members' order matters: sim is built on the master side of pty, so pty must be declared
// before it and is destroyed after it. The tests declare their ports after this object, so that
// the ports go first, while the simulator still answers.
struct SerialMux {
    // The simulator answers at once; the longer answer time only keeps a
    // loaded test machine from turning a late thread switch into a failure.
    explicit SerialMux(const char* name) : registry(name), pty(kMuxCom), sim(pty.Master())
    {
        SetVexa4AnswerTimeout(500);
    }
    // The answer time is shared by the whole process, so it is set back for later tests.
    ~SerialMux() { SetVexa4AnswerTimeout(50); }
    std::unique_ptr<TVexa4Port> OpenPort(int channel, int baud = 9600)
    {
        auto port = std::make_unique<TVexa4Port>();
        port->SetChannelNumber(channel);
        port->SetBaudRate(baud);
        port->Open(kMuxCom);
        port->PurgeComm();  // initialises the channel at once
        return port;
    }
    RegistryScope registry;
    MuxPty pty;
    MuxSimulator sim;
};

// A network multiplexer port aimed at a loopback listener.
void AimAt(TVexa7Port& port, std::uint16_t tcpPort, std::int32_t channel)
{
    port.SetHost("127.0.0.1");
    port.SetTcpPort(tcpPort);
    port.SetChannelNumber(channel);
}

// Opens the port on a new loopback listener; the multiplexer's side of the
// connection, -1 when none came.
int OpenOnLoopback(core::TServerSocket& server, TVexa7Port& port, std::int32_t channel, std::int32_t rcvTimeout)
{
    // Port 0 asks the system for a free port, and Open returns the one chosen.
    AimAt(port, server.Open(0, 1, "127.0.0.1"), channel);
    port.SetRcvTimeout(rcvTimeout);
    // Opening succeeds before the accept below because the system completes the connection in the
    // listener's queue. One thread can therefore play both sides in turn. The caller owns the
    // returned descriptor and closes it.
    port.Open(0);
    return server.AcceptSocket(2000);
}

// Checks how the settings of a port become the mode byte, and when a divisor is needed as well.
// Speeds with a code of their own, such as 1200 giving 0x03, leave Extended false and the divisor
// zero. Other speeds, such as 19200, set Extended and carry the speed in the two divisor bytes.
// Speed 0 takes the divisor way too and must give zero bytes.
TEST(VexaMuxTest, LineModeTable)
{
    struct Row {
        const char* name;
        std::int32_t baud, dataBits;
        std::uint8_t parity, stopBits;
        bool lineMode;
        std::uint8_t mode;
        bool extended;
        std::uint8_t div0, div1;
    };
    const Row rows[] = {
        {"9600 8N1", 9600, 8, core::kParityNone, core::kStopBitsOne, false, 0x00, false, 0, 0},
        {"1200", 1200, 8, core::kParityNone, core::kStopBitsOne, false, 0x03, false, 0, 0},
        {"2400 even", 2400, 8, core::kParityEven, core::kStopBitsOne, false, 0x06, false, 0, 0},
        {"4800 odd two stop bits", 4800, 8, core::kParityOdd, core::kStopBitsTwo, false, 0x1D, false, 0, 0},
        {"5907 space", 5907, 8, core::kParitySpace, core::kStopBitsOne, false, 0x28, false, 0, 0},
        {"mark counts as none", 9600, 8, core::kParityMark, core::kStopBitsOne, false, 0x00, false, 0, 0},
        {"mode flag and 7 bits", 9600, 7, core::kParityNone, core::kStopBitsOne, true, 0xC0, false, 0, 0},
        {"1.5 stop bits set no bit", 9600, 8, core::kParityNone, core::kStopBitsOnePointFive, false, 0x00, false, 0,
         0},
        {"19200 by divisor", 19200, 8, core::kParityNone, core::kStopBitsOne, false, 0x00, true, 0xC3, 0xFF},
        {"no speed, no division by zero", 0, 8, core::kParityNone, core::kStopBitsOne, false, 0x00, true, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A plain port that is never opened is enough, since the mode is built from its settings
        // alone.
        core::TComPort port;
        port.SetBaudRate(row.baud);
        port.SetDataBits(row.dataBits);
        port.SetParity(row.parity);
        port.SetStopBits(row.stopBits);
        port.SetLineModeFlag(row.lineMode);
        const TVexaLineMode mode = BuildVexaLineMode(port);
        EXPECT_EQ(mode.ModeByte, row.mode);
        EXPECT_EQ(mode.Extended, row.extended);
        EXPECT_EQ(mode.Divisor[0], row.div0);
        EXPECT_EQ(mode.Divisor[1], row.div1);
    }
}

TEST(VexaMuxTest, WriteAndReadThroughSerialMultiplexer)
{
    SerialMux mux("mux_rw");
    auto port = mux.OpenPort(5);
    EXPECT_TRUE(port->IsOpened());
    EXPECT_EQ(port->Endpoint(), "COM41/5");
    EXPECT_EQ(port->HardwareVersion(), 7);
    EXPECT_EQ(port->Write("hello", 5, 1000), 5);
    EXPECT_EQ(mux.sim.Snapshot(2).toDevice, "hello");

    char buffer[16] = {};
    EXPECT_EQ(port->Read(buffer, 10, 0), 0);  // nothing buffered: at once
    // Puts data on the device side of the channel; the multiplexer thread has to fetch it before a
    // read can return it.
    mux.sim.With(2, [](auto& ch) { ch.fromDevice = "abcd"; });
    // Fewer bytes than asked: the read ends at its deadline with what came.
    EXPECT_EQ(port->Read(buffer, 10, 200), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    mux.sim.With(2, [](auto& ch) { ch.fromDevice = "xyz"; });
    // A read with a zero wait returns only what is already buffered, so it is repeated until the
    // thread has brought something in.
    ASSERT_TRUE(Eventually([&] { return port->Read(buffer, 10, 0) > 0; }));
    port->Close();
    EXPECT_EQ(TVexa4Thread::RunningCount(), 0);
    // A closed port must raise an error and not return 0, which would look like a quiet line.
    EXPECT_EQ(CaughtDriverError([&] { port->Read(buffer, 1, 0); }).ErrorCode(), core::kChErrNotOpened);
}

TEST(VexaMuxTest, LongWriteGoesOutInFramesOfFreeSpaceMinusOne)
{
    SerialMux mux("mux_long_write");
    auto port = mux.OpenPort(4);
    std::string data(300, '\0');
    // The bytes count up and wrap after 255, so a lost, repeated or swapped frame would change the
    // data, and zero bytes are covered too.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i);
    EXPECT_EQ(port->Write(data.data(), 300, 2000), 300);
    const auto ch = mux.sim.Snapshot(1);
    EXPECT_EQ(ch.toDevice, data);
    // Four frames of 63 bytes make 252, and the remaining 48 complete the 300.
    EXPECT_EQ(ch.dataFrameSizes, (std::vector<int>{63, 63, 63, 63, 48}));
}

// Checks that the version a channel reports decides how its line settings are sent. Version 5 gets
// none, version 6 gets command 2 with the mode byte, or command 6 with the mode byte and two
// divisor bytes when the speed has no code.
TEST(VexaMuxTest, ChannelVersionDecidesTheParamsFrame)
{
    struct Row {
        const char* name;
        int version;
        int baud;
        int paramsCommand;  // 0: none
        std::string mode;
    };
    const std::vector<Row> rows = {
        {"version 5 gets no params frame", 5, 9600, 0, ""},
        {"version 6 gets command 2", 6, 9600, 2, std::string(1, '\0')},
        {"speed outside the table gets command 6", 6, 19200, 6, std::string("\x00\xC3\xFF", 3)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SerialMux mux("mux_version");
        // Must be set before the port opens, as the version is asked for during initialisation.
        mux.sim.With(3, [&](auto& ch) { ch.version = row.version; });
        auto port = mux.OpenPort(6, row.baud);
        const auto ch = mux.sim.Snapshot(3);
        // Version first, purge last; the params frame between them.
        ASSERT_FALSE(ch.commands.empty());
        EXPECT_EQ(ch.commands.front(), 3);
        const auto purge = std::find(ch.commands.begin(), ch.commands.end(), 4);
        ASSERT_NE(purge, ch.commands.end());
        // The search stops at the first purge, and returning that position means "not found". A
        // params frame sent after the purge would therefore not count.
        const bool params2 = std::find(ch.commands.begin(), purge, 2) != purge;
        const bool params6 = std::find(ch.commands.begin(), purge, 6) != purge;
        EXPECT_EQ(params2, row.paramsCommand == 2);
        EXPECT_EQ(params6, row.paramsCommand == 6);
        if (row.paramsCommand != 0) {
            ASSERT_FALSE(ch.modes.empty());
            EXPECT_EQ(ch.modes.front(), row.mode);
        }
    }
}

// Ports a and c use the same channel, b another one on the same multiplexer. All three share one
// thread, while access to a channel is held by one port at a time.
TEST(VexaMuxTest, PortsShareTheThreadAndTakeTurns)
{
    SerialMux mux("mux_share");
    auto a = mux.OpenPort(4);
    auto b = mux.OpenPort(7);
    auto c = std::make_unique<TVexa4Port>();
    c->SetChannelNumber(4);
    c->Open(kMuxCom);
    EXPECT_EQ(TVexa4Thread::RunningCount(), 1);
    EXPECT_EQ(a->Thread(), b->Thread());
    // Two open ports have channel 4; the lookup gives the one opened first.
    EXPECT_EQ(TVexa4Thread::FindVexa4ChannelPort(kMuxCom, 4), a.get());
    EXPECT_EQ(TVexa4Thread::FindVexa4ChannelPort(kMuxCom, 8), nullptr);

    a->AcquireAccess(false);
    std::atomic<bool> cHasIt{false};
    std::thread other([&] {
        c->AcquireAccess(false);
        cHasIt = true;
        c->ReleaseAccess();
    });
    // Gives the other thread time to reach AcquireAccess, so that the flag is checked while it
    // should be waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(cHasIt.load());  // blocked while a holds the channel
    a->ReleaseAccess();
    other.join();
    EXPECT_TRUE(cHasIt.load());
    // The access was already given back above, so a second release has nothing to match.
    EXPECT_THROW(a->ReleaseAccess(), rtl::Exception);  // "Lock count violation"

    a->Close();
    b->Close();
    // Port c still needs the thread, so it must survive the closing of the other two.
    EXPECT_EQ(TVexa4Thread::RunningCount(), 1);
    c->Close();
    EXPECT_EQ(TVexa4Thread::RunningCount(), 0);
}

TEST(VexaMuxTest, WriteThatNeverDrainsTimesOutWith266)
{
    SerialMux mux("mux_write_timeout");
    auto port = mux.OpenPort(4);
    // Installed only after the port has been opened, so that initialisation runs on the real
    // clock.
    core::testing::FakeClock clock;
    // The channel reports no free space: nothing can be handed over.
    mux.sim.With(1, [](auto& ch) { ch.txBufSize = 0; });
    std::atomic<bool> done{false};
    core::EDriverError error("", -1);
    std::thread writer([&] {
        // The time-out of -1 does not make this write wait for ever: it still ends with an error
        // once enough time has passed.
        error = CaughtDriverError([&] { port->Write("abc", 3, -1); });
        done = true;
    });
    // Moves the fake clock 100 ms for about every 2 ms of real time. The short sleep lets the
    // multiplexer thread and the writer run between the jumps.
    while (!done) {
        clock.AdvanceMs(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The join comes before error is read, because that object is not atomic and is written by the
    // other thread.
    writer.join();
    EXPECT_EQ(error.ErrorCode(), core::kChErrTransfer);
    EXPECT_EQ(mux.sim.Snapshot(1).toDevice, "");
}

TEST(VexaMuxTest, SilentMultiplexerFailsThePendingWrite)
{
    SerialMux mux("mux_silent_write");
    auto port = mux.OpenPort(4);
    // Silenced only after the port is open, so it is the write that goes unanswered and not the
    // initialisation. This gives kChErrWrite, unlike the kChErrTransfer of a write that runs out
    // of time.
    mux.sim.silent = true;
    const core::EDriverError e = CaughtDriverError([&] { port->Write("abc", 3, 5000); });
    EXPECT_EQ(e.ErrorCode(), core::kChErrWrite);
}

TEST(VexaMuxTest, TenthFailedAnswerWakesWaitingReaders)
{
    SerialMux mux("mux_ten_failures");
    auto port = mux.OpenPort(4);
    std::atomic<std::int32_t> got{-1};
    std::thread reader([&] {
        char buffer[8];
        got = port->Read(buffer, 8, -1);  // no time-out: waits until woken
    });
    // Makes sure the exchange is under way before the simulator falls silent.
    ASSERT_TRUE(Eventually([&] { return mux.sim.requests.load() > 3; }));
    mux.sim.silent = true;
    reader.join();
    // The start value of -1 tells a read that returned no bytes from one that never returned.
    EXPECT_EQ(got.load(), 0);
    // The channel is no longer initialised.
    char byte;
    EXPECT_EQ(CaughtDriverError([&] { port->Read(&byte, 1, 0); }).ErrorCode(), core::kChErrNotInitialized);
    mux.sim.silent = false;
    // Nothing is called to repair the channel: once answers come again, the thread initialises it
    // by itself and the version is known again.
    ASSERT_TRUE(Eventually([&] { return port->HardwareVersion() == 7; }));
}

TEST(VexaMuxTest, ImpulseCounters)
{
    SerialMux mux("mux_counter");
    auto port = mux.OpenPort(4);
    mux.sim.With(1, [](auto& ch) { ch.counter = 0x01020304; });
    EXPECT_EQ(port->ReadImpulseCounter(), 0x01020304);
    port->ClearImpulseCounter();
    EXPECT_EQ(port->ReadImpulseCounter(), 0);
    // The simulator now answers the counter request with another command byte, which the port must
    // refuse and name in its message.
    mux.sim.counterCommand = 0x56;
    const core::EDriverError e = CaughtDriverError([&] { port->ReadImpulseCounter(); });
    EXPECT_EQ(e.ErrorCode(), 3);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message and leaves its end open.
    EXPECT_EQ(e.Message().rfind("Неправильный ответ на запрос счетчика импульсов (56) (len:5) (cmd:0A)", 0), 0u)
        << e.Message();
}

TEST(VexaMuxTest, AnswerFromAnotherAddressIsRefused)
{
    SerialMux mux("mux_wrong_address");
    auto port = mux.OpenPort(4);
    // Channel 4 is asked at address 4 and the answer claims to come from 5, the two numbers the
    // message must show.
    mux.sim.answerAddressShift = 1;
    const core::EDriverError e = CaughtDriverError([&] { port->ReadImpulseCounter(); });
    EXPECT_EQ(e.ErrorCode(), 3);
    EXPECT_NE(e.Message().find("COM41: Неверный ответный адрес 5 на запрос по адресу 4"), std::string::npos)
        << e.Message();
}

TEST(VexaMuxTest, ChannelsOutsideTheMultiplexerAreRefused)
{
    RegistryScope registry("mux_bad_channel");
    // One value just below the lowest channel used here and one above the range. The refusal must
    // leave the port closed and start no thread.
    for (int channel : {3, 36}) {
        SCOPED_TRACE(channel);
        TVexa4Port port;
        port.SetChannelNumber(channel);
        EXPECT_THROW(port.Open(kMuxCom), core::EDriverError);
        EXPECT_FALSE(port.IsOpened());
    }
    EXPECT_EQ(TVexa4Thread::RunningCount(), 0);
}

TEST(VexaMuxTest, NetworkMultiplexerOverLoopbackTcp)
{
    core::TServerSocket server;
    TVexa7Port port;
    const int accepted = OpenOnLoopback(server, port, 9, 200);
    ASSERT_GE(accepted, 0);
    const std::uint16_t tcpPort = port.TcpPort();
    {
        MuxSimulator sim(accepted);
        EXPECT_TRUE(port.IsVexa7());
        EXPECT_EQ(port.Endpoint(), "127.0.0.1:" + std::to_string(tcpPort) + "/9");
        // Network multiplexers are looked up by host and channel, where serial ones go by port
        // number and channel.
        EXPECT_EQ(TVexa4Thread::FindVexa7ChannelPort("127.0.0.1", 9), &port);
        port.PurgeComm();
        EXPECT_EQ(port.Write("ping", 4, 2000), 4);
        EXPECT_EQ(sim.Snapshot(6).toDevice, "ping");
        sim.With(6, [](auto& ch) { ch.fromDevice = "pong"; });
        char buffer[4];
        EXPECT_EQ(port.Read(buffer, 4, 2000), 4);
        EXPECT_EQ(std::string(buffer, 4), "pong");
        // The port closes while the simulator still runs, and the simulator ends with this block
        // before its descriptor is closed.
        port.Close();
    }
    ::close(accepted);
    EXPECT_EQ(TVexa4Thread::RunningCount(), 0);
}

// Cuts the connection under an open port and expects the port to connect to the same listener
// again without being reopened. The second accept is that new connection, served by a new
// simulator.
TEST(VexaMuxTest, NetworkLinkReconnectsAfterTheMultiplexerDropsIt)
{
    core::TServerSocket server;
    TVexa7Port port;
    int accepted = OpenOnLoopback(server, port, 4, 50);
    ASSERT_GE(accepted, 0);
    {
        MuxSimulator sim(accepted);
        port.PurgeComm();
        EXPECT_EQ(port.Write("one", 3, 2000), 3);
    }
    ::close(accepted);  // the multiplexer restarts
    accepted = server.AcceptSocket(10000);
    ASSERT_GE(accepted, 0);
    {
        MuxSimulator sim(accepted);
        ASSERT_TRUE(Eventually([&] {
            try {
                // Writes may fail while the channel is being initialised again, so an error here
                // means "try again" and not a failed test.
                return port.Write("two", 3, 500) == 3;
            } catch (const core::EDriverError&) {
                return false;
            }
        }));
        // Only the end is compared, since an earlier attempt that raised an error may still have
        // delivered some bytes. The write that succeeded guarantees at least three.
        EXPECT_EQ(sim.Snapshot(1).toDevice.substr(sim.Snapshot(1).toDevice.size() - 3), "two");
        port.Close();
    }
    ::close(accepted);
    EXPECT_EQ(TVexa4Thread::RunningCount(), 0);
}

TEST(VexaMuxTest, UnreachableNetworkMultiplexerLeavesNoThread)
{
    core::TServerSocket server;
    // Opened and closed at once to obtain a port number on which nobody is listening.
    const std::uint16_t tcpPort = server.Open(0, 1, "127.0.0.1");
    server.Close();  // nobody listens there any more
    TVexa7Port port;
    AimAt(port, tcpPort, 4);
    EXPECT_THROW(port.Open(0), core::EDriverError);
    EXPECT_FALSE(port.IsOpened());
    // The failed connection must not leave a thread behind, although no port is there to close it.
    EXPECT_EQ(TVexa4Thread::RunningCount(), 0);
}

}  // namespace
}  // namespace serial
