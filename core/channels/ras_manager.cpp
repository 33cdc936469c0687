// The dial-up connection manager; its rules are at the top of ras_manager.h.
#include "core/channels/ras_manager.h"

#include <algorithm>

#include "platform/rtl/exceptions.h"

namespace core {

// Keeps a list of dial-up entries whose connection marks follow what the service reports. Creation
// reads the names once, drops repeats, sets the first marks and then loads the properties; a
// failure in that last step makes the creation fail. Dialling and hanging up go to the service by
// entry name, and a successful dial or any hang-up is followed by RefreshConnections, the one
// place where marks change and handlers run.
TRasManager::TRasManager(std::shared_ptr<TDialUpService> service) : service_(std::move(service))
{
    std::vector<std::string> names;
    if (service_ && service_->ListEntries(names)) {
        for (const std::string& name : names) {
            if (IndexOf(name) >= 0)
                continue;
            TRasEntry e;
            e.name = name;
            e.changed = rtl::Now();
            entries_.push_back(std::move(e));
        }
    }
    RefreshConnections();
    GetProperties();
}

std::int32_t TRasManager::IndexOf(const std::string& name) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].name == name)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

// Entries exist only if a service listed them, so the loop needs no null check: without a service
// it has nothing to visit.
void TRasManager::GetProperties()
{
    for (TRasEntry& e : entries_) {
        TDialUpProperties p;
        if (!service_->EntryProperties(e.name, p))
            throw rtl::Exception("Call of RasGetEntryProperties failed for \"" + e.name + "\"");
        e.phoneNumber = p.phoneNumber;
        e.areaCode = p.areaCode;
        e.deviceName = p.deviceName;
        e.deviceType = p.deviceType;
        e.countryCode = p.countryCode;
    }
}

// An index outside the list raises std::out_of_range before the service is asked.
bool TRasManager::SyncConnect(std::int32_t index, std::int32_t& result)
{
    TRasEntry& e = entries_.at(static_cast<std::size_t>(index));
    if (e.connected) {
        result = 0;
        return true;
    }
    result = service_->Dial(e.name);
    if (result != 0) {
        // The code of this hang-up is dropped, so that result still tells why the dial failed.
        service_->HangUp(e.name);
        return false;
    }
    RefreshConnections();
    return true;
}

std::int32_t TRasManager::HangUp(std::int32_t index)
{
    const std::int32_t result = service_->HangUp(entries_.at(static_cast<std::size_t>(index)).name);
    RefreshConnections();
    return result;
}

void TRasManager::RefreshConnections()
{
    std::vector<std::string> active;
    // A state that cannot be read changes no mark: a failed query is not a
    // dropped line.
    if (!service_ || !service_->ActiveConnections(active))
        return;
    const auto isActive = [&](const std::string& name) {
        return std::find(active.begin(), active.end(), name) != active.end();
    };
    for (TRasEntry& e : entries_) {
        if (e.connected && !isActive(e.name)) {
            // The entry is brought up to date before its handler runs, so the handler sees the new
            // state. The device name and type stay empty until GetProperties is called again.
            e.connected = false;
            e.deviceName.clear();
            e.deviceType.clear();
            e.localAddress = "0.0.0.0";
            e.serverAddress = "0.0.0.0";
            e.changed = rtl::Now();
            if (onDisconnect_)
                onDisconnect_(*this, e);
        } else if (!e.connected && isActive(e.name)) {
            e.connected = true;
            e.changed = rtl::Now();
            if (onConnect_)
                onConnect_(*this, e);
        }
    }
}

}  // namespace core
