// Tokens of the expression language and the function registry. See
// expr_lexer.h.
#include "core/expr/expr_lexer.h"

#include <array>
#include <utility>

#include "core/expr/builtin_funcs.h"
#include "core/expr/expr_errors.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

// Turns expression text into tokens one at a time and keeps the process-wide table of functions
// that words are looked up in. NextToken fills the current token through ParseNextToken, which
// skips blanks and # comments and then picks a scanner by the first character; the scanner moves
// pos_ past what it took. A plain word is tried in a fixed order: label, IS, keyword, registered
// function, ordinary name. Some of these depend on the word that follows, so ScanWord calls the
// peek methods, which run ParseNextToken again on a scratch token while peekDepth_ limits the
// recursion. A function must be registered before a text that calls it is scanned.
std::string UpperName(std::string_view name) { return rtl::text::Upper(name); }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentChar(char c) { return IsAsciiLetter(c) || IsDigit(c) || c == '_' || c == '$'; }
// NUL must not count as a blank: Ch returns it past the end of the text, and the skipping loop in
// ParseNextToken would then never stop.
bool IsBlank(char c) { return c >= 1 && c <= 32; }

struct Keyword {
    const char* text;
    TTokenKind kind;
};

// Entries are compared with the upper-cased word, so they must be in capitals. ScanWord searches
// this table before the function registry, so a function registered under one of these words
// cannot be called by its plain name.
constexpr Keyword kKeywords[] = {
    {"AND", TTokenKind::And},         {"OR", TTokenKind::Or},         {"NOT", TTokenKind::Not},
    {"BETWEEN", TTokenKind::Between}, {"IN", TTokenKind::In},         {"NULL", TTokenKind::Null},
    {"NIL", TTokenKind::Null},        {"TRUE", TTokenKind::True},     {"FALSE", TTokenKind::False},
    {"LIKE", TTokenKind::Like},       {"COALESCE", TTokenKind::Coalesce}, {"NVL", TTokenKind::Nvl},
    {"IF", TTokenKind::If},           {"WHILE", TTokenKind::While},   {"CASE", TTokenKind::Case},
    {"SELECT", TTokenKind::Select},   {"GOTO", TTokenKind::Goto},     {"CALL", TTokenKind::Call},
    {"RETURN", TTokenKind::Return},
};

// The eleven operators that have a compound assignment, paired with it.
constexpr std::pair<TTokenKind, TTokenKind> kCompounds[] = {
    {TTokenKind::BitAnd, TTokenKind::AndAssign}, {TTokenKind::BitOr, TTokenKind::OrAssign},
    {TTokenKind::BitXor, TTokenKind::XorAssign}, {TTokenKind::Minus, TTokenKind::SubAssign},
    {TTokenKind::Plus, TTokenKind::AddAssign},   {TTokenKind::Concat, TTokenKind::ConcatAssign},
    {TTokenKind::Mul, TTokenKind::MulAssign},    {TTokenKind::Div, TTokenKind::DivAssign},
    {TTokenKind::Mod, TTokenKind::ModAssign},    {TTokenKind::Shl, TTokenKind::ShlAssign},
    {TTokenKind::Shr, TTokenKind::ShrAssign},
};

}  // namespace

TTokenKind OperatorOfCompound(TTokenKind compound)
{
    for (const auto& [op, assign] : kCompounds) {
        if (assign == compound) return op;
    }
    // End stands for "no pair", and IsAssignment relies on that, so End itself must not appear in
    // kCompounds.
    return TTokenKind::End;
}

TTokenKind CompoundOfOperator(TTokenKind op)
{
    for (const auto& [o, assign] : kCompounds) {
        if (o == op) return assign;
    }
    return TTokenKind::End;
}

bool IsAssignment(TTokenKind kind) { return kind == TTokenKind::Assign || OperatorOfCompound(kind) != TTokenKind::End; }

void TFuncRegistry::Register(std::string_view name, std::int32_t argCount, TInstruction routine,
                             std::int32_t optionalCount, std::uint8_t syntaxLevel)
{
    std::string key = UpperName(name);
    // Checked before anything is built, so a refused name leaves the table as it was.
    if (defs_.count(key) != 0) throw rtl::EListError("String list does not allow duplicates");
    auto def = std::make_unique<TFuncDef>();
    def->name = std::string(name);
    def->argCount = argCount;
    def->routine = routine;
    def->optionalCount = optionalCount;
    def->syntaxLevel = syntaxLevel;
    defs_.emplace(std::move(key), std::move(def));
}

const TFuncDef* TFuncRegistry::Find(std::string_view name) const
{
    auto it = defs_.find(UpperName(name));
    // The pointer survives later registrations, because each definition is its own heap object and
    // only the map around it changes. Tokens and the parser hold such pointers.
    return it == defs_.end() ? nullptr : it->second.get();
}

