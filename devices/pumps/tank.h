// A tank (TTank): one reservoir or pipeline from which pumps draw one
// product. It keeps the shift's book and running remainders, turns levels
// into volumes through its calibration table, reads its level gauge,
// derives fill alarms, checks doses against the dead and reserve
// remainders, holds the fuel-delivery lock, switches its inlet valve when
// pumps join or leave it, and on the main computer collects calibration
// points into grad.dat while fuel is sold.
//
// A sale reaches the tank from its pump: technological kinds leave the
// remainder alone; the sale then goes to the product state (the parent
// source), which answers the product questions.
//
// Realization stream: the five base items, then the density count (int32)
// and the doubles density sum, Remainder, Incomings, DocIncomings,
// Outcomings, DocOutcomings, RealizationWeight, InitialRemainder,
// InitialBookRemainder (76 bytes after the base's 40).
//
// Alarm states: 0 none, 1 reserve remainder reached, 2 dead remainder
// reached, 3 filled to 90 %, 4 filled to 95 %. The previous state moves
// each threshold by its hysteresis (94 %, 89 %, dead + 30 l, reserve + 30 l)
// so that a level sitting on a threshold does not flap.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/events/event_log_services.h"
#include "devices/pumps/forecourt_services.h"
#include "devices/pumps/grad_data.h"
#include "devices/pumps/keyed_list.h"
#include "devices/pumps/product_source.h"

namespace pumps {

class TForecourt;
class TPump;
class TProductState;

enum class TTankType : std::uint8_t { ttReservoir, ttPipeline };

// Error code of a dose refused at the dead remainder.
constexpr std::int32_t kDoseErrorDeadRemainder = 51;

class TTank : public TProductSource, public data::IEventTank {
public:
    TTank(TForecourt& forecourt, std::int32_t tankNo);
    ~TTank() override;

    // ---- Product ----
    std::int32_t GetProductCode() override;
    void SetProductCode(std::int32_t code);
    TProductState* ProductState() const { return product_; }
    TProductSource* GetParentSource() override;
    std::string GetProductNameForCheck() override;

    // ---- Realization ----
    void ResetRealization() override;
    void RegisterSale(const TSaleRecord& sale, std::int32_t wsid) override;
    void UnregisterSale(const TSaleRecord& sale, std::int32_t wsid) override;
    rtl::Variant GetPropertyValue(std::string_view name) override;

    // ---- Calibration table ----
    void LoadGradTable();
    void SetGradTable(std::vector<std::pair<std::int32_t, double>> points);
    bool HasGradTable() override { return table_ != nullptr; }
    // The argument is rounded half away from zero; 0 without a table.
    double LevelToVolume(double level) override;
    double VolumeToLevel(double volume);
    double MaxVolume() const;

    // ---- Remainders ----
    double BookRemainder();
    double ActualRemainder();
    double FreeVolume();
    double AverageDensity() const;
    bool IsReservoir() const { return TankType == TTankType::ttReservoir; }
    bool IsBelowDeadRemainder();
    void AddIncoming(double docVolume, double volume);
    void AddOutcoming(double docVolume, double volume);
    void LoadInitialRemainders();
    double BookIncomingWeight() { return InputSum(true, "BookWeight"); }
    double BookIncomingVolume() { return InputSum(true, "BookVolume"); }
    double BookOutcomingWeight() { return InputSum(false, "BookWeight"); }
    double BookOutcomingVolume() { return InputSum(false, "BookVolume"); }
    double TankStatValue(const char* field);
    double NormalizedRealizationVolume() const { return normalizedVolume_; }

    // ---- Checks and alarms ----
    // available: the volume the dose may take; errorCode 51 at the dead
    // remainder with LockPumpOnDeadTankRest.
    bool CheckDose(double& available, bool interactive, std::int32_t& errorCode, double dose);
    std::uint8_t CheckLevelAlarm();
    std::uint8_t AlarmState() const { return alarm_; }

    // ---- Fuel-delivery lock ----
    bool Capture(std::int32_t wsid);
    void Release(std::int32_t wsid);
    bool IsCaptured() const { return lockOwner_ != -1; }
    std::int32_t LockOwner() const { return lockOwner_; }

    // ---- Connected pumps and the inlet valve ----
    void ConnectPump(TPump* pump, bool switchValve);
    void DisconnectPump(TPump* pump, bool switchValve);
    const std::vector<TPump*>& ConnectedPumps() const { return connected_; }
    // The inlet valve by the connected pumps (on with any); waiting, a
    // failure is an error box and an abort. The wait raises "Не удалось
    // подключить/отключить резервуар №N" when the inlet input does not
    // follow within 5 s. The start sets every tank first, then waits.
    void SetInletValve(bool wait);
    void WaitInletValve();
    std::int64_t CurrentTotalOutputMl();
    double GetPumpsOutput();

