// The built-in functions.
#include "core/expr/builtin_funcs.h"

#include <gtest/gtest.h>

#include "core/expr/tests/expr_test_util.h"
#include "platform/rtl/tests/tz_guard.h"

namespace core {
namespace {

using expr_test::CheckRuns;
using expr_test::RunText;

// 2024-03-10 (a Sunday) 14:30:15.250.
rtl::TDateTime FixedNow() { return rtl::EncodeDateTime(2024, 3, 10, 14, 30, 15, 250); }
// A moment before midnight.
rtl::TDateTime LateNow() { return rtl::EncodeDateTime(2024, 3, 11, 23, 59, 59, 999); }

// Puts a fixed clock behind the time functions for the length of one scope. SetExprClock takes no
// expression, so the setting would outlive the test; the destructor clears it even when a check
// leaves the scope by an exception. It sets nullptr and not the earlier clock, so two of these
// must not be nested: the end of the inner one would also end the outer one's clock.
class ScopedClock {
public:
    explicit ScopedClock(TExprClock clock) { SetExprClock(clock); }
    ~ScopedClock() { SetExprClock(nullptr); }
};

// Each row holds a name, an expression and its outcome, which is either the kind and value of the
// result or "!" followed by the error's message. The kind is part of the check: DATE gives an
// Integer, while CURRENT_DATE gives a Double with the same day number.
TEST(BuiltinFuncs, DatesAndTimes)
{
    // Must stand before the runs, because the expected parts (hour 14, minute 30, millisecond 250)
    // are those of FixedNow.
    ScopedClock clock(FixedNow);
    // The day number as text, 45361 for this date. It serves both the Integer and the Double rows,
    // as a whole Double is written without a fraction.
    const std::string today = std::to_string(static_cast<int>(rtl::EncodeDate(2024, 3, 10).Value()));
    // Days of the week run from Monday as 1 to Sunday as 7, so adding one day to the fixed Sunday
    // goes from 7 back to 1. TIME keeps the fraction of its argument: 45000.5 gives 0.5, which is
    // noon.
    CheckRuns({
        {"DATE of now is an integer", "DATE(CURRENT_TIMESTAMP)", "Integer:" + today},
        {"YEAR of an integer day", "YEAR(DATE(NOW))", "Integer:2024"},
        {"MONTH", "MONTH(NOW())", "Integer:3"},
        {"DAY", "DAY(NOW)", "Integer:10"},
        {"HOUR", "HOUR(NOW)", "Integer:14"},
        {"MINUTE", "MINUTE(NOW)", "Integer:30"},
        {"SECOND", "SECOND(NOW)", "Integer:15"},
        {"MILLISECOND", "MILLISECOND(NOW)", "Integer:250"},
        {"TIME at noon", "TIME(45000.5)", "Double:0.5"},
        {"CURRENT_DATE has no time", "CURRENT_DATE", "Double:" + today},
        {"a Sunday is 7", "DAY_OF_WEEK(NOW)", "Integer:7"},
        {"a Monday is 1", "DAY_OF_WEEK(NOW + 1)", "Integer:1"},
        {"CUR_DAY_OF_WEEK", "CUR_DAY_OF_WEEK", "Integer:7"},
        {"TIMESTAMP of a number", "TIMESTAMP(2)", "Double:2"},
        {"TIMESTAMP of a text", "TIMESTAMP('01.02.2024 10:00:00') = TO_TIMESTAMP('01.02.2024 10:00:00')",
         "Boolean:True"},
        {"TO_DATE of a number", "TO_DATE(5)", "!TO_TIME: ожидалась строка"},
        {"TO_TIME of a number", "TO_TIME(5)", "!TO_TIME: ожидалась строка"},
        {"TO_DATE of a text", "DAY(TO_DATE('31.12.2023'))", "Integer:31"},
        {"TO_TIME of a text", "HOUR(TO_TIME('18:05:00'))", "Integer:18"},
        {"TO_DATE of a bad text", "TO_DATE('x')", "!'x' is not a valid date"},
        {"DATE_TO_STRING without a pattern", "DATE_TO_STRING(NOW)", "String:10.03.2024"},
        {"TIME_TO_STRING without a pattern", "TIME_TO_STRING(NOW)", "String:14:30:15"},
        {"TIMESTAMP_TO_STRING without a pattern", "TIMESTAMP_TO_STRING(NOW)", "String:10.03.2024 14:30:15"},
        {"DATE_TO_STRING with a pattern", "DATE_TO_STRING(NOW, 'yyyy-mm-dd')", "String:2024-03-10"},
        {"YEAR of an impossible date", "YEAR(1e10)", "!'10000000000.000000' is not a valid timestamp"},
    });
}

// One millisecond before midnight the time is about 0.99999999 of a day. A value rounded up to 1
// would fail the first comparison, one that fell back to 0 would fail the second, and one that
// still carried its day number would fail the first.
TEST(BuiltinFuncs, CurrentTimeReadsTheClockOnce)
{
    ScopedClock clock(LateNow);
    const std::string got = RunText("CURRENT_TIME < 1 AND CURRENT_TIME > 0.99");
    EXPECT_EQ(got, "Boolean:True");
}

TEST(BuiltinFuncs, QuarterOfEveryMonth)
{
    // The formula the functions were first written with gave 2 for March,
    // 3 for June, 4 for September and 5 for December.
    const int quarters[12] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    // Goes through the twelve months, since a wrong formula may fail only in the last month of a
    // quarter.
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE("month " + std::to_string(month));
        // A date late in the month, given as its whole day number because the text of the
        // expression is built from it. February takes the 28th, as 2023 has no 29 February and no
        // month of that name has a 30th.
        const int day = static_cast<int>(rtl::EncodeDate(2023, month, month == 2 ? 28 : 30).Value());
        // The table counts from 0 and months from 1: March reads quarters[2], which is 1.
        EXPECT_EQ(RunText("QUARTER(" + std::to_string(day) + ")"), "Integer:" + std::to_string(quarters[month - 1]));
    }
}

// Positions and lengths count letters, not bytes. Each Cyrillic letter takes two bytes in UTF-8,
// so SUBSTR('привет', 2, 3) by bytes would start in the middle of a letter instead of giving
// "рив".
TEST(BuiltinFuncs, StringsCountCharacters)
{
    // SUBSTR counts from 1 and its start must lie on a letter: in 'abc' the starts 0 and 4 fail.
    // The length is lenient: too long is cut at the end, zero or negative gives an empty text.
    // NULL is an empty text for STRING but an error for UPPER.
    CheckRuns({
        {"UPPER of Cyrillic", "UPPER('абв')", "String:АБВ"},
        {"UPPER of Ё and Latin", "UPPER('ёлка tree')", "String:ЁЛКА TREE"},
        {"LOWER of Cyrillic", "LOWER('ЖУК Ё')", "String:жук ё"},
        {"TRIM", "TRIM(' a ')", "String:a"},
        {"LTRIM", "LTRIM('  a ')", "String:a "},
        {"RTRIM", "RTRIM(' a  ')", "String: a"},
        {"TRIM_LEFT and TRIM_RIGHT", "TRIM_LEFT(' a') || TRIM_RIGHT('b ')", "String:ab"},
        {"SUBSTR middle", "SUBSTR('abcdef', 2, 3)", "String:bcd"},
        {"SUBSTR cut at the end", "SUBSTR('abc', 2, 10)", "String:bc"},
        {"SUBSTR past the end", "SUBSTR('abc', 4, 1)", "!string index out of range"},
        {"SUBSTR before the start", "SUBSTR('abc', 0, 1)", "!string index out of range"},
        {"SUBSTR of a number", "SUBSTR(12345, 2, 2)", "String:23"},
        {"SUBSTR of Cyrillic by letters", "SUBSTR('привет', 2, 3)", "String:рив"},
        {"SUBSTR last Cyrillic letter", "SUBSTR('ёж', 2, 1)", "String:ж"},
        {"SUBSTR start beyond Cyrillic letters", "SUBSTR('ёж', 3, 1)", "!string index out of range"},
        {"SUBSTR zero length", "SUBSTR('abc', 1, 0)", "String:"},
        {"SUBSTR negative length", "SUBSTR('abc', 1, -2)", "String:"},
        {"STRING of NULL", "STRING(NULL)", "String:"},
        {"STRING of TRUE", "STRING(TRUE)", "String:TRUE"},
        {"TO_STR of an integer", "TO_STR(-12)", "String:-12"},
        {"UPPER of NULL", "UPPER(NULL)", "!не удалось привести типы операндов"},
    });
}

// Rounding, the kind of the result and the choice between equal values, each pinned by a row where
// a similar function differs.
TEST(BuiltinFuncs, Numbers)
{
    // ROUND sends a half to the even neighbour and MROUND away from zero, so -2.5 gives -2 and -3.
    // 1.005 rounds to 1 in both ways because its nearest double lies slightly below 1.005. Whole
    // results are Integer while they fit 32 bits and Int64 beyond, as SQR(100000) shows. MAX and
    // MIN both agree with one test, "first below second", which is false for a tie and for NULL:
    // MAX then gives the first argument and MIN the second.
    CheckRuns({
        {"ROUND halves to even, negative", "ROUND(-2.5)", "Integer:-2"},
        {"ROUND halves to even", "ROUND(2.5)", "Integer:2"},
        {"ROUND 3.5", "ROUND(3.5)", "Integer:4"},
        {"MROUND halves away", "MROUND(2.5)", "Integer:3"},
        {"MROUND negative halves away", "MROUND(-2.5)", "Integer:-3"},
        {"TRUNC toward zero", "TRUNC(-2.7)", "Integer:-2"},
        {"FLOOR", "FLOOR(-2.5)", "Integer:-3"},
        {"CEIL", "CEIL(-2.5)", "Integer:-2"},
        {"FLOOR beyond 32 bits", "FLOOR(1e10)", "Int64:10000000000"},
        {"FRAC keeps the sign", "FRAC(-2.5)", "Double:-0.5"},
        {"ROUND_TO of 1.005", "ROUND_TO(1.005, 2)", "Double:1"},
        {"MROUND_TO of 1.005", "MROUND_TO(1.005, 2)", "Double:1"},
        {"ROUND_TO 2.5 to 0", "ROUND_TO(2.5, 0)", "Double:2"},
        {"MROUND_TO 2.5 to 0", "MROUND_TO(2.5, 0)", "Double:3"},
        {"ROUND_TO two places", "ROUND_TO(3.14159, 2)", "Double:3.14"},
        {"ROUND_TO negative places", "ROUND_TO(1.5, -1)", "!invalid argument in ROUND_TO"},
        {"MROUND_TO negative places", "MROUND_TO(1.5, -1)", "!invalid argument in MROUND_TO"},
        {"ROUND_TO beyond 18 places", "ROUND_TO(1.5, 19)", "!Invalid floating point operation"},
        {"ABS keeps the kind", "ABS(-5)", "Integer:5"},
        {"ABS of a double", "ABS(-2.5)", "Double:2.5"},
        {"ABS of a text", "ABS('1')", "!не удалось привести типы операндов"},
        {"FLOAT of an integer", "FLOAT(3)", "Double:3"},
        {"FLOAT of a text", "FLOAT('3')", "!не удалось привести типы операндов"},
        {"POW whole", "POW(2, 10)", "Double:1024"},
        {"POW square root", "POW(2, 0.5) = SQRT(2)", "Boolean:True"},
        {"POW negative", "POW(2, -1)", "Double:0.5"},
        {"POW huge whole exponent is fast", "POW(1, 2147483647)", "Double:1"},
        {"SQRT of a negative", "SQRT(-1)", "!Invalid floating point operation"},
        {"SQR of a double", "SQR(1.5)", "Double:2.25"},
        {"SQR of an integer stays an integer", "SQR(-7)", "Integer:49"},
        {"SQR beyond 32 bits", "SQR(100000)", "Int64:10000000000"},
        {"SQR of NULL", "SQR(NULL)", "Null"},
        {"MAX", "MAX(3, 5)", "Integer:5"},
        {"MIN", "MIN(3, 5)", "Integer:3"},
        {"MAX of a tie gives the first", "MAX(2, 2.0)", "Integer:2"},
        {"MIN of a tie gives the second", "MIN(2, 2.0)", "Double:2"},
        {"MAX of texts", "MAX('a', 'b')", "String:b"},
        {"MAX with NULL gives the first", "MAX(1, NULL)", "Integer:1"},
        {"MIN with NULL gives the second", "MIN(1, NULL)", "Null"},
    });
}

// EVAL runs a text inside the caller's run: it sees the caller's variables, and :p finds the
// variable p, but what it assigns is gone when it returns. A text that evaluates itself ends with
// an error about the depth of nesting. ERROR passes on its argument only when that is a text; NULL
// and numbers give a general message.
TEST(BuiltinFuncs, LanguageServices)
{
    CheckRuns({
        {"ERROR with a text", "ERROR('x')", "!x"},
        {"ERROR with NULL", "ERROR(NULL)", "!ошибка выполнения выражения"},
        {"ERROR with a number", "ERROR(5)", "!ошибка выполнения выражения"},
        {"ERROR needs an argument written", "ERROR()", "!неожиданное появление \")\""},
        {"EVAL", "EVAL('1 + 2')", "Integer:3"},
        {"EVAL of a number", "EVAL(5)", "!EVAL expects a string argument"},
        {"EVAL sees the caller's variables", "x := 4; EVAL('x * 2')", "Integer:8"},
        {"EVAL's assignments stay inside", "x := 4; EVAL('x := 9'); x", "Integer:4"},
        {"EVAL reads parameters from the variables", "p := 6; EVAL(':p + 1')", "Integer:7"},
        {"EVAL of itself stops", "s := 'EVAL(s)'; EVAL(s)", "!слишком глубокая вложенность EVAL"},
        {"$BRK", "$BRK", "Null"},
    });
    // The rows above compare messages only. Code that must tell a deliberate ERROR from a failed
    // evaluation needs the class, so it is checked apart.
    EXPECT_EQ(expr_test::ErrorClass([] {
                  TEvaluableExpression e;
                  rtl::Variant v;
                  e.Execute("ERROR('x')", v);
              }),
              "EEvalExplicitError");
}

}  // namespace
}  // namespace core
