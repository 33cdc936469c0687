// Feeds any bytes to the reader of other workstations' records: it must
// give one whole record or raise, never read past the block or crash.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "station/data/remote_events.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        auto rec = station::ReadRemoteRecord(data, size);
        (void)station::RemoteRecordType(*rec);
    } catch (const std::exception&) {
    }
    return 0;
}
