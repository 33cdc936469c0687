// The lexer of the expression language and the registry of its functions.
//
// The lexer cuts the text into tokens one at a time, with a one-token
// look-ahead (PeekForToken) that the parser uses in a few places. Keywords
// and function names are recognised only in plain identifiers, so IF in
// double quotes or brackets is an ordinary name. Texts are UTF-8: letters
// outside ASCII are allowed only inside quotes, brackets and string
// literals.
//
// The function registry is one table for the whole process, keyed by the
// upper-cased name. It is filled with the built-in functions on first use
// (thread-safe) and only read afterwards; RegisterEvalExprFunc adds more at
// start-up, before any expression is compiled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/expr/expr_code.h"

namespace core {

struct TFuncDef {
    std::string name;
    std::int32_t argCount = 0;
    TInstruction routine = nullptr;
    // How many of the last arguments may be left out (they arrive as NULL).
    std::int32_t optionalCount = 0;
    // The lowest syntax level of an expression that calls the function.
    std::uint8_t syntaxLevel = 0;
};

class TFuncRegistry {
public:
    // A second entry of the same name (ignoring case) raises rtl::EListError.
    void Register(std::string_view name, std::int32_t argCount, TInstruction routine, std::int32_t optionalCount,
                  std::uint8_t syntaxLevel);
    // Null when absent; the name is compared ignoring case.
    const TFuncDef* Find(std::string_view name) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(defs_.size()); }

private:
    std::map<std::string, std::unique_ptr<TFuncDef>, std::less<>> defs_;
};

// The process's registry, holding the built-ins.
TFuncRegistry& FuncRegistry();
void RegisterEvalExprFunc(std::string_view name, std::int32_t argCount, TInstruction routine,
                          std::int32_t optionalCount, std::uint8_t syntaxLevel);

enum class TTokenKind {
    End,
    Name,
    LocalName,
    DottedName,
    Label,
    NamedParam,
    Question,
    IntLiteral,
    FloatLiteral,
    StringLiteral,
    Function,
    // Keywords.
    And,
    Or,
    Not,
    NotIn,
    Between,
    In,
    Null,
    True,
    False,
    Like,
    IsNull,
    IsNotNull,
    Coalesce,
    Nvl,
    If,
    While,
    Case,
    Select,
    Goto,
    Call,
    Return,
    // Comparison.
    Eq,
    Neq,
    Lt,
    Gt,
    Leq,
    Geq,
    StrEq,
    // Arithmetic and bits.
    Plus,
    Minus,
    Mul,
    Div,
    Mod,
    BitAnd,
    BitOr,
    BitXor,
    Shl,
    Shr,
    Concat,
    Bang,
    // Assignment.
    Assign,
    AddAssign,
    SubAssign,
    MulAssign,
    DivAssign,
    ModAssign,
    AndAssign,
    OrAssign,
    XorAssign,
    ShlAssign,
    ShrAssign,
    ConcatAssign,
    // Punctuation.
    LParen,
    RParen,
    LBrace,
    RBrace,
    Comma,
    Semicolon,
};

// The operator of a compound assignment (Plus for AddAssign) and back;
// End when the token has none.
TTokenKind OperatorOfCompound(TTokenKind compound);
TTokenKind CompoundOfOperator(TTokenKind op);
bool IsAssignment(TTokenKind kind);

class TExpressionLexer {
public:
    explicit TExpressionLexer(std::string_view text);

    // Reads the next token into the current one and returns its kind.
    TTokenKind NextToken();
    // Reads one token without touching the current one; when it is of the
    // wanted kind the position moves past it and the result is true.
    bool PeekForToken(TTokenKind kind);

    TTokenKind Kind() const { return cur_.kind; }
    // The identifier or keyword as written (without quotes or brackets),
    // the literal's content, or an operator's first character.
    const std::string& Text() const { return cur_.text; }
    const TFuncDef* Func() const { return cur_.func; }
    // Byte offset of the current token in the text.
    std::size_t TokenStart() const { return cur_.start; }
    // The highest syntax level of the functions met so far.
    std::uint8_t FunctionLevel() const { return functionLevel_; }

    // EParseError with the message, positioned at the current token.
    [[noreturn]] void Fail(std::string message) const;
    [[noreturn]] void FailAt(std::string message, std::size_t bytePosition) const;

private:
    struct Token {
        TTokenKind kind = TTokenKind::End;
        std::string text;
        const TFuncDef* func = nullptr;
        std::size_t start = 0;
    };

    char Ch(std::size_t at) const { return at < text_.size() ? text_[at] : '\0'; }
    void ParseNextToken(Token& out);
    TTokenKind PeekKind();
    void ScanIdent(std::string& out);
    void ScanQuotedIdent(std::string& out);
    void ScanBracketedIdent(std::string& out);
    void ScanStringLiteral(std::string& out);
    void ScanNumber(Token& out);
    void ScanWord(Token& out);
    void ScanOperator(Token& out);

    std::string_view text_;
    std::size_t pos_ = 0;
    Token cur_;
    std::uint8_t functionLevel_ = 0;
    // How many look-aheads the token being read lies inside. A word read
    // ahead looks no further itself (but NOT still checks for IN, which
    // looks at nothing): otherwise every IS read ahead would read ahead
    // again, and a run of them takes time doubling with each one.
    int peekDepth_ = 0;
};

}  // namespace core
