// The final tank figures of a closing shift.
#include <cmath>

#include <algorithm>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "devices/pumps/fuel_reduction.h"
#include "station/data/shift_stats.h"
#include "station/data/shift_rows.h"
#include "station/data/station_data.h"

namespace station {

// 750 becomes 0.75; 0.75 and exactly 100 are kept as typed.
double StoredDensity(double typed) { return typed > 100 ? typed / 1000 : typed; }

std::int64_t CheckedInitialCounter(std::optional<double> litres, std::int64_t rangeMl)
{
    // The dereference below relies on ErrAbort not returning.
    if (!litres)
        core::ErrAbort("Не введено значение начального счетчика", "Ошибка");
    // Rounded to whole millilitres before the range check: 12.3456 l becomes 12346 ml. The range
    // itself is excluded, so a range of 1000000 ml accepts 999999 at most.
    const std::int64_t ml = std::llround(*litres * 1000);
    if (ml < 0 || ml >= rangeMl)
        core::ErrAbort("Введено неправильное значение начального счетчика", "Ошибка");
    return ml;
}

std::optional<double> RemainderDifference(double finalRemainder, double expected)
{
    const double diff = finalRemainder - expected;
    // Exactly half a litre is kept, in either direction: 1000.5 against 1000 gives 0.5, while
    // 1000.4 gives no difference.
    if (std::fabs(diff) < 0.5)
        return std::nullopt;
    return diff;
}

TTankRowFigures TankRowFigures(const TTankRowInput& r)
{
    TTankRowFigures f;
    // One missing part counts as 0 beside the other; with both missing the sum stays empty, so "no
    // data" is not shown as zero.
    if (r.realization || r.outcoming)
        f.realizationAndOutcoming = r.realization.value_or(0) + r.outcoming.value_or(0);
    // Positive for a surplus, negative for a shortage: 4980 measured against 5000 in the books
    // gives -20.
    if (r.finalRemainder && r.finalBookRemainder)
        f.finalBookRemDiff = *r.finalRemainder - *r.finalBookRemainder;
    // The density at 15 degrees needs no remainder, so it can be filled alone. The reduced volume
    // is worked out from that density and therefore comes second.
    if (pumps::IsReducibleProductType(r.productType) && r.density && r.finalTemperature) {
        f.normalizedFinalDensity = pumps::DensityAt15(r.productType, *r.density, *r.finalTemperature);
        if (r.finalRemainder)
            f.normalizedFinalRemainder = pumps::ReducedVolume(r.productType, *f.normalizedFinalDensity,
                                                                *r.finalTemperature, *r.finalRemainder);
    }
    return f;
}

double WaterUnderLevel(std::optional<double> water, double level)
{
    // Water exactly at the level is accepted; the caller's subtraction then leaves no product
    // volume.
    if (!water || *water < 0 || *water > level)
        return 0;
    return *water;
}

// Works in two loops inside one transaction. The first settles and stores each known tank's level,
// remainder, water, density and temperature; the forecourt is then recalculated, and the second
// loop derives clean remainders, weights and differences from the figures kept in memory. The
// loops cannot be merged, because the book weight uses the average density after that
// recalculation.
void TData::CalcTankStatFinals()
{
    pumps::TForecourt& fc = *forecourt_;
    // Read once before any update: the second loop works from the collected figures, not from
    // these rows, which still hold the old values.
    const db::TDeskRows rows = connection_.Query("SELECT * FROM \"tankstat\" ORDER BY \"TankNo\"");
    db::TDeskTransaction transaction(connection_);
    // Keeps NULL apart from a stored 0, since the later steps treat a missing figure differently
    // from an empty tank.
    auto num = [](const TRowView& r, const char* f) -> std::optional<double> {
        if (r.IsNull(f))
            return std::nullopt;
        return r.FloatOr(f, 0);
    };
    // What the first passes leave of a row for the last one.
    struct TFirst {
        pumps::TTank* tank = nullptr;
        std::optional<double> finalRemainder, finalLevel, water, density;
        double expected = 0, book = 0;
        double initialBookWeight = 0;
    };
    std::vector<TFirst> firsts;
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const TRowView r(rows, i);
        TFirst f;
        f.tank = fc.tanks.Find(r.IntOr("TankNo", -1));
        // A row whose tank the forecourt does not know, or whose number is NULL, is left untouched
        // in both loops.
        if (!f.tank)
            continue;
        pumps::TTank* tank = f.tank;
        // Pass 1: the tank's own remainder and the level it gives.
        f.finalRemainder = tank->ActualRemainder();
        f.water = num(r, "FinalWaterLevel");
        // For example, 5000 at the start plus 2000 delivered, less 0 transferred out and 1500
        // sold, gives 5500 expected.
        f.expected = r.FloatOr("InitialRemainder", 0) + r.FloatOr("Incoming", 0) - r.FloatOr("Outcoming", 0) -
                     r.FloatOr("Realization", 0);
        if (tank->HasGradTable()) {
            // The remainder is product without water, but a level is measured over both. With 4000
            // l of product and 100 l of water the level is looked up for 4100 l.
            const double waterVolume = f.water ? tank->LevelToVolume(*f.water) : 0;
            f.finalLevel = std::max(0.0, tank->VolumeToLevel(*f.finalRemainder + waterVolume));
            // Water above the whole level cannot be right, so it is dropped here; a gauge reading
            // or the default water level may still fill it in.
            if (f.water && *f.water > *f.finalLevel)
                f.water.reset();
        } else {
            // Without a calibration table no level follows from the
            // remainder: the level the shift's last measurement stored
            // stays, so the closing window shows what was measured.
            f.finalLevel = num(r, "FinalLevel");
        }
        f.density = num(r, "Density");
        std::optional<double> temperature = num(r, "FinalTemperature");
        // Pass 2: what a level gauge reads now stands for the tank's final
        // figures; on a station without gauges a tank that takes no manual
        // input has none.
        if (fc.services.gauges) {
            // The gauge data is processed before its usability is tested. A getter that returns
            // false leaves the figure settled so far in place, so a gauge without, say, density
            // keeps the stored one.
            if (tank->HasGauge()) {
                tank->ProcessGaugeData(true);
                if (tank->IsGaugeUsable()) {
                    double v = 0;
                    if (tank->GetGaugeLevel(v)) {
                        f.finalLevel = v;
                        double volume = 0;
                        // Volume at the gauge level still includes the water; the second loop
                        // subtracts it. Without a calibration table the gauge's own volume is
                        // taken.
                        if (tank->HasGradTable())
                            f.finalRemainder = tank->LevelToVolume(v);
                        else if (tank->GetGaugeVolume(volume))
                            f.finalRemainder = volume;
                    }
                    if (tank->GetGaugeWaterLevel(v))
                        f.water = v;
                    if (tank->GetGaugeDensity(v))
                        f.density = v;
                    if (tank->GetGaugeTemperature(v))
                        temperature = v;
                }
            }
        } else if (tank->DisableManualInput) {
            // Real zeros, not missing values: they are stored as 0, and a water figure of 0 also
            // keeps the default water level below from being applied.
            f.finalLevel = f.finalRemainder = f.water = f.density = temperature = 0.0;
        }
        // Pass 3: the default water level and the book remainder.
        if (!f.water && f.finalLevel && *f.finalLevel >= tank->DefWaterLevel)
            f.water = tank->DefWaterLevel;
        f.book = tank->BookRemainder();
        f.initialBookWeight = r.FloatOr("InitialBookWeight", 0);
        // Provisional figures, written now so that the recalculation after the loop can rely on
        // them. The remainder and the book remainder are overwritten by the second loop.
        UpdateFields(connection_, "tankstat",
                     {{"FinalRemainder", OptionalValue(f.finalRemainder)},
                      {"ExpectedFinalRemainder", rtl::Variant(f.expected)},
                      {"FinalLevel", OptionalValue(f.finalLevel)},
                      {"FinalWaterLevel", OptionalValue(f.water)},
                      {"Density", OptionalValue(f.density)},
                      {"FinalTemperature", OptionalValue(temperature)},
                      {"FinalBookRemainder", rtl::Variant(f.book)}},
                     "\"TankNo\" = ?", {rtl::Variant(tank->TankNo)});
        // Copied only after all corrections above. The temperature is not carried over, as the
        // second loop does not use it.
        firsts.push_back(f);
    }
    // The mass balance of every tank and product over the figures just
    // stored and the shift's measurements and deliveries: the weights below
    // are worked out at the densities it gives.
    fc.RecalcTanksAndProducts();
    for (TFirst& f : firsts) {
        pumps::TTank* tank = f.tank;
        std::optional<double> finalRemainder = f.finalRemainder;
        const std::optional<double>& water = f.water;
        const std::optional<double>& density = f.density;
        // Pass 4: the remainder from the table, weights and differences.
        const double level = std::max(0.0, f.finalLevel.value_or(0));
        // Water outside 0 to level counts as none, so the subtraction below does not take off more
        // than the level holds.
        const double w = WaterUnderLevel(water, level);
        // With a calibration table the remainder is recomputed from the levels, whatever its
        // source: 5100 l at the full level less 100 l at the water level gives 5000 l. Without one
        // the earlier remainder stands, except that a negative one becomes NULL.
        if (tank->HasGradTable() && (finalRemainder || f.finalLevel))
            finalRemainder = tank->LevelToVolume(level) - tank->LevelToVolume(w);
        else if (finalRemainder && *finalRemainder < 0)
            finalRemainder.reset();
        std::optional<double> cleanLevel;
        // The level the product would have with no water under it. It equals the full level when
        // there is no water, or no table to convert with.
        if (finalRemainder)
            cleanLevel = water.value_or(0) != 0 && tank->HasGradTable() ? tank->VolumeToLevel(*finalRemainder) : level;
        std::optional<double> weight;
        // Grams per cubic centimetre equal kilograms per litre, so 0.75 times 4000 l gives 3000
        // kg. Either figure missing leaves the weight NULL.
        if (density && finalRemainder)
            weight = *density * *finalRemainder;
        std::optional<double> diff;
        if (finalRemainder)
            diff = RemainderDifference(*finalRemainder, f.expected);
        // Deliveries and transfers enter by weight, sales by volume at the tank's average density:
        // 3000 + 1500 - 0 - 1000 * 0.75 = 3750 kg.
        const double bookWeight = f.initialBookWeight + tank->BookIncomingWeight() - tank->BookOutcomingWeight() -
                                  tank->GetFullRealization() * tank->WeightedAverageDensity;
        std::optional<double> bookRemainder = f.book;
        // With this option the book volume follows from the book mass: 3750 kg at 0.75 gives 5000
        // l. A missing or near-zero density cannot be divided by, so the volume becomes NULL
        // instead of the earlier book figure.
        if (core::BookVolumeFromBookMass())
            bookRemainder = density && *density >= 0.000001 ? std::optional<double>(bookWeight / *density) : std::nullopt;
        UpdateFields(connection_, "tankstat",
                     {{"FinalRemainder", OptionalValue(finalRemainder)},
                      {"FinalCleanLevel", OptionalValue(cleanLevel)},
                      {"FinalRemainderWeight", OptionalValue(weight)},
                      {"RemainderDiffirence", OptionalValue(diff)},
                      {"FinalBookWeight", rtl::Variant(bookWeight)},
                      {"FinalBookRemainder", OptionalValue(bookRemainder)}},
                     "\"TankNo\" = ?", {rtl::Variant(tank->TankNo)});
    }
    transaction.Commit();
}

