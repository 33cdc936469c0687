/*
 * Reads the ware catalogue for display: the groups, the rows of a ware list, and the names and
 * barcodes shown beside them. Wares runs the caller's SQL, copies the columns by name and hands
 * the rows to CalculateList, which fills the derived texts with as few queries as it can.
 * Calculate fills the same fields for a single row through the same look-ups. Most queries go
 * through SelectRowsFb, while manufacturer names come from the AFSDB connection.
 */
#include "warehouse/catalog/ware_cat_data.h"

#include <map>

#include "data/modules/warehouse_dbm.h"
#include "warehouse/catalog/catalog_values_p.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/ware_cat_logic.h"
#include "warehouse/shell/ware_lookup.h"

namespace warehouse {
namespace {

using rtl::Variant;
using namespace catalog_values;

// The columns of a result by upper-case name.
class TColumns {
public:
    explicit TColumns(const std::vector<std::string>& names)
    {
        // Names are folded to upper case here and in Get, so the case used in the SQL does not
        // matter. If a name occurs twice, the later column wins.
        for (std::size_t i = 0; i < names.size(); ++i)
            index_[rtl::text::Upper(names[i])] = i;
    }
    const Variant& Get(const std::vector<Variant>& row, const char* name) const
    {
        // A column the query lacks, or a row too short for it, yields this shared empty value, so
        // lists with different columns can be read by the same code. Otherwise the reference
        // points into the row and lives only as long as it does.
        static const Variant none;
        const auto it = index_.find(rtl::text::Upper(name));
        return it == index_.end() || it->second >= row.size() ? none : row[it->second];
    }

private:
    std::map<std::string, std::size_t> index_;
};

}  // namespace

TWareCatData::TWareCatData(data::TWarehouseDbm& dbm, bool mainStore) : dbm_(dbm), mainStore_(mainStore) {}

std::vector<TWareGroupRow> TWareCatData::Groups() const
{
    const db::TDeskRows rows =
        dbm_.SelectRowsFb("SELECT GroupCode, GroupName, ParentGroupCode FROM WareGroups ORDER BY GroupName", {});
    std::vector<TWareGroupRow> groups;
    groups.reserve(rows.Rows.size());
    // A group with a Null parent becomes its own parent: group 5 is returned with parentCode 5.
    // GroupPath recognises a top group by that equality.
    for (const auto& r : rows.Rows)
        groups.push_back({Int(r[0]), Text(r[1]), Absent(r[2]) ? Int(r[0]) : Int(r[2])});
    return groups;
}

std::vector<TWareCatRow> TWareCatData::Wares(const std::string& listSql, bool showBarcodes) const
{
    std::vector<TWareCatRow> wares;
    // The list and the follow-up look-ups of CalculateList run inside one read transaction, so the
    // block must stay around both.
    dbm_.WithReadTransaction([&] {
        const db::TDeskRows rows = dbm_.SelectRowsFb(listSql, {});
        const TColumns c(rows.Columns);
        // The list SQL has to name its quantity column to match mainStore_; under the other name
        // the column would not be found and the quantity would be read from an empty value.
        const char* qtyField = mainStore_ ? "mainQty" : "amount";
        wares.reserve(rows.Rows.size());
        for (const auto& r : rows.Rows) {
            if (Absent(c.Get(r, "code")))
                continue;
            TWareCatRow w;
            w.code = Int(c.Get(r, "code"));
            w.name = Text(c.Get(r, "name"));
            w.extIdentifier = Text(c.Get(r, "ExtIdentifier"));
            w.price = Number(c.Get(r, "price"));
            w.units = Int(c.Get(r, "units"));
            w.isService = Flag(c.Get(r, "isservice"));
            w.isDisabled = Flag(c.Get(r, "is_disabled"));
            w.wareType = Int(c.Get(r, "WareType"));
            // The rate and the manufacturer stay variants so that a Null is kept apart from 0.
            w.nds = c.Get(r, "nds");
            w.manufacturerCode = c.Get(r, "ManufacturerCode");
            w.groupCode = Int(c.Get(r, "groupcode"));
            w.qty = Number(c.Get(r, qtyField));
            wares.push_back(std::move(w));
        }
        CalculateList(wares, showBarcodes);
    });
    return wares;
}

// Units and manufacturers are looked up once per distinct code: 250 rows in 6 units cost 6 unit
// queries. Barcodes cost one select per row up to 99 rows and a single select from 100 on. The
// fields set here must match those of Calculate, or a single refreshed row would differ from the
// list.
void TWareCatData::CalculateList(std::vector<TWareCatRow>& rows, bool showBarcodes) const
{
    // From this many rows one pass over every barcode costs less than a
    // select a row; a short list keeps its look-ups by the ware.
    constexpr std::size_t kOnePassFrom = 100;
    std::map<std::int32_t, std::vector<std::string>> barcodes;
    const bool onePass = showBarcodes && rows.size() >= kOnePassFrom;
    if (onePass) {
        // An entry is made for each listed ware first, so that the pass below keeps barcodes of
        // these wares and drops the rest of the table.
        for (const TWareCatRow& w : rows) barcodes[w.code];
        // Without an order: the table's own, the one a select by the ware
        // reads its barcodes in, so each ware's first barcode stays the same.
        for (const auto& r : dbm_.SelectRowsFb("SELECT WareCode, BarCode FROM BarCodes", {}).Rows) {
            if (Absent(r[0])) continue;
            const auto it = barcodes.find(Int(r[0]));
            if (it != barcodes.end()) it->second.push_back(Text(r[1]));
        }
    }
    std::map<std::int32_t, std::string> units, makers;
    for (TWareCatRow& row : rows) {
        auto unit = units.find(row.units);
        if (unit == units.end()) unit = units.emplace(row.units, UnitsName(row.units)).first;
        row.unitsName = unit->second;
        std::vector<std::string> own;
        // The barcodes are copied, not moved, so a ware that appears in two rows shows them in
        // both.
        if (onePass)
            own = barcodes[row.code];
        else if (showBarcodes)
            own = Barcodes(row.code);
        // The count is 0 both for a ware without barcodes and when barcodes are not shown, so the
        // flag is passed along to tell the two apart.
        row.bcType = BarcodeType(own.size(), showBarcodes);
        row.barcode = own.empty() ? std::string() : own.front();
        row.isServiceName = WareTypeName(row.wareType);
        // An absent code is kept away from VarToInt and the cache, where it could be mixed up with
        // a real number; ManufacturerName answers it with an empty name and no query.
        if (Absent(row.manufacturerCode)) {
            row.manufacturerName = ManufacturerName(row.manufacturerCode);
        } else {
            const std::int32_t maker = rtl::VarToInt(row.manufacturerCode);
            auto found = makers.find(maker);
            if (found == makers.end()) found = makers.emplace(maker, ManufacturerName(row.manufacturerCode)).first;
            row.manufacturerName = found->second;
        }
    }
}

// Makes its look-ups afresh with no cache, which suits one row; for a list use CalculateList.
void TWareCatData::Calculate(TWareCatRow& row, bool showBarcodes) const
{
    row.unitsName = UnitsName(row.units);
    const std::vector<std::string> barcodes = showBarcodes ? Barcodes(row.code) : std::vector<std::string>{};
    row.bcType = BarcodeType(barcodes.size(), showBarcodes);
    row.barcode = barcodes.empty() ? std::string() : barcodes.front();
    row.isServiceName = WareTypeName(row.wareType);
    row.manufacturerName = ManufacturerName(row.manufacturerCode);
}

std::string TWareCatData::UnitsName(std::int32_t unitCode) const
{
    const db::TDeskRows rows = dbm_.SelectRowsFb("SELECT Name FROM unitdict WHERE code = ?", {Variant(unitCode)}, 1);
    return rows.Rows.empty() ? std::string() : Text(rows.Rows[0][0]);
}

// The order matters to the callers, which show the first barcode as the ware's own. The query sets
// none, so it is the order the database returns.
std::vector<std::string> TWareCatData::Barcodes(std::int32_t wareCode) const
{
    const db::TDeskRows rows = dbm_.SelectRowsFb("SELECT barcode FROM BarCodes WHERE wareCode = ?", {Variant(wareCode)});
    std::vector<std::string> codes;
    for (const auto& r : rows.Rows)
        codes.push_back(Text(r[0]));
    return codes;
}

std::string TWareCatData::ManufacturerName(const Variant& code) const
{
    if (Absent(code))
        return {};
    const db::TDeskRows rows =
        dbm_.AFSDB().Query("SELECT \"Name\" FROM \"Contractors\" WHERE \"ID\" = ?", {Variant(rtl::VarToInt(code))});
    return rows.Rows.empty() ? std::string() : Text(rows.Rows[0][0]);
}

std::optional<double> TWareCatData::ReservedQuantity(std::int32_t wareCode) const
{
    const db::TDeskRows rows = dbm_.SelectRowsFb(
        "SELECT SUM(WareQuantity) FROM ReservingWaresDetails WHERE WareCode = ?", {Variant(wareCode)}, 1);
    // SUM over no rows still returns one row, holding Null. That becomes an empty optional, so a
    // ware without reservations differs from one whose reservations add up to 0.
    if (rows.Rows.empty() || Absent(rows.Rows[0][0]))
        return std::nullopt;
    return rtl::VarToDouble(rows.Rows[0][0]);
}

std::string TWareCatData::ParentsGroupNames(std::int32_t groupCode) const
{
    return ReadParentsGroupNames(dbm_, groupCode);
}

std::string TWareCatData::GroupPath(const TWareGroupRow& group) const
{
    // A top group is its own parent, so looking up its parents would put its own name in the path
    // a second time; it gets an empty parent text instead.
    const std::string parents = group.code == group.parentCode ? std::string() : ParentsGroupNames(group.parentCode);
    return GroupPathText(group.code, group.parentCode, group.name, parents);
}

}  // namespace warehouse
