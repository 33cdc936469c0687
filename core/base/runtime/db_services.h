// The Firebird database backup of the workstation, run through the Firebird
// services. The client binding lives in a higher layer (data/firebird),
// whose data::RegisterFirebirdServices registers a FirebirdBackupService
// at program start-up; until then every
// backup fails with "Службы Firebird недоступны" in its log and in the
// program log, never silently.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/class_info.h"
#include <vector>

namespace core {

// What the Firebird binding offers: runs a backup of the connected database
// into one backup file, reporting every line the service writes; raises on
// failure.
class FirebirdBackupService {
public:
    using LogLine = std::function<void(std::string_view line)>;
    virtual ~FirebirdBackupService() = default;
    // database is the binding's own connection object (data::TibcDatabase);
    // any other object raises.
    virtual void Backup(rtl::TObject& database, std::string_view backupFile, const LogLine& onLogWrite) = 0;
};

// Registers the service (nullptr removes it); the caller keeps ownership
// and keeps it alive while registered. Returns the previous one.
FirebirdBackupService* SetFirebirdBackupService(FirebirdBackupService* service);
// The one registered, or nullptr.
FirebirdBackupService* RegisteredFirebirdBackupService();

class EFirebirdServicesUnavailable : public rtl::Exception {
public:
    EFirebirdServicesUnavailable();
};

// The services module: collects the service's log lines while one runs.
class TDBServices {
public:
    // Runs the backup; an exception becomes the line "Исключительная
    // ситуация (<class>): <message>" and the result false. log is the
    // collected lines, each ended by a line break.
    bool Execute(rtl::TObject& database, std::string& log, std::string_view backupFile);
    void FireBackupLogWriteEvent(std::string_view message);
    void FireRestoreLogWriteEvent(std::string_view message);

private:
    std::unique_ptr<std::vector<std::string>> logList_;
};

// A TDBServices for one backup; never raises for a failing backup.
bool BackupFirebirdDatabase(rtl::TObject& database, std::string_view backupFile, std::string& log);

// The line a service run that raised adds to its log: "Исключительная
// ситуация (<class>): <message>", the class without its namespace. The
// Firebird binding's own backup and restore runs write it too.
std::string ServiceExceptionLine(const std::exception& e);

}  // namespace core
