// Records of a data set to children of a node and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/xml/xml_document.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/db/tests/vector_data_set.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"

namespace core {
namespace {

using db::TFieldType;
using db::testing::VectorDataSet;

// Exercises LoadFromDataset and SaveToDataset of an XML node, with field maps and converters,
// against a test data set. Define creates the fields and opens the set, Fill then posts Goods
// records, and Describe flattens the resulting children into strings to compare. The saving tests
// go the other way, from parsed XML into a set that Define has opened but left without records.
// Besides the values, the tests check what the caller gets back: cursor position, enabled controls
// and no record left in editing, also after an exception.
struct Goods {
    int id;
    const char* name;  // nullptr: null
    double price;
    bool hasDate;
    int year, month, day;
};

void Define(VectorDataSet& ds)
{
    ds.CreateField("ID", TFieldType::ftInteger);
    ds.CreateField("NAME", TFieldType::ftString, 40);
    ds.CreateField("PRICE", TFieldType::ftFloat);
    ds.CreateField("SOLD", TFieldType::ftDate);
    ds.Open();
}

void Fill(VectorDataSet& ds, const std::vector<Goods>& rows)
{
    for (const Goods& g : rows) {
        ds.Append();
        ds.FieldByName("ID").SetAsInteger(g.id);
        // A nullptr name skips the assignment, leaving the field null in the new record; SOLD
        // works the same way through hasDate, so the zero date parts of such a row never reach
        // EncodeDate.
        if (g.name)
            ds.FieldByName("NAME").SetAsString(g.name);
        ds.FieldByName("PRICE").SetAsFloat(g.price);
        if (g.hasDate)
            ds.FieldByName("SOLD").SetAsDateTime(rtl::EncodeDate(g.year, g.month, g.day));
        ds.Post();
    }
}

// "name=value" of every attribute, joined by " ", one entry per child.
std::vector<std::string> Describe(const TXMLNode& node)
{
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < node.GetChildCount(); ++i) {
        const TXMLNode* child = node.GetChild(i);
        // An attribute with empty text shows as "SOLD=", while one that was left out does not show
        // at all, so a comparison tells the two apart.
        std::string line = child->GetName() + ":";
        for (std::int32_t a = 0; a < child->GetAttributeCount(); ++a)
            line += " " + child->GetAttribute(a)->GetName() + "=" + child->GetAttribute(a)->GetValue();
        out.push_back(line);
    }
    return out;
}

// The rows cover Cyrillic text with a leap day, markup characters and quotes with no date, and a
// null name with a fractional price.
const std::vector<Goods> kGoods = {
    {1, "Бензин АИ-95 «Премиум»", 52.5, true, 2024, 2, 29},
    {2, "Масло <M&S> \"5W-40\"", 1200, false, 0, 0, 0},
    {3, nullptr, 0.25, true, 1999, 12, 31},
};

TEST(XmlDatasetBridge, LoadFromDataset)
{
    struct Row {
        const char* name;
        const char* map;
        std::vector<std::string> expected;
    } rows[] = {
        {"empty map exports every field under its own name", "",
         {"item: ID=1 NAME=Бензин АИ-95 «Премиум» PRICE=52,5 SOLD=29.02.2024",
          "item: ID=2 NAME=Масло <M&S> \"5W-40\" PRICE=1200 SOLD=",
          "item: ID=3 NAME= PRICE=0,25 SOLD=31.12.1999"}},
        {"map renames and skips what it does not name", "ID=code; NAME = title ;SOLD",
         {"item: code=1 title=Бензин АИ-95 «Премиум» SOLD=29.02.2024", "item: code=2 title=Масло <M&S> \"5W-40\" SOLD=",
          "item: code=3 title= SOLD=31.12.1999"}},
        {"field names compare with letter case", "id=code;PRICE=цена", {"item: цена=52,5", "item: цена=1200", "item: цена=0,25"}},
    };
    // In the second map the blanks around NAME and title are ignored, the bare SOLD keeps its own
    // name and the unnamed PRICE is dropped. In the third, "id" does not match the field ID, so
    // only PRICE comes out, as цена.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VectorDataSet ds;
        Define(ds);
        Fill(ds, kGoods);
        TXMLDocument document;
        TXMLNode* root = document.CreateNewRoot("goods");
        root->LoadFromDataset(ds, "item", row.map);
        EXPECT_EQ(Describe(*root), row.expected);
    }
}

