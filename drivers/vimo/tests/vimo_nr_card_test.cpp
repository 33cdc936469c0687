// Card records through the terminal: the shared layout, the card header
// file, loading with the mirror fallback, and writing primary copies,
// reading them back and only then the mirrors, on the simulated terminal.
#include "drivers/vimo/vimo_nr_card.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "drivers/vimo/tests/vimo_station_p.h"

namespace vimo {
namespace {

using terminals::TNrCardRecordKind;
using testing::VimoStation;

constexpr std::uint64_t kCardKey = 0x0102030405A6ull;
const std::array<std::uint8_t, 16> kLineKey = {7, 7, 7, 7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

TEST(VimoNrCardTest, RecordPlaces)
{
    struct Case {
        const char* name;
        TNrCardRecordKind kind;
        int purse;
        int sector, first, blocks;
        int mirrorFirst;  // -1: no mirror
    };
    const Case cases[] = {
        {"client header", TNrCardRecordKind::ClientHeader, 0, 1, 0, 3, -1},
        {"security codes", TNrCardRecordKind::SecurityCodes, 0, 2, 0, 3, -1},
        {"issuer code", TNrCardRecordKind::EmitentCode, 0, 2, 0, 1, -1},
        {"volatile data", TNrCardRecordKind::VolatileData, 0, 3, 0, 1, 1},
        {"extended volatile data", TNrCardRecordKind::VolatileDataEx, 0, 4, 0, 1, 1},
        {"purse 0 header", TNrCardRecordKind::PurseHeader, 0, 5, 0, 1, -1},
        {"purse 2 data", TNrCardRecordKind::PurseData, 2, 7, 1, 1, 2},
        {"purse 5 data", TNrCardRecordKind::PurseData, 5, 10, 1, 1, 2},
        {"bonus header", TNrCardRecordKind::BonusHeader, 0, 11, 0, 1, -1},
        {"bonus data", TNrCardRecordKind::BonusData, 0, 11, 1, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = terminals::NrCardRecordPlace(c.kind, c.purse);
        EXPECT_EQ(p.sector, c.sector);
        EXPECT_EQ(p.firstBlock, c.first);
        EXPECT_EQ(p.blocks, c.blocks);
        EXPECT_EQ(p.mirrored, c.mirrorFirst >= 0);
        if (p.mirrored) {
            EXPECT_EQ(terminals::NrCardRecordMirrorPlace(c.kind, c.purse).firstBlock, c.mirrorFirst);
        }
    }
    EXPECT_EQ(terminals::kCardHeaderFile, 0x000102u);
    EXPECT_EQ(terminals::PurseFileDescriptor(2), 0x070003u);
}


struct NrCardStation : VimoStation {
    explicit NrCardStation(const std::string& name) : VimoStation(name)
    {
        sim.SetKey(kLineKey);
        sim.SetKeySlot(kClientKeySlot, kCardKey);
        card = TVimoSimCard::Blank(0x0A0B0C0D);
        for (int sector = 1; sector < 16; ++sector)
            card.SetSectorKey(sector, kCardKey);
        terminals::TCommonCardHeaderRec header;
        header.SetEmitentCode(77);
        header.SetCardType(1);
        PutBytes(0, 1, "NRC1" + header.Framed());
        mf.Port = &port;
        mf.Clock = connection.Clock;
        mf.Sleep = connection.Sleep;
        mf.Log = connection.Log;
        mf.AnswerTimeout = connection.AnswerTimeout;
        mf.DataProtectionKey = kLineKey;
    }
    void PutBytes(int sector, int block, const std::string& bytes)
    {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            card.blocks[sector * 4 + block + static_cast<int>(i / 16)][i % 16] = static_cast<std::uint8_t>(bytes[i]);
    }
    void PutPurseData(int purse, std::int32_t primary, std::int32_t mirror, bool damagePrimary)
    {
        terminals::TPurseDataRec a, b;
        a.SetCreditOrMonthlyDebit(primary);
        b.SetCreditOrMonthlyDebit(mirror);
        PutBytes(5 + purse, 1, a.Framed());
        PutBytes(5 + purse, 2, b.Framed());
        if (damagePrimary)
            card.blocks[(5 + purse) * 4 + 1][5] ^= 0x10;
    }
    void Present() { sim.PresentCard(card); }
    std::vector<std::uint8_t> CardSubs()
    {
        std::vector<std::uint8_t> out;
        for (const auto& r : sim.Requests())
            if (r.Command == kCmdCardReader && !r.Data.empty() &&
                (r.Data[0] == kCrReadCard || r.Data[0] == kCrWriteCard))
                out.push_back(r.Data[0]);
        return out;
    }
    TVimoSimCard card;
    TMfVimoConnection mf;
};

std::int32_t Balance(const terminals::TPurseDataRec& r)
{
    return r.GetCreditOrMonthlyDebit();
}

TEST(VimoNrCardTest, CardHeaderFile)
{
    NrCardStation st("vimo_nr_open");
    st.Present();
    const auto header = st.mf.NrCardConnection->OpenCard();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetCardType(), 1);
    EXPECT_EQ(header->GetEmitentCode(), 77u);

    NrCardStation blank("vimo_nr_blank");
    blank.PutBytes(0, 1, std::string("NRC2") + std::string(28, '\0'));
    blank.Present();
    try {
        blank.mf.NrCardConnection->OpenCard();
        ADD_FAILURE() << "no error";
    } catch (const terminals::ECardError& e) {
        EXPECT_EQ(e.Code(), terminals::kCardErrNotFormatted);
    }
}

TEST(VimoNrCardTest, MirrorFallback)
{
    struct Case {
        const char* name;
        bool damagePrimary;
        bool damageMirror;
        std::int32_t balance;  // -1: a card error
    };
    const Case cases[] = {
        {"good primary", false, false, 500},
        {"damaged primary, good mirror", true, false, 400},
        {"both damaged", true, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NrCardStation st("vimo_nr_mirror");
        st.PutPurseData(2, 500, 400, c.damagePrimary);
        if (c.damageMirror)
            st.card.blocks[7 * 4 + 2][5] ^= 0x10;
        st.Present();
        terminals::TPurseDataRec data;
        try {
            st.mf.NrCardConnection->LoadMirroredRecord(data, 2, kClientKeySlot, 0x0A0B0C0D);
            EXPECT_EQ(Balance(data), c.balance);
        } catch (const terminals::ECardError& e) {
            EXPECT_EQ(c.balance, -1);
            EXPECT_TRUE(e.IsDataCorruptionError());
        }
    }
}

TEST(VimoNrCardTest, PrimaryCopiesAreWrittenAndCheckedBeforeTheMirrors)
{
    NrCardStation st("vimo_nr_write");
    st.PutPurseData(1, 100, 100, false);
    st.Present();
    terminals::TPurseDataRec data;
    data.SetCreditOrMonthlyDebit(250);
    st.sim.ClearRequests();
    st.mf.NrCardConnection->WriteCardRecords({{&data, 1}}, kClientKeySlot, 0x0A0B0C0D);
    EXPECT_EQ(st.sim.WrittenBlocks(), (std::vector<int>{25, 26})) << "sector 6 blocks 1 and 2, nothing else";
    EXPECT_EQ(st.CardSubs(), (std::vector<std::uint8_t>{kCrWriteCard, kCrReadCard, kCrWriteCard}))
        << "primary, read back, mirror";
    terminals::TPurseDataRec back;
    st.mf.NrCardConnection->LoadCardRecord(back, true, 1, kClientKeySlot, 0);
    EXPECT_EQ(Balance(back), 250);

    // Pulled after the first primary copy: no mirror was touched, so each
    // record still has a good copy.
    NrCardStation pulled("vimo_nr_pulled");
    pulled.PutPurseData(1, 100, 100, false);
    terminals::TClientCardVolatileDataRec old;
    pulled.PutBytes(3, 0, old.Framed());
    pulled.PutBytes(3, 1, old.Framed());
    pulled.Present();
    pulled.sim.PullAfterBlockWrites(1);
    terminals::TClientCardVolatileDataRec fresh;
    fresh.DataPointer()[0] = 0x42;
    EXPECT_THROW(pulled.mf.NrCardConnection->WriteCardRecords({{&fresh, 0}, {&data, 1}}, kClientKeySlot, 0),
                 EVimoError);
    EXPECT_EQ(pulled.sim.WrittenBlocks(), (std::vector<int>{12}));
    const TVimoSimCard after = pulled.sim.Card();
    const std::string oldImage = old.Framed();
    EXPECT_EQ(std::memcmp(after.blocks[13], oldImage.data(), oldImage.size()), 0) << "volatile mirror untouched";
    EXPECT_EQ(after.blocks[26][0], pulled.card.blocks[26][0]) << "purse mirror untouched";
}

}  // namespace
}  // namespace vimo
