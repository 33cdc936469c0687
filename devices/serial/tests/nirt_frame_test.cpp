/*
 * Checks the request and answer frames from the byte layout up to a whole exchange on a serial
 * line. The first tests work on a frame in memory, the next feed scripted bytes to Receive and
 * ReceiveSilent, and the last run SendFrameAndReceive on a port over a pseudo-terminal. There one
 * thread plays both sides, so the device's bytes are queued before the request is sent and wait in
 * the port until the exchange reads them. Recorded modem-line calls show when the direction was
 * switched. Failures are told apart by error code: 1 for the CRC, 2 for a collision, 3 for
 * malformed data and 4 for a timeout.
 */
#include "devices/serial/nirt_frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "core/base/time/monotime.h"
#include "core/channels/com_port.h"
#include "core/channels/shared_com_port.h"
#include "devices/serial/byte_helpers.h"
#include "devices/serial/tests/frame_test_support.h"

namespace serial {
namespace {

using core::testing::LinesScope;
using core::testing::PtyDevice;
using core::testing::RegistryScope;
using core::testing::WaitQueued;
using testing::Bytes;
using testing::CaughtDriverError;
using testing::ScriptChannel;

// The length byte covers command and data; the other four bytes are sync, address, the length
// itself and the CRC. A poll has length 1 and takes 5 bytes.
std::string FrameBytes(const TNirtFrame& frame)
{
    return std::string(reinterpret_cast<const char*>(frame.Buffer.data()), frame.GetLength() + 4u);
}

TEST(NirtFrameTest, CrcCheckValueAndPollFrame)
{
    // The standard nine-digit check string pins the CRC variant apart from any frame layout.
    EXPECT_EQ(CalcCRC8("123456789", 9), 0xE1);
    TSimpleFrame poll(0x01);
    poll.SetAddress(5);
    ScriptChannel channel;
    // No SetCRC call comes first, yet the frame on the wire ends in its CRC and is valid
    // afterwards.
    EXPECT_EQ(poll.send(channel), 5);
    EXPECT_EQ(channel.written, Bytes({0x11, 0x05, 0x01, 0x01, 0xDF}));
    EXPECT_TRUE(poll.Valid());
    // The CRC is taken over the bytes after the sync, so a changed sync has to be noticed by a
    // comparison of its own.
    poll.SetSyncByte(0x12);
    EXPECT_FALSE(poll.Valid());
}

TEST(NirtFrameTest, FieldAccessors)
{
    TNirtFrame frame;
    EXPECT_EQ(frame.Buffer[0], 0x11);
    frame.SetAddress(3);
    frame.SetCommand(0x51);
    // Seven data bytes give a length byte of 8, because the command is counted too. LogStr below
    // prints the data count, 7.
    frame.SetDataLength(7);
    EXPECT_EQ(frame.GetLength(), 8);
    frame.SetDataByteAt(0, 0xAB);
    frame.SetDataWordAt(1, 0x1234);
    frame.SetDataDWordAt(3, 0xDEADBEEF);
    EXPECT_EQ(frame.GetDataByteAt(0), 0xAB);
    EXPECT_EQ(frame.GetDataWordAt(1), 0x1234);
    EXPECT_EQ(frame.GetDataDWordAt(3), 0xDEADBEEFu);
    // GetByteAt counts from the sync byte while data positions start after the command, so data
    // position 1 is byte 5. Words and double words are stored low byte first.
    EXPECT_EQ(frame.GetByteAt(5), 0x34);
    EXPECT_EQ(frame.GetByteAt(6), 0x12);
    EXPECT_EQ(frame.GetByteAt(7), 0xEF);
    EXPECT_EQ(*frame.GetDataPtr(0), 0xAB);
    EXPECT_EQ(frame.LogStr(), "A:3 C:51 L:7 AB 34 12 EF BE AD DE");
    EXPECT_EQ(frame.DataHex(5), "AD DE");
    EXPECT_EQ(frame.DataHex(7), "");
    // Positions past the buffer are refused rather than written.
    EXPECT_THROW(frame.SetDataByteAt(251, 0), rtl::Exception);
    // Four bytes from data position 248 would fill buffer bytes 252 to 255, and 255 is already
    // outside. The write at 251 above aims at the same byte, 4 + 251.
    EXPECT_THROW(frame.GetDataDWordAt(248), rtl::Exception);
    EXPECT_THROW(frame.GetByteAt(255), rtl::Exception);
    const TNirtFrame copy(frame.Buffer);
    EXPECT_EQ(copy.GetDataDWordAt(3), 0xDEADBEEFu);
}

TEST(NirtFrameTest, BcdFields)
{
    TNirtFrame frame;
    frame.SetDataLength(8);
    // Two digits go into each byte, lowest pair first: 1234 becomes 34 12, and the third byte is
    // filled with 00.
    frame.SetDataBCD(0, 3, 1234);
    EXPECT_EQ(frame.DataHex(0).substr(0, 8), "34 12 00");
    frame.SetDataBCD(0, 2, 123456);  // digits beyond the field are dropped
    EXPECT_EQ(frame.GetDataBCD(0, 2), 3456u);
    frame.SetDataByteAt(0, 0x45);
    frame.SetDataByteAt(1, 0x23);
    frame.SetDataByteAt(2, 0x01);
    EXPECT_EQ(frame.GetDataBCD(0, 3), 12345u);
    // Sixteen digits do not fit 32 bits, hence the separate 64-bit pair of methods.
    frame.SetDataBCD64(0, 8, 1234567890123456ull);
    EXPECT_EQ(frame.GetDataBCD64(0, 8), 1234567890123456ull);
    // The low half of 0x4A is 10, which is no decimal digit, so reading must throw instead of
    // returning a number.
    frame.SetDataByteAt(0, 0x4A);
    frame.SetDataByteAt(1, 0x00);
    try {
        frame.GetDataBCD(0, 2);
        ADD_FAILURE() << "no error";
    } catch (const EBadBcdData& e) {
        EXPECT_EQ(e.ErrorCode(), 3);
        EXPECT_EQ(e.Message(), "Неправильные BCD-данные");
    }
}

TEST(NirtFrameTest, ByteHelpers)
{
    const std::string bytes = Bytes({0x01, 0xAB, 'A', 0x00, 0xC0});
    EXPECT_EQ(IndexOf(bytes.data(), 5, 0xAB), 1);
    EXPECT_EQ(IndexOf(bytes.data(), 5, 0x77), -1);
    // Bytes from 0x80 up are read as Windows-1251, so 0xAB and 0xC0 count as printable; 0x01 and
    // 0x00 become the substitute character.
    EXPECT_EQ(BytesToPrintable(bytes.data(), 5, U'.'), ".\u00ABA.\u0410");
    // With 0 as the substitute, the format writes the byte's number; without a format, as in the
    // next check, the byte is dropped.
    EXPECT_EQ(BytesToPrintable(bytes.data(), 3, 0, "<%d>"), "<1>\u00ABA");
    EXPECT_EQ(BytesToPrintable(bytes.data(), 3, 0), "\u00ABA");
    // The text ends at the zero byte although the count is 3, so 0xC0 does not appear.
    EXPECT_EQ(CharsToStr(bytes.data() + 2, 3), "A");
    EXPECT_EQ(CharsToStr("\xC0\xC1", 2), "АБ");
    EXPECT_EQ(BcdToInt(Bytes({0x45, 0x23, 0x01}).data(), 3), 12345u);
    // 4 * 10 + 10 = 50; the frame's own GetDataBCD rejects the same byte.
    EXPECT_EQ(BcdToInt(Bytes({0x4A}).data(), 1), 50u);  // no digit check
}

// One scripted input with its expected outcome. An empty message on a failing row means that the
// text is not compared; receivedCount is checked for failures too.
struct DecodeCase {
    const char* name;
    std::string line;
    std::int32_t code;  // -1: a valid frame
    std::string message;
    std::int32_t receivedCount;
};

TEST(NirtFrameTest, MalformedInputTable)
{
    std::string flood(1000, '\x55');
    // Three header bytes come first, then as many as the length byte says plus the CRC. A length
    // of 252 would need 256 bytes in all, one more than the frame holds, so it is refused with the
    // count still at 3. After a wrong sync the rest of the line is collected for the message, up
    // to 255 bytes.
    const std::vector<DecodeCase> rows = {
        {"valid poll answer", Bytes({0x11, 0x05, 0x01, 0x01, 0xDF}), -1, "", 5},
        {"nothing", "", 4, "Таймаут приема данных", 0},
        {"short header", Bytes({0x11, 0x05}), 4, "Таймаут приема данных", 2},
        {"length byte 0xFF", Bytes({0x11, 0x05, 0xFF, 1, 2, 3}), 3, "Некорректная длина ответа: 255", 3},
        {"length byte 252 does not fit", Bytes({0x11, 0x05, 0xFC}) + std::string(300, '\0'), 3,
         "Некорректная длина ответа: 252", 3},
        {"wrong sync lists every byte", Bytes({0x22, 0x05, 0x01, 0x01, 0xDF}), 3,
         "Приняты некорректные данные: 22 05 01 01 DF", 5},
        {"garbage flood stops at the buffer", flood, 3, "", 255},
        {"silence after the header", Bytes({0x11, 0x05, 0x03}), 4, "Таймаут приема данных", 3},
        {"short body", Bytes({0x11, 0x05, 0x03, 0x01, 0x02}), 4, "Таймаут приема данных", 5},
        {"bad CRC", Bytes({0x11, 0x05, 0x01, 0x01, 0xDE}), 1, "Ошибка CRC", 5},
        {"length 0 frame with its CRC", Bytes({0x11, 0x05, 0x00, 0x00}), 1, "Ошибка CRC", 4},
    };
    for (const DecodeCase& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptChannel channel(row.line);
        TNirtFrame frame;
        if (row.code < 0) {
            frame.Receive(channel, 100);
            EXPECT_TRUE(frame.Valid());
        } else {
            const core::EDriverError e = CaughtDriverError([&] { frame.Receive(channel, 100); });
            EXPECT_EQ(e.ErrorCode(), row.code);
            if (!row.message.empty()) {
                EXPECT_EQ(e.Message(), row.message);
            }
        }
        EXPECT_EQ(frame.ReceivedCount, row.receivedCount);
        // The first Receive has used up its script, so the silent variant gets a fresh channel and
        // frame. It must report by its result what the other one throws.
        ScriptChannel silent(row.line);
        TNirtFrame quiet;
        EXPECT_EQ(quiet.ReceiveSilent(silent, 100), row.code < 0);
    }
}

TEST(NirtFrameTest, SilentReceiveDrainsAtMost255AfterWrongSync)
{
    ScriptChannel channel(std::string(1000, '\x55'));
    TNirtFrame frame;
    EXPECT_FALSE(frame.ReceiveSilent(channel, 10));
    // Here the drain limit comes on top of the three header bytes: 258 of the 1000 bytes are
    // taken. In Receive the header is part of the 255.
    EXPECT_EQ(channel.pos, 3u + 255u);
}

// The port on a pseudo-terminal with the device side played by the test.
struct LineFixture {
    static constexpr int kCom = 37;
    explicit LineFixture(const std::string& name)
        : registry(name), device(kCom, core::testing::FreshTestFolder(name + "_dev"))
    {
    }
    // Members are built in this order and destroyed in reverse, so the registry and the recorded
    // lines are there for the device's whole life.
    RegistryScope registry;
    LinesScope lines;
    PtyDevice device;
};

// One exchange. With mirror set, the port expects to read its own request back before the answer.
struct ExchangeCase {
    const char* name;
    bool mirror;
    // What the device line holds when the exchange starts: echo and answer.
    std::string line;
    std::int32_t code;  // -1 success
    std::string message;
};

TEST(NirtFrameTest, ExchangeOnPseudoTerminalTable)
{
    TSimpleFrame request(0x01);
    request.SetAddress(5);
    request.SetCRC();
    const std::string echo = FrameBytes(request);
    // Length 2 stands for the command and one data byte, 0x40, which the success rows look for.
    // The CRC is taken from the address on.
    const std::string answer = Bytes({0x11, 0x05, 0x02, 0x01, 0x40}) + Bytes({CalcCRC8("\x05\x02\x01\x40", 4)});
    // Echo faults differ by kind: five bytes with one changed are a collision, code 2, while
    // missing bytes are a read error, 264. The answer from address 6 has a correct CRC, so what
    // fails there is the address comparison.
    const std::vector<ExchangeCase> rows = {
        {"echo handled, answer read", true, echo + answer, -1, ""},
        {"no echo line, answer read", false, answer, -1, ""},
        {"corrupted echo is a collision", true, Bytes({0x11, 0x05, 0x01, 0x41, 0xDF}) + answer, 2,
         "несовпадение зеркала (коллизия на линии)"},
        {"short echo", true, echo.substr(0, 3), 264, "ошибка чтения зеркала"},
        {"no echo at all", true, "", 264, "ошибка чтения зеркала"},
        {"wrong sync", true, echo + Bytes({0x13, 0x05, 0x01, 0x01}), 3,
         "Приняты некорректные данные: 13 05 01 01"},
        {"silence after the header", true, echo + answer.substr(0, 3), 4, "Таймаут приема данных"},
        {"silence", false, "", 4, "Таймаут приема данных"},
        {"bad CRC", true, echo + answer.substr(0, 5) + Bytes({0}), 1, "Ошибка CRC"},
        {"another address", true,
         echo + Bytes({0x11, 0x06, 0x01, 0x01}) + Bytes({CalcCRC8("\x06\x01\x01", 3)}), 3,
         "Несоответствие адреса запроса (5) и ответа (6)"},
        {"length byte 0xFF", true, echo + Bytes({0x11, 0x05, 0xFF}), 3, "Некорректная длина ответа: 255"},
    };
    LineFixture f("frame_exchange");
    core::TComPort port;
    port.SetBaudRate(57600);
    port.Open(LineFixture::kCom);
    for (const ExchangeCase& row : rows) {
        SCOPED_TRACE(row.name);
        // Failed rows can leave unread bytes behind, which would otherwise be taken for the next
        // row's echo.
        port.PurgeComm();
        port.SetHasMirror(row.mirror);
        if (!row.line.empty()) {
            f.device.Send(row.line);
            // Without this wait the exchange could start on part of the line and report a timeout
            // or short echo instead of the fault under test.
            ASSERT_TRUE(WaitQueued(port.GetHandle(), static_cast<std::uint32_t>(row.line.size())));
        }
        f.lines.lines->ClearCalls();
        TNirtFrame got;
        if (row.code < 0) {
            SendFrameAndReceive(port, request, got, 300);
            EXPECT_EQ(got.GetDataByteAt(0), 0x40);
        } else {
            const core::EDriverError e = CaughtDriverError([&] { SendFrameAndReceive(port, request, got, 300); });
            EXPECT_EQ(e.ErrorCode(), row.code);
            EXPECT_EQ(e.Message(), row.message);
        }
        // Reading the request also empties the device side, so the next row compares its own
        // request.
        EXPECT_EQ(f.device.Receive(echo.size()), echo);  // the request left on the line
        // The direction is always turned back, also after an error.
        const auto calls = f.lines.lines->Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), os::SerialEscape::SetRts);
        EXPECT_EQ(calls.back(), os::SerialEscape::ClrRts);
        EXPECT_FALSE(f.lines.lines->rts);
    }
}

