// Fuzz target for discovery packets: any datagram is a request, an answer
// or neither; a reply is made only to a request of kind 1 or 2 and always
// answers it; a name is read only within the packet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/link/discovery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view packet(reinterpret_cast<const char*>(data), size);
    const bool request = core::IsDiscoveryRequest(packet);
    if (request && core::IsDiscoveryAnswer(packet)) std::abort();
    if (const auto reply = core::DiscoveryReply(packet, 7, 0, "POS")) {
        if (!request || !core::IsDiscoveryAnswerTo(*reply, packet)) std::abort();
    }
    std::string name;
    if (core::DiscoveryAnswerName(packet, name) && name.size() + 11 > size) std::abort();
    return 0;
}
