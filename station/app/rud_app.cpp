/*
 * Runs the workstation's application object from start to exit. Initialise settles geometry,
 * settings and the first timers; once the main window exists, AfterStart brings up pumps, windows
 * and the remaining timers. Real timers, windows and the keyboard are reached only through the
 * hooks, and nearly all of these may be absent, so each call tests its hook first. The set of
 * enabled timers is kept here, which lets a tick pause timers and put them back as they were. At
 * exit the window states are saved for RestoreWindows to read at the next start.
 */
#include "station/app/rud_app.h"

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/base/system/cmdline.h"
#include "core/base/system/install_folders.h"
#include "core/base/system/registry_value.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/tank.h"
#include "devices/pumps/product_state.h"
#include "devices/station/channels/channel_checks.h"
#include "devices/station/front/front_devices.h"
#include "devices/station/prices/price_distribution.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/rtl/exceptions.h"
#include "station/app/main_window_logic.h"
#include "station/data/app_mode.h"
#include "station/pumppanel/stella_panel.h"

namespace station {

namespace {
// Set by the constructor and cleared by the destructor; not owned here.
TRudApp* g_app = nullptr;
}

TRudApp* RudApp() { return g_app; }

// The fixed 1024 by 768 size wins over any monitor choice. Otherwise the second work area is used
// when asked for and present, else the first; with no work areas the rectangle stays all zeros.
TScreenGeometry ComputeScreenGeometry(const TGeometryInputs& in)
{
    TScreenGeometry g;
    g.fullScreen = in.fullScreenSwitch || in.stdres || (!in.developmentEnvironment && !in.nfs);
    if (in.stdres) {
        g.rect = {0, 0, 1024, 768};
        return g;
    }
    if (in.secondMonitor && in.workAreas.size() > 1) {
        g.rect = in.workAreas[1];
        // The second monitor is always filled, even when nfs would have given a window.
        g.fullScreen = true;
    } else if (!in.workAreas.empty()) {
        g.rect = in.workAreas[0];
    }
    return g;
}

std::int32_t IntervalOf(TAppTimer t)
{
    switch (t) {
    case TAppTimer::Timer300ms: return 300;
    case TAppTimer::InboxOutboxCheck: return 5000;
    case TAppTimer::PeriodicPlugin: return 1000;
    case TAppTimer::PriceDisplayUpdate: return 10000;
    case TAppTimer::RevalCheck: return 30000;
    case TAppTimer::Backup: return 1000;
    case TAppTimer::UnmanagedModeCheck: return 5000;
    case TAppTimer::OfdQueueStatus: return 30000;
    }
    // Reached only by a value outside the enumeration, since each named timer returns above.
    return 1000;
}

std::string WorkstationKey()
{
    const bool second = core::HasParamStr("2") || core::HasParamStr("aux");
    return second ? std::string(kWorkstationKey) + "\\ws2" : std::string(kWorkstationKey);
}

// Reads side numbers separated by commas or semicolons, skipping spaces: "1, 3;3" gives {1, 3}, as
// the set drops the repeat. One bad character discards the whole list rather than keeping a part
// of it.
std::set<std::int32_t> ParsePumpSides(const std::string& text)
{
    std::set<std::int32_t> sides;
    std::string number;
    auto flush = [&]() {
        // An empty entry fails, so ",1" and "1,,3" give the empty set. A single separator at the
        // end passes, because the last flush runs only when digits are left: "1," gives {1}.
        if (number.empty())
            return false;
        // Nine digits reach at most 999999999, which fits 32 bits, so stoi cannot throw here.
        if (number.size() > 9)
            return false;
        sides.insert(std::stoi(number));
        number.clear();
        return true;
    };
    for (char c : text) {
        if (c >= '0' && c <= '9')
            number += c;
        else if (c == ',' || c == ';') {
            if (!flush())
                return {};
        } else if (c != ' ')
            return {};
    }
    if (!number.empty() && !flush())
        return {};
    return sides;
}

// The set is sorted, so the text is ascending and ParsePumpSides reads it back to the same set.
std::string PumpSidesText(const std::set<std::int32_t>& sides)
{
    std::string text;
    for (std::int32_t s : sides)
        text += (text.empty() ? "" : ",") + std::to_string(s);
    return text;
}

TRudApp::TRudApp(TData& data, TDataTimers& dataTimers, TAppHooks hooks)
    : data_(data), dataTimers_(dataTimers), hooks_(std::move(hooks))
{
    // Only one object may exist at a time. A second one throws before touching g_app, so the first
    // stays registered.
    if (g_app)
        throw rtl::Exception("Объект приложения уже создан");
    g_app = this;
}

TRudApp::~TRudApp()
{
    if (g_app == this)
        g_app = nullptr;
}

void TRudApp::EnableTimer(TAppTimer t, bool on)
{
    // The set is updated even without a hook, so TimerEnabled answers by what was asked for here.
    if (on)
        enabled_.insert(t);
    else
        enabled_.erase(t);
    if (hooks_.enableTimer)
        hooks_.enableTimer(t, on);
}

void TRudApp::Initialise(const TGeometryInputs& geometry)
{
    developmentEnvironment_ = geometry.developmentEnvironment;
    geometry_ = ComputeScreenGeometry(geometry);

    os::TRegistry registry;
    if (registry.OpenKey(WorkstationKey(), true)) {
        for (const char* name : kWindowVisibilityValues) {
            core::TRegistryValue value(name, registry);
            // A missing value is created as false, so the first start on a computer reopens none
            // of these windows.
            if (!value.Exists())
                value.SetAsBool(false);
        }
        soundEnabled_ = core::TRegistryValue("SoundEnabled", registry).AsBool();
    }
    const bool main = data_.Forecourt().site.mainComputer;
    // The displays and the pylon take the prices every 10 s: a price
    // change reaches them within one period, whoever made it.
    pumps::IPriceDisplays* displays = data_.Forecourt().services.priceDisplays;
    if ((displays && displays->Active()) || devices::IsStellaRunning(devices::FrontDevices().stella.get()))
        EnableTimer(TAppTimer::PriceDisplayUpdate, true);
    if (hooks_.showActivity)
        hooks_.showActivity("Инициализация компонентов программы...");
    ConnectTanksAtStart();
    if (main)
        EnableTimer(TAppTimer::InboxOutboxCheck, true);
    if (main || IsUnattendedMode())
        EnableTimer(TAppTimer::UnmanagedModeCheck, true);
    noNumLock_ = core::HasParamStr("nb");
    // Taken before Timer300ms is enabled in AfterStart, since that tick may press NumLock;
    // RestoreNumLock needs the state from before. Without a hook it counts as on.
    numLockAtStart_ = !hooks_.numLockOn || hooks_.numLockOn();
    unattendedAtStart_ = IsUnattendedMode();
    // The register's document queue for the fiscal data operator: asked
    // once now and every 30 s while the workstation runs attended.
    const bool queue = hooks_.fiscalQueueReported && hooks_.fiscalQueueReported() && IsAttendedMode();
    EnableTimer(TAppTimer::OfdQueueStatus, queue);
    if (queue)
        OfdQueueStatusTimer();
}

// Does nothing without valve channels or away from the main computer. Failures are shown in boxes
// and not passed on, so Initialise continues after them.
void TRudApp::ConnectTanksAtStart()
{
    pumps::TForecourt& fc = data_.Forecourt();
    pumps::IValveChannels* valves = fc.services.valves;
    if (!valves || !fc.site.mainComputer)
        return;
    try {
        // Every valve is set first and all are waited for after, so the
        // slow ones move together instead of one after the other.
        for (pumps::TTank* t : fc.tanks.Items())
            t->SetInletValve(false);
        valves->RefreshState();
        // The channels once every valve is set: their failures in one box,
        // else their states in the log.
        devices::CheckChannelControllers(devices::FrontDevices().forecourtController.get(),
                                         [](const std::string& text, const std::string& caption) {
                                             core::ShowError(text, caption);
                                         });
        std::string failed;
        for (pumps::TTank* t : fc.tanks.Items()) {
            // Caught per tank, so one valve that fails does not end the wait for the rest. The
            // messages are joined line by line into a single warning.
            try {
                t->WaitInletValve();
            } catch (const rtl::Exception& e) {
                failed += (failed.empty() ? "" : "\r\n") + e.Message();
            }
        }
        if (!failed.empty())
            core::ShowWarning(failed, "Подключение резервуаров");
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
    }
}

void TRudApp::PriceDisplayUpdateTimer()
{
    if (terminating_)
        return;
    // The displays are refreshed before the pylon is looked at, so an open control panel or a
    // stopped pylon does not hold them back.
    data_.Forecourt().RefreshPriceDisplays();
    // While the pylon's control panel is open its operator drives the
    // units; the periodic update would come between.
    devices::TStellaThread* sign = devices::FrontDevices().stella.get();
    if (!devices::IsStellaRunning(sign) || pumppanel::IsStellaControlPanelOpen())
        return;
    std::vector<devices::TProductPrice> products;
    for (pumps::TProductState* p : data_.Forecourt().products.Items())
        products.push_back({p->Code32(), p->ProductName, p->GetPrice()});
    devices::UpdateStellaPrices(sign, products, true);
}

void TRudApp::OfdQueueStatusTimer()
{
    if (!terminating_ && hooks_.requestFiscalQueue)
        hooks_.requestFiscalQueue();
}

// The pumps are activated and the windows restored before the 300 ms tick and the data timers
// start, so neither is enabled while these steps are still under way.
void TRudApp::AfterStart()
{
    if (hooks_.showActivity)
        hooks_.showActivity("Инициализация ТРК...");
    pumps::TForecourt& fc = data_.Forecourt();
    pumps::TFuelingPoint::ActivateInactivePoints(fc);
    EnableTimer(TAppTimer::PeriodicPlugin, true);
    if (GetAppMode() == kAppModeClassic)
        RestoreWindows();
    if (fc.site.mainComputer && hooks_.startDocumentLoader)
        hooks_.startDocumentLoader();
    if (fc.site.mainComputer && hooks_.createTankAutomationWindow)
        hooks_.createTankAutomationWindow();
    EnableTimer(TAppTimer::Timer300ms, true);
    dataTimers_.EnableTimers();
    if (hooks_.showActivity)
        hooks_.showActivity(StartCompletedText(hooks_.applicationTitle));
}

namespace {

// Shared by RestoreWindows and SaveAndCloseWindows, so the gauge window is reopened and saved
// under the same condition.
bool HasLevelGauges(pumps::TForecourt& fc)
{
    for (pumps::TTank* tank : fc.tanks.Items())
        if (tank->HasGauge())
            return true;
    return false;
}

}  // namespace

void TRudApp::RestoreWindows()
{
    os::TRegistry registry;
    // Without the key nothing is opened, not even the loading point windows at the end.
    if (!registry.OpenKeyReadOnly(WorkstationKey()))
        return;
    auto leftOpen = [&registry](const char* value) { return core::TRegistryValue(value, registry).AsBool(); };
    auto open = [](const std::function<void()>& opener) {
        if (opener)
            opener();
    };
    if (leftOpen("InfoPaneVisible"))
        open(hooks_.showInfoPane);
    if (leftOpen("EventJournalVisible"))
        open(hooks_.showFuelSellJournal);
    if (core::ShopSupport() && leftOpen("WareSellJournalVisible"))
        open(hooks_.showWareSellJournal);
    if (HasLevelGauges(data_.Forecourt()) && leftOpen("LmStatVisible"))
        open(hooks_.showLmStatForm);
    if (leftOpen("TanksFormVisible"))
        open(hooks_.showTanksForm);
    // Decided by the workplace type alone; no saved value is asked.
    if (data_.Forecourt().site.workplaceType == 8)
        open(hooks_.showLoadingPointWindows);
}

void TRudApp::SaveAndCloseWindows()
{
    // Without this hook the open states cannot be known, so nothing is closed and the saved values
    // stay.
    if (!hooks_.windowOpen)
        return;
    const bool gauges = HasLevelGauges(data_.Forecourt());
    std::vector<std::pair<std::string, bool>> states;
    for (const char* value : kWindowVisibilityValues) {
        // Skipped altogether: without gauges the window is neither closed nor its stored value
        // overwritten.
        if (std::string(value) == "LmStatVisible" && !gauges)
            continue;
        // The state must be read before the close on the next lines, or each window would be saved
        // as closed.
        states.emplace_back(value, hooks_.windowOpen(value));
        if (hooks_.closeWindow)
            hooks_.closeWindow(value);
    }
    // Written after the closes: a window that notes its own close would
    // otherwise leave "closed" for the next start.
    os::TRegistry registry;
    if (!registry.OpenKey(kWorkstationKey, true))
        return;
    for (const auto& [value, open] : states)
        core::TRegistryValue(value, registry).SetAsBool(open);
}

void TRudApp::RestoreNumLock()
{
    // A press toggles, so it is sent only when the present state differs from the one at the
    // start.
    if (hooks_.numLockOn && hooks_.pressNumLock && hooks_.numLockOn() != numLockAtStart_)
        hooks_.pressNumLock();
}

void TRudApp::Timer300ms()
{
    if (terminating_)
        return;
    // Turns NumLock back on within one tick when the operator switches it off. Unattended mode, a
    // development environment and the "nb" switch each leave the key alone.
    if (IsAttendedMode() && !developmentEnvironment_ && !noNumLock_ && hooks_.numLockOn && hooks_.pressNumLock &&
        !hooks_.numLockOn())
        hooks_.pressNumLock();
    // The tick count of the monotonic clock is 64 bits wide here: it never
    // wraps, so the restart it once forced has no cause any more.
    dataTimers_.UpdatePostpayWindow(rtl::Now(), core::PostpayTimeWindow());
}

void TRudApp::InboxOutboxCheckTimer()
{
    if (!data_.Forecourt().site.mainComputer)
        return;
    // Both states are read before the timers are stopped. Restore then gives back what was there:
    // a backup timer that was off stays off after the check.
    const bool inbox = TimerEnabled(TAppTimer::InboxOutboxCheck);
    const bool backup = TimerEnabled(TAppTimer::Backup);
    EnableTimer(TAppTimer::InboxOutboxCheck, false);
    EnableTimer(TAppTimer::Backup, false);
    // Working from the destructor, it also restarts the timers when the check or the coupon import
    // throws; otherwise the inbox would not be looked at again.
    struct Restore {
        TRudApp& app;
        bool inbox, backup;
        ~Restore()
        {
            app.EnableTimer(TAppTimer::InboxOutboxCheck, inbox);
            app.EnableTimer(TAppTimer::Backup, backup);
        }
    } restore{*this, inbox, backup};
    dataTimers_.CheckInboxOutbox();
    // The coupons redeemed elsewhere arrive as files in the inbound folder.
    if (core::CheckRedeemedCoupons()) {
        const bool backupRuns = hooks_.backupRunning && hooks_.backupRunning();
        data_.ImportUsedCouponFiles(
            hooks_.inboundDir.empty() ? os::JoinPath(core::RudPath(), "inbox") : hooks_.inboundDir, backupRuns);
    }
    if (core::OfficeLinkOnFilesToSend())
        dataTimers_.SendWaitingOfficeFiles();
}

// An empty set hides no side. That is the answer on a main computer with an empty workstation
// table, whatever is stored, and also when the value is missing or does not parse.
std::set<std::int32_t> TRudApp::LoadHiddenPumpSides(bool workstationTableEmpty)
{
    if (data_.Forecourt().site.mainComputer && workstationTableEmpty)
        return {};
    os::TRegistry registry;
    if (!registry.OpenKeyReadOnly(WorkstationKey()) || !registry.ValueExists("HiddenPumpSides"))
        return {};
    return ParsePumpSides(registry.ReadString("HiddenPumpSides"));
}

void TRudApp::SaveHiddenPumpSides(const std::set<std::int32_t>& sides)
{
    os::TRegistry registry;
    // When the key cannot be opened the choice is dropped without a message.
    if (registry.OpenKey(WorkstationKey(), true))
        registry.WriteString("HiddenPumpSides", PumpSidesText(sides));
}

}  // namespace station
