// Customer display helpers.
#include "devices/station/prices/customer_display.h"

#include <atomic>
#include <exception>
#include <functional>

#include "core/base/runtime/log.h"

namespace devices {
namespace {

// Passes sums, texts and totals to the one display registered in an atomic pointer, through a
// shared guard that does nothing when none is set and turns a standard exception into a log line.
std::atomic<ICustomerDisplay*> g_display{nullptr};

void Guarded(const std::function<void(ICustomerDisplay&)>& show)
{
    // Loaded once, so the null check and the call use the same pointer even if SetCustomerDisplay
    // runs in between. The display is not owned here.
    ICustomerDisplay* d = g_display.load();
    if (!d) return;
    try {
        show(*d);
    } catch (const std::exception& e) {
        core::Log(core::kLogLevelLog, "CDISP", std::string("Ошибка: ") + e.what());
    }
}

}  // namespace

ICustomerDisplay* CustomerDisplay()
{
    return g_display.load();
}

void SetCustomerDisplay(ICustomerDisplay* display)
{
    g_display.store(display);
}

void CustomerDisplayShowSum(const std::string& text, rtl::Currency sum)
{
    Guarded([&](ICustomerDisplay& d) { d.ShowSum(text, sum); });
}

void CustomerDisplayShowText(const std::string& text, bool flag)
{
    Guarded([&](ICustomerDisplay& d) { d.ShowText(text, flag, 10); });
}

void CustomerDisplayShowTotal(const std::string& caption, rtl::Currency amount)
{
    Guarded([&](ICustomerDisplay& d) { d.ShowTotal(caption, amount); });
}

}  // namespace devices
