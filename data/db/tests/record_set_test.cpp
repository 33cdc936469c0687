/*
 * Tests record sets held in memory: building them from a semicolon-separated list of names, moving
 * the cursor, typed reads, searches and sums, then copying rows from and to a TMemTable and
 * loading program options from fields. A cursor position of -1 means before the first row, and
 * otherwise it is the zero-based row index. Several calls move the cursor as a side effect, so the
 * order of expectations within a test matters. A small cursor-only subclass checks what the base
 * class can do without an array behind it.
 */
#include "data/db/record_set.h"

#include <gtest/gtest.h>

#include "data/db/mem_table.h"
#include "platform/db/db_error.h"
#include "platform/db/field.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

using rtl::Variant;

std::unique_ptr<TArrayRecordSet> Sample()
{
    // Id, Name, Qty: three rows, a null quantity in the second.
    auto rs = TRecordSet::CreateArray("Id; Name ;Qty");
    rs->AddRecord(std::vector<Variant>{Variant(1), Variant("a"), Variant(1.5)});
    rs->AddRecord(std::vector<Variant>{Variant(2), Variant("b"), Variant::Null()});
    rs->AddRecord(std::vector<Variant>{Variant(3), Variant("c"), Variant(2.0)});
    // Leaves the cursor at -1, so a test's first FetchNext lands on row 0.
    rs->Rewind();
    return rs;
}

template <class F>
std::string ErrorOf(F&& f)
{
    // Turns a throw into its text for comparison. When nothing is thrown the result is "(none)",
    // so a missing error fails with a readable mismatch instead of passing unnoticed.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(none)";
}

TEST(RecordSet, EmptyArraySet)
{
    // With neither fields nor rows, reading gives null while writing throws.
    TArrayRecordSet rs;
    EXPECT_TRUE(rs.AtEnd());
    EXPECT_FALSE(rs.FetchNext());
    EXPECT_TRUE(rs.IsEmpty());
    EXPECT_TRUE(rs.GetFieldValue(Variant(0)).IsNull());
    EXPECT_EQ(ErrorOf([&] { rs.SetFieldValue(Variant(0), Variant(1)); }),
              "Нельзя установить значение поля в пустом RecordSet");
}

TEST(RecordSet, CreateArraySplitsAndTrims)
{
    // The empty piece between the two semicolons is kept as a field with an empty name, which
    // makes four fields, and the blanks around Name are dropped.
    auto rs = TRecordSet::CreateArray("Id; Name ;;Qty");
    ASSERT_EQ(rs->GetFieldCount(), 4);
    EXPECT_EQ(rs->GetFieldName(1), "Name");
    EXPECT_EQ(rs->GetFieldName(2), "");
    EXPECT_EQ(rs->GetCurPosition(), 0);
    EXPECT_EQ(TRecordSet::CreateArray("")->GetFieldCount(), 0);
    // Regression: a set given names but no rows stood at 0 and its first
    // fetch failed instead of answering false.
    EXPECT_TRUE(rs->AtEnd());
    EXPECT_FALSE(rs->FetchNext());
    EXPECT_EQ(ErrorOf([&] { rs->GetFieldName(4); }), "Выход индекса за пределы массива имен полей");
}

