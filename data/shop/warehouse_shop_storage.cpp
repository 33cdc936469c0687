#include "data/shop/warehouse_shop_storage.h"

#include "data/shop/fb_shop_storage_adapter.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

using rtl::Variant;

std::int64_t Int64(const Variant& v) { return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt64(v); }

}  // namespace

TWarehouseShopStorage::TWarehouseShopStorage(TibcDatabase& database)
    : TShopStorage(nullptr, [&database] { return std::make_unique<TFbShopStorageAdapter>(database); },
                   TShopServices{[] { return false; }, [] { return false; }})
{
    warehouseVariant_ = true;
    std::string error;
    Init(false, error);
}

bool TWarehouseShopStorage::IsWareABundling(std::int32_t code)
{
    return IsService(code) &&
           !OpenRecordSet(Adapter().FirstRows("SELECT Service_Code FROM Wares_Bundling WHERE Service_Code = ?", 1),
                          {Variant(code)})
                .Rows.empty();
}

std::string TWarehouseShopStorage::GetAltGroupsMapping(const std::string& column, std::int32_t altGroup)
{
    // The column is one of two names the program passes, never outside text.
    if (column != "WareCode" && column != "base_group_code")
        throw EInvalidOp("Неверная товарная операция: " + column);
    std::string out;
    for (const auto& r : OpenRecordSet("SELECT " + column + " FROM Alt_Groups_Mapping WHERE alt_group_code = ? AND " +
                                           column + " > 0",
                                       {Variant(altGroup)})
                             .Rows) {
        if (!out.empty())
            out += ";";
        out += std::to_string(Int64(r[0]));
    }
    return out;
}

bool TWarehouseShopStorage::IsWareIncomeForbidden(std::int32_t code)
{
    return Int64(SelectValue("SELECT ForbidIncome FROM Wares WHERE Code = ?", {Variant(code)})) != 0;
}

std::uint8_t TWarehouseShopStorage::GetGroupTaxSystem(std::int32_t group)
{
    for (int depth = 0; depth < 1000; ++depth) {
        const auto r = OpenRecordSet("SELECT TaxSystem, ParentGroupCode FROM WareGroups WHERE GroupCode = ?",
                                     {Variant(group)});
        if (r.Rows.empty())
            return 0;
        const std::int64_t tax = Int64(r.Rows[0][0]);
        if (tax != 0)
            return static_cast<std::uint8_t>(tax);
        if (group == 0)
            return 0;
        group = static_cast<std::int32_t>(Int64(r.Rows[0][1]));
    }
    return 0;
}

void TWarehouseShopStorage::CheckCodeGenerators()
{
    static const char* const kTriples[][3] = {
        {"waresInComings", "wareComings", "Gen_WaresInComings_Code"},
        {"waresInMovings", "wareMovings", "Gen_WaresInMovings_Code"},
        {"waresInOps", "wareOps", "Gen_WaresInOps_Code"},
        {"wareMovings", "wareMovings", "Gen_WaresInMovings_Code"},
        {"WareCashlessExpenditureDetails", "WareCashlessExpenditure", "Gen_WareCashlessExpDetails_Code"},
        {"ReservingWaresDetails", "ReservingWares", "Gen_ReservingWaresDetails_Code"},
    };
    for (const auto& t : kTriples) {
        const std::int64_t top =
            std::max(Int64(SelectValue(std::string("SELECT MAX(code) FROM ") + t[0])),
                     Int64(SelectValue(std::string("SELECT MAX(code) FROM ") + t[1])));
        const std::int64_t current = Int64(SelectValue(std::string("SELECT GEN_ID(") + t[2] + ", 0) FROM RDB$DATABASE"));
        if (current < top)
            ExecSQL(std::string("SET GENERATOR ") + t[2] + " TO " + std::to_string(top));
    }
}

}  // namespace data
