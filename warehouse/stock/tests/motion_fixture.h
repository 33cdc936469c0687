// Scripted document rows for the ware motion's tests: each kind's query
// answers the rows the test gave for that kind, with the InPeriod column
// the real query computes from the period's start.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/variant_convert.h"
#include "warehouse/stock/motion_sequence.h"

namespace warehouse::testing {

using rtl::Variant;

using TRow = std::map<std::string, Variant>;

// Takes the place of the database behind the ware motion: the source answers each query with the
// rows scripted for its kind, and a row reader walks through them. Tests set byKind and
// periodStart before a run, since the rows are copied and marked when a query is opened.
class TScriptedRows final : public IMotionRows {
public:
    explicit TScriptedRows(std::vector<TRow> rows) : rows_(std::move(rows)) {}
    int RowCount() override { return static_cast<int>(rows_.size()); }
    bool Eof() override { return at_ >= rows_.size(); }
    void Next() override { ++at_; }
    // A column the test did not set reads as an empty Variant. Call this only while Eof is false,
    // as the row index is not checked.
    Variant Value(std::string_view column) override
    {
        const auto it = rows_[at_].find(std::string(column));
        return it == rows_[at_].end() ? Variant() : it->second;
    }

private:
    std::vector<TRow> rows_;
    std::size_t at_ = 0;
};

class TScriptedSource final : public IMotionSource {
public:
    std::optional<TMotionStart> LastSliceBefore(std::int32_t, rtl::TDateTime) override { return slice; }
    std::optional<TMotionStart> LastStockCountBefore(std::int32_t, rtl::TDateTime, bool) override { return count; }
    std::unique_ptr<IMotionRows> OpenRows(const std::string& sql) override
    {
        sqls.push_back(sql);
        const std::size_t as = sql.find(" AS JournalDocKindName");
        // The kind is the number just before the alias: ", 4 AS JournalDocKindName" gives 4.
        const std::size_t from = sql.rfind(", ", as) + 2;
        const int kind = std::stoi(sql.substr(from, as - from));
        // A copy, so a second run finds the script unchanged. A kind without a script gets an
        // empty list.
        std::vector<TRow> rows = byKind[kind];
        // What the query's InPeriod column says.
        for (TRow& r : rows) r["InPeriod"] = Variant(rtl::VarToDateTime(r["DocDate"]) >= periodStart ? 1 : 0);
        return std::make_unique<TScriptedRows>(std::move(rows));
    }
    std::string ProviderName(std::int32_t c) override { return c == 3 ? "ООО Поставка" : ""; }
    std::string TradeObjName(std::int32_t c) override { return c == 2 ? "Магазин 2" : ""; }
    std::string ClientName(std::int32_t c) override { return c == 5 ? "ИП Клиент" : ""; }
    bool RelayInProgress() override { return relay; }

    std::optional<TMotionStart> slice, count;
    std::map<int, std::vector<TRow>> byKind;
    std::vector<std::string> sqls;
    bool relay = true;
    rtl::TDateTime periodStart;
};

// A document row of the kind's query.
inline TRow Doc(rtl::TDateTime date, int opid, double qty, std::map<std::string, Variant> more = {})
{
    // Entries of more overwrite these defaults, so a test names only what differs: a RetPrice of
    // 12 replaces the 10.
    TRow r{{"DocDate", Variant(date)}, {"OPID", Variant(opid)},     {"DocNo", Variant("N" + std::to_string(opid))},
           {"Quantity", Variant(qty)}, {"SelfPrice", Variant(6.0)}, {"RetPrice", Variant(10.0)}};
    for (auto& [k, v] : more) r[k] = v;
    return r;
}

}  // namespace warehouse::testing
