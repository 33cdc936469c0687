// Dynamic tables: columns, rows as sequence elements, the two row views,
// their refusals and error texts.
#include "core/values/dynamic_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/values/tests/recording_json_encoder.h"
#include "core/values/tests/values_test_util.h"
#include "platform/rtl/variant_convert.h"

namespace core {
namespace {

using testing::ErrorOf;
using testing::RecordJson;

// Id and Name columns, one row per id, the name "r<id>".
IntfPtr<ITable> IdNameTable(std::initializer_list<int> ids)
{
    // Column 0 is Id and column 1 is Name; Names() and the tests that address cells by number rely
    // on this order.
    IntfPtr<ITable> table = NewTable({"Id", "Name"});
    for (int id : ids) table->AddSeq({Variant(id), Variant("r" + std::to_string(id))});
    return table;
}

// Reads column 1 by position, so the table needs at least two columns. An unassigned cell gives
// "", which is how a newly inserted row shows up in the expected lists.
std::vector<std::string> Names(ITable& table)
{
    std::vector<std::string> out;
    for (std::int32_t r = 0; r < table.Count(); ++r) out.push_back(rtl::VarToStr(table.GetValue(r, 1)));
    return out;
}

TEST(DynamicTable, ColumnIndexIgnoresTheCaseOfLatinLettersOnly)
{
    // A repeated column name is accepted when the table is made. The search by name finds the
    // first one, and the other can be reached only by its index.
    IntfPtr<ITable> table = NewTable({"Id", "Name", "Имя", "Id"});
    struct Case {
        const char* name;
        std::string column;
        // -1 stands for a column that is not found; ColumnIndex does not throw.
        std::int32_t index;
    };
    const Case cases[] = {
        {"exact", "Name", 1},
        {"Latin case differs", "NAME", 1},
        {"Cyrillic exact", "Имя", 2},
        {"Cyrillic case differs", "ИМЯ", -1},
        {"repeated name found first", "ID", 0},
        {"absent", "Nom", -1},
        {"longer", "Names", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table->ColumnIndex(c.column), c.index);
    }
    EXPECT_EQ(table->ColCount(), 4);
    EXPECT_EQ(table->ColumnName(2), "Имя");
}

TEST(DynamicTable, InsertRow)
{
    struct Case {
        const char* name;
        // The new row goes after this index, so with two rows the valid values are -1, 0 and 1.
        std::int32_t after;
        std::vector<std::string> names;  // "" for the new row
        // "<no error>" is the text ErrorOf gives when the call does not throw.
        std::string error;
    };
    const Case cases[] = {
        {"-1 inserts at the top", -1, {"", "r1", "r2"}, "<no error>"},
        {"0 inserts second", 0, {"r1", "", "r2"}, "<no error>"},
        {"Count-1 appends", 1, {"r1", "r2", ""}, "<no error>"},
        {"Count is refused", 2, {"r1", "r2"}, "invalid insertion index"},
        {"below -1 is refused", -2, {"r1", "r2"}, "invalid insertion index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new table for each case, because a successful insertion would move the rows that the
        // next case counts on.
        IntfPtr<ITable> table = IdNameTable({1, 2});
        EXPECT_EQ(ErrorOf([&] { table->InsertRow(c.after); }), c.error);
        // Checked for the refused cases too: a bad index must leave the rows as they were.
        EXPECT_EQ(Names(*table), c.names);
    }
}

// Removal fills the gap with the last row and does not shift the rest: r0, r1, r2 without row 0 is
// r2, r1. Code that removes rows while looping upward must look at the same index again, and row
// order cannot be relied on afterwards.
TEST(DynamicTable, RemoveIndexMovesTheLastRowIntoThePlace)
{
    IntfPtr<ITable> first = IdNameTable({0, 1, 2});
    first->RemoveIndex(0);
    EXPECT_EQ(Names(*first), (std::vector<std::string>{"r2", "r1"}));
    IntfPtr<ITable> last = IdNameTable({0, 1, 2});
    last->RemoveIndex(2);
    EXPECT_EQ(Names(*last), (std::vector<std::string>{"r0", "r1"}));
    // Two rows are left, so index 2, valid a moment ago, is now out of range.
    EXPECT_EQ(ErrorOf([&] { last->RemoveIndex(2); }), "invalid row index 2");
}

TEST(DynamicTable, PutAndAddOfEmptyAndNull)
{
    IntfPtr<ITable> table = IdNameTable({1});
    // Null and unassigned stay distinct: Null stored as a row sets each cell to Null, while adding
    // an unassigned value appends a row of unassigned cells.
    table->Put(0, Variant::Null());
    EXPECT_TRUE(table->GetValue(0, 0).IsNull());
    EXPECT_TRUE(table->GetValue(0, 1).IsNull());
    table->Add(Variant());
    ASSERT_EQ(table->Count(), 2);
    EXPECT_TRUE(table->GetValue(1, "Id").IsEmpty());
    EXPECT_TRUE(table->GetValue(1, "Name").IsEmpty());
}

TEST(DynamicTable, AddFromMapsAndSequences)
{
    IntfPtr<ITable> table = NewTable({"Id", "Name"});
    // Add matches map keys to columns without regard to Latin case and passes over keys that have
    // no column. AddMap, further down, stores pairs the same way but refuses an unknown name.
    table->Add(Variant(NewMapOf({"name", "x", "Unknown", 5})));
    ASSERT_EQ(table->Count(), 1);
    EXPECT_EQ(table->GetValue(0, "Name").StrValue(), "x");
    EXPECT_TRUE(table->GetValue(0, "Id").IsEmpty());

    table->Add(Variant(NewSequenceOf({7, "y"})));
    EXPECT_EQ(Names(*table), (std::vector<std::string>{"x", "y"}));

    // The row is appended before the number of values is compared with the number of columns, so
    // the count goes from 2 to 3 although the call throws. Code that catches this error finds an
    // additional row with no values from the sequence.
    EXPECT_EQ(ErrorOf([&] { table->Add(Variant(NewSequenceOf({1}))); }), "invalid number of values");
    EXPECT_EQ(table->Count(), 3) << "the appended row stays";
    EXPECT_EQ(ErrorOf([&] { table->Add(Variant(5)); }), "invalid element type to ISequence(Table).Add");
    // A null interface is neither a row nor an unassigned value, so it is refused like the number
    // 5.
    EXPECT_EQ(ErrorOf([&] { table->Add(Variant(static_cast<rtl::IInterface*>(nullptr))); }),
              "invalid element type to ISequence(Table).Add");
    EXPECT_EQ(table->Count(), 3) << "refused before appending";

    EXPECT_EQ(ErrorOf([&] { table->AddMap({"Id", 9, "Unknown", 1}); }), "Field not found: Unknown");
    ASSERT_EQ(table->Count(), 4) << "the appended row stays";
    EXPECT_EQ(table->GetValue(3, "Id").IntValue(), 9) << "pairs before the unknown name are stored";
    // An odd number of keys and values, or a wrong number of fields in AddSeq, is found before
    // anything is appended, so the count stays at 4.
    EXPECT_EQ(ErrorOf([&] { table->AddMap({"Id"}); }), "invalid number of keys and values");
    EXPECT_EQ(ErrorOf([&] { table->AddSeq({1}); }), "invalid number of fields");
    EXPECT_EQ(table->Count(), 4);

    // The first value adds a row, the 5 throws, and the third value is never reached, which takes
    // the count from 4 to 5.
    EXPECT_EQ(ErrorOf([&] { table->AddAll({Variant(), Variant(5), Variant()}); }),
              "invalid element type to ISequence(Table).Add");
    EXPECT_EQ(table->Count(), 5) << "AddAll stops at the failing value, keeping the rows before it";
}

TEST(DynamicTable, RowViewIsLive)
{
    IntfPtr<ITable> table = IdNameTable({1});
    // The view holds the table and a row number, not copies of the cells, so writes go through in
    // both directions and the row is looked up again on each access.
    const Variant view = table->Get(0);
    IntfPtr<IMap> row = VarToMap(view);
    ASSERT_TRUE(row);
    row->Put("Name", Variant("changed"));
    EXPECT_EQ(table->GetValue(0, "Name").StrValue(), "changed");
    EXPECT_EQ(row->GetInt("ID"), 1);
    table->RemoveIndex(0);
    EXPECT_EQ(ErrorOf([&] { row->Get("Name"); }), "invalid row index 0");
    // Drops the test's own reference. The view still answers, and its Count is the number of
    // columns, so it stays 2 although the table has no rows left.
    table.Reset();
    EXPECT_EQ(row->Count(), 2) << "a view keeps its table alive";
}

TEST(DynamicTable, RowViewAsMap)
{
    IntfPtr<ITable> table = IdNameTable({1, 2});
    IntfPtr<IMap> row = table->GetMap(1);
    EXPECT_EQ(row->Count(), 2);
    EXPECT_EQ(row->KeyAtIndex(1).VType(), rtl::varString);
    EXPECT_EQ(row->KeyAtIndex(1).StrValue(), "Name");
    EXPECT_EQ(row->ValueAtIndex(0).IntValue(), 2);
    EXPECT_TRUE(row->HasKey("name"));
    EXPECT_FALSE(row->HasKey("Other"));
    row->PutAll({"Id", 20});
    EXPECT_EQ(table->GetValue(1, 0).IntValue(), 20);
    EXPECT_EQ(row->ItemPtr("Other"), nullptr);
    // The pointer is to the table's own cell, so writing through it changes the table. An unknown
    // name gives nullptr here and not an error, unlike Get.
    EXPECT_EQ(row->ItemPtr("Id"), table->ValueAddress(1, 0));
    row->PutDateTime("Id", rtl::TDateTime(2.5));
    EXPECT_EQ(row->GetDateTime("Id").Value(), 2.5);

    struct Case {
        const char* name;
        void (*call)(IMap&);
        const char* error;
    };
    // Reading and writing by a bad index give different texts, "invalid field index" and "invalid
    // column index", and each is pinned as it is.
    static constexpr Case cases[] = {
        {"Get of an unknown column", [](IMap& row) { row.Get("Other"); }, "Field not found: Other"},
        {"GetInt of an unknown column", [](IMap& row) { row.GetInt("Other"); }, "Field not found: Other"},
        {"Put of an unknown column", [](IMap& row) { row.Put("Other", Variant(1)); }, "Field not found: Other"},
        {"PutAll with an odd count", [](IMap& row) { row.PutAll({"Id"}); }, "invalid number of field names and values"},
        {"PutAll with an unknown name",
         [](IMap& row) {
             row.PutAll({"Other", 1});
         },
         "Field not found: Other"},
        {"ValueAtIndex out of range", [](IMap& row) { row.ValueAtIndex(2); }, "invalid field index"},
        {"PutValueAtIndex out of range", [](IMap& row) { row.PutValueAtIndex(2, Variant(1)); }, "invalid column index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf([&] { c.call(*row); }), c.error);
    }
    // A row's keys are the columns of its table, so the map view can change values but cannot add
    // or remove keys.
    EXPECT_EQ(ErrorOf<EInvalidOperation>([&] { row->RemoveKey("Id"); }), "can not remove key from a table row");
    EXPECT_EQ(ErrorOf<EInvalidOperation>([&] { row->PutSlot("New"); }), "can not add columns to a table row");
}

TEST(DynamicTable, RowViewAsSequence)
{
    IntfPtr<ITable> table = IdNameTable({1});
    IntfPtr<ISequence> row = table->GetSeq(0);
    EXPECT_EQ(row->Count(), 2);
    table->PutValue(0, 1, Variant("narrow"));
    EXPECT_EQ(row->Get(1).VType(), rtl::varString) << "cells come back in their stored kind";
    // PutInt stores a 64-bit integer, so the kind of the cell changes from the one the row was
    // built with.
    row->PutInt(0, 5);
    EXPECT_EQ(table->GetValue(0, "Id").VType(), rtl::varInt64);
    EXPECT_EQ(row->ItemPtr(1), table->ValueAddress(0, 1));
    EXPECT_TRUE(VarEquals(Variant(row), Variant(NewSequenceOf({5, "narrow"}))));

    // Runs parallel to the calls below: entry i names the method that calls[i] invokes, and the
    // name becomes part of the expected message. Both lists must keep the same length and order.
    const char* refused[] = {"Add", "AddSlot", "AddAll", "AddMap", "AddSeq", "RemoveIndex", "SetCount"};
    static constexpr void (*calls[])(ISequence&) = {
        [](ISequence& row) { row.Add(Variant(1)); }, [](ISequence& row) { row.AddSlot(); },
        [](ISequence& row) { row.AddAll({1}); },     [](ISequence& row) { row.AddMap({"a", 1}); },
        [](ISequence& row) { row.AddSeq({1}); },     [](ISequence& row) { row.RemoveIndex(0); },
        [](ISequence& row) { row.SetCount(1); },
    };
    for (size_t i = 0; i < std::size(refused); ++i) {
        SCOPED_TRACE(refused[i]);
        EXPECT_EQ(ErrorOf([&] { calls[i](*row); }),
                  std::string("invalid function \"TTableRowAsSeq.") + refused[i] + "\" for table row sequence");
    }
    EXPECT_EQ(ErrorOf([&] { row->Get(2); }), "invalid field index");
    EXPECT_EQ(ErrorOf([&] { row->Put(2, Variant(1)); }), "invalid column index");
    // GetSeq accepts a row that does not exist, while GetMap checks the row at once, as the cell
    // checks below show.
    IntfPtr<ISequence> gone = table->GetSeq(5);
    EXPECT_EQ(ErrorOf([&] { gone->Get(0); }), "invalid row index 5") << "the row is checked on access";
}

TEST(DynamicTable, GetTableAndPutTable)
{
    IntfPtr<ITable> table = IdNameTable({1, 2});
    // Gives a separate one-row table with copies of the cells, so the later change to "copy" does
    // not reach the source.
    IntfPtr<ITable> one = table->GetTable(1);
    EXPECT_EQ(one->Count(), 1);
    table->PutTable(0, one);
    EXPECT_EQ(Names(*table), (std::vector<std::string>{"r2", "r2"}));
    one->PutValue(0, "Name", Variant("copy"));
    EXPECT_EQ(Names(*table), (std::vector<std::string>{"r2", "r2"})) << "cells are copied";

    // PutTable compares column names exactly, so "id" does not match "Id", although a search by
    // name would find it.
    IntfPtr<ITable> otherCase = NewTable({"id", "Name"}, 1);
    IntfPtr<ITable> twoRows = IdNameTable({1, 2});
    IntfPtr<ITable> oneColumn = NewTable({"Id"}, 1);
    struct Case {
        const char* name;
        // std::function and not a plain function pointer, because these lambdas capture the
        // tables.
        std::function<void()> call;
        std::string error;
    };
    const Case cases[] = {
        {"names differing in case", [&] { table->PutTable(0, otherCase); }, "incompatible tables"},
        {"two rows", [&] { table->PutTable(0, twoRows); }, "incompatible tables"},
        {"another column count", [&] { table->PutTable(0, oneColumn); }, "incompatible tables"},
        {"no table", [&] { table->PutTable(0, nullptr); }, "incompatible tables"},
        {"row out of range", [&] { table->PutTable(2, one); }, "invalid row index 2"},
        {"Put of a table", [&] { table->Put(0, Variant(otherCase)); }, "incompatible tables"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf(c.call), c.error);
    }
    // None of the refused calls may have written part of a row.
    EXPECT_EQ(Names(*table), (std::vector<std::string>{"r2", "r2"}));
}

TEST(DynamicTable, PutOfMapsAndSequences)
{
    IntfPtr<ITable> table = IdNameTable({1});
    table->Put(0, Variant(NewMapOf({"Name", "m"})));
    EXPECT_EQ(table->GetValue(0, "Id").IntValue(), 1) << "a column the map does not name keeps its cell";
    EXPECT_EQ(table->GetValue(0, "Name").StrValue(), "m");
    table->Put(0, Variant(NewSequenceOf({3, "s"})));
    EXPECT_EQ(table->GetValue(0, "Id").IntValue(), 3);
    table->PutMap(0, NewMapOf({"Id", 4}));
    EXPECT_EQ(table->GetValue(0, "Id").IntValue(), 4);
    table->PutSeq(0, NewSequenceOf({5, "t"}));
    EXPECT_EQ(table->GetValue(0, "Id").IntValue(), 5);
    // Source and target are the same cells, so storing must not clear the row before it has read
    // the view.
    table->Put(0, table->Get(0));  // a view of the row itself
    EXPECT_EQ(table->GetValue(0, "Name").StrValue(), "t");
    EXPECT_EQ(ErrorOf([&] { table->Put(0, Variant(5)); }), "invalid element type to ISequence(Table).Put");
    // A wrong number of values is found before any cell is written; the last check of this test
    // sees Id still at 5.
    EXPECT_EQ(ErrorOf([&] { table->Put(0, Variant(NewSequenceOf({1}))); }), "invalid number of values");
    EXPECT_EQ(ErrorOf([&] { table->PutSeq(0, NewSequenceOf({1})); }), "invalid number of values");
    EXPECT_EQ(ErrorOf([&] { table->PutSeq(3, NewSequenceOf({1, 2})); }), "invalid row index 3");
    EXPECT_EQ(ErrorOf([&] { table->Put(1, Variant()); }), "invalid row index 1");
    EXPECT_EQ(table->GetValue(0, "Id").IntValue(), 5);
}

// Several calls have both a bad column and a bad row, and the message shows which check comes
// first. GetValue(5, "X") reports the field, and only with a valid column does the row number
// matter.
TEST(DynamicTable, CellChecksInTheirOrder)
{
    IntfPtr<ITable> table = IdNameTable({1});
    struct Case {
        const char* name;
        void (*call)(ITable&);
        const char* error;
    };
    static constexpr Case cases[] = {
        {"GetValue unknown name before row", [](ITable& table) { table.GetValue(5, "X"); }, "Field not found: X"},
        {"GetValue by name, bad row", [](ITable& table) { table.GetValue(5, "Id"); }, "invalid row index 5"},
        {"GetValue bad index before row", [](ITable& table) { table.GetValue(5, 2); }, "invalid field index"},
        {"GetValue by index, bad row", [](ITable& table) { table.GetValue(-1, 0); }, "invalid row index -1"},
        {"PutValue bad index", [](ITable& table) { table.PutValue(0, 2, Variant(1)); }, "invalid column index"},
        {"PutValue unknown name", [](ITable& table) { table.PutValue(0, "X", Variant(1)); }, "Field not found: X"},
        {"ValueAddress bad index", [](ITable& table) { table.ValueAddress(0, -1); }, "invalid column index"},
        {"ValueAddress bad row", [](ITable& table) { table.ValueAddress(1, 0); }, "invalid row index 1"},
        {"FindValueAddress bad row", [](ITable& table) { table.FindValueAddress(1, "Id"); }, "invalid row index 1"},
        {"ColumnName out of range", [](ITable& table) { table.ColumnName(2); }, "invalid field index"},
        {"SetCount below 0", [](ITable& table) { table.SetCount(-3); }, "invalid count: -3"},
        {"GetMap bad row", [](ITable& table) { table.GetMap(1); }, "invalid row index 1"},
        {"Get bad row", [](ITable& table) { table.Get(1); }, "invalid row index 1"},
        {"GetTable bad row", [](ITable& table) { table.GetTable(1); }, "invalid row index 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf([&] { c.call(*table); }), c.error);
    }
    // FindValueAddress looks up the name first and returns at once when there is none, so row 99
    // does no harm. With a known name the row is checked, as in the table above.
    EXPECT_EQ(table->FindValueAddress(99, "X"), nullptr) << "an unknown name is not an error, the row not checked";
}

TEST(DynamicTable, PerRowTypedOperationsAreRefused)
{
    IntfPtr<ITable> table = IdNameTable({1});
    struct Case {
        const char* name;
        void (*call)(ITable&);
    };
    // Row 0 exists, so the error can only come from the operation itself. Each name must be
    // spelled like the method, because it is built into the expected message.
    static constexpr Case cases[] = {
        {"GetInt", [](ITable& table) { table.GetInt(0); }},
        {"PutInt", [](ITable& table) { table.PutInt(0, 1); }},
        {"GetFloat", [](ITable& table) { table.GetFloat(0); }},
        {"PutFloat", [](ITable& table) { table.PutFloat(0, 1); }},
        {"GetStr", [](ITable& table) { table.GetStr(0); }},
        {"PutStr", [](ITable& table) { table.PutStr(0, "x"); }},
        {"GetWideStr", [](ITable& table) { table.GetWideStr(0); }},
        {"PutWideStr", [](ITable& table) { table.PutWideStr(0, "x"); }},
        {"GetBool", [](ITable& table) { table.GetBool(0); }},
        {"PutBool", [](ITable& table) { table.PutBool(0, true); }},
        {"GetDateTime", [](ITable& table) { table.GetDateTime(0); }},
        {"PutDateTime", [](ITable& table) { table.PutDateTime(0, rtl::TDateTime(1.0)); }},
        {"AddSlot", [](ITable& table) { table.AddSlot(); }},
        {"ItemPtr", [](ITable& table) { table.ItemPtr(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf<EInvalidOperation>([&] { c.call(*table); }),
                  std::string("function \"") + c.name + "\" is not supported for tables");
    }
}

// A table equals any sequence whose elements have the same columns and cells. The order of keys
// within a map does not matter, the order of rows does, and a missing column makes the rows
// differ.
TEST(DynamicTable, Equality)
{
    IntfPtr<ITable> table = IdNameTable({1, 2});
    struct Case {
        const char* name;
        Variant other;
        bool equal;
    };
    const Case cases[] = {
        {"sequence of maps with the same cells",
         Variant(NewSequenceOf({Variant(NewMapOf({"Name", "r1", "Id", 1})), Variant(NewMapOf({"Id", 2, "Name", "r2"}))})),
         true},
        {"table of the same rows", Variant(IdNameTable({1, 2})), true},
        {"table of the same rows in another order", Variant(IdNameTable({2, 1})), false},
        {"sequence of maps missing a column", Variant(NewSequenceOf({Variant(NewMapOf({"Id", 1})),
                                                                      Variant(NewMapOf({"Id", 2}))})),
         false},
        {"fewer rows", Variant(IdNameTable({1})), false},
        {"a map", Variant(NewMap()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VarEquals(Variant(table), c.other), c.equal);
    }
}

TEST(DynamicTable, Lookup)
{
    IntfPtr<ITable> table = IdNameTable({5, 7, 7});
    // Rows 1 and 2 both have Id 7; renaming the second shows that the first match is the one
    // returned.
    table->PutValue(2, "Name", Variant("second seven"));
    EXPECT_EQ(table->Lookup("Name", "Id", Variant(7)).StrValue(), "r7");
    EXPECT_EQ(table->Lookup("Name", "Id", Variant("7")).StrValue(), "r7") << "scalar comparison";
    EXPECT_TRUE(table->Lookup("Name", "Id", Variant(8)).IsEmpty());
    // Both names are unknown, and the error names the key column, so it is resolved before the
    // result column.
    EXPECT_EQ(ErrorOf([&] { table->Lookup("Nope", "Missing", Variant(7)); }), "Field not found: Missing");
    EXPECT_EQ(ErrorOf([&] { table->Lookup("Nope", "Id", Variant(7)); }), "Field not found: Nope");
}

TEST(DynamicTable, ColumnNames)
{
    const Variant none = NewTable(std::span<const std::string>())->ColumnNames();
    // A high bound of -1 is how an empty array shows itself. The element type stays string even
    // with no columns.
    EXPECT_EQ(rtl::VarArrayHighBound(none), -1);
    EXPECT_EQ(rtl::VarArrayElementType(none), rtl::varString);
    // The table has no rows, as the names come from the table's columns and not from its data.
    const Variant two = IdNameTable({})->ColumnNames();
    ASSERT_EQ(rtl::VarArrayHighBound(two), 1);
    EXPECT_EQ(rtl::VarArrayGet(two, 1).StrValue(), "Name");
}

TEST(DynamicTable, RowsMadeBySetCountHaveCells)
{
    IntfPtr<ITable> table = NewTable({"a", "b"}, 1);
    // Growing from 1 to 3 adds rows that already have their unassigned cells, so row 2 can be read
    // and written at once.
    table->SetCount(3);
    EXPECT_TRUE(table->GetValue(2, "b").IsEmpty());
    table->PutValue(2, 1, Variant(1));
    table->SetCount(1);
    EXPECT_EQ(table->Count(), 1);
}

TEST(DynamicTable, JsonForms)
{
    IntfPtr<ITable> table = NewTable({"Id", "Name"});
    table->AddSeq({1, "x"});
    // Inside the array a row is opened as an object field with an empty name, hence the space at
    // the end of "BeginObjectField ". The same row encoded on its own, below, uses the plain
    // object calls.
    EXPECT_EQ(RecordJson(table.Get()),
              (std::vector<std::string>{"BeginArray", "BeginObjectField ", "PutValue Id=1", "PutValue Name=x",
                                        "EndObjectItem", "EndArray"}));
    EXPECT_EQ(RecordJson(table->GetMap(0).Get()),
              (std::vector<std::string>{"BeginObject", "PutValue Id=1", "PutValue Name=x", "EndObject"}));
    EXPECT_FALSE(rtl::Supports<IJsonEncodable>(table->GetSeq(0))) << "the sequence view has no JSON form";
}

TEST(DynamicTable, TableThatHoldsItselfIsRefused)
{
    IntfPtr<ITable> table = NewTable({"self"}, 1);
    table->PutValue(0, 0, Variant(table));
    // Even comparing the table with itself goes into the cells, so the cycle is met and refused
    // and there is no shortcut for identical operands.
    EXPECT_EQ(ErrorOf([&] { VarEquals(Variant(table), Variant(table)); }), kSelfHoldingCompare);
    EXPECT_EQ(ErrorOf([&] { RecordJson(table.Get()); }), kSelfHoldingEncode);
    const Variant row = table->Get(0);
    EXPECT_EQ(ErrorOf([&] { VarEquals(row, row); }), kSelfHoldingCompare);
    // Clears the cell that holds the table, which breaks the reference cycle so that the table can
    // be freed.
    table->PutValue(0, 0, Variant());
}

}  // namespace
}  // namespace core
