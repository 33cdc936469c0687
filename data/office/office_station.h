// The station's work behind an office session: the connection record from
// the configuration row and "versions", the clock, the station state and the
// current events of the event log, a new station number, the option words,
// the administrator password and the client balances. The session runs on
// the link thread; everything that touches the database or the event log
// is handed to the main thread and waited for. Both the workstation and the
// warehouse program's main store run it; what each program does beside the
// database (its clock, its dispensing lock, its password hash) comes in
// through the ports.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/office/office_session.h"
#include "platform/rtl/datetime.h"

namespace core {
class TExchangeFolders;
}
namespace db {
class IDeskConnection;
}
namespace data {
class TRudEventLog;
}
namespace rtl {
class TStream;
}

namespace station {

// The computer clock the office sets.
class IOfficeStationClock {
public:
    virtual ~IOfficeStationClock() = default;
    virtual rtl::TDateTime Now() = 0;
    // Sets the clock to a local time; raises on failure.
    virtual void Set(rtl::TDateTime local) = 0;
};

struct TOfficeStationPorts {
    // The current events, the state record, the time-change and information
    // records; none: no events, no state.
    data::TRudEventLog* log = nullptr;
    // The computer clock; none: setting the time is refused.
    IOfficeStationClock* clock = nullptr;
    // The client balance records the office sent (the data module's
    // balance update); called on the link thread.
    std::function<void(rtl::TStream&)> applyBalances;
    // After the office set the clock: the workstations are told the time,
    // the price pylon refreshes.
    std::function<void()> timeSynced;
    // A new administrator password was stored.
    std::function<void()> adminPasswordSet;
    // The stored form of the administrator password (the program's hash of
    // the trimmed text); none: the office's password is not stored.
    std::function<std::string(std::string_view password)> hashPassword;
    // New option words were stored: they take effect at the next start, and
    // the program tells its staff so (the workstation's dispensing lock 5).
    std::function<void()> optionWordsStored;
    // Before the file list of a data exchange is built.
    std::function<void()> beforeDataExchange;
    std::array<std::uint16_t, 4> programVersion{};
    // What the workplace kind of the connection record follows.
    bool cardTerminalApplication = false;
    bool selfServiceTerminal = false;
    bool withShop = false;
    // The exchange folders the packages for the office go to and the
    // revaluation versions come from; none: nothing is packed or taken.
    const core::TExchangeFolders* folders = nullptr;
    // The coupons used at the station ("UsedCoupons.dat" of the data
    // folder), packed while the coupon check option is on; empty: none.
    std::string couponsFile;
    // The wall clock of the delayed bonus additions' age; none: rtl::Now.
    std::function<rtl::TDateTime()> now;
    // The plug-ins' session hooks with the session's neighbour (0 for the
    // office): before the requests the synchronous one on the main thread,
    // then the other on the link thread; after the session on the main
    // thread. None: not called.
    std::function<void(std::int32_t peer)> linkSessionSync, linkSession;
    std::function<void(std::int32_t peer, bool succeeded)> afterLinkSession;
    // A loading point's depot exchange; none: refused.
    core::IDepotExchange* depot = nullptr;
};

class TOfficeStation : public core::IOfficeStation {
public:
    // Reads the station number and the option words of the configuration
    // row; call it on the main thread.
    TOfficeStation(db::IDeskConnection& connection, TOfficeStationPorts ports);

    std::int32_t RudID() override { return rudId_; }
    void BuildConnectionRecord(std::uint8_t (&record)[core::kConnectionRecordSize]) override;
    bool SetLocalTime(rtl::TDateTime time, std::string& error) override;
    std::string StationState() override;
    std::string CurrentEvents() override;
    void InstallNewRudID(std::int32_t rudId) override;
    std::array<std::uint32_t, 8> StoredOptionWords() override { return storedWords_; }
    void UpdateAppFlags(const std::array<std::uint32_t, 8>& words) override;
    void SetAdminPassword(const std::string& password) override;
    void ApplyBalanceStream(const std::string& records) override;
    // Format 80 and the tank trucks and clients' loading points edited at
    // the station; the marks stay until the office sends the lists back.
    std::string ConfigChanges() override;
    void BeforeDataExchange() override;
    void TimeSynced() override;
    void PrepareToOfficeSession() override;
    // The office is refused while a configuration package installs.
    bool InstallingConfig() override;
    void PeerSessionStarted(std::int32_t peer) override;
    void AfterSession(std::int32_t peer, bool succeeded) override;
    core::IDepotExchange* Depot() override { return ports_.depot; }

    // On the main thread: the delayed bonus additions of this station
    // (GlobalID -1) older than the configured age, as "<id>.bas" in the app
    // outbound folder (count; per row the account, the length and the bytes
    // of AddData), and then exactly those rows deleted. Returns the path,
    // empty when none was due.
    std::string PackDelayedBonusAdds();
    std::string DoBuildConfigChanges();
    void CallSessionHooks(std::int32_t peer);
    // On the main thread: the revaluation document version the office left
    // raises "RevaluationDocsVersion" of "versions" where it is lower or
    // unset.
    void CheckRevalDocsVersion();

    // The workplace kind the connection record carries.
    std::uint8_t WorkplaceKind();

private:
    db::IDeskConnection& connection_;
    TOfficeStationPorts ports_;
    std::atomic<std::int32_t> rudId_{0};
    std::array<std::uint32_t, 8> storedWords_{};
};

}  // namespace station
