/*
 * Holds one remainder per ware in memory and moves whole slices between that map and the database.
 * A saved slice comes in through GetNearestSlice and LoadSliceItems; a finished one goes out
 * through WriteSlice to the slice tables or through ApplySliceToCurrentRems to the ware table. The
 * is_active flag ties the stored side together: the lookup takes only active slices,
 * DisableSlicesAfter clears the flag, and WriteSlice sets it as its last step.
 */
#include "warehouse/stock/stock_slice.h"

#include "data/tradedb/slice_rows.h"
#include "data/tradedb/trade_statements.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/stock/sql_values_p.h"

namespace warehouse::stock {

namespace {

using data::tradedb::ITradeStatements;
using rtl::Variant;

using detail::Missing;
using detail::InTransaction;
using detail::Num;

}  // namespace

// Asking for a ware adds it to the slice, and it will then be saved with it; use Find to look
// without adding. The reference stays valid while other wares are added, because map nodes do not
// move.
TSliceItem& TSlice::GetRestSliceItem(std::int32_t wareCode)
{
    auto it = items_.find(wareCode);
    if (it == items_.end())
        it = items_.emplace(std::piecewise_construct, std::forward_as_tuple(wareCode),
                            std::forward_as_tuple(wareCode, TRemainderValues{}))
                 .first;
    return it->second;
}

const TSliceItem* TSlice::Find(std::int32_t wareCode) const
{
    const auto it = items_.find(wareCode);
    return it == items_.end() ? nullptr : &it->second;
}

// Gives whole units so that prices compare without floating point noise. Halves go to the even
// neighbour: 0.03125 makes 312.5 and gives 312, 0.09375 makes 937.5 and gives 938.
std::int64_t TSlice::GetPrice(const TSliceItem& item)
{
    return rtl::RoundToInt64(static_cast<long double>(item.RetPrice()) * 10000.0L, rtl::Rounding::HalfEven);
}

bool TSlice::IsValid() const
{
    for (const auto& [code, item] : items_)
        if (item.LastDocIsInvalid())
            return false;
    return true;
}

// The strict comparison keeps a slice being rebuilt at this moment from serving as its own
// starting point.
TSliceRef GetNearestSlice(ITradeStatements& db, rtl::TDateTime moment)
{
    const db::TDeskRows rows = db.OpenRecordSet(
        "SELECT code, created_at FROM wslices WHERE created_at < ? AND is_active = 1 ORDER BY created_at DESC",
        {Variant(moment)});
    if (rows.Rows.empty())
        return {};
    return {rtl::VarToInt(rows.Rows[0][0]), rtl::VarToDateTime(rows.Rows[0][1])};
}

void LoadSliceItems(ITradeStatements& db, std::int32_t code, TSlice& slice)
{
    // The outer join keeps wares that have no price row. WriteSlice stores no row for a price of
    // -1, so such a price comes back as 0.
    const db::TDeskRows rows = db.OpenRecordSet(
        "SELECT COALESCE(si.ware_code, sp.ware_code) AS ware_code, si.quantity, si.self_price, sp.retail_price "
        "FROM wslice_items si LEFT OUTER JOIN wslice_prices sp ON sp.slice_code = si.slice_code AND "
        "si.ware_code = sp.ware_code WHERE si.slice_code = ?",
        {Variant(code)});
    for (const auto& row : rows.Rows) {
        const std::int32_t ware = rtl::VarToInt(row[0]);
        slice.GetRestSliceItem(ware) = TSliceItem(ware, {Num(row[1]), Num(row[2]), Num(row[3])});
    }
}

// A Firebird generator works outside transactions: a number taken for a save that later fails is
// not given again.
std::int32_t NewSliceCode(ITradeStatements& db)
{
    return rtl::VarToInt(db.SelectValue("SELECT GEN_ID(GEN_WSLICES_ID, 1) FROM RDB$DATABASE"));
}

void WriteSlice(ITradeStatements& db, const TSlice& slice, std::int32_t code, rtl::TDateTime moment)
{
    InTransaction(db, [&] {
        // A slice rebuilt under its code keeps its name.
        const Variant name = db.SelectValue("SELECT name FROM wslices WHERE code = ?", {Variant(code)});
        // Must follow the reading of the name, which this deletes. Under a new code there is
        // nothing to remove, and the name becomes "Срез 17" for code 17.
        data::tradedb::DeleteSliceRows(db, code);
        db.ExecSQL("INSERT INTO wslices (code, created_at, name, is_active) VALUES (?, ?, ?, 0)",
                   {Variant(code), Variant(moment),
                    Missing(name) || rtl::VarToStr(name).empty() ? Variant("Срез " + std::to_string(code)) : name});
        for (const auto& [ware, item] : slice.Items()) {
            // is_valid looks at the last document only, CORRECT_IN_TIME at the whole replay: a
            // ware going 5, -2, 3 is stored with CORRECT_IN_TIME 0 although it ends above zero.
            db.ExecSQL("INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price, is_valid, invalid_at, "
                       "CORRECT_IN_TIME, Incorrect_at) VALUES (?, ?, ?, ?, ?, NULL, ?, NULL)",
                       {Variant(code), Variant(ware), Variant(item.Quantity()), Variant(item.SelfPrice()),
                        Variant(item.LastDocIsInvalid() ? 0 : 1), Variant(item.WentNegative() ? 0 : 1)});
            if (item.RetPrice() != -1)
                db.ExecSQL("INSERT INTO wslice_prices (slice_code, ware_code, retail_price) VALUES (?, ?, ?)",
                           {Variant(code), Variant(ware), Variant(item.RetPrice())});
        }
        db.ExecSQL("UPDATE wslices SET is_active = 1 WHERE code = ?", {Variant(code)});
    });
}

// Clears only the flag; the rows stay, so the slice can be rebuilt under its code and name. It
// opens no transaction, which lets a caller make it part of its own.
void DisableSlicesAfter(ITradeStatements& db, rtl::TDateTime moment)
{
    db.ExecSQL("UPDATE wslices SET is_active = 0 WHERE created_at >= ?", {Variant(moment)});
}

bool HaveSlicesAfter(ITradeStatements& db, rtl::TDateTime moment)
{
    return rtl::VarToInt(db.SelectValue("SELECT COUNT(code) FROM wslices WHERE created_at > ?", {Variant(moment)})) >
           0;
}

bool HaveDisabledSlicesUpTo(ITradeStatements& db, rtl::TDateTime moment)
{
    return rtl::VarToInt(db.SelectValue("SELECT COUNT(code) FROM wslices WHERE is_active <> 1 AND created_at <= ?",
                                        {Variant(moment)})) > 0;
}

void ApplySliceToCurrentRems(ITradeStatements& db, const TSlice& slice, const std::string& quantityColumn)
{
    // A column name cannot be a bound parameter and is joined into the SQL text, so anything but
    // the two known names is refused before the first write.
    if (quantityColumn != "mainQty" && quantityColumn != "amount")
        throw rtl::Exception("Неизвестное поле количества товара: " + quantityColumn);
    InTransaction(db, [&] {
        // Wares without an item in the slice would otherwise keep their old remainders. A failure
        // later in the loop rolls the zeros back too.
        db.ExecSQL("UPDATE wares SET " + quantityColumn + " = 0, avgSelfPrice = 0, price = 0");
        for (const auto& [ware, item] : slice.Items())
            db.ExecSQL("UPDATE wares SET " + quantityColumn + " = ?, avgSelfPrice = ?, price = ? WHERE code = ?",
                       {Variant(item.Quantity()), Variant(item.SelfPrice()),
                        Variant(static_cast<double>(TSlice::GetPrice(item)) / 10000.0), Variant(ware)});
    });
}

}  // namespace warehouse::stock
