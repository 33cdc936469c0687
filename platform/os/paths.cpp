// Path texts (see paths.h). Everything here works on the text except
// NativePath's look-up of UNC server and share folders and the current and
// temporary folder queries.
#include "platform/os/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/os/environment.h"
#include "platform/os/last_error.h"
#include "platform/rtl/text.h"

namespace os {

namespace {

// The mutex guards both other fields. The loaded flag shows that root has been settled, by the
// environment or by SetUncMountRoot.
struct UncSettings {
    std::mutex lock;
    bool loaded = false;
    std::string root;
};

// A local static is built on first use, so calls made while other globals are being initialised
// find it ready.
UncSettings& Unc()
{
    static UncSettings settings;
    return settings;
}

size_t LastSeparator(std::string_view path)
{
    size_t pos = path.find_last_of("/\\");
    return pos;
}

bool IsDriveRoot(std::string_view path)
{
    return path.size() == 3 && path[1] == ':' && IsPathSeparator(path[2]);
}

// The entry of folder whose name equals name ignoring case, or name itself.
std::string ResolveNoCase(const std::string& folder, const std::string& name)
{
    // The exact spelling wins before any search, which settles the choice when "Docs" and "docs"
    // both exist and saves reading the folder in the usual case.
    struct stat st {};
    if (stat((folder + "/" + name).c_str(), &st) == 0)
        return name;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return name;
    std::string found = name;
    // Among several names differing only in case, the first one the system lists is taken.
    while (dirent* entry = readdir(dir)) {
        if (rtl::text::SameText(entry->d_name, name)) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

std::string ToSlashes(std::string_view path)
{
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

// Only backslashes count: "//srv/docs" is an ordinary path, and two backslashes with nothing after
// them are not UNC.
bool IsUncPath(std::string_view path)
{
    return path.size() > 2 && path[0] == '\\' && path[1] == '\\';
}

// For "\\srv\docs\a\..\b" the server is "srv", the share "docs" and the rest "b". A path that ends
// after the server still returns true, with share and rest empty.
bool SplitUncPath(std::string_view path, std::string& server, std::string& share, std::string& rest)
{
    server.clear();
    share.clear();
    rest.clear();
    if (!IsUncPath(path))
        return false;
    std::string_view tail = path.substr(2);
    size_t end = tail.find_first_of("/\\");
    server = std::string(tail.substr(0, end));
    if (end == std::string_view::npos)
        return true;
    tail = tail.substr(end + 1);
    end = tail.find_first_of("/\\");
    share = std::string(tail.substr(0, end));
    if (end == std::string_view::npos)
        return true;
    // ".." cannot climb above the share, as on Windows.
    rest = ExpandPath("/" + ToSlashes(tail.substr(end + 1))).substr(1);
    return true;
}

// The environment is read on the first call only; later changes to it have no effect. The root is
// returned as a copy, so callers use it without the lock.
std::string UncMountRoot()
{
    UncSettings& s = Unc();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.loaded) {
        auto fromEnv = GetEnv("NR_UNC_ROOT");
        s.root = fromEnv && !fromEnv->empty() ? *fromEnv : std::string("/mnt/unc");
        s.loaded = true;
    }
    return s.root;
}

void SetUncMountRoot(std::string root)
{
    UncSettings& s = Unc();
    std::lock_guard<std::mutex> guard(s.lock);
    s.root = ExcludeTrailingSlash(ToSlashes(root));
    // Marks the root as settled, or the first UncMountRoot call would replace it with the
    // environment's value.
    s.loaded = true;
}

// With the root "/mnt/unc" and folders "srv" and "docs" on disk, "\\SRV\Docs\a\..\B.txt" becomes
// "/mnt/unc/srv/docs/B.txt". Only server and share are matched ignoring case; names below them
// keep the caller's spelling.
std::string NativePath(std::string_view path)
{
    if (!IsUncPath(path))
        return ToSlashes(path);
    // "." and ".." are resolved on the text first, so that no UNC path leads
    // out of the mount root (a share's root is the top, as on Windows).
    const std::string tail = ExpandPath("/" + ToSlashes(path.substr(2)));
    std::string root = UncMountRoot();
    std::string out = root;
    // tail is "/server/share/rest": resolve the first two names.
    std::string_view rest(tail);
    for (int level = 0; level < 2 && rest.size() > 1; ++level) {
        rest.remove_prefix(1);
        size_t end = rest.find('/');
        std::string name(rest.substr(0, end));
        // The resolved server name is already part of out when the share is looked up, so the
        // second search reads the folder that really exists.
        out += "/" + ResolveNoCase(out, name);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    out += rest;
    return out;
}

std::string IncludeTrailingSlash(std::string_view path)
{
    std::string out(path);
    // The empty text stays empty: adding a delimiter would turn "no folder" into the root.
    if (!out.empty() && !IsPathSeparator(out.back()))
        out += kPathDelim;
    return out;
}

std::string ExcludeTrailingSlash(std::string_view path)
{
    std::string out(path);
    // "/" and "C:\" keep their separator, as without it they would no longer name a root. Only one
    // separator is removed.
    if (out.size() > 1 && IsPathSeparator(out.back()) && !IsDriveRoot(out))
        out.pop_back();
    return out;
}

std::string JoinPath(std::string_view folder, std::string_view name)
{
    if (folder.empty())
        return std::string(name);
    std::string out(folder);
    if (!IsPathSeparator(out.back()))
        out += kPathDelim;
    out += name;
    return out;
}

std::string ExtractFileName(std::string_view path)
{
    size_t pos = LastSeparator(path);
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string ExtractFilePath(std::string_view path)
{
    size_t pos = LastSeparator(path);
    return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos + 1));
}

// "/a/b" gives "/a", but "/a" gives "/" and "C:\x" gives "C:\".
std::string ExtractFileDir(std::string_view path)
{
    std::string dir = ExtractFilePath(path);
    // A separator after another one or after a drive's ":" is part of a root.
    if (dir.size() > 1) {
        char before = dir[dir.size() - 2];
        if (!IsPathSeparator(before) && before != ':')
            dir.pop_back();
    }
    return dir;
}

std::string ExtractFileExt(std::string_view path)
{
    // Searching for the dot and the separators together keeps a folder's dot from counting:
    // "a.b/c" stops at "/" and has no extension. "x.tar.gz" gives ".gz".
    size_t pos = path.find_last_of("./\\");
    if (pos == std::string_view::npos || path[pos] != '.')
        return std::string();
    return std::string(path.substr(pos));
}

// Works on the text without asking the disk, so ".." drops the name before it even where that is a
// link. "/a/./b/../c/" gives "/a/c/". A UNC path comes back unchanged, its ".." included.
std::string ExpandPath(std::string_view path)
{
    if (path.empty())
        return std::string();
    if (IsUncPath(path))
        return std::string(path);
    std::string text = ToSlashes(path);
    if (text[0] != '/') {
        std::string cwd = CurrentFolder();
        if (cwd.empty())
            return std::string();
        text = cwd + "/" + text;
    }
    const bool trailing = text.back() == '/';
    // The parts are views into text, which must not change until out is built.
    std::vector<std::string_view> parts;
    std::string_view rest(text);
    while (!rest.empty()) {
        size_t end = rest.find('/');
        std::string_view part = rest.substr(0, end);
        if (part == "..") {
            // At the root there is nothing to drop, so extra ".." parts vanish; NativePath and
            // SplitUncPath rely on this.
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (end == std::string_view::npos)
            break;
        rest = rest.substr(end + 1);
    }
    std::string out;
    for (std::string_view part : parts) {
        out += '/';
        out += part;
    }
    if (out.empty())
        return "/";
    if (trailing)
        out += '/';
    return out;
}

std::string CurrentFolder()
{
    std::string buffer(4096, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) {
            // Cuts the zero padding off, which would otherwise count as part of the path.
            buffer.resize(std::char_traits<char>::length(buffer.c_str()));
            return buffer;
        }
        // Only ERANGE is worth another try. The buffer doubles from 4096 bytes, and 2 MiB is the
        // last size tried.
        if (errno != ERANGE || buffer.size() > (1u << 20)) {
            CaptureErrno();
            return std::string();
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool SetCurrentFolder(std::string_view path)
{
    // The current folder belongs to the whole process, so this changes what ExpandPath makes of
    // relative paths on every thread.
    if (chdir(NativePath(path).c_str()) != 0) {
        CaptureErrno();
        return false;
    }
    return true;
}

std::string TempFolder()
{
    if (auto dir = GetEnv("TMPDIR"); dir && !dir->empty()) {
        struct stat st {};
        // A TMPDIR that is missing or not a folder is passed over in favour of "/tmp".
        if (stat(dir->c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return ExcludeTrailingSlash(*dir);
    }
    return "/tmp";
}

}  // namespace os