TFuncRegistry& FuncRegistry()
{
    // The language runs this initialiser once, and other threads arriving meanwhile wait until the
    // built-ins are in. InitBuiltinFuncs gets the table as an argument because a call to
    // FuncRegistry from inside it would re-enter an initialisation still in progress.
    static TFuncRegistry* registry = [] {
        static TFuncRegistry r;
        InitBuiltinFuncs(r);
        return &r;
    }();
    return *registry;
}

void RegisterEvalExprFunc(std::string_view name, std::int32_t argCount, TInstruction routine,
                          std::int32_t optionalCount, std::uint8_t syntaxLevel)
{
    FuncRegistry().Register(name, argCount, routine, optionalCount, syntaxLevel);
}

// Only a view of the text is kept, so the caller's buffer must outlive the lexer.
TExpressionLexer::TExpressionLexer(std::string_view text) : text_(text)
{
    // The text is zero-terminated for the language: a NUL ends it.
    const std::size_t nul = text_.find('\0');
    if (nul != std::string_view::npos) text_ = text_.substr(0, nul);
}

void TExpressionLexer::Fail(std::string message) const { FailAt(std::move(message), cur_.start); }

void TExpressionLexer::FailAt(std::string message, std::size_t bytePosition) const
{
    if (bytePosition > text_.size()) bytePosition = text_.size();
    // Tokens are tracked in bytes but errors are reported in characters, so the part before the
    // fault is measured. In `'я' )` the bracket is at byte 5 and is reported at 4.
    const auto position = static_cast<std::int32_t>(rtl::text::Length(text_.substr(0, bytePosition)));
    throw EParseError(std::move(message), position);
}

TTokenKind TExpressionLexer::NextToken()
{
    ParseNextToken(cur_);
    return cur_.kind;
}

namespace {

// Counts a look-ahead for its lifetime (a failed one throws through).
class PeekLevel {
public:
    explicit PeekLevel(int& depth) : depth_(depth) { ++depth_; }
    ~PeekLevel() { --depth_; }
    PeekLevel(const PeekLevel&) = delete;
    PeekLevel& operator=(const PeekLevel&) = delete;

private:
    int& depth_;
};

}  // namespace

bool TExpressionLexer::PeekForToken(TTokenKind kind)
{
    const std::size_t saved = pos_;
    Token next;
    {
        PeekLevel level(peekDepth_);
        ParseNextToken(next);
    }
    // On a match pos_ stays past the peeked token while cur_ is untouched: the caller still sees
    // the old kind and text, and the next NextToken reads what follows the swallowed token.
    if (next.kind == kind) return true;
    pos_ = saved;
    return false;
}

TTokenKind TExpressionLexer::PeekKind()
{
    const std::size_t saved = pos_;
    Token next;
    {
        PeekLevel level(peekDepth_);
        ParseNextToken(next);
    }
    pos_ = saved;
    return next.kind;
}

void TExpressionLexer::ParseNextToken(Token& out)
{
    out.func = nullptr;
    out.text.clear();
    // Blanks and comments may alternate, so both are tried until neither is found. The line break
    // that ends a comment is itself a blank, taken by the next round.
    while (true) {
        while (IsBlank(Ch(pos_))) ++pos_;
        if (Ch(pos_) != '#') break;
        while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
    }
    out.start = pos_;
    const char c = Ch(pos_);
    if (c == '\0') {
        out.kind = TTokenKind::End;
    } else if (c == '"' || c == '[' || c == '@' || c == '$' || c == '_' || IsAsciiLetter(c)) {
        ScanWord(out);
    } else if (c == '\'' || c == '`') {
        out.kind = TTokenKind::StringLiteral;
        ScanStringLiteral(out.text);
    } else if (IsDigit(c)) {
        ScanNumber(out);
    } else if (c == ':') {
        const char n = Ch(pos_ + 1);
        if (n == '=') {
            pos_ += 2;
            out.kind = TTokenKind::Assign;
            out.text = ":";
        } else if (n == '"' || n == '$' || n == '@' || n == '[' || n == '_' || IsAsciiLetter(n)) {
            ++pos_;
            out.kind = TTokenKind::NamedParam;
            if (n == '"') {
                ScanQuotedIdent(out.text);
            } else {
                ScanIdent(out.text);
            }
        } else {
            FailAt("ожидалось имя параметра", pos_);
        }
    } else {
        ScanOperator(out);
    }
}

