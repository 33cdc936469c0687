// Dispensers on the Gilbarco two-wire line: the drivers of pump types 3
// ("Gilbarco MPD", 5907 baud 8E2), 16 ("Gilbarco EL", 4800 8E1, running
// amounts as volume) and 51 ("CFT", 9600 8E1 with its own defaults), the
// link operations that carry the bytes of gilbarco_frame.h, and the
// controller of one nozzle.
//
// Several controllers (one per nozzle) usually share one pump address.
// They share a side state, found by (COM number, channel, address); in the
// prepaid mode only the side's owner (the controller whose start holds the
// pump) talks to it, in the postpay mode ("pp") every controller polls and
// a finished transaction is handed to the controller of its nozzle.
//
// One prepaid poll, holding the port:
//   another owner: no byte; follow the owner's link state, GB-NA on a start
//   status (with the lifted-nozzle query on a call) -> prices when changed
//   (status 6 or 7) -> by status:
//     6, 7   starting: own the side, on a call preset and authorise;
//            output: end state; stopping: stopped
//     8      starting: own the side; elsewhere stop
//     9      starting: output; output: running volume (overflow check)
//     A-C    transaction data: final volume and the end state
// Failures count per side: the fifth in a row reopens the port, the
// eleventh and later lose the link.
//
// Pauses (t1 before each command byte, t2 before a block, t3 after each
// block byte, 10 ms before a block, 500 ms after a price block) are busy
// waits of the line timing, so tests pin their order without sleeping.
//
// Prices and amounts that do not fit their digits are refused, never cut:
// a price block with a cut price would make the dispenser sell at a price
// the station never set.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "devices/pumps/drivers/gilbarco/gilbarco_frame.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::gilbarco {

class TGilbarcoPumpController;

class TGilbarcoPumpDriver : public TPumpDriver {
public:
    TGilbarcoPumpDriver(core::TComChannel* port, const std::string& params);

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(999990); }
    virtual int DefaultBaudRate() const { return 5907; }
    virtual bool DefaultTwoStopBits() const { return true; }
    // The type-51 defaults of the parameter keys.
    virtual bool IsCft() const { return false; }

protected:
    struct LineDefaults {
        int baud;
        bool twoStopBits;
    };
    TGilbarcoPumpDriver(core::TComChannel* port, const std::string& params, LineDefaults defaults);
    virtual std::unique_ptr<TGilbarcoPumpController> MakeController();

private:
    void SetUpPort(LineDefaults defaults);
};

class TGilbarcoELPumpDriver : public TGilbarcoPumpDriver {
public:
    TGilbarcoELPumpDriver(core::TComChannel* port, const std::string& params);
    const PumpDriverClass& Class() const override;
    int DefaultBaudRate() const override { return 4800; }
    bool DefaultTwoStopBits() const override { return false; }

protected:
    std::unique_ptr<TGilbarcoPumpController> MakeController() override;
};

class TCFTPumpDriver : public TGilbarcoPumpDriver {
public:
    TCFTPumpDriver(core::TComChannel* port, const std::string& params);
    const PumpDriverClass& Class() const override;
    int DefaultBaudRate() const override { return 9600; }
    bool DefaultTwoStopBits() const override { return false; }
    bool IsCft() const override { return true; }
};

extern const PumpDriverClass kGilbarcoPumpDriverClass;
extern const PumpDriverClass kGilbarcoELPumpDriverClass;
extern const PumpDriverClass kCFTPumpDriverClass;

// What the controllers of one pump address share.
struct TGilbarcoSideState {
    // Postpay bookkeeping: 0 nothing pending, 4 output seen, 9 transaction
    // read and waiting to be reported, 11 completion reported.
    std::uint8_t phase = 0;
    std::int32_t lastVolume = 0;
    TGilbarcoPumpController* owner = nullptr;
    bool totalsValid = false;
    std::array<std::int64_t, kMaxGrades> totals{};
    int liftedNozzle = 0;
    int errorCount = 0;
    bool pricesChanged = false;
    // By nozzle number 1..8; grades 1..6 are sent.
    std::array<rtl::Currency, 9> gradePrices{};
    std::array<rtl::Currency, 9> sentPrices{};
};

// The side of an address on a port, created on first use.
TGilbarcoSideState& FindSideState(const core::TComChannel* port, int address);
// Forgets every side state (tests; the unit's end).
void ClearSideStates();

class TGilbarcoPumpController : public TPumpControllerLocal {
public:
    explicit TGilbarcoPumpController(TGilbarcoPumpDriver* driver);
    ~TGilbarcoPumpController() override;

    void ReadParams(const PumpControllerDesc& desc);

