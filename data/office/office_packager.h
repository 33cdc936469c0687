// The event packages for the office, "<station>-<number>.ds" in the outbox,
// written under the outbox lock to a temporary name and renamed, so a kill
// never leaves a torn package under its final name.
//
// Two programs make them: the workstation packs its office stream when the
// event log resets it (TOfficePackager, the event log's IOfficePackager);
// the warehouse program's main store, which has no office stream, packs the
// records of its own event file ("events.str") at the start of every office
// session and before every copy to a removable medium
// (PackWarehouseEvents).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/events/event_log_services.h"

namespace core {
class TExchangeFolders;
}

namespace station {

// A package of that name still waiting to be sent is never replaced: the
// call raises, so the event log keeps its records and nothing the office has
// not received is lost.
class TOfficePackager : public data::IOfficePackager {
public:
    TOfficePackager(const core::TExchangeFolders& folders, std::function<std::int32_t()> rudId);
    void BuildEventPacket(rtl::TStream& officeStream) override;

private:
    const core::TExchangeFolders& folders_;
    std::function<std::int32_t()> rudId_;
};

// The package number of the warehouse's records: the whole seconds from
// 2000-01-01 00:00 to the time of the first record (at least 1).
std::uint32_t WarehousePackageNumber(const std::string& records);

// Packs the records of each event file (in the order given: see
// data::WarehouseEventFiles) into one package, numbered by
// WarehousePackageNumber and increased until the outbox has no package of
// that name; an event file is emptied only once its package is in the
// outbox. Returns the packages written; raises when a file stays held by
// its writer or the package cannot be written (its records stay).
std::vector<std::string> PackWarehouseEvents(const core::TExchangeFolders& folders, std::int32_t rudId,
                                             const std::vector<std::string>& eventFiles);

}  // namespace station
