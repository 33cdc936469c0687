// The maker's card terminal at a pump island as a vehicle identification
// device (type 3, "ВИМО"): one worker thread a terminal takes an order —
// first card, second card (unless "nqbc"), pump, fuel, mode (unless "nqv"),
// volume in mode 2 — asks its listener to recognise the cards and reserve
// the pump, and reports the order as a presented identifier (event 2).
//
// Terminals on one line share one port object; every exchange claims the
// line through the line's mutex, which hands it to the longest-idle waiting
// terminal next. The terminal link itself (pages, card reader, state)
// comes from the card-terminal subsystem through TVimoConnection; until it
// is installed no terminal can start.
//
// Device text: records "com|channel|host|port|address|pumps|codes" joined
// by "~", the pump and code lists comma-separated.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/channels/com_port.h"
#include "platform/rtl/exceptions.h"
#include "devices/station/vehicles/vid_driver.h"

namespace devices {

struct TVimoVidConfig {
    std::int32_t com = -1;
    std::int32_t channel = -1;
    std::string host;
    std::int32_t port = 0;
    std::int32_t address = -1;
    std::array<std::int32_t, 16> pumps{};
    std::array<std::int32_t, 4> codes{};
    // From the driver's parameter text.
    bool bothCards = true;
    bool noModeQuestion = false;
    std::int32_t idLength = 5;
    std::int32_t PumpCount() const;
    // How many of the four fuel keys name a product (code above 0).
    std::int32_t ProductCount() const;
    // Raises EVimoVidConfigError "Не задан адрес", then "Не заданы номера
    // ТРК", then "Не заданы коды НП".
    void Check() const;
};
class EVimoVidConfigError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};
// Takes the first record off text; false when there is none.
bool ParseVimoVidConfig(std::string& text, TVimoVidConfig& out);
// Appends the terminal's record ("~" first unless the list is empty):
// COM (-1 with an IP address)|channel|address text|port|device
// address|pumps up to the first not above 0|the four product codes.
void AppendVimoVidConfig(std::string& list, const TVimoVidConfig& config);
// The common options as the setup stores them: "nqbc" without the two
// cards, "nqv" without the mode choice, "ids" unless it is 5.
std::string VimoVidParamsText(bool bothCards, bool noModeQuestion, std::int32_t idLength);

class EVimoVidError : public rtl::Exception {
public:
    explicit EVimoVidError(std::int32_t code, std::int32_t value = 0);
    EVimoVidError(std::int32_t code, std::string message, std::int32_t value = 0);
    std::int32_t Code() const { return code_; }
    std::int32_t Value() const { return value_; }
    // What the terminal shows for the code, and with which display id.
    std::string TerminalText() const;
    std::int32_t DisplayId() const;

private:
    std::int32_t code_;
    std::int32_t value_;
};

std::string VimoPageName(std::int32_t page);
std::int32_t VimoPageDisplayId(std::int32_t page);

// The terminal's state record (24 bytes on the link).
struct TVimoState {
    std::uint8_t status = 0;
    bool powerOn = false;
    std::int32_t mode = 0;
    std::int32_t input = 0;
    std::int32_t card = -1;
    std::array<std::uint8_t, 24> raw{};
    bool operator==(const TVimoState& o) const { return raw == o.raw; }
};

// The link to one terminal, as the card-terminal subsystem provides it.
class TVimoConnection {
public:
    virtual ~TVimoConnection() = default;
    virtual void ClaimPort() {}
    virtual void ReleasePort() {}
    virtual TVimoState ReadState() = 0;
    virtual void ResetPowerOnFlag() = 0;
    virtual void WriteDataProtectionKey(const std::string& key) = 0;
    virtual void ShowPage(std::int32_t page, std::int32_t displayId, const std::vector<std::uint8_t>& options,
                          std::int32_t inputKind, bool inputFlag, const std::string& text) = 0;
    virtual std::string ReadInput() = 0;
    virtual void AcknowledgeCard() = 0;
    virtual std::string ReadCardNumber(std::int32_t maxLength) = 0;

    core::TComPort* Channel = nullptr;
    std::int32_t Address = 0;
};
using VimoConnectionFactory = std::function<std::unique_ptr<TVimoConnection>()>;
void SetVimoConnectionFactory(VimoConnectionFactory factory);

// Fair hand-over of one line among its terminals.
class TComChannelMutex {
public:
    void Acquire(const void* client);
    void Release(const void* client);

private:
    struct TClient {
        const void* key;
        int state = 0;  // 0 idle, 1 waiting, 2 owner
        std::uint64_t idle = 0;
        bool go = false;
    };
    TClient& Find(const void* key);
    std::mutex lock_;
    std::condition_variable changed_;
    std::list<TClient> clients_;
};

