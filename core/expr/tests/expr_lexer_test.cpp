// Tokens of the expression language and the function registry.
#include "core/expr/expr_lexer.h"

#include <gtest/gtest.h>

#include <string>

#include "core/expr/expr_errors.h"

namespace core {
namespace {

using K = TTokenKind;

// Gives a token kind the short spelling the expected strings use. Several kinds share "op", among
// them plus, comma and a lone NOT, and for those only the bracketed text that Tokens adds tells
// one from another.
std::string KindName(K k)
{
    switch (k) {
    case K::End: return "end";
    case K::Name: return "name";
    case K::LocalName: return "local";
    case K::DottedName: return "dotted";
    case K::Label: return "label";
    case K::NamedParam: return "param";
    case K::Question: return "?";
    case K::IntLiteral: return "int";
    case K::FloatLiteral: return "float";
    case K::StringLiteral: return "str";
    case K::Function: return "func";
    case K::If: return "IF";
    case K::NotIn: return "NOT IN";
    case K::IsNull: return "IS NULL";
    case K::IsNotNull: return "IS NOT NULL";
    case K::Null: return "NULL";
    case K::Assign: return ":=";
    case K::ShlAssign: return "<<=";
    case K::ConcatAssign: return "||=";
    case K::Leq: return "<=";
    case K::Shl: return "<<";
    case K::LParen: return "(";
    case K::RParen: return ")";
    // A kind without a case of its own is still printed, as "op". A test that must tell such a
    // kind from the plain operators needs a case added above.
    default: return "op";
    }
}

// Each token as kind[text], separated by blanks; a failure as "!" message
// "@" character position.
std::string Tokens(std::string_view text)
{
    // Declared outside the try so that tokens read before a failure stay in the result: "12.a"
    // yields int[12] first and the error after it.
    std::string out;
    try {
        TExpressionLexer lexer(text);
        while (true) {
            const K k = lexer.NextToken();
            if (!out.empty()) out += ' ';
            out += KindName(k);
            // End is written without brackets and leaves the loop; an error thrown by the lexer is
            // the only other way out.
            if (k == K::End) break;
            out += "[" + lexer.Text() + "]";
        }
    } catch (const EParseError& e) {
        // The blank is added only when a token came first, so a text that fails at once starts
        // with "!", as "FOO(1)" does.
        out += std::string(out.empty() ? "" : " ") + "!" + e.what() + "@" + std::to_string(e.Position());
    }
    return out;
}

// The brackets hold what Text() returns for the token just read: quotes are gone, doubled quotes
// are single, and a label has lost its colon. A token of several signs or words shows only its
// first one, so := carries ":" and IS NOT NULL carries "IS". A fraction comes back with a comma,
// 12.5 as 12,5.
TEST(ExprLexer, Tokens)
{
    struct Case {
        const char* name;
        const char* text;
        // The whole result of Tokens up to "end" or the failure, so one token too many or too few
        // fails the row.
        const char* tokens;
    };
    // Several rows come in pairs that differ by what follows a word. FOO before "(" must be a
    // registered function, while FOO alone is a name; IS before NOT must go on to NULL, while IS
    // before + is a name. Positions differ by error: "x IS NOT 5" reports 2, where IS starts, but
    // "@1" reports 1, the character after the sign.
    const Case cases[] = {
        {"IF in any case is the keyword", "if(a, b) If", "IF[if] ([(] name[a] op[,] name[b] )[)] IF[If] end"},
        {"quoted IF is a name", "\"IF\"(a)", "name[IF] ([(] name[a] )[)] end"},
        {"doubled quote in a literal", "'it''s'", "str[it's] end"},
        {"backquoted literal keeps a quote", "`a'b`", "str[a'b] end"},
        {"doubled double quote in a name", "\"a\"\"b\"", "name[a\"b] end"},
        {"bracketed name", "[my field]", "name[my field] end"},
        {"unterminated literal runs to the end", "'abc", "str[abc] end"},
        {"integer", "12", "int[12] end"},
        {"fraction", "12.5", "float[12,5] end"},
        {"exponent", "12e3", "float[12e3] end"},
        {"fraction and signed exponent", "1.5E-2", "float[1,5E-2] end"},
        {"point then a letter", "12.a", "int[12] !недопустимый символ: .@2"},
        {"leading point", ".5", "!недопустимый символ: .@0"},
        {"assignment", "a:=1", "name[a] :=[:] int[1] end"},
        {"label", "a: 1", "label[a] int[1] end"},
        {"named parameter", ":a", "param[a] end"},
        {"quoted named parameter", ":\"b c\"", "param[b c] end"},
        {"colon then blank", ": a", "!ожидалось имя параметра@0"},
        {"IS NOT must go on with NULL", "x IS NOT 5", "name[x] !неправильное выражение \"IS\"@2"},
        {"IS NOT NULL", "x IS  NOT  NULL", "name[x] IS NOT NULL[IS] end"},
        {"IS NULL", "x is null", "name[x] IS NULL[is] end"},
        {"IS alone is a name", "IS + 1", "name[IS] op[+] int[1] end"},
        {"NOT IN is one token", "x NOT IN (1)", "name[x] NOT IN[NOT] ([(] int[1] )[)] end"},
        {"NIL is NULL", "nil", "NULL[nil] end"},
        {"Cyrillic outside quotes", "цена > 1", "!недопустимый символ: ц@0"},
        {"Cyrillic after a name", "a + б", "name[a] op[+] !недопустимый символ: б@4"},
        {"comment to the end of the line", "1 # one\n+ 2 # two", "int[1] op[+] int[2] end"},
        {"only blanks and comments", "  # nothing\n\t# more", "end"},
        {"compound shift assignment", "a<<=2", "name[a] <<=[<] int[2] end"},
        {"comparison", "a<=2", "name[a] <=[<] int[2] end"},
        {"shift", "a<<2", "name[a] <<[<] int[2] end"},
        {"concatenation assignment", "s||='x'", "name[s] ||=[|] str[x] end"},
        {"unknown function", "FOO(1)", "!неизвестная функция: FOO@0"},
        {"unknown name alone", "FOO", "name[FOO] end"},
        {"function name ignores case", "upper('a')", "func[upper] ([(] str[a] )[)] end"},
        {"local name", "@x", "local[x] end"},
        {"local needs an identifier", "@1", "!Ожидался идентификатор@1"},
        {"dotted name", "T.Price", "dotted[T.Price] end"},
        {"dotted name with a quoted part", "T.\"my col\"", "dotted[T.my col] end"},
        {"dotted name needs an identifier", "T.1", "!ожидался идентификатор@2"},
        {"dollar names", "$BRK $x", "func[$BRK] name[$x] end"},
        {"backslash", "a \\ b", "!недопустимый символ: \\@2"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message; EXPECT_EQ does not stop the loop, so one run reports
        // every row that differs.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
    }
}

// The text is joined as it stands, so a trailing blank in it keeps the words apart: Repeated("IS
// ", 2) + "NULL" is "IS IS NULL". A count of zero or less gives an empty string.
std::string Repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Words that decide their kind by reading ahead (IS, NOT, a name before
// "("): a long run of them is read in time proportional to its length,
// with the same tokens as a short one.
TEST(ExprLexer, RunsOfLookAheadWords)
{
    struct Case {
        const char* name;
        std::string text;
        std::string tokens;
    };
    // Only the last word of a run can join what follows it. Of 200 IS before NULL, 199 are names
    // and the last one becomes IS NULL; with nothing after them, all ten thousand stay names. No
    // time is measured, so a lexer that rescans the run for each word shows up as a test that
    // takes very long.
    const Case cases[] = {
        {"two hundred IS, then NULL (took longer than anyone waits)", Repeated("IS ", 200) + "NULL",
         Repeated("name[IS] ", 199) + "IS NULL[IS] end"},
        {"two hundred IS, then NOT NULL", Repeated("IS ", 200) + "NOT NULL",
         Repeated("name[IS] ", 199) + "IS NOT NULL[IS] end"},
        {"ten thousand IS", Repeated("IS ", 10000), Repeated("name[IS] ", 10000) + "end"},
        {"two hundred NOT, then IN", Repeated("NOT ", 200) + "IN (1)",
         Repeated("op[NOT] ", 199) + "NOT IN[NOT] ([(] int[1] )[)] end"},
        {"ten thousand NOT", Repeated("NOT ", 10000), Repeated("op[NOT] ", 10000) + "end"},
        {"IS NOT IN is no IS clause", "x IS NOT IN (1)", "name[x] name[IS] NOT IN[NOT] ([(] int[1] )[)] end"},
        {"IS then IS NULL", "x IS IS NULL", "name[x] name[IS] IS NULL[IS] end"},
        {"IS before a function", "IS UPPER('a')", "name[IS] func[UPPER] ([(] str[a] )[)] end"},
        {"IS before an unknown function", "x IS FOO(1)", "name[x] name[IS] !неизвестная функция: FOO@5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tokens(c.text), c.tokens);
    }
}

TEST(ExprLexer, NulEndsTheText)
{
    // The length 3 is needed: built from the literal alone, the view would stop at the NUL and the
    // lexer would never be given the plus sign that must not become a token.
    EXPECT_EQ(Tokens(std::string_view("1\0+", 3)), "int[1] end");
}

TEST(ExprLexer, RegistryHoldsTheBuiltins)
{
    const TFuncRegistry& r = FuncRegistry();
    // An exact count, so adding or removing a built-in means changing this number too.
    EXPECT_EQ(r.Count(), 52);
    // An ASSERT, because the next line dereferences the result for the same name. The two
    // spellings also show that lookup ignores case.
    ASSERT_NE(r.Find("round_to"), nullptr);
    EXPECT_EQ(r.Find("ROUND_TO")->argCount, 2);
    EXPECT_EQ(r.Find("DATE_TO_STRING")->optionalCount, 1);
    EXPECT_EQ(r.Find("DAY_OF_WEEK")->syntaxLevel, 2);
    // Two names for one function are compared by routine, not by entry, so each name may have an
    // entry of its own.
    EXPECT_EQ(r.Find("LTRIM")->routine, r.Find("TRIM_LEFT")->routine);
    EXPECT_EQ(r.Find("NOPE"), nullptr);
    // The name is given in lower case on purpose: it must collide with UPPER, so registration
    // ignores case just as lookup does.
    EXPECT_THROW(RegisterEvalExprFunc("upper", 1, nullptr, 0, 0), rtl::EListError);
}

}  // namespace
}  // namespace core
