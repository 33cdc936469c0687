// The registry store: the Windows registry's keys and values, kept in files,
// for the settings the station's programs share under
// "Software\Nirtek Systems\...".
//
// Layout. Each root is a folder tree; a key is a folder, its values are the
// file ".values" inside it (format in registry_file.h):
//   HKCU  <user config>/nirtek/registry/HKCU      user config = $XDG_CONFIG_HOME, else ~/.config
//   HKLM  <machine config>/nirtek/registry/HKLM   machine config = $NR_MACHINE_CONFIG_DIR, else /etc/xdg
//   HKCR, HKU, HKCC likewise beside HKLM.
// SetRegistryFolders overrides both config folders (tests point them at a
// temporary folder). Key and value names match ignoring case (Latin and
// Cyrillic) and keep the case they were created with. In folder names "%",
// "/" and a leading "." are written as %25, %2F and %2E.
//
// Safety. A write reads the key's file, changes it and writes a temporary
// file that is synced and renamed over the old one, all under an exclusive
// flock on the root's ".lock" file, so concurrent writers in several
// processes never lose each other's values and a crash leaves the old or the
// new file, never half of one. Reads take no lock (the rename is atomic).
//
// TRegistry follows the Delphi class the programs were written against: a
// key path not starting with "\" is taken relative to the open key;
// ReadString and ReadBinary give "" for a missing value, ReadInteger and
// ReadFloat raise; any read of a value of another type raises
// ERegistryException "Invalid data type for '<name>'".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/registry_file.h"
#include "platform/rtl/exceptions.h"

namespace os {

class ERegistryException : public rtl::Exception {
public:
    using Exception::Exception;
};

enum class RegRoot { CurrentUser, LocalMachine, ClassesRoot, Users, CurrentConfig };

// "HKLM"/"HKEY_LOCAL_MACHINE", "HKCU"/"HKEY_CURRENT_USER", "HKCR"/
// "HKEY_CLASSES_ROOT", "HKU"/"HKEY_USERS", "HKCC"/"HKEY_CURRENT_CONFIG",
// compared after upper-casing.
bool RegRootFromName(std::string_view name, RegRoot& root);
std::string RegRootName(RegRoot root);  // the short form

// Overrides the user's and the machine's configuration folders; an empty
// text returns to the default.
void SetRegistryFolders(std::string userConfig, std::string machineConfig);
// The folder holding a root's tree.
std::string RegistryFolder(RegRoot root);

class TRegistry {
public:
    explicit TRegistry(RegRoot root = RegRoot::CurrentUser);

    RegRoot RootKey() const { return root_; }
    // Closes the open key and switches roots.
    void SetRootKey(RegRoot root);

    // Opens a key (creating it and its parents when canCreate); false with
    // the last error set when it does not exist or cannot be created.
    bool OpenKey(std::string_view key, bool canCreate);
    bool OpenKeyReadOnly(std::string_view key);
    void CloseKey();
    bool HasOpenKey() const { return open_; }
    // The open key's path from its root ("Software\Nirtek Systems"), as named
    // on disk.
    std::string CurrentPath() const;

    bool KeyExists(std::string_view key);
    bool CreateKey(std::string_view key);
    // Removes a key with its subkeys and values.
    bool DeleteKey(std::string_view key);
    // Subkeys of the open key, sorted ignoring case.
    std::vector<std::string> GetKeyNames();
    // Values of the open key in the order they were first written.
    std::vector<std::string> GetValueNames();

    bool ValueExists(std::string_view name);
    RegDataType GetDataType(std::string_view name);
    bool DeleteValue(std::string_view name);

    std::string ReadString(std::string_view name);
    std::int32_t ReadInteger(std::string_view name);
    std::string ReadBinary(std::string_view name);
    // A float is 8 bytes of binary data (the double, little-endian).
    double ReadFloat(std::string_view name);

    // Raise ERegistryException "Failed to set data for '<name>'" when the key
    // is read-only or the file cannot be written.
    void WriteString(std::string_view name, std::string_view value);
    void WriteInteger(std::string_view name, std::int32_t value);
    void WriteBinary(std::string_view name, std::string_view bytes);
    void WriteFloat(std::string_view name, double value);

private:
    // Resolves a key path against the open key; components on disk.
    bool Resolve(std::string_view key, bool create, std::vector<std::string>& onDisk);
    std::string KeyFolder(const std::vector<std::string>& onDisk) const;
    std::vector<RegValue> LoadValues();
    const RegValue* Find(const std::vector<RegValue>& values, std::string_view name) const;
    RegValue Lookup(std::string_view name);
    void Store(const RegValue& value);

    RegRoot root_;
    bool open_ = false;
    bool readOnly_ = false;
    std::vector<std::string> current_;  // open key's components as named on disk
};

}  // namespace os
