// Growable byte arrays; see the header.
#include "core/base/byte_buffers.h"

#include <string.h>

#include <algorithm>
#include <limits>

#include "platform/rtl/exceptions.h"

namespace core {

std::uint8_t* DybReserve(TDynBytes& bytes, std::int32_t count)
{
    if (count <= 0) return nullptr;
    const std::size_t at = bytes.size();
    bytes.resize(at + static_cast<std::size_t>(count));
    return bytes.data() + at;
}

void DybAddBytes(TDynBytes& bytes, const void* memory, std::int32_t count)
{
    if (count <= 0) return;
    const auto* from = static_cast<const std::uint8_t*>(memory);
    bytes.insert(bytes.end(), from, from + count);
}

void DybAddStrZ(TDynBytes& bytes, std::string_view text, std::int32_t length)
{
    if (length < 0 || length == std::numeric_limits<std::int32_t>::max()) return;
    std::uint8_t* to = DybReserve(bytes, length + 1);
    const std::size_t copied = std::min<std::size_t>(text.size(), static_cast<std::size_t>(length));
    if (copied > 0) memcpy(to, text.data(), copied);
    // The rest, terminator included, is already zero.
}

void DybAddStrZ(TDynBytes& bytes, std::string_view text)
{
    if (text.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return;
    DybAddStrZ(bytes, text, static_cast<std::int32_t>(text.size()));
}

void DybGrowAdd(TDynBytes& bytes, std::int32_t& used, const void* memory, std::int32_t growDivisor,
                std::int32_t count)
{
    if (count <= 0) return;
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (used < 0 || used > size) throw rtl::Exception("DybGrowAdd: used length outside the array");
    const std::int64_t free = size - used;
    if (free < count) {
        std::int64_t grow = growDivisor != 0 ? (size / growDivisor + 3) / 4 * 4 : free;
        grow = std::max(grow, static_cast<std::int64_t>(count) - free);
        bytes.resize(static_cast<std::size_t>(size + grow));
    }
    memcpy(bytes.data() + used, memory, static_cast<std::size_t>(count));
    used += count;
}

std::string BytesToHexStr(const TDynBytes& bytes, std::string_view separator, std::string_view prefix)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out += separator;
        out += prefix;
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

}  // namespace core
