// CRC-32 against the CRC catalogue (CRC-32/ISO-HDLC and CRC-32/JAMCRC check
// values), the table entries the format fixes, chaining, and the stream form
// stopping early without error.
#include "core/checksums/crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/stream.h"

namespace {

using namespace core;

std::uint32_t Crc(const std::string& s, std::uint32_t start) {
    return UpdateCRC32(s.data(), static_cast<std::int64_t>(s.size()), start);
}

TEST(Crc32Test, PublishedValues) {
    struct Case {
        const char* name;
        std::string data;
        std::uint32_t start;
        bool invert;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"CRC-32/ISO-HDLC check", "123456789", 0xFFFFFFFFu, true, 0xCBF43926u},
        {"CRC-32/JAMCRC check (no final inversion)", "123456789", 0xFFFFFFFFu, false, 0x340BC6D9u},
        {"empty standard CRC-32 is 0", "", 0xFFFFFFFFu, true, 0u},
        {"single a", "a", 0xFFFFFFFFu, true, 0xE8B7BE43u},
        {"quick brown fox", "The quick brown fox jumps over the lazy dog", 0xFFFFFFFFu, true,
         0x414FA339u},
        // The module checksum starts from 0 and inverts the result.
        {"start 0 then inverted", "123456789", 0u, true, 0xD202D277u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t raw = Crc(c.data, c.start);
        EXPECT_EQ(c.invert ? ~raw : raw, c.expected);
        const auto n = static_cast<std::int64_t>(c.data.size());
        EXPECT_EQ(CalcCRC32(c.data.data(), n, c.start), raw);
        EXPECT_EQ(CountCRC32(c.data.data(), n, c.start), raw);
    }
}

TEST(Crc32Test, TableEntries) {
    // With a running value of 0 the byte form returns the table entry.
    EXPECT_EQ(UpdateCRC32(std::uint8_t{0}, 0u), 0u);
    EXPECT_EQ(UpdateCRC32(std::uint8_t{1}, 0u), 0x77073096u);
    EXPECT_EQ(UpdateCRC32(std::uint8_t{255}, 0u), 0x2D02EF8Du);
}

TEST(Crc32Test, EmptyAndNegativeLengthsKeepTheStart) {
    for (std::int64_t len : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-1000}}) {
        SCOPED_TRACE(len);
        EXPECT_EQ(UpdateCRC32("x", len, 0x12345678u), 0x12345678u);
    }
}

TEST(Crc32Test, ChainingEqualsOneFold) {
    const std::string data = "The quick brown fox jumps over the lazy dog";
    const std::uint32_t once = Crc(data, 0xFFFFFFFFu);
    for (size_t cut = 0; cut <= data.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(Crc(data.substr(cut), Crc(data.substr(0, cut), 0xFFFFFFFFu)), once);
    }
    std::uint32_t bytewise = 0xFFFFFFFFu;
    for (unsigned char ch : data) bytewise = UpdateCRC32(ch, bytewise);
    EXPECT_EQ(bytewise, once);
}

TEST(Crc32Test, StreamTable) {
    std::string big(100000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + 7);
    struct Case {
        const char* name;
        std::string content;
        std::int64_t position;
        std::int64_t count;
        std::uint32_t expected;      // raw fold from 0xFFFFFFFF
        std::int64_t positionAfter;
    };
    const Case cases[] = {
        {"all of a short stream", "123456789", 0, 9, ~0xCBF43926u, 9},
        {"count beyond the end folds what is there", "123456789", 0, 1000, ~0xCBF43926u, 9},
        {"to the end with the largest count", "123456789", 0, kStreamCRC32All, ~0xCBF43926u, 9},
        {"from the position", "xx123456789", 2, 9, ~0xCBF43926u, 11},
        {"part only", "123456789", 0, 4, Crc("1234", 0xFFFFFFFFu), 4},
        {"count 0 reads nothing", "123456789", 3, 0, 0xFFFFFFFFu, 3},
        {"negative count reads nothing", "123456789", 3, -5, 0xFFFFFFFFu, 3},
        {"across 32 KB blocks", big, 0, kStreamCRC32All, Crc(big, 0xFFFFFFFFu), 100000},
        {"across blocks from a position", big, 12345, 70000,
         Crc(big.substr(12345, 70000), 0xFFFFFFFFu), 82345},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rtl::TMemoryStream s(c.content);
        s.SetPosition(c.position);
        EXPECT_EQ(StreamCRC32(s, c.count, 0xFFFFFFFFu), c.expected);
        EXPECT_EQ(s.Position(), c.positionAfter);
    }
}

}  // namespace

// The eight-byte fold must agree with the byte-at-a-time fold for every
// length around the 8-byte boundary and every misalignment of the buffer.
TEST(Crc32Test, WideFoldMatchesByteFoldAtEveryLengthAndOffset) {
    std::vector<std::uint8_t> data(200);
    std::uint32_t x = 0x12345678u;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::int64_t length = 0; length <= 70; ++length) {
            SCOPED_TRACE("offset " + std::to_string(offset) + " length " + std::to_string(length));
            std::uint32_t byByte = 0xFFFFFFFFu;
            for (std::int64_t i = 0; i < length; ++i) byByte = core::UpdateCRC32(data[offset + i], byByte);
            EXPECT_EQ(core::UpdateCRC32(data.data() + offset, length, 0xFFFFFFFFu), byByte);
        }
    }
}

// Buffers of 64 bytes and more fold 16 bytes at a step and end by table:
// every length across the 16- and 64-byte steps, every misalignment and
// running values other than the usual start agree with the byte fold.
TEST(Crc32Test, BlockFoldMatchesByteFoldAcrossItsSteps) {
    std::vector<std::uint8_t> data(600);
    std::uint32_t x = 0x9E3779B9u;
    for (auto& b : data) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    const std::uint32_t starts[] = {0xFFFFFFFFu, 0u, 0x2D02EF8Du};
    for (std::uint32_t start : starts) {
        for (std::size_t offset = 0; offset < 16; ++offset) {
            std::uint32_t byByte = start;
            for (std::int64_t length = 0; length <= 580; ++length) {
                if (length > 0) byByte = core::UpdateCRC32(data[offset + length - 1], byByte);
                if (length < 48) continue;
                ASSERT_EQ(core::UpdateCRC32(data.data() + offset, length, start), byByte)
                    << "start " << start << " offset " << offset << " length " << length;
            }
        }
    }
    // A megabyte in one call, and split at an odd point.
    std::string big(1 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::uint32_t byByte = 0xFFFFFFFFu;
    for (unsigned char ch : big) byByte = core::UpdateCRC32(ch, byByte);
    EXPECT_EQ(core::UpdateCRC32(big.data(), static_cast<std::int64_t>(big.size()), 0xFFFFFFFFu), byByte);
    const std::uint32_t head = core::UpdateCRC32(big.data(), 777777, 0xFFFFFFFFu);
    EXPECT_EQ(core::UpdateCRC32(big.data() + 777777, static_cast<std::int64_t>(big.size()) - 777777, head), byByte);
}
