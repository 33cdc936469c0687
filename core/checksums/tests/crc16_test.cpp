// The two CRC-16 updates over the MSB-first 0x1021 table. UpdateCRC16Table
// is the catalogue's CRC-16/XMODEM (start 0) and CRC-16/IBM-3740 (start
// 0xFFFF); UpdateCRC16 is this system's own right-shifting variant, whose
// check values are pinned here because stored and transmitted codes carry it.
#include "core/checksums/crc16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace core;

// CRC-16/CCITT by long division, MSB first: the catalogue algorithm.
std::uint16_t BitwiseCcitt(std::uint16_t crc, const std::string& data) {
    for (unsigned char byte : data) {
        // The byte enters at the top of the register because the division runs MSB first. The
        // unsigned loop variable keeps bytes from 0x80 up from being sign-extended into the xor.
        crc ^= static_cast<std::uint16_t>(byte << 8);
        // For byte 0x01 from 0 the register is 0x0100. Seven shifts bring it to 0x8000; the eighth
        // pushes the set bit out and xors the polynomial, leaving 0x1021, the table's entry 1.
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

// The folds take a signed 64-bit count, so the unsigned string size is converted in one place.
std::int64_t Len(const std::string& s) { return static_cast<std::int64_t>(s.size()); }

using Fold = std::uint16_t (*)(const void*, std::int64_t, std::uint16_t);
// UpdateCRC16 also has a form that takes one byte. The element type Fold makes the compiler pick
// the buffer form here, and the loops below then run the same checks on all three functions.
const Fold kBufferForms[] = {UpdateCRC16, CalcCRC16, UpdateCRC16Table};

TEST(Crc16Test, TableEntries) {
    // With a running value of 0 the right-shifting byte form returns the entry.
    struct Case {
        int index;
        std::uint16_t entry;
    };
    // The entries are linked by xor: 0x2042 is 0x1021 shifted left once, and 0x3063 is 0x2042 xor
    // 0x1021.
    const Case cases[] = {{0, 0x0000}, {1, 0x1021}, {2, 0x2042}, {3, 0x3063}, {255, 0x1EF0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(UpdateCRC16(static_cast<std::uint8_t>(c.index), 0), c.entry);
    }
}

TEST(Crc16Test, CheckValues) {
    struct Case {
        const char* name;
        Fold fold;
        std::uint16_t start;
        std::uint16_t expected;
    };
    // CalcCRC16 must give the same 0x6EB4 as UpdateCRC16 from the same start, while the table form
    // gives 0x29B1 for it.
    const Case cases[] = {
        {"UpdateCRC16 from 0", UpdateCRC16, 0x0000, 0xB955},
        {"UpdateCRC16 from 0xFFFF", UpdateCRC16, 0xFFFF, 0x6EB4},
        {"CalcCRC16 from 0xFFFF", CalcCRC16, 0xFFFF, 0x6EB4},
        {"UpdateCRC16Table from 0 (CRC-16/XMODEM)", UpdateCRC16Table, 0x0000, 0x31C3},
        {"UpdateCRC16Table from 0xFFFF (CRC-16/IBM-3740)", UpdateCRC16Table, 0xFFFF, 0x29B1},
    };
    const std::string digits = "123456789";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.fold(digits.data(), 9, c.start), c.expected);
    }
}

TEST(Crc16Test, TableFormMatchesBitwiseCcitt) {
    std::string data;
    // The factor 53 is odd, so any 256 consecutive steps give every byte value once; 300 bytes
    // therefore cover them all.
    for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>(i * 53 + 5));
    // From 0, leading zero bytes leave the value at 0 and go unnoticed. The nonzero starts bring
    // the running value into play from the first byte.
    for (int start : {0x0000, 0xFFFF, 0x1D0F}) {
        SCOPED_TRACE(start);
        const auto s = static_cast<std::uint16_t>(start);
        EXPECT_EQ(UpdateCRC16Table(data.data(), Len(data), s), BitwiseCcitt(s, data));
    }
}

TEST(Crc16Test, TheTwoUpdatesDiffer) {
    const std::string digits = "123456789";
    EXPECT_NE(UpdateCRC16(digits.data(), 9, 0), UpdateCRC16Table(digits.data(), 9, 0));
    EXPECT_NE(UpdateCRC16(digits.data(), 9, 0xFFFF), UpdateCRC16Table(digits.data(), 9, 0xFFFF));
}

TEST(Crc16Test, ByteAndBufferFormsAgree) {
    const std::string data = "top-up code 0042";
    for (int start : {0x0000, 0xFFFF}) {
        SCOPED_TRACE(start);
        auto crc = static_cast<std::uint16_t>(start);
        // The byte form takes the data byte first and the running value second, unlike the buffer
        // form, where the running value comes last.
        for (unsigned char ch : data) crc = UpdateCRC16(ch, crc);
        EXPECT_EQ(crc, UpdateCRC16(data.data(), Len(data), static_cast<std::uint16_t>(start)));
        EXPECT_EQ(crc, CalcCRC16(data.data(), Len(data), static_cast<std::uint16_t>(start)));
    }
}

