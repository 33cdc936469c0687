// The workstation's side of the office link as the data module's timers see
// it (link state, the configuration package waiting in the inbox). The
// event packages the event log hands over when it resets its office stream
// are TOfficePackager's (data/office/office_packager.h), shared with the
// warehouse program's main store.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "data/office/office_packager.h"
#include "station/data/data_timers.h"

namespace core {
class TExchangeFolders;
class TOfficeKeyStore;
class TOfficeLinkThread;
}  // namespace core

namespace station {

class TOfficeLink : public IOfficeLink {
public:
    // Installs a configuration package and answers the change mask; raises
    // when it fails. Until an installer is set, packages wait in the inbox.
    using Installer = std::function<std::uint64_t(const std::string& package)>;

    // keys: the office's keys that check the confirmations in the inbox;
    // without them confirmations wait.
    TOfficeLink(core::TOfficeLinkThread* thread, const core::TExchangeFolders& folders,
                std::function<std::int32_t()> rudId, const core::TOfficeKeyStore* keys = nullptr);
    void SetInstaller(Installer installer) { installer_ = std::move(installer); }
    // The other workstations of the station hear of a package being
    // installed and of its end with the change mask (the station link's
    // server); none: there is nobody to tell.
    struct TAnnouncements {
        std::function<void()> updating;
        std::function<void(std::uint64_t mask)> updated;
    };
    void SetAnnouncements(TAnnouncements announcements) { announcements_ = std::move(announcements); }

    std::int32_t LinkState() override;
    // Quietly: a confirmation another program holds waits, a wrong key is
    // only logged.
    void TakeConfirmations() override;
    bool TakeNewConfig(std::string& package) override;
    // The package leaves the inbox only once it is installed.
    std::uint64_t InstallConfig(const std::string& package) override;
    void BroadcastUpdatingConfig() override;
    void BroadcastConfigUpdated(std::uint64_t mask) override;
    void SendWaitingFiles() override;

private:
    core::TOfficeLinkThread* thread_;
    const core::TExchangeFolders& folders_;
    std::function<std::int32_t()> rudId_;
    const core::TOfficeKeyStore* keys_;
    Installer installer_;
    TAnnouncements announcements_;
    std::string takenPath_;
};

}  // namespace station
