// Character-counting helpers, case mapping and the two fixed text orders.
//
// Everything here walks UTF-8 one character at a time with the codec's
// decoder, so a cut or a pad can never split a letter. A malformed byte is one
// character of its own: it is kept as it is by case mapping and cuts, and it
// orders after every real character, keyed by its byte value, so that two
// different texts never compare equal by accident (SQLite requires collations
// to be consistent). Stored indexes depend on Compare1251 and CollateRu:
// changing either order means rebuilding every index declared with them.
#include "platform/rtl/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <iterator>

#include "platform/rtl/codec.h"

namespace rtl::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Keys of malformed bytes: past every code point, one per byte value.
constexpr char32_t kMalformedBase = 0x110000;

bool IsAscii(unsigned char b) { return b < 0x80; }

// Next character as a key: its code point, or kMalformedBase + byte for a
// byte that starts no well-formed sequence.
char32_t NextChar(std::string_view s, size_t& pos)
{
    auto b = static_cast<unsigned char>(s[pos]);
    if (IsAscii(b)) {
        ++pos;
        return b;
    }
    size_t start = pos;
    char32_t c = codec::DecodeUtf8(s, pos);
    if (c == kReplacement && pos - start != 3)
        return kMalformedBase + b;
    return c;
}

// Byte offset reached after count characters from byte offset pos.
size_t Advance(std::string_view s, size_t pos, size_t count)
{
    while (count > 0 && pos < s.size()) {
        if (IsAscii(static_cast<unsigned char>(s[pos])))
            ++pos;
        else
            codec::DecodeUtf8(s, pos);
        --count;
    }
    return pos;
}

