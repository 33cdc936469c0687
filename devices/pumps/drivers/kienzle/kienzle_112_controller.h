// Kienzle 112 and FAS dispensers, pump types 33 and 54: the ER 3/2 M line
// (kienzle_er_controller.h) with the dispenser's 112 frames (current dose,
// nozzle event) and a command engine of its own, the default: one command
// at a time, each waiting for its answer, the fuelling's progress in flags
// of the line record with timers of their own. The key `old` runs the
// exchange engine of the ER 3/2 M instead, over the 112 receiver.
//
// The exchange engine here keeps the messages of the last exchange when it
// ends, and a received frame is matched against them whether or not the
// exchange still runs: a repeat of a frame already taken (the dispenser
// missed the host's answer) resumes the exchange from it, so the answer
// goes again. Only an identical frame is a repeat: a frame that merely
// begins alike (the lift of another nozzle) is new, and is dropped while
// an exchange of its kind runs; the dispenser repeats it. An exchange ends
// 400 ms after its last host message.
//
// One poll of the command engine, holding the port:
//   receive (an acknowledgement, a frame after its 0x06, or nothing) ->
//   take it (the command it answers, the dispenser's news) -> command
//   timing (a command without an answer for 120 ms is issued again; the
//   31st miss loses the link) and the timers (start settle, stop wait,
//   nozzle not lifted) -> when no command is outstanding, the state work:
//   price, allow, dose preset, live volume (current-dose requests or the
//   pulse counter), block, last dose, totaliser -> nozzle state.
#pragma once

#include <cstdint>
#include <string>

#include "devices/pumps/drivers/kienzle/kienzle_er_controller.h"

namespace pumps::kienzle {

class TKienzle112PumpDriver : public TKienzle32MPumpDriver {
public:
    TKienzle112PumpDriver(core::TComChannel* port, const std::string& params);

    const PumpDriverClass& Class() const override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;

    bool OldEngine = false;
    bool TestMode = false;
    bool LiftAuthorises = false;     // sw2 = "2"
    bool KeepOnNozzleError = false;  // nes
    bool PriceOtherLift = false;     // nns
    bool NoLastDose = false;         // nrd
    bool NoNotLiftedTimer = false;   // ndn
    std::int64_t StopWaitMs = 10000;
    std::int64_t LinkGraceMs = 60000;
    std::int64_t PriceRefreshMs = 0;
    std::int64_t NotLiftedMs = 450;
    bool BlockOtherLift = false;  // swn
    bool MoneyPresets = false;    // am
    std::int64_t StartSettleMs = 3500;
    bool CurrentDoseRequests = false;  // dd
    std::int64_t CurrentDoseMs = 650;
    std::int32_t CurrentDoseAckDelayMs = -1;
    bool FillingHangs = false;      // ndf
    bool FillingWhileLifted = false;  // fdcd
    std::int32_t MinDose = 500;
    // ms a command waits for its answer and the line settles after one.
    std::int64_t AnswerWaitMs = 120;
    std::int64_t SettleMs = 350;
};

class TFasPumpDriver : public TKienzle112PumpDriver {
public:
    using TKienzle112PumpDriver::TKienzle112PumpDriver;
    const PumpDriverClass& Class() const override;
};

extern const PumpDriverClass kKienzle112PumpDriverClass;
extern const PumpDriverClass kFasPumpDriverClass;

class TKienzle112PumpController : public TKienzle32MPumpController {
public:
    explicit TKienzle112PumpController(TKienzle112PumpDriver* driver);

    Millilitres GetMinDose() override;
    void PollDevice() override;

    std::int32_t MinDose = 0;
    std::uint8_t LoggedState = 0;

protected:
    void SendBytes(const std::string& nibbles) override;
    bool ReadRest(std::string& frame, int length) override;
    void StartTransaction(int code) override;
    void ClearTransaction() override;
    void Exchange() override;

private:
    // The exchange engine (`old`).
    int MatchedMessage(const std::string& frame) const;
    void StepMatched(int i, const std::string& frame);
    void TakeOutside(const std::string& frame);
    void ExchangeDone();
    void ExchangeIdleWork();
    void LogExchange(int level, const char* format, int index = -1);

    // 0 nothing, 1 an acknowledgement, else the first byte of the frame
    // kept in the receive buffer.
    int ReceiveFrame();
    void TakeAck();
    void TakeFrame(const std::string& frame);
    void CommandTiming();
    void Timers();
    void StateWork();
    void CommonTail();
    void EndFuelling();
    void Command(int kind, const std::string& nibbles);
    void SendAllow();
    void SendBlock();
    void SendPreset(std::int32_t volume, Currency price);
    void SendMoneyPreset(std::int32_t volume, Currency money, Currency price);
    void DosePreset();
    void RequestLastDose();
    void RequestCounter(int nozzle);
    void RequestCurrentDose();
    void SendAck();
    Currency NozzlePrice(int nozzle) const;
    void LogText(int level, const std::string& text);
    // The command engine's line of what changed since the last one, "<"
    // before the engine and ">" after it.
    void LogStateChange(const char* mark);
    void Purge(const char* line = "Сброс COM-канала");
    void TestPause();

    TKienzle112PumpDriver* driver112_;
    std::uint8_t changeState_ = 0;
    std::uint8_t changeNozzleState_ = 0;
    std::int32_t changeVolume_ = 0;
    std::int32_t changeOverflow_ = 0;
};

}  // namespace pumps::kienzle