TEST(NirtFrameTest, CollisionDropsRtsAndPurges)
{
    LineFixture f("frame_collision");
    core::TComPort port;
    port.Open(LineFixture::kCom);
    port.SetHasMirror(true);
    TSimpleFrame request(0x01);
    request.SetAddress(5);
    // A corrupted echo followed by bytes that the purge must drop.
    f.device.Send(Bytes({0x11, 0x05, 0x01, 0x00, 0xDF, 0x11, 0x05}));
    // Five echo bytes and the two after them must be queued before the exchange, or the purge
    // could run before the last ones arrive.
    ASSERT_TRUE(WaitQueued(port.GetHandle(), 7));
    f.lines.lines->ClearCalls();
    TNirtFrame answer;
    const core::EDriverError e = CaughtDriverError([&] { SendFrameAndReceive(port, request, answer, 100); });
    EXPECT_EQ(e.ErrorCode(), 2);
    // RTS is dropped a second time on the collision path, so the exact list differs from an
    // ordinary exchange.
    EXPECT_EQ(f.lines.lines->Calls(),
              (std::vector<os::SerialEscape>{os::SerialEscape::SetRts, os::SerialEscape::ClrRts,
                                             os::SerialEscape::ClrRts}));
    EXPECT_EQ(port.InputQueueCount(), 0u);
}

