// Reduction of density and volume to 15 °C; see fuel_reduction.h.
#include "devices/pumps/fuel_reduction.h"

#include <string>

#include "platform/rtl/exceptions.h"

namespace pumps {

namespace {

struct Coefficients {
    double k0, k1, k2, k3;
};

// Row order is part of the lookup: type 1 reads row 0, type 2 row 1, here and in kVolume.
constexpr Coefficients kDensity[2] = {
    {0.0006044, 0.9911113, -0.0013485, 0.0200436},
    {0.0008842, 0.9870972, -0.0014503, 0.0213816},
};
constexpr Coefficients kVolume[2] = {
    {0.0024118, -0.0358483, -0.003003, 1.0447305},
    {0.0021519, -0.0317248, -0.0026492, 1.0391885},
};

const Coefficients& Lookup(const Coefficients (&table)[2], std::int32_t productType)
{
    // Must run before the indexing below, since type 0 would give index -1 and type 3 would read
    // past the table.
    if (!IsReducibleProductType(productType))
        throw rtl::Exception("Неподдерживаемый для вычисления приведенного объема тип НП: " +
                             std::to_string(productType));
    return table[productType - 1];
}

bool Reducible(double density, double temperature)
{
    // NaN fails these comparisons too, so a NaN density or temperature also ends in 0.
    return density > 0 && temperature > -80 && temperature < 80;
}

}  // namespace

bool IsReducibleProductType(std::int32_t productType)
{
    return productType == 1 || productType == 2;
}

double DensityAt15(std::int32_t productType, double density, double temperature)
{
    if (!Reducible(density, temperature)) return 0;
    const Coefficients& k = Lookup(kDensity, productType);
    // Within ±80 °C the divisor stays above 0.9 for both types, so it cannot reach zero. Type 1 at
    // 0.75 and 25 °C: 0.76367 / 1.00622 = about 0.7589.
    return (density - k.k2 * temperature - k.k3) / (k.k0 * temperature + k.k1);
}

double DensityAtTemperature(std::int32_t productType, double density15, double temperature)
{
    if (!Reducible(density15, temperature)) return 0;
    const Coefficients& k = Lookup(kDensity, productType);
    return density15 * (k.k0 * temperature + k.k1) + (k.k2 * temperature + k.k3);
}

double ReducedVolume(std::int32_t productType, double density15, double temperature, double volume)
{
    if (!Reducible(density15, temperature)) return 0;
    const Coefficients& k = Lookup(kVolume, productType);
    // 1000 l of type 1 with density15 0.75 at 25 °C: 1000 * (25 * -0.00119415 + 1.01784428) =
    // about 987.99 l.
    return volume * (temperature * (k.k0 * density15 + k.k2) + (k.k1 * density15 + k.k3));
}

}  // namespace pumps
