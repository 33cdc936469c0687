// The restart thread: outlet on (power cut), the pause, outlet off.
#include "devices/station/channels/restart_channel.h"

#include <chrono>
#include <thread>

#include "core/base/time/monotime.h"
#include "platform/rtl/format.h"

namespace devices {

// Restarts an outside device by switching its outlet on, which cuts the power, pausing and
// switching it off again. The work runs on a detached thread whose shared state holds the
// controller, name and sink, so that state can outlive this object. The running flag admits one
// restart at a time, and its clearing, signalled through a condition variable, ends both a waiting
// start and a stop. The stop flag only shortens the pause.
TRestartDeviceChannel::TRestartDeviceChannel(std::int32_t outlet, std::int32_t powerOffSeconds,
                                             std::shared_ptr<TCCD> controller, std::string name,
                                             InfoRecordSink sink)
    : shared_(std::make_shared<TShared>())
{
    shared_->outlet = outlet;
    shared_->seconds = powerOffSeconds;
    shared_->controller = std::move(controller);
    shared_->name = std::move(name);
    shared_->sink = std::move(sink);
}

TRestartDeviceChannel::~TRestartDeviceChannel()
{
    Stop(StopWaitMs);
}

bool TRestartDeviceChannel::Running() const
{
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->running;
}

void TRestartDeviceChannel::RunRestart(bool wait)
{
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        // Both flags are set before the thread exists, so a wait or a second start right after
        // this block already sees a running restart.
        if (!shared_->running) {
            shared_->running = true;
            shared_->stop = false;
            // The lambda copies the shared pointer, not this, so the thread never touches the
            // channel object.
            std::thread([shared = shared_] { Run(shared); }).detach();
        }
    }
    if (wait) {
        std::unique_lock<std::mutex> guard(shared_->lock);
        shared_->ended.wait(guard, [this] { return !shared_->running; });
    }
}

bool TRestartDeviceChannel::Stop(std::int32_t timeoutMs)
{
    // Set without the lock: the pause loop polls this atomic every 10 ms.
    shared_->stop = true;
    std::unique_lock<std::mutex> guard(shared_->lock);
    return shared_->ended.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return !shared_->running; });
}

void TRestartDeviceChannel::Run(const std::shared_ptr<TShared>& s)
{
    auto record = [&s](const std::string& text) {
        if (s->sink) s->sink(text);
    };
    try {
        record("Подан сигнал перезапуска внешнего устройства \"" + s->name + "\"");
        const std::uint8_t state = s->controller->GetChannelState(s->outlet);
        if (state == kCcdOff) {
            s->controller->SetChannel(s->outlet, true);
            const std::int64_t deadline = core::monotime::AfterMillis(static_cast<std::int64_t>(s->seconds) * 1000);
            while (!s->stop && core::monotime::MillisRemainsInt(deadline) > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Reached after an early stop too, so power returns.
            s->controller->SetChannel(s->outlet, false);
            record(rtl::Format("Выполнен перезапуск внешнего устройства \"%s\"", {s->name}));
        } else {
            record(rtl::Format(
                "Не удалось выполнить перезапуск внешнего устройства \"%s\". Неверное состояние канала: \"%s\"",
                {s->name, CcdStateName(state)}));
        }
    } catch (const std::exception& e) {
        try {
            record(rtl::Format("Ошибка перезапуска внешнего устройства \"%s\": %s", {s->name, std::string(e.what())}));
        } catch (...) {
        }
    }
    // Success, refusal and caught exceptions all arrive here; waiters depend on it.
    std::lock_guard<std::mutex> guard(s->lock);
    s->running = false;
    s->ended.notify_all();
}

}  // namespace devices
