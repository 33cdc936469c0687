// Recursive descent over the tokens, writing threaded code as it goes. See
// expr_parser.h for the grammar's shape and expr_code.h for the code.
#include "core/expr/expr_parser.h"

#include <algorithm>
#include <cstring>

#include "core/expr/evaluable_expression.h"
#include "core/expr/expr_errors.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace core {

using namespace instr;
using K = TTokenKind;

namespace {

// Compiles an expression in one pass over the tokens, storing instructions as it recognises them,
// with no syntax tree in between. The ParseHier methods run from the loosest operators down to
// single operands, each calling the next, and the code for an expression is laid out to leave one
// value on the run-time stack whichever branch is taken. Instructions go into code_, where
// codeLength_ marks the end of the part in use. A forward jump is stored with an empty offset and
// patched once its target is known; jumps to labels not yet seen wait until their scope is left.
// Compile drives this, then shortens chains of jumps, trims the buffer and closes the outermost
// scope.
constexpr std::size_t kInitialCodeBytes = 64;

TInstruction RoutineAt(const std::vector<std::uint8_t>& code, std::size_t position)
{
    // Operands of one, four or any varint number of bytes leave addresses unaligned in the buffer,
    // so they are copied out rather than read through a cast pointer.
    TInstruction routine;
    std::memcpy(&routine, code.data() + position, sizeof routine);
    return routine;
}

std::int32_t OffsetAt(const std::vector<std::uint8_t>& code, std::size_t position)
{
    std::int32_t offset;
    std::memcpy(&offset, code.data() + position, sizeof offset);
    return offset;
}

void WriteOffset(std::vector<std::uint8_t>& code, std::size_t offsetPosition, std::size_t target)
{
    // Offsets count from the byte after the 4-byte field: a field at 20 with target 44 gets 20,
    // and with target 0 gets -24. The subtraction is done in signed 64 bits so that backward jumps
    // come out negative.
    const auto offset = static_cast<std::int32_t>(static_cast<std::int64_t>(target) -
                                                  static_cast<std::int64_t>(offsetPosition + 4));
    std::memcpy(code.data() + offsetPosition, &offset, sizeof offset);
}

}  // namespace

