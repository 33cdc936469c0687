/*
 * Maps an entry's stored kind to a driver object and passes connect and disconnect requests on to
 * it. Create must run before Connect or Disconnect, which do nothing for an entry without a
 * driver.
 */
#include "warehouse/stock/scales/scales_entries.h"

#include "platform/rtl/text.h"
#include "warehouse/stock/scales/shtrih_print_driver.h"
#include "warehouse/stock/scales/vp6f_driver.h"

namespace warehouse {

std::string ScalesKindName(int kind)
{
    switch (kind) {
        case kScalesKindVp6f: return "ВП-6Ф";
        case kScalesKindShtrih: return "Штрих М";
        default: return {};
    }
}

std::unique_ptr<TWeigherDriver> CreateWeigherDriver(int kind, const std::string& params)
{
    switch (kind) {
        case kScalesKindVp6f: return std::make_unique<TVP6FDriver>(params);
        case kScalesKindShtrih: return std::make_unique<TWeigherShtrihPrintDriver>(params);
        default: return nullptr;
    }
}

TWeigherDriver* DriverOf(const TScales& scale) { return dynamic_cast<TWeigherDriver*>(scale.Driver.get()); }

int ScalesKind(const TScales& scale)
{
    const std::string text = rtl::text::Trim(scale.DriverType);
    // Nine digits at most keep std::stoi within a 32-bit int; a sign, as in "-1", also gives kind
    // 0.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return kScalesKindNone;
    return std::stoi(text);
}

void TScalesDrivers::Create(TScales& scale)
{
    // The entry lets go of its old driver first, so it is left with none if building the new one
    // raises.
    scale.Driver.reset();
    scale.Driver = std::shared_ptr<TWeigherDriver>(CreateWeigherDriver(ScalesKind(scale), scale.Params));
}

void TScalesDrivers::Connect(TScales& scale)
{
    if (TWeigherDriver* driver = DriverOf(scale))
        driver->Open();
}

void TScalesDrivers::Disconnect(TScales& scale)
{
    if (TWeigherDriver* driver = DriverOf(scale))
        driver->Disconnect();
}

void RegisterScalesDrivers()
{
    // Static, so the address handed over stays valid after this function returns.
    static TScalesDrivers drivers;
    SetScalesDriver(&drivers);
}

}  // namespace warehouse
