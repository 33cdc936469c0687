// Folder test and creation (see folder_check.h).
#include "core/base/system/folder_check.h"

#include "platform/os/folders.h"

namespace core {

bool FolderExists(std::string_view path) { return os::DirExists(path); }

bool ForceFolder(std::string_view path) { return os::ForceFolders(path); }

}  // namespace core
