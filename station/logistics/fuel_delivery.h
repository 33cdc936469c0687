// A fuel delivery: fuel received from a tank truck into one tank
// ("прием") or returned from a tank into a truck ("возврат"). While it
// runs the tank and its pumps are locked; the levels before and after come
// from the gauge or the operator, the document data from the electronic
// waybill or the operator, and the module computes the actual volume, the
// miss against the document and the mass taken into the books. Finishing
// stores one row of "input", the tank's book and the end record; cancelling
// writes the cancel record only.
//
// TFuelDeliveries holds the running deliveries, at most one per tank; the
// fuel incoming window and the self-service terminal drive them through
// its operations. Everything runs on the main thread: the windows call
// Tick every 500 ms while TickerEnabled() says so.
//
// What a reader must know before changing this:
//  1. Finish writes the "input" row, the act number and the tank's book in
//     tankstat as one transaction and moves the tank's figures only after
//     it committed; the end record follows. A failure before the commit
//     leaves everything as it was and the delivery running.
//  2. Start releases the tank when the module cannot be set up, so a failed
//     start never leaves a tank locked without a delivery.
//  3. A truck whose relative measurement error is 0 (or missing) takes the
//     station's default; with no default either, the measured mass is
//     booked: an error of 0 would otherwise allow any mass difference.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/desk_connection.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "station/logistics/delivery_valves.h"
#include "station/logistics/waybill_file.h"

namespace pumps {
class TTank;
}
namespace station {
class TData;
}

namespace logistics {

// The delivery record (the fields the window binds to, the "input" row's
// source). Empty optionals are nulls.
struct TDeliveryRecord {
    rtl::TDateTime TimeStamp;
    std::int32_t TankNo = 0;
    std::int32_t ProductCode = 0;
    bool IsInput = true;
    std::optional<std::int32_t> ProviderCode;
    std::string DocInfo;
    std::optional<rtl::TDateTime> DocDate;
    std::optional<double> DocAmount, DocTemperature, DocDensity, DocWeight;
    std::optional<double> Amount, Miss;
    bool MissAgreed = false;
    std::int32_t Ordr = 0;
    std::optional<std::int32_t> DriverCode, TankTruckCode;
    std::optional<rtl::Currency> DocPrice;
    std::optional<double> PlankDeviation, BookWeight, AllowedMassDebalance;
    std::optional<std::int32_t> ActNumber;
    std::optional<double> TemperatureInTankTruck, DensityInTankTruck, AmountInTankTruck, BookVolume;
    std::optional<std::int32_t> InitialLevel, FinalLevel, InitialWaterLevel, FinalWaterLevel;
    // Calculated (CalcFields).
    std::optional<double> QtyByLm, PlankDeviationVolume, InitialVolume, FinalVolume, InitialWaterVolume,
        FinalWaterVolume, Shrinkage;
    std::optional<std::int32_t> TrailerCode, SectionNumber;
    std::string Waybill;
    std::optional<std::int32_t> FuelClass;
    std::optional<double> InitialDensity, Density;
    std::string ProductNameSuffix;
    std::optional<std::int32_t> FuelBaseID;
    // The rail supply the incoming belongs to.
    std::optional<std::int32_t> FuelSupplyID;
};

// One row of TankTrucks as the delivery uses it.
struct TTankTruck {
    std::int32_t Code = 0;
    std::string CarNumber;
    std::int32_t CalibratedVol = 0;
    std::optional<double> RelativeMeasurementError;
    std::int32_t OrificeDiameter = 0;
    bool IsTrailer = false;
    std::int32_t SectionCount = 0;
};

// A row of the window's lists: its key and the text shown.
struct TLookupRow {
    std::int32_t code = 0;
    std::string name;
};

// A density typed in kg/m³ (above 100) becomes kg/l.
double NormalizeDensity(double value);

struct TDeliveryServices {
    station::TData* data = nullptr;
    // The station's valve-control unit; none: the station has no unit.
    IDeliveryValves* valves = nullptr;
    // The inbound application folder that holds the waiting waybills.
    std::string waybillFolder;
};

// The pieces of a stored incoming that every way of receiving fuel shares;
// each runs inside the caller's transaction.
// The next number of an incoming or return from the main workstation's
// shift row ("Не найдена смена главного рабочего места..." without one).
std::int32_t NextInputOrder(db::IDeskConnection& db);
// One row of "input" with every field of the record it has a column for.
void WriteInputRecord(db::IDeskConnection& db, const TDeliveryRecord& rec);
// The record as the one row of "input" it becomes: what the supply and
// deficit acts print before the delivery is stored.
db::TDeskRows DeliveryRecordRows(const TDeliveryRecord& rec);
// The tank's book in tankstat: the shift's totals of incomings (or
// returns) and of their document volumes, as they stand after this one.
void WriteTankBook(db::IDeskConnection& db, std::int32_t tankNo, bool isInput, double total, double docTotal);

class TFuelDeliveryData {
public:
    TFuelDeliveryData(TDeliveryServices& services, pumps::TTank& tank, bool isInput, bool automatic);
    ~TFuelDeliveryData();
    TFuelDeliveryData(const TFuelDeliveryData&) = delete;
    TFuelDeliveryData& operator=(const TFuelDeliveryData&) = delete;

