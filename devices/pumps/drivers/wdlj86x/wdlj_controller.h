// The Wayne Dresser LJ86X driver (pump type 22), the connection of one
// dispenser address and the controller of one nozzle.
//
// The connection runs one job at a time, always preset as money:
//   JobState 0 none -> 1 authorisation asked (poll 'A') -> 2 lift seen ->
//   4 preset sent (poll 'D') -> 5 authorised -> 6 dispensing -> 7 finished;
//   8 stop asked, 9 stopped for a wrong nozzle, 10 the dispenser reported
//   an error character ('A'..'O').
// Answer status characters: 'A' idle, 'B' nozzle lifted, 'C' authorised,
// 'D' dispensing, 'L' limit reached, 'F' finished with the nozzle up, 'E'
// finished or stopped with the nozzle down. Every other exchange writes
// the prices first when they changed (or after five failures in a row);
// while a job dispenses that waits for its end, since the price write
// sets the poll character that stops the dispenser.
//
// Connections are keyed by line and address and belong to the driver that
// made them: destroying a driver frees its own connections only.
//
// All of it runs on the poller thread inside a controller's PollDevice,
// which holds the port's access.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "devices/pumps/drivers/wdlj86x/wdlj_frame.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"
#include "platform/rtl/currency.h"

namespace pumps::wdlj {

constexpr int kGrades = 5;
constexpr int kAddresses = 16;
constexpr std::int32_t kMaxDoseMl = 999990;

class TWDLJ86XConnection {
public:
    TWDLJ86XConnection(int addressIndex, core::TComChannel* port);

    // False (logged, nothing changed) for a grade beyond the table or a
    // price of more than four digits.
    bool SetGradePrice(int grade, rtl::Currency price);
    void RaiseGradeCount(int count);
    void RequestAuthorisation(int nozzle, rtl::Currency amount);
    void ClearJob();
    void RequestStop() { JobState = 8; }
    bool Exchange();
    int StateFor(int nozzle) const;
    int ActiveNozzle() const;
    int LiftedNozzleNo() const;
    bool MustHangUp() const;
    std::int32_t JobVolume() const;
    bool CountFailure();

    int AddressIndex;
    core::TComChannel* Port;
    TWDFrame Order;
    TWDFrame PriceFrame;
    TWDFrame Zero;
    TWDFrame PollFrame;
    TWDFrame Answer;
    int JobNozzle = 0;
    rtl::Currency JobAmount;
    int JobState = 0;
    std::array<rtl::Currency, kGrades + 1> Prices{};
    int GradeCount = 3;
    bool PricesSent = false;
    int FailCount = 0;
    char StatusChar = 0;
    int AnswerNozzle = 0;
    std::int32_t Volume = 0;
    char ErrorChar = 0;
    // The error character that put the job into state 10 (the answer of
    // the poll after it may carry none).
    char JobError = 0;
    bool Pt60 = false;
    // The driver that made it (connections go with it).
    const void* Owner = nullptr;

private:
    void Poll();
    void SetPollChar(char c) { PollFrame.Data(AddressIndex) = static_cast<std::uint8_t>(c); }
    void ClearPreset();
    void CodePreset();
    void WritePrices();
};

// The process-wide map by line key.
TWDLJ86XConnection* FindConnection(std::int32_t key);
TWDLJ86XConnection* AddConnection(std::int32_t key, std::unique_ptr<TWDLJ86XConnection> connection);
// Frees the connections the owner made.
void FreeConnections(const void* owner);
int ConnectionCount();
void ClearConnections();

class TWDLJ86XPumpDriver : public TPumpDriver {
public:
    TWDLJ86XPumpDriver(core::TComChannel* port, const std::string& params);
    ~TWDLJ86XPumpDriver() override;
    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(kMaxDoseMl); }
};

extern const PumpDriverClass kWDLJ86XPumpDriverClass;

class TWDLJ86XPumpController : public TPumpControllerLocal {
public:
    explicit TWDLJ86XPumpController(TWDLJ86XPumpDriver* driver);
    // Refuses an address outside 1..16 and a nozzle outside 1..5 (the
    // poll frame and the price table hold no more).
    void Init(const PumpControllerDesc& desc);
    std::int32_t GetLiftedNozzle() override;
    Millilitres GetDoseQuantum() override { return Millilitres(10); }
    void PollDevice() override;
    void DoReset() override;
    void DoStart() override;
    void DoRestart() override;
    void DoStop() override;
    // The money the job is preset with.
    rtl::Currency OrderAmount() const;

    TWDLJ86XConnection* Connection = nullptr;

private:
    void Cycle();
    void Update();
    TWDLJ86XPumpDriver* driver_;
};

}  // namespace pumps::wdlj
