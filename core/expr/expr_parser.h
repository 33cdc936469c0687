// The parser and code generator of the expression language: one pass of
// recursive descent over the lexer's tokens that writes threaded code as it
// goes (no tree), patches forward jumps when their targets are reached,
// keeps nested scopes of local variables and labels, and notes which named
// variables the text reads and writes.
//
// Precedence, lowest first; binary operators associate to the left:
//   1 OR                     2 AND, ? between operands
//   3 prefix NOT, !          4 = <> < > <= >= =~ LIKE (one, not chained),
//                              IS [NOT] NULL, BETWEEN, [NOT] IN (...)
//   5 + - || & | ^ << >>     6 * / %
//   7 primaries, prefix minus (which takes the whole expression after it:
//     -a + b is -(a + b), as stored formulas expect)
//
// The syntax level says how much of the language a text uses: 0 for a
// plain expression over fields, parameters and literals; 1 once it uses
// sequences, variables, blocks, loops, jumps or subroutines; higher when it
// calls a function of a higher level.
//
// Before changing this, know:
// 1. Names are bound at compile time through the expression's FieldIndex,
//    ParamIndex and constants (evaluable_expression.h).
// 2. Jumps are relative, so trimming the buffer needs no relocation; the
//    OR/AND jump chaining (OptimizeJumps) reads the offsets in place.
// 3. Nesting is bounded (kMaxNesting) so that no text can exhaust the
//    thread's stack during compilation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/expr/expr_lexer.h"

namespace core {

class TEvaluableExpression;

// How deeply constructs may nest in one text.
inline constexpr int kMaxNesting = 512;

class TExpressionParser {
public:
    explicit TExpressionParser(TEvaluableExpression& expression);
    ~TExpressionParser();
    TExpressionParser(const TExpressionParser&) = delete;
    TExpressionParser& operator=(const TExpressionParser&) = delete;

    // Compiles text into the expression's code and literal table; returns
    // the syntax level. Raises EParseError (EEvalError for an assignment
    // to a field, rtl::EConvertError for a literal that does not convert).
    std::uint8_t Compile(std::string_view text);

    std::int32_t MaxLocalSlots() const { return maxSlots_; }
    // Names read before any write or never written, and names written.
    std::vector<std::string> InputVarNames() const;
    std::vector<std::string> OutputVarNames() const;
    const std::vector<std::string>& ParamAccessNames() const { return paramNames_; }

private:
    struct TForwardListEntry {
        std::string label;
        std::size_t offsetPosition;
    };
    struct TLabel {
        std::string name;
        std::size_t position;
    };
    struct TLocalScope {
        std::int32_t firstSlot = 0;
        std::vector<std::string> names;
        std::vector<TForwardListEntry> forwards;
        std::vector<TLabel> labels;
    };
    enum class Access : std::uint8_t { Read = 1, Written = 2, ReadThenWritten = 3, WrittenThenRead = 4 };
    struct TVarAccess {
        std::string name;
        Access kind;
    };

    // Grammar.
    void ParseExprList(TTokenKind terminator);
    void ParseExpression(bool advance);
    void ParseHier1();
    void ParseHier2();
    void ParseHier3();
    void ParseHier4();
    bool FuseFieldComparison(TTokenKind compare, std::size_t leftStart, std::size_t rightStart);
    void ParseHier5();
    void ParseHier6();
    void ParseHier7();
    void ParseIn(bool negated);
    void ParseName();
    void ParseLocalName();
    void ParseUnnamedParam();
    void ParseNamedParam();
    void ParseIntLiteral(const std::string& text);
    void ParseFloatLiteral(const std::string& text);
    void ParseIf();
    void ParseWhile();
    void ParseCase();
    void ParseSelect();
    void ParseCoalesce(bool nvl);
    void ParseCallOrGoto(bool isCall);
    void ParseReturn();
    void ParseBraceExprList();
    void ParseFunctionCall();

    // Emission.
    void CheckGrowBytecode(std::size_t bytes);
    void StoreByte(std::uint8_t b);
    void StoreInt(std::int32_t v);
    void StoreInt64(std::int64_t v);
    void StoreDbl(double v);
    void StorePtr(TInstruction routine);
    void StoreVarint(std::uint32_t v);
    void StoreStrLiteral(const std::string& text);
    void EmitBinaryOp(TTokenKind op);
    void EmitPushLocal(std::int32_t slot);
    void EmitSetLocal(std::int32_t slot);
    void EmitPushVar(const std::string& name);
    void EmitSetVar(const std::string& name);
    void EmitPushConst(const rtl::Variant& v);

    // Jumps.
    std::size_t StoreJumpOffset();
    void FixupJump(std::size_t offsetPosition);
    void StoreJumpTo(TInstruction routine, std::size_t target);
    void StoreBoolJumpBC(TInstruction routine);
    void OptimizeJumps();

    void Expect(TTokenKind kind, const char* what);
    void ExpectArgSep();
    void SetSyntaxVer(std::uint8_t level);
    void NoteVarAccess(const std::string& name, bool write);
    void NoteParamAccess(const std::string& name);
    void AddLabel(const std::string& name);
    void EnterScope();
    void LeaveCurScope();
    std::int32_t FindLocalVar(const std::string& name) const;
    std::int32_t DefineLocalVar(const std::string& name);

    TEvaluableExpression& expr_;
    std::unique_ptr<TExpressionLexer> lexer_;
    std::vector<std::uint8_t>& code_;
    std::size_t codeLength_ = 0;
    std::int32_t unnamedCount_ = 0;
    std::uint8_t syntaxLevel_ = 0;
    std::vector<std::size_t> jumpList_;
    std::vector<TVarAccess> varAccess_;
    std::vector<std::string> paramNames_;
    // The open scopes, innermost last.
    std::vector<TLocalScope> scopes_;
    std::int32_t maxSlots_ = 0;
    int depth_ = 0;
};

}  // namespace core