TEST(Crc16Test, ChainingEqualsOneFold) {
    const std::string data = "information broadcast frame";
    for (Fold fold : kBufferForms) {
        const std::uint16_t once = fold(data.data(), Len(data), 0xFFFF);
        // The cut runs from 0 to the full size inclusive, so the first or second part is empty at
        // the ends and must pass the running value through unchanged.
        for (size_t cut = 0; cut <= data.size(); ++cut) {
            SCOPED_TRACE(cut);
            const std::uint16_t first = fold(data.data(), static_cast<std::int64_t>(cut), 0xFFFF);
            EXPECT_EQ(fold(data.data() + cut, static_cast<std::int64_t>(data.size() - cut), first),
                      once);
        }
    }
}

TEST(Crc16Test, EmptyAndNegativeLengthsKeepTheValue) {
    for (Fold fold : kBufferForms) {
        EXPECT_EQ(fold("x", 0, 0xABCD), 0xABCD);
        // A negative count must be caught as signed. Read as an unsigned size, -3 would run far
        // past the one-character text.
        EXPECT_EQ(fold("x", -3, 0xABCD), 0xABCD);
    }
}

}  // namespace

TEST(Crc16X25Test, CatalogueAndHandWorkedValues) {
    // The catalogue check value and single bytes worked by long division
    // over the reflected polynomial 0x8408.
    struct Case {
        const char* name;
        std::string data;
        std::uint16_t crc;
    };
    // For the 0xFF byte the start 0xFFFF becomes 0xFF00 after the xor. Eight right shifts meet no
    // set low bit and give 0x00FF, whose complement is 0xFF00. Texts holding zero bytes are given
    // an explicit length, since a literal alone would end at the first zero.
    const Case cases[] = {
        {"check value of the digits one to nine", "123456789", 0x906E},
        {"empty input is the complemented start", "", 0x0000},
        {"one zero byte", std::string(1, '\0'), 0xF078},
        {"one 0xFF byte", std::string(1, '\xFF'), 0xFF00},
        {"letter A", "A", 0xA3F5},
        {"a request_select body: id 1, command 0x45, data 0", std::string("\x01\x45\x00", 3), 0xA4CE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CalcCRC16X25(c.data.data(), Len(c.data)), c.crc);
    }
}

TEST(Crc16X25Test, DiffersFromTheOtherFoldsOverTheSameText) {
    // Swapping X-25 for one of the unreflected folds would pass nothing above.
    const std::string text = "123456789";
    // The operator ~ widens to int and would give a negative number that no 16-bit value equals,
    // so the check would pass for any input. The cast brings it back to 16 bits: 0x6EB4 becomes
    // 0x914B, against 0x906E for X-25.
    EXPECT_NE(CalcCRC16X25(text.data(), Len(text)), static_cast<std::uint16_t>(~UpdateCRC16(text.data(), Len(text), 0xFFFF)));
    EXPECT_NE(CalcCRC16X25(text.data(), Len(text)), UpdateCRC16Table(text.data(), Len(text), 0xFFFF));
}

TEST(Crc16ArcTest, CatalogueAndHandWorkedValues) {
    // CRC-16/ARC from 0 and CRC-16/MODBUS from 0xFFFF are one fold with two
    // start values; single bytes worked by long division over 0xA001.
    struct Case {
        const char* name;
        std::string data;
        std::uint16_t start;
        std::uint16_t crc;
    };
    // Byte 0x80 from 0 shifts right seven times to 1; the eighth shift drops that bit and xors in
    // 0xA001, which is the result. The empty row returns 0x1234 as it was, so there is no final
    // inversion.
    const Case cases[] = {
        {"ARC check value of the digits", "123456789", 0x0000, 0xBB3D},
        {"MODBUS check value of the digits", "123456789", 0xFFFF, 0x4B37},
        {"one byte 0x01 from 0", std::string(1, '\x01'), 0x0000, 0xC0C1},
        {"one byte 0x80 from 0", std::string(1, '\x80'), 0x0000, 0xA001},
        {"DART status request to pump 1, sequence 0", std::string("\x50\x30\x01\x01\x00", 5), 0x0000, 0x5C9F},
        {"empty input keeps the start", "", 0x1234, 0x1234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UpdateCRC16Arc(c.data.data(), Len(c.data), c.start), c.crc);
    }
}

TEST(Crc16ArcTest, ChainsAndIgnoresNegativeLengths) {
    const std::string data = "dispenser line frame";
    const std::uint16_t once = UpdateCRC16Arc(data.data(), Len(data), 0);
    // Chaining works by passing the first result as the next start, which is possible because this
    // fold returns the raw running value.
    for (size_t cut = 0; cut <= data.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::uint16_t first = UpdateCRC16Arc(data.data(), static_cast<std::int64_t>(cut), 0);
        EXPECT_EQ(UpdateCRC16Arc(data.data() + cut, static_cast<std::int64_t>(data.size() - cut), first), once);
    }
    EXPECT_EQ(UpdateCRC16Arc("x", -2, 0xABCD), 0xABCD);
}
