// Vehicle identification driver base, listeners and registries.
#include "devices/station/vehicles/vid_driver.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace devices {
namespace {

// Two independent maps with a lock each. No function here holds both locks at once, so they need
// no locking order.
struct TRegistries {
    std::mutex driverLock;
    std::map<std::int32_t, VidDriverFactory> drivers;
    std::mutex setupLock;
    std::map<std::int32_t, VidSetupFunction> setups;
};

// Built on the first call, so a registration made during static initialisation already finds it.
TRegistries& Registries()
{
    static TRegistries r;
    return r;
}

}  // namespace

std::string VidTypeName(std::int32_t type)
{
    switch (type) {
    case 0: return "<Нет>";
    case 1: return "<Эмуляция>";
    case 2: return "CTR-group";
    case 3: return "ВИМО";
    default: return {};
    }
}

// For a known key the earlier listener stays and the new one is dropped.
void TStockVidDriver::AddListener(const void* key, VidListener listener)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& l : listeners_)
        if (l.first == key) return;
    listeners_.emplace_back(key, std::move(listener));
}

// An unknown key is ignored. A Notify already running in another thread works on its copy and may
// still call the removed listener after this returns.
void TStockVidDriver::RemoveListener(const void* key)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = std::find_if(listeners_.begin(), listeners_.end(), [key](const auto& l) { return l.first == key; });
    if (it != listeners_.end()) listeners_.erase(it);
}

bool TStockVidDriver::HasListeners()
{
    std::lock_guard<std::mutex> guard(lock_);
    return !listeners_.empty();
}

// The lock is not recursive, so calling from a copy lets a listener add or remove listeners. All
// get the same record in turn, and a later one sees what an earlier one wrote.
void TStockVidDriver::Notify(std::int32_t kind, void* record)
{
    std::vector<std::pair<const void*, VidListener>> copy;
    {
        std::lock_guard<std::mutex> guard(lock_);
        copy = listeners_;
    }
    for (const auto& l : copy) l.second(*this, kind, record);
}

// Destroying a joinable thread would end the process, so it is joined here; Close and the stop
// event are left to Stop.
TThreadedVidDriver::~TThreadedVidDriver()
{
    if (thread_.joinable()) {
        stop_ = true;
        thread_.join();
    }
}

// Open comes first, so the thread never polls an unopened device, and an exception from it leaves
// no thread. Stop must come before another Start.
void TThreadedVidDriver::Start(const std::string&, const std::string& params)
{
    Open(params);
    stop_ = false;
    thread_ = std::thread([this] {
        while (!stop_) {
            SafePoll();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    running_ = true;
    Notify(kVidStarted, nullptr);
}

// The join precedes Close, so Poll never meets a closed device. A listener called from the polling
// thread must not call this, as a thread cannot join itself.
void TThreadedVidDriver::Stop()
{
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    Close();
    running_ = false;
    Notify(kVidStopped, nullptr);
}

// An exception leaving the thread function would end the process.
void TThreadedVidDriver::SafePoll()
{
    try {
        Poll();
    } catch (...) {
        // The next poll tries again.
    }
}

void RegisterVidDriver(std::int32_t type, VidDriverFactory factory)
{
    TRegistries& r = Registries();
    std::lock_guard<std::mutex> guard(r.driverLock);
    r.drivers.emplace(type, std::move(factory));
}

void RegisterVidSetup(std::int32_t type, VidSetupFunction setup)
{
    TRegistries& r = Registries();
    std::lock_guard<std::mutex> guard(r.setupLock);
    r.setups[type] = std::move(setup);
}

// The factory is copied and runs outside the lock, so it may use the registry itself.
std::unique_ptr<TVidDriver> CreateVidDriver(std::int32_t type)
{
    VidDriverFactory factory;
    {
        TRegistries& r = Registries();
        std::lock_guard<std::mutex> guard(r.driverLock);
        auto it = r.drivers.find(type);
        if (it == r.drivers.end()) return nullptr;
        factory = it->second;
    }
    return factory();
}

VidSetupFunction FindVidSetup(std::int32_t type)
{
    TRegistries& r = Registries();
    std::lock_guard<std::mutex> guard(r.setupLock);
    auto it = r.setups.find(type);
    return it == r.setups.end() ? VidSetupFunction{} : it->second;
}

std::vector<std::int32_t> RegisteredVidTypes()
{
    TRegistries& r = Registries();
    std::lock_guard<std::mutex> guard(r.driverLock);
    std::vector<std::int32_t> types;
    for (const auto& d : r.drivers) types.push_back(d.first);
    return types;
}

void ClearVidRegistries()
{
    TRegistries& r = Registries();
    {
        std::lock_guard<std::mutex> guard(r.driverLock);
        r.drivers.clear();
    }
    std::lock_guard<std::mutex> guard(r.setupLock);
    r.setups.clear();
}

}  // namespace devices
