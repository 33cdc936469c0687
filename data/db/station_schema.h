// The station database's structure at the current version: every table of
// station.db3 with its fields in order, their declared desktop types and
// sizes, and the keys and indexes. New station databases are made from it,
// and the upgrader checks its work against it, so the two never drift.
//
// Declared types are those of the desktop dialect (DeskSql): INTEGER 32-bit,
// SMALLINT 16-bit, FLOAT a double, MONEY a currency value, AUTOINC an
// automatic counter (the table's key), TIMESTAMP/DATE/TIME, BOOLEAN, and
// CHAR(n) or VARCHAR(n) for a string of n characters. Each column is
// declared as the upgrade leaves it, and each table has the upgrade's key:
// a new station and an upgraded one store alike.
//
// The structure version is DBVersionID of the one "afscfg" row. A database
// below kStationDbVersion is brought up by the upgrader (station_upgrade.h)
// before a program works on it.
#pragma once

#include <string>
#include <vector>

#include "platform/db/desk_connection.h"

namespace data {
namespace stationdb {

inline constexpr int kStationDbVersion = 260;

struct TSchemaField {
    const char* Name;
    const char* Declared;  // "INTEGER", "CHAR(32)", ...
};

struct TSchemaIndex {
    const char* Name;
    const char* Fields;  // ";"-separated
    bool Unique = false;
};

struct TSchemaTable {
    const char* Name;
    std::vector<TSchemaField> Fields;
    const char* Key;  // ";"-separated key fields, "" for an unkeyed table
    std::vector<TSchemaIndex> Indexes;
};

// The job titles every station has, JobID 0 to 6 in order ("Оператор/Кассир"
// first); titles 0 and 1 can never be deleted, so a station's JobTypes is
// never empty.
const std::vector<const char*>& BuiltInJobTitles();

// A workstation's row of "Devices" as the workstation gets it when it is
// added: no register, reader, display or acceptor, the barcode reader's
// port -1 (none). Field and value, in insertion order ("WSID" not among
// them).
struct TDevicesDefault {
    const char* Field;
    int Value;  // BillAcceptorParams, the one text, is empty
};
const std::vector<TDevicesDefault>& NewWorkstationDevices();
// The text field of that row, stored empty.
inline constexpr const char* kNewWorkstationDevicesText = "BillAcceptorParams";
// Inserts that row for the workstation unless "Devices" has one; true when
// it did.
bool AddWorkstationDevices(db::IDeskConnection& connection, int wsid);

// Every table of the station database, in creation order.
const std::vector<TSchemaTable>& StationSchema();
// The table of that name (case-insensitive), nullptr when the schema has none.
const TSchemaTable* FindSchemaTable(const std::string& name);

// The desktop statement that creates the table (its key included, its
// indexes not): what a new database and a table rebuild both run.
std::string SchemaCreateText(const TSchemaTable& table);
// Creates one index of the table through DeskSql, keeping its desktop name.
void CreateSchemaIndex(db::IDeskConnection& connection, const TSchemaTable& table, const TSchemaIndex& index);

// Creates every table of the schema on an empty database, and the one
// configuration row carrying DBVersionID = kStationDbVersion; one
// transaction. EDatabaseError when a table exists already.
void CreateStationSchema(db::IDeskConnection& connection);

// Adds what the schema has and the database lacks: whole tables with their
// indexes, columns (at the end of their table, empty in every row) and
// indexes, and the built-in job titles of a JobTypes table without any
// (earlier builds made new stations without them). A database made at the
// current version by an earlier build of this system lacks what joined the
// schema since; nothing is removed or changed. One transaction. Answers
// what was added, in schema order: "table", "table.column", "table:index"
// or "JobTypes: встроенные должности".
std::vector<std::string> CompleteStationSchema(db::IDeskConnection& connection);

// The structure version of the database: DBVersionID of "afscfg" (0 when
// the table, the field or the row is missing or the value is null).
int GetPxDbVer(db::IDeskConnection& connection);

}  // namespace stationdb
}  // namespace data
