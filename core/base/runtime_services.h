// Small run-time services the shared units of the configurator lean on:
// the export that hands the program's heap to loaded libraries (the record
// is platform/abi/host_memory.h; the function lives here, in the core
// library every program loads, so each program exports it), number and
// currency settings read through one adapter over the process-wide
// FormatSettings, and the mechanical conversions between pointers,
// integers, texts and variants.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/abi/host_memory.h"
#include "platform/rtl/variant.h"

namespace core {

// The number and currency settings of the process-wide FormatSettings; the
// one instance lives as long as the program.
class Td7FormatSettingsAdapter {
public:
    // The decimal separator (one character, UTF-8).
    std::string GetDecimalSeparator() const;
    int GetCurrencyDecimals() const;
    std::string GetCurrencyString() const;
    void SetCurrencyString(std::string_view text);
};
Td7FormatSettingsAdapter& FormatSettingsAdapter();

inline std::intptr_t ptr2int(const void* pointer)
{
    return reinterpret_cast<std::intptr_t>(pointer);
}
inline void* IntToObj(std::intptr_t value)
{
    return reinterpret_cast<void*>(value);
}
// The character at the 1-based position of the bytes; nullptr outside
// 1..size.
char* CharPtrAt(std::string& text, std::int32_t position);
char16_t* WideCharPtrAt(std::u16string& text, std::int32_t position);
// The first character, nullptr for an empty text.
const char* StrPtrOf(const std::string& text);
// The first character; an empty text gives its terminator.
const char16_t* WideStrPtrOf(const std::u16string& text);
// A wide text as code page 1251 bytes; a character 1251 lacks becomes "?"
// (counted by the codec).
std::string WideToAnsi(std::u16string_view text);
// The variant holds an 8-bit program string (kind 256).
bool VarIsNonOleStr(const rtl::Variant& value);

}  // namespace core
