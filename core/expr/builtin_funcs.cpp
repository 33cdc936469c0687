// The built-in functions. Arguments come off the stack last first; the
// conversions are those of the execution context (PopStr, PopDouble, ...).
//
// Where the original's arithmetic differs from plain C++ the reason is
// noted at the routine: ROUND_TO forms its product in extended precision,
// POW with a whole exponent multiplies by squaring in extended precision,
// and every whole-number result goes out as an integer when it fits 32 bits.
#include "core/expr/builtin_funcs.h"

#include <atomic>
#include <cmath>
#include <compare>
#include <limits>

#include "core/expr/evaluable_expression.h"
#include "core/expr/expr_errors.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace core {

namespace {

std::atomic<TExprClock> g_clock{nullptr};

double ClockNow()
{
    const TExprClock clock = g_clock.load(std::memory_order_relaxed);
    return (clock ? clock() : rtl::Now()).Value();
}

[[noreturn]] void InvalidFloatOp() { throw rtl::EMathError("Invalid floating point operation"); }

double Checked(double d)
{
    if (std::isnan(d)) InvalidFloatOp();
    if (std::isinf(d)) throw rtl::EMathError("Floating point overflow");
    return d;
}

// A whole number: an integer when it lies in -2147483647..2147483647, a
// 64-bit integer otherwise.
void PushWhole(TExecutionContext& c, std::int64_t v)
{
    if (v >= -2147483647 && v <= 2147483647) {
        c.PushInt(static_cast<std::int32_t>(v));
    } else {
        c.PushInt64(v);
    }
}

std::int64_t Whole(long double x, rtl::Rounding mode)
{
    return ConvertErrorsToEval([&] { return rtl::RoundToInt64(x, mode); });
}

rtl::DateParts DateOfValue(double d) { return ConvertErrorsToEval([&] { return rtl::DecodeDate(rtl::TDateTime(d)); }); }
rtl::TimeParts TimeOfValue(double d) { return ConvertErrorsToEval([&] { return rtl::DecodeTime(rtl::TDateTime(d)); }); }

// 1 for Monday up to 7 for Sunday.
int IsoDayOfWeek(double d)
{
    const int sundayFirst = ConvertErrorsToEval([&] { return rtl::DayOfWeek(rtl::TDateTime(d)); });
    return (sundayFirst + 5) % 7 + 1;
}

void _fnCurrentDate(TExecutionContext& c) { c.PushDateTime(std::trunc(ClockNow())); }
// One reading of the clock: subtracting the whole days of an earlier
// reading would give a day and a bit just after midnight.
void _fnCurrentTime(TExecutionContext& c)
{
    const double now = ClockNow();
    c.PushDateTime(now - std::trunc(now));
}
void _fnCurrentTimestamp(TExecutionContext& c) { c.PushDateTime(ClockNow()); }

void _fnUpper(TExecutionContext& c) { c.PushDupStr(rtl::text::Upper(c.PopStr())); }
void _fnLower(TExecutionContext& c) { c.PushDupStr(rtl::text::Lower(c.PopStr())); }
void _fnTrim(TExecutionContext& c) { c.PushDupStr(rtl::text::Trim(c.PopStr())); }
void _fnTrimLeft(TExecutionContext& c) { c.PushDupStr(rtl::text::TrimLeft(c.PopStr())); }
void _fnTrimRight(TExecutionContext& c) { c.PushDupStr(rtl::text::TrimRight(c.PopStr())); }

void _fnDate(TExecutionContext& c) { PushWhole(c, Whole(c.PopDateTime(), rtl::Rounding::Truncate)); }
void _fnTime(TExecutionContext& c)
{
    const double d = c.PopDateTime();
    c.PushDateTime(d - std::trunc(d));
}
void _fnYear(TExecutionContext& c) { c.PushInt(DateOfValue(c.PopDateTime()).year); }
void _fnMonth(TExecutionContext& c) { c.PushInt(DateOfValue(c.PopDateTime()).month); }
void _fnDay(TExecutionContext& c) { c.PushInt(DateOfValue(c.PopDateTime()).day); }
// Months 1-3 are the first quarter, 10-12 the fourth.
void _fnQuarter(TExecutionContext& c) { c.PushInt((DateOfValue(c.PopDateTime()).month - 1) / 3 + 1); }
void _fnHour(TExecutionContext& c) { c.PushInt(TimeOfValue(c.PopDateTime()).hour); }
void _fnMinute(TExecutionContext& c) { c.PushInt(TimeOfValue(c.PopDateTime()).minute); }
void _fnSecond(TExecutionContext& c) { c.PushInt(TimeOfValue(c.PopDateTime()).second); }
void _fnMillisecond(TExecutionContext& c) { c.PushInt(TimeOfValue(c.PopDateTime()).msec); }
void _fnDayOfWeek(TExecutionContext& c) { c.PushInt(IsoDayOfWeek(c.PopDateTime())); }
void _fnCurDayOfWeek(TExecutionContext& c) { c.PushInt(IsoDayOfWeek(ClockNow())); }

// Start and length count characters; a negative length gives the empty text.
void _fnSubstr(TExecutionContext& c)
{
    const std::int32_t length = c.PopInt();
    const std::int32_t start = c.PopInt();
    const std::string& s = c.PopStr();
    const std::size_t chars = rtl::text::Length(s);
    if (start < 1 || static_cast<std::size_t>(start) > chars) throw EEvalError("string index out of range");
    if (length <= 0) {
        c.PushDupStr("");
        return;
    }
    c.PushDupStr(rtl::text::Mid(s, static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length)));
}

