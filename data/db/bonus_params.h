// The bonus parameter word of the station configuration (afscfg.BonusParams):
// how fuel and goods sold by other payment kinds treat a bonus card. Both
// the configurator (which edits it) and the operator program read it.
#pragma once

#include <cstdint>

namespace data {

struct TBonusParams {
    bool FuelAccrue = false;           // bit 0: a card present accrues bonuses
    bool FuelPay = false;              // bit 1: bonuses may pay
    bool FuelAskNoCard = false;        // bit 2: confirm going on without a card
    bool WaresAccrue = false;          // bit 3
    bool WaresPay = false;             // bit 4
    bool WaresAskNoCard = false;       // bit 5
    bool PauseAfterDiscount = false;   // bit 6: the pump pauses after a discount

    static TBonusParams FromWord(std::int32_t word);
    std::int32_t Word() const;
    bool operator==(const TBonusParams&) const = default;
};

// Over the process's database adapter; a null word reads as 0.
TBonusParams ReadBonusParams();
void WriteBonusParams(const TBonusParams& params);

}  // namespace data
