/*
 * Answers questions about one side by scanning its enabled pumps, and keeps the sides in a map
 * ordered by id. AddPump fills the full list, but the searches, order checks and Poll read only
 * the enabled list, so RefreshPumps must run after pumps are added or their enabling changes. That
 * list's sort order decides which pump wins when several match. Poll carries the busy pump, its
 * state timer and the hang-up flag from one call to the next.
 */
#include "devices/pumps/fueling_point.h"

#include <algorithm>

#include "core/base/time/monotime.h"
#include "data/events/event_values.h"
#include "devices/pumps/forecourt.h"
#include "platform/rtl/exceptions.h"

namespace pumps {

namespace {

std::int64_t NowMs() { return core::monotime::Millis(); }

// A pump without a product state sorts as 0.
std::int32_t SortOrderOf(TPump* p)
{
    TProductState* s = p->ProductState();
    return s ? s->SortOrder : 0;
}

}  // namespace

void TFuelingPoint::AddPump(TPump* pump) { all_.push_back(pump); }

void TFuelingPoint::RefreshPumps()
{
    enabled_.clear();
    for (TPump* p : all_)
        if (p->IsEnabled()) enabled_.push_back(p);
    // The stable sort keeps pumps with equal SortOrder in the order AddPump received them, so
    // first-match searches give repeatable results.
    std::stable_sort(enabled_.begin(), enabled_.end(),
                     [](TPump* a, TPump* b) { return SortOrderOf(a) < SortOrderOf(b); });
}

TPump* TFuelingPoint::FindByNozzle(std::int32_t nozzle) const
{
    for (TPump* p : enabled_)
        if (p->NozzleNumber() == nozzle) return p;
    return nullptr;
}

TPump* TFuelingPoint::FindByProduct(std::int32_t productCode) const
{
    // The product state is tested first, so a pump without one never matches. If two nozzles carry
    // the product, the earlier in sort order is taken, and its price and tank serve the order.
    for (TPump* p : enabled_)
        if (p->ProductState() && p->GetProductCode() == productCode) return p;
    return nullptr;
}

TPump* TFuelingPoint::FirstActivePump()
{
    for (TPump* p : enabled_) {
        // Refreshed before the state is read, so the choice rests on the current status.
        p->UpdateStatus();
        if (p->GetCtlState() != psInactive && p->GetCtlState() != psDisabled) return p;
    }
    return nullptr;
}

TPump* TFuelingPoint::ActivePump()
{
    if (enabled_.empty()) return nullptr;
    // The first pump is asked on behalf of the whole side. A positive answer is final: if that
    // nozzle belongs to no enabled pump the result is null, without trying the nozzle states
    // below.
    const std::int32_t lifted = enabled_.front()->GetLiftedNozzle();
    if (lifted > 0) return FindByNozzle(lifted);
    for (TPump* p : enabled_) {
        const std::uint8_t n = p->GetNozzleState();
        if (n == nsUp || n == nsMustDown) return p;
    }
    return nullptr;
}

TPump* TFuelingPoint::BusyPump()
{
    for (TPump* p : enabled_) {
        p->UpdateStatus();
        const std::int32_t owner = p->GetOwnerWs();
        // An owner from 0 to 255 counts as busy whichever workstation it is, this one included,
        // even when no job is running.
        if (p->HasJob() || (owner >= 0 && owner < 256)) return p;
    }
    return nullptr;
}

bool TFuelingPoint::HasJob()
{
    for (TPump* p : enabled_)
        if (p->HasJob()) return true;
    return false;
}

bool TFuelingPoint::IsCapturedByOther()
{
    for (TPump* p : enabled_)
        if (p->IsCapturedByOther()) return true;
    return false;
}

bool TFuelingPoint::IsCapturedBySelf()
{
    for (TPump* p : enabled_)
        if (p->GetOwnerWs() == fc_.site.wsid) return true;
    return false;
}

void TFuelingPoint::GetProductCodes(std::vector<std::int32_t>& codes) const
{
    // Appends without clearing the caller's vector; a product on two nozzles appears twice.
    for (TPump* p : enabled_) codes.push_back(p->GetProductCode());
}

std::int32_t TFuelingPoint::AmountToDose(std::int32_t productCode, std::uint8_t roundingMode, rtl::Currency amount)
{
    TPump* p = FindByProduct(productCode);
    if (!p)
        throw rtl::Exception("FP " + std::to_string(id_) + " does not have ProductCode " + std::to_string(productCode));
    std::int32_t ml = data::DozeFromCost(data::kDiscountAmount, roundingMode, 0, p->GetPrice(), amount);
    // The rounding settles the volume's last 10 ml step, never the money:
    // a step rounded up may cost more than the money (100.00 of diesel at
    // 63.80 as 1.57 l, 100.17), which the customer has not paid. Such a
    // dose goes back to the largest step within the money.
    if (amount > rtl::Currency())
        while (ml > 0 && data::RoundedMlDozeCost(ml, data::kDiscountAmount, 0, p->GetPrice()) > amount) ml -= 10;
    return ml;
}

rtl::Currency TFuelingPoint::DoseToAmount(std::int32_t productCode, std::int32_t ml)
{
    TPump* p = FindByProduct(productCode);
    if (!p)
        throw rtl::Exception("FP " + std::to_string(id_) + " does not have ProdictCode " + std::to_string(productCode));
    return data::RoundedMlDozeCost(ml, data::kDiscountAmount, 0, p->GetPrice());
}

bool TFuelingPoint::CheckOrder(std::int32_t productCode, std::int32_t ml, std::string& message)
{
    TPump* p = FindByProduct(productCode);
    if (!p) {
        message = "Нет раздаточного крана";
        return false;
    }
    const std::int32_t minDose = p->GetMinDose();
    if (ml < minDose) {
        message = "ТРК не может быть запущена меньше чем на " + FormatProductQty(*p, minDose);
        return false;
    }
    if (TTank* tank = p->Tank()) {
        double available = 0;
        std::int32_t code = 0;
        // CheckDose takes litres, so ml is divided by 1000: 2500 ml is passed as 2.5. Without a
        // tank the stock check is skipped and the order passes.
        if (!tank->CheckDose(available, false, code, ml / 1000.0)) {
            message = "ТРК не может быть запущена ввиду нехватки топлива в резервуаре";
            return false;
        }
    }
    return true;
}

bool TFuelingPoint::CheckOrderByAmount(std::int32_t productCode, std::uint8_t roundingMode, std::string& message,
                                       rtl::Currency amount)
{
    // The conversion runs first, so a product the side lacks raises from AmountToDose instead of
    // returning false with a message.
    return CheckOrder(productCode, AmountToDose(productCode, roundingMode, amount), message);
}

void TFuelingPoint::CheckAllInactive()
{
    TPump* firstInactive = nullptr;
    for (TPump* p : enabled_) {
        const std::uint8_t s = p->GetCtlState();
        // One pump in any other state means the side is already in use, so nothing is activated.
        // Disabled pumps don't block, but are not chosen either.
        if (s != psInactive && s != psDisabled) return;
        if (s == psInactive && !firstInactive) firstInactive = p;
    }
    if (firstInactive) firstInactive->Activate(fc_.site.wsid);
}

void TFuelingPoint::ActivateInactivePoints(TForecourt& fc)
{
    if (!fc.site.mainComputer) return;
    for (TFuelingPoint* point : fc.fuelingPoints.Items()) point->CheckAllInactive();
}

void TFuelingPoint::Poll()
{
    for (TPump* p : enabled_) {
        if (p->HasJob()) {
            // A new job lowers the flag. busy_ outlives the job, which lets later polls watch the
            // same pump until its nozzle is back.
            busy_ = p;
            hangUp_ = false;
            break;
        }
    }
    if (!busy_) return;
    TPump* b = busy_;
    const std::int64_t now = NowMs();
    const std::uint8_t state = b->GetCtlState();
    // The timer restarts only on a change of state, so repeated polls in psStarting let it grow
    // towards the limit.
    if (state != busyState_) {
        busyState_ = state;
        busyStateSinceMs_ = now;
    }
    const std::int32_t owner = b->GetOwnerWs();
    // The owning workstation acts, or the main computer when nobody owns the pump, so the others
    // don't send the same request.
    const bool handledHere = owner == fc_.site.wsid || (owner == kOwnerNobody && fc_.site.mainComputer);
    if (b->CanForceOutput() && handledHere && (state == psStarting || state == psCantStart) && b->Controller()) {
        // With polls each second from entering psStarting at 0 s, the first request goes out at 6
        // s and the next at 10 s, as both limits must be exceeded.
        if (state == psStarting && now - busyStateSinceMs_ > kForcedStartAfterMs &&
            (!forcedOnce_ || now - lastForcedStartMs_ > kForcedStartEveryMs)) {
            lastForcedStartMs_ = now;
            forcedOnce_ = true;
            b->Controller()->SetRequest(prForceOutput);
        }
    }
    if (b->HasJob()) return;
    // A nozzle that isn't down holds the flag back only while the lifted nozzle is this pump's
    // own.
    if (b->GetNozzleState() != nsDown && b->GetLiftedNozzle() == b->NozzleNumber()) return;
    hangUp_ = true;
}

// ---- TFuelingPoints ----

std::size_t TFuelingPoints::CountEnabled() const
{
    std::size_t n = 0;
    for (const auto& [id, fp] : items_)
        n += std::any_of(fp->AllPumps().begin(), fp->AllPumps().end(),
                         [](TPump* p) { return !p->PermanentOutOfService; });
    return n;
}

TFuelingPoint* TFuelingPoints::GetItem(std::size_t index) const
{
    if (index >= items_.size()) throw rtl::Exception("invalid fuelling point index " + std::to_string(index));
    // Index follows ascending id, not creation order: with ids 3 and 7, index 1 is side 7. The map
    // is walked step by step.
    return std::next(items_.begin(), static_cast<std::ptrdiff_t>(index))->second.get();
}

TFuelingPoint* TFuelingPoints::Find(std::int32_t id) const
{
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second.get();
}

TFuelingPoint* TFuelingPoints::FindOrCreate(std::int32_t id)
{
    if (TFuelingPoint* fp = Find(id)) return fp;
    std::unique_ptr<TFuelingPoint> fp;
    if (fc_.site.mainComputer)
        fp = std::make_unique<TFuelingPointLocal>(fc_, id);
    else
        fp = std::make_unique<TFuelingPointRemote>(fc_, id);
    // Taken before the move empties fp. The map keeps ownership, and the pointer stays valid as
    // other sides are added.
    TFuelingPoint* raw = fp.get();
    items_[id] = std::move(fp);
    return raw;
}

TFuelingPoint* TFuelingPoints::NextAfter(std::int32_t id) const
{
    // The id itself need not exist: with sides 1 and 4, both 1 and 2 lead to 4, and 4 gives null,
    // without wrapping round.
    auto it = items_.upper_bound(id);
    return it == items_.end() ? nullptr : it->second.get();
}

std::vector<TFuelingPoint*> TFuelingPoints::Items() const
{
    std::vector<TFuelingPoint*> out;
    for (const auto& [id, fp] : items_) out.push_back(fp.get());
    return out;
}

void TFuelingPoints::RefreshEnabledPumps()
{
    for (const auto& [id, fp] : items_) fp->RefreshPumps();
}

}  // namespace pumps