TEST(NirtFrameTest, DeviceVanishesAndComesBack)
{
    LineFixture f("frame_vanish");
    core::TComPort port;
    port.Open(LineFixture::kCom);
    TSimpleFrame request(0x01);
    request.SetAddress(5);
    const std::string answer = Bytes({0x11, 0x05, 0x01, 0x01, 0xDF});
    TNirtFrame got;

    f.device.Send(answer);
    ASSERT_TRUE(WaitQueued(port.GetHandle(), 5));
    SendFrameAndReceive(port, request, got, 300);

    f.device.Unplug();
    const core::EDriverError lost = CaughtDriverError([&] { SendFrameAndReceive(port, request, got, 300); });
    // The channel's own error passes through unchanged.
    EXPECT_GE(lost.ErrorCode(), 257);
    EXPECT_LE(lost.ErrorCode(), 267);
    EXPECT_EQ(f.lines.lines->rts, false);

    f.device.Plug();
    bool answered = false;
    // The first exchanges after replugging may still fail, so up to five are tried; one success is
    // enough.
    for (int attempt = 0; attempt < 5 && !answered; ++attempt) {
        try {
            f.device.Send(answer);
            SendFrameAndReceive(port, request, got, 300);
            answered = true;
        } catch (const core::EDriverError&) {
        }
    }
    EXPECT_TRUE(answered);
    EXPECT_TRUE(got.Valid());
}

