// The value stack, string pool, locals and call frames of one expression,
// and the conversions between values and between values and variants. See
// execution_context.h for the stack layout and the rules callers rely on.
#include "core/expr/execution_context.h"

#include <cmath>
#include <limits>

#include "core/expr/evaluable_expression.h"
#include "core/expr/expr_errors.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

// Runs compiled expression code over a byte stack and converts values between kinds, variants and
// call parameters. Exec steps through routine addresses embedded in the code, and the routines
// work on the stack through the push and pop methods here. A stack value ends with its kind byte,
// so the stack is read from the top down. Text made during a run sits in pooled strings outside
// the stack bytes and stays valid until Reset, so results must be copied out before that.
// Literals, parameters and named variables are reached through the owning expression.
constexpr std::size_t kInitialStackBytes = 256;
// Pooled strings larger than this are given back at Reset rather than kept
// for the next run, and so are pool entries beyond kKeptPoolEntries.
constexpr std::size_t kKeptStringCapacity = 4096;
constexpr std::size_t kKeptPoolEntries = 1024;

std::int32_t ParseInt(const std::string& s) { return ConvertErrorsToEval([&] { return rtl::StrToInt(s); }); }
std::int64_t ParseInt64(const std::string& s) { return ConvertErrorsToEval([&] { return rtl::StrToInt64(s); }); }
double ParseFloat(const std::string& s) { return ConvertErrorsToEval([&] { return rtl::StrToFloat(s); }); }
double ParseDateTime(const std::string& s)
{
    return ConvertErrorsToEval([&] { return rtl::StrToDateTime(s).Value(); });
}

bool TextIsTrue(std::string_view s) { return rtl::text::SameText(s, "TRUE"); }

// Truncation toward zero of a double into 64 bits; beyond the range is the
// platform's invalid floating-point operation, as the original's Trunc.
std::int64_t TruncToInt64(double d)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // rejected too; casting it would be undefined behaviour.
    if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) {
        throw rtl::EMathError("Invalid floating point operation");
    }
    return static_cast<std::int64_t>(d);
}

}  // namespace

[[noreturn]] void CoerceError() { throw EEvalError(kCoerceErrorText); }
[[noreturn]] void IntTypeError() { throw EEvalError(kIntTypeErrorText); }

// Converts in place, and only upward along string, boolean, 32-bit, 64-bit, double; any other
// direction is the coercion error, as is NULL to another kind. The kind changes last, so text that
// fails to parse leaves the value as it was. Any text other than TRUE becomes false rather than an
// error.
void Coerce(TStackValue& value, TValueKind kind)
{
    if (value.kind == kind) return;
    if (value.kind == vkNull) CoerceError();
    switch (kind) {
    case vkBool:
        if (value.kind != vkString) CoerceError();
        value.b = TextIsTrue(*value.s);
        break;
    case vkInt:
        if (value.kind == vkString) {
            value.i = ParseInt(*value.s);
        } else if (value.kind == vkBool) {
            value.i = value.b ? 1 : 0;
        } else {
            CoerceError();
        }
        break;
    case vkInt64:
        if (value.kind == vkString) {
            value.i64 = ParseInt64(*value.s);
        } else if (value.kind == vkBool) {
            value.i64 = value.b ? 1 : 0;
        } else if (value.kind == vkInt) {
            value.i64 = value.i;
        } else {
            CoerceError();
        }
        break;
    case vkDouble:
        if (value.kind == vkString) {
            value.d = ParseFloat(*value.s);
        } else if (value.kind == vkBool) {
            value.d = value.b ? 1.0 : 0.0;
        } else if (value.kind == vkInt) {
            value.d = value.i;
        } else if (value.kind == vkInt64) {
            value.d = static_cast<double>(value.i64);
        } else {
            CoerceError();
        }
        break;
    default:
        CoerceError();
    }
    value.kind = kind;
}

