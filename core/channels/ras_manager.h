// The dial-up connections the office link can use: the entries of the
// workstation's dial-up table, which of them are connected, and dialling
// one synchronously. The work is done by a TDialUpService (on Linux the
// configured commands of dial_up_service.h; a fake in tests).
//
// What a reader must know before changing this:
//  1. Entries are read once, at creation; connection state is read again
//     by RefreshConnections, which the owner calls (the office-link session
//     polls it once a second while it waits for a line).
//  2. An entry already connected at creation is marked so during creation,
//     before any handler can be attached: no OnConnect fires for it.
//  3. A connected name that is not among the entries is skipped.
//  4. A service that cannot list its entries leaves the manager empty, as
//     on a computer without dial-up support; one that cannot tell which
//     are connected changes no mark (a failed query is not a dropped line).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/channels/dial_up_service.h"
#include "platform/rtl/datetime.h"

namespace core {

struct TRasEntry {
    std::string name;
    std::string deviceName;
    std::string deviceType;
    std::string localAddress = "0.0.0.0";
    std::string serverAddress = "0.0.0.0";
    bool connected = false;
    rtl::TDateTime changed;  // creation or the last change of state
    std::string phoneNumber;
    std::string areaCode;
    std::int32_t countryCode = 0;
};

class TRasManager {
public:
    using TEntryEvent = std::function<void(TRasManager&, TRasEntry&)>;

    explicit TRasManager(std::shared_ptr<TDialUpService> service);

    std::int32_t GetCount() const { return static_cast<std::int32_t>(entries_.size()); }
    const std::string& GetName(std::int32_t index) const { return entries_.at(static_cast<std::size_t>(index)).name; }
    bool GetConnected(std::int32_t index) const { return entries_.at(static_cast<std::size_t>(index)).connected; }
    const TRasEntry& Entry(std::int32_t index) const { return entries_.at(static_cast<std::size_t>(index)); }
    // Exact match; -1 when absent.
    std::int32_t IndexOf(const std::string& name) const;

    // Reads every entry's properties; a failure raises "Call of
    // RasGetEntryProperties failed for "<name>"".
    void GetProperties();
    // True at once when the entry is connected; otherwise dials and waits.
    // result gets the service's code; on a non-zero code the entry is hung
    // up and the answer is false. A successful dial refreshes the state.
    bool SyncConnect(std::int32_t index, std::int32_t& result);
    // Ends the entry's connection; the service's code.
    std::int32_t HangUp(std::int32_t index);
    // Compares the connected entries with the marks and fires the events
    // (rule 1).
    void RefreshConnections();

    void SetOnConnect(TEntryEvent handler) { onConnect_ = std::move(handler); }
    void SetOnDisconnect(TEntryEvent handler) { onDisconnect_ = std::move(handler); }

private:
    std::shared_ptr<TDialUpService> service_;
    std::vector<TRasEntry> entries_;
    TEntryEvent onConnect_;
    TEntryEvent onDisconnect_;
};

}  // namespace core
