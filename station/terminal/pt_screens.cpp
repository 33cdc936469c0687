#include "station/terminal/pt_screens.h"

#include <cctype>
#include <cmath>

#include "core/base/money/utils_money.h"
#include "data/events/event_values.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/product_state.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"
#include "station/app/power_events.h"
#include "station/terminal/pt_app.h"
#include "station/terminal/pt_money.h"

namespace station::terminal {

namespace {

std::string Qty(double v) { return rtl::FormatFloat("0.###", v); }
std::string Money(double units) { return core::utils::CurrStr(rtl::Currency::FromDouble(units), true); }

}  // namespace

std::string MoneyLine(rtl::Currency cash)
{
    if (cash.Raw() <= 0) return "";
    return "Получено: " + std::to_string(cash.Raw() / 10000) + " " + rtl::DefaultFormatSettings().currencyString;
}

std::string CardOrderHint(std::int32_t volumeMl, rtl::Currency amount, rtl::Currency price, bool moneyMode)
{
    const rtl::Currency base = data::mlDozeCost(volumeMl, 0, 0, price);
    const std::int64_t diff = (amount - base).Raw();
    std::string s;
    if (diff <= -10000) s = "Скидка: " + core::utils::CurrStr(rtl::Currency::FromRaw(-diff), true) + "\r\n";
    else if (diff >= 10000) s = "Надбавка: " + core::utils::CurrStr(rtl::Currency::FromRaw(diff), true) + "\r\n";
    if (moneyMode) return s + "Нажмите [Л] для ввода литров";
    return s + "Нажмите [" + rtl::text::Truncate(rtl::text::Upper(rtl::DefaultFormatSettings().currencyString), 1) +
           "] для ввода суммы";
}

std::string BonusLimitError(std::int32_t volumeMl, std::int32_t limitMl, const std::string& unitName)
{
    if (volumeMl <= limitMl) return "";
    return "Заказать можно не более " + Qty(data::ml2l(limitMl)) + " " + unitName;
}

TPtJobScreen JobScreen(const TPtApp& app, const TPtJobRecord& job, const std::vector<std::string>& advanceLines)
{
    TPtJobScreen s;
    pumps::TPump* pump = app.Forecourt() ? app.Forecourt()->pumps.Find(job.pump_id) : nullptr;
    if (!pump) {
        s.lines.push_back("Информация по ТРК не найдена");
        return s;
    }
    const std::string unit = pump->ProductState() ? pump->ProductState()->GetUnitName() : "";
    s.subCaption = PtStrs().FuelingPointN + std::to_string(job.fueling_point) + ": " +
                   (pump->ProductState() ? pump->ProductState()->GetProductName() : "");
    const bool finished = job.state != 0;
    if (!finished) s.lines.push_back("Заправка начата: " + rtl::FormatDateTime("ddddd t", job.created_at));
    s.lines.push_back("Оплата: " + app.PaymentMethodName(job.payment_method));
    s.lines.push_back("Заказ: " + Qty(job.req_vol) + unit + " на " + Money(job.req_sum));
    if (finished) {
        s.lines.push_back("Заправлено: " + Qty(job.actual_vol) + unit + " на " + Money(job.actual_sum));
        if (job.req_sum - job.actual_sum >= 0.01)
            s.lines.push_back("Недолив: " + Qty(job.req_vol - job.actual_vol) + unit + " на " +
                              Money(job.req_sum - job.actual_sum));
        s.lines.push_back("Заправка завершена: " + rtl::FormatDateTime("ddddd t", job.completed_at));
        s.lines.push_back("");
        s.lines.insert(s.lines.end(), advanceLines.begin(), advanceLines.end());
    }
    return s;
}

bool PriceChangeValid(double price) { return price > 0.001; }

std::string TankCaption(std::int32_t number, const std::string& product, double freeVolume, const std::string& unit)
{
    std::string s = rtl::Format("Резервуар %d - %s", {number, product});
    if (freeVolume >= 0)
        s += " [Свободно: " + std::to_string(static_cast<long long>(std::llround(freeVolume))) + unit + "]";
    return s;
}

std::string CritTemperatureText(std::uint8_t state, std::int8_t celsius, std::int32_t secondsLeft)
{
    if (state == 2 || state == 3)
        return "Температура достигла критической отметки (" + std::to_string(int(celsius)) +
               "°C). Принудительный выход через " + std::to_string(secondsLeft) + " сек.";
    if (state == 4) return "СБОЙ МОДУЛЯ ТЕРМОКОНТРОЛЯ ТК3. КАК МОЖНО СКОРЕЕ ОБРАТИТЕСЬ В ТЕХНИЧЕСКУЮ СЛУЖБУ!";
    return "";
}

void CheckPowerFailure(std::uint8_t powerState)
{
    if (powerState == 2 || powerState == 3) throw rtl::EAbort("Операция запрещена ввиду сбоя электропитания");
}

void CheckCriticalTemperature(std::uint8_t temperatureState)
{
    if (temperatureState == 2 || temperatureState == 3)
        throw rtl::EAbort("Операция запрещена ввиду показаний температурного датчика: критическая температура");
}

void CheckPowerFailure(const TPowerEvents* power)
{
    if (power) CheckPowerFailure(power->PowerState());
}

void CheckCriticalTemperature(const TPowerEvents* power)
{
    if (power) CheckCriticalTemperature(power->TemperatureState());
}

}  // namespace station::terminal
