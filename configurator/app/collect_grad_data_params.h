// The tanks' settings for gathering the measurements calibration tables
// are built from: per tank whether to gather them, whether pumps wait for
// a calm level and after how many litres to measure; and for the station
// how long a level must stay calm. The dialog (configurator/app/ui) shows
// these rows; they are written through the data module's tables, whose
// rules guard and log each tank.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace configurator {

class TDM;

struct TGradDataTankRow {
    std::int32_t TankNo = 0;
    std::string ProductName;
    bool CollectGradData = false;
    bool DelayPumpStartForCGD = false;
    std::int32_t MaxRealizationForCGD = 0;
    bool operator==(const TGradDataTankRow&) const = default;
};

inline constexpr const char* kBadCalmLevelTimeText = "Неправильное время ожидания стабилизации уровня";

class TCollectGradDataParams {
public:
    // Reads every tank (the tanks table is left on its first row) and the
    // waiting time ("20" when none is stored).
    explicit TCollectGradDataParams(TDM& dm);

    bool ReadOnly() const;
    std::vector<TGradDataTankRow> rows;
    std::string calmLevelMinutes;

    // Stores the waiting time and each tank's settings; nothing in view-only
    // mode or without tanks. A waiting time other than a whole number of
    // minutes from 1 to 120 shows kBadCalmLevelTimeText and raises the
    // silent abort, nothing stored.
    void Save();

private:
    TDM& dm_;
};

}  // namespace configurator
