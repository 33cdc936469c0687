// Registry store over folders and key files (see registry.h).
#include "platform/os/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/os/environment.h"
#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/text.h"
#include "platform/rtl/hex_digit.h"

namespace os {

namespace {

constexpr char kValuesFile[] = ".values";
constexpr char kLockFile[] = ".lock";

struct FolderOverrides {
    std::mutex lock;
    std::string user;
    std::string machine;
};

FolderOverrides& Overrides()
{
    static FolderOverrides overrides;
    return overrides;
}

std::string UserConfigFolder()
{
    {
        FolderOverrides& o = Overrides();
        std::lock_guard<std::mutex> guard(o.lock);
        if (!o.user.empty())
            return o.user;
    }
    if (auto xdg = GetEnv("XDG_CONFIG_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/')
        return *xdg;
    auto home = GetEnv("HOME");
    return (home && !home->empty() ? *home : std::string()) + "/.config";
}

std::string MachineConfigFolder()
{
    {
        FolderOverrides& o = Overrides();
        std::lock_guard<std::mutex> guard(o.lock);
        if (!o.machine.empty())
            return o.machine;
    }
    if (auto dir = GetEnv("NR_MACHINE_CONFIG_DIR"); dir && !dir->empty())
        return *dir;
    return "/etc/xdg";
}

bool IsUserRoot(RegRoot root) { return root == RegRoot::CurrentUser; }

// A user's settings stay his; the machine's hold secrets (the credential
// key text among them) and are readable by the station's group only.
mode_t FileMode(RegRoot root) { return IsUserRoot(root) ? 0600 : 0640; }
mode_t FolderMode(RegRoot root) { return IsUserRoot(root) ? 0700 : 0755; }

std::string EscapeKeyName(std::string_view name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '%')
            out += "%25";
        else if (c == '/')
            out += "%2F";
        else if (c == '.' && i == 0)
            out += "%2E";
        else
            out += c;
    }
    return out;
}


std::string UnescapeKeyName(std::string_view onDisk)
{
    std::string out;
    for (size_t i = 0; i < onDisk.size(); ++i) {
        if (onDisk[i] == '%' && i + 2 < onDisk.size()) {
            int hi = rtl::HexDigitValue(onDisk[i + 1]), lo = rtl::HexDigitValue(onDisk[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += onDisk[i];
    }
    return out;
}

std::vector<std::string> SplitKey(std::string_view key)
{
    std::vector<std::string> parts;
    for (std::string& p : rtl::text::Split(key, '\\'))
        if (!p.empty())
            parts.push_back(std::move(p));
    return parts;
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Subfolders of a key folder that are keys (our own files start with ".").
std::vector<std::string> KeyFolders(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        if (errno != ENOENT)
            CaptureErrno();
        return names;
    }
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        if (e->d_type == DT_DIR || (e->d_type == DT_UNKNOWN && IsFolder(folder + "/" + e->d_name)))
            names.emplace_back(e->d_name);
    }
    closedir(dir);
    return names;
}

// The child key's folder name on disk, or "" when there is none.
std::string FindChild(const std::string& folder, std::string_view name)
{
    const std::string escaped = EscapeKeyName(name);
    if (IsFolder(folder + "/" + escaped))
        return escaped;
    for (const std::string& entry : KeyFolders(folder))
        if (rtl::text::SameText(UnescapeKeyName(entry), name))
            return entry;
    return std::string();
}

bool ForceFolder(const std::string& path, mode_t mode)
{
    if (IsFolder(path))
        return true;
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !ForceFolder(path.substr(0, slash), mode))
        return false;
    if (mkdir(path.c_str(), mode) == 0 || errno == EEXIST)
        return IsFolder(path) || (SetLastError(ENOTDIR), false);
    CaptureErrno();
    return false;
}

bool ReadWholeFile(const std::string& path, std::string& out)
{
    out.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        CaptureErrno();
        return false;
    }
    char buffer[8192];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            CaptureErrno();
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& content, mode_t mode)
{
    static std::atomic<unsigned> counter{0};
    const std::string temp =
        path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter.fetch_add(1));
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        CaptureErrno();
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            CaptureErrno();
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (ok && fsync(fd) != 0) {
        CaptureErrno();
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        CaptureErrno();
        ok = false;
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        CaptureErrno();
        ok = false;
    }
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

// Exclusive hold on a root's lock file for one read-change-write.
class StoreLock {
public:
    StoreLock(const std::string& rootFolder, mode_t mode)
    {
        fd_ = open((rootFolder + "/" + kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
        if (fd_ < 0) {
            CaptureErrno();
            return;
        }
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                CaptureErrno();
                close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~StoreLock()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

[[noreturn]] void RaiseSetFailed(std::string_view name)
{
    throw ERegistryException("Failed to set data for '" + std::string(name) + "'");
}

[[noreturn]] void RaiseGetFailed(std::string_view name)
{
    throw ERegistryException("Failed to get data for '" + std::string(name) + "'");
}

[[noreturn]] void RaiseInvalidType(std::string_view name)
{
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
}

}  // namespace

bool RegRootFromName(std::string_view name, RegRoot& root)
{
    const std::string upper = rtl::text::Upper(name);
    static const struct {
        const char* shortName;
        const char* longName;
        RegRoot root;
    } kRoots[] = {
        {"HKLM", "HKEY_LOCAL_MACHINE", RegRoot::LocalMachine}, {"HKCU", "HKEY_CURRENT_USER", RegRoot::CurrentUser},
        {"HKCR", "HKEY_CLASSES_ROOT", RegRoot::ClassesRoot},   {"HKU", "HKEY_USERS", RegRoot::Users},
        {"HKCC", "HKEY_CURRENT_CONFIG", RegRoot::CurrentConfig},
    };
    for (const auto& r : kRoots)
        if (upper == r.shortName || upper == r.longName) {
            root = r.root;
            return true;
        }
    return false;
}

std::string RegRootName(RegRoot root)
{
    switch (root) {
    case RegRoot::CurrentUser: return "HKCU";
    case RegRoot::LocalMachine: return "HKLM";
    case RegRoot::ClassesRoot: return "HKCR";
    case RegRoot::Users: return "HKU";
    case RegRoot::CurrentConfig: return "HKCC";
    }
    return "HKCU";
}

void SetRegistryFolders(std::string userConfig, std::string machineConfig)
{
    FolderOverrides& o = Overrides();
    std::lock_guard<std::mutex> guard(o.lock);
    o.user = std::move(userConfig);
    o.machine = std::move(machineConfig);
}

std::string RegistryFolder(RegRoot root)
{
    const std::string base = IsUserRoot(root) ? UserConfigFolder() : MachineConfigFolder();
    return base + "/nirtek/registry/" + RegRootName(root);
}

TRegistry::TRegistry(RegRoot root) : root_(root) {}

void TRegistry::SetRootKey(RegRoot root)
{
    CloseKey();
    root_ = root;
}

std::string TRegistry::KeyFolder(const std::vector<std::string>& onDisk) const
{
    std::string folder = RegistryFolder(root_);
    for (const std::string& part : onDisk)
        folder += "/" + part;
    return folder;
}

bool TRegistry::Resolve(std::string_view key, bool create, std::vector<std::string>& onDisk)
{
    const bool absolute = !key.empty() && key[0] == '\\';
    onDisk = (open_ && !absolute) ? current_ : std::vector<std::string>();
    const mode_t mode = FolderMode(root_);
    if (create && !ForceFolder(RegistryFolder(root_), mode))
        return false;
    for (const std::string& part : SplitKey(key)) {
        const std::string folder = KeyFolder(onDisk);
        std::string child = FindChild(folder, part);
        if (child.empty()) {
            if (!create) {
                SetLastError(ENOENT);
                return false;
            }
            child = EscapeKeyName(part);
            if (mkdir((folder + "/" + child).c_str(), mode) != 0 && errno != EEXIST) {
                CaptureErrno();
                return false;
            }
        }
        onDisk.push_back(child);
    }
    if (!create && !IsFolder(KeyFolder(onDisk))) {
        SetLastError(ENOENT);
        return false;
    }
    return true;
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate)
{
    std::vector<std::string> onDisk;
    if (!Resolve(key, canCreate, onDisk))
        return false;
    // Opening for writing needs the right to change the key, as on Windows.
    if (access(KeyFolder(onDisk).c_str(), W_OK) != 0) {
        CaptureErrno();
        return false;
    }
    current_ = std::move(onDisk);
    open_ = true;
    readOnly_ = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(std::string_view key)
{
    std::vector<std::string> onDisk;
    if (!Resolve(key, false, onDisk))
        return false;
    current_ = std::move(onDisk);
    open_ = true;
    readOnly_ = true;
    return true;
}

void TRegistry::CloseKey()
{
    open_ = false;
    readOnly_ = false;
    current_.clear();
}

std::string TRegistry::CurrentPath() const
{
    std::string path;
    for (const std::string& part : current_) {
        if (!path.empty())
            path += '\\';
        path += UnescapeKeyName(part);
    }
    return path;
}

bool TRegistry::KeyExists(std::string_view key)
{
    std::vector<std::string> onDisk;
    return Resolve(key, false, onDisk);
}

bool TRegistry::CreateKey(std::string_view key)
{
    std::vector<std::string> onDisk;
    return Resolve(key, true, onDisk);
}

bool TRegistry::DeleteKey(std::string_view key)
{
    std::vector<std::string> onDisk;
    if (!Resolve(key, false, onDisk))
        return false;
    if (onDisk.empty()) {
        SetLastError(EINVAL);  // a root is not a key one can delete
        return false;
    }
    StoreLock lock(RegistryFolder(root_), FileMode(root_));
    if (!lock.Held())
        return false;
    return RemoveTree(KeyFolder(onDisk));
}

std::vector<std::string> TRegistry::GetKeyNames()
{
    std::vector<std::string> names;
    for (const std::string& entry : KeyFolders(KeyFolder(current_)))
        names.push_back(UnescapeKeyName(entry));
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return rtl::text::CompareText(a, b) < 0; });
    return names;
}

std::vector<RegValue> TRegistry::LoadValues()
{
    std::string text;
    if (!ReadWholeFile(KeyFolder(current_) + "/" + kValuesFile, text))
        return {};
    return regfile::Parse(text);
}

const RegValue* TRegistry::Find(const std::vector<RegValue>& values, std::string_view name) const
{
    for (const RegValue& v : values)
        if (rtl::text::SameText(v.name, name))
            return &v;
    return nullptr;
}

RegValue TRegistry::Lookup(std::string_view name)
{
    const std::vector<RegValue> values = LoadValues();
    const RegValue* v = Find(values, name);
    return v ? *v : RegValue{};
}

std::vector<std::string> TRegistry::GetValueNames()
{
    std::vector<std::string> names;
    for (const RegValue& v : LoadValues())
        names.push_back(v.name);
    return names;
}

bool TRegistry::ValueExists(std::string_view name) { return Lookup(name).type != RegDataType::None; }

RegDataType TRegistry::GetDataType(std::string_view name) { return Lookup(name).type; }

void TRegistry::Store(const RegValue& value)
{
    if (readOnly_) {
        SetLastError(EACCES);
        RaiseSetFailed(value.name);
    }
    const std::string rootFolder = RegistryFolder(root_);
    if (!ForceFolder(rootFolder, FolderMode(root_)))
        RaiseSetFailed(value.name);
    const std::string folder = KeyFolder(current_);
    StoreLock lock(rootFolder, FileMode(root_));
    if (!lock.Held() || !IsFolder(folder)) {
        if (lock.Held())
            SetLastError(ENOENT);
        RaiseSetFailed(value.name);
    }
    std::string text;
    if (!ReadWholeFile(folder + "/" + kValuesFile, text))
        RaiseSetFailed(value.name);
    std::vector<RegValue> values = regfile::Parse(text);
    bool replaced = false;
    for (RegValue& v : values)
        if (rtl::text::SameText(v.name, value.name)) {
            std::string keptName = std::move(v.name);
            v = value;
            v.name = std::move(keptName);
            replaced = true;
            break;
        }
    if (!replaced)
        values.push_back(value);
    if (!WriteFileAtomically(folder + "/" + kValuesFile, regfile::Serialize(values), FileMode(root_)))
        RaiseSetFailed(value.name);
}

bool TRegistry::DeleteValue(std::string_view name)
{
    if (readOnly_) {
        SetLastError(EACCES);
        return false;
    }
    const std::string folder = KeyFolder(current_);
    if (!IsFolder(folder)) {
        SetLastError(ENOENT);
        return false;
    }
    StoreLock lock(RegistryFolder(root_), FileMode(root_));
    if (!lock.Held())
        return false;
    std::string text;
    if (!ReadWholeFile(folder + "/" + kValuesFile, text))
        return false;
    std::vector<RegValue> values = regfile::Parse(text);
    auto it = std::find_if(values.begin(), values.end(),
                           [&](const RegValue& v) { return rtl::text::SameText(v.name, name); });
    if (it == values.end()) {
        SetLastError(ENOENT);
        return false;
    }
    values.erase(it);
    return WriteFileAtomically(folder + "/" + kValuesFile, regfile::Serialize(values), FileMode(root_));
}

std::string TRegistry::ReadString(std::string_view name)
{
    const RegValue v = Lookup(name);
    if (v.type == RegDataType::None)
        return std::string();
    if (v.type != RegDataType::String)
        RaiseInvalidType(name);
    return v.text;
}

std::int32_t TRegistry::ReadInteger(std::string_view name)
{
    const RegValue v = Lookup(name);
    if (v.type == RegDataType::None)
        RaiseGetFailed(name);
    if (v.type != RegDataType::Integer)
        RaiseInvalidType(name);
    return static_cast<std::int32_t>(v.number);
}

std::string TRegistry::ReadBinary(std::string_view name)
{
    const RegValue v = Lookup(name);
    if (v.type == RegDataType::None)
        return std::string();
    if (v.type != RegDataType::Binary)
        RaiseInvalidType(name);
    return v.bytes;
}

double TRegistry::ReadFloat(std::string_view name)
{
    const RegValue v = Lookup(name);
    if (v.type == RegDataType::None)
        RaiseGetFailed(name);
    if (v.type != RegDataType::Binary || v.bytes.size() != sizeof(double))
        RaiseInvalidType(name);
    return std::bit_cast<double>(rtl::GetU64LE(v.bytes.data()));
}

void TRegistry::WriteString(std::string_view name, std::string_view value)
{
    RegValue v;
    v.name = std::string(name);
    v.type = RegDataType::String;
    v.text = std::string(value);
    Store(v);
}

void TRegistry::WriteInteger(std::string_view name, std::int32_t value)
{
    RegValue v;
    v.name = std::string(name);
    v.type = RegDataType::Integer;
    v.number = static_cast<std::uint32_t>(value);
    Store(v);
}

void TRegistry::WriteBinary(std::string_view name, std::string_view bytes)
{
    RegValue v;
    v.name = std::string(name);
    v.type = RegDataType::Binary;
    v.bytes = std::string(bytes);
    Store(v);
}

void TRegistry::WriteFloat(std::string_view name, double value)
{
    char bytes[sizeof(double)];
    rtl::PutU64LE(bytes, std::bit_cast<std::uint64_t>(value));
    WriteBinary(name, std::string_view(bytes, sizeof bytes));
}

}  // namespace os
