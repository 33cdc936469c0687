// Price device tests: a COM number mapped to a line simulator's
// pseudo-terminal, waits bounded by a frame count, a log line catcher and a
// fixed clock for the drivers.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/runtime/log.h"
#include "devices/station/prices/price_display_driver.h"
#include "devices/station/prices/price_line_simulator.h"
#include "platform/os/tests/com_table.h"

namespace devices::testing {

using os::testing::ComTable;

// Several COM numbers in one registry scope (one ComTable per test only:
// each starts a fresh registry).
class ComTables {
public:
    ComTables(const std::string& name, const std::vector<std::pair<int, std::string>>& ports)
        : table_(name, ports.at(0).first, ports.at(0).second)
    {
        for (std::size_t i = 1; i < ports.size(); ++i) os::SetComPortDevicePath(ports[i].first + 1, ports[i].second);
    }

private:
    ComTable table_;
};

// 14:05 on 17.12.2026 (year mod 4 = 2).
inline std::tm FixedNow()
{
    std::tm t{};
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    t.tm_mday = 17;
    t.tm_mon = 11;
    t.tm_year = 126;
    return t;
}

// A driver with the fixed clock and no waits between frames; the own
// modules get a second to answer (the simulator answers after a 5 ms
// silence, which a loaded machine may stretch past 50 ms).
template <class Driver>
class Quick : public Driver {
public:
    template <class... A>
    explicit Quick(A&&... args) : Driver(std::forward<A>(args)...)
    {
        if constexpr (requires { this->answerTimeoutMs_; }) this->answerTimeoutMs_ = 1000;
    }
    // Own modules only: a silent line need not take a second an attempt.
    void SetAnswerTimeout(std::int32_t ms) { this->answerTimeoutMs_ = ms; }
    std::vector<std::int32_t> delays;

protected:
    std::tm Now() const override { return FixedNow(); }
    void Delay(std::int32_t ms) override { delays.push_back(ms); }
};

// Bounded wait until the simulator recorded count frames.
inline std::vector<TPriceLineSimulator::Frame> FramesAtLeast(TPriceLineSimulator& line, std::size_t count,
                                                             int limitMs = 5000)
{
    for (int waited = 0; waited < limitMs && line.Frames().size() < count; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return line.Frames();
}

class LogCatcher {
public:
    explicit LogCatcher(int level = 3) : level_(core::GetLogLevel())
    {
        core::SetLogLevel(level);
        previous_ = core::SetOnLogLine([this](const std::string& line) {
            std::lock_guard<std::mutex> guard(lock_);
            lines_.push_back(line);
        });
    }
    ~LogCatcher()
    {
        core::SetOnLogLine(previous_);
        core::SetLogLevel(level_);
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }
    int Count(const std::string& part)
    {
        int n = 0;
        for (const std::string& l : Lines())
            if (l.find(part) != std::string::npos) ++n;
        return n;
    }

private:
    int level_;
    core::LogLineHook previous_;
    std::mutex lock_;
    std::vector<std::string> lines_;
};

// A money value from roubles (raw units of 1/10000).
inline rtl::Currency Money(double value)
{
    return rtl::Currency::FromRaw(static_cast<std::int64_t>(value * 10000 + 0.5));
}

inline PriceDisplayItem Price(double price, std::int32_t grade = 0)
{
    PriceDisplayItem item;
    item.state = 2;
    item.price = price;
    item.fuelClass = grade;
    return item;
}

inline PriceDisplayItem Kind(std::uint8_t kind, std::int32_t number = 0)
{
    PriceDisplayItem item;
    item.state = kind;
    item.number = number;
    return item;
}

}  // namespace devices::testing
