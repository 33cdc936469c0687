// The ware catalogue's reading of the trade database: the groups, the
// ware list of one group with its calculated fields, a ware's reserved
// quantity, the group caption's path. The manufacturers' names come from
// the station's desktop table Contractors.
//
// The calculated fields are taken as the list is read: the unit name by
// the ware's unit code, the barcodes by the ware's code (only while the
// barcode column is shown), the manufacturer by its code; each unit and
// manufacturer is read once a list, and a long list's barcodes in one pass
// over the barcode table (in the table's order, as a look-up by the ware
// finds them). Every value
// reaches its statement bound; the list query's own text is the caller's
// (ware_cat_logic.h builds it from fixed pieces and integers).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/variant.h"

namespace data {
class TWarehouseDbm;
}

namespace warehouse {

struct TWareGroupRow {
    std::int32_t code = 0;
    std::string name;
    std::int32_t parentCode = 0;
};

struct TWareCatRow {
    std::int32_t code = 0;
    std::string name;
    std::string extIdentifier;
    double price = 0;
    std::int32_t units = 0;
    bool isService = false;
    bool isDisabled = false;
    std::int32_t wareType = 0;
    rtl::Variant nds;               // Null: none
    rtl::Variant manufacturerCode;  // Null: none
    std::int32_t groupCode = 0;
    // Calculated.
    std::string unitsName;
    int bcType = 0;
    std::string barcode;
    std::string isServiceName;
    double qty = 0;
    std::string manufacturerName;
};

class TWareCatData {
public:
    // The quantity column is the store mode's (mainQty or amount).
    TWareCatData(data::TWarehouseDbm& dbm, bool mainStore);

    bool MainStore() const { return mainStore_; }

    // Every group, by name (the tree's order among siblings).
    std::vector<TWareGroupRow> Groups() const;
    // Runs the list query and calculates every row's fields; barcodes are
    // read only when shown.
    std::vector<TWareCatRow> Wares(const std::string& listSql, bool showBarcodes) const;
    // The calculated fields of one row read by the list query (its code,
    // unit, type, quantity and manufacturer set).
    void Calculate(TWareCatRow& row, bool showBarcodes) const;

    std::string UnitsName(std::int32_t unitCode) const;
    std::vector<std::string> Barcodes(std::int32_t wareCode) const;
    // Empty for a null code or a code that names no contractor.
    std::string ManufacturerName(const rtl::Variant& code) const;
    // The sum of the ware's reserved quantities; none when it has none.
    std::optional<double> ReservedQuantity(std::int32_t wareCode) const;
    // The parents' path of a group, each name followed by a separator.
    std::string ParentsGroupNames(std::int32_t groupCode) const;
    // The group's path as the caption shows it.
    std::string GroupPath(const TWareGroupRow& group) const;

private:
    // Calculate over a whole list: each unit and manufacturer read once,
    // a long list's barcodes in one pass.
    void CalculateList(std::vector<TWareCatRow>& rows, bool showBarcodes) const;

    data::TWarehouseDbm& dbm_;
    bool mainStore_;
};

}  // namespace warehouse
