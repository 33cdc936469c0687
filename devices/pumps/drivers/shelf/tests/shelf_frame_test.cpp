// Shelf line frames against literal bytes: requests with their CRC, the
// address arithmetic, the log texts, and the decoder's answer to malformed
// input.
#include "devices/pumps/drivers/shelf/shelf_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/checksums/crc16.h"

namespace pumps::shelf {
namespace {

std::vector<std::uint8_t> FrameBytes(const TShelfFrame& f)
{
    return std::vector<std::uint8_t>(f.bytes.begin(), f.bytes.begin() + f.Length());
}

TEST(ShelfFrameTest, CrcIsTheCcittFromZero)
{
    // The check value of CRC-16/XMODEM.
    const char* text = "123456789";
    EXPECT_EQ(core::UpdateCRC16Table(text, 9, 0), 0x31C3);
}

TEST(ShelfFrameTest, RequestsAsLiteralBytes)
{
    struct Case {
        const char* name;
        void (*build)(TShelfFrame&);
        std::uint8_t address;
        std::uint8_t sequence;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"status request, no payload: length 7, CRC over bytes 0-4",
         [](TShelfFrame& f) { BuildRequest(f, kCmdStatus); }, 23, 0, {0x2D, 0x17, 0x00, 0x07, 0x01, 0xF2, 0xEA}},
        {"preset by volume: 0, 0, 24-bit volume, 16-bit price",
         [](TShelfFrame& f) { BuildPresetVolume(f, 10000, 500); }, 20, 5,
         {0x2D, 0x14, 0x05, 0x0E, 0x05, 0x00, 0x00, 0xF4, 0x01, 0x00, 0x10, 0x27, 0x78, 0x11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TShelfFrame f;
        c.build(f);
        f.Seal(c.address, c.sequence);
        EXPECT_EQ(FrameBytes(f), c.bytes);
        EXPECT_TRUE(f.CrcMatches());
        const FrameCheckResult r = CheckFrame(c.bytes.data(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(r.check, FrameCheck::Complete);
        EXPECT_EQ(r.needed, static_cast<int>(c.bytes.size()));
    }
}

TEST(ShelfFrameTest, PresetFieldsAndReaders)
{
    TShelfFrame f;
    BuildPresetMoney(f, 0x1234, 0xABCDEF);
    EXPECT_EQ(f.Length(), 14);
    EXPECT_EQ(f.Code(), kCmdPresetMoney);
    EXPECT_EQ(f.Payload24(2), 0xABCDEFu);
    EXPECT_EQ(f.Payload16(5), 0x1234u);
    // 24-bit values are a little-endian word followed by the high byte.
    EXPECT_EQ(f.PayloadByte(2), 0xEF);
    EXPECT_EQ(f.PayloadByte(3), 0xCD);
    EXPECT_EQ(f.PayloadByte(4), 0xAB);
    EXPECT_EQ(f.PayloadByte(500), 0) << "outside the buffer reads as zero";
    EXPECT_EQ(f.PayloadByte(-6), 0);
    TShelfFrame big;
    std::vector<std::uint8_t> payload(300, 0x11);
    big.SetContent(kCmdStatus, payload.data(), 300);
    EXPECT_EQ(big.Length(), 255) << "a payload too long for the buffer is cut";
}

TEST(ShelfFrameTest, Addresses)
{
    struct Case {
        const char* name;
        int address;
        int module, side, position;
    };
    const Case cases[] = {
        {"address 23", 23, 2, 1, 4},
        {"address 20", 20, 2, 1, 1},
        {"address 25: second side", 25, 2, 2, 1},
        {"address 29", 29, 2, 2, 5},
        {"address 0", 0, 0, 1, 1},
        {"address 117", 117, 11, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AddressModule(c.address), c.module);
        EXPECT_EQ(AddressSide(c.address), c.side);
        EXPECT_EQ(AddressPosition(c.address), c.position);
        EXPECT_EQ(AddressByte(c.module, c.side, c.position), c.address) << "the address byte is the address";
    }
    EXPECT_EQ(AddressByte(2, 1, 4), 23);
    EXPECT_EQ(AddressByte(2, 1, 1), 20);
}

TEST(ShelfFrameTest, LogTexts)
{
    struct Case {
        const char* name;
        std::uint8_t code;
        std::vector<std::uint8_t> payload;
        bool isRequest;
        const char* text;
    };
    const Case cases[] = {
        {"status has none", kCmdStatus, {}, true, ""},
        {"price", kCmdPrice, {0x10, 0x27}, true, "p:10000"},
        {"volume request", kCmdVolumeRequest, {}, true, "v?"},
        {"preset volume", kCmdPresetVolume, {0, 0, 0xF4, 0x01, 0x00, 0x10, 0x27}, true, "v:500 p:10000"},
        {"preset money", kCmdPresetMoney, {0, 0, 0x40, 0x0D, 0x03, 0x64, 0x00}, true, "a:200000 p:100"},
        {"pause", kCmdPause, {}, true, "pause"},
        {"stop", kCmdStop, {}, true, "stop"},
        {"run", kCmdRun, {}, true, "run"},
        {"keyboard lock", kCmdKeyboardLock, {}, true, "kbd:off"},
        {"keyboard unlock", kCmdKeyboardUnlock, {}, true, "kbd:on"},
        {"totaliser", kCmdTotaliser, {}, true, "T?"},
        {"volume answer", kAnsVolume, {0, 0, 0, 0, 0xF6, 0x01, 0x00}, false, "v=502"},
        {"totaliser answer", kAnsTotaliser, {0x78, 0x56, 0x34, 0x12}, false, "T=305419896"},
        {"NAK", kAnsNak, {}, false, "NAK"},
        {"status answer has none", kAnsOutput, {0, 0x81, 0, 0, 1, 0, 0}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TShelfFrame f;
        f.SetContent(c.code, c.payload.data(), static_cast<int>(c.payload.size()));
        EXPECT_EQ(c.isRequest ? RequestLogText(f) : AnswerLogText(f), c.text);
    }
}

TEST(ShelfFrameTest, DecoderMalformedInput)
{
    const std::vector<std::uint8_t> good = {0x2D, 0x17, 0x00, 0x07, 0x01, 0xF2, 0xEA};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        FrameCheck check;
        int needed;
    };
    const Case cases[] = {
        {"nothing yet", {}, FrameCheck::NeedMore, 1},
        {"wrong start byte", {0x2E, 0x17, 0x00, 0x07, 0x01, 0xF2, 0xEA}, FrameCheck::BadStart, 1},
        {"start byte only", {0x2D}, FrameCheck::NeedMore, 5},
        {"header cut short", {0x2D, 0x17, 0x00, 0x07}, FrameCheck::NeedMore, 5},
        {"length byte 0", {0x2D, 0x17, 0x00, 0x00, 0x01}, FrameCheck::BadLength, 5},
        {"length byte 6 would put the CRC in the header", {0x2D, 0x17, 0x00, 0x06, 0x01, 0xF2}, FrameCheck::BadLength, 5},
        {"length byte 0xFF, frame cut short", {0x2D, 0x17, 0x00, 0xFF, 0x01, 0x00, 0x00}, FrameCheck::NeedMore, 255},
        {"frame cut before the CRC", {0x2D, 0x17, 0x00, 0x07, 0x01, 0xF2}, FrameCheck::NeedMore, 7},
        {"bad CRC low byte", {0x2D, 0x17, 0x00, 0x07, 0x01, 0xF3, 0xEA}, FrameCheck::BadCrc, 7},
        {"CRC bytes swapped", {0x2D, 0x17, 0x00, 0x07, 0x01, 0xEA, 0xF2}, FrameCheck::BadCrc, 7},
        {"address changed after sealing", {0x2D, 0x18, 0x00, 0x07, 0x01, 0xF2, 0xEA}, FrameCheck::BadCrc, 7},
        {"trailing bytes after a good frame", {0x2D, 0x17, 0x00, 0x07, 0x01, 0xF2, 0xEA, 0x2D, 0x00}, FrameCheck::Complete, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameCheckResult r = CheckFrame(c.bytes.data(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(r.check, c.check);
        EXPECT_EQ(r.needed, c.needed);
    }
    EXPECT_EQ(CheckFrame(good.data(), 7).check, FrameCheck::Complete);
}

}  // namespace
}  // namespace pumps::shelf
