// The workstation's level meters: at the start of the front devices every
// tank of type 0 with a level meter type gets its channel in the process's
// channel map and its gauge; the main computer polls its channels on the
// level meter thread, other workstations have remote channels. The check
// timer of the data module is switched on once some tank has a gauge.
//
// Every configured level meter is driven by the emulator (type 1), whatever
// its type: two tanks whose meters have the same port, channel and
// parameter text share one driver.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/forecourt_services.h"
#include "devices/station/tanks/level_meter.h"

namespace db {
class IDeskConnection;
}
namespace pumps {
class TForecourt;
}

namespace station {

class TStationLevelMeters final : public pumps::ILevelGauges {
public:
    struct TContext {
        db::IDeskConnection* db = nullptr;
        pumps::TForecourt* forecourt = nullptr;
        bool mainComputer = true;
        // The error box and the event log's exception record of a device
        // that failed to start (ReportDeviceInitError).
        std::function<void(const std::string& text, const std::exception& e)> reportError;
    };

    TStationLevelMeters();
    ~TStationLevelMeters() override;
    TStationLevelMeters(const TStationLevelMeters&) = delete;
    TStationLevelMeters& operator=(const TStationLevelMeters&) = delete;

    // The tanks with a level meter get their gauges; the number of them.
    int Start(const TContext& context);
    // Stops the thread, takes the gauges back from the tanks and frees the
    // channels and the drivers. Safe to call twice.
    void Stop();

    pumps::ILevelGauge* ChannelForTank(std::int32_t tankNo) override;
    devices::TLmThread* Thread() { return thread_.get(); }

private:
    struct TDriverSlot {
        std::int32_t type = 0, port = 0, channel = 0;
        std::string params;
        std::unique_ptr<devices::TLevelMeterDriver> driver;
    };
    class TGauge;
    devices::TLevelMeterDriver* Driver(std::int32_t type, std::int32_t port, std::int32_t channel,
                                       const std::string& params);

    TContext context_;
    std::vector<TDriverSlot> drivers_;
    std::map<std::int32_t, std::unique_ptr<TGauge>> gauges_;
    std::unique_ptr<devices::TLmThread> thread_;
    bool mapTaken_ = false;
};

}  // namespace station
