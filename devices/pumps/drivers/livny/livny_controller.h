// Livny dispensers, pump type 39: КУП controllers (ТРК КУП-1..КУП1-9,
// ГНК КУП-20 in litres or kilograms, АСН КУП-40, КУП-47) on an RS-485
// line at 4800 8E1 with the frames of livny_frame.h. One driver serves a
// port; every fuelling-point record gets a controller with a connection of
// its own, even two records of one address.
//
// One poll: the firmware byte once (RAM 0x95, unless "drv"), the price
// while it is not sent (not for АСН), the АСН flags (RAM 0x23 and 0x2E),
// then the current volume, whose answer carries the status byte the
// controller acts on: 1 idle or done, 8/12 halted (12: no pulses), 32
// authorised, 34 delivering, 96 waiting for the release. Status bit 7
// clear means the controller is not under the station's command: the
// driver only watches, outside idle.
//
// Failed exchanges count in a row on the connection: the fifth reopens the
// port, from the tenth every failing poll loses the link; one good
// exchange clears the count.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "devices/pumps/drivers/livny/livny_frame.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace pumps::livny {

class TLivnyPumpController;

// The error text of a money dose beyond the controller's five digits.
extern const char* const kMoneyDoseTooLarge;
bool MoneyDoseFits(rtl::Currency money);
extern const char* const kPriceTooLarge;
bool PriceFits(rtl::Currency price);

class TLivnyPumpConnection {
public:
    TLivnyPumpConnection(core::TComChannel* port, const std::string& params, int address);

    void SetControllerType(int type);
    std::int64_t ReadCurrentVolume();
    std::int64_t ReadTotal();
    std::uint8_t ReadRam(int address);
    // False, with nothing sent, for a price the command's four digits
    // cannot carry; the refusal is logged once a price.
    bool SetPrice(rtl::Currency money);
    void SetVolumeDose(std::int64_t ml);
    void SetZeroDose();
    void SetMoneyDose(rtl::Currency money);
    void Stop();
    void Resume();
    // The flags of memory bytes 0x23 and 0x2E (first, second).
    std::pair<std::uint8_t, std::uint8_t> ReadAsnFlags();
    bool PollConnection(TLivnyPumpController& c);

    core::TComChannel* Port;
    int ControllerType = -1;
    int Version = -1;
    int Address;
    bool SkipVersion = false;
    std::uint8_t Status = 0;
    std::uint8_t State = 0;
    bool StatusBit7 = false;
    bool NozzleBit = false;
    bool ImpulseTimeout = false;
    std::int64_t CurrentVolume = 0;
    int ErrorCount = 0;
    int LoggedStatus = -1;
    std::int64_t LoggedVolume = -1;
    std::uint8_t AsnFlags[2] = {0, 0};
    std::uint8_t LoggedAsnFlags[2] = {0, 0};
    std::int64_t LastDose = 0;
    int DoseDigits = 5;
    int DoseQuantum = -1;
    int VolumeQuantum = -1;
    int TotalQuantum = -1;
    std::int32_t EchoTimeout = 200;
    // The last price refused as too wide, so that it is logged once.
    rtl::Currency RefusedPrice;
    std::int32_t AnswerTimeout = 800;
    // The last request frame, as sent.
    std::string LastFrame;

private:
    [[noreturn]] void Fail(std::int32_t code, const std::string& text = {}) const;
    void Send(const std::string& frame);
    void ReadAck();
    TLivnyAnswer ReadAnswer(char letter);
    void WriteCommand(char letter, const std::string& data);
    TLivnyAnswer QueryCommand(char letter, const std::string& data = {});
    void Failed();
    void Log(int level, const std::string& text) const;
};

class TLivnyPumpDriver : public TPumpDriver {
public:
    TLivnyPumpDriver(core::TComChannel* port, const std::string& params);

    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(999990); }
};

extern const PumpDriverClass kLivnyPumpDriverClass;

class TLivnyPumpController : public TPumpControllerLocal {
public:
    enum class TBit7Gate { Never, OutsideIdle, Always };

    explicit TLivnyPumpController(TLivnyPumpDriver* driver);

    Millilitres GetMaxDose() override;
    Millilitres GetMinDose() override;
    Millilitres GetDoseQuantum() override;
    void PollDevice() override;
    void DoForceOutput() override;
    void CounterRead() override;

    TLivnyPumpConnection& Connection() { return *connection_; }
    void SetConnection(std::unique_ptr<TLivnyPumpConnection> connection) { connection_ = std::move(connection); }

    std::uint8_t LoggedState = psNone;
    bool VolumeTracking = false;
    bool CheckVolumeDrop = false;
    int VolumeDropTolerance = 0;
    bool NoStartWithNozzleUp = false;
    TBit7Gate Bit7Gate = TBit7Gate::OutsideIdle;
    bool AutoPrice = true;
    bool InvertNozzle = false;
    bool ForceOutput = false;
    bool ResumeByR = false;
    bool NozzleFromState = false;
    int MinDose = 2000;
    double PriceMultiplier = 1.0;
    double MoneyMultiplier = 1.0;
    bool PublishAsnFlags = false;
    bool ResetImpulseTimeout = false;

private:
    friend class TLivnyPumpConnection;
    void LogState();
    void Act();
    bool StartAllowed() const;
    void SendDose();
    void SendRelease();
    void UpdateVolume();
    void UpdateNozzleState();
    void UpdateAsnExtFlags();
    void MayBeResetImpulseTimeout();
    rtl::Currency PriceToSend();
    void Log(int level, const std::string& text) const;

    std::unique_ptr<TLivnyPumpConnection> connection_;
};

}  // namespace pumps::livny
