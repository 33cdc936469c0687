// The one text codec of the system: code page 1251 (and 866 where the
// Firebird client's OEM conversion needs it) <-> UTF-8 <-> UTF-16.
//
// Inside, every text is a UTF-8 std::string. Formats that fix 8-bit text
// (stream fields, records, ini files, device frames, receipts) convert at the
// boundary with these functions. UTF-8 here is the standard one: 4-byte
// sequences decode to one code point and become a surrogate pair in UTF-16.
// A character the code page lacks becomes "?" and is counted, so the log can
// report lost characters; malformed UTF-8 input decodes to U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rtl::codec {

enum class CodePage : int { Win1251 = 1251, Dos866 = 866 };

// 8-bit bytes of the code page -> UTF-8. Every byte maps (1251's one unused
// byte 0x98 maps to U+0098 so that all 256 bytes round-trip).
std::string ToUtf8(std::string_view bytes, CodePage cp = CodePage::Win1251);
// UTF-8 -> 8-bit bytes of the code page; unmappable characters become '?'
// (each malformed byte too, since it decodes to U+FFFD).
std::string FromUtf8(std::string_view utf8, CodePage cp = CodePage::Win1251);

// One character of the code page <-> code point (-1 when unmappable).
char32_t ByteToCodePoint(unsigned char byte, CodePage cp = CodePage::Win1251);
int CodePointToByte(char32_t cp, CodePage page = CodePage::Win1251);

// 8-bit bytes of the code page <-> UTF-16: one unit per byte one way, one
// byte per character the other; a character the code page lacks (a surrogate
// pair is one character, a lone surrogate unit another) becomes '?'.
std::u16string ToUtf16(std::string_view bytes, CodePage cp = CodePage::Win1251);
std::string FromUtf16(std::u16string_view utf16, CodePage cp = CodePage::Win1251);

std::u16string Utf8ToUtf16(std::string_view utf8);
// A lone surrogate unit is not a character: it becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
std::u32string Utf8ToUtf32(std::string_view utf8);
std::string Utf32ToUtf8(std::u32string_view utf32);
// Surrogate code points and values above U+10FFFF are written as U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

// Decodes the code point starting at pos and advances pos past it.
// Malformed or truncated input (a stray continuation byte, an overlong form,
// an encoded surrogate, a value above U+10FFFF, a sequence cut short) yields
// U+FFFD and advances by one byte, so every byte is consumed exactly once.
char32_t DecodeUtf8(std::string_view utf8, size_t& pos);

bool IsValidUtf8(std::string_view utf8);

// Number of characters replaced by '?' since the process started.
std::uint64_t UnmappableCount();

}  // namespace rtl::codec
