// What the status window of a connection to the main computer shows
// ("Соединение с главным компьютером..."), without the window: its lines,
// its bar and the cancel flag its button sets. The secondary workstation
// and the warehouse program's local store share it, with the one window
// over it (core/ui/connection_status_form.h).
//
// The window stays hidden while a connection goes quickly: it shows once
// the connection has lasted more than 500 ms, or at once when an attempt
// fails, and goes when the connection is made or given up. The bar runs
// over the current wait (an attempt's connect or the pause before the next
// one) from its start to its end; between waits it stands still.
//
// Everything here runs in the main thread: the connection's loop calls it
// while it keeps the windows served.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace core {

class TConnectionStatus {
public:
    static constexpr std::int64_t kShowAfterMs = 500;

    // A connection begins, with the window's first line.
    void Begin(std::int64_t nowMs, const std::string& firstLine);
    // A wait of the connection: the bar from now to endMs.
    void StartWaiting(std::int64_t nowMs, std::int64_t endMs);
    void EndWaiting();
    // Time has passed: the window shows after kShowAfterMs, the bar moves.
    void Tick(std::int64_t nowMs);
    // An attempt failed: the window shows at once.
    void ShowNow();
    void AddLine(const std::string& text);
    // Connected, or given up: the window goes, its lines with it.
    void End();
    // The window's "Отмена": the connection is given up at its next look.
    void Cancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }

    bool Active() const { return active_; }
    bool Shown() const { return shown_; }
    bool Waiting() const { return waiting_; }
    std::int64_t RangeStart() const { return rangeStart_; }
    std::int64_t RangeEnd() const { return rangeEnd_; }
    std::int64_t Position() const { return position_; }
    const std::vector<std::string>& Lines() const { return lines_; }
    // Called after every change the window shows.
    std::function<void()> Changed;

private:
    void Notify()
    {
        if (Changed) Changed();
    }

    std::int64_t begun_ = 0;
    std::int64_t rangeStart_ = 0, rangeEnd_ = 0, position_ = 0;
    bool active_ = false, shown_ = false, waiting_ = false;
    std::atomic<bool> cancelled_{false};
    std::vector<std::string> lines_;
};

}  // namespace core
