// The pumps behind the outdoor terminals' orders (see
// external_order_forecourt.h).
#include "station/app/external_order_forecourt.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/runtime/log.h"
#include "core/base/runtime/program_options.h"
#include "devices/pumps/forecourt.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/station_data.h"

namespace station {

namespace {

constexpr std::int32_t kNoShift = 2;
constexpr std::int32_t kStateRefused = 32;
constexpr std::int32_t kPumpBusy = 33;
constexpr std::int32_t kPointTaken = 34;
constexpr std::int32_t kNoFuelingPoint = 35;
constexpr std::int32_t kNoPumpOfProduct = 36;
constexpr std::int32_t kPumpDisabled = 37;
constexpr std::int32_t kNoProduct = 49;
constexpr std::int32_t kDelivery = 50;
constexpr std::int32_t kPanelWaitsForCard = 54;
constexpr std::int32_t kPanelWaitingForCard = 3;

bool BusyState(std::uint8_t s)
{
    return s == pumps::psNoLink || s == pumps::psError || s == pumps::psLinkLoss || s == pumps::psDisabled;
}

// The job's own values of the refusal line.
std::string JobValues(const pumps::TPump& p)
{
    return rtl::Format("%d/%d/%d", {static_cast<int>(p.StartStage), static_cast<int>(p.FinishStage),
                                    static_cast<int>(p.StageFailed)});
}

void CopyName(const std::string& utf8, char* buffer, std::size_t capacity)
{
    const std::string text = rtl::codec::FromUtf8(utf8);
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

bool RunsOrder(const pumps::TPumpJob& job, std::int32_t orderId)
{
    return job.OrderKind == 2 && job.OpCardData.TranID == orderId;
}

}  // namespace

std::int32_t OrderStateOfPumpState(std::uint8_t s)
{
    switch (s) {
    case pumps::psOutput:
    case pumps::psStopping:
    case pumps::psPausing:
    case pumps::psPendingOverflow:
    case pumps::psOverflow: return 3;
    case pumps::psStarting: return 2;
    case pumps::psPaused:
    case pumps::psResuming: return 4;
    default: return 5;
    }
}

TForecourtExternalOrders::TForecourtExternalOrders(TData& data, TOrderPanelHooks panels)
    : data_(data), panels_(std::move(panels))
{
}

pumps::TPump* TForecourtExternalOrders::Pump(std::int32_t pumpId)
{
    pumps::TPump* pump = pumpId > 0 ? data_.Forecourt().pumps.Find(pumpId) : nullptr;
    if (pump) pump->UpdateStatus();
    return pump;
}

bool TForecourtExternalOrders::ShiftUsable() { return data_.IsRelayInProgress() && !data_.Shift().closing; }

bool TForecourtExternalOrders::PointTaken(pumps::TFuelingPoint& point, std::int32_t termId)
{
    for (pumps::TPump* p : point.AllPumps()) {
        p->UpdateStatus();
        const std::int32_t owner = p->GetOwnerWs();
        if (owner != pumps::kOwnerNobody && (termId < 0 || owner != pumps::TerminalOwnerId(termId))) return true;
        if (p->HasJob()) return true;
    }
    return false;
}

std::int32_t TForecourtExternalOrders::PanelState(std::int32_t pumpId)
{
    return panels_.panelState ? panels_.panelState(pumpId) : -1;
}

std::int32_t TForecourtExternalOrders::MinStartDoseMl()
{
    if (minStartDoseMl_ >= 0) return minStartDoseMl_;
    minStartDoseMl_ = 0;
    try {
        const db::TDeskRows rows = data_.Connection().Query("SELECT \"MinStartDoze\" FROM \"afscfg\"");
        if (!rows.Rows.empty() && !rtl::VarIsNull(rows.Rows.front()[0]) && !rows.Rows.front()[0].IsEmpty())
            minStartDoseMl_ = static_cast<std::int32_t>(std::llround(rtl::VarToDouble(rows.Rows.front()[0]) * 1000));
    } catch (const std::exception& e) {
        core::Log("APP", std::string("Минимальная доза запуска не прочитана: ") + e.what());
    }
    return minStartDoseMl_;
}

std::int32_t TForecourtExternalOrders::ChoosePump(std::int32_t termId, std::int32_t fuelingPoint,
                                                  std::int32_t productCode, bool driverTakesCardPanel,
                                                  TOrderPump& chosen)
{
    pumps::TForecourt& fc = data_.Forecourt();
    if (!ShiftUsable()) return kNoShift;
    if (!fc.products.Find(productCode)) return kNoProduct;
    pumps::TFuelingPoint* point = fc.fuelingPoints.Find(fuelingPoint);
    if (!point) return kNoFuelingPoint;
    pumps::TPump* pump = nullptr;
    for (pumps::TPump* p : point->AllPumps())
        if (p->GetProductCode() == productCode && (!pump || (!pump->IsEnabled() && p->IsEnabled()))) pump = p;
    if (!pump) return kNoPumpOfProduct;
    chosen.pumpId = pump->ID();
    if (PointTaken(*point, termId)) return kPointTaken;
    if (!pump->IsEnabled()) return kPumpDisabled;
    const std::uint8_t state = pump->GetCtlState();
    if (BusyState(state)) return kPumpBusy;
    if (state == pumps::psInputProduct && !core::DontLockPumpsOnProductInput()) return kDelivery;
    if (state != pumps::psIdle && state != pumps::psInactive) return kStateRefused;
    if (!pump->IsCapturedBy(termId)) {
        const std::int32_t panel = PanelState(pump->ID());
        if (panel == kPanelWaitingForCard) {
            if (!driverTakesCardPanel) return kPanelWaitsForCard;
        } else if (panel >= 0 && panels_.panelFree && !panels_.panelFree(pump->ID())) {
            return kPointTaken;
        }
    }
    chosen.price = pump->GetPrice().ToDouble();
    chosen.minDoseMl = std::max(pump->GetMinDose(), MinStartDoseMl());
    chosen.maxDoseMl = pump->GetMaxDose();
    chosen.section = pump->DefaultCashlessEcrSection;
    return 0;
}

std::int32_t TForecourtExternalOrders::CheckTankDose(std::int32_t pumpId, std::int32_t doseMl)
{
    pumps::TPump* pump = Pump(pumpId);
    pumps::TTank* tank = pump ? pump->Tank() : nullptr;
    if (!tank) return 0;
    double available = 0;
    std::int32_t code = 0;
    if (tank->CheckDose(available, false, code, doseMl / 1000.0)) return 0;
    return code != 0 ? code : pumps::kDoseErrorDeadRemainder;
}

std::string TForecourtExternalOrders::PumpStateText(std::int32_t pumpId)
{
    pumps::TPump* pump = Pump(pumpId);
    if (!pump) return {};
    std::string text = rtl::Format(" (%d/%d/", {static_cast<int>(pump->GetCtlState()), PanelState(pumpId)}) +
                       JobValues(*pump);
    if (pumps::TFuelingPoint* point = pump->FuelingPoint())
        for (pumps::TPump* other : point->AllPumps())
            if (other != pump && other->HasJob())
                text += rtl::Format(" !%d:%d/", {other->ID(), static_cast<int>(other->GetCtlState())}) +
                        JobValues(*other);
    return text;
}

std::string TForecourtExternalOrders::ProductName(std::int32_t productCode)
{
    pumps::TProductState* product = data_.Forecourt().products.Find(productCode);
    return product ? product->GetProductName() : std::string();
}

bool TForecourtExternalOrders::ReservePump(std::int32_t termId, std::int32_t pumpId)
{
    pumps::TPump* pump = Pump(pumpId);
    if (!pump || !pump->CaptureFor(termId)) return false;
    if (pump->GetCtlState() == pumps::psIdle) return true;
    pump->ReleaseFor(termId);
    return false;
}

void TForecourtExternalOrders::ReleasePump(std::int32_t termId, std::int32_t pumpId)
{
    if (pumps::TPump* pump = Pump(pumpId)) pump->ReleaseFor(termId);
}

bool TForecourtExternalOrders::HeldElsewhere(std::int32_t pumpId)
{
    pumps::TPump* pump = Pump(pumpId);
    return pump && pump->IsCapturedByOther();
}

void TForecourtExternalOrders::StartPump(std::int32_t termId, std::int32_t pumpId, const TOrderStart& start)
{
    pumps::TPump* pump = Pump(pumpId);
    if (!pump) throw rtl::Exception(rtl::Format("ТРК %d не найдена", {pumpId}));
    pumps::TJobOrder order;
    order.dose = start.doseMl;
    order.moneyDose = start.byMoney;
    order.bySum = start.byMoney;
    order.moneyAmount = start.sum;
    order.paidSum = rtl::Currency::FromDouble(start.sum);
    order.paymentKind = start.paymentType;
    order.terminalId = termId;
    order.prepaid = true;
    order.receiptMode = static_cast<std::uint8_t>(start.receiptMode);
    order.terminalOrder = true;
    order.terminalCardNumber = start.cardNumber;
    order.terminalTranId = start.orderId;
    std::int32_t code = pumps::kStartAccepted;
    if (!pump->StartByTerminal(order, &code))
        throw rtl::Exception(rtl::Format("ТРК %d не запущена (код %d)", {pumpId, code}));
}

bool TForecourtExternalOrders::PumpRunsOrder(std::int32_t pumpId, std::int32_t orderId)
{
    pumps::TPump* pump = Pump(pumpId);
    return pump && pump->HasJob() && RunsOrder(pump->Job, orderId);
}

void TForecourtExternalOrders::StopPump(std::int32_t, std::int32_t pumpId)
{
    pumps::TPump* pump = Pump(pumpId);
    if (!pump) return;
    if (panels_.cancelJob && panels_.cancelJob(pumpId)) return;
    const std::uint8_t state = pump->GetCtlState();
    if (state == pumps::psOutput || state == pumps::psStarting || state == pumps::psCantStart) {
        core::Logf("APP", "Остановка отпуска, сторона %d", {pump->FpID()});
        pump->StopOrCancel();
    }
    core::Log("APP", "Сброс колонки");
    if (pump->StartStage != 0) pump->CancelStart();
}

bool TForecourtExternalOrders::OrderState(std::int32_t pumpId, std::int32_t orderId, NrOrderState& state)
{
    pumps::TPump* pump = Pump(pumpId);
    if (!pump) return false;
    if (pump->HasJob() && RunsOrder(pump->Job, orderId)) {
        state.state = OrderStateOfPumpState(pump->GetCtlState());
        state.fuelingPointId = pump->FpID();
        state.productCode = pump->GetProductCode();
        state.volumeMl = pump->GetOutputSoFar();
        state.amount = pump->DoseToAmount(state.volumeMl).ToDouble();
        state.price = state.state > 2 ? pump->GetPrice().ToDouble() : 0;
        if (state.state > 2) {
            state.volumeMl = pump->GetJobOutput();
            state.amount = pump->GetJobOutputAmount().ToDouble();
        }
        if (state.header.level > 1) state.jobNumber = static_cast<std::int32_t>(pump->Job.JobId);
        return true;
    }
    // A finished order: what the pump kept of its last job.
    if (!RunsOrder(pump->LastJob, orderId)) return false;
    const pumps::TPumpJob& job = pump->LastJob;
    state.state = 7;
    state.fuelingPointId = pump->FpID();
    state.productCode = job.OpCardData.ProductCode ? job.OpCardData.ProductCode : pump->GetProductCode();
    state.volumeMl = job.FinalDose;
    state.price = job.OpCardData.Price;
    state.amount = std::round(job.FinalDose / 1000.0 * job.OpCardData.Price * 100) / 100;
    if (state.header.level > 1) state.jobNumber = static_cast<std::int32_t>(job.JobId);
    return true;
}

void TForecourtExternalOrders::DescribeFuelingPoint(bool, NrFuelingPointInfo& info)
{
    pumps::TForecourt& fc = data_.Forecourt();
    info.value2 = 0;
    info.nozzleCount = 0;
    pumps::TFuelingPoint* point = fc.fuelingPoints.Find(info.fuelingPoint);
    if (!point) return;
    info.fuelingPoint = point->ID();
    const std::int32_t link = panels_.linkState ? panels_.linkState() : 0;
    info.value2 = !ShiftUsable() || PointTaken(*point, -1) || link == 3 || link == 5 ? 2 : 1;
    std::uint8_t n = 0;
    for (pumps::TPump* pump : point->AllPumps()) {
        if (n == NR_FP_NOZZLES) break;
        info.productCodes[n] = static_cast<std::uint8_t>(pump->GetProductCode());
        std::string name;
        if (pumps::TTank* tank = pump->Tank())
            if (pumps::TProductState* product = tank->ProductState()) name = product->GetProductName();
        CopyName(name, info.productNames[n], NR_FP_NAME_CAPACITY);
        info.prices[n] = pump->GetPrice().ToDouble();
        info.minVolumes[n] = std::max(pump->GetMinDose(), MinStartDoseMl()) / 1000.0;
        info.values3[n] = pump->GetMaxDose() / 1000.0;
        ++n;
    }
    info.nozzleCount = n;
}

}  // namespace station
