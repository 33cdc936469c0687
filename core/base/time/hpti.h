// Interval records: a deadline kept in a small record, for code that polls
// "has my interval run out yet". Built on monotime, so the records share its
// zero point and never leave the process.
//
// timeIntervalExpired is true only once the clock has passed the deadline
// strictly (one nanosecond later than monotime::Reached would say); callers
// written against that rule poll once more at the exact deadline.
#pragma once

#include <cstdint>

namespace core::hpti {

struct Interval {
    std::int64_t deadline = 0;  // a monotime stamp
};

std::int64_t timeCurrentMillis();
void timeIntervalInit(Interval& interval, std::int64_t millis);
void timeIntervalSet(std::int64_t millis, Interval& interval);
bool timeIntervalExpired(const Interval& interval);

}  // namespace core::hpti