    std::int32_t GetLiftedNozzle() override;
    Millilitres GetMinDose() override;
    Millilitres GetDoseQuantum() override { return Millilitres(10); }
    void PollDevice() override;
    void DoReset() override;
    void DoStart() override;
    void DoStartWithPrice() override;
    void DoRestart() override;
    void DoSetPrice() override;
    // The totaliser reading (the framework's ReadCounter).
    void CounterRead() override;
    // The running amount's six digit bytes as ml.
    virtual std::int32_t ConvertRunningAmount(const std::uint8_t* bytes);

    // ---- Link operations ----
    // The command byte; with an answer expected, the data-next answer's high
    // nibble (0 otherwise).
    int SendCommand(std::uint8_t command, bool expectAnswer);
    void DataNext() { SendCommand(kCmdDataNext, true); }
    bool SendDataBlock(const Words& words, bool repeatOnZero);
    int WaitStatus(bool repeatOnZero);
    // Sends a changed unit price of a grade; false (nothing sent) when the
    // price does not fit the block.
    bool SetGradePrice(int grade, rtl::Currency price);

    TGilbarcoSideState& Side();

    // ---- Settings (ReadParams) ----
    int Version = 1;
    int T1 = 50;
    int T2 = 0;
    int T3 = 0;
    int MoneyLevel = 0;
    bool MoneyGrade = false;
    bool MoneyAlt = false;
    int VolumeLevel = 4;
    bool VolumeGrade = true;
    bool VolumeAlt = true;
    bool ConfirmBlocks = false;    // "rsf"
    bool StatusAfterPreset = false; // "rs"
    bool ConfirmOnce = false;      // "cpr"
    bool HundredthsMoney = false;  // "mpd3"
    int PriceFactor = 1;           // "zs": 10
    bool AlwaysMoney = false;      // "ac"
    bool AlwaysVolume = false;     // "ad"
    bool StopAtOverflow = false;   // "do"
    bool NoGradeWords = false;     // "nn"
    bool SixDigitMoney = false;
    bool SixDigitVolume = false;
    bool LogVolume = false;        // "lcd"
    bool Postpay = false;          // "pp"
    bool PricesBeforeStart = false; // "ups"
    bool EndOnHangUp = false;      // "hrz"
    bool LogStatus = false;        // "lpt"
    bool LogRunning = false;       // "lpd"
    bool QueryNozzle = true;       // "es"
    bool PriceLevel1Block = true;  // "sp1"
    bool PriceLevel2Block = true;  // "sp2"
    bool IgnoreBusyAfterStop = true; // "sc9"
    bool BusyWhileStopping = false;  // "ds90"
    double PriceDivider = 1.0;
    double AmountDivider = 1.0;
    bool RunningAsVolume = false;
    double RunningMultiplier = 1.0;
    bool NoRunningAmount = false;  // "dd" "0"
    int PriceLevel = 5;
    std::int32_t MinDose = 0;
    std::int32_t Underflow = 10;   // "mu"
    std::int32_t Overflow = 10;    // "mo"
    int Satellite = -1;            // "snn"
    std::int32_t RunningDelayMs = 0; // "rdt"
    int RejectCount = 0;

    // The steps of a poll, public for the tests that drive them one by
    // one; PollDevice runs them with the error counting.
    // The status nibble; running volume of a busy status.
    int PollStatus(std::int32_t& runningVolume);
    void PollPrepaid();
    void PollPostpay();
    // false when the poll ends here.
    bool HandleBusy(std::int32_t runningVolume);
    void EndState();
    void UpdateDispensed(std::int32_t volume, bool final);
    void StopPump();
    void StartFuelling();
    bool Preset(bool byMoney);
    int QueryLiftedNozzle(int timeoutMs);
    TransactionData ReadTransactionData();
    std::int32_t ReadRunningAmount();
    // false when a price was refused.
    bool SendPrices();
    bool IsOwnOrSatellite(int nozzle) const;
    void ToIdle();
    void ReportCompletion();
    void LogStateChange(const char* marker);
    void Log(int level, const std::string& text) const;
    void LogBytes(const char* prefix, const std::uint8_t* bytes, std::size_t count) const;
    [[noreturn]] void Fail(std::int32_t code, const std::string& message = {}) const;
    void Pause(int ms) const;

protected:
    TGilbarcoPumpDriver* driver_;
    TGilbarcoSideState* side_ = nullptr;
    int status_ = 0;
    std::uint8_t statusByte_ = 0;
    bool overflowNoticed_ = false;
    bool stopSeen_ = false;
    bool stopSent_ = false;
    std::int64_t outputStart_ = 0;
    std::uint8_t loggedState_ = 0xFF;
    std::uint8_t loggedNozzle_ = 0xFF;
    std::int32_t loggedVolume_ = -1;
    std::int32_t loggedOverflow_ = -1;
    int lastStatusByte_ = -1;
    std::string lastRaw_;
};

class TGilbarcoELPumpController : public TGilbarcoPumpController {
public:
    explicit TGilbarcoELPumpController(TGilbarcoPumpDriver* driver);
};

}  // namespace pumps::gilbarco
