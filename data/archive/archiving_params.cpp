// The archiving parameters (see the header).
#include "data/archive/archiving_params.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/os/registry.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace data {

namespace {

// Either separator counts as trailing. An empty folder stays empty, because a lone "/" would name
// the root of the file system.
std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder;
}

// Folds A..Z only. The bytes of UTF-8 letters outside ASCII lie out of that range and pass
// unchanged, whatever the locale.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Blanks around the number are allowed. Text that does not parse gives the fallback, so ReadText
// can tell "not set" (-1) from a real 0.
std::int32_t IntOr(const std::string& text, std::int32_t fallback)
{
    std::int32_t v = 0;
    return rtl::TryStrToInt(rtl::text::Trim(text), v) ? v : fallback;
}

// Binary mode hands CR LF over as it stands. On false the caller's text is left as it was.
bool ReadWhole(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

// A blank value adds nothing, so a line "Path0=" leaves no empty folder in the list. Repeated
// folders are not merged.
void TArchivingParams::AddDir(const std::string& folder)
{
    if (!rtl::text::Trim(folder).empty()) folders.push_back(WithSlash(rtl::text::Trim(folder)));
}

void TArchivingParams::SetDefaultDirs()
{
    folders.clear();
    // With stationFolder "/srv/st" this gives "/srv/st/backup/"; with an empty one it is the
    // relative path "backup/".
    folders.push_back(WithSlash(stationFolder) + "backup/");
}

void TArchivingParams::SetDefaults()
{
    // The external commands keep their values. They do not matter here, since internalPack below
    // selects the internal packer.
    SetDefaultDirs();
    maxRelayCount = kDefaultMaxRelayCount;
    minFreeDriveSpace = 32;
    internalPack = true;
}

// Writes the same keys ReadText looks for. Folders are numbered from 0 in list order, so reading
// the text back keeps that order.
std::string TArchivingParams::Text() const
{
    std::string text;
    for (std::size_t i = 0; i < folders.size(); ++i) text += "Path" + std::to_string(i) + "=" + folders[i] + "\r\n";
    text += "MaxRelayCount=" + std::to_string(maxRelayCount) + "\r\n";
    text += "MinFreeDriveSpace=" + std::to_string(minFreeDriveSpace) + "\r\n";
    text += internalPack ? "IsInternalPack=1\r\n" : "IsInternalPack=0\r\n";
    text += "ExternalPackCmd=" + externalPackCmd + "\r\n";
    text += "ExternalUnpackCmd=" + externalUnpackCmd + "\r\n";
    return text;
}

// Everything is reset first, so nothing from an earlier load survives. A number whose key is
// absent stays -1, "not set". Keys match without regard to case, and of a repeated scalar key the
// last one wins.
void TArchivingParams::ReadText(const std::string& text)
{
    folders.clear();
    maxRelayCount = minFreeDriveSpace = -1;
    internalPack = true;
    externalPackCmd.clear();
    externalUnpackCmd.clear();
    std::size_t pos = 0;
    // With pos equal to the size the search finds nothing and the line is empty; pos then becomes
    // size + 1 and ends the loop. CR LF gives an empty line between its two characters, which is
    // skipped for having no '='.
    while (pos <= text.size()) {
        std::size_t eol = text.find_first_of("\r\n", pos);
        if (eol == std::string::npos) eol = text.size();
        const std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        // The first '=' splits the line, so a packer command may hold further ones:
        // "ExternalPackCmd=arc -m=5" keeps "arc -m=5".
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = Lower(rtl::text::Trim(line.substr(0, eq)));
        const std::string value = line.substr(eq + 1);
        if (key.rfind("path", 0) == 0)
            AddDir(value);
        else if (key == "maxrelaycount")
            maxRelayCount = IntOr(value, -1);
        else if (key == "minfreedrivespace")
            minFreeDriveSpace = IntOr(value, -1);
        else if (key == "isinternalpack")
            internalPack = IntOr(value, 1) != 0;
        else if (key == "externalpackcmd")
            externalPackCmd = rtl::text::Trim(value);
        else if (key == "externalunpackcmd")
            externalUnpackCmd = rtl::text::Trim(value);
    }
}

bool TArchivingParams::LoadFromFile()
{
    std::string text;
    // The data folder is tried first. A file that opens ends the search even when it is empty; its
    // numbers then stay -1.
    for (const std::string& folder : {dataFolder, programFolder})
        if (!folder.empty() && ReadWhole(WithSlash(folder) + kBackupCfgName, text)) {
            ReadText(text);
            return true;
        }
    return false;
}

bool TArchivingParams::Load()
{
    folders.clear();
    // The try covers both sources: an exception from the file or the registry ends in the
    // defaults, not in the caller.
    try {
        if (LoadFromFile()) return true;
        os::TRegistry registry;
        registry.SetRootKey(os::RegRoot::LocalMachine);
        if (registry.OpenKeyReadOnly(kArchivingRegistryKey)) {
            std::string text;
            // The registry values are laid out as the file's lines, so one parser serves both.
            // Folders come in the order the names are listed.
            for (const std::string& name : registry.GetValueNames())
                text += name + "=" + registry.ReadString(name) + "\n";
            ReadText(text);
            return true;
        }
    } catch (const std::exception&) {
        // Unreadable parameters are no parameters: the defaults below.
    }
    SetDefaults();
    return false;
}

void TArchivingParams::SaveToFile() const
{
    const std::string path = WithSlash(dataFolder) + kBackupCfgName;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << Text();
    // The stream buffers, so a full disk may show only on flushing. The test after it also catches
    // a file that did not open.
    out.flush();
    if (!out) throw rtl::Exception("Не удалось записать файл " + path);
}

void TArchivingParams::Save() const
{
    try {
        os::TRegistry registry;
        registry.SetRootKey(os::RegRoot::LocalMachine);
        if (registry.OpenKey(kArchivingRegistryKey, true)) {
            // Old values go first. If three folders become two, a remaining "Path2" would come
            // back as a folder on the next load from the registry.
            for (const std::string& name : registry.GetValueNames()) registry.DeleteValue(name);
            for (std::size_t i = 0; i < folders.size(); ++i) registry.WriteString("Path" + std::to_string(i), folders[i]);
            registry.WriteString("MaxRelayCount", std::to_string(maxRelayCount));
            registry.WriteString("MinFreeDriveSpace", std::to_string(minFreeDriveSpace));
            registry.WriteString("IsInternalPack", internalPack ? "1" : "0");
            registry.WriteString("ExternalPackCmd", externalPackCmd);
            registry.WriteString("ExternalUnpackCmd", externalUnpackCmd);
        }
    } catch (const std::exception&) {
        // The file below is what counts; the registry is only the fallback.
    }
    SaveToFile();
}

// Expects bare digits, since a sign would be counted as one. A comma goes in wherever the digits
// left are a multiple of three: for "1234567" at i = 1 (six left) and i = 4 (three left).
std::string Separate1000(const std::string& digits)
{
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

int IsEnoughSpace(const std::string& folder, std::int64_t limitMb, std::string& text)
{
    text.clear();
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) {
        text = std::strerror(errno);
        return 2;
    }
    // f_bavail counts the blocks open to ordinary users, without the reserve kept for root, in
    // units of f_frsize.
    const unsigned long long free = static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
    const unsigned long long limit = static_cast<unsigned long long>(limitMb) * 1048576ULL;
    // Free space equal to the limit is enough. A limit of 32 MB is 33,554,432 bytes.
    if (free < limit) {
        text = Separate1000(std::to_string(free)) + " байт свободно при лимите в " + Separate1000(std::to_string(limit)) +
               " байт (" + std::to_string(limitMb) + " Мб)";
        return 1;
    }
    return 0;
}

}  // namespace data
