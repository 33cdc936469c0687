#include "platform/db/param_scan.h"

#include <gtest/gtest.h>

#include "platform/db/db_error.h"

namespace db {
namespace {

constexpr ParamScanRules kTolerant{};
constexpr ParamScanRules kStrict{.strict = true, .questionMarks = true, .keepComments = false,
                                 .digitStartsName = false, .highBytesInNames = false, .dollarInNames = true};

// One marker as text: "name", "\"quoted\"" or "?" for a positional one.
std::string Describe(const ParamMarker& m)
{
    if (m.positional)
        return "?";
    return m.quoted ? "\"" + m.name + "\"" : m.name;
}

TEST(ParamScanTest, MarkersAndPositionalText)
{
    struct Row {
        const char* name;
        const ParamScanRules* rules;
        const char* text;
        std::vector<std::string> markers;
        const char* positional;
    };
    const Row rows[] = {
        {"doubled quote inside a literal hides the colon", &kTolerant, "a = 'it''s :x' + :y", {"y"},
         "a = 'it''s :x' + ?"},
        {"doubled quote inside an identifier", &kStrict, "select \"a\"\":x\" from t where b = :b", {"b"},
         "select \"a\"\":x\" from t where b = ?"},
        {"line comment kept up to its line break", &kTolerant, "a -- :x\r\n= :y", {"y"}, "a -- :x\r\n= ?"},
        {"line comment dropped, CR LF kept", &kStrict, "a -- :x\r\n= :y", {"y"}, "a \r\n= ?"},
        {"line comment dropped, lone CR kept", &kStrict, "a -- :x\r= :y", {"y"}, "a \r= ?"},
        {"dropped line comment keeps words apart", &kStrict, "a--c\nb = :y", {"y"}, "a\nb = ?"},
        {"line comment at the end", &kStrict, "a = :y -- :x", {"y"}, "a = ? "},
        {"block comment kept", &kTolerant, "a /* :x */ = :y", {"y"}, "a /* :x */ = ?"},
        {"block comment dropped", &kStrict, "a /* :x */ = :y", {"y"}, "a   = ?"},
        {"dropped block comment keeps words apart", &kStrict, "a/*c*/b = :y", {"y"}, "a b = ?"},
        {"double colon is one literal colon", &kTolerant, "a::int = :b", {"b"}, "a:int = ?"},
        {"quoted name", &kStrict, "a = :\"Имя поля\"", {"\"Имя поля\""}, "a = ?"},
        {"cyrillic name as bytes >= 0x80", &kTolerant, "x = :Код1", {"Код1"}, "x = ?"},
        {"digit starts a name when allowed", &kTolerant, "x = :1a", {"1a"}, "x = ?"},
        {"dollar inside a name when allowed", &kStrict, "x = :A$1", {"A$1"}, "x = ?"},
        {"dollar ends a name otherwise", &kTolerant, "x = :A$1", {"A"}, "x = ?$1"},
        {"question marks when asked", &kStrict, "a = ? and b = ?b", {"?", "b"}, "a = ? and b = ?"},
        {"question mark is text otherwise", &kTolerant, "a = ? and b = ?b", {}, "a = ? and b = ?b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> markers;
        const std::string out =
            ScanParamMarkers(row.text, *row.rules, [&](const ParamMarker& m) { markers.push_back(Describe(m)); });
        EXPECT_EQ(markers, row.markers);
        EXPECT_EQ(out, row.positional);
    }
}

TEST(ParamScanTest, MalformedText)
{
    struct Row {
        const char* name;
        const ParamScanRules* rules;
        const char* text;
        const char* error;  // nullptr: passes as text
    };
    const Row rows[] = {
        {"unfinished string, strict", &kStrict, "a = 'x :y", "Unfinished string in query"},
        {"unfinished string, tolerant", &kTolerant, "a = 'x :y", nullptr},
        {"unfinished comment, strict", &kStrict, "a /* :y", "Unfinished comment in query"},
        {"unfinished comment, tolerant", &kTolerant, "a /* :y", nullptr},
        {"unfinished quoted name under any rules", &kTolerant, "a = :\"x", "Unfinished quoted parameter name"},
        {"double colon, strict", &kStrict, "a::int", "Invalid parameter name"},
        {"colon before a digit, strict", &kStrict, "a = :1", "Invalid parameter name"},
        {"colon at the end, strict", &kStrict, "a = :", "Invalid parameter name"},
        {"cyrillic without high bytes, strict", &kStrict, "a = :Код", "Invalid parameter name"},
        {"colon at the end, tolerant", &kTolerant, "a = :", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto scan = [&] { return ScanParamMarkers(row.text, *row.rules, [](const ParamMarker&) {}); };
        if (!row.error) {
            EXPECT_EQ(scan(), row.text);
            continue;
        }
        try {
            scan();
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), row.error);
        }
    }
}

}  // namespace
}  // namespace db
