// The line side of the Iskra family: the connection of one controller (a
// request and its answer, with the echo, the framing checks and the
// retries of a request the dispenser could not take) and the fuelling
// point that wraps the commands of one dispenser address and reads its
// status answers. The controllers never touch frames themselves.
//
// Exchange failures count in a row: the count is cleared once an answer's
// 23 bytes were read; the port is reopened when it reaches 5, and the
// controller declares the link lost at its own limit.
#pragma once

#include <cstdint>
#include <string>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/drivers/iskra/iskra_frame.h"

namespace core {
class TComChannel;
}

namespace pumps::iskra {

class EIskraConnectionError : public core::EDriverError {
public:
    using EDriverError::EDriverError;
};

constexpr int kVariantUzsg = 4;

class TIskraConnection : public core::TNirtDriver {
public:
    TIskraConnection(core::TComChannel* port, const std::string& params, int address, bool uzsg);

    core::DriverErrorClass DefaultErrorType() const override;
    std::string DriverName() const override { return {}; }

    // One request and its answer (kFrameLength bytes), with retries of
    // the requests the dispenser could not take.
    void Exchange(const std::string& request, std::string& answer);
    // A request nobody answers.
    void SendOnly(const std::string& request);

    int Address() const { return address_; }
    bool Extended() const { return extended_; }
    int ErrorCount() const { return errorCount_; }
    std::int32_t AnswerTimeout() const { return answerTimeout_; }

private:
    void Send(const std::string& request);
    void Receive(std::string& answer);
    [[noreturn]] void Fail(std::int32_t code, const std::string& message) const;
    void Log(int level, const std::string& text) const;

    core::TComChannel* port_;
    int address_;
    bool extended_;
    std::int32_t answerTimeout_;
    int errorCount_ = 0;
};

class TIskraFuellingPoint {
public:
    // rawCode: the answers carry the УЗСГ raw code byte.
    TIskraFuellingPoint(TIskraConnection& connection, int variant, bool rawCode, const std::string& params);

    // The periodic status poll; false: the controller skips the rest of
    // its cycle.
    bool PollPoint();
    void PollStatus();
    void SetDose(std::int64_t price, std::int64_t volume);
    void SetPriceAndVolume(std::int64_t price, std::int64_t volume);
    void SetVolume(std::int64_t volume);
    void ButtonsOn();
    void ButtonsOff();
    // The УЗСГ price download: true only once the dispenser showed code
    // '6' (taking the price) and then '0' again after the stop.
    bool SetUnitPrice(std::int64_t price);
    void StartFuelling();
    void StopFuelling();
    void ResetPump();
    void Confirm();
    // The total in ml; false when the dispenser gave none.
    bool ReadTotals(int version, std::int64_t& ml);
    bool ReadTotalsExtended(std::int64_t& ml);
    bool NozzleUpExtended();

    int State() const { return state_; }
    int ErrorCode() const { return errorCode_; }
    std::int64_t P() const { return p_; }
    std::int64_t Volume() const { return volume_; }
    int Phase() const { return phase_; }
    void SetPhase(int phase) { phase_ = phase; }
    int ExtFlags() const { return extFlags_; }
    bool FillUp() const { return fillUp_; }
    std::int64_t DoseSent() const { return doseSent_; }
    int Divisor() const { return dd_; }
    bool Holding() const { return hold_; }

private:
    // A request to the point's address and its answer.
    TIskraAnswer Ask(char command, std::int64_t p, std::int64_t v, int tail = 0);
    std::string Exchanged(char command, std::int64_t p, std::int64_t v, int tail = 0);
    void Log(const std::string& text) const;
    bool Uzsg() const { return variant_ == kVariantUzsg; }

    TIskraConnection& connection_;
    int variant_;
    bool rawCode_;
    int address_;
    bool ams_;
    std::int32_t pollPeriod_;
    std::int64_t nextPoll_ = 0;
    bool nextPollSet_ = false;
    int dd_;
    int buttonsMode_ = 0;
    bool buttonsApplied_ = false;

    std::int64_t p_ = 0;
    std::int64_t volume_ = 0;
    int errorCode_ = 0;
    int state_ = 0;
    int phase_ = 0;
    std::int64_t doseSent_ = 0;
    bool fillUp_ = false;
    int loggedState_ = 5;
    int loggedCode_ = 0;
    std::int64_t loggedP_ = 0;
    std::int64_t loggedV_ = 0;
    int latched_ = 0;
    bool hold_ = false;
    int holdCount_ = 0;
    int extFlags_ = 0;
};

// The keys of the driver's parameter text with their captions and the one
// default each has; the controller and the configurator's frame both read
// them from here.
struct TIskraKey {
    const char* key;
    const char* caption;
    const char* defaultValue;
};
const TIskraKey* IskraKeys(int& count);
// The default of a key from the table; "" for a key it does not hold.
std::string IskraKeyDefault(const std::string& key);

}  // namespace pumps::iskra