// Counts the nesting of the recursive descent for its lifetime.
class NestingGuard {
public:
    NestingGuard(int& depth, TExpressionLexer& lexer) : depth_(depth)
    {
        // Without a limit, a deeply nested text would exhaust the native stack. One pair of
        // parentheses costs two levels, one in ParseHier3 and one in ParseHier7, since both guards
        // stay alive while the inner expression is parsed.
        if (++depth_ > kMaxNesting) lexer.Fail("слишком глубокая вложенность выражения");
    }
    ~NestingGuard() { --depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    int& depth_;
};

TExpressionParser::TExpressionParser(TEvaluableExpression& expression) : expr_(expression), code_(expression.code_) {}

TExpressionParser::~TExpressionParser() = default;

std::uint8_t TExpressionParser::Compile(std::string_view text)
{
    syntaxLevel_ = 0;
    expr_.literals_.clear();
    // The vector's size serves as capacity while compiling, and codeLength_ is the real length;
    // the unused tail is cut off after parsing.
    code_.assign(kInitialCodeBytes, 0);
    codeLength_ = 0;
    unnamedCount_ = 0;
    scopes_.clear();
    // The outermost scope must exist before the first token is parsed, because labels, jumps to
    // them and local variables all use scopes_.back().
    EnterScope();
    lexer_ = std::make_unique<TExpressionLexer>(text);
    lexer_->NextToken();
    ParseExprList(K::End);
    // Needs the short-circuit offsets patched, which they are once parsing has returned. Forward
    // GOTO and CALL offsets may still be empty here; that does no harm, as only short-circuit
    // jumps are followed.
    OptimizeJumps();
    code_.resize(codeLength_);
    code_.shrink_to_fit();
    expr_.unnamedParamCount_ = unnamedCount_;
    // Closing the outermost scope patches its remaining forward jumps, and fails if one names a
    // label that was not defined.
    LeaveCurScope();
    SetSyntaxVer(lexer_->FunctionLevel());
    return syntaxLevel_;
}

std::vector<std::string> TExpressionParser::InputVarNames() const
{
    std::vector<std::string> names;
    for (const TVarAccess& a : varAccess_) {
        // An input is a variable whose first access in the text is a read. For `x := 1; y := x`
        // there are no inputs and the outputs are x and y; for `n += 1` n is both.
        if (a.kind == Access::Read || a.kind == Access::ReadThenWritten) names.push_back(a.name);
    }
    return names;
}

std::vector<std::string> TExpressionParser::OutputVarNames() const
{
    std::vector<std::string> names;
    for (const TVarAccess& a : varAccess_) {
        if (a.kind != Access::Read) names.push_back(a.name);
    }
    return names;
}

// Sequences: labels, then expressions separated by optional ';'. The value
// of the sequence is its last expression's; an empty sequence, or one that
// ends with a label, is NULL.
void TExpressionParser::ParseExprList(TTokenKind terminator)
{
    while (true) {
        while (lexer_->Kind() == K::Label) {
            AddLabel(lexer_->Text());
            lexer_->NextToken();
        }
        if (lexer_->Kind() == terminator) {
            // A label just added points at this position, so there must be an instruction here for
            // a jump to land on.
            StorePtr(_PushNull);
            return;
        }
        ParseExpression(false);
        if (lexer_->Kind() == K::Semicolon) lexer_->NextToken();
        if (lexer_->Kind() == terminator) return;
        // More follows, so this value is removed to keep the stack level. If the text ended
        // without the terminator, the next ParseExpression meets End and fails in ParseHier7.
        StorePtr(_Drop);
        SetSyntaxVer(1);
    }
}

void TExpressionParser::ParseExpression(bool advance)
{
    // Callers pass true when the current token is the one before the expression, such as a comma,
    // an opening bracket or an assignment sign.
    if (advance) lexer_->NextToken();
    ParseHier1();
}

void TExpressionParser::ParseHier1()
{
    ParseHier2();
    std::vector<std::size_t> chain;
    while (lexer_->Kind() == K::Or) {
        // `a OR b OR c` becomes: a, jump-if-true to the end, b, jump-if-true to the end, c. A jump
        // taken keeps the deciding value as the answer; one not taken drops it before the next
        // operand is pushed.
        StoreBoolJumpBC(_JumpIfTruthOrDrop);
        chain.push_back(StoreJumpOffset());
        lexer_->NextToken();
        ParseHier2();
    }
    for (std::size_t at : chain) FixupJump(at);
}

void TExpressionParser::ParseHier2()
{
    ParseHier3();
    std::vector<std::size_t> chain;
    // After a complete operand "?" means the same as AND. It stands for a parameter only where an
    // operand is expected, which ParseHier7 handles.
    while (lexer_->Kind() == K::And || lexer_->Kind() == K::Question) {
        StoreBoolJumpBC(_JumpIfNotTruthOrDrop);
        chain.push_back(StoreJumpOffset());
        lexer_->NextToken();
        ParseHier3();
    }
    for (std::size_t at : chain) FixupJump(at);
}

void TExpressionParser::ParseHier3()
{
    NestingGuard guard(depth_, *lexer_);
    const K kind = lexer_->Kind();
    if (kind == K::Not || kind == K::Bang) {
        lexer_->NextToken();
        // The operand is everything down from this level, so `NOT a = b` negates the comparison,
        // not a. The recursion lets prefixes repeat, and they are applied from the innermost
        // outwards.
        ParseHier3();
        StorePtr(kind == K::Not ? _Not : _BitInvert);
        return;
    }
    ParseHier4();
}

void TExpressionParser::ParseHier4()
{
    // Kept so that FuseFieldComparison can look at exactly the code the left operand produced.
    const std::size_t leftStart = codeLength_;
    ParseHier5();
    const K compareKind = lexer_->Kind();
    TInstruction compare = nullptr;
    switch (lexer_->Kind()) {
    case K::Eq: compare = _Eq; break;
    case K::Neq: compare = _Neq; break;
    case K::Lt: compare = _Lt; break;
    case K::Gt: compare = _Gt; break;
    case K::Leq: compare = _Leq; break;
    case K::Geq: compare = _Geq; break;
    case K::StrEq: compare = _StrEq; break;
    case K::Like: compare = _Like; break;
    case K::IsNull:
        StorePtr(_IsNull);
        lexer_->NextToken();
        return;
    case K::IsNotNull:
        StorePtr(_IsNotNull);
        lexer_->NextToken();
        return;
    case K::Between:
        lexer_->NextToken();
        // The bounds are parsed below the level of AND; a full expression here would take the AND
        // between them as the logical operator.
        ParseHier5();
        Expect(K::And, "AND");
        lexer_->NextToken();
        ParseHier5();
        StorePtr(_BetweenAnd);
        return;
    case K::In: ParseIn(false); return;
    case K::NotIn: ParseIn(true); return;
    default: return;
    }
    lexer_->NextToken();
    const std::size_t rightStart = codeLength_;
    ParseHier5();
    // One comparison is taken per call, with no loop: in `a < b < c` the second "<" is left over
    // and ends as an unexpected token.
    if (!FuseFieldComparison(compareKind, leftStart, rightStart)) StorePtr(compare);
}

// A field compared with a number literal, the most common condition of a
// filter, becomes one instruction in place of the two pushes just stored.
// Only when the two operands are exactly those two pushes: then no jump and
// no label can point between them.
bool TExpressionParser::FuseFieldComparison(TTokenKind compare, std::size_t leftStart, std::size_t rightStart)
{
    std::uint8_t comparison = 0;
    switch (compare) {
    case K::Eq: comparison = kCompareEq; break;
    case K::Neq: comparison = kCompareNeq; break;
    case K::Lt: comparison = kCompareLt; break;
    case K::Gt: comparison = kCompareGt; break;
    case K::Leq: comparison = kCompareLeq; break;
    case K::Geq: comparison = kCompareGeq; break;
    default: return false;
    }
    constexpr std::size_t kPtr = sizeof(TInstruction);
    // The left side needs at least an address and one index byte, and must begin with a field
    // push. A literal on the left, as in `5 < f`, is therefore not fused.
    if (rightStart < leftStart + kPtr + 1 || RoutineAt(code_, leftStart) != _PushFieldByIndex) return false;
    std::uint32_t field = 0;
    std::size_t at = leftStart + kPtr;
    for (int shift = 0; at < rightStart; shift += 7) {
        const std::uint8_t b = code_[at++];
        field |= static_cast<std::uint32_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) break;
    }
    // The index must end exactly where the right operand starts. For `f + 1 = 5` more code follows
    // the index, so the comparison stays as it was.
    if (at != rightStart) return false;
    const TInstruction literal = codeLength_ >= rightStart + kPtr ? RoutineAt(code_, rightStart) : nullptr;
    std::int32_t intValue = 0;
    double doubleValue = 0;
    // The equal length proves that the literal push is the whole right operand; for `f = 5 + 1`
    // the code runs on past the literal. 64-bit literals are not fused either.
    if (literal == _PushInt && codeLength_ == rightStart + kPtr + sizeof intValue) {
        std::memcpy(&intValue, code_.data() + rightStart + kPtr, sizeof intValue);
    } else if (literal == _PushDbl && codeLength_ == rightStart + kPtr + sizeof doubleValue) {
        std::memcpy(&doubleValue, code_.data() + rightStart + kPtr, sizeof doubleValue);
    } else {
        return false;
    }
    for (const TLocalScope& scope : scopes_) {
        for (const TLabel& label : scope.labels) {
            // In `f = (again: 5)` the label points at the push of 5, which fusing would remove, so
            // that pair is left alone. A label at leftStart itself is fine, since the new
            // instruction starts there.
            if (label.position > leftStart) return false;
        }
    }
    // Both operands are copied out by now, because the new instruction overwrites their bytes. For
    // field 3 in `f > 10` the pushes take 9 and 12 bytes and _Gt 8, 29 in all; the fused form
    // takes 8 + 1 + 1 + 4 + 1 = 15.
    codeLength_ = leftStart;
    StorePtr(_CompareFieldWithNumber);
    StoreByte(comparison);
    if (literal == _PushInt) {
        StoreByte(vkInt);
        StoreInt(intValue);
    } else {
        StoreByte(vkDouble);
        StoreDbl(doubleValue);
    }
    StoreVarint(field);
    return true;
}