TEST(NirtFrameTest, GarbageFloodOnThePortStaysBounded)
{
    LineFixture f("frame_flood");
    core::TComPort port;
    port.Open(LineFixture::kCom);
    f.device.Send(std::string(3000, '\xAA'));
    // Waiting for the first 1000 bytes is enough to start; the loop takes the rest as it arrives.
    ASSERT_TRUE(WaitQueued(port.GetHandle(), 1000));
    int failures = 0;
    for (;;) {
        TNirtFrame frame;
        try {
            frame.Receive(port, 50);
            break;
        } catch (const core::EDriverError& e) {
            EXPECT_LE(frame.ReceivedCount, 255);
            // A timeout means that the flood has been read to its end. The cap of 20 failures
            // below keeps the loop from running on if reading makes no progress.
            if (e.ErrorCode() == 4)
                break;
            ASSERT_EQ(e.ErrorCode(), 3);
            ASSERT_LT(++failures, 20);
        }
    }
    // At most 255 bytes go per failure and 3000 / 255 is 11 in whole numbers, so fewer failures
    // would mean that one call took too much.
    EXPECT_GE(failures, 3000 / 255);
    // After the flood the line works again.
    f.device.Send(Bytes({0x11, 0x05, 0x01, 0x01, 0xDF}));
    TNirtFrame frame;
    frame.Receive(port, 1000);
    EXPECT_EQ(frame.GetAddress(), 5);
}

