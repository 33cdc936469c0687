// Arbitrary patterns on arbitrary texts: the first line of the input is the
// pattern list, the rest the text. Every outcome must be matches or a
// pattern error, never a read outside text or pattern.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text/pattern_match.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string patterns = input.substr(0, newline);
    const std::string text = newline == std::string::npos ? std::string() : input.substr(newline + 1);
    try {
        std::vector<std::string> matches;
        core::MatchAllPatterns(text, patterns, matches);
        core::TMatchRangeDynArray ranges;
        core::PatternFind(text, {patterns.empty() ? std::string("x") : patterns}, ranges, 2);
    } catch (const core::EPatMatchError&) {
    }
    return 0;
}
