// Fuzz target for delayed top-up codes: the input is the text stored in the
// station database, decoded as a card code of either form and as a bonus
// code. Each decode must answer or raise ETopUpCodeError, and a card code
// that decodes must encode back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/office/topup_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const auto add = core::DecodeDelayedCardAdd(text, true);
        const auto again = core::DecodeDelayedCardAdd(
            core::EncodeDelayedCardAdd(add.goodsCode, add.intAmount, add.floatAmount), true);
        if (again.goodsCode != add.goodsCode || again.intAmount != add.intAmount) std::abort();
    } catch (const core::ETopUpCodeError&) {
    }
    try {
        core::DecodeDelayedCardAdd(text, false);
    } catch (const core::ETopUpCodeError&) {
    }
    try {
        core::DecodeDelayedBonusAdd(text);
    } catch (const core::ETopUpCodeError&) {
    }
    return 0;
}
