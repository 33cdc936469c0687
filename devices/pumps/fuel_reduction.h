// Reduction of fuel density and volume to the standard temperature of
// 15 °C, for the tank statistics, pump output records and tank
// measurements. The coefficients are linear fits per product type (1
// gasoline, 2 diesel fuel); other types cannot be reduced.
//
// Density in kg/l, temperature in °C, volume in litres. A temperature is
// valid strictly between -80 and 80. Every function answers 0 for a density
// not above 0 or an invalid temperature, before it looks at the type; a
// type other than 1 or 2 that reaches the coefficients raises rtl::Exception
// "Неподдерживаемый для вычисления приведенного объема тип НП: <type>".
#pragma once

#include <cstdint>

namespace pumps {

bool IsReducibleProductType(std::int32_t productType);
// (ρ − k2·t − k3) / (k0·t + k1) with the density coefficients.
double DensityAt15(std::int32_t productType, double density, double temperature);
// ρ15·(k0·t + k1) + (k2·t + k3): the inverse of DensityAt15.
double DensityAtTemperature(std::int32_t productType, double density15, double temperature);
// V·(t·(k0·ρ15 + k2) + (k1·ρ15 + k3)) with the volume coefficients.
double ReducedVolume(std::int32_t productType, double density15, double temperature, double volume);

}  // namespace pumps
