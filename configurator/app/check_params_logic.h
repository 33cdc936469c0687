// The maker terminal's receipt content ("Параметры печати чека"): the 26
// items a receipt of the terminal may print, in the groups and sub-headings
// the dialog shows them under, and the dialog's state. The items are the
// bits of the terminal's receipt word (devices/terminals/base/term_options),
// so an item's place in the table is its bit and must not move.
//
// The dialog edits the terminal options' receipt items in place: it takes a
// snapshot when it is shown, "Отмена" puts the snapshot back and "OK" keeps
// what is checked.
#pragma once

#include <array>

#include "devices/terminals/base/term_options.h"

namespace configurator {

struct TReceiptItem {
    int bit;
    const char* group;
    const char* subHeading;  // "" for an item straight under its group
    const char* caption;
};

// Every item, by bit (bit i is entry i); the dialog shows them by group in
// ReceiptItemOrder.
const std::array<TReceiptItem, terminals::kTermOptionCount>& ReceiptItems();
// The bits in the order the dialog shows them: the groups in turn, and
// inside "Информация по карте" the bonus items with 25 after 15.
const std::array<int, terminals::kTermOptionCount>& ReceiptItemOrder();

class TCheckParamsLogic {
public:
    static constexpr const char* kCaption = "Параметры печати чека";

    explicit TCheckParamsLogic(terminals::TTermOptions& items) : items_(items), snapshot_(items) {}

    // The dialog is shown: what "Отмена" returns to.
    void Shown() { snapshot_ = items_; }
    void Cancel() { items_ = snapshot_; }
    bool Item(int bit) const { return items_.at(static_cast<std::size_t>(bit)); }
    void SetItem(int bit, bool on) { items_.at(static_cast<std::size_t>(bit)) = on; }

private:
    terminals::TTermOptions& items_;
    terminals::TTermOptions snapshot_;
};

}  // namespace configurator
