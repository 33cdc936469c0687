// The one text codec: code pages 1251 and 866 <-> UTF-8 <-> UTF-16.
//
// Every boundary that fixes 8-bit text (files, frames, records, the Firebird
// client) comes through here, so the tables below decide what stations store
// and send: a wrong entry corrupts data silently. Both tables are the
// published Windows mappings, with one addition: 1251 leaves 0x98 unassigned
// and we map it to U+0098 so that every byte survives a round trip through
// UTF-8. Both pages keep 0x00-0x7F as ASCII, which is what the fast paths rely
// on. The UTF-8 side is strict (no overlong forms, no encoded surrogates);
// the system's older, lenient UTF-8 reading lives apart in core/values/utf8.
#include "platform/rtl/codec.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <utility>

namespace rtl::codec {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Upper halves (0x80-0xFF) of the two code pages.
constexpr std::array<char16_t, 128> kHigh1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

constexpr std::array<char16_t, 128> kHigh866 = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 80
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 88
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 90
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 98
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // A0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // E0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // E8
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // F8
};

struct ReverseEntry {
    char16_t unit;
    unsigned char byte;
};
using ReverseTable = std::array<ReverseEntry, 128>;

constexpr ReverseTable MakeReverse(const std::array<char16_t, 128>& high)
{
    ReverseTable table{};
    for (size_t i = 0; i < high.size(); ++i)
        table[i] = ReverseEntry{high[i], static_cast<unsigned char>(0x80 + i)};
    std::sort(table.begin(), table.end(),
              [](const ReverseEntry& a, const ReverseEntry& b) { return a.unit < b.unit; });
    return table;
}

constexpr ReverseTable kReverse1251 = MakeReverse(kHigh1251);
constexpr ReverseTable kReverse866 = MakeReverse(kHigh866);

constexpr bool HasNoDuplicates(const ReverseTable& table)
{
    for (size_t i = 1; i < table.size(); ++i)
        if (table[i - 1].unit == table[i].unit)
            return false;
    return true;
}
static_assert(HasNoDuplicates(kReverse1251) && HasNoDuplicates(kReverse866),
              "a code page table maps two bytes to one character");

std::atomic<std::uint64_t> g_unmappable{0};

const std::array<char16_t, 128>& High(CodePage cp)
{
    return cp == CodePage::Dos866 ? kHigh866 : kHigh1251;
}

const ReverseTable& Reverse(CodePage cp)
{
    return cp == CodePage::Dos866 ? kReverse866 : kReverse1251;
}

// Length of the leading run of ASCII bytes, eight at a time.
size_t AsciiPrefix(std::string_view s)
{
    const char* p = s.data();
    size_t n = s.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL)
            break;
    }
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80)
        ++i;
    return i;
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Appends the 8-bit byte of code point c, or '?' (counted) when the page
// lacks it.
void AppendByte(std::string& out, char32_t c, CodePage cp, std::uint64_t& lost)
{
    int b = CodePointToByte(c, cp);
    if (b < 0) {
        out.push_back('?');
        ++lost;
    } else {
        out.push_back(static_cast<char>(b));
    }
}

void Count(std::uint64_t lost)
{
    if (lost)
        g_unmappable.fetch_add(lost, std::memory_order_relaxed);
}

}  // namespace

char32_t ByteToCodePoint(unsigned char byte, CodePage cp)
{
    if (byte < 0x80)
        return byte;
    return High(cp)[byte - 0x80];
}

int CodePointToByte(char32_t c, CodePage page)
{
    if (c < 0x80)
        return static_cast<int>(c);
    if (c > 0xFFFF)
        return -1;
    const ReverseTable& table = Reverse(page);
    auto it = std::lower_bound(table.begin(), table.end(), c,
                               [](const ReverseEntry& e, char32_t v) { return e.unit < v; });
    if (it == table.end() || it->unit != c)
        return -1;
    return it->byte;
}

