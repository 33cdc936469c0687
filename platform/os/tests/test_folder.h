// A fresh folder for one test below $NR_TEST_TMP (which CTest sets); tests
// never write anywhere else.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/os/file_stream.h"
#include "platform/os/folders.h"

namespace os::testing {

inline std::string FreshTestFolder(const std::string& name)
{
    const char* base = std::getenv("NR_TEST_TMP");
    if (!base || !*base)
        throw std::runtime_error("NR_TEST_TMP is not set");
    const std::string dir = std::string(base) + "/" + name;
    os::RemoveTree(dir);
    if (!os::ForceFolders(dir))
        throw std::runtime_error("cannot create " + dir);
    // Tests compare with paths the code works out in full: no links, no "..".
    char* real = realpath(dir.c_str(), nullptr);
    if (!real)
        throw std::runtime_error("cannot resolve " + dir);
    std::string full(real);
    std::free(real);
    return full;
}

// A whole file's bytes written and read back, for tests that check what
// the code stored or feed it what a peer left.
inline void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    os::TFileStream f(path, os::fmCreate);
    f.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

inline std::string ReadFileBytes(const std::string& path)
{
    os::TFileStream f(path, os::fmOpenRead | os::fmShareDenyNone);
    std::string bytes(static_cast<std::size_t>(f.Size()), '\0');
    f.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

// The process umask for a scope, for tests that check what bits a created
// file gets.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(umask(mask)) {}
    ~ScopedUmask() { umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

// The bits a station file (created with kStationFileMode, 0660) gets under
// the umasks the tests try.
struct StationFileModeCase {
    const char* name;
    mode_t umask;
    int bits;
};
inline constexpr StationFileModeCase kStationFileModeCases[] = {
    {"umask 000", 0, 0660},
    {"umask 022", 022, 0640},
};

// The permission bits of a file, or -1 when it cannot be examined.
inline int PermissionBits(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

}  // namespace os::testing
