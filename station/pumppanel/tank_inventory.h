// The tank inventory at a shift opening ("Инвентаризация"): the new book
// remainders of the reservoir tanks against the actual ones, booked into
// tankstat as the inventory correction.
//
// Every row is checked before anything is written and the rows are
// written together: a failure leaves every tank as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <functional>

#include "platform/rtl/datetime.h"
#include "station/pumppanel/entry_error.h"

namespace report {
struct TPreparedReport;
}
namespace station {
class TData;
}
namespace db {
class TDataSet;
}
namespace pumps {
class TTank;
}

namespace pumppanel {

// Every tankstat row of a reservoir tank, in the table's order, with its
// tank; pending edits posted first, the table left at its first row. The
// table, not the database: during an opening it holds edits not yet
// committed.
void ForEachReservoirRow(station::TData& data, const std::function<void(db::TDataSet&, pumps::TTank&)>& row);

struct TInventoryRow {
    std::int32_t tankNo = 0;
    std::string productName;
    std::optional<double> totalLevel, totalWaterLevel, waterVolume, temperature;
    double realRemainder = 0, realRemainderWeight = 0;
    std::optional<double> density;
    double oldBookRemainder = 0, oldBookRemainderWeight = 0;
    std::optional<double> bookRemainder, bookRemainderWeight;

    // Empty when the two values are equal.
    std::optional<double> Diff() const;
    std::optional<double> WeightDiff() const;
    std::optional<double> FactDiff() const;
    std::optional<double> FactWeightDiff() const;
    double FuelVolume() const { return realRemainder - waterVolume.value_or(0); }
};

// The grid's columns in their order: two-level titles ("|" separates the
// levels), the text of a row's cell, and which of them the operator edits.
enum class TInventoryColumnKind { Shown, BookVolume, BookWeight };
struct TInventoryColumn {
    std::string title;
    TInventoryColumnKind kind = TInventoryColumnKind::Shown;
    std::function<std::string(const TInventoryRow&)> text;
};
const std::vector<TInventoryColumn>& InventoryColumns();
// The column of the kind (BookVolume or BookWeight).
int InventoryColumnOf(TInventoryColumnKind kind);

class TTankInventory {
public:
    explicit TTankInventory(station::TData& data) : data_(data) {}
    // One row per reservoir tank, by tank number.
    void Load();
    std::vector<TInventoryRow>& Rows() { return rows_; }
    const std::vector<TInventoryRow>& Rows() const { return rows_; }
    // With the book volume taken from the book mass only the mass is
    // entered.
    bool BookVolumeEditable() const;
    void SetBookRemainderWeight(std::size_t row, std::optional<double> weight);
    // "&Установить книжные остатки по фактическим".
    void SetBookFromActual();
    // "&Провести инвентаризацию" after the confirmation; false when the
    // operator declined or a row was refused (nothing written then).
    bool Run();
    const TEntryCheck& LastError() const { return lastError_; }
    // The rows sorted by product, as the list's per-product totals read them.
    std::vector<TInventoryRow> RowsByProduct() const;
    // "ИНВЕНТАРИЗАЦИОННАЯ ОПИСЬ НЕФТЕПРОДУКТОВ" through the report layer.
    std::unique_ptr<report::TPreparedReport> MakeReport(rtl::TDateTime today) const;

private:
    station::TData& data_;
    std::vector<TInventoryRow> rows_;
    TEntryCheck lastError_;
};

}  // namespace pumppanel
