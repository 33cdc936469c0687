// The Mifare card interface through the simulated reader: rights before an
// access card, the operator's access card, formatting and writing a new
// client card, loading it back with damaged copies, the changed-card
// check, queries of erased and foreign cards, erasing, and the PIN check.
#include "devices/terminals/mifare/mifare_card.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devices/terminals/mifare/rfr_frame.h"
#include "devices/terminals/mifare/rfr_simulator.h"
#include "devices/terminals/mifare/tests/rfr_test_support.h"
#include "platform/rtl/exceptions.h"

namespace terminals {
namespace {

// Zero-based port number, one below the com:45 in the parameter string that CardStation passes.
// The two have to be changed together, or the driver opens a port that isn't mapped to the
// simulator.
constexpr int kCardCom = 44;  // "com:45"
constexpr std::uint32_t kIssuer = 7;
constexpr std::uint64_t kOperatorPin = 4321;
// Each code is 48 bits long, the size of the six-byte key in a sector trailer.
constexpr std::uint64_t kCode1 = 0x111111111111ull, kCode2 = 0x222222222222ull, kCode3 = 0x333333333333ull;

// Answers every wait at once with the condition's current value.
class ImmediateFeedback : public TUserFeedbackHandler {
public:
    bool WaitForCondition(std::string_view, bool, std::int32_t, std::int32_t,
                          const std::function<bool()>& condition) override
    {
        // The condition is asked up to three times without a pause. One that turns true on a later
        // poll still succeeds, and one that stays false ends the wait instead of hanging the test.
        for (int i = 0; i < 3; ++i)
            if (condition()) return true;
        return false;
    }
    // The procedure runs directly on the caller's stack, so a card error thrown inside it reaches
    // the caller unchanged.
    void RunWithPrompt(std::string_view, const std::function<void()>& procedure) override { procedure(); }
};

// Builds a new card on each call, so a test may alter its own copy. CodeFourIsKeptButNotUsable
// does this.
TMifareSimCard AccessCard()
{
    return TMifareSimCard::AccessCard(0xACCE5501, kIssuer, kCardSystemAdministrator, kOperatorPin, kCode1, kCode2,
                                      kCode3);
}

// A simulator, the port mapping to it and a card interface opened on that port. A test normally
// calls Register first, because issuing and loading client cards need the codes that the access
// card brings.
class CardStation {
public:
    // The mapping takes the simulator's path, so sim has to be constructed before com. The member
    // order below ensures that, whatever order is written here.
    explicit CardStation(const std::string& name) : com(name, kCardCom, sim.SlavePath())
    {
        // The interface has to be initialised before Reader() is used below, and drv:RFR is what
        // makes the cast to TRfrMifareReader valid. With another driver name the cast would be
        // undefined behaviour.
        intf.InitializeInterface("drv:RFR;com:45;ct:com;rt:150");
        intf.SetUserFeedbackHandler(std::make_unique<ImmediateFeedback>());
        // The presence rounds' pauses pass at once.
        static_cast<TRfrMifareReader*>(intf.Reader())->Driver().SetSleep([](std::int32_t) {});
    }
    // Runs before the members are destroyed, so the interface closes its reader while the port
    // mapping and the simulator still exist.
    ~CardStation() { intf.FinalizeInterface(); }
    void Register()
    {
        // The access card has to be in the field while its PIN is presented. It is taken away
        // afterwards, and the codes stay with the interface for the client cards that follow.
        sim.PresentCard(AccessCard());
        intf.RegisterAccessCard(kOperatorPin);
        sim.RemoveCard();
    }
    // A new client card written onto a blank card with the UID.
    void IssueClientCard(std::uint32_t uid, std::uint32_t pin = 0)
    {
        // The new card stays in the field when this method returns, so tests can load it or take a
        // copy with sim.Card() straight away.
        sim.PresentCard(TMifareSimCard::Blank(uid));
        auto card = intf.NewClientCard(kCardPurse);
        card->ClientHeader().SetAccountNumber(555);
        card->ClientHeader().SetClientPin(pin);
        std::int32_t tran = 0;
        intf.UpdateClientCard(*card, false, true, tran, rtl::TDateTime(0));
        // The first write of a new card gets transaction number 1. A failing ASSERT leaves just
        // this helper, and the calling test goes on.
        ASSERT_EQ(tran, 1);
    }

