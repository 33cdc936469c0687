// Interval records over the monotonic clock; see hpti.h.
#include "core/base/time/hpti.h"

#include "core/base/time/monotime.h"

namespace core::hpti {

std::int64_t timeCurrentMillis() { return monotime::Millis(); }

void timeIntervalInit(Interval& interval, std::int64_t millis)
{
    // The sum saturates, so an enormous millis gives a deadline the clock can never pass, while a
    // negative one lies in the past and has expired at once.
    interval.deadline = monotime::AfterMillis(millis);
}

void timeIntervalSet(std::int64_t millis, Interval& interval) { timeIntervalInit(interval, millis); }

bool timeIntervalExpired(const Interval& interval) { return interval.deadline < monotime::Current(); }

}  // namespace core::hpti
