// The warehouse program's per-computer settings file as a list of lines:
// the database module's file (TWarehouseDbm::IniFileName for the current
// workstation) read and written whole, so that one pass of the data module
// reads or writes many keys and every line it does not name stays as it
// was. The bytes on disk are code page 1251 (data::ReadSettingsLines and
// WriteSettingsLines, the same reader GetIniValue uses); a file made here
// starts with the line "[params]".
//
// Keys are matched without regard to case; values are given trimmed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace warehouse {

inline constexpr const char* kSettingsFileHeader = "[params]";

class TSettingsFile {
public:
    // Reads the file; false (and no lines) when it does not exist.
    bool Load(const std::string& path);
    // The workstation's settings: the file iniFile (TWarehouseDbm::
    // IniFileName, which the program writes), and under it the file
    // olderFile (SkladarIniFileName, the workstation's file of older
    // programs), whose keys count where iniFile has none. False when
    // neither exists.
    bool LoadWorkstation(const std::string& iniFile, const std::string& olderFile);
    // Writes every line; a list that holds none begins with "[params]".
    void Save(const std::string& path) const;

    bool Has(std::string_view name) const;
    // The trimmed value; empty when the key is missing.
    std::string Value(std::string_view name) const;
    // The value as a whole number; the default when missing or not a number.
    std::int32_t IntValue(std::string_view name, std::int32_t def) const;
    // "yes" or "1", in any case.
    bool IsYes(std::string_view name) const;

    // Replaces the key's first line (keeping its place) or appends one.
    void SetValue(std::string_view name, std::string_view value);
    void Remove(std::string_view name);

    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

// "yes" or "1" in any case, after trimming: the settings files' yes.
bool IsSettingsYes(std::string_view value);

}  // namespace warehouse