void Coerce2(TStackValue& a, TStackValue& b)
{
    if (a.kind == b.kind) return;
    if (a.kind == vkNull || b.kind == vkNull) CoerceError();
    // The lower kind is raised to the higher one, which works only while the kind enumeration
    // keeps the order Coerce converts in. Text "12" against the integer 5 becomes the integer 12.
    if (a.kind < b.kind) {
        Coerce(a, b.kind);
    } else {
        Coerce(b, a.kind);
    }
}

void Coerce2Ints(TStackValue& a, TStackValue& b)
{
    Coerce2(a, b);
    // Checked after the conversion, so text "3" with the integer 4 passes, while two texts, two
    // booleans or two NULLs keep their common kind and are refused.
    if (a.kind != vkInt && a.kind != vkInt64) IntTypeError();
}

void Coerce3(TStackValue& x, TStackValue& lo, TStackValue& hi)
{
    if (x.kind == vkNull || lo.kind == vkNull || hi.kind == vkNull) CoerceError();
    // All three go to the highest kind among them, not pair by pair: text "5" between 1 and 2.5
    // makes all of them doubles, 5.0, 1.0 and 2.5.
    TValueKind top = x.kind;
    if (lo.kind > top) top = lo.kind;
    if (hi.kind > top) top = hi.kind;
    Coerce(x, top);
    Coerce(lo, top);
    Coerce(hi, top);
}

namespace {

bool IsInteger(TValueKind k) { return k == vkInt || k == vkInt64; }
std::int64_t IntOf(const TStackValue& v) { return v.kind == vkInt ? v.i : v.i64; }
double NumberOf(const TStackValue& v)
{
    switch (v.kind) {
    case vkInt: return v.i;
    case vkInt64: return static_cast<double>(v.i64);
    default: return v.d;
    }
}

// The other value is turned into text instead of parsing the string, so a comparison with
// arbitrary text cannot fail. It also means "007" does not equal the integer 7, whose text is "7",
// and "yes" equals neither boolean.
bool StringEqualsValue(const std::string& s, const TStackValue& other)
{
    switch (other.kind) {
    case vkString: return s == *other.s;
    case vkBool: return rtl::text::SameText(s, other.b ? "TRUE" : "FALSE");
    case vkInt: return s == rtl::IntToStr(other.i);
    case vkInt64: return s == rtl::IntToStr(other.i64);
    case vkDouble: return rtl::text::SameText(s, rtl::FloatToStr(other.d));
    default: return false;
    }
}

}  // namespace

// Texts compare equal only when they are the same text: the Russian
// collation with case counted is 0 exactly for equal texts, so comparing
// bytes gives the same answer without the collation's cost.
bool ValuesEqual(const TStackValue& a, const TStackValue& b)
{
    // NULL equals NULL here and nothing else, whereas CompareValues raises an error for it.
    if (a.kind == vkNull || b.kind == vkNull) return a.kind == b.kind;
    if (a.kind == vkString) return StringEqualsValue(*a.s, b);
    if (b.kind == vkString) return StringEqualsValue(*b.s, a);
    if (a.kind == vkBool && b.kind == vkBool) return a.b == b.b;
    if (a.kind == vkBool) return (NumberOf(b) != 0) == a.b;
    if (b.kind == vkBool) return (NumberOf(a) != 0) == b.b;
    // Integers are compared as 64-bit values, not as doubles, which could not tell
    // 9007199254740992 from 9007199254740993.
    if (IsInteger(a.kind) && IsInteger(b.kind)) return IntOf(a) == IntOf(b);
    return NumberOf(a) == NumberOf(b);
}

