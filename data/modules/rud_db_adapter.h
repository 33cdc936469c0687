// TRudDbAdapter: the workstation program's desktop-table adapter. Around
// each statement and select it refreshes (before) and syncs (after) every
// desktop table the SQL names, so that on a station whose workstations share
// the tables each one sees the others' writes. The process-wide table-sync
// switch turns this off on a single-computer station.
//
// On our store a refresh only checks the table and a sync checkpoints the
// write-ahead log (desk_table_utils.h); the calls stay because the order of
// work callers rely on is the same. A refresh or sync never fails the
// statement it surrounds.
#pragma once

#include <string>
#include <string_view>

#include "data/db/desk_db_adapter.h"

namespace data {

// The table-sync switch: true at start.
bool TableSyncEnabled();
void SetTableSyncEnabled(bool value);

// Whether the station needs the switch on: a single workstation on a local
// database (no other workstation listed, network monitors not allowed, the
// database folder not on a network share: "\\server\..." or "//server/...")
// needs none, as nobody else writes its tables.
bool TableSyncNeeded(const std::string& dbFolder, bool networkMonitors, bool workstationsListed);

// RefreshTable / SyncTable of the adapter for each table the SQL names, in
// order, when the switch is on; a failure on one table is ignored.
void RefreshTablesInSQL(TDbAdapter& adapter, std::string_view sql);
void SyncTablesInSQL(TDbAdapter& adapter, std::string_view sql);

class TRudDbAdapter : public TDeskDbAdapter {
public:
    using TDeskDbAdapter::TDeskDbAdapter;
    std::string ClassName() const override { return "TRudDbAdapter"; }

    void BeforeOpenQuery(db::TDataSet* query) override;
    void BeforeExecSQL(std::string_view sql) override;
    void AfterExecSQL(std::string_view sql) override;
};

}  // namespace data
