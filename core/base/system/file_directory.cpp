// Folder listings and folder objects (see file_directory.h).
#include "core/base/system/file_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

std::vector<std::string> ParseMasks(std::string_view masks, bool& takeAll)
{
    std::vector<std::string> out;
    takeAll = false;
    std::string current;
    auto flush = [&] {
        std::string mask = rtl::text::Trim(current);
        current.clear();
        if (mask.empty())
            return;
        if (mask == "*" || mask == "*.*")
            takeAll = true;
        out.push_back(std::move(mask));
    };
    for (char c : masks) {
        if (c == ';' || c == ',')
            flush();
        else
            current += c;
    }
    flush();
    return out;
}

std::string RealPathOf(const std::string& path)
{
    char* full = realpath(os::NativePath(path).c_str(), nullptr);
    if (!full)
        return std::string();
    std::string out(full);
    free(full);
    return out;
}

[[noreturn]] void RaiseWithLastError(const char* pattern, const std::string& name, int code)
{
    throw rtl::Exception(rtl::Format(pattern, {name, code}));
}

}  // namespace

// ---- TDirectoryEntries ----

TDirectoryEntries::TDirectoryEntries(std::string_view folder, std::string_view masks, bool includeDirs,
                                     bool includeFiles, bool recursive)
    : includeDirs_(includeDirs), includeFiles_(includeFiles), recursive_(recursive)
{
    masks_ = ParseMasks(masks, takeAll_);
    baseFolder_ = os::IncludeTrailingSlash(folder.empty() ? std::string_view(".") : folder);
    Collect(baseFolder_);
    if (recursive_)
        baseFolder_.clear();
}

std::unique_ptr<TDirectoryEntries> TDirectoryEntries::Files(std::string_view folder, std::string_view mask,
                                                            bool recursive)
{
    return std::make_unique<TDirectoryEntries>(folder, mask, false, true, recursive);
}

std::unique_ptr<TDirectoryEntries> TDirectoryEntries::SubDirs(std::string_view folder, std::string_view mask,
                                                              bool recursive)
{
    return std::make_unique<TDirectoryEntries>(folder, mask, true, false, recursive);
}

bool TDirectoryEntries::Wanted(const std::string& folder, const std::string& name) const
{
    if (takeAll_)
        return true;
    for (const std::string& mask : masks_) {
        std::string subject = name;
        if (os::ExtractFileName(mask).find('.') != std::string::npos && subject.find('.') == std::string::npos)
            subject += '.';
        if (os::WildcardMatch(folder + subject, folder + mask))
            return true;
    }
    return false;
}

void TDirectoryEntries::Collect(const std::string& folder)
{
    std::vector<os::FileInfo> found;
    if (!os::ListFolder(folder, found))
        return;
    for (const os::FileInfo& f : found) {
        const bool isDir = f.isDir;
        if (isDir && recursive_ && !f.isLink)
            Collect(os::IncludeTrailingSlash(os::ExpandPath(folder + f.name)));
        if (isDir ? !includeDirs_ : !includeFiles_)
            continue;
        if (!Wanted(folder, f.name))
            continue;
        TDirectoryEntry e;
        e.name = recursive_ ? os::ExpandPath(folder + f.name) : f.name;
        e.size = f.size;
        e.creationTime = f.creationTime;
        e.lastWriteTime = f.lastWriteTime;
        e.attributes = f.attributes;
        entries_.push_back(std::move(e));
    }
}

bool TDirectoryEntries::Next()
{
    if (index_ < EntryCount())
        ++index_;
    return index_ < EntryCount();
}

bool TDirectoryEntries::AtEnd() const { return entries_.empty() || index_ >= EntryCount(); }

const TDirectoryEntry& TDirectoryEntries::At(int index) const
{
    if (index < 0 || index >= EntryCount())
        throw std::out_of_range("directory entry index out of range");
    return entries_[static_cast<size_t>(index)];
}

std::string TDirectoryEntries::Name() const
{
    const std::string& stored = Current().name;
    return baseFolder_.empty() && recursive_ ? os::ExtractFileName(stored) : stored;
}

std::string TDirectoryEntries::FullName() const { return baseFolder_ + Current().name; }

std::string TDirectoryEntries::BaseName() const
{
    const std::string name = Name();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return name;
    return name.substr(0, dot);
}

bool TDirectoryEntries::IsDir() const { return (Current().attributes & kFileAttributeDirectory) != 0; }

std::int64_t TDirectoryEntries::Size() const { return Current().size; }

std::int64_t TDirectoryEntries::CreationTime() const { return Current().creationTime; }