// Takes its operands by value, so the coercion does not touch the caller's copies. Text against a
// number is compared as a number: "10" against 9 gives 1.
int CompareValues(TStackValue a, TStackValue b)
{
    Coerce2(a, b);
    switch (a.kind) {
    case vkString: return rtl::text::CollateRuNoCase(*a.s, *b.s);
    case vkBool: return (a.b == b.b) ? 0 : (a.b ? 1 : -1);
    case vkInt: return (a.i == b.i) ? 0 : (a.i < b.i ? -1 : 1);
    case vkInt64: return (a.i64 == b.i64) ? 0 : (a.i64 < b.i64 ? -1 : 1);
    case vkDouble: return (a.d == b.d) ? 0 : (a.d < b.d ? -1 : 1);
    // Two NULLs get this far, because Coerce2 lets equal kinds through.
    default: CoerceError();
    }
}

TExecutionContext::TExecutionContext(TEvaluableExpression* owner)
    : owner_(owner), stack_(new std::uint8_t[kInitialStackBytes]), capacity_(kInitialStackBytes)
{
    pool_.reserve(2);
}

TExecutionContext::~TExecutionContext() { Reset(); }

// Readies the context for another run while keeping memory worth reusing: the stack buffer, modest
// strings and the number of locals stay, their contents go. Pointers to pooled strings must not be
// used after this.
void TExecutionContext::Reset()
{
    top_ = 0;
    if (pool_.size() > kKeptPoolEntries) pool_.resize(kKeptPoolEntries);
    // The pool may just have been cut below poolInUse_, hence the second bound. Entries past
    // poolInUse_ were not handed out since the last reset and need no clearing.
    for (std::size_t i = 0; i < poolInUse_ && i < pool_.size(); ++i) {
        if (pool_[i]->capacity() > kKeptStringCapacity) {
            pool_[i] = std::make_unique<std::string>();
        } else {
            pool_[i]->clear();
        }
    }
    poolInUse_ = 0;
    for (rtl::Variant& v : locals_) v.Clear();
    frames_.clear();
}

void TExecutionContext::SetNumLocalVars(std::int32_t n)
{
    // Clearing before resizing makes every slot a new empty variant; resizing alone would keep the
    // values of surviving slots.
    locals_.clear();
    locals_.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
}

void TExecutionContext::Grow()
{
    const std::size_t bigger = capacity_ * 2;
    std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[bigger]);
    // A plain byte copy is enough, since stack values refer to their text by pointer and the
    // strings themselves do not move.
    std::memcpy(grown.get(), stack_.get(), top_);
    stack_ = std::move(grown);
    capacity_ = bigger;
}

void TExecutionContext::Exec(const std::uint8_t* code, std::size_t length)
{
    code_ = code;
    codeLength_ = length;
    pos_ = 0;
    // An empty text still yields a value, NULL, so the pop that follows a run finds something.
    if (length == 0) {
        PushNull();
        return;
    }
    using Routine = void (*)(TExecutionContext&);
    while (pos_ < codeLength_) {
        Routine routine;
        // Copied out because an address in the byte stream may be unaligned. The code holds
        // addresses of this process, so it is of no use outside it.
        std::memcpy(&routine, code_ + pos_, sizeof routine);
        // Advanced before the call: the routine reads its operands from pos_, and a jump or return
        // made by it must not be overwritten afterwards.
        pos_ += sizeof routine;
        routine(*this);
    }
}

void TExecutionContext::Call(std::int32_t offset)
{
    // Saved before the jump changes pos_. The offset has already been read, so pos_ is the
    // instruction after the call.
    frames_.push_back({pos_, top_});
    RJmp(offset);
}

// The value on top is the subroutine's value: exactly that one value is left
// above the frame's saved top. A GOTO inside the subroutine may have
// emptied the stack below the saved top (it lowers every saved top with
// it), so the cut never lands inside a value.
void TExecutionContext::Ret()
{
    // A return outside any subroutine ends the whole run.
    if (frames_.empty()) {
        JumpToEnd();
        return;
    }
    const TCallFrame frame = frames_.back();
    frames_.pop_back();
    // When exactly one value lies above the saved top, nothing has to move: with a saved top of 20
    // and a 9-byte value, a top of 29 goes straight to the return. Otherwise the value is taken
    // off, leftovers are cut and it is pushed back.
    if (!(top_ > frame.stackTop && top_ - TosWidth() == frame.stackTop)) {
        TStackValue v;
        Pop(v);
        if (top_ > frame.stackTop) top_ = frame.stackTop;
        Push(v);
    }
    pos_ = frame.returnPosition;
}

