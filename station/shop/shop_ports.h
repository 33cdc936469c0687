// The workstation's shop: the one shop storage and the ports through which
// the rest of the program reaches it (the card and discount rules, the
// barcode and hot-key lookups, the ware sale locks, the fiscal register's
// names, the event log's record handling). Start-up initialises the storage
// on the back end the station has; when that fails the operator is warned
// and the program runs without the shop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "data/events/event_log_services.h"
#include "data/shop/shop_storage.h"
#include "data/shop/shop_store.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "station/data/barcode_input.h"
#include "station/data/station_notices.h"

namespace station {

class TShopPorts : public TShopStorageStore,
                         public IWareStore,
                         public IWareSaleLocks,
                         public devices::IEcrShopStorage,
                         public data::IShopStorage {
public:
    // The storage is not owned; wsid is this workstation's number.
    TShopPorts(data::TShopStorage& storage, std::int32_t wsid)
        : TShopStorageStore(storage), storage_(storage), wsid_(wsid)
    {
    }

    // IWareStore
    bool Initialised() override { return storage_.IsInitialized(); }
    std::vector<std::int32_t> FindWaresByBarcode(const std::string& barcode) override;
    bool MarksDisabledWares() override { return storage_.UsesFB(); }
    bool WareDisabled(std::int32_t ware) override;
    std::int32_t WareByHotKey(std::int32_t key) override;

    // IWareSaleLocks
    bool LockWareSells(std::int32_t wsid, std::uint8_t kind, std::string& holder, const std::string& reason) override;
    bool UnlockWareSells(std::int32_t wsid) override;

    // IEcrShopStorage: the register reads a ware's name as the discount code
    // does (this one overrides both bases' GetWareName).
    std::string GetWareName(std::int32_t wareCode) override { return TShopStorageStore::GetWareName(wareCode); }
    std::string UnitName(std::int32_t unitCode) override { return storage_.GetUnitName(unitCode); }
    // The sections of every ware group and of every ware sale; none while
    // the storage is not started.
    std::vector<std::int32_t> EcrSections() override;

    // data::IShopStorage
    bool IsInitialized() const override { return storage_.IsInitialized(); }
    void HandleDataRec(const void* record, std::size_t size) override { storage_.HandleDataRec(record, size); }
    std::vector<data::TDataRow> Query(std::string_view sql) override;
    bool WorksOnWarehouseDb() const override { return storage_.UsesFB(); }
    // The program's information record names the warehouse database and
    // its server.
    std::string WarehouseDbPath() const override { return storage_.Adapter().DatabasePath(); }
    std::string WarehouseServerVersion() const override { return storage_.Adapter().ServerVersion(); }

private:
    data::TShopStorage& storage_;
    // Handed over at construction; nothing reads it yet.
    [[maybe_unused]] std::int32_t wsid_;
};

// Initialises the storage unless the application mode has no shop (3, the
// payment terminal; 4, the card-operations terminal): on Firebird when the
// station has Firebird settings, else on the desktop tables. A failure is
// shown through warn (text, caption) and answers false.
bool StartShopStorage(data::TShopStorage& storage, std::uint8_t appMode, bool firebirdSettings,
                      const std::function<void(const std::string&, const std::string&)>& warn);

}  // namespace station
