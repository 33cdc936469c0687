// Work on whole desktop tables that plain SQL statements do not cover:
// changing one field's type or size (or name) in place, packing, making
// the store write or re-read a table, copying tables into a backup folder
// with readable errors, and the memory-table provider that loads SQL
// memory tables from the desktop store.
//
// On SQLite a field change is a table rebuild inside one transaction (new
// table under a scratch name, rows copied, old table dropped, scratch table
// renamed, indexes and the AUTOINCREMENT counter restored), so a failure
// anywhere leaves the table as it was, and shrinking a text field keeps
// every character already stored. Packing is VACUUM: SQLite has no
// per-table pack, and VACUUM removes the free pages of every table.
// Syncing and refreshing have little to do: each commit is on disk
// (synchronous=FULL) and every read sees the last commit.
//
// The backup copies each table with its indexes and desktop index names
// into the station database file of the backup folder, replacing a table
// of the same name there.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "data/db/sql_mem_table.h"
#include "platform/db/desk_connection.h"

namespace db {
class TDataSet;
class TDeskTable;
}

namespace data {

// What ChangeField changes; an empty or zero member leaves that attribute.
struct TDeskFieldChange {
    std::string Name;  // the new name
    std::string Type;  // a declared type of the desktop schema ("CHAR(40)", "INTEGER")
    int Length = 0;    // the new size of a sized type
};

// EDBEngineError 10024 for a missing table, EDatabaseError for a missing
// field; nothing is changed then.
void ChangeField(db::IDeskConnection& connection, const std::string& table, const std::string& field,
                 const TDeskFieldChange& change);
void SetFieldSize(db::IDeskConnection& connection, const std::string& table, const std::string& field, int size);
// The same on a table component: it must be open ("Table must be opened to
// restructure"); it is closed for the change and stays closed.
void ChangeField(db::TDeskTable& table, const std::string& field, const TDeskFieldChange& change);
// On a table component, which is closed in every case.
void SetFieldSize(db::TDeskTable& table, const std::string& field, int size);
// With ignoreErrors a failure (missing table, a transaction in progress)
// is only reported through the result.
bool PackTableFile(db::IDeskConnection& connection, const std::string& table, bool ignoreErrors);
// Never fail; a missing table is skipped.
void SyncTableFile(db::IDeskConnection& connection, const std::string& table);
void RefreshTableFile(db::IDeskConnection& connection, const std::string& table);

// Posts the pending edit of a data set in edit or insert state.
void PostTable(db::TDataSet& table);
// Applies and commits a desktop table's cached updates (posting its
// pending edit first); a table without cached updates only posts. The
// table stays in cached-update mode; inside an open transaction the
// writes commit with it.
void ApplyTable(db::TDeskTable& table);

// Whether the store has the table ("Wares.db" and "Wares" alike).
bool DeskTableExists(db::IDeskConnection& connection, const std::string& table);
// A table name without a desktop file extension.
std::string DeskTableName(const std::string& name);

using TBackupStartEvent = std::function<void(const std::string& table)>;
using TBackupResultEvent =
    std::function<void(const std::string& table, bool ok, const std::string& error, int code)>;
// Copies tables[0..lastIndex] into the station database of folder
// (replacing tables of the same name); each outcome goes to onResult, a
// failed table does not stop the run. The count copied.
int BackupDeskTables(db::IDeskConnection& connection, const std::vector<std::string>& tables, int lastIndex,
                     const TBackupResultEvent& onResult, const TBackupStartEvent& onStart,
                     const std::string& folder);
// The reader's text of a backup failure code ("Таблица отсутствует").
std::string BackupErrorText(int code);

// Codes of backup failures, as the callers know them.
inline constexpr int kDeskNoTableName = 9987;
inline constexpr int kDeskTableMissing = 10024;
inline constexpr int kDeskTableLocked = 10241;
// Ours: any other failure, such as a backup asked for inside a
// transaction (it has no text of its own).
inline constexpr int kDeskBackupOtherError = 0xFFFF;

// The data provider of SQL memory tables over the desktop store: their
// statements run as TDeskQuery data sets, kept for reuse.
class TDeskMemTableDataProvider : public TBaseMemTableDataProvider {
public:
    db::IDeskConnection* Database() const { return database_; }
    // Frees the idle data sets made for the old store.
    void SetDatabase(db::IDeskConnection* database);

    db::TDataSet* OpenDataSet(TSqlMemTable& table, bool forDefinitions) override;
    db::TDataSet* OpenStatement(const std::string& statement, bool forDefinitions) override;

private:
    db::TDataSet* Open(const std::string& statement, bool forDefinitions, TSqlMemTable* table);
    db::IDeskConnection* database_ = nullptr;
};

}  // namespace data
