// Whether a shared library may be loaded into this process: the one check
// every loader runs before dlopen (plug-ins, card terminal drivers).
//
// A loaded library runs with the program's rights, so a file that another
// local user could write or replace would hand that user the program. A
// library is trusted only when it is a regular file (no link, which could
// point anywhere, no folder or device), owned by root or by the program's
// effective user and writable by its owner alone, in a folder of the same
// owners that nobody else may write either (or the file could be swapped
// by a rename). The file is checked first, then its folder.
//
// The verdict names what is wrong; each loader turns it into its own text.
#pragma once

#include <string>

namespace os {

enum class LibraryTrust {
    Trusted,
    Missing,                 // no file at the path (the loader may let dlopen say so)
    NotRegularFile,          // a link, folder, device or pipe
    ForeignOwner,            // the file belongs to neither root nor the program's user
    WritableByOthers,        // its group or other users may write the file
    FolderUnreadable,        // the folder's status cannot be read
    FolderForeignOwner,      // the folder belongs to neither root nor the program's user
    FolderWritableByOthers,  // its group or other users may write into the folder
};

LibraryTrust CheckLibraryTrust(const std::string& path);

// Why a library of that verdict is not loaded, as a plug-in loader says it
// ("файл недоступен", …); empty for a trusted one.
std::string LibraryRefusal(LibraryTrust trust);

// The folder that CheckLibraryTrust checks beside the file: what precedes
// the last "/", "/" for a file at the root, "." for a bare name.
std::string LibraryFolder(const std::string& path);

}  // namespace os
