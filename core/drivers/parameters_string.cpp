// Scanning parameter texts: items end at a ";" not preceded by "\"; the key
// runs to the first ":" after the item's first character.
#include "core/drivers/parameters_string.h"

#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

// Looks back one byte only: in "a:1\;2;b" the first ";" stays in the item and the second ends it,
// while a ";" after two backslashes still counts as escaped.
bool IsSeparator(std::string_view text, std::size_t pos)
{
    return text[pos] == ';' && (pos == 0 || text[pos - 1] != '\\');
}

std::string Unescape(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == ';') {
            out += ';';
            ++i;
        } else {
            out += raw[i];
        }
    }
    return out;
}

}  // namespace

bool TParametersString::FindItem(std::string_view name, TItem& found) const
{
    const std::string_view text = Text;
    const std::string wanted = rtl::text::Trim(name);
    std::size_t start = 0;
    // Start may equal the size, so an empty text, or one ending in ";", still yields a last empty
    // item, which an empty name matches as a flag.
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !IsSeparator(text, end))
            ++end;
        const std::string_view item = text.substr(start, end - start);
        // Searching from the second character lets a key begin with ":", so ":a:1" has the key
        // ":a" and the value "1".
        const std::size_t colon = item.size() > 1 ? item.find(':', 1) : std::string_view::npos;
        if (rtl::text::SameText(rtl::text::Trim(item.substr(0, colon)), wanted)) {
            found.start = start;
            found.end = end;
            // Only the value is unescaped, and it is not trimmed; start and end keep counting
            // bytes of the raw text.
            found.value = colon == std::string_view::npos ? std::string() : Unescape(item.substr(colon + 1));
            return true;
        }
        if (end >= text.size())
            break;
        start = end + 1;
    }
    return false;
}

std::string TParametersString::GetParam(std::string_view name, std::string_view defaultValue) const
{
    TItem item;
    return FindItem(name, item) ? item.value : std::string(defaultValue);
}

bool TParametersString::HasParam(std::string_view name) const
{
    TItem item;
    return FindItem(name, item);
}

std::int32_t TParametersString::GetIntParam(std::string_view name, std::int32_t defaultValue) const
{
    TItem item;
    std::int32_t value = defaultValue;
    if (FindItem(name, item) && rtl::TryStrToInt(item.value, value))
        return value;
    // The default is returned rather than value, so whatever a failed conversion left there has no
    // effect.
    return defaultValue;
}

}  // namespace core
