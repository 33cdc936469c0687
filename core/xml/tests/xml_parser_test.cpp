// The XML reader: what documents become, what it refuses with which message
// and where, and how declared encodings are decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/xml/tests/xml_test_util.h"
#include "core/xml/xml_document.h"
#include "platform/rtl/stream.h"

namespace core {
namespace {

using xmltest::LoadLogged;

// A compact picture of a tree: name[attr=value,...]"value"{children}.
std::string Describe(const TXMLNode& node)
{
    // Empty parts are left out, so <a x='1'>p<b/></a> gives a[x=1]"p"{b} and an empty element
    // gives just its name. Values aren't escaped; the picture is for comparing, not for parsing
    // back.
    std::string out = node.GetName();
    if (node.GetAttributeCount() > 0) {
        out += "[";
        for (int i = 0; i < node.GetAttributeCount(); ++i) {
            if (i)
                out += ",";
            out += node.GetAttribute(i)->GetName() + "=" + node.GetAttribute(i)->GetValue();
        }
        out += "]";
    }
    if (!node.GetValue().empty())
        out += "\"" + node.GetValue() + "\"";
    if (node.GetChildCount() > 0) {
        out += "{";
        for (int i = 0; i < node.GetChildCount(); ++i)
            out += (i ? "," : "") + Describe(*node.GetChild(i));
        out += "}";
    }
    return out;
}

TEST(XmlParser, DocumentsAndWhatTheyBecome)
{
    struct Row {
        const char* name;
        std::string input;
        bool unquoted;
        const char* tree;
    } rows[] = {
        {"empty element", "<a/>", false, "a"},
        {"empty element with blank", "<a />", false, "a"},
        {"open and close", "<a></a>", false, "a"},
        {"text around a child is one value", "<a>x<b/>y</a>", false, "a\"xy\"{b}"},
        {"apostrophes", "<a x='1'/>", false, "a[x=1]"},
        {"double quotes", "<a x=\"1\"/>", false, "a[x=1]"},
        {"unquoted when allowed", "<a x=1/>", true, "a[x=1]"},
        {"unquoted up to a blank", "<a x=1 y=2>v</a>", true, "a[x=1,y=2]\"v\""},
        {"entity of an entity decodes once", "<a>&amp;lt;</a>", false, "a\"&lt;\""},
        {"five entities", "<a v=\"&lt;&gt;&apos;&quot;&amp;\"/>", false, "a[v=<>'\"&]"},
        {"unknown entity stays", "<a>&lol; &nbsp; & x</a>", false, "a\"&lol; &nbsp; & x\""},
        {"numeric references", "<a>&#65;&#x42;&#X43;&#1046;</a>", false, "a\"ABCЖ\""},
        {"reference to no character stays", "<a>&#xD800;&#1114112;&#;&#x;&#12a;&#65</a>", false,
         "a\"&#xD800;&#1114112;&#;&#x;&#12a;&#65\""},
        {"trailing blanks and line breaks", "<a/>\r\n \t\r\n", false, "a"},
        {"digit later in a name", "<a x1='2' y-z.w:v_u='3'/>", false, "a[x1=2,y-z.w:v_u=3]"},
        {"two attributes of one name stay", "<a x='1' x='2'/>", false, "a[x=1,x=2]"},
        {"comments in content and tag", "<a <!-- c -->x='1'>p<!-- -- - --->q</a>", false, "a[x=1]\"pq\""},
        {"comment ends at dashes and >", "<a><!-- a->b --->x</a>", false, "a\"x\""},
        {"declaration then blanks", "<?xml version=\"1.0\"?>\r\n<a/>", false, "a"},
        {"blanks before a child and a closing name", "<a>< b/></ a >", false, "a{b}"},
        {"nested and repeated", "<r><i n='1'/><i n='2'><j/></i></r>", false, "r{i[n=1],i[n=2]{j}}"},
        {"apostrophe inside double quotes", "<a t=\"it's <b>\"/>", false, "a[t=it's <b>]"},
        {"names outside ASCII", "<Товар Цена='5'/>", false, "Товар[Цена=5]"},
    };
    // Text on both sides of a child is joined into one value, xy. Decoded text isn't looked at
    // again, so &amp;lt; ends as &lt;. References that name no character stay as written: D800 is
    // a surrogate, and 1114112 is 0x110000, one past the last code point. A comment ends at the
    // first --> however many dashes stand before it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TXMLDocument document;
        // Set before the load, since it decides how the attributes are read.
        document.AllowUnquotedValues = row.unquoted;
        const auto outcome = LoadLogged(document, row.input);
        ASSERT_TRUE(outcome.loaded) << outcome.logged;
        EXPECT_EQ(Describe(*document.GetRoot()), row.tree);
    }
}

TEST(XmlParser, MalformedInputIsRefusedWithPlaceAndReason)
{
    // A doctype is refused at its "!", in column 2, so the entities it declares aren't expanded.
    struct Row {
        const char* name;
        std::string input;
        const char* logged;  // the end of the log line
    } rows[] = {
        {"empty stream", "", "line 1, column 0: Unexpected end of stream"},
        {"leading blank", " <a/>", "line 1, column 1: Unexpected symbol"},
        {"byte-order mark", "\xEF\xBB\xBF<a/>", "line 1, column 1: Unexpected symbol"},
        {"comment before the root", "<!-- c --><a/>", "line 1, column 2: node name expected"},
        {"doctype before the root", "<!DOCTYPE a><a/>", "line 1, column 2: node name expected"},
        {"billion laughs", "<!DOCTYPE lolz [<!ENTITY lol \"lol\">]><lolz>&lol;</lolz>",
         "line 1, column 2: node name expected"},
        {"CDATA section", "<a><![CDATA[x]]></a>", "line 1, column 6: Unexpected symbol: [ (#91)"},
        {"text after the root", "<a/>x", "line 1, column 5: Unexpected character after last close tag"},
        {"second root", "<a/><b/>", "line 1, column 5: Unexpected character after last close tag"},
        {"closing name in other case", "<b></B>", "line 1, column 7: Unexpected end of element"},
        {"attribute name with a leading digit", "<a 1x='2'/>", "line 1, column 4: attribute name expected"},
        {"attribute without value", "<a x/>", "line 1, column 5: = expected"},
        {"unquoted value", "<a x=1/>", "line 1, column 6: ' or \" expected"},
        {"unclosed value", "<a x='1", "line 1, column 7: Unexpected end of stream"},
        {"unclosed element", "<a>", "line 1, column 3: Unexpected end of stream"},
        {"second declaration", "<?xml?><?xml?><a/>", "line 1, column 9: Document params already parsed"},
        {"declaration not closed by >", "<?xml version='1.0'?x<a/>",
         "line 1, column 21: Unexpected symbol: x (#120)"},
        {"bad character after a name", "<a$>", "line 1, column 3: Unexpected symbol: $"},
        {"bad character after a slash", "<a/x>", "line 1, column 4: Unexpected symbol: x"},
        {"closing tag without >", "<a></a  x>", "line 1, column 9: > expected"},
        {"closing tag of another element", "<a>\n  <b>\n</a>", "line 3, column 4: Unexpected end of element"},
        {"columns count characters", "<a>Привет<b x=1/></a>", "line 1, column 15: ' or \" expected"},
        {"unsupported encoding", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><a/>",
         "line 1, column 40: Unsupported encoding: KOI8-R"},
        {"encoding without quotes", "<?xml version=\"1.0\" encoding=UTF-8?><a/>",
         "line 1, column 37: Bad encoding declaration"},
        {"bytes that are no UTF-8", "<a>\xFF\xFE</a>", "line 1, column 6: Invalid UTF-8 text"},
        {"1251 bytes without declaration", "<a x='\xCF\xF0\xE8'/>", "line 1, column 10: Invalid UTF-8 text"},
        {"comment not closed", "<a><!-- x -></a>", "line 1, column 16: Unexpected end of stream"},
    };
    // Columns start at 1 and point at the offending character; when the text just ends they stand
    // at the last one read, or at 0 if there was none. Characters count, not bytes: in <a>Привет<b
    // x=1/> the 1 comes after 3 + 6 + 5 characters, so it is column 15, though it is byte 21.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TXMLDocument document;
        // An old root gives the null check below something to prove: a refused load takes away the
        // tree that was there.
        document.CreateNewRoot("old");
        // Bad bytes are reported where their text ends: <a> and two such bytes fill 5 columns, and
        // the error stands at 6, on the next tag. An unknown encoding is likewise reported behind
        // its declaration, which is 39 characters long, so at column 40.
        const auto outcome = LoadLogged(document, row.input);
        EXPECT_FALSE(outcome.loaded);
        EXPECT_EQ(document.GetRoot(), nullptr);
        const std::string expected = std::string("XML parse error at ") + row.logged;
        // Without this, a shorter log line would make the subtraction wrap round and substr throw
        // out_of_range.
        ASSERT_GE(outcome.logged.size(), expected.size()) << outcome.logged;
        EXPECT_EQ(outcome.logged.substr(outcome.logged.size() - expected.size()), expected) << outcome.logged;
    }
}

