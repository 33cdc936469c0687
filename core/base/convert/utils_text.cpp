// Text helpers of the common utility module; see utils_text.h.
#include "core/base/convert/utils_text.h"

#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"

namespace core::utils {

namespace {

using rtl::codec::Utf32ToUtf8;
using rtl::codec::Utf8ToUtf32;

// Trim's notion of a blank: space and every control character.
bool IsBlankOrControl(char32_t c) { return c <= U' '; }

void WriteItem(TStringList& list, std::size_t& index, std::string piece)
{
    if (index < list.size())
        list[index] = std::move(piece);
    else
        list.push_back(std::move(piece));
    ++index;
}

}  // namespace

bool StartsWith(std::string_view text, std::string_view prefix, bool caseSensitive)
{
    const std::size_t n = rtl::text::Length(prefix);
    if (rtl::text::Length(text) < n)
        return false;
    const std::string head = rtl::text::Left(text, n);
    return caseSensitive ? head == prefix : rtl::text::SameText(head, prefix);
}

bool EndsWith(std::string_view text, std::string_view suffix, bool caseSensitive)
{
    const std::size_t n = rtl::text::Length(suffix);
    if (rtl::text::Length(text) < n)
        return false;
    const std::string tail = rtl::text::Right(text, n);
    return caseSensitive ? tail == suffix : rtl::text::SameText(tail, suffix);
}

std::string AsUppercase(std::string_view text) { return rtl::text::Upper(text); }

std::string AsLowercase(std::string_view text) { return rtl::text::Lower(text); }

TStringList Substrings(std::string_view text, std::string_view separator, bool trim)
{
    TStringList list;
    SubstringsInto(list, text, separator, trim);
    return list;
}

void SubstringsInto(TStringList& list, std::string_view text, std::string_view separator, bool trim)
{
    auto prepared = [trim](std::string_view piece) {
        return trim ? rtl::text::Trim(piece) : std::string(piece);
    };
    std::size_t index = 0;
    bool cut = false;
    if (!separator.empty()) {
        for (std::size_t at; (at = text.find(separator)) != std::string_view::npos;) {
            WriteItem(list, index, prepared(text.substr(0, at)));
            text.remove_prefix(at + separator.size());
            cut = true;
        }
    }
    if (!text.empty())
        WriteItem(list, index, prepared(text));
    else if (cut)
        WriteItem(list, index, std::string());
}

TStringList& ExtractWordsInto(std::string_view text, std::string_view characters, TStringList& list,
                              bool clear)
{
    if (clear)
        list.clear();
    const std::u32string set = Utf8ToUtf32(characters);
    std::size_t runStart = std::string_view::npos;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t charStart = pos;
        const bool inSet = set.find(rtl::codec::DecodeUtf8(text, pos)) != std::u32string::npos;
        if (inSet && runStart == std::string_view::npos) {
            runStart = charStart;
        } else if (!inSet && runStart != std::string_view::npos) {
            list.emplace_back(text.substr(runStart, charStart - runStart));
            runStart = std::string_view::npos;
        }
    }
    if (runStart != std::string_view::npos)
        list.emplace_back(text.substr(runStart));
    return list;
}

TStringList ExtractWords(std::string_view text)
{
    TStringList list;
    ExtractWordsInto(text, "0123456789", list, false);
    return list;
}

std::string StrRep(std::string_view text, std::string_view oldText, std::string_view newText)
{
    if (oldText.empty())
        return std::string(text);
    if (newText.find(oldText) != std::string_view::npos)
        return rtl::text::ReplaceAll(text, oldText, newText);
    // Searching again from the beginning after each replacement finds the
    // same occurrences as resuming a little before the replaced spot: the
    // text before it held no occurrence, and only a match overlapping the
    // new text can have appeared.
    std::string s(text);
    std::size_t from = 0;
    for (std::size_t at; (at = s.find(oldText, from)) != std::string::npos;) {
        s.replace(at, oldText.size(), newText);
        from = at >= oldText.size() - 1 ? at - (oldText.size() - 1) : 0;
    }
    return s;
}

std::size_t CharCountInStr(std::string_view text, char32_t c)
{
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < text.size())
        if (rtl::codec::DecodeUtf8(text, pos) == c)
            ++count;
    return count;
}

std::string ClosedSentence(std::string_view text, std::string_view ending)
{
    const std::u32string chars = Utf8ToUtf32(text);
    for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
        if (IsBlankOrControl(*it))
            continue;
        if (*it == U'.' || *it == U'!' || *it == U'?')
            return std::string(text);
        return std::string(text) + std::string(ending);
    }
    return std::string(text);
}

