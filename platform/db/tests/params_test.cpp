/*
 * Runs table rows and short scenarios against the parameter parser. ParseSQL takes a statement,
 * collects its colon names into a TParams and returns the text with question marks in their place.
 * Later tests set values by name, copy them between two sets and list names without merging
 * repeats. A TParams is made afresh for each row, so no row sees the names of another.
 */
#include "platform/db/params.h"

#include <gtest/gtest.h>

#include "platform/db/db_error.h"

namespace db {
namespace {

// One statement with the names expected from it, in order of first appearance, and the text
// ParseSQL should return.
struct ParseRow {
    const char* name;
    const char* text;
    std::vector<std::string> params;
    const char* positional;
};

TEST(ParamsTest, ParseSqlFindsMarkers)
{
    const ParseRow rows[] = {
        {"no colon", "select * from T", {}, "select * from T"},
        {"one name", "select * from T where A = :A", {"A"}, "select * from T where A = ?"},
        {"name used twice gives one parameter", "a = :id or b = :ID", {"id"}, "a = ? or b = ?"},
        {"quoted name", "a = :\"Имя поля\"", {"Имя поля"}, "a = ?"},
        {"colon in single quotes is text", "a = ':x' and b = :y", {"y"}, "a = ':x' and b = ?"},
        {"colon in double quotes is text", "\"t:x\" = :y", {"y"}, "\"t:x\" = ?"},
        {"line comment", "a = 1 -- :x\nand b = :y", {"y"}, "a = 1 -- :x\nand b = ?"},
        {"block comment", "a /* :x */ = :y", {"y"}, "a /* :x */ = ?"},
        {"double colon is a literal colon", "a::int = :b", {"b"}, "a:int = ?"},
        {"colon before blank is text", "a = : b", {}, "a = : b"},
        {"underscore and digits", ":_a1 + :b2", {"_a1", "b2"}, "? + ?"},
        {"cyrillic name", "x = :Код", {"Код"}, "x = ?"},
        {"doubled quote inside a literal", "a = 'it''s :x' and b = :y", {"y"}, "a = 'it''s :x' and b = ?"},
        {"line comment ended by CR LF", "a = 1 -- :x\r\nand b = :y", {"y"}, "a = 1 -- :x\r\nand b = ?"},
        {"name may start with a digit", "a = :1", {"1"}, "a = ?"},
        {"question mark is text", "a = ? and b = :b", {"b"}, "a = ? and b = ?"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TParams params;
        std::string out = params.ParseSQL(row.text, true);
        // The assertion ends the test on a wrong count, because the loop below indexes params by
        // the expected size.
        ASSERT_EQ(params.Count(), static_cast<int>(row.params.size()));
        for (size_t i = 0; i < row.params.size(); ++i)
            EXPECT_EQ(params[static_cast<int>(i)].Name, row.params[i]);
        EXPECT_EQ(out, row.positional);
    }
}

TEST(ParamsTest, MalformedTexts)
{
    // Only an unfinished quoted name is an error. Text that merely runs out inside a literal or
    // comment parses and yields no parameters.
    struct Row {
        const char* name;
        const char* text;
        bool fails;
    };
    const Row rows[] = {
        {"unfinished quoted name", "a = :\"abc", true},
        {"unfinished string is text to the end", "a = ':x", false},
        {"unfinished comment is text to the end", "a /* :x", false},
        {"colon at the end", "a = :", false},
        {"empty text", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TParams params;
        if (row.fails) {
            EXPECT_THROW(params.ParseSQL(row.text, true), EDatabaseError);
        } else {
            EXPECT_NO_THROW(params.ParseSQL(row.text, true));
            EXPECT_EQ(params.Count(), 0);
        }
    }
}

TEST(ParamsTest, ValuesByNameAndAssign)
{
    TParams a;
    a.ParseSQL("x = :id and y = :name", true);
    // Lookup ignores case, so "ID" reaches the parameter parsed as "id"; setting an integer also
    // gives the untyped parameter its type.
    a.ParamByName("ID").SetValue(rtl::Variant(5));
    EXPECT_EQ(a.ParamByName("id").DataType, TFieldType::ftInteger);
    EXPECT_TRUE(a.ParamByName("name").IsNull());
    EXPECT_THROW(a.ParamByName("missing"), EDatabaseError);
    EXPECT_TRUE(a.HasTypedOrValued());

    TParams b;
    b.ParseSQL(":id :other", true);
    // Values travel by name, not by position: "id" takes the 5, "other" has no namesake in the
    // source and stays null.
    b.AssignValues(a);
    EXPECT_EQ(b.ParamByName("id").AsString(), "5");
    EXPECT_TRUE(b.ParamByName("other").IsNull());
}

TEST(ParamsTest, ExtractKeepsDuplicatesInOrder)
{
    // Unlike ParseSQL, which merges repeats, this keeps one entry for each occurrence.
    EXPECT_EQ(ExtractParamNames(":b :a :b"), (std::vector<std::string>{"b", "a", "b"}));
}

}  // namespace
}  // namespace db