// Joins two sources into one list: the final figures per tank from "tankstat" and the single
// measurements from "TankMeasurements". Both pass through fill, which applies the same
// plausibility limits.
std::vector<TMeasurementRow> TData::LoadMeasurements()
{
    std::vector<TMeasurementRow> out;
    pumps::TForecourt& fc = *forecourt_;
    auto volumeAt = [](pumps::TTank* tank, double level) { return tank->HasGradTable() ? tank->LevelToVolume(level) : 0.0; };
    auto fill = [&out](pumps::TTank* tank, TMeasurementRow row, std::optional<double> density,
                       std::optional<double> temperature, std::optional<double> water, double waterVolume) {
        row.productName = tank->ProductState() ? tank->ProductState()->ProductName : std::string();
        // Figures outside these limits are left empty, not clamped, and the row is still listed. A
        // density of 0 thus reads as not measured.
        if (density && *density > 0.001)
            row.density = density;
        if (temperature && *temperature > -80 && *temperature < 80)
            row.temperature = temperature;
        // Water level and volume are set together or not at all; a measured level of 0 is kept as
        // a real reading.
        if (water && *water >= 0) {
            row.waterLevel = static_cast<std::int32_t>(std::lround(*water));
            row.waterVolume = waterVolume;
        }
        out.push_back(row);
    };
    const bool open = shiftInProgress_ && !shift_.closing;
    const db::TDeskRows stat = connection_.Query("SELECT * FROM \"tankstat\"");
    for (std::size_t i = 0; i < stat.Rows.size(); ++i) {
        const TRowView r(stat, i);
        pumps::TTank* tank = fc.tanks.Find(r.IntOr("TankNo", -1));
        // Without both a final remainder and a density the tank has no final measurement to list.
        if (!tank || r.IsNull("FinalRemainder") || r.IsNull("Density"))
            continue;
        TMeasurementRow row;
        // While the shift runs its final figures count as of now; once it is closing or closed
        // they carry the shift's end time.
        row.time = open ? shiftServices_.Clock().Now() : shift_.endTime.value_or(rtl::TDateTime());
        row.tankNo = tank->TankNo;
        row.level = static_cast<std::int32_t>(std::lround(r.FloatOr("FinalLevel", 0)));
        // Taken at the rounded level, so volume and shown level agree. It covers water and product
        // together, and is 0 without a calibration table.
        row.volume = volumeAt(tank, row.level);
        const std::optional<double> water =
            r.IsNull("FinalWaterLevel") ? std::nullopt : std::optional<double>(r.FloatOr("FinalWaterLevel", 0));
        fill(tank, row, r.FloatOr("Density", 0),
             r.IsNull("FinalTemperature") ? std::nullopt : std::optional<double>(r.FloatOr("FinalTemperature", 0)),
             water, water ? volumeAt(tank, std::lround(*water)) : 0);
    }
    const db::TDeskRows measured = connection_.Query("SELECT * FROM \"TankMeasurements\"");
    for (std::size_t i = 0; i < measured.Rows.size(); ++i) {
        const TRowView r(measured, i);
        pumps::TTank* tank = fc.tanks.Find(r.IntOr("TankNo", -1));
        if (!tank)
            continue;
        TMeasurementRow row;
        row.time = StampOf(r, "MsrTime").value_or(rtl::TDateTime());
        row.tankNo = tank->TankNo;
        row.level = static_cast<std::int32_t>(std::lround(r.FloatOr("FillingLevel", 0)));
        // The table stores product and water apart; their sum matches the whole volume given for
        // the "tankstat" rows.
        row.volume = r.FloatOr("Remainder", 0) + r.FloatOr("WaterVolume", 0);
        fill(tank, row, r.IsNull("Density") ? std::nullopt : std::optional<double>(r.FloatOr("Density", 0)),
             r.IsNull("Temperature") ? std::nullopt : std::optional<double>(r.FloatOr("Temperature", 0)),
             r.IsNull("WaterLevel") ? std::nullopt : std::optional<double>(r.FloatOr("WaterLevel", 0)),
             r.FloatOr("WaterVolume", 0));
    }
    // Groups by product, then tank, then time. Being stable, it keeps a tank's final row ahead of
    // a measurement with the same time, because the final rows were added first.
    std::stable_sort(out.begin(), out.end(), [](const TMeasurementRow& a, const TMeasurementRow& b) {
        if (a.productName != b.productName)
            return a.productName < b.productName;
        if (a.tankNo != b.tankNo)
            return a.tankNo < b.tankNo;
        return a.time < b.time;
    });
    return out;
}

