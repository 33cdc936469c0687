// The main store's office link: the same link thread as the workstation's
// main computer runs, over the exchange folders, the office's key and the
// station database of the warehouse's database module, with the station's
// side of a session (TOfficeStation). The main window starts it, reads its
// state every 300 ms and has it look at the inbox and the outbox every 5 s;
// a configuration package the office left is installed into the station
// database and, through the shop storage, into the trade database.
//
// Everything here is called on the main thread; the session's database
// work is handed to the main thread by TOfficeStation and waited for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/office/office_link_thread.h"
#include "warehouse/shell/config_package.h"
#include "warehouse/shell/main_window_ports.h"

namespace core {
class TExchangeFolders;
class TOfficeKeyStore;
}  // namespace core
namespace db {
class IDeskConnection;
}
namespace data {
class TRudEventLog;
class TShopStorage;
}  // namespace data
namespace station {
class TOfficeStation;
}

namespace warehouse {

struct TOfficeLinkPortOptions {
    std::string installDir;  // pubkey, keys/, boxes.ini, peer.cnf; events.str of earlier versions
    std::string dataDir;     // the boxes' root without boxes.ini; LinkSched.ini; events.str
    // The current user's registry key that keeps the end of the last
    // successful session; empty: kept in memory only.
    std::string sessionTimeKey;
    // The event log whose current events and state the office takes; none:
    // the office gets none.
    data::TRudEventLog* eventLog = nullptr;
    // The box of a missing or damaged key file; none: core::ShowWarning.
    std::function<void(const std::string& text, const std::string& caption)> warn;
    // The event log's line of a package that failed to install ("Ошибка
    // установки конфигурации: " and the reason); none: the program log only.
    std::function<void(const std::string& line)> logError;
    // Changes the settings read from the station configuration before the
    // thread starts (the tests listen on a free loopback port); none: as read.
    std::function<void(core::TOfficeLinkSettings&)> adjustSettings;
};

class TOfficeLinkPort final : public IOfficeLinkPort {
public:
    // station: the station database of the database module
    // (data::TWarehouseDbm::AFSDB()); shop: the program's shop storage on
    // the trade database (data::TWarehouseShopStorage). Both outlive the
    // port. Nothing starts before Start.
    TOfficeLinkPort(db::IDeskConnection& station, data::TShopStorage& shop, TOfficeLinkPortOptions options);
    ~TOfficeLinkPort() override;
    TOfficeLinkPort(const TOfficeLinkPort&) = delete;
    TOfficeLinkPort& operator=(const TOfficeLinkPort&) = delete;

    // Folders, key (the warning when it is missing or damaged), the link
    // settings of the station configuration as they are now, the station's
    // side and the thread. A running link is stopped first. Raises when the
    // thread cannot start (no link is left then).
    void Start() override;
    // Ends the thread and waits for it; nothing when none runs.
    void Stop() override;
    bool Exists() override { return thread_ != nullptr; }
    // As the main window's "Передать данные в офис" is enabled: the link is
    // idle and sessions may start.
    bool ReadyToSend() override;
    int LinkState() override;
    // The store's event files ("events.str", data::WarehouseEventFiles of
    // the data and installation folders) packed into the outbox, as every
    // session does at its start and the copy to a removable medium does
    // first; the packages written. A failure is logged and leaves the
    // records where they are.
    std::vector<std::string> PackEvents();
    // The item "Передать данные в офис": a session with the office.
    void RequestToSendData();
    // The package of the inbox installed in main-store mode; one that fails
    // is set aside and logged once.
    void InstallNewConfig() override;
    void DeleteConfirmedDstreams() override;
    void CheckSendDataFromOutbox() override;

    // The listening port of the running thread (0 without one).
    std::uint16_t ListenPort() const { return thread_ ? thread_->ListenPort() : 0; }
    // The folders of the running link; null without one.
    const core::TExchangeFolders* Folders() const { return folders_.get(); }
    // The office key of the running link; null without one.
    const core::TOfficeKeyStore* Keys() const { return keys_.get(); }
    // What the last inbox check did with a package.
    const TConfigPackageOutcome& LastPackage() const { return lastPackage_; }

private:
    std::vector<std::string> PackEvents(const core::TExchangeFolders& folders, std::int32_t rudId);

    db::IDeskConnection& station_;
    data::TShopStorage& shop_;
    TOfficeLinkPortOptions options_;
    std::unique_ptr<core::TExchangeFolders> folders_;
    std::unique_ptr<core::TOfficeKeyStore> keys_;
    std::unique_ptr<station::TOfficeStation> officeStation_;
    std::unique_ptr<core::TOfficeLinkThread> thread_;
    TConfigPackageOutcome lastPackage_;
};

}  // namespace warehouse
