// Stream varints: see varint.h for the byte layout.
#include "core/base/convert/varint.h"

#include <algorithm>

#include "platform/rtl/exceptions.h"

namespace core {

std::uint64_t ReadUvarint(rtl::TStream& stream)
{
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        std::uint8_t b;
        stream.ReadBuffer(&b, 1);
        // The tenth byte may carry only the top bit of a 64-bit value; more
        // would be silently lost, so a longer encoding is malformed input.
        if (shift == 63 && b > 1)
            throw rtl::EReadError("Malformed varint: value exceeds 64 bits");
        value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0)
            return value;
    }
}

void WriteUvarint(rtl::TStream& stream, std::uint64_t value)
{
    std::uint8_t buf[10];
    int n = 0;
    while (value > 0x7F) {
        buf[n++] = static_cast<std::uint8_t>(value & 0x7F) | 0x80;
        value >>= 7;
    }
    buf[n++] = static_cast<std::uint8_t>(value);
    stream.WriteBuffer(buf, n);
}

std::int64_t ReadSvarint(rtl::TStream& stream)
{
    const std::uint64_t u = ReadUvarint(stream);
    return static_cast<std::int64_t>((u >> 1) ^ (~(u & 1) + 1));
}

void WriteSvarint(rtl::TStream& stream, std::int64_t value)
{
    const std::uint64_t zigzag =
        (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
    WriteUvarint(stream, zigzag);
}

void WriteUvarintArray(rtl::TStream& stream, std::span<const std::int32_t> values)
{
    WriteUvarint(stream, values.size());
    for (std::int32_t v : values)
        WriteUvarint(stream, static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
}

void ReadUvarintArray(rtl::TStream& stream, std::vector<std::int32_t>& values, bool append)
{
    if (!append)
        values.clear();
    const std::uint64_t count = ReadUvarint(stream);
    // The count comes from the stream: reserve no more than a small block so
    // that a corrupt count ends in a read error, not in a huge allocation.
    values.reserve(values.size() + static_cast<size_t>(std::min<std::uint64_t>(count, 4096)));
    for (std::uint64_t i = 0; i < count; ++i)
        values.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadUvarint(stream))));
}

}  // namespace core
