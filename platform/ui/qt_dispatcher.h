// The dispatcher of the window programs, over Qt's event loop: a queued call
// is a posted event, a timed call a timer of a receiver object living in the
// application's thread, and a waiting call a posted event of high priority,
// so workers are served ahead of queued calls and also inside nested loops
// (modal dialogs, message boxes, WaitUntil).
//
// Create it in the application's thread after the QApplication and destroy
// it before; install it with rtl::SetUiDispatcher at start-up. Destroying it
// discards queued calls and releases waiting workers with an exception.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/rtl/ui_dispatcher.h"

class QThread;

namespace ui {

class QtDispatcher final : public rtl::UiDispatcher {
public:
    QtDispatcher();
    ~QtDispatcher() override;

    bool InMainThread() const override;
    std::size_t ProcessPending() override;
    bool WaitUntil(const std::function<bool()>& done, std::int32_t timeoutMs = -1) override;
    void Wake() override;

protected:
    void Schedule(Ticket ticket, std::int32_t delayMs) override;
    void ScheduleInvoke(WaitingCall* waiting) override;

private:
    class Receiver;
    struct RunEvent;
    struct ArmTimerEvent;
    struct InvokeEvent;
    struct WakeEvent;

    void Notify();
    bool WaitOffMainThread(const std::function<bool()>& done, std::int32_t timeoutMs);

    QThread* mainThread_;
    std::unique_ptr<Receiver> receiver_;
    std::atomic<std::size_t> ran_{0};
    // Waits outside the main thread.
    std::mutex mutex_;
    std::condition_variable cv_;
    std::uint64_t generation_ = 0;
};

}  // namespace ui
