// Refund data as the host hands it back: any bytes either read as a record
// or fail with a card error; a record that reads writes version 12 bytes
// that read back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "devices/terminals/maker/nr_refund_data.h"
#include "devices/terminals/shared/card_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const terminals::TNrRefundData record(data, size);
        const auto bytes = record.Save();
        const terminals::TNrRefundData again(bytes.data(), bytes.size());
        if (again.Save() != bytes) std::abort();
    } catch (const terminals::ECardError&) {
    }
    return 0;
}
