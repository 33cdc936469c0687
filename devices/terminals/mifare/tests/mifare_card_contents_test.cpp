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

using testing::TWrittenCard;

// What loading gave: "error <code>" or the card's account, purses, bonuses
// and damaged areas.
std::string Outcome(TMifareInterface& intf, bool strict)
{
    try {
        // Only an ECardError is turned into a row's text. Another exception type passes through
        // and fails the whole test, so it can't be mistaken for an expected outcome.
        auto card = intf.LoadClientCard(strict, true, false);
        // The longest text has 79 characters: 37 of wording, two unsigned values of 10 digits and
        // two ints of 11 characters with the sign. With the terminating zero that is 80 bytes, so
        // a longer format needs this size checked again.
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
    // Blocks are counted over the whole card, so block 21 is sector 21 / 4 = 5, block 1 within it.
    // XOR with 0x10 changes the byte whatever it held. The inner lambda copies block and byte
    // because it is called after flip has returned.
    const auto flip = [](int block, int byte) { return [=](TMifareSimCard& c) { c.blocks[block][byte] ^= 0x10; }; };
    struct Case {
        const char* name;
        Change change;
        // Strictness matters for the bonus data and the client header: their flags 64 and 2 become
        // error 6. Damage to both purse data copies is an error either way.
        bool strict;
        std::string outcome;
    };
    const std::string whole = "account 555, purses 1, bonuses 40, damaged 0";
    // Blocks 7 and 23 are the trailers of sectors 1 and 5, and their byte 0 belongs to key A. The
    // all-zero row sets uid[0] because the reader takes UID 0 to mean that no card is selected.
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
    // One interface with its registered access card serves all rows, since loading changes neither
    // the codes nor the saved image.
    TWrittenCard written;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row damages its own copy of the image, so changes don't add up from row to row.
        TMifareSimCard card = written.image;
        c.change(card);
        written.reader->card = card;
        EXPECT_EQ(Outcome(written.intf, c.strict), c.outcome);
    }
}

}  // namespace
}  // namespace terminals
