// Building the forecourt model from the station tables at start: product
// states with their prices and discounts, the pump drivers with their
// ports, the tanks with their settings and the pumps with their local
// controllers and pollers, plus the program-wide settings read with them.
//
// Drivers are shared: pumps on one port number, channel and driver type use
// one driver when their parameter texts are equal, or when the driver takes
// several parameter sets on one port. A pump whose driver type is not
// registered (or not allowed here) runs on the demo driver.
//
// A pump without its pumpstat row is logged and left out; a driver that
// fails to start is written to the event log and the next one goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/channels/com_channel.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/pump_driver.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/datetime.h"

namespace station {

// ---- rules of the station tables ----
// ComChannel 0 (or null) is channel 1.
std::int32_t PumpChannelOf(std::optional<std::int32_t> comChannel);
// SwitchChannelNumber: "4/7" is switch 4 and inlet 7, "4" both 4, empty
// neither (both 0); a part that is no number gives 0.
void ParseSwitchChannels(const std::string& text, std::int32_t& switchChannel, std::int32_t& inletChannel);
// Integers separated by ";" or ","; empty as a whole when one is no number.
std::vector<std::int32_t> ParseChannelList(const std::string& text);
// CbrCalmLevelMinutes: at least 1.
std::int32_t CalmMinutesOf(std::optional<std::int32_t> stored);
// A quantity discount is loaded unless its end day is on or before three
// days ago (no end date: 2100-01-01).
bool QuantityDiscountCurrent(std::optional<rtl::TDateTime> endDate, rtl::TDateTime today);
// Driver types the pumps ask for (0..63, always with 0, the demo).
std::uint64_t CollectPumpDriverTypes(const std::vector<std::int32_t>& drivers);

// The drivers in use: each with its port, port number, channel and
// parameter text. Owns drivers and ports; drivers go first.
class TPumpDriverTable {
public:
    struct Entry {
        std::unique_ptr<core::TComChannel> port;
        std::unique_ptr<pumps::TPumpDriver> driver;
        std::int32_t type = 0;
        std::int32_t portNumber = 0;
        std::int32_t channel = 0;
        std::string params;
    };
    ~TPumpDriverTable();
    pumps::TPumpDriver* FindOrCreate(std::int32_t type, std::int32_t portNumber, std::int32_t channel,
                                     const std::string& params);
    const std::vector<std::unique_ptr<Entry>>& Entries() const { return entries_; }
    // Ends the pump pollers, then frees drivers and ports.
    void Clear();

private:
    std::vector<std::unique_ptr<Entry>> entries_;
};

// The program-wide settings read with the configuration.
struct TForecourtSettings {
    std::int32_t restartTimeoutMs = 0;
    std::int32_t botModeStartTimeout = 0;
    std::int32_t calmLevelMinutes = 1;
    std::int64_t lmDataPeriodMs = 0;
    std::string tankMeasureTimes;
    std::string relayChangeSchedule;
    std::uint8_t bonusFlags = 0;  // bits 0..6
    std::string checkAdvertising;
    bool someTankOfType0 = false;
};

struct TForecourtLoadOptions {
    bool mainComputer = true;
    // On a secondary workstation, the controller of a pump: it carries the
    // pump's requests to the main workstation, which drives the dispenser.
    // Without it (or when it gives none) the pump has no controller there.
    std::function<pumps::TPumpController*(std::int32_t pump)> remoteController;
    std::uint8_t appMode = 0;
    bool discountSupport = false;
    // The workstation's "noprio": pump pollers keep the normal priority
    // even when a controller's line timing asks for more.
    bool noHighPriority = false;
    rtl::TDateTime today;
    // Called with "Ошибка при инициализации программы: " and the message of
    // a driver that failed to start (the event log's exception record).
    std::function<void(const std::string&)> onDriverError;
};

class TForecourtLoader {
public:
    TForecourtLoader(db::IDeskConnection& connection, pumps::TForecourt& forecourt, TPumpDriverTable& drivers,
                     TForecourtLoadOptions options);

    // Builds everything once; the pollers are created, not started.
    TForecourtSettings LoadConfiguration();

    // The network multiplexers of "Vexa7Devices" join the port factory's
    // switch list, so a line on one of them opens by its number.
    void RegisterVexa7Devices();
    void CreateProductStates();
    void LoadProductDiscounts();
    void CreatePumpDrivers();
    void CreateTanks();
    void LoadTankSettings();
    void CreatePumps();
    // Opens every driver's port (after its controllers are created).
    void OpenPumpDrivers();
    TForecourtSettings ReadSettings();

private:
    db::TDeskRows Rows(const std::string& sql, const std::vector<rtl::Variant>& params = {});

    db::IDeskConnection& c_;
    pumps::TForecourt& fc_;
    TPumpDriverTable& drivers_;
    TForecourtLoadOptions options_;
    db::TDeskRows pumpRows_;
    bool someTankOfType0_ = false;
};

}  // namespace station
