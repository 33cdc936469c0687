// Regular-expression checks for the log and trace tests (see text_patterns.h).
#include "core/base/tests/text_patterns.h"

#include <regex>

namespace core::patterns {

bool FullMatch(const std::string& text, const std::string& pattern)
{
    return std::regex_match(text, std::regex(pattern));
}

bool Contains(const std::string& text, const std::string& pattern)
{
    return std::regex_search(text, std::regex(pattern));
}

std::vector<std::string> MatchGroups(const std::string& text, const std::string& pattern)
{
    std::smatch m;
    if (!std::regex_match(text, m, std::regex(pattern)))
        return {};
    std::vector<std::string> groups;
    for (const auto& group : m)
        groups.push_back(group.matched ? group.str() : std::string());
    return groups;
}

std::vector<std::string> AllMatches(const std::string& text, const std::string& pattern)
{
    const std::regex re(pattern);
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

std::string EscapePattern(const std::string& text)
{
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
