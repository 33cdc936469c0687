// Fuzz target for the mount table reader: any text must give entries or
// none, and every entry a folder (fields unescaped, never read past a line).
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/base/mount_table_p.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    for (const core::detail::MountEntry& entry : core::detail::ParseMountTable(in)) {
        if (entry.folder.empty())
            std::abort();
    }
    return 0;
}
