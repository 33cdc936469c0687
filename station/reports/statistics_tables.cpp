/*
 * Turns plain sums into two finished tables, with rows gathered by key and names fetched through
 * callbacks. The realization builder keeps its rows in a map ordered by payment type, adds
 * subtotals under keys that sort first, and copies the map out as the final order. The account
 * builder uses its maps just to find a column or a row by code, then sorts the rows by client name
 * and appends the total last. Neither keeps state between calls.
 */
#include "station/reports/statistics_tables.h"

#include <algorithm>
#include <map>


namespace station::reports {

namespace {

using rtl::Currency;

// Both cell vectors get their full length here, so callers can index them by product position. The
// cells start as nullopt, which is not the same as a zero.
TRealizationRow EmptyRow(std::int32_t paymentType, std::string name, std::size_t products)
{
    TRealizationRow row;
    row.paymentType = paymentType;
    row.name = std::move(name);
    row.volumes.resize(products);
    row.sums.resize(products);
    return row;
}

}  // namespace

TRealizationTable BuildRealizationTable(const std::vector<TStatProduct>& products,
                                        const std::vector<std::vector<TRealizationEntry>>& entries,
                                        const std::function<std::string(std::int32_t)>& paymentName,
                                        const std::string& currencySign)
{
    const std::size_t n = products.size();
    TRealizationTable t;
    t.titles.push_back("Тип оплаты");
    for (const TStatProduct& p : products) {
        t.titles.push_back(p.name + "|" + p.unit + ".");
        t.titles.push_back(p.name + "|" + currencySign);
    }
    t.titles.push_back("ИТОГО|Объем");
    t.titles.push_back("ИТОГО|Сумма");

    std::map<std::int32_t, TRealizationRow> byType;
    // A product without an entry list keeps empty cells, and lists beyond the last product are
    // ignored.
    for (std::size_t k = 0; k < n && k < entries.size(); ++k)
        for (const TRealizationEntry& e : entries[k]) {
            auto it = byType.find(e.paymentType);
            if (it == byType.end())
                it = byType.emplace(e.paymentType, EmptyRow(e.paymentType, paymentName(e.paymentType), n)).first;
            // The cell is assigned, not added to, so a product's list should hold one entry per
            // payment type; a repeated type replaces the earlier values.
            it->second.volumes[k] = e.volume;
            it->second.sums[k] = e.sum;
        }

    for (auto& [type, row] : byType) {
        double volume = 0;
        std::int64_t sum = 0;  // 1/10000 units
        for (std::size_t k = 0; k < n; ++k) {
            volume += row.volumes[k].value_or(0);
            sum += row.sums[k].value_or(Currency()).Raw();
        }
        // Volume and sum are tested separately, so a row with money but no volume still shows its
        // total sum.
        if (volume != 0)
            row.totalVolume = volume;
        if (sum != 0)
            row.totalSum = Currency::FromRaw(sum);
    }

    struct TRange {
        std::int32_t type;
        const char* name;
        std::int32_t from, to;
    };
    // The ranges overlap on purpose of the totals: type -2 counts as cash and in the grand total,
    // type 5 as cashless and in the grand total. A type below -3 enters no subtotal.
    const TRange ranges[] = {{kRealizationCash, "Всего за наличные", -3, 0},
                             {kRealizationCashless, "Всего по б/н расчету", 1, 2147483647},
                             {kRealizationAll, "ИТОГО", -3, 2147483647}};
    std::vector<TRealizationRow> subtotals;
    for (const TRange& r : ranges) {
        std::vector<const TRealizationRow*> in;
        for (const auto& [type, row] : byType)
            if (type >= r.from && type <= r.to)
                in.push_back(&row);
        // With types 0, 1 and 2 the cash range holds one row and gets no subtotal, so the table's
        // rows are -1002, -1000, 0, 1, 2.
        if (in.size() < 2)
            continue;
        TRealizationRow total = EmptyRow(r.type, r.name, n);
        for (std::size_t k = 0; k < n; ++k) {
            double volume = 0;
            std::int64_t sum = 0;
            for (const TRealizationRow* row : in) {
                volume += row->volumes[k].value_or(0);
                sum += row->sums[k].value_or(Currency()).Raw();
            }
            // A product nobody in the range took stays empty.
            if (volume != 0) {
                total.volumes[k] = volume;
                total.sums[k] = Currency::FromRaw(sum);
            }
        }
        double volume = 0;
        std::int64_t sum = 0;
        for (const TRealizationRow* row : in) {
            volume += row->totalVolume.value_or(0);
            sum += row->totalSum.value_or(Currency()).Raw();
        }
        // Here the sum depends on the volume: when the volumes add up to zero, both total cells
        // stay empty.
        if (volume != 0) {
            total.totalVolume = volume;
            total.totalSum = Currency::FromRaw(sum);
        }
        subtotals.push_back(std::move(total));
    }
    for (TRealizationRow& s : subtotals)
        byType.emplace(s.paymentType, std::move(s));
    for (auto& [type, row] : byType)
        t.rows.push_back(std::move(row));
    return t;
}

TAccountOutputTable BuildAccountOutput(const std::vector<TStatProduct>& products, bool goodsSold,
                                       const std::vector<TAccountOutputSum>& sums,
                                       const std::function<std::optional<std::string>(std::int32_t)>& clientName)
{
    TAccountOutputTable t;
    // The sum column is always the last of the value fields.
    const std::size_t room = kAccountOutputColumns - 1 - (goodsSold ? 1 : 0);
    if (goodsSold)
        t.columns.push_back({"Товары", true, 14});
    std::map<std::int32_t, std::size_t> columnOf;  // product code -> column
    for (const TStatProduct& p : products) {
        // Testing before adding means that a list that fits exactly is not marked as cut. With
        // goods sold 18 products fit (20 less goods and sum), otherwise 19.
        if (columnOf.size() == room) {
            t.cut = true;
            break;
        }
        columnOf[p.code] = t.columns.size();
        t.columns.push_back({p.name + ", " + p.unit, false, 10});
    }
    const std::size_t sumColumn = t.columns.size();
    t.columns.push_back({"Сумма", true, 16});

    // An aggregate over no rows answers one row without a client.
    if (sums.empty() || !sums.front().clientCode)
        return t;
    std::vector<double> totals(t.columns.size(), 0);
    std::map<std::int32_t, std::size_t> rowOf;
    for (const TAccountOutputSum& s : sums) {
        // Dropped before a client row is made, so a client with nothing but such amounts does not
        // appear, and their cost is missing from the totals too.
        if (!s.clientCode || s.amount < 0.01)
            continue;
        const std::int32_t client = *s.clientCode;
        auto it = rowOf.find(client);
        if (it == rowOf.end()) {
            TAccountOutputRow row;
            row.clientCode = client;
            if (client < 0)
                row.clientName = "<Разные>";
            else if (std::optional<std::string> name = clientName(client))
                row.clientName = *name;
            else
                row.clientName = "<Удаленный клиент №" + std::to_string(client) + ">";
            row.values.assign(t.columns.size(), 0);
            // An index is kept rather than a pointer, because t.rows may reallocate as it grows.
            it = rowOf.emplace(client, t.rows.size()).first;
            t.rows.push_back(std::move(row));
        }
        TAccountOutputRow& row = t.rows[it->second];
        const double cost = s.cost.ToDouble();
        if (s.productCode == 0 && goodsSold) {
            row.values[0] += cost;
            totals[0] += cost;
        } else if (const auto c = columnOf.find(s.productCode); c != columnOf.end()) {
            row.values[c->second] += s.amount;
            totals[c->second] += s.amount;
        }
        // The cost counts even when the product has no column, so the sum can exceed what the
        // visible products explain.
        row.values[sumColumn] += cost;
        totals[sumColumn] += cost;
    }
    if (t.rows.empty())
        return t;
    // Sorting comes before the total is appended, which keeps "ИТОГО" last. It also makes the
    // indexes in rowOf stale. Equal names, such as several negative codes, keep their order of
    // first appearance.
    std::stable_sort(t.rows.begin(), t.rows.end(),
                     [](const TAccountOutputRow& a, const TAccountOutputRow& b) { return a.clientName < b.clientName; });
    TAccountOutputRow total;
    total.clientCode = TAccountOutputRow::kAccountTotalClient;
    total.clientName = "ИТОГО";
    total.values = totals;
    t.rows.push_back(std::move(total));
    return t;
}

}  // namespace station::reports