TEST(XmlParser, ElementsKnowTheirLineAndAFailedLoadItsContext)
{
    TXMLDocument document;
    ASSERT_TRUE(document.LoadFromString("<r>\n  <a/>\n\n  <b\n   x='1'><c/></b>\n</r>"));
    TXMLNode& root = *document.GetRoot();
    EXPECT_EQ(root.GetSourceLine(), 1);
    EXPECT_EQ(root.GetChild(0)->GetSourceLine(), 2);
    EXPECT_EQ(root.GetChild(1)->GetSourceLine(), 4) << "the line of the name, not of the attributes";
    EXPECT_EQ(root.GetChild(1)->GetChild(0)->GetSourceLine(), 5);
    EXPECT_TRUE(document.LastLoadError().message.empty());
    EXPECT_EQ(root.AddChild("made")->GetSourceLine(), 0) << "made in code";

    struct Row {
        const char* name;
        std::string input;
        int line;
        const char* open;
        int openLine;
        const char* found;
    } rows[] = {
        {"element left open", "<r>\n<band>\n<text/>\n", 3, "band", 2, ""},
        {"closing tag of another element", "<r>\n  <b>\n</r>", 3, "b", 2, "r"},
        {"bad byte at the top level", "x", 1, "", 0, ""},
    };
    // One document serves the rows, so each failure has to replace the record of the one before:
    // the last row would otherwise still show b and r.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(document.LoadFromString(row.input));
        const TXMLLoadError& e = document.LastLoadError();
        EXPECT_FALSE(e.message.empty());
        EXPECT_EQ(e.line, row.line);
        EXPECT_EQ(e.openElement, row.open);
        EXPECT_EQ(e.openElementLine, row.openLine);
        EXPECT_EQ(e.foundName, row.found);
    }
    EXPECT_TRUE(document.LoadFromString("<a/>"));
    EXPECT_TRUE(document.LastLoadError().message.empty()) << "a good load clears the last error";
}

