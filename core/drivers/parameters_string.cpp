// Scanning parameter texts: items end at a ";" not preceded by "\"; the key
// runs to the first ":" after the item's first character.
#include "core/drivers/parameters_string.h"

#include <charconv>

#include "platform/rtl/text.h"

namespace core {

bool TParametersString::Find(std::string_view name, std::string& value) const
{
    const std::string wanted = rtl::text::Trim(name);
    size_t start = 0;
    while (start <= text_.size()) {
        size_t end = start;
        while (end < text_.size() && !(text_[end] == ';' && (end == 0 || text_[end - 1] != '\\')))
            ++end;
        const std::string_view item(text_.data() + start, end - start);
        const size_t colon = item.size() > 1 ? item.find(':', 1) : std::string_view::npos;
        const std::string_view key = item.substr(0, colon);
        if (rtl::text::SameText(rtl::text::Trim(key), wanted)) {
            value.clear();
            if (colon != std::string_view::npos) {
                const std::string_view raw = item.substr(colon + 1);
                for (size_t i = 0; i < raw.size(); ++i) {
                    if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == ';')
                        continue;
                    value += raw[i];
                }
            }
            return true;
        }
        if (end >= text_.size())
            break;
        start = end + 1;
    }
    return false;
}

std::string TParametersString::GetParam(std::string_view name, std::string_view defaultValue) const
{
    std::string value;
    return Find(name, value) ? value : std::string(defaultValue);
}

bool TParametersString::HasParam(std::string_view name) const
{
    std::string value;
    return Find(name, value);
}

std::int32_t TParametersString::GetIntParam(std::string_view name, std::int32_t defaultValue) const
{
    std::string value;
    if (!Find(name, value))
        return defaultValue;
    std::int32_t n = 0;
    const char* first = value.data();
    const char* last = value.data() + value.size();
    if (first != last && *first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, n);
    return error == std::errc() && end == last && first != last ? n : defaultValue;
}

}  // namespace core
