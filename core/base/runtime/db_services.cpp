// Firebird backup through the registered services of the Firebird binding.
#include "core/base/runtime/db_services.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <typeinfo>

#include "core/base/runtime/log.h"
#include "platform/rtl/format.h"

namespace core {
namespace {

std::atomic<FirebirdBackupService*> g_service{nullptr};

// The exception's class without its namespace ("EIBError").
std::string ClassNameOf(const std::exception& e)
{
    int status = 0;
    char* full = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && full ? full : typeid(e).name();
    std::free(full);
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace

EFirebirdServicesUnavailable::EFirebirdServicesUnavailable()
    : Exception("Службы Firebird недоступны: резервное копирование базы данных невозможно")
{
}

FirebirdBackupService* SetFirebirdBackupService(FirebirdBackupService* service)
{
    return g_service.exchange(service);
}

FirebirdBackupService* RegisteredFirebirdBackupService() { return g_service.load(); }

bool TDBServices::Execute(rtl::TObject& database, std::string& log, std::string_view backupFile)
{
    logList_ = std::make_unique<std::vector<std::string>>();
    bool result = true;
    try {
        FirebirdBackupService* service = g_service.load();
        if (!service)
            throw EFirebirdServicesUnavailable();
        service->Backup(database, backupFile, [this](std::string_view line) { FireBackupLogWriteEvent(line); });
    } catch (const std::exception& e) {
        const std::string line = ServiceExceptionLine(e);
        logList_->push_back(line);
        Log("DBServices", line);
        result = false;
    }
    log.clear();
    for (const std::string& line : *logList_)
        log += line + "\n";
    logList_.reset();
    return result;
}

void TDBServices::FireBackupLogWriteEvent(std::string_view message)
{
    if (logList_)
        logList_->emplace_back(message);
}

void TDBServices::FireRestoreLogWriteEvent(std::string_view message)
{
    if (logList_)
        logList_->emplace_back(message);
}

std::string ServiceExceptionLine(const std::exception& e)
{
    return rtl::Format("Исключительная ситуация (%s): %s", {ClassNameOf(e), std::string(e.what())});
}

bool BackupFirebirdDatabase(rtl::TObject& database, std::string_view backupFile, std::string& log)
{
    TDBServices services;
    return services.Execute(database, log, backupFile);
}

}  // namespace core
