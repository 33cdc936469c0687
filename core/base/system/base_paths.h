// Paths, network shares, the computer's names and environment variables as
// every program of the station uses them.
//
// Paths are joined with "/" and "\" is accepted on input, so settings written
// with Windows separators keep working; a final "\" counts as a separator
// already there (no "/\" endings). Linux has no share API: a share
// "\\server\share" is the folder <UNC mount root>/server/share (see
// platform/os/paths.h; default root /mnt/unc), matched ignoring case, and
// its local folder is where that entry leads (a mount point, or a link to
// this computer's shared folder).
//
// The two computer names are cached on first use; InitThisComputerName reads
// them again (after the command line has been stored, for instance).
#pragma once

#include <string>
#include <string_view>

namespace core {

// The name when the folder is empty; folder and name joined directly when
// the folder ends with "\" or "/"; else joined with "/".
std::string ConstructFileName(std::string_view folder, std::string_view name);
// Longer than two characters and starting with "\\".
bool IsUNCFileName(std::string_view name);
// The folder of the program's executable with a final "/" (also when called
// from a library).
std::string GetApplicationDirectory();
// The local folder of a share (see above), without a final "/". On failure
// the empty text, or, when raiseOnError is set and the failure is not access
// denied, rtl::EOSError. Server and share names holding separators or being
// "." or ".." are refused (EINVAL): they come from outside paths.
std::string GetShareLocalPath(std::string_view server, std::string_view share, bool raiseOnError);

// The variable's value; the default when it is unset or empty.
std::string GetEnvVar(std::string_view name, std::string_view defaultValue);
// Sets it for this process and the processes it starts; an empty value
// removes it. False when the system refuses the name.
bool SetEnvVar(std::string_view name, std::string_view value);

// The computer name from the system, cut before its first ".".
std::string RealThisComputerName();
// The command-line switch "ThisComputerName", else RealThisComputerName.
std::string ThisComputerName();
// Reads both names again.
void InitThisComputerName();

}  // namespace core

// The original had two helper modules that each defined these with slightly
// different rules; both stay, under their module's name.
namespace core::basepath {

// The path with "/" appended unless it is empty or already ends with "\" or "/".
std::string WithSlash(std::string_view path);
// For "\\server\share\rest" whose server is RealThisComputerName (ignoring
// case): the share's local folder followed by the rest; for any other path,
// or when the share has no local folder, the path itself. The result is then
// expanded to a full path (the text itself when that gives nothing). A share
// path of another computer stays as it is.
std::string GetFullLocalPath(std::string_view path, bool raiseOnError);

}  // namespace core::basepath
