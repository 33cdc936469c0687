// Sectioned ini text as the station's Windows-era settings files keep it:
// "[Section]" lines and "Key=Value" lines in code page 1251 (UTF-8 inside
// once read), ";" comment lines, blanks around names and values trimmed.
// Section and key names compare without letter case; the first of two
// equal keys in a section wins, as the original reader had it; a key before
// any section belongs to the section "". Nothing here raises for bad text:
// lines that are neither are skipped.
//
// Writing keeps the order of sections and keys: a key written again keeps
// its place, a new key goes to the end of its section, a new section to
// the end of the file. The keys of a first section "" stand before the
// first header; an empty first section "" is written as its header "[]". Comments and lines that are neither are not kept.
// A file is written whole to a temporary file beside it and renamed over
// the old one, so a reader never meets half a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core {

class TIniSections {
public:
    // Text in code page 1251 (a file's bytes).
    static TIniSections Parse1251(std::string_view bytes);
    // Text already in UTF-8.
    static TIniSections ParseUtf8(std::string_view text);
    // The file's sections; a file that cannot be read gives none and false.
    static bool LoadFile(const std::string& path, TIniSections& out);

    bool HasSection(std::string_view section) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue = {}) const;
    // The value read as a decimal integer; the default when absent or not
    // a number.
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const;
    double ReadFloat(std::string_view section, std::string_view key, double defaultValue) const;
    // The value read as an integer, true when not 0 (as the Windows ini
    // reader has it: "1" is on, "0" off, anything else the default).
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    // The section's key=value pairs in file order; none for a missing section.
    std::vector<std::pair<std::string, std::string>> Values(std::string_view section) const;
    // Section names in file order.
    std::vector<std::string> Sections() const;

    // A line break inside a value would start a line of its own (another
    // key, another section): each CR and LF is written as a blank.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    // "1" or "0".
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // Shortest text that reads back as the same double, "." separated.
    void WriteFloat(std::string_view section, std::string_view key, double value);
    void EraseSection(std::string_view section);
    // "[Section]" and "Key=Value" lines ending in CR LF, an empty line
    // between sections; UTF-8, and in code page 1251 ("?" for what it
    // lacks).
    std::string ToUtf8() const;
    std::string To1251() const;
    // Writes the 1251 text to path with the given permission bits (the
    // process umask aside). Raises rtl::EWriteError (rtl::EFCreateError when
    // the file cannot be made); the old file is then untouched.
    void SaveFile(const std::string& path, unsigned mode = 0644) const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> values;
    };
    const Section* Find(std::string_view section) const;
    Section& FindOrAdd(std::string_view section);
    std::vector<Section> sections_;
};

}  // namespace core