TEST(RecordSet, Positioning)
{
    auto rs = Sample();
    EXPECT_EQ(rs->GetCurPosition(), -1);
    rs->SetCurPosition(3);  // the row count lands on the last row
    EXPECT_EQ(rs->GetCurPosition(), 2);
    EXPECT_TRUE(rs->AtEnd());
    EXPECT_THROW(rs->SetCurPosition(4), db::EDatabaseError);
    EXPECT_THROW(rs->SetCurPosition(-2), db::EDatabaseError);
    EXPECT_EQ(ErrorOf([&] { rs->SetCurPosition(4); }), "Неправильный номер записи при позиционировании");
    rs->Rewind();
    EXPECT_EQ(rs->GetInt("ID", 0), 1);  // reading before the first row moves onto it
    EXPECT_EQ(rs->GetCurPosition(), 0);
    rs->Rewind();
    // Writing from before the first row moves onto row 0, just as reading does.
    rs->SetFieldValue(Variant("name"), Variant("z"));
    EXPECT_EQ(rs->GetRowFieldByIndexOrName(0, Variant(1)).StrValue(), "z");
    EXPECT_EQ(ErrorOf([&] { rs->GetRowFieldByIndexOrName(3, Variant(0)); }),
              "Выход индекса за пределы массива значений записей");
    // Row 0 exists, but the fields run from 0 to 2. A bad field index gives the same message as a
    // bad row index.
    EXPECT_EQ(ErrorOf([&] { rs->GetRowFieldByIndexOrName(0, Variant(3)); }),
              "Выход индекса за пределы массива значений записей");
    EXPECT_EQ(ErrorOf([&] { rs->GetFieldValueAtIndex(7); }), "Выход индекса за пределы массива значений записей");
}

TEST(RecordSet, TextValuesComeOutWide)
{
    auto rs = Sample();
    EXPECT_EQ(rs->GetFieldValue(Variant("Name")).VType(), rtl::varOleStr);
    // The same text read by index keeps its varString type; only the read through GetFieldValue
    // widens it.
    EXPECT_EQ(rs->GetFieldValueAtIndex(1).VType(), rtl::varString);
}

TEST(RecordSet, AddRecord)
{
    auto rs = TRecordSet::CreateArray("a;b");
    // An empty list is accepted and adds a row of nulls. A list of any other wrong length, such as
    // one value for two fields, throws and leaves the row count as it was.
    rs->AddRecord({});
    EXPECT_EQ(rs->GetRowCount(), 1);
    EXPECT_TRUE(rs->GetFieldIsNull(Variant("a")));
    EXPECT_EQ(ErrorOf([&] { rs->AddRecord(std::vector<Variant>{Variant(1)}); }),
              "Количество элементов не равно количеству полей");
    EXPECT_EQ(rs->GetRowCount(), 1);
    // The new set already stands on its single row, so the values can be read without a fetch.
    auto one = TRecordSet::CreateArrayInitialized("x;y", std::vector<Variant>{Variant(5), Variant("q")});
    EXPECT_EQ(one->GetCurPosition(), 0);
    EXPECT_EQ(one->GetStr("y", ""), "q");
    EXPECT_EQ(one->GetInt("X", 0), 5);
}

TEST(RecordSet, TypedGetters)
{
    auto rs = TRecordSet::CreateArray("i;n;s;b;d");
    rs->AddRecord(std::vector<Variant>{Variant(7), Variant::Null(), Variant("t"), Variant(2),
                                       Variant(rtl::TDateTime(45000.75))});
    EXPECT_EQ(rs->GetInt("i", 0), 7);
    EXPECT_EQ(rs->GetInt64("i", 0), 7);
    // A null field yields the caller's default, whereas an unknown field name throws, as checked
    // further down.
    EXPECT_EQ(rs->GetInt("n", -3), -3);
    EXPECT_EQ(rs->GetStr("n", "dflt"), "dflt");
    EXPECT_EQ(rs->GetStr("s", ""), "t");
    EXPECT_TRUE(rs->GetBool("b", false));
    EXPECT_TRUE(rs->GetBool("n", true));
    // 45000.75 is split into the whole days, 45000.0, and the fraction of a day, 0.75.
    EXPECT_DOUBLE_EQ(rs->GetDate("d", rtl::TDateTime()).Value(), 45000.0);
    EXPECT_DOUBLE_EQ(rs->GetTime("d", rtl::TDateTime()).Value(), 0.75);
    EXPECT_DOUBLE_EQ(rs->GetDate("n", rtl::TDateTime(3.5)).Value(), 3.0);  // the cut applies to the default too
    EXPECT_DOUBLE_EQ(rs->GetTime("n", rtl::TDateTime(3.5)).Value(), 0.5);
    // The FieldValue getters take no default, so null reads as zero.
    EXPECT_DOUBLE_EQ(rs->GetDateTimeFieldValue(Variant("n")).Value(), 0.0);
    EXPECT_EQ(rs->GetIntFieldValue(Variant("n")), 0);
    EXPECT_EQ(rs->GetStrFieldValue(Variant("s")), "t");
    EXPECT_EQ(ErrorOf([&] { rs->GetInt("missing", 0); }), "Не найдено поле missing");
    EXPECT_TRUE(rs->HasField("S"));
    EXPECT_FALSE(rs->HasField("zz"));
}

