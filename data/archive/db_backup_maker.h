// The station database archiver (TDBBackupMaker), shared by the
// configurator, the warehouse program and the workstation: the station
// tables (one consistent copy through SQLite's online backup, never a file
// copy of the live database), the event and settings files of the database
// folder, the Firebird shop database through its backup service and, on the
// main computer, the front database are gathered in a working folder
// "bcktmp.<n>" of the temporary folder and packed into one file, "lastbkp"
// with the internal packer (zip_file.h) or an external one. Execute then
// stores it in every archive folder under
// "__RUD__DB__BACKUP__/<relay number>/rud_db_<relay number>.packed", keeps
// the last two in "backup/cur" and "backup/prev" of the station folder and
// the newest archives only, as many as the parameters allow.
// MakeLastArchive is the workstation's background archive: packed and moved
// into "backup/cur" (the one there moving to "backup/prev") or
// "backup/atexit".
//
// Every step is told through the message callback with its kind bits
// (TBackupKind); a run raises nothing but what the callbacks raise.
//
// Unlike the archiver of older stations, old archives are removed only
// after the new one is stored and read back, so a failed archive never
// costs the old ones; an external packer gets its command's words as
// separate arguments (no shell sees the archive or list file names) and is
// stopped after a time-out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/archive/archiving_params.h"
#include "platform/rtl/exceptions.h"

namespace db {
class TSqliteDeskConnection;
}

namespace data {

enum TBackupKind : int { bkScreen = 1, bkProgramLog = 2, bkReport = 4, bkAppend = 8 };

// What is archived besides the station tables, each part absent by default.
struct TBackupSources {
    // The station database (required) and its folder, whose "events",
    // "prevents", "*.ini", "*.cfg" and "*.dat" files are archived too.
    db::TSqliteDeskConnection* station = nullptr;
    std::string dbFolder;
    std::string stationFolder;  // "backup/cur", "backup/prev" and the default archive folder
    std::string tempFolder;     // where the working folder is made
    // The shop storage on Firebird: writes the backup into the file; false
    // with the service's log on failure.
    std::function<bool(const std::string& file, std::string& log)> firebirdBackup;
    // Told true before and false after the Firebird backup (the storage's
    // "FDBLocked" and "FDBUnLocked").
    std::function<void(bool locked)> firebirdLock;
    // The main computer: copies the front database into the folder; raises
    // on failure.
    std::function<void(const std::string& folder)> frontBackup;
};

// The main computer's front database (jobs, advances, banknotes of the
// workstations) in the database folder, archived beside the station tables.
inline constexpr const char* kFrontDbArchiveName = "front.db3";

// TBackupSources::frontBackup for a front database kept as a file of
// dbFolder: one consistent copy through SQLite's online backup (the
// workstation may be writing it), replacing one the folder holds, nothing
// when the station has none. The workstation's TDBM::BackupFrontDb copies
// the main computer's file through it too.
std::function<void(const std::string& folder)> FrontDbFileBackup(std::string dbFolder);

// The packer ran, but how it ended cannot be told (a signal ended it, or
// the wait for it failed).
class EPackerExitUnknown : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// Runs a packer: the program and its arguments, no shell, in the working
// folder when one is given; the exit code, or raises rtl::Exception when it
// cannot start or outlives the time-out.
using TPackerRun = std::function<int(const std::vector<std::string>& command, int timeoutSeconds,
                                     const std::string& workingFolder)>;
int RunPacker(const std::vector<std::string>& command, int timeoutSeconds, const std::string& workingFolder = {});
// The command's words (double quotes group, and are removed) with "%%A" and
// "%%L" replaced inside each word.
std::vector<std::string> PackerCommand(const std::string& command, const std::string& archive,
                                       const std::string& list);

class TDBBackupMaker {
public:
    using TMessage = std::function<void(const std::string& text, int kind)>;
    using TTableStart = std::function<void(const std::string& table)>;
    using TTableEnd = std::function<void(const std::string& table, bool ok, const std::string& error, int code)>;

    // relay: the shift number of the archive; negative for one made before
    // a restore ("restoring"). keepLast leaves backup/cur and backup/prev.
    TDBBackupMaker(std::int32_t relay, TTableStart onTableStart, TTableEnd onTableEnd, TMessage onMessage,
                   bool keepLast, TBackupSources sources);

    // The maker's own parameters (no archives limit, no free-space check)
    // when it has none, with the folder added. Such folders always take the
    // archive and lose none of theirs.
    void AddArchiveDir(const std::string& folder);
    // Own parameters; without them Execute loads them (TArchivingParams::Load).
    void SetParams(TArchivingParams params) { params_ = std::move(params); }
    void SetPackerRun(TPackerRun run) { packerRun_ = std::move(run); }
    static constexpr int kPackerTimeoutSeconds = 3600;

    void Execute();
    void MakeLastArchive(bool atExit);

    // 0 done, 1 no station tables, 4 archiving switched off.
    int Result() const { return result_; }
    int ErrorCount() const { return errors_; }
    bool Done() const { return done_; }

    // A positive integer, or two joined by one point.
    static bool IsBackupDir(const std::string& name);

private:
    bool PrepareTables();
    TArchivingParams Params();
    // The working folder with the copies; empty when none was made.
    std::string CopyToWorkFolder();
    void CopyNonDbFiles(const std::string& work);
    void BackupFirebird(const std::string& work);
    void BackupFront(const std::string& work);
    // The packed file, or empty (the error told).
    std::string Pack(const TArchivingParams& params, const std::string& work);
    void KeepLast(const std::string& archive, bool atExit);
    void StoreIn(const std::string& folder, const std::string& archive, bool last, const TArchivingParams& params);
    bool CheckArchive(const std::string& file, const TArchivingParams& params);
    void RemoveOld(const std::string& root, const std::string& keep, std::int32_t maxArchives);
    void DeleteDirAndFiles(const std::string& folder);
    void Message(const std::string& text, int kind);
    void Error(const std::string& text, int kind);

    std::int32_t relay_;
    TTableStart onTableStart_;
    TTableEnd onTableEnd_;
    TMessage onMessage_;
    bool keepLast_;
    TBackupSources sources_;
    std::optional<TArchivingParams> params_;
    bool unlimited_ = false;  // own folders of AddArchiveDir
    TPackerRun packerRun_ = RunPacker;
    std::vector<std::string> tables_;
    int result_ = 0;
    int errors_ = 0;
    bool done_ = false;
};

}  // namespace data
