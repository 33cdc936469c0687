// The loading window "Загрузка Весов" (TLoadScalesForm) without its
// widgets: one table of ware positions (WaresScalesPos and its details),
// its rows as the user gathers them, and the load of every row into each
// scale bound to the table.
//
// Before changing this, know:
//  1. A price that rounds to 0.00 is a zero price: the load is refused
//     before any scale is touched, as for 0 (the scale would print a label
//     without a price, and clearing its position silently loses it).
//  2. Positions are limited to the driver's own limit where it has one,
//     else to 999, the VP-6F's memory (1000 would be refused by the scale).
//  3. A cancelled load stops after the ware being written; a failing scale
//     is reported by its driver's name and the next scale is still loaded.
//  4. The rows are saved in one transaction: the old details are deleted
//     and the new inserted together, or neither.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "warehouse/shell/scales_list.h"
#include "warehouse/stock/scales/weigher_driver.h"

namespace data {
class TShopStorageAdapter;
}

namespace warehouse {

inline constexpr std::int32_t kScalesDefaultPositionLimit = 999;

struct TScalesWareRow {
    std::int32_t wareCode = 0;
    std::int32_t groupCode = 0;
    std::string wareName;
    std::string wareDesc;
    bool isWeight = true;
    double price = 0;
    double tareWeight = 0;
    std::optional<rtl::TDateTime> bestBefore;
    std::optional<std::int32_t> warePos;
};

// The ware's values as the window shows them; false when there is no such
// ware.
class IScalesWareSource {
public:
    virtual ~IScalesWareSource() = default;
    virtual bool LoadWare(std::int32_t code, TScalesWareRow& row) = 0;
};

// Over the trade database (Wares, UnitDict).
class TStoreScalesWareSource final : public IScalesWareSource {
public:
    explicit TStoreScalesWareSource(data::TShopStorageAdapter& db) : db_(db) {}
    bool LoadWare(std::int32_t code, TScalesWareRow& row) override;

private:
    data::TShopStorageAdapter& db_;
};

// What a load reports while it runs (the wait window's progress bar).
struct TScalesLoadProgress {
    std::function<void(int maximum)> setMaximum;
    std::function<void(int position)> setPosition;
    // Lets the window repaint and take the user's Cancel.
    std::function<void()> processMessages;
    std::function<bool()> cancelled;
};

enum class TScalesLoadResult { Nothing, ZeroPrice, Loaded, SomeFailed, Cancelled };

// Columns the grid sorts by: 0 code, 1 position, 2 name.
enum class TScalesSortColumn { WareCode = 0, WarePos = 1, WareName = 2 };

class TLoadScalesLogic {
public:
    TLoadScalesLogic(IScalesWareSource& wares, TScalesList& scales);

    // The table and the scales of the list bound to it.
    void SetTableId(std::int32_t id);
    std::int32_t TableId() const { return tableId_; }
    const std::vector<TScales*>& BoundScales() const { return bound_; }

    // The stored rows of the table (codes and positions).
    void LoadStoredRows(data::TShopStorageAdapter& db);
    // Rows of (code, position or nothing) in order: a code already in the
    // table is skipped.
    void AddWaresSelection(const std::vector<std::pair<std::int32_t, std::optional<std::int32_t>>>& rows);
    // One ware (position -1: none); false when it is there already or
    // unknown.
    bool AddWare(std::int32_t code, std::int32_t position = -1);
    bool Contains(std::int32_t code) const;
    // The group's active wares (never disabled counts as active: the
    // flag is null on wares that were never switched off).
    void AddWareGroup(data::TShopStorageAdapter& db, std::int32_t group);
    bool Busy() const { return busy_; }

    std::vector<TScalesWareRow>& Rows() { return rows_; }
    const std::vector<TScalesWareRow>& Rows() const { return rows_; }
    // Red: no position, or no price.
    bool RowIsRed(std::size_t index) const;

    // Missing and non-positive positions after the largest, in table order.
    void CheckWaresPos();
    // "Заполнить № в весах": sorted by name first.
    void AutoFillWaresPos();
    // A click on a column title: ascending first, then descending.
    void SortByTitle(TScalesSortColumn column);
    std::optional<TScalesSortColumn> SortColumn() const { return sortColumn_; }
    bool SortAscending() const { return sortAscending_; }

    // The window shows the load button only when scales are bound and all
    // of them opened; a scale that cannot be opened is disconnected.
    bool OpenBoundScales();

    // The load (see the top of the file); the messages are shown here.
    TScalesLoadResult SaveWaresToScales(const TScalesLoadProgress& progress);
    // The rows into the table's details, in one transaction; nothing when
    // the table is empty.
    void SaveWaresToDB(data::TShopStorageAdapter& db);

private:
    bool HasZeroPrice(std::string& name) const;
    TWareParams WareOf(const TScalesWareRow& row, std::int32_t weightPrefix) const;
    bool LoadScale(TWeigherDriver& driver, const TScalesLoadProgress& progress, bool& cancelled);

    IScalesWareSource& wares_;
    TScalesList& scales_;
    std::int32_t tableId_ = -1;
    std::vector<TScales*> bound_;
    std::vector<TScalesWareRow> rows_;
    bool busy_ = false;
    std::optional<TScalesSortColumn> sortColumn_;
    bool sortAscending_ = true;
};

}  // namespace warehouse
