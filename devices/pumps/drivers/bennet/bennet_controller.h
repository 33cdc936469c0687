// Bennet dispensers (pump type 23): one side of up to four hoses, one
// controller a hose, one connection a side holding the hose states. Only
// one hose of a side is active at a time: a flow on another hose makes
// the polling controller inactive and processes the flowing hose's one.
//
// A sale: money preset ("9", "5", read back "25", "38", "37"), the preset
// hose armed ("48"), flow, arm gone -> stopped with the sale volume. A
// customer start arms a lifted hose without a preset.
//
// Hose states: idle -> client starting (customer start) or starting
// (armed after a preset) -> output (flow) -> stopped (arm gone after flow)
// -> idle (job taken, reset, start or resume).
//
// Connections belong to their driver: sides of another line never share
// one.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "devices/pumps/drivers/bennet/bennet_frame.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::bennet {

constexpr std::int64_t kBntMaxDoseMl = 999990;
constexpr std::uint32_t kBntCapabilities = 0x231;
constexpr std::int32_t kBntReadTimeoutMs = 500;
constexpr std::int32_t kBntEchoMs = 100;
constexpr int kHoses = 4;

enum BntHoseState { bpsUnknown = 0, bpsIdle, bpsStarting, bpsClientStarting, bpsOutput, bpsStopped };

class TBntPumpController;

class TBntConnection {
public:
    TBntConnection(core::TComChannel* port, int address, bool echo) : port_(port), address_(address), echo_(echo)
    {
        prices.fill(Currency::FromDouble(1.0));
        priceToSend.fill(!CustomerStartSuppressed());
    }

    std::string Transact(int command, const std::string& data = {});
    void ReadStatus();
    void ReadTotal(int hose);
    bool Refresh(TBntPumpController& caller);
    void SetPreset(int hose, Currency money);
    void SendPrices();
    void ArmNozzle(int hose);
    void ArmAll();
    void Disarm();
    void DisarmIfArmed();
    void ClearPrepay();
    int ReadArmedHose();
    void SetPrice(int hose, Currency price);
    // Counts a failed transaction (reopens the port at the fifth).
    void NoteError();

    int address() const { return address_; }
    // The wait for an answer (tests shorten it).
    std::int32_t readTimeoutMs = kBntReadTimeoutMs;
    int errorCount = 0;
    std::array<TBntPumpController*, kHoses + 1> controllers{};
    std::array<Currency, kHoses + 1> prices{};
    std::array<bool, kHoses + 1> priceToSend{};
    bool pricesSent = false;
    std::array<bool, kHoses + 1> customerStart{};
    std::array<std::int64_t, kHoses + 1> totals{};
    std::array<int, kHoses + 1> hoseState{};
    bool initialised = false;
    std::uint32_t status = 0;
    int lifted = 0;
    int armed = 0;
    int errorCode = 0;
    std::int64_t saleVolume = 0;
    int presetHose = 0;
    bool presetSent = false;
    bool old = false;

private:
    bool Has(std::uint32_t bit) const { return (status & bit) != 0; }
    // The flowing hose's controller when it is not the caller's.
    bool OtherHose(TBntPumpController& caller, int hose);

    core::TComChannel* port_;
    int address_;
    bool echo_;
};

class TBntPumpDriver : public TPumpDriver {
public:
    TBntPumpDriver(core::TComChannel* port, const std::string& params);

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    void RemoveController(TPumpControllerLocal* controller) override;
    Millilitres GetMaxDose() override { return Millilitres(kBntMaxDoseMl); }

    TBntConnection* Connection(int address);

private:
    std::map<int, std::unique_ptr<TBntConnection>> connections_;
};

extern const PumpDriverClass kBntPumpDriverClass;

class TBntPumpController : public TPumpControllerLocal {
public:
    TBntPumpController(TBntPumpDriver* driver, TBntConnection* connection);

    void PollDevice() override;
    void Process(bool full);
    void DoReset() override;
    void DoStart() override;
    void DoRestart() override;
    void DoResume() override;
    void DoActivate() override;
    void DoSetPrice() override;
    void DoTurnLightOn() override;
    void DoTurnLightOff() override;
    void DoAcquireCounter() override;
    void DoDisableCustomerStart() override;
    void DoEnableCustomerStart() override;
    void DoDisable() override;
    std::int32_t GetLiftedNozzle() override;
    Millilitres GetMaxDose() override { return Millilitres(kBntMaxDoseMl); }
    Millilitres GetDoseQuantum() override { return Millilitres(10); }

    TBntConnection* connection;

private:
    int Hose() const { return Nozzle(); }
    void HoseBackToIdle();
    void OverflowCheck();
    void Light(int on);

    TBntPumpDriver* driver_;
};

}  // namespace pumps::bennet
