// Fuzz target for the maker's terminal settings file nrterm.cfg: any bytes
// give a terminal's parameters or the driver's error -16, for a usual id,
// for 0 and for -1 (the value an unreadable number once read as).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "devices/terminals/base/term.h"
#include "devices/terminals/maker/nr_term_library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::int32_t termId : {3, -1, 0}) {
        try {
            (void)terminals::ParseNrTermParams(text, termId, "nrterm.cfg");
        } catch (const terminals::ETermError& e) {
            if (e.ErrorCode != -16) std::abort();
        }
    }
    return 0;
}
