// Regular-expression checks for the log and trace tests. std::regex costs
// seconds to compile in every file that uses it (more under the
// sanitizers), so the tests reach it through these functions, compiled once
// in text_patterns.cpp. Patterns use the ECMAScript grammar of std::regex.
#pragma once

#include <string>
#include <vector>

namespace core::patterns {

// The whole text matches the pattern.
bool FullMatch(const std::string& text, const std::string& pattern);
// Some part of the text matches the pattern.
bool Contains(const std::string& text, const std::string& pattern);
// The groups of a whole-text match, the whole text first; empty when the
// text does not match. A group that took part in no match is empty text.
std::vector<std::string> MatchGroups(const std::string& text, const std::string& pattern);
// The whole text of every match, in order.
std::vector<std::string> AllMatches(const std::string& text, const std::string& pattern);
// The text with every character that means something in a pattern escaped,
// so that it matches itself.
std::string EscapePattern(const std::string& text);

}  // namespace core::patterns