const char* StrPtr(const std::string& text, bool nilWhenEmpty)
{
    return text.empty() && nilWhenEmpty ? nullptr : text.c_str();
}

std::string PtrStr(const char* p) { return p ? std::string(p) : std::string(); }

int DigitValue(char32_t c)
{
    if (c >= U'0' && c <= U'9')
        return static_cast<int>(c - U'0');
    if (c >= U'A' && c <= U'Z')
        return static_cast<int>(c - U'A') + 10;
    if (c >= U'a' && c <= U'z')
        return static_cast<int>(c - U'a') + 10;
    const int code1251 = rtl::codec::CodePointToByte(c);
    const long code = code1251 >= 0 ? code1251 : static_cast<long>(c);
    throw rtl::Exception("unable to get digit value from #" + std::to_string(code));
}

bool AllDigits(std::string_view text)
{
    const std::string t = rtl::text::Trim(text);
    if (t.empty())
        return false;
    for (char ch : t)
        if (ch < '0' || ch > '9')
            return false;
    return true;
}

std::string EncodeHex(const void* bytes, std::size_t count, bool spaced)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::string out;
    out.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        if (spaced && i > 0)
            out.push_back(' ');
        out.push_back(kDigits[p[i] >> 4]);
        out.push_back(kDigits[p[i] & 0x0F]);
    }
    return out;
}

std::string DecodeHex(std::string_view text, std::size_t maxBytes, std::size_t startPos)
{
    std::string out;
    std::size_t pos = rtl::text::ByteOffset(text, startPos > 0 ? startPos - 1 : 0);
    int high = -1;
    while (pos < text.size() && out.size() < maxBytes) {
        const char32_t c = rtl::codec::DecodeUtf8(text, pos);
        int v;
        if (c >= U'0' && c <= U'9')
            v = static_cast<int>(c - U'0');
        else if (c >= U'A' && c <= U'F')
            v = static_cast<int>(c - U'A') + 10;
        else if (c >= U'a' && c <= U'f')
            v = static_cast<int>(c - U'a') + 10;
        else
            continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

void FixDecimalChar(char32_t& c)
{
    const std::string& sep = rtl::DefaultFormatSettings().decimalSeparator;
    if (c == U'.' && sep != "." && !sep.empty()) {
        std::size_t pos = 0;
        c = rtl::codec::DecodeUtf8(sep, pos);
    }
}

TStringList& WrapTextToLines(std::string_view text, TStringList& list, int width)
{
    const std::size_t w = width < 1 ? 1 : static_cast<std::size_t>(width);
    // Lines as a string list's text splits them: CR LF, LF or CR end a line,
    // and a break at the very end adds no empty line.
    std::vector<std::u32string> lines;
    {
        const std::u32string all = Utf8ToUtf32(text);
        std::u32string line;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i] == U'\r' || all[i] == U'\n') {
                if (all[i] == U'\r' && i + 1 < all.size() && all[i + 1] == U'\n')
                    ++i;
                lines.push_back(std::move(line));
                line.clear();
            } else {
                line.push_back(all[i]);
            }
        }
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    for (std::u32string rest : lines) {
        if (rest.size() <= w) {
            list.push_back(Utf32ToUtf8(rest));
            continue;
        }
        while (rest.size() > w) {
            std::size_t cut = w;
            if (!IsBlankOrControl(rest[w])) {
                // The last blank at or before the width-th character goes with
                // the piece; without one the cut is hard at the width.
                for (std::size_t i = w; i-- > 0;) {
                    if (rest[i] == U' ') {
                        cut = i + 1;
                        break;
                    }
                }
            }
            list.push_back(rtl::text::Trim(Utf32ToUtf8(rest.substr(0, cut))));
            std::size_t next = cut;
            while (next < rest.size() && IsBlankOrControl(rest[next]))
                ++next;
            rest.erase(0, next);
        }
        // Blanks after the last cut leave nothing to add.
        if (!rest.empty())
            list.push_back(Utf32ToUtf8(rest));
    }
    return list;
}

std::string AlignInLine(std::string_view left, std::string_view centre, std::string_view right,
                        int width)
{
    const long total = static_cast<long>(rtl::text::Length(left) + rtl::text::Length(centre) +
                                         rtl::text::Length(right));
    const long free = width - total;
    std::string out(left);
    if (free == 1) {
        out.push_back(' ');
        out.append(centre);
    } else if (free > 1) {
        out.append(static_cast<std::size_t>(free - free / 2), ' ');
        out.append(centre);
        out.append(static_cast<std::size_t>(free / 2), ' ');
    } else {
        out.append(centre);
    }
    out.append(right);
    return out;
}

