// Nuovo Pignone dispensers (pump type 21): the driver, the connection that
// the controllers of one address share (status, prices, totals and the
// stage of the current preset) and the classic controller. With the key
// "new" the driver makes the newer controller instead
// (np_new_controller.h).
//
// A preset goes through stages:
//   0 none -> 1 being sent -> 2 accepted -> 3 release being sent
//   -> 4 released -> 5 output seen -> 0 when the transaction is read.
// The dispenser's state follows from the stage and the status bits
// (DeviceState): no preset idle (or error); 1-2 starting; output while
// the preset nozzle is up; complete once it is hung.
//
// Each poll first lets the connection catch up (PollConnection): identify,
// load the prices between a block and an unblock, block when asked,
// release a preset once its nozzle is up. A failed cycle counts: the port
// is reopened at the fifth, from the tenth the link is lost and the
// dispenser is identified and given its prices again.
//
// Connections are keyed by port and address; a driver frees the
// connections of its own port when it goes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "devices/pumps/drivers/nuovo_pignone/np_frame.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace core {
class TComChannel;
}

namespace pumps::nuovo_pignone {

constexpr std::int32_t kNpMaxDoseMl = 999990;
constexpr int kNpNozzles = 5;

// The line transfer both Nuovo Pignone controllers use: 100 ms before
// every request, RTS around the whole frame, the echo checked.
class TNPLine {
public:
    TNPLine(core::TComChannel* port, bool echo, int address) : port_(port), echoExpected_(echo), address_(address) {}
    void Send(const std::string& request);
    // n bytes within the time-out; the old protocol's answers that start
    // with 0x00 are shifted by two bytes.
    std::string Receive(int n, std::int32_t timeoutMs, bool oldProtocol);
    std::string Transfer(const std::string& request, int n, std::int32_t timeoutMs, bool oldProtocol = false)
    {
        Send(request);
        return Receive(n, timeoutMs, oldProtocol);
    }
    void SetPort(core::TComChannel* port) { port_ = port; }
    core::TComChannel* Port() const { return port_; }
    int Address() const { return address_; }
    std::int32_t readTimeoutMs = 300;

protected:
    core::TComChannel* port_;
    bool echoExpected_;
    int address_;
};

class TNPConnection : public TNPLine {
public:
    TNPConnection(core::TComChannel* port, int cd, bool echo, int address);

    void SetNozzlePrice(int nozzle, Currency price);
    bool PollConnection();
    void StartDose(int nozzle, bool byMoney, Currency money, std::int32_t volumeMl);
    std::int32_t ReadTransaction();
    std::int32_t FinishTransaction();
    std::int64_t GetTotal(int nozzle);
    void Block();
    void Unblock();
    void ResetError();
    std::uint8_t DeviceState() const;
    std::uint8_t NozzleStateFor(int nozzle) const;
    bool CanStart() const { return !(OldProtocol && NozzleUp() != 0); }
    bool DispensingUnblocked() const { return !(Status & kNpError) && (Status & kNpOutput) && !(Status & kNpBlocked); }
    bool CountError();
    void Reset();
    void ClearDose()
    {
        DoseNozzle = -1;
        DoseStage = 0;
    }
    int NozzleUp() const { return (Status & kNpNozzleUp) ? LiftedNozzle : 0; }
    // The status query (1, or 3 while a preset is under way).
    void QueryStatus();
    void ReadStatus();
    void Identify();
    std::int64_t MoneyUnits(Currency money) const;

    int ErrorCount = 0;
    int NozzleCount = -1;
    bool PricesLoaded = false;
    std::array<Currency, kNpNozzles + 1> Prices{};
    bool TotalsRead = false;
    std::array<std::int64_t, kNpNozzles + 1> Totals{};
    int LiftedNozzle = 0;
    std::uint8_t Status = 0;
    int DoseNozzle = -1;
    int DoseStage = 0;
    bool BlockPending = false;
    std::int64_t LastStatusTime = 0;
    bool NoBlock = false;
    int MoneyDivisor = 1;
    int MoneyMultiplier = 1;
    bool OldProtocol = false;
    bool Gas = false;

private:
    void Acknowledge(bool blockOnSilence);
    void WriteCommand(const std::string& request, bool blockOnSilence = false);
    void SendPrices();
    std::string ReadPairs(int sub, int count, std::int32_t timeoutMs);
};

class TNPPumpDriver : public TPumpDriver {
public:
    TNPPumpDriver(core::TComChannel* port, const std::string& params);
    ~TNPPumpDriver() override;
    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(kNpMaxDoseMl); }

    // The connection of an address of this driver's port (nullptr none).
    TNPConnection* Connection(int address);
    // Of this port or made for it.
    TNPConnection* AttachConnection(int address);
};

extern const PumpDriverClass kNPPumpDriverClass;

// The connections of all classic drivers (tests watch them go).
int NPConnectionCount();
// A controller lets its connection go; the last one frees it.
void ReleaseNPConnection(TNPConnection* connection);

// Whether finished doses are logged: a file "LogDozes" in the working
// folder when the program started.
bool NPDoseLogging();

class TNPPumpController : public TPumpControllerLocal {
public:
    explicit TNPPumpController(TPumpDriver* driver);
    ~TNPPumpController() override;
    void Init(const PumpControllerDesc& desc, TNPConnection* connection, const TPumpDriver& driver);

    std::int32_t GetLiftedNozzle() override;
    void PollDevice() override;
    void DoReset() override;
    void DoSetPrice() override;
    void DoAcquireCounter() override;
    void CounterRead() override;

    int NozzleNumber() const { return Nozzle() == 0 ? 1 : Nozzle(); }
    TNPConnection* Connection() const { return connection_; }
    int CounterErrors = 0;
    std::int32_t OverflowLimit = 10;

private:
    void Cycle();
    void FinishOutput(std::uint8_t ds);
    void LogDeviceState(std::uint8_t ds);

    TNPConnection* connection_ = nullptr;
};

}  // namespace pumps::nuovo_pignone
