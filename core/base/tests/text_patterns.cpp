// Regular-expression checks for the log and trace tests (see text_patterns.h).
#include "core/base/tests/text_patterns.h"

#include <regex>

namespace core::patterns {

// Wraps std::regex behind a pointer to this struct, so that the header needs no <regex>; the
// matching methods share the one compiled expression and leave it unchanged.
struct Pattern::Compiled {
    std::regex re;
};

// A malformed pattern throws std::regex_error here, before any matching.
Pattern::Pattern(const std::string& pattern) : compiled_(std::make_unique<Compiled>(Compiled{std::regex(pattern)})) {}

// Defined where Compiled is complete, as unique_ptr needs that to delete it.
Pattern::~Pattern() = default;

bool Pattern::FullMatch(const std::string& text) const { return std::regex_match(text, compiled_->re); }

bool Pattern::Contains(const std::string& text) const { return std::regex_search(text, compiled_->re); }

std::vector<std::string> Pattern::MatchGroups(const std::string& text) const
{
    std::smatch m;
    if (!std::regex_match(text, m, compiled_->re))
        return {};
    std::vector<std::string> groups;
    for (const auto& group : m)
        groups.push_back(group.matched ? group.str() : std::string());
    return groups;
}

std::vector<std::string> Pattern::AllMatches(const std::string& text) const
{
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), compiled_->re); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

std::string EscapePattern(const std::string& text)
{
    // The backslash is listed too: "a.b" becomes "a\.b".
    static const std::string special = "\\^$.|?*+()[]{}";
    std::string out;
    for (char c : text) {
        if (special.find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

}  // namespace core::patterns
