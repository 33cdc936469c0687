// The shop storage as the configuration installer's store outside the
// station database: the package's shop lists go into the shop's Firebird
// tables through TFireConfigInstaller, in the storage's one transaction,
// committed only after the station's part. The workstation and the
// warehouse program install their packages through it alike.
#pragma once

#include "data/configinstall/config_installer.h"

namespace data {

class TShopStorage;

class TShopStorageConfigStore final : public IConfigShopStore {
public:
    explicit TShopStorageConfigStore(TShopStorage& shop) : shop_(shop) {}

    void BeforeInstallConfig(const TConfigInstallLog& log, bool full, const TFireConfigCallbacks& callbacks) override;
    void InstallConfigSection(const TRawConfigSection& section) override;
    void AfterInstallConfig() override;
    void AbortInstallConfig() override;

private:
    TShopStorage& shop_;
};

}  // namespace data
