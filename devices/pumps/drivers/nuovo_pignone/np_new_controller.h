// The newer Nuovo Pignone controller ("Версия 3", the driver's key "new"):
// the same line and framing as the classic controller, a richer command
// set chosen by the dispenser's nozzle count (variant 1 one nozzle, 2 two
// to four, 3 five or six), money presets that name their nozzle, customer
// starts without a preset, a false-start guard and price loads deferred
// until the pump is free ("upu").
//
// Stages of a preset here:
//   0 none -> 1 preset accepted -> 2 release being sent -> 3 released
//   -> 4 output (also a customer's start) -> 0 when the transaction is read.
//
// A customer start is taken over only by the controller of the nozzle that
// was lifted; the other nozzles of the address stay idle.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "devices/pumps/drivers/nuovo_pignone/np_controller.h"

namespace pumps::nuovo_pignone::np3 {

constexpr int kNozzles = 6;

class TNuovoPignonePumpController;

class TNPConnection : public TNPConnectionState<kNozzles> {
public:
    TNPConnection(core::TComChannel* port, int cd, bool echo, int address);

    // Sub-command writes and reads, the one-code queries.
    void WriteCommand(int sub, const std::string& data, bool blockOnSilence = false);
    std::string ReadCommand(int sub, int count);
    std::string Query(int code);

    void QueryStatus();
    void ReadStatus();
    void Identify();
    void IdentifyVariant();
    void Block();
    void Unblock();
    void SendPrices();
    void Preset(int nozzle, Currency money);
    std::int32_t ReadTransaction();
    std::int32_t FinishTransaction();
    std::int64_t GetTotal(int nozzle);
    bool CustomerStartAllowed(int nozzle) const;
    bool PollConnection(TNuovoPignonePumpController& controller);
    // The dispenser identified and asked again, its preset forgotten.
    void ResetError();
    std::uint8_t NozzleStateFor(int nozzle) const;
    bool StartedByCustomerActive() const { return DoseStage == 4 && StartedByCustomer; }
    bool CountError();

    int Variant = 0;
    std::int64_t LastReadTime = 0;
    std::int64_t LastAnswerTime() const { return LastReadTime; }
    std::set<int> CustomerStartNozzles;
    bool StartedByCustomer = false;
    std::int64_t NextIdentifyTime = 0;
    bool FalseStartGuard = false;
    bool FullService = false;
    int PresetCode = 6;
    bool DeferPrices = false;
    bool PriceHold = true;
    int NozzleQueryMode = 0;

private:
    void Acknowledge(bool blockOnSilence);
};

// The new-variant connections of all drivers.
int NPNewConnectionCount();

class TNuovoPignonePumpController : public TNPControllerBase<TNPConnection> {
public:
    explicit TNuovoPignonePumpController(TPumpDriver* driver);
    ~TNuovoPignonePumpController() override;
    void Init(const PumpControllerDesc& desc, const TPumpDriver& driver);

    std::int32_t GetLiftedNozzle() override;
    void PollDevice() override;
    void DoDisableCustomerStart() override;
    void DoEnableCustomerStart() override;

    bool NozzleUpToStart = false;
    bool OtherNozzleBlocksStart = false;

private:
    void Cycle() override;
    void StartByCustomer();
    void LogDeviceState(std::uint8_t ds);

    int lastReportedNozzle_ = -1;
    int lastLoggedState_ = 0;
};

}  // namespace pumps::nuovo_pignone::np3
