// The archiving parameters of a station (TArchivingParams): the archive
// folders, how many archives each keeps, the free space that must stay on
// their drives and the packer. They live in "backup.cfg" (key=value lines,
// read from the data folder, else from the program's folder; written to the
// data folder), with the registry key
// HKLM\Software\Nirtek Systems\FORECOURT\Archiving as the fallback.
// Folders are kept with a trailing separator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace data {

inline constexpr const char* kBackupCfgName = "backup.cfg";
inline constexpr const char* kArchivingRegistryKey = "Software\\Nirtek Systems\\FORECOURT\\Archiving";
inline constexpr std::int32_t kDefaultMaxRelayCount = 7;

class TArchivingParams {
public:
    std::vector<std::string> folders;
    std::int32_t maxRelayCount = -1;      // 0 archiving off, negative not set (7)
    std::int32_t minFreeDriveSpace = -1;  // MB; 0 or negative no check
    bool internalPack = true;
    std::string externalPackCmd;    // "%%A" archive, "%%L" list file
    std::string externalUnpackCmd;  // "%%A" archive

    // The folders the parameters are read from and defaulted to.
    std::string dataFolder;     // backup.cfg is written here
    std::string programFolder;  // and read from here when the data folder has none
    std::string stationFolder;  // the default archive folder is "backup/" in it

    // true when backup.cfg was found and read.
    bool LoadFromFile();
    // From backup.cfg, else the registry; false (defaults set) when neither.
    bool Load();
    // Raises rtl::Exception when the file cannot be written.
    void SaveToFile() const;
    // The registry key rewritten (failures ignored), then backup.cfg.
    void Save() const;
    void SetDefaults();
    void SetDefaultDirs();
    void AddDir(const std::string& folder);
    void ClearDirs() { folders.clear(); }
    int GetDirCount() const { return static_cast<int>(folders.size()); }
    const std::string& GetDir(int i) const { return folders.at(static_cast<std::size_t>(i)); }
    // Either external command empty: the internal packer whatever the flag.
    bool UsesInternalPacker() const { return internalPack || externalPackCmd.empty() || externalUnpackCmd.empty(); }

    // The file's text: one key=value line per value.
    std::string Text() const;
    // Reads the text's keys (every key beginning with "Path", in order).
    void ReadText(const std::string& text);
};

// Free space of the folder's drive: 0 enough, 1 below limitMb with the
// text, 2 unknown with the system's text.
int IsEnoughSpace(const std::string& folder, std::int64_t limitMb, std::string& text);
// "1234567" -> "1,234,567".
std::string Separate1000(const std::string& digits);

}  // namespace data
