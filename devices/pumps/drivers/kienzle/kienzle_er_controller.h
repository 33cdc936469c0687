// TS-Kienzle ER 3/2 M dispensers, pump type 32 (hidden from the type
// lists): up to eight nozzles on one serial line or one VEXA4 channel at
// 1200 baud, no parity, frames of coded nibbles (kienzle_frame.h). The
// dispenser speaks on its own (nozzle activated, lifted, hung up, filling)
// after a 0x06 filler; the host answers with presets and sends allow,
// block and totaliser requests. The dispenser acknowledges a host frame
// with 0x01, the host a dispenser frame with 0x00.
//
// One controller a nozzle; the controllers of a line share its record
// (TKienzleLineRec), which holds the line's state and the one exchange
// that runs on it: at most three messages handled in order, each host
// message sent again after 80 ms without its answer, up to 15 times.
//
// One PollDevice, holding the port:
//   read bytes (fillers skipped) -> the running exchange steps on its
//   answer, or a dispenser frame opens its own exchange -> a finished
//   exchange does its work; a failed one takes the link down (a failed
//   block during output only drops the authorisation) -> with no exchange
//   the idle work: link (price preset), start (allow), output (the pulse
//   counter of a VEXA4 channel as live volume), stop (block), totaliser.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::kienzle {

class TKienzle32MPumpController;

struct TKienzleMsg {
    bool incoming = false;
    std::string data;  // host frames as nibbles; an expected frame's first raw byte
    int length = 0;
    int count = 0;
    std::int64_t requestTick = 0;
    std::int64_t sentTick = 0;
};

enum TrnState { kTrnNone = 0, kTrnRunning = 1, kTrnDone = 3, kTrnFailed = 4 };

struct TKienzleLineRec {
    core::TComChannel* Port = nullptr;
    int Channel = 0;
    TKienzle32MPumpController* Owner = nullptr;
    std::array<TKienzle32MPumpController*, 9> Controllers{};
    int ErrorCount = 0;
    int TrnCode = -1;
    int TrnState = kTrnNone;
    std::array<TKienzleMsg, 3> Messages{};
    int MsgCount = 0;
    int MsgIndex = 0;
    bool LinkUp = false;
    bool Authorised = false;
    std::int64_t AuthTick = 0;
    std::int32_t PresetVolume = 0;
    std::int32_t LastDose = -1;
    int CounterNozzle = 0;
    std::int32_t ImpulseCount = 0;
    bool ImpulseError = false;
    int LiftedNozzle = 0;
    bool PriceSent = false;

    // The command engine of the Kienzle 112 controllers.
    int SelectedNozzle = 0;
    bool Busy = false;
    int LastCommand = 0;
    bool AwaitingAnswer = false;
    bool Settling = false;
    std::int64_t LastSendTick = -1;
    int RetryCount = 0;
    bool AuthPending = false;
    bool Starting = false;
    std::int64_t StartingTick = -1;
    bool Started = false;
    bool Stopping = false;
    std::int64_t StoppingTick = -1;
    std::int64_t CounterValue = 0;
    int CounterAnswerNozzle = 0;
    std::int32_t CurrentDose = 0;
    std::int64_t CurrentDoseTick = -1;
    bool NoCurrentDose = false;
    std::int64_t NotLiftedTick = -1;
    std::int64_t LinkDownTick = -1;
    std::int64_t LinkUpTick = -1;
    std::string Rx;
    std::string LastMsg;
    int RepeatCount = 0;
};

class TKienzle32MPumpDriver : public TPumpDriver {
public:
    TKienzle32MPumpDriver(core::TComChannel* port, const std::string& params);

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(999990); }

    double ImpulseFactor = 1.0;
    bool StopOnOverflow = true;
    std::int32_t PriceVolume = 100;
    std::string Com4Mode;
    // ms a host message waits for its answer (80 on the line), and after
    // the last host message of an exchange before the exchange ends (80;
    // 400 for the Kienzle 112, which wants a longer pause before the next
    // frame, as the 350 ms settle of its command engine shows).
    std::int32_t AnswerWaitMs = 80;
    std::int32_t EndWaitMs = 80;
};

extern const PumpDriverClass kKienzle32MPumpDriverClass;

class TKienzle32MPumpController : public TPumpControllerLocal {
public:
    explicit TKienzle32MPumpController(TKienzle32MPumpDriver* driver);
    ~TKienzle32MPumpController() override;

    std::int32_t GetLiftedNozzle() override;
    Millilitres GetMaxDose() override { return Millilitres(999990); }
    Millilitres GetDoseQuantum() override { return Millilitres(10); }
    void PollDevice() override;
    void DoStart() override;
    void DoRestart() override;
    void DoDisable() override;
    void CounterRead() override;

    void InitFrom(const PumpControllerDesc& desc);

    std::shared_ptr<TKienzleLineRec> Line;
    bool WithEmul = false;
    double PriceMultiplier = 1.0;

protected:
    std::int64_t Now() const;
    virtual void SendBytes(const std::string& nibbles);
    // The rest of a frame whose first byte came; false when short.
    virtual bool ReadRest(std::string& frame, int length);
    virtual void StartTransaction(int code);
    virtual void ClearTransaction();
    // Receives and steps the exchange, then its end or the idle work; the
    // poll around it holds the port and counts driver errors.
    virtual void Exchange();
    void ClearImpulseCounter();
    // The live volume from the pulse counter; true when the count changed.
    bool ReadPulses();
    TKienzleMsg& AddMessage();
    void AddAck();
    void AddHostAck();
    void AddPreset(std::int32_t volume, Currency price, double multiplier);
    void SendMessage(int i);
    void Step(std::uint8_t byte, bool matched);
    void HandleUnsolicited(std::uint8_t byte);
    bool Expects(std::uint8_t byte) const;
    void Done();
    void IdleWork();
    void SetLinkUp(bool up);
    void FinishFuelling();
    // The fuelling a filling report belongs to: this controller's when it
    // runs one (psOutput, psStopping, or either kept through a link loss),
    // else the one of the line that does.
    TKienzle32MPumpController* FuellingOfLine();
    // The filling report ends this controller's fuelling with its volume; a
    // report during a link loss is the dispenser speaking again.
    void TakeFillingReport(std::int32_t volume);
    void StartLink();
    void StartAllow();
    void StartBlock();
    void StartCounter();
    void FollowUp(int code, const std::string& frame);
    TKienzle32MPumpController* ControllerOf(int nozzle) const;
    void Log(int level, const std::string& text, bool sent);

    TKienzle32MPumpDriver* driver_;
};

}  // namespace pumps::kienzle
