/*
 * Takes tank measurements and edits stored ones. TTankMeasuring fills its rows from the tanks and
 * gauges for a new measurement, or from tankstat otherwise; Recalc and RecalcLevel keep level and
 * remainder in step, and Save checks all rows before it writes. TTankMeasurementsBrowser lists
 * measurements newest first, selects one and edits its rows between Edit and Post or CancelEdit,
 * with a saved copy to return to. When the current tank figures change, both end by reloading the
 * tankstat corrections.
 */
#include "station/pumppanel/tank_measuring.h"

#include <cmath>

#include "core/base/runtime/program_options.h"
#include "devices/pumps/fuel_reduction.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/tank.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/rounding.h"
#include "station/data/desk_row.h"
#include "station/data/shift_rows.h"
#include "station/data/station_data.h"
#include "station/pumppanel/table_edit.h"
#include "station/pumppanel/tank_inventory.h"

namespace pumppanel {

namespace {

// Calls the given gauge reader and turns its false result into an empty value, so that a missing
// reading stays distinct from a reading of 0.
std::optional<double> GaugeValue(bool (pumps::TTank::*read)(double&), pumps::TTank& tank)
{
    double v = 0;
    return (tank.*read)(v) ? std::optional<double>(v) : std::nullopt;
}

std::string ProductOf(pumps::TTank& tank)
{
    return tank.ProductState() ? tank.ProductState()->ProductName : std::string();
}

// The checks of one measured row; reference 0: no deviation limit.
// levelsFirst: the entry window's order, else the browser's (level and
// remainder after the temperature).
TEntryCheck CheckMeasured(pumps::TTank* tank, double reference, std::optional<double> level,
                          std::optional<double> remainder, std::optional<double> density,
                          std::optional<double> temperature, std::optional<double> water, int row, bool levelsFirst)
{
    // Kept as a local function because it runs at one of two points below. The order decides which
    // error the operator sees first when several values are missing.
    const auto levels = [&]() -> TEntryCheck {
        if (!level)
            return Refuse("Не задан уровень", "InitialLevel", row);
        if (!remainder)
            return Refuse("Не задан остаток", "InitialRemainder", row);
        return std::nullopt;
    };
    if (levelsFirst)
        if (TEntryCheck e = levels())
            return e;
    // An unknown tank or a tank without a product skips the density check against the product, but
    // the other checks still apply.
    const pumps::TProductState* product = tank ? tank->ProductState() : nullptr;
    if (density) {
        if (product && !product->CheckMeasurement(reference, *density))
            return Refuse("Неправильное значение плотности", "InitialDensity", row);
    } else if (core::DensityAndMassRequired()) {
        return Refuse("Не введена плотность", "InitialDensity", row);
    }
    if (!temperature && core::DensityAndMassRequired())
        return Refuse("Не введена температура", "InitialTemperature", row);
    // An absent temperature counts as 0 here and passes; whether it may be absent was settled
    // above. The limit is inclusive: 60 and -60 are accepted, 60.5 is not.
    if (std::fabs(temperature.value_or(0)) > 60)
        return Refuse("Неправильное значение температуры", "InitialTemperature", row);
    if (!levelsFirst)
        if (TEntryCheck e = levels())
            return e;
    // Water may be left empty, and 0 is valid.
    if (water && *water < 0)
        return Refuse("Неправильное значение уровня воды", "InitialWaterLevel", row);
    return std::nullopt;
}

}  // namespace

void TTankMeasuring::Load()
{
    rows_.clear();
    // A new measurement covers the forecourt's tanks; the other mode covers the reservoir rows of
    // the table, with the opening figures stored there.
    if (mode_ == kMeasureNew) {
        FillFromTanks();
        return;
    }
    ForEachReservoirRow(data_, [this](db::TDataSet& ts, pumps::TTank& tank) {
        TStartTankFigures t;
        t.tankNo = tank.TankNo;
        t.productName = tank.ProductState() ? tank.ProductState()->ProductName : std::string();
        t.calibrated = tank.HasGradTable();
        t.level = FloatField(ts, "InitialLevel");
        t.water = FloatField(ts, "InitialWaterLevel");
        t.remainder = FloatField(ts, "InitialRemainder");
        t.density = FloatField(ts, "InitialDensity");
        t.temperature = FloatField(ts, "InitialTemperature");
        rows_.push_back(t);
    });
}

// Proposes figures for each tank by one of two options. Filling from the level meter comes first
// and needs a gauge; filling from the tanks falls back to stored or calculated values. With
// neither in force a row has its tank data and old remainder, and the measured values stay empty.
void TTankMeasuring::FillFromTanks()
{
    for (pumps::TTank* tank : data_.Forecourt().tanks.Items(true)) {
        TStartTankFigures t;
        t.tankNo = tank->TankNo;
        t.productName = ProductOf(*tank);
        t.calibrated = tank->HasGradTable();
        t.gaugeOnly = tank->DisableManualInput;
        t.oldRemainder = tank->Remainder;
        const bool manual = !tank->DisableManualInput;
        if (core::FillMeasurementFromLevelMeter() && tank->HasGauge()) {
            // Has to run before the readers below, which take their values from the gauge data.
            tank->ProcessGaugeData(true);
            // Water is read before the level, because the remainder computed from the level has to
            // subtract the water volume.
            if (const auto water = GaugeValue(&pumps::TTank::GetGaugeWaterLevel, *tank))
                t.water = std::trunc(*water);
            if (const auto level = GaugeValue(&pumps::TTank::GetGaugeLevel, *tank)) {
                // The fraction is dropped, not rounded: 1234.7 becomes 1234. The remainder is then
                // computed from that whole level, so the two agree.
                t.level = std::trunc(*level);
                if (t.calibrated) {
                    t.waterVolume = tank->LevelToVolume(t.water.value_or(0));
                    // The level includes the water under the fuel: a volume of 5000 at the level
                    // less 40 of water leaves 4960.
                    const double remainder = tank->LevelToVolume(*t.level) - *t.waterVolume;
                    // Water above the level would give a negative remainder; it is left empty for
                    // the operator to fill.
                    if (remainder >= 0)
                        t.remainder = remainder;
                } else {
                    // Without a calibration table a level cannot be converted, so the volume
                    // reported by the gauge is taken, if there is one.
                    t.remainder = GaugeValue(&pumps::TTank::GetGaugeVolume, *tank);
                }
            }
            t.density = GaugeValue(&pumps::TTank::GetGaugeDensity, *tank);
            t.temperature = GaugeValue(&pumps::TTank::GetGaugeTemperature, *tank);
        } else if (core::FillMeasurementFromTanks()) {
            if (tank->HasGauge())
                tank->ProcessGaugeData(true);
            const auto level = GaugeValue(&pumps::TTank::GetGaugeLevel, *tank);
            // The gauge comes first, then a level calculated back from the known remainder, then 0
            // for a tank closed to manual input. A manual tank without a calibration table keeps
            // an empty level.
            if (level)
                t.level = std::trunc(*level);
            else if (t.calibrated && manual)
                t.level = std::trunc(tank->VolumeToLevel(tank->Remainder));
            else if (!manual)
                t.level = 0;
            const auto density = GaugeValue(&pumps::TTank::GetGaugeDensity, *tank);
            // A gauge density of 0 or less is treated as no reading.
            if (density && *density > 0)
                t.density = *density;
            else
                t.density = manual ? tank->ManualDensity : 0;
            const pumps::TProductState* product = tank->ProductState();
            // The density has been set on both paths above, so it can be read here. One that the
            // product does not accept is cleared and so is not proposed.
            if (product && !product->CheckMeasurement(0, *t.density))
                t.density.reset();
            if (const auto water = GaugeValue(&pumps::TTank::GetGaugeWaterLevel, *tank))
                t.water = rtl::RoundFloat(*water, rtl::Rounding::HalfEven);
            else if (!manual)
                t.water = 0;
            else
                t.water = tank->TankStatValue("FinalWaterLevel");
            // A manual calibrated tank gets its remainder from the level and water just chosen, so
            // the three figures agree; the gauge volume is used for other tanks.
            if (t.calibrated && manual) {
                t.waterVolume = tank->LevelToVolume(t.water.value_or(0));
                t.remainder = tank->LevelToVolume(t.level.value_or(0)) - *t.waterVolume;
            } else if (const auto volume = GaugeValue(&pumps::TTank::GetGaugeVolume, *tank)) {
                // The gauge volume is taken as the whole remainder, so no water is subtracted from
                // it.
                t.waterVolume = 0;
                t.remainder = *volume;
            } else {
                t.waterVolume = t.remainder = 0;
            }
            if (const auto temperature = GaugeValue(&pumps::TTank::GetGaugeTemperature, *tank))
                t.temperature = *temperature;
            else
                t.temperature = manual ? tank->ManualTemperature : 0;
        }
        rows_.push_back(t);
    }
}

// Derives the remainder from the level. With no calibration table, no known tank or no level, the
// entered remainder is left as it is.
void TTankMeasuring::Recalc(std::size_t row)
{
    TStartTankFigures& t = rows_.at(row);
    pumps::TTank* tank = data_.Forecourt().tanks.Find(t.tankNo);
    if (!t.calibrated || !tank || !t.level)
        return;
    // The water volume is kept for a new measurement because it is stored with it and RecalcLevel
    // adds it back.
    if (mode_ == kMeasureNew)
        t.waterVolume = tank->LevelToVolume(t.water.value_or(0));
    t.remainder = tank->LevelToVolume(*t.level) - tank->LevelToVolume(t.water.value_or(0));
}

// The reverse of Recalc: the water volume is added to the fuel before the conversion, so 4960 with
// 40 of water looks up the level for 5000. The level is rounded to a whole number, so calling
// Recalc afterwards may change the remainder slightly.
void TTankMeasuring::RecalcLevel(std::size_t row)
{
    TStartTankFigures& t = rows_.at(row);
    pumps::TTank* tank = data_.Forecourt().tanks.Find(t.tankNo);
    if (!t.calibrated || !tank || !t.remainder)
        return;
    t.level = rtl::RoundFloat(tank->VolumeToLevel(*t.remainder + t.waterVolume.value_or(0)), rtl::Rounding::HalfEven);
}

TEntryCheck TTankMeasuring::ValidateRow(std::size_t row)
{
    const TStartTankFigures& t = rows_.at(row);
    pumps::TTank* tank = data_.Forecourt().tanks.Find(t.tankNo);
    // The tank's present density is the reference for the deviation check; an unknown tank gives
    // 0, which means no limit. The density should already be in the smaller unit, as SaveNew
    // arranges.
    return CheckMeasured(tank, tank ? tank->ManualDensity : 0, t.level, t.remainder, t.density, t.temperature,
                         t.water, static_cast<int>(row), true);
}

// Works in a fixed order: bring densities to one unit, check all rows, take the ids, update
// tankstat in a transaction, then store the measurement and reload the corrections.
TEntryCheck TTankMeasuring::SaveNew()
{
    // A density above 100 is taken as entered in units a thousand times smaller: 750 becomes 0.75,
    // while 0.75 stays. This must precede the checks, which compare it with the tank's density.
    for (TStartTankFigures& t : rows_)
        if (t.density)
            t.density = *t.density > 100 ? *t.density / 1000 : *t.density;
    // All rows are checked before ids are taken or anything is written, so a refusal has no effect
    // on the database.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (TEntryCheck e = ValidateRow(i))
            return e;
    std::int32_t msrId = -1, recId = -1;
    data_.NewMeasurementIds(msrId, recId);
    // One time for all rows. The browser lists distinct combinations of id, time and forced flag,
    // so differing times would split one measurement into several entries.
    const rtl::TDateTime now = data_.ShiftServices().Clock().Now();
    db::IDeskConnection& db = data_.Connection();
    std::vector<station::TTankMeasurement> stored;
    {
        // The corrections of every tank change together or not at all.
        db::TDeskTransaction transaction(db);
        for (TStartTankFigures& t : rows_) {
            // A tank no longer known is skipped and uses up no record id.
            pumps::TTank* tank = data_.Forecourt().tanks.Find(t.tankNo);
            if (!tank)
                continue;
            // Taken again at saving, since the tank's remainder may have changed after the rows
            // were filled. The correction below is measured from this value.
            t.oldRemainder = tank->Remainder;
            t.oldDensity = tank->ManualDensity;
            t.oldTemperature = tank->ManualTemperature;
            const pumps::TProductState* product = tank->ProductState();
            const std::int32_t type = product ? static_cast<std::int32_t>(product->FuelType) : 0;
            // With a temperature but no density, the density is derived from the previous one,
            // provided the product type supports the conversion and the old figures are usable.
            if (!t.density && t.temperature && pumps::IsReducibleProductType(type) && t.oldDensity > 0 &&
                t.oldTemperature > -80 && t.oldTemperature < 80) {
                // The old density is brought to 15 degrees first and from there to the measured
                // temperature; the old value belongs to the old temperature and cannot be used
                // directly.
                const double d15 = pumps::DensityAt15(type, t.oldDensity, t.oldTemperature);
                t.density = pumps::DensityAtTemperature(type, d15, *t.temperature);
            }
            station::TFieldValues set;
            // Stores the difference, not the remainder: 4960 measured against 5000 gives -40. An
            // equal remainder writes no correction.
            if (t.remainder && *t.remainder != t.oldRemainder)
                set.push_back({"RemainderCorrection", rtl::Variant(*t.remainder - t.oldRemainder)});
            const std::pair<const char*, std::optional<double>> finals[] = {{"FinalRemainder", t.remainder},
                                                                            {"FinalLevel", t.level},
                                                                            {"FinalWaterLevel", t.water},
                                                                            {"FinalTemperature", t.temperature},
                                                                            {"Density", t.density}};
            // Empty values are left out of the update, so tankstat keeps what it had in those
            // columns. The browser's Post differs: it writes them as Null.
            for (const auto& [field, value] : finals)
                if (value)
                    set.push_back({field, rtl::Variant(*value)});
            if (!set.empty())
                station::UpdateFields(db, "tankstat", set, "\"TankNo\" = ?", {rtl::Variant(t.tankNo)});
            station::TTankMeasurement m;
            m.msrId = msrId;
            m.recId = recId++;
            m.tankNo = t.tankNo;
            m.time = now;
            m.forced = forced_;
            // Follows the tank's setting that forbids manual input, not the way this particular
            // value was obtained.
            m.fromLevelMeter = tank->DisableManualInput;
            m.level = t.level;
            m.remainder = t.remainder;
            m.density = t.density;
            m.temperature = t.temperature;
            m.waterLevel = t.water;
            m.waterVolume = t.waterVolume;
            m.oldRemainder = t.oldRemainder;
            m.oldDensity = t.oldDensity;
            m.oldTemperature = t.oldTemperature;
            // Collected here and saved after the commit, so no measurement record is stored if the
            // tankstat update fails.
            stored.push_back(m);
        }
        transaction.Commit();
    }
    for (station::TTankMeasurement& m : stored)
        data_.SaveTankMeasurement(m);
    // Set after all records are saved; an exception on the way leaves the earlier id in place.
    savedMsrId_ = msrId;
    data_.LoadTankStatCorrections(data_.Wsid());
    return std::nullopt;
}

TEntryCheck TTankMeasuring::Save()
{
    if (mode_ == kMeasureNew)
        return SaveNew();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // For a calibrated tank with a level this replaces the remainder by the calculated one, so
        // the checks and the table see figures that agree.
        Recalc(i);
        const TStartTankFigures& t = rows_[i];
        const int row = static_cast<int>(i);
        if (t.level && *t.level < 0)
            return Refuse("Неправильное значение уровня.", "InitialLevel", row);
        // Water may reach the level but not exceed it: 50 of water at a level of 50 passes.
        // Without a level, water is checked just for being negative.
        if (t.water && (*t.water < 0 || (t.level && *t.water > *t.level)))
            return Refuse("Неправильное значение уровня воды.", "InitialWaterLevel", row);
        // The remainder is the one figure that must be present; the others may stay empty. Zero is
        // accepted.
        if (!t.remainder || *t.remainder < 0)
            return Refuse("Неправильное значение начального остатка.", "InitialRemainder", row);
        pumps::TTank* tank = data_.Forecourt().tanks.Find(t.tankNo);
        pumps::TProductState* product = tank ? tank->ProductState() : nullptr;
        if (t.density && product && !product->CheckMeasurement(0, *t.density))
            return Refuse("Неправильное значение плотности", "InitialDensity", row);
        // The limits are exclusive here: 79.9 passes and 80 is refused.
        if (t.temperature && (*t.temperature <= -80 || *t.temperature >= 80))
            return Refuse("Неправильное значение температуры", "InitialTemperature", row);
    }
    // The table is touched after all rows have passed, so a refusal leaves it unchanged.
    db::TDataSet& ts = Opened(data_.tblTankStat);
    PostPending(ts);
    for (const TStartTankFigures& t : rows_) {
        // A tank without a row in the table is passed over; no row is added.
        if (!ts.Locate("TankNo", rtl::Variant(t.tankNo), {}))
            continue;
        ts.Edit();
        // An empty value clears the field, so a figure the operator removed does not survive in
        // the table.
        SetFloatField(ts, "InitialLevel", t.level);
        SetFloatField(ts, "InitialWaterLevel", t.water);
        SetFloatField(ts, "InitialRemainder", t.remainder);
        SetFloatField(ts, "InitialDensity", t.density);
        SetFloatField(ts, "InitialTemperature", t.temperature);
        ts.Post();
    }
    ts.First();
    return std::nullopt;
}

