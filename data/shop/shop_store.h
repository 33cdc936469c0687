// What the card and discount code needs of the shop's storage: a narrow
// port over the trade tables, which live in the Firebird trade database on
// most stations and in the station's desktop tables on the rest.
//
// TShopStorageStore fills it over the one shop storage (data::TShopStorage);
// the workstation's TShopPorts is that store with its other ports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/db/db_adapter.h"
#include "data/db/record_set.h"
#include "platform/rtl/variant.h"

namespace data {
class TShopStorage;
struct TSoldGroupRow;
struct TSoldWareRow;
}

namespace station {

class IShopStore {
public:
    virtual ~IShopStore() = default;

    // The trade tables are in Firebird (then wares have `is_disabled`).
    virtual bool UsesFB() = 0;
    virtual std::unique_ptr<data::TArrayRecordSet> OpenRecordSet(std::string_view sql) = 0;
    virtual void ExecSQL(std::string_view sql) = 0;
    // The first value of a select; empty when there is no row.
    virtual rtl::Variant SelectValue(std::string_view sql) = 0;
    virtual std::string ConvertBooleanForSQL(bool value) = 0;
    // Names; empty when not found.
    virtual std::string GetWareGroupName(std::int32_t groupCode) = 0;
    virtual std::string GetWareName(std::int32_t wareCode) = 0;
    // The shift's sold wares (remainders, receipts, write-offs, cash and
    // cashless sales) and their groups; a store without the shop storage
    // has none.
    virtual void LoadSoldWares(std::vector<data::TSoldGroupRow>& groups, std::vector<data::TSoldWareRow>& wares);
};

// The port over the shop storage, which it does not own.
class TShopStorageStore : public IShopStore {
public:
    explicit TShopStorageStore(data::TShopStorage& storage) : storage_(storage) {}

    bool UsesFB() override;
    std::unique_ptr<data::TArrayRecordSet> OpenRecordSet(std::string_view sql) override;
    void ExecSQL(std::string_view sql) override;
    rtl::Variant SelectValue(std::string_view sql) override;
    std::string ConvertBooleanForSQL(bool value) override;
    std::string GetWareGroupName(std::int32_t groupCode) override;
    // The name alone: the discount and register code read only names and
    // need no full ware load.
    std::string GetWareName(std::int32_t wareCode) override;
    void LoadSoldWares(std::vector<data::TSoldGroupRow>& groups, std::vector<data::TSoldWareRow>& wares) override;

private:
    data::TShopStorage& storage_;
};

}  // namespace station
