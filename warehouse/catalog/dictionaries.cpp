/*
 * Reads and writes the small lookup tables behind ware cards, with SQL text built here and run
 * through the shop storage. For units and properties a grid row travels from Load through NewCode
 * and Post, and Post compares it with the row as read to choose between doing nothing, an UPDATE
 * and an INSERT. Origins work differently: Load fills a list in memory, Append, Edit and Remove
 * change that list and raise a flag, and Close replaces the table from it. Alcohol types write
 * straight to the table, with no rights check and no event.
 */
#include "warehouse/catalog/dictionaries.h"

#include <algorithm>

#include "data/events/catalogue_records.h"
#include "data/events/shop_event_log.h"
#include "data/shop/shop_storage.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/catalog_values_p.h"

namespace warehouse {
namespace {

using rtl::Variant;
using namespace catalog_values;

// Item kinds of the "item deleted" event.
constexpr std::int32_t kDeletedUnit = 5;
constexpr std::int32_t kDeletedProp = 12;

// Without a Confirm callback the answer counts as yes, so callers that set none go straight
// through to the delete or save.
bool DictAsk(const TDictContext& c, const std::string& question) { return !c.Confirm || c.Confirm(question); }

std::int32_t NextGenerator(data::TShopStorage& storage, const char* generator)
{
    // GEN_ID with step 1 advances the generator and returns the new value, and RDB$DATABASE serves
    // as a table with exactly one row. Generators stand outside transaction control, so a code
    // fetched for a row that is then cancelled leaves a gap. The generator name is joined into the
    // text because an identifier cannot be a bound parameter; callers here pass literals.
    return rtl::VarToInt(storage.SelectValue(std::string("SELECT GEN_ID(") + generator + ", 1) FROM RDB$DATABASE"));
}

}  // namespace

TNavButtons DictionaryNavigator(const TDictRights& rights)
{
    using B = TNavButton;
    // These buttons are there whatever the rights. Post and Cancel do nothing harmful without the
    // create right, since Post in both dictionaries checks that right again.
    TNavButtons buttons{B::First, B::Prior, B::Next, B::Last, B::Post, B::Cancel, B::Refresh};
    if (rights.test(kDictCreateRight)) {
        buttons.insert(B::Insert);
        buttons.insert(B::Edit);
    }
    if (rights.test(kDictDeleteRight))
        buttons.insert(B::Delete);
    return buttons;
}

// ---- units ----

TUnitsDict::TUnitsDict(TDictContext context) : context_(std::move(context)), storage_(*context_.Storage) {}

std::vector<TUnitRow> TUnitsDict::Load()
{
    std::vector<TUnitRow> rows;
    // The column order must match the field order of TUnitRow, because the rows are built by
    // position.
    for (const auto& r : storage_.OpenRecordSet("SELECT Code, Name, Description, IsPiece FROM UnitDict ORDER BY Code").Rows)
        rows.push_back({Int(r[0]), Text(r[1]), Text(r[2]), Flag(r[3])});
    return rows;
}

std::optional<std::int32_t> TUnitsDict::NewCode()
{
    if (!context_.Rights.test(kDictCreateRight))
        return std::nullopt;
    return NextGenerator(storage_, "GEN_UNITDICT_ID");
}

// Checks run from silent to spoken: missing right, then unchanged row, then empty fields. An
// unchanged row therefore ends quietly even if its stored description is empty, and a user just
// leaving a row sees no message.
TDictResult TUnitsDict::Post(const TUnitRow& row, const std::optional<TUnitRow>& stored)
{
    if (!context_.Rights.test(kDictCreateRight))
        return TDictResult::Quiet();
    if (stored && *stored == row)
        return TDictResult::Quiet();
    if (row.Name.empty())
        return TDictResult::Refuse("Укажите Наименование");
    if (row.Description.empty())
        return TDictResult::Refuse("Укажите Описание");
    if (context_.EventLog) {
        data::TWareUnitChangeRec rec;
        // No stored row means an insert, and the same test picks the SQL statement below.
        rec.add = !stored;
        rec.uc = row.Code;
        rec.un = row.Name;
        rec.ud = row.Description;
        rec.flag = row.IsPiece ? 1 : 0;
        context_.EventLog->LogWareUnitChange(rec);
    }
    // Code comes last so that the list fits the INSERT's column order. The UPDATE takes only the
    // first three values and finds its row by the stored code, so the code of an existing unit
    // stays as it was read.
    const std::vector<Variant> values{Variant(row.Name), Variant(row.Description), Variant(row.IsPiece ? 1 : 0),
                                      Variant(row.Code)};
    if (stored)
        storage_.ExecSQL("UPDATE UnitDict SET Name = ?, Description = ?, IsPiece = ? WHERE Code = ?",
                         {values[0], values[1], values[2], Variant(stored->Code)});
    else
        storage_.ExecSQL("INSERT INTO UnitDict (Name, Description, IsPiece, Code) VALUES (?, ?, ?, ?)", values);
    return TDictResult::Ok();
}

std::string TUnitsDict::DeleteQuestion(std::int32_t code)
{
    // Only existence matters, so FIRST 1 stops at the first barcode found. Wares that use the unit
    // do not change the wording, though Delete moves them to unit 0 as well.
    const bool used =
        !storage_.OpenRecordSet("SELECT FIRST 1 WareCode FROM Barcodes WHERE UnitCode = ?", {Variant(code)}).Rows.empty();
    return used ? "Единица измерения используется в таблице штрих-кодов товаров. Действительно удалить единицу?"
                : "Удалить единицу измерения?";
}

TDictResult TUnitsDict::Delete(std::int32_t code)
{
    if (!context_.Rights.test(kDictDeleteRight))
        return TDictResult::Quiet();
    // Unit 0 is where wares and barcodes of a deleted unit are moved, so it has to stay in the
    // table.
    if (code == 0)
        return TDictResult::Refuse("Нельзя удалить единицу с кодом 0");
    if (!DictAsk(context_, DeleteQuestion(code)))
        return TDictResult::Quiet();
    // The three statements stand or fall together. References are moved to 0 before the unit goes,
    // so no ware or barcode is left pointing at a missing code, and a failure midway restores
    // them.
    storage_.StartTransaction();
    try {
        storage_.ExecSQL("UPDATE Wares SET Units = 0 WHERE Units = ?", {Variant(code)});
        storage_.ExecSQL("UPDATE Barcodes SET UnitCode = 0 WHERE UnitCode = ?", {Variant(code)});
        storage_.ExecSQL("DELETE FROM UnitDict WHERE Code = ?", {Variant(code)});
        storage_.CommitTransaction();
    } catch (...) {
        storage_.RollbackTransaction();
        // Rethrowing passes the error to the caller and skips the event below, so a deletion is
        // logged only after its commit.
        throw;
    }
    if (context_.EventLog)
        context_.EventLog->LogItemDeleted(kDeletedUnit, code);
    return TDictResult::Ok();
}

// ---- properties ----

TPropsDict::TPropsDict(TDictContext context) : context_(std::move(context)), storage_(*context_.Storage) {}

std::vector<TPropRow> TPropsDict::Load()
{
    std::vector<TPropRow> rows;
    for (const auto& r : storage_.OpenRecordSet("SELECT Code, Name FROM PropsForWares ORDER BY Code").Rows)
        rows.push_back({Int(r[0]), Text(r[1])});
    return rows;
}

std::optional<std::int32_t> TPropsDict::NewCode()
{
    if (!context_.Rights.test(kDictCreateRight))
        return std::nullopt;
    return NextGenerator(storage_, "GEN_PROPSFORWARES_CODE");
}

TDictResult TPropsDict::Post(const TPropRow& row, const std::optional<TPropRow>& stored)
{
    if (!context_.Rights.test(kDictCreateRight))
        return TDictResult::Quiet();
    if (stored && *stored == row)
        return TDictResult::Quiet();
    // A name may belong to one property only. When property 7 is edited, finding code 7 under that
    // name is the row itself and passes, while finding code 9 refuses; for a new row any match
    // refuses.
    for (const auto& r : storage_.OpenRecordSet("SELECT Code FROM PropsForWares WHERE Name = ?", {Variant(row.Name)}).Rows)
        if (!stored || Int(r[0]) != stored->Code)
            return TDictResult::Refuse("Свойство с именем \"" + row.Name + "\" уже есть");
    if (stored) {
        // Unlike a unit, a property can change its code, so the row is found by the code it was
        // read with and then given the new one.
        storage_.ExecSQL("UPDATE PropsForWares SET Code = ?, Name = ? WHERE Code = ?",
                         {Variant(row.Code), Variant(row.Name), Variant(stored->Code)});
    } else {
        if (Int(storage_.SelectValue("SELECT COUNT(*) FROM PropsForWares WHERE Code = ?", {Variant(row.Code)})) > 0)
            return TDictResult::Refuse("Свойство с кодом " + std::to_string(row.Code) + " уже есть");
        storage_.ExecSQL("INSERT INTO PropsForWares (Code, Name) VALUES (?, ?)", {Variant(row.Code), Variant(row.Name)});
    }
    if (context_.EventLog) {
        data::TWarePropDictChangeRec rec;
        rec.add = !stored;
        rec.propc = row.Code;
        rec.propn = row.Name;
        context_.EventLog->LogWarePropChange(rec);
    }
    return TDictResult::Ok();
}

// No question is asked here, so a caller that wants confirmation has to get it first. Deleting a
// code that is not in the table matches no row and still ends as done.
TDictResult TPropsDict::Delete(std::int32_t code)
{
    if (!context_.Rights.test(kDictDeleteRight))
        return TDictResult::Quiet();
    if (context_.EventLog)
        context_.EventLog->LogItemDeleted(kDeletedProp, code);
    storage_.ExecSQL("DELETE FROM PropsForWares WHERE Code = ?", {Variant(code)});
    return TDictResult::Ok();
}

bool TPropsDict::Pick(const TPropRow& row)
{
    // Outside pick mode the earlier choice stays untouched and the window is told to remain open.
    if (!pickMode_)
        return false;
    chosenCode_ = row.Code;
    chosenName_ = row.Name;
    return true;
}

// ---- countries of origin ----

TOriginsDict::TOriginsDict(TDictContext context) : context_(std::move(context)), storage_(*context_.Storage) {}

void TOriginsDict::Load()
{
    rows_.clear();
    for (const auto& r : storage_.OpenRecordSet("SELECT Id, Name, FullName FROM WareOrigins").Rows)
        rows_.push_back({Int(r[0]), Text(r[1]), Text(r[2])});
    // The highest stored id is the starting point for Append. With ids 0, 3 and 8 stored, the next
    // new row gets 9.
    lastId_ = Int(storage_.SelectValue("SELECT MAX(Id) FROM WareOrigins"));
    changed_ = false;
    Sort();
}

void TOriginsDict::Sort()
{
    // The query in Load has no ORDER BY, so this sort alone gives the list its order. Row indexes
    // taken before a sort may point at other rows after it.
    std::stable_sort(rows_.begin(), rows_.end(), [](const TOriginRow& a, const TOriginRow& b) { return a.Id < b.Id; });
}

TOriginRow& TOriginsDict::Append()
{
    // The counter only grows between loads: after adding 9 and removing it, the next row gets 10.
    // The returned reference points into the vector, so it holds only until the list is next
    // changed or sorted.
    rows_.push_back({++lastId_, {}, {}});
    changed_ = true;
    return rows_.back();
}

void TOriginsDict::Edit(std::size_t index, const std::string& name, const std::string& fullName)
{
    TOriginRow& row = rows_.at(index);
    // Equal names leave the changed flag alone, so Close does not ask about an edit that altered
    // nothing.
    if (row.Name == name && row.FullName == fullName)
        return;
    row.Name = name;
    row.FullName = fullName;
    changed_ = true;
    Sort();
}

void TOriginsDict::Remove(std::size_t index)
{
    // The index must be below the size of Rows(), because erase does no range check, unlike the
    // at() in Edit.
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    changed_ = true;
}

std::optional<std::string> TOriginsDict::Close()
{
    // The question is asked only when something changed. If the user declines, the list and the
    // flag stay as they are, and a fresh Load is what discards the edits.
    if (!changed_ || !DictAsk(context_, kSaveQuestion))
        return std::nullopt;
    storage_.StartTransaction();
    try {
        // Clearing the table first makes removed rows disappear and frees the ids for the inserts
        // that follow.
        storage_.ExecSQL("DELETE FROM WareOrigins");
        for (const TOriginRow& r : rows_) {
            // Row 0 is the reserved "not set" entry, whatever the list shows.
            if (r.Id == 0)
                storage_.ExecSQL("INSERT INTO WareOrigins (Id, Name, FullName) VALUES (0, ?, ?)",
                                 {Variant(std::string("Нет")), Variant(std::string("Не установлено"))});
            else
                storage_.ExecSQL("INSERT INTO WareOrigins (Id, Name, FullName) VALUES (?, ?, ?)",
                                 {Variant(r.Id), Variant(r.Name), Variant(r.FullName)});
        }
        storage_.CommitTransaction();
    } catch (const std::exception& e) {
        // A failing rollback is swallowed so that the message returned is about the save itself.
        // The changed flag is still set here, so a later Close asks and tries again.
        try {
            storage_.RollbackTransaction();
        } catch (...) {
        }
        return std::string("Не удалось сохранить справочник стран происхождения: ") + e.what();
    }
    changed_ = false;
    // The whole list is sent, including rows the user did not touch, because no record is kept of
    // which ones changed.
    if (context_.EventLog)
        for (const TOriginRow& r : rows_) {
            data::TWareOriginsChangeRec rec;
            rec.id = r.Id;
            rec.n = r.Name;
            rec.fn = r.FullName;
            context_.EventLog->LogWareOrigins(rec);
        }
    return std::nullopt;
}

// ---- alcohol product types ----

std::vector<TAlcoTypeRow> TAlcoTypesDict::Load()
{
    std::vector<TAlcoTypeRow> rows;
    for (const auto& r : storage_.OpenRecordSet("SELECT Code, Name FROM AlcoWareType ORDER BY Code").Rows)
        rows.push_back({Int(r[0]), Text(r[1])});
    return rows;
}

TDictResult TAlcoTypesDict::Post(const TAlcoTypeRow& row, std::optional<std::int32_t> storedCode)
{
    if (!row.Code)
        return TDictResult::Refuse("Укажите Код АП");
    // The code is typed in: one already taken is the user's slip, told in
    // words, where the database's refusal would come up in English.
    const bool codeChanges = !storedCode || *storedCode != *row.Code;
    // The count runs only when the code is new to this row. A row read as 200 and posted as 200
    // would otherwise find itself and be refused; posted as 210, it is checked against the others.
    if (codeChanges &&
        Int(storage_.SelectValue("SELECT COUNT(*) FROM AlcoWareType WHERE Code = ?", {Variant(*row.Code)})) > 0)
        return TDictResult::Refuse("Тип АП с кодом " + std::to_string(*row.Code) + " уже есть");
    // The old code finds the row, so a changed code renames the record instead of adding a second
    // one.
    if (storedCode)
        storage_.ExecSQL("UPDATE AlcoWareType SET Code = ?, Name = ? WHERE Code = ?",
                         {Variant(*row.Code), Variant(row.Name), Variant(*storedCode)});
    else
        storage_.ExecSQL("INSERT INTO AlcoWareType (Code, Name) VALUES (?, ?)", {Variant(*row.Code), Variant(row.Name)});
    return TDictResult::Ok();
}

void TAlcoTypesDict::Delete(std::int32_t code)
{
    storage_.ExecSQL("DELETE FROM AlcoWareType WHERE Code = ?", {Variant(code)});
}

}  // namespace warehouse
