// Any DBPath text a settings file may hold: reading never fails, the
// chosen form of what was read reads back as the same parts, and the
// connection path is always of the TCP form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/dbsetup/db_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tools::dbsetup::DbPathParts parts = tools::dbsetup::ParseDbPath(text);
    // A server with a backslash (NetBEUI) or a colon (TCP/IP) cannot be
    // written back unambiguously; every other reading must round-trip.
    const bool writable = parts.netBeui ? parts.server.find('\\') == std::string::npos
                                        : parts.server.find(':') == std::string::npos &&
                                              parts.server.substr(0, 2) != "\\\\";
    if (writable && !parts.server.empty()) {
        const auto again = tools::dbsetup::ParseDbPath(
            tools::dbsetup::BuildDbPath(parts.server, parts.path, parts.netBeui));
        if (!(again == parts))
            std::abort();
    }
    if (tools::dbsetup::ParseDbPath(tools::dbsetup::ConnectionPath(text)).netBeui)
        std::abort();
    return 0;
}
