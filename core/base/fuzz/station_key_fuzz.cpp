// Fuzz target for the station key file: any bytes stored as an owner-only
// key file either load as exactly those bytes (16..4096 of them) or are
// refused with a clear error.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cmake/fuzz/scratch_folder.h"
#include "core/base/system/station_key.h"
#include "platform/rtl/exceptions.h"

namespace {

const std::string& Folder()
{
    return nr_fuzz::ScratchFolder("station_key_fuzz");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = Folder() + core::kStationKeyFileName;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    ::close(fd);
    const bool fits = size >= core::kStationKeyMinBytes && size <= core::kStationKeyMaxBytes;
    try {
        const std::string key = core::LoadStationKey(Folder());
        if (!fits || key != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
    } catch (const rtl::Exception&) {
        if (fits) std::abort();
    }
    return 0;
}
