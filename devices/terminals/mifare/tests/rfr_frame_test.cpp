// The RFR codec against literal wire bytes worked by hand (X-25 over id,
// command and data; FD/FE/FF stuffed), the malformed-input table of the
// decoder, the answer scanner, the encrypted data field, and the log texts
// that must never show key material.
#include "devices/terminals/mifare/rfr_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace terminals {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The encrypted wire and body literals below are worked out under these sixteen bytes, so changing
// one of them means recomputing each of those literals.
const std::uint8_t kKey[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                               0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};

// A fixed filler in place of random padding. The pad is encrypted along with the data, so only a
// repeatable pad lets the ciphertext be written down as a literal.
void PadA5(std::uint8_t* p, int n)
{
    for (int i = 0; i < n; ++i) p[i] = 0xA5;
}

// The whole frame as sent, with both markers, stuffing and CRC; DataOf gives only the data area,
// without id, command or CRC.
Bytes RawOf(const TRfrReaderFrame& f) { return Bytes(f.Raw(), f.Raw() + f.RawLength()); }
Bytes DataOf(const TRfrReaderFrame& f) { return Bytes(f.Data(), f.Data() + f.DataLength()); }

TEST(RfrFrameTest, EncodesToLiteralBytes)
{
    struct Case {
        const char* name;
        std::uint8_t id, command;
        Bytes data;
        bool encrypted;
        Bytes wire;
    };
    // Each of the three special bytes travels as FF followed by FF minus the byte: FD becomes FF
    // 02, FE becomes FF 01, FF becomes FF 00. The CRC goes low byte first, so the CE A4 of
    // request_select is 0xA4CE, and it is stuffed like the data. Encryption works on whole 8-byte
    // blocks: the one-byte read is 1 data byte, 5 pad bytes and a 2-byte inner CRC.
    const Case cases[] = {
        {"request_select", 1, 0x45, {0x00}, false, {0xFD, 0x01, 0x45, 0x00, 0xCE, 0xA4, 0xFE}},
        {"get_version without data", 1, 0x00, {}, false, {0xFD, 0x01, 0x00, 0x9F, 0x16, 0xFE}},
        {"FD, FE and FF in the data are stuffed", 2, 0x52, {0x07, 0xFD, 0xFE, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         false, {0xFD, 0x02, 0x52, 0x07, 0xFF, 0x02, 0xFF, 0x01, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB3, 0xCF, 0xFE}},
        {"a CRC low byte of FF is stuffed", 11, 0x22, {}, false, {0xFD, 0x0B, 0x22, 0xFF, 0x00, 0xE9, 0xFE}},
        {"encrypted auth: key A, block 0B, 6 key bytes, no pad", 7, 0x50, {0x02, 0x0B, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5},
         true, {0xFD, 0x07, 0x50, 0x67, 0xFF, 0x01, 0xE0, 0xEA, 0x4F, 0xFF, 0x00, 0x28, 0x50, 0xD0, 0x93, 0xF3,
                0xA6, 0x47, 0x6C, 0xD8, 0x79, 0x91, 0x5E, 0xFE}},
        {"encrypted read: one byte padded with five", 8, 0x51, {0x0B}, true,
         {0xFD, 0x08, 0x51, 0xF0, 0x97, 0xC0, 0xD7, 0xD6, 0x40, 0x48, 0x39, 0xE4, 0xB0, 0xFE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRfrReaderFrame f;
        f.SetPacketId(c.id);
        f.SetCommand(c.command);
        f.CopyIn(0, c.data.data(), static_cast<int>(c.data.size()));
        // A null key selects a plain frame. The pad routine is passed in both cases but matters
        // only when there is something to encrypt.
        f.Encode(c.encrypted ? kKey : nullptr, PadA5);
        EXPECT_EQ(RawOf(f), c.wire);
        EXPECT_EQ(DataOf(f), c.data) << "the data area keeps the plain data";
        // Encoding again (a retry) gives the same bytes, not a double encryption.
        f.Encode(c.encrypted ? kKey : nullptr, PadA5);
        EXPECT_EQ(RawOf(f), c.wire);
        // Decode takes no key, so an encrypted frame would come back with ciphertext in its data
        // area; only plain frames can make the round trip.
        if (!c.encrypted) {
            TRfrReaderFrame back;
            std::string error;
            // Decode wants the body without FD and FE, hence the start at 1 and the length less 2.
            // For request_select that is 5 of the 7 bytes: 01 45 00 CE A4.
            ASSERT_TRUE(back.Decode(c.wire.data() + 1, static_cast<int>(c.wire.size()) - 2, error)) << error;
            EXPECT_EQ(back.PacketId(), c.id);
            EXPECT_EQ(back.Command(), c.command);
            EXPECT_EQ(DataOf(back), c.data);
        }
    }
}

TEST(RfrFrameTest, DecoderRefusesMalformedBodies)
{
    struct Case {
        const char* name;
        Bytes body;  // between the markers
        const char* error;
    };
    // The two refusals differ in kind: this one is for a body that can't be taken apart (too
    // short, a broken escape, too much data), the other for a body that unstuffs well but whose
    // CRC disagrees.
    const char* damaged = "Приняты искаженные данные";
    const char* badCrc = "Несоответствие контрольной суммы";
    // Most rows alter the valid body 05 2A 55 1A 24. Four bytes is the least a body can have: id,
    // command and two CRC bytes. The row 01 FF 00 FF has four raw bytes but unstuffs to 01, FF and
    // a dangling escape. In the last row the CRC should be FF E9, sent as FF 00 E9; without its
    // escape it reads as 00 E9.
    const Case cases[] = {
        {"empty body", {}, damaged},
        {"three bytes", {0x01, 0x45, 0x00}, damaged},
        {"ends in a lone escape", {0x05, 0x2A, 0x55, 0x1A, 0x24, 0xFF}, damaged},
        {"escape followed by 03", {0x05, 0x2A, 0xFF, 0x03, 0x1A, 0x24}, damaged},
        {"escape followed by FD", {0x05, 0x2A, 0xFF, 0xFD, 0x1A, 0x24}, damaged},
        {"four bytes after unstuffing but an escape short", {0x01, 0xFF, 0x00, 0xFF}, damaged},
        {"CRC bytes swapped", {0x05, 0x2A, 0x55, 0x24, 0x1A}, badCrc},
        {"one data bit flipped", {0x05, 0x2A, 0x54, 0x1A, 0x24}, badCrc},
        {"right CRC of other content", {0x05, 0x2A, 0x06, 0x1A, 0x24}, badCrc},
        {"stuffed CRC byte left unstuffed", {0x0B, 0x22, 0x00, 0xE9}, badCrc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRfrReaderFrame f;
        std::string error;
        EXPECT_FALSE(f.Decode(c.body.data(), static_cast<int>(c.body.size()), error));
        EXPECT_EQ(error, c.error);
    }
    // More data than the data area holds, with a right CRC.
    Bytes big(kRfrDataSize + 1 + 2, 0x11);
    // Id and command take the first two of the kRfrDataSize + 3 bytes, which leaves kRfrDataSize +
    // 1 of data, one more than fits. The filler 0x11 is neither a marker nor an escape, so the
    // content needs no stuffing.
    big[0] = 0x01;
    big[1] = 0x51;
    Bytes tail;
    // Computed before the CRC bytes are appended, so it covers id, command and data only. Because
    // it is right, the refusal below can come only from the length.
    const std::uint16_t crc = RfrCrc16(big.data(), static_cast<int>(big.size()));
    big.push_back(static_cast<std::uint8_t>(crc));
    big.push_back(static_cast<std::uint8_t>(crc >> 8));
    TRfrReaderFrame f;
    std::string error;
    EXPECT_FALSE(f.Decode(big.data(), static_cast<int>(big.size()), error));
    EXPECT_EQ(error, damaged);
}

// Feeds the scanner one byte at a time, as a serial line would deliver them, and checks both what
// it finds and what error it remembers.
TEST(RfrFrameTest, AnswerScannerFindsTheGoodFrame)
{
    struct Case {
        const char* name;
        Bytes wire;
        bool done;
        std::uint8_t id, command;
        Bytes data;
        std::string error;
    };
    // Done and Error are independent: after a bad frame and then a good one, Done is true and the
    // CRC error is still there, so success must be read from Done. A frame without its end marker
    // leaves no error at all. In the last row the bytes after the second FD would be a valid frame
    // by themselves; the CRC error shows that an FD inside a body doesn't restart the scan but is
    // taken as a body byte.
    const Case cases[] = {
        {"junk before FD is skipped", {0x00, 0x13, 0xFE, 0xFD, 0x05, 0x2A, 0x55, 0x1A, 0x24, 0xFE}, true, 5, 0x2A, {0x55}, ""},
        {"a bad frame before a good one",
         {0xFD, 0x05, 0x2A, 0x54, 0x1A, 0x24, 0xFE, 0xFD, 0x05, 0x2A, 0x06, 0x04, 0x44, 0xFE}, true, 5, 0x2A, {0x06},
         "Несоответствие контрольной суммы"},
        {"stuffed CRC byte", {0xFD, 0x0B, 0x22, 0xFF, 0x00, 0xE9, 0xFE}, true, 11, 0x22, {}, ""},
        {"only a damaged frame", {0xFD, 0x05, 0x2A, 0xFF, 0x07, 0x1A, 0x24, 0xFE}, false, 0, 0, {},
         "Приняты искаженные данные"},
        {"no end marker", {0xFD, 0x05, 0x2A, 0x55, 0x1A, 0x24}, false, 0, 0, {}, ""},
        {"a second FD inside a body damages it", {0xFD, 0x05, 0xFD, 0x05, 0x2A, 0x55, 0x1A, 0x24, 0xFE}, false, 0, 0,
         {}, "Несоответствие контрольной суммы"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRfrReaderFrame answer;
        // The scanner decodes into the frame it is given, so the result is read from answer and
        // not from the scanner.
        TRfrAnswerScanner scan(answer);
        for (std::uint8_t b : c.wire)
            if (scan.Feed(b)) break;
        EXPECT_EQ(scan.Done(), c.done);
        EXPECT_EQ(scan.Error(), c.error);
        if (c.done) {
            EXPECT_EQ(answer.PacketId(), c.id);
            EXPECT_EQ(answer.Command(), c.command);
            EXPECT_EQ(DataOf(answer), c.data);
            // Skipped junk and refused frames count too: the first row has 3 junk bytes and a
            // 7-byte frame, 10 in all. The good frame comes last in these rows, so nothing is left
            // unfed.
            EXPECT_EQ(scan.BytesRead().size(), c.wire.size());
        }
    }
}

TEST(RfrFrameTest, PacketIdsRunOneTo252)
{
    // Ids stop at 252 because 253 to 255 are FD, FE and FF; an id therefore never needs stuffing.
    // A last id of 0 or one above the range leads to 1, just as 252 does.
    const struct {
        std::uint8_t last, next;
    } cases[] = {{0, 1}, {1, 2}, {251, 252}, {252, 1}, {253, 1}, {255, 1}};
    for (const auto& c : cases) {
        // The cast prints a number; a std::uint8_t would go into the trace as a character.
        SCOPED_TRACE(int(c.last));
        EXPECT_EQ(NextPacketId(c.last), c.next);
    }
    std::uint8_t id = 0;
    // Starting from 0, 600 steps reach 252 at step 252 and again at step 504, so the wrap is
    // passed twice.
    for (int i = 0; i < 600; ++i) {
        id = NextPacketId(id);
        ASSERT_TRUE(id >= 1 && id <= 252) << int(id);
    }
}

TEST(RfrFrameTest, EncryptedAnswersAreCheckedAndStripped)
{
    struct Case {
        const char* name;
        Bytes body;
        bool ok;
        Bytes plain;  // on success: data and pad, inner CRC removed
    };
    // The answer carries 24 encrypted bytes: 16 of data, 6 of pad and 2 of inner CRC. The check
    // removes only the CRC, so 22 bytes remain and the reader of the data must know where the pad
    // begins.
    Bytes expected;
    for (int i = 0; i < 16; ++i) expected.push_back(static_cast<std::uint8_t>(i));
    for (int i = 0; i < 6; ++i) expected.push_back(0xA5);
    // The two bodies share their first 16 encrypted bytes and differ in the last block, which
    // holds the inner CRC, and in the outer CRC that follows from it.
    const Case cases[] = {
        {"read answer with a right inner CRC",
         {0x08, 0x51, 0x53, 0x19, 0x14, 0xC1, 0x12, 0x2D, 0x0A, 0x08, 0xCA, 0xF2, 0xAE, 0xA6, 0xB5, 0xB1, 0x88, 0x45,
          0xCD, 0x4C, 0x56, 0xA8, 0xD6, 0x51, 0x70, 0xDE, 0x90, 0xA7},
         true, expected},
        {"read answer whose inner CRC is zero",
         {0x08, 0x51, 0x53, 0x19, 0x14, 0xC1, 0x12, 0x2D, 0x0A, 0x08, 0xCA, 0xF2, 0xAE, 0xA6, 0xB5, 0xB1, 0x88, 0x45,
          0xFA, 0x65, 0x9F, 0x61, 0x9A, 0x85, 0xB9, 0x76, 0xA2, 0x95},
         false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRfrReaderFrame f;
        std::string error;
        // Decoding succeeds for both bodies since the outer CRC is taken over the ciphertext; only
        // the check with the key tells them apart, and it must come second.
        ASSERT_TRUE(f.Decode(c.body.data(), static_cast<int>(c.body.size()), error)) << error;
        EXPECT_EQ(f.CheckEncryptedData(kKey), c.ok);
        if (c.ok) {
            EXPECT_EQ(DataOf(f), c.plain);
        }
    }
    TRfrReaderFrame odd;
    odd.CopyIn(0, "1234567", 7);
    EXPECT_THROW(odd.CheckEncryptedData(kKey), rtl::Exception) << "a length off the 8-byte grid fails in the cipher";
    TRfrReaderFrame empty;
    // No data at all is a plain refusal, unlike the seven bytes above, which throw.
    EXPECT_FALSE(empty.CheckEncryptedData(kKey));
}

TEST(RfrFrameTest, VersionAnswer)
{
    TRfrReaderFrame f;
    // A 20-byte name padded with zeros, then little-endian values four bytes apart: device code at
    // 20, device version at 24, protocol at 28, identifier at 32 and the feature bits at 36. That
    // makes 40 bytes.
    Bytes data = {'R', 'F', 'R', '-', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                  0x34, 0x12, 0, 0, 0x02, 0, 0, 0, 0x01, 0x01, 0, 0, 0x78, 0x56, 0x34, 0x12, 0x0C, 0, 0, 0};
    f.CopyIn(0, data.data(), static_cast<int>(data.size()));
    TRfrReaderVersionInfo v;
    ASSERT_TRUE(f.ReadVersionInfo(v));
    EXPECT_EQ(v.DeviceCode, 0x1234);
    EXPECT_EQ(v.DeviceVersion, 2);
    EXPECT_EQ(v.ProtocolVersion, 0x101);
    EXPECT_EQ(v.Identifier, 0x12345678);
    EXPECT_TRUE(v.HasPinPad());
    EXPECT_TRUE(v.HasCardWaitIndicator());
    EXPECT_EQ(RfrVersionText(v.ProtocolVersion), "1.001");
    // The high byte is the major number and the low byte is printed in decimal with three digits:
    // 0x20A is 2 and 10, hence 2.010.
    EXPECT_EQ(RfrVersionText(0x20A), "2.010");
    // One byte short of the full 40 is refused, and ProtocolVersion then reads -1, which can't be
    // mistaken for a reported version.
    f.SetDataLength(39);
    TRfrReaderVersionInfo shortInfo;
    EXPECT_FALSE(f.ReadVersionInfo(shortInfo));
    EXPECT_EQ(shortInfo.ProtocolVersion, -1);
}

TEST(RfrFrameTest, StatusTexts)
{
    // A code without a text gives the same empty string as 0, so an empty text doesn't mean
    // success; the code itself has to be tested.
    const struct {
        std::int32_t status;
        const char* text;
    } cases[] = {{0, ""}, {1, "Ошибка контрольной суммы"}, {6, "Карта не обнаружена"}, {0x16, "Карта не обнаружена"},
                 {10, "Ошибка защиты E10"}, {11, "Ошибка защиты E11"}, {12, ""}, {15, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(RfrStatusText(c.status), c.text);
    }
}

TEST(RfrFrameTest, LogTextsHideKeyMaterial)
{
    struct Case {
        const char* name;
        std::uint8_t command;
        Bytes data;
        std::string args;
        std::string frameLine;
    };
    // A block number splits into sector and block by four: 0B is 11, sector 2 block 3; 3E is 62,
    // sector 0f block 2. Block 3 is the sector trailer with the keys, so a write to 07 is hidden
    // while one to 06 is shown. In the indication row 24 is 10 01 00 in bit pairs, which from the
    // low end are the final 0 1 2.
    const Case cases[] = {
        {"auth shows where, not the key", 0x50, {0x03, 0x0B, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}, "@02.03 #1",
         "-> [07 50]: ***"},
        {"authkey host half", 0x60, {1, 2, 3, 4, 5, 6, 7, 8}, "", "-> [07 60]: ***"},
        {"write to a trailer", 0x52, {0x07, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xFF, 0x07, 0x80, 0x69, 0xB0, 0xB1,
                                      0xB2, 0xB3, 0xB4, 0xB5},
         "@01.03 ***", "-> [07 52]: ***"},
        {"write to a data block is shown", 0x52, {0x06, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         "@01.02 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10",
         "-> [07 52]: 06 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10"},
        {"read", 0x51, {0x3E}, "@0f.02", "-> [07 51]: 3E"},
        {"indication mode and fields", 0x21, {0x80 | 0x40 | 0x24}, "1 0 1 2", "-> [07 21]: E4"},
        {"reset has no data", 0x22, {}, "", "-> [07 22]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRfrReaderFrame f;
        f.SetPacketId(7);
        f.SetCommand(c.command);
        f.CopyIn(0, c.data.data(), static_cast<int>(c.data.size()));
        // Decided once from the plain frame and handed to all three formatters. RfrRawLogLine sees
        // only a string of bytes and depends on this flag to hide them.
        const bool secret = RfrFrameIsSecret(f);
        EXPECT_EQ(RfrCommandArgs(f, secret), c.args);
        EXPECT_EQ(RfrFrameLogLine("->", f, secret), c.frameLine);
        f.Encode(nullptr, nullptr);
        const std::string raw(reinterpret_cast<const char*>(f.Raw()), static_cast<std::size_t>(f.RawLength()));
        const std::string line = RfrRawLogLine(">>", raw, secret);
        if (secret) {
            // The length is that of the encoded frame, stuffing included, so the FF in the trailer
            // data adds a byte to it.
            EXPECT_EQ(line, ">> L:" + std::to_string(raw.size()));
        } else {
            EXPECT_EQ(line, ">> L:" + std::to_string(raw.size()) + " " + RfrHex(raw.data(), static_cast<int>(raw.size())));
        }
    }
    EXPECT_EQ(RfrCommandName(0x45), "request_select");
    // A command without a name is logged as its two hex digits.
    EXPECT_EQ(RfrCommandName(0x7F), "7F");
}

}  // namespace
}  // namespace terminals
