// Client cards whose contents were damaged or tampered with, loaded through
// the in-memory reader: each row changes bytes of a well-formed card with
// a purse and a bonus purse (or its UID) and states what loading gives, a
// card error or the card with the areas it found damaged.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/terminals/mifare/mifare_card.h"
#include "devices/terminals/mifare/tests/memory_card_reader.h"
#include "devices/terminals/shared/card_purse.h"

namespace terminals {
namespace {

constexpr std::uint32_t kWrittenIssuer = 7;
constexpr std::uint64_t kWrittenPin = 4321;

class TInstantFeedback : public TUserFeedbackHandler {
public:
    bool WaitForCondition(std::string_view, bool, std::int32_t, std::int32_t,
                          const std::function<bool()>& condition) override
    {
        return condition();
    }
    void RunWithPrompt(std::string_view, const std::function<void()>& procedure) override { procedure(); }
};

// A registered interface on the memory reader and a client card written on
// it: account 555, purse 1 holding 12345 units, 40 bonuses.
struct TWrittenCard {
    TMifareInterface intf;
    testing::TMemoryCardReader* reader = nullptr;
    TMifareSimCard image{};

    TWrittenCard()
    {
        auto owned = std::make_unique<testing::TMemoryCardReader>();
        reader = owned.get();
        intf.SetReader(std::move(owned));
        intf.SetUserFeedbackHandler(std::make_unique<TInstantFeedback>());
        reader->card = TMifareSimCard::AccessCard(0xACCE5501, kWrittenIssuer, kCardSystemAdministrator, kWrittenPin,
                                                  0x111111111111ull, 0x222222222222ull, 0x333333333333ull);
        intf.RegisterAccessCard(kWrittenPin);
        reader->card = TMifareSimCard::Blank(0x0BADCAFE);
        auto card = intf.NewClientCard(kCardPurse);
        auto& client = dynamic_cast<TClientCardMifare&>(*card);
        client.ClientHeader().SetAccountNumber(555);
        client.ClientHeader().SetCardFlags(1);
        auto purse = std::make_unique<TCardPurse>(&intf, 1);
        purse->CreditPurseUnits(12345);
        client.AddPurse(std::move(purse));
        client.SetTotalBonuses(40);
        std::int32_t tran = 0;
        intf.UpdateClientCard(client, false, true, tran, rtl::TDateTime(0));
        image = reader->card;
    }
};

// What loading gave: "error <code>" or the card's account, purses, bonuses
// and damaged areas.
std::string Outcome(TMifareInterface& intf, bool strict)
{
    try {
        auto card = intf.LoadClientCard(strict, true, false);
        char text[96];
        std::snprintf(text, sizeof text, "account %u, purses %d, bonuses %d, damaged %u",
                      static_cast<unsigned>(card->GetAccountNumber()), card->PurseCount(), card->GetTotalBonuses(),
                      static_cast<unsigned>(card->DamagedAreas()));
        return text;
    } catch (const ECardError& e) {
        return "error " + std::to_string(e.Code());
    }
}

TEST(MifareCardContents, DamagedAndTamperedCards)
{
    using Change = std::function<void(TMifareSimCard&)>;
    const auto flip = [](int block, int byte) { return [=](TMifareSimCard& c) { c.blocks[block][byte] ^= 0x10; }; };
    struct Case {
        const char* name;
        Change change;
        bool strict;
        std::string outcome;
    };
    const std::string whole = "account 555, purses 1, bonuses 40, damaged 0";
    const Case cases[] = {
        {"as written", [](TMifareSimCard&) {}, true, whole},
        {"first copy of the purse data damaged: the second", flip(21, 4), false, whole},
        {"both copies of the purse data damaged", [&](TMifareSimCard& c) { flip(21, 4)(c); flip(22, 4)(c); }, false,
         "error 6"},
        {"both copies of the purse data damaged, strict", [&](TMifareSimCard& c) { flip(21, 4)(c); flip(22, 4)(c); },
         true, "error 6"},
        {"purse header damaged", flip(20, 4), false, "error 6"},
        {"first copy of the bonus data damaged: the second", flip(45, 4), false, whole},
        {"both copies of the bonus data damaged: flagged, not taken for 0 bonuses",
         [&](TMifareSimCard& c) { flip(45, 4)(c); flip(46, 4)(c); }, false,
         "account 555, purses 1, bonuses 0, damaged 64"},
        {"both copies of the bonus data damaged, strict", [&](TMifareSimCard& c) { flip(45, 4)(c); flip(46, 4)(c); },
         true, "error 6"},
        {"bonus header damaged", flip(44, 4), false, "error 6"},
        {"client header damaged: flagged, nothing else read", flip(4, 4), false,
         "account 0, purses 0, bonuses 0, damaged 2"},
        {"client header damaged, strict", flip(4, 4), true, "error 6"},
        {"signature changed: not formatted", flip(1, 0), false, "error 4"},
        {"common header damaged", flip(1, 8), false, "error 6"},
        {"card copied onto another UID reads (the contents do not name the UID)",
         [](TMifareSimCard& c) { c.uid[0] ^= 1; }, false, whole},
        {"client sector's key changed", flip(7, 0), false, "error 15"},
        {"purse sector's key changed", flip(23, 0), false, "error 15"},
        {"every byte zero", [](TMifareSimCard& c) { c = TMifareSimCard{}; c.uid[0] = 1; }, false, "error 15"},
        {"every byte 0xFF", [](TMifareSimCard& c) { std::memset(c.blocks, 0xFF, sizeof c.blocks); }, false, "error 4"},
    };
    TWrittenCard written;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMifareSimCard card = written.image;
        c.change(card);
        written.reader->card = card;
        EXPECT_EQ(Outcome(written.intf, c.strict), c.outcome);
    }
}

}  // namespace
}  // namespace terminals
