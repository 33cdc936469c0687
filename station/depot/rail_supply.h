// A fuel supply received by rail: the header, one row per tank car with the
// waybill and the measured figures, and the distribution of the accepted
// mass over the station's tanks. The window over it is station/depot/ui.
//
// What a reader must know before changing this:
//  1. Save writes the supply (which moves the client remainders), every
//     incoming row of "input", the incoming numbers and the tanks' books in
//     one transaction: a failure anywhere leaves the database as it was and
//     the supply unsaved. Only after the commit do the tanks' figures in
//     memory move and the event records follow; a record that cannot be
//     written is returned to the caller to be said, the supply stays saved.
//  2. A document density of 0 and a document temperature of -200 are the
//     stored "not given".
//  3. The masses are whole kilograms; the shortage allowances round half to
//     even, the distribution's volume and mass half away from zero.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/desk_connection.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"
#include "station/depot/fws_records.h"
#include "station/depot/fws_rules.h"

namespace data {
class TEndProductInputOrOutputRec;
class TRudEventLog;
}
namespace pumps {
class TForecourt;
}

namespace depot {

class TTankCarCalibration;

inline constexpr double kNoDocDensity = 0;
inline constexpr double kNoDocTemperature = -200;
// A shown value that was not given.
inline constexpr const char* kNotGivenText = "<не указано>";
std::string DocDensityText(double density);
std::string DocTemperatureText(double temperature);

// A check that failed: the message and the field that takes the focus.
class TSupplyCheckError : public std::runtime_error {
public:
    TSupplyCheckError(const std::string& message, std::string field = {})
        : std::runtime_error(message), field_(std::move(field))
    {
    }
    const std::string& Field() const { return field_; }

private:
    std::string field_;
};

// One tank car as the window edits it; empty optionals are empty cells.
struct TTankCarRow {
    std::optional<std::int32_t> SourceInfoCode;
    rtl::Variant SendDate, DocNumber, DocDate, QualityPassportNumber, QualityPassportDate, FirstLead, SecondLead;
    std::optional<std::int32_t> DocTcTypeID, DocFillingLevel, DocQty, DocWaterQty;
    std::optional<double> DocDensity, DocTemperature;
    std::int32_t DocVolume = 0;
    std::optional<std::int32_t> TcTypeID, FillingLevel, FactQty, WaterQty;
    std::optional<double> Density, Temperature;
    std::int32_t Volume = 0;
    // The accepted mass as stored.
    std::int32_t Qty = 0;
};

// The calculated columns of a tank car.
struct TTankCarFigures {
    std::int32_t TotalDeficit = 0, AllowedDeficit = 0, Excess = 0, DisplayQty = 0, CalcDocVolume = 0, CalcVolume = 0;
};

// The natural loss of a waybill mass at a rate per tonne, half to even.
std::int32_t NaturalLoss(std::int32_t docQty, double ratePerTonne);
// The figures of a tank car; saved: the accepted mass is the stored Qty.
TTankCarFigures ComputeTankCar(const TTankCarRow& car, double naturalLossRate, bool saved,
                               const TTankCarCalibration* calibration);

struct TDistributionRow {
    std::int32_t TankNo = 0;
    std::optional<std::int32_t> Volume, Qty;
};
enum class TDistributionEdit { None, Volume, Qty };

// The station's tanks as a supply sees them.
class ISupplyTanks {
public:
    virtual ~ISupplyTanks() = default;
    virtual bool Exists(std::int32_t tankNo) = 0;
    virtual std::int32_t ProductCode(std::int32_t tankNo) = 0;
    virtual std::string ProductName(std::int32_t tankNo) = 0;
    virtual double FreeVolume(std::int32_t tankNo) = 0;
    // The shift's incomings of the tank so far (actual and by document).
    virtual double Incomings(std::int32_t tankNo) = 0;
    virtual double DocIncomings(std::int32_t tankNo) = 0;
    virtual void AddIncoming(std::int32_t tankNo, double docVolume, double volume) = 0;
    // The start and the end record of the incoming; raises when not written.
    virtual void LogIncoming(std::int32_t tankNo, data::TEndProductInputOrOutputRec& end) = 0;
};

// The forecourt's tanks and the event log (none: no records).
class TForecourtSupplyTanks : public ISupplyTanks {
public:
    TForecourtSupplyTanks(pumps::TForecourt& forecourt, data::TRudEventLog* log) : forecourt_(forecourt), log_(log) {}
    bool Exists(std::int32_t tankNo) override;
    std::int32_t ProductCode(std::int32_t tankNo) override;
    std::string ProductName(std::int32_t tankNo) override;
    double FreeVolume(std::int32_t tankNo) override;
    double Incomings(std::int32_t tankNo) override;
    double DocIncomings(std::int32_t tankNo) override;
    void AddIncoming(std::int32_t tankNo, double docVolume, double volume) override;
    void LogIncoming(std::int32_t tankNo, data::TEndProductInputOrOutputRec& end) override;

private:
    pumps::TForecourt& forecourt_;
    data::TRudEventLog* log_;
};

using TRailSupplyLookup = TDepotLookup;

// The window's lookup lists: suppliers and owners, consignors (not our
// firms), the staff, the products.
std::vector<TRailSupplyLookup> SupplierList();
std::vector<TRailSupplyLookup> ConsignorList();
std::vector<TRailSupplyLookup> StaffList();
std::vector<TRailSupplyLookup> ProductList();

struct TRailSupplySaved {
    std::int32_t id = 0;
    // The event records that could not be written, one text each.
    std::vector<std::string> recordErrors;
};

class TRailSupply {
public:
    // calibration may be null (no tank car types: volumes stay 0).
    TRailSupply(db::IDeskConnection& db, ISupplyTanks& tanks, const TTankCarCalibration* calibration,
                std::int32_t stationNo);