TEST(XmlDatasetBridge, EscapedTextsSurviveTheDocument)
{
    VectorDataSet ds;
    Define(ds);
    Fill(ds, kGoods);
    TXMLDocument document;
    document.CreateNewRoot("goods")->LoadFromDataset(ds, "item", "ID;NAME");
    const std::string text = document.AsString();
    // Looks at the printed text itself, since a successful reload would not show which escapes
    // were written.
    EXPECT_NE(text.find("NAME=\"Масло &lt;M&amp;S&gt; &quot;5W-40&quot;\""), std::string::npos) << text;

    TXMLDocument reread;
    ASSERT_TRUE(reread.LoadFromString(text));
    VectorDataSet target;
    Define(target);
    reread.GetRoot()->SaveToDataset(target, "item", "ID;NAME");
    ASSERT_EQ(target.RecordCount(), 3);
    target.First();
    std::vector<std::string> names;
    std::vector<bool> nulls;
    for (; !target.Eof(); target.Next()) {
        names.push_back(target.FieldByName("NAME").AsString());
        nulls.push_back(target.FieldByName("PRICE").IsNull());
    }
    // The null name of the third record went out as an empty attribute and reads back as empty
    // text.
    EXPECT_EQ(names, (std::vector<std::string>{"Бензин АИ-95 «Премиум»", "Масло <M&S> \"5W-40\"", ""}));
    // PRICE is not in the map, so no record receives a value for it.
    EXPECT_EQ(nulls, (std::vector<bool>{true, true, true}));
}

TEST(XmlDatasetBridge, ConverterDecidesTextAndPresence)
{
    VectorDataSet ds;
    Define(ds);
    Fill(ds, kGoods);
    TXMLDocument document;
    TXMLNode* root = document.CreateNewRoot("goods");
    // Null fields left out, dates in the exchange form.
    root->LoadFromDataset(ds, "item", "ID;SOLD=date", [](db::TField& field, std::string& text) {
        // Returning false omits the attribute altogether: record 2 becomes "item: ID=2", where an
        // export without a converter writes an empty SOLD. The map's renaming still applies to
        // what the converter accepts, so SOLD appears as date.
        if (field.IsNull())
            return false;
        text = field.DataType() == TFieldType::ftDate ? rtl::FormatDateTime("yyyy-mm-dd", field.AsDateTime())
                                                       : field.AsString();
        return true;
    });
    EXPECT_EQ(Describe(*root),
              (std::vector<std::string>{"item: ID=1 date=2024-02-29", "item: ID=2", "item: ID=3 date=1999-12-31"}));
}

TEST(XmlDatasetBridge, ExportKeepsPositionAndControls)
{
    struct Row {
        const char* name;
        bool fails;
    } rows[] = {{"success", false}, {"converter raises on the second record", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VectorDataSet ds;
        Define(ds);
        Fill(ds, kGoods);
        ds.First();
        // The middle record is chosen so that a cursor left at either end of the set would be
        // noticed.
        ds.Next();  // on ID 2
        TXMLDocument document;
        TXMLNode* root = document.CreateNewRoot("goods");
        auto converter = [&row](db::TField& field, std::string& text) {
            // Raises only at ID 2, after the first record has been exported in full.
            if (row.fails && field.FieldName == "ID" && field.AsInteger() == 2)
                throw rtl::EConvertError("плохое значение");
            text = field.AsString();
            return true;
        };
        if (row.fails)
            EXPECT_THROW(root->LoadFromDataset(ds, "item", "ID", converter), rtl::EConvertError);
        else
            root->LoadFromDataset(ds, "item", "ID", converter);
        EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);
        EXPECT_FALSE(ds.ControlsDisabled());
        // The child is added before its fields are converted, so the failing record leaves its
        // item behind: one complete child plus one unfinished makes 2.
        EXPECT_EQ(root->GetChildCount(), row.fails ? 2 : 3);
    }
}

TEST(XmlDatasetBridge, EmptyDataSetGivesNoChildren)
{
    VectorDataSet ds;
    Define(ds);
    TXMLDocument document;
    TXMLNode* root = document.CreateNewRoot("goods");
    root->LoadFromDataset(ds, "item", "");
    EXPECT_EQ(root->GetChildCount(), 0);
    // An export that finds no records must still leave the controls enabled.
    EXPECT_FALSE(ds.ControlsDisabled());
}

