// Backslash node paths: selectors, finding with wildcards, values and
// attributes, opening with create, removing, and the typed values.
#include "core/xml/xml_node_path.h"

#include <gtest/gtest.h>

#include <string>

#include "core/xml/xml_document.h"
#include "platform/rtl/exceptions.h"

namespace core {
namespace {

// Order matters to the checks that go by index: the children of cfg are terminals, the two ports,
// the empty a, the a holding b, then n, i, f and e. Repeated names make the searches choose, n
// holds text that is no number, and e is empty.
const char kTerminals[] =
    "<cfg>"
    "<terminals><terminal id=\"3\">a</terminal><terminal id=\"7\" kind=\"x\">b</terminal></terminals>"
    "<port>COM1</port><port>COM2</port>"
    "<a/><a><b>deep</b></a>"
    "<n>yes</n><i>42</i><f>2.5</f><e></e>"
    "</cfg>";

// One string for the outcome of a search: name=value, then the first attribute, as in
// terminal=b.id=7, or "none" for null. Further attributes are left out, so a search by kind still
// shows id.
std::string Where(const TXMLNode* node)
{
    if (!node) return "none";
    std::string out = node->GetName() + "=" + node->GetValue();
    if (node->GetAttributeCount() > 0)
        out += "." + node->GetAttribute(0)->GetName() + "=" + node->GetAttribute(0)->GetValue();
    return out;
}

TEST(XmlNodePath, Selectors)
{
    struct Row {
        const char* segment;
        const char* name;
        const char* value;
        const char* attribute;
        // Parts that a segment doesn't give come out as "", so "port=" and "port" parse alike, and
        // an empty value can't be asked for as a condition. A dot ends the value: "terminal=b.id"
        // is value b and attribute id.
        const char* attributeValue;
    } rows[] = {
        {"terminal", "terminal", "", "", ""},
        {"port=COM2", "port", "COM2", "", ""},
        {"terminal.id=7", "terminal", "", "id", "7"},
        {"terminal=b.id", "terminal", "b", "id", ""},
        {"*", "*", "", "", ""},
        {"port=", "port", "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.segment);
        const TSelector s = ParseSelector(row.segment);
        EXPECT_EQ(s.Name, row.name);
        EXPECT_EQ(s.Value, row.value);
        EXPECT_EQ(s.AttributeName, row.attribute);
        EXPECT_EQ(s.AttributeValue, row.attributeValue);
    }
}

TEST(XmlNodePath, Finding)
{
    TXMLDocument document;
    ASSERT_TRUE(document.LoadFromString(kTerminals));
    TXMLNode* root = document.GetRoot();
    const std::string formatted = rtl::Format("%s\\%s.%s=%d", {"terminals", "terminal", "id", 7});
    struct Row {
        const char* name;
        std::string path;
        std::string found;
    } rows[] = {
        {"formatted path with attribute value", formatted, "terminal=b.id=7"},
        {"attribute value 3", "terminals\\terminal.id=3", "terminal=a.id=3"},
        {"attribute of no such value", "terminals\\terminal.id=9", "none"},
        {"attribute name alone", "terminals\\terminal.kind", "terminal=b.id=7"},
        {"* matches the first child of any name", "*", "terminals="},
        {"* inside a path", "terminals\\*", "terminal=a.id=3"},
        {"value must be equal exactly", "port=COM2", "port=COM2"},
        {"value differing in case", "port=com2", "none"},
        {"empty value is no condition", "port=", "port=COM1"},
        {"search backtracks into the second a", "a\\b", "b=deep"},
        {"empty path is the node itself", "", "cfg="},
        {"missing node", "terminals\\nothing", "none"},
        {"empty segment", "terminals\\\\terminal", "none"},
        {"trailing backslash", "terminals\\", "none"},
        {"segment without a name", "=COM1", "none"},
    };
    // A node that fits one segment isn't final. For a\b the first a has no b, so the search goes
    // back and tries the second a. An empty path is the starting node, but an empty segment inside
    // a path finds nothing.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Where(FindXmlNode(root, row.path)), row.found);
    }

    TFindXmlResults results;
    EXPECT_FALSE(FindXml(root, "a\\\\b", {}, results)) << "an empty segment has nothing to parse";
    // With no value given, having the attribute is enough, so the first terminal (id 3) is taken.
    // The empty {} is a filter that turns nothing away.
    ASSERT_TRUE(FindXml(root, "terminals\\terminal.id", {}, results));
    EXPECT_TRUE(results.Found);
    ASSERT_NE(results.Attribute, nullptr);
    EXPECT_EQ(results.Attribute->GetValue(), "3");
    EXPECT_EQ(results.Selector.Name, "terminal");
    // The filter is asked about a node that already fits the path; a refusal sends the search on
    // to the next one and doesn't end it.
    ASSERT_TRUE(FindXml(
        root, "terminals\\terminal", [](const TFindXmlResults& c) { return c.Node->GetValue() == "b"; }, results));
    EXPECT_EQ(Where(results.Node), "terminal=b.id=7") << "the filter passes over the first terminal";
}

TEST(XmlNodePath, OpeningWithCreate)
{
    TXMLDocument document;
    ASSERT_TRUE(document.LoadFromString(kTerminals));
    TXMLNode* root = document.GetRoot();
    TXMLNode* terminals = FindXmlNode(root, "terminals");
    ASSERT_NE(terminals, nullptr);

    // Compared by pointer with child 1, the terminal of id 7: an added copy would look the same
    // but be another node.
    EXPECT_EQ(OpenXmlNodeFmt(root, "%s\\%s.%s=%d", {"terminals", "terminal", "id", 7}, true), terminals->GetChild(1))
        << "an existing entry is opened, not added";
    EXPECT_EQ(terminals->GetChildCount(), 2);
    EXPECT_EQ(OpenXmlNodeFmt(root, "%s\\%s.%s=%d", {"terminals", "terminal", "id", 9}, false), nullptr);
    TXMLNode* added = OpenXmlNodeFmt(root, "%s\\%s.%s=%d", {"terminals", "terminal", "id", 9}, true);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(terminals->GetChildCount(), 3);
    EXPECT_EQ(Where(added), "terminal=.id=9");

    // The path starts at a node that doesn't exist, so the chain is made from the selectors
    // themselves: a value becomes the node's value, an attribute condition becomes an attribute.
    TXMLNode* made = OpenXmlNode(root, "new\\inner=v\\leaf.k=1", true);
    EXPECT_EQ(Where(made), "leaf=.k=1");
    EXPECT_EQ(Where(FindXmlNode(root, "new\\inner")), "inner=v");
    // The whole path has to be searched before anything is made. Creating segment by segment would
    // stop at the first a and give it a b; the next check sees child 3, that first a, still empty.
    EXPECT_EQ(OpenXmlNode(root, "a\\b", true), FindXmlNode(root, "a\\b"))
        << "found in the second a, not added to the first";
    EXPECT_EQ(root->GetChild(3)->GetChildCount(), 0);
    EXPECT_EQ(OpenXmlNode(root, "nothing\\*", true), nullptr) << "a wildcard is never created";
}

TEST(XmlNodePath, RemovingAndClearing)
{
    TXMLDocument document;
    ASSERT_TRUE(document.LoadFromString(kTerminals));
    TXMLNode* root = document.GetRoot();
    EXPECT_TRUE(RemoveXmlNodeFmt(root, "terminals\\terminal.id=%d", {3}));
    EXPECT_EQ(Where(FindXmlNode(root, "terminals\\terminal")), "terminal=b.id=7");
    EXPECT_FALSE(RemoveXmlNode(root, "terminals\\terminal.id=3"));
    // An empty path finds the starting node itself, and removing refuses that.
    EXPECT_FALSE(RemoveXmlNode(root, "")) << "the starting node stays";
    EXPECT_TRUE(ClearNode(root, "terminals"));
    EXPECT_EQ(FindXmlNode(root, "terminals")->GetChildCount(), 0);
    EXPECT_FALSE(ClearNode(root, "missing"));
}

TEST(XmlNodePath, TypedValues)
{
    TXMLDocument document;
    ASSERT_TRUE(document.LoadFromString(kTerminals));
    TXMLNode* root = document.GetRoot();

    EXPECT_EQ(NodeAsStr(root, "port"), "COM1");
    EXPECT_EQ(NodeAsStrDef(root, "missing", "d"), "d");
    EXPECT_EQ(NodeAsInt(root, "i"), 42);
    EXPECT_EQ(NodeAsIntDef(root, "missing", 5), 5);
    EXPECT_TRUE(NodeAsBool(root, "i"));
    EXPECT_DOUBLE_EQ(NodeAsFloatDef(root, "missing", 1.5), 1.5);

    // For whole numbers and floats the default stands in for a missing node only; a text that
    // can't be read still raises. NodeAsBoolDef differs: it falls back to the default for
    // unreadable text as well, as the checks after this table show.
    struct Row {
        const char* name;
        std::function<void()> read;
    } failing[] = {
        {"NodeAsIntDef on text that is no number", [&] { NodeAsIntDef(root, "n", 1); }},
        {"NodeAsFloatDef on text that is no number", [&] { NodeAsFloatDef(root, "n", 1.0); }},
        {"NodeAsBool on text that is no number", [&] { NodeAsBool(root, "n"); }},
        {"NodeAsInt on an empty node", [&] { NodeAsInt(root, "e"); }},
    };
    for (const Row& row : failing) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(row.read(), rtl::EConvertError);
    }
    EXPECT_TRUE(NodeAsBoolDef(root, "n", true)) << "yes is no number: the default";
    EXPECT_FALSE(NodeAsBoolDef(root, "n", false));
    EXPECT_FALSE(NodeAsBoolDef(root, "missing", false));
    EXPECT_TRUE(NodeAsBoolDef(root, "i", false));

    try {
        NodeAsStr(root, "terminals\\none");
        ADD_FAILURE() << "no error";
    } catch (const EXMLError& e) {
        EXPECT_STREQ(e.what(), "Узел по указанному пути не найден: \"terminals\\none\"");
    }
    EXPECT_THROW(SetNodeAsStr(root, "x\\y", "v", false), EXMLError);
    // With create off, the failing write must not leave a half-made path behind.
    EXPECT_EQ(FindXmlNode(root, "x"), nullptr);

    // Without the last argument the path is made, which is what lets set come into being here.
    SetNodeAsInt(root, "set\\int", -17);
    SetNodeAsBool(root, "set\\bool", true);
    SetNodeAsFloat(root, "set\\float", 0.125);
    SetNodeAsStr(root, "port", "COM9", false);
    EXPECT_EQ(NodeAsStr(root, "set\\int"), "-17");
    EXPECT_EQ(NodeAsStr(root, "set\\bool"), "1");
    EXPECT_DOUBLE_EQ(NodeAsFloat(root, "set\\float"), 0.125);
    EXPECT_EQ(NodeAsStr(root, "port"), "COM9");
}

}  // namespace
}  // namespace core
