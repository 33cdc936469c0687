// Fuzz target for the station link's data messages: any bytes read as one
// message of a known kind with its parts in range, or as none; a record
// part is read as an event record or refused.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "station/app/station_link_host.h"
#include "station/data/remote_events.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string payload(reinterpret_cast<const char*>(data), size);
    const station::TLinkDataMessage m = station::ReadLinkDataMessage(payload);
    using TKind = station::TLinkDataMessage::TKind;
    switch (m.Kind) {
    case TKind::Record:
    case TKind::OthersRecord:
        if (m.Record.empty() || m.Record.size() >= size)
            std::abort();
        try {
            station::ReadRemoteRecord(reinterpret_cast<const std::uint8_t*>(m.Record.data()), m.Record.size());
        } catch (const std::exception&) {
        }
        break;
    case TKind::Clock:
        if (!std::isfinite(m.Time) || m.Time < 1 || m.Time > 2958465)
            std::abort();
        break;
    case TKind::CalibrationDue:
    case TKind::TankSwitched:
    case TKind::None:
        break;
    }
    return 0;
}
