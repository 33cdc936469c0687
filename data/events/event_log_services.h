// What the station event log asks of the modules around it: the plug-in
// manager, the station link (client on a workstation, server on the main
// one), the card reader manager, the shop storage, the station data module,
// the forecourt model (pumps, tanks, products) and the fiscal register.
//
// Those modules live in higher layers and register themselves with the log
// when they start; every pointer here is absent by default and the log then
// simply skips the step, so a workstation without a shop, a link or a
// register still logs. Nothing here owns what it points to: a module that
// goes away clears its pointer first (TRudEventLog::Services()).
//
// Volumes the forecourt model reports are litres as the model keeps them;
// the writers turn them into the millilitres of the records (l2ml).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"
#include "data/events/shift_money.h"

namespace data {

class TLmDataRec;

// One row of a table or query: field values by name (names compared
// without regard to case). An absent field reads as an empty value.
class TDataRow {
public:
    TDataRow() = default;
    TDataRow(std::initializer_list<std::pair<std::string, rtl::Variant>> fields) : fields_(fields) {}

    void Set(std::string_view name, rtl::Variant value);
    const rtl::Variant& Field(std::string_view name) const;
    bool IsEmpty(std::string_view name) const;
    // Empty and null read as 0.
    double AsFloat(std::string_view name) const;
    std::int32_t AsInt(std::string_view name) const;
    bool Has(std::string_view name) const;

private:
    std::vector<std::pair<std::string, rtl::Variant>> fields_;
};

// ---- Modules that see every record ----

class IEventPluginManager {
public:
    virtual ~IEventPluginManager() = default;
    // Whether any plug-in is loaded (the import walk runs only then).
    virtual bool Active() const = 0;
    // Passes the record to every plug-in; failures are the manager's to log.
    virtual void RecordEvent(const void* record, std::size_t size) = 0;
};

class IStationLinkClient {
public:
    virtual ~IStationLinkClient() = default;
    // Sends the record to the main workstation.
    virtual void RecordEvent(const void* record, std::size_t size) = 0;
};

class IStationLinkServer {
public:
    virtual ~IStationLinkServer() = default;
    // Sends the record to every connected workstation whose number is not
    // the origin.
    virtual void SendDataFromPeer(const void* record, std::size_t size, std::uint8_t originWsid) = 0;
};

class ICardReaderManager {
public:
    virtual ~ICardReaderManager() = default;
    virtual void DecodeEvent(const void* record, std::size_t size) = 0;
};

class IShopStorage {
public:
    virtual ~IShopStorage() = default;
    virtual bool IsInitialized() const = 0;
    virtual void HandleDataRec(const void* record, std::size_t size) = 0;
    // Rows of a query on the shop storage.
    virtual std::vector<TDataRow> Query(std::string_view sql) = 0;
    // Whether it works on the warehouse database, its path and server version.
    virtual bool WorksOnWarehouseDb() const { return false; }
    virtual std::string WarehouseDbPath() const { return {}; }
    virtual std::string WarehouseServerVersion() const { return {}; }
};

// Packs the office stream into an outgoing data package for the office.
class IOfficePackager {
public:
    virtual ~IOfficePackager() = default;
    // The stream stands at its start; the packager reads it whole.
    virtual void BuildEventPacket(rtl::TStream& officeStream) = 0;
};

// ---- The station data module ----

// The shift's cash summary for its closing record.
struct TRelayCashInfo {
    TShiftMoney money;
    rtl::Currency zrs;  // the shift's Z-report sum
};

// The cash state's figures the state record carries.
struct TCashStateFigures {
    rtl::Currency ccash, ccsum;
    rtl::Currency icr, ctb, icl, fcr;
};

class IStationData {
public:
    virtual ~IStationData() = default;
    virtual bool IsLocalRelayInProgress() = 0;
    // The shift table's current row: RelayID, FirstOpID, SecondOpID,
    // ThirdOpID, RelayOrder, StartTime, EndTime.
    virtual TDataRow RelayRow() = 0;
    // The TankStat and PumpStat rows of a tank or pump (empty when none).
    virtual TDataRow TankStatRow(int tankNo) = 0;
    virtual TDataRow PumpStatRow(int pumpNo) = 0;
    // Rows of a query on the station database ("select * from WorkTime",
    // "select * from Relay where WSID=n").
    virtual std::vector<TDataRow> Query(std::string_view sql) = 0;
    virtual TRelayCashInfo FillRelayCashInfo() = 0;
    virtual rtl::Currency CashInDrawer() = 0;
    virtual TCashStateFigures CashState() = 0;
    virtual void ApplyClientBalanceUpdate(const void* record, std::size_t size) = 0;
    virtual bool AdministratorMode() const { return false; }
    virtual bool RunsAsShell() const { return false; }
};

// ---- The forecourt model ----

// Output totals: money, the volume sold for cash and the cashless volume
// (litres); the whole output is the sum of the two.
struct TOutputFigures {
    rtl::Currency sum;
    double volume = 0;
    double cashless = 0;
};

// A product's shift figures (litres).
struct TProductFigures {
    double incomings = 0, outgoings = 0;
    TOutputFigures output;
    double remainder = 0;
    double cashlessOverflow = 0;
};

// A tank's shift figures (litres unless named otherwise).
struct TTankFigures {
    double remainder = 0;          // actual remainder
    double reserveRemainder = 0;
    double bookRemainder = 0;
    double initialRemainder = 0;
    double initialBookRemainder = 0;
    double maxVolume = 0;
    double incomings = 0, outgoings = 0;
    TOutputFigures output;
    double cashlessOverflow = 0;
    double averageDensity = 0;
    double wad = 0, amd = 0;       // the tank's two densities of the closing
    double inputMass = 0, returnMass = 0;  // book incoming and outgoing weight
    // The closing's further tank figures, stored as the shift-end record
    // carries them; the station's shift code fills them and only passes
    // them through here.
    double amdn = 0;               // a third density of the closing
    double rme = 0;                // a remainder figure of the closing (litres)
    double rmass = 0;              // a remainder mass (kg)
    double nrvol = 0;              // a volume figure of the closing (litres)
    std::int32_t pplvol = 0;       // the tank's pipeline volume
    double initialBookDensity = 0;
    bool dmi = false;              // a flag of the closing's density method
    std::int32_t fuelClass = 0;
};

// A pump's shift figures (litres unless named otherwise).
struct TPumpFigures {
    TOutputFigures output;
    double overflowVolume = 0;
    rtl::Currency overflowCost;
    double mout = 0;               // measurer (technological) output
    double utout = 0;              // a further output volume the shift-end record carries
    double cashlessOverflow = 0;
};

class IEventTank {
public:
    virtual ~IEventTank() = default;
    virtual std::uint8_t Number() const = 0;
    virtual std::uint8_t ProductCode() const = 0;
    // Re-reads the gauge.
    virtual void ProcessGaugeData() {}
    // Each false when the gauge has no such value.
    virtual bool GetGaugeLevel(double& level) = 0;
    virtual bool GetGaugeVolume(double& litres) = 0;
    virtual bool GetGaugeWaterLevel(double& level) = 0;
    virtual bool GetGaugeTemperature(double& celsius) = 0;
    virtual bool GetGaugeDensity(double& density) = 0;
    virtual bool HasGradTable() = 0;
    // Litres for a level through the calibration table.
    virtual double LevelToVolume(double level) = 0;
    // Keeps the last level-meter values.
    virtual void StoreMeasurement(const TLmDataRec& data) {}
    virtual TTankFigures Figures() = 0;
};

class IEventPump {
public:
    virtual ~IEventPump() = default;
    virtual std::uint8_t Number() const = 0;
    // The tank the pump draws from (null when none).
    virtual IEventTank* Tank() = 0;
    virtual std::uint8_t ProductCode() const = 0;
    virtual std::int32_t FpID() const = 0;
    // The current fuelling job's id, made on first use.
    virtual std::int64_t GetJobId() = 0;
    virtual bool IsStartRequested() = 0;
    virtual std::int64_t GetCounterMl() = 0;
    // A totaliser value read from the pump; false when there is none.
    virtual bool GetPendingCounter(std::int64_t& ml) = 0;
    virtual std::int64_t GetInitialCounter() = 0;  // millilitres
    virtual std::int64_t GetThirdCounter() = 0;    // millilitres
    virtual bool GetIsEnabled() = 0;
    virtual TPumpFigures Figures() = 0;
};

class IEventProduct {
public:
    virtual ~IEventProduct() = default;
    virtual std::uint8_t Code() const = 0;
    virtual rtl::Currency Price() const = 0;
    virtual TProductFigures Figures() = 0;
};

// The pump, tank and product lists in list order.
class IForecourtModel {
public:
    virtual ~IForecourtModel() = default;
    virtual std::vector<IEventPump*> Pumps() = 0;
    virtual std::vector<IEventTank*> Tanks() = 0;
    virtual std::vector<IEventProduct*> Products() = 0;
    IEventPump* FindPump(int number);
    IEventTank* FindTank(int number);
};

// ---- The fiscal register ----

class IEventEcr {
public:
    static constexpr int kSectionCount = 64;
    virtual ~IEventEcr() = default;
    virtual std::string GetSerialNumber() = 0;   // empty without a driver
    virtual std::int32_t GetEcrKind() = 0;
    virtual rtl::TDateTime GetLastZReportTime() = 0;  // 0 without a driver
    // The register's cash total and second total (below 0: not reported).
    virtual rtl::Currency CashTotal() = 0;
    virtual rtl::Currency SecondTotal() = 0;
    // Section 1..64; -1 (as money, -1.0000) marks an unused section.
    virtual rtl::Currency SectionValue(int section) = 0;
};

// Everything the log may call; each absent by default.
struct TEventLogServices {
    IEventPluginManager* plugins = nullptr;
    IStationLinkClient* linkClient = nullptr;
    IStationLinkServer* linkServer = nullptr;
    ICardReaderManager* cardReaders = nullptr;
    IShopStorage* shopStorage = nullptr;
    IOfficePackager* officePackager = nullptr;
    IStationData* stationData = nullptr;
    IForecourtModel* forecourt = nullptr;
    IEventEcr* ecr = nullptr;
};

}  // namespace data
