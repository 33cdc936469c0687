// The system's own UTF-8 conversions (see utf8.h for the reading and writing
// rules). Every decoding routine first counts or decodes into the scratch
// buffer as UTF-16 and only then touches its destination, so a malformed
// source leaves the destination as it was. Writers into fixed buffers leave a
// character out whole when it does not fit, so output never ends in a cut
// sequence.
#include "core/values/utf8.h"

#include <cstring>
#include <new>

#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

using rtl::codec::CodePage;

// Byte count of a buffer argument: a negative count reads up to the first
// zero byte; a null pointer is the empty text.
std::int64_t Resolve(const char* p, std::int64_t n)
{
    if (p == nullptr)
        return 0;
    if (n < 0)
        return static_cast<std::int64_t>(std::strlen(p));
    return n;
}

[[noreturn]] void ThrowMalformed() { throw rtl::Exception(kMalformedUtf8Text); }

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Reads one unit at p[i]; false when the sequence is malformed or cut.
bool ReadUnit(const unsigned char* p, std::int64_t n, std::int64_t& i, char16_t& unit)
{
    unsigned char lead = p[i];
    if (lead < 0x80) {
        unit = lead;
        ++i;
        return true;
    }
    std::int64_t length = (lead & 0x20) ? 3 : 2;
    if (n - i < length)
        return false;
    std::uint32_t value = lead & 0x3F;
    for (std::int64_t k = 1; k < length; ++k) {
        unsigned char b = p[i + k];
        if (!IsContinuation(b))
            return false;
        value = (value << 6) | (b & 0x3F);
    }
    unit = static_cast<char16_t>(value & 0xFFFF);
    i += length;
    return true;
}

// Decodes p[0..n) into units (room for Utf8CharCount units); raises on a
// malformed source. Returns the units written.
std::int64_t DecodeOrThrow(const char* p, std::int64_t n, char16_t* units)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    std::int64_t i = 0;
    std::int64_t count = 0;
    while (i < n) {
        if (!ReadUnit(bytes, n, i, units[count]))
            ThrowMalformed();
        ++count;
    }
    return count;
}

int UnitSize(char16_t u) { return u < 0x80 ? 1 : (u < 0x800 ? 2 : 3); }

// Writes one unit in the per-unit form; returns the bytes written.
int WriteUnit(char16_t u, char* out)
{
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = static_cast<char>(0xC0 | (u >> 6));
        out[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (u >> 12));
    out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void UnitsToUtf8(const char16_t* units, std::int64_t count, std::string& out)
{
    std::string result(static_cast<size_t>(Utf16ToUtf8Size(units, count)), '\0');
    char* w = result.data();
    for (std::int64_t i = 0; i < count; ++i)
        w += WriteUnit(units[i], w);
    out = std::move(result);
}

// Writes units into dest as whole characters (a surrogate pair is one) while
// they fit in destSize - 1 bytes, then the terminating zero.
std::int64_t UnitsToUtf8Buf(const char16_t* units, std::int64_t count, char* dest,
                            std::int64_t destSize)
{
    std::int64_t room = destSize - 1;
    std::int64_t written = 0;
    std::int64_t i = 0;
    while (i < count) {
        std::int64_t take = 1;
        if (IsHighSurrogate(units[i]) && i + 1 < count && IsLowSurrogate(units[i + 1]))
            take = 2;
        std::int64_t size = 0;
        for (std::int64_t k = 0; k < take; ++k)
            size += UnitSize(units[i + k]);
        if (written + size > room)
            break;
        for (std::int64_t k = 0; k < take; ++k)
            written += WriteUnit(units[i + k], dest + written);
        i += take;
    }
    dest[written] = '\0';
    return written;
}

char16_t* Units(TScratchBuf& buf) { return static_cast<char16_t*>(buf.data); }

// Decodes a UTF-8 argument into buf as UTF-16 (raising when malformed) and
// returns the unit count.
std::int64_t DecodeToScratch(const char* p, std::int64_t n, TScratchBuf& buf)
{
    ScratchBufAlloc(buf, 2 * n);
    return DecodeOrThrow(p, n, Units(buf));
}

std::int64_t MapCase(const char* p, std::int64_t n, char* dest, std::int64_t destSize,
                     char32_t (*map)(char32_t))
{
    if (dest == nullptr || destSize <= 0)
        return 0;
    n = Resolve(p, n);
    TScratchBuf buf;
    std::int64_t count = DecodeToScratch(p, n, buf);
    char16_t* units = Units(buf);
    for (std::int64_t i = 0; i < count; ++i) {
        // Surrogate units are halves of characters outside the mapped
        // scripts; every mapped character stays inside the BMP.
        if (!IsHighSurrogate(units[i]) && !IsLowSurrogate(units[i]))
            units[i] = static_cast<char16_t>(map(units[i]));
    }
    return UnitsToUtf8Buf(units, count, dest, destSize);
}

}  // namespace

