#include "station/data/evts.h"

#include "platform/rtl/exceptions.h"

namespace station {

namespace {
TEvts* g_hub = nullptr;
}

TEvts::TEvts()
{
    if (g_hub)
        throw rtl::Exception("Концентратор событий программы уже создан");
    g_hub = this;
}

TEvts::~TEvts() { g_hub = nullptr; }

TEvts* Evts() { return g_hub; }

}  // namespace station
