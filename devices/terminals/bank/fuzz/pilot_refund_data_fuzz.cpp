// Fuzz target for the bank terminal's refund data blob as the host hands it
// back: reading never fails other than with a stream error, and a blob that
// reads is written again as version 5 and reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devices/terminals/bank/dnb_messages.h"
#include "devices/terminals/bank/pilot_refund_data.h"
#include "platform/rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    terminals::TRefundData r;
    try {
        r.Load(data, size);
    } catch (const rtl::EStreamError&) {
        return 0;
    }
    const std::string first = r.Save();
    terminals::TRefundData again;
    again.Load(first.data(), first.size());
    if (again.Save() != first) std::abort();
    try {
        (void)again.GetTransaction();
    } catch (const rtl::Exception&) {
    }
    return 0;
}
