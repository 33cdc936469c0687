// Vehicle identification drivers: which vehicle (or driver card) stands at
// which pump nozzle. The common contract: driver and setup registries keyed
// by type, listeners, event records, and a base with a polling thread.
//
//   type 0 "<Нет>", 1 "<Эмуляция>" (demo window), 2 "CTR-group" (VSU
//   server), 3 "ВИМО" (card terminal at the island); above 3 no name
//
// Events reach listeners in the thread that produced them (polling thread,
// terminal threads, or the main thread for the demo window), outside the
// driver's lock, in the order the listeners were added.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devices {

constexpr std::int32_t kVidStarted = 0;
constexpr std::int32_t kVidStopped = 1;
constexpr std::int32_t kVidPresented = 2;
constexpr std::int32_t kVidRemoved = 3;
constexpr std::int32_t kVidGetAccountInfo = 4;
constexpr std::int32_t kVidReservePump = 5;
constexpr std::int32_t kVidReleasePump = 6;

constexpr std::int32_t kVidFlagAmount = 8;
constexpr std::int32_t kVidFlagQuantity = 32;

struct TVidPresentedEventData {
    std::string id;
    std::string id2;
    std::int32_t pump = 0;
    std::int32_t nozzle = 0;
    std::int32_t productCode = 0;
    std::int32_t flags = 0;
    std::string text3;
    std::string text4;
    double amount = 0;
    std::int32_t quantity = 0;
    std::int32_t result = 0;  // the listener's: not 0 refuses
};

struct TVidRemovedEventData {
    std::string id;
    std::string id2;
    std::int32_t pump = 0;
    std::int32_t nozzle = 0;
    std::int32_t value = 0;
    std::string text3;
};

struct TVidGetAccountInfoEventData {
    std::string cardNumber;
    bool notRecognised = false;
    bool vehicleCard = false;
    bool disabled = false;
};

struct TVidPumpEventData {
    std::int32_t pump = 0;
    std::int32_t result = 0;
};

class TVidDriver;
// record: the kind's structure above, nullptr for kinds 0 and 1.
using VidListener = std::function<void(TVidDriver& sender, std::int32_t kind, void* record)>;

std::string VidTypeName(std::int32_t type);

class TVidDriver {
public:
    virtual ~TVidDriver() = default;
    virtual std::int32_t DriverType() const = 0;
    virtual std::string GetTypeName() const { return VidTypeName(DriverType()); }
    virtual void ShowDiagnostics(const std::string& params) = 0;
    // A listener is known by its key; a key already listening is not added
    // again.
    virtual void AddListener(const void* key, VidListener listener) = 0;
    virtual void RemoveListener(const void* key) = 0;
    virtual void Start(const std::string& device, const std::string& params) = 0;
    virtual void Stop() = 0;
};

class TStockVidDriver : public TVidDriver {
public:
    void AddListener(const void* key, VidListener listener) override;
    void RemoveListener(const void* key) override;
    // Every listener, outside the lock, on a copy of the list.
    void Notify(std::int32_t kind, void* record);
    // Whether anybody answers the driver's queries.
    bool HasListeners();

private:
    std::mutex lock_;
    std::vector<std::pair<const void*, VidListener>> listeners_;
};

class TThreadedVidDriver : public TStockVidDriver {
public:
    ~TThreadedVidDriver() override;
    // Open with the parameter text, the polling thread, event 0.
    void Start(const std::string& device, const std::string& params) override;
    // Ends the thread, Close, event 1.
    void Stop() override;
    bool Running() const { return running_; }

protected:
    // A subclass's destructor calls Stop itself: the base's destructor can
    // no longer reach its Poll.
    virtual void Open(const std::string& /*params*/) {}
    virtual void Close() {}
    virtual void Poll() = 0;
    void SafePoll();

private:
    std::atomic<bool> stop_{false};
    bool running_ = false;
    std::thread thread_;
};

// ---- Registries ----

using VidDriverFactory = std::function<std::unique_ptr<TVidDriver>()>;
// The setup dialog of a type: parameter text in and out; true when saved.
using VidSetupFunction = std::function<bool(std::string& params)>;

// The first registration of a type wins.
void RegisterVidDriver(std::int32_t type, VidDriverFactory factory);
// The last registration of a type wins.
void RegisterVidSetup(std::int32_t type, VidSetupFunction setup);
// None for an unregistered type.
std::unique_ptr<TVidDriver> CreateVidDriver(std::int32_t type);
VidSetupFunction FindVidSetup(std::int32_t type);
std::vector<std::int32_t> RegisteredVidTypes();
// Tests: empties both registries.
void ClearVidRegistries();

// Start-up: registers every driver of this program from its one table.
void RegisterVidDrivers();

}  // namespace devices