    // A new record: the header's defaults, no cars, no distribution.
    void NewSupply(rtl::TDateTime now);

    TFuelSupply& Header() { return *supply_; }
    std::optional<std::int32_t> ProductCode;
    std::optional<double> NaturalLossRate;
    std::int32_t CargoSenderOrProviderCode() const;
    bool Saved() const { return saved_; }

    // The header checks in their order, then the times and the consignor.
    void PostHeader(rtl::TDateTime now);

    // Dispatch stations of the consignor (or supplier), arrival stations of the firm.
    std::vector<TRailSupplyLookup> DispatchStations() const;
    std::vector<TRailSupplyLookup> ArrivalStations() const;
    // After the supplier or the consignor changed.
    void SenderChanged();
    // The add buttons; false when nothing changed.
    bool AddDispatchStation(const TAskName& ask);
    bool AddArrivalStation(const TAskName& ask);

    std::vector<TTankCarRow>& Cars() { return cars_; }
    std::vector<TDistributionRow>& Distribution() { return distribution_; }
    // The checks of a tank car before it is posted; fills its defaults and volumes.
    void PostTankCar(TTankCarRow& car) const;
    TTankCarFigures Figures(const TTankCarRow& car) const;
    // The checks of a distribution row; current is the tank car in focus.
    void PostDistribution(TDistributionRow& row, TDistributionEdit edit, const TTankCarRow* current);

    // Raises TSupplyCheckError for a refused supply and passes storage
    // errors on, with nothing written either way.
    TRailSupplySaved Save(rtl::TDateTime now);

private:
    db::IDeskConnection& db_;
    ISupplyTanks& tanks_;
    const TTankCarCalibration* calibration_;
    std::int32_t stationNo_;
    std::unique_ptr<TFuelSupply> supply_;
    std::vector<TTankCarRow> cars_;
    std::vector<TDistributionRow> distribution_;
    bool saved_ = false;
};

// The act's data: the supply with its details, the product of the first.
struct TSupplyAct {
    std::unique_ptr<TFuelSupply> supply;
    std::int32_t productCode = 0;
};
// The commission of the act: job title and name of the operator and the
// three staff members, in that order.
std::string OwnCommissionNames(const TFuelSupply& supply);
// The ID of the last supply, 0 without one.
std::int32_t LastSupplyID();

}  // namespace depot