TEST(XmlParser, NestingIsBounded)
{
    std::string deep;
    // One level too many, and no closing tags. If the limit didn't hold, the load would still
    // fail, but for the end of the stream; hence the check of the message.
    for (int i = 0; i < kMaxXmlDepth + 1; ++i) deep += "<a>";
    TXMLDocument document;
    const auto outcome = LoadLogged(document, deep);
    EXPECT_FALSE(outcome.loaded);
    EXPECT_NE(outcome.logged.find("Elements nested too deep"), std::string::npos) << outcome.logged;

    std::string fits;
    // Exactly kMaxXmlDepth levels still load, so the limit itself is allowed.
    for (int i = 0; i < kMaxXmlDepth; ++i) fits += "<a>";
    for (int i = 0; i < kMaxXmlDepth; ++i) fits += "</a>";
    EXPECT_TRUE(document.LoadFromString(fits));
}

TEST(XmlParser, DecodesByTheDeclaredEncoding)
{
    struct Row {
        const char* name;
        std::string input;
        const char* tree;
    } rows[] = {
        {"windows-1251", "<?xml version=\"1.0\" encoding=\"Windows-1251\"?><w n=\"\xC1\xE5\xED\xE7\xE8\xED\">\xC0\xC8-95</w>",
         "w[n=Бензин]\"АИ-95\""},
        {"cp1251 in apostrophes", "<?xml version='1.0' encoding='cp1251'?><w>\xB8\xEB\xEA\xE0</w>", "w\"ёлка\""},
        {"1251 element names", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><\xD2\xEE\xE2\xE0\xF0/>", "Товар"},
        {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w n=\"Бензин\"/>", "w[n=Бензин]"},
        {"no declaration is UTF-8", "<w>ёлка 😀</w>", "w\"ёлка 😀\""},
        {"declaration without encoding is UTF-8", "<?xml version=\"1.0\"?><w>ё</w>", "w\"ё\""},
        {"other instruction is no declaration", "<?xml-stylesheet encoding=\"cp1251\"?><w>ё</w>", "w\"ё\""},
        {"reference to a character 1251 lacks", "<?xml version=\"1.0\" encoding=\"Windows-1251\"?><w>&#20013;</w>",
         "w\"中\""},
    };
    // The declared encoding is matched ignoring case, and cp1251 means the same as windows-1251.
    // The stylesheet instruction names cp1251 too, yet ё is still read as UTF-8, since it is no
    // declaration. A numeric reference doesn't depend on the encoding, so 20013 gives 中 (U+4E2D)
    // in a 1251 text.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TXMLDocument document;
        const auto outcome = LoadLogged(document, row.input);
        ASSERT_TRUE(outcome.loaded) << outcome.logged;
        EXPECT_EQ(Describe(*document.GetRoot()), row.tree);
    }
}