    // Waybill, order number, the record, the first gauge readings, the
    // valve and the ticker. Errors pass on (the waybill's only warn).
    void Init(const std::string& waybillFile, const TListChooser& chooser);

    TDeliveryRecord& Record() { return rec_; }
    pumps::TTank& Tank() { return tank_; }
    bool IsInput() const { return isInput_; }
    bool Automatic() const { return automatic_; }
    const std::string& WaybillFile() const { return waybillFile_; }
    std::int32_t Order() const { return order_; }
    bool TickerEnabled() const { return ticker_; }
    double SoldSinceStart() const { return soldSinceStart_; }

    // The trucks that are not trailers (by car number) and the trailers.
    std::vector<TTankTruck> Trucks() const;
    std::vector<TTankTruck> Trailers() const;
    // The fuel providers (the party of an incoming or a return), the
    // truck drivers by name and the fuel bases.
    std::vector<TLookupRow> FuelProviders() const;
    std::vector<TLookupRow> Drivers() const;
    std::vector<TLookupRow> FuelBases() const;
    // The lists narrowed to what the operator typed: the trucks whose car
    // number and the drivers whose name begin with prefix (all for an
    // empty one), in the same order. The prefix travels as a bound value.
    std::vector<TTankTruck> TrucksStartingWith(const std::string& prefix) const;
    std::vector<TLookupRow> DriversStartingWith(const std::string& prefix) const;

    void TakeInitialGaugeReadings();
    bool TakeGaugeReadings();
    bool Validate(std::string& message);
    bool CalibratedVolumeDiffers(std::int32_t& calibrated);
    bool CheckTruckMassAgainstDocument();
    void AssignActNumber();
    bool UseTankQtyAsTruckAmount();
    // The window's field handlers.
    void SetTankTruck(std::optional<std::int32_t> code);
    void SetTrailer(std::optional<std::int32_t> code);
    void SetDocDensity(std::optional<double> value);
    void SetDensityInTankTruck(std::optional<double> value);
    // The calculated fields, from the record as it stands.
    void CalcFields();

    // False when the level is unsteady (warned, nothing written); a
    // storage error passes on with nothing written and the delivery still
    // running.
    bool Finish();
    void Cancel();
    bool CanCancel();
    void Tick();

private:
    bool CheckLevels(std::string& message);
    bool CheckTruck(std::string& message);
    bool CheckLevelStable();
    double GetTruckVolume();
    std::optional<TTankTruck> TruckByCode(std::optional<std::int32_t> code) const;
    bool HasValve() const;
    void WriteInputRow();

    TDeliveryServices& services_;
    pumps::TTank& tank_;
    bool isInput_;
    bool automatic_;
    std::int32_t order_ = 0;
    std::string waybillFile_;
    std::int32_t lastFill_ = 0;
    double outputAtStart_ = 0;
    double soldSinceStart_ = 0;
    bool ticker_ = false;
    TDeliveryRecord rec_;
};

// The running deliveries by tank number.
class TFuelDeliveries {
public:
    explicit TFuelDeliveries(TDeliveryServices services) : services_(std::move(services)) {}
    TDeliveryServices& Services() { return services_; }

    bool StartFuelDelivery(std::int32_t tankNo, bool isInput, bool automatic, const std::string& waybillFile,
                           TFuelDeliveryData*& module, const TListChooser& chooser);
    bool CanFinishFuelDelivery(std::int32_t tankNo);
    // False when the finish was aborted (the delivery still runs).
    bool FinishFuelDelivery(std::int32_t tankNo);
    bool CanCancelFuelDelivery(std::int32_t tankNo);
    void CancelFuelDelivery(std::int32_t tankNo);
    bool CheckNoTankInDelivery(std::string& message);
    TFuelDeliveryData* Find(std::int32_t tankNo);
    std::vector<std::int32_t> Tanks() const;

private:
    TDeliveryServices services_;
    std::map<std::int32_t, std::unique_ptr<TFuelDeliveryData>> deliveries_;
};

}  // namespace logistics
