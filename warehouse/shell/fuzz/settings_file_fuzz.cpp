// Fuzz target: the warehouse program's per-computer settings file, read,
// one key set and written back, as a pass of the data module does. The
// input is the file's bytes (code page 1251).
// What the file promises and is checked here: it is read as lines ("every
// line it does not name stays as it was"): no line is empty or holds a line
// break, every line is UTF-8; "values are given trimmed"; a whole number is
// the value's or the default; setting a key "replaces the key's first line
// (keeping its place) or appends one", so after the save and a new read the
// lines are the old ones with that one line changed or added; a removed key
// is gone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "cmake/fuzz/scratch_folder.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "warehouse/shell/settings_file.h"

namespace {

namespace fs = std::filesystem;

const std::string& Path()
{
    static const std::string path = [] {
        const fs::path dir = nr_fuzz::ScratchPath("settings_file_fuzz");
        return (dir / "KASSA-1-skladar.ini").string();
    }();
    return path;
}

bool Names(const std::string& line, const std::string& key)
{
    const std::size_t eq = line.find('=');
    return eq != std::string::npos && rtl::text::SameText(rtl::text::Trim(std::string_view(line).substr(0, eq)), key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = Path();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    warehouse::TSettingsFile ini;
    if (!ini.Load(path))
        std::abort();
    const std::vector<std::string> lines = ini.Lines();
    for (const std::string& line : lines) {
        if (line.empty() || line.find_first_of("\r\n") != std::string::npos || !rtl::codec::IsValidUtf8(line))
            std::abort();
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = rtl::text::Trim(std::string_view(line).substr(0, eq));
        const std::string value = ini.Value(key);
        if (value != rtl::text::Trim(value) || !ini.Has(key))
            std::abort();
        std::int32_t n = 0;
        if (ini.IntValue(key, -7) != (rtl::TryStrToInt(value, n) ? n : -7))
            std::abort();
    }

    const std::string key = "SbcrPort";
    std::vector<std::string> expected = lines;
    bool replaced = false;
    for (std::string& line : expected)
        if (Names(line, key)) {
            line = key + "=17";
            replaced = true;
            break;
        }
    if (!replaced) {
        if (expected.empty())
            expected.push_back(warehouse::kSettingsFileHeader);
        expected.push_back(key + "=17");
    }
    ini.SetValue(key, "17");
    ini.Save(path);
    warehouse::TSettingsFile again;
    if (!again.Load(path) || again.Lines() != expected || again.IntValue(key, -1) != 17)
        std::abort();
    again.Remove(key);
    if (again.Has(key))
        std::abort();
    return 0;
}
