// Field maps and the XML unit's splitting rule.
#include "core/xml/xml_field_map.h"

#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace core {

namespace xml {

utils::TStringList Substrings(std::string_view text, char delimiter, bool trim)
{
    utils::TStringList pieces = utils::Substrings(text, std::string_view(&delimiter, 1), trim);
    if (!text.empty() && text.back() == delimiter)
        pieces.pop_back();
    return pieces;
}

}  // namespace xml

namespace {

[[noreturn]] void IndexOutOfBounds(std::int32_t index)
{
    throw rtl::EListError("List index out of bounds (" + std::to_string(index) + ")");
}

bool Lookup(const std::vector<std::string>& keys, const std::vector<std::string>& found, std::string_view key,
            std::string& out)
{
    if (keys.empty()) {
        out = key;
        return true;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) {
            out = found[i];
            return true;
        }
    }
    return false;
}

}  // namespace

void TNameValueArray::ParseDefs(std::string_view defs)
{
    names_.clear();
    values_.clear();
    for (const std::string& piece : xml::Substrings(defs, ';', true)) {
        const std::size_t eq = piece.find('=');
        if (eq == std::string::npos) {
            names_.push_back(piece);
            values_.push_back(piece);
        } else {
            names_.push_back(rtl::text::Trim(std::string_view(piece).substr(0, eq)));
            values_.push_back(rtl::text::Trim(std::string_view(piece).substr(eq + 1)));
        }
    }
}

const std::string& TNameValueArray::GetName(std::int32_t index) const
{
    if (index < 0 || index >= GetCount())
        IndexOutOfBounds(index);
    return names_[static_cast<std::size_t>(index)];
}

const std::string& TNameValueArray::GetValue(std::int32_t index) const
{
    if (index < 0 || index >= GetCount())
        IndexOutOfBounds(index);
    return values_[static_cast<std::size_t>(index)];
}

bool TNameValueArray::AttributeOfField(std::string_view field, std::string& attribute) const
{
    return Lookup(names_, values_, field, attribute);
}

bool TNameValueArray::FieldOfAttribute(std::string_view attribute, std::string& field) const
{
    return Lookup(values_, names_, attribute, field);
}

}  // namespace core
