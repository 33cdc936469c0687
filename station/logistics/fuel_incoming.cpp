/*
 * Carries the operator's side of one running fuel delivery, from the opening of its window to its
 * closing, and keeps the list of open windows. Input is checked, and doubtful figures confirmed,
 * before an act is printed or the delivery is finished through TFuelDeliveries. Once the delivery
 * has ended, the finished flag is set and the delivery pointer cleared together, and the
 * operations that change the delivery refuse to run. Closing the window shuts the tank's valve and
 * cancels whatever was not finished, so the close question must come before it.
 */
#include "station/logistics/fuel_incoming.h"

#include <algorithm>
#include <cmath>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/reports/report_manager.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/tank.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "station/data/station_data.h"

namespace logistics {

namespace {

// Red sits in the low byte here and blue would sit in the third, the reverse of the usual RRGGBB
// notation.
constexpr std::uint32_t kRed = 0x0000FF, kMaroon = 0x000080, kGreen = 0x008000;

}  // namespace

// The top bit is masked off before the choice, so 0x82 shows the same text as 2. Codes 8 to 127
// have no text and give nullopt.
std::optional<TValveDisplay> ValveDisplayOf(std::uint8_t state)
{
    switch (state & 0x7F) {
    case 0:
    case 7:
        return TValveDisplay{"НЕТ СВЯЗИ", kRed};
    case 1:
        return TValveDisplay{"КЛАПАН ЗАКРЫТ", kMaroon};
    case 2:
        return TValveDisplay{"КЛАПАН ОТКРЫТ", kGreen};
    case 3:
        return TValveDisplay{"НЕ ОТКРЫВАЕТСЯ", kRed};
    case 4:
        return TValveDisplay{"НЕ ЗАКРЫВАЕТСЯ", kRed};
    case 5:
        return TValveDisplay{"КЛАПАН ОТКРЫВАЕТСЯ", kGreen};
    case 6:
        return TValveDisplay{"КЛАПАН ЗАКРЫВАЕТСЯ", kGreen};
    default:
        return std::nullopt;
    }
}

// Anything but a plain non-negative number counts as 0, which MinutesLeft takes as no expected
// time. " 45 " gives 45; "-5", "4.5" and an empty answer give 0.
std::int32_t ExpectedMinutesOf(bool answered, const std::string& typed)
{
    if (!answered)
        return 0;
    const std::string text = rtl::text::Trim(typed);
    // Nine digits at most keep the value, 999999999 at the largest, within int32, so stol cannot
    // overflow or throw.
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return static_cast<std::int32_t>(std::stol(text));
}

// With 30 minutes expected, a window opened at 10:00 has 18 left at 10:12:30: the 12.5 minutes
// passed are floored to 12. An overdue delivery stays at 0.
std::int32_t MinutesLeft(std::int32_t expectedMinutes, rtl::TDateTime opened, rtl::TDateTime now)
{
    if (expectedMinutes <= 0)
        return 0;
    // Time values are in days, hence the factor 24 * 60. The small addition keeps a whole minute
    // from being floored to the one before when the difference comes out as, say, 11.9999999999.
    const auto passed = static_cast<std::int32_t>(std::floor((now.Value() - opened.Value()) * 24 * 60 + 1e-9));
    return std::max(0, expectedMinutes - passed);
}

// The delivery is only pointed to, not owned. Tank number, direction, mode and product are copied
// because they are still needed after the delivery is gone.
TFuelIncomingLogic::TFuelIncomingLogic(TFuelDeliveries& deliveries, TFuelDeliveryData& delivery,
                                       TIncomingPorts ports)
    : deliveries_(deliveries),
      delivery_(&delivery),
      ports_(std::move(ports)),
      tankNo_(delivery.Tank().TankNo),
      isInput_(delivery.IsInput()),
      automatic_(delivery.Automatic())
{
    productCode_ = delivery.Tank().GetProductCode();
    if (const pumps::TProductState* p = delivery.Tank().ProductState())
        productName_ = p->ProductName;
    opened = ports_.now ? ports_.now() : rtl::Now();
}

std::string TFuelIncomingLogic::Caption() const
{
    return rtl::Format(isInput_ ? "Прием %s в резервуар №%d" : "Возврат %s из резервуара №%d",
                       {productName_, tankNo_});
}

std::string TFuelIncomingLogic::PartyLabel() const { return isInput_ ? "Поставщик" : "Получатель"; }

bool TFuelIncomingLogic::TruckRoute() const { return core::TruckVolumeIsActual(); }

bool TFuelIncomingLogic::ShowMeasureButtons() const { return delivery_->Tank().HasGauge(); }

bool TFuelIncomingLogic::ShowValve() const
{
    return deliveries_.Services().valves && delivery_->Tank().CCDChannelNo > 0;
}

bool TFuelIncomingLogic::ShowSold() const { return core::DontLockPumpsOnProductInput(); }

// The finished check comes first because the delivery pointer is null by then; the text falls back
// to 0.
std::string TFuelIncomingLogic::SoldText() const
{
    return "Отпущено: " + rtl::FormatFloat("0.##", finished_ ? 0 : delivery_->SoldSinceStart());
}

std::optional<TValveDisplay> TFuelIncomingLogic::ValveState() const
{
    if (!ShowValve())
        return std::nullopt;
    return ValveDisplayOf(deliveries_.Services().valves->State(delivery_->Tank().CCDChannelNo));
}

// Empty for a return or a tank without a product state; Ok then leaves the record's fuel class
// alone.
std::vector<std::int32_t> TFuelIncomingLogic::FuelClasses() const
{
    const pumps::TProductState* p = delivery_->Tank().ProductState();
    if (!isInput_ || !p)
        return {};
    return {p->FuelClasses.begin(), p->FuelClasses.end()};
}

// The final flag is set when the delivery is about to be finished. Without it a mass mismatch is
// neither asked about nor recorded in a deficit act, while the validation and the calibrated
// volume question apply in both cases.
bool TFuelIncomingLogic::CheckAndCalc(bool final)
{
    std::string message;
    if (!delivery_->Validate(message)) {
        core::ShowError(message, "Ошибка");
        return false;
    }
    std::int32_t calibrated = 0;
    if (delivery_->CalibratedVolumeDiffers(calibrated) &&
        !core::WarnConfirm(rtl::Format("ВНИМАНИЕ! Объем по документу не совпадает с тарированным объемом "
                                       "бензовоза (%dл). Продолжить?",
                                       {calibrated}),
                           "Подтвердите"))
        return false;
    // The mass check stands before the flag, so it also runs for the supply act, where its result
    // does not stop anything.
    if (core::TruckVolumeIsActual() && !delivery_->CheckTruckMassAgainstDocument() && final) {
        if (!core::WarnConfirm("Расхождение между данными документа и данными фактического замера слишком "
                               "большие. Принять к учету данные фактического замера?",
                               "Подтвердите"))
            return false;
        // The shortage is recorded on paper as the measurement is taken.
        if (ports_.acts && ports_.acts->DeficitActExists()) {
            // The printed rows are built from the record as it stands, so the number and the
            // calculated fields must be set before them.
            delivery_->AssignActNumber();
            delivery_->CalcFields();
            ports_.acts->PrintDeficitAct(DeliveryRecordRows(delivery_->Record()));
        }
    }
    return true;
}

bool TFuelIncomingLogic::ShowSupplyActButton() const { return ports_.acts && ports_.acts->SupplyActExists(); }

// Returns false when nothing was printed: the delivery is over, there is no acts port, or the
// checks failed or were declined.
bool TFuelIncomingLogic::PrintSupplyAct()
{
    if (finished_ || !ports_.acts || !CheckAndCalc(false))
        return false;
    delivery_->AssignActNumber();
    delivery_->CalcFields();
    ports_.acts->PrintSupplyAct(DeliveryRecordRows(delivery_->Record()));
    return true;
}

namespace {

class TReportDeliveryActs final : public IDeliveryActs {
public:
    bool SupplyActExists() override { return Reports().SupplyActTemplateExists(); }
    bool DeficitActExists() override { return Reports().DeficitActTemplateExists(); }
    void PrintSupplyAct(const db::TDeskRows& rows) override { Reports().PrintSupplyAct(rows); }
    void PrintDeficitAct(const db::TDeskRows& rows) override { Reports().PrintDeficitAct(rows); }

private:
    static station::reports::TExtReports Reports() { return station::reports::TExtReports(station::reports::GetReportManager()); }
};

}  // namespace

// Created on the first call and kept until the program ends, so callers may hold the reference.
IDeliveryActs& StationDeliveryActs()
{
    static TReportDeliveryActs acts;
    return acts;
}

// True only when the delivery was finished. On false it still runs and the window can try again.
bool TFuelIncomingLogic::Ok(std::int32_t chosenFuelClass)
{
    if (finished_ || !CheckAndCalc(true))
        return false;
    TDeliveryRecord& r = delivery_->Record();
    // A choice of 0 means no class and is stored as null. A record without a class compares as 0,
    // so choosing 0 leaves it untouched.
    if (r.FuelClass.value_or(0) != chosenFuelClass && !FuelClasses().empty())
        r.FuelClass = chosenFuelClass == 0 ? std::nullopt : std::optional<std::int32_t>(chosenFuelClass);
    bool done = false;
    try {
        done = deliveries_.FinishFuelDelivery(tankNo_);
    } catch (...) {
        // Stored but not recorded: the delivery is over all the same.
        if (!deliveries_.Find(tankNo_)) {
            // Marking the end here keeps Closed from cancelling a delivery that is already stored.
            // If the delivery is still found, the state stays as it was and the operator can retry
            // after the error.
            finished_ = true;
            delivery_ = nullptr;
        }
        throw;
    }
    if (!done)
        return false;
    finished_ = true;
    delivery_ = nullptr;
    return true;
}

bool TFuelIncomingLogic::MeasureInitialLevels()
{
    if (finished_)
        return false;
    if (delivery_->Record().InitialLevel &&
        !core::Confirm("Начальный уровень уже установлен. Вы действительно хотите его измерить и заменть "
                       "существующее значение уровня?",
                       "Подтвердите"))
        return false;
    delivery_->TakeInitialGaugeReadings();
    return true;
}

bool TFuelIncomingLogic::MeasureFinalLevels()
{
    if (finished_)
        return false;
    if (!delivery_->TakeGaugeReadings()) {
        core::ShowError("Уровень нестабилен", "Ошибка");
        return false;
    }
    return true;
}

bool TFuelIncomingLogic::UseTankQtyAsTruckAmount()
{
    if (finished_)
        return false;
    if (!delivery_->UseTankQtyAsTruckAmount()) {
        core::ShowError("Неправильная величина взлива", "Ошибка");
        return false;
    }
    return true;
}

// Only asks; the cancelling itself is done by Closed. A finished delivery closes without a
// question.
bool TFuelIncomingLogic::CloseQuery()
{
    if (finished_)
        return true;
    if (!delivery_->CanCancel()) {
        core::ShowError("Этот прием НП отменить нельзя", "Ошибка");
        return false;
    }
    return core::Confirm("Вы действительно хотите отменить прием НП?", "Подтвердите");
}

// Runs after a successful finish as well as for a cancel, since the valve has to be shut in both
// cases.
void TFuelIncomingLogic::Closed()
{
    // The tank is kept by number: after OK the delivery module is gone.
    IDeliveryValves* valves = deliveries_.Services().valves;
    pumps::TTank* tank = deliveries_.Services().data->Forecourt().tanks.Find(tankNo_);
    if (valves && tank && tank->CCDChannelNo > 0) {
        const std::int32_t channel = tank->CCDChannelNo;
        valves->Switch(channel, false);
        // The wait lasts only while the valve reports open (2). Any other state ends it, including
        // 6, closing, which raises no error.
        if (valves->State(channel) == 2) {
            if (ports_.showWait)
                ports_.showWait("Закрытие клапана");
            while (valves->State(channel) == 2) {
                // Runs on the main thread, so messages are pumped between polls to keep the
                // windows responding.
                if (ports_.processMessages)
                    ports_.processMessages();
                if (ports_.sleepMs)
                    ports_.sleepMs(100);
            }
            const std::uint8_t state = valves->State(channel);
            if (ports_.showWait)
                ports_.showWait("");
            if (state == 0 || state == 7)
                core::ShowError("НЕТ СВЯЗИ C УУЗК", "Ошибка");
            else if (state == 4)
                core::ShowError("КЛАПАН НЕ ЗАКРЫВАЕТСЯ", "Ошибка");
        }
    }
    // Skipped after a successful Ok, so a stored delivery gets no cancel record.
    if (!finished_) {
        deliveries_.CancelFuelDelivery(tankNo_);
        delivery_ = nullptr;
        finished_ = true;
    }
}

// Windows are not owned: each must be removed before it is destroyed. A second window for the same
// tank replaces the first.
void TIncomingWindows::Add(TFuelIncomingLogic* window) { windows_[window->TankNo()] = window; }

void TIncomingWindows::Remove(std::int32_t tankNo) { windows_.erase(tankNo); }

TFuelIncomingLogic* TIncomingWindows::Find(std::int32_t tankNo) const
{
    const auto it = windows_.find(tankNo);
    return it == windows_.end() ? nullptr : it->second;
}

// An open window blocks even when its delivery has already finished, and its message replaces the
// one from the deliveries.
bool TIncomingWindows::CheckNoFuelDeliveries(TFuelDeliveries& deliveries, std::string& message) const
{
    bool ok = deliveries.CheckNoTankInDelivery(message);
    if (!windows_.empty()) {
        message = "Прием/возврат нефтепродукта должен быть окончен";
        ok = false;
    }
    return ok;
}

// With several tanks receiving the product the longest wait counts: 12 and 30 minutes left give
// 30. Returns 0 when no window matches.
std::int32_t TIncomingWindows::GetDeliveryMinutesLeft(std::int32_t productCode, rtl::TDateTime now) const
{
    std::int32_t most = 0;
    for (const auto& [tank, window] : windows_) {
        TFuelDeliveryData* d = window->Delivery();
        // A window whose delivery has ended may still be listed, so the null check must come
        // before the product is read.
        if (!d || d->Tank().GetProductCode() != productCode)
            continue;
        most = std::max(most, MinutesLeft(window->expectedMinutes, window->opened, now));
    }
    return most;
}

}  // namespace logistics
