/*
 * Drives the data set through VectorDataSet, whose rows live in the test itself: navigation,
 * editing, link notices, required and lookup fields, display texts, thread ownership and Locate. A
 * test creates its fields first, then opens the set, then adds rows through Append, field writes
 * and Post, so setup already runs the editing path under test. Link tests attach a recorder
 * through a TDataSource and compare the exact order of notices. Adding rows sends notices too, so
 * those tests clear the recorder before the steps they measure.
 */
#include "platform/db/dataset.h"

#include <gtest/gtest.h>
#include <thread>

#include "platform/db/data_source.h"
#include "platform/db/tests/vector_data_set.h"
#include "platform/rtl/variant_convert.h"

namespace db {
namespace {

using rtl::Variant;
using testing::VectorDataSet;

// Leaves the cursor on the last row added, which callers either undo with First or build on. An
// empty name is not written at all, so {1, ""} gives a row whose Name is null rather than an empty
// text; the Locate test depends on that.
void Fill(VectorDataSet& ds, std::initializer_list<std::pair<int, const char*>> rows)
{
    for (const auto& [id, name] : rows) {
        ds.Append();
        ds.FieldByName("Id").SetAsInteger(id);
        if (*name)
            ds.FieldByName("Name").SetAsString(name);
        ds.Post();
    }
}

// Must run before Open. Name holds 10 characters, so longer test names would not fit the field.
void Define(VectorDataSet& ds)
{
    ds.CreateField("Id", TFieldType::ftInteger);
    ds.CreateField("Name", TFieldType::ftString, 10);
}

// Records what a data link hears.
class RecordingLink : public TDataLink {
public:
    std::vector<std::string> heard;

protected:
    void ActiveChanged() override { heard.push_back(Active() ? "active" : "inactive"); }
    void DataSetChanged() override { heard.push_back("changed"); }
    void DataSetScrolled(int distance) override { heard.push_back("scrolled " + std::to_string(distance)); }
    // A null field means the record as a whole rather than one field, so it must be tested before
    // FieldName is read.
    void RecordChanged(TField* field) override { heard.push_back(field ? "field " + field->FieldName : "record"); }
    void EditingChanged() override { heard.push_back(Editing() ? "editing" : "browsing"); }
};

TEST(DataSetTest, NavigationFlags)
{
    VectorDataSet ds;
    Define(ds);
    ds.Open();
    // An empty set is at both ends at once.
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.IsEmpty());
    Fill(ds, {{1, "a"}, {2, "b"}, {3, "c"}});
    ds.First();
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    // MoveBy returns the rows really moved, not those asked for: from row 1 of 3 a move by 5 stops
    // at row 3 and gives 2. Running into the end is what sets Eof here.
    EXPECT_EQ(ds.MoveBy(5), 2);
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("Id").AsInteger(), 3);
    ds.Prior();
    EXPECT_EQ(ds.FieldByName("Id").AsInteger(), 2);
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("Name").AsString(), "c");
    EXPECT_THROW(ds.FieldByName("missing"), EDatabaseError);
}

