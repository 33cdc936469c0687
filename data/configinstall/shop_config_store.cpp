/*
 * Joins an installation to the shop storage: StationInstallOptions attaches a store when the shop
 * is ready, and the store hands the storage a factory for the Firebird installer, then forwards
 * the begin, section, end and abort calls.
 */
#include "data/configinstall/shop_config_store.h"

#include <memory>

#include "core/base/runtime/program_options.h"
#include "data/configinstall/fire_config_installer.h"
#include "data/shop/shop_storage.h"

namespace data {

TConfigInstallOptions StationInstallOptions(TShopStorage* shop, std::unique_ptr<TShopStorageConfigStore>& store)
{
    TConfigInstallOptions options;
    options.localAccounts = core::LocalAccounts();
    options.freeWarePriceChange = core::FreeWarePriceChange();
    // Without a ready shop the store pointer and shopInStationDb keep their defaults.
    if (shop && shop->IsInitialized()) {
        options.shopInStationDb = !shop->Adapter().IsFirebird();
        store = std::make_unique<TShopStorageConfigStore>(*shop);
        options.shopStore = store.get();
    }
    return options;
}

void TShopStorageConfigStore::BeforeInstallConfig(const TConfigInstallLog& log, bool full,
                                                  const TFireConfigCallbacks& callbacks)
{
    // callbacks is copied because the caller's reference may end with this call; this is captured
    // as a pointer, so the store must outlive the factory's use.
    shop_.SetFireConfigInstaller([this, callbacks](const TConfigInstallLog& l) {
        return std::make_unique<TFireConfigInstaller>(shop_, callbacks, l);
    });
    shop_.BeforeInstallConfig(log, full);
}

void TShopStorageConfigStore::InstallConfigSection(const TRawConfigSection& section)
{
    shop_.InstallConfigSection(section);
}

void TShopStorageConfigStore::AfterInstallConfig() { shop_.AfterInstallConfig(); }

void TShopStorageConfigStore::AbortInstallConfig() { shop_.AbortInstallConfig(); }

}  // namespace data
