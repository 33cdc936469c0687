/*
 * Builds a list of wares with their positions, loads it into the scales bound to one ware table
 * and stores the positions in the database. SetTableId comes first: it sets the table id that
 * loading and storing use, and picks the scales to write to. Rows enter through AddWare, whether
 * from stored positions, a selection or a whole group, and a ware is held only once.
 * SaveWaresToScales refuses zero prices, fills in missing positions and then runs LoadScale for
 * one driver after another. SaveWaresToDB is a separate step that neither needs nor triggers the
 * loading.
 */
#include "warehouse/stock/scales/load_scales_logic.h"

#include <algorithm>
#include <cmath>

#include "core/base/runtime/message_dialogs.h"
#include "data/shop/shop_storage.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/stock/scales/scales_entries.h"

namespace warehouse {
namespace {

bool ScalesIsNull(const rtl::Variant& v) { return v.IsEmpty() || v.IsNull(); }

// A price the scale would show as 0.00.
bool ScalesZeroPrice(double price) { return !(std::fabs(price) >= 0.005); }

// Disconnects a driver however the write ends.
class TScalesDisconnectAfter {
public:
    // Holds a reference only, so the driver must outlive this object. Create it before Open, so
    // that a failed opening is also followed by a disconnect.
    explicit TScalesDisconnectAfter(TWeigherDriver& driver) : driver_(driver) {}
    ~TScalesDisconnectAfter()
    {
        // An exception leaving a destructor would end the program, so it has to stop here.
        try {
            driver_.Disconnect();
        } catch (...) {
            // The write's own failure is the one to report.
        }
    }
    // A copy would disconnect the same driver a second time.
    TScalesDisconnectAfter(const TScalesDisconnectAfter&) = delete;
    TScalesDisconnectAfter& operator=(const TScalesDisconnectAfter&) = delete;

private:
    TWeigherDriver& driver_;
};

}  // namespace

// NULL columns become 0 or an empty string. Only an unknown code returns false, and row is then
// left untouched.
bool TStoreScalesWareSource::LoadWare(std::int32_t code, TScalesWareRow& row)
{
    const db::TDeskRows ware =
        db_.Query("SELECT GroupCode, Name, Price, Units, Description FROM Wares WHERE Code = ?", {code});
    if (ware.Rows.empty())
        return false;
    const auto& r = ware.Rows[0];
    row.wareCode = code;
    row.groupCode = ScalesIsNull(r[0]) ? 0 : rtl::VarToInt(r[0]);
    row.wareName = ScalesIsNull(r[1]) ? std::string() : rtl::VarToStr(r[1]);
    row.price = ScalesIsNull(r[2]) ? 0.0 : rtl::VarToDouble(r[2]);
    row.wareDesc = ScalesIsNull(r[4]) ? std::string() : rtl::VarToStr(r[4]);
    // A ware counts as sold by weight unless its unit is found and marked as piece; a missing unit
    // or a NULL mark therefore means weight.
    bool piece = false;
    if (!ScalesIsNull(r[3])) {
        const db::TDeskRows unit = db_.Query("SELECT isPiece FROM UnitDict WHERE Code = ?", {rtl::VarToInt(r[3])});
        piece = !unit.Rows.empty() && !ScalesIsNull(unit.Rows[0][0]) && rtl::VarToBool(unit.Rows[0][0]);
    }
    row.isWeight = !piece;
    return true;
}

TLoadScalesLogic::TLoadScalesLogic(IScalesWareSource& wares, TScalesList& scales) : wares_(wares), scales_(scales) {}

void TLoadScalesLogic::SetTableId(std::int32_t id)
{
    tableId_ = id;
    // bound_ holds pointers into scales_, so this must run again after the list of scales changes.
    // The table id is compared as trimmed text: " 5 " matches 5, "05" does not.
    bound_.clear();
    const std::string wanted = std::to_string(id);
    for (std::size_t i = 0; i < scales_.Count(); ++i)
        if (rtl::text::Trim(scales_.At(i).WaresTableId) == wanted)
            bound_.push_back(&scales_.At(i));
}

// Adds to the rows already present rather than replacing them; wares already listed keep their
// current position.
void TLoadScalesLogic::LoadStoredRows(data::TShopStorageAdapter& db)
{
    const db::TDeskRows stored =
        db.Query("SELECT warecode as code, wareScalesPos FROM WaresScalesPosDetails WHERE tableId = ?", {tableId_});
    std::vector<std::pair<std::int32_t, std::optional<std::int32_t>>> rows;
    for (const auto& r : stored.Rows) {
        if (ScalesIsNull(r[0]))
            continue;
        std::optional<std::int32_t> pos;
        if (!ScalesIsNull(r[1]))
            pos = rtl::VarToInt(r[1]);
        rows.emplace_back(rtl::VarToInt(r[0]), pos);
    }
    AddWaresSelection(rows);
}

void TLoadScalesLogic::AddWaresSelection(const std::vector<std::pair<std::int32_t, std::optional<std::int32_t>>>& rows)
{
    // busy_ stays set for the whole batch and is cleared on both ways out, so an exception from a
    // lookup can't leave it on.
    busy_ = true;
    try {
        for (const auto& r : rows)
            AddWare(r.first, r.second.value_or(-1));
    } catch (...) {
        busy_ = false;
        throw;
    }
    busy_ = false;
}

void TLoadScalesLogic::AddWareGroup(data::TShopStorageAdapter& db, std::int32_t group)
{
    const db::TDeskRows rows = db.Query(
        "SELECT code FROM Wares WHERE (Is_Disabled IS NULL OR Is_Disabled = 0) AND GroupCode = ? ORDER BY code", {group});
    std::vector<std::pair<std::int32_t, std::optional<std::int32_t>>> codes;
    // Wares of a group come without positions; CheckWaresPos numbers them later.
    for (const auto& r : rows.Rows)
        codes.emplace_back(rtl::VarToInt(r[0]), std::nullopt);
    AddWaresSelection(codes);
}

bool TLoadScalesLogic::Contains(std::int32_t code) const
{
    return std::any_of(rows_.begin(), rows_.end(), [code](const TScalesWareRow& r) { return r.wareCode == code; });
}

// Returns false for a ware already listed or not found. A position of -1 stands for none, so that
// value can't be stored as a real position.
bool TLoadScalesLogic::AddWare(std::int32_t code, std::int32_t position)
{
    if (Contains(code))
        return false;
    TScalesWareRow row;
    if (!wares_.LoadWare(code, row))
        return false;
    row.wareCode = code;
    row.tareWeight = 0;
    row.bestBefore.reset();
    row.warePos.reset();
    if (position != -1)
        row.warePos = position;
    rows_.push_back(std::move(row));
    return true;
}

bool TLoadScalesLogic::RowIsRed(std::size_t index) const
{
    // Uses at(), so an index outside the list throws instead of reading past the end.
    const TScalesWareRow& r = rows_.at(index);
    return !r.warePos || std::fabs(r.price) < 0.0001;
}

// Numbers only rows whose position is missing or not positive, continuing from the greatest one in
// use. Positions 3, none, 7, 0 become 3, 8, 7, 9; gaps are not filled and existing duplicates
// stay.
void TLoadScalesLogic::CheckWaresPos()
{
    std::int32_t top = 0;
    for (const auto& r : rows_)
        if (r.warePos && *r.warePos > top)
            top = *r.warePos;
    for (auto& r : rows_)
        if (!r.warePos || *r.warePos <= 0)
            r.warePos = ++top;
}

// Sorting first makes the new numbers follow the names. Rows that already have a positive position
// keep it, wherever they land in the list.
void TLoadScalesLogic::AutoFillWaresPos()
{
    std::stable_sort(rows_.begin(), rows_.end(), [](const TScalesWareRow& a, const TScalesWareRow& b) {
        return rtl::text::CollateRuNoCase(a.wareName, b.wareName) < 0;
    });
    CheckWaresPos();
}

void TLoadScalesLogic::SortByTitle(TScalesSortColumn column)
{
    // The same column again reverses the order; another column starts ascending.
    sortAscending_ = sortColumn_ == column ? !sortAscending_ : true;
    sortColumn_ = column;
    const bool up = sortAscending_;
    std::stable_sort(rows_.begin(), rows_.end(), [column, up](const TScalesWareRow& a, const TScalesWareRow& b) {
        int c = 0;
        switch (column) {
            case TScalesSortColumn::WareCode: c = a.wareCode < b.wareCode ? -1 : a.wareCode > b.wareCode; break;
            case TScalesSortColumn::WarePos: {
                // A missing position sorts below every real one, even a negative one, because the
                // comparison is done in 64 bits.
                const std::int64_t x = a.warePos ? *a.warePos : INT64_MIN;
                const std::int64_t y = b.warePos ? *b.warePos : INT64_MIN;
                c = x < y ? -1 : x > y;
                break;
            }
            case TScalesSortColumn::WareName: c = rtl::text::CollateRuNoCase(a.wareName, b.wareName); break;
        }
        // Descending order swaps the test instead of reversing the result, so equal rows keep
        // their previous order both ways.
        return up ? c < 0 : c > 0;
    });
}

// Stops at the first scale that has no driver or won't open; those opened before it stay
// connected.
bool TLoadScalesLogic::OpenBoundScales()
{
    if (bound_.empty())
        return false;
    for (TScales* scale : bound_) {
        TWeigherDriver* driver = DriverOf(*scale);
        if (!driver)
            return false;
        if (driver->Connected())
            continue;
        try {
            // The silent abort must be caught before std::exception, otherwise it would be shown
            // as an error.
            driver->Open();
        } catch (const rtl::EAbort&) {
            driver->Disconnect();
            return false;
        } catch (const std::exception& e) {
            core::ShowError(e.what(), "Ошибка");
            driver->Disconnect();
            return false;
        }
    }
    return true;
}

bool TLoadScalesLogic::HasZeroPrice(std::string& name) const
{
    // Gives the first such ware in list order. A price of 0.004 counts as zero and 0.005 does not;
    // a NaN also counts, because the comparison is negated.
    for (const auto& r : rows_)
        if (ScalesZeroPrice(r.price)) {
            name = r.wareName;
            return true;
        }
    return false;
}

TWareParams TLoadScalesLogic::WareOf(const TScalesWareRow& row, std::int32_t weightPrefix) const
{
    // A missing position or best-before date is passed as zero, and the second argument is 0 for
    // weight and 1 for piece.
    return MakeWare(row.warePos.value_or(0), row.isWeight ? 0 : 1, weightPrefix, row.wareCode, row.price,
                    row.tareWeight, row.bestBefore.value_or(rtl::TDateTime{}), row.wareName, row.wareDesc);
}

// Cancelling is reported through cancelled, not through the return value; failures leave as
// exceptions.
bool TLoadScalesLogic::LoadScale(TWeigherDriver& driver, const TScalesLoadProgress& progress, bool& cancelled)
{
    TLabelParams label;
    // The label settings are read once before the loop, since their weight prefix goes into each
    // ware sent.
    driver.Open();
    driver.GetLabelParams(label);
    const std::int32_t limit =
        (driver.Features() & kWeigherOwnPositionLimit) != 0 ? driver.PositionLimit() : kScalesDefaultPositionLimit;
    if (progress.setMaximum)
        progress.setMaximum(static_cast<int>(rows_.size()));
    if (progress.setPosition)
        progress.setPosition(0);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const TScalesWareRow& row = rows_[i];
        // With a limit of 100, a ware at position 101 is passed over, but the progress still
        // advances.
        if (row.warePos && *row.warePos <= limit) {
            // Each ware gets its own connection, closed at the end of this block before the
            // progress callbacks run.
            TScalesDisconnectAfter after(driver);
            driver.Open();
            driver.SetWareParams(WareOf(row, label.WeightPrefix));
        }
        if (progress.setPosition)
            progress.setPosition(static_cast<int>(i + 1));
        if (progress.processMessages)
            progress.processMessages();
        // Asked after each ware, so the current one is always finished first. Messages are
        // processed just before, which lets a press of the cancel button arrive.
        if (progress.cancelled && progress.cancelled()) {
            cancelled = true;
            return true;
        }
    }
    return true;
}