void TExpressionLexer::ScanWord(Token& out)
{
    const char first = Ch(pos_);
    if (first == '@') {
        ++pos_;
        const char n = Ch(pos_);
        if (!(n == '"' || n == '$' || n == '[' || n == '_' || IsAsciiLetter(n))) {
            FailAt("Ожидался идентификатор", pos_);
        }
        out.kind = TTokenKind::LocalName;
        if (n == '"') {
            ScanQuotedIdent(out.text);
        } else if (n == '[') {
            ScanBracketedIdent(out.text);
        } else {
            ScanIdent(out.text);
        }
        return;
    }
    const bool plain = first != '"' && first != '[';
    if (first == '"') {
        ScanQuotedIdent(out.text);
    } else if (first == '[') {
        ScanBracketedIdent(out.text);
    } else {
        ScanIdent(out.text);
    }
    out.kind = TTokenKind::Name;
    if (plain) {
        // Tested before the keywords, so any plain word with a colon directly after it is a label,
        // while `x:=1` stays an assignment.
        if (Ch(pos_) == ':' && Ch(pos_ + 1) != '=') {
            ++pos_;
            out.kind = TTokenKind::Label;
            return;
        }
        const std::string upper = UpperName(out.text);
        // A word read ahead is compared only with NULL, NOT, IN and "(":
        // whatever IS would become, or an unknown function, matches none
        // of them, so it needs no look-ahead of its own.
        if (upper == "IS") {
            if (peekDepth_ == 0 && PeekForToken(TTokenKind::Null)) {
                out.kind = TTokenKind::IsNull;
                return;
            }
            if (peekDepth_ == 0 && PeekForToken(TTokenKind::Not)) {
                // The successful peek has already moved past NOT, so there is no way back to
                // reading IS as a name: without NULL next, the text is refused.
                if (!PeekForToken(TTokenKind::Null)) FailAt("неправильное выражение \"IS\"", out.start);
                out.kind = TTokenKind::IsNotNull;
                return;
            }
        } else {
            for (const Keyword& k : kKeywords) {
                if (upper == k.text) {
                    out.kind = k.kind;
                    // NOT directly before IN becomes one token, because the parser looks for it
                    // after an operand. When IS peeks at NOT the depth is 1, so NOT may still peek
                    // at IN; at depth 2 nothing looks further.
                    if (k.kind == TTokenKind::Not && peekDepth_ < 2 && PeekForToken(TTokenKind::In))
                        out.kind = TTokenKind::NotIn;
                    return;
                }
            }
            if (const TFuncDef* def = FuncRegistry().Find(out.text)) {
                out.kind = TTokenKind::Function;
                out.func = def;
                if (def->syntaxLevel > functionLevel_) functionLevel_ = def->syntaxLevel;
                return;
            }
            // An unknown plain word before "(" is reported here under its own name, rather than
            // later by the parser as an unexpected bracket. The bracket is only looked at, not
            // taken.
            if (peekDepth_ == 0 && Ch(pos_) != '.' && PeekKind() == TTokenKind::LParen) {
                FailAt("неизвестная функция: " + out.text, out.start);
            }
        }
    }
    if (Ch(pos_) == '.') {
        while (Ch(pos_) == '.') {
            ++pos_;
            const char n = Ch(pos_);
            std::string part;
            if (n == '"') {
                ScanQuotedIdent(part);
            } else if (n == '$' || n == '_' || IsAsciiLetter(n)) {
                ScanIdent(part);
            } else {
                FailAt("ожидался идентификатор", pos_);
            }
            // The parts are joined without their quotes: `t."my col"` gives the text t.my col,
            // which is then looked up as one name.
            out.text += '.';
            out.text += part;
        }
        out.kind = TTokenKind::DottedName;
    }
}

void TExpressionLexer::ScanIdent(std::string& out)
{
    const std::size_t start = pos_;
    while (IsIdentChar(Ch(pos_))) ++pos_;
    out.assign(text_.substr(start, pos_ - start));
}

void TExpressionLexer::ScanQuotedIdent(std::string& out)
{
    ++pos_;  // the opening double quote
    out.clear();
    while (pos_ < text_.size()) {
        const char c = text_[pos_++];
        if (c == '"') {
            // A quote followed by another quote stands for one quote inside the name: `"a""b"`
            // reads as a"b. A single one ends it.
            if (Ch(pos_) != '"') return;
            ++pos_;
        }
        out += c;
    }
}

void TExpressionLexer::ScanBracketedIdent(std::string& out)
{
    ++pos_;  // '['
    const std::size_t start = pos_;
    const std::size_t close = text_.find(']', start);
    // A missing "]" is accepted, and the name then takes the rest of the text. There is no escape,
    // so a bracketed name cannot contain "]".
    if (close == std::string_view::npos) {
        out.assign(text_.substr(start));
        pos_ = text_.size();
    } else {
        out.assign(text_.substr(start, close - start));
        pos_ = close + 1;
    }
}

