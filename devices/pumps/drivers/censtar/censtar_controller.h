// Censtar dispensers, pump type 28: devices of several nozzles on a line
// at 9600 8N1, either the dispenser's own RS-485 line ("dir"/"direct":
// echo and direction control) or a multiplexer channel switched to the
// device before every poll. The nozzles of one device share a connection
// that remembers the device's last state (censtar_frame.h).
//
// One poll, holding the channel: S (L while delivering, halted or ended
// with the nozzle up), then by the state character: the start with its
// price from an idle device, output on '6', the transaction read (T) and
// closed (N) once the nozzle is hung after a delivery ('9'), stop (B)
// where the station did not want a delivery.
//
// Any failed poll counts on the connection: the fifth reopens the port,
// the tenth clears the remembered state, and from the tenth on the link is
// lost. Connections belong to the driver that made them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "devices/pumps/drivers/censtar/censtar_frame.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::censtar {

class TCenstarPumpController;

class TCenstarConnection {
public:
    TCenstarConnection(int address, core::TComChannel* port, bool direct);

    bool IsDirect() const { return direct_; }
    void SetPort(core::TComChannel* port) { port_ = port; }
    core::TComChannel* Port() const { return port_; }

    void AcquireChannel();
    void ReleaseChannel();
    void SendText(const std::string& text, int address);
    std::string ReceiveText(int address, std::int32_t firstTimeoutMs);
    // Send, receive and parse; the answer parsed. A negative time-out is
    // AnswerTimeoutMs.
    TCenstarAnswer Exchange(const std::string& text, std::int32_t firstTimeoutMs);
    void Poll(TCenstarPumpController& c);
    // The nozzle's totaliser in ml, -1 when none could be read.
    std::int64_t ReadTotaliser(TCenstarPumpController& c, int nozzle);
    // The connection forgets what it knew of the device.
    void Forget();

    int Address;
    char State = 0;
    int LiftedNozzle = 0;
    std::int64_t Volume = 0;
    std::array<std::int64_t, kCounters> Totalisers{};
    std::array<bool, kCounters> TotaliserValid{};
    bool TransactionRead = false;
    char LastAnswerType = 0;
    int ErrorCount = 0;
    int Number = 0;
    // Answers refused for their form (STX, check, address, fields).
    int RejectedAnswers = 0;
    // The first byte's time-out, that of the confirmation, and the silence
    // that ends an answer; tests shorten them.
    std::int32_t AnswerTimeoutMs = 500;
    std::int32_t ConfirmTimeoutMs = 2000;
    std::int32_t ByteGapMs = 50;

private:
    void Apply(const TCenstarAnswer& a);

    core::TComChannel* port_;
    bool direct_;
};

class TCenstarPumpDriver : public TPumpDriver {
public:
    TCenstarPumpDriver(core::TComChannel* port, const std::string& params);
    ~TCenstarPumpDriver() override;

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(kMaxDoseMl); }

    bool Direct() const { return direct_; }
    // Null when no controller of the address was made.
    TCenstarConnection* Connection(int address);

private:
    bool direct_ = false;
    std::map<int, std::unique_ptr<TCenstarConnection>> connections_;
};

extern const PumpDriverClass kCenstarPumpDriverClass;

class TCenstarPumpController : public TPumpControllerLocal {
public:
    TCenstarPumpController(TCenstarPumpDriver* driver, TCenstarConnection* connection);

    void PollDevice() override;
    void DoStart() override;
    void DoRestart() override;
    void DoSetPrice() override;
    void DoAcquireCounter() override;
    void CounterRead() override;
    std::int32_t GetLiftedNozzle() override;

    TCenstarConnection& Connection() { return *connection_; }
    bool NoCounters = false;
    int FailedCounterReads = 0;

private:
    friend class TCenstarConnection;
    void Act();
    void Stop();
    void CheckOverflow();

    TCenstarPumpDriver* driver_;
    TCenstarConnection* connection_;
};

}  // namespace pumps::censtar
