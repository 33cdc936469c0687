// The shop storage as the warehouse program builds it: on its Firebird
// trade database only, with the warehouse's tolerances (shop_storage.h)
// and the operations its documents, catalogue and reports add.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/db/desk_connection.h"
#include "platform/rtl/datetime.h"

#include "data/shop/shop_storage.h"

namespace data {

class TibcDatabase;

class TWarehouseShopStorage final : public TShopStorage {
public:
    // The database is not owned; the storage is initialised at once.
    explicit TWarehouseShopStorage(TibcDatabase& database);

    // A service with bundle components.
    bool IsWareABundling(std::int32_t code);
    // The values of column ("WareCode" or "base_group_code") above 0 in the
    // group's mapping rows, joined with ";".
    std::string GetAltGroupsMapping(const std::string& column, std::int32_t altGroup);
    bool IsWareIncomeForbidden(std::int32_t code);
    // The nearest non-zero tax system from the group up; 0 when none.
    std::uint8_t GetGroupTaxSystem(std::int32_t group);
    // Raises each document line generator to the largest code of its
    // tables when it is behind.
    void CheckCodeGenerators();

    // The ware with the section of its own group (the default section when
    // the group has none) and the tax system of its group tree; the unit's
    // piece flag, the mark type and the mark date are left unset.
    bool LoadWare(std::int32_t code, TWareRecord& record, std::int32_t paymentType, bool raise) override;
    // The same for a list, each group's section and tax system read once.
    std::map<std::int32_t, TWareRecord> LoadWaresFrom(const std::string& from, const std::string& where,
                                                      const std::vector<rtl::Variant>& params,
                                                      std::int32_t paymentType) override;
    using TShopStorage::GetSoldWareQuantity;
    // Sold in the period: the closed shifts' intervals inside it and the
    // open shift's lines (a line's returns never count below 0). A bound of
    // 0 is open.
    double GetSoldWareQuantity(std::int32_t ware, rtl::TDateTime periodEnd, rtl::TDateTime periodStart);

    // Expiry control of a group and every group below it (only those below
    // when childrenOnly).
    void ChangeGroupExpiryDateControl(std::int32_t group, std::int32_t value, bool childrenOnly);
    std::int32_t GetGroupExpiryDateControlStatusOfWare(std::int32_t code);
    // The nearest set NotAutoChangePrice from the ware's group up to group 0.
    std::int32_t GetNotAutoChangePriceStatusOfWare(std::int32_t code);
    // The group's local markup, else the nearest parent's below group 0.
    double GetWareLocalGroupExtraByGroupCode(std::int32_t group);
    double GetWareLocalGroupExtra(const TWareRecord& record) { return GetWareLocalGroupExtraByGroupCode(record.GroupCode); }
    // PropCode and PropValue of each property of the ware.
    db::TDeskRows GetWareProps(std::int32_t code);
    // The income price on the latest receipt holding the ware; 0 when none.
    double GetLastExternalIncomeWarePrice(std::int32_t code);
    // Average days between the provider's receipts, counted from the last
    // receipt at or before the given months back (every receipt when none
    // is) up to now; 0 with fewer than two receipts.
    std::int32_t GetProviderPlanningPeriod(std::int32_t provider, std::int32_t months);
    std::int32_t GetProviderPlanningPeriod(std::int32_t provider, std::int32_t months, rtl::TDateTime now);
    // A date-time as Firebird statements take it.
    static std::string DateTimeToStr(rtl::TDateTime value);
    void BeforeFbBackup() {}
    void AfterFbBackup() {}
};

}  // namespace data
