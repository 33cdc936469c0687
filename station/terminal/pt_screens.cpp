/*
 * Builds the Russian texts the terminal shows for money, jobs, tanks and temperature, and settles
 * the received volume when a fuel delivery ends. The text functions hold no state of their own;
 * they take wording from the shared texts and the default format settings, and several return an
 * empty string for "nothing to show". The delivery class does keep state: it works by reference on
 * the caller's delivery, picks a starting volume when constructed and lets it be replaced by hand
 * or from tank levels. Levels change in the delivery's record at once, while the chosen volume
 * reaches its Amount in Confirm.
 */
#include "station/terminal/pt_screens.h"

#include <cctype>
#include <cmath>

#include "core/base/money/utils_money.h"
#include "data/events/event_values.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/tank.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"
#include "station/logistics/fuel_delivery.h"
#include "station/terminal/pt_app.h"
#include "station/terminal/pt_money.h"

namespace station::terminal {

namespace {

std::string Qty(double v) { return rtl::FormatFloat("0.###", v); }
std::string Money(double units) { return core::utils::CurrStr(rtl::Currency::FromDouble(units), true); }

}  // namespace

std::string MoneyLine(rtl::Currency cash)
{
    // Raw counts ten-thousandths of a currency unit. The division below drops the fraction:
    // 1505000 (150.50) is shown as 150.
    if (cash.Raw() <= 0) return "";
    return "Получено: " + std::to_string(cash.Raw() / 10000) + " " + rtl::DefaultFormatSettings().currencyString;
}

std::string CardOrderHint(std::int32_t volumeMl, rtl::Currency amount, rtl::Currency price, bool moneyMode)
{
    const rtl::Currency base = data::mlDozeCost(volumeMl, 0, 0, price);
    // Positive when the customer pays more than the base cost, negative when less. A base of
    // 500.00 and an amount of 490.00 give -100000, shown as a discount of 10.00.
    const std::int64_t diff = (amount - base).Raw();
    std::string s;
    // 10000 raw is one whole currency unit; smaller differences either way give no line, so the
    // rounding of volume to money does not appear as a discount or a surcharge.
    if (diff <= -10000) s = "Скидка: " + core::utils::CurrStr(rtl::Currency::FromRaw(-diff), true) + "\r\n";
    else if (diff >= 10000) s = "Надбавка: " + core::utils::CurrStr(rtl::Currency::FromRaw(diff), true) + "\r\n";
    if (moneyMode) return s + "Нажмите [Л] для ввода литров";
    // The prompt names the button by the first letter of the currency string in upper case, so it
    // changes with the format settings.
    return s + "Нажмите [" + rtl::text::Truncate(rtl::text::Upper(rtl::DefaultFormatSettings().currencyString), 1) +
           "] для ввода суммы";
}

std::string BonusLimitError(std::int32_t volumeMl, std::int32_t limitMl, const std::string& unitName)
{
    // A volume equal to the limit is accepted; the limit is converted from millilitres to litres
    // for the message.
    if (volumeMl <= limitMl) return "";
    return "Заказать можно не более " + Qty(data::ml2l(limitMl)) + " " + unitName;
}

std::vector<std::string> AdvanceRemainsLines(rtl::Currency remains, rtl::TDateTime expires, bool expired)
{
    std::vector<std::string> lines{"Оставшаяся сумма: " + core::utils::CurrStr(remains, true)};
    if (expired) {
        lines.push_back("Остаток просрочен. Теперь его можно получить в офисе организации");
    } else {
        lines.push_back("Оставшаяся сумма должна быть погашена до " + rtl::DateToStr(expires));
        lines.push_back("");
        lines.push_back(PtStrs().RemainsCanBeUsedByAdvancePaymentSelection);
    }
    return lines;
}

TPtJobScreen JobScreen(const TPtApp& app, const TPtJobRecord& job, const std::vector<std::string>& advanceLines)
{
    TPtJobScreen s;
    // Null both when the application has no forecourt and when the job's pump is not in it; the
    // screen then consists of one message and an empty sub-caption.
    pumps::TPump* pump = app.Forecourt() ? app.Forecourt()->pumps.Find(job.pump_id) : nullptr;
    if (!pump) {
        s.lines.push_back("Информация по ТРК не найдена");
        return s;
    }
    // A pump may have no product state; the unit and the product name are then left blank and the
    // job's figures are still shown.
    const std::string unit = pump->ProductState() ? pump->ProductState()->GetUnitName() : "";
    s.subCaption = PtStrs().FuelingPointN + std::to_string(job.fueling_point) + ": " +
                   (pump->ProductState() ? pump->ProductState()->GetProductName() : "");
    // State 0 is a job still running; any other value counts as finished, and the actual volume,
    // the completion time and the advance lines are added for those jobs alone.
    const bool finished = job.state != 0;
    if (!finished) s.lines.push_back("Заправка начата: " + rtl::FormatDateTime("ddddd t", job.created_at));
    s.lines.push_back("Оплата: " + app.PaymentMethodName(job.payment_method));
    s.lines.push_back("Заказ: " + Qty(job.req_vol) + unit + " на " + Money(job.req_sum));
    if (finished) {
        s.lines.push_back("Заправлено: " + Qty(job.actual_vol) + unit + " на " + Money(job.actual_sum));
        const rtl::Currency rest = job.Remainder();
        // 100 raw is 0.01 of a currency unit, so a smaller remainder is not reported as an
        // underfill.
        if (rest >= rtl::Currency::FromRaw(100))
            s.lines.push_back("Недолив: " + Qty(job.req_vol - job.actual_vol) + unit + " на " +
                              core::utils::CurrStr(rest, true));
        s.lines.push_back("Заправка завершена: " + rtl::FormatDateTime("ddddd t", job.completed_at));
        s.lines.push_back("");
        s.lines.insert(s.lines.end(), advanceLines.begin(), advanceLines.end());
    }
    return s;
}

// A NaN price also fails this comparison and is refused.
bool PriceChangeValid(double price) { return price > 0.001; }

std::string TankCaption(std::int32_t number, const std::string& product, double freeVolume, const std::string& unit)
{
    std::string s = rtl::Format("Резервуар %d - %s", {number, product});
    // A negative free volume means it is unknown and leaves the caption without the bracketed
    // part; otherwise it is rounded to a whole number, 1234.5 giving 1235.
    if (freeVolume >= 0)
        s += " [Свободно: " + std::to_string(static_cast<long long>(std::llround(freeVolume))) + unit + "]";
    return s;
}

std::string CritTemperatureText(std::uint8_t state, std::int8_t celsius, std::int32_t secondsLeft)
{
    // States 2 and 3 share one text; the caller supplies the seconds left and has to ask again for
    // each new count.
    if (state == 2 || state == 3)
        return "Температура достигла критической отметки (" + std::to_string(int(celsius)) +
               "°C). Принудительный выход через " + std::to_string(secondsLeft) + " сек.";
    if (state == 4) return "СБОЙ МОДУЛЯ ТЕРМОКОНТРОЛЯ ТК3. КАК МОЖНО СКОРЕЕ ОБРАТИТЕСЬ В ТЕХНИЧЕСКУЮ СЛУЖБУ!";
    return "";
}

namespace {

// Half away from zero.
std::int32_t RoundAway(double v) { return static_cast<std::int32_t>(std::lround(v)); }

}  // namespace

// Whether the tank has a gauge is read once here and decides how the later calls treat levels. The
// delivery is held by reference and must outlive this object.
TPtFinishDelivery::TPtFinishDelivery(logistics::TFuelDeliveryData& delivery)
    : d_(delivery), gauge_(delivery.Tank().HasGauge())
{
    logistics::TDeliveryRecord& r = d_.Record();
    double v = 0;
    // Taking readings can fail even with a gauge, and the delivery's own Amount is then the
    // starting point. CalcFields has to run between the readings and the use of QtyByLm, which it
    // derives from them.
    if (gauge_ && d_.TakeGaugeReadings()) {
        d_.CalcFields();
        v = r.QtyByLm.value_or(0);
    } else {
        v = r.Amount.value_or(0);
    }
    volume_ = RoundAway(v);
    // A rounded volume below 1, zero and negative results included, is replaced by the waybill's;
    // with no waybill amount the volume is 0.
    if (volume_ < 1) volume_ = RoundAway(r.DocAmount.value_or(0));
}

void TPtFinishDelivery::ChangeVolume(double volume)
{
    // The new volume stays in this object until Confirm, whereas the levels below are removed from
    // the record immediately.
    volume_ = RoundAway(volume);
    if (gauge_) {
        d_.Record().InitialLevel.reset();
        d_.Record().FinalLevel.reset();
    }
}

void TPtFinishDelivery::InitialLevels(double& initial, double& final) const
{
    initial = final = 0;
    if (!gauge_) return;
    initial = d_.Record().InitialLevel.value_or(0);
    final = d_.Record().FinalLevel.value_or(0);
}

// Stores the levels as whole numbers before recalculating, since QtyByLm has to follow from the
// new pair. Unlike the constructor, it does not fall back to the waybill: a missing result gives a
// volume of 0.
void TPtFinishDelivery::SetLevels(double initial, double final)
{
    logistics::TDeliveryRecord& r = d_.Record();
    r.InitialLevel = RoundAway(initial);
    r.FinalLevel = RoundAway(final);
    d_.CalcFields();
    volume_ = RoundAway(r.QtyByLm.value_or(0));
}

void TPtFinishDelivery::Confirm()
{
    logistics::TDeliveryRecord& r = d_.Record();
    r.Amount = volume_;
    // Without a gauge, levels passed to SetLevels serve to work out the volume and are not kept in
    // the record.
    if (!gauge_) {
        r.InitialLevel.reset();
        r.FinalLevel.reset();
    }
}

}  // namespace station::terminal