// Block boundaries: the reader refills every 4096 bytes and pushes back
// across none of them.
TEST(XmlParser, LongDocumentsCrossBlocks)
{
    std::string input = "<r>";
    // Entries take 15 to 18 bytes, about 34,900 in all, so the text spans nine blocks and the
    // block ends fall at different points of an entry.
    for (int i = 0; i < 2000; ++i) input += "<i n='" + std::to_string(i) + "'>ё</i>";
    input += "</r>";
    TXMLDocument document;
    ASSERT_TRUE(document.LoadFromString(input));
    ASSERT_EQ(document.GetRoot()->GetChildCount(), 2000);
    EXPECT_EQ(document.GetRoot()->GetChild(1999)->GetAttribute(0)->GetValue(), "1999");
    EXPECT_EQ(document.GetRoot()->GetChild(1999)->GetValue(), "ё");
}

// Names, texts and blanks are taken a run at a time: wherever a block ends
// (inside a long text, a long name, a run of blanks or on the offending
// byte itself) the error still stands at the offending byte's own line and
// column, and what was read before it is whole.
TEST(XmlParser, PositionsHoldWhereverABlockEnds)
{
    const std::string name(40, 'n');
    // The # stands at offset 4059 + shift. At shift 37 that is 4096, the first byte after a full
    // block; larger shifts move the block end back through the blanks, the attribute and the name,
    // and from 93 on into the long text.
    for (int shift = 0; shift < 120; ++shift) {
        std::string input = "<r>\n" + std::string(4000 + shift, 't') + "\n<" + name + "   a='1'\n  \t #/></r>";
        const std::size_t bad = input.find('#');
        const auto lineStart = input.rfind('\n', bad) + 1;
        const auto line = 1 + static_cast<std::int32_t>(std::count(input.begin(), input.begin() + bad, '\n'));
        TXMLDocument document;
        EXPECT_FALSE(document.LoadFromString(input)) << shift;
        EXPECT_EQ(document.LastLoadError().line, line) << shift;
        EXPECT_EQ(document.LastLoadError().column, static_cast<std::int32_t>(bad - lineStart + 1)) << shift;
        // The tag isn't finished at the #, but its element already counts as open once the name
        // has been read.
        EXPECT_EQ(document.LastLoadError().openElement, name) << shift;
    }
    // Here the name starts at offset 4064 + shift, so a 4096-byte block ends inside it or just
    // before it up to shift 32, and inside the long text from 34 on.
    for (int shift = 0; shift < 60; ++shift) {
        const std::string text(4060 + shift, 'x');
        TXMLDocument document;
        ASSERT_TRUE(document.LoadFromString("<r>" + text + "<" + name + " a = 'v'/>  </r>")) << shift;
        // The two blanks behind the child belong to the value of r, joined to the text before it.
        EXPECT_EQ(document.GetRoot()->GetValue(), text + "  ") << shift;
        EXPECT_EQ(document.GetRoot()->GetChild(0)->GetName(), name) << shift;
        EXPECT_EQ(document.GetRoot()->GetChild(0)->GetAttribute(0)->GetValue(), "v") << shift;
    }
}

