// The bytes a magnetic card reader sends come from the line as they are:
// the plain reader's lines and the KDE reader's texts may hold anything.
// Scanning them never fails, a plain card is trimmed and not empty, a KDE
// card begins with its start character, and neither holds a CR.
#include <cstddef>
#include <cstdint>
#include <string>

#include "configurator/app/magnetic_card_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const char start = static_cast<char>(data[0]);
    configurator::TCardLineScanner lines;
    configurator::TKdeCardScanner kde(start);
    for (std::size_t i = 1; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        std::string card;
        if (lines.Feed(c, card)) {
            if (card.empty() || card.find('\r') != std::string::npos ||
                static_cast<unsigned char>(card.front()) <= ' ' || static_cast<unsigned char>(card.back()) <= ' ')
                __builtin_trap();
        }
        if (lines.Pending().size() > configurator::TCardLineScanner::kMaxPending) __builtin_trap();
        card.clear();
        if (kde.Feed(c, card)) {
            if (card.size() < 2 || card.front() != start || card.find('\r') != std::string::npos) __builtin_trap();
        }
    }
    return 0;
}
