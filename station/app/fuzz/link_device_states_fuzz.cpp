// Fuzz target for the main workstation's level meter and valve messages as
// a secondary reads them: any bytes change at most the remote channels the
// message names, never the one measured here, and raise nothing past the
// readers; a valve message is read or refused whole by the controller.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/streams/ps_mem_stream.h"
#include "devices/station/channels/ccd.h"
#include "devices/station/tanks/level_meter.h"
#include "station/app/station_link_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string payload(reinterpret_cast<const char*>(data), size);
    devices::TLmChannelMap map;
    map.Add(std::make_unique<devices::TLmChannelRemote>(1));
    map.Add(std::make_unique<devices::TLmChannelRemote>(2));
    map.Add(std::make_unique<devices::TLmChannelLocal>(3, nullptr, 3, 5));
    const int taken = station::ReadLinkLmStates(map, payload);
    if (taken < 0 || taken > (size > 0 ? static_cast<std::uint8_t>(payload[0]) : 0))
        std::abort();
    if (map.Find(3)->GetState() != 0)
        std::abort();
    devices::TCCDRemote controller([](std::int32_t, bool) {});
    try {
        core::TReadOnlyMemStream stream(payload.data(), static_cast<std::int64_t>(payload.size()));
        controller.LoadStates(stream);
    } catch (const std::exception&) {
    }
    return 0;
}