void _fnAbs(TExecutionContext& c)
{
    TStackValue v;
    c.Pop(v);
    switch (v.kind) {
    case vkInt: c.PushInt(v.i < 0 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v.i)) : v.i); break;
    case vkInt64:
        c.PushInt64(v.i64 < 0 ? static_cast<std::int64_t>(0u - static_cast<std::uint64_t>(v.i64)) : v.i64);
        break;
    case vkDouble: c.PushDouble(std::fabs(v.d)); break;
    default: CoerceError();
    }
}

void _fnFloat(TExecutionContext& c)
{
    TStackValue v;
    c.Pop(v);
    switch (v.kind) {
    case vkInt: c.PushDouble(v.i); break;
    case vkInt64: c.PushDouble(static_cast<double>(v.i64)); break;
    case vkDouble: c.PushDouble(v.d); break;
    default: CoerceError();
    }
}

void _fnTrunc(TExecutionContext& c) { PushWhole(c, Whole(c.PopDouble(), rtl::Rounding::Truncate)); }
void _fnRound(TExecutionContext& c) { PushWhole(c, Whole(c.PopDouble(), rtl::Rounding::HalfEven)); }
void _fnMRound(TExecutionContext& c) { PushWhole(c, Whole(c.PopDouble(), rtl::Rounding::HalfAwayFromZero)); }
void _fnFloor(TExecutionContext& c) { PushWhole(c, Whole(std::floor(c.PopDouble()), rtl::Rounding::Truncate)); }
void _fnCeil(TExecutionContext& c) { PushWhole(c, Whole(std::ceil(c.PopDouble()), rtl::Rounding::Truncate)); }
void _fnFrac(TExecutionContext& c)
{
    const double x = c.PopDouble();
    c.PushDouble(x - std::trunc(x));
}

void _fnToString(TExecutionContext& c)
{
    if (c.TosType() == vkNull) {
        c.Drop(1);
        c.PushDupStr("");
        return;
    }
    const std::string& s = c.PopStr();
    c.PushStr(&s);
}

