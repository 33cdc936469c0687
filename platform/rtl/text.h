// Text helpers over UTF-8 strings that count characters, never bytes.
//
// Every length, position, width, padding or cut on user text goes through
// here; size()/substr() on user text would split Cyrillic letters. Positions
// are 0-based character indexes, and a malformed byte counts as one
// character. Case mapping covers ASCII and Latin-1 letters and Cyrillic
// (Ё/ё and the other letters of U+0400-U+045F, Ґ/ґ); other characters and
// malformed bytes stay as they are. Order comes in two forms: Compare1251
// (the byte order of the 1251 encoding, which stored indexes of the original
// used) and CollateRu (a fixed Russian alphabet order, Ё right after Е,
// independent of ICU and the C locale).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rtl::text {

size_t Length(std::string_view s);
// Byte offset of character index (the string's size when past the end).
size_t ByteOffset(std::string_view s, size_t charIndex);
// Characters [start, start+count) cut whole; out-of-range parts are empty.
std::string Mid(std::string_view s, size_t start, size_t count = std::string_view::npos);
std::string Left(std::string_view s, size_t count);
std::string Right(std::string_view s, size_t count);
// Pads with fill up to width characters (never cuts).
std::string PadLeft(std::string_view s, size_t width, char32_t fill = U' ');
std::string PadRight(std::string_view s, size_t width, char32_t fill = U' ');
// Cuts to at most width characters.
std::string Truncate(std::string_view s, size_t width);
// Cuts so that the 1251 encoding fits maxBytes (for fixed-width fields); one
// character is one byte there, an unmappable one becoming '?'.
std::string Truncate1251(std::string_view s, size_t maxBytes);

char32_t UpperChar(char32_t c);
char32_t LowerChar(char32_t c);
std::string Upper(std::string_view s);
std::string Lower(std::string_view s);
// Upper and Lower appended to out, whose room a caller may keep between calls.
void AppendUpper(std::string& out, std::string_view s);
void AppendLower(std::string& out, std::string_view s);
// Upper and Lower written into out, which has room for s.size() bytes: the
// case of a character never changes its length in bytes.
void UpperInto(char* out, std::string_view s);
void LowerInto(char* out, std::string_view s);
bool SameText(std::string_view a, std::string_view b);  // ignoring Latin+Cyrillic case
// Case-insensitive, in the 1251 order of the uppercase forms (-1, 0, 1).
int CompareText(std::string_view a, std::string_view b);
// Appends the sort key of s: byte strings whose byte order (memcmp, then the
// shorter first) is CompareText's order, equal exactly when CompareText finds
// the texts equal. Sorted containers keep it so that a comparison is memcmp.
void AppendCompareTextKey(std::string& out, std::string_view s);

std::string Trim(std::string_view s);       // blanks and control characters (<= ' ')
std::string_view TrimView(std::string_view s);  // the same, as a part of s
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Byte order of the 1251 encoding of both texts (-1, 0, 1). Characters the
// code page lacks order after all 256 bytes, by code point, rather than as
// '?', so that only equal texts compare equal.
int Compare1251(std::string_view a, std::string_view b);
// Fixed Russian collation, compared character by character on these groups:
//   1. characters of code page 1251 that are neither digits nor letters
//      (controls, blank, punctuation, symbols such as « » № –), by code point;
//   2. digits 0-9;
//   3. Latin letters A-Z;
//   4. the Cyrillic letters of code page 1251 in alphabet order:
//      А Б В Г Ґ Ѓ Д Ђ Е Ё Є Ж З Ѕ И І Ї Й Ј К Ќ Л Љ М Н Њ О П Р С Т Ћ
//      У Ў Ф Х Ц Ч Џ Ш Щ Ъ Ы Ь Э Ю Я (Russian, with each other letter right
//      after the Russian one it follows in its own alphabet);
//   5. every other character by code point, then malformed bytes.
// Case is ignored first; a shorter text that is a prefix of a longer one
// comes first. CollateRuNoCase stops there ("ёлка" equals "ЁЛКА"); CollateRu
// then orders texts that differ only in case by their first such difference,
// lowercase first ("ёлка" < "Ёлка" < "ЁЛКА"), so it is 0 only for equal texts.
int CollateRu(std::string_view a, std::string_view b);
int CollateRuNoCase(std::string_view a, std::string_view b);

// Splits on a separator character (empty pieces kept: n separators give n + 1
// pieces, the empty text one empty piece). sep must be an ASCII character.
std::vector<std::string> Split(std::string_view s, char sep);

bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

}  // namespace rtl::text
