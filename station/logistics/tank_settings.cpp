#include "station/logistics/tank_settings.h"

#include "devices/pumps/product_state.h"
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

bool PumpErrorAccepted(double percent) { return percent >= -20 && percent <= 20; }

}  // namespace logistics
