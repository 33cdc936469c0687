// The terminal line frame: literal frames, the accessors' bounds and the
// reader against clean, noisy, cut and corrupted line input.
#include "devices/terminals/vimo/nirt_frame_ext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/checksums/crc16.h"
#include "drivers/vimo/tests/frame_source_p.h"
#include "platform/rtl/exceptions.h"

namespace vimo {
namespace {

using testing::kSilence;
using testing::TScriptSource;

// Pins the frame's layout byte by byte, checks which positions the accessors refuse, then runs
// ReadFrom over scripted line input. Request builds a finished frame and Line turns it into a byte
// script, which the reader test cuts, damages or puts behind noise before TScriptSource plays it
// back. A frame is sync, address, length, command, data and a two-byte CRC with the low byte
// first. The length byte counts the command with the data, so a request without data carries 1 and
// takes 6 bytes. SetCRC has to come last in Request, because the sum covers the address, length,
// command and data set before it.
TNirtFrameExt Request(std::uint8_t address, std::uint8_t command, std::vector<std::uint8_t> data)
{
    TNirtFrameExt f(kVimoSync);
    f.Clear();
    f.SetAddress(address);
    f.SetCommand(command);
    f.SetDataLength(static_cast<std::int32_t>(data.size()));
    if (!data.empty()) f.SetDataArray(0, static_cast<std::int32_t>(data.size()), data.data());
    f.Buffer[0] = static_cast<std::uint8_t>(f.Sync());
    f.SetCRC();
    return f;
}

// Gives ints rather than bytes, so that kSilence (-1) can stand in the same script as the byte
// values 0 to 255.
std::vector<int> Line(const TNirtFrameExt& f)
{
    return std::vector<int>(f.Buffer.begin(), f.Buffer.begin() + f.Size());
}

TEST(NirtFrameExtTest, CrcIsTheTableSumFromFFFF)
{
    const char check[] = "123456789";
    EXPECT_EQ(core::CalcCRC16(check, 9, 0xFFFF), 0x6EB4);
}

TEST(NirtFrameExtTest, FramesOnTheLine)
{
    struct Case {
        const char* name;
        TNirtFrameExt frame;
        std::string hex;
    };
    const TNirtFrameExt status = Request(1, 0x35, {});
    // 254 data bytes are the most a frame holds: with the command the length byte is 255, and 4
    // header bytes + 254 + 2 CRC bytes make 260.
    std::vector<std::uint8_t> full(254, 0x41);
    const TNirtFrameExt longest = Request(7, 0x40, full);
    const Case cases[] = {
        {"status request to address 1", status, "18 01 01 35 C8 C7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.frame.Hex(), c.hex);
        EXPECT_EQ(c.frame.Size(), 6);
        EXPECT_TRUE(c.frame.GetCRCValid());
    }
    // The longest frame fills the buffer exactly, its trailer in the last
    // two bytes.
    EXPECT_EQ(longest.Size(), 260);
    // The sum leaves out the sync byte: 257 bytes from Buffer[1] are address, length, command and
    // 254 data bytes, which puts the CRC at 258 and 259.
    EXPECT_EQ(longest.GetCRC(), core::CalcCRC16(longest.Buffer.data() + 1, 257, 0xFFFF));
    EXPECT_EQ(longest.Buffer[258], static_cast<std::uint8_t>(longest.GetCRC()));
}

TEST(NirtFrameExtTest, DataFields)
{
    TNirtFrameExt f(kVimoSync);
    f.Clear();
    // Data positions start at Buffer[4], after the header, and numbers lie with the low byte
    // first. The long word at data position 2 therefore fills Buffer[6] to Buffer[9], D4 first and
    // A1 last. GetWordAt takes a raw buffer offset instead, so its 4 is data position 0.
    f.SetDataLength(20);
    f.SetDataWord(0, 0x1234);
    f.SetDataLongWord(2, 0xA1B2C3D4);
    EXPECT_EQ(f.Buffer[4], 0x34);
    EXPECT_EQ(f.Buffer[5], 0x12);
    EXPECT_EQ(f.Buffer[6], 0xD4);
    EXPECT_EQ(f.Buffer[9], 0xA1);
    EXPECT_EQ(f.GetDataLongWord(2), 0xA1B2C3D4u);
    EXPECT_EQ(f.GetWordAt(4), 0x1234);

    struct Case {
        const char* name;
        std::string text;
        std::int32_t count;
        std::string stored;
        std::string read;
    };
    const Case cases[] = {
        {"shorter text is padded with spaces", "AB", 5, "AB   ", "AB   "},
        {"longer text is cut", "ABCDEFG", 4, "ABCD", "ABCD"},
        {"exact length", "XYZ", 3, "XYZ", "XYZ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 0xEE filling makes a write past the field visible: the byte right after it must
        // still be 0xEE.
        f.Buffer.fill(0xEE);
        f.SetDataStr(1, c.count, c.text);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f.Buffer[5]), c.count), c.stored);
        EXPECT_EQ(f.Buffer[5 + c.count], 0xEE) << "wrote past its field";
        EXPECT_EQ(f.GetDataStr(1, c.count), c.read);
    }
    // Buffer[6] is data position 2, so a read of four characters from position 0 ends after two.
    f.Buffer[6] = 0;
    EXPECT_EQ(f.GetDataStr(0, 4).size(), 2u) << "text is cut at the first zero byte";
}

TEST(NirtFrameExtTest, PositionsOutsideTheBufferAreRefused)
{
    TNirtFrameExt f(kVimoSync);
    struct Case {
        const char* name;
        std::function<void()> access;
    };
    // Data position p is Buffer[p + 4], so 255 is the last one that exists (259) and 256 falls
    // outside. A wider access is refused when its last byte falls outside: the long word at 253
    // would need Buffer[257] to Buffer[260]. A data length of 255 is refused because the length
    // byte, which also counts the command, would have to hold 256.
    const Case cases[] = {
        {"byte after the buffer", [&] { f.SetDataByte(256, 1); }},
        {"negative data position", [&] { (void)f.GetDataByte(-1); }},
        {"word across the end", [&] { f.SetDataWord(255, 1); }},
        {"long word across the end", [&] { (void)f.GetDataLongWord(253); }},
        {"array across the end",
         [&] {
             std::uint8_t b[8] = {};
             f.SetDataArray(250, 8, b);
         }},
        {"text across the end", [&] { f.SetDataStr(250, 10, "x"); }},
        {"raw offset 260", [&] { (void)f.GetByteAt(260); }},
        {"data length 255", [&] { f.SetDataLength(255); }},
        {"negative data length", [&] { f.SetDataLength(-1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.access(), rtl::Exception);
    }
    EXPECT_NO_THROW(f.SetDataByte(255, 1)) << "the last buffer byte is reachable";
}

TEST(NirtFrameExtTest, ClearKeepsTheSyncAndAssignCopiesTheFrame)
{
    TNirtFrameExt a(kVimoSync);
    a.Buffer.fill(0x77);
    a.Clear();
    EXPECT_EQ(a.Buffer[0], 0x18);
    EXPECT_EQ(a.Buffer[1], 0);
    EXPECT_EQ(a.Buffer[258], 0);
    const TNirtFrameExt b = Request(3, 0x41, {1, 2, 3});
    // Built without a sync byte of its own, so the sync checked below can only have come from
    // Assign.
    TNirtFrameExt c;
    c.Assign(b);
    EXPECT_EQ(c.Sync(), kVimoSync);
    EXPECT_EQ(c.Hex(), b.Hex());
}

TEST(NirtFrameExtTest, ReaderAgainstLineInput)
{
    const TNirtFrameExt status = Request(1, 0x35, {});
    const TNirtFrameExt withData = Request(2, 0x42, {0x10, 0x20, 0x30});
    std::vector<int> badCrc = Line(withData);
    // Index 5 is the second data byte. The length byte stays intact, so the reader still takes all
    // 9 bytes and fails on the sum, not on a short frame.
    badCrc[5] ^= 0x01;
    std::vector<int> noise = {0x00, 0x55, 0xAA};
    std::vector<int> noiseThenFrame = noise;
    noiseThenFrame.push_back(kSilence);
    for (int b : Line(status)) noiseThenFrame.push_back(b);
    std::vector<int> flood(400, 0x33);
    std::vector<int> cutBody = Line(withData);
    // Leaves the header and two of the three data bytes.
    cutBody.resize(6);
    std::vector<int> cutHeader = {0x18, 0x02};
    std::vector<int> lengthZero = {0x18, 0x01, 0x00};
    {
        // With length 0 there is not even a command, so the CRC covers just address and length and
        // the frame is 5 bytes.
        const std::uint16_t crc = core::CalcCRC16("\x01\x00", 2, 0xFFFF);
        lengthZero.push_back(crc & 0xFF);
        lengthZero.push_back(crc >> 8);
    }
    std::vector<std::uint8_t> full(254, 0x5C);
    const TNirtFrameExt longest = Request(9, 0x40, full);

    struct Case {
        const char* name;
        std::vector<int> line;
        // Two codes stand for no answer: kChErrNoAnswer, which the source's RaiseNoAnswer carries,
        // for an empty line or a cut frame, and kDrvErrNoAnswer when bytes came but no sync byte
        // was among them.
        int code;  // -1: a good frame
        std::int32_t received;
        std::string hex;
    };
    const Case cases[] = {
        {"status answer", Line(status), -1, 6, "18 01 01 35 C8 C7"},
        {"answer with data", Line(withData), -1, 9, withData.Hex()},
        {"longest frame", Line(longest), -1, 260, longest.Hex()},
        {"length byte 0: header and trailer only", lengthZero, -1, 5, ""},
        {"nothing at all", {}, core::kChErrNoAnswer, 0, ""},
        {"noise before the sync byte", noise, core::kDrvErrNoAnswer, 3, ""},
        {"a flood of noise stops at 259 bytes", flood, core::kDrvErrNoAnswer, 259, ""},
        {"bad CRC", badCrc, core::kDrvErrCrc, 9, ""},
        {"cut inside the header", cutHeader, core::kChErrNoAnswer, 2, ""},
        {"cut inside the data", cutBody, core::kChErrNoAnswer, 6, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptSource source(c.line);
        TNirtFrameExt f(kVimoSync);
        if (c.code < 0) {
            EXPECT_NO_THROW(f.ReadFrom(source, 100));
            if (!c.hex.empty()) {
                EXPECT_EQ(f.Hex(), c.hex);
            }
        } else {
            try {
                f.ReadFrom(source, 100);
                ADD_FAILURE() << "no error";
            } catch (const core::EDriverError& e) {
                EXPECT_EQ(e.ErrorCode(), c.code);
            }
        }
        // Checked after failures as well: the count includes noise and the bytes of a frame that
        // was cut or had a bad sum.
        EXPECT_EQ(f.ReceivedCount, c.received);
    }

    // Noise is swallowed up to the silence, so the next read finds the frame.
    TScriptSource source(noiseThenFrame);
    TNirtFrameExt f(kVimoSync);
    // The first read takes the three noise bytes and the silence mark and fails. Without that mark
    // the frame's bytes would follow the noise directly, and this read would not stop in front of
    // them.
    EXPECT_THROW(f.ReadFrom(source, 100), core::EDriverError);
    ASSERT_NO_THROW(f.ReadFrom(source, 100));
    EXPECT_EQ(f.Hex(), "18 01 01 35 C8 C7");
}

}  // namespace
}  // namespace vimo
