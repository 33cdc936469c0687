// The office link on the station's main computer: the exchange folders, the
// office's key, the station's work behind a session, the link thread, and
// what the event log and the data module's timers reach of it. Started only
// when the station's settings name an office, so a station without one (the
// demo station, the tests) runs as before.
#pragma once

#include "core/office/exchange_files.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/office/office_link_thread.h"
#include "data/office/office_link_settings.h"

namespace core {
class IDepotExchange;
class TExchangeFolders;
class TOfficeKeyStore;
}  // namespace core
namespace db {
class IDeskConnection;
}
namespace data {
class TRudEventLog;
}

namespace station {

class TData;
class TOfficeStation;
class IOfficeStationClock;
class TOfficePackager;
class TOfficeLink;
class IOfficeLink;
class IComputerClock;

struct TOfficeLinkHostOptions {
    std::string installDir;  // pubkey, keys/, boxes.ini, peer.cnf
    std::string dataDir;     // the boxes' root without boxes.ini
    core::TOfficeLinkSettings link;
    // The computer clock the office sets; none: the system clock.
    IComputerClock* clock = nullptr;
    // The box of a missing or damaged key file; none: core::ShowWarning.
    std::function<void(const std::string& text, const std::string& caption)> warn;
    // After the office set the clock (the workstations are told the time).
    std::function<void()> timeSynced;
    // Installs a package the office delivered and answers the change mask;
    // raises when it fails, and the package waits for the next try. None:
    // packages wait in the inbox.
    std::function<std::uint64_t(const std::string& package)> installConfig;
    // The station's other workstations are told a package is being
    // installed, and then its change mask; none: nobody is told.
    std::function<void()> configUpdating;
    std::function<void(std::uint64_t mask)> configUpdated;
};

class TOfficeLinkHost {
public:
    TOfficeLinkHost(TData& data, data::TRudEventLog& log, TOfficeLinkHostOptions options);
    ~TOfficeLinkHost();
    TOfficeLinkHost(const TOfficeLinkHost&) = delete;
    TOfficeLinkHost& operator=(const TOfficeLinkHost&) = delete;

    // Folders, key, thread; the packager joins the event log. Raises when
    // the listening socket cannot be opened (nothing stays registered).
    void Start();
    // The thread ends, the packager leaves the event log. Safe to call twice.
    void Stop();
    // The exit's two steps of the same: the thread told to end, then waited
    // for at most waitMs. False when it still runs its session: it works on
    // this host's folders, keys and station, so the host is then abandoned
    // (its owner lets it live until the process ends instead of freeing it).
    void Terminate();
    bool WaitStopped(int waitMs);
    bool Abandoned() const { return abandoned_; }

    IOfficeLink& Link();
    // The depot exchange's callback after a received queue changed the
    // local orders (a loading point's orders window reloads); null
    // elsewhere.
    std::function<void()>* DepotQueueCallback();
    core::TOfficeLinkThread& Thread() { return *thread_; }
    const core::TExchangeFolders& Folders() const { return *folders_; }
    std::uint16_t ListenPort() const { return thread_ ? thread_->ListenPort() : 0; }
    // The copy of this station's packages to a removable medium mounted at
    // the folder: the office's confirmations there free their packages
    // first (warn tells of a wrong one), then every package left goes to
    // it enciphered. True when every package was copied.
    bool CopyDataToMedium(const std::string& medium, const core::TMediaCopyUi& ui,
                          const std::function<void(const std::string&)>& warn);

private:
    TData& data_;
    data::TRudEventLog& log_;
    TOfficeLinkHostOptions options_;
    std::unique_ptr<core::TExchangeFolders> folders_;
    std::unique_ptr<core::TOfficeKeyStore> keys_;
    std::unique_ptr<core::IDepotExchange> depot_;
    std::unique_ptr<IOfficeStationClock> clock_;
    std::unique_ptr<TOfficeStation> station_;
    std::unique_ptr<core::TOfficeLinkThread> thread_;
    std::unique_ptr<TOfficePackager> packager_;
    std::unique_ptr<TOfficeLink> link_;
    bool started_ = false;
    bool abandoned_ = false;
};

class TMenuRegistry;

// The office link as the main window offers it: the indicator's state, the
// hang-up a double click on the indicator asks for, and the item
// "&Передать данные в офис" of "&Почта", which asks for a session and is
// enabled while the link is idle and sessions may start. The item leaves
// the menu with this object.
class TOfficeLinkControls {
public:
    static constexpr const char* kSendItem = "&Передать данные в офис";
    TOfficeLinkControls(TMenuRegistry& menu, core::TOfficeLinkThread& thread);
    ~TOfficeLinkControls();
    TOfficeLinkControls(const TOfficeLinkControls&) = delete;
    TOfficeLinkControls& operator=(const TOfficeLinkControls&) = delete;

    // The link state for the indicator; the item's enabled state follows
    // it (the window asks every tick).
    std::uint8_t State();
    void HangUp() { thread_.RequestHangUp(); }

private:
    TMenuRegistry& menu_;
    core::TOfficeLinkThread& thread_;
    int enabled_ = -1;  // as last set; -1 not yet
};

}  // namespace station
