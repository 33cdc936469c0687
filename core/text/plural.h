// Russian endings that agree with a count, for labels such as "5 товаров".
//
// Only the masculine "товар" pattern exists so far (empty, "а", "ов"); a noun
// of another pattern needs its own function rather than a flag here, since
// report texts built with this one must not change.
#pragma once

#include <string>

namespace core {

// Ending of a masculine noun of the "товар" pattern after count: "" for 1,
// 21, 101; "а" for 2-4, 22-24; "ов" for 0, 5-20, 25-30, 111-114. The sign
// of count does not matter.
std::string GetRusMaleSuffix(int count);

}  // namespace core
