// The workstation's desktop-table adapter and the table-sync switch.
#include "data/modules/rud_db_adapter.h"

#include <atomic>

#include "data/db/desk_query.h"
#include "data/modules/sql_table_scan.h"
#include "platform/rtl/text.h"

namespace data {

namespace {

// Atomic, so the switch can be read and set from different threads without a lock.
std::atomic<bool> g_tableSync{true};

// The loop shared by refresh and sync. The try sits inside it, so with tables A, B and C a failure
// on B still leaves C to be handled.
template <class F>
void ForEachTable(std::string_view sql, F&& action)
{
    if (!TableSyncEnabled())
        return;
    for (const std::string& table : ExtractTablesFromSQL(sql)) {
        try {
            action(table);
        } catch (...) {
            // One table that cannot be refreshed or synced does not stop the
            // others, nor the statement.
        }
    }
}

}  // namespace

bool TableSyncEnabled() { return g_tableSync.load(); }
void SetTableSyncEnabled(bool value) { g_tableSync.store(value); }

bool TableSyncNeeded(const std::string& dbFolder, bool networkMonitors, bool workstationsListed)
{
    // Trimmed first, so a path such as "  //server/db" still counts as a share, while "C:\db"
    // leaves the answer to the other two flags.
    const std::string folder = rtl::text::Trim(dbFolder);
    const bool share = rtl::text::StartsWith(folder, "\\\\") || rtl::text::StartsWith(folder, "//");
    return share || networkMonitors || workstationsListed;
}

void RefreshTablesInSQL(TDbAdapter& adapter, std::string_view sql)
{
    ForEachTable(sql, [&](const std::string& table) { adapter.RefreshTable(table); });
}

void SyncTablesInSQL(TDbAdapter& adapter, std::string_view sql)
{
    ForEachTable(sql, [&](const std::string& table) { adapter.SyncTable(table); });
}

void TRudDbAdapter::BeforeOpenQuery(db::TDataSet* query)
{
    if (!TableSyncEnabled())
        return;
    // A data set that is not a TDeskQuery, or a null pointer, fails the cast and is skipped.
    if (auto* q = dynamic_cast<TDeskQuery*>(query))
        RefreshTablesInSQL(*this, q->SQL());
}

void TRudDbAdapter::BeforeExecSQL(std::string_view sql)
{
    if (TableSyncEnabled())
        RefreshTablesInSQL(*this, sql);
}

// Needs no check of the switch here, as ForEachTable makes it.
void TRudDbAdapter::AfterExecSQL(std::string_view sql) { SyncTablesInSQL(*this, sql); }

}  // namespace data