void TExpressionLexer::ScanStringLiteral(std::string& out)
{
    const char quote = text_[pos_++];
    out.clear();
    while (pos_ < text_.size()) {
        const char c = text_[pos_++];
        if (c == quote) {
            // Only the quote that opened the literal needs doubling: `'it''s'` and `` `it's` ``
            // both read as it's.
            if (Ch(pos_) != quote) return;
            ++pos_;
        }
        out += c;
    }
}

void TExpressionLexer::ScanNumber(Token& out)
{
    const std::size_t start = pos_;
    while (IsDigit(Ch(pos_))) ++pos_;
    const char after = Ch(pos_);
    bool isFloat = after == 'E' || after == 'e';
    // The point belongs to the number only when a digit follows; otherwise the literal ends before
    // it.
    if (after == '.' && IsDigit(Ch(pos_ + 1))) {
        isFloat = true;
        ++pos_;
        while (IsDigit(Ch(pos_))) ++pos_;
    }
    const char e = Ch(pos_);
    const char sign = Ch(pos_ + 1);
    if ((e == 'E' || e == 'e') && (sign == '+' || sign == '-' || IsDigit(sign))) {
        isFloat = true;
        // Steps over the E and the sign or first digit after it; the loop takes the rest. In
        // `12e34` this skips "e3" and the loop takes "4".
        pos_ += 2;
        while (IsDigit(Ch(pos_))) ++pos_;
    }
    out.text.assign(text_.substr(start, pos_ - start));
    out.kind = isFloat ? TTokenKind::FloatLiteral : TTokenKind::IntLiteral;
    if (isFloat) {
        // The literal is written with a point; the conversion reads the
        // program's decimal separator.
        const std::size_t point = out.text.find('.');
        if (point != std::string::npos) out.text.replace(point, 1, rtl::DefaultFormatSettings().decimalSeparator);
    }
}

void TExpressionLexer::ScanOperator(Token& out)
{
    const char c = text_[pos_];
    const char n = Ch(pos_ + 1);
    out.text.assign(1, c);
    std::size_t length = 1;
    switch (c) {
    case '<':
        if (n == '=') {
            out.kind = TTokenKind::Leq;
            length = 2;
        } else if (n == '>') {
            out.kind = TTokenKind::Neq;
            length = 2;
        } else if (n == '<') {
            out.kind = TTokenKind::Shl;
            length = 2;
        } else {
            out.kind = TTokenKind::Lt;
        }
        break;
    case '>':
        if (n == '=') {
            out.kind = TTokenKind::Geq;
            length = 2;
        } else if (n == '>') {
            out.kind = TTokenKind::Shr;
            length = 2;
        } else {
            out.kind = TTokenKind::Gt;
        }
        break;
    case '=':
        if (n == '~') {
            out.kind = TTokenKind::StrEq;
            length = 2;
        } else {
            out.kind = TTokenKind::Eq;
        }
        break;
    case '|':
        if (n == '|') {
            out.kind = TTokenKind::Concat;
            length = 2;
        } else {
            out.kind = TTokenKind::BitOr;
        }
        break;
    case '+': out.kind = TTokenKind::Plus; break;
    case '-': out.kind = TTokenKind::Minus; break;
    case '*': out.kind = TTokenKind::Mul; break;
    case '/': out.kind = TTokenKind::Div; break;
    case '%': out.kind = TTokenKind::Mod; break;
    case '&': out.kind = TTokenKind::BitAnd; break;
    case '^': out.kind = TTokenKind::BitXor; break;
    case '!': out.kind = TTokenKind::Bang; break;
    case '(': out.kind = TTokenKind::LParen; break;
    case ')': out.kind = TTokenKind::RParen; break;
    case '{': out.kind = TTokenKind::LBrace; break;
    case '}': out.kind = TTokenKind::RBrace; break;
    case ',': out.kind = TTokenKind::Comma; break;
    case ';': out.kind = TTokenKind::Semicolon; break;
    case '?': out.kind = TTokenKind::Question; break;
    default: {
        // Decoding moves end past the whole UTF-8 sequence, so the message shows the full
        // character instead of its first byte.
        std::size_t end = pos_;
        rtl::codec::DecodeUtf8(text_, end);
        FailAt("недопустимый символ: " + std::string(text_.substr(pos_, end - pos_)), pos_);
    }
    }
    pos_ += length;
    // This waits until the operator's length is settled: `<<=` is Shl followed by "=", hence
    // ShlAssign, while `<=` was already taken whole as Leq, which has no compound form.
    const TTokenKind compound = CompoundOfOperator(out.kind);
    if (compound != TTokenKind::End && Ch(pos_) == '=') {
        ++pos_;
        out.kind = compound;
    }
}

}  // namespace core
