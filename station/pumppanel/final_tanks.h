// The final tank figures of a shift: the calculation before a tankstat row
// is posted in the closing window, and the check-and-calculate pass over
// every tank. Plain values, so each rule is read and tested on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "station/pumppanel/entry_error.h"

namespace pumps {
class TTank;
}

namespace pumppanel {

// A tank's calibration table (level in mm, volume in litres).
class ITankScale {
public:
    virtual ~ITankScale() = default;
    virtual bool HasTable() const = 0;
    virtual double Volume(double level) const = 0;
    virtual double Level(double volume) const = 0;
};

class TTankScale : public ITankScale {
public:
    explicit TTankScale(pumps::TTank& tank) : tank_(tank) {}
    bool HasTable() const override;
    double Volume(double level) const override;
    double Level(double volume) const override;

private:
    pumps::TTank& tank_;
};

// The closing window's row of one tank (tankstat's final figures).
struct TFinalTank {
    std::int32_t tankNo = 0;
    std::string productName;            // the tank's product, shown only
    std::optional<double> level;        // FinalLevel
    std::optional<double> water;        // FinalWaterLevel
    std::optional<double> remainder;    // FinalRemainder
    std::optional<double> density;      // Density
    std::optional<double> temperature;  // FinalTemperature
    std::optional<double> expected;     // ExpectedFinalRemainder
    std::optional<double> difference;   // RemainderDiffirence
    std::optional<double> cleanLevel;   // FinalCleanLevel
    std::optional<double> weight;       // FinalRemainderWeight
    std::optional<double> bookRemainder;  // FinalBookRemainder
    std::optional<double> bookWeight;     // FinalBookWeight
    std::optional<double> bookRemDiff;    // FinalBookRemDiff
    double initialBookWeight = 0;         // InitialBookWeight
};

// The tank model's book figures for the final book weight.
struct TTankBook {
    double incomingWeight = 0, outgoingWeight = 0, realization = 0, averageDensity = 0;
};

struct TFinalTankOptions {
    bool densityAndMassRequired = false;
    bool bookVolumeFromBookMass = false;
};

// The product's check of an entered density.
using TDensityCheck = std::function<bool(double)>;

// Before a row is posted. With autoFill a bad value is emptied and the
// calculation goes on; otherwise it is refused with its message.
TEntryCheck PrePostFinalTank(TFinalTank& t, const ITankScale& scale, const TDensityCheck& densityOk, bool autoFill,
                             bool densityAndMassRequired);

// One tank of the check-and-calculate pass: refuses the first bad figure
// (naming its column), else computes the derived figures.
TEntryCheck CheckFinalTank(TFinalTank& t, const ITankScale& scale, const TDensityCheck& densityOk,
                           const TTankBook& book, const TFinalTankOptions& options);

}  // namespace pumppanel
