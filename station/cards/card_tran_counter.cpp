#include "station/cards/card_tran_counter.h"

#include <algorithm>
#include <cmath>

namespace station {

TCardTranCounter::TCardTranCounter(Clock now) : now_(now ? std::move(now) : Clock(rtl::Now)) {}

std::string TCardTranCounter::MarkKey(std::int32_t kind, const std::string& card)
{
    return std::to_string(kind) + "/" + card;
}

bool TCardTranCounter::ResetIfNewDayLocked()
{
    if (std::floor(now_().Value()) <= std::floor(lastUpdate_.Value())) return false;
    counts_.clear();
    return true;
}

bool TCardTranCounter::ResetIfNewDay()
{
    std::lock_guard guard(lock_);
    return ResetIfNewDayLocked();
}

std::int32_t TCardTranCounter::GetCount(std::int32_t kind, const std::string& card)
{
    std::lock_guard guard(lock_);
    if (ResetIfNewDayLocked()) return 0;
    const auto k = counts_.find(kind);
    if (k == counts_.end()) return 0;
    const auto c = k->second.find(card);
    return c == k->second.end() ? 0 : c->second;
}

void TCardTranCounter::UpdateLocked(std::int32_t kind, const std::string& card, std::int32_t delta, rtl::TDateTime time)
{
    ResetIfNewDayLocked();
    auto& cards = counts_[kind];
    if (auto c = cards.find(card); c != cards.end())
        c->second = static_cast<std::int32_t>(std::max<std::int64_t>(0, static_cast<std::int64_t>(c->second) + delta));
    else if (delta >= 0)
        cards.emplace(card, delta);
    lastUpdate_ = time;
}

void TCardTranCounter::Update(std::int32_t kind, const std::string& card, std::int32_t delta, rtl::TDateTime time)
{
    std::lock_guard guard(lock_);
    UpdateLocked(kind, card, delta, time);
}

void TCardTranCounter::Increment(std::int32_t kind, const std::string& card, bool markPending, rtl::TDateTime time)
{
    std::lock_guard guard(lock_);
    UpdateLocked(kind, card, 1, time);
    if (markPending) ++pending_[MarkKey(kind, card)];
}

void TCardTranCounter::Decrement(std::int32_t kind, const std::string& card, rtl::TDateTime time)
{
    std::lock_guard guard(lock_);
    UpdateLocked(kind, card, -1, time);
}

void TCardTranCounter::Finish(std::int32_t kind, const std::string& card, double threshold, double amount,
                              rtl::TDateTime time)
{
    std::lock_guard guard(lock_);
    const auto mark = pending_.find(MarkKey(kind, card));
    if (mark == pending_.end()) {
        UpdateLocked(kind, card, 1, time);
    } else if (--mark->second <= 0) {
        pending_.erase(mark);
    }
    if (amount < threshold) UpdateLocked(kind, card, -1, time);
}

std::int32_t TCardTranCounter::PendingCount(std::int32_t kind, const std::string& card)
{
    std::lock_guard guard(lock_);
    const auto mark = pending_.find(MarkKey(kind, card));
    return mark == pending_.end() ? 0 : mark->second;
}

TCardTranCounter& CardTranCounter()
{
    static TCardTranCounter counter;
    return counter;
}

std::uint32_t UidWithCheckByte(std::uint32_t uid)
{
    const std::uint32_t check = (uid ^ (uid >> 8) ^ (uid >> 16) ^ (uid >> 24)) & 0xFF;
    return (uid << 8) | check;
}

}  // namespace station
