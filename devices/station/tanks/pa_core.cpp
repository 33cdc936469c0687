// Tank automation core; see pa_core.h.
#include "devices/station/tanks/pa_core.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "core/base/runtime/log.h"
#include "core/base/runtime/main_thread_calls.h"
#include "devices/station/tanks/pa_settings.h"

namespace devices {

namespace {

constexpr std::int32_t kWaitSliceMs = 20;

// A server-thread wait for one main-thread call.
struct MainThreadWait {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
};

}  // namespace

TPACore::TPACore(std::unique_ptr<TPADeviceServer> server)
    : server_(server ? std::move(server) : std::make_unique<TPADeviceServer>())
{
}

TPACore::~TPACore()
{
    // The server thread may be waiting for this (main) thread: let it go
    // before waiting for it.
    stopping_ = true;
    server_->Terminate();
    server_.reset();
    for (TPATank& tank : tanks_)
        if (tank.View) tank.View->SetAckHandler(nullptr);
    for (TPAValve& valve : valves_)
        if (valve.View) valve.View->SetAckHandler(nullptr);
}

void TPACore::Log(const std::string& text) const
{
    if (core::WillLog(core::kLogLevelLog)) core::Log(core::kLogLevelLog, "PACR", text);
}

void TPACore::Build(TPAData& settings)
{
    settings.BeginUpdate();
    try {
        for (const TPATankRow& row : settings.Tanks) {
            TPATank tank;
            tank.Number = row.Number;
            tank.MinLevel = row.MinLevel;
            tank.WarnLevel = row.WarnLevel;
            tank.AlarmLevel = row.AlarmLevel;
            tank.MaxLevel = row.MaxLevel;
            AddTank(tank);
        }
        for (const TPAValveRow& row : settings.Valves) AddValve(row.Number);
        server_->LoadSettings(settings);
    } catch (...) {
        settings.EndUpdate();
        throw;
    }
    settings.EndUpdate();
}

void TPACore::AddTank(const TPATank& tank)
{
    if (Tank(tank.Number)) throw rtl::Exception("Резервуар №" + std::to_string(tank.Number) + " уже добавлен");
    TPATank added;
    added.Number = tank.Number;
    added.MinLevel = tank.MinLevel;
    added.WarnLevel = tank.WarnLevel;
    added.AlarmLevel = tank.AlarmLevel;
    added.MaxLevel = tank.MaxLevel;
    tanks_.push_back(added);
}

void TPACore::AddValve(std::int32_t number)
{
    if (Valve(number)) throw rtl::Exception("Клапан №" + std::to_string(number) + " уже добавлен");
    TPAValve valve;
    valve.Number = number;
    valves_.push_back(valve);
}

void TPACore::Start()
{
    server_->SetChangeHandler([this](std::unique_ptr<TPAChangeRecord> r) { OnServerEvent(std::move(r)); });
    server_->Start();
}

TPATank* TPACore::Tank(std::int32_t number)
{
    for (TPATank& t : tanks_)
        if (t.Number == number) return &t;
    return nullptr;
}

TPAValve* TPACore::Valve(std::int32_t number)
{
    for (TPAValve& v : valves_)
        if (v.Number == number) return &v;
    return nullptr;
}

const TPATank* TPACore::FindTank(std::int32_t number) const
{
    return const_cast<TPACore*>(this)->Tank(number);
}

const TPAValve* TPACore::FindValve(std::int32_t number) const
{
    return const_cast<TPACore*>(this)->Valve(number);
}

void TPACore::BindTankView(std::int32_t tankNo, ITankView* view)
{
    TPATank* tank = Tank(tankNo);
    if (!tank) return;
    tank->View = view;
    if (!view) return;
    view->SetAckHandler([this](const TPAAcknowledgement& ack) { Acknowledge(ack); });
    ShowTank(*tank);
}

void TPACore::BindValveView(std::int32_t valveNo, IValveView* view)
{
    TPAValve* valve = Valve(valveNo);
    if (!valve) return;
    valve->View = view;
    if (!view) return;
    view->SetAckHandler([this](const TPAAcknowledgement& ack) { Acknowledge(ack); });
    ShowValve(*valve);
}

bool TPACore::HasUnacknowledgedAlert() const
{
    return std::any_of(tanks_.begin(), tanks_.end(), [](const TPATank& t) { return t.Side[0].Flag == 1; }) ||
           std::any_of(valves_.begin(), valves_.end(), [](const TPAValve& v) { return v.Flag == 1; });
}

void TPACore::ShowTank(TPATank& tank)
{
    if (tank.View) tank.View->ShowState(tank.Side[0], tank.Side[1], tank.Temperature, tank.FillFraction);
}

void TPACore::ShowValve(TPAValve& valve)
{
    if (valve.View) valve.View->ShowState(valve.State, valve.Flag);
}

void TPACore::OnServerEvent(std::unique_ptr<TPAChangeRecord> record)
{
    rtl::UiDispatcher* dispatcher = rtl::UiDispatcherOrNull();
    if (!dispatcher) return;
    if (dispatcher->InMainThread()) {
        HandleServerEvent(*record);
        return;
    }
    std::shared_ptr<TPAChangeRecord> shared(std::move(record));
    auto wait = std::make_shared<MainThreadWait>();
    core::DeferInUI(postTarget_, 0, [this, shared, wait] {
        try {
            HandleServerEvent(*shared);
        } catch (...) {
            std::lock_guard<std::mutex> guard(wait->lock);
            wait->finished = true;
            wait->done.notify_all();
            throw;
        }
        std::lock_guard<std::mutex> guard(wait->lock);
        wait->finished = true;
        wait->done.notify_all();
    });
    // Waits like DoInUI, but gives up once the server is told to stop: the
    // main thread may be the one stopping it, waiting for this thread.
    std::unique_lock<std::mutex> guard(wait->lock);
    while (!wait->finished && !stopping_)
        wait->done.wait_for(guard, std::chrono::milliseconds(kWaitSliceMs));
}

void TPACore::HandleServerEvent(const TPAChangeRecord& record)
{
    switch (record.Kind) {
    case 100: LevelMeterChanged(static_cast<const TPALevelMeterChange&>(record)); break;
    case 200: TemperatureChanged(static_cast<const TPATemperatureChange&>(record)); break;
    case 300: ValveChanged(static_cast<const TPAValveChange&>(record)); break;
    default: break;
    }
}

void TPACore::LevelMeterChanged(const TPALevelMeterChange& c)
{
    TPATank* tank = Tank(c.TankNo);
    if (!tank) return;
    TPALevelMeterSide& side = tank->Side[c.LmIndex == 1 ? 0 : 1];
    if (c.AnsweredChanged) {
        if (c.Answered) {
            if (side.State == 0 || side.State == 1) side.Flag = 0;
        } else if (side.State != 1) {
            side.State = 1;
            side.Flag = 1;
        }
    }
    if (c.FaultChanged) {
        if (c.Fault) {
            if (side.State != 2) {
                side.State = 2;
                side.Flag = 1;
            }
        } else if (side.State == 2) {
            side.Flag = 0;
        }
    }
    if (c.Answered && !c.Fault && c.LevelPresent) {
        if (c.Level >= tank->AlarmLevel) {
            if (side.State != 5) side.Flag = 1;
            side.State = 5;
        } else if (c.Level >= tank->WarnLevel) {
            if (side.State != 4 && side.State != 5) side.Flag = 1;
            side.State = 4;
        } else if (side.State != 3) {
            side.State = 3;
            side.Flag = 0;
        }
        if (c.LmIndex == 1) tank->FillFraction = tank->MaxLevel > 0 ? c.Level / tank->MaxLevel : 0;
    }
    side.LevelPresent = c.LevelPresent;
    side.Level = c.Level;
    side.DensityPresent = c.DensityPresent;
    side.Density = c.Density;
    ShowTank(*tank);
}

void TPACore::TemperatureChanged(const TPATemperatureChange& c)
{
    TPATank* tank = Tank(c.TankNo);
    if (!tank) return;
    TPATemperatureState& t = tank->Temperature;
    if (c.AnsweredChanged) {
        if (c.Answered) {
            if (t.State == 0 || t.State == 1) t.Flag = 0;
        } else if (t.State != 1) {
            t.State = 1;
            t.Flag = 1;
        }
    }
    if (c.FaultChanged) {
        if (c.Fault) {
            if (t.State != 2) {
                t.State = 2;
                t.Flag = 1;
            }
        } else if (t.State == 2) {
            t.Flag = 0;
        }
    }
    if (c.Answered && !c.Fault) {
        t.State = 3;
        t.Flag = 0;
    }
    t.Present = c.RegisterConfigured;
    t.Temperature = c.Temperature;
    ShowTank(*tank);
}

void TPACore::ValveChanged(const TPAValveChange& c)
{
    TPAValve* valve = Valve(c.ValveNo);
    if (!valve) return;
    const std::int32_t oldState = valve->State, oldFlag = valve->Flag;
    bool linkBack = false, faultCleared = false;
    bool settled = false;  // steps 1 and 2 ended the handling
    if (c.AnsweredChanged) {
        if (!c.Answered) {
            if (valve->State != 1) {
                valve->State = 1;
                valve->Flag = 1;
            }
            settled = true;
        } else {
            if (valve->State == 0 || valve->State == 1) valve->Flag = 0;
            linkBack = true;
        }
    }
    if (!settled && c.FaultChanged) {
        if (c.Fault) {
            if (valve->State != 2) {
                valve->State = 2;
                valve->Flag = 1;
            }
            settled = true;
        } else {
            if (valve->State == 2) valve->Flag = 0;
            faultCleared = true;
        }
    }
    if (!settled && (linkBack || faultCleared || c.OpenedChanged || c.ClosedChanged)) {
        std::int32_t state = 4;
        if (c.Opened && c.Closed) state = 6;
        else if (c.Opened) state = 5;
        else if (c.Closed) state = 3;
        if (state == 6) {
            valve->State = 6;
            valve->Flag = 1;
        } else if (state != valve->State) {
            valve->State = state;
            valve->Flag = 0;
        }
    }
    ShowValve(*valve);
    if (valve->Flag != oldFlag) Log("V" + std::to_string(valve->Number) + " W=" + std::to_string(valve->Flag));
    if (application_ && (valve->State != oldState || valve->Flag != oldFlag))
        application_({2, valve->Number, valve->State, valve->Flag});
}

void TPACore::Acknowledge(const TPAAcknowledgement& ack)
{
    if (ack.Kind == 0) {
        TPATank* tank = Tank(ack.Number);
        if (!tank) return;
        TPALevelMeterSide& side = tank->Side[ack.LmIndex == 1 ? 0 : 1];
        if (side.Flag != 1) return;
        side.Flag = 2;
        ShowTank(*tank);
        Log("T" + std::to_string(tank->Number) + "." + std::to_string(ack.LmIndex == 1 ? 1 : 2) + " W=2");
        if (application_) application_({0, tank->Number, side.State, side.Flag});
    } else if (ack.Kind == 2) {
        TPAValve* valve = Valve(ack.Number);
        if (!valve || valve->Flag != 1) return;
        valve->Flag = 2;
        ShowValve(*valve);
        Log("V" + std::to_string(valve->Number) + " W=2");
        if (application_) application_({2, valve->Number, valve->State, valve->Flag});
    }
}

}  // namespace devices