// The tested value stays on the stack while each element is compared with
// it; a match replaces it by the answer and jumps past the end, where the
// answer for "no match" replaces it otherwise.
void TExpressionParser::ParseIn(bool negated)
{
    lexer_->NextToken();
    Expect(K::LParen, "(");
    lexer_->NextToken();
    TInstruction noMatch = negated ? _DropAndPushTrue : _DropAndPushFalse;
    // With an empty list nothing can match, so the tested value is simply replaced: false for IN,
    // true for NOT IN.
    if (lexer_->Kind() == K::RParen) {
        StorePtr(noMatch);
        lexer_->NextToken();
        return;
    }
    std::vector<std::size_t> matches;
    while (true) {
        if (lexer_->Kind() == K::End) lexer_->Fail("пропущена закрывающая \")\"");
        ParseExpression(false);
        if (lexer_->Kind() != K::RParen) Expect(K::Comma, ",");
        // `x IN (1, 2)` becomes: x, 1, compare-and-jump to the end, 2, compare-and-jump to the
        // end, replace by false. For NOT IN the matching jump carries false and the fall-through
        // gives true.
        StorePtr(negated ? _CmpJEqWithFalseOrDrop : _CmpJEqWithTrueOrDrop);
        matches.push_back(StoreJumpOffset());
        if (lexer_->Kind() == K::RParen) break;
        lexer_->NextToken();
    }
    lexer_->NextToken();
    StorePtr(noMatch);
    for (std::size_t at : matches) FixupJump(at);
}

void TExpressionParser::ParseHier5()
{
    ParseHier6();
    while (true) {
        // All these operators share one level and group from the left: `1 | 2 + 4` is (1 | 2) + 4
        // = 7. Multiplication, division and remainder bind tighter, in ParseHier6.
        const K op = lexer_->Kind();
        if (op != K::Plus && op != K::Minus && op != K::Concat && op != K::BitAnd && op != K::BitOr &&
            op != K::BitXor && op != K::Shl && op != K::Shr) {
            return;
        }
        lexer_->NextToken();
        ParseHier6();
        EmitBinaryOp(op);
    }
}

void TExpressionParser::ParseHier6()
{
    ParseHier7();
    while (true) {
        const K op = lexer_->Kind();
        if (op != K::Mul && op != K::Div && op != K::Mod) return;
        lexer_->NextToken();
        ParseHier7();
        EmitBinaryOp(op);
    }
}

void TExpressionParser::ParseHier7()
{
    NestingGuard guard(depth_, *lexer_);
    switch (lexer_->Kind()) {
    case K::Minus: {
        const K next = lexer_->NextToken();
        if (next == K::IntLiteral) {
            // The sign is joined to the digits before conversion, so the literal is one push. It
            // also lets -9223372036854775808 be read, whose digits alone exceed a 64-bit integer.
            ParseIntLiteral("-" + lexer_->Text());
            lexer_->NextToken();
        } else if (next == K::FloatLiteral) {
            ParseFloatLiteral("-" + lexer_->Text());
            lexer_->NextToken();
        } else {
            ParseExpression(false);
            StorePtr(_Neg);
        }
        return;
    }
    case K::End: lexer_->Fail("неожиданное завершение выражения");
    case K::Name:
    case K::DottedName: ParseName(); return;
    case K::LocalName: ParseLocalName(); return;
    case K::Question: ParseUnnamedParam(); return;
    case K::NamedParam: ParseNamedParam(); return;
    case K::IntLiteral:
        ParseIntLiteral(lexer_->Text());
        lexer_->NextToken();
        return;
    case K::FloatLiteral:
        ParseFloatLiteral(lexer_->Text());
        lexer_->NextToken();
        return;
    case K::StringLiteral:
        StorePtr(_PushStrLit);
        StoreStrLiteral(lexer_->Text());
        lexer_->NextToken();
        return;
    case K::True:
        StorePtr(_PushTrue);
        lexer_->NextToken();
        return;
    case K::False:
        StorePtr(_PushFalse);
        lexer_->NextToken();
        return;
    case K::Null:
        StorePtr(_PushNull);
        lexer_->NextToken();
        return;
    case K::LParen:
        lexer_->NextToken();
        // Parentheses hold a whole sequence, not just one expression, so `(a; b)` has the value of
        // b and `()` is NULL. They open no scope: labels and locals inside belong to the
        // surrounding one.
        ParseExprList(K::RParen);
        Expect(K::RParen, ")");
        lexer_->NextToken();
        return;
    case K::LBrace: ParseBraceExprList(); return;
    case K::If: ParseIf(); return;
    case K::While: ParseWhile(); return;
    case K::Case: ParseCase(); return;
    case K::Select: ParseSelect(); return;
    case K::Coalesce: ParseCoalesce(false); return;
    case K::Nvl: ParseCoalesce(true); return;
    case K::Goto: ParseCallOrGoto(false); return;
    case K::Call: ParseCallOrGoto(true); return;
    case K::Return: ParseReturn(); return;
    case K::Function: ParseFunctionCall(); return;
    default: lexer_->Fail("неожиданное появление \"" + lexer_->Text() + "\"");
    }
}