void CheckStringArgument(TExecutionContext& c)
{
    if (c.TosType() != vkString) throw EEvalError("TO_TIME: ожидалась строка");
}
void _fnToTime(TExecutionContext& c)
{
    CheckStringArgument(c);
    const std::string& s = c.PopStr();
    c.PushDateTime(ConvertErrorsToEval([&] { return rtl::StrToTime(s).Value(); }));
}
void _fnToDate(TExecutionContext& c)
{
    CheckStringArgument(c);
    const std::string& s = c.PopStr();
    c.PushDateTime(ConvertErrorsToEval([&] { return rtl::StrToDate(s).Value(); }));
}
void _fnToTimestamp(TExecutionContext& c)
{
    CheckStringArgument(c);
    const std::string& s = c.PopStr();
    c.PushDateTime(ConvertErrorsToEval([&] { return rtl::StrToDateTime(s).Value(); }));
}
void _fnTimestamp(TExecutionContext& c) { c.PushDateTime(c.PopDateTime()); }

enum class DateText { Date, Time, Timestamp };

void DateTimeToString(TExecutionContext& c, DateText what)
{
    std::string pattern;
    const bool hasPattern = c.TosType() != vkNull;
    if (hasPattern) {
        pattern = c.PopStr();
    } else {
        c.Drop(1);
    }
    const rtl::TDateTime d(c.PopDateTime());
    std::string text;
    if (hasPattern) {
        text = rtl::FormatDateTime(pattern, d);
    } else if (what == DateText::Date) {
        text = rtl::DateToStr(d);
    } else if (what == DateText::Time) {
        text = rtl::TimeToStr(d);
    } else {
        text = rtl::DateTimeToStr(d);
    }
    c.PushDupStr(text);
}
void _fnDateToString(TExecutionContext& c) { DateTimeToString(c, DateText::Date); }
void _fnTimeToString(TExecutionContext& c) { DateTimeToString(c, DateText::Time); }
void _fnTimestampToString(TExecutionContext& c) { DateTimeToString(c, DateText::Timestamp); }

// 10^n: by multiplication up to 9, by the floating power above, where a
// scale beyond 64 bits (n > 18) is an invalid operation.
std::int64_t Scale(std::int32_t n)
{
    if (n <= 9) {
        std::int64_t scale = 1;
        for (std::int32_t k = 0; k < n; ++k) scale *= 10;
        return scale;
    }
    const long double p = std::pow(10.0L, static_cast<long double>(n));
    if (!(p < 9223372036854775808.0L)) InvalidFloatOp();
    return static_cast<std::int64_t>(p);
}

void _fnRoundTo(TExecutionContext& c)
{
    const std::int32_t n = c.PopInt();
    if (n < 0) throw EEvalError("invalid argument in ROUND_TO");
    const double x = c.PopDouble();
    const std::int64_t scale = Scale(n);
    const std::int64_t whole = Whole(static_cast<long double>(x) * scale, rtl::Rounding::HalfEven);
    c.PushDouble(static_cast<double>(static_cast<long double>(whole) / scale));
}

void _fnMRoundTo(TExecutionContext& c)
{
    const std::int32_t n = c.PopInt();
    if (n < 0) throw EEvalError("invalid argument in MROUND_TO");
    const double x = c.PopDouble();
    const std::int64_t scale = Scale(n);
    const double scaled = Checked(x * static_cast<double>(scale));
    const std::int64_t whole = Whole(scaled, rtl::Rounding::HalfAwayFromZero);
    c.PushDouble(static_cast<double>(static_cast<long double>(whole) / scale));
}

// x to a whole power by squaring, in extended precision.
double IntPower(double x, std::int64_t n)
{
    std::uint64_t e = n < 0 ? 0u - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    long double base = x, result = 1;
    while (e != 0) {
        if (e & 1) result *= base;
        e >>= 1;
        if (e != 0) base *= base;
    }
    if (n < 0) {
        if (result == 0) throw rtl::EZeroDivide("Floating point division by zero");
        result = 1 / result;
    }
    return Checked(static_cast<double>(result));
}

