// The system's own UTF-8 conversions between 1251 ("ANSI") bytes, UTF-16
// ("wide") text and UTF-8, with a stack scratch buffer for the intermediate
// UTF-16 form.
//
// These are NOT the standard codec (rtl::codec): they keep the older rules
// that the byte encoding, JSON and the SQLite paths were written against, and
// which stored texts depend on:
//  1. UTF-8 is written per UTF-16 unit: 1, 2 or 3 bytes, so a character
//     outside the BMP becomes its surrogate pair as two 3-byte sequences
//     (U+1F600 -> ED A0 BD ED B8 80). No 4-byte sequence is ever written.
//  2. Reading: a lead byte with 0x20 set starts a 3-byte sequence, otherwise
//     a 2-byte one; continuation bytes must be 10xxxxxx; the unit is the low
//     six bits of each byte, cut to 16 bits. Overlong forms and encoded
//     surrogates pass; a 4-byte lead reads as a 3-byte lead, so a real 4-byte
//     sequence ends up malformed.
//  3. A malformed source raises rtl::Exception "Malformed UTF8 text" and
//     leaves the destination as it was; Utf8CharCount never raises but stops
//     counting at the first malformed sequence.
//  4. Buffers are a pointer and a byte count; a negative count means up to
//     the first zero byte and a null pointer is the empty text.
// ANSI is code page 1251 through rtl::codec; a character 1251 lacks becomes
// '?' (a surrogate pair counts as one character) and is counted there.
// Comparison and case mapping use rtl::text (the fixed Russian order, Latin
// and Cyrillic case), not the C locale. Use rtl::codec for everything else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

inline constexpr char kMalformedUtf8Text[] = "Malformed UTF8 text";

// Holds a conversion's intermediate text: the inline area when the request
// fits, otherwise one heap block that ScratchBufFree (or the destructor)
// releases. The inline area makes ordinary texts convert without a heap
// allocation.
struct TScratchBuf {
    static constexpr std::int64_t kInlineSize = 4084;

    TScratchBuf() = default;
    TScratchBuf(const TScratchBuf&) = delete;
    TScratchBuf& operator=(const TScratchBuf&) = delete;
    ~TScratchBuf();

    void* data = inlineArea;
    std::int64_t capacity = kInlineSize;
    alignas(8) unsigned char inlineArea[kInlineSize];
};

// Prepares buf for n + 2 bytes: the inline area (capacity 4,084) when that
// fits, otherwise a heap block of exactly n + 2 bytes. A heap block from an
// earlier call is released first.
void ScratchBufAlloc(TScratchBuf& buf, std::int64_t n);
// Releases a heap block and returns buf to its inline area.
void ScratchBufFree(TScratchBuf& buf);

// True when no byte of p[0..n) has bit 7 set; true for n <= 0.
bool IsAsciiBuf(const char* p, std::int64_t n);
// UTF-16 units that p[0..n) reads as, up to the first malformed or cut
// sequence.
std::int64_t Utf8CharCount(const char* p, std::int64_t n);
// UTF-8 bytes of n UTF-16 units (1, 2 or 3 per unit).
std::int64_t Utf16ToUtf8Size(const char16_t* w, std::int64_t n);

void AnsiBufToUtf8(const char* p, std::int64_t n, std::string& out);
void AnsiToUtf8(std::string_view text, std::string& out);
// Converts into holder (reset first) and returns holder's characters.
const char* AnsiToUtf8PChar(std::string_view text, std::string& holder);
void WideToUtf8(std::u16string_view text, std::string& out);

void Utf8BufToAnsi(const char* p, std::int64_t n, std::string& out);
void Utf8ToAnsi(std::string_view text, std::string& out);
void Utf8BufToWide(const char* p, std::int64_t n, std::u16string& out);

// Into a caller's buffer of destSize bytes, always zero-terminated (nothing
// is written when destSize <= 0). Return the bytes written before the zero.
// Utf8BufToAnsiBuf keeps at most destSize - 1 UTF-16 units; AnsiBufToUtf8Buf
// stops before the first character whose bytes would not fit.
std::int64_t Utf8BufToAnsiBuf(char* dest, std::int64_t destSize, const char* p, std::int64_t n);
std::int64_t AnsiBufToUtf8Buf(char* dest, std::int64_t destSize, const char* p, std::int64_t n);

// -1, 0 or 1 in the fixed Russian order of rtl::text (CollateRuNoCase when
// ignoreCase, else CollateRu). The SQLite layer registers both forms.
int Utf8CompareText(const char* text1, std::int64_t len1, const char* text2, bool ignoreCase,
                    std::int64_t len2);

// Case-mapped UTF-8 of p[0..n) into dest, written per unit as above and
// stopping before the first character (a surrogate pair is one) whose bytes
// would not fit in destSize - 1; zero-terminated; returns the bytes written.
std::int64_t Utf8UpperCase(const char* p, std::int64_t n, char* dest, std::int64_t destSize);
std::int64_t Utf8LowerCase(const char* p, std::int64_t n, char* dest, std::int64_t destSize);

}  // namespace core