void TExpressionParser::ParseName()
{
    // A copy is needed, because the next NextToken overwrites the token's text.
    const std::string name = lexer_->Text();
    const std::int32_t field = expr_.FieldIndex(name);
    const K next = lexer_->NextToken();
    if (IsAssignment(next)) {
        if (field != -1) throw EEvalError("can not assign indexed variable " + name);
        SetSyntaxVer(1);
        const bool compound = next != K::Assign;
        // A compound assignment reads the variable before it writes it.
        if (compound) {
            // The old value is pushed first so that it becomes the left operand: `x -= 2` stores
            // push x, push 2, _Sub, set x.
            EmitPushVar(name);
            NoteVarAccess(name, false);
        }
        ParseExpression(true);
        if (compound) EmitBinaryOp(OperatorOfCompound(next));
        EmitSetVar(name);
        // Noted after the right side is parsed, so that in `x := x + 1` the read of x comes first
        // and x counts as an input too.
        NoteVarAccess(name, true);
        return;
    }
    // A name is tried as a field, then as a constant, then as a variable, so a field hides a
    // constant or variable of the same name.
    if (field != -1) {
        StorePtr(_PushFieldByIndex);
        StoreVarint(static_cast<std::uint32_t>(field));
        return;
    }
    SetSyntaxVer(1);
    if (expr_.consts_ && expr_.consts_->Includes(name)) {
        // The constant's value is built into the code, so changing the constant later does not
        // affect an expression already compiled.
        EmitPushConst(expr_.consts_->Get(name));
        return;
    }
    EmitPushVar(name);
    NoteVarAccess(name, false);
}

void TExpressionParser::ParseLocalName()
{
    const std::string name = lexer_->Text();
    const std::size_t at = lexer_->TokenStart();
    std::int32_t slot = FindLocalVar(name);
    SetSyntaxVer(1);
    const K next = lexer_->NextToken();
    const std::string undefined = "Локальная переменная " + name + " не определена";
    if (IsAssignment(next)) {
        const bool compound = next != K::Assign;
        if (compound) {
            if (slot < 0) lexer_->FailAt(undefined, at);
            EmitPushLocal(slot);
        }
        ParseExpression(true);
        if (compound) EmitBinaryOp(OperatorOfCompound(next));
        // A first plain assignment defines the variable, and only after its right side has been
        // parsed, so `@x := @x + 1` fails when @x was not set before. A compound assignment
        // requires the variable to exist.
        if (slot < 0) slot = DefineLocalVar(name);
        EmitSetLocal(slot);
        return;
    }
    if (slot < 0) lexer_->FailAt(undefined, at);
    EmitPushLocal(slot);
}

// The index is one byte in the code: parameters run ?1 to ?256.
void TExpressionParser::ParseUnnamedParam()
{
    const std::size_t at = lexer_->TokenStart();
    std::int32_t index;
    if (lexer_->NextToken() == K::IntLiteral) {
        std::int32_t n = 0;
        if (!rtl::TryStrToInt(lexer_->Text(), n) || n < 1 || n > 256) {
            lexer_->FailAt("недопустимый номер параметра: ?" + lexer_->Text(), at);
        }
        index = n - 1;
        // An explicit number raises the count, and a bare "?" continues from it: after `?3` the
        // next "?" gets index 3, the fourth parameter. Numbers skipped on the way still count.
        unnamedCount_ = std::max(unnamedCount_, n);
        lexer_->NextToken();
    } else {
        if (unnamedCount_ >= 256) lexer_->FailAt("слишком много параметров", at);
        // The current token is already the one after "?", so unlike the numbered form this branch
        // does not advance.
        index = unnamedCount_++;
    }
    StorePtr(_PushUnnamedParam);
    StoreByte(static_cast<std::uint8_t>(index));
}

void TExpressionParser::ParseNamedParam()
{
    const std::string name = lexer_->Text();
    const std::int32_t index = expr_.ParamIndex(name);
    // A parameter the expression already knows is reached by its index. An unknown one is stored
    // by name, to be looked up at run time, and is added to the list of names.
    if (index == -1) {
        StorePtr(_PushParamByName);
        StoreStrLiteral(name);
        NoteParamAccess(name);
    } else {
        StorePtr(_PushParamByIndex);
        StoreVarint(static_cast<std::uint32_t>(index));
    }
    lexer_->NextToken();
}

