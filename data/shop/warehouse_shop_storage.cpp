#include "data/shop/warehouse_shop_storage.h"

#include "data/shop/fb_shop_storage_adapter.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/variant_convert.h"

#include <algorithm>
#include <cmath>

namespace data {

namespace {

using rtl::Variant;

std::int64_t Int64(const Variant& v) { return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt64(v); }
double Dbl(const Variant& v) { return v.IsNull() || v.IsEmpty() ? 0.0 : rtl::VarToDouble(v); }

// Group trees are edited by hand; a loop in them must not hang a climb.
constexpr int kMaxTreeDepth = 1000;

rtl::TDateTime MonthsBack(rtl::TDateTime t, int months)
{
    const rtl::DateParts d = rtl::DecodeDate(t);
    int total = d.year * 12 + (d.month - 1) - months;
    const int year = total / 12, month = total % 12 + 1;
    const int day = std::min(d.day, rtl::DaysInMonth(year, month));
    return rtl::TDateTime(rtl::EncodeDate(year, month, day).Value() + rtl::TimeOf(t).Value());
}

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

bool TWarehouseShopStorage::LoadWare(std::int32_t code, TWareRecord& record, std::int32_t paymentType, bool raise)
{
    if (!TShopStorage::LoadWare(code, record, paymentType, raise))
        return false;
    const Variant section =
        SelectValue("SELECT EcrSection FROM WareGroups WHERE GroupCode = ?", {Variant(record.GroupCode)});
    record.EcrSection = section.IsNull() || section.IsEmpty() ? GetDefaultWareSection()
                                                              : static_cast<std::int32_t>(Int64(section));
    record.TaxSystem = GetGroupTaxSystem(record.GroupCode);
    record.UnitIsPiece = false;
    record.MarkTypeCode = 0;
    record.WithOutEnteringMarkDate = 0;
    return true;
}

std::map<std::int32_t, TWareRecord> TWarehouseShopStorage::LoadWaresFrom(const std::string& from,
                                                                         const std::string& where,
                                                                         const std::vector<Variant>& params,
                                                                         std::int32_t paymentType)
{
    std::map<std::int32_t, TWareRecord> wares = TShopStorage::LoadWaresFrom(from, where, params, paymentType);
    // What LoadWare adds, read once a group: the wares of a list share few.
    std::map<std::int32_t, std::pair<std::int32_t, std::uint8_t>> groups;
    for (auto& [code, record] : wares) {
        auto group = groups.find(record.GroupCode);
        if (group == groups.end()) {
            const Variant section =
                SelectValue("SELECT EcrSection FROM WareGroups WHERE GroupCode = ?", {Variant(record.GroupCode)});
            const std::int32_t ecr = section.IsNull() || section.IsEmpty() ? GetDefaultWareSection()
                                                                           : static_cast<std::int32_t>(Int64(section));
            group = groups.emplace(record.GroupCode, std::make_pair(ecr, GetGroupTaxSystem(record.GroupCode))).first;
        }
        record.EcrSection = group->second.first;
        record.TaxSystem = group->second.second;
        record.UnitIsPiece = false;
        record.MarkTypeCode = 0;
        record.WithOutEnteringMarkDate = 0;
    }
    return wares;
}

double TWarehouseShopStorage::GetSoldWareQuantity(std::int32_t ware, rtl::TDateTime periodEnd,
                                                  rtl::TDateTime periodStart)
{
    std::string closed = "SELECT SUM(d.Amount) FROM relay_sell_details d INNER JOIN relay_sell_intervals i ON "
                         "i.code = d.interval_code WHERE d.ware_code = ?";
    std::string open = "SELECT Amount, ReturnedAmount FROM WareSell WHERE WareCode = ? AND (IsReturn IS NULL OR "
                       "IsReturn = 0)";
    std::vector<Variant> params = {Variant(ware)};
    if (periodStart.Value() != 0) {
        closed += " AND i.start_dt >= ?";
        open += " AND \"TIMESTAMP\" >= ?";
        params.push_back(Adapter().DateTimeValue(periodStart));
    }
    if (periodEnd.Value() != 0) {
        closed += " AND i.end_dt <= ?";
        open += " AND \"TIMESTAMP\" <= ?";
        params.push_back(Adapter().DateTimeValue(periodEnd));
    }
    double sum = Dbl(SelectValue(closed, params));
    for (const auto& r : OpenRecordSet(open, params).Rows) {
        const double amount = Dbl(r[0]);
        sum += amount - std::min(Dbl(r[1]), amount);
    }
    return sum;
}

void TWarehouseShopStorage::ChangeGroupExpiryDateControl(std::int32_t group, std::int32_t value, bool childrenOnly)
{
    std::vector<std::pair<std::int32_t, int>> stack = {{group, 0}};
    std::vector<std::int32_t> seen;
    while (!stack.empty()) {
        const auto [g, depth] = stack.back();
        stack.pop_back();
        if (depth > kMaxTreeDepth || std::find(seen.begin(), seen.end(), g) != seen.end())
            continue;
        seen.push_back(g);
        if (g != group || !childrenOnly)
            ExecSQL("UPDATE WareGroups SET ExpiryDateControl = ? WHERE GroupCode = ?", {Variant(value), Variant(g)});
        const auto children =
            OpenRecordSet("SELECT GroupCode FROM WareGroups WHERE ParentGroupCode = ? AND GroupCode <> ? ORDER BY "
                          "GroupCode DESC",
                          {Variant(g), Variant(g)});
        for (const auto& c : children.Rows)
            stack.push_back({static_cast<std::int32_t>(Int64(c[0])), depth + 1});
    }
}

std::int32_t TWarehouseShopStorage::GetGroupExpiryDateControlStatusOfWare(std::int32_t code)
{
    return static_cast<std::int32_t>(Int64(SelectValue(
        "SELECT g.ExpiryDateControl FROM Wares w INNER JOIN WareGroups g ON g.GroupCode = w.GroupCode WHERE w.Code = ?",
        {Variant(code)})));
}

std::int32_t TWarehouseShopStorage::GetNotAutoChangePriceStatusOfWare(std::int32_t code)
{
    std::int32_t group = static_cast<std::int32_t>(
        Int64(SelectValue("SELECT GroupCode FROM Wares WHERE Code = ?", {Variant(code)})));
    for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
        const auto r = OpenRecordSet("SELECT NotAutoChangePrice, ParentGroupCode FROM WareGroups WHERE GroupCode = ?",
                                     {Variant(group)});
        if (r.Rows.empty())
            return 0;
        const std::int64_t value = Int64(r.Rows[0][0]);
        if (value != 0 || group == 0)
            return static_cast<std::int32_t>(value);
        group = static_cast<std::int32_t>(Int64(r.Rows[0][1]));
    }
    return 0;
}

double TWarehouseShopStorage::GetWareLocalGroupExtraByGroupCode(std::int32_t group)
{
    for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
        const auto r = OpenRecordSet("SELECT LocalGroupExtra, ParentGroupCode FROM WareGroups WHERE GroupCode = ?",
                                     {Variant(group)});
        if (r.Rows.empty())
            return 0;
        const double extra = Dbl(r.Rows[0][0]);
        if (extra != 0)
            return extra;
        group = static_cast<std::int32_t>(Int64(r.Rows[0][1]));
        if (group == 0)
            return 0;
    }
    return 0;
}

