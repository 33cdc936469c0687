// Cards the simulator's users lay on its reader: an issuer's header under
// the transport key and the other sectors under the client key, an
// operator card and a client card with one purse. The station's end-to-end
// tests, the benchmark and nr_demo_devices use the same cards.
#pragma once

#include <cstdint>
#include <string>

#include "devices/terminals/shared/card_records.h"
#include "devices/terminals/simulators/vimo_simulator.h"

namespace vimo::testing {

inline void PutCardBytes(TVimoSimCard& card, int sector, int block, const std::string& bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i)
        card.blocks[sector * 4 + block + static_cast<int>(i / 16)][i % 16] = static_cast<std::uint8_t>(bytes[i]);
}

inline TVimoSimCard IssuerCard(std::uint32_t uid, std::int16_t type, std::uint64_t clientKey, std::int32_t issuer = 77)
{
    TVimoSimCard card = TVimoSimCard::Blank(uid);
    for (int sector = 1; sector < 16; ++sector) card.SetSectorKey(sector, clientKey);
    terminals::TCommonCardHeaderRec header;
    header.SetEmitentCode(issuer);
    header.SetCardType(type);
    PutCardBytes(card, 0, 1, "NRC1" + header.Framed());
    return card;
}

// An operator card: its PIN is the key of its codes sector, and its code 3
// the key of the client cards' sectors, which the terminal learns when the
// operator registers with it.
inline TVimoSimCard OperatorCard(std::uint32_t uid, std::uint64_t operatorKey, std::uint64_t clientKey)
{
    TVimoSimCard card = IssuerCard(uid, terminals::kCardOperatorAccess, clientKey);
    terminals::TSecurityCodesRec codes;
    codes.SetEmitentCode(77);
    codes.SetCode(3, clientKey);
    PutCardBytes(card, 2, 0, codes.Framed());
    card.SetSectorKey(2, operatorKey);
    return card;
}

// Account 4321 with one unlimited purse of the product, credited with
// credit purse units (millilitres).
inline TVimoSimCard PurseCard(std::uint32_t uid, std::uint64_t clientKey, std::int32_t goodsCode,
                              std::int32_t credit = 20000)
{
    TVimoSimCard card = IssuerCard(uid, terminals::kCardPurse, clientKey);
    terminals::TClientCardHeaderRec client;
    client.SetAccountNumber(4321);
    client.SetPurseCount(1);
    PutCardBytes(card, 1, 0, client.Framed());
    terminals::TClientCardVolatileDataRec v;
    PutCardBytes(card, 3, 0, v.Framed());
    PutCardBytes(card, 3, 1, v.Framed());
    terminals::TClientCardVolatileDataExRec vx;
    PutCardBytes(card, 4, 0, vx.Framed());
    PutCardBytes(card, 4, 1, vx.Framed());
    terminals::TPurseHeaderRec h;
    h.SetPurseType(1);
    h.SetGoodsCode(goodsCode);
    h.SetDailyLimitInPurseUnits(terminals::kCardNoLimit);
    h.SetMonthlyLimitInPurseUnits(terminals::kCardNoLimit);
    PutCardBytes(card, 5, 0, h.Framed());
    terminals::TPurseDataRec d;
    d.SetCreditOrMonthlyDebit(credit);
    PutCardBytes(card, 5, 1, d.Framed());
    PutCardBytes(card, 5, 2, d.Framed());
    return card;
}

}  // namespace vimo::testing
