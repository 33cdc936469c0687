// The rules of bringing the fiscal register and the pump counters in line
// at a shift change: when the two clocks differ enough to ask, what the
// register's drawer must take in or pay out, and which counter difference
// is booked as a correction. The data module's CheckEcrClock, AlignEcrCash
// and AlignPumpCounters run them against the devices.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace station {

// More than 59 seconds apart.
bool EcrClockDiffers(rtl::TDateTime computer, rtl::TDateTime ecr);
// The register's date is zero: it has no valid date.
bool IsZeroEcrDate(rtl::TDateTime ecr);

// What the register's drawer must take in (positive) or pay out (negative)
// to hold the start remainder; nothing when the start remainder is
// negative, the register's sum is unknown (-1) or both agree in minor units.
std::optional<rtl::Currency> EcrCashDifference(rtl::Currency startRemainder, std::int64_t ecrCashUnits);

// The difference in ml between the totaliser and the computer counter at
// a shift's end, or nothing when it is half the counter range or more. A
// totaliser below the initial counter has wrapped once.
std::optional<std::int64_t> CounterCorrectionMl(std::int64_t initialMl, std::int64_t totaliserMl,
                                                std::int64_t computerMl, std::int64_t modulusMl);

}  // namespace station
