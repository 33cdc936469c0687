// Fuzz target for the forecourt's stored files: grad.dat images and the
// realization streams of the pump, the tank and the product state. Any
// input must read or be refused, never crash; a grad.dat image that reads
// must write back to the bytes it came from, and a realization stream that
// fails must leave the totals it found.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devices/pumps/forecourt.h"

namespace {

template <class T>
void LoadOrKeep(T& source, const std::string& bytes)
{
    rtl::TMemoryStream before;
    source.SaveRealization(before);
    rtl::TMemoryStream in(bytes);
    try {
        source.LoadRealization(in);
    } catch (...) {
        rtl::TMemoryStream after;
        source.SaveRealization(after);
        before.Seek(0, rtl::SeekOrigin::Begin);
        after.Seek(0, rtl::SeekOrigin::Begin);
        if (before.ReadBytes(before.Size()) != after.ReadBytes(after.Size())) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (auto image = pumps::ParseGradFile(bytes)) {
        std::string again = pumps::GradHeaderBytes(image->created);
        for (const auto& r : image->records) again += pumps::GradRecordBytes(r);
        if (again != bytes) std::abort();
    }
    pumps::TForecourt fc;
    auto* product = fc.products.Add(std::make_unique<pumps::TProductState>(fc, 1));
    auto* tank = fc.tanks.Add(std::make_unique<pumps::TTank>(fc, 1));
    tank->SetProductCode(1);
    auto* pump = fc.pumps.Add(std::make_unique<pumps::TPump>(fc, nullptr, 1, 1, 1, 1));
    pump->SetTankNo(1);
    pumps::TSaleRecord sale;
    sale.volume = 1.5;
    sale.amount = 75;
    sale.density = 0.75;
    pump->RegisterSale(sale, 0);
    LoadOrKeep(*pump, bytes);
    LoadOrKeep(*tank, bytes);
    LoadOrKeep(*product, bytes);
    return 0;
}
