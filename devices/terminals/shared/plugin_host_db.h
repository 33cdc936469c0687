// The host's database table as a built-in card terminal reaches it (the
// database entries of the plug-in callback table): the table's version, this
// workstation's id and plain queries of the station database. The host
// registers it at start-up; until it does there is no table, and a terminal
// that needs one refuses to start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/events/event_log_services.h"

namespace terminals {

class IPluginHostDatabase {
public:
    virtual ~IPluginHostDatabase() = default;
    virtual std::int32_t Version() = 0;
    virtual std::int32_t WorkstationId() = 0;
    // The rows of a query; raises with the database's message on failure.
    virtual std::vector<data::TDataRow> Query(const std::string& sql) = 0;
};

// The registered table or nullptr. The caller keeps it alive while set.
IPluginHostDatabase* PluginHostDatabase();
void SetPluginHostDatabase(IPluginHostDatabase* database);

}  // namespace terminals
