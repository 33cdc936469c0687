// Registry values addressed by one path text, "ROOT\key\path\value name",
// over the registry store of platform/os (os::TRegistry).
//
// Roots: HKLM, HKCU, HKCR, HKU, HKCC or their long names (HKEY_LOCAL_MACHINE
// ...), compared after upper-casing; a path starting with "\" means the
// current user. Reads never fail for a missing key or value, they give the
// default; a value of another type raises os::ERegistryException. Keys are
// opened read-only for reading and opened or created for writing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os/registry.h"

namespace core {

// Splits at the first "\" into root and rest and the rest at its last "\"
// into key and value name. Raises rtl::Exception "Invalid root key in
// registry path: <path>" or "Invalid registry path (no value name provided):
// <path>".
void CrackRegPath(std::string_view path, os::RegRoot& root, std::string& key, std::string& valueName);
// A registry object opened on the path's key (read-only or created), or
// nullptr when the key cannot be opened (the last error stays set).
std::unique_ptr<os::TRegistry> OpenReg(std::string_view path, std::string& valueName, bool readOnly);

bool RegReadInt(std::string_view path, std::int32_t& value, std::int32_t defaultValue);
bool RegReadIntChecked(std::string_view path, std::int32_t& value, std::int32_t defaultValue);
std::int32_t RegReadIntDef(std::string_view path, std::int32_t defaultValue);
std::int32_t RegGetInt(std::string_view path, std::int32_t defaultValue);

bool RegReadStr(std::string_view path, std::string& value, std::string_view defaultValue);
std::string RegReadStrDef(std::string_view path, std::string_view defaultValue);

// Floats are the registry object's own form: 8 bytes of binary data.
bool RegReadDouble(std::string_view path, double& value, double defaultValue);
double RegReadDoubleDef(std::string_view path, double defaultValue);

// True when the key could be opened (and the value was written).
bool RegWriteDouble(std::string_view path, double value);
bool RegWriteInt(std::string_view path, std::int32_t value);

// The shared documents folder: the value "Common Documents" of the key
// "HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders"
// in our store, as the original read it; the empty text when it is not set.
std::string GetCommonDocumentsFolder();

}  // namespace core