// Each modem-line change stamped with the monotonic clock.
class StampedLines : public os::ModemLines {
public:
    // Reports success without touching a real line; the time is taken under the lock, so stamps
    // stay in call order.
    bool Escape(int, os::SerialEscape function) override
    {
        std::lock_guard<std::mutex> l(lock);
        calls.push_back({function, core::monotime::Micros()});
        return true;
    }
    bool GetStatus(int, std::uint32_t& status) override
    {
        status = 0;
        return true;
    }
    std::mutex lock;
    std::vector<std::pair<os::SerialEscape, std::int64_t>> calls;
};

TEST(NirtFrameTest, SharedPortLineSwitchingAndDirection)
{
    using E = os::SerialEscape;
    RegistryScope registry("frame_shared");
    auto lines = std::make_shared<StampedLines>();
    // The replacement is global, so the previous object is put back at the end. The inner block
    // destroys port and device before that.
    const auto previous = os::ReplaceModemLines(lines);
    {
        PtyDevice device(LineFixture::kCom, core::testing::FreshTestFolder("frame_shared_dev"));
        core::TSharedComPort port;
        port.SetChannelNumber(3);
        port.SetBaudRate(9600);
        port.Open(LineFixture::kCom);
        port.AcquireAccess(false);
        // Marks where channel switching ends, so the two calls of the exchange can be told from
        // those made by opening and acquiring.
        const std::size_t afterSwitch = lines->calls.size();
        TSimpleFrame request(0x01);
        request.SetAddress(5);
        device.Send(Bytes({0x11, 0x05, 0x01, 0x01, 0xDF}));
        ASSERT_TRUE(WaitQueued(port.GetHandle(), 5));
        TNirtFrame answer;
        SendFrameAndReceive(port, request, answer, 300);
        port.ReleaseAccess();

        // Channel 3 of the line switch: DTR low, RTS high, then the exchange
        // raises RTS for the request and drops it after the line time.
        std::vector<E> switching;
        for (std::size_t i = 0; i < afterSwitch; ++i)
            switching.push_back(lines->calls[i].first);
        // Opening may record other calls first, so the last two before the mark are the ones
        // compared.
        ASSERT_GE(switching.size(), 2u);
        EXPECT_EQ(std::vector<E>(switching.end() - 2, switching.end()), (std::vector<E>{E::ClrDtr, E::SetRts}));
        ASSERT_EQ(lines->calls.size(), afterSwitch + 2);
        EXPECT_EQ(lines->calls[afterSwitch].first, E::SetRts);
        EXPECT_EQ(lines->calls[afterSwitch + 1].first, E::ClrRts);
        // Lower bound only: 1500 us lead plus 5 bytes at 9600 baud (5.2 ms).
        EXPECT_GE(lines->calls[afterSwitch + 1].second - lines->calls[afterSwitch].second, 1500 + 5000);
        port.Close();
    }
    os::ReplaceModemLines(previous);
}

}  // namespace
}  // namespace serial
