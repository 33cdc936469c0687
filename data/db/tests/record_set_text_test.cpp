/*
 * Pins the text and XML forms of an array record set byte by byte, then feeds text back in to
 * check the reader. TextOf and Read are the two directions: one serializes into a memory stream
 * and returns its bytes, the other builds a new record set from such bytes and lets exceptions
 * through. Expected strings follow the one-byte code page and the comma decimal separator of the
 * output, so a change in either shows up here as a failed comparison.
 */
#include <gtest/gtest.h>

#include "core/streams/serialization_error.h"
#include "data/db/record_set.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

using rtl::Variant;

std::string TextOf(const TArrayRecordSet& rs, const std::string& name = {})
{
    rtl::TMemoryStream s;
    rs.SerializeOn(s, name);
    return s.Data();
}

// Reads the text the way the object reader does: the record set's own part
// after its class name.
std::unique_ptr<TArrayRecordSet> Read(const std::string& text)
{
    rtl::TMemoryStream s(text);
    auto rs = std::make_unique<TArrayRecordSet>();
    rs->DeserializeFrom(s, false);
    return rs;
}

TEST(RecordSetText, GoldenForms)
{
    auto rs = TRecordSet::CreateArray("a;b");
    // Without rows the Data part is left out altogether, rather than written as an empty list.
    EXPECT_EQ(TextOf(*rs), "{Fields='a;b'}");
    rs->AddRecord(std::vector<Variant>{Variant(1), Variant("x")});
    rs->AddRecord(std::vector<Variant>{Variant(2), Variant::Null()});
    // The first number in Data is the row count; the values follow row by row with no mark between
    // rows. Here 2 is the count, then 1 and 'x' form the first row, and 2 and NULL the second.
    EXPECT_EQ(TextOf(*rs), "{Fields='a;b' Data=(2 1 'x' 2 NULL)}");
    EXPECT_EQ(TextOf(*rs, "Rs"), "Rs={Fields='a;b' Data=(2 1 'x' 2 NULL)}");

    auto quotes = TRecordSet::CreateArrayInitialized(
        "t;d", std::vector<Variant>{Variant("O'Brien"), Variant(rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 250))});
    // A quote inside text is doubled. A date is an at sign followed by 17 digits from year to
    // milliseconds: 2024 03 05 14 07 09 250.
    EXPECT_EQ(TextOf(*quotes), "{Fields='t;d' Data=(1 'O''Brien' @20240305140709250)}");
    // Texts are written in code page 1251.
    auto cyr = TRecordSet::CreateArrayInitialized("Имя", std::vector<Variant>{Variant("Ёж")});
    // Each Cyrillic letter takes one byte in the output, so the three-letter field name becomes
    // three escapes.
    EXPECT_EQ(TextOf(*cyr), "{Fields='\xC8\xEC\xFF' Data=(1 '\xA8\xE6')}");
}

TEST(RecordSetText, ReadsBack)
{
    auto empty = Read("{Fields='a;b'}");
    EXPECT_EQ(empty->GetFieldCount(), 2);
    EXPECT_EQ(empty->GetRowCount(), 0);

    auto rs = Read("{Fields='a;b' Data=(2 1 'x' 2 NULL)}");
    ASSERT_EQ(rs->GetRowCount(), 2);
    // Reading leaves no current row, so the checks below name the row they want.
    EXPECT_EQ(rs->GetCurPosition(), -1);
    EXPECT_EQ(rs->GetRowFieldByIndexOrName(0, Variant("a")).IntValue(), 1);
    EXPECT_EQ(rs->GetRowFieldByIndexOrName(0, Variant("b")).StrValue(), "x");
    EXPECT_EQ(rs->GetRowFieldByIndexOrName(1, Variant("a")).IntValue(), 2);
    EXPECT_TRUE(rs->GetRowFieldByIndexOrName(1, Variant("b")).IsNull());

    // Values are parted by spaces, which leaves the comma free as decimal separator: 1,5 is the
    // single number 1.5. The getters below work straight after reading, without a move to the
    // first row.
    auto typed = Read("{Fields='t;d;f;b' Data=(1 'O''Brien' @20240305140709250 1,5 True)}");
    EXPECT_EQ(typed->GetStr("t", ""), "O'Brien");
    EXPECT_DOUBLE_EQ(typed->GetDateTime("d", rtl::TDateTime()).Value(),
                     rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 250).Value());
    EXPECT_DOUBLE_EQ(typed->GetNumber("f", 0), 1.5);
    EXPECT_TRUE(typed->GetBool("b", false));
}

TEST(RecordSetText, RoundTripThroughObjectReader)
{
    RegisterRecordSetClasses();
    auto rs = TRecordSet::CreateArrayInitialized("n;s", std::vector<Variant>{Variant(-7), Variant("a b")});
    rtl::TMemoryStream s;
    core::SerializeObject(rs.get(), s, "TArrayRecordSet");
    // Writing leaves the stream position at the end, so it has to go back to the start before
    // anything can be read.
    s.Seek(0, rtl::SeekOrigin::Begin);
    auto obj = core::DeserializeObject(s);
    // The pointer is borrowed from obj and stays valid only while obj lives. The cast gives null
    // for another class, and the assertion then ends the test before it is used.
    auto* back = dynamic_cast<TArrayRecordSet*>(obj.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetInt("n", 0), -7);
    EXPECT_EQ(back->GetStr("s", ""), "a b");
}