void TExpressionParser::ParseIntLiteral(const std::string& text)
{
    // Up to 8 characters, sign included, fit 32 bits with room to spare (at most 99999999), so
    // only longer texts take the 64-bit route.
    if (text.size() > 8) {
        const std::int64_t v = rtl::StrToInt64(text);
        // A long text may still hold a small value, which gets the shorter push: 2000000000 is
        // stored in 4 bytes, 3000000000 in 8. -2147483648 falls outside this test and is stored in
        // 8.
        if (v >= -2147483647 && v <= 2147483647) {
            StorePtr(_PushInt);
            StoreInt(static_cast<std::int32_t>(v));
        } else {
            StorePtr(_PushInt64);
            StoreInt64(v);
        }
        return;
    }
    const std::int32_t v = rtl::StrToInt(text);
    StorePtr(_PushInt);
    StoreInt(v);
}

void TExpressionParser::ParseFloatLiteral(const std::string& text)
{
    const double v = rtl::StrToFloat(text);
    StorePtr(_PushDbl);
    StoreDbl(v);
}

void TExpressionParser::ParseIf()
{
    lexer_->NextToken();
    Expect(K::LParen, "(");
    ParseExpression(true);
    StorePtr(_PopAndJumpIfNotTruth);
    const std::size_t toElse = StoreJumpOffset();
    Expect(K::Comma, ",");
    ParseExpression(true);
    StorePtr(_Jump);
    const std::size_t toEnd = StoreJumpOffset();
    // Patched after _Jump is stored, so that a false condition lands past it, on the third
    // argument. In `IF(c, 1, 2)` each literal push takes 12 bytes and _Jump with its offset 12, so
    // toElse holds 24 and toEnd 12.
    FixupJump(toElse);
    if (lexer_->Kind() == K::Comma) {
        ParseExpression(true);
    } else {
        // The false path needs a value as well; without this push it would leave the stack one
        // short.
        StorePtr(_PushNull);
    }
    Expect(K::RParen, ")");
    lexer_->NextToken();
    FixupJump(toEnd);
}

void TExpressionParser::ParseWhile()
{
    SetSyntaxVer(1);
    lexer_->NextToken();
    Expect(K::LParen, "(");
    // The loop returns to the start of the condition's code, so the condition is evaluated anew on
    // each round.
    const std::size_t top = codeLength_;
    ParseExpression(true);
    StorePtr(_PopAndJumpIfNotTruth);
    const std::size_t toExit = StoreJumpOffset();
    Expect(K::Comma, ",");
    ParseExpression(true);
    // The body's value is dropped before jumping back; otherwise the stack would grow by one with
    // each round. The loop as a whole yields the NULL pushed at its exit.
    StorePtr(_Drop);
    StoreJumpTo(_Jump, top);
    FixupJump(toExit);
    StorePtr(_PushNull);
    Expect(K::RParen, ")");
    lexer_->NextToken();
}

void TExpressionParser::ParseCase()
{
    SetSyntaxVer(1);
    lexer_->NextToken();
    Expect(K::LParen, "(");
    lexer_->NextToken();
    std::vector<std::size_t> toEnd;
    if (lexer_->Kind() == K::RParen) {
        StorePtr(_PushNull);
    } else {
        while (true) {
            ParseExpression(false);
            // Arguments come in pairs of condition and value. An expression followed directly by
            // ")" has no partner, so its value is left as the answer: `CASE(a, 1, 2)` gives 1 when
            // a is true, else 2.
            if (lexer_->Kind() == K::RParen) break;  // the default
            Expect(K::Comma, ",");
            StorePtr(_PopAndJumpIfNotTruth);
            const std::size_t toNext = StoreJumpOffset();
            ParseExpression(true);
            StorePtr(_Jump);
            toEnd.push_back(StoreJumpOffset());
            FixupJump(toNext);
            if (lexer_->Kind() != K::Comma) {
                // Reached when the last condition fails and no default was written.
                StorePtr(_PushNull);
                break;
            }
            lexer_->NextToken();
        }
    }
    Expect(K::RParen, ")");
    lexer_->NextToken();
    for (std::size_t at : toEnd) FixupJump(at);
}

void TExpressionParser::ParseSelect()
{
    SetSyntaxVer(1);
    lexer_->NextToken();
    Expect(K::LParen, "(");
    lexer_->NextToken();
    std::int32_t slot = -1;
    // A lone local variable is pushed again for each comparison, so nothing stays on the stack
    // between them. PeekForToken has taken the comma on success; in the other branch the comma is
    // the current token. Either way the next NextToken reads the operator.
    if (lexer_->Kind() == K::LocalName && lexer_->PeekForToken(K::Comma)) {
        slot = FindLocalVar(lexer_->Text());
        if (slot < 0) lexer_->Fail("локальная переменная не определена: " + lexer_->Text());
    } else {
        ParseExpression(false);
        Expect(K::Comma, ",");
    }
    lexer_->NextToken();
    if (lexer_->Kind() != K::StringLiteral) lexer_->Fail("ожидался оператор сравнения");
    const std::string op = lexer_->Text();
    TInstruction compare = nullptr;
    if (op == "<") {
        compare = _Lt;
    } else if (op == ">") {
        compare = _Gt;
    } else if (op == "=") {
        compare = _Eq;
    } else if (op == "<=") {
        compare = _Leq;
    } else if (op == ">=") {
        compare = _Geq;
    } else if (rtl::text::SameText(op, "LIKE")) {
        compare = _Like;
    } else {
        lexer_->Fail("ожидался один из операторов сравнения");
    }
    lexer_->NextToken();
    std::vector<std::size_t> toEnd;
    bool hasDefault = false;
    while (lexer_->Kind() == K::Comma) {
        lexer_->NextToken();
        // The operand is pushed before it is known whether a comparison or the default follows, so
        // the default has to remove it again.
        if (slot >= 0) {
            EmitPushLocal(slot);
        } else {
            StorePtr(_DupTos);
        }
        ParseExpression(false);
        if (lexer_->Kind() == K::RParen) {
            // What was parsed is the default, not a value to compare: the operand pushed for the
            // comparison is removed from beneath it.
            StorePtr(_SwapDrop);
            hasDefault = true;
            break;
        }
        Expect(K::Comma, ",");
        StorePtr(compare);
        StorePtr(_PopAndJumpIfNotTruth);
        const std::size_t toNext = StoreJumpOffset();
        ParseExpression(true);
        StorePtr(_Jump);
        toEnd.push_back(StoreJumpOffset());
        FixupJump(toNext);
    }
    if (!hasDefault) StorePtr(_PushNull);
    Expect(K::RParen, ")");
    lexer_->NextToken();
    // These jumps must land before the final _SwapDrop, so that each branch also removes the
    // tested value that was kept under its result.
    for (std::size_t at : toEnd) FixupJump(at);
    if (slot < 0) StorePtr(_SwapDrop);
}

