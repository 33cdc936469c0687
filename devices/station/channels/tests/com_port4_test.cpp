// Serial channels through the older VEXA4 switch: the line setup byte and
// divisors, addresses and names, and the frames on a simulated switch
// (set-up, chunked writes, reads, direct writes, failures).
#include "devices/station/channels/com_port4.h"

#include <gtest/gtest.h>

#include "devices/serial/port_address.h"
#include "devices/station/channels/vexa4_switch_simulator.h"
#include "platform/os/tests/com_table.h"

namespace devices {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each row sets five line settings, calls ComputeSetup and compares the result. No port is opened,
// so this covers the arithmetic alone.
TEST(Com4Setup, SetupByteAndDivisors)
{
    struct Case {
        const char* name;
        std::int32_t baud;
        std::int32_t dataBits;
        std::uint8_t parity;
        std::uint8_t stopBits;
        bool lineFlag;
        std::uint8_t setup;
        bool custom;
        // Low byte first, and compared only for rows with custom set; the other rows leave it
        // empty.
        Bytes divisor;
    };
    // The two 4800 7E2 rows differ only in the line flag: 0x95 becomes 0xD5, which pins the flag
    // to bit 0x40. Both custom rows expect a setup byte of 0x00, so there the speed shows in the
    // divisor alone.
    const Case cases[] = {
        {"9600 8N1", 9600, 8, core::kParityNone, core::kStopBitsOne, false, 0x00, false, {}},
        {"4800 7E2", 4800, 7, core::kParityEven, core::kStopBitsTwo, false, 0x95, false, {}},
        {"4800 7E2 with the line flag", 4800, 7, core::kParityEven, core::kStopBitsTwo, true, 0xD5, false, {}},
        {"odd parity 1200", 1200, 8, core::kParityOdd, core::kStopBitsOne, false, 0x0F, false, {}},
        {"mark parity sets nothing, 2400", 2400, 8, core::kParityMark, core::kStopBitsOne, false, 0x02, false, {}},
        {"5907", 5907, 8, core::kParityNone, core::kStopBitsOne, false, 0x20, false, {}},
        {"19200 custom", 19200, 8, core::kParityNone, core::kStopBitsOne, false, 0x00, true, {0xC3, 0xFF}},
        {"57600 custom", 57600, 8, core::kParityNone, core::kStopBitsOne, false, 0x00, true, {0xEE, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh port for each row, so no setting carries over from the row before.
        TComPort4 port;
        port.SetBaudRate(c.baud);
        port.SetDataBits(c.dataBits);
        port.SetParity(c.parity);
        port.SetStopBits(c.stopBits);
        port.SetLineModeFlag(c.lineFlag);
        port.ComputeSetup();
        EXPECT_EQ(port.SetupByte(), c.setup);
        EXPECT_EQ(port.CustomSpeed(), c.custom);
        if (c.custom) {
            EXPECT_EQ((Bytes{port.DivisorLow(), port.DivisorHigh()}), c.divisor);
        }
    }
}

// Gives each test its own simulated switch, reached through a port table entry for kCom. Tests
// create ports with Channel() and then look at the frames the switch recorded.
class SwitchLine : public ::testing::Test {
protected:
    // Counted from zero: number 51 appears as COM52 in the endpoint name.
    static constexpr int kCom = 51;
    SwitchLine() : table_("vexa4_old", kCom, sw.SlavePath()) { RegisterComPort4(); }

    // Returns a port that is already open. Opening itself sends frames, so tests that count frames
    // call sw.Clear() first. The speed is set before Open so that the setup sent while opening
    // already belongs to it.
    std::unique_ptr<core::TComPort> Channel(std::int32_t channel, std::int32_t baud = 9600)
    {
        auto port = serial::CreateChannelPort(kCom, channel, true);
        // Room for a loaded machine (the switch answers within 50 ms).
        static_cast<TComPort4*>(port.get())->AnswerTimeoutMs = 1000;
        port->SetBaudRate(baud);
        port->Open(kCom);
        return port;
    }
    static Bytes Data(const TVexa4SwitchSimulator::Frame& f) { return f.data; }

    // Must stay declared above table_. Members are built in declaration order, and the constructor
    // hands sw.SlavePath() to table_.
    TVexa4SwitchSimulator sw;
    os::testing::ComTable table_;
};

// Channel 7 is expected at switch address 4, and the tests below pair channel 4 with address 1 and
// channel 5 with address 2: the address is the channel less 3.
TEST_F(SwitchLine, OpenConfiguresTheChannelAndAsksItsBuffer)
{
    auto port = Channel(7);
    // The other tests use static_cast to TComPort4 without a check; this line proves that the
    // factory really returns that type.
    EXPECT_EQ(dynamic_cast<TComPort4*>(port.get()) != nullptr, true);
    EXPECT_EQ(port->Endpoint(), "COM52/7");
    EXPECT_TRUE(port->AutoRS485());
    const auto frames = sw.Frames();
    // ASSERT, not EXPECT: the lines below index the frames and must not run when there are fewer.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].address, 4);
    EXPECT_EQ(frames[0].command, 2);
    // The setup byte for 9600 with the port's default line settings, the same 0x00 as in the 9600
    // 8N1 row above.
    EXPECT_EQ(frames[0].data, (Bytes{0x00}));
    EXPECT_EQ(frames[1].command, 4);
    // 128 is the simulator's default buffer size, which it returns in its answer to command 4.
    EXPECT_EQ(static_cast<TComPort4*>(port.get())->BufferSize(), 128);
}

TEST_F(SwitchLine, WritesCarryTheSetupAndGoInChunks)
{
    auto port = Channel(4, 19200);
    // Drops the frames sent by Open, so the count below covers Write alone.
    sw.Clear();
    std::string payload(300, 'x');
    // Values run from 0 to 255 and start again, so zero bytes are sent too, and a lost or swapped
    // chunk shows up in the joined text.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i);
    EXPECT_EQ(port->Write(payload.data(), 300, -1), 300);
    const auto frames = sw.Frames();
    ASSERT_EQ(frames.size(), 3u);
    std::vector<std::size_t> chunks;
    std::string joined;
    for (const auto& f : frames) {
        EXPECT_EQ(f.address, 1);
        EXPECT_EQ(f.command, 6);
        // At 19200 the speed is custom, so three bytes precede the payload: the setup byte, then
        // the divisor, low byte first. They are repeated in each chunk.
        EXPECT_EQ((Bytes{f.data[0], f.data[1], f.data[2]}), (Bytes{0x00, 0xC3, 0xFF}));
        chunks.push_back(f.data.size() - 3);
        joined.append(f.data.begin() + 3, f.data.end());
    }
    // 300 bytes go out as 127 + 127 + 46 while the switch reports a buffer of 128.
    EXPECT_EQ(chunks, (std::vector<std::size_t>{127, 127, 46}));
    EXPECT_EQ(joined, payload);
}

TEST_F(SwitchLine, ReadsTakeBufferedBytesOrAskTheSwitch)
{
    auto port = Channel(5);
    sw.Clear();
    char buffer[8] = {};
    EXPECT_EQ(port->Read(buffer, 4, 0), 0);
    EXPECT_TRUE(sw.Frames().empty());  // time-out 0: no request
    // Address 2 belongs to channel 5. Queued under another address, the bytes would not reach this
    // port.
    sw.Queue(2, "abcdef");
    // The single answer brings all six bytes. Four satisfy this read, and the other two wait in
    // the port for the next one.
    EXPECT_EQ(port->Read(buffer, 4, 200), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    ASSERT_EQ(sw.Frames().size(), 1u);
    EXPECT_EQ(sw.Frames()[0].command, 1);
    // Time-out 0 still hands out bytes already held. It returns the two left over, fewer than the
    // four asked for, and the frame count stays at one.
    EXPECT_EQ(port->Read(buffer, 4, 0), 2);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(sw.Frames().size(), 1u);
}

TEST_F(SwitchLine, DirectWriteNeedsRoom)
{
    auto port = Channel(6);
    sw.Clear();
    const char bytes[] = "12345";
    EXPECT_EQ(port->WriteAndStartDirectRead(bytes, 5), 5);
    ASSERT_EQ(sw.Frames().size(), 1u);
    EXPECT_EQ(sw.Frames()[0].command, 7);
    // At 9600 there is no divisor, so one setup byte precedes the five data bytes.
    EXPECT_EQ(sw.Frames()[0].data, (Bytes{0x00, '1', '2', '3', '4', '5'}));

    auto other = Channel(8);
    sw.Clear();
    sw.SetFreeSpace(2);
    // The simulator reports its free space in the answer to a write, so this write must come after
    // SetFreeSpace. Without it the port would not yet know that five bytes are too many for two.
    other->Write("ab", 2, -1);  // learns the free space of 2
    sw.Clear();
    try {
        other->WriteAndStartDirectRead(bytes, 5);
        // Reached only if nothing was thrown; otherwise a missing error would go unnoticed until
        // the frame check.
        ADD_FAILURE() << "no error";
    } catch (const core::EDriverError& e) {
        EXPECT_EQ(e.ErrorCode(), core::kChErrWrite);
        EXPECT_NE(std::string(e.what()).find("VEXA4: нехватка места в буффере для отсылки данных"), std::string::npos);
    }
    // One setup-only direct command to ask again, nothing written.
    ASSERT_EQ(sw.Frames().size(), 1u);
    EXPECT_EQ(sw.Frames()[0].data, (Bytes{0x00}));
}

TEST_F(SwitchLine, SilentSwitchCountsFailuresAndForgetsTheBuffer)
{
    auto port = Channel(4);
    auto* p4 = static_cast<TComPort4*>(port.get());
    // Twenty writes must each wait for an answer that does not come, so the time-out is kept short
    // here.
    p4->AnswerTimeoutMs = 50;
    sw.SetSilent(true);
    for (int i = 0; i < 20; ++i) EXPECT_THROW(port->Write("z", 1, -1), core::EDriverError);
    EXPECT_EQ(p4->Failures(), 20);
    EXPECT_EQ(p4->BufferSize(), 0);
    sw.SetSilent(false);
    sw.Clear();
    // Back to the long time-out before the switch answers again, so that a slow machine is not
    // counted as a failure.
    p4->AnswerTimeoutMs = 1000;
    port->Write("z", 1, -1);
    // One answered write clears the whole count of 20.
    EXPECT_EQ(p4->Failures(), 0);
    // Initialised again before the write.
    ASSERT_EQ(sw.Frames().size(), 3u);
    // The three frames are the two of the opening sequence, with the buffer query second, and then
    // the write itself.
    EXPECT_EQ(sw.Frames()[1].command, 4);
}

// Feeds frames straight into TakeAnswer, without a switch. In a 'Q' answer the first data byte is
// the free space and the rest is received data: {90, 'a', 'b'} gives 90 free and 2 buffered.
TEST(Com4Answer, MalformedAnswersChangeNothing)
{
    struct Case {
        const char* name;
        std::uint8_t command;
        Bytes data;
        std::int32_t free;
        std::int32_t buffered;
    };
    const Case cases[] = {
        {"Q with bytes", 'Q', {90, 'a', 'b'}, 90, 2},
        {"Q without data", 'Q', {}, 0, 0},
        {"other command", 4, {128}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TComPort4 port;
        serial::TNirtFrame f;
        f.SetCommand(c.command);
        f.SetDataLength(static_cast<std::int32_t>(c.data.size()));
        for (std::size_t i = 0; i < c.data.size(); ++i) f.SetDataByteAt(static_cast<std::int32_t>(i), c.data[i]);
        port.TakeAnswer(f);
        EXPECT_EQ(port.FreeSpace(), c.free);
        std::uint8_t out[16];
        EXPECT_EQ(port.CopyBuffered(out, 16), c.buffered);
    }
    // A full receive buffer drops what does not fit.
    TComPort4 port;
    serial::TNirtFrame f;
    f.SetCommand('Q');
    // One byte of free space plus 200 received bytes.
    f.SetDataLength(201);
    // 41 answers offer 8200 bytes, but 8000 are expected back: the last answer adds nothing, not
    // even a part of itself.
    for (int i = 0; i < 41; ++i) port.TakeAnswer(f);
    // Larger than the port's own buffer, so the limit measured is the port's and not that of this
    // vector.
    std::vector<std::uint8_t> out(kCom4ReceiveBuffer + 100);
    EXPECT_EQ(port.CopyBuffered(out.data(), static_cast<std::int32_t>(out.size())), 40 * 200);
}

}  // namespace
}  // namespace devices
