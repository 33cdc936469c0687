/*
 * Checks how rows travel between memory tables and to and from INI text: loading, assigning one
 * record, batch filling, cloning, appending and updating by key. The tests build small tables with
 * the helpers or by hand, run one copy and read the target by row number or through the current
 * record. Null and boolean conversion gets two tests because assigning a record and filling in a
 * batch treat null differently.
 */
#include <gtest/gtest.h>

#include "data/db/mem_table.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

using db::TFieldType;
using rtl::Variant;

// The static folder is made fresh on the first call and then shared, so files of one run need
// different names.
std::string TempPath(const std::string& name)
{
    static const std::string dir = os::testing::FreshTestFolder("mem_table_copy");
    return dir + "/" + name;
}

// Rows are numbered from 1 with Val ten times the Id; the cursor ends on the last row, so a test
// that needs another position sets it.
void Numbers(TMemTable& t, int n)
{
    t.AddField("Id", TFieldType::ftInteger);
    t.AddField("Val", TFieldType::ftInteger);
    t.Open();
    for (int i = 1; i <= n; ++i) {
        t.Append();
        t.FieldByName("Id").SetAsInteger(i);
        t.FieldByName("Val").SetAsInteger(i * 10);
        t.Post();
    }
}

// An open table with the integer column B holding the value in its one row.
void OneIntegerRow(TMemTable& t, const Variant& value)
{
    t.AddField("B", TFieldType::ftInteger);
    t.Open();
    t.Append();
    t.FieldByName("B").SetAsVariant(value);
    t.Post();
}

