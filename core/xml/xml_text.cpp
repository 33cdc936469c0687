// Names, escaping and encodings of the XML unit. The escaping decides
// whether what we write is well formed and comes back intact, so every
// character that could close a tag, end a quoted value or be folded by a
// reader leaves here as an entity or a numeric reference.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/xml/xml_document.h"
#include "core/xml/xml_text_p.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/hex_digit.h"

namespace core {

namespace xml_detail {

namespace {

void AppendReference(std::string& out, char32_t c)
{
    out += "&#";
    out += std::to_string(static_cast<std::uint32_t>(c));
    out += ';';
}

// The numeric reference at text[pos] ("&#...;"): the character and the
// reference's length, or false when it names no character.
bool ReadReference(std::string_view text, std::size_t pos, char32_t& c, std::size_t& length)
{
    std::size_t i = pos + 2;
    int base = 10;
    if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    }
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] != ';'; ++i, ++digits) {
        const char d = text[i];
        const int v = base == 16 ? rtl::HexDigitValue(d) : (d >= '0' && d <= '9' ? d - '0' : -1);
        if (v < 0)
            return false;
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(v);
        if (value > 0x10FFFF)
            return false;  // also keeps the sum from overflowing
    }
    if (digits == 0 || i >= text.size())
        return false;
    if (value >= 0xD800 && value <= 0xDFFF)
        return false;
    c = value;
    length = i + 1 - pos;
    return true;
}

}  // namespace

bool EncodingFromName(std::string_view name, XmlEncoding& encoding)
{
    const std::string lower = rtl::text::Lower(rtl::text::Trim(name));
    if (lower == "utf-8" || lower == "utf8") {
        encoding = XmlEncoding::Utf8;
        return true;
    }
    if (lower == "windows-1251" || lower == "cp1251") {
        encoding = XmlEncoding::Win1251;
        return true;
    }
    return false;
}

bool ParseDecimal(std::string_view text, std::int32_t& out)
{
    const std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (i >= text.size())
        return false;
    for (std::size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9')
            return false;
    return rtl::TryStrToInt(text, out);
}

void CheckName(std::string_view name)
{
    if (name.empty())
        throw EXMLError("Имя элемента или атрибута не может быть пустым");
    // An ASCII name (nearly every one) is checked a byte at a time; a bad
    // byte, or any byte past ASCII, is left to the full walk below, which
    // names the character.
    std::size_t plain = 0;
    while (plain < name.size() && IsNameByte(static_cast<unsigned char>(name[plain]), plain == 0) &&
           static_cast<unsigned char>(name[plain]) < 0x80)
        ++plain;
    if (plain == name.size())
        return;
    std::size_t pos = 0;
    bool first = true;
    while (pos < name.size()) {
        const std::size_t start = pos;
        const char32_t c = rtl::codec::DecodeUtf8(name, pos);
        const bool malformed = c == 0xFFFD && !rtl::codec::IsValidUtf8(name.substr(start, pos - start));
        const bool bad = malformed || (c < 0x80 && !IsNameByte(static_cast<unsigned char>(c), first));
        if (bad) {
            std::string shown;
            rtl::codec::AppendUtf8(shown, c);
            throw EXMLError("Недопустимый символ в имени элемента или атрибута: " + shown);
        }
        first = false;
    }
}

std::string EncodeText(std::string_view text, bool attribute, XmlEncoding target)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = rtl::codec::DecodeUtf8(text, pos);
        switch (c) {
        case U'&': out += "&amp;"; continue;
        case U'<': out += "&lt;"; continue;
        case U'>': out += "&gt;"; continue;
        case U'\'': out += "&apos;"; continue;
        case U'"': out += "&quot;"; continue;
        default: break;
        }
        if (c < 0x20) {
            // Readers turn CR LF into LF, and tab or line feed inside a
            // quoted value into a blank; references survive both.
            if (!attribute && (c == U'\t' || c == U'\n'))
                out += static_cast<char>(c);
            else
                AppendReference(out, c);
            continue;
        }
        if (target == XmlEncoding::Utf8) {
            rtl::codec::AppendUtf8(out, c);
            continue;
        }
        const int byte = rtl::codec::CodePointToByte(c);
        if (byte < 0)
            AppendReference(out, c);
        else
            out += static_cast<char>(byte);
    }
    return out;
}

}  // namespace xml_detail

std::string XMLEncode(std::string_view text)
{
    return xml_detail::EncodeText(text, false, xml_detail::XmlEncoding::Utf8);
}

std::string XMLEncodeAttribute(std::string_view text)
{
    return xml_detail::EncodeText(text, true, xml_detail::XmlEncoding::Utf8);
}

std::string XMLDecode(std::string_view text)
{
    static constexpr std::string_view kEntities[][2] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&apos;", "'"}, {"&quot;", "\""}, {"&amp;", "&"},
    };
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, amp - pos));
        pos = amp;
        bool decoded = false;
        for (const auto& entity : kEntities) {
            if (text.substr(pos, entity[0].size()) == entity[0]) {
                out.append(entity[1]);
                pos += entity[0].size();
                decoded = true;
                break;
            }
        }
        if (decoded)
            continue;
        char32_t c = 0;
        std::size_t length = 0;
        if (text.substr(pos, 2) == "&#" && xml_detail::ReadReference(text, pos, c, length)) {
            rtl::codec::AppendUtf8(out, c);
            pos += length;
            continue;
        }
        out += '&';
        ++pos;
    }
    return out;
}

}  // namespace core
