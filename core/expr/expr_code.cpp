// The instructions of the expression machine other than the built-in
// functions. Each reads its operands at the context's instruction position
// and works on the value stack; see expr_code.h for the code format.
//
// Integer arithmetic wraps around (it is done on unsigned values, so the
// wrap is defined); floating results are checked, because the platform's
// floating-point errors stay enabled: an infinite result is an overflow, a
// NaN an invalid operation.
#include "core/expr/expr_code.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/expr/evaluable_expression.h"
#include "core/expr/expr_errors.h"
#include "platform/rtl/codec.h"

namespace core {

namespace {

// Results of the double branches of Arithmetic and _Div pass through here before the push, so an
// infinity or NaN raises an error instead of travelling on as a value. For example 1e308 * 10
// becomes infinite and raises the overflow.
double CheckedFloat(double d)
{
    if (std::isnan(d)) throw rtl::EMathError("Invalid floating point operation");
    if (std::isinf(d)) throw rtl::EMathError("Floating point overflow");
    return d;
}

// Keeps the bit pattern: 2147483647 + 1 is 2147483648 unsigned and comes back as -2147483648.
std::int32_t Wrap32(std::uint32_t u) { return static_cast<std::int32_t>(u); }
std::int64_t Wrap64(std::uint64_t u) { return static_cast<std::int64_t>(u); }

// Takes operands already popped: their texts remain valid because popping frees nothing. The
// joined text gets a pooled string of its own, since a or b may be a literal or still be referred
// to by another stack value.
void PushJoined(TExecutionContext& c, const std::string& a, const std::string& b)
{
    std::string* s = c.AllocString(0);
    s->reserve(a.size() + b.size());
    s->append(a).append(b);
    c.PushStr(s);
}

// The right operand was pushed last, so it comes off first: for 10 - 3 the 3 goes to b and the 10
// to a. Swapping the pops would reverse subtraction, division, shifts and orderings.
void PopTwo(TExecutionContext& c, TStackValue& a, TStackValue& b)
{
    c.Pop(b);
    c.Pop(a);
}

enum class Arith { Add, Sub, Mul };

// After Coerce2 both operands share a kind, so switching on a.kind decides for b as well. A pair
// still NULL or boolean at that point has no arithmetic and ends in the coercion error.
void Arithmetic(TExecutionContext& c, Arith op)
{
    TStackValue a, b;
    PopTwo(c, a, b);
    Coerce2(a, b);
    switch (a.kind) {
    case vkString:
        // Only two operands that end up as texts get here; a text beside a number is brought to
        // the number's kind and is added, not joined.
        if (op != Arith::Add) CoerceError();
        PushJoined(c, *a.s, *b.s);
        return;
    case vkInt: {
        const auto x = static_cast<std::uint32_t>(a.i), y = static_cast<std::uint32_t>(b.i);
        // Unsigned subtraction and multiplication wrap as well: 3 - 5 gives 4294967294, which
        // Wrap32 turns into -2.
        c.PushInt(Wrap32(op == Arith::Add ? x + y : op == Arith::Sub ? x - y : x * y));
        return;
    }
    case vkInt64: {
        const auto x = static_cast<std::uint64_t>(a.i64), y = static_cast<std::uint64_t>(b.i64);
        c.PushInt64(Wrap64(op == Arith::Add ? x + y : op == Arith::Sub ? x - y : x * y));
        return;
    }
    case vkDouble:
        c.PushDouble(CheckedFloat(op == Arith::Add ? a.d + b.d : op == Arith::Sub ? a.d - b.d : a.d * b.d));
        return;
    default: CoerceError();
    }
}

[[noreturn]] void DivisionByZero() { throw rtl::EZeroDivide("Division by zero"); }

enum class Bits { And, Or, Xor, Shl, Shr };

// Coerce2Ints lets only the two integer kinds through, so whatever is not vkInt below is 64-bit.
void BitOperation(TExecutionContext& c, Bits op)
{
    TStackValue a, b;
    PopTwo(c, a, b);
    Coerce2Ints(a, b);
    if (a.kind == vkInt) {
        const auto x = static_cast<std::uint32_t>(a.i), y = static_cast<std::uint32_t>(b.i);
        std::uint32_t r = 0;
        switch (op) {
        case Bits::And: r = x & y; break;
        case Bits::Or: r = x | y; break;
        case Bits::Xor: r = x ^ y; break;
        // The count is cut to its low five bits, because shifting by 32 or more is undefined in
        // C++. A shift by 33 therefore moves one bit, and a shift by 32 changes nothing.
        case Bits::Shl: r = x << (y & 31); break;
        // The shift is logical, filling with zeros even for a negative value: -8 shifted right by
        // 1 gives 2147483644.
        case Bits::Shr: r = x >> (y & 31); break;
        }
        c.PushInt(Wrap32(r));
    } else {
        const auto x = static_cast<std::uint64_t>(a.i64), y = static_cast<std::uint64_t>(b.i64);
        // Unlike the 32-bit branch, seven bits of the count are kept and counts from 64 to 127
        // give 0. So 70 clears the value, while 128 masks to 0 and leaves it as it was.
        const std::uint64_t count = y & 127;
        std::uint64_t r = 0;
        switch (op) {
        case Bits::And: r = x & y; break;
        case Bits::Or: r = x | y; break;
        case Bits::Xor: r = x ^ y; break;
        case Bits::Shl: r = count < 64 ? x << count : 0; break;
        case Bits::Shr: r = count < 64 ? x >> count : 0; break;
        }
        c.PushInt64(Wrap64(r));
    }
}

enum class Order { Lt, Gt, Leq, Geq };

template <class T>
int Sign(T a, T b)
{
    return (a == b) ? 0 : (a < b ? -1 : 1);
}

// The answer of an ordering: false when either value is NULL.
bool OrderingOf(const TStackValue& a, const TStackValue& b, Order op)
{
    // Must come first, as CompareValues does not accept NULL. With a NULL operand both < and >=
    // are false, so one ordering can't be replaced by the negation of its opposite.
    if (SomeIsNull(a, b)) return false;
    // Numbers of one kind, the usual case, compare here as CompareValues
    // would: no coercion, and no copy of the values (just stored piece by
    // piece, a whole copy of them waits for the stores to settle).
    int r;
    if (a.kind == b.kind && a.kind == vkDouble) {
        r = Sign(a.d, b.d);
    } else if (a.kind == b.kind && a.kind == vkInt) {
        r = Sign(a.i, b.i);
    } else if (a.kind == b.kind && a.kind == vkInt64) {
        r = Sign(a.i64, b.i64);
    } else {
        // Texts, booleans and mixed kinds land here. CompareValues takes its arguments by value,
        // so its coercion leaves the caller's operands alone.
        r = CompareValues(a, b);
    }
    switch (op) {
    case Order::Lt: return r < 0;
    case Order::Gt: return r > 0;
    case Order::Leq: return r <= 0;
    default: return r >= 0;
    }
}

void Ordering(TExecutionContext& c, Order op)
{
    TStackValue a, b;
    PopTwo(c, a, b);
    c.PushBool(OrderingOf(a, b, op));
}

// A number held by a variant as the stack would hold it once pushed
// (PushVariant); false for every other kind, which is then pushed.
bool NumberOfCell(const rtl::Variant& v, TStackValue& out)
{
    switch (v.VType()) {
    case rtl::varSmallint:
    case rtl::varInteger:
    case rtl::varByte:
    case rtl::varWord:
        out.kind = vkInt;
        out.i = static_cast<std::int32_t>(v.IntValue());
        return true;
    case rtl::varSingle:
    case rtl::varDouble:
    case rtl::varDate:
        out.kind = vkDouble;
        out.d = v.FloatValue();
        return true;
    // Nothing has been written to out here, so the caller has to fill it by the push route.
    default: return false;
    }
}

// Inequality is the plain negation of ValuesEqual, whereas the four orderings answer false on
// NULL. Any code not listed is taken as greater-or-equal, so a new comparison needs its own case.
bool ComparisonOf(const TStackValue& a, const TStackValue& b, std::uint8_t comparison)
{
    switch (comparison) {
    case kCompareEq: return ValuesEqual(a, b);
    case kCompareNeq: return !ValuesEqual(a, b);
    case kCompareLt: return OrderingOf(a, b, Order::Lt);
    case kCompareGt: return OrderingOf(a, b, Order::Gt);
    case kCompareLeq: return OrderingOf(a, b, Order::Leq);
    default: return OrderingOf(a, b, Order::Geq);
    }
}

// Expects the tested value below the candidate. On a match the result replaces both and the jump
// is taken; otherwise just the candidate goes, leaving the tested value for the next one. With 5
// tested, candidate 4 leaves 5 on the stack, and candidate 5 leaves only the result.
void CmpJEq(TExecutionContext& c, bool result)
{
    TStackValue candidate, tested;
    c.Pop(candidate);
    c.GetTos(tested);
    if (ValuesEqual(tested, candidate)) {
        c.Drop(1);
        c.PushBool(result);
        c.CJmp(true);
    } else {
        // The unused offset still has to be read, or the next instruction would be fetched from
        // inside its four bytes.
        c.FetchInt();
    }
}

// pos is a local copy that the decoder advances; the decoded character itself is not needed.
// Callers pass a position inside the text.
std::size_t NextChar(std::string_view s, std::size_t pos)
{
    rtl::codec::DecodeUtf8(s, pos);
    return pos;
}

}  // namespace

// The classic wildcard walk with one resumption point: at each '%' the
// match is resumed one character further along the text when a later
// literal fails. It accepts exactly what trying every split of the text at
// every '%' accepts, without recursion and in O(text × pattern) at worst,
// so no pattern can exhaust the stack or run for exponential time.
bool match(std::string_view text, std::string_view pattern)
{
    std::size_t t = 0, p = 0;
    // npos means that no '%' has been met yet, so a mismatch is final.
    std::size_t resumePattern = std::string_view::npos, resumeText = 0;
    while (t < text.size()) {
        // Tested before the literal case, so a '%' in the pattern is a wildcard even when the text
        // has a '%' at the same place.
        if (p < pattern.size() && pattern[p] == '%') {
            // The '%' first stands for no characters at all. A later '%' replaces the resumption
            // point of an earlier one, which loses nothing because the later one can absorb
            // whatever the earlier one could have.
            resumePattern = ++p;
            resumeText = t;
        } else if (p < pattern.size() && pattern[p] == '_') {
            // Steps over a whole UTF-8 character, so '_' matches a letter of several bytes once.
            t = NextChar(text, t);
            ++p;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (resumePattern != std::string_view::npos) {
            // Lets the last '%' take one more character and retries the rest. For "abac" against
            // "%ac", the try at 0 fails on 'b', the try at 1 fails at once, and the try at 2
            // matches to the end.
            p = resumePattern;
            resumeText = NextChar(text, resumeText);
            t = resumeText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '%') ++p;
    // With the text used up, only trailing '%' may remain: "ab" matches "ab%" but not "ab_".
    return p == pattern.size();
}

namespace instr {

void _Drop(TExecutionContext& c) { c.Drop(1); }
void _SwapDrop(TExecutionContext& c) { c.SwapDrop(); }
void _DupTos(TExecutionContext& c) { c.DupTos(); }
void _DropAndPushTrue(TExecutionContext& c)
{
    c.Drop(1);
    c.PushTrue();
}
void _DropAndPushFalse(TExecutionContext& c)
{
    c.Drop(1);
    c.PushFalse();
}
void _PushNull(TExecutionContext& c) { c.PushNull(); }
void _PushTrue(TExecutionContext& c) { c.PushTrue(); }
void _PushFalse(TExecutionContext& c) { c.PushFalse(); }
void _PushInt(TExecutionContext& c) { c.PushInt(c.FetchInt()); }
void _PushInt64(TExecutionContext& c) { c.PushInt64(c.FetchInt64()); }
void _PushDbl(TExecutionContext& c) { c.PushDouble(c.FetchDouble()); }
// The literal table outlives every run and stack strings are never changed
// in place, so the literal itself stands for its pooled copy.
void _PushStrLit(TExecutionContext& c) { c.PushStr(&c.FetchStrLiteral()); }

void _PushFieldByIndex(TExecutionContext& c)
{
    // The index is stored seven bits to a byte, low bits first: the bytes 0xAC 0x02 read as 44 +
    // (2 << 7) = 300.
    c.Owner()->PushFieldValue(static_cast<std::int32_t>(c.FetchVarint()));
}
// Does a field push, a number push and a comparison in one step. The operands must be read in
// exactly this order: comparison, number kind, number, field index.
void _CompareFieldWithNumber(TExecutionContext& c)
{
    const std::uint8_t comparison = c.FetchByte();
    TStackValue number;
    number.kind = static_cast<TValueKind>(c.FetchByte());
    // Any kind other than vkInt is read as an eight-byte double, so the code may carry only these
    // two kinds here.
    if (number.kind == vkInt) {
        number.i = c.FetchInt();
    } else {
        number.d = c.FetchDouble();
    }
    const auto field = static_cast<std::int32_t>(c.FetchVarint());
    TStackValue value;
    const rtl::Variant* cell = c.Owner()->FieldCell(field);
    // Without a directly readable cell, or with one that holds no plain number, the value takes
    // the ordinary route over the stack and is popped at once, leaving the stack level unchanged.
    if (!cell || !NumberOfCell(*cell, value)) {
        c.Owner()->PushFieldValue(field);
        c.Pop(value);
    }
    c.PushBool(ComparisonOf(value, number, comparison));
}
void _PushUnnamedParam(TExecutionContext& c) { c.Owner()->PushUnnamedParamValue(c.FetchByte()); }
void _PushParamByIndex(TExecutionContext& c)
{
    c.Owner()->PushParamValue(static_cast<std::int32_t>(c.FetchVarint()));
}
void _PushParamByName(TExecutionContext& c) { c.PushParam(c.FetchStrLiteral()); }
void _PushVar(TExecutionContext& c)
{
    rtl::Variant v;
    c.GetVar(c.FetchStrLiteral(), v);
    // v dies when this method returns, so its text must be copied into the pool;
    // PushVariantSharingText would leave a dangling pointer on the stack.
    c.PushVariant(v);
}
void _SetVar(TExecutionContext& c)
{
    const std::string& name = c.FetchStrLiteral();
    rtl::Variant v;
    // The value is read in place and stays on the stack, so an assignment is itself a value.
    c.TosValue(v);
    c.SetVar(name, v);
}
void _PushLocalVar(TExecutionContext& c) { c.PushLocalVar(static_cast<std::int32_t>(c.FetchVarint())); }
void _SetLocalVar(TExecutionContext& c) { c.SetLocalVar(static_cast<std::int32_t>(c.FetchVarint())); }

void _Add(TExecutionContext& c) { Arithmetic(c, Arith::Add); }
void _Sub(TExecutionContext& c) { Arithmetic(c, Arith::Sub); }
void _Mul(TExecutionContext& c) { Arithmetic(c, Arith::Mul); }

// Integer operands give an integer quotient cut toward zero: 7 / 2 is 3 and -7 / 2 is -3. One
// double operand is enough to make the division a floating one.
void _Div(TExecutionContext& c)
{
    TStackValue a, b;
    PopTwo(c, a, b);
    Coerce2(a, b);
    switch (a.kind) {
    case vkInt:
        if (b.i == 0) DivisionByZero();
        // The one quotient that does not fit wraps like every other overflow.
        c.PushInt(b.i == -1 ? Wrap32(0u - static_cast<std::uint32_t>(a.i)) : a.i / b.i);
        return;
    case vkInt64:
        if (b.i64 == 0) DivisionByZero();
        c.PushInt64(b.i64 == -1 ? Wrap64(0u - static_cast<std::uint64_t>(a.i64)) : a.i64 / b.i64);
        return;
    case vkDouble:
        // Checked before dividing, since CheckedFloat would otherwise report 1.0 / 0 as an
        // overflow and 0.0 / 0 as an invalid operation.
        if (b.d == 0) throw rtl::EZeroDivide("Floating point division by zero");
        c.PushDouble(CheckedFloat(a.d / b.d));
        return;
    default: CoerceError();
    }
}

// Has no double case, so a floating operand raises the coercion error. The remainder takes the
// sign of the dividend: -7 mod 3 is -1.
void _Mod(TExecutionContext& c)
{
    TStackValue a, b;
    PopTwo(c, a, b);
    Coerce2(a, b);
    switch (a.kind) {
    case vkInt:
        if (b.i == 0) DivisionByZero();
        // Every remainder by -1 is 0; computing it for the lowest integer would be undefined,
        // because the matching quotient does not fit.
        c.PushInt(b.i == -1 ? 0 : a.i % b.i);
        return;
    case vkInt64:
        if (b.i64 == 0) DivisionByZero();
        c.PushInt64(b.i64 == -1 ? 0 : a.i64 % b.i64);
        return;
    default: CoerceError();
    }
}

void _BitAnd(TExecutionContext& c) { BitOperation(c, Bits::And); }
void _BitOr(TExecutionContext& c) { BitOperation(c, Bits::Or); }
void _BitXor(TExecutionContext& c) { BitOperation(c, Bits::Xor); }
void _Shl(TExecutionContext& c) { BitOperation(c, Bits::Shl); }
void _Shr(TExecutionContext& c) { BitOperation(c, Bits::Shr); }

// Both operands are taken as text whatever their kind, so 1 and 2 give "12" here where _Add gives
// 3. The references stay valid after the pops because the pool is not emptied during a run.
void _Concat(TExecutionContext& c)
{
    const std::string& b = c.PopStr();
    const std::string& a = c.PopStr();
    PushJoined(c, a, b);
}

void _Neg(TExecutionContext& c)
{
    TStackValue v;
    c.Pop(v);
    switch (v.kind) {
    // The lowest integer has no positive counterpart and negates to itself.
    case vkInt: c.PushInt(Wrap32(0u - static_cast<std::uint32_t>(v.i))); break;
    case vkInt64: c.PushInt64(Wrap64(0u - static_cast<std::uint64_t>(v.i64))); break;
    case vkDouble: c.PushDouble(-v.d); break;
    default: CoerceError();
    }
}

void _BitInvert(TExecutionContext& c)
{
    TStackValue v;
    c.Pop(v);
    switch (v.kind) {
    case vkInt: c.PushInt(~v.i); break;
    case vkInt64: c.PushInt64(~v.i64); break;
    // A boolean is negated logically, while an integer has all its bits flipped: 5 becomes -6.
    case vkBool: c.PushBool(!v.b); break;
    default: throw EEvalError("ожидалось целочисленное значение");
    }
}

void _Eq(TExecutionContext& c)
{
    TStackValue a, b;
    PopTwo(c, a, b);
    c.PushBool(ValuesEqual(a, b));
}
void _Neq(TExecutionContext& c)
{
    TStackValue a, b;
    PopTwo(c, a, b);
    c.PushBool(!ValuesEqual(a, b));
}
void _Lt(TExecutionContext& c) { Ordering(c, Order::Lt); }
void _Gt(TExecutionContext& c) { Ordering(c, Order::Gt); }
void _Leq(TExecutionContext& c) { Ordering(c, Order::Leq); }
void _Geq(TExecutionContext& c) { Ordering(c, Order::Geq); }

void _StrEq(TExecutionContext& c)
{
    const std::string& b = c.PopStr();
    const std::string& a = c.PopStr();
    c.PushBool(SameStr(a, b));
}

// The pattern is on top of the text. match compares literal bytes, so case matters here, unlike in
// _StrEq.
void _Like(TExecutionContext& c)
{
    const std::string& pattern = c.PopStr();
    const std::string& text = c.PopStr();
    c.PushBool(match(text, pattern));
}

void _BetweenAnd(TExecutionContext& c)
{
    TStackValue hi, lo, x;
    c.Pop(hi);
    c.Pop(lo);
    c.Pop(x);
    // A NULL among the three gives false, not NULL, and keeps NULL away from CompareValues.
    if (x.kind == vkNull || lo.kind == vkNull || hi.kind == vkNull) {
        c.PushFalse();
        return;
    }
    Coerce3(x, lo, hi);
    // Both bounds are included: 5 lies between 1 and 5. Bounds given in reverse, such as 10 and 1,
    // admit nothing.
    c.PushBool(CompareValues(lo, x) <= 0 && CompareValues(x, hi) <= 0);
}

void _IsNull(TExecutionContext& c) { c.PushBool(c.PopIsNull()); }
void _IsNotNull(TExecutionContext& c) { c.PushBool(!c.PopIsNull()); }

// Follows TosIsTruth, where NULL is not true and any non-boolean value is: NOT NULL gives true,
// and NOT 0 gives false.
void _Not(TExecutionContext& c)
{
    const bool truth = c.TosIsTruth();
    c.Drop(1);
    c.PushBool(!truth);
}

// The offset counts from the byte after itself: stored at position 10 with value 6, it leads to 14
// + 6 = 20. A negative offset jumps backward.
void _Jump(TExecutionContext& c) { c.CJmp(true); }

void _Goto(TExecutionContext& c)
{
    c.CJmp(true);
    c.ClearStack();
    // The call frames survive the jump, but the stack tops they saved would now lie above the
    // emptied stack.
    c.LowerFramesTo(0);
}

void _PopAndJumpIfNotTruth(TExecutionContext& c)
{
    const bool truth = c.TosIsTruth();
    c.Drop(1);
    c.CJmp(!truth);
}

// Short-circuit step: a true value stays as the result when the jump is taken; otherwise it is
// dropped to make way for the next operand.
void _JumpIfTruthOrDrop(TExecutionContext& c)
{
    if (c.TosIsTruth()) {
        c.CJmp(true);
    } else {
        c.Drop(1);
        c.FetchInt();
    }
}

void _JumpIfNotTruthOrDrop(TExecutionContext& c)
{
    if (!c.TosIsTruth()) {
        c.CJmp(true);
    } else {
        c.Drop(1);
        c.FetchInt();
    }
}

void _JumpIfNotNullOrDrop(TExecutionContext& c)
{
    // Tests for NULL rather than truth, so a false boolean is kept and jumps too.
    if (c.TosType() != vkNull) {
        c.CJmp(true);
    } else {
        c.Drop(1);
        c.FetchInt();
    }
}

void _CmpJEqWithTrueOrDrop(TExecutionContext& c) { CmpJEq(c, true); }
void _CmpJEqWithFalseOrDrop(TExecutionContext& c) { CmpJEq(c, false); }

// The offset is read before Call runs, so the position is by then that of the instruction
// following the call.
void _Call(TExecutionContext& c) { c.Call(c.FetchInt()); }
void _Return(TExecutionContext& c) { c.Ret(); }

}  // namespace instr
}  // namespace core
