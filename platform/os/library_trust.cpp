/*
 * Judges a library file and the folder holding it by owner and permission bits, and turns the
 * verdict into a text for the user. The checks run in a fixed order and stop at the first that
 * fails, so the verdict names the first problem found. Nothing is cached or locked: each call
 * reads the file system anew, and the answer describes that moment.
 */
#include "platform/os/library_trust.h"

#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

bool OwnedByRootOrUs(const struct stat& st) { return st.st_uid == 0 || st.st_uid == geteuid(); }
// Looks at the mode bits alone: 0755 passes, while 0664 is refused for its group bit, whichever
// group that is.
bool WritableByOthers(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

}  // namespace

std::string LibraryFolder(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

LibraryTrust CheckLibraryTrust(const std::string& path)
{
    // lstat, not stat: a link is judged as a link, never by its target.
    struct stat file {};
    if (lstat(path.c_str(), &file) != 0)
        return LibraryTrust::Missing;
    if (!S_ISREG(file.st_mode))
        return LibraryTrust::NotRegularFile;
    if (!OwnedByRootOrUs(file))
        return LibraryTrust::ForeignOwner;
    if (WritableByOthers(file))
        return LibraryTrust::WritableByOthers;
    struct stat folder {};
    // Here stat does follow a link, so a linked folder is judged by the one it leads to.
    if (stat(LibraryFolder(path).c_str(), &folder) != 0)
        return LibraryTrust::FolderUnreadable;
    if (!OwnedByRootOrUs(folder))
        return LibraryTrust::FolderForeignOwner;
    if (WritableByOthers(folder))
        return LibraryTrust::FolderWritableByOthers;
    return LibraryTrust::Trusted;
}

std::string LibraryRefusal(LibraryTrust trust)
{
    // Without a default case a compiler can warn about a verdict not listed. Such a verdict would
    // still get the folder text below, not the empty text that means no refusal.
    switch (trust) {
    case LibraryTrust::Trusted: return {};
    case LibraryTrust::Missing: return "файл недоступен";
    case LibraryTrust::NotRegularFile: return "это не обычный файл";
    case LibraryTrust::ForeignOwner: return "владелец файла не root и не пользователь программы";
    case LibraryTrust::WritableByOthers: return "файл доступен для записи другим пользователям";
    case LibraryTrust::FolderUnreadable:
    case LibraryTrust::FolderForeignOwner:
    case LibraryTrust::FolderWritableByOthers: break;
    }
    return "папка модулей доступна для записи другим пользователям";
}

}  // namespace os
