// Naina dispensers, pump type 41: up to four nozzles on a 4-bit line
// address at 4800 8E1, the frames of naina_frame.h. The nozzles of one
// dispenser share a connection, which keeps the last status seen.
//
// One poll holds the port: get state, the version once (again after a lost
// link), remote mode when the dispenser is found in local mode, the price
// of this nozzle when it is lifted and the price is due, then by the
// dispenser state: 1 idle (a lifted nozzle of a starting controller gets
// its preset; a delivery ends with its transaction read and closed), 0
// preset waiting (start, or with "cfo" only after the force-output
// request), 2 delivering, 3 paused, 7 paused by the dispenser.
//
// Failed exchanges count on the connection: the fifth in a row reopens
// the port, from the eleventh each failing poll loses the link.
// Connections belong to the driver that made them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "devices/pumps/drivers/naina/naina_frame.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::naina {

class TNainaPumpController;

class TNainaMasterConnection {
public:
    TNainaMasterConnection(core::TComChannel* port, int address);

    // One exchange; the answer's status. frame receives the answer bytes.
    TNainaStatus Transact(int command, int nozzleIndex, int digits = 0, std::int64_t value = 0, std::uint8_t* frame = nullptr);
    // Lines of the connection go through the polling controller.
    void SetLogHandler(TNainaPumpController* c) { handler_ = c; }
    void LogStatus(const TNainaStatus& s);

    core::TComChannel* Port;
    int Address;
    int Failures = 0;
    TNainaStatus LastStatus;
    bool LogAll = true;
    int Version = -1;
    // Answers refused for their form.
    int RejectedAnswers = 0;

private:
    void Log(int level, const std::string& text) const;
    [[noreturn]] void Fail(std::int32_t code, const std::string& text = {});

    TNainaStatus logged_;
    TNainaPumpController* handler_ = nullptr;
};

class TNainaPumpDriver : public TPumpDriver {
public:
    TNainaPumpDriver(core::TComChannel* port, const std::string& params);
    ~TNainaPumpDriver() override;

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(9999990); }

    // The connection of a line address, made on first use.
    TNainaMasterConnection* GetConnection(int address);

private:
    std::map<int, std::unique_ptr<TNainaMasterConnection>> connections_;
};

extern const PumpDriverClass kNainaPumpDriverClass;

class TNainaPumpController : public TPumpControllerLocal {
public:
    TNainaPumpController(TNainaPumpDriver* driver, TNainaMasterConnection* connection);

    void ReadKeys();
    std::int32_t GetLiftedNozzle() override;
    Millilitres GetMinDose() override { return Millilitres(MinStartDose); }
    Millilitres GetMinRestDose() override { return Millilitres(MinResumeDose); }
    Millilitres GetMaxDose() override { return Millilitres(9999990); }
    void PollDevice() override;
    void DoForceOutput() override;
    void CounterRead() override;

    TNainaMasterConnection& Connection() { return *connection_; }
    void LogLine(int level, const std::string& text) const;

    int MinStartDose = 1000;
    int MinResumeDose = 1000;
    bool MoneyDoses = true;
    bool CanPause = true;
    bool ConfirmStart = false;
    bool ForceStart = false;
    bool LogVolume = false;
    bool LogOverflow = false;

private:
    bool TakeVolume(std::int32_t ml);
    void Act(TNainaStatus& s);
    void EndTransaction(TNainaStatus& s, int nozzleIndex, bool takeVolume);
    void LogChanges(const char* arrow);
    int OwnIndex() const { return Nozzle() - 1; }
    bool OwnNozzleUp(const TNainaStatus& s) const { return s.nozzleUp && s.nozzleIndex + 1 == Nozzle(); }

    TNainaPumpDriver* driver_;
    TNainaMasterConnection* connection_;
    // The last get-state answer: the running volume of the poll.
    std::uint8_t lastFrame_[kMaxFrame] = {};
    int loggedState_ = -1;
    int loggedNozzle_ = -1;
    std::int32_t loggedVolume_ = -1;
    std::int32_t loggedOverflow_ = -1;
};

}  // namespace pumps::naina
