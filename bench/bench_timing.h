// Wall-clock timing shared by the benchmark programs: one run of a body in
// milliseconds, on the steady clock so that a clock change cannot skew it.
#pragma once

#include <chrono>

namespace bench {

template <class F>
double Millis(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

template <class F>
double Seconds(F&& f)
{
    return Millis(f) / 1000.0;
}

}  // namespace bench
