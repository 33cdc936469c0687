// Fuzz target for configuration packages: any bytes, taken as the
// compressed form and as plain sections, either read or stop with an
// exception; every section read moves forward and stays inside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/office/config_sections.h"
#include "core/streams/stream_wrapper.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace {

void ReadPlain(std::string_view bytes)
{
    rtl::TMemoryStream memory{std::string(bytes)};
    core::TStreamWrapper stream(memory);
    try {
        core::TConfigPackageReader reader(stream);
        core::TConfigSection section;
        std::int64_t start = memory.Position();
        while (reader.Next(section)) {
            const std::int64_t end = memory.Position();
            if (end <= start || end > memory.Size()) std::abort();
            start = end;
        }
    } catch (const std::exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ReadPlain(bytes);
    try {
        std::string plain;
        if (core::InflateConfigPackage(bytes, plain)) ReadPlain(plain);
    } catch (const std::exception&) {
    }
    return 0;
}
