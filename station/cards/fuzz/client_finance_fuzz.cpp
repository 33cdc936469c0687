// Fuzz target for the client finance file: the input is a whole cbi.dat
// under the built-in key. Reading must give a collection or raise; a
// collection that reads must write and read back with the same clients.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/streams/object_frame.h"
#include "station/cards/client_finance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = (station::RegisterClientFinanceClasses(), true);
    (void)registered;
    rtl::TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
    std::unique_ptr<station::TClientFinanceInfoCol> col;
    try {
        col = station::ReadClientFinanceInfo(in);
    } catch (const std::exception&) {
        return 0;
    }
    rtl::TMemoryStream again;
    core::WriteObjectToStream(
        again, col.get(),
        static_cast<std::uint64_t>(station::kBuiltInClientFinanceKeyHigh) << 32 | station::kBuiltInClientFinanceKeyLow);
    again.SetPosition(0);
    auto copy = station::ReadClientFinanceInfo(again);
    if (!copy || copy->Count() != col->Count()) std::abort();
    return 0;
}
