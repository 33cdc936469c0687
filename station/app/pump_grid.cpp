/*
 * Picks the pump that stands for each fuelling point, turns the points into grid rows, and checks
 * and starts the operator's cash order. The grid and the order both choose through GridPumpOf, so
 * for an unchanged point an order goes to the pump its row shows. Nothing is kept between calls:
 * rows are built afresh from the forecourt, and failures to start come back as text for the
 * operator.
 */
#include "station/app/pump_grid.h"

#include <cmath>
#include <cstdlib>

#include "devices/pumps/fueling_point.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/pump.h"
#include "platform/rtl/exceptions.h"

namespace station {

pumps::TPump* GridPumpOf(pumps::TFuelingPoint& point)
{
    // A pump with a job wins over one that is merely active, so a running order stays visible
    // whatever its neighbours do.
    for (pumps::TPump* pump : point.EnabledPumps())
        if (pump->HasJob())
            return pump;
    if (pumps::TPump* active = point.FirstActivePump())
        return active;
    const auto& enabled = point.EnabledPumps();
    return enabled.empty() ? nullptr : enabled.front();
}

std::vector<TPumpGridRow> PumpGridRows(pumps::TForecourt& fc)
{
    std::vector<TPumpGridRow> rows;
    for (pumps::TFuelingPoint* point : fc.fuelingPoints.Items()) {
        TPumpGridRow row;
        row.fuelingPoint = point->ID();
        // A point without an enabled pump still gets its row, with pumpNo 0 and the other
        // defaults.
        if (pumps::TPump* pump = GridPumpOf(*point)) {
            row.pumpNo = pump->ID();
            if (pumps::TProductState* product = pump->ProductState())
                row.product = product->GetProductName();
            row.state = pump->GetCtlState();
            row.stateText = std::string(pumps::PumpStateName(row.state));
            pumps::PumpStateToStr(row.state, pump->GetCtlSubState(), row.stateText);
            row.hasJob = pump->HasJob();
            // The dose stays 0 without a job, while the output below is read either way.
            if (row.hasJob) {
                row.doseMl = pump->GetOrderedDose();
                row.doseMoney = pump->DoseToAmount(row.doseMl);
            }
            row.outputMl = pump->GetOutputSoFar();
            row.outputMoney = pump->DoseToAmount(row.outputMl);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool ParseDoseText(const std::string& text, double& value)
{
    // Spaces go and commas become points: "1 250,5" is read as 1250.5. The value is written only
    // on success.
    std::string s;
    for (char c : text)
        if (c != ' ')
            s += c == ',' ? '.' : c;
    if (s.empty() || s.size() > 12)
        return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The number must use up the whole text, so "1.250,5" fails at its second point. NaN would
    // pass the test against zero, hence isfinite.
    if (end != s.c_str() + s.size() || !std::isfinite(v) || v <= 0)
        return false;
    value = v;
    return true;
}

std::string StartCashFuelling(pumps::TForecourt& fc, std::int32_t fuelingPoint, double quantity, bool byMoney)
{
    pumps::TFuelingPoint* point = fc.fuelingPoints.Find(fuelingPoint);
    pumps::TPump* pump = point ? GridPumpOf(*point) : nullptr;
    if (!pump)
        return "ТРК не выбрана";
    pumps::TJobOrder order;
    order.paymentKind = 0;
    order.prepaid = true;
    if (byMoney) {
        order.moneyDose = true;
        order.moneyAmount = quantity;
        order.dose = pump->AmountToDose(fc.site.roundingType, rtl::Currency::FromDouble(quantity));
    } else {
        // Litres become whole millilitres: 20.5 gives 20500, while 0.0004 rounds to 0 and is
        // refused below.
        order.dose = static_cast<std::int32_t>(std::llround(quantity * 1000));
    }
    if (order.dose <= 0)
        return "Неправильная доза";
    // Holds a value from the start, so a refusal that sets no code still reaches the default text.
    std::int32_t code = pumps::kStartAccepted;
    try {
        if (pump->StartByTerminal(order, &code))
            return {};
    } catch (const rtl::EAbort&) {
        return "Отпуск не начат";
    }
    switch (code) {
    case pumps::kStartPumpBusy: return "ТРК занята";
    case pumps::kStartNotReserved: return "ТРК захвачена другим рабочим местом";
    default: return "Отпуск не начат (код " + std::to_string(code) + ")";
    }
}

}  // namespace station
