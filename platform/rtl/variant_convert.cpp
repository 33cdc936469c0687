// Conversion and comparison of variants by Delphi's rules (see the header
// for the rules themselves).
//
// Every conversion goes through one function per target family (integer,
// float, currency, date, boolean, text), each a switch on the source kind
// whose default raises the cast error, so a kind that is not listed (null,
// arrays, interfaces, error codes) can never slip through as a zero. Range
// checks happen after the value is known, once, against the target kind.
#include "platform/rtl/variant_convert.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/text.h"

namespace rtl {

namespace {

// Being noreturn lets the conversion switches end on this call without a return value. The kinds
// are named through VarTypeAsText, which gives a text for any code, so an unknown kind still
// yields a readable message.
[[noreturn]] void CastError(TVarType from, TVarType to)
{
    throw EVariantTypeCast("Could not convert variant of type (" + VarTypeAsText(from) + ") into type (" +
                           VarTypeAsText(to) + ")");
}

[[noreturn]] void OverflowError(TVarType from, TVarType to)
{
    throw EVariantOverflow("Overflow while converting variant of type (" + VarTypeAsText(from) +
                           ") into type (" + VarTypeAsText(to) + ")");
}

[[noreturn]] void InvalidOp() { throw EVariantInvalidOp("Invalid variant operation"); }

// Inclusive bounds, widened to 64 bits so that ToInteger can compare before anything is narrowed.
// The default serves varInt64, where the bounds are those of the type itself and the later check
// can never fire.
std::pair<std::int64_t, std::int64_t> RangeOf(TVarType t)
{
    switch (t) {
    case varSmallint: return {std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()};
    case varInteger: return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    case varShortInt: return {std::numeric_limits<std::int8_t>::min(), std::numeric_limits<std::int8_t>::max()};
    case varByte: return {0, std::numeric_limits<std::uint8_t>::max()};
    case varWord: return {0, std::numeric_limits<std::uint16_t>::max()};
    case varLongWord: return {0, std::numeric_limits<std::uint32_t>::max()};
    default: return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    }
}

// Delphi's Round: halves to the even neighbour, as the FPU's default mode.
std::int64_t FloatToInteger(double x, TVarType from, TVarType to)
{
    // RoundToInt64 reports a value beyond 64 bits with EIntOverflow, which knows nothing of
    // variants; it is turned into EVariantOverflow here so that callers see one exception type
    // with both kinds named. 2.5 gives 2 and 3.5 gives 4.
    try {
        return RoundToInt64(x, Rounding::HalfEven);
    } catch (const EIntOverflow&) {
        OverflowError(from, to);
    }
}

// Whole units of a currency amount, halves to even as Delphi's Round.
std::int64_t CurrencyToInteger(Currency c)
{
    // RoundToMultiple works on the scaled raw amount, so the division afterwards is exact and no
    // double is involved. An amount of 2.5 has the raw value 2.5 * kScale, is rounded to 2 *
    // kScale and gives 2.
    return RoundToMultiple(c.Raw(), Currency::kScale, MoneyRounding::Bankers) / Currency::kScale;
}

// Gives the value as 64 bits but already checked against the range of the kind to, so callers may
// narrow the result with a plain cast. 70000 for varSmallint raises, as it is above 32767.
std::int64_t ToInteger(const Variant& v, TVarType to)
{
    const TVarType from = v.VType();
    auto [lo, hi] = RangeOf(to);
    std::int64_t r = 0;
    switch (from) {
    case varEmpty:
        // Leaves before the range check, as zero lies in the range of every integer kind.
        return 0;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
        r = v.IntValue();
        break;
    case varBoolean:
        // True is all bits set: -1, or the unsigned kind's largest value.
        r = v.BoolValue() ? (lo < 0 ? -1 : hi) : 0;
        break;
    case varSingle: case varDouble: case varDate:
        r = FloatToInteger(v.FloatValue(), from, to);
        break;
    case varCurrency:
        r = CurrencyToInteger(v.CurrencyValue());
        break;
    case varString: case varOleStr: {
        double d = 0;
        // Whole numbers are read as integers first because a double holds only 53 bits:
        // "9007199254740993" would come back as ...992 through the float path. A text with a
        // fraction falls through to it and is rounded, so 2.5 written as text gives 2, the same as
        // the number.
        if (TryStrToInt64(v.StrValue(), r)) break;
        if (!TryStrToFloat(v.StrValue(), d)) CastError(from, to);
        r = FloatToInteger(d, from, to);
        break;
    }
    default:
        CastError(from, to);
    }
    // The one check for every source that reaches it, with both bounds allowed. FloatToInteger has
    // only made sure that the value fits 64 bits, not the target kind.
    if (r < lo || r > hi) OverflowError(from, to);
    return r;
}

// The kind to is used only for the error text; no range is checked here, so VarAsType tests the
// limits of varSingle itself.
double ToFloat(const Variant& v, TVarType to)
{
    const TVarType from = v.VType();
    switch (from) {
    case varEmpty:
        return 0;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
        // Integers beyond 2^53 lose their lowest digits here, which also shows when Compare takes
        // an integer and a text as doubles.
        return static_cast<double>(v.IntValue());
    case varBoolean:
        return v.BoolValue() ? -1 : 0;
    case varSingle: case varDouble: case varDate:
        return v.FloatValue();
    case varCurrency:
        return v.CurrencyValue().ToDouble();
    case varString: case varOleStr: {
        double d = 0;
        if (!TryStrToFloat(v.StrValue(), d)) CastError(from, to);
        return d;
    }
    default:
        CastError(from, to);
    }
}

Currency FloatToCurrency(double x, TVarType from)
{
    try {
        return Currency::FromDouble(x);
    } catch (const EIntOverflow&) {
        OverflowError(from, varCurrency);
    }
}

Currency ToCurrency(const Variant& v)
{
    const TVarType from = v.VType();
    switch (from) {
    case varEmpty:
        return Currency();
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: {
        constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / Currency::kScale;
        std::int64_t i = v.IntValue();
        // Checked before the multiplication, since overflow of a signed integer is undefined
        // behaviour. limit is the largest whole amount whose scaled raw value still fits 64 bits.
        if (i > limit || i < -limit) OverflowError(from, varCurrency);
        return Currency::FromRaw(i * Currency::kScale);
    }
    case varBoolean:
        return Currency::FromRaw(v.BoolValue() ? -Currency::kScale : 0);
    case varSingle: case varDouble: case varDate:
        return FloatToCurrency(v.FloatValue(), from);
    case varCurrency:
        return v.CurrencyValue();
    case varString: case varOleStr: {
        Currency c;
        double d = 0;
        // The currency reader goes first so that an amount it accepts never passes through a
        // double. The float reader is the fallback for the texts it refuses, and only when both
        // fail is it a cast error.
        if (TryStrToCurr(v.StrValue(), c)) return c;
        if (!TryStrToFloat(v.StrValue(), d)) CastError(from, varCurrency);
        return FloatToCurrency(d, from);
    }
    default:
        CastError(from, varCurrency);
    }
}

TDateTime ToDate(const Variant& v)
{
    const TVarType from = v.VType();
    // Only texts need the date parser. Every other kind goes through ToFloat and is taken as the
    // date's numeric value, so empty becomes date 0 and an integer a whole number of days.
    if (from == varString || from == varOleStr) {
        TDateTime t;
        if (!TryStrToDateTime(v.StrValue(), t)) CastError(from, varDate);
        return t;
    }
    return TDateTime(ToFloat(v, varDate));
}

bool ToBool(const Variant& v)
{
    const TVarType from = v.VType();
    switch (from) {
    case varEmpty:
        return false;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
        return v.IntValue() != 0;
    case varBoolean:
        return v.BoolValue();
    case varSingle: case varDouble: case varDate:
        return v.FloatValue() != 0;
    case varCurrency:
        return v.CurrencyValue().Raw() != 0;
    case varString: case varOleStr: {
        const std::string& s = v.StrValue();
        double d = 0;
        // The two words are tried before the number so that what ToText writes for a boolean reads
        // back as the same boolean. Other texts must be numbers: "0" is false, "2" is true, and
        // "yes" raises.
        if (text::SameText(s, "True")) return true;
        if (text::SameText(s, "False")) return false;
        if (!TryStrToFloat(s, d)) CastError(from, varBoolean);
        return d != 0;
    }
    default:
        CastError(from, varBoolean);
    }
}

// Both string kinds hold the same UTF-8, so one function serves both and the kind to matters only
// for the error text. VarAsType puts the right kind code on the result.
std::string ToText(const Variant& v, TVarType to)
{
    const TVarType from = v.VType();
    switch (from) {
    case varEmpty:
        return {};
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
        return std::to_string(v.IntValue());
    case varBoolean:
        return v.BoolValue() ? "True" : "False";
    case varSingle: case varDouble:
        return FloatToStr(v.FloatValue());
    case varCurrency:
        return CurrToStr(v.CurrencyValue());
    case varDate:
        return DateTimeToStr(v.DateValue());
    case varString: case varOleStr:
        return v.StrValue();
    default:
        CastError(from, to);
    }
}

// The pointer from IntfValue is borrowed; returning it as an IntfPtr gives the caller a reference
// of its own. Empty becomes a nil reference, while any kind that is not an interface raises.
IntfPtr<IInterface> ToIntf(const Variant& v, TVarType to)
{
    switch (v.VType()) {
    case varEmpty:
        return nullptr;
    case varUnknown: case varDispatch:
        return v.IntfValue();
    default:
        CastError(v.VType(), to);
    }
}

// Comparison classes of the equality and order rules.
enum class Cls { Empty, Null, SmallInt, Float, Curr, Date, Str, Bool, LargeInt, Other };

// An array code carries the varArray flag, so it matches no case even when its element kind is
// listed: 0x2011, an array of bytes, is Other and not SmallInt. Compare treats the two integer
// classes alike.
Cls ClassOf(TVarType t)
{
    switch (t) {
    case varEmpty: return Cls::Empty;
    case varNull: return Cls::Null;
    case varSmallint: case varInteger: case varShortInt: case varByte: return Cls::SmallInt;
    case varSingle: case varDouble: return Cls::Float;
    case varCurrency: return Cls::Curr;
    case varDate: return Cls::Date;
    case varOleStr: case varString: return Cls::Str;
    case varBoolean: return Cls::Bool;
    case varWord: case varLongWord: case varInt64: return Cls::LargeInt;
    default: return Cls::Other;
    }
}

// The tests below are ordered and the first that applies wins, so moving one changes results. Both
// sides are converted by the same function, and its cast or overflow errors pass on to the caller.
std::partial_ordering Compare(const Variant& a, const Variant& b)
{
    const Cls ca = ClassOf(a.VType());
    const Cls cb = ClassOf(b.VType());
    // Stands before the test for Other, so null against an array or an interface is unordered and
    // does not raise.
    if (ca == Cls::Null || cb == Cls::Null) {
        return ca == cb ? std::partial_ordering::equivalent : std::partial_ordering::unordered;
    }
    if (ca == Cls::Other || cb == Cls::Other) InvalidOp();
    if (ca == Cls::Empty && cb == Cls::Empty) return std::partial_ordering::equivalent;

    // Empty never counts for either(), so it does not choose the rule; both() lets it go along
    // with the class of the other side, whose conversion then turns it into that side's zero.
    auto either = [&](Cls c) { return ca == c || cb == c; };
    // Both of class c, or one of class c and the other empty.
    auto both = [&](Cls c) { return (ca == c || ca == Cls::Empty) && (cb == c || cb == Cls::Empty); };

    if (either(Cls::Date)) return ToDate(a).Value() <=> ToDate(b).Value();
    // A float next to a currency is converted to currency, so digits finer than the currency scale
    // do not count, and a float too large for it raises EVariantOverflow.
    if (either(Cls::Curr)) return ToCurrency(a) <=> ToCurrency(b);
    if (either(Cls::Float)) return ToFloat(a, varDouble) <=> ToFloat(b, varDouble);
    if (both(Cls::Str)) return text::Compare1251(ToText(a, varString), ToText(b, varString)) <=> 0;
    if (either(Cls::Str) && (either(Cls::SmallInt) || either(Cls::LargeInt))) {
        return ToFloat(a, varDouble) <=> ToFloat(b, varDouble);
    }
    // A text can only meet a boolean by now, since its pairs with empty, text, integers, floats,
    // currency and dates have returned above. A boolean against an integer is not caught here but
    // goes to the last line, so true equals -1 and differs from 1.
    if (either(Cls::Str) || both(Cls::Bool)) return ToBool(a) <=> ToBool(b);
    // Integers of any width, booleans among them as -1 and 0.
    return ToInteger(a, varInt64) <=> ToInteger(b, varInt64);
}

}  // namespace

std::string VarTypeAsText(TVarType t)
{
    // Indexed by the kind code itself, from 0 to 20, so the order is fixed and an unused code
    // needs an entry to keep the later names in place.
    static const char* const kNames[] = {"Empty",   "Null",     "Smallint", "Integer", "Single",
                                         "Double",  "Currency", "Date",     "OleStr",  "Dispatch",
                                         "Error",   "Boolean",  "Variant",  "Unknown", "Decimal",
                                         "$0F",     "ShortInt", "Byte",     "Word",    "LongWord",
                                         "Int64"};
    // The flag is cut off for the lookup and put back as a prefix: 0x2011 gives base 17, "Byte",
    // and then "Array Byte".
    const TVarType base = t & varTypeMask;
    std::string name;
    if (base < std::size(kNames)) {
        name = kNames[base];
    } else if (base == varString) {
        name = "String";
    } else {
        name = "$" + IntToHex(base, 4);
    }
    if (t & varArray) name = "Array " + name;
    return name;
}

Variant VarAsType(const Variant& v, TVarType t)
{
    const TVarType from = v.VType();
    // Must come before the null and array tests: it lets null be converted to null and an array to
    // its own kind, and for varVariant it hands on any value, arrays included.
    if (from == t || t == varVariant) return v;
    if (t == varEmpty) return Variant();
    if (t == varNull) return Variant::Null();
    // Arrays are not converted element by element, so an array of bytes asked for as an array of
    // integers raises.
    if (v.IsArray() || (t & varArray)) CastError(from, t);
    switch (t) {
    case varSmallint: return Variant(static_cast<short>(ToInteger(v, t)));
    case varInteger: return Variant(static_cast<int>(ToInteger(v, t)));
    case varShortInt: return Variant(static_cast<signed char>(ToInteger(v, t)));
    case varByte: return Variant(static_cast<unsigned char>(ToInteger(v, t)));
    case varWord: return Variant(static_cast<unsigned short>(ToInteger(v, t)));
    case varLongWord: return Variant(static_cast<unsigned>(ToInteger(v, t)));
    case varInt64: return Variant(static_cast<long long>(ToInteger(v, t)));
    case varSingle: {
        double d = ToFloat(v, t);
        // A finite double outside the range of float must not reach the cast, where the result
        // would be undefined. 1e39 raises here, while infinity and NaN pass and stay what they
        // are.
        if (std::isfinite(d) && std::fabs(d) > FLT_MAX) OverflowError(from, t);
        return Variant(static_cast<float>(d));
    }
    case varDouble: return Variant(ToFloat(v, t));
    case varCurrency: return Variant(ToCurrency(v));
    case varDate: return Variant(ToDate(v));
    case varBoolean: return Variant(ToBool(v));
    case varOleStr: return Variant::WideStr(ToText(v, t));
    case varString: return Variant(ToText(v, t));
    case varUnknown: return Variant(ToIntf(v, t));
    case varDispatch: return Variant::Dispatch(ToIntf(v, t));
    default: CastError(from, t);
    }
}

std::int32_t VarToInt(const Variant& v) { return static_cast<std::int32_t>(ToInteger(v, varInteger)); }
std::int64_t VarToInt64(const Variant& v) { return ToInteger(v, varInt64); }
double VarToDouble(const Variant& v) { return ToFloat(v, varDouble); }
Currency VarToCurrency(const Variant& v) { return ToCurrency(v); }
bool VarToBool(const Variant& v) { return ToBool(v); }
TDateTime VarToDateTime(const Variant& v) { return ToDate(v); }
std::string VarAsString(const Variant& v) { return ToText(v, varString); }
// Null has to be caught first because ToText raises for it.
std::string VarToStr(const Variant& v) { return v.IsNull() ? std::string() : ToText(v, varString); }

std::string VarToStrDef(const Variant& v, std::string_view def)
{
    // Only null gives the default. An empty variant goes to ToText and gives its empty text, not
    // def.
    return v.IsNull() ? std::string(def) : ToText(v, varString);
}

// An unordered result is not equal to 0, so null differs from everything but null, and a NaN
// differs even from itself.
bool operator==(const Variant& a, const Variant& b) { return Compare(a, b) == 0; }
std::partial_ordering operator<=>(const Variant& a, const Variant& b) { return Compare(a, b); }

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b)
{
    using R = TVariantRelationship;
    // Settled without Compare, which would treat empty as a zero: Variant() == Variant(0) is true,
    // yet here the pair is vrNotEqual. An empty or null side next to an array also gives
    // vrNotEqual and does not raise.
    if (a.IsEmpty() || a.IsNull()) return b.VType() == a.VType() ? R::vrEqual : R::vrNotEqual;
    if (b.IsEmpty() || b.IsNull()) return R::vrNotEqual;
    std::partial_ordering order = Compare(a, b);
    if (order == 0) return R::vrEqual;
    if (order < 0) return R::vrLessThan;
    if (order > 0) return R::vrGreaterThan;
    // Nulls have returned above, so only an unordered pair of floats, one of them NaN, gets this
    // far.
    return R::vrNotEqual;
}

}  // namespace rtl
