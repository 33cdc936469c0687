// What the money path's screens show and decide, without widgets: the home
// screen's money line, the card order's discount hint, the cash screen's
// start, the receipt screen's time-out, the job screen's lines, the service
// screens' price check and tank captions, the critical temperature text and
// the operation guards of the power supply and the temperature.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

#include "station/app/power_events.h"

namespace logistics {
class TFuelDeliveryData;
}

namespace station::terminal {

struct TPtJobRecord;
class TPtApp;
class TPtMoney;

// "Получено: " + whole currency units + the currency string; empty without
// money (the refund button is hidden then).
std::string MoneyLine(rtl::Currency cash);

// The card order's hint: "Скидка: " or "Надбавка: " when the entered money
// differs from the volume's base cost by one currency unit or more, then
// the mode switch prompt.
std::string CardOrderHint(std::int32_t volumeMl, rtl::Currency amount, rtl::Currency price, bool moneyMode);
// The cash screen starts an order only when the inserted money buys a
// unit at the price.
inline bool CashStartAllowed(rtl::Currency price, rtl::Currency cash) { return price <= cash; }
// The bonus order refused above the limit; empty when it fits.
std::string BonusLimitError(std::int32_t volumeMl, std::int32_t limitMl, const std::string& unitName);
// The receipt screen running out of time: the ticket with tickets on, else
// the printed receipt.
inline std::uint8_t ReceiptTypeOnTimeout(std::int32_t useTickets) { return useTickets != 0 ? 2 : 0; }

// What the customer has on a receipt's code: "Оставшаяся сумма: " with the
// money, then the date it can be fuelled by, an empty line and the
// terminal's text on paying with the receipt; once expired, the office's
// line instead. The job screen shows them under the job, and a cash
// receipt prints them for the cash its dose did not use (the terminal
// gives no change).
std::vector<std::string> AdvanceRemainsLines(rtl::Currency remains, rtl::TDateTime expires, bool expired);

// The job screen: the sub-caption and the lines of the job; advanceLines
// are the lines of its receipt's advance (TPtMoney::AdvanceInfoLines).
struct TPtJobScreen {
    std::string subCaption;
    std::vector<std::string> lines;
};
TPtJobScreen JobScreen(const TPtApp& app, const TPtJobRecord& job, const std::vector<std::string>& advanceLines);

// A new price from the prices screen: above 0.001, else "Неправильная цена".
bool PriceChangeValid(double price);
// "Резервуар %d - %s" and, with a free volume of zero or more, the free part.
std::string TankCaption(std::int32_t number, const std::string& product, double freeVolume, const std::string& unit);
// The warning of the temperature states 2 and 3 (temperature, seconds
// left) and 4 (the module failed); empty for the others.
std::string CritTemperatureText(std::uint8_t state, std::int8_t celsius, std::int32_t secondsLeft);

// The finish of a running fuel delivery: the actual volume it starts
// with (the gauge's volume from fresh readings, else the delivery's, else
// the waybill's), changed by hand (a gauge's levels no longer match then)
// or from levels typed in, and written at the confirmation.
class TPtFinishDelivery {
public:
    explicit TPtFinishDelivery(logistics::TFuelDeliveryData& delivery);
    std::int32_t Volume() const { return volume_; }
    void ChangeVolume(double volume);
    // The levels the level question starts from: the delivery's with a
    // gauge, else 0.
    void InitialLevels(double& initial, double& final) const;
    void SetLevels(double initial, double final);
    void Confirm();

private:
    logistics::TFuelDeliveryData& d_;
    bool gauge_;
    std::int32_t volume_ = 0;
};

// The operation guards live with the power notices.
using station::CheckCriticalTemperature;
using station::CheckPowerFailure;

}  // namespace station::terminal
