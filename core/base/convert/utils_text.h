// Text tests, splitting, hexadecimal, layout of short lines, phone numbers,
// e-mail addresses and EAN codes: the text half of the common utility module.
//
// Texts are UTF-8; every length, position and width here counts characters,
// and letter case follows rtl::text (Latin and Cyrillic). Lists are plain
// string vectors. Several routines keep quirks callers depend on (SplitQuoted
// drops an unclosed quoted part, IsValidEmail rejects a full stop before the
// "@"); the header comments state them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core::utils {

using TStringList = std::vector<std::string>;

bool StartsWith(std::string_view text, std::string_view prefix, bool caseSensitive);
bool EndsWith(std::string_view text, std::string_view suffix, bool caseSensitive);
std::string AsUppercase(std::string_view text);
std::string AsLowercase(std::string_view text);

// Pieces between occurrences of the separator text, each trimmed of blanks
// when trim is set; a trailing separator gives a final empty piece, the
// empty text gives none.
TStringList Substrings(std::string_view text, std::string_view separator, bool trim);
// The same pieces written over the list from its first item: existing items
// are replaced, further pieces added, items after the last piece kept.
void SubstringsInto(TStringList& list, std::string_view text, std::string_view separator, bool trim);

// Adds every maximal run of characters found in `characters` (after emptying
// the list when clear is set); returns the list.
TStringList& ExtractWordsInto(std::string_view text, std::string_view characters, TStringList& list,
                              bool clear);
// The runs of the digits 0 to 9.
TStringList ExtractWords(std::string_view text);

// Every occurrence of oldText replaced, searching again over the changed
// text (so "aaa" with "aa" -> "a" gives "a"). When newText itself contains
// oldText that would never end; such a call replaces in one left-to-right
// pass instead.
std::string StrRep(std::string_view text, std::string_view oldText, std::string_view newText);
std::size_t CharCountInStr(std::string_view text, char32_t c);
// The text unchanged when its last visible character is ".", "!" or "?" (or
// it has none), else followed by the ending.
std::string ClosedSentence(std::string_view text, std::string_view ending);

// The text's C string; nullptr for an empty text when nilWhenEmpty is set.
const char* StrPtr(const std::string& text, bool nilWhenEmpty);
std::string PtrStr(const char* p);

inline std::string Bool2Str(bool b) { return b ? "true" : "false"; }
inline std::string Bool2StrDigit(bool b) { return b ? "1" : "0"; }
inline int Bool2Int(bool b) { return b ? 1 : 0; }
inline bool Int2Bool(int i) { return i > 0; }
inline bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
// 0-9 for digits, 10-35 for Latin letters of either case; anything else
// raises rtl::Exception "unable to get digit value from #<code>" (the code
// in code page 1251 where the character has one).
int DigitValue(char32_t c);
// The trimmed text is not empty and holds only the digits 0 to 9.
bool AllDigits(std::string_view text);

// Two upper-case hex digits a byte, one blank between bytes when spaced.
std::string EncodeHex(const void* bytes, std::size_t count, bool spaced);
inline std::string EncodeHex(std::string_view bytes, bool spaced)
{
    return EncodeHex(bytes.data(), bytes.size(), spaced);
}
// Bytes from the hex digits of the text from the 1-based character position
// on; other characters are skipped, an odd last digit is dropped, and at
// most maxBytes bytes are produced.
std::string DecodeHex(std::string_view text, std::size_t maxBytes, std::size_t startPos = 1);
// A typed "." becomes the locale's decimal separator.
void FixDecimalChar(char32_t& c);

// Adds the lines of the text to the list, cutting lines longer than width
// characters at blanks (hard at the width where a piece has none); returns
// the list. A width below 1 counts as 1.
TStringList& WrapTextToLines(std::string_view text, TStringList& list, int width);
// Left, centre and right texts in a line of the width; no padding when they
// do not fit.
std::string AlignInLine(std::string_view left, std::string_view centre, std::string_view right,
                        int width);
inline std::string JustifyPair(std::string_view left, std::string_view right, int width)
{
    return AlignInLine(left, "", right, width);
}
// Elements between separators outside quotes ("'" or the double quote, a
// doubled quote standing for one); separator 0 means any blank or control
// character. Every element is trimmed; see the .cpp for the end rules.
std::vector<std::string> SplitQuoted(std::string_view text, char32_t separator, bool dequote);

// Strips "(", ")", "-" and blanks and turns a leading 8 into +7; writes the
// number back only when it is then valid ("+" and more than ten digits).
// Returns emptyResult for an empty number.
bool NormalizePhoneNumber(std::string& number, bool emptyResult);
bool IsValidEmail(std::string_view text, bool emptyAllowed);

// EAN-8/EAN-13 checks.
bool IsEAN8or13CodeLike(std::string_view text);
// The check digit for the first count digits ('0' + (10 - sum mod 10) mod 10,
// digits at positions count, count-2, ... weighing 3).
char BarCodeCheckSum(std::string_view text, std::size_t count);
bool BarCodeCheckSumValid(std::string_view text);
bool IsValidEAN8or13Code(std::string_view text);

}  // namespace core::utils
