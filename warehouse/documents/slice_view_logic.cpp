/*
 * Builds the slice viewer's queries and turns their rows into plain items, numbers and texts. The
 * three functions that read the database put together SQL text and a parallel list of values, then
 * pass both to one shared row reader, which calls back for each fetched row. Nothing is kept
 * between calls: each query gets its own transaction, and the filter struct belongs to the caller.
 * The remaining functions work in memory on the filter or on the search text.
 */
#include "warehouse/documents/slice_view_logic.h"

#include <cctype>
#include <charconv>

#include "data/firebird/ib_database.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_transaction.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {

namespace {

// The values are bound by position, so their order must follow the question marks in the SQL. The
// callback sees the statement only while it stands on the current row and must copy what it needs.
// An exception from the query or the callback rolls the transaction back and goes on to the
// caller.
void SliceViewRows(data::TibcDatabase& db, const std::string& sql, const std::vector<rtl::Variant>& values,
                   const std::function<void(data::TibcStatement&)>& row)
{
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.SetReadOnly(true);
    tr.SetIsolationLevel(data::TTransactionIsolationLevel::ReadCommitted);
    tr.Start();
    try {
        data::TibcStatement st;
        st.SetDatabase(&db);
        st.SetTransaction(&tr);
        st.SetSQL(sql);
        st.Open(values);
        while (st.FetchNext()) row(st);
        st.Close();
    } catch (...) {
        tr.Rollback();
        throw;
    }
    // The transaction only reads, so there is nothing to commit and a rollback ends it on success
    // too.
    tr.Rollback();
}

bool SliceFlag(data::TibcStatement& st, int i) { return !st.FieldIsNull(i) && rtl::VarToInt(st.GetFieldValue(i)) != 0; }
double SliceValue(data::TibcStatement& st, int i) { return st.FieldIsNull(i) ? 0.0 : rtl::VarToDouble(st.GetFieldValue(i)); }
std::string SliceText(data::TibcStatement& st, int i) { return st.FieldIsNull(i) ? std::string() : rtl::VarToStr(st.GetFieldValue(i)); }

}  // namespace

void SetSliceWaresShown(TSliceViewFilter& filter, bool shown)
{
    filter.wares = shown;
    if (!shown && !filter.services) filter.services = true;
}

void SetSliceServicesShown(TSliceViewFilter& filter, bool shown)
{
    filter.services = shown;
    if (!shown && !filter.wares) filter.wares = true;
}

std::vector<TSliceItem> LoadSliceItems(data::TibcDatabase& db, std::int32_t sliceCode, std::int32_t groupCode,
                                       const TSliceViewFilter& filter)
{
    // The slice code is tested in the join conditions, not in WHERE, so a ware without a slice row
    // stays in the result with nulls in the slice columns. The row callback reads columns by
    // index, 0 to 12, so a change to this list must be matched there.
    std::string sql =
        "SELECT w.code, w.name, w.groupCode, g.groupName, u.name, i.ware_code, i.quantity, i.self_price, "
        "p.retail_price, i.is_valid, i.invalid_at, i.correct_in_time, w.isService "
        "FROM wares w LEFT JOIN wslice_items i ON i.ware_code = w.code AND i.slice_code = ? "
        "LEFT JOIN wslice_prices p ON p.ware_code = w.code AND p.slice_code = ? "
        "LEFT JOIN UnitDict u ON u.code = w.units LEFT JOIN WareGroups g ON g.groupCode = w.groupCode";
    std::vector<rtl::Variant> values = {rtl::Variant(sliceCode), rtl::Variant(sliceCode)};
    if (filter.onlyBundl)
        sql += " WHERE EXISTS (SELECT 1 FROM wares_Bundling b WHERE b.ware_code = w.code)";
    else
        sql += " WHERE 1 = 1";
    // This mark comes after the two in the joins, so its value goes last.
    if (groupCode != -1) {
        sql += " AND w.groupCode = ?";
        values.emplace_back(groupCode);
    }
    // A null isService counts as a ware. With both kinds off, this condition and the next exclude
    // each other and no row comes back.
    if (!filter.services) sql += " AND COALESCE(w.isService, 0) = 0";
    if (!filter.wares) sql += " AND w.isService = 1";
    if (filter.wares) {
        // A negative quantity counts as a rest too. Services shown alongside are let through
        // whatever their quantity.
        if (filter.onlyWithRest)
            sql += filter.services ? " AND ((i.quantity <> 0 AND i.quantity IS NOT NULL) OR w.isService = 1)"
                                   : " AND i.quantity <> 0 AND i.quantity IS NOT NULL";
        // A null flag fails this comparison, so wares without a slice row drop out here, as they
        // do in the next condition.
        if (filter.onlyInvalid) sql += " AND i.is_valid = 0";
        if (filter.onlyWentNegative) sql += " AND i.correct_in_time = 0";
    }
    sql += " ORDER BY w.name, w.code";
    std::vector<TSliceItem> items;
    SliceViewRows(db, sql, values, [&](data::TibcStatement& st) {
        TSliceItem item;
        item.code = st.FieldIsNull(0) ? 0 : rtl::VarToInt(st.GetFieldValue(0));
        item.name = SliceText(st, 1);
        item.groupCode = st.FieldIsNull(2) ? 0 : rtl::VarToInt(st.GetFieldValue(2));
        item.groupName = SliceText(st, 3);
        item.unitName = SliceText(st, 4);
        // The join matches on this column, so it is null only when no slice row was found.
        item.inSlice = !st.FieldIsNull(5);
        item.qty = SliceValue(st, 6);
        item.selfPrice = SliceValue(st, 7);
        item.retPrice = SliceValue(st, 8);
        item.selfSum = item.qty * item.selfPrice;
        item.retSum = item.qty * item.retPrice;
        const bool service = SliceFlag(st, 12);
        // A ware without a row in the slice is valid and always valid.
        item.isValid = !item.inSlice || SliceFlag(st, 9) || service;
        item.allwaysValid = !item.inSlice || SliceFlag(st, 11) || service;
        if (!item.isValid && !st.FieldIsNull(10)) item.wasInvalidAt = rtl::VarToDateTime(st.GetFieldValue(10));
        if (!item.allwaysValid && !st.FieldIsNull(10)) item.wasIncorrectAt = rtl::VarToDateTime(st.GetFieldValue(10));
        items.push_back(std::move(item));
    });
    return items;
}

