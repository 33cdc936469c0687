#include "data/firebird/fb_archive.h"

#include <filesystem>
#include <vector>

#include "core/base/runtime/db_services.h"
#include "core/base/system/install_folders.h"
#include "data/firebird/fb_local_server.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_service.h"
#include "platform/rtl/text.h"

namespace data {

namespace {

namespace fs = std::filesystem;

// gbak's last line of a restore that ran to its end.
constexpr const char* kRestoreFinished = "finishing, closing, and going home";

void Add(std::string& log, const std::string& line)
{
    if (!log.empty())
        log += "\r\n";
    log += line;
}

// The connection parameters the service reads its server, file and login
// from; the local server is brought up when the process shares through it
// and it is down.
void Prepare(TibcDatabase& params, const std::string& database, const FirebirdLogin& login)
{
    const std::string path = SharedDatabasePath(rtl::text::Trim(database));
    params.ConnectParams().SetPath(path);
    ApplyFirebirdLogin(params, login);
    EnsureServerForPath(path, login.user, login.password);
}

// A failure gbak reports in its output only counts as one.
bool Run(TibcService& service, std::string& log)
{
    bool failed = false;
    service.OnLogWriteEvent = [&log, &failed](TibcService&, const std::string& line) {
        Add(log, line);
        failed = failed || line.find("ERROR:") != std::string::npos;
    };
    try {
        service.Execute();
        return !failed;
    } catch (const std::exception& e) {
        Add(log, core::ServiceExceptionLine(e));
    }
    return false;
}

}  // namespace

bool BackupFirebirdDatabaseFile(const std::string& database, const FirebirdLogin& login,
                                const std::string& backupFile, std::string& log)
{
    TibcDatabase params;
    try {
        Prepare(params, database, login);
    } catch (const std::exception& e) {
        Add(log, e.what());
        return false;
    }
    // The workstation's backup of the services module, the one every
    // Firebird backup of the station runs through.
    if (!core::RegisteredFirebirdBackupService())
        RegisterFirebirdServices();
    std::string serviceLog;
    bool failed = !core::BackupFirebirdDatabase(params, backupFile, serviceLog);
    for (const std::string& line : rtl::text::Split(serviceLog, '\n')) {
        if (line.empty())
            continue;
        Add(log, line);
        failed = failed || line.find("ERROR:") != std::string::npos;
    }
    if (failed)
        return false;
    std::error_code ec;
    if (!fs::is_regular_file(backupFile, ec) || fs::file_size(backupFile, ec) == 0) {
        Add(log, "Файл архива БД Firebird " + backupFile + " не создан");
        return false;
    }
    return true;
}

bool RestoreFirebirdDatabaseFile(const std::string& backupFile, const std::string& database,
                                 const FirebirdLogin& login, std::string& log)
{
    const std::string file = rtl::text::Trim(database);
    std::error_code ec;
    if (!fs::is_regular_file(backupFile, ec)) {
        Add(log, "Архив БД Firebird " + backupFile + " не найден");
        return false;
    }
    const bool inPlace = NamesFirebirdServer(file);
    const std::string target = inPlace ? file : file + ".restoring";
    if (!inPlace) {
        fs::create_directories(fs::path(file).parent_path(), ec);
        fs::remove(target, ec);
    }
    TibcDatabase params;
    TibcRestore restore;
    try {
        Prepare(params, target, login);
    } catch (const std::exception& e) {
        Add(log, e.what());
        return false;
    }
    restore.DataBase = &params;
    restore.BackupFiles = {backupFile};
    restore.Options = static_cast<std::uint32_t>(TRestoreOption::roCreateNewDB);
    if (inPlace)
        restore.Options |= static_cast<std::uint32_t>(TRestoreOption::roReplace);
    if (!Run(restore, log)) {
        if (!inPlace)
            fs::remove(target, ec);
        return false;
    }
    // A backup cut short ends the service without an error status: gbak
    // asks the console for the next volume, gives up and leaves the part it
    // restored. Only its last line of a run to the end tells the two apart.
    if (log.find(kRestoreFinished) == std::string::npos) {
        Add(log, "Восстановление БД Firebird не завершено: архив неполон или повреждён");
        if (!inPlace)
            fs::remove(target, ec);
        return false;
    }
    if (inPlace)
        return true;
    fs::rename(target, file, ec);
    if (ec) {
        Add(log, "Не удалось заменить БД Firebird " + file + " восстановленной: " + ec.message());
        fs::remove(target, ec);
        return false;
    }
    return true;
}

namespace {

// The hook of one direction: the path and login are read when it runs, so
// a settings file changed since the start is followed and its fault is the
// hook's logged failure rather than a silent skip.
TFirebirdArchiveHook InstallationHook(bool backup)
{
    bool configured = false;
    try {
        configured = core::FirebirdParamsIniExists();
    } catch (const std::exception&) {
    }
    if (!configured)
        return {};
    return [backup](const std::string& file, std::string& log) {
        std::string database;
        FirebirdLogin login;
        try {
            database = core::GetFirebirdDBParams(true);
            login = ReadInstallationFirebirdSettings();
        } catch (const std::exception& e) {
            Add(log, e.what());
            return false;
        }
        return backup ? BackupFirebirdDatabaseFile(database, login, file, log)
                      : RestoreFirebirdDatabaseFile(file, database, login, log);
    };
}

}  // namespace

TFirebirdArchiveHook InstallationFirebirdBackup() { return InstallationHook(true); }
TFirebirdArchiveHook InstallationFirebirdRestore() { return InstallationHook(false); }

}  // namespace data
