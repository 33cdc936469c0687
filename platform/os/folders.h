// Files and folders: existence tests, sizes and times, listing by wildcard
// masks, creating with parents and removing whole trees.
//
// Paths go through NativePath, so "\" and UNC input work. Times come as the
// original stored them: 100-nanosecond steps since 1601-01-01 UTC. Linux has
// no creation time on every file system: where statx gives no birth time the
// last-write time stands in.
//
// Symbolic links are never followed when removing or walking recursively: a
// link to a folder is listed (IsDir tells where it points) but removing it
// removes the link, never the folder it points to, and a recursive walk does
// not enter it (links can form cycles).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// Windows attribute bits, as stored listings carry them.
constexpr std::uint32_t kAttrReadOnly = 0x01;
constexpr std::uint32_t kAttrHidden = 0x02;
constexpr std::uint32_t kAttrDirectory = 0x10;
constexpr std::uint32_t kAttrNormal = 0x80;
constexpr std::uint32_t kAttrReparsePoint = 0x400;  // a symbolic link

// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kFileTimeUnixOffset = 11644473600LL;

struct FileInfo {
    std::string name;            // the entry's name within its folder
    bool isDir = false;          // a folder, or a link to one
    bool isLink = false;         // a symbolic link
    std::int64_t size = 0;       // bytes; 0 for folders
    std::int64_t creationTime = 0;   // 100 ns since 1601
    std::int64_t lastWriteTime = 0;  // 100 ns since 1601
    std::int64_t lastWriteUnix = 0;  // seconds since 1970, UTC
    std::uint32_t attributes = 0;
};

std::int64_t UnixToFileTime(std::int64_t seconds, std::int64_t nanoseconds);

// Facts about one path (following a final link); false with the last error
// set when it cannot be read.
bool GetFileInfo(std::string_view path, FileInfo& info);
// Sets a file's last-write time (seconds since 1970, UTC); false (last
// error set) when it cannot.
bool SetFileLastWrite(std::string_view path, std::int64_t unixSeconds);
// The path exists and is not a folder.
bool FileExists(std::string_view path);
// The path exists and is a folder (a link to one counts).
bool DirExists(std::string_view path);
// Size in bytes, or -1 with the last error set.
std::int64_t FileSize(std::string_view path);

// Mask matching as Windows listings do it: "*" any run (also none), "?" one
// character, letters ignoring case (Latin and Cyrillic), "/" and "\" equal.
bool WildcardMatch(std::string_view text, std::string_view mask);
// A file name against one mask: "*" and "*.*" take everything; a mask holding
// a "." tests a name without one as if it ended in "." (so "*.*" and "a*."
// take "README").
bool MatchesFileMask(std::string_view name, std::string_view mask);

// Every entry of the folder except "." and ".."; false (last error set) when
// the folder cannot be read. The order is the system's.
bool ListFolder(std::string_view path, std::vector<FileInfo>& entries);
// The entries whose names match the mask (MatchesFileMask).
std::vector<FileInfo> ListFolder(std::string_view path, std::string_view mask);

// Creates one folder; true when it exists afterwards.
bool CreateFolder(std::string_view path);
// Creates the folder and every missing parent; true when it exists afterwards.
bool ForceFolders(std::string_view path);
// Removes an empty folder.
bool RemoveFolder(std::string_view path);
// Removes a file or link (never a folder).
bool DeleteFile(std::string_view path);
// Gives the owner write permission (the nearest thing to clearing a file's
// read-only attribute); true when the path exists afterwards.
bool MakeWritable(std::string_view path);
// Removes a folder with everything inside (links removed, not followed); a
// file or link is simply deleted. True when nothing is left.
bool RemoveTree(std::string_view path);

}  // namespace os
