// TS-Kienzle dispensers, pump type 26 (hidden from the type lists): one
// dispenser alone on its line at 1200 baud with mark parity, frames of
// coded nibbles without an address (kienzle_frame.h). The dispenser sends
// its status frames by itself; the host answers each status it reads
// during a fuelling with a preset of dose and price, acknowledges the
// dispenser's data frames with 0x00 and sends start, stop, last-dose,
// totaliser and light commands, each acknowledged by 0x06. There is no
// live volume: the dispensed volume comes with the filling report.
//
// One PollDevice, holding the port throughout:
//   resetting: volume cleared; link up -> stopping (a start is running)
//              or idle
//   no link, link loss, resetting without link: idle status (a filling
//              follows a status 8/9) or a 0 ml preset and the last dose;
//              link up; a filling found ends the fuelling it belongs to
//   starting:  start (once), status -> nozzle up: output; down: the
//              filling is read and the start sent again
//   output:    status -> nozzle down: filling, end of the fuelling; 15
//              polls in a row without a status lose the link
//   stopping:  stop, then the filling or, after the settle time, the
//              last dose
//   then the totaliser when asked and the light when idle or stopped.
// An exchange repeats a sent frame up to 15 times for its answer; a link
// error takes the link down. A dispenser that reports another nozzle than
// the configured one puts the controller in psError with the reason as
// its error text: the configuration must be mended before the link is
// used, and the other pumps go on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::kienzle {

// A failed exchange; its code is one of the LinkError values.
class ELinkError : public core::EDriverError {
public:
    explicit ELinkError(int code);
};

constexpr std::int32_t kWrongNozzleError = 150;

class TKienzlePumpDriver : public TPumpDriver {
public:
    TKienzlePumpDriver(core::TComChannel* port, const std::string& params);

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(999990); }
    // Code 150 has the wrong-nozzle text; others as every driver's.
    std::string ErrorText(std::int32_t code) const;

    // ms after the output began before a stop with the nozzle still up is
    // closed by the last dose (`sst`).
    std::int64_t StopSettleTime = 5000;
    // Time-outs of the line, kept as fields so that tests shorten them.
    std::int32_t FrameTimeoutMs = 60;
    std::int32_t AckTimeoutMs = 70;
};

extern const PumpDriverClass kKienzlePumpDriverClass;

class TKienzlePumpController : public TPumpControllerLocal {
public:
    explicit TKienzlePumpController(TKienzlePumpDriver* driver);

    Millilitres GetMaxDose() override { return Millilitres(999990); }
    Millilitres GetDoseQuantum() override { return Millilitres(10); }
    void PollDevice() override;
    void DoStart() override;
    void DoRestart() override;
    void DoTurnLightOn() override { LightRequest = 2; }
    void DoTurnLightOff() override { LightRequest = 1; }
    void CounterRead() override;

    std::int32_t ReportedNozzle = -1;
    std::int32_t ErrorCount = 0;
    bool Running = false;
    std::int64_t StartTick = 0;
    std::uint8_t LightRequest = 0;
    bool LinkUp = false;
    // Polls in a row during output that heard no status.
    int SilentPolls = 0;

private:
    // One frame of an exchange: host frames hold nibbles until sent;
    // dispenser frames are received and left decoded.
    struct Frame {
        bool incoming = false;
        std::string data;  // nibbles out; bytes in, nibbles after Exchange
        int length = 0;
        int expected = -1;  // nibble 0 of an incoming data frame; -1 any
        bool ack = false;
    };
    static Frame Out(const std::string& nibbles);
    static Frame HostAck();
    static Frame In(int length, int expected = -1);
    static Frame DispenserAck();

    void Cycle();
    void EstablishLink();
    int Exchange(std::vector<Frame>& frames);
    void SendFrame(Frame& frame);
    int ReceiveFrame(Frame& frame);
    void SendHostAck();
    bool DrainInput(bool purge);
    void Raise(int code);

    int ReadIdleStatus();
    // False when the status exchange failed; statusHeard_ tells whether
    // the dispenser sent anything of a status at all.
    bool ReadStatus();
    bool ReadFillingVolume(std::int32_t& volume);
    void SendPreset(std::int32_t volume, bool acknowledged, Currency price);
    void SendStart();
    void SendStop();
    std::int32_t RequestLastDose();
    std::int64_t ReadCounter();
    void SetLight(bool on);
    // The filling that ends a fuelling into Dispensed.
    void ReadFilling();
    void FinishFuelling();
    void SetLinkUp(bool up);
    // Raised when the dispenser reports another nozzle than this one.
    void WrongNozzle();

    void LogMsg(int level, const std::string& text, bool sent);
    void LogLine(int level, const std::string& text);

    TKienzlePumpDriver* driver_;
    bool statusHeard_ = false;
};

}  // namespace pumps::kienzle
