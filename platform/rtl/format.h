// Delphi-compatible number and text formatting: Format with its directives,
// FormatFloat patterns, and the number <-> text conversions the formats and
// the variant conversions use. All widths and precisions of strings count
// characters, not bytes. Settings come from DefaultFormatSettings() unless a
// FormatSettings is passed; the C locale is never consulted.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "platform/rtl/currency.h"
#include "platform/rtl/format_settings.h"

namespace rtl {

// One argument of Format: the kinds Delphi's open array carries that the
// directives accept (%d %u %x take integers, %f %e %g %n %m floats and
// currency, %s strings, %p pointers).
class FormatArg {
public:
    FormatArg(int v) : v_(static_cast<std::int64_t>(v)) {}
    FormatArg(long v) : v_(static_cast<std::int64_t>(v)) {}
    FormatArg(long long v) : v_(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned v) : v_(static_cast<std::uint64_t>(v)) {}
    FormatArg(unsigned long v) : v_(static_cast<std::uint64_t>(v)) {}
    FormatArg(unsigned long long v) : v_(static_cast<std::uint64_t>(v)) {}
    FormatArg(double v) : v_(v) {}
    FormatArg(Currency v) : v_(v) {}
    FormatArg(const char* v) : v_(std::string_view(v)) {}
    FormatArg(std::string_view v) : v_(v) {}
    FormatArg(const std::string& v) : v_(std::string_view(v)) {}
    FormatArg(const void* v) : v_(v) {}

    using Value = std::variant<std::int64_t, std::uint64_t, double, Currency, std::string_view, const void*>;
    const Value& Get() const { return v_; }

private:
    Value v_;
};

// Raises EConvertError "Format '%s' invalid or incompatible with argument"
// on a directive that does not fit its argument or a missing argument.
std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args);
std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args,
                   const FormatSettings& settings);

// Delphi FormatFloat patterns ("0.00", "#,##0.###", "0.0E+00", sections ";").
std::string FormatFloat(std::string_view pattern, double value);
std::string FormatFloat(std::string_view pattern, double value, const FormatSettings& settings);
std::string FormatCurr(std::string_view pattern, Currency value);

// FloatToStr: 15 significant digits, general format, settings' separator.
std::string FloatToStr(double value);
std::string FloatToStr(double value, const FormatSettings& settings);
std::string CurrToStr(Currency value);
std::string IntToStr(std::int64_t value);
std::string IntToHex(std::uint64_t value, int digits);

// Text -> number with the settings' decimal separator; leading/trailing
// blanks are allowed. The Str... forms raise EConvertError with Delphi's
// texts ("'%s' is not a valid integer value", "... floating point value").
bool TryStrToInt(std::string_view s, std::int32_t& out);
bool TryStrToInt64(std::string_view s, std::int64_t& out);
bool TryStrToFloat(std::string_view s, double& out);
bool TryStrToFloat(std::string_view s, double& out, const FormatSettings& settings);
bool TryStrToCurr(std::string_view s, Currency& out);
std::int32_t StrToInt(std::string_view s);
std::int64_t StrToInt64(std::string_view s);
double StrToFloat(std::string_view s);
Currency StrToCurr(std::string_view s);

}  // namespace rtl