// Keeps saved tops from pointing above a stack that has been cut. Cutting to 16 turns a saved top
// of 40 into 16 and leaves one of 8 alone.
void TExecutionContext::LowerFramesTo(std::size_t top)
{
    for (TCallFrame& f : frames_) {
        if (f.stackTop > top) f.stackTop = top;
    }
}

// The code carries only an index; the text belongs to the owner and lasts until its compiled form
// is discarded.
const std::string& TExecutionContext::FetchStrLiteral() { return owner_->Literal(FetchVarint()); }

std::string* TExecutionContext::AllocString(std::size_t length)
{
    // The pool holds pointers to strings, so growing it does not move strings that stack values
    // already refer to.
    if (poolInUse_ == pool_.size()) pool_.push_back(std::make_unique<std::string>());
    std::string* s = pool_[poolInUse_++].get();
    s->assign(length, '\0');
    return s;
}

const std::string* TExecutionContext::DupString(std::string_view s)
{
    // A new pool entry is never one already in use, so the source may itself be a pooled string.
    std::string* copy = AllocString(0);
    copy->assign(s);
    return copy;
}

void TExecutionContext::Push(const TStackValue& v)
{
    switch (v.kind) {
    case vkNull: PushNull(); break;
    // Shares the string instead of copying it, so moving a value around the stack costs no new
    // text.
    case vkString: PushStr(v.s); break;
    case vkBool: PushBool(v.b); break;
    case vkInt: PushInt(v.i); break;
    case vkInt64: PushInt64(v.i64); break;
    case vkDouble: PushDouble(v.d); break;
    }
}

void TExecutionContext::PushVariant(const rtl::Variant& v)
{
    switch (v.VType()) {
    case rtl::varEmpty:
    case rtl::varNull: PushNull(); break;
    case rtl::varSmallint:
    case rtl::varInteger:
    case rtl::varByte:
    case rtl::varWord: PushInt(static_cast<std::int32_t>(v.IntValue())); break;
    case rtl::varLongWord:
        // Unsigned values take the narrower kind when they fit: 2147483647 is pushed as a 32-bit
        // integer, 2147483648 as a 64-bit one.
        if (v.IntValue() < 0x80000000LL) {
            PushInt(static_cast<std::int32_t>(v.IntValue()));
        } else {
            PushInt64(v.IntValue());
        }
        break;
    case rtl::varInt64: PushInt64(v.IntValue()); break;
    case rtl::varSingle:
    case rtl::varDouble:
    // Dates have no kind of their own on the stack; they travel as doubles and come back from
    // ValueToVariant as doubles.
    case rtl::varDate: PushDouble(v.FloatValue()); break;
    case rtl::varCurrency: PushDouble(v.CurrencyValue().ToDouble()); break;
    case rtl::varOleStr:
    // The text is copied, so the caller's variant may change or die while the value is on the
    // stack.
    case rtl::varString: PushDupStr(v.StrValue()); break;
    case rtl::varBoolean: PushBool(v.BoolValue()); break;
    default: throw EEvalError("unsupported variant type " + std::to_string(v.VType()));
    }
}