TEST(RecordSet, SearchesAndSums)
{
    auto rs = Sample();
    EXPECT_EQ(rs->Lookup("Name", "Id", Variant(3)).StrValue(), "c");
    EXPECT_TRUE(rs->Lookup("Name", "Id", Variant(9)).IsNull());
    EXPECT_TRUE(rs->Locate(Variant("id"), Variant(2), false));
    EXPECT_EQ(rs->GetCurPosition(), 1);
    // The cursor is on row 1 and the search covers only what follows, so the match in row 0 is not
    // found.
    EXPECT_FALSE(rs->Locate(Variant("id"), Variant(1), true));  // starts after the current row
    // Names and values pair up by position, and both must match in the same row.
    EXPECT_TRUE(rs->Locate(std::vector<std::string>{"Id", "Name"}, rtl::VarArrayOf({Variant(3), Variant("c")}), false));
    EXPECT_EQ(rs->GetCurPosition(), 2);
    EXPECT_TRUE(rs->Exists("Id = 2"));
    // Exists is not a pure query: it leaves the cursor on the row it found.
    EXPECT_EQ(rs->GetCurPosition(), 1);
    EXPECT_EQ(rs->Count("Id > 1"), 2);
    EXPECT_EQ(rs->Count("Id > 100"), 0);
    // An empty filter takes every row, and the null quantity adds nothing: 1.5 + 2.0 = 3.5. With
    // Id >= 2 only the null and 2.0 remain.
    EXPECT_DOUBLE_EQ(rs->Sum(Variant("Qty"), ""), 3.5);
    EXPECT_DOUBLE_EQ(rs->Sum(Variant("Qty"), "Id >= 2"), 2.0);
    rs->Rewind();
    rs->FetchNext();
    // From row 0, the rows with Id 1 and 2 are passed over, and the cursor stops on Id 3 at index
    // 2. False means that no row failed the condition.
    EXPECT_TRUE(rs->SkipMatching("Id < 3"));
    EXPECT_EQ(rs->GetCurPosition(), 2);
    rs->Rewind();
    EXPECT_FALSE(rs->SkipMatching("Id > 0"));
}

// A record set that implements only the cursor: the base's generic
// positioning, counting and emptiness run over it.
class CursorOnly : public TRecordSet {
public:
    explicit CursorOnly(int rows) : rows_(rows) {}
    // The value encodes the row, so a read shows where the cursor stands: position 1 gives 10.
    Variant GetFieldValue(const Variant&) override { return Variant(pos_ * 10); }
    std::string GetFieldName(std::int32_t) override { return "v"; }
    std::int32_t GetFieldCount() override { return 1; }
    std::int32_t GetCurPosition() override { return pos_; }
    void Rewind() override { pos_ = -1; }
    bool FetchNext() override
    {
        // A refused fetch leaves the cursor on the last row instead of moving past it.
        if (pos_ + 1 >= rows_) return false;
        ++pos_;
        return true;
    }
    // True while standing on the last row, not only after a failed fetch. With no rows it already
    // holds at -1.
    bool AtEnd() override { return pos_ + 1 >= rows_; }

private:
    int rows_;
    int pos_ = -1;
};

