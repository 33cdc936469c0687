#include "tools/shellswitch/session_file.h"

#include <vector>

#include "platform/rtl/text.h"

namespace tools::shellswitch {

namespace {

std::vector<std::string> Lines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string Trimmed(std::string_view line)
{
    return rtl::text::Trim(line);
}

bool IsSection(const std::string& trimmed)
{
    return trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
}

bool IsUserSection(const std::string& trimmed)
{
    return IsSection(trimmed) && rtl::text::SameText(trimmed, "[User]");
}

// The key of a "name=value" line, "" for any other line.
std::string KeyOf(const std::string& line)
{
    const size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : Trimmed(std::string_view(line).substr(0, eq));
}

}  // namespace

std::optional<std::string> UserSessionValue(std::string_view text, std::string_view key)
{
    // Only the first [User] section counts, as for the writer below.
    bool inUser = false;
    bool seen = false;
    for (const std::string& line : Lines(text)) {
        const std::string trimmed = Trimmed(line);
        if (IsSection(trimmed)) {
            inUser = IsUserSection(trimmed) && !seen;
            seen = seen || inUser;
            continue;
        }
        if (inUser && !KeyOf(line).empty() && rtl::text::SameText(KeyOf(line), key))
            return Trimmed(std::string_view(line).substr(line.find('=') + 1));
    }
    return std::nullopt;
}

std::string WithUserSessionValue(std::string_view text, std::string_view key, const std::optional<std::string>& value)
{
    std::vector<std::string> lines = Lines(text);
    std::vector<std::string> out;
    bool inUser = false;
    bool sectionSeen = false;
    bool written = false;
    auto endUserSection = [&] {
        if (inUser && !written && value) {
            // Before the blank lines that close the section.
            size_t at = out.size();
            while (at > 0 && Trimmed(out[at - 1]).empty())
                --at;
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), std::string(key) + "=" + *value);
            written = true;
        }
    };
    for (const std::string& line : lines) {
        const std::string trimmed = Trimmed(line);
        if (IsSection(trimmed)) {
            endUserSection();
            inUser = IsUserSection(trimmed) && !sectionSeen;
            sectionSeen = sectionSeen || inUser;
            out.push_back(line);
            continue;
        }
        if (inUser && !KeyOf(line).empty() && rtl::text::SameText(KeyOf(line), key)) {
            if (value && !written)
                out.push_back(std::string(key) + "=" + *value);
            written = written || value.has_value();
            continue;
        }
        out.push_back(line);
    }
    endUserSection();
    if (!sectionSeen && value) {
        if (!out.empty() && !Trimmed(out.back()).empty())
            out.push_back("");
        out.push_back("[User]");
        out.push_back(std::string(key) + "=" + *value);
    }
    std::string result;
    for (const std::string& line : out)
        result += line + "\n";
    return result;
}

}  // namespace tools::shellswitch