    // ---- Gauge ----
    void AttachGauge();
    // The level meters stop: the tank reads no gauge from here on.
    void DetachGauge()
    {
        gauge_ = nullptr;
        lastGaugeState_ = 0xFF;
    }
    bool HasGauge() const { return gauge_ != nullptr; }
    bool GetGaugeLevel(double& level) override;
    bool GetGaugeVolume(double& litres) override;
    bool GetGaugeWaterLevel(double& level) override;
    bool GetGaugeDensity(double& density) override;
    bool GetGaugeTemperature(double& celsius) override;
    double GetDensity();
    double GetTemperature();
    bool IsGaugeUsable();
    bool IsLevelUnstable();
    double GetWaterVolume();
    double GetFillPercent();
    void StoreMeasurement(const data::TLmDataRec& data) override;
    void CheckGaugeState();
    void ProcessGaugeData() override { ProcessGaugeData(false); }
    void ProcessGaugeData(bool refresh);
    bool CalibrationPointDue() const { return cgdDue_ != 0; }
    // The main workstation's notice of the flag: logged, and taken over on
    // the other workstations (the main one keeps its own).
    void SetCalibrationPointDue(std::uint8_t flag);

    // ---- Changes written to the station tables ----
    void ChangeFuelClass(std::int32_t fuelClass);
    void ChangeProductNameSuffix(const std::string& suffix);

    // ---- Mass balance ----
    void RecalcMassBalance();

    // ---- The event log's view ----
    std::uint8_t Number() const override { return static_cast<std::uint8_t>(TankNo); }
    std::uint8_t ProductCode() const override;
    data::TTankFigures Figures() override;

    // ---- Configuration and shift state ----
    std::int32_t TankNo;
    TTankType TankType = TTankType::ttReservoir;
    std::int32_t LmChannelNo = 0;
    std::int32_t CCDChannelNo = 0;
    std::int32_t SwitchChannelNumber = 0;
    std::int32_t SwitchInletChannelNumber = 0;
    double InitialRemainder = 0;
    double InitialBookRemainder = 0;
    double Remainder = 0;
    double RemainderCorrection = 0;
    double Incomings = 0, Outcomings = 0;
    double DocIncomings = 0, DocOutcomings = 0;
    double DeadRemainder = 0;
    double ReserveRemainder = 0;
    double DefWaterLevel = 0;
    double RelativeMeasurementError = 0;
    double ManualDensity = 0, ManualTemperature = 0;
    double AverageMeasuredDensity = 0, AverageMeasuredTemperature = 0, WeightedAverageDensity = 0;
    double AllowedMassDebalance = 0;
    double RealizationWeight = 0;
    std::int32_t PipelineVolume = 0;
    std::int32_t FuelClass = 0;
    std::string ProductNameSuffix;
    bool DisableManualInput = false;
    bool FuelDeliveryInProgress = false;
    // Gauge corrections and calibration collection settings (table Tanks).
    double LmCorrection = 0;
    float DensityCorrection = 0;
    std::int32_t LmDelta = 0;
    bool CollectGradData = false;
    bool DelayPumpStartForCGD = false;
    std::int32_t MaxRealizationForCGD = 0;

protected:
    void SaveItems(rtl::TStream& stream) override;
    void LoadItems(rtl::TStream& stream) override;
    bool GetPublishedProperty(std::string_view name, rtl::Variant& value) override;
    bool GetExtraProperty(std::string_view name, rtl::Variant& value) override;

private:
    void BookTankSale(const TSaleRecord& sale, int sign);
    double InputSum(bool incoming, const char* field);
    void RollBackValve(TPump* pump, bool wasConnect);
    bool AnyConnectedPumpActive(bool forCalibration);
    void LogCgd(const std::string& text);
    void WriteCalibrationPoint(double level, double previousLevel, double dispensed, double density);

    TForecourt& fc_;
    TProductState* product_ = nullptr;
    std::unique_ptr<TGradTable> table_;
    std::int32_t densityCount_ = 0;
    double densitySum_ = 0;
    double normalizedVolume_ = 0;
    std::int32_t lockOwner_ = -1;
    std::vector<TPump*> connected_;
    ILevelGauge* gauge_ = nullptr;
    std::uint8_t lastGaugeState_ = 0xFF;
    std::uint8_t alarm_ = 0;
    // Calibration collection state.
    double cgdLevel_ = -1;
    double cgdOutput_ = 0;
    std::uint8_t cgdDue_ = 0;
    // Gauge time stamps (monotonic ns; 0 none) and the last stored level.
    std::int64_t stableSince_ = 0;
    std::int64_t lastStored_ = 0;
    std::int64_t lastSaved_ = 0;  // last tank measurement row saved
    std::optional<std::int32_t> lastStoredLevel_;
};

struct TTankKey {
    std::int32_t operator()(const TTank& t) const { return t.TankNo; }
};
// Tanks by number, in key order.
class TTankList : public TKeyedList<TTank, TTankKey> {
public:
    // All tanks, or only reservoirs.
    std::vector<TTank*> Items(bool reservoirsOnly = false) const;
};

// Whole millimetres of a gauge level: the tenths are rounded (ties to
// even) first, then a last tenth of 5 or more rounds up.
std::int32_t RoundGaugeLevel(double level, double correction);

}  // namespace pumps
