#include "station/pumppanel/tank_measuring.h"

#include "devices/pumps/product_state.h"
#include "devices/pumps/tank.h"
#include "station/data/station_data.h"
#include "station/pumppanel/table_edit.h"
#include "station/pumppanel/tank_inventory.h"

namespace pumppanel {

void TTankMeasuring::Load()
{
    rows_.clear();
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

void TTankMeasuring::Recalc(std::size_t row)
{
    TStartTankFigures& t = rows_.at(row);
    pumps::TTank* tank = data_.Forecourt().tanks.Find(t.tankNo);
    if (!t.calibrated || !tank || !t.level)
        return;
    t.remainder = tank->LevelToVolume(*t.level) - tank->LevelToVolume(t.water.value_or(0));
}

TEntryCheck TTankMeasuring::Save()
{
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Recalc(i);
        const TStartTankFigures& t = rows_[i];
        const int row = static_cast<int>(i);
        if (t.level && *t.level < 0)
            return Refuse("Неправильное значение уровня.", "InitialLevel", row);
        if (t.water && (*t.water < 0 || (t.level && *t.water > *t.level)))
            return Refuse("Неправильное значение уровня воды.", "InitialWaterLevel", row);
        if (!t.remainder || *t.remainder < 0)
            return Refuse("Неправильное значение начального остатка.", "InitialRemainder", row);
        pumps::TTank* tank = data_.Forecourt().tanks.Find(t.tankNo);
        pumps::TProductState* product = tank ? tank->ProductState() : nullptr;
        if (t.density && product && !product->CheckMeasurement(0, *t.density))
            return Refuse("Неправильное значение плотности", "InitialDensity", row);
        if (t.temperature && (*t.temperature <= -80 || *t.temperature >= 80))
            return Refuse("Неправильное значение температуры", "InitialTemperature", row);
    }
    db::TDataSet& ts = Opened(data_.tblTankStat);
    PostPending(ts);
    for (const TStartTankFigures& t : rows_) {
        if (!ts.Locate("TankNo", rtl::Variant(t.tankNo), {}))
            continue;
        ts.Edit();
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

}  // namespace pumppanel