void _fnPow(TExecutionContext& c)
{
    const TValueKind yKind = c.TosType();
    if (yKind == vkInt || yKind == vkInt64) {
        const std::int64_t y = c.PopInt64();
        const double x = c.PopDouble();
        c.PushDouble(IntPower(x, y));
        return;
    }
    const double y = c.PopDouble();
    const double x = c.PopDouble();
    c.PushDouble(Checked(std::pow(x, y)));
}

void _fnSqrt(TExecutionContext& c)
{
    const double x = c.PopDouble();
    if (x < 0) InvalidFloatOp();
    c.PushDouble(std::sqrt(x));
}

// A double squares as a double. Otherwise the variant arithmetic: integers
// stay integers while the product fits (32 bits, then 64), a text is read
// as a floating number, NULL gives NULL, a boolean cannot be multiplied.
void _fnSqr(TExecutionContext& c)
{
    TStackValue v;
    c.Pop(v);
    switch (v.kind) {
    case vkDouble: c.PushDouble(Checked(v.d * v.d)); break;
    case vkNull: c.PushNull(); break;
    case vkInt: PushWhole(c, static_cast<std::int64_t>(v.i) * v.i); break;
    case vkInt64: {
        std::int64_t product;
        if (__builtin_mul_overflow(v.i64, v.i64, &product)) {
            const double d = static_cast<double>(v.i64);
            c.PushDouble(Checked(d * d));
        } else {
            c.PushInt64(product);
        }
        break;
    }
    case vkString: {
        Coerce(v, vkDouble);
        c.PushDouble(Checked(v.d * v.d));
        break;
    }
    default: CoerceError();
    }
}

// The variant comparison decides; NULL is unordered against everything, so
// MAX(a, NULL) is a and MIN(a, NULL) is NULL.
bool VariantLess(const rtl::Variant& a, const rtl::Variant& b)
{
    try {
        return (a <=> b) < 0;
    } catch (const rtl::EVariantError& e) {
        throw EEvalError(e.Message());
    }
}

void _fnMax(TExecutionContext& c)
{
    rtl::Variant b, a;
    c.PopVariant(b);
    c.PopVariant(a);
    c.PushVariant(VariantLess(a, b) ? b : a);
}

void _fnMin(TExecutionContext& c)
{
    rtl::Variant b, a;
    c.PopVariant(b);
    c.PopVariant(a);
    c.PushVariant(VariantLess(a, b) ? a : b);
}

void _fnError(TExecutionContext& c)
{
    if (c.TosType() == vkString) throw EEvalExplicitError(c.PopStr());
    c.Drop(1);
    throw EEvalExplicitError("ошибка выполнения выражения");
}

// EVAL runs a text the formula made at run time, and that text may call
// EVAL again: the depth is bounded so that a formula evaluating itself
// fails cleanly instead of exhausting the thread's stack.
thread_local int t_evalDepth = 0;

void _fnEval(TExecutionContext& c)
{
    if (c.TosType() != vkString) throw EEvalError("EVAL expects a string argument");
    const std::string text = c.PopStr();
    if (t_evalDepth >= kMaxEvalDepth) throw EEvalError("слишком глубокая вложенность EVAL");
    struct DepthGuard {
        DepthGuard() { ++t_evalDepth; }
        ~DepthGuard() { --t_evalDepth; }
    } guard;
    TEvaluableExpression nested;
    nested.GetInputVars().Assign(&c.Owner()->GetVars());
    rtl::Variant value;
    nested.Execute(text, value);
    c.PushVariant(value);
}

void _fnBreakPoint(TExecutionContext& c) { c.PushNull(); }

void _fnCkStackEmpty(TExecutionContext& c)
{
    if (!c.IsEmpty()) throw EEvalError("stack is not empty");
    c.PushNull();
}

}  // namespace

void SetExprClock(TExprClock clock) { g_clock.store(clock, std::memory_order_relaxed); }

