// Fuzz target for a client card's contents as the Mifare card interface
// loads them: a well-formed card with a purse and a bonus purse is written
// once, then each input is laid over its image (byte i of the input flips
// the bits of byte i of the card, the four bytes after the card's 1024 flip
// the UID). Loading must either give a card whose purses and bonus purse
// can be read and written back, or fail with a card error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>

#include "devices/terminals/mifare/mifare_card.h"
#include "devices/terminals/mifare/tests/memory_card_reader.h"
#include "devices/terminals/shared/card_purse.h"

namespace {

using namespace terminals;
using terminals::testing::TWrittenCard;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TWrittenCard st;
    TMifareSimCard card = st.image;
    auto* bytes = &card.blocks[0][0];
    constexpr std::size_t kCardBytes = sizeof card.blocks;
    for (std::size_t i = 0; i < size && i < kCardBytes + 4; ++i) {
        if (i < kCardBytes) bytes[i] ^= data[i];
        else card.uid[i - kCardBytes] ^= data[i];
    }
    st.reader->card = card;
    try {
        std::uint32_t issuer = 0;
        std::int16_t kind = 0;
        std::string uidText;
        std::uint8_t version = 0;
        (void)st.intf.QueryCardInfo(issuer, kind, uidText, version);
    } catch (const ECardError&) {
    }
    std::unique_ptr<TClientCardMifare> loaded;
    try {
        loaded = st.intf.LoadClientCard(size > 0 && (data[0] & 1) != 0, true, false);
    } catch (const ECardError&) {
        return 0;
    }
    if (!loaded) std::abort();
    (void)loaded->GetCardGUID();
    (void)loaded->GetAccountNumber();
    (void)loaded->GetTotalBonuses();
    (void)loaded->GetTotalBonusPayments();
    for (std::int32_t i = 0; i < loaded->PurseCount(); ++i) (void)loaded->GetPurseAtIndex(i)->DataRec().Framed();
    // What loaded is written back, as an update after a sale would.
    try {
        std::int32_t tran = 0;
        st.intf.UpdateClientCard(*loaded, false, true, tran, rtl::TDateTime(0));
    } catch (const ECardError&) {
    }
    return 0;
}