TScalesLoadResult TLoadScalesLogic::SaveWaresToScales(const TScalesLoadProgress& progress)
{
    if (bound_.empty() || rows_.empty())
        return TScalesLoadResult::Nothing;
    std::string zeroName;
    // Checked before any scale is opened, so one unpriced ware stops the whole loading with
    // nothing sent.
    if (HasZeroPrice(zeroName)) {
        core::ShowError("У товара \"" + zeroName + "\" нулевая цена. Установите цену.", "Ошибка");
        return TScalesLoadResult::ZeroPrice;
    }
    // Must come before the loop, because LoadScale skips rows without a position.
    CheckWaresPos();
    bool failed = false;
    bool cancelled = false;
    for (TScales* scale : bound_) {
        TWeigherDriver* driver = DriverOf(*scale);
        if (!driver)
            continue;
        try {
            // An exception ends the pass for this scale only; the next one is still tried.
            LoadScale(*driver, progress, cancelled);
        } catch (const std::exception& e) {
            // The driver's own box, if any, has been shown; the silent abort
            // that follows it carries nothing more to say.
            if (!dynamic_cast<const rtl::EAbort*>(&e))
                core::ShowError(e.what(), "Ошибка");
            core::ShowError("Не удалось загрузить товары в весы " + driver->DriverName(), "Ошибка");
            failed = true;
        }
        // Covers what the guard inside LoadScale does not, such as a failure while reading the
        // label settings.
        try {
            driver->Disconnect();
        } catch (...) {
            // Already reported with the pass.
        }
        if (cancelled)
            break;
    }
    // Cancelling outranks failure: if one scale failed and the next was cancelled, the result is
    // Cancelled.
    if (cancelled) {
        core::ShowError("Операция загрузки товаров в весы была прервана.\n\rНе все товары были загружены", "Ошибка");
        return TScalesLoadResult::Cancelled;
    }
    if (failed)
        return TScalesLoadResult::SomeFailed;
    core::ShowInfo("Загрузка товаров в весы завершена", "Информация");
    return TScalesLoadResult::Loaded;
}

void TLoadScalesLogic::SaveWaresToDB(data::TShopStorageAdapter& db)
{
    if (rows_.empty())
        return;
    // The values are prepared before the transaction starts, so a failing conversion leaves the
    // database untouched.
    std::vector<std::vector<rtl::Variant>> inserts;
    for (const auto& r : rows_) {
        inserts.push_back({tableId_, r.wareCode, r.warePos ? rtl::Variant(*r.warePos) : rtl::Variant::Null(),
                           r.tareWeight, r.bestBefore ? db.DateTimeValue(*r.bestBefore) : rtl::Variant::Null()});
    }
    // Deleting and inserting share one transaction, so a failed insert brings the former positions
    // back. The exception goes on to the caller.
    db.StartTransaction();
    try {
        db.Exec("DELETE FROM WaresScalesPosDetails WHERE tableID = ?", {tableId_});
        db.ExecEach("INSERT INTO WaresScalesPosDetails (tableID, warecode, wareScalesPos, tareWeight, bestBefore) "
                    "VALUES (?, ?, ?, ?, ?)",
                    inserts);
        db.CommitTransaction();
    } catch (...) {
        db.RollbackTransaction();
        throw;
    }
}

}  // namespace warehouse