std::string ToUtf8(std::string_view bytes, CodePage cp)
{
    size_t ascii = AsciiPrefix(bytes);
    std::string out(bytes.substr(0, ascii));
    if (ascii == bytes.size())
        return out;
    out.reserve(bytes.size() * 2);
    const auto& high = High(cp);
    for (size_t i = ascii; i < bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80)
            out.push_back(static_cast<char>(b));
        else
            AppendUtf8(out, high[b - 0x80]);
    }
    return out;
}

std::string FromUtf8(std::string_view utf8, CodePage cp)
{
    size_t ascii = AsciiPrefix(utf8);
    std::string out(utf8.substr(0, ascii));
    if (ascii == utf8.size())
        return out;
    std::uint64_t lost = 0;
    size_t pos = ascii;
    while (pos < utf8.size()) {
        auto b = static_cast<unsigned char>(utf8[pos]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++pos;
            continue;
        }
        AppendByte(out, DecodeUtf8(utf8, pos), cp, lost);
    }
    Count(lost);
    return out;
}

std::u16string ToUtf16(std::string_view bytes, CodePage cp)
{
    std::u16string out;
    out.reserve(bytes.size());
    const auto& high = High(cp);
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        out.push_back(b < 0x80 ? static_cast<char16_t>(b) : high[b - 0x80]);
    }
    return out;
}

std::string FromUtf16(std::u16string_view utf16, CodePage cp)
{
    std::string out;
    out.reserve(utf16.size());
    std::uint64_t lost = 0;
    for (size_t i = 0; i < utf16.size(); ++i) {
        char16_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF)
            ++i;  // a pair is one character, and no code page here has it
        AppendByte(out, u, cp, lost);
    }
    Count(lost);
    return out;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (IsSurrogate(c) || c > 0x10FFFF)
        c = kReplacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

char32_t DecodeUtf8(std::string_view s, size_t& pos)
{
    if (pos >= s.size())
        return kReplacement;
    auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    // Lead byte -> sequence length and the allowed range of the second byte
    // (the narrowed ranges exclude overlong forms, surrogates and values above
    // U+10FFFF, as the Unicode table of well-formed sequences does).
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t c;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        c = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        c = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        ++pos;
        return kReplacement;
    }
    if (s.size() - pos < len) {
        ++pos;
        return kReplacement;
    }
    auto b1 = static_cast<unsigned char>(s[pos + 1]);
    if (b1 < lo || b1 > hi) {
        ++pos;
        return kReplacement;
    }
    c = (c << 6) | (b1 & 0x3F);
    for (size_t k = 2; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[pos + k]);
        if (!IsContinuation(b)) {
            ++pos;
            return kReplacement;
        }
        c = (c << 6) | (b & 0x3F);
    }
    pos += len;
    return c;
}

bool IsValidUtf8(std::string_view s)
{
    size_t pos = AsciiPrefix(s);
    while (pos < s.size()) {
        size_t start = pos;
        char32_t c = DecodeUtf8(s, pos);
        // A real U+FFFD takes three bytes; a malformed byte only one.
        if (c == kReplacement && pos - start != 3)
            return false;
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    size_t ascii = AsciiPrefix(utf8);
    for (size_t i = 0; i < ascii; ++i)
        out.push_back(static_cast<char16_t>(utf8[i]));
    size_t pos = ascii;
    while (pos < utf8.size()) {
        char32_t c = DecodeUtf8(utf8, pos);
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, u);  // a lone surrogate becomes U+FFFD here
    }
    return out;
}

std::u32string Utf8ToUtf32(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size())
        out.push_back(DecodeUtf8(utf8, pos));
    return out;
}

std::string Utf32ToUtf8(std::u32string_view utf32)
{
    std::string out;
    out.reserve(utf32.size());
    for (char32_t c : utf32)
        AppendUtf8(out, c);
    return out;
}

std::uint64_t UnmappableCount() { return g_unmappable.load(std::memory_order_relaxed); }

}  // namespace rtl::codec
