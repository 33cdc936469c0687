// Channel controllers: devices with numbered switched outputs (tank valves,
// the forecourt light, fill alarms, power outlets of other devices).
//
//   TCCDLocal   the main computer's controllers on one serial port; channel
//               n is output (n-1)%10+1 of controller (n-1)/10, which sits on
//               serial channel base+(n-1)/10 with address (n-1)/10+1 and is
//               polled by a thread of its own
//   TCCDRemote  a workstation's mirror of the main computer's channels:
//               states come with the station link's message 20, switch
//               requests go back through the link port
//
// States are one byte (0..7 below); a driver may set bit 7 as a flag, so
// whatever shows a state masks it.
//
// What a reader must know before changing this:
//  1. The CCD driver factory of this program creates the valve-control
//     unit drivers by kind (devices/pumps/drivers/valves: 1 Гранит-К,
//     2 Гранит-2К, 3 Гранит-2Г, 4 K8-Р, 5 K8-Д, the key demo the demo
//     unit); a kind without a unit creates none, and its controller then
//     answers state 0, no error and inlet 0, and switches nothing. Tests
//     may install a factory of their own.
//  2. A controller's driver is used by its polling thread and by callers of
//     the application's threads; one lock per controller keeps them apart.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace core {
class TComPort;
class TpsMemStream;
}  // namespace core

namespace devices {

constexpr std::uint8_t kCcdUnknown = 0;
constexpr std::uint8_t kCcdOff = 1;
constexpr std::uint8_t kCcdOn = 2;
constexpr std::uint8_t kCcdCantOn = 3;
constexpr std::uint8_t kCcdCantOff = 4;
constexpr std::uint8_t kCcdOpening = 5;
constexpr std::uint8_t kCcdClosing = 6;
constexpr std::uint8_t kCcdNoLink = 7;
constexpr std::int32_t kCcdOutputs = 10;
constexpr std::int32_t kMaxRemoteChannel = 256;

// "Не проинициализирован" ... "Нет связи" by the low seven bits.
std::string CcdStateName(std::uint8_t state);
// A channel text's fields: the text before the first ";", and the one
// between the first and the second.
std::string CcdChannelName(std::string_view text);
std::string CcdChannelParam(std::string_view text);

// One controller's driver (outputs 1..10).
class ICcdDriver {
public:
    virtual ~ICcdDriver() = default;
    // Raises on failure.
    virtual void Init(std::int32_t portNumber) = 0;
    virtual void Poll() = 0;
    virtual bool HasPendingWork() = 0;
    virtual std::uint8_t State(std::int32_t output) = 0;
    virtual void SetChannel(std::int32_t output, bool on) = 0;
    virtual std::string Error(std::int32_t output) = 0;
    virtual std::uint8_t InletStatus(std::int32_t output) = 0;
};

using CcdDriverFactory = std::function<std::unique_ptr<ICcdDriver>(
    std::int32_t kind, core::TComPort& channel, const std::string& params, std::int32_t address)>;
// Replaces the factory (empty: the program's own, CreateValveUnitDriver);
// returns the previous one.
CcdDriverFactory SetCcdDriverFactory(CcdDriverFactory factory);
std::unique_ptr<ICcdDriver> CreateCcdDriver(std::int32_t kind, core::TComPort& channel, const std::string& params,
                                            std::int32_t address);
// The program's own factory: the valve-control unit of that kind on the
// channel, not yet started; nullptr for a kind without a unit. A bad unit
// key raises.
std::unique_ptr<ICcdDriver> CreateValveUnitDriver(std::int32_t kind, core::TComPort& channel, const std::string& params,
                                                  std::int32_t address);

class TCCD {
public:
    virtual ~TCCD() = default;
    virtual std::uint8_t GetChannelState(std::int32_t channel) = 0;
    virtual void SetChannel(std::int32_t channel, bool on) = 0;
    virtual void GetChannelError(std::int32_t channel, std::string& text) = 0;
    virtual std::uint8_t GetInletStatus(std::int32_t channel) = 0;
    virtual void LoadStates(core::TpsMemStream& stream);
    virtual void SetStateValue(std::int32_t channel, std::uint8_t state);
    virtual void RegisterChannel(std::int32_t channel);