TScratchBuf::~TScratchBuf() { ScratchBufFree(*this); }

void ScratchBufAlloc(TScratchBuf& buf, std::int64_t n)
{
    ScratchBufFree(buf);
    std::int64_t need = n + 2;
    if (need <= TScratchBuf::kInlineSize)
        return;
    buf.data = ::operator new(static_cast<size_t>(need));
    buf.capacity = need;
}

void ScratchBufFree(TScratchBuf& buf)
{
    if (buf.data != buf.inlineArea)
        ::operator delete(buf.data);
    buf.data = buf.inlineArea;
    buf.capacity = TScratchBuf::kInlineSize;
}

bool IsAsciiBuf(const char* p, std::int64_t n)
{
    if (p == nullptr || n <= 0)
        return true;
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) & 0x80)
            return false;
    return true;
}

std::int64_t Utf8CharCount(const char* p, std::int64_t n)
{
    n = Resolve(p, n);
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    std::int64_t i = 0;
    std::int64_t count = 0;
    char16_t unit;
    while (i < n && ReadUnit(bytes, n, i, unit))
        ++count;
    return count;
}

std::int64_t Utf16ToUtf8Size(const char16_t* w, std::int64_t n)
{
    if (w == nullptr)
        return 0;
    if (n < 0)
        n = static_cast<std::int64_t>(std::char_traits<char16_t>::length(w));
    std::int64_t size = 0;
    for (std::int64_t i = 0; i < n; ++i)
        size += UnitSize(w[i]);
    return size;
}

void AnsiBufToUtf8(const char* p, std::int64_t n, std::string& out)
{
    n = Resolve(p, n);
    if (IsAsciiBuf(p, n)) {
        out.assign(p ? p : "", static_cast<size_t>(n));
        return;
    }
    TScratchBuf buf;
    ScratchBufAlloc(buf, 3 * n);
    char16_t* units = Units(buf);
    for (std::int64_t i = 0; i < n; ++i)
        units[i] = static_cast<char16_t>(rtl::codec::ByteToCodePoint(static_cast<unsigned char>(p[i])));
    UnitsToUtf8(units, n, out);
}

void AnsiToUtf8(std::string_view text, std::string& out)
{
    AnsiBufToUtf8(text.data(), static_cast<std::int64_t>(text.size()), out);
}

const char* AnsiToUtf8PChar(std::string_view text, std::string& holder)
{
    holder.clear();
    AnsiToUtf8(text, holder);
    return holder.c_str();
}

void WideToUtf8(std::u16string_view text, std::string& out)
{
    if (text.empty()) {
        out.clear();
        return;
    }
    UnitsToUtf8(text.data(), static_cast<std::int64_t>(text.size()), out);
}

void Utf8BufToAnsi(const char* p, std::int64_t n, std::string& out)
{
    n = Resolve(p, n);
    std::int64_t count = Utf8CharCount(p, n);
    if (count == n) {
        out.assign(p ? p : "", static_cast<size_t>(n));
        return;
    }
    TScratchBuf buf;
    ScratchBufAlloc(buf, 2 * count);
    std::int64_t units = DecodeOrThrow(p, n, Units(buf));
    out = rtl::codec::FromUtf16(std::u16string_view(Units(buf), static_cast<size_t>(units)));
}

