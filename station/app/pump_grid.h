// The pump status grid that the main window shows in its MDI area until the
// pump panels take that place: one row per fuelling point with the pump that
// is active there (product, state, the dose ordered, litres and money so
// far), and the cash order an operator types into it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/pumps/forecourt.h"
#include "platform/rtl/currency.h"

namespace station {

struct TPumpGridRow {
    std::int32_t fuelingPoint = 0;
    std::int32_t pumpNo = 0;  // 0: no pump in service there
    std::string product;
    std::uint8_t state = 0;
    std::string stateText;
    std::int32_t doseMl = 0;  // ordered; 0 by fact or no job
    rtl::Currency doseMoney;
    std::int32_t outputMl = 0;  // so far
    rtl::Currency outputMoney;
    bool hasJob = false;
};

// The pump a fuelling point works with: the active one, else its first pump
// in service; null when it has none.
pumps::TPump* GridPumpOf(pumps::TFuelingPoint& point);

std::vector<TPumpGridRow> PumpGridRows(pumps::TForecourt& forecourt);

// A dose typed by the operator: litres or money, with a point or a comma;
// false for anything that is not a positive number.
bool ParseDoseText(const std::string& text, double& value);

// Starts a prepaid cash fuelling of the quantity (litres, or money when
// byMoney) on the fuelling point's pump. "" when the pump took the order,
// else the operator's text of why not.
std::string StartCashFuelling(pumps::TForecourt& forecourt, std::int32_t fuelingPoint, double quantity, bool byMoney);

}  // namespace station
