/*
 * Deletes wares and moves them between groups, with the checks and notices that go with each.
 * Delete asks CheckDelete for an obstacle, then the operator for consent, changes the tables in
 * one transaction, and tells the event log and resets the version only after the commit.
 * PutWareInNewGroup updates the row, reads it back and logs what it read. The context's event log
 * and callbacks are tested before use, while its storage is dereferenced at construction.
 */
#include "warehouse/catalog/ware_ops.h"

#include "core/base/runtime/log.h"
#include "data/events/catalogue_records.h"
#include "data/events/shop_event_log.h"
#include "data/shop/shop_storage.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/catalog_values_p.h"
#include "warehouse/catalog/ware_card.h"
#include "warehouse/catalog/ware_cat_logic.h"

namespace warehouse {
namespace {

using rtl::Variant;

struct TWareKeepingDocs {
    const char* header;
    // The table of the document's ware lines; the check relies on it having a wareCode column.
    const char* lines;
    // The column of the lines table that holds the code of the header row.
    const char* link;
    // Ends in "№" because the document number is appended to it directly.
    const char* refusal;
};
// The document kinds in the order they are looked at.
const TWareKeepingDocs kWareKeepingDocs[] = {
    {"wareComings", "waresInComings", "wareComingCode", "Нельзя удалить товар, так как есть прием товара №"},
    {"wareMovings", "waresInMovings", "wareMovingCode", "Нельзя удалить товар, так как есть перемещение товара №"},
    {"wareOps", "waresInOps", "wareOpCode", "Нельзя удалить товар, так как есть документ №"},
    {"wareCashlessExpenditure", "wareCashlessExpenditureDetails", "WareCashlessExpenditureCode",
     "Нельзя удалить товар, так как есть безналичный расход №"},
};

// The document time as the record set's text of a date-time.
std::string WareOpsTimeText(const Variant& v)
{
    // A document without a time still gives a refusal, which then ends after " от ".
    if (catalog_values::Absent(v))
        return {};
    return rtl::DateTimeToStr(rtl::TDateTime(rtl::VarToDouble(v)));
}

}  // namespace

// Reads the storage from context_, not from the parameter, which has been moved from by then. This
// needs context_ declared before storage_ in the class.
TWareOps::TWareOps(TWareOpsContext context) : context_(std::move(context)), storage_(*context_.Storage) {}

std::optional<std::string> TWareOps::CheckDelete(std::int32_t code)
{
    using catalog_values::Text;
    for (const TWareKeepingDocs& d : kWareKeepingDocs) {
        // Table and column names come from the constant table above, so they can be joined into
        // the text; the ware code is bound. One row is enough to refuse.
        const std::string sql = storage_.Adapter().FirstRows(std::string("SELECT d.docNo, d.dateTime FROM ") + d.header +
                                                                 " d JOIN " + d.lines + " l ON l." + d.link +
                                                                 " = d.code WHERE l.wareCode = ?",
                                                             1);
        const db::TDeskRows rows = storage_.OpenRecordSet(sql, {Variant(code)});
        if (!rows.Rows.empty())
            return std::string(d.refusal) + Text(rows.Rows[0][0]) + " от " + WareOpsTimeText(rows.Rows[0][1]);
    }
    // The inner joins count a sale line only when its interval and that interval's relay both
    // exist.
    const Variant sold = storage_.SelectValue(
        "SELECT COUNT(*) FROM Relay_Sell_Details d JOIN Relay_Sell_Intervals i ON i.Code = d.Interval_Code "
        "JOIN Relays r ON r.Code = i.Relay_Code WHERE d.Ware_Code = ?",
        {Variant(code)});
    if (catalog_values::Int(sold) != 0)
        return std::string(kSoldRefusal);
    return std::nullopt;
}

std::optional<std::string> TWareOps::Delete(std::int32_t code, const std::string& name, bool askNothing)
{
    core::Log(kWareCatLogTag, "Удаление товара с кодом: " + std::to_string(code) + " <" + name + ">");
    // The check precedes the question, so the operator is not asked to confirm a deletion that
    // would be refused.
    if (auto stop = CheckDelete(code))
        return stop;
    // A "no" returns an empty string, not nullopt, so callers must test has_value() before the
    // text: nullopt alone means deleted.
    if (!askNothing && context_.Confirm && !context_.Confirm(kDeleteQuestion))
        return std::string();
    const bool keep = context_.KeepsDeletedCodes && context_.KeepsDeletedCodes();
    storage_.StartTransaction();
    try {
        storage_.ExecSQL("DELETE FROM Wares WHERE Code = ?", {Variant(code)});
        storage_.ExecSQL("DELETE FROM BarCodes WHERE WareCode = ?", {Variant(code)});
        // The count runs only when codes are kept, and within the transaction, so the insert is
        // decided and undone together with the deletions.
        if (keep && catalog_values::Int(storage_.SelectValue("SELECT COUNT(*) FROM DeletedWares WHERE Code = ?",
                                                             {Variant(code)})) == 0)
            storage_.ExecSQL("INSERT INTO DeletedWares (Code) VALUES (?)", {Variant(code)});
        storage_.CommitTransaction();
    } catch (...) {
        // Covers a failing commit too. Rethrowing skips the event and the version reset below.
        storage_.RollbackTransaction();
        throw;
    }
    if (context_.EventLog)
        context_.EventLog->LogItemDeleted(7, code);
    if (context_.ResetWaresVer)
        context_.ResetWaresVer();
    core::Log(kWareCatLogTag, "Удален товар с кодом: " + std::to_string(code));
    return std::nullopt;
}

bool TWareOps::PutWareInNewGroup(std::int32_t wareCode, std::int32_t groupCode)
{
    storage_.ExecSQL("UPDATE Wares SET GroupCode = ? WHERE Code = ?", {Variant(groupCode), Variant(wareCode)});
    data::TWareChangeRec rec;
    if (!StoredWareChange(storage_, wareCode, rec))
        return false;
    if (context_.EventLog)
        context_.EventLog->LogWareChange(rec);
    core::Log(kWareCatLogTag, " Изменена группа у товара: " + std::to_string(wareCode) +
                                  ". Новая группа: " + std::to_string(groupCode));
    return true;
}

}  // namespace warehouse
