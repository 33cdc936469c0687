/*
 * Works out a tank's final volume, clean level, weight and differences from the entered figures,
 * through the calibration table where there is one. PrePostFinalTank serves a row being posted: it
 * fills in a missing level or remainder from the other and either drops or refuses bad values.
 * CheckFinalTank is the stricter pass, which also derives the book figures. Both write into the
 * row they are given; CheckFinalTank makes all its refusals before its first write, whereas
 * PrePostFinalTank may have changed figures by the time it refuses.
 */
#include "station/pumppanel/final_tanks.h"

#include <cmath>

#include "devices/pumps/tank.h"

namespace pumppanel {

bool TTankScale::HasTable() const { return tank_.HasGradTable(); }
double TTankScale::Volume(double level) const { return tank_.LevelToVolume(level); }
double TTankScale::Level(double volume) const { return tank_.VolumeToLevel(volume); }

TEntryCheck PrePostFinalTank(TFinalTank& t, const ITankScale& scale, const TDensityCheck& densityOk, bool autoFill,
                             bool densityAndMassRequired)
{
    // In auto-fill a bad value is dropped; by hand it is refused.
    TEntryCheck refused;
    // Returns true only when the caller must refuse. In auto-fill it empties the value and returns
    // false, so the conditions below fall through and later steps must test again whether the
    // value is still there.
    auto bad = [&](std::optional<double>& value, const char* message, const char* field) {
        if (autoFill) {
            value.reset();
            return false;
        }
        refused = Refuse(message, field);
        return true;
    };
    if (!autoFill && densityAndMassRequired) {
        if (!t.density)
            return Refuse("Не введна плотность", "Density");
        if (!t.temperature)
            return Refuse("Не введена температура", "FinalTemperature");
    }
    // A missing level is derived from the remainder, or else the remainder from the level. An
    // entered level wins, because the remainder is recomputed from it further down.
    if (!t.level && scale.HasTable() && t.remainder)
        t.level = scale.Level(*t.remainder);
    if (!t.remainder && scale.HasTable() && t.level)
        t.remainder = scale.Volume(*t.level);
    if (!t.level) {
        t.cleanLevel.reset();
        // Without a table the entered remainder does not depend on the level and is left alone.
        if (scale.HasTable()) {
            t.remainder.reset();
            t.difference.reset();
            t.weight.reset();
        }
    } else {
        if (*t.level < 0 && bad(t.level, "Неправильное значение конечного уровня.", "FinalLevel"))
            return refused;
        // The level is tested again because the check above may just have emptied it.
        if (t.water && (*t.water < 0 || (t.level && *t.water > *t.level)) &&
            bad(t.water, "Неправильное значение уровня воды.", "FinalWaterLevel"))
            return refused;
        const double water = t.water.value_or(0);
        if (t.level && scale.HasTable()) {
            // The water's volume is taken off, and the clean level is the height the product alone
            // would reach. If each mm held 10 litres, level 1000 with water 50 would give 9500
            // litres and a clean level of 950.
            const double volume = scale.Volume(*t.level) - scale.Volume(water);
            t.cleanLevel = scale.Level(volume);
            t.remainder = volume;
        } else if (t.level) {
            // Without a table the water cannot be converted, so a clean level is known only when
            // there is none.
            if (water != 0)
                t.cleanLevel.reset();
            else
                t.cleanLevel = t.level;
            if (!t.remainder) {
                t.weight.reset();
                t.difference.reset();
            } else if (*t.remainder < 0 &&
                       bad(t.remainder, "Неправильное значение фактического остатка.", "FinalRemainder")) {
                return refused;
            }
        }
    }
    const double base = t.remainder.value_or(0);
    if (!t.density)
        t.weight.reset();
    else if (densityOk && !densityOk(*t.density)) {
        if (bad(t.density, "Неправильное значение плотности", "Density"))
            return refused;
        t.weight.reset();
    } else
        t.weight = *t.density * base;
    // The bounds themselves are refused: 79.9 passes, 80 does not.
    if (t.temperature && (*t.temperature <= -80 || *t.temperature >= 80) &&
        bad(t.temperature, "Неправильное значение температуры", "FinalTemperature"))
        return refused;
    if (t.expected) {
        const double diff = base - *t.expected;
        // Compared in whole millilitres: a difference of 0.499 litres is left blank, 0.500 is
        // shown.
        if (std::llround(std::fabs(diff) * 1000) <= 499)
            t.difference.reset();
        else
            t.difference = diff;
    }
    return std::nullopt;
}

TEntryCheck CheckFinalTank(TFinalTank& t, const ITankScale& scale, const TDensityCheck& densityOk,
                           const TTankBook& book, const TFinalTankOptions& options)
{
    // A missing level counts as zero here, so any water above zero is then refused as higher than
    // the level.
    const double level = static_cast<float>(t.level.value_or(0));
    if (level < 0)
        return Refuse("Неправильное значение уровня взлива.", "FinalLevel");
    if (t.water) {
        if (*t.water < 0)
            return Refuse("Неправильное значение уровня воды.", "FinalWaterLevel");
        if (*t.water > level)
            return Refuse("Уровень воды больше конечного уровня взлива.", "FinalWaterLevel");
    }
    const double water = t.water.value_or(0);
    bool fromLevel = false;
    if (!t.remainder) {
        if (!scale.HasTable() || !t.level)
            return Refuse("Не задан фактический остаток.", "FinalRemainder");
        fromLevel = true;
    } else if (scale.HasTable()) {
        // With a table the remainder is recomputed from the level even if one was entered.
        fromLevel = true;
    } else if (*t.remainder < 0) {
        return Refuse("Неправильное значение фактического остатка.", "FinalRemainder");
    }
    if (options.densityAndMassRequired && !t.density)
        return Refuse("Не введено значние плотности.", "Density");
    if (t.density && densityOk && !densityOk(*t.density))
        return Refuse("Неправильное значение плотности.", "Density");
    if (options.densityAndMassRequired && !t.temperature)
        return Refuse("Не введено значние температуры", "FinalTemperature");
    if (fromLevel)
        t.remainder = scale.Volume(level) - scale.Volume(water);
    const double rem = *t.remainder;
    if (t.water.value_or(0) != 0 && scale.HasTable())
        t.cleanLevel = scale.Level(rem);
    else
        t.cleanLevel = t.level;
    if (t.density)
        t.weight = *t.density * rem;
    else
        t.weight.reset();
    // A missing expected remainder counts as zero, which makes the whole remainder the difference.
    const double diff = rem - t.expected.value_or(0);
    if (std::fabs(diff) < 0.5)
        t.difference.reset();
    else
        t.difference = diff;
    // Starting from 1000 with 500 in, 200 out and 400 litres sold at an average density of 0.75,
    // the book weight is 1000 + 500 - 200 - 300 = 1000.
    t.bookWeight = t.initialBookWeight + book.incomingWeight - book.outgoingWeight -
                   book.realization * book.averageDensity;
    if (options.bookVolumeFromBookMass) {
        // A density near zero would blow up the quotient, so the book volume is left empty, and
        // its difference with it.
        if (!t.density || *t.density < 0.000001)
            t.bookRemainder.reset();
        else
            t.bookRemainder = *t.bookWeight / *t.density;
        if (t.bookRemainder)
            t.bookRemDiff = rem - *t.bookRemainder;
        else
            t.bookRemDiff.reset();
    }
    return std::nullopt;
}

}  // namespace pumppanel
