/*
 * Live tank and gauge state is turned here into plain values for painting. The chart fetches its
 * tanks once in Load, and Refresh then rewrites the bars in place, relying on points_[i] belonging
 * to tanks_[i], and builds the alarm line from the tanks' level alarms. The gauge table keeps tank
 * numbers instead of pointers and finds the tank again at every refresh. Load and Open both end in
 * a refresh, so the first paint already has readings.
 */
#include "station/logistics/tank_views.h"

#include <algorithm>
#include <cmath>

#include "devices/pumps/forecourt.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/tank.h"
#include "platform/rtl/format.h"

namespace logistics {

namespace {

// A tank without a product gets empty brackets, as in "Рез. №3 []".
std::string TankLabel(pumps::TTank& tank)
{
    pumps::TProductState* product = tank.ProductState();
    return "Рез. №" + std::to_string(tank.TankNo) + " [" + (product ? product->ProductName : std::string()) + "]";
}

// Only a changed value counts as a change, so an unchanged tick does not
// repaint.
bool Replace(double& field, double value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

}  // namespace

void TTanksChart::Load()
{
    // These pointers are kept until the next Load and Refresh dereferences them, so the tanks must
    // live at least that long.
    tanks_ = fc_.tanks.Items(true);
    points_.clear();
    for (pumps::TTank* tank : tanks_) {
        TTankBars bars;
        bars.tankNo = tank->TankNo;
        bars.label = TankLabel(*tank);
        bars.maxVolume = tank->MaxVolume();
        points_.push_back(bars);
    }
    Refresh();
}

bool TTanksChart::Refresh()
{
    bool changed = false;
    std::string state;
    bool warning = false, alarm = false;
    int arrow = 0;
    for (std::size_t i = 0; i < tanks_.size(); ++i) {
        pumps::TTank& tank = *tanks_[i];
        TTankBars& bars = points_[i];
        double waterLevel = 0;
        // Without a water reading the tank's default water level stands in, so the water bar is
        // still drawn.
        if (!tank.GetGaugeWaterLevel(waterLevel))
            waterLevel = tank.DefWaterLevel;
        // The fraction is dropped before the lookup: a level of 12.9 is converted as 12.
        changed |= Replace(bars.water, tank.LevelToVolume(std::trunc(waterLevel)));
        changed |= Replace(bars.deadAndReserve, tank.DeadRemainder + tank.ReserveRemainder);
        changed |= Replace(bars.remainder, tank.ActualRemainder());

        const std::string n = std::to_string(tank.TankNo);
        TBarColour colour = TBarColour::Green;
        // The texts of several tanks are strung together into one line, and one tank is enough to
        // raise a flag for the whole chart.
        switch (tank.CheckLevelAlarm()) {
        case 1:
            state += "[РЕЗ " + n + ": Резервн. ост.]";
            colour = TBarColour::Yellow;
            warning = true;
            break;
        case 2:
            state += "[РЕЗ " + n + ": Мертв. ост.]";
            colour = TBarColour::Red;
            alarm = true;
            break;
        case 3:
            state += "[РЕЗ " + n + ": Заполнение 90%]";
            colour = TBarColour::Yellow;
            warning = true;
            // The maximum keeps a 13 set by an earlier tank at 95 %; a plain 6 would shorten it.
            arrow = std::max(arrow, 6);
            break;
        case 4:
            state += "[РЕЗ " + n + ": ЗАПОЛНЕНИЕ 95%!]";
            colour = TBarColour::Red;
            alarm = true;
            arrow = 13;
            break;
        default:
            break;
        }
        if (bars.colour != colour) {
            bars.colour = colour;
            changed = true;
        }
    }
    if (state.empty()) {
        state = kAllTanksNormal;
        warning = alarm = false;
        arrow = 0;
    }
    // The state line counts as a change too, so a new alarm repaints even when the bars stayed the
    // same.
    changed |= state != state_ || warning != warning_ || alarm != alarm_ || arrow != arrow_;
    state_ = state;
    warning_ = warning;
    alarm_ = alarm;
    arrow_ = arrow;
    return changed;
}

int TTanksChart::DefaultTanksOnPage(std::optional<int> stored, std::size_t tanks)
{
    // A stored value wins over the tank count but is still limited: 0 becomes 1 and 45 becomes 30.
    if (stored)
        return std::clamp(*stored, 1, 30);
    if (tanks >= 7)
        return 6;
    if (tanks < 4)
        return 3;
    return static_cast<int>(tanks);
}

int TTanksChart::SetTanksOnPage(int value)
{
    // The lower limit of 1 also keeps PageCount from dividing by zero.
    perPage_ = std::clamp(value, 1, 30);
    return perPage_;
}

int TTanksChart::PageCount() const
{
    const int n = static_cast<int>(points_.size());
    // Rounds up: 7 tanks at 3 a page give (7 + 2) / 3 = 3 pages. No tanks give 0, which is raised
    // to 1.
    return std::max(1, (n + perPage_ - 1) / perPage_);
}

std::string TTanksChart::PageText(int page) const
{
    return " Страница " + std::to_string(page) + " из " + std::to_string(PageCount()) + " ";
}

std::optional<double> TLmStatRow::Mass() const
{
    // Needs both readings; a volume of 1000 at density 0.745 gives 745.
    if (volume && density)
        return *volume * *density;
    return std::nullopt;
}

void TLmStatTable::Open()
{
    rows_.clear();
    for (pumps::TTank* tank : fc_.tanks.Items())
        if (tank->HasGauge()) {
            TLmStatRow row;
            row.tankNo = tank->TankNo;
            rows_.push_back(row);
        }
    Refresh();
}

void TLmStatTable::Refresh()
{
    for (TLmStatRow& row : rows_) {
        // A row whose tank is no longer found keeps its last readings.
        pumps::TTank* tank = fc_.tanks.Find(row.tankNo);
        if (!tank)
            continue;
        double value = 0;
        if (tank->GetGaugeLevel(value)) {
            // The volume is worked out when the level moves; the tank's own graduation table goes
            // before the volume the gauge reports.
            if (!row.level || *row.level != value) {
                row.level = value;
                double volume = 0;
                if (tank->HasGradTable())
                    row.volume = tank->LevelToVolume(value);
                else if (tank->GetGaugeVolume(volume))
                    row.volume = volume;
            }
        } else {
            // A gauge that lost its level keeps no stale volume either.
            row.level.reset();
            row.volume.reset();
        }
        // A reading that was not given clears the field, and the number passed with it is ignored,
        // because value is shared by the calls and may still hold another channel's figure.
        const auto take = [](std::optional<double>& field, bool given, double reading) {
            if (!given)
                field.reset();
            else if (!field || *field != reading)
                field = reading;
        };
        // The getter runs in its own statement because the order in which arguments are evaluated
        // is not fixed; inside the call to take, value could be copied before it is filled.
        bool given = tank->GetGaugeWaterLevel(value);
        take(row.waterLevel, given, value);
        given = tank->GetGaugeDensity(value);
        take(row.density, given, value);
        given = tank->GetGaugeTemperature(value);
        take(row.temperature, given, value);
    }
}

std::string TLmStatTable::Cell(std::size_t r, int c) const
{
    // A row out of range throws, while an unknown column falls through to an empty text.
    const TLmStatRow& row = rows_.at(r);
    const auto text = [](const std::optional<double>& v, const char* pattern) {
        return v ? rtl::FormatFloat(pattern, *v) : std::string();
    };
    switch (c) {
    case 0:
        return std::to_string(row.tankNo);
    case 1:
        return text(row.level, "0.##");
    case 2:
        return text(row.volume, "0.##");
    case 3:
        return text(row.waterLevel, "0.##");
    case 4:
        return row.temperature ? rtl::FormatFloat("0.0", *row.temperature) + " °C" : std::string();
    case 5:
        return text(row.density, "0.000#");
    case 6:
        return text(row.Mass(), "0.##");
    default:
        return {};
    }
}

}  // namespace logistics