void TExpressionParser::ParseCoalesce(bool nvl)
{
    lexer_->NextToken();
    Expect(K::LParen, "(");
    std::vector<std::size_t> toEnd;
    ParseExpression(true);
    // NVL takes exactly two arguments, COALESCE one or more. Both keep the first value that is not
    // NULL and jump to the end with it; a NULL is dropped before the next argument is evaluated.
    if (nvl) {
        ExpectArgSep();
        StorePtr(_JumpIfNotNullOrDrop);
        toEnd.push_back(StoreJumpOffset());
        ParseExpression(true);
    } else {
        while (lexer_->Kind() == K::Comma) {
            StorePtr(_JumpIfNotNullOrDrop);
            toEnd.push_back(StoreJumpOffset());
            ParseExpression(true);
        }
    }
    Expect(K::RParen, ")");
    lexer_->NextToken();
    for (std::size_t at : toEnd) FixupJump(at);
}

void TExpressionParser::ParseCallOrGoto(bool isCall)
{
    SetSyntaxVer(1);
    lexer_->NextToken();
    Expect(K::LParen, "(");
    lexer_->NextToken();
    if (lexer_->Kind() != K::Name) lexer_->Fail(isCall ? "ожидалась метка вызова" : "ожидалась метка перехода");
    const std::string label = lexer_->Text();
    StorePtr(isCall ? _Call : _Goto);
    const std::size_t at = StoreJumpOffset();
    // Labels are looked for in the innermost scope alone, so a jump cannot leave or enter braces.
    // A label already seen is patched at once, which gives a backward jump; one not yet seen is
    // left to LeaveCurScope.
    TLocalScope& scope = scopes_.back();
    auto found = std::find_if(scope.labels.begin(), scope.labels.end(),
                              [&](const TLabel& l) { return rtl::text::SameText(l.name, label); });
    if (found != scope.labels.end()) {
        WriteOffset(code_, at, found->position);
    } else {
        scope.forwards.push_back({label, at});
    }
    lexer_->NextToken();
    Expect(K::RParen, ")");
    lexer_->NextToken();
}

void TExpressionParser::ParseReturn()
{
    SetSyntaxVer(1);
    lexer_->NextToken();
    Expect(K::LParen, "(");
    lexer_->NextToken();
    if (lexer_->Kind() == K::RParen) {
        // _Return is stored after a value on both branches, so `RETURN()` returns NULL.
        StorePtr(_PushNull);
    } else {
        ParseExpression(false);
        Expect(K::RParen, ")");
    }
    lexer_->NextToken();
    StorePtr(_Return);
}

void TExpressionParser::ParseBraceExprList()
{
    SetSyntaxVer(1);
    lexer_->NextToken();
    EnterScope();
    ParseExprList(K::RBrace);
    Expect(K::RBrace, "}");
    // Done while "}" is still the current token, so an undefined label is reported at the end of
    // its own block.
    LeaveCurScope();
    lexer_->NextToken();
}

void TExpressionParser::ParseFunctionCall()
{
    // Taken before NextToken, which clears the token's function pointer.
    const TFuncDef* def = lexer_->Func();
    lexer_->NextToken();
    if (def->argCount == 0) {
        // For a function without arguments the empty parentheses are optional.
        if (lexer_->Kind() == K::LParen) {
            lexer_->NextToken();
            Expect(K::RParen, ")");
            lexer_->NextToken();
        }
        StorePtr(def->routine);
        return;
    }
    Expect(K::LParen, "(");
    lexer_->NextToken();
    std::int32_t written = 0;
    while (true) {
        ParseExpression(false);
        ++written;
        if (written == def->argCount) {
            Expect(K::RParen, ")");
            break;
        }
        if (lexer_->Kind() == K::RParen) {
            // With 3 arguments of which 1 is optional, two written ones pass (2 < 2 is false) and
            // one NULL is added below, while a single one is refused. The routine therefore finds
            // argCount values on the stack in each accepted call.
            if (written < def->argCount - def->optionalCount) {
                lexer_->Fail("недостаточное количество аргументов функции");
            }
            for (; written < def->argCount; ++written) StorePtr(_PushNull);
            break;
        }
        ExpectArgSep();
        lexer_->NextToken();
    }
    lexer_->NextToken();
    StorePtr(def->routine);
}

void TExpressionParser::CheckGrowBytecode(std::size_t bytes)
{
    std::size_t capacity = code_.size();
    // Doubling from zero would loop forever, so an empty buffer starts at the initial size.
    if (capacity == 0) capacity = kInitialCodeBytes;
    while (codeLength_ + bytes >= capacity) capacity *= 2;
    if (capacity != code_.size()) code_.resize(capacity);
}

