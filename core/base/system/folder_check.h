// The platform's own folder test and folder creation, kept as a module of
// their own because small programs link just these two.
#pragma once

#include <string_view>

namespace core {

// The path exists and is a folder.
bool FolderExists(std::string_view path);
// Creates the folder with every missing parent; true on success.
bool ForceFolder(std::string_view path);

}  // namespace core
