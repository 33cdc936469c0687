// The field map of the data-set bridge and the splitting helper the node
// paths share with it.
//
// A map is written "FIELD=attr;OTHER": pieces at ";", each trimmed; a piece
// with "=" maps the field named before the first "=" to the attribute named
// after it (both trimmed), a piece without maps a field to an attribute of
// its own name. Lookups are exact (letter case counts) and take the first
// matching entry. An empty map means every field maps to an attribute of
// the same name; a non-empty one skips what it does not name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/convert/utils_text.h"

namespace core {

namespace xml {

// Pieces of the text between the delimiters, left to right, each trimmed of
// blanks and control characters when trim is set. Empty pieces between two
// delimiters stay, but none is added after a final delimiter: "a/b/" gives
// "a" and "b", "/a" gives "" and "a", the empty text gives nothing. (The
// common utils::Substrings keeps that final empty piece.)
utils::TStringList Substrings(std::string_view text, char delimiter, bool trim);

}  // namespace xml

class TNameValueArray {
public:
    TNameValueArray() = default;
    explicit TNameValueArray(std::string_view defs) { ParseDefs(defs); }

    // Replaces the entries by those of the definition text.
    void ParseDefs(std::string_view defs);

    std::int32_t GetCount() const { return static_cast<std::int32_t>(names_.size()); }
    // index in [0, GetCount()); EListError otherwise.
    const std::string& GetName(std::int32_t index) const;
    const std::string& GetValue(std::int32_t index) const;

    // The attribute a field goes to, and the field an attribute comes from:
    // false when the map names neither (an empty map maps every name to
    // itself).
    bool AttributeOfField(std::string_view field, std::string& attribute) const;
    bool FieldOfAttribute(std::string_view attribute, std::string& field) const;

private:
    std::vector<std::string> names_;
    std::vector<std::string> values_;
};

}  // namespace core
