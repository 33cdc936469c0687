// Iron Systems pump boards, pump type 62, at 38400 8N1 (iron_frame.h). A
// board serves up to four nozzle positions of one pump side; the nozzles of
// a side share one TIronSystemsConnection (by port, channel, address and
// side, reference-counted by its controllers) that polls the board and
// keeps its status, the four prices and the totalisers.
//
// Board status of a position: 1 nozzle lifted and waiting (prices, start
// totaliser and the doses go then), 2 interrupted transaction (the money
// dose goes again), 3 fuelling, 8 nozzle lifted at an idle pump (a
// customer start); 0, 5 and 6 are no valid status, and 7 never replaces
// the stored one. A fuelling has ended when 1 follows 3; its volume then
// comes from the totaliser difference when that is within 10 ml of the
// dose (or the pump started it), else the board's volume stays.
//
// Failures count in a row on the connection: the fourth reopens the port,
// from the eighth the connection starts afresh and the link is lost.
//
// What a reader must know before changing this:
//  1. A fuelling under way keeps its start totaliser when the connection
//     starts afresh after a link loss, and the poll treats a pump whose
//     link was lost during output as still in output: the fuelling then
//     runs on and ends with its volume once the board answers again.
//  2. The port's access lock is held for a whole PollDevice.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/iron/iron_frame.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::iron {

constexpr std::int32_t kMaxDoseMl = 9999990;

class TIronSystemsPumpController;

class TIronSystemsConnection {
public:
    std::uint32_t Key = 0;
    int RefCount = 0;
    core::TComChannel* Port = nullptr;
    int Side = 0;
    int Address = 0;
    std::int32_t Volume = 0;
    int Status = 0;
    int PrevStatus = 0;
    bool Started = false;
    std::array<Currency, 4> Prices{};
    std::array<bool, 4> PriceSent{};
    std::array<std::int64_t, 4> Totals{-1, -1, -1, -1};
    std::array<std::int64_t, 4> StartTotals{-1, -1, -1, -1};
    std::uint8_t NozzleBits = 0;
    bool CustomerStarted = false;
    int ErrorCount = 0;
    // The wait for each answer byte (the port's read time-out); tests
    // shorten it.
    std::int32_t ByteTimeoutMs = 1000;

    // One request and its answer's data; a fault raises.
    std::vector<std::uint8_t> Exchange(int position, std::uint8_t command, const std::vector<std::uint8_t>& data = {});
    // The poll for one controller; a driver error counts and passes on.
    void Poll(TIronSystemsPumpController& c);
    // Forgets what the board told: prices unsent, totals empty, status and
    // volume 0 (a running fuelling keeps its start totaliser).
    void Reset();
    void ReadTotal(int position);

private:
    void PollStatus(TIronSystemsPumpController& c);
    void FinishTotals(int position, std::int32_t dose);
    bool CustomerStart(TIronSystemsPumpController& c);
    void SendDoses(TIronSystemsPumpController& c);
    void Log(int level, const std::string& text) const;
};

// The connections in use (tests).
int IronConnectionCount();

class TIronSystemsPumpDriver : public TPumpDriver {
public:
    TIronSystemsPumpDriver(core::TComChannel* port, const std::string& params);
    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(kMaxDoseMl); }
};

extern const PumpDriverClass kIronSystemsPumpDriverClass;

class TIronSystemsPumpController : public TPumpControllerLocal {
public:
    explicit TIronSystemsPumpController(TIronSystemsPumpDriver* driver);
    ~TIronSystemsPumpController() override;

    void Attach(TIronSystemsConnection* connection);
    // A start from the pump: a new transaction without a limit at the
    // pending price.
    void BeginCustomerStart();
    void PollDevice() override;
    void DoSetPrice() override;
    void DoStart() override;
    void DoRestart() override;
    void DoAcquireCounter() override;
    void CounterRead() override;
    Millilitres GetMinDose() override;
    Millilitres GetMaxDose() override { return Millilitres(kMaxDoseMl); }
    Millilitres GetDoseQuantum() override { return Millilitres(10); }

    int Position() const { return Nozzle() - 1; }
    std::uint8_t PositionBit() const { return static_cast<std::uint8_t>(1u << Position()); }
    // The state the board's fuelling is judged by: the saved one while the
    // link is lost.
    std::uint8_t FuellingState() const { return State == psLinkLoss ? SavedState : State; }

    TIronSystemsConnection* Connection = nullptr;
    std::int32_t MinDose = 1000;
    std::int64_t CounterAskedMs = 0;
};

}  // namespace pumps::iron
