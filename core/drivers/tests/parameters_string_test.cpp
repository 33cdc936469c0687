// Reading device parameter texts: keys, flags, escapes and integers.
#include "core/drivers/parameters_string.h"

#include <gtest/gtest.h>

#include <string>

namespace core {
namespace {

TEST(ParametersString, Reading)
{
    const TParametersString p("b:9600;p:e; NM ;to:300;v:a\\;b;empty:");
    struct Row {
        const char* name;
        const char* key;
        std::string value;
        bool present;
    };
    const Row rows[] = {
        {"value", "b", "9600", true},
        {"case and blanks of the key", "nm", "", true},
        {"escaped semicolon", "v", "a;b", true},
        {"empty value", "empty", "", true},
        {"absent", "baud", "dflt", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(p.GetParam(row.key, "dflt"), row.value);
        EXPECT_EQ(p.HasParam(row.key), row.present);
    }
    EXPECT_EQ(p.GetIntParam("to", 1), 300);
    EXPECT_EQ(p.GetIntParam("p", 1), 1);
    EXPECT_EQ(p.GetIntParam("x", 7), 7);
    EXPECT_EQ(TParametersString("").GetParam("a", "d"), "d");
}

TEST(ParametersString, IntegersReadAsTheRuntimeReadsThem)
{
    struct Row {
        const char* name;
        const char* text;
        std::int32_t expected;
    };
    const Row rows[] = {
        {"decimal", "n:300", 300},
        {"plus sign", "n:+5", 5},
        {"negative", "n:-12", -12},
        {"blanks around", "n: 12 ", 12},
        {"dollar hex", "n:$1F", 31},
        {"0x hex", "n:0x10", 16},
        {"not a number", "n:12a", 7},
        {"flag", "n", 7},
        {"empty value", "n:", 7},
        {"too large", "n:2147483648", 7},
        {"absent", "m:1", 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TParametersString(row.text).GetIntParam("n", 7), row.expected);
    }
}

}  // namespace
}  // namespace core
