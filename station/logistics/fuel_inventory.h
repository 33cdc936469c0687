// The scheduled fuel inventory ("Инвентаризация НП по графику"): the new
// book remainders of every tank from a measurement, kept within each
// tank's allowed measurement error (computed for an automatic inventory,
// typed for a manual one). OK writes them into tankstat together with the
// inventory's time in the configuration, records the inventory and exports
// it for the office as an XML file.
//
// What a reader must know before changing this:
//  1. The tankstat rows and the configuration's time change in one
//     transaction: a failure leaves the old book remainders and the old
//     time, so the schedule asks again.
//  2. The export file is named after the minute of the confirmation; a
//     second inventory of the same minute gets "-2" (then "-3", ...) before
//     ".xml" instead of replacing the first one's file.
//  3. The export holds the XML form of the record as the event log stored
//     it, so the office reads the same times and numbers as the journal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace station {
class TData;
}

namespace logistics {

struct TInventoryRow {
    std::int32_t tankNo = 0;
    std::int32_t productCode = 0;
    std::string fuelName;
    std::optional<std::int32_t> totalLevel, waterLevel;
    std::optional<double> density, temperature;
    std::optional<double> newBookRemainderVolume, newBookRemainderWeight;
    double oldBookRemainderVolume = 0, oldBookRemainderWeight = 0;
    double totalVolume = 0, waterVolume = 0, fuelVolume = 0, fuelWeight = 0;
    double correctedFuelVolume = 0, correctedFuelWeight = 0;
};

// A refused value: the message (caption "Ошибка"), the field and the row.
struct TInventoryError {
    std::string message;
    std::string field;
    int row = -1;
};

class TFuelInventory {
public:
    TFuelInventory(station::TData& data, std::int32_t timeKey, std::int32_t inventoryType, rtl::TDateTime previous);

    void Init();
    std::vector<TInventoryRow>& Rows() { return rows_; }
    const std::vector<TInventoryRow>& Rows() const { return rows_; }
    station::TData& Data() const { return data_; }
    // The new-book-remainder columns show for a manual inventory.
    bool ShowsNewBookRemainders() const { return type_ != 0; }
    // The levels' change moves the volumes of a calibrated tank.
    void LevelsChanged(std::size_t row);
    // Editing a row's measurement asks first ("Изменение данных
    // фактического замера. Продолжить?"); the answer holds while the row
    // stays the one being edited. False: the operator declined.
    bool BeginEdit(std::size_t row);
    // The edited row was left: its next edit asks again.
    void EndEdit() { editedRow_.reset(); }
    // The checks before a row is posted.
    std::optional<TInventoryError> CheckRow(std::size_t row) const;
    std::optional<TInventoryError> Calculate();
    // Calculates, stores, records and exports (into the folder); the
    // export's full name in exportedFile.
    std::optional<TInventoryError> Commit(rtl::TDateTime now, const std::string& outboundDir,
                                          std::string& exportedFile);

private:
    station::TData& data_;
    std::int32_t timeKey_, type_;
    rtl::TDateTime previous_;
    std::vector<TInventoryRow> rows_;
    std::optional<std::size_t> editedRow_;
};

}  // namespace logistics
