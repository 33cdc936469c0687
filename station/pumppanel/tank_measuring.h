// The manual tank measurement entry ("Ввод результата замера в
// резервуарах") in its one mode the opening window needs: the shift's
// starting figures of the reservoir tanks (level, water level, remainder,
// density, temperature). With a calibration table the remainder follows
// the levels. Every row is checked before the first is written; the rows
// go into tankstat, which during an opening holds them with the opening's
// other cached edits until the opening commits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "station/pumppanel/entry_error.h"

namespace station {
class TData;
}

namespace pumppanel {

// The mode of the starting figures of the shift.
inline constexpr std::int32_t kMeasureShiftStart = -2;

struct TStartTankFigures {
    std::int32_t tankNo = 0;
    std::string productName;
    bool calibrated = false;           // the remainder follows the levels
    std::optional<double> level;       // InitialLevel
    std::optional<double> water;       // InitialWaterLevel
    std::optional<double> remainder;   // InitialRemainder
    std::optional<double> density;     // InitialDensity
    std::optional<double> temperature; // InitialTemperature
};

class TTankMeasuring {
public:
    explicit TTankMeasuring(station::TData& data) : data_(data) {}
    // The reservoir tanks' rows of tankstat.
    void Load();
    std::vector<TStartTankFigures>& Rows() { return rows_; }
    // The remainder of a calibrated tank from its levels (after an edit).
    void Recalc(std::size_t row);
    // Checks every row (the first bad figure names its row and column),
    // then writes all of them.
    TEntryCheck Save();

private:
    station::TData& data_;
    std::vector<TStartTankFigures> rows_;
};

}  // namespace pumppanel
