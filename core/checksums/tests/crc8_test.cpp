// CRC-8 over the polynomial 0xA9: the table's first entries, the check values
// of "123456789" from the two start values callers use, agreement with a
// bit-by-bit division by the polynomial, and chaining.
#include "core/checksums/crc8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace core;

// The CRC by long division, one bit at a time, MSB first, no inversion: an
// independent statement of what the table must compute.
std::uint8_t BitwiseCrc8(std::uint8_t crc, const std::string& data) {
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x80) ? static_cast<std::uint8_t>((crc << 1) ^ 0xA9)
                               : static_cast<std::uint8_t>(crc << 1);
    }
    return crc;
}

TEST(Crc8Test, TableBeginning) {
    const std::uint8_t expected[] = {0x00, 0xA9, 0xFB, 0x52, 0x5F, 0xF6, 0xA4, 0x0D};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(UpdateCRC8(static_cast<std::uint8_t>(i), 0), expected[i]);
    }
}

TEST(Crc8Test, CheckValues) {
    struct Case {
        const char* name;
        std::uint8_t start;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"from 0", 0x00, 0xE1},
        {"from 0xFE (identifier check byte)", 0xFE, 0x51},
    };
    const std::string digits = "123456789";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UpdateCRC8(c.start, digits.data(), 9), c.expected);
        EXPECT_EQ(BitwiseCrc8(c.start, digits), c.expected);
    }
    EXPECT_EQ(CountCRC8(digits.data(), 9), 0xE1);
}

TEST(Crc8Test, MatchesBitwiseDivision) {
    std::string data;
    for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>(i * 37 + 11));
    for (int start : {0x00, 0x5A, 0xFE, 0xFF}) {
        SCOPED_TRACE(start);
        const auto s = static_cast<std::uint8_t>(start);
        EXPECT_EQ(UpdateCRC8(s, data.data(), static_cast<std::int64_t>(data.size())),
                  BitwiseCrc8(s, data));
    }
}

TEST(Crc8Test, EmptyAndNegativeLengths) {
    EXPECT_EQ(UpdateCRC8(0x37, "x", 0), 0x37);
    EXPECT_EQ(UpdateCRC8(0x37, "x", -4), 0x37);
    EXPECT_EQ(CountCRC8("x", 0), 0);
    EXPECT_EQ(CountCRC8("x", -1), 0);
}

TEST(Crc8Test, ChainingEqualsOneFold) {
    const std::string data = "station-unique identifier";
    const std::uint8_t once = UpdateCRC8(0xFE, data.data(), static_cast<std::int64_t>(data.size()));
    for (size_t cut = 0; cut <= data.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::uint8_t first = UpdateCRC8(0xFE, data.data(), static_cast<std::int64_t>(cut));
        EXPECT_EQ(UpdateCRC8(first, data.data() + cut,
                             static_cast<std::int64_t>(data.size() - cut)),
                  once);
    }
    std::uint8_t bytewise = 0xFE;
    for (unsigned char ch : data) bytewise = UpdateCRC8(ch, bytewise);
    EXPECT_EQ(bytewise, once);
}

}  // namespace
