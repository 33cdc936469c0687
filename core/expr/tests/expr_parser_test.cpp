// The parser: precedence, constructs, scopes, labels, syntax levels and
// parse errors with their positions.
#include "core/expr/expr_parser.h"

#include <gtest/gtest.h>

#include "core/expr/tests/expr_test_util.h"

namespace core {
namespace {

using expr_test::CheckRuns;
using expr_test::RunText;

// Fields A (= 1), B (= 2) and C (= 3).
class TFieldExpression : public TEvaluableExpression {
public:
    // The match is exact, so a lower-case "a" is no field here. A result of -1 leaves the name to
    // be treated as a variable, which is how "v + 1" comes to list v among its inputs.
    std::int32_t FieldIndex(std::string_view name) override
    {
        if (name == "A") return 0;
        if (name == "B") return 1;
        if (name == "C") return 2;
        return -1;
    }
    // The value comes from the index that FieldIndex gave out, so the order of the names there
    // fixes the values: C has index 2 and pushes 3.
    void PushFieldValue(std::int32_t index) override { Context().PushInt(index + 1); }
};

// CheckRuns runs each row on a new expression object, so variables and locals set by one row are
// not seen by the next. A row that is meant to fail expects "!" and the message in place of a
// value.
TEST(ExprParser, ValuesOfTheGrammar)
{
    // Unary minus on a variable takes in everything to its right: with x = 5, "-x + 1" is -(5 + 1)
    // = -6, and with x = 2, "3 * -x + 1" is 3 * -(2 + 1) = -9. Glued to a literal it belongs to
    // the number. A sequence has the value of its last expression. In the row on block slots, @c
    // may take over the place of the closed block's @a but must leave @b alone, so 2 + 3 gives 5.
    CheckRuns({
        {"empty text", "", "Null"},
        {"comments only", "# nothing here", "Null"},
        {"sequence with a semicolon", "1; 2", "Integer:2"},
        {"sequence without a semicolon", "1 2", "Integer:2"},
        {"product first", "1 + 2 * 3", "Integer:7"},
        {"product first on the left", "2 * 3 + 1", "Integer:7"},
        {"minus glued to a literal", "-2 * 3", "Integer:-6"},
        {"minus takes the whole expression", "x := 5; -x + 1", "Integer:-6"},
        {"minus inside a product", "x := 2; 3 * -x + 1", "Integer:-9"},
        {"AND binds tighter than OR", "1 = 1 OR 1 = 2 AND 1 = 3", "Boolean:True"},
        {"AND binds tighter than OR, false", "1 = 2 OR 1 = 1 AND 1 = 3", "Boolean:False"},
        {"NOT takes the comparison", "NOT 1 = 2", "Boolean:True"},
        {"NOT NOT", "NOT NOT 1", "Boolean:True"},
        {"empty IN list", "5 IN ()", "Boolean:False"},
        {"empty NOT IN list", "5 NOT IN ()", "Boolean:True"},
        {"parsing goes on after an empty IN list", "(5 IN ()) OR TRUE", "Boolean:True"},
        {"IF without else when false", "IF(FALSE, 1)", "Null"},
        {"IF with else", "IF(NULL, 1, 2)", "Integer:2"},
        {"WHILE counts and gives NULL", "@i := 0; WHILE(@i < 3, @i := @i + 1)", "Null"},
        {"WHILE ran three rounds", "@i := 0; WHILE(@i < 3, @i := @i + 1); @i", "Integer:3"},
        {"CASE default", "CASE(FALSE, 1, 2)", "Integer:2"},
        {"CASE without default", "CASE(FALSE, 1)", "Null"},
        {"CASE picks the first true", "CASE(FALSE, 1, TRUE, 2, 3)", "Integer:2"},
        {"CASE empty", "CASE()", "Null"},
        {"SELECT greater", "SELECT(3, '>', 5, 'a', 1, 'b', 'c')", "String:b"},
        {"SELECT default", "SELECT(3, '>', 5, 'a', 4, 'b', 'c')", "String:c"},
        {"SELECT without default", "SELECT(3, '=', 5, 'a')", "Null"},
        {"SELECT LIKE on a local", "@x := 'Abc'; SELECT(@x, 'LIKE', 'A%', 1, 0)", "Integer:1"},
        {"SELECT like in lower case", "@x := 'b'; SELECT(@x, 'like', 'A%', 1, 0)", "Integer:0"},
        {"SELECT keeps only its value", "1 + SELECT(2, '<=', 2, 10)", "Integer:11"},
        {"COALESCE", "COALESCE(NULL, NULL, 3, 4)", "Integer:3"},
        {"COALESCE of one", "COALESCE(NULL)", "Null"},
        {"NVL", "NVL(NULL, 'x')", "String:x"},
        {"forward GOTO in its block", "GOTO(skip); 1; skip: 2", "Integer:2"},
        {"GOTO to an enclosing block's label", "top: {GOTO(top)}", "!метка не определена: top"},
        {"local of a closed block", "{@x := 1}; @x", "!Локальная переменная x не определена"},
        {"block assigns the enclosing local", "@x := 1; {@x := 2}; @x", "Integer:2"},
        {"block slots are reused", "{@a := 1}; @b := 2; {@c := 3; @b + @c}", "Integer:5"},
        {"compound local assignment", "@x := 1; @x += 4; @x", "Integer:5"},
        {"compound on an undefined local", "@x += 1", "!Локальная переменная x не определена"},
        {"local needs an earlier definition", "@x := @x + 1", "!Локальная переменная x не определена"},
        {"compound variable assignment", "v := 'a'; v ||= 'b'; v", "String:ab"},
        {"assignments nest to the right", "a := b := 1; a + b", "Integer:2"},
        {"optional argument left out", "DATE_TO_STRING(0) = DATE_TO_STRING(0, NULL)", "Boolean:True"},
        {"too few arguments", "ROUND_TO(1.5)", "!недостаточное количество аргументов функции"},
        {"too many arguments", "ABS(1, 2)", "!ожидалось \")\""},
        {"question mark between operands is AND", "x := 0; 1 ? x", "Integer:0"},
        {"function without arguments takes empty parentheses", "$BRK() IS NULL", "Boolean:True"},
        {"undefined variable reads NULL", "nothing", "Null"},
        {"64-bit literal", "3000000000", "Int64:3000000000"},
        {"long literal that fits 32 bits", "000000005", "Integer:5"},
        {"negative 64-bit literal", "-3000000000", "Int64:-3000000000"},
        {"literal beyond 64 bits", "99999999999999999999", "!'99999999999999999999' is not a valid integer value"},
    });
}

// The level tells how much of the language a text uses. Fields, operators and simple functions
// stay at 0; a variable, a sequence, a block or a label gives 1; a function brings in its
// registered level, so DAY_OF_WEEK gives 2.
TEST(ExprParser, SyntaxLevelsAndAccessNotes)
{
    struct Case {
        const char* name;
        const char* text;
        int level;
        // Variables whose value is needed from outside, that is, read before the text writes them.
        // "w := 1; w * 2" has none, while "v := v + 1" lists v because the right side is read
        // before the assignment.
        std::vector<std::string> inputs;
        // Variables the text assigns, in the spelling of the assignment: "X := 1; x" lists X once
        // and does not take x for another variable.
        std::vector<std::string> outputs;
    };
    const Case cases[] = {
        {"a field alone", "A", 0, {}, {}},
        {"fields and functions", "UPPER('x') = 'X' AND A < B", 0, {}, {}},
        {"two expressions", "A; B", 1, {}, {}},
        {"two expressions without separator", "A B", 1, {}, {}},
        {"a variable", "v + 1", 1, {"v"}, {}},
        {"a level-1 function", "EVAL('1')", 1, {}, {}},
        {"a level-2 function", "DAY_OF_WEEK(0)", 2, {}, {}},
        {"read then written", "v := v + 1", 1, {"v"}, {"v"}},
        {"written then read", "w := 1; w * 2", 1, {}, {"w"}},
        {"compound reads first", "s += 1", 1, {"s"}, {"s"}},
        {"names ignore case", "X := 1; x", 1, {}, {"X"}},
        {"a block", "{1}", 1, {}, {}},
        {"a label", "l: 1", 1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFieldExpression e;
        e.SetExpression(c.text);
        // Nothing is executed here; level and names are known once the text has been prepared.
        e.Prepare();
        EXPECT_EQ(e.SyntaxLevel(), c.level);
        EXPECT_EQ(e.InputVarNames(), c.inputs);
        EXPECT_EQ(e.OutputVarNames(), c.outputs);
    }
}

TEST(ExprParser, FieldsAndUnnamedParameters)
{
    TFieldExpression e;
    rtl::Variant v;
    // B * C is taken first, so the result is 1 + 2 * 3 = 7.
    e.Execute("A + B * C", v);
    EXPECT_EQ(rtl::testing::Describe(v), "Integer:7");
    // The lambda returns v only to suit Outcome. If the assignment did not throw, the described
    // value would be compared with the message and the test would fail.
    EXPECT_EQ(expr_test::Outcome([&] {
                  e.Execute("A := 1", v);
                  return v;
              }),
              "!can not assign indexed variable A");
    // ErrorClass tries derived classes first, so this answer also rules out EEvalExplicitError.
    EXPECT_EQ(expr_test::ErrorClass([&] { e.Execute("B += 1", v); }), "EEvalError");

    TEvaluableExpression p;
    p.SetExpression("? + ? + ?1");
    p.Prepare();
    // Each bare mark takes the next number, so the first two are parameters 1 and 2, and ?1 uses
    // the first again. That makes two parameters, not three.
    EXPECT_EQ(p.UnnamedParamCount(), 2);
    // Values go by position, the first element to parameter 1, so the sum is 10 + 1 + 10 = 21.
    const TVarRec two[] = {TVarRec::OfInteger(10), TVarRec::OfInteger(1)};
    p.AssignUnnamedParams(two);
    p.ExecForValue(v);
    EXPECT_EQ(rtl::testing::Describe(v), "Integer:21");
    p.SetExpression("?3");
    p.Prepare();
    // The count follows the highest number used, not the number of marks: "?3" alone asks for
    // three values. The count from the earlier text does not carry over.
    EXPECT_EQ(p.UnnamedParamCount(), 3);
}

TEST(ExprParser, ParseErrorsWithPositions)
{
    struct Case {
        const char* name;
        // Null stands for the deeply nested text that the loop builds.
        const char* text;
        std::string message;
        // Counted in characters, not UTF-8 bytes: in "'ёж' || @x" the local starts at 8, though at
        // byte 10. The value -2 means that the position is not checked.
        std::int32_t position;  // characters
    };
    // Most errors point at the token that could not be accepted, and a text that breaks off points
    // at its end, as "1 +" does with 3. A missing label is also reported at the end, 13 for
    // "GOTO(nowhere)", because a label may follow its GOTO and is known to be missing only when
    // the whole text has been read.
    const Case cases[] = {
        {"chained comparison", "a < b < c", "неожиданное появление \"<\"", 6},
        {"text ends after an operator", "1 +", "неожиданное завершение выражения", 3},
        {"closing parenthesis alone", ")", "неожиданное появление \")\"", 0},
        {"missing closing parenthesis of IF", "IF(1, 2", "ожидалось \")\"", 7},
        {"missing comma of IF", "IF(1 2)", "ожидалось \",\"", 5},
        {"missing opening parenthesis", "IF 1", "ожидалось \"(\"", 3},
        {"BETWEEN without AND", "x BETWEEN 1 OR 2", "ожидалось \"AND\"", 12},
        {"argument separator", "ROUND_TO(1 2)", "ожидалось \"разделитель аргументов функции (запятая)\"", 11},
        {"missing brace", "{1", "неожиданное завершение выражения", 2},
        {"IN list runs to the end", "x IN (1,", "пропущена закрывающая \")\"", 8},
        {"too few arguments", "ROUND_TO(1)", "недостаточное количество аргументов функции", 10},
        {"empty argument list", "UPPER()", "неожиданное появление \")\"", 6},
        {"undefined local after Cyrillic text", "'ёж' || @x", "Локальная переменная x не определена", 8},
        {"undefined local as SELECT selector", "SELECT(@y, '=', 1, 2)", "локальная переменная не определена: y", 7},
        {"SELECT operator not a literal", "SELECT(1, x, 1, 2)", "ожидался оператор сравнения", 10},
        {"SELECT operator unknown", "SELECT(1, '<>', 1, 2)", "ожидался один из операторов сравнения", 10},
        {"GOTO without a label", "GOTO(1)", "ожидалась метка перехода", 5},
        {"CALL without a label", "CALL('x')", "ожидалась метка вызова", 5},
        {"missing label", "GOTO(nowhere)", "метка не определена: nowhere", 13},
        {"label defined twice", "a: 1; a: 2", "метка оперделена повторно: a", 6},
        {"unknown function", "FOO(1)", "неизвестная функция: FOO", 0},
        {"invalid character", "1 + №", "недопустимый символ: №", 4},
        {"unnamed parameter zero", "?0", "недопустимый номер параметра: ?0", 0},
        {"unnamed parameter beyond 256", "1 + ?257", "недопустимый номер параметра: ?257", 4},
        {"nesting too deep", nullptr, "слишком глубокая вложенность выражения", -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two thousand nested parentheses around 1 form a valid expression by grammar, so only the
        // limit on depth can reject it.
        const std::string text = c.text ? c.text : std::string(2000, '(').append("1").append(2000, ')');
        TEvaluableExpression e;
        e.SetExpression(text);
        try {
            e.Prepare();
            // Reached only if Prepare accepted the text. The failure is recorded without leaving
            // the loop, so later rows still run.
            ADD_FAILURE() << "compiled: " << text;
        } catch (const EParseError& err) {
            EXPECT_EQ(std::string(err.what()), c.message);
            if (c.position != -2) { EXPECT_EQ(err.Position(), c.position); }
        }
        // A failed Prepare must leave neither the prepared state nor part of the code behind, so
        // that a half-built program cannot be run.
        EXPECT_FALSE(e.Prepared());
        EXPECT_TRUE(e.Code().empty());
    }
}

TEST(ExprParser, NamedConstantsCompileAsLiterals)
{
    TEvaluableExpression e;
    // The constants go in before Execute, since that call compiles the text and needs their values
    // then.
    e.GetConsts().Put("RATE", rtl::Variant(1.5));
    e.GetConsts().Put("NAME", rtl::Variant("ёж"));
    e.GetConsts().Put("BIG", rtl::Variant(3000000000u));
    // An array cannot become a literal, but having it in the list does no harm: the first Execute
    // succeeds, and the error comes only when a text names BAD.
    e.GetConsts().Put("BAD", rtl::VarArrayOf({rtl::Variant(1)}));
    rtl::Variant v;
    // The product binds tighter than ||, so 1.5 * 2 becomes the text 3 before the other two are
    // appended. BIG does not fit a signed 32-bit integer and must still appear with all its
    // digits.
    e.Execute("RATE * 2 || NAME || BIG", v);
    EXPECT_EQ(rtl::testing::Describe(v), "String:3ёж3000000000");
    EXPECT_EQ(expr_test::Outcome([&] {
                  e.Execute("BAD", v);
                  return v;
              }),
              "!invalid variant type 8204 for constant");
}

}  // namespace
}  // namespace core