// ---- The browser ----

std::optional<double> TMeasurementRow::Weight() const
{
    // Both figures are needed: 4000 at 0.75 gives 3000, and a missing one gives no mass instead of
    // 0.
    if (!remainder || !density)
        return std::nullopt;
    return *remainder * *density;
}

// Sorted by descending id, so index 0 is the latest measurement. Post relies on that to decide
// whether tankstat is updated.
void TTankMeasurementsBrowser::Load()
{
    groups_.clear();
    const db::TDeskRows rows = data_.Connection().Query(
        "SELECT DISTINCT \"MsrID\", \"MsrTime\", \"IsForced\" FROM \"TankMeasurements\" ORDER BY \"MsrID\" DESC");
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const station::TRowView r(rows, i);
        TMeasurementGroup g;
        g.msrId = r.IntOr("MsrID", 0);
        g.time = station::StampOf(r, "MsrTime").value_or(rtl::TDateTime());
        g.forced = r.Bool("IsForced");
        groups_.push_back(g);
    }
    // Cleared here as well as in Select, which is not called when there are no measurements.
    rows_.clear();
    editing_ = false;
    if (!groups_.empty())
        Select(0);
}

// Loads the rows of one measurement and ends editing; changes not posted are dropped. An index
// past the end leaves the row list empty.
void TTankMeasurementsBrowser::Select(std::size_t group)
{
    selected_ = group;
    rows_.clear();
    editing_ = false;
    if (group >= groups_.size())
        return;
    const db::TDeskRows rows = data_.Connection().Query(
        "SELECT * FROM \"TankMeasurements\" WHERE \"MsrID\" = ? ORDER BY \"TankNo\"",
        {rtl::Variant(groups_[group].msrId)});
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const station::TRowView r(rows, i);
        TMeasurementRow m;
        m.msrId = r.IntOr("MsrID", 0);
        m.recId = r.IntOr("MsrRecID", 0);
        m.tankNo = r.IntOr("TankNo", 0);
        // Tests for Null first, so that an absent figure is not read as 0.
        const auto opt = [&r](const char* f) {
            return r.IsNull(f) ? std::nullopt : std::optional<double>(r.FloatOr(f, 0));
        };
        m.level = opt("FillingLevel");
        m.remainder = opt("Remainder");
        m.density = opt("Density");
        m.temperature = opt("Temperature");
        m.waterLevel = opt("WaterLevel");
        m.waterVolume = opt("WaterVolume");
        // A tank that no longer exists keeps its measured figures and has no product name.
        if (pumps::TTank* tank = data_.Forecourt().tanks.Find(m.tankNo)) {
            m.productName = ProductOf(*tank);
            m.gaugeOnly = tank->DisableManualInput;
        }
        rows_.push_back(m);
    }
    // The copy CancelEdit returns to; it must be renewed whenever the rows are loaded or posted.
    saved_ = rows_;
}

