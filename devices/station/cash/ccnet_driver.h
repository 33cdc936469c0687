// The driver of a CCNET bill validator (bill acceptor kind 1): identifies
// and resets the device, enables the configured rouble notes with or
// without high security, polls its state, turns stacked notes into
// TBillStackedEvent and error states into Russian state reports, follows
// the cash box, and asks for a reset when the device hangs in an error.
//
// Parameters ("key:value;"): baud (default 9600; not a number gives 9600),
// bs0..bs7 per denomination (absent: enabled with high security; above 0
// enabled; exactly 2 with high security; 0 or below disabled; not a number
// makes the creation fail).
//
// Denominations (index, roubles, CCNET bill type):
//   0 10 (2)  1 50 (3)  2 100 (4)  3 500 (5)  4 1000 (6)  5 5000 (7)
//   6 200 (12)  7 2000 (13)
// Bitmaps are three bytes: byte 0 types 23..16, byte 1 15..8, byte 2 7..0.
//
// Disabling polls once before it clears the bitmap; a note the validator
// stacked just then is acknowledged and counted like any other poll's.
//
// One exchange: purge (only the input right after an ACK, whose bytes may
// still be on their way out), write the request, read the answer within
// 400 ms, check the CRC (a bad one is answered with NAK). The answer ends
// at the length its LNG byte gives, or at the 400 ms limit when LNG is not
// a frame length; its SYNC and ADR are not checked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/station/cash/bill_acceptor.h"

namespace devices {

class TCCNETBillDenomination : public TBillDenomination {
public:
    TCCNETBillDenomination(std::int32_t value, std::uint8_t billType) : value_(value), billType_(billType) {}
    std::int32_t Value() const override { return value_; }
    virtual std::uint8_t BillType() const { return billType_; }
    virtual std::uint8_t TypeMask() const { return static_cast<std::uint8_t>(1u << (billType_ % 8)); }
    // The byte of the three given that holds this type.
    virtual std::uint8_t& MaskByte(std::uint8_t (&bitmap)[3]) const { return bitmap[2 - billType_ / 8]; }
    bool HighSecurity = false;

private:
    std::int32_t value_;
    std::uint8_t billType_;
};

class TCCNETBillAcceptorDriver : public TBillAcceptorDriver {
public:
    TCCNETBillAcceptorDriver(std::unique_ptr<core::TComPort> port, std::int32_t portNumber, const std::string& params);
    ~TCCNETBillAcceptorDriver() override;
    // The factory of the registry: constructs and fills the denominations.
    static std::unique_ptr<TBillAcceptorDriver> Make(std::unique_ptr<core::TComPort> port, std::int32_t portNumber,
                                                     const std::string& params);

    std::string DriverName() const override { return "CCNETBillAcceptor"; }
    void GetDescription(std::string& text) override;
    std::unique_ptr<TBillDenomination> CreateDenomination(std::int32_t index) override;
    void Initialize() override;
    void Finalize() override;
    void Poll(bool accepting) override;
    void EnableAcceptance() override;
    void DisableAcceptance() override;
    void Reset() override;

    // The bitmaps of enabled and of high-security denominations.
    void EnabledBitmap(std::uint8_t (&bitmap)[3]);
    void SecurityBitmap(std::uint8_t (&bitmap)[3]);
    std::int32_t BaudRate() const { return baud_; }
    const std::string& ModelName() const { return model_; }
    const std::string& DeviceNumber() const { return serialNumber_; }
    // Applies the bs0..bs7 parameters to the denominations (Make does).
    void ApplyDenominationParams();
    // One exchange: the answer data. Raises rtl::Exception with its text
    // ("Неполный ответ", "Неверный CRC ответа" after sending NAK).
    std::vector<std::uint8_t> Exchange(std::uint8_t command, const std::vector<std::uint8_t>& data = {});
    // Moves the stamp of the last state report (tests of the hang rule).
    void BackdateLastState(std::int64_t nanos) { SetLastStateStampForTest(LastStateStamp() - nanos); }

protected:
    // The device-busy delay; tests record it instead of sleeping.
    virtual void Delay(std::int32_t ms);

private:
    void Send(std::uint8_t command, const std::vector<std::uint8_t>& data = {});
    bool CommandOk(std::uint8_t command, const std::vector<std::uint8_t>& data = {});
    void Log(int level, const std::string& text) const;
    void HandleState(std::uint8_t state, std::uint8_t subCode, bool accepting);
    // Acknowledges a stacked note of the given bill type and posts its event.
    void TakeStackedNote(std::uint8_t billType);

    std::int32_t baud_ = 9600;
    std::string model_;
    std::string serialNumber_;
    bool ackSent_ = false;  // the last request sent was an ACK
};

}  // namespace devices