void TExecutionContext::PushVarRec(const TVarRec& r)
{
    switch (r.vType) {
    case TVarRec::vtInteger: PushInt(static_cast<std::int32_t>(r.vInt)); break;
    case TVarRec::vtBoolean: PushBool(r.vInt != 0); break;
    case TVarRec::vtChar: {
        std::string s;
        rtl::codec::AppendUtf8(s, r.vChar);
        PushDupStr(s);
        break;
    }
    case TVarRec::vtString:
    case TVarRec::vtPChar:
    case TVarRec::vtAnsiString: PushDupStr(r.vText); break;
    case TVarRec::vtExtended: PushDouble(r.vExtended); break;
    // Currency is held as an integer scaled by 10000, so a raw 12345 is pushed as 1.2345.
    case TVarRec::vtCurrency: PushDouble(static_cast<double>(r.vCurrency.Raw()) / 10000.0); break;
    case TVarRec::vtVariant: PushVariant(r.vVariant); break;
    case TVarRec::vtInt64: PushInt64(r.vInt); break;
    default: throw EEvalError("unsupported vrec type");
    }
}

void TExecutionContext::CheckLocal(std::int32_t i) const
{
    if (i < 0 || static_cast<std::size_t>(i) >= locals_.size()) {
        throw EEvalError("invalid local var index: " + std::to_string(i));
    }
}

void TExecutionContext::PushLocalVar(std::int32_t i)
{
    CheckLocal(i);
    // A local not yet assigned is an empty variant and so reads as NULL.
    PushVariant(locals_[static_cast<std::size_t>(i)]);
}

void TExecutionContext::PushParam(const std::string& name)
{
    rtl::Variant v;
    owner_->GetParam(name, v);
    PushVariant(v);
}

void TExecutionContext::StackUnderflow() { throw EEvalError("stack underflow"); }

void TExecutionContext::DropUnderflow() { throw rtl::Exception("stack underflow"); }

// Depth 0 is the top value. Widths differ by kind, so each value above the wanted one is stepped
// over by means of its kind byte; the test for zero comes first because that byte lies just below
// the position.
void TExecutionContext::GetAtDepth(std::int32_t n, TStackValue& out) const
{
    std::size_t at = top_;
    for (std::int32_t k = 0; k < n; ++k) {
        if (at == 0) DropUnderflow();
        at -= WidthOf(stack_[at - 1]);
    }
    if (at == 0) DropUnderflow();
    ValueEndingAt(at, out);
}

// Numbers are true when not zero and text only when it reads TRUE, so the text "1" is false while
// the integer 1 is true.
bool TExecutionContext::PopBoolOfAnyKind()
{
    TStackValue v;
    Pop(v);
    switch (v.kind) {
    case vkString: return TextIsTrue(*v.s);
    case vkBool: return v.b;
    case vkInt: return v.i != 0;
    case vkInt64: return v.i64 != 0;
    case vkDouble: return v.d != 0;
    default: CoerceError();
    }
}

// Unlike Coerce, refuses booleans.
std::int32_t TExecutionContext::PopInt()
{
    TStackValue v;
    Pop(v);
    switch (v.kind) {
    case vkString: return ParseInt(*v.s);
    case vkInt: return v.i;
    // Keeps the low 32 bits without a range check: 4294967297 gives 1.
    case vkInt64: return static_cast<std::int32_t>(static_cast<std::uint32_t>(v.i64));
    // The fraction is dropped toward zero, so 2.9 gives 2 and -2.9 gives -2, and the low 32 bits
    // are kept.
    case vkDouble: return static_cast<std::int32_t>(static_cast<std::uint32_t>(TruncToInt64(v.d)));
    default: CoerceError();
    }
}

std::int64_t TExecutionContext::PopInt64()
{
    TStackValue v;
    Pop(v);
    switch (v.kind) {
    case vkString: return ParseInt64(*v.s);
    case vkInt: return v.i;
    case vkInt64: return v.i64;
    case vkDouble: return TruncToInt64(v.d);
    default: CoerceError();
    }
}

double TExecutionContext::PopDouble()
{
    TStackValue v;
    Pop(v);
    switch (v.kind) {
    case vkString: return ParseFloat(*v.s);
    case vkInt: return v.i;
    case vkInt64: return static_cast<double>(v.i64);
    case vkDouble: return v.d;
    default: CoerceError();
    }
}