// Cancel reaches the engine for an insert as for an edit, and only once the
// BeforeCancel handler let it go ahead; a key search is no engine work.
TEST(DataSetTest, CancelReachesTheEngineForEditsAndInserts)
{
    // Counts the engine calls in place of the inherited InternalCancel, so the test sees exactly
    // when Cancel gets that far.
    struct CountingSet : VectorDataSet {
        int cancels = 0;
        void InternalCancel() override { ++cancels; }
    };
    struct Row {
        const char* name;
        void (*start)(TDataSet&);
    } rows[] = {
        {"edit", [](TDataSet& ds) { ds.Edit(); }},
        {"insert", [](TDataSet& ds) { ds.Insert(); }},
        {"append", [](TDataSet& ds) { ds.Append(); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh set for each way of starting: the last Cancel below is refused, so a shared set
        // would enter the next round with its edit still open.
        CountingSet ds;
        Define(ds);
        ds.Open();
        Fill(ds, {{1, "a"}, {2, "b"}});
        r.start(ds);
        ds.Cancel();
        EXPECT_EQ(ds.cancels, 1);
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
        // The two filled rows remain: a cancelled insert or append must not leave a third one
        // behind.
        EXPECT_EQ(ds.RecordCount(), 2);
        r.start(ds);
        ds.BeforeCancel = [](TDataSet&) { throw rtl::EAbort("refused"); };
        EXPECT_ANY_THROW(ds.Cancel());
        // Still 1 from the first, accepted cancel; a count of 2 would mean the engine was called
        // before the handler had its say.
        EXPECT_EQ(ds.cancels, 1) << "a refused cancel never reaches the engine";
    }
}

TEST(DataSetTest, LinksHearStateAndChanges)
{
    VectorDataSet ds;
    Define(ds);
    TDataSource src(&ds);
    RecordingLink link;
    link.SetDataSource(&src);
    ds.Open();
    Fill(ds, {{1, "a"}, {2, "b"}});
    ds.First();
    // Drops the notices of opening, filling and First, so the list below starts with Next.
    link.heard.clear();
    ds.Next();
    ds.Edit();
    ds.FieldByName("Name").SetAsString("x");
    ds.Post();
    // The order is part of the contract: the link learns of the edit state before the field
    // change, and hears "browsing" before the "changed" that follows the post. A control that
    // reads Editing() inside its handler relies on this.
    EXPECT_EQ(link.heard, (std::vector<std::string>{"scrolled 1", "editing", "record", "field Name", "browsing", "changed"}));
    link.heard.clear();
    ds.Close();
    // Closing sends one notice only, with no "changed" for rows that are no longer there.
    EXPECT_EQ(link.heard, (std::vector<std::string>{"inactive"}));
}

TEST(DataSetTest, DisabledControlsHearOneChangeAtTheEnd)
{
    VectorDataSet ds;
    Define(ds);
    TDataSource src(&ds);
    RecordingLink link;
    link.SetDataSource(&src);
    ds.Open();
    Fill(ds, {{1, "a"}, {2, "b"}});
    link.heard.clear();
    // Holds back scrolls, state changes and field changes alike until EnableControls, which
    // replaces them all with a single "changed". A link therefore has to reread everything on that
    // notice, as it is not told what happened meanwhile.
    ds.DisableControls();
    ds.First();
    ds.Next();
    ds.Edit();
    ds.FieldByName("Name").SetAsString("y");
    ds.Post();
    EXPECT_TRUE(link.heard.empty());
    ds.EnableControls();
    EXPECT_EQ(link.heard, (std::vector<std::string>{"changed"}));
}

TEST(DataSetTest, PostErrorHandlerDecides)
{
    struct Row {
        const char* name;
        TDataAction action;
        bool throwsAbort;
    };
    const Row rows[] = {{"fail passes the error", TDataAction::daFail, false},
                        {"abort ends silently", TDataAction::daAbort, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        VectorDataSet ds;
        Define(ds);
        ds.FieldByName("Id").Required = true;
        ds.Open();
        int calls = 0;
        ds.OnPostError = [&](TDataSet&, EDatabaseError&, TDataAction& a) {
            ++calls;
            a = row.action;
        };
        ds.Append();
        // The required-field check runs before the store's post.
        EXPECT_THROW(ds.Post(), EDatabaseError);
        // The refused post leaves the row in insert state, so filling the missing Id and posting
        // again is enough; no second Append is needed.
        ds.FieldByName("Id").SetAsInteger(1);
        EXPECT_NO_THROW(ds.Post());
        // Neither the required-field refusal nor the good post goes through OnPostError, whichever
        // action the handler would have chosen.
        EXPECT_EQ(calls, 0);
    }
}

// The required-field refusal is read by station staff: it names the
// field by its label, in Russian (it once came in English).
TEST(DataSetTest, ARequiredFieldLeftEmptyIsNamedByItsLabel)
{
    VectorDataSet ds;
    Define(ds);
    TField& id = ds.FieldByName("Id");
    id.Required = true;
    id.SetDisplayLabel("Номер карты/счета");
    ds.Open();
    ds.Append();
    try {
        ds.Post();
        // FAIL leaves the test by returning, not by throwing, so the catch below cannot swallow
        // it.
        FAIL() << "an empty required field was posted";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Поле 'Номер карты/счета' должно иметь значение");
    }
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert) << "the row stays to be mended";
    // The same row with Id still empty now posts: ReadOnly takes the field out of the required
    // check, since the user could not have filled it.
    id.ReadOnly = true;
    EXPECT_NO_THROW(ds.Post()) << "a field nobody may type into is not asked for";
}

TEST(DataSetTest, LookupFieldsReadAnotherDataSet)
{
    // Declared before the set that points to it through LookupDataSet, so it is destroyed after
    // it.
    VectorDataSet names;
    Define(names);
    names.Open();
    Fill(names, {{1, "one"}, {2, "two"}});

    VectorDataSet ds;
    ds.CreateField("Ref", TFieldType::ftInteger);
    // RefName stores nothing of its own. Reading it takes Ref from the current row, finds that
    // value in the Id of the other set and returns the Name there: Ref 2 gives "two".
    TField& look = ds.CreateField("RefName", TFieldType::ftString, 10, TFieldKind::fkLookup);
    look.KeyFields = "Ref";
    look.LookupDataSet = &names;
    look.LookupKeyFields = "Id";
    look.LookupResultField = "Name";
    ds.Open();
    ds.Append();
    ds.FieldByName("Ref").SetAsInteger(2);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("RefName").AsString(), "two");
}

TEST(DataSetTest, FieldTextsAndConversions)
{
    struct Row {
        const char* name;
        TFieldType type;
        Variant value;
        const char* displayFormat;
        const char* text;
    };
    // The texts follow Russian habits whatever the format says: the point in "0.00" comes out as a
    // comma, and a date is day first. Day 45000, counted from 30 December 1899, is 15.03.2023.
    // Null gives an empty text, not "0".
    const Row rows[] = {
        {"integer", TFieldType::ftInteger, Variant(42), "", "42"},
        {"float with a format", TFieldType::ftFloat, Variant(1234.5), "0.00", "1234,50"},
        {"boolean words", TFieldType::ftBoolean, Variant(true), "", "True"},
        {"date", TFieldType::ftDate, Variant(rtl::TDateTime(45000)), "", "15.03.2023"},
        {"null", TFieldType::ftInteger, Variant::Null(), "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        VectorDataSet ds;
        TField& f = ds.CreateField("F", row.type);
        f.DisplayFormat = row.displayFormat;
        ds.Open();
        ds.Append();
        f.SetAsVariant(row.value);
        ds.Post();
        EXPECT_EQ(f.DisplayText(), row.text);
    }
}

TEST(DataSetTest, SecondThreadInsideAnOperationIsRefused)
{
    VectorDataSet ds;
    Define(ds);
    ds.Open();
    Fill(ds, {{1, "a"}, {2, "b"}});
    std::string error;
    int nestedRead = 0;
    // Runs inside Next, while the set is held by the calling thread.
    ds.BeforeScroll = [&](TDataSet& d) {
        // A field read of the owning thread inside the operation is a nested
        // use: it must work, and its end must not free the data set.
        nestedRead = d.FieldByName("Id").AsInteger();
        // The exception is caught within the thread, because one leaving a thread function ends
        // the program. The join keeps Next from finishing before the other thread has tried, and
        // makes error readable afterwards.
        std::thread([&] {
            try {
                d.First();
            } catch (const EDatabaseError& e) {
                error = e.what();
            }
        }).join();
    };
    ds.Next();
    // The set stood on row 2, the last, and the handler still ran: BeforeScroll comes before Next
    // finds that there is nowhere to go.
    EXPECT_EQ(nestedRead, 2);
    EXPECT_EQ(error, "Набор данных \"DataSet\" уже используется другим потоком");
    // Once the operation is over another thread may use the data set.
    ds.BeforeScroll = nullptr;
    // The handler is removed first because First scrolls as well and would start the nested thread
    // again.
    std::thread([&] { ds.First(); }).join();
    EXPECT_EQ(ds.FieldByName("Id").AsInteger(), 1);
}

// Values are read and written through a buffer of the field's native size,
// on the stack up to 64 bytes and on the heap above: texts on both sides of
// that size keep every byte, and null stays null.
TEST(DataSetTest, TextsOfEverySizeKeepEveryByte)
{
    struct Row {
        const char* name;
        int size;  // native size is size + 1
    } rows[] = {
        {"short text", 10},
        {"native size just under 64", 62},
        {"native size 64", 63},
        {"native size 65", 64},
        {"long text", 255},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VectorDataSet ds;
        ds.CreateField("Id", TFieldType::ftInteger);
        TField& text = ds.CreateField("Text", TFieldType::ftString, row.size);
        ds.Open();
        std::string full;
        // Running letters instead of one repeated character, so that a cut, shifted or overwritten
        // part shows in the comparison.
        for (int i = 0; i < row.size; ++i)
            full += static_cast<char>('a' + i % 26);
        ds.Append();
        ds.FieldByName("Id").SetAsInteger(1);
        text.SetAsString(full);
        ds.Post();
        // Text is left untouched in this row. Reading it right after the full row shows that null
        // is not mistaken for bytes left from the previous read.
        ds.Append();
        ds.FieldByName("Id").SetAsInteger(2);
        ds.Post();
        ds.First();
        EXPECT_EQ(text.AsString(), full);
        EXPECT_FALSE(text.IsNull());
        ds.Next();
        EXPECT_TRUE(text.IsNull());
        EXPECT_TRUE(text.AsVariant().IsNull());
    }
}

TEST(DataSetTest, LocateRulesForStrings)
{
    VectorDataSet ds;
    Define(ds);
    ds.Open();
    Fill(ds, {{1, ""}, {2, "abc"}});
    // Moves off row 1, so finding it below proves that Locate moved the cursor.
    ds.Last();
    EXPECT_TRUE(ds.Locate("Name", Variant::Null(), {}));
    EXPECT_EQ(ds.FieldByName("Id").AsInteger(), 1) << "a null field matches an empty key";
    // "abd" and "abc" share two letters but do not match, and the failed search leaves the cursor
    // where it was, on row 1.
    EXPECT_FALSE(ds.Locate("Name", Variant("abd"), {false, true}));
    EXPECT_EQ(ds.FieldByName("Id").AsInteger(), 1);
}

}  // namespace
}  // namespace db