    std::vector<std::int32_t> Channels() const;
    // One line per registered channel in trouble; true when any was added.
    bool CollectErrors(std::vector<std::string>& list);
    // True once no registered channel is in state 0, 5 or 6.
    bool WaitForChannels(std::int32_t timeoutMs);

private:
    mutable std::mutex setLock_;
    std::set<std::int32_t> channels_;
};

// One controller: its driver (none when creation or start failed) and its
// polling thread.
class TCcdThread {
public:
    explicit TCcdThread(std::unique_ptr<ICcdDriver> driver);
    ~TCcdThread();
    TCcdThread(const TCcdThread&) = delete;
    TCcdThread& operator=(const TCcdThread&) = delete;

    void Start();
    bool HasDriver() const { return driver_ != nullptr; }
    // Runs f on the driver under the controller's lock; false without one.
    bool WithDriver(const std::function<void(ICcdDriver&)>& f);
    // Tests: how long the thread sleeps between looks for pending work.
    std::int32_t IdleMs = 50;

private:
    void Run();

    std::unique_ptr<ICcdDriver> driver_;
    std::mutex lock_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

class TCCDLocal : public TCCD {
public:
    using PortMaker = std::function<std::unique_ptr<core::TComPort>(std::int32_t portNumber, std::int32_t channel)>;
    TCCDLocal(std::int32_t kind, std::int32_t portNumber, std::int32_t baseChannel, std::string params,
              PortMaker makePort = {});
    ~TCCDLocal() override;

    std::uint8_t GetChannelState(std::int32_t channel) override;
    void SetChannel(std::int32_t channel, bool on) override;
    void GetChannelError(std::int32_t channel, std::string& text) override;
    std::uint8_t GetInletStatus(std::int32_t channel) override;
    void RegisterChannel(std::int32_t channel) override;

    // The controller of a channel, created on first use.
    TCcdThread& ControllerOf(std::int32_t channel);
    // Polls every started controller's driver now, between its thread's
    // polls, so that states read next are the devices' present ones (a
    // tank's inlet valve just switched). A failed poll is logged.
    void PollNow();
    std::size_t PortCount() const { return ports_.size(); }

private:
    std::int32_t kind_;
    std::int32_t portNumber_;
    std::int32_t baseChannel_;
    std::string params_;
    bool oneChannel_;
    PortMaker makePort_;
    std::map<std::int32_t, std::unique_ptr<core::TComPort>> ports_;
    std::vector<std::unique_ptr<TCcdThread>> threads_;
};

// The station link as the channel layer needs it (the link itself comes
// later; nothing is installed by default).
class IChannelLinkPort {
public:
    virtual ~IChannelLinkPort() = default;
    // Request 21: switch a channel of the main computer.
    virtual void RequestChannel(std::int32_t channel, bool on) = 0;
    // Asks the main computer to switch the forecourt lights.
    virtual void SetPumpLight(bool on) = 0;
};
IChannelLinkPort* ChannelLinkPort();
void SetChannelLinkPort(IChannelLinkPort* port);
// The data of request 21: channel (16 bits, little-endian) and 1 or 0.
std::vector<std::uint8_t> EncodeChannelRequest(std::int32_t channel, bool on);

class TCCDRemote : public TCCD {
public:
    using RequestHandler = std::function<void(std::int32_t channel, bool on)>;
    explicit TCCDRemote(RequestHandler request);

    std::uint8_t GetChannelState(std::int32_t channel) override;
    void SetChannel(std::int32_t channel, bool on) override;
    void GetChannelError(std::int32_t channel, std::string& text) override;
    std::uint8_t GetInletStatus(std::int32_t channel) override;
    // Message 20: entries of channel (16 bits), state byte, text. A channel
    // outside 1..256 is read and dropped; a cut entry raises.
    void LoadStates(core::TpsMemStream& stream) override;
    void SetStateValue(std::int32_t channel, std::uint8_t state) override;

private:
    struct TEntry {
        std::uint8_t state = 0;
        std::uint8_t requested = 0;
        std::string error;
    };
    bool Valid(std::int32_t channel) const { return channel >= 1 && channel <= kMaxRemoteChannel; }

    std::mutex lock_;
    RequestHandler request_;
    std::vector<TEntry> entries_ = std::vector<TEntry>(kMaxRemoteChannel + 1);
};

std::unique_ptr<TCCDLocal> CreateLocalChannelController(std::int32_t kind, std::int32_t portNumber,
                                                        std::int32_t baseChannel, const std::string& params);
// Requests go through the installed link port (none: nothing is sent).
std::unique_ptr<TCCDRemote> CreateRemoteChannelController();

}  // namespace devices