// Lines and columns are counted only when asked for, from a mark that a
// stream's reader carries from block to block: a document handed over in
// pieces of any size (a line feed ending one piece, a UTF-8 character split
// between two, the error's byte first in a piece) reads as the whole text
// does, to the element lines and the error's place.
TEST(XmlParser, AStreamInPiecesReadsAsTheWholeText)
{
    // A stream that hands out at most piece_ bytes a call, however many are asked for, which puts
    // the seams where the test wants them.
    class TPieces : public rtl::TStream {
    public:
        TPieces(std::string bytes, std::int64_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
        std::int64_t Read(void* buffer, std::int64_t count) override
        {
            // The least of what is asked, the piece and what is left: 10 bytes in pieces of 4 come
            // as 4, 4, 2 and then 0, which tells the reader that the stream has ended.
            const std::int64_t n =
                std::min({count, piece_, static_cast<std::int64_t>(bytes_.size()) - at_});
            std::memcpy(buffer, bytes_.data() + at_, static_cast<std::size_t>(n));
            at_ += n;
            return n;
        }
        std::int64_t Write(const void*, std::int64_t) override { return 0; }
        // Only reports the place and moves nothing, so the reader has to get by with reading
        // forward.
        std::int64_t Seek(std::int64_t, rtl::SeekOrigin) override { return at_; }

    private:
        std::string bytes_;
        std::int64_t piece_;
        std::int64_t at_ = 0;
    };
    // Lists name and line of each element in document order, as in "r:1 a:2 ". The stack stands in
    // for recursion; children are pushed last first, so that the first one is popped next.
    const auto lines = [](const TXMLNode& root) {
        std::string out;
        std::vector<const TXMLNode*> open{&root};
        while (!open.empty()) {
            const TXMLNode* node = open.back();
            open.pop_back();
            out += node->GetName() + ":" + std::to_string(node->GetSourceLine()) + " ";
            for (int i = node->GetChildCount() - 1; i >= 0; --i) open.push_back(node->GetChild(i));
        }
        return out;
    };
    std::string longText = "<?xml version='1.0'?>\n<list>\n";
    for (int i = 0; i < 400; ++i)
        longText += "  <row n='" + std::to_string(i) + "'>строка " + std::to_string(i) + "</row>\n";
    const struct {
        const char* name;
        std::string input;
        bool loads;
    } rows[] = {
        {"UTF-8 over many lines", "<r>\n  <a t='ёж'>\n    текст\r\n  </a>\n  <b/>\n</r>\n", true},
        {"blocks of a long document", longText + "</list>\n", true},
        {"error after Cyrillic in UTF-8", "<r>\n  <a>ёжик</a>\n  <b  ж='1' #/>\n</r>", false},
        {"error after a long document", longText + "  <row n='x' $/>\n</list>", false},
        {"error on a line feed", "<r>\n<a\n", false},
        {"1251 by its declaration",
         "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<r>\r\n <\xE8\xEC\xFF a='\xCF'>\xD2\xE5</\xE8\xEC\xFF>\r\n <b %/>"
         "</r>",
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The text loaded whole is the measure: the table fixes only whether it loads, and the
        // rest is compared with this document.
        TXMLDocument whole;
        ASSERT_EQ(whole.LoadFromString(row.input), row.loads) << whole.LastLoadError().message;
        // Pieces of 1 split every multi-byte character. 4095 is one short of the reader's block
        // and 4096 just as long.
        for (const std::int64_t piece : {1, 2, 3, 5, 7, 64, 4095, 4096}) {
            SCOPED_TRACE(piece);
            TPieces stream(row.input, piece);
            TXMLDocument pieces;
            ASSERT_EQ(pieces.LoadFromStream(stream), row.loads);
            const TXMLLoadError& a = whole.LastLoadError();
            const TXMLLoadError& b = pieces.LastLoadError();
            EXPECT_EQ(b.message, a.message);
            EXPECT_EQ(b.line, a.line);
            EXPECT_EQ(b.column, a.column);
            EXPECT_EQ(b.openElement, a.openElement);
            EXPECT_EQ(b.openElementLine, a.openElementLine);
            if (row.loads) {
                EXPECT_EQ(lines(*pieces.GetRoot()), lines(*whole.GetRoot()));
                EXPECT_EQ(Describe(*pieces.GetRoot()), Describe(*whole.GetRoot()));
            }
        }
    }
    // The whole text itself, counted by hand.
    TXMLDocument document;
    EXPECT_FALSE(document.LoadFromString("<r>\n  <a>ёжик</a>\n  <b  ж='1' #/>\n</r>"));
    EXPECT_EQ(document.LastLoadError().line, 3);
    EXPECT_EQ(document.LastLoadError().column, 13) << "characters, not bytes";
    EXPECT_FALSE(document.LoadFromString("<r>\n<a\n"));
    EXPECT_EQ(document.LastLoadError().line, 2);
    EXPECT_EQ(document.LastLoadError().column, 3) << "the line feed ends its own line";
    ASSERT_TRUE(document.LoadFromString(longText + "</list>\n"));
    EXPECT_EQ(document.GetRoot()->GetChild(399)->GetSourceLine(), 402);
}

TEST(XmlParser, AFailedLoadLeavesTheDocumentEmptyButTheSwitches)
{
    TXMLDocument document;
    // Indented is on by default, so finding it off at the end shows that neither a good load nor a
    // failed one puts the switch back.
    document.Indented = false;
    ASSERT_TRUE(document.LoadFromString("<a/>"));
    EXPECT_FALSE(document.LoadFromString("<a>"));
    EXPECT_EQ(document.GetRoot(), nullptr);
    EXPECT_FALSE(document.LoadFromString(""));
    EXPECT_FALSE(document.Indented);
}

}  // namespace
}  // namespace core
