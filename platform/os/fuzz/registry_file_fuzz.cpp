// Fuzz target for the registry file parser: any text gives values (bad
// lines skipped, never a crash), and the values written again read back as
// the same values with no bad line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/os/registry_file.h"

namespace {

bool Same(const os::RegValue& a, const os::RegValue& b)
{
    return a.name == b.name && a.type == b.type && a.text == b.text && a.number == b.number && a.bytes == b.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int bad = 0;
    const auto values = os::regfile::Parse(text, &bad);
    if (bad < 0)
        std::abort();
    int badAgain = 0;
    const auto again = os::regfile::Parse(os::regfile::Serialize(values), &badAgain);
    if (badAgain != 0 || again.size() != values.size())
        std::abort();
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!Same(values[i], again[i]))
            std::abort();
    }
    std::string raw;
    if (os::regfile::Unescape(text, raw)) {
        std::string back;
        if (!os::regfile::Unescape(os::regfile::Escape(raw), back) || back != raw)
            std::abort();
    }
    return 0;
}
