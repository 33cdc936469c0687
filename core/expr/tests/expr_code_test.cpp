// The instructions: arithmetic with wrap-around, division, shifts, LIKE,
// jumps, subroutines.
#include "core/expr/expr_code.h"

#include <gtest/gtest.h>

#include "core/expr/tests/expr_test_util.h"

namespace core {
namespace {

using expr_test::CheckRuns;

// Covers the operators one by one, with the inputs where the plain machine operation would trap,
// overflow or depend on the platform.
TEST(ExprCode, Arithmetic)
{
    // Division truncates toward zero, so -7 / 2 is -3 and the remainder -1 makes up the rest: -3 *
    // 2 - 1 = -7. Dividing the lowest integer by -1 has no 32-bit result and must wrap, as the
    // plain C++ division is undefined there. A 32-bit shift counts modulo 32, so 1 << 33 shifts by
    // 1; a 64-bit one counts modulo 128, so 127 gives 0 and 128 changes nothing. "!" inverts the
    // bits of an integer, while NOT tests truth, where zero is true.
    CheckRuns({
        {"empty code is NULL", "", "Null"},
        {"32-bit add wraps", "2147483647 + 1", "Integer:-2147483648"},
        {"64-bit add wraps", "9223372036854775807 + 1", "Int64:-9223372036854775808"},
        {"double divides as double", "7.0 / 2", "Double:3.5"},
        {"integer division truncates", "7 / 2", "Integer:3"},
        {"negative integer division truncates toward zero", "-7 / 2", "Integer:-3"},
        {"remainder has the dividend's sign", "-7 % 2", "Integer:-1"},
        {"remainder of a double is refused", "5 % 2.0", "!не удалось привести типы операндов"},
        {"integer division by zero", "1 / 0", "!Division by zero"},
        {"double division by zero", "1.0 / 0", "!Floating point division by zero"},
        {"lowest integer by -1 wraps", "(-2147483647 - 1) / -1", "Integer:-2147483648"},
        {"remainder by -1", "(-2147483647 - 1) % -1", "Integer:0"},
        {"double overflow", "1e308 * 10.0", "!Floating point overflow"},
        {"strings concatenate with +", "'ab' + 'вг'", "String:abвг"},
        {"strings do not subtract", "'a' - 'b'", "!не удалось привести типы операндов"},
        {"booleans do not multiply", "TRUE * TRUE", "!не удалось привести типы операндов"},
        {"|| takes texts of anything", "1 || TRUE || 2.5", "String:1TRUE2,5"},
        {"|| of NULL fails", "NULL || 'a'", "!не удалось привести типы операндов"},
        {"negation of an integer", "-(3)", "Integer:-3"},
        {"negation of a string fails", "-'a'", "!не удалось привести типы операндов"},
        {"bit and", "12 & 10", "Integer:8"},
        {"bit or", "12 | 3", "Integer:15"},
        {"bit xor", "12 ^ 10", "Integer:6"},
        {"bits of a double are refused", "1.5 & 1", "!expected two integer values"},
        {"32-bit shift count modulo 32", "1 << 33", "Integer:2"},
        {"32-bit right shift fills zeros", "-1 >> 28", "Integer:15"},
        {"64-bit shift by 64 gives 0", "10000000000 << 64", "Int64:0"},
        {"64-bit shift by 127 gives 0", "10000000000 >> 127", "Int64:0"},
        {"64-bit shift by 128 shifts by 0", "10000000000 >> 128", "Int64:10000000000"},
        {"invert an integer", "!0", "Integer:-1"},
        {"invert a boolean", "!TRUE", "Boolean:False"},
        {"invert a text fails", "!'a'", "!ожидалось целочисленное значение"},
        {"NOT of zero is false", "NOT 0", "Boolean:False"},
        {"NOT of NULL is true", "NOT NULL", "Boolean:True"},
        {"=~ ignores case of Cyrillic", "'Ёлка' =~ 'ёЛКА'", "Boolean:True"},
        {"BETWEEN includes both ends", "3 BETWEEN 1 AND 3", "Boolean:True"},
        {"BETWEEN with NULL is false", "NULL BETWEEN 1 AND 3", "Boolean:False"},
        {"BETWEEN coerces to the highest kind", "'2,5' BETWEEN 1.5 AND 3", "Boolean:True"},
        {"BETWEEN text that does not read", "'x' BETWEEN 1 AND 3", "!'x' is not a valid integer value"},
        {"IS NULL", "NULL IS NULL", "Boolean:True"},
        {"IS NOT NULL", "0 IS NOT NULL", "Boolean:True"},
    });
}

// In a pattern "%" stands for any run of letters, also an empty one, and "_" for exactly one
// letter. A letter is a character, not a byte: "_ж" matches "ёж" although ё takes two bytes.
TEST(ExprCode, LikeCountsCharacters)
{
    struct Case {
        const char* name;
        const char* text;
        const char* pattern;
        bool matches;
    };
    // A failed try after "%" must start again one letter further on: in "abcabd" the pattern
    // "%abd" first meets "abc", fails at c and succeeds from the second a. The last row has many
    // such points of return and no b in the text; a matcher that tried each combination of them
    // would practically never end.
    const Case cases[] = {
        {"prefix", "abc", "a%", true},
        {"one character each side", "abc", "_b_", true},
        {"case counts", "abc", "A%", false},
        {"empty text, only percent", "", "%", true},
        {"percent may be empty", "ab", "a_%", true},
        {"underscore needs a character", "a", "a_%", false},
        {"Cyrillic underscore is one letter", "ёж", "_ж", true},
        {"Cyrillic underscores count letters", "ёжик", "____", true},
        {"Cyrillic: three underscores are too few", "ёжик", "___", false},
        {"Cyrillic prefix", "Жук", "Ж%", true},
        {"Cyrillic case counts", "жук", "Ж%", false},
        {"percent then underscore", "дом", "%_м", true},
        {"literal after percent retried", "abcabd", "%abd", true},
        {"several percents", "xaybz", "%a%b%", true},
        {"pattern longer than text", "ab", "abc", false},
        {"text longer than pattern", "abc", "ab", false},
        {"many percents do not blow up", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%a%b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called directly first, so that a failure shows whether the matcher or the way from the
        // expression to it is at fault.
        EXPECT_EQ(match(c.text, c.pattern), c.matches);
        // Text and pattern are put between single quotes as they are, so a row must not contain a
        // single quote.
        const std::string text = std::string("'") + c.text + "' LIKE '" + c.pattern + "'";
        EXPECT_EQ(expr_test::RunText(text), c.matches ? "Boolean:True" : "Boolean:False");
    }
}

// Control flow is checked through what it leaves on the stack: RETURN, GOTO and the chains each
// keep or drop values in their own way.
TEST(ExprCode, JumpsAndSubroutines)
{
    // RETURN drops what the subroutine left behind: in 10 + CALL(sub) the waiting 7 and 8 go, the
    // 10 stays, and 5 is added to give 15. GOTO clears the whole stack, the caller's part too, so
    // the 1 of 1 + {GOTO(x) ...} is lost and the addition underflows; results that must survive a
    // jump go into @ locals. GOTO(done) keeps the run from falling into the subroutine. OR and AND
    // give the deciding operand itself, not a boolean: 0 OR 5 is 0, as zero is true. The ERROR
    // rows prove that the rest of a decided chain is not evaluated.
    CheckRuns({
        {"CALL returns only the RETURN value",
         "@r := CALL(sub); GOTO(done); sub: 1; 2; RETURN(3); done: @r", "Integer:3"},
        {"CALL leaves one value above the caller's",
         "@v := 10 + CALL(sub); GOTO(done); sub: 7 + (8 * RETURN(5)); done: @v", "Integer:15"},
        {"RETURN outside CALL ends the run", "1; RETURN(2); 3", "Integer:2"},
        {"GOTO empties the stack", "1 + {GOTO(x); 5; x: 2}", "!stack underflow"},
        {"GOTO inside a subroutine empties the caller's values too",
         "@v := 1 + CALL(s); GOTO(e); s: {GOTO(inner); 9; inner: RETURN(4)}; e: @v", "!stack underflow"},
        {"GOTO within a subroutine's own block",
         "@v := CALL(s); GOTO(e); s: GOTO(inner); 9; inner: RETURN(4); e: @v", "Integer:4"},
        {"OR keeps the first true value", "0 OR 5", "Integer:0"},
        {"OR skips to the last when none is true", "NULL OR FALSE OR 'x'", "String:x"},
        {"AND keeps the first value not true", "1 AND NULL AND 2", "Null"},
        {"chained OR chains jump over the outer chain", "(FALSE OR 2) OR ERROR('evaluated')", "Integer:2"},
        {"chained AND chains", "(TRUE AND FALSE) AND ERROR('evaluated')", "Boolean:False"},
        {"IN finds a match", "2 IN (1, 2, 3)", "Boolean:True"},
        {"IN without a match", "4 IN (1, 2, 3)", "Boolean:False"},
        {"IN inside IN keeps results", "(2 IN (1, 2)) IN (FALSE, TRUE IN (TRUE))", "Boolean:True"},
        {"NOT IN", "4 NOT IN (1, 2)", "Boolean:True"},
        {"NULL IN a list with NULL", "NULL IN (1, NULL)", "Boolean:True"},
        {"$CHECKSTACKEMPTY as a statement", "1; $CHECKSTACKEMPTY", "Null"},
        {"$CHECKSTACKEMPTY inside an expression", "1 + $CHECKSTACKEMPTY", "!stack is not empty"},
    });
}

}  // namespace
}  // namespace core
