// Card records through the terminal: the shared layout, the card header
// file, loading with the mirror fallback, and writing primary copies,
// reading them back and only then the mirrors, on the simulated terminal.
#include "drivers/vimo/vimo_nr_card.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "drivers/vimo/nr_card_control.h"
#include "drivers/vimo/tests/vimo_station_p.h"

namespace vimo {
namespace {

using terminals::TNrCardRecordKind;
using testing::VimoStation;

// The key of the card's sectors, a six-byte value in the low 48 bits. It is separate from
// kLineKey, which protects the traffic between connection and terminal.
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
    // Purse n lives in sector 5 + n, so purse 5 ends at sector 10 and the bonus records take
    // sector 11. A mirror lies in the block right after its primary copy: blocks 0 and 1 for
    // volatile data, 1 and 2 for purse and bonus data, whose block 0 holds the header. The issuer
    // code shares its place with the first block of the security codes.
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
        // The mirror's place is asked for only when the record has one; for the other kinds this
        // test states nothing about the result.
        if (p.mirrored) {
            EXPECT_EQ(terminals::NrCardRecordMirrorPlace(c.kind, c.purse).firstBlock, c.mirrorFirst);
        }
    }
    // The descriptors pack sector, first block and number of blocks into one byte each. The header
    // file is sector 0 from block 1 for two blocks, and purse 2 is sector 7 from block 0 for
    // three, which takes in header, data and mirror at once.
    EXPECT_EQ(terminals::kCardHeaderFile, 0x000102u);
    EXPECT_EQ(terminals::PurseFileDescriptor(2), 0x070003u);
}

// A station whose card carries a valid header file but no other records. The card is not yet in
// the field after construction: a test first puts its records on it and then calls Present.
struct NrCardStation : VimoStation {
    explicit NrCardStation(const std::string& name) : VimoStation(name)
    {
        sim.SetKey(kLineKey);
        sim.SetKeySlot(kClientKeySlot, kCardKey);
        card = TVimoSimCard::Blank(0x0A0B0C0D);
        // Sector 0 is left with the key Blank gave it, because the header file there is not opened
        // with the client key.
        for (int sector = 1; sector < 16; ++sector) card.SetSectorKey(sector, kCardKey);
        terminals::TCommonCardHeaderRec header;
        header.SetEmitentCode(77);
        header.SetCardType(1);
        // The header file is the four-byte mark followed by the framed header record. It starts in
        // block 1 and runs on into block 2, since block 0 of sector 0 is the manufacturer's block
        // on a MIFARE card.
        PutBytes(0, 1, "NRC1" + header.Framed());
        mf.Port = &port;
        mf.Clock = connection.Clock;
        mf.Sleep = connection.Sleep;
        mf.Log = connection.Log;
        mf.AnswerTimeout = connection.AnswerTimeout;
        mf.DataProtectionKey = kLineKey;
    }
    // Spreads the bytes over consecutive blocks from the given one: with sector 0 and block 1,
    // byte 16 lands at the start of block 2. Nothing stops a long record from running into the
    // sector trailer, so the caller has to keep it within the data blocks. Bytes behind the end of
    // the record keep their old values.
    void PutBytes(int sector, int block, const std::string& bytes)
    {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            card.blocks[sector * 4 + block + static_cast<int>(i / 16)][i % 16] = static_cast<std::uint8_t>(bytes[i]);
    }
    // Writes both copies of a purse's data with separately chosen balances, so a test can tell
    // from the balance which copy was loaded. The damage is done after framing: one flipped bit in
    // byte 5 of the primary no longer agrees with the frame's check, while the mirror stays good.
    void PutPurseData(int purse, std::int32_t primary, std::int32_t mirror, bool damagePrimary)
    {
        terminals::TPurseDataRec a, b;
        a.SetCreditOrMonthlyDebit(primary);
        b.SetCreditOrMonthlyDebit(mirror);
        PutBytes(5 + purse, 1, a.Framed());
        PutBytes(5 + purse, 2, b.Framed());
        if (damagePrimary) card.blocks[(5 + purse) * 4 + 1][5] ^= 0x10;
    }
    void Present() { sim.PresentCard(card); }
    // Lists the started reads and writes in order. Requests for results are left out, so their
    // number does not disturb the expected sequence.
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

std::int32_t Balance(const terminals::TPurseDataRec& r) { return r.GetCreditOrMonthlyDebit(); }

TEST(VimoNrCardTest, CardHeaderFile)
{
    NrCardStation st("vimo_nr_open");
    st.Present();
    const auto header = st.mf.NrCardConnection->OpenCard();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetCardType(), 1);
    EXPECT_EQ(header->GetEmitentCode(), 77u);

