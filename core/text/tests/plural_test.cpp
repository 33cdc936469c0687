// Endings of "товар" after a count.
#include "core/text/plural.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// The ending follows the last two digits, not just the last one: 11, 12 and 14 take "ов" although
// 1, 2 and 4 do not, so 111 differs from 101. The sign plays no part: -23 reads as 23.
TEST(Plural, MaleSuffixAgreesWithCount)
{
    // INT_MIN has no positive counterpart in int, so a plain negation would overflow. With a
    // 32-bit int it is -2147483648; adding 7 gives a number ending in 41, adding 6 one ending in
    // 42.
    const struct {
        const char* name;
        int count;
        const char* suffix;
    } cases[] = {
        {"one", 1, ""},
        {"twenty-one", 21, ""},
        {"hundred and one", 101, ""},
        {"minus one", -1, ""},
        {"two", 2, "а"},
        {"three", 3, "а"},
        {"four", 4, "а"},
        {"twenty-two", 22, "а"},
        {"hundred and four", 104, "а"},
        {"minus twenty-three", -23, "а"},
        {"zero", 0, "ов"},
        {"five", 5, "ов"},
        {"ten", 10, "ов"},
        {"eleven", 11, "ов"},
        {"twelve", 12, "ов"},
        {"fourteen", 14, "ов"},
        {"nineteen", 19, "ов"},
        {"twenty", 20, "ов"},
        {"twenty-five", 25, "ов"},
        {"hundred and eleven", 111, "ов"},
        {"hundred and twelve", 112, "ов"},
        {"minus twelve", -12, "ов"},
        {"thousand and one", 1001, ""},
        {"largest int ends in 47", INT_MAX, "ов"},
        {"smallest int ends in 48 (no overflow)", INT_MIN, "ов"},
        {"ends in 41", INT_MIN + 7, ""},
        {"ends in 42", INT_MIN + 6, "а"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(core::GetRusMaleSuffix(row.count), row.suffix);
    }
}

TEST(Plural, LabelReadsAsRussian)
{
    EXPECT_EQ("товар" + core::GetRusMaleSuffix(3), "товара");
    EXPECT_EQ("товар" + core::GetRusMaleSuffix(15), "товаров");
    // An empty suffix must leave the bare stem, which is itself the right form for 31.
    EXPECT_EQ("товар" + core::GetRusMaleSuffix(31), "товар");
}

}  // namespace
