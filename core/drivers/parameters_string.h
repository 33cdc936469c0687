// A device's parameter text: items separated by ";", each a key with an
// optional ":" and value ("b:9600;p:e;nm;to:300"). Keys are compared
// trimmed and without letter case; values stand as written; a ";" inside a
// value is written "\;"; a key without a value is a flag (its value reads
// as ""). The station stores such a text with every device.
//
// This is the one reading side: the drivers in this library use it as it
// stands, and the serial-communications layer derives its editing
// operations from it (they need the item spans that FindItem gives).
//
// What a reader must know before changing this: stored texts are read by
// the drivers of every device subsystem, so the scanning rules (first match
// wins, only "\;" is an escape, a lone backslash is kept) are a format, not
// a convenience. Nothing here raises for bad input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

class TParametersString {
public:
    TParametersString() = default;
    explicit TParametersString(std::string text) : Text(std::move(text)) {}
    virtual ~TParametersString() = default;

    // The value of the first item whose key matches; "" for a flag;
    // defaultValue when no item matches.
    std::string GetParam(std::string_view name, std::string_view defaultValue = {}) const;
    bool HasParam(std::string_view name) const;
    // The value read as rtl::TryStrToInt reads integers (blanks around,
    // "$"/"0x" hex); the default when absent, empty or not a number.
    std::int32_t GetIntParam(std::string_view name, std::int32_t defaultValue) const;

    std::string Text;

protected:
    struct TItem {
        std::size_t start = 0;  // first byte of the item
        std::size_t end = 0;    // its separating ";" or the end of the text
        std::string value;      // unescaped
    };
    // The first item whose key matches; false when there is none.
    bool FindItem(std::string_view name, TItem& found) const;
};

}  // namespace core
