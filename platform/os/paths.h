// Path texts: joining, splitting, expanding, and the translation of the
// Windows-style paths that settings and peers still carry.
//
// We append and split with "/", and accept "\" anywhere on input, so a
// stored "C:\Station\Data" style tail or a "dir\file" from an old setting
// keeps working; a path never gains a "/\" ending because a final "\" counts
// as a separator already there. Split functions keep the characters of the
// input (the folder part of "a\b" is "a\"), so that a UNC text stays one.
//
// UNC paths ("\\server\share\rest") have no meaning to the kernel. They map
// to folders below a mount root (default "/mnt/unc", or $NR_UNC_ROOT at
// start, or SetUncMountRoot): "\\srv\data\x.txt" is "/mnt/unc/srv/data/x.txt".
// An administrator mounts a remote share there (cifs, nfs) or links a local
// share's folder there; server and share names match ignoring case, as on
// Windows. NativePath is the one place where a path text becomes what a
// system call gets; every file function of this layer goes through it.
#pragma once

#include <string>
#include <string_view>

namespace os {

constexpr char kPathDelim = '/';

bool IsPathSeparator(char c);  // "/" or "\"
// Every "\" turned into "/".
std::string ToSlashes(std::string_view path);

// Longer than two characters and starting with two backslashes.
bool IsUncPath(std::string_view path);
// "\\server\share\rest": server, share (empty when absent) and the rest
// without its leading separator, "/"-separated, with "." and ".." resolved
// inside the share (they never climb above it). False for a non-UNC path.
bool SplitUncPath(std::string_view path, std::string& server, std::string& share, std::string& rest);

std::string UncMountRoot();
void SetUncMountRoot(std::string root);

// The path a system call should get: "\" turned into "/", a UNC path mapped
// below the mount root (server and share resolved ignoring case where such
// folders exist).
std::string NativePath(std::string_view path);

// "/" appended unless the path is empty or already ends in "/" or "\".
std::string IncludeTrailingSlash(std::string_view path);
// One final "/" or "\" removed unless the path is a root ("/", "C:\").
std::string ExcludeTrailingSlash(std::string_view path);
// The name when the folder is empty, else folder, a "/" unless the folder
// already ends in a separator, and the name.
std::string JoinPath(std::string_view folder, std::string_view name);

// The part after the last separator.
std::string ExtractFileName(std::string_view path);
// The part up to and including the last separator (empty when none).
std::string ExtractFilePath(std::string_view path);
// ExtractFilePath without its final separator, unless that leaves a root.
std::string ExtractFileDir(std::string_view path);
// The name's last extension with its dot ("" when none; ".bashrc" for
// ".bashrc", as the original's rule has it).
std::string ExtractFileExt(std::string_view path);

// The full path of a path, worked out on the text (as Windows does): "\"
// becomes "/", a relative path is taken from the current folder, "." and ".."
// are resolved without following links, a final separator is kept. A UNC
// path is returned unchanged (it is full already).
std::string ExpandPath(std::string_view path);

// The current folder ("" with the last error set on failure) and changing it.
std::string CurrentFolder();
bool SetCurrentFolder(std::string_view path);
// $TMPDIR when set to an existing folder, else "/tmp"; no final "/".
std::string TempFolder();

}  // namespace os
