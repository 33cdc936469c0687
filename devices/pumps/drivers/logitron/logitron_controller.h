// Logitron dispensers (pump type 46): the driver, the line connection that
// the controllers of one dispenser share, and the classic controller. With
// the key "new" the driver makes the Puma controller instead
// (puma_controller.h), which speaks the same frames through a connection
// of its own.
//
// One poll of the classic controller: "v" once, "S1" (mode, delivery
// running, nozzle), "H0" and "I" once per connection, then by the mode:
//   automatic: "P" for the running "D" or the final "F" record; the start
//              order (repeated while starting) and "T" to stop;
//   manual:    "C"/"P" follow the dispenser's own deliveries ("D" growing,
//              "M" at the end); no start order is ever sent.
// A failed exchange is retried up to five attempts in all; more than four
// failed exchanges in a row lose the link (the port is reopened at the
// fifth).
//
// Connections live in a process-wide list keyed by port, channel and
// address; the last controller to go frees its connection.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/drivers/logitron/logitron_frame.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"

namespace core {
class TComChannel;
}

namespace pumps::logitron {

constexpr std::int32_t kLgtMaxDoseMl = 999000;
constexpr std::uint32_t kLgtCapabilities = 0x2221;
constexpr int kLgtAttempts = 5;

class ELogitronConnectionError : public core::EDriverError {
public:
    using core::EDriverError::EDriverError;
};

// The frame exchange both Logitron controllers use: the request, the raw
// send with RTS and echo, the answer reading and the message counter.
class TLogitronLine {
public:
    explicit TLogitronLine(core::TComChannel* port, int address) : port_(port), address_(address) {}
    virtual ~TLogitronLine() = default;

    // Sends the request with the current counter and reads the answer;
    // raises what the connection's error class is.
    TLgtAnswer Exchange(const std::string& command);
    // Counter +1 (1 after 9); a record with the digit 0 makes it 1; the
    // record is acknowledged.
    void Acknowledge(const TLgtAnswer& answer);
    void SendRaw(const std::string& bytes);
    TLgtAnswer ReceiveAnswer();
    void LogData(bool received, const std::string& bytes);

    std::string logPrefix;
    int messageCounter = 0;
    std::int32_t answerTimeoutMs = 200;
    int failedExchanges = 0;
    core::TComChannel* Port() const { return port_; }
    int Address() const { return address_; }

protected:
    [[noreturn]] virtual void Fail(const std::string& text, std::int32_t code) = 0;

private:
    core::TComChannel* port_;
    int address_;
};

class TLogitronPumpController;

class TLogitronPumpConnection : public TLogitronLine {
public:
    TLogitronPumpConnection(core::TComChannel* port, int address, std::string key)
        : TLogitronLine(port, address), key(std::move(key))
    {
    }

    std::string SnR(const std::string& command, bool expectAck);
    std::string Query(const std::string& command);
    void Command(const std::string& command) { SnR(command, true); }
    std::string GetCurrentRecord();
    void GetPumpType();
    // false: no "T" record within the answers allowed.
    bool GetTotals(std::int64_t& counterMl);
    void Start(const std::string& order, std::int64_t doseMl, std::int64_t amount);
    void Stop();

    std::string key;
    std::vector<TLogitronPumpController*> controllers;
    std::int32_t minSendIntervalMs = 15;
    std::int64_t lastSendMs = 0;
    bool lastSendSet = false;
    int mode = 0;
    bool awaitingStatus = true;
    std::array<int, 4> productCodes{};
    bool typeQueryPending = true;
    std::string lastDelivery;
    std::string lastStatus;
    std::string version;
    int riseCount = 0;
    int counterResetAttempt = 3;

protected:
    [[noreturn]] void Fail(const std::string& text, std::int32_t code) override;
};

// The process-wide list of connections.
TLogitronPumpConnection* AcquireLogitronConnection(TLogitronPumpController* controller, core::TComChannel* port, int address);
void ReleaseLogitronConnection(TLogitronPumpController* controller, TLogitronPumpConnection* connection);
// "%d.%d.%d": port number, channel, address.
std::string LogitronConnectionKey(const core::TComChannel* port, int address);
int LogitronConnectionCount();

class TLogitronPumpDriver : public TPumpDriver {
public:
    TLogitronPumpDriver(core::TComChannel* port, const std::string& params);
    const PumpDriverClass& Class() const override;
    void Open(int portNumber) override;
    TPumpControllerLocal* CreateController(const PumpControllerDesc& desc) override;
    Millilitres GetMaxDose() override { return Millilitres(kLgtMaxDoseMl); }
};

extern const PumpDriverClass kLogitronPumpDriverClass;

// The nozzles a Logitron dispenser names in its type record.
void CheckLogitronNozzle(int nozzle);

// What a controller logged of its state last, and the line of changes
// since ("< psOutput {1200} nsUp"), logged under the prefix.
struct TLgtLoggedState {
    int state = -1;
    std::int32_t dispensed = -1;
    std::int32_t overflow = -1;
    int nozzle = -1;
    int counterState = -1;
    std::int64_t counter = -1;
};
// The start order of a starting controller for the product code, with
// the dose and amount it carries (for the log line).
std::string LgtStartOrderFor(TPumpControllerLocal& c, Currency price, int product, std::int64_t& doseMl, std::int64_t& amount);
// "Start, {%.6dL, %f$} " of the order.
std::string LgtStartLogLine(std::int64_t doseMl, std::int64_t amount);

void LgtLogState(TPumpControllerLocal& c, TLgtLoggedState& logged, const std::string& prefix, const std::string& marker);

class TLogitronPumpController : public TPumpControllerLocal {
public:
    explicit TLogitronPumpController(TPumpDriver* driver);
    ~TLogitronPumpController() override;

    void ReadParams(const std::string& text);
    void Connect();

    std::int32_t GetLiftedNozzle() override { return 0; }
    Millilitres GetDoseQuantum() override { return Millilitres(10); }
    void PollDevice() override;
    void CounterRead() override;

    TLogitronPumpConnection* Connection() const { return connection_; }
    bool startActive = false;
    bool trackManual = true;
    bool closeWithoutConfirmation = false;

private:
    void Log(const std::string& text);
    void DoLogState(const std::string& marker);
    void Manual();
    void Automatic();
    void MRecord(const std::string& record, bool setLimited);
    void SendStart();
    void HandlePollError(const std::exception& e, bool driverError);

    std::string prefix_;
    std::string params_;
    TLogitronPumpConnection* connection_ = nullptr;
    TLgtLoggedState logged_;
};

}  // namespace pumps::logitron
