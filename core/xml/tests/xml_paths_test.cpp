// Node paths, date-time elements, visits by name, splitting and field maps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/xml/xml_document.h"
#include "core/xml/xml_field_map.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"

namespace core {
namespace {

TEST(XmlPaths, NodeByPath)
{
    TXMLDocument document;
    ASSERT_TRUE(document.LoadFromString("<root><a><b>first</b><b>second</b></a><a><b>other</b></a><e></e></root>"));
    TXMLNode* root = document.GetRoot();
    struct Row {
        const char* name;
        const char* path;
        const TXMLNode* expected;
    } rows[] = {
        {"root alone", "root", root},
        {"first b under first a", "root/a/b", root->GetChild(0)->GetChild(0)},
        {"other letter case", "Root/a", nullptr},
        {"empty piece", "root//a", nullptr},
        {"empty path", "", nullptr},
        {"trailing slash", "root/", root},
        {"missing child", "root/x", nullptr},
        {"leading slash", "/root", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(document.GetNodeByPath(row.path), row.expected);
    }
    EXPECT_EQ(document.GetNodeValueByPathDef("root/a/b", "def"), "first");
    EXPECT_EQ(document.GetNodeValueByPathDef("root/e", "def"), "");
    EXPECT_EQ(document.GetNodeValueByPathDef("root/none", "def"), "def");

    TXMLDocument empty;
    EXPECT_EQ(empty.GetNodeByPath("root"), nullptr);
    EXPECT_EQ(empty.GetNodeValueByPathDef("root", "def"), "def");
}

TEST(XmlPaths, DateTime)
{
    const char* full = "year='2026' month='12' day='16' hour='23' minute='5' second='59'";
    struct Row {
        const char* name;
        std::string attributes;
        bool expected;
    } rows[] = {
        {"all six", full, true},
        {"month 13", "year='2026' month='13' day='16' hour='23' minute='5' second='59'", false},
        {"second missing", "year='2026' month='12' day='16' hour='23' minute='5'", false},
        {"second no number", "year='2026' month='12' day='16' hour='23' minute='5' second='x'", false},
        {"hour 24", "year='2026' month='12' day='16' hour='24' minute='5' second='0'", false},
        {"negative minute", "year='2026' month='12' day='16' hour='1' minute='-1' second='0'", false},
        {"hexadecimal is no decimal", "year='2026' month='$C' day='16' hour='1' minute='1' second='0'", false},
        {"names are case-sensitive", "Year='2026' month='12' day='16' hour='23' minute='5' second='59'", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TXMLDocument document;
        ASSERT_TRUE(document.LoadFromString("<d " + row.attributes + "/>"));
        rtl::TDateTime value(0);
        EXPECT_EQ(document.GetRoot()->ExtractDateTime(value), row.expected);
        if (row.expected) {
            EXPECT_DOUBLE_EQ(value.Value(), rtl::EncodeDateTime(2026, 12, 16, 23, 5, 59, 0).Value());
        }
    }

    struct Raising {
        const char* name;
        const char* attributes;
    } raising[] = {
        {"31 April", "year='2026' month='4' day='31' hour='0' minute='0' second='0'"},
        {"29 February of a common year", "year='2025' month='2' day='29' hour='0' minute='0' second='0'"},
        {"year 0", "year='0' month='1' day='1' hour='0' minute='0' second='0'"},
        {"year 10000", "year='10000' month='1' day='1' hour='0' minute='0' second='0'"},
    };
    for (const Raising& row : raising) {
        SCOPED_TRACE(row.name);
        TXMLDocument document;
        ASSERT_TRUE(document.LoadFromString(std::string("<d ") + row.attributes + "/>"));
        rtl::TDateTime value(0);
        EXPECT_THROW(document.GetRoot()->ExtractDateTime(value), rtl::EConvertError);
    }
}

TEST(XmlPaths, ForEachChildVisitsOneNameInOrder)
{
    TXMLDocument document;
    ASSERT_TRUE(document.LoadFromString("<r><i>1</i><j>x</j><i>2</i><I>no</I><i>3</i></r>"));
    std::string seen;
    int marker = 0;
    document.GetRoot()->ForEachChild("i", &marker, [&](TXMLNode* child, void* parameter) {
        EXPECT_EQ(parameter, &marker);
        seen += child->GetValue();
        // Children added during the walk are not visited.
        child->GetParent()->AddChild("i", "new");
    });
    EXPECT_EQ(seen, "123");
}

TEST(XmlPaths, Substrings)
{
    using List = std::vector<std::string>;
    struct Row {
        const char* name;
        const char* text;
        bool trim;
        List expected;
    } rows[] = {
        {"final delimiter adds nothing", "a/b/", false, {"a", "b"}},
        {"leading delimiter gives an empty piece", "/a", false, {"", "a"}},
        {"empty text", "", false, {}},
        {"delimiter alone", "/", false, {""}},
        {"empty pieces between delimiters stay", "a//b", false, {"a", "", "b"}},
        {"two final delimiters", "a//", false, {"a", ""}},
        {"trimmed", " a \t/ b ", true, {"a", "b"}},
        {"not trimmed", " a / b ", false, {" a ", " b "}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(xml::Substrings(row.text, '/', row.trim), row.expected);
    }
}

TEST(XmlPaths, FieldMap)
{
    TNameValueArray map("ID=code; NAME = title ;QTY");
    ASSERT_EQ(map.GetCount(), 3);
    const char* names[] = {"ID", "NAME", "QTY"};
    const char* values[] = {"code", "title", "QTY"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(map.GetName(i), names[i]);
        EXPECT_EQ(map.GetValue(i), values[i]);
    }
    EXPECT_THROW(map.GetName(3), rtl::EListError);

    struct Row {
        const char* name;
        const char* defs;
        const char* field;
        bool mapped;
        const char* attribute;
    } rows[] = {
        {"mapped field", "ID=code; NAME = title ;QTY", "NAME", true, "title"},
        {"field of its own name", "ID=code; NAME = title ;QTY", "QTY", true, "QTY"},
        {"field outside the map", "ID=code; NAME = title ;QTY", "PRICE", false, ""},
        {"case counts", "ID=code; NAME = title ;QTY", "name", false, ""},
        {"first entry wins", "A=x;A=y", "A", true, "x"},
        {"value after the first =", "A=x=y", "A", true, "x=y"},
        {"empty map maps everything", "", "ANY", true, "ANY"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TNameValueArray m;
        m.ParseDefs(row.defs);
        std::string attribute;
        EXPECT_EQ(m.AttributeOfField(row.field, attribute), row.mapped);
        if (row.mapped) {
            EXPECT_EQ(attribute, row.attribute);
        }
    }
    std::string field;
    EXPECT_TRUE(map.FieldOfAttribute("title", field));
    EXPECT_EQ(field, "NAME");
    EXPECT_FALSE(map.FieldOfAttribute("NAME", field));
}

}  // namespace
}  // namespace core
