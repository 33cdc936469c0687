// Registry key file codec (see registry_file.h).
#include "platform/os/registry_file.h"

#include "platform/rtl/text.h"
#include "platform/rtl/hex_digit.h"

namespace os::regfile {

namespace {

// Converts a list of named values to tab-separated text and back. Serialize writes the header line
// and then one line per typed value, passing names and texts through Escape so that the separators
// stay unambiguous. Parse cuts the text into lines, demands the header before any value, and hands
// each remaining line to ParseLine, which picks a decoder by kind. No state is kept between calls.
constexpr std::string_view kHeader = "NRREG 1";
constexpr char kHexDigits[] = "0123456789abcdef";


bool ParseDword(std::string_view s, std::uint32_t& out)
{
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum, so the range test
    // can wait until after the loop. Leading zeros count towards the ten.
    if (s.empty() || s.size() > 10)
        return false;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > 0xFFFFFFFFull)
        return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

bool ParseHex(std::string_view s, std::string& out)
{
    // Empty input passes and yields empty bytes, so a binary value of length zero survives a round
    // trip.
    if (s.size() % 2 != 0)
        return false;
    out.clear();
    for (size_t i = 0; i < s.size(); i += 2) {
        int hi = rtl::HexDigitValue(s[i]), lo = rtl::HexDigitValue(s[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// On false, v may already hold a name, type or partial data, so the caller must discard it.
bool ParseLine(std::string_view line, RegValue& v)
{
    size_t tab1 = line.find('\t');
    if (tab1 == std::string_view::npos)
        return false;
    size_t tab2 = line.find('\t', tab1 + 1);
    // Exactly two TABs are accepted; a third can only be a raw one that Escape would have written
    // as "\t".
    if (tab2 == std::string_view::npos || line.find('\t', tab2 + 1) != std::string_view::npos)
        return false;
    std::string_view kind = line.substr(0, tab1);
    std::string_view data = line.substr(tab2 + 1);
    // For "sz", TAB, TAB, "x" the TABs sit at 2 and 3, so the name length is 3 - 2 - 1 = 0, the
    // default value.
    if (!Unescape(line.substr(tab1 + 1, tab2 - tab1 - 1), v.name))
        return false;
    if (kind == "sz") {
        v.type = RegDataType::String;
        return Unescape(data, v.text);
    }
    if (kind == "dword") {
        v.type = RegDataType::Integer;
        return ParseDword(data, v.number);
    }
    if (kind == "hex") {
        v.type = RegDataType::Binary;
        return ParseHex(data, v.bytes);
    }
    return false;
}

}  // namespace

std::string Escape(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    for (char ch : raw) {
        // Unsigned, because a negative char would pass the c < 0x20 test and index kHexDigits
        // below its start. UTF-8 bytes from 0x80 up are therefore copied unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            // Byte 0x1B becomes "\x1b": the high half gives 1, the low half b.
            if (c < 0x20 || c == 0x7F) {
                out += "\\x";
                out += kHexDigits[c >> 4];
                out += kHexDigits[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
    return out;
}

// Clears raw first, so escaped must not view raw's own storage. On failure raw keeps what was
// decoded so far.
bool Unescape(std::string_view escaped, std::string& raw)
{
    raw.clear();
    for (size_t i = 0; i < escaped.size(); ++i) {
        char c = escaped[i];
        if (c != '\\') {
            raw += c;
            continue;
        }
        if (++i >= escaped.size())
            return false;
        switch (escaped[i]) {
        case '\\': raw += '\\'; break;
        case 't': raw += '\t'; break;
        case 'n': raw += '\n'; break;
        case 'r': raw += '\r'; break;
        case 'x': {
            // Both digits must lie inside the input: in "\x41" i is 1 at the x, and i + 2 = 3 is
            // the last valid index.
            if (i + 2 >= escaped.size())
                return false;
            int hi = rtl::HexDigitValue(escaped[i + 1]), lo = rtl::HexDigitValue(escaped[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            raw += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

std::string Serialize(const std::vector<RegValue>& values)
{
    std::string out(kHeader);
    out += '\n';
    for (const RegValue& v : values) {
        switch (v.type) {
        case RegDataType::String: out += "sz\t" + Escape(v.name) + "\t" + Escape(v.text); break;
        case RegDataType::Integer: out += "dword\t" + Escape(v.name) + "\t" + std::to_string(v.number); break;
        case RegDataType::Binary: {
            out += "hex\t" + Escape(v.name) + "\t";
            for (char b : v.bytes) {
                const auto c = static_cast<unsigned char>(b);
                out += kHexDigits[c >> 4];
                out += kHexDigits[c & 0xF];
            }
            break;
        }
        // Continues the for loop, skipping the line break below, so an untyped value leaves no
        // empty line.
        case RegDataType::None: continue;
        }
        out += '\n';
    }
    return out;
}

std::vector<RegValue> Parse(std::string_view text, int* badLines)
{
    std::vector<RegValue> values;
    int bad = 0;
    bool headerSeen = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Steps past the line break; after a last line without one, start exceeds the size and the
        // loop ends.
        start = end + 1;
        // Accepts CRLF files. No data is lost, since a carriage return inside a field is written
        // as an escape.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        if (!headerSeen) {
            if (line != kHeader) {
                // Not our file: nothing in it is trusted.
                if (badLines)
                    *badLines = 1;
                return {};
            }
            headerSeen = true;
            continue;
        }
        RegValue v;
        if (!ParseLine(line, v)) {
            ++bad;
            continue;
        }
        bool duplicate = false;
        // The first value of a name wins; later ones count as bad lines.
        for (const RegValue& seen : values)
            if (rtl::text::SameText(seen.name, v.name)) {
                duplicate = true;
                break;
            }
        if (duplicate) {
            ++bad;
            continue;
        }
        values.push_back(std::move(v));
    }
    if (badLines)
        *badLines = bad;
    return values;
}

}  // namespace os::regfile