// Replaces the kept list that Measurements() hands out. Later table changes do not show there
// until this runs again.
void TData::RefreshMeasurements() { measurements_ = LoadMeasurements(); }

std::vector<pumps::TDataRow> TData::Measurements()
{
    std::vector<pumps::TDataRow> rows;
    rows.reserve(measurements_.size());
    // A missing figure becomes an empty variant, so it stays distinct from a measured 0.
    auto opt = [](const auto& v) { return v ? rtl::Variant(*v) : rtl::Variant(); };
    for (const TMeasurementRow& m : measurements_)
        rows.push_back({{"MTime", rtl::Variant(m.time)},
                        {"ProductName", rtl::Variant(m.productName)},
                        {"TankNo", rtl::Variant(m.tankNo)},
                        {"Level", rtl::Variant(m.level)},
                        {"Volume", rtl::Variant(m.volume)},
                        {"Density", opt(m.density)},
                        {"Temperature", opt(m.temperature)},
                        {"WaterLevel", opt(m.waterLevel)},
                        {"WaterVolume", opt(m.waterVolume)}});
    return rows;
}

std::string TData::GetOperatorName(std::int32_t id)
{
    const db::TDeskRows r =
        connection_.Query("SELECT \"OperatorName\" FROM \"Operators\" WHERE \"OperatorID\" = ?", {rtl::Variant(id)});
    // An unknown id gives an empty name, not an error.
    return r.Rows.empty() ? std::string() : TRowView(r, 0).Text("OperatorName");
}

}  // namespace station
