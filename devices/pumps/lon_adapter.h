// The base of the LonTalk network adapter drivers: the adapter node's
// identity (TLtaDriver), the device operations the vendor-library classes
// override, and the worker thread that owns the traffic: it resets and
// configures the adapter's node, reads every frame the adapter delivers,
// completes the callers' sends and hands incoming messages to the callers
// waiting for them.
//
// Callers (the IFSF pump drivers' poller threads) block in WriteMessage and
// ReadMessage until the thread has finished their request, but never longer
// than the request's time-out and one pass of the thread: a library call
// that stalls answers them 42 and their request is withdrawn, so the pollers
// go on.
//
// Device operations return the adapter's status codes (-3..10, see
// AdapterErrorText); status 3, "Доступ к устройству не открыт", is what
// every operation on a library or device that is not available answers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/lon_message.h"

namespace pumps {

constexpr std::int32_t kLdvOk = 0;
constexpr std::int32_t kLdvOpenFailed = -1;
constexpr std::int32_t kLdvAlreadyOpen = 2;
constexpr std::int32_t kLdvNotOpen = 3;
constexpr std::int32_t kLdvNoMessage = 6;

// Results of the adapter thread's requests.
constexpr std::int32_t kLonDone = 34;
constexpr std::int32_t kLonNotReady = 36;
constexpr std::int32_t kLonWriteFailed = 39;
constexpr std::int32_t kLonNoEvent = 40;
constexpr std::int32_t kLonResetFailed = 41;
constexpr std::int32_t kLonTimeout = 42;

// The longest message (code and data) one interface frame carries: its
// length byte counts header, address, code and data.
constexpr int kLonMaxMessage = 255 - 3 - kLonAddressSize;

// Service types of a message.
constexpr int kLonServiceAcknowledged = 0;
constexpr int kLonServiceRepeated = 1;
constexpr int kLonServiceUnacknowledged = 2;
constexpr int kLonServiceRequest = 3;

// The adapter status text of -3..10; empty for other codes.
std::string AdapterErrorText(std::int32_t code);
// The request result text of 33..44; empty for other codes.
std::string AdapterResultText(std::int32_t code);

// The adapter node's identity: type and device names, domain, subnet and
// node, and the domain's authentication key (never logged).
class TLtaDriver : public core::TNirtDriver {
public:
    TLtaDriver() = default;

    void SetDeviceName(const std::string& name) { DeviceName = name; }
    // Only the first six key bytes and six domain bytes count.
    void SetDestination(int subnet, int node, const std::vector<std::uint8_t>& key,
                        const std::vector<std::uint8_t>& domain, std::uint8_t clone);

    std::string DriverType;  // the type name the adapter was made for
    std::string DeviceName;
    std::uint8_t DomainLength = 0;
    std::array<std::uint8_t, 6> DomainId{};
    int Subnet = -1;
    int Node = -1;
    std::uint8_t Clone = 0;
    std::array<std::uint8_t, 6> AuthKey{};
};

class TPCLTAThread;

class TPcltaDriver : public TLtaDriver {
public:
    TPcltaDriver();
    ~TPcltaDriver() override;

    std::string DriverName() const override { return GetName(); }
    std::string StrError(std::int32_t code) const override;

    // "Драйвер LonTalk".
    virtual std::string GetName() const { return "Драйвер LonTalk"; }
    // "Ошибка [<code>]: "<adapter or result text>"", with a hint for -1.
    virtual std::string ErrorText(std::int32_t code) const;
    virtual std::string TypeName() const { return "PCLTA"; }
    virtual std::string DevicePath() const { return {}; }
    virtual std::int32_t OpenDevice(const std::string& name, std::int32_t& handle);
    virtual std::int32_t CloseDevice() { return kLdvNotOpen; }
    virtual std::int32_t ReadMsg(std::uint8_t* buffer, std::int32_t size);
    virtual std::int32_t WriteMsg(const std::uint8_t* buffer, std::int32_t length);

    // ">> " (direction 0, sent) or "<< " (1, received) and the bytes in
    // hexadecimal, under "LON".
    void LogFrame(int direction, const std::uint8_t* buffer, std::int32_t length) const;

    // Opens the device and starts the thread; raises the driver error of a
    // failed open. Nothing when open.
    void Open();
    // Stops the thread (pending requests end with 36) and closes the device.
    void Close();
    bool IsOpened() const;
    // Open and the adapter's node configured: requests are carried.
    bool IsReady() const;
    // Requests queued and not yet ended.
    int PendingRequests() const;
    // One message to the network: data[0] is the message code; address is
    // the send address. The thread's result (34 done, 36 not ready, 39 write
    // failed, 40 delivery failed, 42 time-out), or 3 without a thread.
    std::int32_t WriteMessage(const std::uint8_t* data, int length, const TLonSendAddress& address, int service,
                              bool priority, bool authenticated, int tag);
    // Waits up to timeoutMs for a message from the node (source: subnet in
    // the low byte, node in the high one); the data (code first) goes into
    // buffer, its length into length.
    std::int32_t ReadMessage(std::uint16_t source, std::uint8_t* buffer, int capacity, int& length, int timeoutMs);

    std::int32_t DeviceHandle = -1;

    // The thread's rhythm (real time) and its time-outs (on the monotonic
    // clock); tests shorten the waits.
    int PassMs = 10;
    int ResetPollMs = 750;
    int ResetTimeoutMs = 8000;
    int SendTimeoutMs = 8000;
    // The traffic carried on the callers' threads instead of the adapter's
    // own: Open configures the node at once, and each request runs the
    // thread's passes itself, without the pauses between them, until it
    // ends. Set before Open. For the fuzz targets, whose inputs must play
    // out in one order and within milliseconds; a station keeps the thread.
    bool PassesOnCaller = false;

protected:
    // Starts the thread that configures the node and carries the traffic.
    virtual void StartThread();

private:
    mutable std::recursive_mutex m_lock;
    // Shared with the callers in flight, so a Close under them leaves them
    // a thread object that answers 36.
    std::shared_ptr<TPCLTAThread> m_thread;
    std::shared_ptr<TPCLTAThread> Thread() const;
};

// The message record of a send: command, queue by priority and service,
// header fields, the address (none for a local message) and the data.
TLonMessage BuildLonMessage(const std::uint8_t* data, int length, int service, int tag, bool priority,
                            bool authenticated, bool local, const TLonSendAddress& address);

// The adapter classes by type name: "OLDV", "LDV", "WLDV32".
using TAdapterFactory = std::function<std::unique_ptr<TPcltaDriver>()>;
void RegisterAdapterClass(const std::string& typeName, TAdapterFactory factory);
// A new adapter of the class; nullptr for a name no class has.
std::unique_ptr<TPcltaDriver> CreateAdapter(const std::string& typeName);
bool FindAdapterClass(const std::string& typeName);

// "s: <subnet>, n: <node>, clone: <clone>, domain: <hex>, key: ************":
// the domain line of the adapter log; the key never shows.
std::string DomainLogText(const TLtaDriver& driver);

}  // namespace pumps
