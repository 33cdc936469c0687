// Sectioned ini text; see ini_sections.h.
#include "core/text/ini_sections.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"

namespace core {

namespace {

// Strips blanks, tabs and CR only at the two ends. Cutting CR here is what lets CR LF files be
// split at LF alone; a CR in the middle of a value stays. The result is a view into the caller's
// text, not a copy.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Letter case is folded for ASCII alone. Bytes from 0x80 up must be equal, since in UTF-8 they are
// parts of longer characters and tolower on single bytes could not fold them.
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

// Conversion comes first, so names and values are held as UTF-8 whichever way the text came in.
TIniSections TIniSections::Parse1251(std::string_view bytes)
{
    return ParseUtf8(rtl::codec::ToUtf8(bytes, rtl::codec::CodePage::Win1251));
}

// Each header line opens a new entry, even when its name was seen before. Lookups stop at the
// first entry of a name, so keys under a repeated "[A]" are not found by ReadString, yet they are
// kept and written out again.
TIniSections TIniSections::ParseUtf8(std::string_view text)
{
    TIniSections ini;
    Section* current = nullptr;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // Without a final LF, end is npos: the line was the whole rest, and the empty view ends
        // the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // A header without "]" is skipped like other bad lines, so the keys after it go to the
            // section already open. Text after the "]" is dropped.
            if (close == std::string_view::npos) continue;
            ini.sections_.push_back({std::string(Trim(line.substr(1, close - 1))), {}});
            // push_back may move all entries, so the pointer is taken anew after each one added.
            current = &ini.sections_.back();
            continue;
        }
        // The first "=" divides the line: "a=b=c" is key "a" with value "b=c".
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // current is null only until the first entry exists, so a section made here is the first
        // one, which ToUtf8 relies on to leave out its header.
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
    // An empty file inserts nothing, which sets failbit on bytes, but str() is still empty and the
    // result is a success with no sections.
    bytes << file.rdbuf();
    out = Parse1251(bytes.str());
    return true;
}

// The pointer goes into sections_ and holds only until a section is added or erased.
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

// The default stands for a missing section or key only; a key present with nothing after "=" gives
// an empty string.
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
    // An empty value counts as absent; without this test strtol would stop at once and give 0.
    if (text.empty()) return defaultValue;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number in range: "12" gives 12, while "12abc" and "3000000000" give
    // the default.
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return defaultValue;
    return static_cast<std::int32_t>(value);
}

bool TIniSections::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    // The default goes through as 1 or 0, so text that is no integer falls back to it, while "2"
    // or "-1" reads as true.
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
    // A decimal comma is accepted: "1,5" becomes "1.5". A grouped "1,000.5" becomes "1.000.5",
    // which leaves ".5" unread and gives the default.
    for (char& c : text)
        if (c == ',') c = '.';
    std::istringstream in(text);
    // Keeps "." the decimal sign whatever the global locale is.
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    // eof tells that the number ran to the end of the text; anything left over means the default.
    if (in.fail() || !in.eof()) return defaultValue;
    return value;
}

std::vector<std::string> TIniSections::Sections() const
{
    std::vector<std::string> names;
    for (const Section& s : sections_) names.push_back(s.name);
    return names;
}

TIniSections::Section& TIniSections::FindOrAdd(std::string_view section)
{
    for (Section& s : sections_)
        if (SameName(s.name, section)) return s;
    sections_.push_back({std::string(section), {}});
    return sections_.back();
}

// Changes the first key of that name, the one ReadString finds, and leaves later duplicates alone.
// An existing key keeps its spelling.
void TIniSections::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    std::string text(value);
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    Section& s = FindOrAdd(section);
    for (auto& [name, old] : s.values)
        if (SameName(name, key)) {
            old = std::move(text);
            return;
        }
    s.values.emplace_back(std::string(key), std::move(text));
}

void TIniSections::WriteInteger(std::string_view section, std::string_view key, std::int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniSections::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void TIniSections::WriteFloat(std::string_view section, std::string_view key, double value)
{
    // The fewest digits that read back exactly, without an exponent where
    // one is not needed ("300", not "3e+02").
    char text[40];
    std::string shortest;
    // 17 digits are enough for any double. For 300, one and two digits both give "3e+02", which is
    // kept as a fallback, then three give "300" and end the loop. 1e20 never loses its exponent,
    // so "1e+20" stays.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) != value) continue;
        if (shortest.empty()) shortest = text;
        if (!std::strchr(text, 'e')) {
            shortest = text;
            break;
        }
    }
    // NaN equals nothing, itself included, so no pass accepts it and the text of the last pass is
    // written.
    WriteString(section, key, shortest.empty() ? text : shortest);
}

// Removes every section of that name, not just the first; otherwise a later duplicate would become
// the one lookups find.
void TIniSections::EraseSection(std::string_view section)
{
    for (auto it = sections_.begin(); it != sections_.end();)
        it = SameName(it->name, section) ? sections_.erase(it) : it + 1;
}

std::string TIniSections::ToUtf8() const
{
    std::string text;
    for (const Section& s : sections_) {
        if (!text.empty()) text += "\r\n";
        // Keys before any section stay before the first header. A first
        // section "" without keys has only its header to show it is there.
        const bool headless = s.name.empty() && &s == &sections_.front() && !s.values.empty();
        // A nameless section further down needs its "[]", or its keys would join the section above
        // when read back.
        if (!headless) text += "[" + s.name + "]\r\n";
        for (const auto& [name, value] : s.values) text += name + "=" + value + "\r\n";
    }
    return text;
}

std::string TIniSections::To1251() const
{
    return rtl::codec::FromUtf8(ToUtf8(), rtl::codec::CodePage::Win1251);
}

// The text is built before any file is touched. The temporary file lies in the same directory
// because rename replaces a file in one step only within one file system.
void TIniSections::SaveFile(const std::string& path, unsigned mode) const
{
    const std::string bytes = To1251();
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    // A new file, so that it gets the bits asked for even where a crash
    // left a temporary file behind.
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode & 0777));
    if (fd < 0) throw rtl::EFCreateError("Не удалось создать файл \"" + path + "\"");
    bool ok = true;
    // write may take only part of the data, so the loop goes on from done. An interrupted call is
    // repeated; a return of 0 counts as failure, which keeps the loop from spinning.
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename, or a crash could leave the new name with
    // incomplete content.
    ok = ok && ::fsync(fd) == 0;
    // close stands first so that the descriptor is released even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw rtl::EWriteError("Ошибка записи файла \"" + path + "\"");
    }
}

}  // namespace core
