// The protocol-free dispenser; see the header.
#include "devices/pumps/testing/dispenser_model.h"

#include <algorithm>

namespace pumps::testing {

// totalisers_ takes its size from prices_, so prices_ must stay declared first. A count below 1
// still gives one nozzle.
TDispenserModel::TDispenserModel(int nozzles)
    : prices_(static_cast<size_t>(std::max(nozzles, 1)), 0), totalisers_(prices_.size(), 0)
{
}

void TDispenserModel::SetPrices(const std::vector<std::int64_t>& pricesMinor)
{
    // A shorter list leaves the remaining nozzles at their old prices; surplus entries are
    // dropped.
    for (size_t i = 0; i < pricesMinor.size() && i < prices_.size(); ++i) prices_[i] = pricesMinor[i];
    if (phase_ == Phase::NotProgrammed) phase_ = Phase::Idle;
}

std::int64_t TDispenserModel::Price(int nozzle) const
{
    return nozzle >= 1 && nozzle <= NozzleCount() ? prices_[static_cast<size_t>(nozzle - 1)] : 0;
}

void TDispenserModel::Authorise(bool byMoney, std::int64_t preset, const std::vector<int>& nozzles)
{
    // In any other phase the call is ignored without a sign to the caller, so a running filling
    // keeps its preset and volume.
    if (phase_ != Phase::Idle && phase_ != Phase::Completed) return;
    byMoney_ = byMoney;
    preset_ = preset;
    allowed_ = nozzles;
    volume_ = 0;
    active_ = 0;
    phase_ = Phase::Authorised;
    // Allowed() reads allowed_, so this check has to follow the assignment above.
    if (lifted_ != 0 && Allowed(lifted_)) {
        active_ = lifted_;
        phase_ = Phase::Filling;
    }
}

void TDispenserModel::Stop()
{
    if (phase_ == Phase::Filling || phase_ == Phase::Suspended) Complete();
    else if (phase_ == Phase::Authorised) phase_ = Phase::Idle;
}

void TDispenserModel::Suspend()
{
    if (phase_ == Phase::Filling) phase_ = Phase::Suspended;
}

void TDispenserModel::Resume()
{
    if (phase_ == Phase::Suspended) phase_ = Phase::Filling;
}

void TDispenserModel::Reset()
{
    // A running or suspended filling ignores the reset; it has to be completed by Stop, Hang or
    // its target first.
    if (phase_ == Phase::Completed || phase_ == Phase::Authorised || phase_ == Phase::Off) phase_ = Phase::Idle;
}

void TDispenserModel::Lift(int nozzle)
{
    lifted_ = nozzle;
    if (phase_ == Phase::Authorised && Allowed(nozzle)) {
        active_ = nozzle;
        phase_ = Phase::Filling;
    }
}

void TDispenserModel::Hang()
{
    lifted_ = 0;
    if (phase_ == Phase::Filling || phase_ == Phase::Suspended) Complete();
}

void TDispenserModel::SetTotaliser(int nozzle, std::int64_t ml)
{
    if (nozzle >= 1 && nozzle <= NozzleCount()) totalisers_[static_cast<size_t>(nozzle - 1)] = ml;
}

void TDispenserModel::Step()
{
    if (phase_ != Phase::Filling) return;
    const std::int32_t target = Target();
    const std::int32_t next = std::min(volume_ + flow_, target);
    // The totaliser grows by this step's share, so it must be updated before volume_ is
    // overwritten. With a flow of 1000 and a target of 2500 the steps add 1000, 1000 and 500.
    totalisers_[static_cast<size_t>(active_ - 1)] += next - volume_;
    volume_ = next;
    if (volume_ >= target) Complete();
}

std::int64_t TDispenserModel::Amount() const
{
    // Multiplied in 64 bits, then cut down to whole minor units: 1500 ml at 4599 gives 6898.
    return static_cast<std::int64_t>(volume_) * Price(active_) / 1000;
}

std::int64_t TDispenserModel::Totaliser(int nozzle) const
{
    return nozzle >= 1 && nozzle <= NozzleCount() ? totalisers_[static_cast<size_t>(nozzle - 1)] : 0;
}

int TDispenserModel::TakeError()
{
    const int code = error_;
    error_ = 0;
    return code;
}

bool TDispenserModel::Allowed(int nozzle) const
{
    if (nozzle < 1 || nozzle > NozzleCount()) return false;
    return allowed_.empty() || std::find(allowed_.begin(), allowed_.end(), nozzle) != allowed_.end();
}

std::int32_t TDispenserModel::Target() const
{
    // An end set by SetEndAt wins over both kinds of preset.
    if (endAt_ > 0) return endAt_;
    if (!byMoney_) return static_cast<std::int32_t>(preset_);
    const std::int64_t price = Price(active_);
    // Rounded down to whole ml: 10000 at a price of 4599 gives 2174 ml, for which Amount() reports
    // 9998. A zero price gives target 0, so the first step completes the filling with nothing
    // delivered.
    return price > 0 ? static_cast<std::int32_t>(preset_ * 1000 / price) : 0;
}

void TDispenserModel::Complete()
{
    phase_ = Phase::Completed;
    // The set end serves one filling only. Stopping an authorisation before any filling does not
    // pass here, so the end then stays for the next one.
    endAt_ = 0;
}

}  // namespace pumps::testing
