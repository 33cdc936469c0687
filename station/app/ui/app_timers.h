// The real timers behind the application object's and the station data
// module's timer ticks: Qt timers of the main thread.
#pragma once

#include <QObject>
#include <functional>
#include <map>
#include <memory>

#include "station/app/rud_app.h"

class QTimer;

namespace station::ui {

class TAppTimerHost : public QObject {
    Q_OBJECT
public:
    explicit TAppTimerHost(QObject* parent = nullptr);
    ~TAppTimerHost() override;
    // The hook TRudApp runs its timers through.
    void Enable(TAppTimer timer, bool on);
    // Starts the data module's poll (100 ms) and one-second timers; its
    // level meter check timer (2 s) is the one the level meters switch on,
    // and runs from here when some tank has a gauge already.
    void StartDataTimers(TDataTimers& timers);
    void Bind(TRudApp& app) { app_ = &app; }
    // The tick of a timer whose work another part owns (the unattended
    // timer, the plug-ins' timer, ...).
    void SetTick(TAppTimer timer, std::function<void()> tick) { ticks_[timer] = std::move(tick); }

    // One tick now, as the running timer gives it.
    void Fire(TAppTimer timer);

private:
    class TGaugeCheck;
    TRudApp* app_ = nullptr;
    std::unique_ptr<TGaugeCheck> gaugeCheck_;
    std::map<TAppTimer, QTimer*> timers_;
    std::map<TAppTimer, std::function<void()>> ticks_;
};

}  // namespace station::ui
