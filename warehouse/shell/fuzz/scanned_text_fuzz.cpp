// Fuzz target: a text as a barcode scanner or a keyboard wedge hands it to
// the ware lookup, read in its weight and internal-code forms. Any bytes
// must give a result or the conversion error of a weight barcode, and what
// comes out must be a code the lookup can bind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/rtl/exceptions.h"
#include "warehouse/shell/ware_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (warehouse::HasWeightPrefix(text)) {
        try {
            const warehouse::TWeightBarcode weight = warehouse::ParseWeightBarcode(text);
            if (weight.Code < -1 || !(weight.Multiplier > 0))
                std::abort();
        } catch (const rtl::EConvertError&) {
        }
    }
    for (std::int32_t code : warehouse::InternalCodeCandidates(text))
        if (code < 0)
            std::abort();
    return 0;
}