class TVimoVidComChannelManager {
public:
    using PortMaker = std::function<std::unique_ptr<core::TComPort>(std::int32_t com, std::int32_t channel,
                                                                    const std::string& host, std::int32_t port)>;
    explicit TVimoVidComChannelManager(PortMaker maker = {});
    // The program's port for a terminal line (not opened): a network
    // multiplexer port on the configured port for a host, else the serial
    // port of the COM number and channel.
    static std::unique_ptr<core::TComPort> DefaultPort(std::int32_t com, std::int32_t channel,
                                                       const std::string& host, std::int32_t port);
    // Shares a channel of the same host and port (or COM and channel), or
    // opens a new one.
    core::TComPort* GetChannel(const TVimoVidConfig& config, TComChannelMutex*& mutex);
    // The uses left; the last closes and frees the channel.
    std::int32_t ReleaseChannel(core::TComPort* channel);
    std::size_t Count();

private:
    struct TEntry {
        std::unique_ptr<core::TComPort> port;
        std::unique_ptr<TComChannelMutex> mutex;
        std::int32_t com;
        std::int32_t channel;
        std::string host;
        std::int32_t tcpPort;
        std::int32_t uses = 0;
    };
    PortMaker maker_;
    std::mutex lock_;
    std::list<TEntry> entries_;
};
TVimoVidComChannelManager& VimoChannelManager();

// A new data protection key: 16 hexadecimal characters from the kernel's
// random source.
std::string NewDataProtectionKey();

struct TVimoTiming {
    std::int32_t messageMs = 3000;
    std::int32_t questionMs = 10000;
    std::int32_t secondCardMs = 10000;
    std::int32_t pollMs = 5;
};

class TVimoVidThread {
public:
    TVimoVidThread(std::int32_t number, TStockVidDriver& driver, TVimoVidComChannelManager& channels,
                   TVimoTiming timing = {});
    ~TVimoVidThread();
    void Start(const TVimoVidConfig& config);
    void Stop();
    std::int32_t Number() const { return number_; }

private:
    void Run();
    void Log(const std::string& text);
    void PollTerminal();
    void Initialise();
    void HandleState(const TVimoState& state);
    void ShowPage(std::int32_t page, const std::string& text, std::int32_t displayId,
                  const std::vector<std::uint8_t>& options = {}, std::int32_t inputKind = 0, bool inputFlag = false);
    void ShowMessageFor(std::int32_t page, const std::string& text, std::int32_t ms, std::int32_t displayId);
    void ShowError(const EVimoVidError& e);
    // 0 card, 1 cancelled, 2 timed out.
    int WaitCard(bool cancelAllowed, std::int32_t timeoutMs);
    std::string Input(std::int32_t page, const std::vector<std::uint8_t>& options, std::int32_t inputKind);
    // A query to the driver's listeners; none set raises error 0.
    void Ask(std::int32_t kind, void* record);
    void QueryAccountInfo(TVidGetAccountInfoEventData& info);
    void Order();
    template <class F>
    auto Exchange(F&& f);

    std::int32_t number_;
    TStockVidDriver& driver_;
    TVimoVidComChannelManager& channels_;
    TVimoTiming timing_;
    TVimoVidConfig config_;
    core::TComPort* channel_ = nullptr;
    TComChannelMutex* mutex_ = nullptr;
    std::unique_ptr<TVimoConnection> connection_;
    std::atomic<bool> terminated_{false};
    std::thread worker_;
    // Terminal state.
    std::int32_t failures_ = 0;
    TVimoState last_;
    bool linked_ = false;
    int cardState_ = 1;
    std::string cardNumber_;
    int inputState_ = 1;
    std::int64_t pageShownAt_ = 0;
    std::int32_t lastPage_ = 0;
    std::string lastText_;
    std::string inputText_;
    // The order.
    std::string driverCard_;
    std::string vehicleCard_;
    std::int32_t pump_ = 0;
    std::int32_t product_ = 0;
    std::int32_t mode_ = 0;
    std::int32_t quantity_ = 0;
};

class TVimoVidDriver : public TStockVidDriver {
public:
    explicit TVimoVidDriver(TVimoVidComChannelManager& channels = VimoChannelManager(), TVimoTiming timing = {})
        : channels_(channels), timing_(timing)
    {
    }
    ~TVimoVidDriver() override { Stop(); }
    std::int32_t DriverType() const override { return 3; }
    std::string GetTypeName() const override { return "ВИМО"; }
    void ShowDiagnostics(const std::string&) override {}
    void Start(const std::string& device, const std::string& params) override;
    void Stop() override;
    std::size_t Terminals() const { return threads_.size(); }

private:
    TVimoVidComChannelManager& channels_;
    TVimoTiming timing_;
    std::vector<std::unique_ptr<TVimoVidThread>> threads_;
};

}  // namespace devices
