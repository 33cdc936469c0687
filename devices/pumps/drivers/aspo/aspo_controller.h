// GASCOMM (ASPO) dispensers, pump type 25: one dispenser of up to five
// nozzles on a line at 2400 baud, even parity. The connection keeps the
// dispenser's state from its five-byte answers (aspo_frame.h); each
// nozzle's controller polls through it.
//
// One poll: reset and currency decimals until the dispenser agrees, then
// one due message (a unit price, the enabled-nozzle mask, totaliser
// requests, else the idle message); a lift of this controller's nozzle
// while it starts sends the preset (volume, money or none) and the
// authorisation; a filling of this controller's nozzle it no longer wants
// is cancelled.
//
// A message gets three attempts; the third failure resets the connection,
// which initialises again. Five failed polls reopen the port, ten lose
// the link.
//
// The connection belongs to the driver that made it; the controllers of
// the driver share it. A driver refuses to run (its nozzles in error, the
// line untouched) when the currency has a number of decimals the dispenser
// does not know.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "devices/pumps/drivers/aspo/aspo_frame.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::aspo {

class TAspoPumpController;

class TAspoConnection {
public:
    TAspoConnection(int address, core::TComChannel* port, int decimals);

    void ResetState();
    // After three failed attempts: ResetState, keeping a running filling
    // (no reset goes to the dispenser for it).
    void LineLost();
    // One exchange; true when the answer changed the dispenser's state
    // (a lift, a volume or amount report, the end of a lift by silence).
    bool Transact(const TAspoMessage& message);
    void Poll(TAspoPumpController& controller);

    void SetNozzlePrice(int nozzle, rtl::Currency price);
    void EnableNozzle(int nozzle);
    void DisableNozzle(int nozzle);
    void ClearJob(int nozzle);
    void InvalidateCounter(int nozzle);
    // False (and the totaliser wanted) until the dispenser reported it.
    bool GetCounter(int nozzle, std::int64_t& ml);
    void SetCounter(int nozzle, std::int64_t ml);
    bool IsReady() const { return DispenserState != 0 && Initialised; }
    void SetPort(core::TComChannel* port) { port_ = port; }

    enum { kNotInitialised = 0, kIdle = 1, kLifted = 2, kFuelling = 3, kFinished = 4 };

    int Address;
    int Decimals;
    std::uint8_t WantedDecimalsCode;
    bool Initialised = false;
    bool ResetSent = false;
    bool DecimalsQueryPending = false;
    std::uint8_t DecimalsCode = 0xFF;
    std::array<rtl::Currency, kNozzles> Prices{};
    std::array<bool, kNozzles> PriceSent{};
    std::uint8_t EnabledMask = 0;
    std::uint8_t SentEnabledMask = 0;
    std::array<std::int64_t, kNozzles> Counters{};
    std::uint8_t CounterWanted = 0;
    std::uint8_t CounterRequested = 0;
    TAspoMessage CounterFirst;
    int DispenserState = kNotInitialised;
    int SelectedNozzle = 0;
    std::int64_t Volume = 0;
    bool AuthorisationSent = false;
    // A filling the line was lost in, read on by the next session.
    bool KeepJob = false;
    int FailCount = 0;
    int EmptyCount = 0;
    int EmptyAnswerLimit = 5;
    std::uint8_t Start = kStartGS;
    std::int64_t LastAnswerMs = 0;
    TAspoMessage Previous;
    // Answers refused for their form (start, end, digits).
    int RejectedAnswers = 0;
    // Time-outs of the answer and the echo; tests shorten them.
    std::int32_t AnswerTimeoutMs = 550;
    std::int32_t EchoTimeoutMs = 100;

private:
    bool Apply(const TAspoMessage& answer);
    void Send(const std::string& bytes);
    int ReadBytes(std::uint8_t* buffer, int count, std::int32_t timeoutMs);
    void StartFilling(TAspoPumpController& c, bool changed);

    core::TComChannel* port_;
};

class TAspoPumpDriver : public TPumpDriver {
public:
    TAspoPumpDriver(core::TComChannel* port, const std::string& params);
    ~TAspoPumpDriver() override;

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(kMaxDoseMl); }

    // Null until the first controller made it.
    TAspoConnection* Connection() { return connection_.get(); }
    // Why the driver cannot run, empty when it can.
    const std::string& Refusal() const { return refusal_; }

private:
    friend class TAspoPumpController;
    TAspoConnection& ConnectionFor(int address);

    std::unique_ptr<TAspoConnection> connection_;
    std::string refusal_;
    int decimals_ = 2;
};

extern const PumpDriverClass kAspoPumpDriverClass;

class TAspoPumpController : public TPumpControllerLocal {
public:
    explicit TAspoPumpController(TAspoPumpDriver* driver);

    void InitAspo(const PumpControllerDesc& desc);
    void PollDevice() override;
    void DoStart() override;
    void DoRestart() override;
    void DoReset() override;
    void DoDisable() override;
    void DoAcquireCounter() override;
    void CounterRead() override;
    void DoSetCounter() override;
    std::int32_t GetLiftedNozzle() override;
    Millilitres GetDoseQuantum() override { return Millilitres(10); }
    bool CanSetCounter() const override { return Capabilities & kCapTotaliserSettable; }

    TAspoConnection* Connection() const { return connection_; }
    // Set by the connection when a preset cannot be carried.
    void RefuseStart(const std::string& why);

private:
    void Cycle();

    TAspoPumpDriver* driver_;
    TAspoConnection* connection_ = nullptr;
    std::int64_t counterAskedMs_ = 0;
};

}  // namespace pumps::aspo