std::string Repeat(char32_t fill, size_t times)
{
    std::string one;
    codec::AppendUtf8(one, fill);
    std::string out;
    out.reserve(one.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += one;
    return out;
}

// Upper and lower case of every one- and two-byte character, as the bytes
// to write: the shop's name searches map every row they scan, so a look-up
// replaces the decoding, the range tests and the encoding. Both mappings
// keep each character's byte length (they change only Latin-1 and Cyrillic
// letters, two-byte characters into two-byte ones), which MapCaseInto
// relies on.
struct TCaseTable {
    std::array<char, 0x80> ascii{};
    // Indexed by the eleven payload bits of a lead byte 110xxxxx and a
    // continuation byte 10xxxxxx. Below 0x80 they are an overlong form,
    // malformed, and the entry gives the same two bytes back.
    std::array<std::array<char, 2>, 0x800> pair{};
};

template <typename Map>
TCaseTable MakeCaseTable(Map map)
{
    TCaseTable t;
    for (char32_t c = 0; c < t.ascii.size(); ++c) {
        const char32_t mapped = map(c);
        t.ascii[c] = static_cast<char>(mapped < 0x80 ? mapped : c);
    }
    for (char32_t c = 0; c < t.pair.size(); ++c) {
        char32_t mapped = c >= 0x80 ? map(c) : c;
        // A mapping that left its byte length would be written as the
        // character itself here and lose the change; none of ours does.
        if (c >= 0x80 && (mapped < 0x80 || mapped >= 0x800))
            mapped = c;
        t.pair[c] = {static_cast<char>(0xC0 | (mapped >> 6)), static_cast<char>(0x80 | (mapped & 0x3F))};
    }
    return t;
}

// Writes s.size() bytes into o: s with every character mapped by the table;
// characters it leaves alone (longer ones and malformed bytes included) are
// copied byte for byte. A lead byte of a two-byte sequence is never a
// continuation byte, so copying any other byte as it stands keeps the
// sequences after it intact.
void MapCaseInto(char* o, std::string_view s, const TCaseTable& t)
{
    const auto* in = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t pos = 0;
    while (pos < n) {
        const unsigned char b = in[pos];
        if (IsAscii(b)) {
            o[pos] = t.ascii[b];
            ++pos;
        } else if ((b & 0xE0) == 0xC0 && pos + 1 < n && (in[pos + 1] & 0xC0) == 0x80) {
            const unsigned c = (static_cast<unsigned>(b & 0x1F) << 6) | (in[pos + 1] & 0x3Fu);
            std::memcpy(o + pos, t.pair[c].data(), 2);
            pos += 2;
        } else {
            o[pos] = static_cast<char>(b);
            ++pos;
        }
    }
}

// Skips the common run of equal ASCII bytes: each is a whole character with
// equal keys in every order here.
size_t CommonAsciiPrefix(std::string_view a, std::string_view b)
{
    size_t i = 0;
    size_t n = std::min(a.size(), b.size());
    while (i < n && a[i] == b[i] && IsAscii(static_cast<unsigned char>(a[i])))
        ++i;
    return i;
}

// 1251 order key: the byte for characters of the code page; characters the
// page lacks and malformed bytes come after all 256 bytes.
std::uint32_t Key1251(char32_t c)
{
    if (c < 0x80)
        return c;
    if (c < kMalformedBase) {
        int b = codec::CodePointToByte(c);
        if (b >= 0)
            return static_cast<std::uint32_t>(b);
    }
    return 0x100 + c;
}

template <typename KeyOf>
int CompareKeys(std::string_view a, std::string_view b, KeyOf key)
{
    size_t i = CommonAsciiPrefix(a, b);
    size_t j = i;
    while (i < a.size() && j < b.size()) {
        std::uint32_t ka = key(NextChar(a, i));
        std::uint32_t kb = key(NextChar(b, j));
        if (ka != kb)
            return ka < kb ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// The Russian collation table. Weights are group << 24 | position:
//   group 0  characters of code page 1251 that are neither digits nor
//            letters (controls, blank, punctuation, symbols), by code point
//   group 1  digits 0-9
//   group 2  Latin letters a-z
//   group 3  Cyrillic letters of code page 1251 in the order of kCyrillic
//   group 4  every other character by code point (after case folding), then
//            malformed bytes
// Case is folded before weighing; CollateRu separates equal words that differ
// only in case afterwards, lowercase first.
constexpr char16_t kCyrillic[] = {
    u'а', u'б', u'в', u'г', u'ґ', u'ѓ', u'д', u'ђ', u'е', u'ё', u'є', u'ж', u'з', u'ѕ',
    u'и', u'і', u'ї', u'й', u'ј', u'к', u'ќ', u'л', u'љ', u'м', u'н', u'њ', u'о', u'п',
    u'р', u'с', u'т', u'ћ', u'у', u'ў', u'ф', u'х', u'ц', u'ч', u'џ', u'ш', u'щ', u'ъ',
    u'ы', u'ь', u'э', u'ю', u'я',
};

// Position in kCyrillic of the lowercase letters U+0430-U+045F and U+0491,
// or -1 for those the table lacks.
constexpr std::array<signed char, 0x31> MakeCyrillicIndex()
{
    std::array<signed char, 0x31> index{};
    for (auto& v : index)
        v = -1;
    for (size_t i = 0; i < std::size(kCyrillic); ++i) {
        char16_t c = kCyrillic[i];
        size_t slot = c == u'ґ' ? 0x30 : c - 0x430;
        index[slot] = static_cast<signed char>(i);
    }
    return index;
}
constexpr auto kCyrillicIndex = MakeCyrillicIndex();

std::uint32_t RuWeight(char32_t c)
{
    char32_t f = c < kMalformedBase ? LowerChar(c) : c;
    if (f >= '0' && f <= '9')
        return (1u << 24) | (f - '0');
    if (f >= 'a' && f <= 'z')
        return (2u << 24) | (f - 'a');
    int slot = -1;
    if (f >= 0x430 && f <= 0x45F)
        slot = static_cast<int>(f - 0x430);
    else if (f == 0x491)
        slot = 0x30;
    if (slot >= 0 && kCyrillicIndex[slot] >= 0)
        return (3u << 24) | static_cast<std::uint32_t>(kCyrillicIndex[slot]);
    if (f < kMalformedBase && codec::CodePointToByte(f) >= 0)
        return f;  // group 0: a 1251 character that is not a letter
    return (4u << 24) | f;
}

}  // namespace

size_t Length(std::string_view s)
{
    size_t count = 0;
    size_t pos = 0;
    while (pos < s.size()) {
        if (IsAscii(static_cast<unsigned char>(s[pos])))
            ++pos;
        else
            codec::DecodeUtf8(s, pos);
        ++count;
    }
    return count;
}

size_t ByteOffset(std::string_view s, size_t charIndex) { return Advance(s, 0, charIndex); }

std::string Mid(std::string_view s, size_t start, size_t count)
{
    size_t from = Advance(s, 0, start);
    size_t to = count == std::string_view::npos ? s.size() : Advance(s, from, count);
    return std::string(s.substr(from, to - from));
}

std::string Left(std::string_view s, size_t count) { return Mid(s, 0, count); }

std::string Right(std::string_view s, size_t count)
{
    size_t length = Length(s);
    if (count >= length)
        return std::string(s);
    return Mid(s, length - count);
}

std::string PadLeft(std::string_view s, size_t width, char32_t fill)
{
    size_t length = Length(s);
    if (length >= width)
        return std::string(s);
    return Repeat(fill, width - length) + std::string(s);
}

std::string PadRight(std::string_view s, size_t width, char32_t fill)
{
    size_t length = Length(s);
    if (length >= width)
        return std::string(s);
    return std::string(s) + Repeat(fill, width - length);
}

std::string Truncate(std::string_view s, size_t width) { return Left(s, width); }

std::string Truncate1251(std::string_view s, size_t maxBytes)
{
    // Every character is one byte in 1251 (one the page lacks becomes '?'),
    // so the byte budget is a character budget.
    return Left(s, maxBytes);
}

namespace {

// The case maps themselves, local so the text loops inline them (an
// exported function may be interposed and is called, never inlined).
char32_t UpperCode(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;  // Latin-1 letters
    if (c == 0xFF)
        return 0x178;  // ÿ -> Ÿ
    if (c >= 0x430 && c <= 0x44F)
        return c - 0x20;  // а-я
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;  // ѐ-џ: ё ђ ѓ є ѕ і ї ј љ њ ћ ќ ў џ
    if (c == 0x491)
        return 0x490;  // ґ
    return c;
}

char32_t LowerCode(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    if (c == 0x490)
        return 0x491;
    return c;
}

}  // namespace

char32_t UpperChar(char32_t c) { return UpperCode(c); }

char32_t LowerChar(char32_t c) { return LowerCode(c); }

std::string Upper(std::string_view s)
{
    std::string out;
    AppendUpper(out, s);
    return out;
}

std::string Lower(std::string_view s)
{
    std::string out;
    AppendLower(out, s);
    return out;
}

namespace {

const TCaseTable& UpperTable()
{
    static const TCaseTable table = MakeCaseTable(UpperCode);
    return table;
}

const TCaseTable& LowerTable()
{
    static const TCaseTable table = MakeCaseTable(LowerCode);
    return table;
}

}  // namespace

void AppendUpper(std::string& out, std::string_view s)
{
    const size_t base = out.size();
    out.resize(base + s.size());
    MapCaseInto(out.data() + base, s, UpperTable());
}

void AppendLower(std::string& out, std::string_view s)
{
    const size_t base = out.size();
    out.resize(base + s.size());
    MapCaseInto(out.data() + base, s, LowerTable());
}

void UpperInto(char* out, std::string_view s) { MapCaseInto(out, s, UpperTable()); }

void LowerInto(char* out, std::string_view s) { MapCaseInto(out, s, LowerTable()); }

bool SameText(std::string_view a, std::string_view b)
{
    // ASCII on both sides, as nearly every name is, folds without decoding;
    // the first byte past ASCII leaves the rest to the full comparison.
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i < common; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if ((ca | cb) >= 0x80)
            break;
        // Only letters fold: equal with the case bit set, and that a letter.
        if (ca != cb && ((ca | 0x20) != (cb | 0x20) || (ca | 0x20) < 'a' || (ca | 0x20) > 'z'))
            return false;
    }
    if (i == common)
        return a.size() == b.size();
    return CompareKeys(a, b, [](char32_t c) -> std::uint32_t {
               return c < kMalformedBase ? UpperChar(c) : c;
           }) == 0;
}

namespace {

std::uint32_t CompareTextWeight(char32_t c)
{
    return Key1251(c < kMalformedBase ? UpperChar(c) : c);
}

// Weights below 0xFF are one byte; the others (at most 0x1101FF) an 0xFF
// byte and three bytes high first, so that byte order follows weight order
// and no encoding is the start of another.
void AppendWeight(std::string& out, std::uint32_t w)
{
    if (w < 0xFF) {
        out.push_back(static_cast<char>(w));
        return;
    }
    w -= 0xFF;
    const char bytes[] = {'\xFF', static_cast<char>(w >> 16), static_cast<char>(w >> 8), static_cast<char>(w)};
    out.append(bytes, sizeof bytes);
}

}  // namespace

int CompareText(std::string_view a, std::string_view b)
{
    return CompareKeys(a, b, CompareTextWeight);
}

void AppendCompareTextKey(std::string& out, std::string_view s)
{
    // Weights of every one- and two-byte character, the letters of both
    // alphabets among them.
    static const auto table = [] {
        std::array<std::uint32_t, 0x800> t{};
        for (char32_t c = 0; c < t.size(); ++c)
            t[c] = CompareTextWeight(c);
        return t;
    }();
    size_t pos = 0;
    while (pos < s.size()) {
        auto b = static_cast<unsigned char>(s[pos]);
        if (IsAscii(b)) {
            AppendWeight(out, table[b]);
            ++pos;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF && pos + 1 < s.size() && (static_cast<unsigned char>(s[pos + 1]) & 0xC0) == 0x80) {
            AppendWeight(out, table[((b & 0x1Fu) << 6) | (static_cast<unsigned char>(s[pos + 1]) & 0x3Fu)]);
            pos += 2;
            continue;
        }
        AppendWeight(out, CompareTextWeight(NextChar(s, pos)));
    }
}

std::string_view TrimView(std::string_view s)
{
    size_t from = 0;
    size_t to = s.size();
    while (from < to && static_cast<unsigned char>(s[from]) <= ' ')
        ++from;
    while (to > from && static_cast<unsigned char>(s[to - 1]) <= ' ')
        --to;
    return s.substr(from, to - from);
}

std::string Trim(std::string_view s)
{
    return std::string(TrimView(s));
}

std::string TrimLeft(std::string_view s)
{
    size_t from = 0;
    while (from < s.size() && static_cast<unsigned char>(s[from]) <= ' ')
        ++from;
    return std::string(s.substr(from));
}

std::string TrimRight(std::string_view s)
{
    size_t to = s.size();
    while (to > 0 && static_cast<unsigned char>(s[to - 1]) <= ' ')
        --to;
    return std::string(s.substr(0, to));
}

int Compare1251(std::string_view a, std::string_view b)
{
    return CompareKeys(a, b, Key1251);
}

int CollateRuNoCase(std::string_view a, std::string_view b)
{
    return CompareKeys(a, b, RuWeight);
}

int CollateRu(std::string_view a, std::string_view b)
{
    size_t i = CommonAsciiPrefix(a, b);
    size_t j = i;
    int caseOrder = 0;  // the first difference in case alone
    while (i < a.size() && j < b.size()) {
        char32_t ca = NextChar(a, i);
        char32_t cb = NextChar(b, j);
        if (ca == cb)
            continue;
        std::uint32_t wa = RuWeight(ca);
        std::uint32_t wb = RuWeight(cb);
        if (wa != wb)
            return wa < wb ? -1 : 1;
        if (caseOrder == 0)
            caseOrder = LowerChar(ca) == ca ? -1 : 1;  // lowercase first
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return caseOrder;
}

std::vector<std::string> Split(std::string_view s, char sep)
{
    std::vector<std::string> pieces;
    size_t from = 0;
    for (;;) {
        size_t at = s.find(sep, from);
        if (at == std::string_view::npos) {
            pieces.emplace_back(s.substr(from));
            return pieces;
        }
        pieces.emplace_back(s.substr(from, at - from));
        from = at + 1;
    }
}

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to)
{
    if (from.empty())
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    for (;;) {
        size_t at = s.find(from, pos);
        if (at == std::string_view::npos) {
            out.append(s.substr(pos));
            return out;
        }
        out.append(s.substr(pos, at - pos));
        out.append(to);
        pos = at + from.size();
    }
}

}  // namespace rtl::text