TEST(MemTableCopyTest, LoadFromDatasetCountAndStart)
{
    struct Row {
        const char* name;
        int startRecNo;
        int count;
        std::vector<int> ids;
    };
    const Row rows[] = {
        {"three from the fifth record", 5, 3, {5, 6, 7}},
        {"count 0 copies everything from the first", 5, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TMemTable source;
        Numbers(source, 8);
        // From record 5 a count of 3 gives Ids 5 to 7, while a count of 0 ignores the position and
        // takes all eight.
        source.SetRecNo(row.startRecNo);
        TMemTable target;
        EXPECT_EQ(target.LoadFromDataset(source, row.count, false), static_cast<int>(row.ids.size()));
        std::vector<int> ids;
        for (int r = 1; r <= target.GetRowCount(); ++r)
            ids.push_back(rtl::VarToInt(target.GetRowField(r, "Id")));
        EXPECT_EQ(ids, row.ids);
    }
}

TEST(MemTableCopyTest, AssignRecordIntoBoolean)
{
    struct Row {
        const char* name;
        Variant source;
        const char* expected;  // "" for null
    };
    const Row rows[] = {
        {"5 gives true", Variant(5), "True"},
        {"0 gives false", Variant(0), "False"},
        {"null stays null", Variant::Null(), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TMemTable src;
        OneIntegerRow(src, row.source);
        TMemTable dst;
        dst.AddField("B", TFieldType::ftBoolean);
        dst.Open();
        // The target is only browsing here; AssignRecord needs it in insert or edit state and does
        // not start one itself.
        EXPECT_THROW(AssignRecord(src, dst, true), db::EDatabaseError) << "destination not editing";
        dst.Append();
        AssignRecord(src, dst, true);
        dst.Post();
        // Comparing the text keeps null, which shows as an empty string, apart from False.
        EXPECT_EQ(dst.FieldByName("B").Text(), row.expected);
    }
}

// A fill batch gives a boolean column false for a null of another type.
TEST(MemTableCopyTest, FillFromDataSetIntoBoolean)
{
    struct Row {
        const char* name;
        Variant source;
        const char* expected;
    };
    const Row rows[] = {
        {"5 gives true", Variant(5), "True"},
        {"-1 gives true", Variant(-1), "True"},
        {"0 gives false", Variant(0), "False"},
        {"null gives false", Variant::Null(), "False"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TMemTable src;
        OneIntegerRow(src, row.source);
        src.First();
        TMemTable dst;
        dst.AddField("B", TFieldType::ftBoolean);
        dst.Open();
        dst.FillFromDataSet(src);
        ASSERT_EQ(dst.GetRowCount(), 1);
        dst.First();
        // In a batch the null becomes a real False, not an unset value.
        EXPECT_FALSE(dst.FieldByName("B").IsNull());
        EXPECT_EQ(dst.FieldByName("B").Text(), row.expected);
    }
}

TEST(MemTableCopyTest, AppendToCloneAndDifferences)
{
    TMemTable a;
    Numbers(a, 3);
    // The clone has rows of its own: setting Val to 99 in it makes the two differ.
    auto copy = a.Clone();
    auto same = a.GetColumnNamesWithDifferentData(*copy);
    ASSERT_TRUE(same);
    EXPECT_TRUE(same->empty());
    copy->SetRowField(2, "Val", Variant(99));
    auto diff = a.GetColumnNamesWithDifferentData(*copy);
    ASSERT_TRUE(diff);
    EXPECT_EQ(*diff, std::vector<std::string>{"Val"});
    // The copy now has six rows against three, and with unequal row counts all columns are
    // reported.
    EXPECT_EQ(a.AppendTo(*copy, 0), 3);
    auto all = a.GetColumnNamesWithDifferentData(*copy);
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, (std::vector<std::string>{"Id", "Val"}));
    TMemTable other;
    other.AddField("X", TFieldType::ftInteger);
    other.Open();
    // Null means that the tables cannot be compared, as opposed to an empty list for equal data.
    EXPECT_EQ(a.GetColumnNamesWithDifferentData(other), nullptr);
}

TEST(MemTableCopyTest, UpdateFieldByKey)
{
    TMemTable target;
    Numbers(target, 3);
    TMemTable source;
    source.AddField("Id", TFieldType::ftInteger);
    source.AddField("Val", TFieldType::ftInteger);
    source.Open();
    // Id 2 exists in the target and 7 does not, so one row is updated and none is added.
    for (int id : {2, 7}) {
        source.Append();
        source.FieldByName("Id").SetAsInteger(id);
        source.FieldByName("Val").SetAsInteger(-1);
        source.Post();
    }
    EXPECT_EQ(UpdateFieldByKey(target, source, "Id", "Val"), 1);
    EXPECT_EQ(target.GetRowField(2, "Val"), Variant(-1));
}

TEST(MemTableCopyTest, IniTextRoundTrip)
{
    std::string path = TempPath("table.ini");
    {
        os::TFileStream f(path, os::fmCreate);
        // Mixes both line endings, a blank line between sections and a key without a matching
        // field; none of these may disturb the load.
        f.WriteBytes("[Rec1]\nName=Первый\n\n[Rec2]\r\nName=Второй\r\nUnknown=x\n");
    }
    TMemTable t;
    t.AddField("Name", TFieldType::ftString, 20);
    t.AddField("Val", TFieldType::ftInteger);
    // With an empty second argument the section titles are not stored; Name comes from its key.
    t.LoadFromIni(path, "");
    ASSERT_EQ(t.GetRowCount(), 2);
    EXPECT_EQ(t.GetRowField(2, "Name"), Variant("Второй"));

    std::string out = TempPath("out.ini");
    // Now the Name field supplies the section titles, so it is not written as a key, and the null
    // Val is written as an empty one.
    t.SaveToIni(out, "Name");
    TMemTable back;
    back.AddField("Name", TFieldType::ftString, 20);
    back.AddField("Val", TFieldType::ftInteger);
    back.LoadFromIni(out, "Name");
    ASSERT_EQ(back.GetRowCount(), 2);
    EXPECT_EQ(back.GetRowField(1, "Name"), Variant("Первый"));
    os::TFileStream f(out, os::fmOpenRead);
    EXPECT_EQ(f.ReadBytes(f.Size()), "[Первый]\nVal=\n[Второй]\nVal=\n");
}

TEST(MemTableCopyTest, NameValueRecords)
{
    TMemTable t;
    t.AddField("Name", TFieldType::ftString, 20);
    t.AddField("V1", TFieldType::ftString, 20);
    t.AddField("V2", TFieldType::ftString, 20);
    t.AddField("Pad", TFieldType::ftString, 20);
    t.Open();
    t.AppendNameValueRecord("row", {Variant(12), Variant(1234.5)}, 2);
    EXPECT_EQ(t.FieldByName("Name").AsString(), "row");
    EXPECT_EQ(t.FieldByName("V1").AsString(), "12");
    // Numbers are put in as display text: a no-break space between thousands and a comma before
    // the decimals.
    EXPECT_EQ(t.FieldByName("V2").AsString(), "1\u00A0234,5");
    // Three values are refused here even though three text columns follow Name.
    EXPECT_THROW(t.AppendNameValueRecord("x", {Variant(1), Variant(2), Variant(3)}, 0), rtl::Exception);
}

}  // namespace
}  // namespace data
