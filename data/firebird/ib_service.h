// Backup and restore through the Firebird services manager, on the machine
// that holds the database (the embedded engine's own for a local path).
//
// TibcService attaches to "<server with protocol>service_mgr" with the
// user and password of the database's parameters, starts one action whose
// block its subclass builds, and, when OnLogWriteEvent is set, reads the
// output line by line until the action ends (the verbose run). Without a
// listener the action runs on unattended.
//
// Backup block: 01; 6A len16 dbname; per file: 05 len16 name [07 len32];
//   6B (verbose, with a listener); 6C options32.
// Restore block: 02; per file: 05 len16 name; 6A len16 dbname; 6B; 6C
//   options32 (default 0x2000 create); 0A page size32 when set.
// Lengths and numbers little-endian. Names longer than 65,535 bytes and a
// block longer than 65,535 bytes are refused.
#pragma once

#include <ibase.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/db_services.h"
#include "data/firebird/ib_component.h"

namespace data {

class TibcDatabase;

enum class TBackupOption : std::uint32_t {
    boIgnoreChecksums = 0x01,
    boIgnoreLimbo = 0x02,
    boMetadataOnly = 0x04,
    boNoGarbageCollection = 0x08,
    boOldMetadataDesc = 0x10,
    boNonTransportable = 0x20,
    boConvertExtTables = 0x40,
    boExpand = 0x80,
};
enum class TRestoreOption : std::uint32_t {
    roDeactivateIndexes = 0x100,
    roNoShadow = 0x200,
    roNoValidityCheck = 0x400,
    roOneRelationAtATime = 0x800,
    roReplace = 0x1000,
    roCreateNewDB = 0x2000,
    roUseAllSpace = 0x4000,
};

// One answer of the service's output query (isc_info_svc_line, a 16-bit
// length, the text): the line it carries, as UTF-8 (text that is not UTF-8
// is taken as 1251; a length past the answer is cut at its end); false at
// the end of the output. Raises rtl::Exception "Unexpected error." for an
// answer of another kind.
bool ReadServiceOutputLine(std::string_view answer, std::string& line);

class TibcService {
public:
    using LogWriteEvent = std::function<void(TibcService&, const std::string& line)>;

    virtual ~TibcService();

    TibcDatabase* DataBase = nullptr;
    LogWriteEvent OnLogWriteEvent;
    std::vector<std::string> BackupFiles;

    virtual std::string CreateStartSPB() { return {}; }
    virtual void Execute();

    // The attach block (user and password of the database).
    std::string CreateAttachSPB() const;
    // "<server with protocol>service_mgr".
    std::string ServiceName() const;

    void ServiceAttach();
    void ServiceDetach();
    void ServiceStart();
    void ServiceQuery(const std::string& send, const std::string& request, std::string& answer);
    void CheckErr(ISC_STATUS code);

protected:
    std::string DatabaseFileName() const;

    isc_svc_handle handle_ = 0;
    ISC_STATUS_ARRAY status_{};
};

class TibcBackup : public TibcService {
public:
    std::uint32_t Options = 0;  // TBackupOption bits
    std::string CreateStartSPB() override;
};

class TibcRestore : public TibcService {
public:
    std::uint32_t Options = static_cast<std::uint32_t>(TRestoreOption::roCreateNewDB);
    std::uint32_t PageSize = 0;
    std::string CreateStartSPB() override;
};

// The workstation backup core::BackupFirebirdDatabase runs: the connection
// it is handed must be a TibcDatabase; every line the service writes goes
// to onLogWrite, and a failure raises (core turns it into the log line and
// a false result).
class TFirebirdBackupService : public core::FirebirdBackupService {
public:
    void Backup(rtl::TObject& database, std::string_view backupFile, const LogLine& onLogWrite) override;
};

// Registers this binding's services with core; programs that use Firebird
// call it once at start-up (calling again registers the same service).
void RegisterFirebirdServices();

}  // namespace data
