// Registry values by path (see registry_paths.h).
#include "core/base/system/registry_paths.h"

#include "platform/rtl/exceptions.h"

namespace core {

// Reads and writes single registry values named by one path text. CrackRegPath splits the path,
// OpenReg opens its key and hands back the value name, and the typed functions then read or write
// through that object, which closes over no state between calls. "HKCU\Soft\App\Width" gives the
// current user's root, key "Soft\App" and name "Width"; "HKCU\Width" raises, because a second
// backslash is required. A malformed path therefore raises from the readers and writers too, while
// a key that cannot be opened only makes them return false.
void CrackRegPath(std::string_view path, os::RegRoot& root, std::string& key, std::string& valueName)
{
    const size_t first = path.find('\\');
    const std::string_view rootName = path.substr(0, first);
    if (rootName.empty() && first != std::string_view::npos)
        root = os::RegRoot::CurrentUser;
    else if (!os::RegRootFromName(rootName, root))
        throw rtl::Exception("Invalid root key in registry path: " + std::string(path));
    const std::string_view rest = first == std::string_view::npos ? std::string_view() : path.substr(first + 1);
    const size_t last = rest.rfind('\\');
    if (last == std::string_view::npos)
        throw rtl::Exception("Invalid registry path (no value name provided): " + std::string(path));
    key = std::string(rest.substr(0, last));
    valueName = std::string(rest.substr(last + 1));
}

std::unique_ptr<os::TRegistry> OpenReg(std::string_view path, std::string& valueName, bool readOnly)
{
    os::RegRoot root;
    std::string key;
    CrackRegPath(path, root, key, valueName);
    auto reg = std::make_unique<os::TRegistry>(root);
    // The leading backslash makes the key count from the root: "HKCU\A\B\C" opens "\A\B".
    const std::string absolute = "\\" + key;
    // Only the writing branch passes true, to create a missing key; a read leaves the store as it
    // was.
    const bool opened = readOnly ? reg->OpenKeyReadOnly(absolute) : reg->OpenKey(absolute, true);
    if (!opened)
        return nullptr;
    return reg;
}

bool RegReadInt(std::string_view path, std::int32_t& value, std::int32_t defaultValue)
{
    // Set before anything can raise, so the caller holds the default after a false return and
    // after an exception from the path or the read.
    value = defaultValue;
    std::string name;
    auto reg = OpenReg(path, name, true);
    if (!reg || !reg->ValueExists(name))
        return false;
    value = reg->ReadInteger(name);
    return true;
}

bool RegReadIntChecked(std::string_view path, std::int32_t& value, std::int32_t defaultValue)
{
    return RegReadInt(path, value, defaultValue);
}

std::int32_t RegReadIntDef(std::string_view path, std::int32_t defaultValue)
{
    // Needs no initial value: RegReadInt assigns it first. The dropped result means a stored value
    // equal to the default looks the same as a missing one.
    std::int32_t value;
    RegReadInt(path, value, defaultValue);
    return value;
}

std::int32_t RegGetInt(std::string_view path, std::int32_t defaultValue) { return RegReadIntDef(path, defaultValue); }

bool RegReadStr(std::string_view path, std::string& value, std::string_view defaultValue)
{
    value = std::string(defaultValue);
    std::string name;
    auto reg = OpenReg(path, name, true);
    // Only a missing value gives the default; a stored empty text is returned as it is, with true,
    // unlike in ReadRegVar.
    if (!reg || !reg->ValueExists(name))
        return false;
    value = reg->ReadString(name);
    return true;
}

std::string RegReadStrDef(std::string_view path, std::string_view defaultValue)
{
    std::string value;
    RegReadStr(path, value, defaultValue);
    return value;
}

bool RegReadDouble(std::string_view path, double& value, double defaultValue)
{
    value = defaultValue;
    std::string name;
    auto reg = OpenReg(path, name, true);
    if (!reg || !reg->ValueExists(name))
        return false;
    value = reg->ReadFloat(name);
    return true;
}

double RegReadDoubleDef(std::string_view path, double defaultValue)
{
    double value;
    RegReadDouble(path, value, defaultValue);
    return value;
}

bool RegWriteDouble(std::string_view path, double value)
{
    std::string name;
    auto reg = OpenReg(path, name, false);
    // False comes from the failed open alone, before anything is written.
    if (!reg)
        return false;
    reg->WriteFloat(name, value);
    return true;
}

bool RegWriteInt(std::string_view path, std::int32_t value)
{
    std::string name;
    auto reg = OpenReg(path, name, false);
    if (!reg)
        return false;
    reg->WriteInteger(name, value);
    return true;
}

std::string GetCommonDocumentsFolder()
{
    return RegReadStrDef("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\Common Documents",
                         "");
}

}  // namespace core
