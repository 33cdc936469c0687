#include "station/ui/app_timers.h"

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
        default: break;  // their parts fill them in
        }
    } catch (const rtl::Exception& e) {
        core::Log("APP", "Ошибка таймера: " + e.Message());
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
