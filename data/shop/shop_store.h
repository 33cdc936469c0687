// What the card and discount code needs of the shop's storage: a narrow
// port over the trade tables, which live in the Firebird trade database on
// most stations and in the station's desktop tables on the rest.
//
// The shop storage fills this port (station/shop's TShopPorts).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "data/db/db_adapter.h"
#include "data/db/record_set.h"
#include "platform/rtl/variant.h"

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
};

}  // namespace station
