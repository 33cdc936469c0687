/*
 * Removes stock slices from the trade database and does a shift close's work there. The close
 * lists the slices made since the shift began and deletes each in a transaction of its own. An
 * error rolls that slice back and ends the slice step, and the close logs it and goes on to the
 * next step.
 */
#include "data/tradedb/slice_rows.h"

#include <exception>

#include "data/shop/fb_ware_stat.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/trade_statements.h"
#include "platform/rtl/variant_convert.h"

namespace data::tradedb {

void DeleteSliceRows(ITradeStatements& db, std::int32_t sliceCode)
{
    const std::vector<rtl::Variant> code{rtl::Variant(sliceCode)};
    // The wslices row goes last, so that a failure part way with no transaction open still leaves
    // a code to find and delete again.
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
        // The error may come from the commit itself, so the transaction is rolled back only if it
        // is still open.
        if (db_.InTransaction())
            db_.RollbackTransaction();
        throw;
    }
}

void TWareSliceUtils::DeleteSlicesCreatedAfter(rtl::TDateTime moment)
{
    // All codes are read before the first delete. A slice made exactly at the moment stays, and
    // slices deleted before a failing one stay deleted.
    const db::TDeskRows rows =
        db_.OpenRecordSet("SELECT code FROM wslices WHERE created_at > ?", {rtl::Variant(moment)});
    for (const auto& row : rows.Rows)
        DeleteSlice(rtl::VarToInt(row[0]));
}

void CloseShiftInTradeDb(TShopStorage& shop, rtl::TDateTime shiftStart,
                         const std::function<void(const std::string&)>& log)
{
    if (!shop.IsInitialized() || !shop.UsesFB())
        return;
    const auto step = [&log](const char* what, const std::function<void()>& run) {
        try {
            run();
        } catch (const std::exception& e) {
            if (log)
                log(std::string(what) + ": " + e.what());
        }
    };
    step("Срезы остатков за смену не удалены", [&] {
        TShopStorageStatements statements(shop);
        TWareSliceUtils(statements).DeleteSlicesCreatedAfter(shiftStart);
    });
    step("Статистика продаж товаров за смену не добавлена", [] { station::AppendFbWareStatByRelay(); });
    step("Событие закрытия смены не передано складу", [&] { shop.PostRelayClosedEvent(); });
}

}  // namespace data::tradedb
