// Fuzz target for the business-card bridge's postponed refunds file: any
// text either reads as refunds or fails with an exception the bridge
// catches; a refund's transaction that was read is written as JSON again
// and reads back without failing.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "core/values/json_encoder.h"
#include "core/values/json_object_reader.h"
#include "devices/terminals/bank/dnb_bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::map<std::int32_t, terminals::TDnbPostponedRefund> refunds;
    try {
        refunds = terminals::ReadPostponedRefunds(text);
    } catch (const std::exception&) {
        return 0;
    }
    for (const auto& [number, refund] : refunds) {
        if (!refund.transaction) continue;
        const std::string json = core::JsonEncodeObject(refund.transaction.get());
        terminals::TTransaction copy;
        core::JsonDecodeObject(json, copy, true);
    }
    return 0;
}
