// The run state of one compiled expression: the value stack of the small
// stack machine, the pool of strings made during a run, the local variables
// and the call frames, and every conversion between machine values and
// between values and variants. The instructions that drive it are in
// expr_code.h; the expression that owns it is TEvaluableExpression.
//
// Values live unboxed in a byte stack that grows upward: each value is its
// payload followed by a one-byte kind tag, so the top value's tag is always
// the last byte and the stack is walked downward tag by tag.
//
//   kind         tag  payload                       width
//   NULL          0   none                              1
//   string        1   pointer to a pooled std::string   9
//   boolean       2   one byte, 0 or 1                  2
//   integer       3   int32                             5
//   64-bit int    4   int64                             9
//   double        5   IEEE double                       9
//
// Before changing this, know:
// 1. The tag numbering is an order: mixed operands are brought to the kind
//    with the higher tag (Coerce2). Never renumber.
// 2. Texts are UTF-8 like every text inside the system; anything that
//    counts or cuts them counts characters (rtl::text).
// 3. Strings on the stack point into the pool (or into the owner's literal
//    table, which outlives every run, or into a cell of the table the
//    expression reads, which no run changes) and are never changed in
//    place; an operation that makes a text makes a new pooled string. The
//    pool is emptied by Reset only, so a text read from the stack stays
//    valid until the run's result has been read.
// 4. Pushing or popping a number allocates nothing; the stack doubles when
//    no more than 16 bytes remain free above the top.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/convert/base_helpers.h"
#include "core/base/convert/open_array.h"
#include "platform/rtl/variant.h"

namespace core {

class TEvaluableExpression;

enum TValueKind : std::uint8_t {
    vkNull = 0,
    vkString = 1,
    vkBool = 2,
    vkInt = 3,
    vkInt64 = 4,
    vkDouble = 5,
};

// One value unpacked from the stack.
struct TStackValue {
    TValueKind kind = vkNull;
    union {
        const std::string* s;
        bool b;
        std::int32_t i;
    };
    union {
        std::int64_t i64;
        double d;
    };

    TStackValue() : s(nullptr), i64(0) {}
};

class TExecutionContext {
public:
    explicit TExecutionContext(TEvaluableExpression* owner);
    ~TExecutionContext();
    TExecutionContext(const TExecutionContext&) = delete;
    TExecutionContext& operator=(const TExecutionContext&) = delete;

    TEvaluableExpression* Owner() const { return owner_; }

    // Clears the stack, empties the string pool and the locals, drops every
    // call frame.
    void Reset();
    void SetNumLocalVars(std::int32_t n);

    // Runs code from its start; the value of the expression is then on top.
    // An empty code only pushes NULL.
    void Exec(const std::uint8_t* code, std::size_t length);

    // Control flow, for the instructions.
    void RJmp(std::int32_t offset) { pos_ = static_cast<std::size_t>(static_cast<std::int64_t>(pos_) + offset); }
    // Reads a jump offset and jumps by it when flag is set.
    void CJmp(bool flag)
    {
        const std::int32_t offset = FetchInt();
        if (flag) RJmp(offset);
    }
    void Call(std::int32_t offset);
    void Ret();
    // A GOTO empties the stack: saved frame tops above top come down to it.
    void LowerFramesTo(std::size_t top);
    // Ends the run: the position moves to the end of the code.
    void JumpToEnd() { pos_ = codeLength_; }
    std::size_t Position() const { return pos_; }

    // Operand readers: read at the instruction position and move past it.
    std::uint8_t FetchByte() { return code_[pos_++]; }
    std::int32_t FetchInt() { return FetchRaw<std::int32_t>(); }
    std::int64_t FetchInt64() { return FetchRaw<std::int64_t>(); }
    double FetchDouble() { return FetchRaw<double>(); }
    std::uint32_t FetchVarint()
    {
        std::uint32_t value = 0;
        int shift = 0;
        while (true) {
            const std::uint8_t b = code_[pos_++];
            value |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) break;
            shift += 7;
        }
        return value;
    }
    const std::string& FetchStrLiteral();

    // Strings made during a run.
    std::string* AllocString(std::size_t length);
    const std::string* DupString(std::string_view s);

