// The secured payload: the FCS against published and hand-worked values,
// the layout of encoded requests (deciphered with the readers' TEA, whose
// own tests pin its vectors), and the decoder against broken answers.
#include "devices/terminals/vimo/vimo_payload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/checksums/tea_cypher.h"
#include "core/drivers/nirt_driver.h"

namespace vimo {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::uint8_t kKey[16] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                               0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};

// Stands in as the source of padding bytes. With a fixed value the secured area can be predicted
// byte for byte, which the expected values below need.
void FillWith5A(std::uint8_t* bytes, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) bytes[i] = 0x5A;
}

// Builds a frame in plain shape, with the sub-command in data byte 0 and the payload from byte 1.
// The data length therefore counts one more than the payload. An empty payload is not copied,
// since its data pointer may be null.
TNirtFrameExt Plain(std::uint8_t sub, Bytes payload)
{
    TNirtFrameExt f(kVimoSync);
    f.Clear();
    f.SetAddress(1);
    f.SetCommand(0x60);
    f.SetDataLength(static_cast<std::int32_t>(payload.size()) + 1);
    f.SetDataByte(0, sub);
    if (!payload.empty()) f.SetDataArray(1, static_cast<std::int32_t>(payload.size()), payload.data());
    return f;
}

// Returns the data from the given offset to the end of the frame. The end is counted from byte 0,
// so the offset must not exceed the data length.
Bytes Data(const TNirtFrameExt& f, std::int32_t from = 0)
{
    return Bytes(f.GetDataBytePtr(from), f.GetDataBytePtr(0) + f.GetDataLength());
}

// Enciphers in place. TEA works on blocks of 8 bytes, so the count has to be a multiple of 8.
void Encipher(std::uint8_t* bytes, std::int32_t count)
{
    core::TTeaCypher tea;
    tea.SetKeyData(kKey, 16);
    tea.Encrypt(bytes, count);
}

TEST(VimoPayloadTest, FcsIsCrc16X25)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::uint16_t fcs;
    };
    // The FCS starts at 0xFFFF and is inverted at the end, which gives 0 for no bytes at all. The
    // third row returns in the first encoded request below, where 0x5D60 appears as 0x60, 0x5D.
    const Case cases[] = {
        {"check string", "123456789", 0x906E},
        {"nothing", "", 0x0000},
        {"sub-command 10, payload 01..04", std::string("\x10\x04\x01\x02\x03\x04", 6), 0x5D60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto n = static_cast<std::int32_t>(c.bytes.size());
        EXPECT_EQ(Vimo_CalcFCS(c.bytes.data(), n), c.fcs);
        std::uint16_t fcs = 0xFFFF;
        for (char ch : c.bytes) fcs = UpdateFCS(fcs, static_cast<std::uint8_t>(ch));
        // The inversion promotes the value to int and sets the upper bits, so it is cut back to 16
        // bits before the comparison.
        EXPECT_EQ(static_cast<std::uint16_t>(~fcs), c.fcs) << "per-byte steps";
    }
}

