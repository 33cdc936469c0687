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
#include "devices/pumps/drivers/nuovo_pignone/np_shared.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace core {
class TComChannel;
}

namespace pumps::nuovo_pignone {

constexpr std::int32_t kNpMaxDoseMl = 999990;
constexpr int kNpNozzles = 5;

class TNPConnection : public TNPConnectionState<kNpNozzles> {
public:
    TNPConnection(core::TComChannel* port, int cd, bool echo, int address);

    bool PollConnection();
    void StartDose(int nozzle, bool byMoney, Currency money, std::int32_t volumeMl);
    std::int32_t ReadTransaction();
    std::int32_t FinishTransaction();
    std::int64_t GetTotal(int nozzle);
    void Block();
    void Unblock();
    void ResetError();
    std::uint8_t NozzleStateFor(int nozzle) const;
    bool CanStart() const { return !(OldProtocol && NozzleUp() != 0); }
    bool CountError();
    void Reset();
    // The status query (1, or 3 while a preset is under way).
    void QueryStatus();
    void ReadStatus();
    void Identify();

    std::int64_t LastStatusTime = 0;
    // What the keep-alive between polls measures its silence from.
    std::int64_t LastAnswerTime() const { return LastStatusTime; }
    bool NoBlock = false;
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

class TNPPumpController : public TNPControllerBase<TNPConnection> {
public:
    explicit TNPPumpController(TPumpDriver* driver);
    ~TNPPumpController() override;
    void Init(const PumpControllerDesc& desc, TNPConnection* connection, const TPumpDriver& driver);

    std::int32_t GetLiftedNozzle() override;
    void PollDevice() override;

private:
    void Cycle() override;
};

}  // namespace pumps::nuovo_pignone
