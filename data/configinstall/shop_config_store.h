// The shop storage as the configuration installer's store outside the
// station database: the package's shop lists go into the shop's Firebird
// tables through TFireConfigInstaller, in the storage's one transaction,
// committed only after the station's part. The workstation and the
// warehouse program install their packages through it alike.
#pragma once

#include <memory>

#include "data/configinstall/config_installer.h"

namespace data {

class TShopStorage;
class TShopStorageConfigStore;

// What a station program (the workstation and the configurator alike)
// installs a package with: the program options that say what the station
// keeps of its own (accounts and clients, ware prices during a shift) and
// where the shop keeps its lists. shop may be null or not yet initialised
// (no shop: its lists go into the station tables as before); store keeps
// the shop's store for the installation and must outlive it.
TConfigInstallOptions StationInstallOptions(TShopStorage* shop, std::unique_ptr<TShopStorageConfigStore>& store);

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