bool TTankMeasurementsBrowser::CanAddOrEdit() const { return data_.IsRelayInProgress(); }

bool TTankMeasurementsBrowser::CanEditRow(std::size_t row) const
{
    // Rows of tanks closed to manual input stay read-only even while editing is allowed.
    return CanAddOrEdit() && row < rows_.size() && !rows_[row].gaugeOnly;
}

void TTankMeasurementsBrowser::Edit()
{
    // Does nothing when there is no measurement or no shift change is in progress; the caller can
    // tell by the editing state.
    if (!groups_.empty() && CanAddOrEdit())
        editing_ = true;
}

void TTankMeasurementsBrowser::CancelEdit()
{
    rows_ = saved_;
    editing_ = false;
}

// Call after the level or water level of a row was edited. An empty level or water level counts as
// 0 here, whereas Recalc leaves the remainder alone without a level.
void TTankMeasurementsBrowser::LevelChanged(std::size_t row)
{
    if (!editing_ || row >= rows_.size())
        return;
    TMeasurementRow& m = rows_[row];
    pumps::TTank* tank = data_.Forecourt().tanks.Find(m.tankNo);
    if (!tank || !tank->HasGradTable())
        return;
    // Computed first: the next line subtracts it, and RemainderChanged later adds it back.
    m.waterVolume = tank->LevelToVolume(m.waterLevel.value_or(0));
    m.remainder = tank->LevelToVolume(m.level.value_or(0)) - *m.waterVolume;
}

