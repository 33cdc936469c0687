// What the loading's dialogs decide, without their widgets: the start of a
// section (dispenser and volume), the measurements taken in the truck
// before an order closes, and the kind of a new order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/variant.h"
#include "station/depot/fws_loading.h"

namespace depot {

class TFws;

// "Пуск налива": the dispensers that can serve the section and the volume.
class TFwsStartChoice {
public:
    TFwsStartChoice(const TLoadingStart& start, const std::vector<std::int32_t>& pumps);
    // "ТРК<n>", sorted by text.
    const std::vector<std::string>& Items() const { return items_; }
    std::string Prompt() const;  // "Объем (<min>-<max>л):"
    std::int32_t volume = 0;     // preset to the maximum
    int chosen = -1;             // index into Items
    bool OkEnabled() const;
    // The chosen dispenser's number; the volume is checked with the texts
    // of the loading.
    std::int32_t Accept() const;
    const TLoadingStart& Start() const { return start_; }

private:
    TLoadingStart start_;
    std::vector<std::string> items_;
    std::vector<std::int32_t> numbers_;
};

// "Ввод результатов замера": the loaded sections' density and temperature.
struct TMeasureRow {
    std::int32_t sectionId = 0, sectionNumber = 0;
    bool trailer = false;
    std::string productName;
    rtl::Variant density, temperature;
};

class TFwsMeasureSheet {
public:
    // The order's sections with a loaded volume, prefilled from it.
    explicit TFwsMeasureSheet(const TFws& order);
    const std::vector<TMeasureRow>& Rows() const { return rows_; }
    void SetDensity(std::size_t row, const rtl::Variant& v);
    void SetTemperature(std::size_t row, const rtl::Variant& v);
    bool Edited() const { return edited_; }
    // "Не введена плотность секции бензовоза№<n>" for a row without a
    // density; else the measures for the close.
    std::vector<TSectionMeasure> Accept() const;
    // Asked when the sheet is left otherwise after an edit.
    static constexpr const char* kLeaveQuestion = "Данные не будут сохранены. Вы уверены, что хотите выйти?";

private:
    std::vector<TMeasureRow> rows_;
    bool edited_ = false;
};

// "Создание наряда": the kind of the new order.
struct TFwsOrderKind {
    bool fromHold = false;
    bool transfer = false;
};
const std::vector<std::string>& FwsOrderKindItems();  // "На отгрузку с хранения", ...
TFwsOrderKind FwsOrderKindOf(int item);
// The question before a start of an order with problems; empty: none.
std::string FwsStartQuestion(const std::vector<std::string>& problems);

}  // namespace depot
