// The manual tank measurement entry ("Ввод результата замера в
// резервуарах") in its two modes:
//   - the shift's starting figures of the reservoir tanks (level, water
//     level, remainder, density, temperature), which the opening window
//     asks for. With a calibration table the remainder follows the levels.
//     Every row is checked before the first is written; the rows go into
//     tankstat, which during an opening holds them with the opening's other
//     cached edits until the opening commits;
//   - a new measurement of every reservoir tank: filled from the gauges or
//     the tanks as the station's options say, checked row by row, stored as
//     one measurement in TankMeasurements (with its records), and the
//     measured remainders become the tanks' corrections in tankstat.
// A refused row names its figure by the tankstat starting field
// ("InitialLevel", "InitialRemainder", ...) in either mode.
//
// TTankMeasurementsBrowser lists the stored measurements and corrects the
// figures of one; a correction of the newest measurement moves the tanks'
// corrections with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "station/pumppanel/entry_error.h"

namespace station {
class TData;
}

namespace pumppanel {

// The mode of the starting figures of the shift, and of a new measurement.
inline constexpr std::int32_t kMeasureShiftStart = -2;
inline constexpr std::int32_t kMeasureNew = -1;

struct TStartTankFigures {
    std::int32_t tankNo = 0;
    std::string productName;
    bool calibrated = false;           // the remainder follows the levels
    std::optional<double> level;       // InitialLevel
    std::optional<double> water;       // InitialWaterLevel
    std::optional<double> remainder;   // InitialRemainder
    std::optional<double> density;     // InitialDensity
    std::optional<double> temperature; // InitialTemperature
    // A new measurement's own figures: the water's volume, the tank's book
    // values it replaces, and whether the tank takes its values from the
    // gauge only (its row cannot be typed into).
    std::optional<double> waterVolume;
    double oldRemainder = 0, oldDensity = 0, oldTemperature = 0;
    bool gaugeOnly = false;
};

class TTankMeasuring {
public:
    explicit TTankMeasuring(station::TData& data, std::int32_t mode = kMeasureShiftStart, bool forced = false)
        : data_(data), mode_(mode), forced_(forced)
    {
    }
    std::int32_t Mode() const { return mode_; }
    // The reservoir tanks' rows of tankstat, or a new measurement's rows.
    void Load();
    std::vector<TStartTankFigures>& Rows() { return rows_; }
    // The remainder of a calibrated tank from its levels (after an edit).
    void Recalc(std::size_t row);
    // A new measurement: the level of a calibrated tank from its remainder
    // and water (after the remainder was typed).
    void RecalcLevel(std::size_t row);
    // A new measurement's checks of one row.
    TEntryCheck ValidateRow(std::size_t row);
    // Checks every row (the first bad figure names its row and column),
    // then writes all of them.
    TEntryCheck Save();
    // The measurement a saved new measurement became.
    std::int32_t SavedMsrId() const { return savedMsrId_; }

private:
    void FillFromTanks();
    TEntryCheck SaveNew();

    station::TData& data_;
    std::int32_t mode_;
    bool forced_;
    std::int32_t savedMsrId_ = -1;
    std::vector<TStartTankFigures> rows_;
};

// One row of a stored measurement as the browser shows it.
struct TMeasurementRow {
    std::int32_t msrId = 0, recId = 0, tankNo = 0;
    std::string productName;
    std::optional<double> level, remainder, density, temperature, waterLevel, waterVolume;
    bool gaugeOnly = false;
    // Remainder × density; empty without either.
    std::optional<double> Weight() const;
};

struct TMeasurementGroup {
    std::int32_t msrId = 0;
    rtl::TDateTime time;
    bool forced = false;
};

// The browser of stored measurements ("Результаты замеров в резервуарах").
class TTankMeasurementsBrowser {
public:
    explicit TTankMeasurementsBrowser(station::TData& data) : data_(data) {}
    station::TData* Data() const { return &data_; }
    // Newest first; the first is selected.
    void Load();
    const std::vector<TMeasurementGroup>& Groups() const { return groups_; }
    void Select(std::size_t group);
    std::vector<TMeasurementRow>& Rows() { return rows_; }
    // Adding and changing measurements need an open shift.
    bool CanAddOrEdit() const;
    // Editing: the rows of the selected measurement take typed figures.
    bool Editing() const { return editing_; }
    bool CanEditRow(std::size_t row) const;
    void Edit();
    void CancelEdit();
    // The level's or water's change moves the remainder of a calibrated
    // tank; the remainder's change moves the level.
    void LevelChanged(std::size_t row);
    void RemainderChanged(std::size_t row);
    // Checks and stores every row; its record is written; rows of the
    // newest measurement correct their tanks.
    TEntryCheck Post();
    // Closing is refused while the rows are edited.
    TEntryCheck CanClose() const;

private:
    station::TData& data_;
    std::vector<TMeasurementGroup> groups_;
    std::vector<TMeasurementRow> rows_, saved_;
    std::size_t selected_ = 0;
    bool editing_ = false;
};

}  // namespace pumppanel
