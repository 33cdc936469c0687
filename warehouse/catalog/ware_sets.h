// TWareSets: the components and analogs pages of the ware card, without
// the window. Adding a component checks that the set never contains
// itself, through any depth of stored components; adding an analog joins
// the candidate's whole analog group to the card's. The lists are the
// card's (TWareCard), which writes them with the ware on "OK".
//
// Before changing this, know:
//  1. The component walk remembers the wares it has passed: a cycle that
//     other wares already store ends the walk instead of running forever.
//  2. Nothing here writes to the database.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "warehouse/catalog/ware_card.h"

namespace data {
class TShopStorage;
}

namespace warehouse {

// A row of the analogs page.
struct TAnalogRow {
    std::int32_t WareCode = 0;
    std::string Name;
    std::string ExtIdentifier;
    double Quantity = 0;
    std::int32_t AnalogGroupCode = -1;
};

class TWareSets {
public:
    TWareSets(TWareCard& card, data::TShopStorage& storage);

    // ---- components ----
    // The picker's kind for the card's ware type: 12 any active ware but
    // sets, 13 neither sets nor promo sets, 6 any active ware.
    static std::int32_t ComponentPickerKind(std::int32_t wareType);
    // True when the candidate's component tree does not hold the set.
    bool CheckBundling(std::int32_t candidate, std::int32_t setCode) const;
    // The picked candidate as a new row (quantity 1), or why not.
    std::optional<TWareCardStop> AddComponent(std::int32_t candidate);
    // The wares ticked in the product selector (code and name), each a new
    // row whose quantity the user still types: a ware listed already is
    // left out, and so is one whose own components hold the set (the set
    // would hold itself); the refusal names those.
    std::optional<TWareCardStop> AddSelected(const std::vector<std::pair<std::int32_t, std::string>>& picked);
    // A row's ware or quantity typed in the grid.
    std::optional<TWareCardStop> PostComponent(std::size_t row, std::int32_t wareCode, std::optional<double> amount);
    // The cost of the set from its components; the record takes it.
    double ApplyComponentsCost();
    double CurrentQuantity(std::int32_t wareCode) const;

    // ---- analogs ----
    void ReloadAnalogs();
    const std::vector<TAnalogRow>& Analogs() const { return analogs_; }
    std::optional<TWareCardStop> AddAnalog(std::int32_t candidate);
    void RemoveAnalog(std::int32_t wareCode);

private:
    bool Walk(std::int32_t candidate, std::int32_t setCode, std::set<std::int32_t>& visited) const;
    TAnalogRow AnalogRow(std::int32_t code, std::int32_t group) const;
    void SyncCardAnalogs();

    TWareCard& card_;
    data::TShopStorage& storage_;
    std::vector<TAnalogRow> analogs_;
};

}  // namespace warehouse
