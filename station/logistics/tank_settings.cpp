/*
 * Three lists of settings follow one pattern: Load rebuilds the rows, the caller edits them in
 * place through Rows(), and the edits are checked and written back. Fuel classes and density
 * factors are checked as a whole list before the first change goes out, so a refused row leaves
 * the tanks and pumps as they were. Relative errors go row by row straight to the pumps table
 * instead. Rows hold a tank or pump number and no pointer, so saving looks the device up again and
 * passes over one that is gone.
 */
#include "station/logistics/tank_settings.h"

#include <cmath>

#include "devices/pumps/product_state.h"
#include "devices/pumps/pump.h"
#include "station/data/desk_row.h"
#include "station/data/shift_rows.h"
#include "devices/pumps/tank.h"
#include "station/data/station_data.h"

namespace logistics {

void TTankFuelClasses::Load()
{
    rows_.clear();
    for (pumps::TTank* tank : data_.Forecourt().tanks.Items()) {
        TTankClassRow r;
        r.tankNo = tank->TankNo;
        if (const pumps::TProductState* p = tank->ProductState())
            r.productName = p->ProductName;
        // A tank with class 0 gets an empty field; CheckRow and Save read empty as 0 again, so an
        // untouched row causes no change.
        if (tank->FuelClass > 0)
            r.fuelClass = tank->FuelClass;
        r.suffix = tank->ProductNameSuffix;
        rows_.push_back(r);
    }
}

std::string TTankFuelClasses::CheckRow(std::size_t row) const
{
    const TTankClassRow& r = rows_.at(row);
    const std::int32_t c = r.fuelClass.value_or(0);
    if (c < 0)
        return "Неправильное значение класса топлива";
    if (c == 0)
        return {};
    // The classes come from the tank's present product, not from the loaded row. A tank that is
    // gone or has no product refuses any class above 0; with classes 2 and 3 on the product, 3
    // passes and 4 is refused.
    const pumps::TTank* tank = data_.Forecourt().tanks.Find(r.tankNo);
    const pumps::TProductState* p = tank ? tank->ProductState() : nullptr;
    if (!p || !p->FuelClasses.count(c))
        return "У нефтепродукта " + r.productName + " нет класса " + std::to_string(c);
    return {};
}

std::string TTankFuelClasses::Save(int& badRow)
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (std::string e = CheckRow(i); !e.empty()) {
            badRow = static_cast<int>(i);
            return e;
        }
    for (const TTankClassRow& r : rows_) {
        pumps::TTank* tank = data_.Forecourt().tanks.Find(r.tankNo);
        if (!tank)
            continue;
        if (r.fuelClass.value_or(0) != tank->FuelClass)
            tank->ChangeFuelClass(r.fuelClass.value_or(0));
        if (r.suffix != tank->ProductNameSuffix)
            tank->ChangeProductNameSuffix(r.suffix);
    }
    badRow = -1;
    return {};
}

// Both bounds pass, and a NaN fails both comparisons, so it is refused.
bool PumpErrorAccepted(double percent) { return percent >= -20 && percent <= 20; }

void TPumpErrors::Load()
{
    rows_.clear();
    const db::TDeskRows rows = data_.Connection().Query(
        "SELECT \"PumpNo\", \"SideNumber\", \"RelativeErrorCoefficient\" FROM \"pumps\" ORDER BY \"PumpNo\"");
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const station::TRowView r(rows, i);
        TPumpErrorRow p;
        p.pumpNo = r.IntOr("PumpNo", 0);
        p.sideNumber = r.IntOr("SideNumber", 0);
        // NULL stays an empty percent, which keeps "not set" apart from a stored 0.
        if (!r.IsNull("RelativeErrorCoefficient"))
            p.percent = r.FloatOr("RelativeErrorCoefficient", 0);
        if (const pumps::TPump* pump = data_.Forecourt().pumps.Find(p.pumpNo))
            if (const pumps::TProductState* product = pump->ProductState())
                p.productName = product->ProductName;
        rows_.push_back(p);
    }
}

bool TPumpErrors::Post(std::size_t row, std::string& message)
{
    const TPumpErrorRow& p = rows_.at(row);
    // An empty percent skips the range check and is written as empty; message is set on refusal
    // alone.
    if (p.percent && !PumpErrorAccepted(*p.percent)) {
        message = "Неправильное значение относительной погрешности ТРК (должно быть в пределах 20%)";
        return false;
    }
    station::UpdateFields(data_.Connection(), "pumps",
                          {{"RelativeErrorCoefficient", station::OptionalValue(p.percent)}}, "\"PumpNo\" = ?",
                          {rtl::Variant(p.pumpNo)});
    return true;
}

// Both values are rounded to millionths, not cut: 0.7450001 and 0.7450004 both give 745000 and
// count as equal, while 0.7450006 gives 745001 and counts as changed.
bool DensityFactorChanged(double current, double wanted)
{
    return std::llround(current * 1000000) != std::llround(wanted * 1000000);
}

void TPumpDensityFactors::Load()
{
    rows_.clear();
    const db::TDeskRows sides =
        data_.Connection().Query("SELECT \"PumpNo\", \"SideNumber\" FROM \"pumps\" ORDER BY \"PumpNo\"");
    for (pumps::TPump* pump : data_.Forecourt().pumps.Items()) {
        if (!(pump->GetCtlFlags() & pumps::kCapDensityFactor))
            continue;
        TDensityFactorRow row;
        row.pumpNo = pump->ID();
        for (std::size_t i = 0; i < sides.Rows.size(); ++i) {
            const station::TRowView r(sides, i);
            // A pump without a row in the table keeps side number 0.
            if (r.IntOr("PumpNo", 0) == row.pumpNo)
                row.sideNumber = r.IntOr("SideNumber", 0);
        }
        if (const pumps::TProductState* product = pump->ProductState())
            row.productName = product->ProductName;
        const double factor = pump->Status().densityFactor;
        if (factor > 0)
            row.factor = factor;
        rows_.push_back(row);
    }
}

std::string TPumpDensityFactors::CheckRow(std::size_t row) const
{
    const TDensityFactorRow& r = rows_.at(row);
    // Zero passes here, but Save skips it like an empty field, so neither sends anything and the
    // pump keeps its factor.
    if (r.factor && *r.factor < 0)
        return "Неправильная величина фактора плотности";
    return {};
}

std::string TPumpDensityFactors::Save(int& badRow, std::vector<std::int32_t>* sent)
{
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const std::string message = CheckRow(i);
        if (!message.empty()) {
            badRow = static_cast<int>(i);
            return message;
        }
    }
    for (const TDensityFactorRow& r : rows_) {
        if (!r.factor || *r.factor <= 0)
            continue;
        pumps::TPump* pump = data_.Forecourt().pumps.Find(r.pumpNo);
        // The comparison is with the pump's status at this moment, not with the value Load showed.
        if (!pump || !DensityFactorChanged(pump->Status().densityFactor, *r.factor))
            continue;
        pump->SetDensityFactor(*r.factor);
        if (sent)
            sent->push_back(r.pumpNo);
    }
    // On success badRow keeps the caller's value; the empty text is the sign that nothing was
    // refused.
    return {};
}

}  // namespace logistics
