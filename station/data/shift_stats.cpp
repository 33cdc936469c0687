// The final tank figures of a closing shift.
#include <cmath>

#include "core/base/runtime/program_options.h"
#include "station/data/shift_rows.h"
#include "station/data/station_data.h"

namespace station {

void TData::CalcTankStatFinals()
{
    pumps::TForecourt& fc = *forecourt_;
    const db::TDeskRows rows = connection_.Query("SELECT * FROM \"tankstat\" ORDER BY \"TankNo\"");
    db::TDeskTransaction transaction(connection_);
    auto num = [](const TRowView& r, const char* f) -> std::optional<double> {
        if (r.IsNull(f))
            return std::nullopt;
        return r.FloatOr(f, 0);
    };
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const TRowView r(rows, i);
        pumps::TTank* tank = fc.tanks.Find(r.IntOr("TankNo", -1));
        if (!tank)
            continue;
        // Pass 1: the tank's own remainder and the level it gives.
        std::optional<double> finalRemainder = tank->ActualRemainder();
        std::optional<double> finalLevel;
        std::optional<double> water = num(r, "FinalWaterLevel");
        const double expected = r.FloatOr("InitialRemainder", 0) + r.FloatOr("Incoming", 0) -
                                r.FloatOr("Outcoming", 0) - r.FloatOr("Realization", 0);
        if (tank->HasGradTable()) {
            const double waterVolume = water ? tank->LevelToVolume(*water) : 0;
            finalLevel = std::max(0.0, tank->VolumeToLevel(*finalRemainder + waterVolume));
            if (water && *water > *finalLevel)
                water.reset();
        }
        std::optional<double> density = num(r, "Density");
        // Pass 3: the default water level and the book remainder.
        if (!water && finalLevel && *finalLevel >= tank->DefWaterLevel)
            water = tank->DefWaterLevel;
        const double book = tank->BookRemainder();
        // Pass 4: the remainder from the table, weights and differences.
        const double level = std::max(0.0, finalLevel.value_or(0));
        double w = water.value_or(0);
        if (w < 0 || w > level)
            w = 0;
        if (tank->HasGradTable() && (finalRemainder || finalLevel))
            finalRemainder = tank->LevelToVolume(level) - tank->LevelToVolume(w);
        else if (finalRemainder && *finalRemainder < 0)
            finalRemainder.reset();
        std::optional<double> cleanLevel;
        if (finalRemainder)
            cleanLevel = water.value_or(0) != 0 && tank->HasGradTable() ? tank->VolumeToLevel(*finalRemainder) : level;
        std::optional<double> weight;
        if (density && finalRemainder)
            weight = *density * *finalRemainder;
        std::optional<double> diff;
        if (finalRemainder && std::fabs(*finalRemainder - expected) >= 0.5)
            diff = *finalRemainder - expected;
        const double bookWeight = r.FloatOr("InitialBookWeight", 0) + tank->BookIncomingWeight() -
                                  tank->BookOutcomingWeight() - tank->GetFullRealization() * tank->WeightedAverageDensity;
        std::optional<double> bookRemainder = book;
        if (core::BookVolumeFromBookMass())
            bookRemainder = density && *density >= 0.000001 ? std::optional<double>(bookWeight / *density) : std::nullopt;
        UpdateFields(connection_, "tankstat",
                     {{"FinalRemainder", OptionalValue(finalRemainder)},
                      {"ExpectedFinalRemainder", rtl::Variant(expected)},
                      {"FinalLevel", OptionalValue(finalLevel)},
                      {"FinalWaterLevel", OptionalValue(water)},
                      {"FinalCleanLevel", OptionalValue(cleanLevel)},
                      {"FinalRemainderWeight", OptionalValue(weight)},
                      {"RemainderDiffirence", OptionalValue(diff)},
                      {"FinalBookWeight", rtl::Variant(bookWeight)},
                      {"FinalBookRemainder", OptionalValue(bookRemainder)}},
                     "\"TankNo\" = ?", {rtl::Variant(tank->TankNo)});
    }
    transaction.Commit();
}

}  // namespace station