    void PushNull() { PushTag(vkNull); }
    void PushTrue() { PushBool(true); }
    void PushFalse() { PushBool(false); }
    void PushBool(bool b)
    {
        MakeRoom();
        stack_[top_] = b ? 1 : 0;
        stack_[top_ + 1] = vkBool;
        top_ += 2;
    }
    void PushInt(std::int32_t i) { PushPayload(&i, sizeof i, vkInt); }
    void PushInt64(std::int64_t i) { PushPayload(&i, sizeof i, vkInt64); }
    void PushDouble(double d) { PushPayload(&d, sizeof d, vkDouble); }
    void PushDateTime(double d) { PushDouble(d); }
    // s already belongs to the pool (or the literal table).
    void PushStr(const std::string* s) { PushPayload(&s, sizeof s, vkString); }
    void PushDupStr(std::string_view s) { PushStr(DupString(s)); }
    void Push(const TStackValue& v);
    void PushVariant(const rtl::Variant& v);
    // The same, but a text is pushed as the variant's own string, without a
    // copy: for a variant that outlives the run and that nothing changes
    // during it (a table cell read in place).
    void PushVariantSharingText(const rtl::Variant& v)
    {
        const rtl::TVarType type = v.VType();
        if (type == rtl::varString || type == rtl::varOleStr) {
            PushStr(&v.StrValue());
        } else {
            PushVariant(v);
        }
    }
    void PushVarRec(const TVarRec& r);
    void PushLocalVar(std::int32_t i);
    void PushParam(const std::string& name);

    // EEvalError "stack underflow" on an empty stack.
    void Pop(TStackValue& out)
    {
        if (top_ == 0) StackUnderflow();
        const std::uint8_t tag = stack_[--top_];
        out.kind = static_cast<TValueKind>(tag);
        switch (tag) {
        case vkNull: break;
        case vkBool: out.b = stack_[--top_] != 0; break;
        case vkInt:
            top_ -= sizeof(std::int32_t);
            std::memcpy(&out.i, &stack_[top_], sizeof(std::int32_t));
            break;
        case vkString:
            top_ -= sizeof(const std::string*);
            std::memcpy(&out.s, &stack_[top_], sizeof(const std::string*));
            break;
        case vkInt64:
            top_ -= sizeof(std::int64_t);
            std::memcpy(&out.i64, &stack_[top_], sizeof(std::int64_t));
            break;
        default:
            top_ -= sizeof(double);
            std::memcpy(&out.d, &stack_[top_], sizeof(double));
            break;
        }
    }
    // rtl::Exception "stack underflow" when fewer than n values are there.
    void Drop(std::int32_t n = 1)
    {
        for (std::int32_t k = 0; k < n; ++k) {
            if (top_ == 0) DropUnderflow();
            top_ -= WidthOf(stack_[top_ - 1]);
        }
    }
    void DropTo(std::size_t position) { top_ = position; }
    void ClearStack() { top_ = 0; }
    std::size_t Top() const { return top_; }

    bool PopBool()
    {
        // A condition's value is a boolean nearly always.
        if (top_ >= 2 && stack_[top_ - 1] == vkBool) {
            top_ -= 2;
            return stack_[top_] != 0;
        }
        return PopBoolOfAnyKind();
    }
    std::int32_t PopInt();
    std::int64_t PopInt64();
    double PopDouble();
    double PopDateTime();
    // The text itself for a string, a pooled text otherwise.
    const std::string& PopStr();
    bool PopIsNull();
    void PopVariant(rtl::Variant& out);

    TValueKind TosType() const
    {
        if (top_ == 0) StackUnderflow();
        return static_cast<TValueKind>(stack_[top_ - 1]);
    }
    std::size_t TosWidth() const
    {
        if (top_ == 0) StackUnderflow();
        return WidthOf(stack_[top_ - 1]);
    }
    void GetTos(TStackValue& out) const
    {
        if (top_ == 0) DropUnderflow();
        ValueEndingAt(top_, out);
    }
    void GetAtDepth(std::int32_t n, TStackValue& out) const;
    bool IsEmpty() const { return top_ == 0; }
    // The top value as a variant, left in place; empty when the stack is.
    void TosValue(rtl::Variant& out) const;

    bool TosIsTruth() const
    {
        const TValueKind kind = TosType();
        if (kind == vkNull) return false;
        if (kind == vkBool) return stack_[top_ - 2] != 0;
        return true;
    }
    bool DropIfNull()
    {
        if (TosType() != vkNull) return false;
        --top_;
        return true;
    }
    bool DropIfTruth()
    {
        const bool truth = TosIsTruth();
        if (truth) top_ -= TosWidth();
        return truth;
    }
    bool DropIfNotTruth()
    {
        const bool truth = TosIsTruth();
        if (!truth) top_ -= TosWidth();
        return !truth;
    }
    void Swap();
    void SwapDrop();
    void DupTos();