TEST(VimoPayloadTest, EncodedRequests)
{
    struct Case {
        const char* name;
        std::int32_t method;
        std::uint8_t sub;
        Bytes payload;
        Bytes clear;    // data bytes before the secured area
        Bytes secured;  // the secured area before enciphering
    };
    // The secured area holds a length byte counting the payload alone, the payload, padding, and
    // the FCS with its low byte first. Method 1 puts the sub-command in front of the length inside
    // the area; method 2 sends it in clear and leaves it out of the FCS. Padding fills up to a
    // multiple of 8: method 1 with five bytes needs 2 + 5 + 2 = 9, so seven are added to reach 16.
    const Case cases[] = {
        {"method 1: sub-command, length, 4 bytes and FCS fill a block, no padding",
         kSecureAll,
         0x10,
         {1, 2, 3, 4},
         {},
         {0x10, 0x04, 1, 2, 3, 4, 0x60, 0x5D}},
        {"method 2: the clear sub-command is not counted, 5 bytes fill a block",
         kSecureAfterSubCommand,
         0x10,
         {1, 2, 3, 4, 5},
         {0x10},
         {0x05, 1, 2, 3, 4, 5, 0x93, 0x0E}},
        {"method 1: three padding bytes",
         kSecureAll,
         0x20,
         {0xAA},
         {},
         {0x20, 0x01, 0xAA, 0x5A, 0x5A, 0x5A, 0xF9, 0x24}},
        {"method 2: empty payload",
         kSecureAfterSubCommand,
         0x20,
         {},
         {0x20},
         {0x00, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x3C, 0xE4}},
        {"method 1: seven padding bytes into a second block",
         kSecureAll,
         0x30,
         {1, 2, 3, 4, 5},
         {},
         {0x30, 0x05, 1, 2, 3, 4, 5, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0xC5, 0xDA}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TNirtFrameExt source = Plain(c.sub, c.payload);
        TNirtFrameExt target(kVimoSync);
        EncodeFrame(source, target, kKey, c.method, FillWith5A);
        EXPECT_EQ(target.GetAddress(), 1);
        EXPECT_EQ(target.GetCommand(), 0x60);
        Bytes expected = c.clear;
        Bytes secured = c.secured;
        // The table keeps the area readable, and a copy is enciphered here. This checks the layout
        // independently of DecodeFrame, which could hide an error that the encoder makes in the
        // same way.
        Encipher(secured.data(), static_cast<std::int32_t>(secured.size()));
        expected.insert(expected.end(), secured.begin(), secured.end());
        EXPECT_EQ(Data(target), expected);

        TNirtFrameExt decoded(kVimoSync);
        ASSERT_EQ(DecodeFrame(target, decoded, kKey, c.method), kDecodeOk);
        EXPECT_EQ(Data(decoded), Data(source)) << "the decoded answer has the plain shape";
    }
}

TEST(VimoPayloadTest, MethodZeroCopies)
{
    const TNirtFrameExt source = Plain(0x11, {9, 8, 7});
    // Method numbers other than the two secured ones, such as 3 and -1, behave like kSecureNone:
    // the frame passes through unchanged in both directions.
    for (std::int32_t method : {kSecureNone, 3, -1}) {
        SCOPED_TRACE(method);
        TNirtFrameExt target(kVimoSync);
        EncodeFrame(source, target, kKey, method, FillWith5A);
        EXPECT_EQ(target.Hex(), source.Hex());
        TNirtFrameExt back(kVimoSync);
        EXPECT_EQ(DecodeFrame(target, back, kKey, method), kDecodeOk);
        EXPECT_EQ(back.Hex(), source.Hex());
    }
}

TEST(VimoPayloadTest, EncodeInPlaceAndTooLongPayloads)
{
    TNirtFrameExt frame = Plain(0x10, {1, 2, 3, 4});
    // Source and target are the same frame, so EncodeFrame must have taken the payload out before
    // it overwrites the data.
    EncodeFrame(frame, frame, kKey, kSecureAll, FillWith5A);
    TNirtFrameExt back(kVimoSync);
    ASSERT_EQ(DecodeFrame(frame, back, kKey, kSecureAll), kDecodeOk);
    EXPECT_EQ(Data(back), (Bytes{0x10, 1, 2, 3, 4}));

    struct Case {
        std::int32_t method;
        std::int32_t longest;
    };
    for (const Case c :
         {Case{kSecureAll, kMaxSecuredPayloadAll}, Case{kSecureAfterSubCommand, kMaxSecuredPayloadAfterSubCommand}}) {
        SCOPED_TRACE(c.method);
        TNirtFrameExt target(kVimoSync);
        // The longest payload must still fit into a frame after padding and FCS, and one byte more
        // has to throw instead of being cut.
        EXPECT_NO_THROW(EncodeFrame(Plain(0x10, Bytes(c.longest, 1)), target, kKey, c.method, FillWith5A));
        EXPECT_LE(target.GetDataLength(), kFrameExtMaxData);
        // The secured area is a multiple of 8 in both methods. Method 2 adds its clear sub-command
        // in front, which leaves a remainder of 1.
        EXPECT_EQ(target.GetDataLength() % 8, c.method == kSecureAll ? 0 : 1);
        EXPECT_THROW(EncodeFrame(Plain(0x10, Bytes(c.longest + 1, 1)), target, kKey, c.method, FillWith5A),
                     core::EDriverError);
    }
}

// A secured answer built by hand: clear bytes, then the area enciphered.
TNirtFrameExt Answer(Bytes clear, Bytes area, bool encipher = true)
{
    TNirtFrameExt f(kVimoSync);
    f.Clear();
    f.SetAddress(1);
    f.SetCommand(0x60);
    // An area that is empty or not made of whole blocks is left as it is. The length rows need
    // such frames, and the cipher could not process them.
    if (encipher && area.size() % 8 == 0 && !area.empty())
        Encipher(area.data(), static_cast<std::int32_t>(area.size()));
    Bytes data = clear;
    data.insert(data.end(), area.begin(), area.end());
    f.SetDataLength(static_cast<std::int32_t>(data.size()));
    if (!data.empty()) f.SetDataArray(0, static_cast<std::int32_t>(data.size()), data.data());
    return f;
}

// Appends the FCS low byte first. The caller supplies the area with its padding, so six bytes
// become one full block of eight.
Bytes WithFcs(Bytes plain)
{
    const std::uint16_t fcs = Vimo_CalcFCS(plain.data(), static_cast<std::int32_t>(plain.size()));
    plain.push_back(static_cast<std::uint8_t>(fcs));
    plain.push_back(static_cast<std::uint8_t>(fcs >> 8));
    return plain;
}

TEST(VimoPayloadTest, MalformedAnswers)
{
    TNirtFrameExt flipped = Answer({0x21}, WithFcs({0x02, 0xAB, 0xCD, 0, 0, 0}));
    // One changed bit of the ciphertext garbles the whole 8-byte block on deciphering, so the FCS
    // no longer matches.
    flipped.Buffer[7] ^= 0x40;
    struct Case {
        const char* name;
        TNirtFrameExt answer;
        std::int32_t method;
        std::int32_t result;
        Bytes data;  // the decoded data on success
    };
    // The length byte is checked against the deciphered area: in 8 bytes, 1 + 5 + 2 fits exactly,
    // while a length of 6 would reach into the FCS. Such a length gives kDecodeBadFcs even though
    // the FCS itself is right. A method 2 answer has 1 + 8 = 9 data bytes, so read as method 1 it
    // already fails on its length.
    const Case cases[] = {
        {"good answer, method 2",
         Answer({0x21}, WithFcs({0x02, 0xAB, 0xCD, 0, 0, 0})),
         kSecureAfterSubCommand,
         kDecodeOk,
         {0x21, 0xAB, 0xCD}},
        {"good answer, method 1",
         Answer({}, WithFcs({0x21, 0x01, 0xAB, 0, 0, 0})),
         kSecureAll,
         kDecodeOk,
         {0x21, 0xAB}},
        {"payload length 0 leaves the sub-command alone",
         Answer({0x21}, WithFcs({0x00, 1, 2, 3, 4, 5})),
         kSecureAfterSubCommand,
         kDecodeOk,
         {0x21}},
        {"15-byte secured area", Answer({0x21}, Bytes(15, 0x11), false), kSecureAfterSubCommand, kDecodeBadLength, {}},
        {"no secured area at all (method 2, sub-command only)",
         Answer({0x21}, {}),
         kSecureAfterSubCommand,
         kDecodeBadLength,
         {}},
        {"empty data (method 1)", Answer({}, {}), kSecureAll, kDecodeBadLength, {}},
        {"a flipped bit fails the FCS", flipped, kSecureAfterSubCommand, kDecodeBadFcs, {}},
        {"a method 2 answer read as method 1",
         Answer({0x21}, WithFcs({0x02, 0xAB, 0xCD, 0, 0, 0})),
         kSecureAll,
         kDecodeBadLength,
         {}},
        {"length byte past the deciphered area",
         Answer({0x21}, WithFcs({0xF0, 1, 2, 3, 4, 5})),
         kSecureAfterSubCommand,
         kDecodeBadFcs,
         {}},
        {"length byte reaching into the FCS",
         Answer({0x21}, WithFcs({0x06, 1, 2, 3, 4, 5})),
         kSecureAfterSubCommand,
         kDecodeBadFcs,
         {}},
        {"length byte filling the area before the FCS",
         Answer({0x21}, WithFcs({0x05, 1, 2, 3, 4, 5})),
         kSecureAfterSubCommand,
         kDecodeOk,
         {0x21, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TNirtFrameExt target(kVimoSync);
        EXPECT_EQ(DecodeFrame(c.answer, target, kKey, c.method), c.result);
        // The content of the target is checked on success only; after an error nothing is asserted
        // about it.
        if (c.result == kDecodeOk) {
            EXPECT_EQ(Data(target), c.data);
        }
    }
}

}  // namespace
}  // namespace vimo