// Text is parsed as a date-time, not as a number; numbers are taken as the date-time value itself.
double TExecutionContext::PopDateTime()
{
    TStackValue v;
    Pop(v);
    switch (v.kind) {
    case vkString: return ParseDateTime(*v.s);
    case vkInt: return v.i;
    case vkInt64: return static_cast<double>(v.i64);
    case vkDouble: return v.d;
    default: CoerceError();
    }
}

// Text is returned in place; other kinds get a pooled string, so the reference does not depend on
// the value passed in. NULL is an error, not an empty text.
const std::string& TExecutionContext::AsStr(const TStackValue& v)
{
    switch (v.kind) {
    case vkString: return *v.s;
    case vkBool: return *DupString(v.b ? "TRUE" : "FALSE");
    case vkInt: return *DupString(rtl::IntToStr(v.i));
    case vkInt64: return *DupString(rtl::IntToStr(v.i64));
    case vkDouble: return *DupString(rtl::FloatToStr(v.d));
    default: CoerceError();
    }
}

const std::string& TExecutionContext::PopStr()
{
    TStackValue v;
    Pop(v);
    // The reference outlives the pop, which gives up stack bytes but not the string they point to.
    return AsStr(v);
}

bool TExecutionContext::PopIsNull()
{
    TStackValue v;
    Pop(v);
    return v.kind == vkNull;
}

void TExecutionContext::PopVariant(rtl::Variant& out)
{
    TStackValue v;
    Pop(v);
    ValueToVariant(v, out);
}

void TExecutionContext::ValueToVariant(const TStackValue& value, rtl::Variant& out)
{
    switch (value.kind) {
    // Null rather than empty, since the variable and parameter lookups take empty to mean that a
    // name is unknown.
    case vkNull: out = rtl::Variant::Null(); break;
    case vkString: out = rtl::Variant(*value.s); break;
    case vkBool: out = rtl::Variant(value.b); break;
    case vkInt: out = rtl::Variant(value.i); break;
    // The cast picks one constructor on platforms where std::int64_t is long, not long long.
    case vkInt64: out = rtl::Variant(static_cast<long long>(value.i64)); break;
    case vkDouble: out = rtl::Variant(value.d); break;
    }
}

void TExecutionContext::TosValue(rtl::Variant& out) const
{
    // An empty stack gives an empty variant instead of an underflow error, which keeps it apart
    // from a NULL on top.
    if (IsEmpty()) {
        out = rtl::Variant();
        return;
    }
    TStackValue v;
    GetTos(v);
    ValueToVariant(v, out);
}

// Goes through pops and pushes because the two values may differ in width, so their bytes cannot
// simply be exchanged.
void TExecutionContext::Swap()
{
    TStackValue a, b;
    Pop(b);
    Pop(a);
    Push(b);
    Push(a);
}

// Removes the value under the top one and keeps the top.
void TExecutionContext::SwapDrop()
{
    TStackValue b, a;
    Pop(b);
    Pop(a);
    Push(b);
}

void TExecutionContext::DupTos()
{
    TStackValue v;
    GetTos(v);
    Push(v);
}

void TExecutionContext::SetLocalVar(std::int32_t i)
{
    CheckLocal(i);
    TStackValue v;
    // The value is read without being popped, so an assignment still leaves its value for the
    // surrounding expression.
    GetTos(v);
    ValueToVariant(v, locals_[static_cast<std::size_t>(i)]);
}

// Writes to the run's own variables, not to the input variables, so an assignment does not carry
// over into the next run.
void TExecutionContext::SetVar(const std::string& name, const rtl::Variant& v) { owner_->GetVars().Put(name, v); }

void TExecutionContext::GetVar(const std::string& name, rtl::Variant& v) { owner_->GetVar(name, v); }

}  // namespace core
