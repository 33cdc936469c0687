// The maker's multi-nozzle controller (pump type 36): up to five nozzles
// behind one device address, each nozzle a controller of its own. Requests
// carry the nozzle in address bits 5..7 (device address + nozzle x 32);
// answers carry one status byte a nozzle after their header.
//
// The controllers of one device share a TMPSharedState (keyed by COM
// number, channel and device address): the last status byte of every
// nozzle, the protocol version and one failure count. Only the active
// nozzle is polled; the others rest inactive until the device reports that
// another nozzle asks to become active (status bit 0x08 of that nozzle) or
// an order keyed on the dispenser names it. Then the active controller
// steps back to inactive and the other starts resetting:
//
//   active: idle, free --other nozzle asks--> inactive
//   other:  inactive --handed over--> resetting --idle report--> idle
//
// Differences from the one-side controller (nirt_controller.h): protocol
// versions above 2.05 switch to the long frames (and the largest dose to
// 999,999,000 ml unless md or ldf gave one); orders keyed on the
// dispenser (c by volume, d by amount) start the nozzle when customer
// starts are allowed, are refused (0x27) otherwise; lights; power and
// battery indication; a ground (earthing) input read through a
// valve-control unit.
//
// With lc every nozzle's totaliser goes to a totaliser log in the logs
// folder at set-up, at the device's first idle poll, after link errors,
// before a start, after a confirmation, periodically (lct) and after a
// requested reading; with log every frame goes to "g5.log" there. Both
// files are opened once per process and shared by the controllers naming
// them; their failures are logged and never stop a poll.
//
// The valve-control unit comes from a factory: by default the real unit
// of devices/pumps/drivers/valves at address 1 on the port text and
// channel; a failed creation (also with no factory installed) is logged,
// counted, and after the fifth failure the input is no longer watched.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devices/pumps/drivers/nirt/nirt_controller.h"

namespace pumps::nirt {

class TNirtMPPumpController;

// The input of a valve-control unit as the ground check reads it.
class TGroundInputUnit {
public:
    virtual ~TGroundInputUnit() = default;
    virtual void Update() = 0;
    // 1 "off", 2 "on".
    virtual int ReadInput(int input) = 0;
};
// unitType: 2 (k), 3 (g), 4 (r), 5 (d); raises when the unit cannot be
// reached.
using GroundUnitFactory = std::function<std::unique_ptr<TGroundInputUnit>(
    int unitType, const std::string& portText, int channel, const std::string& params)>;
// Installs the factory (nullptr: none; the default creates the real
// unit); returns the previous.
GroundUnitFactory SetGroundUnitFactory(GroundUnitFactory factory);

class TNirtMPPumpDriver : public TNirtPumpDriver {
public:
    using TNirtPumpDriver::TNirtPumpDriver;
    const PumpDriverClass& Class() const override;
    // Refuses a nozzle outside 1..5.
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;

    static constexpr int kMaxNozzles = 5;

protected:
    std::unique_ptr<TNirtPumpController> NewController() override;
};

extern const PumpDriverClass kNirtMPPumpDriverClass;

struct TMPSharedState {
    int comNumber = 0;
    int channel = 0;
    int deviceAddress = 0;
    std::array<TNirtMPPumpController*, 5> controllers{};
    std::array<std::uint8_t, 5> status{};
    int errorCount = 0;
    int pendingLogCode = 0;
    std::uint32_t protocolVersion = 0;
    // Start of the periodic totaliser log's period (line tick, ms).
    std::int64_t periodStartMs = 0;
};

// The shared states in use (tests).
int SharedStateCount();

class TNirtMPPumpController : public TNirtPumpController {
public:
    explicit TNirtMPPumpController(TNirtMPPumpDriver* driver);
    ~TNirtMPPumpController() override;

    void Setup(const PumpControllerDesc& desc) override;
    std::int32_t GetLiftedNozzle() override;
    void PollDevice() override;
    void DoTurnLightOn() override { Light(true); }
    void DoTurnLightOff() override { Light(false); }
    void DoDeactivate() override;
    void DoDisable() override;
    void CounterRead() override;

    int QuantumForCode(int code) const override;
    void Exchange(TNirtFrame& request, bool takeAccess) override;
    void NoteLinkLost() override;
    void LogText(int level, const std::string& text) override;
    int QueryStatus() override;
    void Initialise() override;
    int GetErrorCount() const override { return shared_->errorCount; }
    void SetErrorCount(int count) override;

    TMPSharedState& Shared36() const { return *shared_; }

    int DeviceAddress = 0;
    bool OrderStart = false;
    bool PowerWatch = false;
    std::int32_t PollPause = 0;
    // 0 "?", 1 "no link", 2 "off", 3 "on".
    int LastPower = 0;
    int LastBattery = 0;
    struct PowerChange {
        bool powerChanged;
        bool batteryChanged;
        int power;
        int battery;
    };
    std::function<void(TNirtMPPumpController&, const PowerChange&)> OnPowerChange;
    bool QuantumFixed = false;

    // Ground input (gi): port text, channel, input, inverted, sensor type.
    bool GroundWatched = false;
    std::string GroundPort;
    int GroundChannel = 1;
    int GroundInput = 1;
    bool GroundInverted = false;
    std::string GroundSensor = "g";
    std::unique_ptr<TGroundInputUnit> GroundUnit;
    int GroundFailures = 0;
    std::int64_t GroundCheckedMs = -1;

    // Totaliser log (lc, cfn, cfs, lct) and frame trace (log).
    bool CounterLog = false;
    std::string CounterLogName;
    std::int32_t CounterLogSizeMb = 32;
    std::int32_t CounterLogPeriodS = 0;
    int OwnLogCode = 1;
    bool FrameTrace = false;

private:
    void Act(int result);
    // The other nozzle's controller, nullptr when none (n from 1).
    TNirtMPPumpController* Other(int n) const;
    // Hands the device to another nozzle asking for it; true when done.
    bool HandOver();
    void ServeOrder();
    bool Start();
    void ConfirmMP(const TDozeResponseFrame& answer);
    void CheckGround();
    void ReportPower(int power, int battery);
    void Light(bool on);
    void Refuse() { SendSimple(kCmdRefuse); }
    // The totaliser log step after a status query with result 0.
    void CounterLogStep();
    // Writes the totalisers of the device's nozzles (all) or this one.
    void LogCounters(int code, bool all);
    std::string CounterLine(TNirtMPPumpController& c, int code);
    void Trace(const std::string& line);
    // The status trace line (level 2): what changed since the last one,
    // after the prefix; nothing when nothing changed.
    void StatusTrace(const char* prefix);

    std::string traceState_;
    std::string traceError_;
    // What the last status trace line showed.
    int lastResult_ = -1;
    int shownResult_ = -1;
    std::string shownState_;
    std::string shownOrder_;
    std::int64_t shownVolume_ = -1;
    std::int64_t shownOverflow_ = -1;
    int shownNozzle_ = 2;
    int shownOwner_ = -1;

    TMPSharedState* shared_ = nullptr;
    TNirtMPPumpDriver* driver_;
};

}  // namespace pumps::nirt