void TExpressionParser::StoreByte(std::uint8_t b)
{
    CheckGrowBytecode(1);
    code_[codeLength_++] = b;
}

void TExpressionParser::StoreInt(std::int32_t v)
{
    CheckGrowBytecode(sizeof v);
    std::memcpy(code_.data() + codeLength_, &v, sizeof v);
    codeLength_ += sizeof v;
}

void TExpressionParser::StoreInt64(std::int64_t v)
{
    CheckGrowBytecode(sizeof v);
    std::memcpy(code_.data() + codeLength_, &v, sizeof v);
    codeLength_ += sizeof v;
}

void TExpressionParser::StoreDbl(double v)
{
    CheckGrowBytecode(sizeof v);
    std::memcpy(code_.data() + codeLength_, &v, sizeof v);
    codeLength_ += sizeof v;
}

void TExpressionParser::StorePtr(TInstruction routine)
{
    CheckGrowBytecode(sizeof routine);
    std::memcpy(code_.data() + codeLength_, &routine, sizeof routine);
    codeLength_ += sizeof routine;
}

void TExpressionParser::StoreVarint(std::uint32_t v)
{
    while (v >= 0x80) {
        // The cast keeps the low 7 bits with the top bit set: 300 is stored as AC 02, since 300 is
        // 2 * 128 + 44.
        StoreByte(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    StoreByte(static_cast<std::uint8_t>(v));
}

void TExpressionParser::StoreStrLiteral(const std::string& text)
{
    auto& literals = expr_.literals_;
    // Equal texts share one entry, whether they are string literals, variable names or parameter
    // names. Entries are only appended while compiling, so indexes already stored in the code stay
    // valid.
    auto found = std::find(literals.begin(), literals.end(), text);
    std::size_t index = static_cast<std::size_t>(found - literals.begin());
    if (found == literals.end()) literals.push_back(text);
    StoreVarint(static_cast<std::uint32_t>(index));
}

void TExpressionParser::EmitBinaryOp(TTokenKind op)
{
    switch (op) {
    case K::BitAnd: StorePtr(_BitAnd); break;
    case K::BitOr: StorePtr(_BitOr); break;
    case K::BitXor: StorePtr(_BitXor); break;
    case K::Minus: StorePtr(_Sub); break;
    case K::Plus: StorePtr(_Add); break;
    case K::Concat: StorePtr(_Concat); break;
    case K::Mul: StorePtr(_Mul); break;
    case K::Div: StorePtr(_Div); break;
    case K::Mod: StorePtr(_Mod); break;
    case K::Shl: StorePtr(_Shl); break;
    case K::Shr: StorePtr(_Shr); break;
    default: lexer_->Fail("неожиданное появление \"" + lexer_->Text() + "\"");
    }
}

void TExpressionParser::EmitPushLocal(std::int32_t slot)
{
    StorePtr(_PushLocalVar);
    StoreVarint(static_cast<std::uint32_t>(slot));
}

void TExpressionParser::EmitSetLocal(std::int32_t slot)
{
    StorePtr(_SetLocalVar);
    StoreVarint(static_cast<std::uint32_t>(slot));
}

void TExpressionParser::EmitPushVar(const std::string& name)
{
    StorePtr(_PushVar);
    StoreStrLiteral(name);
}

void TExpressionParser::EmitSetVar(const std::string& name)
{
    StorePtr(_SetVar);
    StoreStrLiteral(name);
}

// Turns a constant's variant into the literal push of the nearest kind. Dates and currency become
// doubles, an empty value becomes NULL, and a type not listed stops compilation.
void TExpressionParser::EmitPushConst(const rtl::Variant& v)
{
    switch (v.VType()) {
    case rtl::varEmpty:
    case rtl::varNull: StorePtr(_PushNull); return;
    case rtl::varInt64:
        StorePtr(_PushInt64);
        StoreInt64(v.IntValue());
        return;
    case rtl::varOleStr:
    case rtl::varString:
        StorePtr(_PushStrLit);
        StoreStrLiteral(v.StrValue());
        return;
    case rtl::varBoolean: StorePtr(v.BoolValue() ? _PushTrue : _PushFalse); return;
    case rtl::varSmallint:
    case rtl::varInteger:
    case rtl::varShortInt:
    case rtl::varByte:
    case rtl::varWord:
        StorePtr(_PushInt);
        StoreInt(static_cast<std::int32_t>(v.IntValue()));
        return;
    case rtl::varLongWord:
        // A value of 2^31 or more would change sign as a 32-bit integer.
        if (v.IntValue() >= 0x80000000LL) {
            StorePtr(_PushInt64);
            StoreInt64(v.IntValue());
        } else {
            StorePtr(_PushInt);
            StoreInt(static_cast<std::int32_t>(v.IntValue()));
        }
        return;
    case rtl::varSingle:
    case rtl::varDouble:
    case rtl::varDate:
        StorePtr(_PushDbl);
        StoreDbl(v.FloatValue());
        return;
    case rtl::varCurrency:
        StorePtr(_PushDbl);
        StoreDbl(v.CurrencyValue().ToDouble());
        return;
    default:
        lexer_->Fail("invalid variant type " + std::to_string(v.VType()) + " for constant");
    }
}

std::size_t TExpressionParser::StoreJumpOffset()
{
    const std::size_t at = codeLength_;
    StoreInt(0);
    // A position is returned rather than a pointer, because the buffer may move as it grows. The
    // zero stored here is a placeholder, and the caller must have it patched.
    return at;
}

void TExpressionParser::FixupJump(std::size_t offsetPosition) { WriteOffset(code_, offsetPosition, codeLength_); }

void TExpressionParser::StoreJumpTo(TInstruction routine, std::size_t target)
{
    StorePtr(routine);
    const std::size_t at = StoreJumpOffset();
    WriteOffset(code_, at, target);
}

void TExpressionParser::StoreBoolJumpBC(TInstruction routine)
{
    // The position is remembered for OptimizeJumps. Code already listed must not be moved or
    // removed; FuseFieldComparison respects this, as it drops nothing but two plain pushes.
    jumpList_.push_back(codeLength_);
    StorePtr(routine);
}

// A short-circuit jump that lands on a jump of the same kind would see the
// same value there and jump again: it may as well go straight to that
// jump's target. Both jumps only ever go forward, so the walk ends.
void TExpressionParser::OptimizeJumps()
{
    constexpr std::size_t kJumpSize = sizeof(TInstruction) + sizeof(std::int32_t);
    for (std::size_t at : jumpList_) {
        const TInstruction routine = RoutineAt(code_, at);
        const std::size_t offsetPosition = at + sizeof(TInstruction);
        std::size_t target = offsetPosition + 4 + static_cast<std::size_t>(OffsetAt(code_, offsetPosition));
        // In `(a AND b) AND c` the jump after a lands on the jump after b, and is sent on to the
        // end. In `(a OR b) AND c` the two routines differ, so it stays. A target at the very end
        // of the code has no instruction to read.
        while (target + kJumpSize <= codeLength_ && RoutineAt(code_, target) == routine) {
            const std::size_t next = target + sizeof(TInstruction);
            target = next + 4 + static_cast<std::size_t>(OffsetAt(code_, next));
        }
        WriteOffset(code_, offsetPosition, target);
    }
}

void TExpressionParser::Expect(TTokenKind kind, const char* what)
{
    if (lexer_->Kind() != kind) lexer_->Fail(std::string("ожидалось \"") + what + "\"");
}

void TExpressionParser::ExpectArgSep() { Expect(K::Comma, "разделитель аргументов функции (запятая)"); }

void TExpressionParser::SetSyntaxVer(std::uint8_t level)
{
    // The level only rises, so the result is the highest level any part of the text asked for.
    if (level > syntaxLevel_) {
        syntaxLevel_ = level;
        expr_.syntaxLevel_ = level;
    }
}

void TExpressionParser::NoteVarAccess(const std::string& name, bool write)
{
    for (TVarAccess& a : varAccess_) {
        if (!rtl::text::SameText(a.name, name)) continue;
        // The kind records the order of first accesses in the text, not at run time. Once a
        // variable has been both read and written, its kind no longer changes.
        if (a.kind == Access::Read && write) a.kind = Access::ReadThenWritten;
        if (a.kind == Access::Written && !write) a.kind = Access::WrittenThenRead;
        return;
    }
    varAccess_.push_back({name, write ? Access::Written : Access::Read});
}

void TExpressionParser::NoteParamAccess(const std::string& name)
{
    for (const std::string& n : paramNames_) {
        if (rtl::text::SameText(n, name)) return;
    }
    paramNames_.push_back(name);
}

void TExpressionParser::AddLabel(const std::string& name)
{
    SetSyntaxVer(1);
    TLocalScope& scope = scopes_.back();
    for (const TLabel& l : scope.labels) {
        // Names must differ, ignoring case, within one scope; a nested block may use the same
        // label again.
        if (rtl::text::SameText(l.name, name)) lexer_->Fail("метка оперделена повторно: " + name);
    }
    scope.labels.push_back({name, codeLength_});
}

void TExpressionParser::EnterScope()
{
    TLocalScope scope;
    if (!scopes_.empty()) {
        const TLocalScope& outer = scopes_.back();
        // An inner scope numbers its locals after those of the outer one. With two outer locals
        // the block starts at slot 2, and a later block beside it starts at 2 again, reusing the
        // slots.
        scope.firstSlot = outer.firstSlot + static_cast<std::int32_t>(outer.names.size());
    }
    scopes_.push_back(std::move(scope));
}

void TExpressionParser::LeaveCurScope()
{
    TLocalScope& scope = scopes_.back();
    // Keeps the highest number of slots in use at once, since neighbouring blocks share theirs.
    maxSlots_ = std::max(maxSlots_, scope.firstSlot + static_cast<std::int32_t>(scope.names.size()));
    for (const TForwardListEntry& f : scope.forwards) {
        auto found = std::find_if(scope.labels.begin(), scope.labels.end(),
                                  [&](const TLabel& l) { return rtl::text::SameText(l.name, f.label); });
        if (found == scope.labels.end()) lexer_->Fail("метка не определена: " + f.label);
        WriteOffset(code_, f.offsetPosition, found->position);
    }
    scopes_.pop_back();
}

std::int32_t TExpressionParser::FindLocalVar(const std::string& name) const
{
    // Searched from the innermost scope outwards, so a block can read and assign the locals of the
    // blocks around it.
    for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
        for (std::size_t i = 0; i < scope->names.size(); ++i) {
            if (rtl::text::SameText(scope->names[i], name)) return scope->firstSlot + static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

std::int32_t TExpressionParser::DefineLocalVar(const std::string& name)
{
    TLocalScope& scope = scopes_.back();
    scope.names.push_back(name);
    return scope.firstSlot + static_cast<std::int32_t>(scope.names.size()) - 1;
}

}  // namespace core
