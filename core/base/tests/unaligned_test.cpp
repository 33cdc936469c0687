/*
 * Checks that values can be read and written at odd offsets in the machine's own byte order, and
 * that a store changes only its own bytes.
 */
#include "core/base/convert/unaligned.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace core {
namespace {

using unaligned::Load;
using unaligned::Store;

TEST(Unaligned, LoadsAndStoresAtOddOffsets)
{
    // Host order on a little-endian machine: the bytes read backwards.
    static_assert(std::endian::native == std::endian::little);
    alignas(8) unsigned char bytes[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    EXPECT_EQ(Load<std::uint16_t>(bytes + 1), 0x0201u);
    EXPECT_EQ(Load<std::uint32_t>(bytes + 3), 0x06050403u);
    EXPECT_EQ(Load<std::uint64_t>(bytes + 1), 0x0807060504030201ull);

    Store<std::int32_t>(bytes + 5, -2);
    // The store covers bytes 5 to 8, low byte 0xFE first. Bytes 4 and 9 must keep their old
    // values.
    EXPECT_EQ(bytes[4], 0x04);
    EXPECT_EQ(bytes[5], 0xFE);
    EXPECT_EQ(bytes[8], 0xFF);
    EXPECT_EQ(bytes[9], 0x09);
    EXPECT_EQ(Load<std::int32_t>(bytes + 5), -2);

    Store(bytes + 7, 1.5);
    EXPECT_EQ(Load<double>(bytes + 7), 1.5);
}

}  // namespace
}  // namespace core
