// The event log's building buffer: inline appends at the end, and the
// memory stream's rules for everything else.
#include "data/events/record_buffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "event_test_support.h"

namespace data {
namespace {

using testing::Hex;

std::string Held(TRecordBuffer& b) { return std::string(b.Memory(), static_cast<std::size_t>(b.Size())); }

TEST(RecordBuffer, AppendsWritesAndSizes)
{
    struct Row {
        const char* name;
        std::function<void(TRecordBuffer&)> steps;
        const char* bytes;
        std::int64_t pos;
    } rows[] = {
        {"little-endian appends",
         [](TRecordBuffer& b) {
             b.AppendLE<std::uint8_t>(1);
             b.AppendLE<std::uint16_t>(0x0302);
             b.AppendLE<std::uint32_t>(0x07060504);
         },
         "01 02 03 04 05 06 07", 7},
        {"append after moving back overwrites",
         [](TRecordBuffer& b) {
             b.AppendLE<std::uint32_t>(0xAABBCCDD);
             b.SetPosition(1);
             b.AppendLE<std::uint8_t>(0);
         },
         "DD 00 BB AA", 2},
        {"write past the end fills the gap with zeros",
         [](TRecordBuffer& b) {
             b.AppendLE<std::uint8_t>(9);
             b.SetPosition(3);
             b.AppendLE<std::uint8_t>(8);
         },
         "09 00 00 08", 4},
        {"growth after a shrink reads as zeros",
         [](TRecordBuffer& b) {
             b.AppendLE<std::uint32_t>(0xFFFFFFFF);
             b.SetSize(1);
             b.SetSize(3);
         },
         "FF 00 00", 1},
        {"a block larger than the first capacity",
         [](TRecordBuffer& b) {
             const std::string big(1000, '\x11');
             b.Append(big.data(), big.size());
             b.SetSize(2);
         },
         "11 11", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TRecordBuffer b;
        row.steps(b);
        EXPECT_EQ(Hex(Held(b)), row.bytes);
        EXPECT_EQ(b.Pos(), row.pos);
    }
}

TEST(RecordBuffer, MisuseRaises)
{
    TRecordBuffer b;
    EXPECT_EQ(b.Memory(), nullptr);
    EXPECT_THROW(b.SetSize(-1), rtl::EStreamError);
    b.SetPosition(-1);
    EXPECT_THROW(b.WriteU8(1), rtl::EWriteError);
    char c;
    EXPECT_EQ(b.Read(&c, 1), 0);
}

}  // namespace
}  // namespace data