TEST(RecordSet, GenericCursor)
{
    CursorOnly rs(4);
    rs.SetCurPosition(2);
    // Counting has only this cursor to walk, so the next check makes sure that position 2 is
    // restored afterwards.
    EXPECT_EQ(rs.GetRowCount(), 4);
    EXPECT_EQ(rs.GetCurPosition(), 2);
    // The class has no step backwards, so reaching 1 from 2 takes a Rewind and two fetches.
    rs.SetCurPosition(1);
    EXPECT_EQ(rs.GetInt(0, 0), 10);
    EXPECT_EQ(ErrorOf([&] { rs.SetCurPosition(4); }), "Позиция вне пределов RecordSet");
    EXPECT_FALSE(rs.IsEmpty());
    EXPECT_TRUE(CursorOnly(0).IsEmpty());
    EXPECT_EQ(ErrorOf([&] { rs.SetFieldValue(Variant(0), Variant(1)); }), "ArrayRecordSet required");
    EXPECT_EQ(ErrorOf([&] { rs.AddRecord({}); }), "ArrayRecordSet required");
}

TEST(RecordSet, LoadFromDatasetGrowsAndCuts)
{
    TMemTable t;
    t.AddField("Id", db::TFieldType::ftInteger);
    t.AddField("Name", db::TFieldType::ftString, 10);
    t.Open();
    for (int i = 0; i < 40; ++i) {
        t.Append();
        // Both fields derive from the row index, so row 39 must read back as 39 and "n39".
        t.FieldByName("Id").SetAsInteger(i);
        t.FieldByName("Name").SetAsString("n" + std::to_string(i));
        t.Post();
    }
    TArrayRecordSet rs;
    rs.LoadFromDataset(t);
    EXPECT_EQ(rs.GetRowCount(), 40);
    EXPECT_EQ(rs.GetCurPosition(), -1);
    rs.SetCurPosition(39);
    EXPECT_EQ(rs.GetInt("Id", -1), 39);
    EXPECT_EQ(rs.GetStr("name", ""), "n39");

    // And back into a table with one field of the same name.
    TMemTable target;
    // NAME matches the source's Name despite the case, while Other has no counterpart there.
    target.AddField("NAME", db::TFieldType::ftString, 10);
    target.AddField("Other", db::TFieldType::ftInteger);
    target.Open();
    // With false the whole set is copied, even though the cursor stands on the last row.
    RecordSetToMemTable(rs, target, false);
    EXPECT_EQ(target.RecordCount(), 40);
    rs.SetCurPosition(39);
    // With true copying starts at the current row. From row 39 that is one row, appended to the 40
    // already there.
    RecordSetToMemTable(rs, target, true);  // regression: the last row used to be skipped
    EXPECT_EQ(target.RecordCount(), 41);
}

TEST(RecordSet, ProgramOptionsFromRecordSet)
{
    // The number after the prefix counts from one: Flags fills chunk 0 and FLAGS3 fills chunk 2.
    // There is no FLAGS2, so chunk 1 stays 0.
    auto rs = TRecordSet::CreateArrayInitialized("Flags;FLAGS3;Other",
                                                 std::vector<Variant>{Variant(5), Variant(0x40), Variant(1)});
    // The options are shared by the whole process, so they are reset before loading and again at
    // the end to keep these values out of other tests.
    core::ResetProgramOptions();
    TRecordSetFieldReader reader(*rs);
    core::LoadProgramOptionsFromRecordSet(reader, "Flags");
    const core::TProgOptChunks chunks = core::Chunks();
    EXPECT_EQ(chunks[0], 5u);
    EXPECT_EQ(chunks[1], 0u);
    EXPECT_EQ(chunks[2], 0x40u);
    core::ResetProgramOptions();
}

}  // namespace
}  // namespace data