db::TDeskRows TWarehouseShopStorage::GetWareProps(std::int32_t code)
{
    return OpenRecordSet("SELECT p.propCode AS PropCode, v.prop_value AS PropValue FROM WareProps p LEFT JOIN "
                         "WARE_PROP_VALUES v ON v.code = p.prop_value_code WHERE p.wareCode = ? ORDER BY p.propCode",
                         {Variant(code)});
}

double TWarehouseShopStorage::GetLastExternalIncomeWarePrice(std::int32_t code)
{
    return Dbl(SelectValue(Adapter().FirstRows("SELECT l.incPrice FROM WareComings c INNER JOIN WaresInComings l ON "
                                               "l.wareComingCode = c.code WHERE l.wareCode = ? ORDER BY c.dateTime "
                                               "DESC, c.code DESC",
                                               1),
                           {Variant(code)}));
}

std::int32_t TWarehouseShopStorage::GetProviderPlanningPeriod(std::int32_t provider, std::int32_t months)
{
    return GetProviderPlanningPeriod(provider, months, rtl::Now());
}

std::int32_t TWarehouseShopStorage::GetProviderPlanningPeriod(std::int32_t provider, std::int32_t months,
                                                              rtl::TDateTime now)
{
    std::vector<double> dates;
    for (const auto& r : OpenRecordSet("SELECT dateTime FROM WareComings WHERE providerCode = ? AND dateTime IS NOT "
                                       "NULL ORDER BY dateTime",
                                       {Variant(provider)})
                             .Rows)
        dates.push_back(rtl::VarToDateTime(r[0]).Value());
    const double from = MonthsBack(now, months).Value();
    std::size_t first = 0;
    for (std::size_t i = 0; i < dates.size(); ++i)
        if (dates[i] <= from)
            first = i;
    const std::size_t count = dates.size() - first;
    if (count < 2)
        return 0;
    // The gaps between receipts and from the last one to now add up to the
    // span from the first one to now.
    return static_cast<std::int32_t>(std::lround((now.Value() - dates[first]) / static_cast<double>(count)));
}

std::string TWarehouseShopStorage::DateTimeToStr(rtl::TDateTime value)
{
    return rtl::FormatDateTime("yyy\"-\"mm\"-\"dd hh:nn:ss.zzz", value);
}

}  // namespace data
