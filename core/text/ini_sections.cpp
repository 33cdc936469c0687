// Sectioned ini text; see ini_sections.h.
#include "core/text/ini_sections.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/rtl/codec.h"

namespace core {

namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x == y) continue;
        if (x < 0x80 && y < 0x80 && std::tolower(x) == std::tolower(y)) continue;
        return false;
    }
    return true;
}

}  // namespace

TIniSections TIniSections::Parse1251(std::string_view bytes)
{
    return ParseUtf8(rtl::codec::ToUtf8(bytes, rtl::codec::CodePage::Win1251));
}

TIniSections TIniSections::ParseUtf8(std::string_view text)
{
    TIniSections ini;
    Section* current = nullptr;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos) continue;
            ini.sections_.push_back({std::string(Trim(line.substr(1, close - 1))), {}});
            current = &ini.sections_.back();
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        if (!current) {
            ini.sections_.push_back({std::string(), {}});
            current = &ini.sections_.back();
        }
        current->values.emplace_back(std::string(Trim(line.substr(0, eq))), std::string(Trim(line.substr(eq + 1))));
    }
    return ini;
}

bool TIniSections::LoadFile(const std::string& path, TIniSections& out)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    out = Parse1251(bytes.str());
    return true;
}

const TIniSections::Section* TIniSections::Find(std::string_view section) const
{
    for (const Section& s : sections_)
        if (SameName(s.name, section)) return &s;
    return nullptr;
}

bool TIniSections::HasSection(std::string_view section) const
{
    return Find(section) != nullptr;
}

std::string TIniSections::ReadString(std::string_view section, std::string_view key,
                                     std::string_view defaultValue) const
{
    if (const Section* s = Find(section))
        for (const auto& [name, value] : s->values)
            if (SameName(name, key)) return value;
    return std::string(defaultValue);
}

std::int32_t TIniSections::ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const
{
    const std::string text = ReadString(section, key);
    if (text.empty()) return defaultValue;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return defaultValue;
    return static_cast<std::int32_t>(value);
}

bool TIniSections::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::vector<std::pair<std::string, std::string>> TIniSections::Values(std::string_view section) const
{
    const Section* found = Find(section);
    return found ? found->values : std::vector<std::pair<std::string, std::string>>{};
}

double TIniSections::ReadFloat(std::string_view section, std::string_view key, double defaultValue) const
{
    std::string text = ReadString(section, key);
    if (text.empty()) return defaultValue;
    for (char& c : text)
        if (c == ',') c = '.';
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    if (in.fail() || !in.eof()) return defaultValue;
    return value;
}

std::vector<std::string> TIniSections::Sections() const
{
    std::vector<std::string> names;
    for (const Section& s : sections_) names.push_back(s.name);
    return names;
}

}  // namespace core
