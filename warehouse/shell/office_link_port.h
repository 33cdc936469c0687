// The office link port of the main store over the office link thread of
// core/office: the exchange folders, the office's key, the thread on the
// station configuration's link settings, and the inbox work of the main
// window's 5-second check (the configuration package, the confirmations,
// the outbox). What the office's sessions ask of the program (its
// connection record, its number, its events) comes from the caller's
// IOfficeStation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/office/office_link_thread.h"
#include "warehouse/shell/main_window_ports.h"

namespace core {
class IOfficeStation;
class TExchangeFolders;
class TOfficeKeyStore;
}  // namespace core

namespace warehouse {

struct TOfficeLinkPortSetup {
    std::string installDir;  // pubkey, keys/, boxes.ini
    std::string dataDir;     // the boxes' root without boxes.ini, LinkSched.ini
    // The link device's settings, read at each start (the configuration
    // may have changed them).
    std::function<core::TOfficeLinkSettings()> readSettings;
    core::IOfficeStation* station = nullptr;
    // The workstation identifier that names this program's configuration
    // package in the inbox ("<id>-config.new", else "config.new").
    int workstation = 200;
    // Installs a configuration package; raises when it fails.
    std::function<void(const std::string& package)> installConfig;
    // The program's event log.
    std::function<void(const std::string& line)> logError;
    // The box of a missing or damaged key file; none: core::ShowWarning.
    std::function<void(const std::string& text, const std::string& caption)> warn;
};

class TOfficeLinkThreadPort final : public IOfficeLinkPort {
public:
    explicit TOfficeLinkThreadPort(TOfficeLinkPortSetup setup);
    ~TOfficeLinkThreadPort() override;

    void Start() override;
    void Stop() override;
    bool Exists() override { return thread_ != nullptr; }
    // Idle and sessions may start.
    bool ReadyToSend() override;
    int LinkState() override;
    void InstallNewConfig() override;
    void DeleteConfirmedDstreams() override;
    void CheckSendDataFromOutbox() override;

    core::TOfficeLinkThread* Thread() const { return thread_.get(); }
    const core::TExchangeFolders* Folders() const { return folders_.get(); }

private:
    int StationNumber() const;

    TOfficeLinkPortSetup setup_;
    std::unique_ptr<core::TExchangeFolders> folders_;
    std::unique_ptr<core::TOfficeKeyStore> keys_;
    std::unique_ptr<core::TOfficeLinkThread> thread_;
};

}  // namespace warehouse
