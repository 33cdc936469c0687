// File and path helpers (see file_utils.h).
#include "core/base/system/file_utils.h"

#include "core/base/system/base_paths.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace core::sysutil {

std::string WithSlash(std::string_view path) { return os::IncludeTrailingSlash(path); }

std::string WithoutSlash(std::string_view path) { return os::ExcludeTrailingSlash(path); }

std::string TrimTrailingSlash(std::string_view path)
{
    std::string out(path);
    if (!out.empty() && os::IsPathSeparator(out.back()))
        out.pop_back();
    return out;
}

void ConvertSlashes(std::string& path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
}

bool IsSameFileNames(std::string_view a, std::string_view b)
{
    auto normal = [](std::string_view name) {
        std::string full = os::ExpandPath(name);
        ConvertSlashes(full);
        return TrimTrailingSlash(full);
    };
    return rtl::text::SameText(normal(a), normal(b));
}

std::string MakeLegalFilename(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '"': out += '\''; break;
        case '*':
        case '/':
        case ':':
        case '?':
        case '\\':
        case '|': out += '_'; break;
        case '<': out += '['; break;
        case '>': out += ']'; break;
        default: out += c;
        }
    }
    return out;
}

std::string ExtractUncComputerName(std::string_view path)
{
    if (!os::IsUncPath(path))
        throw rtl::Exception("not an UNC filename: " + std::string(path));
    std::string_view tail = path.substr(2);
    return std::string(tail.substr(0, tail.find_first_of("/\\")));
}

std::string GetFullLocalPath(std::string_view path)
{
    std::string result(path);
    std::string server, share, rest;
    if (os::SplitUncPath(path, server, share, rest) && !share.empty() &&
        rtl::text::SameText(server, ThisComputerName())) {
        const std::string local = GetShareLocalPath(server, share, false);
        if (!local.empty())
            result = rest.empty() ? local : local + "/" + rest;
    }
    std::string expanded = os::ExpandPath(result);
    return expanded.empty() ? result : expanded;
}

bool DirExists(std::string_view path) { return os::DirExists(path); }

bool ForceDirs(std::string_view path) { return os::ForceFolders(path); }

bool ForcedDeleteFile(std::string_view name)
{
    if (!os::MakeWritable(name))
        return false;
    return os::DeleteFile(name);
}

std::optional<std::string> ReadSmallFile(std::string_view name, std::uint32_t shareMode, std::int64_t maxBytes,
                                         std::int64_t* size)
{
    os::TFileStream file(name, os::fmOpenRead | shareMode);
    const std::int64_t length = file.Size();
    if (size)
        *size = length;
    if (length > maxBytes)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (length > 0)
        file.ReadBuffer(bytes.data(), length);
    return bytes;
}

}  // namespace core::sysutil
