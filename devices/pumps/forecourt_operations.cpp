// Operations of the forecourt model over all its pumps: the totaliser
// reading, the emergency stop and the stop of every busy pump.
#include <algorithm>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/base/time/monotime.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/pump_driver.h"
#include "devices/pumps/pump_poller.h"
#include "devices/pumps/pump_wait.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/tank.h"

namespace pumps {

namespace {
// Both limits are in milliseconds of waiting. The message limit is the shorter one, so a reading
// that finishes within a second shows no message at all.
constexpr std::int64_t kCounterWaitMs = 30000;
constexpr std::int64_t kCounterWaitMessageMs = 1000;
}  // namespace

// Collects the pumps whose totaliser can be read, then polls until every one has a valid counter,
// 30 seconds pass or the pollers end. The log entry is written in each of these cases, so it can
// be made while some counters are still not valid. A call made while another is running returns at
// once and logs nothing.
void TForecourt::RequestPumpCounters(bool manual)
{
    if (readingCounters_) return;
    readingCounters_ = true;
    // Clears the flag on every way out, an exception included; a flag left set would block all
    // later readings.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{readingCounters_};
    IJobNotices& notices = NoticesOf(services);

    std::vector<TPump*> reading;
    for (TPump* p : pumps.Items()) {
        if (p->PermanentOutOfService || !p->Controller() || !p->CanReadTotaliser()) continue;
        p->AcquireCounterIfReadable();
        reading.push_back(p);
    }
    const std::int64_t start = core::monotime::Current();
    bool shown = false;
    while (!reading.empty()) {
        // Tested before the first sleep, so counters that are already valid cost no wait.
        if (std::all_of(reading.begin(), reading.end(), [](TPump* p) { return p->IsCounterValid(); })) break;
        const std::int64_t waited = core::monotime::MillisSince(start);
        if (waited >= kCounterWaitMs) break;
        // The program's stop served meanwhile ended the pollers: no counter
        // comes any more.
        if (PumpPollersEnded()) break;
        if (waited > kCounterWaitMessageMs && !shown) {
            notices.ShowWaitMessage("Запрос счетчиков ТРК");
            shown = true;
        }
        // Handlers run from here may ask for the counters again, which is why the flag is needed.
        notices.ProcessMessages();
        PumpSleep(50);
    }
    if (services.eventLog) services.eventLog->LogPumpCounters(manual);
    if (shown) notices.ShowWaitMessage("");
}

void TForecourt::EmergencyStopAllPumps()
{
    // With a link, an auxiliary workstation only passes the request on and writes no log entry
    // here. Without one it goes on to stop the pumps of its own model.
    if (!site.mainComputer && services.link) {
        services.link->StopAllPumps();
        return;
    }
    std::vector<TPumpDriver*> stopped;
    for (TPump* p : pumps.Items()) {
        TPumpController* c = p->Controller();
        if (!c) continue;
        auto* local = dynamic_cast<TPumpControllerLocal*>(c);
        TPumpDriver* driver = local ? local->Driver() : nullptr;
        if (!driver) {
            c->PostStop();
            continue;
        }
        // Pumps can share a driver, and StopAll is called once for each driver: four pumps on one
        // driver give one call, not four.
        if (std::find(stopped.begin(), stopped.end(), driver) != stopped.end()) continue;
        stopped.push_back(driver);
        driver->StopAll();
    }
    if (services.eventLog) services.eventLog->LogStopAllPumps();
}

void TForecourt::StopAllBusyPumps()
{
    for (TPump* p : pumps.Items()) {
        if (!p->HasJob()) continue;
        p->Job.StopReason = 1;
        p->StopWithReason(false);
        // The status is updated before the state is read below, so the closing test sees the state
        // after the stop. A job that cannot be closed yet is left open.
        p->UpdateStatus();
        if (p->CanCloseJob(p->GetCtlState(), true)) p->CloseJob();
    }
}

void TForecourt::RefreshPriceDisplays()
{
    IPriceDisplays* displays = services.priceDisplays;
    if (!displays || !displays->Active()) return;
    std::vector<TPriceDisplayItem> items;
    for (TProductState* product : products.Items()) {
        std::vector<TTank*> own;
        for (TTank* t : tanks.Items())
            if (t->GetProductCode() == product->GetProductCode()) own.push_back(t);
        TPriceDisplayItem item;
        // all_of is true for an empty range, so without the empty test a product with no tanks
        // would be shown as taking a delivery.
        const bool allDelivering =
            !own.empty() && std::all_of(own.begin(), own.end(), [](TTank* t) { return t->IsCaptured(); });
        if (allDelivering) {
            item.number = displays->DeliveryNumber(product->GetProductCode());
            // A delivery number of 7 gives state 3 with 7, and 0 gives state 4.
            item.state = item.number != 0 ? 3 : 4;
        } else {
            const bool allDead =
                !own.empty() && std::all_of(own.begin(), own.end(), [](TTank* t) { return t->IsBelowDeadRemainder(); });
            item.state = 2;
            // The price drops to 0 only if every tank is below its dead remainder and the option
            // is on; one tank above it keeps the price.
            item.price = allDead && core::LockPumpOnDeadTankRest() ? 0 : product->GetPrice().ToDouble();
            item.fuelClass = own.empty() ? 0 : own.front()->FuelClass;
        }
        items.push_back(item);
    }
    // A failed transfer is shown to the operator and does not reach the caller.
    try {
        displays->Send(items);
    } catch (const std::exception& e) {
        core::ShowError(std::string("Ошибка при передаче информации на дисплей цен: ") + e.what(), "Ошибка");
    }
}



void TForecourt::RecalcTanksAndProducts()
{
    // Must stay first, as the mass balances rest on the measurements.
    Data().RefreshMeasurements();
    for (TTank* tank : tanks.Items()) tank->RecalcMassBalance();
    for (TProductState* product : products.Items()) product->RecalcWeightedAverageDensity();
}

void TForecourt::SetTankCalibrationDue(std::int32_t tankNo, std::uint8_t flag)
{
    // An unknown tank number is ignored.
    if (TTank* tank = tanks.Find(tankNo)) tank->SetCalibrationPointDue(flag);
}

bool TForecourt::IsCouponInUse(std::int32_t couponKind, std::int32_t series, std::int32_t number)
{
    // The first panel using the coupon ends the search; with no open panels the answer is false.
    for (ICouponOrders* panel : services.couponOrders)
        if (panel && panel->UsesCoupon(couponKind, series, number)) return true;
    return false;
}

}  // namespace pumps
