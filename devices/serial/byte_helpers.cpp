// Byte and text helpers for frame logs (see the header).
#include "devices/serial/byte_helpers.h"

#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"

namespace serial {

std::int32_t IndexOf(const void* bytes, std::int32_t count, std::uint8_t value)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (std::int32_t i = 0; i < count; ++i)
        if (p[i] == value)
            return i;
    // A count of zero or less skips the loop and also ends here.
    return -1;
}

std::string BytesToPrintable(const void* bytes, std::int32_t count, char32_t replacement, std::string_view format)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::string out;
    for (std::int32_t i = 0; i < count; ++i) {
        // Printing starts at 32, the space. Bytes from 128 up pass this test too and get their
        // character from the code page conversion.
        if (p[i] >= 32)
            rtl::codec::AppendUtf8(out, rtl::codec::ByteToCodePoint(p[i]));
        else if (replacement != 0)
            rtl::codec::AppendUtf8(out, replacement);
        else if (!format.empty())
            out += rtl::Format(format, {static_cast<int>(p[i])});
    }
    return out;
}

std::string CharsToStr(const void* bytes, std::int32_t count)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::int32_t length = 0;
    // The count is tested first, so a text that fills the whole buffer without a zero byte is
    // never read past its end.
    while (length < count && p[length] != 0)
        ++length;
    return rtl::codec::ToUtf8(std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length)));
}

std::uint32_t BcdToInt(const void* bytes, std::int32_t count)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::uint32_t value = 0;
    // Each byte adds two decimal digits, starting from the last one: the bytes 34 12 (hex) give
    // 12, then 12 * 100 + 34 = 1234. Four bytes reach at most 99999999 with decimal digits, which
    // fits the result.
    for (std::int32_t i = count - 1; i >= 0; --i)
        value = value * 100 + (p[i] >> 4) * 10u + (p[i] & 0x0Fu);
    return value;
}

}  // namespace serial
