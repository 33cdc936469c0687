#include "warehouse/shell/ware_lookup.h"

#include <algorithm>
#include <exception>
#include <set>
#include <vector>

#include "data/modules/warehouse_dbm.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/shell/data_services.h"

namespace warehouse {
namespace {

using rtl::Variant;

constexpr const char* kActive = "(w.is_disabled is null or w.is_disabled = 0)";

std::int32_t WareInt(const Variant& v, std::int32_t def) { return v.IsNull() || v.IsEmpty() ? def : rtl::VarToInt(v); }
double WareFloat(const Variant& v, double def) { return v.IsNull() || v.IsEmpty() ? def : rtl::VarToDouble(v); }
std::string WareText(const Variant& v) { return v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v); }

// Characters from the 1-based position first, at most count of them (the
// text is digits when it matters; a shorter text gives what is there).
std::string Copy(const std::string& text, size_t first, size_t count)
{
    return first - 1 < text.size() ? text.substr(first - 1, count) : std::string();
}

// groupcode and units of an active ware.
bool OpenWare(data::TWarehouseDbm& dbm, std::int32_t code, TBarcodeWare& found)
{
    const db::TDeskRows rows = dbm.SelectRowsFb(
        std::string("select w.groupcode, w.units from wares w where w.code = ? and ") + kActive, {Variant(code)}, 1);
    if (rows.Rows.empty())
        return false;
    found.GroupCode = WareInt(rows.Rows[0][0], 0);
    found.UnitCode = WareInt(rows.Rows[0][1], 0);
    return true;
}

// The ware's own barcode first, else an extra barcode: both in one
// select (each statement prepared costs more than the look-up itself). The
// rows come own before extra, each kind by ware code, so the first row is
// what the two selects one after the other would find, and a second row of
// the same kind says there are several. With a weight barcode's ware code
// the active ware of that code comes last, as a third kind (2), so a text
// that is no registered barcode still costs one select.
enum class TFound { None, Registered, Weight };

TFound ByRegisteredBarcode(data::TWarehouseDbm& dbm, const std::string& text, TBarcodeWare& found,
                           std::int32_t weightCode = -1)
{
    std::string sql = std::string("select 0 as kind, w.code, w.units, cast(1 as double precision), w.groupcode "
                                  "from wares w where w.barcode = ? and ") +
                      kActive +
                      " union all select 1, b.WareCode, b.UnitCode, b.Multiplier, w.GroupCode from barcodes b "
                      "join wares w on w.code = b.WareCode where b.BarCode = ? and " +
                      kActive;
    std::vector<Variant> params{Variant(text), Variant(text)};
    if (weightCode >= 0) {
        sql += std::string(" union all select 2, w.code, w.units, cast(1 as double precision), w.groupcode "
                           "from wares w where w.code = ? and ") +
               kActive;
        params.emplace_back(weightCode);
    }
    const db::TDeskRows rows = dbm.SelectRowsFb(sql + " order by 1, 2", params, 2);
    if (rows.Rows.empty())
        return TFound::None;
    const auto& first = rows.Rows[0];
    const std::int32_t kind = rtl::VarToInt(first[0]);
    if (kind == 2) {
        // No registered barcode: the weight barcode's ware, as OpenWare reads it.
        found.GroupCode = WareInt(first[4], 0);
        found.UnitCode = WareInt(first[2], 0);
        return TFound::Weight;
    }
    const bool own = kind == 0;
    found.Code = rtl::VarToInt(first[1]);
    found.UnitCode = WareInt(first[2], 0);
    // An own barcode counts one piece; an extra one stored without a
    // multiplier counts one piece a scan.
    found.Multiplier = own ? 1 : WareFloat(first[3], 1);
    found.GroupCode = WareInt(first[4], 0);
    found.Several = rows.Rows.size() > 1 && rtl::VarToInt(rows.Rows[1][0]) == kind;
    return TFound::Registered;
}

void ByWeightBarcode(data::TWarehouseDbm& dbm, const std::string& text, TBarcodeWare& found)
{
    found.ByCode = true;
    const TWeightBarcode weight = ParseWeightBarcode(text);  // EConvertError for the caller
    if (weight.Code >= 0 && OpenWare(dbm, weight.Code, found)) {
        found.Code = weight.Code;
        found.Multiplier = weight.Multiplier;
    } else {
        found.Code = -1;
        found.Multiplier = 1;
    }
}

void ByInternalCode(data::TWarehouseDbm& dbm, const std::string& text, TBarcodeWare& found)
{
    found.ByCode = true;
    found.Multiplier = 1;
    for (std::int32_t code : InternalCodeCandidates(text))
        if (OpenWare(dbm, code, found)) {
            found.Code = code;
            return;
        }
}

TBarcodeWare LookUp(data::TWarehouseDbm& dbm, const std::string& text);

}  // namespace

TBarcodeWare LookUpWareByBarcode(data::TWarehouseDbm& dbm, const std::string& text)
{
    TBarcodeWare found;
    dbm.WithReadTransaction([&] { found = LookUp(dbm, text); });
    return found;
}

