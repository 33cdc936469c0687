// Regular-expression checks for the log and trace tests. std::regex costs
// seconds to compile in every file that uses it (more under the
// sanitizers), so the tests reach it through this class, compiled once in
// text_patterns.cpp. Patterns use the ECMAScript grammar of std::regex.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace core::patterns {

class Pattern {
public:
    // Compiles the pattern once; a loop over many lines keeps one Pattern.
    explicit Pattern(const std::string& pattern);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // The whole text matches.
    bool FullMatch(const std::string& text) const;
    // Some part of the text matches.
    bool Contains(const std::string& text) const;
    // The groups of a whole-text match, the whole text first; empty when the
    // text does not match. A group that took part in no match is empty text.
    std::vector<std::string> MatchGroups(const std::string& text) const;
    // The whole text of every match, in order.
    std::vector<std::string> AllMatches(const std::string& text) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

inline bool FullMatch(const std::string& text, const std::string& pattern) { return Pattern(pattern).FullMatch(text); }
inline bool Contains(const std::string& text, const std::string& pattern) { return Pattern(pattern).Contains(text); }
inline std::vector<std::string> AllMatches(const std::string& text, const std::string& pattern)
{
    return Pattern(pattern).AllMatches(text);
}
// The text with every character that means something in a pattern escaped,
// so that it matches itself.
std::string EscapePattern(const std::string& text);

}  // namespace core::patterns