    // Stores the top value into local i; the value stays.
    void SetLocalVar(std::int32_t i);
    void SetVar(const std::string& name, const rtl::Variant& v);
    void GetVar(const std::string& name, rtl::Variant& v);
    static void ValueToVariant(const TStackValue& value, rtl::Variant& out);

    // The text of a value as PopStr gives it, made in the pool when needed.
    const std::string& AsStr(const TStackValue& value);

private:
    struct TCallFrame {
        std::size_t returnPosition;
        std::size_t stackTop;
    };

    void MakeRoom()
    {
        if (capacity_ - top_ <= 16) Grow();
    }
    void Grow();
    void PushTag(TValueKind kind)
    {
        MakeRoom();
        stack_[top_++] = kind;
    }
    void PushPayload(const void* payload, std::size_t size, TValueKind kind)
    {
        MakeRoom();
        std::memcpy(&stack_[top_], payload, size);
        top_ += size;
        stack_[top_++] = kind;
    }
    void CheckLocal(std::int32_t i) const;
    // EEvalError "stack underflow".
    [[noreturn]] static void StackUnderflow();
    // rtl::Exception "stack underflow" (Drop's and GetAtDepth's, as it
    // always was).
    [[noreturn]] static void DropUnderflow();
    bool PopBoolOfAnyKind();
    // The value whose tag is the byte before end, left in place.
    void ValueEndingAt(std::size_t end, TStackValue& out) const
    {
        const std::uint8_t tag = stack_[end - 1];
        const std::uint8_t* payload = &stack_[end - WidthOf(tag)];
        out.kind = static_cast<TValueKind>(tag);
        switch (tag) {
        case vkNull: break;
        case vkBool: out.b = payload[0] != 0; break;
        case vkInt: std::memcpy(&out.i, payload, sizeof(std::int32_t)); break;
        case vkString: std::memcpy(&out.s, payload, sizeof(const std::string*)); break;
        case vkInt64: std::memcpy(&out.i64, payload, sizeof(std::int64_t)); break;
        default: std::memcpy(&out.d, payload, sizeof(double)); break;
        }
    }
    // Bytes a value of the tag takes on the stack, tag included.
    static std::size_t WidthOf(std::uint8_t tag)
    {
        switch (tag) {
        case vkNull: return 1;
        case vkBool: return 2;
        case vkInt: return 5;
        case vkString: return 1 + sizeof(const std::string*);
        default: return 9;
        }
    }
    template <class T>
    T FetchRaw()
    {
        T v;
        std::memcpy(&v, code_ + pos_, sizeof v);
        pos_ += sizeof v;
        return v;
    }

    TEvaluableExpression* owner_;
    // Pooled strings keep their capacity between runs; inUse_ counts the
    // ones handed out during this run.
    std::vector<std::unique_ptr<std::string>> pool_;
    std::size_t poolInUse_ = 0;
    std::unique_ptr<std::uint8_t[]> stack_;
    std::size_t capacity_ = 0;
    std::size_t top_ = 0;
    std::vector<rtl::Variant> locals_;
    std::vector<TCallFrame> frames_;
    const std::uint8_t* code_ = nullptr;
    std::size_t codeLength_ = 0;
    std::size_t pos_ = 0;
};

// Coercions and comparisons of the language, shared by the instructions.
// Coerce raises the kind of value to kind (never lowers it).
void Coerce(TStackValue& value, TValueKind kind);
void Coerce2(TStackValue& a, TStackValue& b);
// Coerce2, then the common kind must be an integer one.
void Coerce2Ints(TStackValue& a, TStackValue& b);
void Coerce3(TStackValue& x, TStackValue& lo, TStackValue& hi);
bool ValuesEqual(const TStackValue& a, const TStackValue& b);
inline bool SomeIsNull(const TStackValue& a, const TStackValue& b) { return a.kind == vkNull || b.kind == vkNull; }
// -1, 0, 1 after Coerce2; neither may be NULL.
int CompareValues(TStackValue a, TStackValue b);
// SameStr (base_helpers.h) is the language's equality ignoring case.
[[noreturn]] void CoerceError();
[[noreturn]] void IntTypeError();

inline constexpr char kCoerceErrorText[] = "не удалось привести типы операндов";
inline constexpr char kIntTypeErrorText[] = "expected two integer values";

}  // namespace core
