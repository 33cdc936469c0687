// The tank automation core: the main-thread side of automatic fuel
// acceptance. It owns the device server, keeps one state record per tank
// (two level meter sides and the temperature) and per valve, turns the
// server's change records into alert states with an acknowledgement flag,
// shows them on the acceptance window's tank and valve views, takes the
// operator's acknowledgements from those views, and reports valve changes
// and acknowledgements to the application (which records them in the
// station event log).
//
// Level meter side states: 0 not yet known, 1 no link, 2 fault, 3 normal,
// 4 at or above the warning level, 5 at or above the alarm level.
// Temperature: 0, 1 no link, 2 fault, 3 normal. Valves: 0 not yet known,
// 1 no link, 2 fault, 3 closed, 4 between, 5 open, 6 both end switches.
// Flags: 0 nothing to acknowledge, 1 waiting for acknowledgement, 2
// acknowledged.
//
// What a reader must know before changing this:
//  1. Every record change happens on the main thread: change records come
//     from the server thread through the dispatcher and the server waits
//     for them; acknowledgements come from the views.
//  2. The server's wait gives up once the server is terminated, and calls
//     still queued for a core that is gone are dropped, so freeing the core
//     on the main thread while the server waits ends without deadlock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/station/tanks/pa_device_server.h"
#include "platform/rtl/ui_dispatcher.h"

namespace devices {

class TPAData;

struct TPALevelMeterSide {
    std::int32_t State = 0, Flag = 0;
    bool LevelPresent = false;
    float Level = -1;
    bool DensityPresent = false;
    float Density = -1;
};

struct TPATemperatureState {
    std::int32_t State = 0, Flag = 0;
    bool Present = false;
    float Temperature = -1;
};

// An acknowledgement from a view: kind 0 tank (with its side 1 or 2),
// kind 2 valve.
struct TPAAcknowledgement {
    std::int32_t Kind = 0;
    std::int32_t Number = 0;
    std::int32_t LmIndex = 1;
};
using TPAAckHandler = std::function<void(const TPAAcknowledgement&)>;

// The acceptance window's views; the core uses only these two members.
class ITankView {
public:
    virtual ~ITankView() = default;
    virtual void SetAckHandler(TPAAckHandler handler) = 0;
    virtual void ShowState(const TPALevelMeterSide& side1, const TPALevelMeterSide& side2,
                           const TPATemperatureState& temperature, float fillFraction) = 0;
};

class IValveView {
public:
    virtual ~IValveView() = default;
    virtual void SetAckHandler(TPAAckHandler handler) = 0;
    virtual void ShowState(std::int32_t state, std::int32_t flag) = 0;
};

// What the application hears: kind 0 a tank side acknowledged, kind 2 a
// valve changed or was acknowledged.
struct TPAApplicationRecord {
    std::int32_t Kind = 0, Number = 0, State = 0, Flag = 0;
};
using TPAApplicationHandler = std::function<void(const TPAApplicationRecord&)>;

// The application's handler over the station event log (any log with
// LogTankStateChanged and LogValveStateChanged): tank alert records for
// kind 0, valve records for kind 2.
template <class EventLog>
TPAApplicationHandler EventLogApplicationHandler(EventLog& log)
{
    return [&log](const TPAApplicationRecord& r) {
        if (r.Kind == 0) log.LogTankStateChanged(r.Number, r.State, r.Flag);
        else if (r.Kind == 2) log.LogValveStateChanged(r.Number, r.State, r.Flag);
    };
}

struct TPATank {
    std::int32_t Number = 0;
    float MinLevel = 0, WarnLevel = 0, AlarmLevel = 0, MaxLevel = 0;
    TPALevelMeterSide Side[2];
    TPATemperatureState Temperature;
    float FillFraction = 0;
    ITankView* View = nullptr;
};

struct TPAValve {
    std::int32_t Number = 0;
    std::int32_t State = 0, Flag = 0;
    IValveView* View = nullptr;
};

class TPACore {
public:
    // server: the device server to own (a new one when null).
    explicit TPACore(std::unique_ptr<TPADeviceServer> server = nullptr);
    ~TPACore();
    TPACore(const TPACore&) = delete;
    TPACore& operator=(const TPACore&) = delete;

    void Build(TPAData& settings);
    void AddTank(const TPATank& tank);
    void AddValve(std::int32_t number);
    void Start();
    void BindTankView(std::int32_t tankNo, ITankView* view);
    void BindValveView(std::int32_t valveNo, IValveView* view);
    bool HasUnacknowledgedAlert() const;
    void SetApplicationHandler(TPAApplicationHandler handler) { application_ = std::move(handler); }

    // The server's change handler (server thread), and its main-thread half.
    void OnServerEvent(std::unique_ptr<TPAChangeRecord> record);
    void HandleServerEvent(const TPAChangeRecord& record);
    // A view's acknowledgement (main thread).
    void Acknowledge(const TPAAcknowledgement& ack);

    const TPATank* FindTank(std::int32_t number) const;
    const TPAValve* FindValve(std::int32_t number) const;
    TPADeviceServer& Server() { return *server_; }

private:
    TPATank* Tank(std::int32_t number);
    TPAValve* Valve(std::int32_t number);
    void LevelMeterChanged(const TPALevelMeterChange& c);
    void TemperatureChanged(const TPATemperatureChange& c);
    void ValveChanged(const TPAValveChange& c);
    void ShowTank(TPATank& tank);
    void ShowValve(TPAValve& valve);
    void Log(const std::string& text) const;

    std::vector<TPATank> tanks_;
    std::vector<TPAValve> valves_;
    std::unique_ptr<TPADeviceServer> server_;
    TPAApplicationHandler application_;
    std::atomic<bool> stopping_{false};
    rtl::PostTarget postTarget_;
};

}  // namespace devices
