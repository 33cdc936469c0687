/*
 * Takes at most one waiting package from the exchange inbox, hands it to the install callback and
 * clears its inbox file after success or a reported failure; InstallConfigPackageInMainStore does
 * the main store's actual installation.
 */
#include "warehouse/shell/config_package.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "core/office/exchange_files.h"
#include "data/configinstall/config_installer.h"
#include "data/configinstall/shop_config_store.h"
#include "data/shop/shop_storage.h"

namespace warehouse {

TConfigPackageOutcome InstallWaitingConfigPackage(const core::TExchangeFolders& folders, int station,
                                                  const std::function<void(const std::string& package)>& install,
                                                  const std::function<void(const std::string& line)>& logError)
{
    TConfigPackageOutcome outcome;
    std::string package, path;
    if (!core::GetNewConfig(folders, station, package, path))
        return outcome;
    try {
        // Only a std::exception becomes a Failed outcome. Anything else thrown passes through and
        // leaves the inbox file in place for the next look.
        install(package);
    } catch (const std::exception& e) {
        outcome.kind = TConfigPackageOutcome::Kind::Failed;
        outcome.error = e.what();
        std::error_code ec;
        const std::string aside = path + kFailedPackageSuffix;
        // With ec the rename reports instead of throwing, so a file that cannot be moved is
        // removed and the caller still gets the reason.
        std::filesystem::rename(path, aside, ec);
        if (!ec)
            outcome.setAside = aside;
        else
            core::RemoveInstalledConfig(path);
        if (logError)
            logError(kConfigInstallError + outcome.error);
        return outcome;
    }
    core::RemoveInstalledConfig(path);
    outcome.kind = TConfigPackageOutcome::Kind::Installed;
    return outcome;
}

void InstallConfigPackageInMainStore(db::IDeskConnection& station, data::TShopStorage& shop,
                                     const std::string& package)
{
    data::TConfigInstallOptions options;
    // The main store's prices change at once (FreeWarePriceChange is on).
    options.freeWarePriceChange = true;
    // options holds just the address of this store, so it must live until the install returns.
    data::TShopStorageConfigStore store(shop);
    options.shopInStationDb = false;
    options.shopStore = &store;
    data::DecompressAndInstallConfig(station, package, options);
}

}  // namespace warehouse
