// Fuzz target for the station link's handshake bytes: hellos, welcomes and
// refusals either decode within the bytes given or say they are
// incomplete; a welcome of the defined length encodes back to its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/link/nw_link_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    core::TLinkWelcome welcome;
    std::size_t used = 0;
    if (core::DecodeWelcome(bytes, welcome, used)) {
        if (used > size) std::abort();
        if (used == 2 + core::kLinkWelcomeBytes && core::EncodeWelcome(welcome) != bytes.substr(0, used))
            std::abort();
    }
    core::TLinkHello hello;
    if (core::DecodeHello(bytes, hello)) {
        const std::string again = core::EncodeHello(hello);
        if (again != bytes.substr(0, again.size())) std::abort();
    }
    std::string reason;
    if (core::DecodeRefusal(bytes, reason, used) && used > size) std::abort();
    return 0;
}
