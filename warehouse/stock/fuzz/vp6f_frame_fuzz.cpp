// Fuzz target: what a VP-6F scale sends back, as the driver decodes it. The
// first byte picks the frame (even: a ware, odd: the label set-up), the rest
// is the frame. Any length and any bytes must decode or be refused with
// EVPInvalidArgument, never crash; a decoded ware's texts fit their field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"
#include "warehouse/stock/scales/vp6f_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string frame(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        if (data[0] % 2 == 0) {
            const warehouse::TWareParams w = warehouse::vp6f::DecodeWareFrame(frame, rtl::EncodeDate(2026, 12, 29));
            if (rtl::text::Length(w.NameFirst) > 24 || rtl::text::Length(w.NameSecond) > 24)
                std::abort();
        } else {
            const warehouse::TLabelParams l = warehouse::vp6f::DecodeLabelFrame(frame);
            if (rtl::text::Length(l.AdvLine1) > 24 || rtl::text::Length(l.TitleLine2) > 24)
                std::abort();
            // What was read encodes back to the same length.
            if (warehouse::vp6f::EncodeLabelFrame(l).size() != 106)
                std::abort();
        }
    } catch (const warehouse::EVPInvalidArgument&) {
    }
    return 0;
}
