// Fuzz target: the local Firebird server's process file ("firebird.pid" in
// the server's root), as every program reads it before it attaches, stops
// or starts the server. The input is the file; "$$" in it stands for this
// process's id, so that a file naming a live process of the server's binary
// (here this very program) is tried too.
// What the reader promises and is checked here: the answer is "the process
// id of the root's server when the pid file names a live process of the
// server's binary, else 0" - never another process, never a negative or
// zero id that a stop would signal as a process group.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "cmake/fuzz/scratch_folder.h"
#include "data/firebird/fb_local_server.h"

namespace {

namespace fs = std::filesystem;

const data::LocalFirebirdServer& Server()
{
    static const data::LocalFirebirdServer server = [] {
        const fs::path root = nr_fuzz::ScratchPath("local_server_files_fuzz");
        data::LocalFirebirdServer s;
        s.root = root.string();
        s.serverProgram = fs::canonical("/proc/self/exe").string();
        return s;
    }();
    return server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    const std::string self = std::to_string(::getpid());
    for (std::size_t at = text.find("$$"); at != std::string::npos; at = text.find("$$", at + self.size()))
        text.replace(at, 2, self);
    const data::LocalFirebirdServer& server = Server();
    std::ofstream(fs::path(server.root) / "firebird.pid", std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));

    const pid_t pid = data::RunningLocalServerPid(server);
    // What the file names, read as the number it begins with.
    errno = 0;
    const long named = std::strtol(text.c_str(), nullptr, 10);
    const bool namesSelf = errno == 0 && named == static_cast<long>(::getpid());
    if (pid != (namesSelf ? ::getpid() : 0))
        std::abort();
    return 0;
}
