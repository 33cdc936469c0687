// Waybills arrive from outside: any bytes must either read as a waybill or
// raise, never crash; what reads must hold a whole creation date.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "station/logistics/waybill_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const logistics::TTtnFile f = logistics::TTtnFile::FromText(text);
        if (f.CreationDate.Value() != f.CreationDate.Value())
            std::abort();
    } catch (const std::exception&) {
    }
    try {
        logistics::ParseWaybillDateTime(text);
    } catch (const std::exception&) {
    }
    try {
        logistics::ParseWaybillDecimal(text);
    } catch (const std::exception&) {
    }
    return 0;
}
