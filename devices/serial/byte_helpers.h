// Small byte and text helpers that drivers use to log and decode frames.
// The hexadecimal dump is core::BytesToHex (core/base/byte_dump.h); texts
// from devices are code page 1251 bytes, turned into our UTF-8 here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace serial {

// Index of the first byte equal to value, -1 when none.
std::int32_t IndexOf(const void* bytes, std::int32_t count, std::uint8_t value);
// The bytes as text; a byte below 32 becomes the replacement character when
// it is not 0, else the format (one integer argument, rtl::Format) when one
// is given, else it is dropped.
std::string BytesToPrintable(const void* bytes, std::int32_t count, char32_t replacement,
                             std::string_view format = {});
// The bytes up to the first zero byte (all of them when none).
std::string CharsToStr(const void* bytes, std::int32_t count);
// Packed BCD, the last byte most significant, without digit checks.
std::uint32_t BcdToInt(const void* bytes, std::int32_t count);

}  // namespace serial
