/*
 * Finds wares that share a barcode and either reports them or merges them into one ware. JoinAll
 * picks the main wares and hands each to JoinWare, which looks up the other holders of the main
 * ware's barcodes and, outside report mode, passes them to ExchangeCodes. That method moves the
 * duplicate's rows to the main ware and deletes the duplicate, in one transaction per pair, so
 * pairs joined earlier stay joined when a later one fails. Progress and refusals go to the
 * caller's memo; database errors leave as exceptions.
 */
#include "warehouse/catalog/join_wares.h"

#include "data/events/catalogue_records.h"
#include "data/events/shop_event_log.h"
#include "data/shop/shop_storage.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/catalog_values_p.h"

namespace warehouse {
namespace {

using rtl::Variant;

// The lines that name a ware and that the join does not move.
struct TJoinKeepingLines {
    const char* table;
    const char* column;
};
// One row here in any of these tables is enough to refuse the join. The names are pasted into the
// SQL text of ExchangeCodes, so they must stay constants.
const TJoinKeepingLines kJoinKeepingLines[] = {
    {"WaresInOps", "WareCode"},
    {"WareCashlessExpenditureDetails", "WareCode"},
    {"ReservingWaresDetails", "WareCode"},
    {"relay_sell_details", "Ware_Code"},
};

}  // namespace

// storage_ is bound through context_, so Storage must not be null and the class must declare
// context_ before storage_: members are initialised in declaration order.
TWareJoin::TWareJoin(TWareJoinContext context) : context_(std::move(context)), storage_(*context_.Storage) {}

// A code with no ware still gives a caption, with an empty name before the code.
std::string TWareJoin::Caption(std::int32_t mainCode)
{
    const db::TDeskRows rows = storage_.OpenRecordSet("SELECT Name FROM Wares WHERE Code = ?", {Variant(mainCode)});
    const std::string name = rows.Rows.empty() ? std::string() : catalog_values::Text(rows.Rows[0][0]);
    return "Проверка повторяющих штрихкодов для " + name + " (" + std::to_string(mainCode) + ")";
}

void TWareJoin::JoinWare(std::int32_t mainCode, bool report, std::vector<std::string>& memo)
{
    using catalog_values::Int;
    using catalog_values::Text;
    const db::TDeskRows barcodes =
        storage_.OpenRecordSet("SELECT BarCode FROM BarCodes WHERE WareCode = ?", {Variant(mainCode)});
    if (barcodes.Rows.empty()) {
        memo.push_back("  У товара нет штрихкодов.");
        return;
    }
    for (const auto& b : barcodes.Rows) {
        const std::string barcode = Text(b[0]);
        if (report)
            memo.push_back("Проверка штрихкода - " + barcode + "...");
        // Queried afresh for each barcode, so a ware already joined through an earlier barcode
        // does not come up again.
        const db::TDeskRows holders = storage_.OpenRecordSet(
            "SELECT WareCode FROM BarCodes WHERE BarCode = ? AND WareCode <> ?", {Variant(barcode), Variant(mainCode)});
        if (holders.Rows.empty()) {
            memo.push_back("  Повторяющих штрихкодов не найдено.");
            continue;
        }
        for (const auto& h : holders.Rows) {
            const std::int32_t other = Int(h[0]);
            const db::TDeskRows ware = storage_.OpenRecordSet("SELECT Name FROM Wares WHERE Code = ?", {Variant(other)});
            // This also covers a ware listed twice for one barcode: the first pass joined and
            // deleted it.
            if (ware.Rows.empty())
                continue;  // a barcode row of a ware that no longer exists
            const std::string name = Text(ware.Rows[0][0]);
            if (report) {
                memo.push_back("  Найден повторяющий штрихкод у товара " + name + " (" + std::to_string(other) + ")");
            } else if (ExchangeCodes(other, mainCode, barcode, memo)) {
                memo.push_back("Товар удален: " + name);
            }
        }
    }
}

void TWareJoin::JoinAll(bool report, std::vector<std::string>& memo)
{
    // The lowest code holding a shared barcode becomes the main ware. With barcode A on wares 3
    // and 8 and B on 3 and 9, DISTINCT yields 3 once. The join to Wares leaves out barcode rows
    // without a ware, and COUNT(DISTINCT) ignores one ware carrying the same barcode twice.
    const db::TDeskRows mains = storage_.OpenRecordSet(
        "SELECT DISTINCT MIN(b.WareCode) FROM BarCodes b JOIN Wares w ON w.Code = b.WareCode GROUP BY b.BarCode "
        "HAVING COUNT(DISTINCT b.WareCode) > 1");
    if (mains.Rows.empty()) {
        memo.push_back("  Повторяющих штрихкодов не найдено.");
        return;
    }
    for (const auto& m : mains.Rows) {
        const std::int32_t main = catalog_values::Int(m[0]);
        // A main ware joined into an earlier one is gone by now.
        if (storage_.OpenRecordSet("SELECT Code FROM Wares WHERE Code = ?", {Variant(main)}).Rows.empty())
            continue;
        memo.push_back(Caption(main));
        JoinWare(main, report, memo);
    }
}

// Returns false, with the reason in memo and nothing changed, when the duplicate is still
// referenced; true once the join is committed.
bool TWareJoin::ExchangeCodes(std::int32_t duplicate, std::int32_t mainCode, const std::string& barcode,
                              std::vector<std::string>& memo)
{
    for (const TJoinKeepingLines& k : kJoinKeepingLines) {
        const Variant n = storage_.SelectValue(
            std::string("SELECT COUNT(*) FROM ") + k.table + " WHERE " + k.column + " = ?", {Variant(duplicate)});
        if (catalog_values::Int(n) != 0) {
            memo.push_back("  Товар " + std::to_string(duplicate) +
                           " не объединён: на него ссылаются строки документов или продаж, которые слияние не "
                           "переносит");
            return false;
        }
    }
    struct TMoved {
        std::string barcode;
        std::int32_t unit = 0;
        double multiplier = 1;
    };
    std::vector<TMoved> moved;
    const Variant d(duplicate), m(mainCode);
    storage_.StartTransaction();
    try {
        storage_.ExecSQL("UPDATE WaresInComings SET WareCode = ? WHERE WareCode = ?", {m, d});
        storage_.ExecSQL("UPDATE WaresInMovings SET WareCode = ? WHERE WareCode = ?", {m, d});
        storage_.ExecSQL("DELETE FROM BarCodes WHERE WareCode = ? AND BarCode = ?", {d, Variant(barcode)});
        // Another barcode both wares carry stays the main ware's one row.
        storage_.ExecSQL("DELETE FROM BarCodes WHERE WareCode = ? AND BarCode IN (SELECT m.BarCode FROM BarCodes m "
                         "WHERE m.WareCode = ?)",
                         {d, m});
        // Read after the deletes and before the update, since afterwards these rows cannot be told
        // from the main ware's own. If main has A and B and the duplicate A, B and C, only C is
        // left to collect. A null multiplier counts as 1.
        for (const auto& r : storage_
                                 .OpenRecordSet("SELECT BarCode, UnitCode, Multiplier FROM BarCodes WHERE WareCode = ?",
                                                {d})
                                 .Rows)
            moved.push_back({catalog_values::Text(r[0]), catalog_values::Int(r[1]),
                             catalog_values::Absent(r[2]) ? 1.0 : rtl::VarToDouble(r[2])});
        storage_.ExecSQL("UPDATE BarCodes SET WareCode = ? WHERE WareCode = ?", {m, d});
        storage_.ExecSQL("UPDATE WareSell SET WareCode = ? WHERE WareCode = ?", {m, d});
        storage_.ExecSQL("UPDATE WareStat SET WareCode = ? WHERE WareCode = ?", {m, d});
        // Last, once the rows naming the duplicate have been moved or deleted.
        storage_.ExecSQL("DELETE FROM Wares WHERE Code = ?", {d});
        storage_.CommitTransaction();
    } catch (...) {
        storage_.RollbackTransaction();
        throw;
    }
    // Reached only after the commit, so a rolled-back join is neither counted nor logged.
    ++joined_;
    if (context_.EventLog) {
        context_.EventLog->LogItemDeleted(7, duplicate);
        // The moved barcodes are announced under the main ware's code, after the duplicate's
        // deletion; those the main ware already had get no event.
        for (const TMoved& b : moved) {
            data::TNewBarCodeRec rec;
            rec.wc = mainCode;
            rec.qty = static_cast<float>(b.multiplier);
            rec.aux = b.unit;
            rec.bc = b.barcode;
            context_.EventLog->LogNewBarCode(rec);
        }
    }
    if (context_.ResetWaresVer)
        context_.ResetWaresVer();
    return true;
}

}  // namespace warehouse
