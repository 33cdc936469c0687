// Fuelling points: one side of a dispenser, the nozzles (pumps) that share
// one fuelling point id. The pump panels and order dialogs ask it which
// nozzle is lifted, which pump is busy, whether an order can start, and
// convert money and volume for a product of the side. TFuelingPoints maps
// ids to sides; the data module fills it while it creates the pumps.
//
// Poll (main-thread timer) keeps the busy pump, forces a start that hangs
// in psStarting (over 5 s in the state, at most every 3 s, when the driver
// can force an output) and raises the hang-up flag once the busy pump's job
// has ended and its nozzle is back. The forced start is posted without
// waiting for the line: a slow line must not stall the timer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"

namespace pumps {

class TForecourt;
class TPump;

constexpr std::int64_t kForcedStartAfterMs = 5000;
constexpr std::int64_t kForcedStartEveryMs = 3000;

class TFuelingPoint {
public:
    TFuelingPoint(TForecourt& forecourt, std::int32_t id) : fc_(forecourt), id_(id) {}
    virtual ~TFuelingPoint() = default;

    std::int32_t ID() const { return id_; }
    void AddPump(TPump* pump);
    // Rebuilds the enabled pumps, sorted by their product's SortOrder.
    void RefreshPumps();
    const std::vector<TPump*>& AllPumps() const { return all_; }
    const std::vector<TPump*>& EnabledPumps() const { return enabled_; }
    std::int32_t PumpCount() const { return static_cast<std::int32_t>(enabled_.size()); }

    TPump* FindByNozzle(std::int32_t nozzle) const;
    TPump* FindByProduct(std::int32_t productCode) const;
    TPump* FirstActivePump();
    TPump* ActivePump();
    TPump* BusyPump();
    bool IsBusy() { return BusyPump() != nullptr; }
    bool HasJob();
    bool IsCapturedByOther();
    bool IsCapturedBySelf();
    void GetProductCodes(std::vector<std::int32_t>& codes) const;

    // "FP n does not have ProductCode c" for a product the side lacks.
    std::int32_t AmountToDose(std::int32_t productCode, std::uint8_t roundingMode, rtl::Currency amount);
    rtl::Currency DoseToAmount(std::int32_t productCode, std::int32_t ml);
    bool CheckOrder(std::int32_t productCode, std::int32_t ml, std::string& message);
    bool CheckOrderByAmount(std::int32_t productCode, std::uint8_t roundingMode, std::string& message,
                            rtl::Currency amount);
    void CheckAllInactive();
    void Poll();
    // At start on the main computer: every fuelling point works with one
    // pump at a time, and one whose pumps are all inactive gets its first.
    static void ActivateInactivePoints(TForecourt& fc);

    TPump* CurrentBusyPump() const { return busy_; }
    bool HangUp() const { return hangUp_; }
    std::uint8_t Flag = 0;

private:
    TForecourt& fc_;
    std::int32_t id_;
    std::vector<TPump*> all_;
    std::vector<TPump*> enabled_;
    std::int64_t lastForcedStartMs_ = 0;
    bool forcedOnce_ = false;
    TPump* busy_ = nullptr;
    bool hangUp_ = false;
    // The busy pump's state and since when it has held it (monotonic ms).
    std::uint8_t busyState_ = 0;
    std::int64_t busyStateSinceMs_ = 0;
};

// Created on the main computer.
class TFuelingPointLocal : public TFuelingPoint {
public:
    using TFuelingPoint::TFuelingPoint;
};

// Created on the other workstations.
class TFuelingPointRemote : public TFuelingPoint {
public:
    using TFuelingPoint::TFuelingPoint;
};

class TFuelingPoints {
public:
    explicit TFuelingPoints(TForecourt& forecourt) : fc_(forecourt) {}
    std::size_t Count() const { return items_.size(); }
    // Sides with at least one pump not out of service for good.
    std::size_t CountEnabled() const;
    TFuelingPoint* GetItem(std::size_t index) const;
    TFuelingPoint* Find(std::int32_t id) const;
    bool Exists(std::int32_t id) const { return Find(id) != nullptr; }
    TFuelingPoint* FindOrCreate(std::int32_t id);
    TFuelingPoint* NextAfter(std::int32_t id) const;
    std::vector<TFuelingPoint*> Items() const;
    void RefreshEnabledPumps();

private:
    TForecourt& fc_;
    std::map<std::int32_t, std::unique_ptr<TFuelingPoint>> items_;
};

}  // namespace pumps
