// The shelf pump driver (type code 50, "Шельф"): dispensers whose sides
// each carry up to five nozzle positions, over the line of
// shelf_connection.h. Three layers share the work:
//   TShelfPumpDriver      opens the port and creates the controllers;
//   TShelfPumpSide        what the dispenser reports about one side (state,
//                         lifted nozzle, volume, a customer's order), shared
//                         by the controllers of that side and fed by every
//                         answer of its connection;
//   TShelfPumpController  maps the side's reports onto the controller state
//                         machine for one nozzle and sends presets, pause,
//                         resume and stop.
//
// One controller step (PollDevice), by the side's state after a status
// exchange:
//   idle (1)        no link/resetting -> idle; idle: customer order start
//                   or drop; starting: preset when our nozzle is lifted,
//                   can't start when another is; output, stopping,
//                   paused..overflow: final volume, finish -> stopped |
//                   output complete
//   released (2)    can't start -> starting; stop unless starting/resuming
//   dispensing (3)  volume; starting, can't start, resuming -> output;
//                   pausing -> pause; anything else but output -> stop
//   paused (4)      volume; output, starting, can't start, pausing ->
//                   paused; resuming -> run; anything else but paused ->
//                   stop
// A limited output reported more than 10 ml beyond its dose becomes a
// pending overflow; a finished limited output more than 10 ml short of its
// dose is stopped, otherwise complete.
//
// All controllers of a port run on one poller thread, so side and
// connection state is touched by one thread; the side registry has its own
// lock for creation and release (the main thread creates controllers).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/pumps/drivers/shelf/shelf_connection.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::shelf {

class TShelfPumpController;

// Side states.
constexpr int kSideUnknown = 0;
constexpr int kSideIdle = 1;
constexpr int kSideReleased = 2;
constexpr int kSideDispensing = 3;
constexpr int kSidePaused = 4;

// Keyboard states.
constexpr int kKeyboardUnknown = 0;
constexpr int kKeyboardLocked = 1;
constexpr int kKeyboardUnlocked = 2;
constexpr int kKeyboardBusy = 3;

class TShelfPumpSide {
public:
    TShelfPumpSide(core::TComChannel* port, int module, int side);
    ~TShelfPumpSide();
    TShelfPumpSide(const TShelfPumpSide&) = delete;
    TShelfPumpSide& operator=(const TShelfPumpSide&) = delete;

    // Keys dk, b and baud of the driver's parameter text.
    void ReadParams(const TPumpDriver& driver);
    // One status exchange at the position (baud detection first while the
    // rate is unknown), then the keyboard lock or unlock in idle.
    void Sync(int position);
    // Totaliser in ml; false when the dispenser gave no totaliser answer.
    bool ReadTotaliser(int position, std::int64_t& value);
    // Preset by money (amount and price in whole currency units) or by
    // volume (maxVolume in ml) and start.
    void PresetStart(int position, std::int32_t maxVolume, bool byMoney, std::int64_t amount, std::int64_t price);
    // Starts the customer's order at its position.
    void StartOrder(std::int64_t price);
    void Pause();
    void Run();
    void Stop();

    // The connection's answer and link-lost handlers.
    void OnAnswer(const TShelfFrame& request, const TShelfFrame& answer);
    void OnLinkLost();
    void Log(int level, const std::string& text) const;

    std::vector<TShelfPumpController*> Controllers;
    TShelfPumpConnection* Connection = nullptr;
    std::int32_t ConfiguredBaud = 0;
    std::int32_t DetectedBaud = 0;
    core::TComChannel* Port;
    int Module;
    int Side;
    int SideState = kSideUnknown;
    // Read by other threads (GetLiftedNozzle) while the poller writes it.
    std::atomic<int> LiftedPosition{0};
    int KeyboardState = kKeyboardUnknown;
    bool KeyboardDisabled = false;
    bool OrderPending = false;
    int OrderPosition = 0;
    bool OrderByVolume = false;
    std::uint8_t OrderFlags = 0;
    std::int32_t OrderQuantity = 0;
    std::int32_t DispensedVolume = -1;
    bool OutputActive = false;
    int ActivePosition = 0;
    bool FinalAvailable = false;
    std::int32_t FinalVolume = 0;
    int CurrentPosition = 0;
    std::uint8_t LastStatus[3] = {};
    bool StatusLogged = false;

private:
    // The position pause, run and stop address.
    int CommandPosition() const;
    void DetectBaud(int position);

    bool inHandler_ = false;
};

// The side of the port, module and side number (created with its
// connection when missing), with the controller added to it.
TShelfPumpSide* GetShelfSide(TShelfPumpController* controller, core::TComChannel* port, int module, int side);
// Removes the controller; a side without controllers is freed with its
// connection.
void ReleaseShelfSide(TShelfPumpController* controller, TShelfPumpSide* side);
int ShelfSideCount();

class TShelfPumpDriver;

class TShelfPumpController : public TPumpControllerLocal {
public:
    explicit TShelfPumpController(TShelfPumpDriver* driver);
    ~TShelfPumpController() override;

    // Keys msd, mrd, pm, pd, lcd and np of the driver's parameter text.
    void Configure();
    // Takes the side of the controller's address on the driver's port.
    void TakeSide();

    std::int32_t GetDoseQuantum() override { return 10; }
    std::int32_t GetMinDose() override;
    std::int32_t GetMinRestDose() override;
    std::int32_t GetLiftedNozzle() override;
    void PollDevice() override;
    void DoSetPrice() override;
    void DoForceOutput() override;
    void DoDeactivate() override;
    void DoDisable() override;
    void CounterRead() override;

    TShelfPumpSide* Side = nullptr;
    std::int32_t MinDose = 1000;
    std::int32_t MinRestDose = 10;
    double PriceMultiplier = 1.0;
    double PriceDivisor = 1.0;
    bool LogVolumeChanges = false;
    bool CustomerStarted = false;

private:
    void UpdateVolume(std::int32_t volume);
    void Finish();
    void OperatorPreset();
    // True when the order was taken (started here or handed to the
    // sibling controller of its nozzle).
    bool CustomerStart();
    bool OrderBelongsToActiveSibling() const;
    std::int64_t ScaledUnits(rtl::Currency value) const;
    void LogState(const char* direction);
    void LogCounterState(const char* direction);
    void LogLine(int level, const std::string& text) const;

    TShelfPumpDriver* shelfDriver_;
    std::uint8_t loggedState_ = 0xFF;
    std::uint8_t loggedNozzle_ = 0xFF;
    std::int32_t loggedLifted_ = -1;
    std::int32_t loggedVolume_ = -1;
    std::int32_t loggedOverflow_ = 0;
    std::uint8_t loggedCounter_ = 0xFF;
};

class TShelfPumpDriver : public TPumpDriver {
public:
    static constexpr std::int32_t kMaxDose = 9999000;

    TShelfPumpDriver(core::TComChannel* port, const std::string& params);

    const PumpDriverClass& Class() const override;
    // 19200 baud, 8 data bits, no parity, one stop bit, then the line keys
    // of the parameter text; opens the port.
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    std::int32_t GetMaxDose() override { return kMaxDose; }
};

extern const PumpDriverClass kShelfPumpDriverClass;

}  // namespace pumps::shelf
