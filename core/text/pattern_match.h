// Finding text by patterns: several alternative patterns are tried on a
// text, the earliest match wins and, at the same start, the longest; all
// successive matches can be collected. The configurator picks hexadecimal
// numbers out of what the user types with it ("[0-9a-fA-F]+").
//
// The pattern language, one item at a time (characters are code page 1251
// bytes; classes are ASCII only, %p also takes "№"):
//   .            any character
//   %a %c %d %g %l %p %s %u %w %x %z   letter, code 0..30, digit, code 33
//                and up, lower case, punctuation, code 32 and below, upper
//                case, digit or letter, hexadecimal digit, code 0; the upper
//                case forms are the complements
//   %X           for another upper-case X: any character but X; for any
//                other character: that character itself
//   [set] [^set] ranges x-y, classes, "]" first is a member, "%" escapes
//   * + - ?      after an item: 0 or more greedy, 1 or more greedy, 0 or
//                more lazy, optional
//   ^ at the start anchors, $ at the end matches the end of the text
//   ( ) captures, () captures a position, %1..%9 back references,
//   %bxy balanced pair, %f[set] frontier
// Matching backtracks with a depth budget of 200 and a step budget of
// 4 x text length + 100000; exceeding either raises "pattern too complex".
// Every fault of a pattern raises EPatMatchError with a fixed message.
//
// Texts and patterns are UTF-8 here and are matched as their 1251 bytes,
// so positions and lengths count characters. Positions are 1-based.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace core {

NR_DECLARE_EXCEPTION(EPatMatchError, rtl::Exception);

// A match or capture: 1-based start and length; length -1 for a position
// capture.
struct TMatchRange {
    std::int32_t start = 0;
    std::int32_t length = 0;
    bool operator==(const TMatchRange&) const = default;
};
using TMatchRangeDynArray = std::vector<TMatchRange>;

// Tries every pattern from the start position (below 1 counts as 1) and
// gives the best match: one range per capture of the winning pattern, or
// the whole match when it has none. False when nothing matched or the start
// lies beyond the text.
bool PatternFind(std::string_view text, const std::vector<std::string>& patterns, TMatchRangeDynArray& ranges,
                 std::int32_t start = 1);
// Every successive match (the first range of each) as text. After an empty
// match the search goes on one character further.
void FindAllMatches(std::string_view text, const std::vector<std::string>& patterns,
                    std::vector<std::string>& matches);
// The alternatives of one pattern list separated by "|" (empty ones are
// skipped), then FindAllMatches.
void MatchAllPatterns(std::string_view text, std::string_view patternList, std::vector<std::string>& matches);

}  // namespace core