    // The order of these three members matters: com is built from sim, and destruction runs in
    // reverse, so intf goes first and sim last.
    TRfrSimulator sim;
    testing::ComMapping com;
    TMifareInterface intf;
};

using testing::CardErrorOf;

TEST(MifareCardTest, RightsBeforeAndAfterCredentials)
{
    CardStation st("mifare_rights");
    st.sim.PresentCard(TMifareSimCard::Blank(0x01010101));
    // A card is in the field, yet the error names the missing access registration and not the
    // blank contents.
    EXPECT_EQ(CardErrorOf([&] { st.intf.LoadClientCard(false, true, false); }), kCardErrAccessNotRegistered);
    EXPECT_FALSE(st.intf.CanLoadClientCards());
    EXPECT_EQ(st.intf.AccessCardType(), 0);
    // Presents the issuer and code 3 without an access card. That is enough to load client cards
    // but not to format them, as the checks below show.
    st.intf.PresentNrAC(kIssuer, kCode3);
    EXPECT_TRUE(st.intf.CanLoadClientCards());
    EXPECT_FALSE(st.intf.CanFormatClientCards());
    EXPECT_EQ(st.intf.AccessCardType(), kCardOperatorAccess);
    EXPECT_EQ(CardErrorOf([&] { st.intf.FormatCard(kCardPurse); }), kCardErrNoRights);
    // Code 4 isn't held here, so the request fails for lack of rights. When the code is held, the
    // request fails with a different message, see CodeFourIsKeptButNotUsable.
    EXPECT_EQ(CardErrorOf([&] { st.intf.GetKeyRecord(4); }), kCardErrNoRights);
}

TEST(MifareCardTest, AccessCardGivesTheCodes)
{
    CardStation st("mifare_access");
    st.Register();
    EXPECT_EQ(st.intf.AccessCardType(), kCardSystemAdministrator);
    EXPECT_EQ(st.intf.AccessCardGUID(), "ACCE5501");
    EXPECT_TRUE(st.intf.CanFormatClientCards());
    EXPECT_EQ(st.intf.GetCipherKey(), std::string(6, '\x0C'));
    // Code 2 is used as key B, which tells the reader which of the two keys in the trailer to
    // authenticate against.
    EXPECT_EQ(st.intf.GetKeyRecord(2).type, kMifareKeyB);
    EXPECT_EQ(st.intf.GetKeyRecord(3).key, kCode3);
    // A wrong PIN is refused by the card itself.
    CardStation other("mifare_access_wrong");
    other.sim.PresentCard(AccessCard());
    // The error is the reader's, not kCardErrWrongPin. That one is for a client's PIN, which
    // ClientPinIsChecked covers.
    EXPECT_EQ(CardErrorOf([&] { other.intf.RegisterAccessCard(1111); }), kCardErrReader);
    EXPECT_EQ(other.intf.AccessCardType(), 0);
}

TEST(MifareCardTest, NewCardIsFormattedWrittenAndLoadedBack)
{
    CardStation st("mifare_issue");
    st.Register();
    st.IssueClientCard(0x0BADCAFE);
    // A copy of the card as written. Later operations on the simulator don't change it.
    const TMifareSimCard written = st.sim.Card();
    // Block 1 begins with the four signature characters. The comparison stops there, so the rest
    // of the block may vary.
    EXPECT_EQ(std::memcmp(written.blocks[1], "NRC1", 4), 0);
    // Formatting set the client sectors' keys: the factory key no longer opens them.
    EXPECT_EQ(std::memcmp(written.blocks[7], "\xFF\xFF\xFF\xFF\xFF\xFF", 6) != 0, true);
    // The strict load turns damage that would otherwise be flagged into a card error, so reaching
    // the checks below already means the written data was readable.
    auto card = st.intf.LoadClientCard(true, true, false);
    EXPECT_EQ(card->GetCardGUID(), "0BADCAFE");
    EXPECT_EQ(card->GetAccountNumber(), 555u);
    EXPECT_EQ(card->GetLastTranNumber(), 1);
    EXPECT_EQ(card->DamagedAreas(), 0);
    // Formatting a card that already carries the signature is refused.
    EXPECT_EQ(CardErrorOf([&] { st.intf.FormatCard(kCardPurse); }), kCardErrNeedBlankCard);
    // A newly created card object may only be written to a blank card. The card in the field has
    // the signature, so the update is refused just as formatting was.
    auto fresh = st.intf.NewClientCard(kCardPurse);
    std::int32_t tran = -1;
    EXPECT_EQ(CardErrorOf([&] { st.intf.UpdateClientCard(*fresh, false, true, tran, rtl::TDateTime(0)); }),
              kCardErrNeedBlankCard);
}

TEST(MifareCardTest, DamagedVolatileCopies)
{
    struct Case {
        const char* name;
        bool damageFirst, damageSecond, strict;
        // CardErrorOf gives -1 when no card error was thrown. The damaged value is compared only
        // in that case, so the 0 in the strict row is not checked.
        int error;
        std::uint16_t damaged;
    };
    const Case cases[] = {
        {"first copy damaged: the second, no flag", true, false, false, -1, 0},
        {"both damaged, not strict: flag 8", true, true, false, -1, kAreaVolatileData},
        {"both damaged, strict: the card error", true, true, true, kCardErrBadCheck, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new station and a newly issued card for each row keep one row's damage out of the
        // next.
        CardStation st("mifare_damaged");
        st.Register();
        st.IssueClientCard(0x00C0FFEE);
        TMifareSimCard card = st.sim.Card();
        // Blocks 12 and 13 are blocks 0 and 1 of sector 3 and hold the two copies of the volatile
        // data. Flipping one bit of byte 6 is enough to make a copy fail its check.
        if (c.damageFirst) card.blocks[12][6] ^= 0x10;
        if (c.damageSecond) card.blocks[13][6] ^= 0x10;
        // sim.Card() gave a copy, so the damage reaches the reader only once the changed card is
        // presented again.
        st.sim.PresentCard(card);
        std::unique_ptr<TClientCardMifare> loaded;
        EXPECT_EQ(CardErrorOf([&] { loaded = st.intf.LoadClientCard(c.strict, true, false); }), c.error);
        if (c.error == -1) {
            // Guards the dereference below: the pointer stays null if the load didn't return a
            // card.
            ASSERT_TRUE(loaded);
            EXPECT_EQ(loaded->DamagedAreas(), c.damaged);
        }
    }
}

TEST(MifareCardTest, UpdateRefusesACardChangedElsewhere)
{
    CardStation st("mifare_changed");
    st.Register();
    st.IssueClientCard(0x12121212);
    // Both objects are loaded from the same state, transaction 1. Writing the first takes the card
    // to transaction 2, so the second is out of date and its update must be refused.
    auto first = st.intf.LoadClientCard(false, true, false);
    auto second = st.intf.LoadClientCard(false, true, false);
    std::int32_t tran = 0;
    first->SetDailyDebit(1.0);
    st.intf.UpdateClientCard(*first, false, true, tran, rtl::TDateTime(0));
    EXPECT_EQ(tran, 2);
    // Taken after the first update has been written, so the comparison below isolates what the
    // refused update did to the card.
    const TMifareSimCard before = st.sim.Card();
    second->SetDailyDebit(2.0);
    EXPECT_EQ(CardErrorOf([&] { st.intf.UpdateClientCard(*second, false, true, tran, rtl::TDateTime(0)); }),
              kCardErrContentChanged);
    const TMifareSimCard after = st.sim.Card();
    EXPECT_EQ(std::memcmp(before.blocks, after.blocks, sizeof before.blocks), 0) << "nothing written";
    auto unchanged = st.intf.LoadClientCard(false, true, false);
    const TMifareSimCard loaded = st.sim.Card();
    // The -1 shows that the update sets the number itself: an object without modifications returns
    // 0, and the card bytes stay the same.
    tran = -1;
    st.intf.UpdateClientCard(*unchanged, false, true, tran, rtl::TDateTime(0));
    EXPECT_EQ(tran, 0) << "a card without modifications is not written";
    EXPECT_EQ(std::memcmp(loaded.blocks, st.sim.Card().blocks, sizeof loaded.blocks), 0);
}

TEST(MifareCardTest, QueriesOfErasedAndForeignCards)
{
    CardStation st("mifare_query");
    st.Register();
    struct Case {
        const char* name;
        std::function<TMifareSimCard()> card;
        int error;
        // Compared only in rows without a card error. The 0 in the row for error 32 is a filler.
        std::int16_t kind;
    };
    const Case cases[] = {
        {"erased by this system: kind -1",
         [] {
             TMifareSimCard c = TMifareSimCard::Blank(0x0A0B0C0D);
             // The check value is computed from the UID with its bytes reversed: card 0x0A0B0C0D
             // gives the argument 0x0D0C0B0A. In the natural order the card would not be
             // recognised as erased.
             const std::uint32_t v = CardCheckValue(0x0D0C0B0A);
             // The value takes the first four bytes of block 2, lowest byte first, and the other
             // twelve stay 0xFF. A value of 0x11223344 would be stored as 44 33 22 11.
             std::memset(c.blocks[2], 0xFF, 16);
             for (int i = 0; i < 4; ++i) c.blocks[2][i] = static_cast<std::uint8_t>(v >> (8 * i));
             return c;
         },
         -1, -1},
        {"blank with another value in block 2: card error 32", [] { return TMifareSimCard::Blank(0x0A0B0C0D); },
         kCardErrNotRecognized, 0},
        {"foreign keys: kind -2",
         [] {
             TMifareSimCard c = TMifareSimCard::Blank(0x0A0B0C0D);
             // Block 7 is the trailer of sector 1. Its new keys are neither the factory key nor
             // the station's codes, so the sector can't be opened with them.
             BuildSectorTrailer(c.blocks[7], 0x123456ull, 0x654321ull, 0, 0, 0, 4, 0);
             return c;
         },
         -1, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        st.sim.PresentCard(c.card());
        TMifareReader& reader = *st.intf.Reader();
        // QueryCardInfo works on the card that is already selected, so the selection comes first.
        // UID 0 accepts whichever card is in the field.
        reader.RequestCard(true, 0);
        std::uint32_t issuer = 0;
        std::int16_t kind = 0;
        std::string uid;
        std::uint8_t version = 0;
        bool ok = false;
        EXPECT_EQ(CardErrorOf([&] { ok = st.intf.QueryCardInfo(issuer, kind, uid, version); }), c.error);
        if (c.error == -1) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(kind, c.kind);
        }
        // Ends the session before the next row puts a different card in the field.
        st.intf.CloseCardSession();
    }
}

TEST(MifareCardTest, EraseChecksTheCardThenLeavesItBlank)
{
    CardStation st("mifare_erase_card");
    st.Register();
    st.IssueClientCard(0x77777777);
    st.sim.PresentCard(st.sim.Card());
    const TMifareSimCard before = st.sim.Card();
    // The UID given differs from the card's in its last digit. The mismatch has to be found before
    // the first write, which the comparison below confirms.
    EXPECT_EQ(CardErrorOf([&] { st.intf.EraseCard("77777778"); }), kCardErrWrongCard);
    EXPECT_EQ(std::memcmp(before.blocks, st.sim.Card().blocks, sizeof before.blocks), 0) << "nothing written";
    st.intf.EraseCard("77777777");
    TMifareReader& reader = *st.intf.Reader();
    // The sector checks and the query below need a selected card, so the erased card is selected
    // again here.
    reader.RequestCard(true, 0);
    // The cast in the message is needed because a uint8_t would be printed as a character.
    for (std::uint8_t s = 0; s < 16; ++s) EXPECT_TRUE(reader.IsSectorBlank(s)) << int(s);
    std::uint32_t issuer = 0;
    std::int16_t kind = 0;
    std::string uid;
    std::uint8_t version = 0;
    // Erasing leaves a mark that the query recognises, although sector 0 has just passed as blank.
    // A plain blank card gives card error 32 instead, see QueriesOfErasedAndForeignCards.
    EXPECT_TRUE(st.intf.QueryCardInfo(issuer, kind, uid, version));
    EXPECT_EQ(kind, -1) << "the erased card is recognised as ours";
}

TEST(MifareCardTest, ClientPinIsChecked)
{
    struct Case {
        const char* name;
        std::string typed;
        int error;
    };
    // Text that isn't a number gives the same error as a wrong PIN, so the caller has one case to
    // handle.
    const Case cases[] = {{"right PIN", "1000", -1}, {"wrong PIN", "1001", kCardErrWrongPin}, {"not a number", "x", kCardErrWrongPin}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardStation st("mifare_pin_check");
        st.Register();
        // PIN 1000 is the smallest number with four digits. A digit count that is off by one at
        // powers of ten would ask for three characters here.
        st.IssueClientCard(0x31313131, 1000);
        st.sim.PresentCard(st.sim.Card());
        int asked = 0;
        st.intf.OnPinRequest = [&](int maxChars, const std::string&, std::string& text) {
            ++asked;
            EXPECT_EQ(maxChars, 4) << "a PIN that is a power of ten is asked in full";
            text = c.typed;
            // Returning true means a PIN was entered. False cancels the load, as
            // PinBeforeTheCardOnAKeypadReader shows.
            return true;
        };
        EXPECT_EQ(CardErrorOf([&] { st.intf.LoadClientCard(false, true, true); }), c.error);
        // A wrong PIN fails the load at once and isn't asked for again.
        EXPECT_EQ(asked, 1);
    }
}

TEST(MifareCardTest, PursesAndBonusPurseRoundTrip)
{
    CardStation st("mifare_purses");
    st.Register();
    st.sim.PresentCard(TMifareSimCard::Blank(0x0F0F0F0F));
    {
        auto card = st.intf.NewClientCard(kCardPurse);
        // The cast to a reference throws std::bad_cast if the interface returned another card
        // type, so the test stops instead of going on with a wrong object.
        auto& client = dynamic_cast<TClientCardMifare&>(*card);
        client.ClientHeader().SetAccountNumber(77);
        client.ClientHeader().SetCardFlags(1);  // with a bonus purse
        // The purse is given a pointer to the station's interface, so the station has to outlive
        // it. Ownership of the purse passes to the card in AddPurse, and the local pointer is
        // empty after that.
        auto purse = std::make_unique<TCardPurse>(&st.intf, 1);
        purse->CreditPurseUnits(12345);
        client.AddPurse(std::move(purse));
        client.SetTotalBonuses(40);
        std::int32_t tran = 0;
        st.intf.UpdateClientCard(client, false, true, tran, rtl::TDateTime(0));
        EXPECT_EQ(tran, 1);
    }
    // The object that was written has gone out of scope, so the values checked below come from the
    // card itself.
    auto card = st.intf.LoadClientCard(true, true, false);
    ASSERT_EQ(card->PurseCount(), 1);
    // The framed bytes are compared with those of a purse built in the same way, so the whole
    // record has to match and not just the number of units.
    EXPECT_EQ(card->GetPurseAtIndex(0)->DataRec().Framed(), [&] {
        TCardPurse expected(&st.intf, 1);
        expected.CreditPurseUnits(12345);
        return expected.DataRec().Framed();
    }());
    EXPECT_EQ(card->GetTotalBonuses(), 40);
    EXPECT_EQ(card->GetTotalBonusPayments(), 0);
    // Changes the payments alone. The reload below then shows that the 40 bonuses survived a write
    // that didn't set them.
    card->SetTotalBonusPayments(5);
    std::int32_t tran = 0;
    st.intf.UpdateClientCard(*card, false, true, tran, rtl::TDateTime(0));
    EXPECT_EQ(tran, 2);
    auto again = st.intf.LoadClientCard(true, true, false);
    EXPECT_EQ(again->GetTotalBonusPayments(), 5);
    EXPECT_EQ(again->GetTotalBonuses(), 40);
}

TEST(MifareCardTest, CodeFourIsKeptButNotUsable)
{
    CardStation st("mifare_code4");
    TMifareSimCard access = AccessCard();
    // This record replaces the one on the access card, so the issuer and codes 1 to 3 are set
    // again along with the added code 4.
    TSecurityCodesRec codes;
    codes.SetEmitentCode(kIssuer);
    codes.SetCode(1, kCode1);
    codes.SetCode(2, kCode2);
    codes.SetCode(3, kCode3);
    codes.SetCode(4, 0x444444444444ull);
    const std::string framed = codes.Framed();
    // The record is spread over the blocks of sector 2 from block 8 on: byte 20 goes to block 8 +
    // 20 / 16 = 9, byte 4. It may take 48 bytes at most, because block 11 is the sector's trailer.
    for (std::size_t i = 0; i < framed.size(); ++i) access.blocks[8 + i / 16][i % 16] = static_cast<std::uint8_t>(framed[i]);
    st.sim.PresentCard(access);
    st.intf.RegisterAccessCard(kOperatorPin);
    EXPECT_TRUE(st.intf.HasCode(4));
    std::string message;
    // If nothing is thrown, the message stays empty and the search below fails, so a missing error
    // can't go unnoticed.
    try {
        st.intf.GetKeyRecord(4);
    } catch (const ECardError& e) {
        message = e.what();
    }
    EXPECT_NE(message.find("invalid code type: 4"), std::string::npos) << message;
}

TEST(MifareCardTest, SectorTwelveIsSetUpOnTheFirstPayments)
{
    CardStation st("mifare_sector12");
    st.Register();
    st.sim.PresentCard(TMifareSimCard::Blank(0x0E0E0E0E));
    {
        auto card = st.intf.NewClientCard(kCardPurse);
        card->ClientHeader().SetCardFlags(1);
        card->SetTotalBonuses(9);
        std::int32_t tran = 0;
        st.intf.UpdateClientCard(*card, false, true, tran, rtl::TDateTime(0));
    }
    // A card issued before sector 12 was used: transport trailer, no data.
    TMifareSimCard card = st.sim.Card();
    const TMifareSimCard blank = TMifareSimCard::Blank(0x0E0E0E0E);
    // Blocks 48 to 51 are sector 12 with its trailer. The bonuses are kept elsewhere, so the 9
    // written above can still be read.
    for (int b = 48; b < 52; ++b) std::memcpy(card.blocks[b], blank.blocks[b], 16);
    st.sim.PresentCard(card);
    auto loaded = st.intf.LoadClientCard(true, true, false);
    EXPECT_EQ(loaded->GetTotalBonuses(), 9);
    EXPECT_EQ(loaded->GetTotalBonusPayments(), 0) << "sector 12 refusing code 3 reads as no payments";
    loaded->SetTotalBonusPayments(6);
    std::int32_t tran = 0;
    // The first payments to be stored require the sector's keys to be changed before the data is
    // written.
    st.intf.UpdateClientCard(*loaded, false, true, tran, rtl::TDateTime(0));
    const TMifareSimCard after = st.sim.Card();
    std::uint8_t expected[16];
    // Both keys become code 3, the code that the sector refused before. All 16 bytes are compared,
    // so the access bits have to match too.
    BuildSectorTrailer(expected, kCode3, kCode3, 0, 0, 0, 6, 0);
    EXPECT_EQ(std::memcmp(after.blocks[51], expected, 16), 0) << "the first write set the sector up";
    EXPECT_EQ(st.intf.LoadClientCard(true, true, false)->GetTotalBonusPayments(), 6);
}

TEST(MifareCardTest, CardPulledMidUpdateKeepsOneGoodCopy)
{
    // This update writes the volatile data twice (two verified block
    // writes); pull the card after 0 and 1 accepted writes, and once both
    // are done.
    for (int allowed = 0; allowed <= 2; ++allowed) {
        SCOPED_TRACE("writes accepted: " + std::to_string(allowed));
        CardStation st("mifare_pull_update");
        st.Register();
        st.IssueClientCard(0x21212121);
        // The update is to be cut short, so the number of writes is limited further down, once
        // issuing and loading are done. An earlier limit would be used up by the writes that issue
        // the card.
        st.sim.PresentCard(st.sim.Card());
        auto card = st.intf.LoadClientCard(false, true, false);
        card->SetDailyDebit(3.0);
        st.sim.PullAfterWrites(allowed);
        std::int32_t tran = 0;
        const int error = CardErrorOf([&] { st.intf.UpdateClientCard(*card, false, true, tran, rtl::TDateTime(0)); });
        // The update must report success exactly when both writes were accepted. After one write
        // it has to fail, although the card already holds new data.
        EXPECT_EQ(error == -1, allowed == 2);
        // The simulator keeps the contents of the pulled card, so this puts the same half-written
        // card back.
        st.sim.PresentCard(st.sim.Card());
        std::unique_ptr<TClientCardMifare> back;
        EXPECT_EQ(CardErrorOf([&] { back = st.intf.LoadClientCard(true, true, false); }), -1)
            << "strict load: both copies must not be damaged";
        ASSERT_TRUE(back);
        // With no write accepted the card is still at transaction 1. After one write a copy with
        // transaction 2 exists, and loading prefers it to the older copy, even though the update
        // reported an error.
        EXPECT_EQ(back->GetLastTranNumber(), allowed == 0 ? 1 : 2);
    }
}

TEST(MifareCardTest, ReaderChoiceByDrv)
{
    // A reader that only records that it was opened.
    class OpenedReader : public TMifareReader {
    public:
        // The string belongs to the test and has to outlive the reader, so in the loop it is
        // declared before the interface.
        explicit OpenedReader(std::string* opened) : opened_(opened) {}
        void Open(const std::string& p) override { *opened_ = p; }
        void Close() override {}
        void GetInfo(bool& html, std::string& text) override
        {
            html = false;
            text = "ACR120";
        }
        bool IsCardPresent() override { return false; }
        std::uint32_t RequestCard(bool, std::uint32_t) override { return 0; }
        std::uint32_t CardUid() override { return 0; }
        void ReleaseCard() override {}
        bool CardSelected() override { return false; }
        std::string CardUidText() override { return {}; }
        bool Authenticate(std::uint8_t, const TMifareKey&, bool) override { return false; }
        void ReadBlock(std::uint8_t, std::uint8_t*) override {}
        void WriteBlock(std::uint8_t, const std::uint8_t*) override {}

    private:
        std::string* opened_;
    };
    struct Case {
        const char* name;
        const char* parameters;
        bool factory;
        const char* text;  // in the card error, or the info text
    };
    const Case cases[] = {
        {"no drv", "com:1", false, "Не задан тип драйвера считывателя карт"},
        {"unknown drv", "drv:XYZ", false, "Неправильный тип драйвера считывателя карт: XYZ"},
        {"ACR120 without its library", "drv:ACR120", false, "Не найдена библиотека ACR120.DLL"},
        {"ACR120 with a registered reader, any case", "drv:acr120;port:2", true, "ACR120"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string opened;
        // The factory is registered globally and holds a reference to this row's string.
        if (c.factory) SetAcr120ReaderFactory([&] { return std::make_unique<OpenedReader>(&opened); });
        TMifareInterface intf;
        // Before initialisation the interface answers with an error text instead of throwing.
        EXPECT_EQ(intf.GetInterfaceInfo(), "Внутренняя ошибка: Нет создан драйвер устройства");
        std::string message;
        try {
            intf.InitializeInterface(c.parameters);
        } catch (const ECardError& e) {
            message = e.what();
        }
        // Cleared after failed rows as well, so no factory with a reference to a finished row's
        // string stays behind. The reader already created belongs to the interface and goes on
        // working.
        SetAcr120ReaderFactory(nullptr);
        if (c.factory) {
            EXPECT_EQ(message, "");
            // The reader gets the whole parameter string as it was given, with drv still in it and
            // its case unchanged.
            EXPECT_EQ(opened, c.parameters);
            EXPECT_EQ(intf.GetInterfaceInfo(), c.text);
        } else {
            EXPECT_NE(message.find(c.text), std::string::npos) << message;
        }
    }
}

// Brings the card to the reader when the prompt asks for it.
class PresentingFeedback : public TUserFeedbackHandler {
public:
    explicit PresentingFeedback(std::function<void(std::string_view)> onPrompt) : onPrompt_(std::move(onPrompt)) {}
    bool WaitForCondition(std::string_view prompt, bool, std::int32_t, std::int32_t,
                          const std::function<bool()>& condition) override
    {
        // A condition that already holds ends the wait without a prompt. Otherwise the prompt
        // handler acts once and the condition gets one more chance. The prompt is a view, so a
        // handler that keeps it must copy it.
        if (condition()) return true;
        onPrompt_(prompt);
        return condition();
    }
    void RunWithPrompt(std::string_view, const std::function<void()>& procedure) override { procedure(); }

private:
    std::function<void(std::string_view)> onPrompt_;
};

TEST(MifareCardTest, PinBeforeTheCardOnAKeypadReader)
{
    struct Case {
        const char* name;
        bool answer;
        std::string typed;
        int error;     // card error, -1 none
        bool aborted;  // the PIN request was refused
    };
    const Case cases[] = {
        {"right PIN before the card", true, "2468", -1, false},
        {"wrong PIN before the card", true, "1357", kCardErrWrongPin, false},
        {"PIN request refused", false, "", -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardStation st("mifare_pin_first");
        st.Register();
        st.IssueClientCard(0x24682468, 2468);
        // The issued card is saved and taken away, so the load starts with an empty field and the
        // PIN has to be asked for first.
        const TMifareSimCard issued = st.sim.Card();
        st.sim.RemoveCard();
        std::vector<std::string> prompts;
        st.intf.SetUserFeedbackHandler(std::make_unique<PresentingFeedback>([&](std::string_view prompt) {
            prompts.emplace_back(prompt);
            // Just the request for the client's card brings it into the field. Other prompts are
            // recorded and change nothing.
            if (prompt == "Предъявите карту клиента") st.sim.PresentCard(issued);
        }));
        int asked = 0;
        st.intf.OnPinRequest = [&](int maxChars, const std::string& prompt, std::string& text) {
            ++asked;
            EXPECT_EQ(maxChars, 4);
            EXPECT_EQ(prompt, "Введите ПИН-код клиента на клавиатуре считывателя");
            EXPECT_FALSE(st.sim.CardPresent()) << "the PIN comes before the card";
            text = c.typed;
            return c.answer;
        };
        bool aborted = false;
        int error = -1;
        try {
            auto card = st.intf.LoadClientCard(false, true, true);
            EXPECT_EQ(card->GetAccountNumber(), 555u);
        } catch (const rtl::EAbort& e) {
            // A refused PIN request arrives as EAbort and not as a card error, so error stays -1
            // and the two outcomes can be told apart.
            aborted = true;
            EXPECT_STREQ(e.what(), "Ввод ПИН-кода отменен");
        } catch (const ECardError& e) {
            error = e.Code();
        }
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(aborted, c.aborted);
    }
}

// Types on the simulated keypad once the wait has begun, then polls.
class TypingFeedback : public TUserFeedbackHandler {
public:
    explicit TypingFeedback(std::function<void()> type) : type_(std::move(type)) {}
    bool WaitForCondition(std::string_view, bool, std::int32_t, std::int32_t,
                          const std::function<bool()>& condition) override
    {
        // The keys are pressed inside the wait, after ReadPinFromPad has begun. Keys pressed
        // before the call would be exposed to whatever it does to earlier input.
        type_();
        for (int i = 0; i < 3; ++i)
            if (condition()) return true;
        return false;
    }
    void RunWithPrompt(std::string_view, const std::function<void()>& procedure) override { procedure(); }

private:
    std::function<void()> type_;
};

TEST(MifareCardTest, PinPadEntryThroughTheReader)
{
    struct Case {
        const char* name;
        const char* keys;
        bool stalePress;
        int maxDigits;
        // 0 is an entered PIN, 1 a cancelled entry and 2 a timeout. A cancelled entry sets the PIN
        // to -1, while a timeout still returns the digits typed so far, such as 12 in the last
        // row.
        int result;
        std::int64_t pin;
    };
    // In 1*2# the star drops the 1 and the entry goes on, so # confirms 2. A star with nothing
    // typed cancels instead. A digit limit of 0 means no limit; with 4, 9876 is complete without
    // #.
    const Case cases[] = {
        {"four digits and #", "1234#", false, 0, 0, 1234},
        {"a lone * cancels", "*", false, 0, 1, -1},
        {"* clears what was typed", "1*2#", false, 0, 0, 2},
        {"a stale press is ignored", "45#", true, 0, 0, 45},
        {"the digit limit ends the entry", "9876", false, 4, 0, 9876},
        {"no # and no limit: timed out", "12", false, 0, 2, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No access card is registered here, since reading the keypad needs no card rights.
        CardStation st("mifare_pinpad");
        st.intf.SetUserFeedbackHandler(std::make_unique<TypingFeedback>([&] {
            // The clock is set first because presses are judged by their age. The stale 9 is
            // stamped 70000, 30000 before the clock, and the real keys are at most 1000 old.
            st.sim.SetClock(100000);
            if (c.stalePress) st.sim.PressKey('9', 100000 - 30000);
            // Each key gets its own rising time stamp: 1234# is stamped 99000 to 99004.
            for (std::uint32_t i = 0; c.keys[i] != 0; ++i) st.sim.PressKey(c.keys[i], 99000 + i);
        }));
        std::int64_t pin = 0;
        EXPECT_EQ(st.intf.ReadPinFromPad("Введите ПИН-код", pin, 10, c.maxDigits), c.result);
        EXPECT_EQ(pin, c.pin);
    }
}

}  // namespace
}  // namespace terminals