TEST(XmlDatasetBridge, SaveToDataset)
{
    // Only the first and last children match "item": names compare with letter case, so "Item" is
    // passed over just like "other". The last one has no title and an empty when, and both fields
    // are expected to be null.
    const char* xml =
        "<goods>"
        "<item code=\"7\" title=\"Дизельное топливо\" when=\"01.03.2025\" extra=\"x\"/>"
        "<Item code=\"8\" title=\"другой регистр\"/>"
        "<other code=\"9\"/>"
        "<item code=\"10\" when=\"\"/>"
        "</goods>";
    struct Row {
        const char* name;
        const char* map;
        std::vector<std::string> expected;  // ID|NAME|SOLD per record, "null" for null
    } rows[] = {
        {"map turns attributes back into fields", "ID=code;NAME=title;SOLD=when",
         {"7|Дизельное топливо|01.03.2025", "10|null|null"}},
        {"attributes the map does not name are skipped", "ID=code", {"7|null|null", "10|null|null"}},
        {"empty map looks fields up by the attribute's name", "", {"null|null|null", "null|null|null"}},
    };
    // With the empty map none of code, title, when and extra is a field name, yet each matching
    // child still adds a record, hence two records of nulls.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TXMLDocument document;
        ASSERT_TRUE(document.LoadFromString(xml));
        VectorDataSet ds;
        Define(ds);
        document.GetRoot()->SaveToDataset(ds, "item", row.map);
        EXPECT_FALSE(ds.ControlsDisabled());
        std::vector<std::string> got;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            std::string line;
            for (const char* f : {"ID", "NAME", "SOLD"}) {
                db::TField& field = ds.FieldByName(f);
                // Nulls are spelled out to differ from empty text. The separator depends on line
                // being non-empty, which holds after ID because its text is a number or "null".
                line += (line.empty() ? "" : "|") + (field.IsNull() ? std::string("null") : field.AsString());
            }
            got.push_back(line);
        }
        EXPECT_EQ(got, row.expected);
    }
}

TEST(XmlDatasetBridge, FailedAssignmentLeavesNoHalfRecord)
{
    struct Row {
        const char* name;
        const char* xml;
        int recordsAfter;
    } rows[] = {
        {"bad integer in the second child", "<g><i ID=\"1\" NAME=\"а\"/><i NAME=\"б\" ID=\"два\"/><i ID=\"3\"/></g>", 1},
        {"bad date in the first child", "<g><i ID=\"1\" SOLD=\"31.02.2024\"/></g>", 0},
    };
    // In the first document the second child sets NAME before "два" fails as an integer, so the
    // record is already partly filled when the exception comes. The second document fails on a day
    // that February lacks.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TXMLDocument document;
        ASSERT_TRUE(document.LoadFromString(row.xml));
        VectorDataSet ds;
        Define(ds);
        EXPECT_THROW(document.GetRoot()->SaveToDataset(ds, "i", ""), rtl::Exception);
        // Browse state shows that the started record was abandoned and not left waiting for Post.
        EXPECT_EQ(ds.State(), db::TDataSetState::dsBrowse);
        // Records posted before the failure stay and later children are not reached: ID 1 remains,
        // ID 3 never arrives, giving 1.
        EXPECT_EQ(ds.RecordCount(), row.recordsAfter);
        EXPECT_FALSE(ds.ControlsDisabled());
    }
}

TEST(XmlDatasetBridge, ConvertAnyAsString)
{
    VectorDataSet ds;
    Define(ds);
    // The third row alone gives a null, a fractional number and a date; being the only record, it
    // is the current one after Fill.
    Fill(ds, {kGoods[2]});
    struct Row {
        const char* field;
        const char* expected;
    } rows[] = {{"ID", "3"}, {"NAME", ""}, {"PRICE", "0,25"}, {"SOLD", "31.12.1999"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field);
        // The preset text proves that the result is overwritten even for the null NAME, which must
        // yield empty text and still return true.
        std::string text = "stale";
        EXPECT_TRUE(ConvertAnyAsString(ds.FieldByName(row.field), text));
        EXPECT_EQ(text, row.expected);
    }
}

}  // namespace
}  // namespace core
