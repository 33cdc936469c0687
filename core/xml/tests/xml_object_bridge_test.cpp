// Published properties to and from attributes.
#include <gtest/gtest.h>

#include <string>

#include "core/xml/xml_document.h"
#include "platform/rtl/class_info.h"

namespace core {
namespace {

// Sample object with a whole number, a float and a text. The zeros and the empty name it starts
// with show which properties a read did not reach.
class TXmlWare : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::int32_t count = 0;
    double price = 0;
    std::string name;
};

// The order of the Prop calls is the order in which properties are read and written, and the tests
// count on it. The info is a function-local static: built on the first call, with the reference
// good from then on.
const rtl::ClassInfo& TXmlWare::StaticClassInfo()
{
    static const rtl::ClassInfo info = rtl::ClassBuilder<TXmlWare>("TXmlWare", &rtl::TObject::StaticClassInfo())
                                           .Prop("Count", &TXmlWare::count)
                                           .Prop("Price", &TXmlWare::price)
                                           .Prop("Name", &TXmlWare::name)
                                           .Build();
    return info;
}

// Inherits three properties the bridge can handle and adds a flag it can't. Its info names that of
// TXmlWare as parent, which is how the inherited ones are found.
class TXmlFlagged : public TXmlWare {
    NR_CLASS_INFO()
public:
    bool flag = false;
};

const rtl::ClassInfo& TXmlFlagged::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TXmlFlagged>("TXmlFlagged", &TXmlWare::StaticClassInfo()).Prop("Flag", &TXmlFlagged::flag).Build();
    return info;
}

// Its builder gets neither Prop nor Rtti, so the bridge treats it as a class without type
// information.
class TXmlPlain : public rtl::TObject {
    NR_CLASS_INFO()
};

const rtl::ClassInfo& TXmlPlain::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TXmlPlain>("TXmlPlain", &rtl::TObject::StaticClassInfo()).Build();
    return info;
}

// Rtti() without a Prop gives type information with no properties in it, a case with a message of
// its own.
class TXmlEmpty : public rtl::TObject {
    NR_CLASS_INFO()
};

const rtl::ClassInfo& TXmlEmpty::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TXmlEmpty>("TXmlEmpty", &rtl::TObject::StaticClassInfo()).Rtti().Build();
    return info;
}

TXMLNode* Load(TXMLDocument& document, const std::string& text)
{
    // EXPECT, because the ASSERT macros work only in functions returning void.
    EXPECT_TRUE(document.LoadFromString(text));
    return document.GetRoot();
}

TEST(XmlObjectBridge, ReadObject)
{
    struct Row {
        const char* name;
        const char* xml;
        // An empty list selects every property. One that isn't selected isn't missed either:
        // {"name", "count"} succeeds on an element without a price.
        std::initializer_list<std::string_view> names;
        bool result;
        std::int32_t count;
        double price;
        const char* wareName;
    } rows[] = {
        {"every property, names ignoring case", "<w COUNT='12' price='1.5' Name='АИ-95'/>", {}, true, 12, 1.5, "АИ-95"},
        {"locale separator accepted too", "<w count='1' price='2,25' name=''/>", {}, true, 1, 2.25, ""},
        {"stops at the first missing attribute", "<w count='3' name='x'/>", {}, false, 3, 0, ""},
        {"bad integer", "<w count='12x' price='1' name='x'/>", {}, false, 0, 0, ""},
        {"hexadecimal is no decimal", "<w count='$10' price='1' name='x'/>", {}, false, 0, 0, ""},
        {"bad float", "<w count='1' price='abc' name='x'/>", {}, false, 1, 0, ""},
        {"selected by name ignoring case", "<w price='7.5'/>", {"PRICE"}, true, 0, 7.5, ""},
        {"selected names only", "<w count='4' name='n'/>", {"name", "count"}, true, 4, 0, "n"},
    };
    // Properties are read in order until one fails, and those before it keep their new values.
    // With count='3' name='x' the count becomes 3, the missing price stops the read, and name
    // stays empty although it is there. "12x" is refused whole, not read as 12.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TXMLDocument document;
        TXmlWare ware;
        EXPECT_EQ(Load(document, row.xml)->ReadObject(ware, row.names), row.result);
        EXPECT_EQ(ware.count, row.count);
        EXPECT_DOUBLE_EQ(ware.price, row.price);
        EXPECT_EQ(ware.name, row.wareName);
    }
}

