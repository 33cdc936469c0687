// The setup procedures of the vehicle identification drivers. A driver's
// setup window registers its procedure for the driver type when its module
// starts; the configurator's driver parameter button finds it by the
// type of the main workstation's device and hands it the station's
// products and the stored parameters.
//
// One registry for the process, guarded by one lock: a later registration
// of a type replaces the earlier one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace devices {

struct TVidProductInfo {
    std::int32_t ProductCode = 0;
    std::string ProductName;
};

class TVidProductList {
public:
    void Add(std::int32_t productCode, const std::string& productName);
    int Count() const { return static_cast<int>(items_.size()); }
    // Raises EListError "VidProductList error: Product index (i) out of
    // bounds (count)" outside 0..Count-1.
    const TVidProductInfo& GetItem(int index) const;

private:
    std::vector<TVidProductInfo> items_;
};

// True when the user confirmed new parameters (params and paramsEx hold
// them then); reserved is 0.
using TVidSetupProc = std::function<bool(const TVidProductList& products, int reserved, std::string& params,
                                         std::string& paramsEx)>;

// Driver types the configurator lists: 2 "CTR-group", 3 "ВИМО".
void RegisterSetupProc(std::uint8_t typeCode, TVidSetupProc proc);
bool FindSetupProc(std::uint8_t typeCode, TVidSetupProc& proc);
// Takes a type's procedure out (a module that registered it unloads).
void UnregisterSetupProc(std::uint8_t typeCode);

}  // namespace devices