TEST(RecordSetText, MalformedInput)
{
    struct Row {
        const char* name;
        std::string text;
        const char* message;  // nullptr: any ESerializationError
    };
    // The announced count limits the values: with one field and a count of 1, a second value
    // stands where the closing parenthesis must be. A count above 2147483647 is a format error,
    // while that number itself is accepted.
    const Row rows[] = {
        {"data without parenthesis", "{Fields='a' Data=1 2}", "Неправильный формат данных: ожидался символ \"(\""},
        {"end inside data", "{Fields='a' Data=(2 1", "Неожиданный конец данных"},
        {"end after count", "{Fields='a' Data=(", "Неожиданный конец данных"},
        {"count not a number", "{Fields='a' Data=(x 1)}", "Неправильный формат данных"},
        {"negative count", "{Fields='a' Data=(-1 1)}", "Неправильный формат данных"},
        {"more values than count", "{Fields='a' Data=(1 1 2)}", "Неправильный формат данных"},
        {"data without fields", "{Fields='' Data=(1 1)}", "Неправильный формат данных"},
        {"unterminated text", "{Fields='a' Data=(1 'abc", "Неправильный формат данных"},
        {"unterminated field list", "{Fields='a", "Неправильный формат данных"},
        {"no closing brace", "{Fields='a'", "Неправильный формат данных"},
        {"bad date", "{Fields='a' Data=(1 @2024)}", nullptr},
        {"huge count", "{Fields='a' Data=(2147483647 1)}", nullptr},
        {"count beyond 32 bits", "{Fields='a' Data=(99999999999 1)}", "Неправильный формат данных"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            Read(row.text);
            if (row.message) ADD_FAILURE() << "no failure";
        } catch (const std::exception& e) {
            // A row without a message accepts either outcome. The huge count is read normally, as
            // the check after the loop shows.
            if (row.message) { EXPECT_EQ(std::string(e.what()), row.message); }
        }
    }
    // A huge announced count makes no rows by itself.
    auto rs = Read("{Fields='a' Data=(2147483647 1)}");
    EXPECT_EQ(rs->GetRowCount(), 1);
    // A short data part keeps the rows that arrived, padded with nulls.
    auto shorter = Read("{Fields='a;b' Data=(3 1 2 3)}");
    // Two fields and the values 1 2 3 give the rows (1, 2) and (3, NULL). The announced third row
    // is not made, because no value arrived for it.
    ASSERT_EQ(shorter->GetRowCount(), 2);
    // An integer variant picks the column by zero-based index, so 1 means field b.
    EXPECT_TRUE(shorter->GetRowFieldByIndexOrName(1, Variant(1)).IsNull());
    try {
        // Here a value is expected but the brace comes first, which fails in the value parser with
        // its own message instead of the general format message.
        Read("{Fields='a' Data=(1 })");
        ADD_FAILURE() << "no failure";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "empty val");
    }
}

TEST(RecordSetXml, EscapeTable)
{
    struct Row {
        const char* name;
        std::string in, out;
    };
    // Tab, carriage return and line feed become numeric references, because an XML parser would
    // otherwise normalize raw line breaks. An ampersand produced by an escape is not escaped
    // again: a less-than sign gives &lt; and not &amp;lt;.
    const Row rows[] = {
        {"less-than inside", "a<b", "a&lt;b"},
        {"less-than at the end", "x<", "x&lt;"},
        {"tab", "a\tb", "a&#9;b"},
        {"plain", "plain", "plain"},
        {"all five", "<>&\"'", "&lt;&gt;&amp;&quot;&apos;"},
        {"line break", "a\r\nb", "a&#13;&#10;b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(XmlEscape(row.in), row.out);
    }
}

TEST(RecordSetXml, GoldenForm)
{
    auto rs = TRecordSet::CreateArray("id;name;qty;none");
    rs->AddRecord(std::vector<Variant>{Variant(1), Variant("a<b\r\n"), Variant(1.5), Variant::Null()});
    rs->AddRecord(std::vector<Variant>{Variant(2), Variant("Ёж"), Variant(true), Variant()});
    rtl::TMemoryStream s;
    RecordSetToXml(*rs, "rows", s, 2);
    // The indent of 2 applies to the root element, and each nested level adds one space, giving 2,
    // 3 and 4. Null and empty variants both give an element without content. Line breaks of the
    // layout are raw, those of the data are escaped.
    EXPECT_EQ(s.Data(),
              "  <rows>\r\n"
              "   <rec>\r\n"
              "    <id>1</id>\r\n"
              "    <name>a&lt;b&#13;&#10;</name>\r\n"
              "    <qty>1,5</qty>\r\n"
              "    <none></none>\r\n"
              "   </rec>\r\n"
              "   <rec>\r\n"
              "    <id>2</id>\r\n"
              "    <name>\xA8\xE6</name>\r\n"
              "    <qty>True</qty>\r\n"
              "    <none></none>\r\n"
              "   </rec>\r\n"
              "  </rows>\r\n");
    rtl::TMemoryStream bare;
    RecordSetToXml(*TRecordSet::CreateArray("a"), "", bare, 0);
    EXPECT_EQ(bare.Data(), "");
}

}  // namespace
}  // namespace data
