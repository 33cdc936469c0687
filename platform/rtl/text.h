// Text helpers over UTF-8 strings that count characters, never bytes.
//
// Every length, position, width, padding or cut on user text goes through
// here; size()/substr() on user text would split Cyrillic letters. Positions
// are 0-based character indexes. Case mapping covers Latin and Cyrillic
// (Ё/ё included); other characters stay as they are. Order comes in two
// forms: Compare1251 (the byte order of the 1251 encoding, which stored
// indexes of the original used) and CollateRu (a fixed Russian alphabet
// order, Ё right after Е, independent of ICU and the C locale).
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
// Cuts so that the 1251 encoding fits maxBytes (for fixed-width fields).
std::string Truncate1251(std::string_view s, size_t maxBytes);

char32_t UpperChar(char32_t c);
char32_t LowerChar(char32_t c);
std::string Upper(std::string_view s);
std::string Lower(std::string_view s);
bool SameText(std::string_view a, std::string_view b);  // ignoring Latin+Cyrillic case
int CompareText(std::string_view a, std::string_view b); // case-insensitive, 1251 order

std::string Trim(std::string_view s);       // blanks and control characters (<= ' ')
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Byte order of the 1251 encoding of both texts (<0, 0, >0).
int Compare1251(std::string_view a, std::string_view b);
// Fixed Russian collation: digits, Latin, Cyrillic with Ё after Е.
int CollateRu(std::string_view a, std::string_view b);
int CollateRuNoCase(std::string_view a, std::string_view b);

// Splits on a separator character (empty pieces kept).
std::vector<std::string> Split(std::string_view s, char sep);

bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

}  // namespace rtl::text
