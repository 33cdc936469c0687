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
//
// Custom requests (CustomRequest with a record below): 0 start with
// parameters, 1 confirm with a stamp, 2 and 3 read and write a device
// parameter, 4 read the temperature, 5 set the totaliser and check it.
// Results: 0 done, the device's error code, -2 an unexpected answer, -3 a
// parameter answer for another number, -1 an unknown kind, a record of
// another kind or a request the line failed. A job started with parameters
// reads the temperature and the flow rate as it runs (QueryData kind 1).
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "devices/pumps/drivers/nirt/nirt_frames.h"
#include "platform/rtl/datetime.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::nirt {

class TNirtPumpController;

enum : std::int32_t {
    kCustomStartWithParams = 0,
    kCustomConfirmWithStamp = 1,
    kCustomReadParam = 2,
    kCustomWriteParam = 3,
    kCustomReadTemperature = 4,
    kCustomSetTotaliser = 5,
};

struct TNirtStartWithParams : TCustomRequestData {
    std::int32_t VolumeMl = 0;
    std::int32_t Number4 = 0;  // up to 4 digits
    std::int32_t Number6 = 0;  // up to 6 digits
};
// Optional: without it, or with volume 0, the plain confirm is sent.
struct TNirtConfirmWithStamp : TCustomRequestData {
    std::int32_t VolumeMl = 0;
    rtl::TDateTime DateTime;
};
// Kind 2 receives the value bytes, kind 3 sends them.
struct TNirtParam : TCustomRequestData {
    std::int32_t Number = 0;  // its low byte is sent
    std::string Value;
};
struct TNirtTemperature : TCustomRequestData {
    double Value = 0;
};
struct TNirtSetTotaliser : TCustomRequestData {
    std::int64_t TotaliserMl = 0;
    std::uint32_t Word = 0;
    std::string Error;  // why the result is 1
};

// The last temperature and flow reading. Results: 0 read, the device's
// error code, -1 no answer of that kind.
struct TNirtTemperatureAndFlow {
    std::int32_t TemperatureResult = -1;
    double Temperature = 0;
    std::int32_t FlowResult = -1;
    std::uint32_t Flow = 0;

    // QueryData's bytes, little-endian, no padding: two zero words, the
    // temperature result, the temperature (double), the flow result and
    // the flow - 28 bytes.
    std::string Encode() const;
    static bool Decode(const std::string& bytes, TNirtTemperatureAndFlow& out);
};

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
    std::int32_t DoCustomRequest() override;
    // Custom request 4 on the poller's thread; false at once without a
    // sensor.
    bool GetTemperature(double& value) override;
    // Kind 1: the last temperature and flow reading (its Encode bytes);
    // answers its status, -1 when there is none.
    std::int32_t QueryData(std::int32_t kind, std::string& buffer) override;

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
    // The volume a dose answer reports, ml; raises bad data (as for a bad
    // digit) for one beyond CheckedVolume's limit.
    std::int64_t ResponseVolume(const TDozeResponseFrame& answer) const;
    // A reported volume the controller's millilitre fields hold with the
    // largest order added to it; beyond that it is bad data: stored, it
    // would turn round into another volume.
    static std::int64_t CheckedVolume(std::int64_t ml);
    static constexpr std::int64_t kMaxReportedVolumeMl = INT32_MAX - TNirtPumpDriver::kLongFramesMax;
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
    // Read by GetTemperature on the caller's thread.
    std::atomic<bool> NoTemperature{true};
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
    // During a job started with parameters, on the line the poll holds.
    void ReadTemperatureAndFlow();
    void ForgetTemperatureAndFlow();
    // The dose answer's volume, -1 when it is bad data.
    std::int64_t SafeResponseVolume(const TDozeResponseFrame& answer) const;
    static bool IsFuelingState(std::uint8_t state);

    std::unique_ptr<TStartRequestFrame> StartFrame;
    std::unique_ptr<TStartByCostRequestFrame> CostFrame;
    TFrameWithTransNo ConfirmFrame{kCmdConfirm};
    TFrameWithTransNo ResumeFrame{kCmdResume};
    std::uint8_t StatusCommand = kCmdStatus;

private:
    void Act(int result);
    std::int32_t StartWithParams(const TNirtStartWithParams& r);
    std::int32_t ConfirmWithStamp(const TNirtConfirmWithStamp* r);
    std::int32_t ReadParam(TNirtParam& r);
    std::int32_t WriteParam(const TNirtParam& r);
    std::int32_t ReadTemperature(TNirtTemperature& r);
    std::int32_t SetTotaliser(TNirtSetTotaliser& r);
    // Under the controller lock: QueryData runs on other threads.
    TNirtTemperatureAndFlow tempFlow_;
    std::int32_t tempFlowStatus_ = -1;
    TNirtPumpDriver* driver_;
};

}  // namespace pumps::nirt
