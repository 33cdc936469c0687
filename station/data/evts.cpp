#include "station/data/evts.h"

#include "platform/rtl/exceptions.h"
#include "platform/rtl/ui_dispatcher.h"

namespace station {

namespace {
TEvts* g_hub = nullptr;
}

TEvts::TEvts()
{
    if (g_hub)
        throw rtl::Exception("Концентратор событий программы уже создан");
    g_hub = this;
    ShowingInfoFlag.SetValue(rtl::Variant(true));
}

TEvts::~TEvts() { g_hub = nullptr; }

TEvts* Evts() { return g_hub; }

void ShowActivityInfo(const std::string& text)
{
    TEvts* hub = Evts();
    if (hub == nullptr)
        return;
    hub->ActivityInfoHolder.SetValue(rtl::Variant(text));
    // The splash window repaints only when the queue runs; start-up work
    // holds the main thread between its steps.
    rtl::UiDispatcher* dispatcher = rtl::UiDispatcherOrNull();
    if (dispatcher != nullptr && dispatcher->InMainThread())
        dispatcher->ProcessPending();
}

}  // namespace station
