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

// Directive: "%" [index ":"] ["-"] [width] ["." precision] type, where index,
// width and precision may be "*" (taken from the next argument); after an
// index, directives without one continue with the argument after it. Raises
// EConvertError "Format '%s' invalid or incompatible with argument" on a
// malformed directive or one that does not fit its argument, and
// "No argument for format '%s'" when the argument is missing. %u and %x
// print a negative integer that fits 32 bits as its 32-bit pattern (the
// Integer arguments of the original), other negatives as 64-bit patterns.
std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args);
std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args,
                   const FormatSettings& settings);

// Delphi FormatFloat patterns ("0.00", "#,##0.###", "0.0E+00", sections ";").
// Placeholders from the first "0" to the last "0" always print a digit; a
// "#" outside that span prints only digits the value has. A minus sign goes
// first when the value is negative and the pattern has no negative section.
// Digits come from 18 significant digits of a double (the original's
// extended precision) or the exact digits of a currency, rounded half away
// from zero on the decimal digits, as the original's formats did.
std::string FormatFloat(std::string_view pattern, double value);
std::string FormatFloat(std::string_view pattern, double value, const FormatSettings& settings);
std::string FormatCurr(std::string_view pattern, Currency value);
std::string FormatCurr(std::string_view pattern, Currency value, const FormatSettings& settings);

// Delphi's FloatToStrF/CurrToStrF: General (shortest, precision significant
// digits, exponent when the integer part is longer than precision or the
// value is below 0.00001; digits = least exponent digits), Exponent
// ("d.ddE+ddd", precision significant digits), Fixed, Number (with thousand
// separators) and Currency (the settings' currency format) with `digits`
// decimals. NaN and infinities print "NAN", "INF", "-INF".
enum class FloatFormat { General, Exponent, Fixed, Number, Currency };
std::string FloatToStrF(double value, FloatFormat format, int precision, int digits);
std::string FloatToStrF(double value, FloatFormat format, int precision, int digits,
                        const FormatSettings& settings);
std::string CurrToStrF(Currency value, FloatFormat format, int digits);
std::string CurrToStrF(Currency value, FloatFormat format, int digits,
                       const FormatSettings& settings);

// FloatToStr: 15 significant digits, general format, settings' separator.
std::string FloatToStr(double value);
std::string FloatToStr(double value, const FormatSettings& settings);
std::string CurrToStr(Currency value);
std::string CurrToStr(Currency value, const FormatSettings& settings);
std::string IntToStr(std::int64_t value);
std::string IntToHex(std::uint64_t value, int digits);

// Text -> number with the settings' decimal separator; leading/trailing
// blanks are allowed. The Str... forms raise EConvertError with Delphi's
// texts ("'%s' is not a valid integer value", "... floating point value").
// Integers: optional sign, decimal digits, or hexadecimal after "$" or "0x"
// (a hexadecimal text is a bit pattern: "$FFFFFFFF" is -1 as a 32-bit
// integer). Floats: optional sign, digits with at most one decimal
// separator, optional exponent "E[+|-]digits"; no thousand separators. Out
// of range fails. Currency text converts exactly, halves of 1/10000 to even.
// The Try forms leave `out` unchanged on failure.
bool TryStrToInt(std::string_view s, std::int32_t& out);
bool TryStrToInt64(std::string_view s, std::int64_t& out);
bool TryStrToFloat(std::string_view s, double& out);
bool TryStrToFloat(std::string_view s, double& out, const FormatSettings& settings);
bool TryStrToCurr(std::string_view s, Currency& out);
bool TryStrToCurr(std::string_view s, Currency& out, const FormatSettings& settings);
std::int32_t StrToInt(std::string_view s);
std::int64_t StrToInt64(std::string_view s);
double StrToFloat(std::string_view s);
Currency StrToCurr(std::string_view s);

}  // namespace rtl
