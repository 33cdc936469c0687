// The configuration package from the office as the main store installs it:
// taken from the inbox, installed into the station database and, through
// the shop storage, into the trade database (whose shop tables are not in
// the station database).
//
// A package that fails to install is set aside beside the inbox file, as
// "<name>.failed" (the inbox is looked at only for "config.new" and
// "<station>-config.new"), and its failure is logged once: it is not tried
// again and again every 5 seconds with a new log line each time. The set
// aside file keeps the package for whoever looks into the failure.
#pragma once

#include <functional>
#include <string>

namespace core {
class TExchangeFolders;
}
namespace db {
class IDeskConnection;
}
namespace data {
class TShopStorage;
}

namespace warehouse {

inline constexpr const char* kConfigInstallError = "Ошибка установки конфигурации: ";
inline constexpr const char* kFailedPackageSuffix = ".failed";

struct TConfigPackageOutcome {
    enum class Kind { None, Installed, Failed };
    Kind kind = Kind::None;
    std::string error;
    // Where a failed package went (empty when it could not be moved and was
    // deleted instead).
    std::string setAside;
};

// install raises with the reason when the package fails; logError gets
// "Ошибка установки конфигурации: " and the reason (the event log).
TConfigPackageOutcome InstallWaitingConfigPackage(const core::TExchangeFolders& folders, int station,
                                                  const std::function<void(const std::string& package)>& install,
                                                  const std::function<void(const std::string& line)>& logError);

// Installs the package in main-store mode into the station database and the
// shop storage's trade database; raises on failure, leaving both as they
// were.
void InstallConfigPackageInMainStore(db::IDeskConnection& station, data::TShopStorage& shop,
                                     const std::string& package);

}  // namespace warehouse
