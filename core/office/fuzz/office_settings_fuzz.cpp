// Fuzz target for what reaches the station as office confirmations and
// peer.cnf text: a confirmation is sound, malformed or under a wrong key,
// never more; peer.cnf gives only positive, distinct peer numbers other
// than the station's own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "core/office/office_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const core::TOfficeKeyStore keys("/nonexistent-office-keys");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::uint32_t package = 0, length = 0;
    const core::TConfirmationCheck check = core::CheckConfirmation(bytes, keys, package, length);
    if (check != core::ccSound && check != core::ccMalformed && check != core::ccWrongKey) std::abort();
    const core::TPeerLinkConfig config = core::ParsePeerLinkConfig(bytes, 5);
    std::set<std::int32_t> seen;
    for (const auto& peer : config.peers)
        if (peer.number <= 0 || peer.number == 5 || !seen.insert(peer.number).second) std::abort();
    (void)core::ParseOfficeServerHostAndPort(bytes, 4322);
    return 0;
}
