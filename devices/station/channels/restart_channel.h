// Restart channels: a device's power outlet on a channel controller, cut
// for a while to restart the device. A restart runs on a thread of its own
// that holds everything it uses (the controller, the names, the event
// sink), so a stop that gives up waiting for it frees nothing under it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "devices/station/channels/ccd.h"

namespace devices {

// An information record of the station event log (group 0).
using InfoRecordSink = std::function<void(const std::string& text)>;

class TRestartDeviceChannel {
public:
    TRestartDeviceChannel(std::int32_t outlet, std::int32_t powerOffSeconds, std::shared_ptr<TCCD> controller,
                          std::string name, InfoRecordSink sink);
    // Tells a running restart to end and waits for it up to a minute.
    ~TRestartDeviceChannel();
    TRestartDeviceChannel(const TRestartDeviceChannel&) = delete;
    TRestartDeviceChannel& operator=(const TRestartDeviceChannel&) = delete;

    // Starts a restart unless one runs; with wait, returns when it ended.
    void RunRestart(bool wait);
    void RestartDeviceChannel() { RunRestart(false); }
    bool Running() const;
    // Tells a running restart to end; false when it still ran after the
    // limit (it keeps what it uses).
    bool Stop(std::int32_t timeoutMs);
    const std::string& Name() const { return shared_->name; }
    // How long the destructor waits for a running restart.
    std::int32_t StopWaitMs = 60000;

private:
    struct TShared {
        std::int32_t outlet = 0;
        std::int32_t seconds = 0;
        std::shared_ptr<TCCD> controller;
        std::string name;
        InfoRecordSink sink;
        mutable std::mutex lock;
        std::condition_variable ended;
        bool running = false;
        std::atomic<bool> stop{false};
    };
    static void Run(const std::shared_ptr<TShared>& shared);

    std::shared_ptr<TShared> shared_;
};

}  // namespace devices
