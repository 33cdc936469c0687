// A dispenser as every protocol simulator plays it: nozzles with prices and
// totalisers, the lifted nozzle, an authorisation with a volume or money
// preset, a flow that advances one step each time the protocol asks for
// the news, an early end or an overshoot, suspend and resume, stop, and an
// error code the device reports once. Each protocol maps this state to its
// own bytes; no protocol knowledge lives here.
//
// Phases and their moves:
//   not programmed --prices--> idle --authorise--> authorised
//   authorised --lift an allowed nozzle--> filling (lifted first: at once)
//   filling --step: preset or end reached | hang up | stop--> completed
//   filling --suspend--> suspended --resume--> filling
//   completed | authorised --reset--> idle
// The delivered volume stays readable in completed until the next
// authorisation clears it.
//
// Not locked: the owning simulator serialises its calls.
#pragma once

#include <cstdint>
#include <vector>

namespace pumps::testing {

class TDispenserModel {
public:
    enum class Phase { NotProgrammed, Idle, Authorised, Filling, Suspended, Completed, Off };

    explicit TDispenserModel(int nozzles = 4);

    int NozzleCount() const { return static_cast<int>(prices_.size()); }

    // ---- What the station sends ----
    // Minor units per litre for nozzles 1..n; the first price update
    // programs the dispenser.
    void SetPrices(const std::vector<std::int64_t>& pricesMinor);
    std::int64_t Price(int nozzle) const;
    // A preset of ml or (byMoney) of minor units; nozzles empty: any.
    void Authorise(bool byMoney, std::int64_t preset, const std::vector<int>& nozzles);
    void Stop();
    void Suspend();
    void Resume();
    void Reset();

    // ---- What the customer and the hardware do ----
    void Lift(int nozzle);
    void Hang();
    // ml per step while filling (at least 1).
    void SetFlow(std::int32_t mlPerStep) { flow_ = mlPerStep > 0 ? mlPerStep : 1; }
    // The volume the next filling ends at instead of its preset: below it an
    // early end, above it an overshoot; 0 clears.
    void SetEndAt(std::int32_t ml) { endAt_ = ml; }
    void SetTotaliser(int nozzle, std::int64_t ml);
    // An error code the device reports once (0 none).
    void RaiseError(int code) { error_ = code; }
    void SwitchOff() { phase_ = Phase::Off; }

    // One flow step (the protocol calls it when the station asks for news).
    void Step();

    // ---- What the protocol reports ----
    Phase GetPhase() const { return phase_; }
    int Lifted() const { return lifted_; }
    // The nozzle of the running or last filling (0 none).
    int ActiveNozzle() const { return active_; }
    std::int32_t Volume() const { return volume_; }
    std::int64_t Amount() const;
    std::int64_t Totaliser(int nozzle) const;
    // The pending error code, cleared by the reading.
    int TakeError();
    // The preset last authorised (ml or minor units) and its kind.
    std::int64_t Preset() const { return preset_; }
    bool PresetByMoney() const { return byMoney_; }
    const std::vector<int>& AllowedNozzles() const { return allowed_; }

private:
    bool Allowed(int nozzle) const;
    std::int32_t Target() const;
    void Complete();

    Phase phase_ = Phase::NotProgrammed;
    std::vector<std::int64_t> prices_;
    std::vector<std::int64_t> totalisers_;
    std::vector<int> allowed_;
    bool byMoney_ = false;
    std::int64_t preset_ = 0;
    int lifted_ = 0;
    int active_ = 0;
    std::int32_t volume_ = 0;
    std::int32_t flow_ = 1000;
    std::int32_t endAt_ = 0;
    int error_ = 0;
};

}  // namespace pumps::testing
