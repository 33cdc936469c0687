// Rounding modes and checked integer arithmetic; see rounding.h for the rules
// a change must keep (long double intermediates, no wrapping, stored codes).
#include "platform/rtl/rounding.h"

#include <charconv>
#include <cmath>
#include <string>

#include "platform/rtl/exceptions.h"

namespace rtl {

namespace {

// Shortest text of a double for error messages, never locale-dependent.
std::string NumberText(long double x)
{
    char buf[64];
    // to_chars writes no terminating zero, so the string's end comes from res.ptr.
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<double>(x));
    return std::string(buf, res.ptr);
}

long double RoundExtended(long double x, Rounding mode)
{
    // Passing these through lets RoundFloat return them unchanged, while the range checks of the
    // integer forms turn them into EIntOverflow.
    if (!std::isfinite(x))
        return x;
    switch (mode) {
    case Rounding::Truncate:
        return std::trunc(x);
    case Rounding::HalfAwayFromZero:
        // The half is added away from zero on either side, as trunc always cuts toward zero: 2.5
        // becomes 3 and -2.5 becomes -3.
        return x >= 0 ? std::trunc(x + 0.5L) : std::trunc(x - 0.5L);
    case Rounding::HalfAwayWithMargin:
        // 2.4999995 reaches 3.0000005 here and gives 3, where HalfAwayFromZero gives 2.
        return x >= 0 ? std::trunc(x + 0.5L + 0.000001L) : std::trunc(x - 0.5L - 0.000001L);
    case Rounding::HalfEven: {
        long double whole = std::trunc(x);
        long double rest = std::fabs(x - whole);  // exact: x and whole share the exponent range
        long double away = x >= 0 ? whole + 1 : whole - 1;
        if (rest > 0.5L)
            return away;
        if (rest < 0.5L)
            return whole;
        // An exact half goes to the even neighbour: 2.5 stays at 2, 3.5 goes to 4 and -3.5 to -4.
        // Comparing fmod with zero works for negative wholes too, where it yields -1 for odd ones.
        return std::fmod(whole, 2.0L) == 0 ? whole : away;
    }
    }
    // Reached only by a mode value outside the enumerators, which leaves x unrounded.
    return x;
}

[[noreturn]] void RaiseOverflow(long double x, const char* bits)
{
    throw EIntOverflow("Integer overflow: " + NumberText(x) + " does not fit a " + bits +
                       " integer");
}

[[noreturn]] void RaiseOverflow(const char* operation, std::int64_t a, const char* sign,
                                std::int64_t b)
{
    throw EIntOverflow(std::string("Integer overflow in ") + operation + ": " + std::to_string(a) +
                       " " + sign + " " + std::to_string(b) + " leaves 64 bits");
}

}  // namespace

double RoundFloat(double x, Rounding mode) { return static_cast<double>(RoundExtended(x, mode)); }

std::int32_t RoundToInt32(long double x, Rounding mode)
{
    long double r = RoundExtended(x, mode);
    // Written as a negated range test so that NaN, for which every comparison is false, is
    // rejected too. The rounded value is what must fit: 2147483647.4 passes under HalfEven,
    // 2147483647.5 does not. The message quotes the unrounded x.
    if (!(r >= -2147483648.0L && r <= 2147483647.0L))
        RaiseOverflow(x, "32-bit");
    return static_cast<std::int32_t>(r);
}

std::int64_t RoundToInt64(long double x, Rounding mode)
{
    long double r = RoundExtended(x, mode);
    // The upper bound is exclusive because it is 2^63, one more than the largest 64-bit integer.
    // The test must precede the cast, which is undefined for values out of range.
    if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L))
        RaiseOverflow(x, "64-bit");
    return static_cast<std::int64_t>(r);
}

MoneyRounding MoneyRoundingFromCode(int code)
{
    switch (code) {
    case 0:
        return MoneyRounding::Arithmetic;
    case 1:
        return MoneyRounding::Bankers;
    case 3:
        return MoneyRounding::Up;
    default:
        return MoneyRounding::Down;
    }
}

bool StepsUp(MoneyRounding mode, std::int64_t whole, std::int64_t rest, std::int64_t step)
{
    std::int64_t half = step / 2;
    switch (mode) {
    case MoneyRounding::Arithmetic:
        return rest >= half;
    case MoneyRounding::Bankers:
        // With step 10 and rest 5, whole 2 stays and whole 3 goes up to 4, so the resulting count
        // is even.
        return rest > half || (rest == half && whole % 2 != 0);
    case MoneyRounding::Up:
        return rest > 0;
    case MoneyRounding::Down:
        return false;
    }
    return false;
}

std::int64_t RoundToMultiple(std::int64_t value, std::int64_t step, MoneyRounding mode)
{
    if (step <= 0)
        throw EZeroDivide("Division by zero: rounding step must be positive");
    // Work on the magnitude without negating (INT64_MIN has none).
    std::int64_t whole = value / step;
    std::int64_t rest = value % step;
    bool negative = value < 0;
    // Division truncates and the remainder takes the sign of value, so both parts are flipped to
    // meet StepsUp's rule that rest is not negative. For -27 and step 10 they go from -2 and -7 to
    // 2 and 7; Arithmetic steps up to 3 and the result is -30. Up therefore moves away from zero
    // and Down toward it.
    if (negative) {
        whole = -whole;
        rest = -rest;
    }
    if (StepsUp(mode, whole, rest, step))
        whole = CheckedAdd(whole, 1, "rounding to a multiple");
    // Stepping up can pass the 64-bit range near its end: INT64_MAX with step 10 under Up raises
    // here instead of wrapping.
    std::int64_t magnitude = CheckedMul(whole, step, "rounding to a multiple");
    return negative ? -magnitude : magnitude;
}

std::int64_t CheckedAdd(std::int64_t a, std::int64_t b, const char* operation)
{
    std::int64_t r;
    // The builtin reports overflow without the undefined behaviour of a plain signed addition; r
    // is used only when the sum fitted.
    if (__builtin_add_overflow(a, b, &r))
        RaiseOverflow(operation, a, "+", b);
    return r;
}

std::int64_t CheckedSub(std::int64_t a, std::int64_t b, const char* operation)
{
    std::int64_t r;
    if (__builtin_sub_overflow(a, b, &r))
        RaiseOverflow(operation, a, "-", b);
    return r;
}

std::int64_t CheckedMul(std::int64_t a, std::int64_t b, const char* operation)
{
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r))
        RaiseOverflow(operation, a, "*", b);
    return r;
}

std::int64_t CheckedDiv(std::int64_t a, std::int64_t b, const char* operation)
{
    if (b == 0)
        throw EZeroDivide(std::string("Division by zero in ") + operation);
    // The one quotient of 64-bit values that does not fit: it would be 2^63. It has to be caught
    // before dividing, since the division itself is undefined.
    if (b == -1 && a == INT64_MIN)
        RaiseOverflow(operation, a, "/", b);
    return a / b;
}

std::int64_t CheckedNeg(std::int64_t a, const char* operation)
{
    if (a == INT64_MIN)
        throw EIntOverflow(std::string("Integer overflow in ") + operation + ": " +
                           std::to_string(a) + " has no positive counterpart in 64 bits");
    return -a;
}

}  // namespace rtl
