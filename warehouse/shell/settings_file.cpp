#include "warehouse/shell/settings_file.h"

#include "data/modules/warehouse_dbm.h"
#include "platform/os/folders.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace warehouse {
namespace {

// The position of the key's "=" in the line; npos when the line holds
// another key or none.
size_t KeyEnd(const std::string& line, std::string_view name)
{
    const size_t eq = line.find('=');
    if (eq == std::string::npos || !rtl::text::SameText(rtl::text::Trim(std::string_view(line).substr(0, eq)), name))
        return std::string::npos;
    return eq;
}

}  // namespace

bool IsSettingsYes(std::string_view value)
{
    const std::string v = rtl::text::Trim(value);
    return v == "1" || rtl::text::SameText(v, "yes");
}

bool TSettingsFile::Load(const std::string& path)
{
    lines_.clear();
    if (!os::FileExists(path))
        return false;
    lines_ = data::ReadSettingsLines(path);
    return true;
}

bool TSettingsFile::LoadWorkstation(const std::string& iniFile, const std::string& olderFile)
{
    const bool own = Load(iniFile);
    if (olderFile.empty() || olderFile == iniFile)
        return own;
    TSettingsFile older;
    if (!older.Load(olderFile))
        return own;
    for (const std::string& line : older.lines_) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string name = rtl::text::Trim(std::string_view(line).substr(0, eq));
        if (!name.empty() && !Has(name))
            SetValue(name, std::string_view(line).substr(eq + 1));
    }
    return true;
}

void TSettingsFile::Save(const std::string& path) const
{
    if (lines_.empty()) {
        data::WriteSettingsLines(path, {kSettingsFileHeader});
        return;
    }
    data::WriteSettingsLines(path, lines_);
}

bool TSettingsFile::Has(std::string_view name) const
{
    for (const std::string& line : lines_)
        if (KeyEnd(line, name) != std::string::npos)
            return true;
    return false;
}

std::string TSettingsFile::Value(std::string_view name) const
{
    for (const std::string& line : lines_) {
        const size_t eq = KeyEnd(line, name);
        if (eq != std::string::npos)
            return rtl::text::Trim(std::string_view(line).substr(eq + 1));
    }
    return {};
}

std::int32_t TSettingsFile::IntValue(std::string_view name, std::int32_t def) const
{
    std::int32_t value = 0;
    return rtl::TryStrToInt(Value(name), value) ? value : def;
}

bool TSettingsFile::IsYes(std::string_view name) const { return IsSettingsYes(Value(name)); }

void TSettingsFile::SetValue(std::string_view name, std::string_view value)
{
    const std::string line = std::string(name) + "=" + std::string(value);
    for (std::string& existing : lines_) {
        if (KeyEnd(existing, name) != std::string::npos) {
            existing = line;
            return;
        }
    }
    if (lines_.empty())
        lines_.push_back(kSettingsFileHeader);
    lines_.push_back(line);
}

void TSettingsFile::Remove(std::string_view name)
{
    std::erase_if(lines_, [name](const std::string& line) { return KeyEnd(line, name) != std::string::npos; });
}

}  // namespace warehouse
