// DeskSql: the SQL the desktop-table callers write, turned into SQLite's.
// The callers were written for the old desktop engine; rather than touch
// every statement, this unit accepts that dialect:
//   - table names with the file extension ("Wares.db", Wares.DB) lose it;
//     aliases and qualified columns then work unchanged;
//   - desktop type names become declared types that keep their size and get
//     the right affinity: CHAR(n)/ALPHA(n)/VARCHAR(n) "… COLLATE RU", MONEY
//     as "MONEY REAL", NUMERIC/DECIMAL as FLOAT, MEMO as "MEMO TEXT",
//     BLOB(n,t) as BLOB, AUTOINC as INTEGER PRIMARY KEY AUTOINCREMENT;
//   - a PRIMARY KEY clause on an AUTOINC field is dropped (the field is the
//     rowid already); any other keyed table becomes WITHOUT ROWID;
//   - index names are per table on the desktop engine, global in SQLite:
//     index I of table T is stored as "T.I" and recorded in desk_indexes;
//   - ALTER TABLE T ADD a …, ADD b … becomes one ALTER per column; DROP of a
//     column is done by rebuilding the table (SQLite refuses to drop indexed
//     or key columns in place);
//   - literals in stored form: TRUE/FALSE as 1/0, dates written as
//     dd.mm.yyyy or mm/dd/yyyy (with an optional time) as the stored
//     "yyyy-mm-dd[ hh:nn:ss.zzz]", whatever the user's locale.
// Translation never pastes values: it only reshapes the text it is given.
#pragma once

#include <string>
#include <vector>

#include "platform/db/desk_connection.h"

namespace db {

// The metadata table of desktop index names.
inline constexpr const char* kDeskIndexTable = "desk_indexes";

// Engine codes of Execute's refusals that name the object: a table, column
// or index that a CREATE or ADD would make is there already, or one that a
// DROP would remove is not. They are raised before anything is written, so
// a surrounding transaction stays usable.
inline constexpr int kDeskNameExists = 13060;
inline constexpr int kDeskNameMissing = 13061;

class DeskSql {
public:
    // One translated statement, or a rebuild that drops columns (SQL empty,
    // Table and DropColumns set), or an index name to record or forget.
    struct Step {
        std::string Sql{};
        std::string Table{};
        std::vector<std::string> DropColumns{};
        std::string IndexName{};    // desktop name of an index created/dropped
        std::string IndexFields{};  // ";"-separated, for a created index
        bool DropsIndex = false;
        std::string AddColumn{};  // the column an ALTER … ADD makes
        bool CreatesTable = false;
        std::string DropTable{};  // the table a DROP TABLE removes
    };

    // Translates one desktop statement; EDatabaseError for text it cannot
    // read (an unterminated literal or quoted name).
    static std::vector<Step> Translate(const std::string& sql);
    // The translation as SQL texts only (a rebuild shows as "-- rebuild T
    // drop a,b"); for tests and logs.
    static std::vector<std::string> TranslateText(const std::string& sql);
    // Translates and runs the statement in one transaction, keeping the
    // index metadata; the change count of the last statement. A statement
    // that would create what exists or drop what is missing raises
    // EDBEngineError with kDeskNameExists/kDeskNameMissing and a message
    // naming it, having changed nothing.
    static std::int64_t Execute(IDeskConnection& connection, const std::string& sql,
                                const std::vector<rtl::Variant>& params = {});
    // The SQLite name of desktop index name of table.
    static std::string IndexSqlName(const std::string& table, const std::string& name);
    // Creates the metadata table when missing.
    static void EnsureMetadata(IDeskConnection& connection);
    // Drops columns by rebuilding the table: same declared types, same
    // rowid/WITHOUT ROWID form, indexes not naming a dropped column kept.
    static void DropColumns(IDeskConnection& connection, const std::string& table,
                            const std::vector<std::string>& columns);
};

}  // namespace db
