// What the ware picker decides without its window: the filter of a pick
// kind, whether the kind offers services, the search mode a text chooses,
// the name pattern of the list search, and the catalogue search by code
// and name over the station's desktop tables (through the process's
// database adapter). Both programs pick wares through the same rules;
// the picker's state (the last group and ware chosen, the last code text)
// lives for the whole run.
//
// The operator's text reaches the statements only as a bound value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/desk_connection.h"

namespace data {

// The filter of the wares a kind offers ("" for none). Kind 0 also asks
// for stock unless stock is not controlled or may go negative.
std::string WareKindFilter(int kind, bool useMainQty, bool noStockControl, bool allowNegativeStock);
// Every kind but 2 and 3 offers services.
inline bool WareKindAllowsServices(int kind) { return kind != 2 && kind != 3; }

// 1 (list by name) or 2 (catalogue) for mode 0: the catalogue for a
// non-empty run of digits.
int ResolveWareSearchMode(int mode, std::string_view text);
bool IsDigitRun(std::string_view text);
// "%" + the upper-cased text with every run of blanks as one "%" + "%";
// "" for an empty text.
std::string WareListPattern(std::string_view text);

// The shop storage's pick arguments "<kind>;<text>" ("0": kind 0, no text).
struct TWarePickArgs {
    int Kind = 0;
    std::string Text;
};
TWarePickArgs ParseWarePickArguments(std::string_view arguments);

struct TWareHit {
    std::int32_t Code = 0;
    std::int32_t GroupCode = 0;
    bool IsService = false;
    std::string Name;
    double Price = 0, Amount = 0, MainQty = 0;
    std::string UnitName;
    bool EnableFreePrice = false;
    std::int32_t AnalogGroupCode = -1;  // -1: none
    std::int32_t ManufacturerCode = 0;
    std::string ExtIdentifier;
    bool operator==(const TWareHit&) const = default;
};
// Rows of code, group, service flag, name, price, amount, main quantity and,
// where the statement has them, unit name, free price, analog group,
// manufacturer and external identifier, in that order.
std::vector<TWareHit> WareHitsOf(const db::TDeskRows& rows);

// The catalogue search: a run of digits is tried as a code first (a
// service found so counts as none when the kind offers no services), then
// the names hold the text. None: nothing matched.
std::optional<TWareHit> FindPickedWare(std::string_view text, int kind, bool useMainQty, bool noStockControl,
                                       bool allowNegativeStock);
// The list search: the wares whose upper-cased name matches the pattern
// under the kind's filter, by name.
// The wares of one group under the kind's filter, by name.
std::vector<TWareHit> WaresOfGroup(std::int32_t group, int kind, bool useMainQty, bool noStockControl,
                                   bool allowNegativeStock);
// The ware's bar codes in order.
std::vector<std::string> WareBarCodes(std::int32_t code);
// "0.###" of the stock; "" for a service.
std::string WareStockText(const TWareHit& ware, bool useMainQty);
std::vector<TWareHit> ListPickedWares(std::string_view pattern, int kind, bool useMainQty, bool noStockControl,
                                      bool allowNegativeStock);

// The run's last choice.
struct TWarePickerState {
    std::int32_t LastGroup = -1;
    std::int32_t LastCode = -1;
    // The code of the last choice made in the catalogue: the search text
    // when a caller gives none.
    std::string LastCodeText;
    // After a choice: catalogue choices keep their code as the text.
    void Chosen(std::int32_t group, std::int32_t code, bool inCatalogue);
};

}  // namespace data
