// Restoring the station database from an archive of the archiver
// (db_backup_maker.h), the logic of the configurator's restore window: the
// last archive, the archive folders and their archives, and the restore.
//
// The restore archives the current database first ("restoring"), then
// extracts the archive into a working folder "rsttmp.<n>" of the temporary
// folder and checks it there (the station database must be a sound SQLite
// file); only then is the current database replaced, under the station
// lock, and the database folder's event and settings files with it. Older
// stations deleted the current files before extracting, so that a damaged
// archive cost the current database; here a failed restore leaves it as it
// was.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "data/archive/archiving_params.h"
#include "data/archive/db_backup_maker.h"

namespace data {

inline constexpr const char* kLastArchivesName = "<последние архивы>";

struct TArchiveFolder {
    std::string display;  // DirName
    std::string real;     // DirNameReal: the folder searched
};

struct TArchiveFile {
    std::string path;
    std::string display;  // "(Последний)", "(Предпоследний)", "(При выходе)" or the name
    std::time_t created = 0;
    std::int64_t createdNs = 0;  // the order: seconds alone tie too often
};

// The first of backup/atexit, cur and prev holding lastbkp.packed; empty
// when none does.
std::string LastArchive(const std::string& stationFolder);
// The folder rows: "<последние архивы>" first when the station's backup
// folder exists, then each archive folder holding __RUD__DB__BACKUP__ (or,
// without any, the station's backup/__RUD__DB__BACKUP__).
std::vector<TArchiveFolder> ArchiveFolders(const TArchivingParams& params, const std::string& stationFolder);
// The archives below the folder (sub-folders too), newest first to the
// nanosecond; equal times by the number of the name's digits, larger first.
std::vector<TArchiveFile> ArchivesIn(const TArchiveFolder& folder);
// A folder added by hand must be named in ASCII; else the refusal text.
std::string RefusedArchiveFolder(const std::string& folder);

struct TRestoreHooks {
    // A line of the status and the log.
    std::function<void(const std::string& text)> status;
    // The archive of the current state failed: true to abort the restore.
    std::function<bool(const std::string& question)> abortRestore;
    std::function<void(const std::string& text)> info;
    // The Firebird settings exist and the shop database is restored from
    // the file; false with the service's text. Absent: no Firebird here.
    std::function<bool(const std::string& backupFile, std::string& log)> firebirdRestore;
};

class TDBRestorer {
public:
    // stationFolder (backup/, FDB/), dbFolder (station.db3 and its files),
    // tempFolder (the working folder), lockFolder (the station lock; empty:
    // the user's runtime folder).
    TDBRestorer(TArchivingParams params, std::string stationFolder, std::string dbFolder, std::string tempFolder,
                std::string lockFolder, TRestoreHooks hooks);
    void SetPackerRun(TPackerRun run) { packerRun_ = std::move(run); }
    // Raises rtl::EAbort "Восстановление прервано" when the user aborts, and
    // rtl::Exception (or the failure's own class) on failure.
    void RestoreArchive(const std::string& archive);

private:
    void BackupCurrentDb();
    std::string ExtractArchive(const std::string& archive);
    void ReplaceCurrent(const std::string& work);
    void RestoreFirebird(const std::string& work);
    void Status(const std::string& text);

    TArchivingParams params_;
    std::string stationFolder_, dbFolder_, tempFolder_, lockFolder_;
    TRestoreHooks hooks_;
    TPackerRun packerRun_ = RunPacker;
};

}  // namespace data
