// The XML writer: literal output, the encoding it declares and uses, and
// texts with markup and control characters coming back intact.
#include <gtest/gtest.h>

#include <string>

#include "core/xml/xml_document.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/stream.h"

namespace core {
namespace {

TEST(XmlWriter, LiteralOutput)
{
    struct Row {
        const char* name;
        bool indented;
        bool declared;
        const char* expected;
    } rows[] = {
        {"indented", true, false,
         "<order id=\"7\">\r\n"
         "    <line n=\"1\" />\r\n"
         "    <line>x</line>\r\n"
         "    <sub>\r\n"
         "        <leaf />\r\n"
         "        tail\r\n"
         "    </sub>\r\n"
         "</order>"},
        {"one line", false, false, "<order id=\"7\"><line n=\"1\" /><line>x</line><sub><leaf />  tail </sub></order>"},
        {"declared 1251", false, true,
         "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n"
         "<order id=\"7\"><line n=\"1\" /><line>x</line><sub><leaf />  tail </sub></order>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TXMLDocument document;
        document.Indented = row.indented;
        document.WriteDeclaration = row.declared;
        TXMLNode* root = document.CreateNewRoot("order");
        root->AddAttribute("id", 7);
        root->AddChild("line")->AddAttribute("n", "1");
        root->AddChild("line", "x");
        TXMLNode* sub = root->AddChild("sub", "  tail ");
        sub->AddChild("leaf");
        EXPECT_EQ(document.AsString(), row.expected);
    }
}

TEST(XmlWriter, RootWithoutValueAndChildren)
{
    TXMLDocument document;
    document.CreateNewRoot("root");
    EXPECT_EQ(document.AsString(), "<root />");
}

TEST(XmlWriter, SavingWithoutRootRaisesBeforeWriting)
{
    TXMLDocument document;
    rtl::TMemoryStream stream;
    try {
        document.SaveToStream(stream);
        FAIL() << "no error";
    } catch (const EXMLError& e) {
        EXPECT_STREQ(e.what(), "Cannot save document without root");
    }
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_THROW(document.AsString(), EXMLError);
}

// An indented file read back keeps its line breaks in the parents' values;
// the second save adds one indented line before each parent's closing tag,
// and the third equals the second.
TEST(XmlWriter, IndentedRoundTrip)
{
    TXMLDocument document;
    document.CreateNewRoot("a")->AddChild("b");
    const std::string first = document.AsString();
    EXPECT_EQ(first, "<a>\r\n    <b />\r\n</a>");
    ASSERT_TRUE(document.LoadFromString(first));
    EXPECT_EQ(document.GetRoot()->GetValue(), "\r\n    \r\n");
    const std::string second = document.AsString();
    EXPECT_EQ(second, "<a>\r\n    <b />\r\n    \r\n</a>");
    ASSERT_TRUE(document.LoadFromString(second));
    EXPECT_EQ(document.AsString(), second);
}

TEST(XmlWriter, EncodesTexts)
{
    struct Row {
        const char* name;
        std::string value;
        const char* asAttribute;
        const char* asText;
    } rows[] = {
        {"markup", "a<b&c", "a&lt;b&amp;c", "a&lt;b&amp;c"},
        {"quotes", "\"'>", "&quot;&apos;&gt;", "&quot;&apos;&gt;"},
        {"entity text stays text", "&amp;&#60;", "&amp;amp;&amp;#60;", "&amp;amp;&amp;#60;"},
        {"tab and line feed", "a\tb\nc", "a&#9;b&#10;c", "a\tb\nc"},
        {"carriage return", "x\r\ny", "x&#13;&#10;y", "x&#13;\ny"},
        {"control characters", std::string("\x01\x1F\x7F", 3), "&#1;&#31;\x7F", "&#1;&#31;\x7F"},
        {"zero byte", std::string("a\0b", 3), "a&#0;b", "a&#0;b"},
        {"Cyrillic and beyond", "Иванов 😀", "Иванов 😀", "Иванов 😀"},
        {"malformed UTF-8 becomes a replacement", "a\xFF", "a\xEF\xBF\xBD", "a\xEF\xBF\xBD"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TXMLDocument document;
        document.Indented = false;
        document.CreateNewRoot("r")->AddAttribute("v", row.value);
        EXPECT_EQ(document.AsString(), std::string("<r v=\"") + row.asAttribute + "\" />");
        document.CreateNewRoot("r")->SetValue(row.value);
        EXPECT_EQ(document.AsString(), std::string("<r>") + row.asText + "</r>");
        // The free functions other writers use give the same forms.
        EXPECT_EQ(XMLEncodeAttribute(row.value), row.asAttribute);
        EXPECT_EQ(XMLEncode(row.value), row.asText);
    }
    EXPECT_EQ(XMLEncode("a<b&c"), "a&lt;b&amp;c");
    EXPECT_EQ(XMLDecode("&amp;lt;"), "&lt;");
}

TEST(XmlWriter, DeclaresTheEncodingItUses)
{
    struct Row {
        const char* name;
        bool declared;
        const char* encoding;
        const char* elementName;
        std::string expected;
    } rows[] = {
        {"no declaration writes UTF-8", false, "Windows-1251", "w", "<w n=\"ёлка 中\">Бензин</w>"},
        {"1251 declared",
         true,
         "Windows-1251",
         "w",
         "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\r\n<w n=\"\xB8\xEB\xEA\xE0 &#20013;\">\xC1\xE5\xED\xE7\xE8\xED</w>"},
        {"1251 under another spelling", true, " CP1251 ", "w",
         "<?xml version=\"1.0\" encoding=\"CP1251\"?>\r\n<w n=\"\xB8\xEB\xEA\xE0 &#20013;\">\xC1\xE5\xED\xE7\xE8\xED</w>"},
        {"UTF-8 declared", true, "utf-8", "w",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<w n=\"ёлка 中\">Бензин</w>"},
        {"an encoding we do not write becomes UTF-8", true, "KOI8-R", "w",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<w n=\"ёлка 中\">Бензин</w>"},
        {"a name 1251 lacks makes the file UTF-8", true, "Windows-1251", "中",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<中 n=\"ёлка 中\">Бензин</中>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TXMLDocument document;
        document.Indented = false;
        document.WriteDeclaration = row.declared;
        document.Encoding = row.encoding;
        TXMLNode* root = document.CreateNewRoot(row.elementName);
        root->AddAttribute("n", "ёлка 中");
        root->SetValue("Бензин");
        const std::string saved = document.AsString();
        EXPECT_EQ(saved, row.expected);

        TXMLDocument back;
        ASSERT_TRUE(back.LoadFromString(saved));
        EXPECT_EQ(back.GetRoot()->GetName(), row.elementName);
        EXPECT_EQ(back.GetRoot()->GetAttribute(0)->GetValue(), "ёлка 中");
        EXPECT_EQ(back.GetRoot()->GetValue(), "Бензин");
    }
}

// Event records carry card numbers and holders' names: whatever they hold,
// the file stays well formed and every text comes back as it was.
TEST(XmlWriter, TextsComeBackIntact)
{
    const std::string texts[] = {
        "7789 0000 1111 2222",
        "ООО \"Ромашка\" & Co <VIP>",
        "it's > 5 & < 7",
        "&amp; &#38; &lt; ]]> <!-- -->",
        "line\r\nnext\rthird\nfourth",
        "\ttab  blanks  ",
        std::string("\x00\x01\x02\x08\x0B\x0C\x0E\x1B\x1F\x7F", 10),
        "Ёжик 😀 中文 €",
        "",
    };
    for (const bool indented : {false, true}) {
        for (const bool declared : {false, true}) {
            SCOPED_TRACE(std::string(indented ? "indented" : "one line") + (declared ? ", 1251" : ", UTF-8"));
            TXMLDocument document;
            document.Indented = indented;
            document.WriteDeclaration = declared;
            TXMLNode* root = document.CreateNewRoot("events");
            for (const std::string& text : texts) {
                TXMLNode* event = root->AddChild("event", text);
                event->AddAttribute("card", text);
                event->AddAttribute("holder", text);
            }
            const std::string saved = document.AsString();
            // No raw control character but the line breaks and tabs of text.
            for (const char c : saved) {
                const auto byte = static_cast<unsigned char>(c);
                EXPECT_TRUE(byte >= 0x20 || c == '\t' || c == '\n' || c == '\r') << int(byte);
            }
            TXMLDocument back;
            ASSERT_TRUE(back.LoadFromString(saved));
            ASSERT_EQ(back.GetRoot()->GetChildCount(), static_cast<int>(std::size(texts)));
            for (std::size_t i = 0; i < std::size(texts); ++i) {
                SCOPED_TRACE(i);
                const TXMLNode* event = back.GetRoot()->GetChild(static_cast<int>(i));
                EXPECT_EQ(event->GetValue(), texts[i]);
                EXPECT_EQ(event->GetAttributeByName("card")->GetValue(), texts[i]);
                EXPECT_EQ(event->GetAttributeByName("holder")->GetValue(), texts[i]);
            }
        }
    }
}

}  // namespace
}  // namespace core