TEST(XmlObjectBridge, WriteObject)
{
    TXmlWare ware;
    ware.count = 12;
    ware.price = 2.5;
    ware.name = "Масло \"Лукойл\"";
    TXMLDocument document;
    // The attribute already there is matched ignoring case and overwritten in place, so it keeps
    // the spelling PRICE and index 0. The others are added behind it in property order, and the
    // last argument lowers their names.
    TXMLNode* node = Load(document, "<w PRICE='old'/>");
    EXPECT_TRUE(node->WriteObject(ware, {}, true));
    ASSERT_EQ(node->GetAttributeCount(), 3);
    EXPECT_EQ(node->GetAttribute(0)->GetName(), "PRICE");
    // Written with the comma; reading takes both comma and point, which lets the round trip below
    // work.
    EXPECT_EQ(node->GetAttribute(0)->GetValue(), "2,5");
    EXPECT_EQ(node->GetAttribute(1)->GetName(), "count");
    EXPECT_EQ(node->GetAttribute(1)->GetValue(), "12");
    EXPECT_EQ(node->GetAttribute(2)->GetName(), "name");
    EXPECT_EQ(node->GetAttribute(2)->GetValue(), "Масло \"Лукойл\"");

    TXMLNode* lowered = document.CreateNewRoot("w");
    EXPECT_TRUE(lowered->WriteObject(ware, {"Price"}, true));
    ASSERT_EQ(lowered->GetAttributeCount(), 1);
    EXPECT_EQ(lowered->GetAttribute(0)->GetName(), "price");
    EXPECT_EQ(lowered->GetAttribute(0)->GetValue(), "2,5");

    TXMLNode* plain = document.CreateNewRoot("w");
    EXPECT_TRUE(plain->WriteObject(ware, {"Price"}));
    ASSERT_EQ(plain->GetAttributeCount(), 1);
    EXPECT_EQ(plain->GetAttribute(0)->GetName(), "Price");

    // What is written reads back.
    TXMLNode* all = document.CreateNewRoot("w");
    all->WriteObject(ware);
    TXmlWare back;
    EXPECT_TRUE(all->ReadObject(back));
    EXPECT_EQ(back.count, 12);
    EXPECT_DOUBLE_EQ(back.price, 2.5);
    EXPECT_EQ(back.name, ware.name);
}

TEST(XmlObjectBridge, Errors)
{
    TXMLDocument document;
    // Has an attribute for every property, so an error can only come from the object or the list
    // of names.
    TXMLNode* node = Load(document, "<w count='1' price='1' name='x' flag='1'/>");
    // Gives the text of the exception, or "" when the call went through, so rows expected to
    // succeed fit the same table.
    auto message = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const rtl::Exception& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    TXmlWare ware;
    TXmlFlagged flagged;
    TXmlPlain plain;
    TXmlEmpty empty;
    struct Row {
        const char* name;
        std::function<void()> call;
        const char* error;
    } rows[] = {
        {"non-text entry", [&] { node->ReadObject(ware, std::vector<TVarRec>{TVarRec::OfInteger(1)}); },
         "Open array should contain only strings"},
        {"non-text entry on write",
         [&] { node->WriteObject(ware, std::vector<TVarRec>{TVarRec::OfAnsiString("Count"), TVarRec::OfBoolean(true)}, false); },
         "Open array should contain only strings"},
        {"text entries are fine", [&] { node->ReadObject(ware, std::vector<TVarRec>{TVarRec::OfAnsiString("count")}); }, ""},
        {"class without type information", [&] { node->ReadObject(plain); }, "Object doesn't contain RTTI"},
        {"class without properties", [&] { node->WriteObject(empty); }, "Object doesn't contain published properties"},
        {"unsupported kind on load", [&] { node->ReadObject(flagged); }, "Unsupported property type, cannot load: 3"},
        {"unsupported kind on save", [&] { node->WriteObject(flagged); }, "Unsupported property type, cannot save: 3"},
        {"unsupported kind not selected", [&] { node->ReadObject(flagged, {"count"}); }, ""},
    };
    // One wrong entry spoils a list even behind a good one. A property of an unsupported kind is
    // an error only when it is selected: the flagged object reads fine with count alone.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(message(row.call), row.error);
    }
}

}  // namespace
}  // namespace core
