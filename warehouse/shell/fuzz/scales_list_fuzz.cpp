// Fuzz target: the settings file's "Scales" text as the data module loads
// it at start-up. The input is the list text; a driver that refuses every
// third connection runs the failure path too. A damaged list must leave the
// list in use or replace it whole, never crash, and a count far beyond the
// scales present must not be walked index by index.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "warehouse/shell/scales_driver.h"
#include "warehouse/shell/scales_list.h"

namespace {

class TFlakyDriver final : public warehouse::IScalesDriver {
public:
    void Connect(warehouse::TScales&) override
    {
        if (++calls_ % 3 == 0)
            throw std::runtime_error("no answer");
    }
    void Disconnect(warehouse::TScales&) override {}

private:
    unsigned calls_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFlakyDriver driver;
    warehouse::SetScalesDriver(&driver);
    {
        warehouse::TScalesList list;
        unsigned boxes = 0;
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        list.LoadScalesFromXMLString(text, [&boxes](const std::string&) { ++boxes; });
        const std::string again = list.ExportScalesListToXML();
        list.LoadScalesFromXMLString(again, {});
        if (boxes > size + 2)
            __builtin_trap();
    }
    warehouse::SetScalesDriver(nullptr);
    return 0;
}
