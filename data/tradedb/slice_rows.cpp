#include "data/tradedb/slice_rows.h"

#include "data/tradedb/trade_statements.h"
#include "platform/rtl/variant_convert.h"

namespace data::tradedb {

void DeleteSliceRows(ITradeStatements& db, std::int32_t sliceCode)
{
    const std::vector<rtl::Variant> code{rtl::Variant(sliceCode)};
    db.ExecSQL("DELETE FROM wslice_items  WHERE slice_code = ?", code);
    db.ExecSQL("DELETE FROM wslice_prices WHERE slice_code = ?", code);
    db.ExecSQL("DELETE FROM wslices       WHERE code = ?", code);
}

void TWareSliceUtils::DeleteSlice(std::int32_t sliceCode)
{
    db_.StartTransaction();
    try {
        DeleteSliceRows(db_, sliceCode);
        db_.CommitTransaction();
    } catch (...) {
        if (db_.InTransaction())
            db_.RollbackTransaction();
        throw;
    }
}

void TWareSliceUtils::DeleteSlicesCreatedAfter(rtl::TDateTime moment)
{
    const db::TDeskRows rows =
        db_.OpenRecordSet("SELECT code FROM wslices WHERE created_at > ?", {rtl::Variant(moment)});
    for (const auto& row : rows.Rows)
        DeleteSlice(rtl::VarToInt(row[0]));
}

}  // namespace data::tradedb
