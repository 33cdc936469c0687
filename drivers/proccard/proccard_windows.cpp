#include "drivers/proccard/proccard_windows.h"

#include <map>
#include <mutex>

#include "platform/abi/host_callbacks_abi.h"

namespace proccard {

namespace {

std::mutex& WindowsLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

CreditWindow& Credit()
{
    static auto* w = new CreditWindow;
    return *w;
}

PricesWindow& Prices()
{
    static auto* w = new PricesWindow;
    return *w;
}

// The host's callback carries a 32-bit argument: the call waits here under
// a number.
std::mutex& CallsLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}
std::map<std::int32_t, const std::function<bool()>*>& Calls()
{
    static auto* calls = new std::map<std::int32_t, const std::function<bool()>*>;
    return *calls;
}
std::int32_t nextCall = 0;

std::int32_t RunCall(std::int32_t id)
{
    const std::function<bool()>* call = nullptr;
    {
        std::lock_guard<std::mutex> g(CallsLock());
        auto it = Calls().find(id);
        if (it != Calls().end()) call = it->second;
    }
    try {
        return call != nullptr && (*call)() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace

void SetCreditWindow(CreditWindow window)
{
    std::lock_guard<std::mutex> g(WindowsLock());
    Credit() = std::move(window);
}

void SetPricesWindow(PricesWindow window)
{
    std::lock_guard<std::mutex> g(WindowsLock());
    Prices() = std::move(window);
}

bool ShowCreditWindow(TCreditDialog& dialog)
{
    CreditWindow w;
    {
        std::lock_guard<std::mutex> g(WindowsLock());
        w = Credit();
    }
    return w && w(dialog);
}

bool ShowPricesWindow(TProccardPricesForm& form)
{
    PricesWindow w;
    {
        std::lock_guard<std::mutex> g(WindowsLock());
        w = Prices();
    }
    return w && w(form);
}

MainThreadRunner HostMainThread(const NrCardInterface* record)
{
    const NrPluginHost* host = nullptr;
    if (record != nullptr && record->hostInterface != nullptr) {
        const auto* intf = static_cast<const NrHostInterface*>(record->hostInterface);
        host = static_cast<const NrPluginHost*>(intf->serialPorts);
    }
    auto (*callInMain)(NrPhMainThreadCallback, std::int32_t) -> std::int32_t =
        host != nullptr ? host->CallInMainThread : nullptr;
    if (callInMain == nullptr) return [](const std::function<bool()>& call) { return call(); };
    return [callInMain](const std::function<bool()>& call) {
        std::int32_t id = 0;
        {
            std::lock_guard<std::mutex> g(CallsLock());
            id = ++nextCall;
            Calls()[id] = &call;
        }
        const std::int32_t r = callInMain(RunCall, id);
        std::lock_guard<std::mutex> g(CallsLock());
        Calls().erase(id);
        return r == 1;
    };
}

}  // namespace proccard