// Walks the text once. Outside quotes, a separator ends the element; a quote
// character opens a quoted part that runs to the same character, where a
// doubled quote stands for one and separators do not split. A closed quoted
// part joins the element with its quotes and doubled quotes as written, or,
// de-quoted, without the quotes and with doubled quotes made single. The
// content of a part never closed is dropped. The last element is added when
// it is not empty or when the text ended with a separator.
std::vector<std::string> SplitQuoted(std::string_view text, char32_t separator, bool dequote)
{
    const std::u32string s = Utf8ToUtf32(text);
    auto isSeparator = [separator](char32_t c) {
        return separator == 0 ? IsBlankOrControl(c) : c == separator;
    };
    std::vector<std::string> out;
    std::u32string element;
    std::u32string raw;      // quoted part as written, quotes excluded
    std::u32string content;  // quoted part with doubled quotes made single
    char32_t quote = 0;
    bool endedWithSeparator = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        if (quote != 0) {
            if (c != quote) {
                raw.push_back(c);
                content.push_back(c);
            } else if (i + 1 < s.size() && s[i + 1] == quote) {
                raw.append(2, quote);
                content.push_back(quote);
                ++i;
            } else {
                if (dequote) {
                    element += content;
                } else {
                    element.push_back(quote);
                    element += raw;
                    element.push_back(quote);
                }
                quote = 0;
            }
            continue;
        }
        endedWithSeparator = false;
        if (c == U'\'' || c == U'"') {
            quote = c;
            raw.clear();
            content.clear();
        } else if (isSeparator(c)) {
            out.push_back(rtl::text::Trim(Utf32ToUtf8(element)));
            element.clear();
            endedWithSeparator = true;
        } else {
            element.push_back(c);
        }
    }
    std::string last = rtl::text::Trim(Utf32ToUtf8(element));
    if (!last.empty() || endedWithSeparator)
        out.push_back(std::move(last));
    return out;
}

bool NormalizePhoneNumber(std::string& number, bool emptyResult)
{
    std::string s = number;
    for (char drop : {'(', ')'}) {
        const std::size_t at = s.find(drop);
        if (at != std::string::npos)
            s.erase(at, 1);
    }
    std::string packed;
    for (char ch : s)
        if (ch != '-' && ch != ' ')
            packed.push_back(ch);
    if (packed.empty())
        return emptyResult;
    if (packed[0] == '8')
        packed = "+7" + rtl::text::Mid(packed, 1, 10);
    bool valid = packed[0] == '+' && rtl::text::Length(packed) > 11;
    if (valid) {
        const std::string digits = rtl::text::Mid(packed, 1, 20);
        for (char ch : digits)
            if (ch < '0' || ch > '9')
                valid = false;
    }
    if (valid)
        number = packed;
    return valid;
}

bool IsValidEmail(std::string_view text, bool emptyAllowed)
{
    const std::u32string t = Utf8ToUtf32(rtl::text::Trim(text));
    if (t.empty())
        return emptyAllowed;
    const std::size_t at = t.find(U'@');
    if (at == std::u32string::npos || at == 0 || at == t.size() - 1)
        return false;
    const std::size_t dot = t.find(U'.');
    return dot != std::u32string::npos && dot >= at + 2;
}

bool IsEAN8or13CodeLike(std::string_view text)
{
    if (text.size() != 8 && text.size() != 13)
        return false;
    for (char ch : text)
        if (ch < '0' || ch > '9')
            return false;
    return true;
}

char BarCodeCheckSum(std::string_view text, std::size_t count)
{
    if (count > text.size())
        count = text.size();
    int sum = 0;
    for (std::size_t pos = 1; pos <= count; ++pos) {
        const int digit = text[pos - 1] - '0';
        sum += (count - pos) % 2 == 0 ? 3 * digit : digit;
    }
    return static_cast<char>('0' + ((10 - sum % 10) % 10 + 10) % 10);
}

bool BarCodeCheckSumValid(std::string_view text)
{
    if (text.empty())
        return false;
    return text.back() == BarCodeCheckSum(text, text.size() - 1);
}

bool IsValidEAN8or13Code(std::string_view text)
{
    return IsEAN8or13CodeLike(text) && BarCodeCheckSumValid(text);
}

}  // namespace core::utils