namespace {

TBarcodeWare LookUp(data::TWarehouseDbm& dbm, const std::string& text)
{
    TBarcodeWare found;
    // A text longer than any stored barcode cannot be registered: the
    // select is skipped.
    const bool mayBeRegistered = !text.empty() && rtl::text::Length(text) <= kMaxBarcodeLength;
    if (mayBeRegistered && HasWeightPrefix(text)) {
        // A registered barcode wins over the weight form, and a weight part
        // that is no number fails only when the text is not registered.
        std::exception_ptr unreadable;
        TWeightBarcode weight;
        try {
            weight = ParseWeightBarcode(text);
        } catch (...) {
            unreadable = std::current_exception();
        }
        const TFound kind = ByRegisteredBarcode(dbm, text, found, unreadable ? -1 : weight.Code);
        if (kind == TFound::Registered)
            return found;
        if (unreadable)
            std::rethrow_exception(unreadable);
        found.ByCode = true;
        found.Code = kind == TFound::Weight ? weight.Code : -1;
        found.Multiplier = kind == TFound::Weight ? weight.Multiplier : 1;
        return found;
    }
    if (mayBeRegistered && ByRegisteredBarcode(dbm, text, found) == TFound::Registered)
        return found;
    if (HasWeightPrefix(text))
        ByWeightBarcode(dbm, text, found);
    if (found.Code == -1 && !text.empty() && text[0] == '0')
        ByInternalCode(dbm, text, found);
    return found;
}

}  // namespace

bool HasWeightPrefix(const std::string& text)
{
    std::int32_t prefix = 0;
    return text.size() > 1 && rtl::TryStrToInt(text.substr(0, 2), prefix) && prefix >= 20 && prefix <= 29;
}

TWeightBarcode ParseWeightBarcode(const std::string& text)
{
    TWeightBarcode weight;
    const std::int32_t code = rtl::StrToInt(Copy(text, 3, 5));
    if (code == 0) {
        // The nine characters from the fourth on, one piece.
        std::int32_t longCode = -1;
        weight.Code = rtl::TryStrToInt(Copy(text, 4, 9), longCode) && longCode >= 0 ? longCode : -1;
        return weight;
    }
    // A sign in a part is no weight: "-0001" would scan a negative quantity.
    std::int32_t grams = 0;
    if (code < 0 || !rtl::TryStrToInt(Copy(text, 8, 5), grams) || grams < 0)
        return weight;
    weight.Code = code;
    weight.Multiplier = grams == 0 ? 1.0 : grams / 1000.0;
    return weight;
}

std::vector<std::int32_t> InternalCodeCandidates(const std::string& text)
{
    std::vector<std::int32_t> codes;
    std::int32_t code = 0;
    if (rtl::TryStrToInt(text, code) && code >= 0)
        codes.push_back(code);
    if (!text.empty() && rtl::TryStrToInt(text.substr(0, text.size() - 1), code) && code >= 0)
        codes.push_back(code);
    return codes;
}

bool ReadWareSnapshot(data::TWarehouseDbm& dbm, std::int32_t wareCode, const std::string& quantityField,
                      TWareSnapshot& snapshot)
{
    snapshot = {};
    const db::TDeskRows rows = dbm.SelectRowsFb(
        "select " + quantityField + ", price, avgSelfPrice from wares where code = ?", {Variant(wareCode)}, 1);
    if (rows.Rows.empty())
        return false;
    snapshot.Quantity = WareFloat(rows.Rows[0][0], 0);
    snapshot.Price = WareFloat(rows.Rows[0][1], 0);
    snapshot.AvgSelfPrice = WareFloat(rows.Rows[0][2], 0);
    return true;
}

bool ReadWareInfo(data::TWarehouseDbm& dbm, std::int32_t wareCode, std::string& name, std::string& unitName)
{
    name.clear();
    unitName.clear();
    const db::TDeskRows rows = dbm.SelectRowsFb(
        "select w.name, u.name from wares w left join UnitDict u on u.code = w.units where w.code = ?",
        {Variant(wareCode)}, 1);
    if (rows.Rows.empty())
        return false;
    name = WareText(rows.Rows[0][0]);
    unitName = WareText(rows.Rows[0][1]);
    return true;
}

std::string ReadParentsGroupNames(data::TWarehouseDbm& dbm, std::int32_t groupCode)
{
    std::vector<std::string> names;  // the group first, the topmost ancestor last
    std::set<std::int32_t> seen;
    std::int32_t code = groupCode;
    while (seen.insert(code).second) {
        const db::TDeskRows rows = dbm.SelectRowsFb(
            "select GroupName, ParentGroupCode from WareGroups where GroupCode = ?", {Variant(code)}, 1);
        if (rows.Rows.empty())
            break;
        names.push_back(WareText(rows.Rows[0][0]));
        const Variant& parent = rows.Rows[0][1];
        if (parent.IsNull() || parent.IsEmpty() || rtl::VarToInt(parent) == code)
            break;
        code = rtl::VarToInt(parent);
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path += *it + "\\";
    return path;
}

}  // namespace warehouse
