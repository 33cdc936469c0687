// Log lines that an outside peer can cause at will, one a connection (an
// incoming connection, a refused or broken handshake): a flood of such
// connections would otherwise wash the program log away, start-up lines
// first, within a minute. Each address gets a few lines an interval; the
// rest are counted and summed up in one line per address and interval,
// which the owner writes when TakeDue hands it over.
//
// Time is the monotonic clock (core/base/time/monotime.h), which tests move
// by hand. Any thread may call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace core {

class TLogThrottle {
public:
    TLogThrottle(std::size_t linesPerInterval, std::int32_t intervalMs)
        : linesPerInterval_(linesPerInterval), intervalMs_(intervalMs)
    {
    }

    // Whether a line of this address may go to the log now; false counts it.
    bool Admit(std::uint32_t address);

    struct TSummary {
        std::uint32_t Address = 0;
        std::size_t Held = 0;  // lines left out
    };
    // The addresses whose interval has ended with lines left out (their
    // count starts anew); with all, every count still open as well (the
    // owner stops).
    std::vector<TSummary> TakeDue(bool all = false);

    std::int32_t IntervalMs() const { return intervalMs_; }

private:
    struct TCount {
        std::int64_t since = 0;
        std::size_t logged = 0;
        std::size_t held = 0;
    };

    const std::size_t linesPerInterval_;
    const std::int32_t intervalMs_;
    std::mutex lock_;
    std::map<std::uint32_t, TCount> counts_;
};

}  // namespace core
