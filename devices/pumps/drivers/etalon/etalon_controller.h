// Etalon 1.3 dispensers, pump type 48, at 4800 baud, even parity, two stop
// bits. The nozzles of one pump address share a connection; every poll of
// a nozzle reads the pump's status (etalon_frame.h), derives a status for
// that nozzle and acts on it: the start (price, then the preset), output,
// the end of the transaction, stop, resume and the freeing of the pump.
//
// Failed polls count in a row on the connection, a good poll restarting
// the count: the fifth reopens the port, the eleventh loses the link and
// restarts the count. A price or preset that its BCD fields cannot carry
// refuses the start rather than going cut.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "devices/pumps/drivers/etalon/etalon_frame.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::etalon {

class TEtalonPumpConnection {
public:
    TEtalonPumpConnection(int address, core::TComChannel* port) : Address(address), port_(port) {}

    // Sends a frame and reads the answer up to its 0xFA (included).
    std::string Send(const std::string& frame, int nozzle);
    // The status request: -1 for the marker, the reported nozzle when one
    // is up, else 0; raises on a failed exchange or a malformed answer.
    int StatusRequest(int nozzle);
    // One command; a failed exchange raises.
    void Do(const std::string& frame, int nozzle, const std::string& log);

    int Address;
    int Version = 0;
    std::int64_t Dose = 0;
    int Status = 0;
    int LoggedStatus = -1;
    std::int64_t Volume = 0;
    bool StatusError = false;
    int FailCount = 0;
    int RejectedAnswers = 0;
    // The time-out of each answer byte; tests shorten it.
    std::int32_t ByteTimeoutMs = 20;

private:
    core::TComChannel* port_;
};

class TEtalonPumpDriver : public TPumpDriver {
public:
    TEtalonPumpDriver(core::TComChannel* port, const std::string& params);
    ~TEtalonPumpDriver() override;

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(kMaxDoseMl); }

    TEtalonPumpConnection* Connection(int address);

private:
    std::map<int, std::unique_ptr<TEtalonPumpConnection>> connections_;
};

extern const PumpDriverClass kEtalonPumpDriverClass;

class TEtalonPumpController : public TPumpControllerLocal {
public:
    TEtalonPumpController(TEtalonPumpDriver* driver, TEtalonPumpConnection* connection);

    void PollDevice() override;
    void CounterRead() override;
    std::int32_t GetLiftedNozzle() override { return LiftedNozzle; }
    Millilitres GetMaxDose() override { return Millilitres(kMaxDoseMl); }
    Millilitres GetMinDose() override { return Millilitres(kMinDoseMl); }
    Millilitres GetDoseQuantum() override { return Millilitres(10); }

    TEtalonPumpConnection& Connection() { return *connection_; }
    int LiftedNozzle = 0;
    bool Started = false;
    bool MustReset = false;

private:
    void Cycle();
    void Act(int status);
    void ActFinished(int status);
    void StartSequence();
    void UpdateVolume();
    void EndState();
    void Cmd(int command, const char* log);
    void FreePump();
    void DisplayCounter();
    void SetNozzle();

    TEtalonPumpConnection* connection_;
    std::uint8_t loggedState_ = 0xFF;
    bool nozzleUpIndication_ = false;
};

}  // namespace pumps::etalon
