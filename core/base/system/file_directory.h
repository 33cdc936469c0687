// Folder listings by masks, walked with a cursor and sortable, and a folder
// object that creates itself with all missing parents, tests itself and
// removes itself or its contents. The office link walks its inbox and outbox
// with these; backup and report code finds and clears files.
//
// Masks: one or more separated by ";" or ",", each trimmed, empty ones
// ignored; "*" or "*.*" anywhere takes every entry. Matching is Windows-like
// (see os::WildcardMatch): "*" and "?", letters ignoring case, and a mask
// with a "." in its file-name part tests a name without one as if it ended
// in "." (so "*.*" takes "README").
//
// A recursive listing stores full paths as names, lists a sub-folder's
// contents before the sub-folder itself, and ends with an empty base folder.
// It does not enter links to folders (they would loop); removing never
// follows a link either, it removes the link. Times are 100-ns steps since
// 1601 (see os::FileInfo).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace core {

constexpr std::uint32_t kFileAttributeDirectory = 16;

struct TDirectoryEntry {
    std::string name;
    std::int64_t size = 0;
    std::int64_t creationTime = 0;
    std::int64_t lastWriteTime = 0;
    std::uint32_t attributes = 0;
};

class TDirectoryEntries {
public:
    // <0, 0, >0 like strcmp.
    using CompareFunc = std::function<int(const TDirectoryEntry&, const TDirectoryEntry&)>;

    // Collects at once. An empty folder means "."; the base folder gets a
    // final "/". A folder that cannot be read gives an empty listing.
    TDirectoryEntries(std::string_view folder, std::string_view masks, bool includeDirs, bool includeFiles,
                      bool recursive);
    static std::unique_ptr<TDirectoryEntries> Files(std::string_view folder, std::string_view mask, bool recursive);
    static std::unique_ptr<TDirectoryEntries> SubDirs(std::string_view folder, std::string_view mask, bool recursive);

    void Reset() { index_ = -1; }
    // Moves to the next entry (the first from before the start); false past the end.
    bool Next();
    bool AtEnd() const;
    // Raises std::out_of_range for an index outside the listing.
    const TDirectoryEntry& At(int index) const;
    int Index() const { return index_; }

    // The current entry: the stored name (only its file-name part for a
    // recursive listing), base folder + stored name, the name without its
    // last extension (unless the only "." is the first character).
    std::string Name() const;
    std::string FullName() const;
    std::string BaseName() const;
    bool IsDir() const;
    std::int64_t Size() const;
    std::int64_t CreationTime() const;

    int EntryCount() const { return static_cast<int>(entries_.size()); }
    int Count() const { return EntryCount(); }
    const std::string& BaseFolder() const { return baseFolder_; }

    // By the compare function (by stored name ignoring case when none is
    // given), descending negating every comparison; not stable.
    void Sort(const CompareFunc& compare = nullptr, bool descending = false);
    void SortByCreationTime(bool descending);

private:
    void Collect(const std::string& folder);
    bool Wanted(const std::string& folder, const std::string& name) const;
    const TDirectoryEntry& Current() const { return At(index_); }

    std::vector<TDirectoryEntry> entries_;
    std::vector<std::string> masks_;
    std::string baseFolder_;
    int index_ = -1;
    bool takeAll_ = false;
    bool includeDirs_;
    bool includeFiles_;
    bool recursive_;
};

class TFileDirectory {
public:
    // The path is made full (SetPath).
    explicit TFileDirectory(std::string_view path);
    static std::unique_ptr<TFileDirectory> Open(std::string_view path);

    void SetPath(std::string_view path);
    const std::string& Path() const { return path_; }

    // Makes the folder and all missing parents; true when it exists
    // afterwards, else raises rtl::Exception "Unable to create directory %s [%d]".
    bool Create();
    bool Exists() const;
    // Files and sub-folders (not recursive), or files only.
    std::unique_ptr<TDirectoryEntries> Entries(std::string_view mask) const;
    std::unique_ptr<TDirectoryEntries> Files(std::string_view mask) const;
    // The path, a "/" unless it already ends with a separator, and the name.
    std::string ConstructPath(std::string_view name) const;
    // The folder holds a file (not a folder) matching the mask.
    bool ContainsFileMatching(std::string_view mask) const;
    // Removes the contents, then the folder (moving the process's current
    // folder to the parent when it is this one). False when the folder does
    // not exist, or when deletion fails and errors are ignored; otherwise a
    // failure raises "Unable to delete directory %s [%d]" or "Unable to
    // delete file %s [%d]".
    bool Remove(bool ignoreErrors);
    // Removes every file and sub-folder inside, keeping the folder.
    void RemoveContents(bool ignoreErrors);

    // A non-empty path that exists and is a folder.
    static bool DirectoryExists(std::string_view path);
    static bool RemoveDirWithAllContents(std::string_view path, bool ignoreErrors);
    static void ClearDirContents(std::string_view path, bool ignoreErrors);

private:
    std::string path_;
};

// The full path of a path.
std::string FullPath(std::string_view path);
// The extension without its dot; "" when there is none.
std::string ExtractFileExtWithoutSeparator(std::string_view name);
// The file-name part without its extension.
std::string ExtractFileNameWithoutExt(std::string_view name);
// The path exists and is a folder.
bool IsDirectory(std::string_view path);
// Creates the folder after its missing parents; the single creations'
// results are ignored (see TFileDirectory::Create for a checked form).
void CreateDirs(std::string_view path);

}  // namespace core
