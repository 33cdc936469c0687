/*
 * Runs the periodic work of the station data module: pump and tank polling, the measurement lock,
 * the postpay window and the installation of configuration packages. Each tick method is called
 * from outside and reads the state of the forecourt and the shift through the shared TData; much
 * of the work is skipped unless this is the main computer. A package flows from the office link
 * through InstallConfig, which answers a change mask, into ReloadTables, where ReloadItemsOf turns
 * the mask into reload steps. The services are optional callbacks, tested before they are called.
 */
#include "station/data/data_timers.h"

#include <cmath>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "devices/pumps/tank.h"
#include "platform/rtl/exceptions.h"
#include "station/data/shift_types.h"

namespace station {

// Turns the change mask into an ordered list without duplicates, since each item is tested once
// however many flags ask for it. The order is fixed by the calls below, not by the bits.
std::vector<TReloadItem> ReloadItemsOf(std::uint64_t mask, const TReloadOptions& o)
{
    mask &= 0xFFFFFFFFull;  // only the low half carries flags
    const bool all = mask & kChangeAll;
    std::vector<TReloadItem> items;
    auto add = [&](bool when, TReloadItem item) {
        if (when)
            items.push_back(item);
    };
    // kChangeAll does not cover every item: lines that do not test `all` need their own flag. A
    // mask of 0x100 with all options off gives ShiftOperators, WareCaches and PaymentTypes only.
    add(mask & kChangeProducts, TReloadItem::ProductStates);
    add(o.couponOutput && (all || (mask & kChangeCoupons)), TReloadItem::CouponKinds);
    add(all || (mask & kChangeShift), TReloadItem::ShiftOperators);
    add(o.accountOutput && (all || (mask & (kChangeAccounts | kChangeClients | kChangeStopList))),
        TReloadItem::Accounts);
    add(mask & (kChangeTanks | kChangeTanks2), TReloadItem::TankSettings);
    add(all || (mask & kChangeWares), TReloadItem::WareCaches);
    add(all || (mask & (kChangeCoupons | kChangeClients)), TReloadItem::PaymentTypes);
    add(o.discountSupport && (mask & kChangeDiscounts), TReloadItem::ProductDiscounts);
    add(mask & kChangeMeasureSchedule, TReloadItem::MeasureSchedule);
    add(mask & kChangeAdvertising, TReloadItem::Advertising);
    add(mask & kChangeInitialRemainders, TReloadItem::InitialRemainders);
    add(mask & kChangeTankSuffixes, TReloadItem::TankSuffixes);
    return items;
}

bool InPostpayWindow(std::int32_t t, std::int32_t start, std::int32_t end)
{
    // A window over midnight is unrolled onto one line: 22:00 to 06:00 is 79200 to 21600, and the
    // end becomes 108000.
    if (end < start)
        end += 86400;
    // A time before the start is taken as the next day's. In that window 01:00 (3600) becomes
    // 90000 and is inside, while noon (43200) becomes 129600 and is outside. In a plain window the
    // shifted time lies past the end, so it stays outside.
    if (t < start)
        t += 86400;
    return t >= start && t <= end;
}

TDataTimers::TDataTimers(TData& data, TDataTimerServices services)
    : data_(data), services_(std::move(services)), autoDetectLevelRises_(core::AutoDetectLevelRises())
{
}

void TDataTimers::PollTimerTimer()
{
    if (!enabled_)
        return;
    // Switched off during the work, so a tick that arrives while the pumps are being polled
    // returns at the check above instead of entering again. The handler below switches it back on,
    // or one failed poll would stop polling for good.
    enabled_ = false;
    try {
        data_.PollPumps();
        CheckTankGauges();
    } catch (...) {
        enabled_ = true;
        throw;
    }
    enabled_ = true;
}

void TDataTimers::CheckTankGauges()
{
    pumps::TForecourt& fc = data_.Forecourt();
    if (!fc.site.mainComputer)
        return;
    // Gauges are checked with or without a shift; only the automatic acceptance needs the open
    // shift and the option.
    const bool rises = autoDetectLevelRises_ && data_.IsRelayInProgress();
    for (pumps::TTank* tank : fc.tanks.Items()) {
        if (!tank->HasGauge())
            continue;
        tank->CheckGaugeState();
        // Once the level settles, or the shift or option rules acceptance out, the tank's failure
        // mark is cleared, so the next rise gets a fresh attempt.
        if (!rises || !tank->IsLevelUnstable()) {
            failedRises_.erase(tank->TankNo);
            continue;
        }
        // A tank marked as failed is skipped while the same rise lasts; otherwise each poll would
        // retry and log the same error.
        if (tank->IsCaptured() || failedRises_.count(tank->TankNo))
            continue;
        try {
            data_.CheckTankLevelRise(tank->TankNo);
        } catch (const std::exception& e) {
            // Tried again when the level rises the next time.
            failedRises_.insert(tank->TankNo);
            core::Log("APP", "Резервуар №" + std::to_string(tank->TankNo) +
                                 ": прием нефтепродукта по росту уровня не начат: " + e.what());
        }
    }
}

void TDataTimers::OneSecTimerTimer(rtl::TDateTime now)
{
    pumps::TForecourt& fc = data_.Forecourt();
    if (fc.site.mainComputer && data_.IsRelayInProgress()) {
        const bool due = data_.Notices().Logistics().MeasurementDue(data_.LastMeasurementTime(), now);
        auto get = [&] { return services_.lock ? services_.lock->Get() : GetDispenseLock(); };
        auto set = [&](std::uint8_t r) { services_.lock ? services_.lock->Set(r) : SetDispenseLock(r); };
        // The lock is read once and only two changes are possible: none to measurement when due,
        // and measurement back to none when not. A lock held for another reason matches neither
        // branch and stays.
        const std::uint8_t lock = get();
        // The lock is set before the message, so a tick that comes while the box is open finds it
        // taken and shows no second one. While a shift is closing the lock is set without the
        // message.
        if (lock == kDispenseLockNone && due) {
            set(kDispenseLockMeasurement);
            const bool closing = services_.closingShift && services_.closingShift();
            if (!closing) {
                const std::string text = "Требуется произвести ручной замер в резервуарах";
                if (services_.showInfo)
                    services_.showInfo(text);
                else
                    core::ShowInfo(text, "Информация");
            }
        } else if (lock == kDispenseLockMeasurement && !due) {
            set(kDispenseLockNone);
        }
    }
    if (services_.pollTerminals)
        services_.pollTerminals();
}

bool TDataTimers::HasLevelGauges()
{
    for (pumps::TTank* tank : data_.Forecourt().tanks.Items())
        if (tank->HasGauge())
            return true;
    return false;
}

void TDataTimers::LmCheckTimerTimer()
{
    for (pumps::TTank* tank : data_.Forecourt().tanks.Items())
        tank->ProcessGaugeData(false);
}

bool TDataTimers::UpdatePostpayWindow(rtl::TDateTime now, bool option)
{
    const double dayPart = now.Value() - std::floor(now.Value());
    // The day's fraction becomes whole seconds: 0.25 gives 21600. The small addend keeps a product
    // just under a whole second from dropping to the one before, and the cap keeps the result
    // within the day.
    const auto second = static_cast<std::int32_t>(std::min(86399.0, std::floor(dayPart * 86400.0 + 1e-6)));
    const bool open = option && data_.Forecourt().site.mainComputer && data_.IsRelayInProgress() &&
                      InPostpayWindow(second, postpayStart_, postpayEnd_);
    postpayBlocked_ = !open;
    return postpayBlocked_;
}

bool TDataTimers::CheckInboxOutbox()
{
    auto is = [](const std::function<bool()>& f) { return f && f(); };
    // A package waits while a shift opens or closes (its report among the
    // closing's steps) and while the database is being backed up: both run
    // the window's messages, and this timer with them.
    const std::uint8_t relay = data_.GetRelayState();
    if (relay == kRelayOpening || relay == kRelayClosing || is(services_.showingShiftReport) ||
        !data_.Forecourt().site.mainComputer || is(services_.backupRunning))
        return false;
    IOfficeLink* link = services_.officeLink;
    if (!link)
        return false;
    // States 2 and 3 mean a session is in progress, so the inbox is left for a later call.
    const std::int32_t state = link->LinkState();
    if (state == 2 || state == 3)
        return false;
    link->TakeConfirmations();
    std::string package;
    if (!link->TakeNewConfig(package))
        return false;
    link->BroadcastUpdatingConfig();
    // Stays 0 if InstallConfig throws, so clients are told the update ended with no changes. If
    // ReloadTables throws, they get the real mask. Either way the closing broadcast matches the
    // opening one.
    std::uint64_t mask = 0;
    try {
        mask = link->InstallConfig(package);
        if (mask != 0)
            ReloadTables(mask);
    } catch (...) {
        link->BroadcastConfigUpdated(mask);
        throw;
    }
    link->BroadcastConfigUpdated(mask);
    return true;
}

void TDataTimers::SendWaitingOfficeFiles()
{
    if (services_.officeLink && data_.Forecourt().site.mainComputer)
        services_.officeLink->SendWaitingFiles();
}

void TDataTimers::ReloadTables(std::uint64_t mask)
{
    // The module's own tables and settings are read again whatever the
    // mask; a table that fails to refresh keeps what it had.
    try {
        data_.ReadSettings();
    } catch (const rtl::Exception& e) {
        core::Log("APP", "Ошибка обновления таблиц: " + e.Message());
    }
    TReloadOptions o;
    o.couponOutput = core::EnableCouponOutput();
    o.accountOutput = core::EnableAccountOutput();
    o.discountSupport = core::DiscountSupport();
    // The module's settings are read first, so the reload callbacks run after that attempt, and
    // configInstalled comes last with the whole mask, even when no item was selected.
    for (TReloadItem item : ReloadItemsOf(mask, o))
        if (services_.reload)
            services_.reload(item);
    if (services_.configInstalled)
        services_.configInstalled(mask);
}

}  // namespace station
