// Stream varints: literal byte vectors (the layout is stored and sent to
// peers), round trips of boundary values and malformed input.
#include "core/base/convert/varint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace {

// Builds the expected stream contents one byte at a time. Zero bytes are kept, whereas a plain C
// string would end at the first one. The list takes int because values such as 0xFF would be a
// narrowing error in a list of signed char.
std::string Bytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s.push_back(static_cast<char>(b));
    return s;
}

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();

TEST(Uvarint, WritesLiteralBytesAndReadsThemBack)
{
    struct Row {
        const char* name;
        std::uint64_t value;
        std::string bytes;
    };
    // Each byte carries seven bits, lowest group first, and its top bit says that more follow. For
    // 300 = 2 * 128 + 44 the bytes are 0x80 | 44 = AC and then 02. Nine bytes carry 63 bits, so
    // the tenth holds bit 63 alone and can be no more than 01.
    const Row rows[] = {
        {"zero is one byte 0", 0, Bytes({0x00})},
        {"127 is one byte", 127, Bytes({0x7F})},
        {"128 is 80 01", 128, Bytes({0x80, 0x01})},
        {"300 (published protobuf vector)", 300, Bytes({0xAC, 0x02})},
        {"16383 last two-byte value", 16383, Bytes({0xFF, 0x7F})},
        {"16384 first three-byte value", 16384, Bytes({0x80, 0x80, 0x01})},
        {"2^63 top bit alone", 0x8000000000000000ull,
         Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01})},
        {"largest value is ten bytes ending in 01", kU64Max,
         Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        rtl::TMemoryStream out;
        core::WriteUvarint(out, r.value);
        // Writing and reading are each checked against the literal bytes, not just against each
        // other, so a change made to both sides alike would still be caught.
        EXPECT_EQ(out.Data(), r.bytes);
        rtl::TMemoryStream in(r.bytes);
        EXPECT_EQ(core::ReadUvarint(in), r.value);
        // The reader must stop right after the last byte of the number, or whatever follows in the
        // stream would be read from the wrong place.
        EXPECT_EQ(in.Position(), static_cast<std::int64_t>(r.bytes.size()));
    }
}

TEST(Svarint, ZigzagLiteralBytesAndReadsThemBack)
{
    struct Row {
        const char* name;
        std::int64_t value;
        std::string bytes;
    };
    // Zigzag maps n >= 0 to 2n and negative n to -2n - 1, so small numbers of either sign stay
    // short. -64 becomes 127 and fits one byte, while 64 becomes 128 and needs two. The two
    // extremes map to 2^64 - 2 and 2^64 - 1.
    const Row rows[] = {
        {"zero", 0, Bytes({0x00})},
        {"-1 is 01", -1, Bytes({0x01})},
        {"1 is 02", 1, Bytes({0x02})},
        {"-2 is 03", -2, Bytes({0x03})},
        {"-64 still one byte", -64, Bytes({0x7F})},
        {"64 takes two", 64, Bytes({0x80, 0x01})},
        {"largest", kI64Max, Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
        {"smallest", kI64Min, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        rtl::TMemoryStream out;
        core::WriteSvarint(out, r.value);
        EXPECT_EQ(out.Data(), r.bytes);
        rtl::TMemoryStream in(r.bytes);
        EXPECT_EQ(core::ReadSvarint(in), r.value);
    }
}

TEST(UvarintArray, WritesCountThenSignExtendedElements)
{
    struct Row {
        const char* name;
        std::vector<std::int32_t> values;
        std::string bytes;
    };
    // Elements are widened to 64 bits with their sign and written without zigzag, so any negative
    // one costs ten bytes. INT32_MIN widens to FFFFFFFF80000000: the low 28 bits give four bytes
    // of 80, and the next group, 1111000, gives F8. Switching to zigzag would shorten the data but
    // change the stored layout.
    const Row rows[] = {
        {"empty array is a zero count", {}, Bytes({0x00})},
        {"single -1 takes ten bytes", {-1},
         Bytes({0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
        {"small positives", {1, 300}, Bytes({0x02, 0x01, 0xAC, 0x02})},
        {"int32 min sign-extended", {INT32_MIN},
         Bytes({0x01, 0x80, 0x80, 0x80, 0x80, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        rtl::TMemoryStream out;
        core::WriteUvarintArray(out, r.values);
        EXPECT_EQ(out.Data(), r.bytes);
        rtl::TMemoryStream in(r.bytes);
        // The 42 must be gone after the call, because false as the last argument means replace and
        // not append.
        std::vector<std::int32_t> back{42};
        core::ReadUvarintArray(in, back, false);
        EXPECT_EQ(back, r.values);
    }
}

TEST(UvarintArray, ReadAppendsWhenAsked)
{
    // The bytes are a count of 2 followed by 5 and 6. With true they land after the 1 that is
    // already there, and the count is not added to the list.
    rtl::TMemoryStream in(Bytes({0x02, 0x05, 0x06}));
    std::vector<std::int32_t> values{1};
    core::ReadUvarintArray(in, values, true);
    EXPECT_EQ(values, (std::vector<std::int32_t>{1, 5, 6}));
}

TEST(UvarintArray, ElementsAreCutTo32Bits)
{
    // A peer that wrote a 64-bit value: the low 32 bits are kept.
    rtl::TMemoryStream in;
    // The array is put together by hand, a count of 1 and then one element, because
    // WriteUvarintArray takes 32-bit values and could not produce this input.
    core::WriteUvarint(in, 1);
    core::WriteUvarint(in, 0x100000005ull);
    // Writing leaves the position at the end, so the stream has to be rewound before it can be
    // read.
    in.SetPosition(0);
    std::vector<std::int32_t> values;
    core::ReadUvarintArray(in, values, false);
    EXPECT_EQ(values, (std::vector<std::int32_t>{5}));
}

TEST(Varint, MalformedInputRaisesReadError)
{
    struct Row {
        const char* name;
        std::string bytes;
    };
    // A number must end within ten bytes, and the tenth may add bit 63 alone: 02 there would stand
    // for bit 64, which has no place in the result. A stream that ends while the continuation bit
    // is still set is an error, not a shorter number.
    const Row rows[] = {
        {"empty stream", ""},
        {"continuation bit on the last byte", Bytes({0x80})},
        {"truncated after several bytes", Bytes({0xFF, 0xFF, 0xFF})},
        {"eleven bytes", Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01})},
        {"tenth byte carries more than bit 63",
         Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        rtl::TMemoryStream u(r.bytes);
        EXPECT_THROW(core::ReadUvarint(u), rtl::EReadError);
        // The signed reader gets a stream of its own, since the first call has already moved the
        // position of the other one.
        rtl::TMemoryStream s(r.bytes);
        EXPECT_THROW(core::ReadSvarint(s), rtl::EReadError);
    }
}

TEST(UvarintArray, MalformedInputRaisesReadError)
{
    struct Row {
        const char* name;
        std::string bytes;
    };
    // The count is not to be believed before the elements have been read. In the second row it is
    // nine groups of seven one bits, 2^63 - 1, with two elements behind it, so reserving memory
    // for the full count up front would fail in a different way from the expected read error.
    const Row rows[] = {
        {"count without elements", Bytes({0x03, 0x01})},
        {"huge count ends in a read error, not an allocation",
         Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x02})},
        {"element truncated", Bytes({0x01, 0x80})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        rtl::TMemoryStream in(r.bytes);
        std::vector<std::int32_t> values;
        EXPECT_THROW(core::ReadUvarintArray(in, values, false), rtl::EReadError);
    }
}

}  // namespace
