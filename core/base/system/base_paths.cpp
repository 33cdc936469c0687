// Paths, shares, computer names and environment (see base_paths.h).
#include "core/base/system/base_paths.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "core/base/system/cmdline.h"
#include "core/base/system/system_helpers.h"
#include "platform/os/environment.h"
#include "platform/os/folders.h"
#include "platform/os/identity.h"
#include "platform/os/last_error.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

// Builds paths, finds the folder behind a network share and keeps the computer's names. The
// system's name and the one the program goes by share one record and one lock, and each is filled
// when first asked for. GetFullLocalPath joins the two halves: it compares the server of a share
// path with the system's name and, when they match, has GetShareLocalPath find the folder.
struct ComputerNames {
    std::mutex lock;
    std::optional<std::string> real;
    std::optional<std::string> own;
};

ComputerNames& Names()
{
    static ComputerNames names;
    return names;
}

bool IsPlainName(std::string_view name)
{
    // Server and share become folder names below the mount root, where a separator or ".." would
    // lead elsewhere and a zero byte would cut the C string short.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

std::string ConstructFileName(std::string_view folder, std::string_view name)
{
    return os::JoinPath(folder, name);
}

bool IsUNCFileName(std::string_view name) { return os::IsUncPath(name); }

std::string GetApplicationDirectory()
{
    return os::IncludeTrailingSlash(os::ExtractFileDir(os::ExecutablePath()));
}

std::string GetShareLocalPath(std::string_view server, std::string_view share, bool raiseOnError)
{
    int code = 0;
    if (!IsPlainName(server) || !IsPlainName(share)) {
        code = EINVAL;
    } else {
        const std::string mount = os::NativePath("\\\\" + std::string(server) + "\\" + std::string(share));
        // realpath follows links and fails when the entry does not exist. Given no buffer it
        // allocates the result, which therefore has to be freed here.
        if (char* full = realpath(mount.c_str(), nullptr)) {
            std::string local(full);
            free(full);
            if (os::DirExists(local))
                return local;
            code = ENOTDIR;
        } else {
            code = errno;
        }
    }
    // Stored in the quiet case too, so that a caller who gets the empty text can still read the
    // reason.
    os::SetLastError(code);
    if (raiseOnError && code != EACCES)
        RaiseOSError(code);
    return std::string();
}

std::string GetEnvVar(std::string_view name, std::string_view defaultValue)
{
    auto value = os::GetEnv(name);
    if (!value || value->empty())
        return std::string(defaultValue);
    return *value;
}

bool SetEnvVar(std::string_view name, std::string_view value)
{
    return value.empty() ? os::UnsetEnv(name) : os::SetEnv(name, value);
}

std::string RealThisComputerName()
{
    ComputerNames& n = Names();
    std::lock_guard<std::mutex> guard(n.lock);
    if (!n.real)
        n.real = os::ComputerName();
    return *n.real;
}

std::string ThisComputerName()
{
    ComputerNames& n = Names();
    {
        std::lock_guard<std::mutex> guard(n.lock);
        if (n.own)
            return *n.own;
    }
    // Called without the lock, because RealThisComputerName takes the same mutex and would wait
    // for its own thread. Two threads may both get here; the second test below makes both return
    // the name that was stored first.
    std::string own = GetParamStrValue("ThisComputerName", RealThisComputerName());
    std::lock_guard<std::mutex> guard(n.lock);
    if (!n.own)
        n.own = std::move(own);
    return *n.own;
}

void InitThisComputerName()
{
    {
        ComputerNames& n = Names();
        std::lock_guard<std::mutex> guard(n.lock);
        n.real.reset();
        n.own.reset();
    }
    // Outside the block above, since it takes the lock again.
    ThisComputerName();
}

}  // namespace core

namespace core::basepath {

std::string WithSlash(std::string_view path) { return os::IncludeTrailingSlash(path); }

std::string GetFullLocalPath(std::string_view path, bool raiseOnError)
{
    std::string result(path);
    std::string server, share, rest;
    if (os::SplitUncPath(path, server, share, rest) && !share.empty() &&
        rtl::text::SameText(server, RealThisComputerName())) {
        const std::string local = GetShareLocalPath(server, share, raiseOnError);
        // If the share Docs of this computer leads to /srv/docs and the rest is a.txt, the result
        // is /srv/docs/a.txt.
        if (!local.empty())
            result = rest.empty() ? local : local + "/" + rest;
    }
    std::string expanded = os::ExpandPath(result);
    return expanded.empty() ? result : expanded;
}

}  // namespace core::basepath
