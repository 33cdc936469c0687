// Growable byte arrays for building device messages: append blocks, append
// zero-terminated texts, append at a separate used length (the buffered
// streams grow their buffer this way), and dump as hexadecimal.
//
// The arrays are the caller's; nothing here is locked. Texts are appended
// as the bytes given: a user text goes to a device as code page 1251, so
// convert it first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

using TDynBytes = std::vector<std::uint8_t>;

// count new bytes appended at the end (zero-filled); the first of them, or
// nullptr when count is 0 or less. The pointer lives until the next change
// of the array.
std::uint8_t* DybReserve(TDynBytes& bytes, std::int32_t count);
// Appends count bytes of memory; nothing for 0 or less.
void DybAddBytes(TDynBytes& bytes, const void* memory, std::int32_t count);
// Appends length bytes of text followed by a zero byte (length + 1 bytes);
// nothing when length is negative or 2147483647. Bytes beyond the text's
// end are appended as zeros rather than read from past its end.
void DybAddStrZ(TDynBytes& bytes, std::string_view text, std::int32_t length);
void DybAddStrZ(TDynBytes& bytes, std::string_view text);
// Copies count bytes at used (not at the array's end) and advances used.
// When fewer than count bytes are free after used the array grows by
// (size / growDivisor + 3) rounded down to a multiple of 4 (divisor 0: by
// the free space), or by the missing amount when that is larger. The array
// may end longer than used; the caller cuts it. Nothing for count 0 or
// less. A used length outside 0..size raises rtl::Exception.
void DybGrowAdd(TDynBytes& bytes, std::int32_t& used, const void* memory, std::int32_t growDivisor,
                std::int32_t count);
// Each byte as prefix plus two upper-case hexadecimal digits, separator
// between bytes; "" for no bytes.
std::string BytesToHexStr(const TDynBytes& bytes, std::string_view separator, std::string_view prefix);

}  // namespace core
