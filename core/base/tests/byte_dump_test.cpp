// The hexadecimal frame dump of the device logs, pinned by literal texts.
#include "core/base/convert/byte_dump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(BytesToHex, LiteralDumps)
{
    // The digits value is a minimum width: 0xAB with width 0 stays AB, 0x01 shrinks to 1, and
    // width 4 pads 0x0F to 000F. The count, not the vector size, decides how many bytes are
    // dumped, so 2 of 3 bytes give 10 20.
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::int32_t count;
        std::int32_t digits;
        bool separated;
        const char* expected;
    } rows[] = {
        {"two digits separated", {0x01, 0xAB}, 2, 2, true, "01 AB"},
        {"two digits joined", {0x01, 0xAB}, 2, 2, false, "01AB"},
        {"no minimum width", {0x01, 0xAB}, 2, 0, false, "1AB"},
        {"no minimum width separated", {0x01, 0xAB}, 2, 0, true, "1 AB"},
        {"zero byte with no width", {0x00}, 1, 0, false, "0"},
        {"zero byte with width 2", {0x00}, 1, 2, false, "00"},
        {"wider than needed", {0x0F, 0xFF}, 2, 4, true, "000F 00FF"},
        {"count 0 gives nothing", {0x01, 0xAB}, 0, 2, true, ""},
        {"negative count gives nothing", {0x01}, -1, 2, true, ""},
        {"count shorter than buffer", {0x10, 0x20, 0x30}, 2, 2, true, "10 20"},
        {"upper case", {0xde, 0xad, 0xbe, 0xef}, 4, 2, false, "DEADBEEF"},
        {"frame with STX and ETX", {0x02, 0x30, 0x31, 0x03}, 4, 2, true, "02 30 31 03"},
    };
    // The dump gets a bare pointer and cannot see the vector's length, so a new row must keep its
    // count at or below the number of bytes it lists.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(core::BytesToHex(row.bytes.data(), row.count, row.digits, row.separated), row.expected);
    }
}

}  // namespace
