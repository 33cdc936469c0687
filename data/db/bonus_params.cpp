/*
 * Packs seven bonus flags into one integer column of afscfg and unpacks them again. FromWord and
 * Word must give each flag the same bit, so they change together. Bits from 128 up are lost: 200
 * (128 + 64 + 8) is written back as 72.
 */
#include "data/db/bonus_params.h"

#include "data/db/db_adapter.h"
#include "platform/rtl/variant_convert.h"

namespace data {

TBonusParams TBonusParams::FromWord(std::int32_t word)
{
    TBonusParams p;
    p.FuelAccrue = word & 1;
    p.FuelPay = word & 2;
    p.FuelAskNoCard = word & 4;
    p.WaresAccrue = word & 8;
    p.WaresPay = word & 16;
    p.WaresAskNoCard = word & 32;
    p.PauseAfterDiscount = word & 64;
    return p;
}

std::int32_t TBonusParams::Word() const
{
    return (FuelAccrue ? 1 : 0) | (FuelPay ? 2 : 0) | (FuelAskNoCard ? 4 : 0) | (WaresAccrue ? 8 : 0) |
           (WaresPay ? 16 : 0) | (WaresAskNoCard ? 32 : 0) | (PauseAfterDiscount ? 64 : 0);
}

TBonusParams ReadBonusParams()
{
    rtl::Variant v;
    dbx::SelectValue("select BonusParams from afscfg", v);
    return TBonusParams::FromWord(v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v));
}

void WriteBonusParams(const TBonusParams& params)
{
    // There is no where clause, so every row of afscfg gets the word.
    dbx::ExecSQL(FormatSQL("update afscfg set BonusParams = %d", {params.Word()}));
}

}  // namespace data
