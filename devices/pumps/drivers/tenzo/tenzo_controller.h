// The Tenzo filling scale ("Весы ВП-60"), pump type 40: the scale runs each
// filling itself (operator and client codes are entered on it); the driver
// follows its status (tenzo_frame.h: phases 1 idle, 2 start, 3 and 4
// filling, 5 end), reports the weight gained as the dispensed quantity
// (grams times dens), takes the final quantity from the scale's filling
// log, sends the price (sp) and may drive a valve-blocking output through a
// valve-control unit on a port of its own (vo, vocom, vochn, vono), shared
// by the controllers naming the same port and channel.
//
// Each controller has its own connection to its scale. Failures count on
// it, a good answer restarting the count: the fifth reopens the port, the
// eleventh and later lose the link. A price beyond the 16 bits of the
// price command is refused with an error text, not sent cut.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/drivers/tenzo/tenzo_frame.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::valves {
class TCCDDriver;
}

namespace pumps::tenzo {

class TTenzoWeigherConnection : public core::TNirtDriver {
public:
    TTenzoWeigherConnection(core::TComChannel* port, std::string params, int address);

    std::string DriverName() const override { return "Драйвер весов ВП-60"; }
    std::string StrError(std::int32_t code) const override;

    void Send(const Bytes& frame);
    // The answer to a request of the command; raises driver errors.
    TTenzoAnswer Receive(std::uint8_t requestCommand, std::int32_t firstByteMs);
    // Both under the port's access; an error answer raises 512 plus its code.
    TTenzoAnswer Exchange(const Bytes& request);

    int Address;
    std::int32_t PauseMs = 120;
    int ErrorCount = 0;
    // The waits of the line; tests lengthen them for a loaded machine.
    std::int32_t FirstByteMs = 300;
    std::int32_t ByteMs = 50;
    std::int32_t CrcMs = 110;
    std::int32_t EchoMs = 500;

protected:
    [[noreturn]] void Fail(std::int32_t code, const std::string& message) const;

    core::TComChannel* port_;
    std::string params_;

private:
    std::int64_t nextRequestMs_ = -1;
};

class TTenzoWeigherMasterConnection : public TTenzoWeigherConnection {
public:
    TTenzoWeigherMasterConnection(core::TComChannel* port, std::string params, int address, double factor);

    void QueryStatus();
    void QueryScales();
    // The weight in grams times the factor, halves to even.
    std::int64_t Quantity() const;
    // False when the log is empty (an error answer of the scale).
    bool ReadLogRecord();
    void DeleteLogRecord();
    bool DrainLog();
    std::int64_t FinalQuantity() const;
    void SetPrice(std::int64_t priceMinor);
    void ReadVersion();
    void PollStep();

    double Factor;
    bool NoClear = false;
    bool ReadsVersion = true;
    bool VersionRead = false;
    bool Ready = false;
    int PhaseNow = 0;
    TStatusRecord Status;
    TScalesRecord Scales;
    std::uint16_t LogResult = 0;
    std::string Version;
    int LogReads = 0;
    int LogDeletes = 0;

private:
    bool statusSeen_ = false;
    bool scalesSeen_ = false;
};

class TTenzoWeigherDriver : public TPumpDriver {
public:
    TTenzoWeigherDriver(core::TComChannel* port, const std::string& params);
    ~TTenzoWeigherDriver() override;

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(9999990); }
};

extern const PumpDriverClass kTenzoWeigherDriverClass;

class TTenzoWeigherController : public TPumpControllerLocal {
public:
    TTenzoWeigherController(TTenzoWeigherDriver* driver, std::unique_ptr<TTenzoWeigherMasterConnection> connection);
    ~TTenzoWeigherController() override;

    void PollDevice() override;
    std::int32_t GetLiftedNozzle() override;

    // Takes the valve output of the keys (shared by port and channel text).
    void AttachValve(const std::string& portText, const std::string& channelText, int output);

    TTenzoWeigherMasterConnection& Connection() { return *connection_; }
    valves::TCCDDriver* ValveUnit() const { return valveUnit_; }
    bool SendsPrices = false;
    bool UseFinalDose = true;
    std::int64_t StartQuantity = -1;

private:
    void Step();
    void UpdateVolume();
    void LogChanges();

    std::unique_ptr<TTenzoWeigherMasterConnection> connection_;
    valves::TCCDDriver* valveUnit_ = nullptr;
    int valveOutput_ = 1;
    std::int64_t refusedPrice_ = -1;
    std::atomic<bool> lifted_{false};
    std::uint8_t loggedState_ = 0xFF;
    std::uint8_t loggedNozzle_ = 0xFF;
    std::int32_t loggedVolume_ = -1;
};

// Frees the valve outputs' ports and units (at the program's end; tests).
void ReleaseTenzoValveOutputs();

}  // namespace pumps::tenzo