void InitBuiltinFuncs(TFuncRegistry& r)
{
    r.Register("CURRENT_DATE", 0, _fnCurrentDate, 0, 0);
    r.Register("CURRENT_TIME", 0, _fnCurrentTime, 0, 0);
    r.Register("CURRENT_TIMESTAMP", 0, _fnCurrentTimestamp, 0, 0);
    r.Register("UPPER", 1, _fnUpper, 0, 0);
    r.Register("LOWER", 1, _fnLower, 0, 0);
    r.Register("TRIM", 1, _fnTrim, 0, 0);
    r.Register("TRIM_LEFT", 1, _fnTrimLeft, 0, 0);
    r.Register("TRIM_RIGHT", 1, _fnTrimRight, 0, 0);
    r.Register("LTRIM", 1, _fnTrimLeft, 0, 0);
    r.Register("RTRIM", 1, _fnTrimRight, 0, 0);
    r.Register("DATE", 1, _fnDate, 0, 0);
    r.Register("TIME", 1, _fnTime, 0, 0);
    r.Register("YEAR", 1, _fnYear, 0, 0);
    r.Register("MONTH", 1, _fnMonth, 0, 0);
    r.Register("DAY", 1, _fnDay, 0, 0);
    r.Register("QUARTER", 1, _fnQuarter, 0, 0);
    r.Register("HOUR", 1, _fnHour, 0, 0);
    r.Register("MINUTE", 1, _fnMinute, 0, 0);
    r.Register("SECOND", 1, _fnSecond, 0, 0);
    r.Register("MILLISECOND", 1, _fnMillisecond, 0, 0);
    r.Register("SUBSTR", 3, _fnSubstr, 0, 0);
    r.Register("ABS", 1, _fnAbs, 0, 0);
    r.Register("NOW", 0, _fnCurrentTimestamp, 0, 0);
    r.Register("TRUNC", 1, _fnTrunc, 0, 0);
    r.Register("ROUND", 1, _fnRound, 0, 0);
    r.Register("FRAC", 1, _fnFrac, 0, 0);
    r.Register("FLOAT", 1, _fnFloat, 0, 0);
    r.Register("FLOOR", 1, _fnFloor, 0, 0);
    r.Register("CEIL", 1, _fnCeil, 0, 0);
    r.Register("STRING", 1, _fnToString, 0, 0);
    r.Register("TO_STR", 1, _fnToString, 0, 0);
    r.Register("TO_TIME", 1, _fnToTime, 0, 0);
    r.Register("TO_DATE", 1, _fnToDate, 0, 0);
    r.Register("TO_TIMESTAMP", 1, _fnToTimestamp, 0, 0);
    r.Register("DATE_TO_STRING", 2, _fnDateToString, 1, 0);
    r.Register("TIME_TO_STRING", 2, _fnTimeToString, 1, 0);
    r.Register("TIMESTAMP_TO_STRING", 2, _fnTimestampToString, 1, 0);
    r.Register("ROUND_TO", 2, _fnRoundTo, 0, 0);
    r.Register("MAX", 2, _fnMax, 0, 0);
    r.Register("MIN", 2, _fnMin, 0, 0);
    r.Register("TIMESTAMP", 1, _fnTimestamp, 0, 0);
    r.Register("MROUND", 1, _fnMRound, 0, 0);
    r.Register("POW", 2, _fnPow, 0, 0);
    r.Register("SQRT", 1, _fnSqrt, 0, 0);
    r.Register("MROUND_TO", 2, _fnMRoundTo, 0, 0);
    r.Register("SQR", 1, _fnSqr, 0, 0);
    r.Register("ERROR", 1, _fnError, 1, 1);
    r.Register("EVAL", 1, _fnEval, 0, 1);
    r.Register("$BRK", 0, _fnBreakPoint, 0, 1);
    r.Register("$CHECKSTACKEMPTY", 0, _fnCkStackEmpty, 0, 1);
    r.Register("DAY_OF_WEEK", 1, _fnDayOfWeek, 0, 2);
    r.Register("CUR_DAY_OF_WEEK", 0, _fnCurDayOfWeek, 0, 2);
}

}  // namespace core
