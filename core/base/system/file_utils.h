// File and path helpers of the common utility module: trailing separators,
// comparing and cleaning file names, UNC computer names, local paths of
// shares, folder tests and creation, and deleting stubborn files.
//
// These keep this module's own rules where they differ from base_paths.h
// (hence the sysutil namespace). We append "/" where the Windows code
// appended "\", and a final "/" or "\" both count as separators already
// there, so a path never ends in "/\" or "//". "Clearing a file's
// attributes" means giving the owner write permission, the nearest Linux
// meaning of the read-only attribute.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core::sysutil {

// "/" appended unless the path is empty or already ends in "/" or "\".
std::string WithSlash(std::string_view path);
// One final "/" or "\" removed unless the path is a root ("/" or a drive
// root such as "C:\").
std::string WithoutSlash(std::string_view path);
// One final "/" or "\" removed whatever the length.
std::string TrimTrailingSlash(std::string_view path);
// Turns every "\" into "/" in place.
void ConvertSlashes(std::string& path);
// Both names expanded to full paths, separators unified, one final separator
// removed, then compared ignoring case.
bool IsSameFileNames(std::string_view a, std::string_view b);
// The double quote becomes "'", each of * / : ? \ | becomes "_", "<" "[" and ">" "]".
std::string MakeLegalFilename(std::string_view text);
// The characters from the third up to the next separator; raises
// rtl::Exception "not an UNC filename: <path>" for a path that is not UNC.
std::string ExtractUncComputerName(std::string_view path);
// For "\\server\share\rest" whose server is ThisComputerName (ignoring
// case): the share's local folder followed by the rest; the path itself when
// the share's folder cannot be found or for any other path; then expanded to
// a full path (the text itself when that gives nothing).
std::string GetFullLocalPath(std::string_view path);
// The path exists and is a folder.
bool DirExists(std::string_view path);
// Creates the folder and every missing parent; true on success.
bool ForceDirs(std::string_view path);
// Clears the file's read-only state, then deletes it; true on success.
bool ForcedDeleteFile(std::string_view name);

// The whole of a file that is only ever a few lines (a settings file): its
// size is checked before anything is allocated for it, so a huge file is
// refused unread. None when it is larger than maxBytes (its size in *size
// when asked). Opening or reading it raises as the file stream does.
std::optional<std::string> ReadSmallFile(std::string_view name, std::uint32_t shareMode, std::int64_t maxBytes,
                                         std::int64_t* size = nullptr);

}  // namespace core::sysutil
