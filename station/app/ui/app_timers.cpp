/*
 * Runs the periodic work of the application and the data module on QTimers that the host owns as
 * children. Enable creates and switches the application's timers by key, and their ticks pass
 * through Fire to the bound application or to a callback set for that key. The data module's
 * timers are started apart from these, and the level meters switch their own check timer through a
 * small adapter registered with them.
 */
#include "station/app/ui/app_timers.h"

#include <QTimer>

#include "core/base/runtime/log.h"
#include "devices/station/tanks/level_meter.h"
#include "platform/rtl/exceptions.h"

namespace station::ui {

// The data module's level meter check timer as the level meters switch it.
class TAppTimerHost::TGaugeCheck final : public devices::ILevelMeterCheckTimer {
public:
    explicit TGaugeCheck(QTimer& timer) : timer_(timer) { devices::SetLevelMeterCheckTimer(this); }
    ~TGaugeCheck() override
    {
        // A timer registered later by someone else stays in place.
        if (devices::LevelMeterCheckTimer() == this)
            devices::SetLevelMeterCheckTimer(nullptr);
    }
    void SetEnabled(bool enabled) override
    {
        // Starting a running QTimer restarts its interval, so repeated enabling would keep putting
        // the tick off.
        if (enabled && !timer_.isActive())
            timer_.start();
        else if (!enabled)
            timer_.stop();
    }

private:
    QTimer& timer_;
};

TAppTimerHost::TAppTimerHost(QObject* parent) : QObject(parent) {}

// The adapter, a member, goes before the base class deletes the child timers, so its timer
// reference stays valid. TGaugeCheck is complete only in this file, which the unique_ptr needs
// here.
TAppTimerHost::~TAppTimerHost() = default;

void TAppTimerHost::Enable(TAppTimer t, bool on)
{
    // A new key gives a null entry, and the timer is made on the first call, even one that
    // switches it off.
    QTimer*& timer = timers_[t];
    if (!timer) {
        timer = new QTimer(this);
        timer->setInterval(IntervalOf(t));
        connect(timer, &QTimer::timeout, this, [this, t] { Fire(t); });
    }
    if (on && !timer->isActive())
        timer->start();
    else if (!on)
        timer->stop();
}

void TAppTimerHost::Fire(TAppTimer t)
{
    // Until Bind is called no tick does anything, including those set with SetTick.
    if (!app_)
        return;
    try {
        switch (t) {
        case TAppTimer::Timer300ms: app_->Timer300ms(); break;
        case TAppTimer::InboxOutboxCheck: app_->InboxOutboxCheckTimer(); break;
        case TAppTimer::OfdQueueStatus: app_->OfdQueueStatusTimer(); break;
        case TAppTimer::PriceDisplayUpdate: app_->PriceDisplayUpdateTimer(); break;
        default:
            if (auto it = ticks_.find(t); it != ticks_.end() && it->second)
                it->second();
            break;
        }
    } catch (const rtl::Exception& e) {
        core::Log("APP", "Ошибка таймера: " + e.Message());
    } catch (const std::exception& e) {
        // Not every failure is ours (a file, a library): none may leave a
        // timer's slot, where it would end the program.
        core::Log("APP", std::string("Ошибка таймера: ") + e.what());
    }
}

// The lambdas hold the data timers by reference, so these must outlive the host's running timers.
void TAppTimerHost::StartDataTimers(TDataTimers& timers)
{
    auto* poll = new QTimer(this);
    poll->setInterval(100);
    connect(poll, &QTimer::timeout, this, [&timers] {
        try {
            timers.PollTimerTimer();
        } catch (const rtl::Exception& e) {
            core::Log("APP", "Ошибка опроса ТРК: " + e.Message());
        }
    });
    poll->start();
    auto* second = new QTimer(this);
    second->setInterval(1000);
    // This timer keeps running while the data timers are disabled; the check is made anew each
    // second.
    connect(second, &QTimer::timeout, this, [&timers] {
        if (timers.Enabled())
            timers.OneSecTimerTimer(rtl::Now());
    });
    second->start();
    auto gauges = new QTimer(this);
    gauges->setInterval(2000);
    connect(gauges, &QTimer::timeout, this, [&timers] { timers.LmCheckTimerTimer(); });
    // Registered even when no tank has a gauge, so that a meter can switch the check on later.
    gaugeCheck_ = std::make_unique<TGaugeCheck>(*gauges);
    if (timers.HasLevelGauges())
        gauges->start();
}

}  // namespace station::ui