    NrCardStation blank("vimo_nr_blank");
    // The mark differs in its last character alone, and 28 zero bytes fill up the two blocks. The
    // card has to be refused as not formatted, not as one with a damaged header.
    blank.PutBytes(0, 1, std::string("NRC2") + std::string(28, '\0'));
    blank.Present();
    try {
        blank.mf.NrCardConnection->OpenCard();
        // Reached only when OpenCard returns normally. Without it the test would pass silently
        // when no exception is thrown.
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
    // The primary holds 500 and the mirror 400, so 400 proves that the load fell back to the
    // mirror. When both are damaged no balance may be delivered at all.
    const Case cases[] = {
        {"good primary", false, false, 500},
        {"damaged primary, good mirror", true, false, 400},
        {"both damaged", true, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NrCardStation st("vimo_nr_mirror");
        st.PutPurseData(2, 500, 400, c.damagePrimary);
        // Absolute block 7 * 4 + 2 = 30 is the mirror of purse 2. It must be damaged before
        // Present, like the primary.
        if (c.damageMirror) st.card.blocks[7 * 4 + 2][5] ^= 0x10;
        st.Present();
        terminals::TPurseDataRec data;
        try {
            st.mf.NrCardConnection->LoadMirroredRecord(data, 2, kClientKeySlot, 0x0A0B0C0D);
            EXPECT_EQ(Balance(data), c.balance);
        } catch (const terminals::ECardError& e) {
            // The value -1 serves both ways: an exception in a row with a real balance fails here,
            // and a load that succeeds with both copies damaged fails at the balance check above.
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
    // Recorded requests are dropped so that CardSubs shows the steps of WriteCardRecords alone.
    st.sim.ClearRequests();
    st.mf.NrCardConnection->WriteCardRecords({{&data, 1}}, kClientKeySlot, 0x0A0B0C0D);
    // Purse 1 is in sector 6, which starts at absolute block 24. Block 25 is the primary and 26
    // the mirror, and this order matters: as long as the primary has not been read back, the
    // mirror must keep the old state.
    EXPECT_EQ(st.sim.WrittenBlocks(), (std::vector<int>{25, 26})) << "sector 6 blocks 1 and 2, nothing else";
    EXPECT_EQ(st.CardSubs(), (std::vector<std::uint8_t>{kCrWriteCard, kCrReadCard, kCrWriteCard}))
        << "primary, read back, mirror";
    terminals::TPurseDataRec back;
    // Loading the record again from the card shows that the new balance really arrived there, not
    // just in the record held in memory.
    st.mf.NrCardConnection->LoadCardRecord(back, true, 1, kClientKeySlot, 0);
    EXPECT_EQ(Balance(back), 250);

    // Pulled after the first primary copy: no mirror was touched, so each
    // record still has a good copy.
    NrCardStation pulled("vimo_nr_pulled");
    pulled.PutPurseData(1, 100, 100, false);
    // Both copies start from the same default record, so an untouched mirror can later be compared
    // with its framed image.
    terminals::TClientCardVolatileDataRec old;
    pulled.PutBytes(3, 0, old.Framed());
    pulled.PutBytes(3, 1, old.Framed());
    pulled.Present();
    // Two primaries are to be written, and the card leaves after the first. Block 12, the volatile
    // primary in sector 3, is the only one that gets through.
    pulled.sim.PullAfterBlockWrites(1);
    terminals::TClientCardVolatileDataRec fresh;
    // One changed byte makes the new record differ from the old one. Otherwise a wrongly written
    // mirror would look the same as an untouched one.
    fresh.DataPointer()[0] = 0x42;
    EXPECT_THROW(pulled.mf.NrCardConnection->WriteCardRecords({{&fresh, 0}, {&data, 1}}, kClientKeySlot, 0),
                 EVimoError);
    EXPECT_EQ(pulled.sim.WrittenBlocks(), (std::vector<int>{12}));
    const TVimoSimCard after = pulled.sim.Card();
    const std::string oldImage = old.Framed();
    // Block 13 is the mirror of the volatile data. The comparison covers the length of the framed
    // record and ignores whatever fills the rest of the block.
    EXPECT_EQ(std::memcmp(after.blocks[13], oldImage.data(), oldImage.size()), 0) << "volatile mirror untouched";
    EXPECT_EQ(after.blocks[26][0], pulled.card.blocks[26][0]) << "purse mirror untouched";
}

// A client card of two purses: purse 0 money, purse 1 fuel.
void FormatClientCard(NrCardStation& st, std::int16_t cardType = 1)
{
    terminals::TCommonCardHeaderRec header;
    header.SetEmitentCode(77);
    header.SetCardType(cardType);
    st.PutBytes(0, 1, "NRC1" + header.Framed());
    terminals::TClientCardHeaderRec client;
    client.SetAccountNumber(4321);
    client.SetPurseCount(2);
    st.PutBytes(1, 0, client.Framed());
    terminals::TClientCardVolatileDataRec v;
    st.PutBytes(3, 0, v.Framed());
    st.PutBytes(3, 1, v.Framed());
    terminals::TClientCardVolatileDataExRec vx;
    st.PutBytes(4, 0, vx.Framed());
    st.PutBytes(4, 1, vx.Framed());
    for (int purse = 0; purse < 2; ++purse) {
        terminals::TPurseHeaderRec h;
        h.SetPurseType(static_cast<std::uint8_t>(purse == 0 ? 1 : 2));
        h.SetGoodsCode(static_cast<std::int16_t>(purse == 0 ? 0 : 95));
        st.PutBytes(5 + purse, 0, h.Framed());
        st.PutPurseData(purse, 1000 * (purse + 1), 1000 * (purse + 1), false);
    }
}

TEST(VimoNrCardTest, ClientCards)
{
    NrCardStation st("vimo_nr_client");
    FormatClientCard(st);
    st.PutPurseData(1, 2000, 1500, true);  // purse 1: damaged primary
    st.Present();
    st.sim.ClearRequests();
    auto card = st.mf.NrCardConnection->LoadClientCard(0, nullptr);
    // One read for the header file, one for the headers with the volatile data, and one for each
    // of the two purses make four. The damaged primary of purse 1 costs no further read, because
    // its mirror came with the same three blocks.
    EXPECT_EQ(st.CardSubs(), std::vector<std::uint8_t>(4, kCrReadCard))
        << "the header file, headers with volatile data, one read a purse (its mirror in it)";
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->Uid(), 0x0A0B0C0Du);
    EXPECT_EQ(card->GetCardID(), "0A0B0C0D");
    EXPECT_EQ(card->GetAccountNumber(), 4321u);
    ASSERT_EQ(card->PurseCount(), 2);
    EXPECT_EQ(Balance(card->GetPurseAtIndex(0)->DataRec()), 1000);
    EXPECT_EQ(Balance(card->GetPurseAtIndex(1)->DataRec()), 1500) << "the mirror's balance";
    // The log names the card by UID, then by issuer 77 padded to four digits and account 4321
    // padded to six.
    EXPECT_EQ(st.LogWith("Чтение карты завершено 0A0B0C0D 0077-004321").size(), 1u);

    // Only purse 1 changed: sector 6 blocks 1 and 2, nothing else.
    card->GetPurseAtIndex(1)->DataRec().SetCreditOrMonthlyDebit(1200);
    st.mf.NrCardConnection->StoreClientCard(*card);
    // The volatile data did not change, so StoreClientCard leaves sector 3 alone. The mirror of
    // purse 1 receives the new record as well, and with that both copies agree again.
    EXPECT_EQ(st.sim.WrittenBlocks(), (std::vector<int>{25, 26}));

    // An update notes itself in the volatile data: both primary copies go
    // first, then both mirrors, and the card is committed.
    card->GetPurseAtIndex(1)->DataRec().SetCreditOrMonthlyDebit(1100);
    st.mf.NrCardConnection->UpdateClientCard(*card);
    // The list keeps growing: 25 and 26 at the front come from the store above. The update adds
    // the primaries 12 and 25, then the mirrors 13 and 26.
    EXPECT_EQ(st.sim.WrittenBlocks(), (std::vector<int>{25, 26, 12, 25, 13, 26}));
    EXPECT_FALSE(card->Modified());
    EXPECT_EQ(st.LogWith("Запись на карту завершена").size(), 1u);

    struct Case {
        const char* name;
        std::int16_t cardType;
        std::uint8_t code;
    };
    const Case cases[] = {
        {"an operator card where a client card is expected", terminals::kCardOperatorAccess,
         terminals::kCardErrWrongType},
        {"an unformatted card", -1, terminals::kCardErrNotFormatted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NrCardStation other("vimo_nr_client_wrong");
        FormatClientCard(other, c.cardType);
        // Thirty-two zero bytes wipe both the mark and the header record that FormatClientCard has
        // just written, so this row depends on coming after that call.
        if (c.cardType < 0) other.PutBytes(0, 1, std::string(32, '\0'));
        other.Present();
        try {
            other.mf.NrCardConnection->LoadClientCard(0, nullptr);
            ADD_FAILURE() << "no error";
        } catch (const terminals::ECardError& e) {
            EXPECT_EQ(e.Code(), c.code);
        }
    }
}

TEST(VimoNrCardTest, OperatorCard)
{
    NrCardStation st("vimo_nr_operator");
    terminals::TCommonCardHeaderRec header;
    header.SetCardType(terminals::kCardOperatorAccess);
    st.PutBytes(0, 1, "NRC1" + header.Framed());
    terminals::TSecurityCodesRec codes;
    // Byte 14 is the low byte of the code with index 1, which is why the check below masks
    // GetCode(1) with 0xFF.
    codes.DataPointer()[14] = 0x5A;
    st.PutBytes(2, 0, codes.Framed());
    constexpr std::uint64_t kOperatorKey = 0x00112233445566ull;
    // Replaces the client key of sector 2. The security codes can then be read only with the key
    // handed to LoadOperatorCard, not with the one already in the client slot.
    st.card.SetSectorKey(2, kOperatorKey);
    st.Present();
    const auto loaded = st.mf.NrCardConnection->LoadOperatorCard(0, nullptr, kOperatorKey);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->DataPointer()[14], 0x5A);
    EXPECT_EQ(loaded->GetCode(1) & 0xFF, 0x5Au);

    // On this card sector 2 still has the client key, which kOperatorKey does not open. The
    // expected error is nevertheless the wrong type, so the card type has to be judged from the
    // header file before the security codes are read.
    NrCardStation client("vimo_nr_operator_client");
    FormatClientCard(client);
    client.Present();
    try {
        client.mf.NrCardConnection->LoadOperatorCard(0, nullptr, kOperatorKey);
        ADD_FAILURE() << "no error";
    } catch (const terminals::ECardError& e) {
        EXPECT_EQ(e.Code(), terminals::kCardErrWrongType);
    }
}

// The card control on the terminal as the driver joins them: the load runs
// its hook, its writes go through the terminal.
TEST(VimoNrCardTest, TheCardControlDebitsAndRefundsTheCardInTheField)
{
    NrCardStation st("vimo_nr_control");
    terminals::TClientCardHeaderRec client;
    client.SetAccountNumber(4321);
    client.SetPurseCount(1);
    st.PutBytes(1, 0, client.Framed());
    terminals::TClientCardVolatileDataRec v;
    st.PutBytes(3, 0, v.Framed());
    st.PutBytes(3, 1, v.Framed());
    terminals::TClientCardVolatileDataExRec vx;
    st.PutBytes(4, 0, vx.Framed());
    st.PutBytes(4, 1, vx.Framed());
    terminals::TPurseHeaderRec h;
    h.SetPurseType(1);  // fuel, debited
    h.SetGoodsCode(95);
    // With both limits switched off, the balance is the only thing on the purse that bounds the
    // debit.
    h.SetDailyLimitInPurseUnits(terminals::kCardNoLimit);
    h.SetMonthlyLimitInPurseUnits(terminals::kCardNoLimit);
    st.PutBytes(5, 0, h.Framed());
    st.PutPurseData(0, 20000, 20000, false);  // 20 l
    st.Present();

    TNrCardControl control;
    // The product code lies at offset 4 and the price at offset 12 in ten-thousandths, so 500000
    // means 50.0. The values are copied with memcpy because the buffer gives no alignment for
    // them.
    std::uint8_t price[20] = {};
    const std::int32_t code = 95;
    const std::int64_t tenThousandths = 500000;
    std::memcpy(price + 4, &code, 4);
    std::memcpy(price + 12, &tenThousandths, 8);
    control.SetProductPrices(1, price);
    TVimoNrCardConnection& cards = *st.mf.NrCardConnection;
    // The hook runs inside LoadClientCard and gives the purses their prices. It has to be set
    // before the first load, and it holds control by reference, so control must live as long as
    // cards are loaded.
    cards.Interface.PostLoadHook = [&](terminals::TClientCard& card) { control.PostLoadClientCard(card); };
    control.OnStoreClientCard = [&](terminals::TClientCard& card) {
        // The cast is unchecked. It holds because the cards passed to control here were loaded by
        // this connection; a card of another class must not reach this handler.
        cards.UpdateClientCard(static_cast<TVimoClientCardImpl&>(card));
    };

    auto card = cards.LoadClientCard(0, nullptr);
    EXPECT_DOUBLE_EQ(card->GetPurseAtIndex(0)->Price(), 50.0) << "the hook ran";
    // Quantities are in thousandths of a litre: 5000 is 5 l, and at 50.0 each this gives the
    // amount of 250.0.
    const auto debit = control.DebitFuel(false, false, false, 5000, 0, 0, 95, 2, *card, 17);
    EXPECT_DOUBLE_EQ(debit.Amount, 250.0);
    // Volatile data and purse data: primaries, then mirrors.
    EXPECT_EQ(st.sim.WrittenBlocks(), (std::vector<int>{12, 21, 13, 22}));
    // A new load reads the balance from the card itself: 20000 - 5000 = 15000.
    EXPECT_EQ(Balance(cards.LoadClientCard(0, nullptr)->GetPurseAtIndex(0)->DataRec()), 15000);

    // The refund needs the data returned by the debit and the same card object. Of the 5 l taken,
    // 2 l go back, so the purse ends at 15000 + 2000 = 17000.
    control.RefundFuel(*card, 2000, debit.RefundData.data(), debit.RefundData.size(), 50);
    auto after = cards.LoadClientCard(0, nullptr);
    EXPECT_EQ(Balance(after->GetPurseAtIndex(0)->DataRec()), 17000);
    // The number on the card must match the one in memory, which shows that the refund stored the
    // volatile data along with the purse.
    EXPECT_EQ(after->GetLastTranNumber(), card->GetLastTranNumber());
}

}  // namespace
}  // namespace vimo
