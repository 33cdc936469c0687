#include "data/configinstall/shop_config_store.h"

#include <memory>

#include "data/configinstall/fire_config_installer.h"
#include "data/shop/shop_storage.h"

namespace data {

void TShopStorageConfigStore::BeforeInstallConfig(const TConfigInstallLog& log, bool full,
                                                  const TFireConfigCallbacks& callbacks)
{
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