void Utf8ToAnsi(std::string_view text, std::string& out)
{
    Utf8BufToAnsi(text.data(), static_cast<std::int64_t>(text.size()), out);
}

void Utf8BufToWide(const char* p, std::int64_t n, std::u16string& out)
{
    n = Resolve(p, n);
    std::int64_t count = Utf8CharCount(p, n);
    if (count == n) {
        out.assign(p, p + n);
        return;
    }
    TScratchBuf buf;
    ScratchBufAlloc(buf, 2 * count);
    std::int64_t units = DecodeOrThrow(p, n, Units(buf));
    out.assign(Units(buf), static_cast<size_t>(units));
}

std::int64_t Utf8BufToAnsiBuf(char* dest, std::int64_t destSize, const char* p, std::int64_t n)
{
    if (dest == nullptr || destSize <= 0)
        return 0;
    n = Resolve(p, n);
    TScratchBuf buf;
    ScratchBufAlloc(buf, 3 * n);
    std::int64_t units = DecodeOrThrow(p, n, Units(buf));
    if (units > destSize - 1)
        units = destSize - 1;
    std::string ansi =
        rtl::codec::FromUtf16(std::u16string_view(Units(buf), static_cast<size_t>(units)));
    std::memcpy(dest, ansi.data(), ansi.size());
    dest[ansi.size()] = '\0';
    return static_cast<std::int64_t>(ansi.size());
}

std::int64_t AnsiBufToUtf8Buf(char* dest, std::int64_t destSize, const char* p, std::int64_t n)
{
    if (dest == nullptr || destSize <= 0)
        return 0;
    n = Resolve(p, n);
    std::int64_t room = destSize - 1;
    std::int64_t written = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        auto unit = static_cast<char16_t>(rtl::codec::ByteToCodePoint(static_cast<unsigned char>(p[i])));
        if (written + UnitSize(unit) > room)
            break;
        written += WriteUnit(unit, dest + written);
    }
    dest[written] = '\0';
    return written;
}

int Utf8CompareText(const char* text1, std::int64_t len1, const char* text2, bool ignoreCase,
                    std::int64_t len2)
{
    len1 = Resolve(text1, len1);
    len2 = Resolve(text2, len2);
    std::string_view a(text1 ? text1 : "", static_cast<size_t>(len1));
    std::string_view b(text2 ? text2 : "", static_cast<size_t>(len2));
    // Both texts are decoded (and checked) first; the order itself is taken
    // on their standard UTF-8 form.
    std::string standardA, standardB;
    if (!IsAsciiBuf(a.data(), len1)) {
        TScratchBuf buf;
        std::int64_t units = DecodeToScratch(a.data(), len1, buf);
        standardA = rtl::codec::Utf16ToUtf8(std::u16string_view(Units(buf), static_cast<size_t>(units)));
        a = standardA;
    }
    if (!IsAsciiBuf(b.data(), len2)) {
        TScratchBuf buf;
        std::int64_t units = DecodeToScratch(b.data(), len2, buf);
        standardB = rtl::codec::Utf16ToUtf8(std::u16string_view(Units(buf), static_cast<size_t>(units)));
        b = standardB;
    }
    int order = ignoreCase ? rtl::text::CollateRuNoCase(a, b) : rtl::text::CollateRu(a, b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::int64_t Utf8UpperCase(const char* p, std::int64_t n, char* dest, std::int64_t destSize)
{
    return MapCase(p, n, dest, destSize, rtl::text::UpperChar);
}

std::int64_t Utf8LowerCase(const char* p, std::int64_t n, char* dest, std::int64_t destSize)
{
    return MapCase(p, n, dest, destSize, rtl::text::LowerChar);
}

}  // namespace core
