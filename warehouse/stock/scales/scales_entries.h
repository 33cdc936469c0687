// The label scales of the warehouse program's list: each entry's driver,
// built from its kind and parameter string when the data module loads the
// list (kind 1 the VP-6F, 2 the Shtrih-M, 0 none), opened for the entries
// stored as active and released with the list. The data module reaches
// this through the scales seam (warehouse/shell/scales_driver.h);
// RegisterScalesDrivers fills it at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "warehouse/shell/scales_driver.h"
#include "warehouse/shell/scales_list.h"
#include "warehouse/stock/scales/weigher_driver.h"

namespace warehouse {

inline constexpr int kScalesKindNone = 0;
inline constexpr int kScalesKindVp6f = 1;
inline constexpr int kScalesKindShtrih = 2;

// "ВП-6Ф", "Штрих М"; empty for another kind.
std::string ScalesKindName(int kind);

// The driver of a kind over its parameters (nullptr for kind 0 and kinds
// not known); a driver that cannot be built raises as it does.
std::unique_ptr<TWeigherDriver> CreateWeigherDriver(int kind, const std::string& params);

// The driver an entry holds; nullptr when it has none.
TWeigherDriver* DriverOf(const TScales& scale);
// The entry's kind (its drivertype, 0 when not a number).
int ScalesKind(const TScales& scale);

// The seam's implementation over the drivers above.
class TScalesDrivers final : public IScalesDriver {
public:
    void Create(TScales& scale) override;
    void Connect(TScales& scale) override;
    void Disconnect(TScales& scale) override;
};

// Start-up: the data module's list builds and opens real drivers.
void RegisterScalesDrivers();

}  // namespace warehouse