void TDirectoryEntries::Sort(const CompareFunc& compare, bool descending)
{
    if (entries_.size() < 2)
        return;
    CompareFunc cmp = compare ? compare : [](const TDirectoryEntry& a, const TDirectoryEntry& b) {
        return rtl::text::CompareText(a.name, b.name);
    };
    std::sort(entries_.begin(), entries_.end(), [&](const TDirectoryEntry& a, const TDirectoryEntry& b) {
        const int r = cmp(a, b);
        return descending ? r > 0 : r < 0;
    });
}

void TDirectoryEntries::SortByCreationTime(bool descending)
{
    Sort(
        [](const TDirectoryEntry& a, const TDirectoryEntry& b) {
            const auto x = static_cast<std::uint64_t>(a.creationTime);
            const auto y = static_cast<std::uint64_t>(b.creationTime);
            return x < y ? -1 : (x > y ? 1 : 0);
        },
        descending);
}

// ---- TFileDirectory ----

TFileDirectory::TFileDirectory(std::string_view path) { SetPath(path); }

std::unique_ptr<TFileDirectory> TFileDirectory::Open(std::string_view path)
{
    return std::make_unique<TFileDirectory>(path);
}

void TFileDirectory::SetPath(std::string_view path) { path_ = FullPath(path); }

bool TFileDirectory::Create()
{
    CreateDirs(path_);
    const int code = os::GetLastError();
    if (IsDirectory(path_))
        return true;
    RaiseWithLastError("Unable to create directory %s [%d]", path_, code);
}

bool TFileDirectory::Exists() const { return DirectoryExists(path_); }

std::unique_ptr<TDirectoryEntries> TFileDirectory::Entries(std::string_view mask) const
{
    return std::make_unique<TDirectoryEntries>(path_, mask, true, true, false);
}

std::unique_ptr<TDirectoryEntries> TFileDirectory::Files(std::string_view mask) const
{
    return TDirectoryEntries::Files(path_, mask, false);
}

std::string TFileDirectory::ConstructPath(std::string_view name) const { return os::JoinPath(path_, name); }

bool TFileDirectory::ContainsFileMatching(std::string_view mask) const
{
    std::vector<os::FileInfo> found;
    if (!os::ListFolder(path_, found))
        return false;
    return std::any_of(found.begin(), found.end(),
                       [&](const os::FileInfo& f) { return !f.isDir && os::MatchesFileMask(f.name, mask); });
}

bool TFileDirectory::Remove(bool ignoreErrors)
{
    if (!Exists())
        return false;
    RemoveContents(ignoreErrors);
    const std::string here = RealPathOf(path_);
    if (!here.empty() && RealPathOf(os::CurrentFolder()) == here)
        os::SetCurrentFolder(os::ExtractFileDir(os::ExcludeTrailingSlash(here)));
    if (os::RemoveFolder(path_))
        return true;
    if (ignoreErrors)
        return false;
    RaiseWithLastError("Unable to delete directory %s [%d]", path_, os::GetLastError());
}

void TFileDirectory::RemoveContents(bool ignoreErrors)
{
    std::vector<os::FileInfo> found;
    if (!os::ListFolder(path_, found))
        return;
    for (const os::FileInfo& f : found) {
        const std::string full = ConstructPath(f.name);
        if (f.isDir && !f.isLink) {
            TFileDirectory(full).Remove(ignoreErrors);
            continue;
        }
        if (os::MakeWritable(full) && os::DeleteFile(full))
            continue;
        if (!ignoreErrors)
            RaiseWithLastError("Unable to delete file %s [%d]", f.name, os::GetLastError());
    }
}

bool TFileDirectory::DirectoryExists(std::string_view path) { return !path.empty() && os::DirExists(path); }

bool TFileDirectory::RemoveDirWithAllContents(std::string_view path, bool ignoreErrors)
{
    return TFileDirectory(path).Remove(ignoreErrors);
}

void TFileDirectory::ClearDirContents(std::string_view path, bool ignoreErrors)
{
    TFileDirectory(path).RemoveContents(ignoreErrors);
}

// ---- Free-standing ----

std::string FullPath(std::string_view path) { return os::ExpandPath(path); }

std::string ExtractFileExtWithoutSeparator(std::string_view name)
{
    const std::string ext = os::ExtractFileExt(name);
    return ext.empty() ? std::string() : ext.substr(1);
}

std::string ExtractFileNameWithoutExt(std::string_view name)
{
    const std::string file = os::ExtractFileName(name);
    const std::string ext = os::ExtractFileExt(file);
    return file.substr(0, file.size() - ext.size());
}

bool IsDirectory(std::string_view path) { return os::DirExists(path); }

void CreateDirs(std::string_view path)
{
    const std::string full = FullPath(path);
    if (full.empty() || IsDirectory(full))
        return;
    const std::string parent = FullPath(os::ExcludeTrailingSlash(full) + "/..");
    if (parent != os::ExcludeTrailingSlash(full))
        CreateDirs(parent);
    os::CreateFolder(full);
}

}  // namespace core