void TTankMeasurementsBrowser::RemainderChanged(std::size_t row)
{
    if (!editing_ || row >= rows_.size())
        return;
    TMeasurementRow& m = rows_[row];
    pumps::TTank* tank = data_.Forecourt().tanks.Find(m.tankNo);
    if (!tank || !tank->HasGradTable() || !m.remainder)
        return;
    // Changes the level alone. LevelChanged is not run in turn, so the remainder the operator
    // typed stays exactly as typed.
    m.level = rtl::RoundFloat(tank->VolumeToLevel(*m.remainder + m.waterVolume.value_or(0)), rtl::Rounding::HalfEven);
}

// Checks all rows, then saves them one by one. Without editing it succeeds and writes nothing;
// after a refusal editing stays on, so the operator can correct the row.
TEntryCheck TTankMeasurementsBrowser::Post()
{
    if (!editing_)
        return std::nullopt;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        TMeasurementRow& m = rows_[i];
        // The same conversion as in SaveNew: 745 becomes 0.745 before the check.
        if (m.density && *m.density > 100)
            m.density = *m.density / 1000;
        // The reference is 0, so the density is not held to a deviation from the tank's present
        // value, which may belong to a later measurement.
        if (TEntryCheck e = CheckMeasured(data_.Forecourt().tanks.Find(m.tankNo), 0, m.level, m.remainder, m.density,
                                          m.temperature, m.waterLevel, static_cast<int>(i), false))
            return e;
    }
    // Tankstat holds the current figures, so correcting an older measurement must not overwrite
    // them.
    const bool newest = !groups_.empty() && selected_ == 0;
    db::IDeskConnection& db = data_.Connection();
    for (TMeasurementRow& m : rows_) {
        pumps::TTank* tank = data_.Forecourt().tanks.Find(m.tankNo);
        // Computed again at saving, in case the water level was edited without LevelChanged. A
        // tank without a calibration table keeps the stored volume.
        if (tank && tank->HasGradTable())
            m.waterVolume = tank->LevelToVolume(m.waterLevel.value_or(0));
        // The row's book values stay as the measurement found them.
        const db::TDeskRows old = db.Query(
            "SELECT * FROM \"TankMeasurements\" WHERE \"MsrID\" = ? AND \"MsrRecID\" = ?",
            {rtl::Variant(m.msrId), rtl::Variant(m.recId)});
        station::TTankMeasurement s;
        // Marks the record as existing, identified by the two ids copied below.
        s.newRow = false;
        s.msrId = m.msrId;
        s.recId = m.recId;
        s.tankNo = m.tankNo;
        s.level = m.level;
        s.remainder = m.remainder;
        s.density = m.density;
        s.temperature = m.temperature;
        s.waterLevel = m.waterLevel;
        s.waterVolume = m.waterVolume;
        if (!old.Rows.empty()) {
            const station::TRowView r(old, 0);
            const auto opt = [&r](const char* f) {
                return r.IsNull(f) ? std::nullopt : std::optional<double>(r.FloatOr(f, 0));
            };
            s.oldRemainder = opt("OldRemainder");
            s.oldDensity = opt("OldDensity");
            s.oldTemperature = opt("OldTemperature");
            s.fromLevelMeter = r.Bool("IsLmData");
        }
        data_.SaveTankMeasurement(s);
        // The correction is measured from the tank's present remainder: 4900 against 5000 stores
        // -100. An emptied temperature or water level is written as Null.
        if (newest && tank)
            station::UpdateFields(
                db, "tankstat",
                {{"RemainderCorrection", rtl::Variant(m.remainder.value_or(0) - tank->Remainder)},
                 {"FinalTemperature", station::OptionalValue(m.temperature)},
                 {"FinalWaterLevel", station::OptionalValue(m.waterLevel)},
                 {"Density", station::OptionalValue(m.density)}},
                "\"TankNo\" = ?", {rtl::Variant(m.tankNo)});
    }
    // Reloaded once after all rows, when tankstat holds the complete set of new figures.
    if (newest)
        data_.LoadTankStatCorrections(data_.Wsid());
    saved_ = rows_;
    editing_ = false;
    return std::nullopt;
}

TEntryCheck TTankMeasurementsBrowser::CanClose() const
{
    // The refusal names no field or row, since it concerns the editing state as a whole.
    if (editing_)
        return Refuse("Сначала сохраните или отмените изменения");
    return std::nullopt;
}

}  // namespace pumppanel
