// Codes a reader or scanner types into a pump view: station discount card
// codes and identification cards. Any text must be read without a fault; a
// code taken must be 13 (or 8) digits with a valid check digit, and its
// number must fit the digits it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "station/pumppanel/pump_view_aux.h"
#include "station/pumppanel/pump_view_cards.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string code(reinterpret_cast<const char*>(data), size);
    pumppanel::TStationCardCode card;
    if (pumppanel::ParseStationCardCode(code, card)) {
        if (code.size() != 13 || card.number < 0 || card.number > 999999999 || card.value < 0 || card.value > 9999)
            std::abort();
        if (pumppanel::CardCodeText(card.type, card.number).size() != 10) std::abort();
    }
    for (bool ignoreType : {false, true}) {
        const std::int64_t id = pumppanel::IdCardIdOf(code, ignoreType);
        if (id != -1 && (id < 0 || id > 9999999999LL || (code.size() != 8 && code.size() != 13))) std::abort();
    }
    return 0;
}