double SliceGroupWareCount(data::TibcDatabase& db, std::int32_t sliceCode, std::int32_t groupCode)
{
    // SUM without matching rows still yields one row, holding null, which is read as 0.
    std::string sql = "SELECT SUM(i.quantity) FROM wslice_items i JOIN wares w ON w.code = i.ware_code "
                      "WHERE i.slice_code = ?";
    std::vector<rtl::Variant> values = {rtl::Variant(sliceCode)};
    if (groupCode != -1) {
        sql += " AND w.groupCode = ?";
        values.emplace_back(groupCode);
    }
    double sum = 0;
    SliceViewRows(db, sql, values, [&](data::TibcStatement& st) { sum = SliceValue(st, 0); });
    return sum;
}

std::optional<std::int32_t> SliceSearchCode(const std::string& text)
{
    std::size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    if (a == b) return std::nullopt;
    std::int32_t code = 0;
    // Parsing must use up the whole trimmed text: " 42 " gives 42, while "42a" stops early, "+42"
    // does not parse and a number beyond 32 bits reports a range error, so all three give nothing.
    const auto [end, ec] = std::from_chars(text.data() + a, text.data() + b, code);
    if (ec != std::errc() || end != text.data() + b || code < 0) return std::nullopt;
    return code;
}

std::optional<std::int32_t> SliceWareGroup(data::TibcDatabase& db, std::int32_t wareCode)
{
    std::optional<std::int32_t> group;
    // Without such a ware the callback never runs and the result stays empty; a ware with a null
    // group gives 0.
    SliceViewRows(db, "SELECT groupCode FROM wares WHERE code = ?", {rtl::Variant(wareCode)},
                  [&](data::TibcStatement& st) { group = st.FieldIsNull(0) ? 0 : rtl::VarToInt(st.GetFieldValue(0)); });
    return group;
}

std::string SliceFilterText(const TSliceViewFilter& filter)
{
    std::string text;
    auto join = [](std::string& to, const char* part) {
        if (!to.empty()) to += " и ";
        to += part;
    };
    if (filter.services) join(text, "услуги");
    if (filter.wares) join(text, "товары");
    std::string choices;
    if (filter.wares) {
        if (filter.onlyWithRest) join(choices, "только с остатком");
        if (filter.onlyInvalid) join(choices, "только некорректные");
        if (filter.onlyWentNegative) join(choices, "только уходившие в минус");
    }
    if (!choices.empty()) text += " (" + choices + ")";
    return text;
}

}  // namespace warehouse
