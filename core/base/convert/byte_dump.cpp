// Hexadecimal dump of a byte buffer (see byte_dump.h).
#include "core/base/convert/byte_dump.h"

namespace core {

std::string BytesToHex(const void* buffer, std::int32_t count, std::int32_t digits, bool separated)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    if (count <= 0 || !buffer)
        return out;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    out.reserve(static_cast<std::size_t>(count) * (separated ? 3 : 2));
    for (std::int32_t i = 0; i < count; ++i) {
        if (separated && i > 0)
            out += ' ';
        const std::uint8_t b = bytes[i];
        const std::int32_t own = b > 0x0F ? 2 : 1;
        for (std::int32_t pad = own; pad < digits; ++pad)
            out += '0';
        if (own == 2)
            out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

}  // namespace core
