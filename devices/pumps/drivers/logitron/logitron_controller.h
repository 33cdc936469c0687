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

// What the connections of both controllers hold and do alike: the key in
// their list, the controllers using them, the send spacing, what the
// dispenser last told, the totals and the start and stop orders.
template <class Controller>
class TLgtConnection : public TLogitronLine {
public:
    TLgtConnection(core::TComChannel* port, int address, std::string key) : TLogitronLine(port, address), key(std::move(key)) {}

    virtual std::string Query(const std::string& command) = 0;
    virtual void Command(const std::string& command) = 0;
    // false: no "T" record within the answers allowed.
    bool GetTotals(std::int64_t& counterMl);
    void Start(const std::string& order, std::int64_t doseMl, std::int64_t amount);
    void Stop();

    std::string key;
    std::vector<Controller*> controllers;
    std::int32_t minSendIntervalMs = 15;
    std::array<int, 4> productCodes{};
    bool typeQueryPending = true;
    std::string lastDelivery;
    std::string lastStatus;
    std::string version;
    int riseCount = 0;
};

class TLogitronPumpController;
class TPumaPumpController;

class TLogitronPumpConnection : public TLgtConnection<TLogitronPumpController> {
public:
    TLogitronPumpConnection(core::TComChannel* port, int address, std::string key) : TLgtConnection(port, address, std::move(key)) {}

    std::string SnR(const std::string& command, bool expectAck);
    std::string Query(const std::string& command) override;
    void Command(const std::string& command) override { SnR(command, true); }
    std::string GetCurrentRecord();
    void GetPumpType();

    std::int64_t lastSendMs = 0;
    bool lastSendSet = false;
    int mode = 0;
    bool awaitingStatus = true;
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

// What both controllers do alike: the totaliser read, the start order,
// the count of failed polls and the log under the controller's prefix.
template <class TConnection>
class TLgtController : public TPumpControllerLocal {
public:
    // lead: what the controller's error lines put between its prefix and
    // the error.
    TLgtController(TPumpDriver* driver, std::string lead) : TPumpControllerLocal(driver), lead_(std::move(lead))
    {
        Capabilities = kLgtCapabilities;
    }
    std::int32_t GetLiftedNozzle() override { return 0; }
    Millilitres GetDoseQuantum() override { return Millilitres(10); }
    void CounterRead() override;
    TConnection* Connection() const { return connection_; }
    bool trackManual = true;
    bool closeWithoutConfirmation = false;

protected:
    void Log(const std::string& text);
    // The switches of the driver's parameters both controllers read.
    void ReadSwitches(const std::string& text);
    void SendStart();
    // Logs the error; a driver error counts towards the link's loss (the
    // port reopened at the fifth in a row). true: the link is lost.
    bool HandlePollError(const std::exception& e, bool driverError);

    std::string prefix_;
    TConnection* connection_ = nullptr;
    TLgtLoggedState logged_;

private:
    std::string lead_;
};

class TLogitronPumpController : public TLgtController<TLogitronPumpConnection> {
public:
    explicit TLogitronPumpController(TPumpDriver* driver);
    ~TLogitronPumpController() override;
    void ReadParams(const std::string& text);
    void Connect();
    void PollDevice() override;

    bool startActive = false;

private:
    void DoLogState(const std::string& marker);
    void Manual();
    void Automatic();
    void MRecord(const std::string& record, bool setLimited);

    std::string params_;
};

}  // namespace pumps::logitron
