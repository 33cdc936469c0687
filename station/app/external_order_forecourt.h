// The pumps behind an outdoor terminal's orders (IExternalOrderForecourt)
// over the data module's forecourt model: which pump of a fuelling point
// takes an order and why another is refused, the reservation for the
// terminal, the start as a terminal order, its stop, its state, and the
// description of a fuelling point a driver shows its customer.
//
// Refusals of the pump choice, in the order they are tested:
//   2  no shift, or a shift closing runs
//  49  no such product        35  no such fuelling point
//  36  no pump of the point carries the product
//  34  the point is taken: a pump held by anyone but this terminal, or a
//      pump with a job
//  37  the pump is disabled   33  no link, error, link lost or disabled
//  50  a fuel delivery into its tank (unless pumps stay unlocked then)
//  32  neither idle nor inactive
//  then, unless the pump is already held for this terminal, its panel:
//  54  it waits for a card and the terminal's driver does not take it
//  34  it is not free.
//
// The pump panels live in the program with windows; they answer through
// hooks, and without them no panel is open.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "station/cards/external_orders.h"

namespace pumps {
class TFuelingPoint;
class TPump;
}  // namespace pumps

namespace station {

class TData;

struct TOrderPanelHooks {
    // The state of the panel that shows the pump; -1 when none does.
    std::function<std::int32_t(std::int32_t pumpId)> panelState;
    // The panel that shows the pump takes no operator's order now.
    std::function<bool(std::int32_t pumpId)> panelFree;
    // Stops the pump's job through its panel; false when no panel shows it.
    std::function<bool(std::int32_t pumpId)> cancelJob;
    // The office link's state (3 and 5 make the points unavailable).
    std::function<std::int32_t()> linkState;
};

class TForecourtExternalOrders final : public IExternalOrderForecourt {
public:
    explicit TForecourtExternalOrders(TData& data, TOrderPanelHooks panels = {});
    // Main thread: the pump panels once they exist; empty hooks again
    // before they go.
    void SetPanels(TOrderPanelHooks panels) { panels_ = std::move(panels); }

    std::int32_t ChoosePump(std::int32_t termId, std::int32_t fuelingPoint, std::int32_t productCode,
                            bool driverTakesCardPanel, TOrderPump& pump) override;
    std::int32_t CheckTankDose(std::int32_t pumpId, std::int32_t doseMl) override;
    std::string PumpStateText(std::int32_t pumpId) override;
    std::string ProductName(std::int32_t productCode) override;
    bool ReservePump(std::int32_t termId, std::int32_t pumpId) override;
    void ReleasePump(std::int32_t termId, std::int32_t pumpId) override;
    bool HeldElsewhere(std::int32_t pumpId) override;
    void StartPump(std::int32_t termId, std::int32_t pumpId, const TOrderStart& start) override;
    bool PumpRunsOrder(std::int32_t pumpId, std::int32_t orderId) override;
    void StopPump(std::int32_t termId, std::int32_t pumpId) override;
    bool OrderState(std::int32_t pumpId, std::int32_t orderId, NrOrderState& state) override;
    void DescribeFuelingPoint(bool byNumber, NrFuelingPointInfo& info) override;

private:
    pumps::TPump* Pump(std::int32_t pumpId);
    bool ShiftUsable();
    // The point's pumps are held or busy for anyone but this terminal
    // (termId -1: for anyone).
    bool PointTaken(pumps::TFuelingPoint& point, std::int32_t termId);
    std::int32_t PanelState(std::int32_t pumpId);
    std::int32_t MinStartDoseMl();

    TData& data_;
    TOrderPanelHooks panels_;
    std::int32_t minStartDoseMl_ = -1;  // read once
};

// The driver's state of an order from the pump's controller state.
std::int32_t OrderStateOfPumpState(std::uint8_t controllerState);

}  // namespace station
