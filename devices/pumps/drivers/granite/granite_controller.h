// Dispensers with a Granite controller: version 1.1 (pump type 1) and 1.3
// (type 4), up to ten pumps on a line at 2400 or 4800 baud, even parity.
// The device keeps the dose itself, counts the remaining volume down and
// reports its state as bits of one status byte (granite_frame.h).
//
// One PollDevice, holding the line throughout:
//   status (1.1: read again until a byte repeats) -> link loss back /
//   reset after no link -> price when unsent -> nozzle -> overflow: stop,
//   pending overflow or overflow -> by state:
//     output    volume; device paused with a dose: pausing; device idle:
//               complete (without a dose after a settle second)
//     starting  device delivering: output; else the dose (1) or fill-up (10)
//     stopping, pausing  stop while running; no delivery open: stopped;
//               else after a settle second paused or stopped
//     resuming  device delivering: output; else resume (2)
//   -> SubState from the qualifier bits.
// An exchange fails on silence, a short answer, a check byte or a BCD
// digit that does not match; five failures in a row reopen the port, more
// than ten failed status reads lose the link. Totals are not read.
#pragma once

#include <cstdint>
#include <string>

#include "devices/pumps/drivers/granite/granite_frame.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::granite {

class TGranitePumpDriver : public TPumpDriver {
public:
    TGranitePumpDriver(core::TComChannel* port, const std::string& params) : TGranitePumpDriver(port, params, kGranite11) {}

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(kMaxDoseMl); }

    // The status byte of the answer, -1 when the exchange failed. answer
    // receives the decoded answer when not null.
    int Transact(int address, const std::string& request, int answerLength, TGraniteAnswer* answer = nullptr);
    // The answer length of a command other than the status request.
    int CommandAnswerLength() const { return Model.longAnswers ? 4 : 0; }

    const TGraniteModel& Model;
    int FailedExchanges = 0;

protected:
    TGranitePumpDriver(core::TComChannel* port, const std::string& params, const TGraniteModel& model);
};

class TGranite13PumpDriver : public TGranitePumpDriver {
public:
    TGranite13PumpDriver(core::TComChannel* port, const std::string& params)
        : TGranitePumpDriver(port, params, kGranite13)
    {
    }
    const PumpDriverClass& Class() const override;
};

extern const PumpDriverClass kGranitePumpDriverClass;
extern const PumpDriverClass kGranite13PumpDriverClass;

class TGranitePumpController : public TPumpControllerLocal {
public:
    explicit TGranitePumpController(TGranitePumpDriver* driver);

    void PollDevice() override;
    void DoStop() override;
    void DoPause() override;
    void DoForceOutput() override;
    Millilitres GetDoseQuantum() override { return Millilitres(10); }

    int FailedReads = 0;
    // Tick (ms) after which a settling report counts; 0 when not armed.
    std::int64_t SettleDeadline = 0;
    int LastStatus = -1;
    // Why the price in force cannot go to the device (four digits of minor
    // units); a start is stopped with it instead of delivering at the
    // price the device held before. Empty when the price went.
    std::string PriceRefused;

private:
    // The status and volume; false when the read failed.
    bool ReadStatus(TGraniteAnswer& answer);
    int Send(const std::string& request);
    // True once the armed deadline has passed (arms it when not armed).
    bool Settled();
    void Cycle();

    TGranitePumpDriver* driver_;
};

}  // namespace pumps::granite
