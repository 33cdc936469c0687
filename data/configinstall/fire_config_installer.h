// TFireConfigInstaller: the shop lists of a configuration package written
// into the Firebird shop database (wares with their barcodes, properties
// and set components, ware groups, alternative groups, units, property
// names, alcohol kinds, trade objects, and the shop's removals), for the
// shop storage while the shop keeps its tables there.
//
// All its statements run in the shop storage's one transaction. The list
// versions reach the station's "Versions" only at CommitTransaction, so a
// shop part that is dropped (destroyed without a commit, which rolls its
// transaction back) stores none. An existing ware's price and remainders
// are never changed here; a ware that comes back after a clearing gets the
// station's values back from the installation's caches.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/configinstall/config_installer.h"
#include "data/shop/config_install.h"
#include "platform/rtl/variant.h"

namespace core {
class TConfigSection;
}

namespace data {

class TShopStorage;

class TFireConfigInstaller final : public IFireConfigInstaller {
public:
    TFireConfigInstaller(TShopStorage& storage, TFireConfigCallbacks callbacks, TConfigInstallLog log);
    // Rolls the transaction back when it was not committed.
    ~TFireConfigInstaller() override;

    void StartTransaction() override;
    void CommitTransaction() override;
    void ClearWares(bool onlyWares) override;
    void InstallTradeObjects(const TRawConfigSection& section) override;
    void InstallPropsForWares(const TRawConfigSection& section) override;
    void InstallWares(const TRawConfigSection& section) override;
    void InstallWareUnits(const TRawConfigSection& section) override;
    void InstallWareGroups(const TRawConfigSection& section) override;
    void DeleteItems(const TRawConfigSection& section) override;
    void InstallAlcoWareTypes(const TRawConfigSection& section) override;
    void InstallAltWareGroups(const TRawConfigSection& section) override;

private:
    struct TCachedWare {
        rtl::Variant amount, price, avgSelfPrice, minRemainder, writeOffNorm, optimalQty;
    };
    struct TCachedBarcode {
        rtl::Variant barcode, wareCode, unitCode, multiplier;
    };
    void Log(const std::string& line);
    void ClearTable(const std::string& table, const std::string& condition = {});
    // Updates the row of key = value or inserts it.
    void Put(const std::string& table, const char* key, const rtl::Variant& value,
             const std::vector<std::pair<const char*, rtl::Variant>>& fields);
    std::size_t FieldSize(const std::string& table, const std::string& field);
    void TakeWareGroupsSnapshot();

    TShopStorage& storage_;
    TFireConfigCallbacks cb_;
    TConfigInstallLog log_;
    bool inTransaction_ = false;
    bool waresCleared_ = false;
    bool snapshotTaken_ = false;
    std::map<std::string, std::int32_t> installedVersions_;
    std::map<std::int32_t, TCachedWare> wareCache_;
    std::vector<TCachedBarcode> localBarcodes_;
    std::map<std::int32_t, std::pair<rtl::Variant, rtl::Variant>> groupSnapshot_;
};

}  // namespace data
