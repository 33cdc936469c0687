// What the window "Проверка и восстановление базы данных" does to the
// station database station.db3: each table is verified (SQLite's integrity
// check of the table and its indexes, and its definition against the
// station schema) as sound, repairable (an index, the definition) or not
// repairable (its pages), and repaired by a rebuild from the schema.
//
// The run holds the station lock and the instance lock of the station
// program and the configurator for its whole length, so it refuses while
// either of them works on the file (renaming the live folder proves
// nothing on Linux: a rename succeeds under open files). Before the first
// repair the database is archived aside ("station.db3.before-repair-N").
//
// A rebuild makes the table anew from the schema under a scratch name,
// copies the rows of the columns both have, drops the old table, renames
// the new one and creates the schema's indexes, all in one transaction:
// the old table is replaced only at the commit, and a failed rebuild
// leaves it as it was. The collations of -fixlang are those the schema's
// text columns declare (RU, RU_NOCASE); a table whose columns carry others
// is rebuilt too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/desk_connection.h"

namespace db {
class TSqliteDeskConnection;
}

namespace tools::tablemender {

inline constexpr const char* kMenderTitle = "Восстановитель базы данных";
inline constexpr const char* kMenderCaption = "Проверка и восстановление базы данных";
inline constexpr const char* kMenderLogName = "tablemender.log";

struct TMenderArgs {
    std::string Folder;     // the database folder, empty when not given
    std::string AppDir;     // -AppDir folder: the station folder, as every program takes it
    std::string CopyTable;  // -copy table
    bool FixLang = false;   // -fixlang
    std::string Error;      // the message of a wrong command line (caption "Ошибка")
};

// Arguments in any order: a text not starting with "-" or "/" is the
// folder (a second one is an error), "-copy" table, "-fixlang", "-AppDir"
// folder (the installation's station folder, read again by its start-up).
TMenderArgs ParseCommandLine(const std::vector<std::string>& args);

// The first of envDbDir, "db" and "../db" of the current folder and "db"
// of the program folder that holds a station database; else the current
// folder. No trailing "/".
std::string FindDbFolder(const std::string& envDbDir, const std::string& currentFolder,
                         const std::string& programFolder);
// The station folder whose database folder (core::RudPathDbDir) the given
// one is: its parent (db) or the parent's parent (data/db); "" for neither.
std::string StationFolderOfDbFolder(const std::string& dbFolder);

// envLogs when set; else "logs" beside the database folder when it exists;
// else the current folder.
std::string FindLogFolder(const std::string& envLogs, const std::string& dbFolder, const std::string& currentFolder);

enum class TTableState { Sound, Repairable, NotRepairable };

struct TTableCheck {
    TTableState State = TTableState::Sound;
    std::vector<std::string> Problems;  // the integrity check's lines and definition differences
};

// The table's integrity and definition. Tables the schema does not know
// are judged by the integrity check alone.
TTableCheck VerifyTable(db::IDeskConnection& connection, const std::string& table);
// The integrity check alone (the desktop index list is not read).
TTableCheck VerifyPages(db::IDeskConnection& connection, const std::string& table);
// The text columns whose collation differs from the schema's.
std::vector<std::string> WrongCollations(db::IDeskConnection& connection, const std::string& table);
// Rebuilds the table as described above (a table the schema does not know
// has its indexes re-created instead); the rows copied. Raises on failure,
// the table then unchanged.
int RebuildTable(db::IDeskConnection& connection, const std::string& table);

// What a damaged table kept when its file was rebuilt: the rows copied,
// the rows known lost (those an index of the table names and the copy
// could not read; none when no index read whole) and the stretches noted
// in "<table>$unreadable".
struct TTableSalvage {
    std::string Table;
    std::int64_t Kept = 0;
    std::optional<std::int64_t> Lost;
    int Stretches = 0;
};
struct TRebuildResult {
    std::vector<TTableSalvage> Damaged;  // the tables read row by row, in file order
    int Stretches = 0;                   // every table's stretches
};

// Copies every table of the folder's station database into a new file
// (the schema's tables made from the schema, others as they were defined,
// each with its indexes) and puts it in the old file's place with the old
// file's owner and mode; nobody may have the database open. A damaged
// table keeps every row that still reads, wherever the damaged page lies
// (walked by row number or key, and found through its indexes); each
// stretch that cannot be read is written to "<table>$unreadable" with the
// error (a stretch of row numbers, or, for other keys, the keys around it
// in the error text). Raises when the new file cannot be written, the old
// file then unchanged.
TRebuildResult RebuildDatabaseFile(const std::string& folder);

struct TKnownIndex {
    const char* Table;
    const char* Name;
    const char* Fields;
};
// The indexes the station program cannot work without.
const std::vector<TKnownIndex>& KnownIndexes();

// Where the run's locks live and which program locks it must hold.
struct TMenderSettings {
    std::string Folder;
    std::string LockFolder;                 // empty: the user's runtime folder
    std::vector<std::string> ProgramLocks;  // the station program's instance lock name
};

// The start-up check: "" when the folder exists and none of the run's
// locks is held elsewhere now; else the text of the error box (caption
// "Ошибка"). Each run takes the locks again for its whole length.
std::string StationBusyText(const TMenderSettings& settings);

class TTableMender {
public:
    using TLogLine = std::function<void(const std::string&)>;
    TTableMender(TMenderSettings settings, TLogLine log);

    // "Пуск" with "База АЗС ->": verifies (or, with rebuildAll, rebuilds)
    // every table, re-checks the rebuilt ones, rebuilds copyTable, checks
    // the collations with fixLang and re-creates the known indexes. False
    // when the run was refused or stopped; the reason is in the log.
    bool Work(bool rebuildAll, const std::string& copyTable, bool fixLang);

    // The archive made by the last run ("" when none was needed).
    const std::string& ArchiveFile() const { return archive_; }

private:
    bool Run(std::unique_ptr<db::TSqliteDeskConnection>& open, bool rebuildAll, const std::string& copyTable,
             bool fixLang);
    bool ArchiveAside();
    // False with the failure's text ("" when the archive could not be made).
    bool Rebuild(db::IDeskConnection& connection, const std::string& table, std::string& failure);
    void Log(const std::string& line) { log_(line); }

    TMenderSettings settings_;
    TLogLine log_;
    std::string archive_;
};

// Appends lines to the log file (folder created when missing); false when
// it cannot be written.
bool AppendLog(const std::string& logFolder, const std::vector<std::string>& lines);

}  // namespace tools::tablemender
