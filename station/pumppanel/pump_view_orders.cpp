// Orders that do not start from the operator's entries: a stopped order
// resumed, cancelled or moved to another fuelling point, and the wholesale
// loading order of the loading sections window.
#include <algorithm>

#include "core/base/runtime/program_options.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "devices/terminals/shared/discount.h"
#include "station/pumppanel/pump_view_logic.h"
#include "station/pumppanel/pump_view_selectors.h"

namespace pumppanel {

// The order goes straight to the pump through StartByTerminal, without reading the dose, sum or
// payment type held by this view. Every refusal comes before the job order is built.
bool TPumpViewLogic::StartOrder(std::int32_t productCode, std::int32_t doseMl, const TLoadingOrder& loading,
                                double price)
{
    pumps::TPump* nozzle = point_.FindByProduct(productCode);
    if (!nozzle) return Fail("Не найден пистолет для нужного нефтепродукта");
    if (nozzle != pump_) {
        SetPump(nozzle);
        UpdateState();
    }
    // Compares again after SetPump, because going on with another pump, or none, would start the
    // dose on the wrong nozzle or dereference null.
    if (pump_ != nozzle) return Fail("Не удалось захватить нужный пистолет");
    pumps::TTank* tank = pump_->Tank();
    // A density under 0.0001, so also zero or a negative one, counts as unknown and is refused
    // like a missing tank.
    if (!tank || tank->GetDensity() < 0.0001) return Fail("Отпуск невозможен. Неизвестна плотность нефтепродукта.");
    // The list stays empty for a negative price such as -1, while a price of 0 is a real one and
    // adds an entry.
    auto discounts = terminals::NewDiscountList(nullptr);
    // A price of the loading order is the unit price of the whole dose.
    if (price >= 0) discounts->Add(terminals::NewDiscount(0, 2, nullptr, price), nullptr);
    pumps::TJobOrder order;
    order.dose = doseMl;
    order.paymentKind = kPayWholesale;
    order.terminalId = 0;
    order.prepaid = true;
    order.receiptMode = 1;
    order.receiptModeFixed = 1;
    order.discounts = discounts;
    order.wholesaleOrderId = loading.orderId;
    order.wholesaleData = loading.data;
    order.wholesaleIsTrailer = loading.trailer;
    order.wholesaleSection = loading.section;
    const bool started = pump_->StartByTerminal(order);
    UpdateState();
    return started;
}

void TPumpViewLogic::ResumeJob()
{
    if (!pump_) return;
    pump_->ContinueJob();
    UpdateState();
}

void TPumpViewLogic::CancelJob()
{
    if (!pump_) return;
    pump_->CancelStart();
    UpdateState();
}

// Returns false without a message when there is no job or the choice matches no target; the other
// refusals tell the operator why.
bool TPumpViewLogic::TransferDose(const std::vector<TPumpViewLogic*>& views, IPaymentSelectors& selectors)
{
    if (!pump_ || !pump_->HasJob()) return false;
    if (core::DisableDoseTransfer()) return Fail("Переброс дозы запрещен настройками");
    // Only an untouched order moves: a single millilitre already delivered blocks the transfer.
    if (pump_->GetJobOutput() > 0) return Fail("Переброс дозы невозможен: был отпуск топлива");
    const char* timedOut = "Переброс дозы запрещен: Превышено допустимое время простоя ТРК";
    if (pump_->StartTimeoutExpired()) return Fail(timedOut);
    const std::int32_t product = pump_->ProductCode();
    std::vector<TPumpViewLogic*> targets;
    TPumpNoSet allowed;
    for (TPumpViewLogic* v : views) {
        if (!v || v == this || !v->IsFree() || v->PointNo() > 255) continue;
        pumps::TPump* nozzle = v->Point().FindByProduct(product);
        if (!nozzle || nozzle->IsCapturedByOther()) continue;
        // A point whose active pump holds another product is skipped even though it has a nozzle
        // for this one; a point with no active pump qualifies.
        if (pumps::TPump* active = v->Point().ActivePump(); active && active->ProductCode() != product) continue;
        targets.push_back(v);
        allowed.set(static_cast<std::size_t>(v->PointNo()));
    }
    if (targets.empty()) return Fail("Переброс дозы невозможен: больше нет ТРК с таким НП или ТРК заняты");
    const int chosen = selectors.SelectPumpNo(allowed);
    auto target = std::find_if(targets.begin(), targets.end(), [&](TPumpViewLogic* v) { return v->PointNo() == chosen; });
    if (target == targets.end()) return false;
    // Checked a second time because the allowed idle time can run out while the operator is
    // choosing.
    if (pump_->StartTimeoutExpired()) return Fail(timedOut);
    (*target)->TakeOrderFrom(*this);
    return true;
}

void TPumpViewLogic::TakeOrderFrom(TPumpViewLogic& source)
{
    pumps::TPump* from = source.pump_;
    if (!from || &source == this) return;
    pumps::TPump* nozzle = point_.FindByProduct(from->ProductCode());
    if (!nozzle) return;
    // The pump is switched before the order fields are copied, so nothing SetPump does to them can
    // overwrite the order taken over.
    if (nozzle != pump_) SetPump(nozzle);
    account_ = source.account_;
    if (IsCouponPayment(source.paymentType_)) couponNumbers_.Assign(&source.couponNumbers_);
    accountText_ = source.accountText_;
    lotteryTicket_ = source.lotteryTicket_;
    paymentType_ = source.paymentType_;
    subId_ = source.subId_;
    cardNumber_ = source.cardNumber_;
    discountCardKind_ = source.discountCardKind_;
    discountCardNumber_ = source.discountCardNumber_;
    proportionalDiscount_ = source.proportionalDiscount_;
    // This shares the source's list object, so the source is reset only afterwards; in the reverse
    // order this view would pick up the reset list.
    discounts_ = source.discounts_;
    source.ResetDiscountList();
    pump_->TakeJobFrom(*from);
    // Both views re-derive their state only once the job has changed pumps.
    source.UpdateState();
    UpdateState();
}

}  // namespace pumppanel
