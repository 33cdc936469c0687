// Lines of outside peers, a few an interval (see the header).
#include "core/base/runtime/log_throttle.h"

#include "core/base/time/monotime.h"

namespace core {

// Counts lines per address under one lock; Admit never checks whether the interval has ended, so
// an address gets a new allowance only after TakeDue has erased its entry.
bool TLogThrottle::Admit(std::uint32_t address)
{
    std::lock_guard g(lock_);
    auto [it, fresh] = counts_.try_emplace(address);
    TCount& c = it->second;
    if (fresh) c.since = monotime::Current();
    if (c.logged < linesPerInterval_) {
        ++c.logged;
        return true;
    }
    ++c.held;
    return false;
}

std::vector<TLogThrottle::TSummary> TLogThrottle::TakeDue(bool all)
{
    std::vector<TSummary> due;
    std::lock_guard g(lock_);
    for (auto it = counts_.begin(); it != counts_.end();) {
        if (!all && monotime::MillisSince(it->second.since) < intervalMs_) {
            ++it;
            continue;
        }
        // With a limit of 3, five lines give Held 2; an address with nothing held is erased
        // without a summary.
        if (it->second.held > 0) due.push_back({it->first, it->second.held});
        it = counts_.erase(it);
    }
    return due;
}

}  // namespace core
