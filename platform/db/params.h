// Parameters of SQL texts: a collection of named values, and the parser that
// finds ":name" markers in a text.
//
// ParseSQL follows the class library's rules: a colon followed by a letter,
// digit, "_" or a double-quoted name starts a parameter; "::" stands for one
// literal colon; colons inside single- or double-quoted strings and inside
// "--" and "/* */" comments are text. Each distinct name (compared without
// regard to case) gives one parameter, in order of first appearance.
#pragma once

#include <string>
#include <vector>

#include "platform/db/db_types.h"
#include "platform/rtl/variant.h"

namespace db {

enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
public:
    std::string Name;
    TFieldType DataType = TFieldType::ftUnknown;
    TParamType ParamType = TParamType::ptInput;

    const rtl::Variant& Value() const { return value_; }
    // Also gives an unknown data type the value's type.
    void SetValue(const rtl::Variant& value);
    bool IsNull() const { return value_.IsNull() || value_.IsEmpty(); }
    void Clear() { value_ = rtl::Variant::Null(); }
    std::string AsString() const;
    void AssignValue(const TParam& other) { value_ = other.value_; DataType = other.DataType; }

private:
    rtl::Variant value_ = rtl::Variant::Null();
};

class TParams {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TParam& operator[](int i) { return items_.at(static_cast<size_t>(i)); }
    const TParam& operator[](int i) const { return items_.at(static_cast<size_t>(i)); }
    TParam& CreateParam(TFieldType type, const std::string& name, TParamType paramType);
    // nullptr when absent (case-insensitive).
    TParam* FindParam(const std::string& name);
    const TParam* FindParam(const std::string& name) const;
    // EDatabaseError "Parameter '%s' not found" when absent.
    TParam& ParamByName(const std::string& name);
    void Clear() { items_.clear(); }
    void RemoveParam(int index) { items_.erase(items_.begin() + index); }
    // Values (and data types) of same-named parameters of source.
    void AssignValues(const TParams& source);
    // Whether any parameter has a data type or a non-null value (worth
    // keeping with the component that owns it).
    bool HasTypedOrValued() const;
    // Parses text (see the unit comment), adding one input parameter per new
    // name; with doCreate false only the names are returned. Returns the text
    // with each marker replaced by "?" (the positional form).
    std::string ParseSQL(const std::string& text, bool doCreate);

private:
    std::vector<TParam> items_;
};

// The parameter names of text in order of appearance (duplicates kept).
std::vector<std::string> ExtractParamNames(const std::string& text);

}  // namespace db
