// Arbitrary bytes read as a demo dispenser's kept sale: every outcome must
// be a sale or a refusal, and a sale must come back from its own text
// unchanged, with a state the dispenser can show.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "devices/pumps/demo_pump.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto sale = pumps::DecodeDemoPumpSale(text);
    if (!sale) return 0;
    const auto again = pumps::DecodeDemoPumpSale(pumps::EncodeDemoPumpSale(*sale));
    if (!again || !(*again == *sale)) std::abort();
    if (pumps::RestoredDemoPumpState(*sale) > pumps::psDisabled) std::abort();
    return 0;
}
