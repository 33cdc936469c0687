#include "station/app/ui/app_timers.h"

#include <QTimer>

#include "core/base/runtime/log.h"
#include "platform/rtl/exceptions.h"

namespace station::ui {

TAppTimerHost::TAppTimerHost(QObject* parent) : QObject(parent) {}

void TAppTimerHost::Enable(TAppTimer t, bool on)
{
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
    connect(second, &QTimer::timeout, this, [&timers] {
        if (timers.Enabled())
            timers.OneSecTimerTimer(rtl::Now());
    });
    second->start();
    if (timers.HasLevelGauges()) {
        auto gauges = new QTimer(this);
        gauges->setInterval(2000);
        connect(gauges, &QTimer::timeout, this, [&timers] { timers.LmCheckTimerTimer(); });
        gauges->start();
    }
}

}  // namespace station::ui
