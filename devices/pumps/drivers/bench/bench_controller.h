// Bench dispensers (pump types 38 "Bench" and 53 "Bench (PDEX)"): the host
// polls a dispenser with ENQ, the dispenser answers with one message or
// CAN, and commands go as messages the dispenser acknowledges. The
// controllers of one dispenser's nozzles share its connection, which keeps
// what the dispenser reported: its state, current nozzle, error code,
// delivery and totals.
//
// Dispenser states as the controller reads them: 0 closed (opened with
// "C1" while a job is awaited), 1 ready, 2 nozzle lifted (unlock "K0" and
// the preset "A..." authorise it), 3 delivering ("C0" stops), 4 finished
// (closed with "C2", "C5" and unlocked with "K0").
//
// Connections belong to their driver: dispensers of another line never
// share one.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "devices/pumps/drivers/bench/bench_frame.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::bench {

constexpr std::int64_t kBenchMaxDoseMl = 999900;
constexpr std::uint32_t kBenchCapabilities = 0x2331;
constexpr int kBenchNozzles = 5;
constexpr std::int64_t kRtsRiseMicros = 3000;
constexpr std::int64_t kRtsDropMicros = 1500;
constexpr std::int32_t kFirstByteMs = 300;
constexpr std::int32_t kNextByteMs = 50;
constexpr std::int32_t kEchoMs = 300;

class TBenchConnection {
public:
    TBenchConnection(core::TComChannel* port, int address, bool pdex, bool echo)
        : port_(port), address_(address), pdex_(pdex), echo_(echo)
    {
        totals.fill(-2);
    }

    void SendControl(std::uint8_t control);
    void SendMessage(const std::string& text, int answers);
    // One frame from the dispenser.
    TBenchReader Receive();
    // ENQ and the answer: the text's length (text set), 0 for CAN.
    int Poll(std::string& text);
    // -1 while answers are pending, a reported error code above 0, else 0.
    int Exchange(bool askTotals = true);
    void Handle(const std::string& text);
    // What the dispenser reported is asked again.
    void Forget()
    {
        state = -1;
        errorCode = -1;
        deliveryField = -1;
    }

    int address() const { return address_; }
    bool pdex() const { return pdex_; }
    // The wait for a frame's first byte (tests shorten it).
    std::int32_t firstByteMs = kFirstByteMs;
    int references = 0;
    int errorCount = 0;
    int pending = 0;
    int state = -1;
    int errorCode = -1;
    int nozzle = 0;
    int deliveryField = -1;
    std::int64_t saleVolume = -1;
    std::array<int, kBenchNozzles + 1> productOfNozzle{};
    std::array<int, 10> nozzleOfProduct{};
    // -2 never asked, -1 asked for.
    std::array<std::int64_t, kBenchNozzles + 1> totals{};
    int acknowledged = 0;

private:
    void SendFrame(const std::string& frame);

    core::TComChannel* port_;
    int address_;
    bool pdex_;
    bool echo_;
};

class TBenchPumpDriver : public TPumpDriver {
public:
    TBenchPumpDriver(core::TComChannel* port, const std::string& params);

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    void RemoveController(TPumpControllerLocal* controller) override;
    Millilitres GetMaxDose() override { return Millilitres(kBenchMaxDoseMl); }
    virtual bool IsPdex() const { return false; }

    TBenchConnection* Connection(int address);

private:
    std::map<int, std::unique_ptr<TBenchConnection>> connections_;
};

class TBenchPdexPumpDriver : public TBenchPumpDriver {
public:
    using TBenchPumpDriver::TBenchPumpDriver;
    const PumpDriverClass& Class() const override;
    bool IsPdex() const override { return true; }
};

extern const PumpDriverClass kBenchPumpDriverClass;
extern const PumpDriverClass kBenchPdexPumpDriverClass;

class TBenchPumpController : public TPumpControllerLocal {
public:
    TBenchPumpController(TBenchPumpDriver* driver, TBenchConnection* connection);

    void PollDevice() override;
    void DoTurnLightOn() override { lightRequest = 1; }
    void DoTurnLightOff() override { lightRequest = 0; }
    void DoAcquireCounter() override;
    void CounterRead() override;
    std::int32_t GetLiftedNozzle() override;
    Millilitres GetMinDose() override { return Millilitres(minStartDoseMl); }
    Millilitres GetMaxDose() override { return Millilitres(kBenchMaxDoseMl); }
    Millilitres GetDoseQuantum() override { return Millilitres(10); }

    TBenchConnection* connection;
    int product = 0;
    std::int64_t counterDivisor = 1;
    std::int64_t counterMultiplier = 1;
    std::int32_t minStartDoseMl = 2000;
    int ignoredError = 14;
    int lightRequest = -1;
    bool lightOnlyIdle = false;
    bool unlock = true;

private:
    void Cycle();
    void UpdateNozzle();
    void Finish();
    void OverflowCheck();
    void SendPreset();
    bool Finishing() const;

    TBenchPumpDriver* driver_;
};

}  // namespace pumps::bench
