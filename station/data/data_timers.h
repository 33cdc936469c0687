// The station data module's own timers and its reload after a configuration
// package from the office was installed:
//   - every 100 ms the pumps follow their controllers (pollTimer);
//   - every second the tank measurement lock is set when a manual
//     measurement falls due on the main computer during the shift, and
//     cleared when it no longer is (never over another reason); due is
//     what the module's measurement schedule answers for its latest
//     measurement (TData::Notices().Logistics(), the same schedule the
//     measurement entry asks);
//   - the postpay window, with its start and end both in it and a window
//     that passes midnight covering the hours after it;
//   - the configuration package, installed only on the main computer and
//     never while the office link session is connecting or sending;
//   - the reload by change mask.
// The schedule, the office link, the package installer and what each mask
// flag reloads outside this module are services of other parts, absent by
// default (no schedule, no link, no package).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "station/data/station_data.h"

namespace station {

// Change mask flags acted on here.
inline constexpr std::uint64_t kChangeCoupons = 0x1;
inline constexpr std::uint64_t kChangeShift = 0x2;
inline constexpr std::uint64_t kChangeProducts = 0x4;
inline constexpr std::uint64_t kChangeAccounts = 0x10;
inline constexpr std::uint64_t kChangeWares = 0x20;
inline constexpr std::uint64_t kChangeClients = 0x40;
inline constexpr std::uint64_t kChangeTanks = 0x80;
inline constexpr std::uint64_t kChangeAll = 0x100;
inline constexpr std::uint64_t kChangeDiscounts = 0x800;
inline constexpr std::uint64_t kChangeTanks2 = 0x20000;
inline constexpr std::uint64_t kChangeStopList = 0x40000;
inline constexpr std::uint64_t kChangeMeasureSchedule = 0x80000;
inline constexpr std::uint64_t kChangeAdvertising = 0x4000000;
inline constexpr std::uint64_t kChangeInitialRemainders = 0x8000000;
inline constexpr std::uint64_t kChangeTankSuffixes = 0x40000000;

// What a mask reloads (options decide coupons, accounts and discounts).
enum class TReloadItem {
    ProductStates,
    CouponKinds,
    ShiftOperators,
    Accounts,
    TankSettings,
    WareCaches,
    PaymentTypes,
    ProductDiscounts,
    MeasureSchedule,
    Advertising,
    InitialRemainders,
    TankSuffixes,
};
struct TReloadOptions {
    bool couponOutput = false;
    bool accountOutput = false;
    bool discountSupport = false;
};
std::vector<TReloadItem> ReloadItemsOf(std::uint64_t mask, const TReloadOptions& options);

// Seconds since midnight inside the postpay window [start, end]; a window
// whose end is before its start passes midnight.
bool InPostpayWindow(std::int32_t secondOfDay, std::int32_t start, std::int32_t end);

// The office link as the module sees it: none by default.
class IOfficeLink {
public:
    virtual ~IOfficeLink() = default;
    // 0 idle, 1 failed, 2 connecting or connected, 3 sending.
    virtual std::int32_t LinkState() { return 0; }
    // The office's confirmations waiting in the inbox delete the packages
    // they name.
    virtual void TakeConfirmations() {}
    // Takes a received configuration package; false when none waits.
    virtual bool TakeNewConfig(std::string& package) { return false; }
    // Installs it with progress and answers the change mask; raises when
    // it fails.
    virtual std::uint64_t InstallConfig(const std::string& package) { return 0; }
    // The station link server's clients are told (server running only).
    virtual void BroadcastUpdatingConfig() = 0;
    virtual void BroadcastConfigUpdated(std::uint64_t mask) = 0;
    // A session with the office starts when the outbox holds packages and
    // the link is idle and may start one.
    virtual void SendWaitingFiles() {}
};

struct TDataTimerServices {
    IOfficeLink* officeLink = nullptr;
    // The dispensing lock the measurement sets; the program's own when null.
    TDispenseLock* lock = nullptr;
    // The information box of a measurement that fell due.
    std::function<void(const std::string&)> showInfo;
    // The module is closing a shift / showing the shift report / backing up.
    std::function<bool()> closingShift, showingShiftReport, backupRunning;
    // Poll of the card terminals (each second).
    std::function<void()> pollTerminals;
    // Called with each reload item of a mask (the parts outside the module
    // fill in what they own); ConfigInstalled follows.
    std::function<void(TReloadItem)> reload;
    std::function<void(std::uint64_t mask)> configInstalled;
};

class TDataTimers {
public:
    // The option that opens the fuel acceptance on a rising level counts as
    // the start found it.
    TDataTimers(TData& data, TDataTimerServices services = {});

    // The backups are made after the timers (by the program's run): the
    // package check asks them whether one runs.
    void SetBackupRunning(std::function<bool()> running) { services_.backupRunning = std::move(running); }

    void EnableTimers() { enabled_ = true; }
    void DisableTimers() { enabled_ = false; }
    bool Enabled() const { return enabled_; }

    // pollTimer, every 100 ms: the pumps follow their controllers; on the
    // main computer every tank with a level gauge checks its state (the
    // link and stability records, the measurement rows), and a level that
    // rises (state 3) in an open shift opens the fuel acceptance of a tank
    // nobody holds, with the option that asks for it.
    void PollTimerTimer();
    // OneSecTimer.
    void OneSecTimerTimer(rtl::TDateTime now);
    // LmCheckTimer (every 2 s, only on a station with level gauges): every
    // tank processes its gauge's data.
    void LmCheckTimerTimer();
    bool HasLevelGauges();
    // The postpay block: true when customers may not start postpaid.
    bool UpdatePostpayWindow(rtl::TDateTime now, bool postpayWindowOption);
    // The window in seconds since midnight, both ends included.
    void SetPostpayWindow(std::int32_t start, std::int32_t end)
    {
        postpayStart_ = start;
        postpayEnd_ = end;
    }
    bool PostpayBlocked() const { return postpayBlocked_; }
    // Installs a waiting configuration package; true when one was installed.
    bool CheckInboxOutbox();
    // The outbox's packages go to the office at once, the link willing
    // (the station's option "Проводить сеанс связи с офисом при наличии
    // файлов для передачи"); main computer only.
    void SendWaitingOfficeFiles();
    void ReloadTables(std::uint64_t mask);

private:
    void CheckTankGauges();

    TData& data_;
    TDataTimerServices services_;
    bool enabled_ = false;
    bool autoDetectLevelRises_ = false;
    // Tanks whose acceptance failed to open on this rise: told once.
    std::set<std::int32_t> failedRises_;
    bool postpayBlocked_ = true;
    std::int32_t postpayStart_ = 0, postpayEnd_ = 86399;
};

}  // namespace station
