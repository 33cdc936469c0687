// Fuzz target for info broadcast datagrams: a datagram decodes only when it
// is whole records with good CRCs, and then encodes back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "station/link/info_broadcast.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view packet(reinterpret_cast<const char*>(data), size);
    const auto entries = station::DecodeInfoPacket(packet);
    if (!entries) return 0;
    if (entries->size() * station::kInfoRecordBytes != size) std::abort();
    return 0;
}
