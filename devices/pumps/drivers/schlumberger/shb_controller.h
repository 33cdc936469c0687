// Schlumberger dispensers, pump type 18 ("Shclumberger"): one dispenser of
// up to four nozzles on a line at 9600 8N2 with the echo (key nm: none).
// Every nozzle is a controller; the controllers of one line share a
// connection that runs the handshake (ENQ, DC1, frame, ACK; key zsr: no
// ENQ/DC1) and holds the dispenser's last status and volume and the prices
// of the four nozzles (shb_frame.h).
//
// The dispenser speaks when it has news; an acknowledged request is
// followed by polls that only listen, and a status 4 or 12 heard of for
// 10 s is asked again. A fuelling: status 12 with the controller starting
// brings the dose and prices, 14 is output, the volume message (or 4 or
// 12) ends it. Where the station wants no delivery, status 6 is answered
// with the stop request and 14 with a line break, once a fuelling.
//
// Only the handshake's faults (the ENQ and its DC1) and the port's access
// count as failures; an acknowledged message clears the count, the tenth
// resets what the connection knew and loses the link. The port is never
// reopened.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "devices/pumps/drivers/schlumberger/shb_frame.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::shb {

class TSchlumbergerPumpController;

class TShbConnection {
public:
    TShbConnection(core::TComChannel* port, bool noHandshake, bool echo, int address);

    void SendByte(std::uint8_t byte);
    // One byte within the time-out; silence raises code 4.
    std::uint8_t ReadByte(std::int32_t timeoutMs);
    void SendMessage(const Nibbles& nibbles);
    // False when the dispenser has nothing to say.
    bool ReceiveMessage(Nibbles& nibbles);
    // One poll step for the controller's nozzle.
    void PollStep(TSchlumbergerPumpController& c);
    // Forgets the dispenser's state (the tenth failure).
    void ResetState();
    void CountFailure();

    core::TComChannel* Port() const { return port_; }
    bool NoHandshake() const { return noHandshake_; }

    std::array<Currency, 4> Prices{};
    int Address;
    int Nozzle = 0;
    std::uint8_t Status = kStatusUnknown;
    std::int32_t Volume = 0;
    bool StatusNeeded = true;
    std::int64_t LastFrameMs = 0;
    bool Acknowledged = false;
    bool BreakSent = false;
    int Users = 0;
    int FailCount = 0;
    int Breaks = 0;
    // The waits of the line; tests lengthen them for a loaded machine.
    std::int32_t EchoTimeoutMs = 10;
    std::int32_t ByteTimeoutMs = 50;
    std::int32_t ListenTimeoutMs = 20;

private:
    void ReadEcho(const std::string& sent);

    core::TComChannel* port_;
    bool noHandshake_;
    bool echo_;
};

class TSchlumbergerPumpDriver : public TPumpDriver {
public:
    TSchlumbergerPumpDriver(core::TComChannel* port, const std::string& params);
    ~TSchlumbergerPumpDriver() override;

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(kMaxDoseMl); }
    bool PortHasMirror() const override { return true; }
};

extern const PumpDriverClass kSchlumbergerPumpDriverClass;

// The connection of a line, null when no controller serves it.
TShbConnection* FindShbConnection(const core::TComChannel* port);

class TSchlumbergerPumpController : public TPumpControllerLocal {
public:
    explicit TSchlumbergerPumpController(TSchlumbergerPumpDriver* driver);
    ~TSchlumbergerPumpController() override;

    void Attach(bool noHandshake, bool echo);
    void PollDevice() override;
    void DoStart() override;
    void DoRestart() override;
    void DoStop() override;
    void DoSetPrice() override;
    std::int32_t GetLiftedNozzle() override { return connection_ != nullptr ? connection_->Nozzle : 0; }

    TShbConnection* Connection() const { return connection_; }

private:
    void Update();

    TShbConnection* connection_ = nullptr;
};

}  // namespace pumps::shb
