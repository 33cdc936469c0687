// A device's parameter text: items separated by ";", each a key with an
// optional ":" and value ("b:9600;p:e;nm;to:300"). Keys are compared
// trimmed and without letter case; a ";" inside a value is written "\;";
// a key without a value is a flag. The station stores such a text with
// every device. This is the reading side that drivers in this library use;
// the serial-communications layer builds its editing operations on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

class TParametersString {
public:
    explicit TParametersString(std::string text = {}) : text_(std::move(text)) {}

    const std::string& Text() const { return text_; }
    // The value of the first item with that key; empty for a flag; the
    // default when no item matches.
    std::string GetParam(std::string_view name, std::string_view defaultValue) const;
    bool HasParam(std::string_view name) const;
    // The value as a decimal integer; the default when absent, empty or not
    // a number.
    std::int32_t GetIntParam(std::string_view name, std::int32_t defaultValue) const;

private:
    // The first matching item's value; false when there is none.
    bool Find(std::string_view name, std::string& value) const;

    std::string text_;
};

}  // namespace core
