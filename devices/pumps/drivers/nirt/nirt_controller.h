// The maker's pump controller on a serial line: the driver of pump type 8
// (one controller per address and dispenser side) and its controller of
// one side. The multi-nozzle device of type 36 builds on both
// (nirt_mp_controller.h).
//
// One PollDevice, holding the line throughout:
//   version and quantum (until read) -> status query -> a dose answer's
//   volume checked -> by result code and state:
//     0         reset/no link: idle; output states: stopped or complete;
//               starting: the start frame (price travels with it)
//     1, 4, 5   paused with the volume (resume in resuming)
//     2         lifted, waiting: stop in stopping, go-ahead with psd/afo
//     3, 6, 7   delivering: output (6 starting), stop in stopping
//     1000/1002 finished (1002 by a fault): complete or stopped short,
//               then the transaction confirmed
//     1001      beyond the order: pending overflow or overflow
//     1004      an order keyed on the dispenser: refused
// A failed poll counts: the port reopens at the fifth failure in a row and
// the link is lost from the tenth. Every failure of a poll - the line, an
// answer outside the command set, a refused version or quantum - is such a
// failure, logged, and never leaves the poll as an exception.
//
// The smallest shortfall (mu) and overflow (mo) are the driver's, so two
// lines with different keys keep their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "devices/pumps/drivers/nirt/nirt_frames.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::nirt {

class TNirtPumpController;

class TNirtPumpDriver : public TPumpDriver {
public:
    TNirtPumpDriver(core::TComChannel* port, const std::string& params);

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(MaxDose); }

    bool LargeDoseMode = false;
    std::int64_t MaxDose = 999000;
    // A fixed dose that stops short by less than this is complete.
    std::int32_t MinShortfall = 10;
    std::int32_t MinOverflow = 10;
    // The largest dose was given by md or ldf (the long frames keep it).
    bool MaxDoseGiven = false;

    static constexpr std::int64_t kLargeDoseMax = 999990000;
    static constexpr std::int64_t kLongFramesMax = 999999000;

protected:
    virtual std::unique_ptr<TNirtPumpController> NewController();
};

extern const PumpDriverClass kNirtPumpDriverClass;

class TNirtPumpController : public TPumpControllerLocal {
public:
    explicit TNirtPumpController(TNirtPumpDriver* driver);
    ~TNirtPumpController() override;

    // Reads the keys and builds the frames; desc's address is already the
    // device's (mod 100). Raises for a key whose value does not convert.
    virtual void Setup(const PumpControllerDesc& desc);

    Millilitres GetMinDose() override;
    Millilitres GetMinRestDose() override;
    Millilitres GetDoseQuantum() override { return Millilitres(DoseQuantum); }
    bool CanSetCounter() const override { return (Capabilities & kCapTotaliserSettable) != 0; }
    void PollDevice() override;
    void DoPause() override;
    void DoForceOutput() override;
    void DoSetPrice() override;
    void DoSetCounter() override;
    void CounterRead() override;

    virtual int QuantumForCode(int code) const;
    // Request out, answer into Answer. takeAccess: the exchange takes and
    // releases the line itself.
    virtual void Exchange(TNirtFrame& request, bool takeAccess);
    virtual void NoteLinkLost() { LinkLost(); }
    virtual void LogText(int level, const std::string& text);
    virtual void LogError(const std::exception& e);
    // The status query; Response holds the answer. Returns the result code.
    virtual int QueryStatus();
    virtual void Initialise();
    virtual int GetErrorCount() const { return ErrorCount; }
    virtual void SetErrorCount(int count) { ErrorCount = count; }

    // The price the device gets for a price in force (pm / pd).
    Currency DevicePrice(Currency price) const;
    // The volume a dose answer reports, ml.
    std::int64_t ResponseVolume(const TDozeResponseFrame& answer) const;
    // The dose written in the large-dose mode (before the device's 10 l
    // unit), corrected by cc and cut to the quantum.
    std::int64_t CorrectedDose(std::int64_t dose) const;

    // ---- Device state ----
    int ErrorCount = 0;
    bool Initialised = false;
    std::int32_t DoseQuantum = 10;
    std::int32_t DoseMultiplier = 1;
    bool ParamJob = false;
    std::uint8_t NozzleBitInverted = 0;
    bool MlCounters = false;
    int LastOverflowTransaction = -1;
    bool LargeDoseMode = false;
    bool AutoGoAhead = false;
    std::int32_t Correction = 0;
    Currency PriceMultiplier = Currency::FromInt(1);
    Currency PriceDivisor = Currency::FromInt(1);
    bool NoTemperature = true;
    std::int32_t MinDose = -1;
    std::int32_t MinRestDose = -1;
    bool LongFrames = false;
    // The byte every request carries as its address.
    std::uint8_t AddressByte = 0;

    TNirtFrame Answer;
    std::unique_ptr<TResponseFrame> Response;

protected:
    TNirtPumpDriver* NirtDriver() const { return driver_; }
    core::TComPort& ComPort() const;
    void SendSimple(std::uint8_t command, bool takeAccess = false);
    void Confirm(const TDozeResponseFrame& answer);
    void SendStop();
    void SendStart();
    // A failed poll: logged and counted (reopen, link loss).
    void NoteFailure(const std::exception& e);
    void ApplyQuantum(int quantum);
    // The device price into both start frames; false (logged) when the
    // frames cannot carry it.
    bool SetStartFramePrices();
    // Before a start: a price the frames cannot carry stops the start with
    // its message rather than letting the device deliver at the price the
    // frames held before. False when stopped.
    bool StartPriceFits();
    void SwitchLongFrames(bool on);
    // The dose answer's volume, -1 when its digits are bad.
    std::int64_t SafeResponseVolume(const TDozeResponseFrame& answer) const;
    static bool IsFuelingState(std::uint8_t state);

    std::unique_ptr<TStartRequestFrame> StartFrame;
    std::unique_ptr<TStartByCostRequestFrame> CostFrame;
    TFrameWithTransNo ConfirmFrame{kCmdConfirm};
    TFrameWithTransNo ResumeFrame{kCmdResume};
    std::uint8_t StatusCommand = kCmdStatus;

private:
    void Act(int result);
    TNirtPumpDriver* driver_;
};

}  // namespace pumps::nirt
