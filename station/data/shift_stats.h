// The rules of the shift statistics tables: what a density typed into a
// tank row means, which initial counter a pump row takes, when a remainder
// difference is worth showing, which water level stands under the final
// level, and the rows of the tank measurements list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace station {

// A density above 100 was typed in kg/m3 and is kept in g/cm3.
double StoredDensity(double typed);
// The initial counter of a pump row in whole ml, checked against the
// pump's counter range (ml); shows the error and aborts silently when it is
// missing or out of range.
std::int64_t CheckedInitialCounter(std::optional<double> litres, std::int64_t rangeMl);
// Final remainder minus the expected one; nothing below half a litre.
std::optional<double> RemainderDifference(double finalRemainder, double expected);
// The water level under the final level: 0 when missing, negative or above it.
double WaterUnderLevel(std::optional<double> water, double level);

// The calculated figures of a tank row.
struct TTankRowInput {
    std::optional<double> realization, outcoming, finalRemainder, finalBookRemainder, density, finalTemperature;
    std::int32_t productType = 0;  // 1 petrol, 2 diesel; others are not reduced
};
struct TTankRowFigures {
    std::optional<double> realizationAndOutcoming;  // "Расход, л"
    std::optional<double> finalBookRemDiff;         // "Излишки/недостача, л"
    std::optional<double> normalizedFinalDensity, normalizedFinalRemainder;
};
TTankRowFigures TankRowFigures(const TTankRowInput& row);

// One row of the tank measurements list.
struct TMeasurementRow {
    rtl::TDateTime time;
    std::string productName;
    std::int32_t tankNo = 0;
    std::int32_t level = 0;
    double volume = 0;
    std::optional<double> density, temperature;
    std::optional<std::int32_t> waterLevel;
    std::optional<double> waterVolume;
};

}  // namespace station
