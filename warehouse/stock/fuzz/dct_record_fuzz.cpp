// Fuzz target: a record text a data-collection terminal reports, as both
// readings take it. The input is the text; a small ware table stands in
// for the trade database. A text must be counted for an existing ware or
// listed as unrecognised, never both, never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "warehouse/stock/scales/dct_module.h"

namespace {

class TFuzzLookup final : public warehouse::IDctWareLookup {
public:
    bool FindBarcode(const std::string& barcode, std::int32_t& wareCode, double& multiplier) override
    {
        if (barcode != "4600000000015")
            return false;
        wareCode = 7;
        multiplier = 6;
        return true;
    }
    bool WareExists(std::int32_t wareCode) override { return wareCode == 5 || wareCode == 7 || wareCode == 123; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    TFuzzLookup lookup;
    warehouse::TDctDataCollector basic(lookup);
    basic.EnumerationProc(text, 1.5);
    if (basic.Data().empty() == basic.Unrecognised().empty())
        std::abort();
    for (const auto& row : basic.Data())
        if (!lookup.WareExists(row.first))
            std::abort();
    warehouse::TDctDataCollectorEx extended(lookup);
    extended.EnumerationProc(text, 1.5, 2);
    if (extended.Data().empty() == extended.Unrecognised().empty())
        std::abort();
    return 0;
}
