// What the fuel incoming window decides: its caption and which of its parts
// show, the check and computation before OK, the finish, the measurements
// from the gauge, the question on closing, closing the valve (waiting while
// it still reads open) and the cancel of an unfinished delivery. The
// widget (station/logistics/ui) binds its edits to the delivery record and calls
// these; the open windows are kept by TIncomingWindows, which also answers
// whether deliveries still run and how many minutes the longest has left.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "station/logistics/fuel_delivery.h"

namespace logistics {

// The supply act (the operator's "&Акт") and the deficit act (a truck
// measurement accepted against its document), each printed over the
// delivery record's row from the station's report templates.
class IDeliveryActs {
public:
    virtual ~IDeliveryActs() = default;
    virtual bool SupplyActExists() = 0;
    virtual bool DeficitActExists() = 0;
    virtual void PrintSupplyAct(const db::TDeskRows& rows) = 0;
    virtual void PrintDeficitAct(const db::TDeskRows& rows) = 0;
};
// The acts of the station's report templates (SupplyAct, DeficitAct).
IDeliveryActs& StationDeliveryActs();

// The window's ways to the screen and the clock; empty members do nothing
// (the wait then does not sleep: tests drive the valve themselves).
struct TIncomingPorts {
    std::function<void(const std::string&)> showWait;  // empty text: hide
    std::function<void()> processMessages;
    std::function<void(int ms)> sleepMs;
    std::function<rtl::TDateTime()> now;
    // None: no act is printed and "&Акт" stays hidden.
    IDeliveryActs* acts = nullptr;
};

struct TValveDisplay {
    std::string text;
    std::uint32_t color = 0;  // 0x00BBGGRR
};
// The display of a valve state (low seven bits); nullopt leaves it as it is.
std::optional<TValveDisplay> ValveDisplayOf(std::uint8_t state);

// Whole minutes left of an expected duration after the window opened; 0
// without an expected duration or when it has passed.
std::int32_t MinutesLeft(std::int32_t expectedMinutes, rtl::TDateTime opened, rtl::TDateTime now);

// The window the operator opens asks how long the delivery will take
// while a price display shows the deliveries' minutes.
inline bool AsksExpectedMinutes(bool automatic, bool priceDisplayActive) { return !automatic && priceDisplayActive; }
// The typed expected duration in whole minutes; cancelled, empty, not a
// whole number or below 0: 0 (none).
std::int32_t ExpectedMinutesOf(bool answered, const std::string& typed);

class TFuelIncomingLogic {
public:
    TFuelIncomingLogic(TFuelDeliveries& deliveries, TFuelDeliveryData& delivery, TIncomingPorts ports = {});

    TFuelDeliveryData* Delivery() { return finished_ ? nullptr : delivery_; }
    std::int32_t TankNo() const { return tankNo_; }
    bool Automatic() const { return automatic_; }
    bool Finished() const { return finished_; }

    std::string Caption() const;
    std::string PartyLabel() const;  // "Поставщик" / "Получатель"
    // The truck measurement group (truck route) or the actual volume pane
    // and the check button (level route).
    bool TruckRoute() const;
    bool ShowMeasureButtons() const;
    bool ShowValve() const;
    bool ShowSold() const;
    std::string SoldText() const;
    std::optional<TValveDisplay> ValveState() const;
    // The fuel classes offered for an incoming of a product that has them.
    std::vector<std::int32_t> FuelClasses() const;

    // final: the OK's check (a truck's mass outside the document asks;
    // the measurement accepted prints the deficit act when there is one).
    bool CheckAndCalc(bool final);
    // "&Акт" shows while the station has a supply act template.
    bool ShowSupplyActButton() const;
    // "&Акт": the check, the act's number, the act printed; false when the
    // check refused.
    bool PrintSupplyAct();
    // True when the delivery was finished (the window closes).
    bool Ok(std::int32_t chosenFuelClass);
    bool MeasureInitialLevels();
    bool MeasureFinalLevels();
    bool UseTankQtyAsTruckAmount();
    // Whether the window may close now (asks when it would cancel).
    bool CloseQuery();
    // The window closes: the valve closes (waiting while it reads open),
    // and an unfinished delivery is cancelled.
    void Closed();

    rtl::TDateTime opened;
    std::int32_t expectedMinutes = 0;

private:
    TFuelDeliveries& deliveries_;
    TFuelDeliveryData* delivery_;
    TIncomingPorts ports_;
    std::int32_t tankNo_;
    std::int32_t productCode_ = 0;
    std::string productName_;
    bool isInput_;
    bool automatic_;
    bool finished_ = false;
};

// The open fuel incoming windows by tank.
class TIncomingWindows {
public:
    void Add(TFuelIncomingLogic* window);
    void Remove(std::int32_t tankNo);
    TFuelIncomingLogic* Find(std::int32_t tankNo) const;
    bool Empty() const { return windows_.empty(); }
    // No delivery runs and no window is open; else the message why.
    bool CheckNoFuelDeliveries(TFuelDeliveries& deliveries, std::string& message) const;
    // The longest time left of the product's deliveries, in whole minutes.
    std::int32_t GetDeliveryMinutesLeft(std::int32_t productCode, rtl::TDateTime now) const;

private:
    std::map<std::int32_t, TFuelIncomingLogic*> windows_;
};

}  // namespace logistics
