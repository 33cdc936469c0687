#include "data/db/mem_table.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "platform/db/data_source.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

using db::TFieldType;
using rtl::Variant;

// Id integer, Name string(20), Qty float.
void Define(TCustomMemTable& t)
{
    t.AddField("Id", TFieldType::ftInteger);
    t.AddField("Name", TFieldType::ftString, 20);
    t.AddField("Qty", TFieldType::ftFloat);
}

// A null name leaves the field untouched, so the row gets a null and not an empty text. After Post
// the new row is the current one.
void Add(TCustomMemTable& t, int id, const char* name, double qty)
{
    t.Append();
    t.FieldByName("Id").SetAsInteger(id);
    if (name)
        t.FieldByName("Name").SetAsString(name);
    t.FieldByName("Qty").SetAsFloat(qty);
    t.Post();
}

// Walks the table as a user of it would, so filters, the master link and the sort order all show
// in the result. The cursor is put back afterwards.
std::vector<int> RowIdsOf(TCustomMemTable& t)
{
    std::vector<int> ids;
    auto mark = t.GetBookmark();
    // Keeps attached controls from following the walk; it must be paired with EnableControls
    // below.
    t.DisableControls();
    t.First();
    while (!t.Eof()) {
        ids.push_back(t.FieldByName("Id").AsInteger());
        t.Next();
    }
    // The bookmark is empty when there was no current row, and it is checked before use because
    // its row need not be reachable any more.
    if (!mark.empty() && t.BookmarkValid(mark))
        t.GotoBookmark(mark);
    t.EnableControls();
    return ids;
}

// Records every event of a data set, in order.
struct EventLog {
    std::vector<std::string> events;
    void Attach(db::TDataSet& ds)
    {
        // Builds one handler per event name. The handlers keep the address of this log, so it must
        // stay in place while events can still arrive.
        auto on = [this](const char* name) { return [this, name](db::TDataSet&) { events.push_back(name); }; };
        ds.BeforeInsert = on("BeforeInsert");
        ds.AfterInsert = on("AfterInsert");
        ds.BeforeEdit = on("BeforeEdit");
        ds.AfterEdit = on("AfterEdit");
        ds.BeforePost = on("BeforePost");
        ds.AfterPost = on("AfterPost");
        ds.BeforeCancel = on("BeforeCancel");
        ds.AfterCancel = on("AfterCancel");
        ds.BeforeDelete = on("BeforeDelete");
        ds.AfterDelete = on("AfterDelete");
        ds.BeforeScroll = on("BeforeScroll");
        ds.AfterScroll = on("AfterScroll");
        ds.OnNewRecord = on("OnNewRecord");
        ds.BeforeOpen = on("BeforeOpen");
        ds.AfterOpen = on("AfterOpen");
    }
};

// Whatever kind a value comes in, a field holds the native bytes of the
// general conversion, in a posted row as in a fill batch; the change
// event of an edit still fires.
TEST(MemTableTest, ValuesOfEveryKindHoldTheirNativeBytes)
{
    TMemTable t;
    t.AddField("I", TFieldType::ftInteger);
    t.AddField("F", TFieldType::ftFloat);
    t.AddField("D", TFieldType::ftDateTime);
    t.Open();
    // Each value goes into an integer, a float and a date field, which makes it pass through
    // conversions between unlike kinds as well.
    const struct {
        const char* name;
        Variant value;
    } values[] = {
        {"integer", Variant(-7)},
        {"largest integer", Variant(2147483647)},
        {"double", Variant(2.75)},
        {"date", Variant(rtl::TDateTime(45000.25))},
        {"text", Variant("12")},
        {"int64", Variant(static_cast<long long>(40))},
        {"currency", Variant(rtl::Currency::FromDouble(3.5))},
        {"boolean", Variant(true)},
    };
    int changes = 0;
    t.FieldByName("I").OnChange = [&](db::TField&) { ++changes; };
    // The first pass uses Append and Post, the second a fill batch; both must store the same
    // bytes.
    for (const bool batch : {false, true}) {
        for (const auto& row : values) {
            SCOPED_TRACE(std::string(row.name) + (batch ? " in a batch" : " posted"));
            if (batch) {
                t.BeginFill();
                t.AppendFillRow();
            } else {
                t.Append();
            }
            for (const char* name : {"I", "F", "D"}) {
                db::TField& f = t.FieldByName(name);
                f.SetAsVariant(row.value);
                std::uint8_t expected[8] = {}, held[8] = {};
                // The general conversion writes the expected bytes. Both buffers start zeroed, and
                // the comparison covers just the DataSize bytes of the field.
                db::TField::VariantToNative(f.DataType(), f.Size(), row.value, expected, name);
                ASSERT_TRUE(f.GetData(held)) << name;
                EXPECT_EQ(std::memcmp(expected, held, static_cast<size_t>(f.DataSize())), 0) << name;
            }
            if (batch)
                t.EndFill();
            else
                t.Post();
        }
    }
    // One change per value for field I, which all come from the posted pass: a fill batch raises
    // no change event.
    EXPECT_EQ(changes, static_cast<int>(std::size(values)));
    // Eight values in two passes give 16 rows.
    EXPECT_EQ(t.GetRowCount(), static_cast<int>(2 * std::size(values)));
}

TEST(MemTableTest, EventsOfEachOperationInOrder)
{
    struct Row {
        const char* name;
        std::function<void(TMemTable&)> op;
        std::vector<std::string> events;
    };
    const std::vector<Row> rows = {
        {"insert and post",
         [](TMemTable& t) {
             // Insert moves the cursor to the new row, so the scroll events sit inside the insert
             // events, and OnNewRecord runs before AfterInsert.
             t.Insert();
             t.FieldByName("Id").SetAsInteger(9);
             t.Post();
         },
         {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforePost", "AfterPost"}},
        {"edit and post",
         [](TMemTable& t) {
             t.Edit();
             t.FieldByName("Qty").SetAsFloat(7);
             t.Post();
         },
         {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}},
        {"edit and cancel",
         [](TMemTable& t) {
             t.Edit();
             t.FieldByName("Qty").SetAsFloat(7);
             t.Cancel();
         },
         {"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"}},
        {"delete", [](TMemTable& t) { t.Delete(); },
         {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}},
        {"move to the next record posts a pending edit first",
         [](TMemTable& t) {
             t.Edit();
             t.FieldByName("Qty").SetAsFloat(3);
             // Next posts the pending edit before it moves; the post events therefore come before
             // the scroll events.
             t.Next();
         },
         {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TMemTable t;
        Define(t);
        t.Open();
        Add(t, 1, "a", 1);
        Add(t, 2, "b", 2);
        t.First();
        EventLog log;
        // Attached after the rows are in, so the log holds nothing but the operation itself.
        log.Attach(t);
        row.op(t);
        EXPECT_EQ(log.events, row.events);
    }
}

TEST(MemTableTest, OpenRaisesOpenAndScrollEvents)
{
    TMemTable t;
    Define(t);
    EventLog log;
    log.Attach(t);
    t.Open();
    // The scroll handlers are attached too, but a table opened without rows raises no scroll
    // event.
    EXPECT_EQ(log.events, (std::vector<std::string>{"BeforeOpen", "AfterOpen"}));
}

TEST(MemTableTest, CancelRestoresValuesAndInsertPosition)
{
    TMemTable t;
    Define(t);
    t.Open();
    Add(t, 1, "a", 1);
    Add(t, 2, "b", 2);
    t.First();
    t.Edit();
    t.FieldByName("Name").SetAsString("changed");
    t.Cancel();
    EXPECT_EQ(t.FieldByName("Name").AsString(), "a");
    t.Insert();
    t.Cancel();
    // Cancelling an insert returns to the row that was current before it, and no empty row stays
    // behind.
    EXPECT_EQ(t.FieldByName("Id").AsInteger(), 1);
    EXPECT_EQ(t.GetRowCount(), 2);
    // Insert places the row before the current one.
    t.Next();
    // The cursor is on Id 2 now, so the new row lands between 1 and 2.
    t.Insert();
    t.FieldByName("Id").SetAsInteger(5);
    t.Post();
    EXPECT_EQ(RowIdsOf(t), (std::vector<int>{1, 5, 2}));
}

TEST(MemTableTest, RowIdsAutoincrementAndNullText)
{
    TMemTable t;
    t.AddField("N", TFieldType::ftAutoInc);
    t.AddField("S", TFieldType::ftString, 10);
    t.Open();
    for (int i = 0; i < 3; ++i) {
        // Posted without setting a value; the autoincrement field numbers the rows 1, 2 and 3 by
        // itself.
        t.Append();
        t.Post();
    }
    EXPECT_EQ(Variant(t.GetRowField(3, "N")), Variant(3));
    t.First();
    std::int32_t id;
    auto mark = t.GetBookmark();
    // The first four bytes of a bookmark hold the row's internal id, which is not the
    // autoincrement value.
    std::memcpy(&id, mark.data(), 4);
    // Internal ids count up from one above the smallest 32-bit integer.
    EXPECT_EQ(id, -2147483647);
    t.Edit();
    t.FieldByName("S").SetAsString("");
    t.Post();
    // An empty text written to a string field reads back as null.
    EXPECT_TRUE(t.FieldByName("S").IsNull());
    while (!t.IsEmpty())
        t.Delete();
    t.Append();
    t.Post();
    mark = t.GetBookmark();
    std::memcpy(&id, mark.data(), 4);
    EXPECT_EQ(id, -2147483647) << "ids start again after the table was emptied";
}

TEST(MemTableTest, BookmarksSurviveInsertsAndDeletes)
{
    TMemTable t;
    Define(t);
    t.Open();
    for (int i = 1; i <= 5; ++i)
        Add(t, i, "x", i);
    t.First();
    t.Next();
    t.Next();  // Id 3
    // From here the rows become 100, 1, 2, 3, 4, 5 and then, after both deletes, 1, 2, 3, 4. The
    // bookmark has to follow the row itself, since the row's number changes on the way.
    auto mark = t.GetBookmark();
    t.First();
    t.Insert();  // before Id 1
    t.FieldByName("Id").SetAsInteger(100);
    t.Post();
    t.Last();
    t.Delete();  // Id 5
    t.First();
    t.Delete();  // Id 100
    ASSERT_TRUE(t.BookmarkValid(mark));
    t.GotoBookmark(mark);
    EXPECT_EQ(t.FieldByName("Id").AsInteger(), 3);
    // Id 3 is third again because the row added before it has been deleted.
    EXPECT_EQ(t.RecNo(), 3);
}

TEST(MemTableTest, SortedInsertsAndMovedRowsKeepOrder)
{
    TMemTable t;
    Define(t);
    // Set before Open, which also makes text keys compare without case.
    t.SetIndexFieldNames("Name DESC; Id");
    t.Open();
    Add(t, 1, "b", 0);
    Add(t, 2, "a", 0);
    Add(t, 3, "c", 0);
    Add(t, 4, nullptr, 0);
    Add(t, 5, "b", 0);
    Add(t, 6, "B", 0);  // equal to "b" without case: by Id
    // Name goes downwards: c, then the three equal b rows by Id, then a. The null row comes last
    // because null sorts first and DESC turns that round.
    EXPECT_EQ(RowIdsOf(t), (std::vector<int>{3, 1, 5, 6, 2, 4}));
    // Editing a key moves the row; its bookmark stays valid.
    ASSERT_TRUE(t.Locate("Id", Variant(2), {}));
    auto mark = t.GetBookmark();
    t.Edit();
    t.FieldByName("Name").SetAsString("z");
    t.Post();
    // The new key z puts Id 2 at the front; the other rows keep their order.
    EXPECT_EQ(RowIdsOf(t), (std::vector<int>{2, 3, 1, 5, 6, 4}));
    t.First();
    t.GotoBookmark(mark);
    EXPECT_EQ(t.FieldByName("Id").AsInteger(), 2);
}

// Sorting after opening computes a head per row and compares records only
// where heads tie; the order must be the one the field-by-field comparison
// gives: index fields in turn (null first, DESC reversed), then creation.
TEST(MemTableTest, ResortOrderEqualsTheFieldByFieldOrder)
{
    // Plain copies of the rows, from which the expected order is worked out without the table.
    struct Src {
        int id;
        const char* name;  // null: no value
        double qty;
    };
    std::vector<Src> src;
    // Chosen to make sorting hard: words that differ in case only, ё beside е, and long names that
    // share their first letters, so that a short key taken from the beginning cannot decide
    // between them.
    const char* names[] = {"ёлка", "Ёлка", "елка", "ЕЛКА", "", nullptr, "ab", "AB", "abcdefgh", "abcdefgH",
                           "abcdefghi", "abcdefghij", "ABCDEFGHI", "жук", "Жук", "a", "я", "яя", "z", "9"};
    // 0.0 and -0.0 compare equal and 2.0 occurs twice, so ties must fall through to the next field
    // or to creation order.
    const double qtys[] = {0.0, -0.0, -1.5, 2.0, 1e300, -1e300, 2.0, 0.5};
    int id = 1;
    // Three rounds over 20 names give 60 rows. As 7 and 20 share no factor, each round uses each
    // name once, in a shuffled order, and so each name occurs three times with growing ids.
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < std::size(names); ++i)
            src.push_back({id++, names[(i * 7 + round) % std::size(names)], qtys[(i + round * 3) % std::size(qtys)]});

    struct Row {
        const char* name;
        const char* index;
        bool caseInsensitive;  // opened with index fields
    };
    const Row rows[] = {
        {"text", "Name", false},
        {"text descending", "Name DESC", false},
        {"text without case", "Name", true},
        {"float", "Qty", false},
        {"float descending", "Qty DESC", false},
        {"integer descending", "Id DESC", false},
        {"text then float", "Name; Qty", false},
        {"float then text descending", "Qty; Name DESC", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TMemTable t;
        Define(t);
        // An index set before Open makes later text sorting ignore case, even after the index
        // fields are changed; the index on Id serves just for that.
        if (row.caseInsensitive)
            t.SetIndexFieldNames("Id");
        t.Open();
        for (const Src& r : src)
            Add(t, r.id, r.name, r.qty);
        // Set once all rows are in, so the whole table is sorted at one go instead of row by row
        // on insert.
        t.SetIndexFieldNames(row.index);

        const std::string spec = row.index;
        std::vector<Src> expected = src;
        // Compares one field of two rows as -1, 0 or 1, with null before any text. Id and Qty are
        // both compared as doubles, and an equal pair, such as 0.0 and -0.0, gives 0.
        auto fieldOrder = [&](const std::string& field, const Src& a, const Src& b) {
            if (field == "Name") {
                if (!a.name || !b.name)
                    return a.name == b.name ? 0 : (!a.name ? -1 : 1);
                const int c = row.caseInsensitive ? rtl::text::CollateRuNoCase(a.name, b.name)
                                                  : rtl::text::CollateRu(a.name, b.name);
                return c < 0 ? -1 : (c > 0 ? 1 : 0);
            }
            const double x = field == "Qty" ? a.qty : a.id, y = field == "Qty" ? b.qty : b.id;
            return x < y ? -1 : (y < x ? 1 : 0);
        };
        std::vector<std::pair<std::string, bool>> fields;
        // Splits the index text the way the table has to: "Qty; Name DESC" becomes Qty ascending
        // and Name descending, with the blank after the semicolon trimmed.
        for (const std::string& part : rtl::text::Split(spec, ';')) {
            std::string f = rtl::text::Trim(part);
            const bool desc = f.size() > 5 && f.substr(f.size() - 5) == " DESC";
            fields.push_back({desc ? f.substr(0, f.size() - 5) : f, desc});
        }
        // The first field that differs decides. DESC reverses the whole comparison, nulls
        // included.
        std::stable_sort(expected.begin(), expected.end(), [&](const Src& a, const Src& b) {
            for (const auto& [field, desc] : fields) {
                const int c = fieldOrder(field, a, b);
                if (c != 0)
                    return desc ? c > 0 : c < 0;
            }
            return false;  // stable: creation order
        });
        std::vector<int> ids;
        for (const Src& r : expected)
            ids.push_back(r.id);
        EXPECT_EQ(RowIdsOf(t), ids);
    }
}

// Rows live in slots of the table's pool: freed slots are reused, chunks
// grow with the table, and a sort moves every row (with its memo) into a
// fresh pool in the new order. One table goes through the steps in turn;
// after each, a walk must show the expected rows in the expected order
// with all their values, and row numbers and bookmarks must agree with it.
TEST(MemTableTest, RowsKeepTheirValuesThroughReusedSlotsAndSorts)
{
    // What a row must hold. Qty is not kept because it follows from the id, as id / 4.
    struct Expected {
        int id;
        std::string name;
        std::string memo;
    };
    TMemTable t;
    Define(t);
    t.AddField("Memo", TFieldType::ftMemo);
    t.Open();
    std::vector<Expected> model;
    // The number repeats after 101 ids, so ids 1 and 102 are both called n37; the sorts below
    // therefore meet equal names.
    auto nameOf = [](int id) { return "n" + std::to_string((id * 37) % 101); };
    // Memo lengths change from row to row: id 49 gives 49 letters and the number, id 50 the number
    // alone. A memo attached to the wrong row would be noticed.
    auto memoOf = [](int id) { return std::string(static_cast<size_t>(id % 50), 'm') + std::to_string(id); };
    // Adds the row to the table and to the model. The model gets it at its end, so after adding to
    // a sorted table the model must be sorted again.
    auto append = [&](int id) {
        t.Append();
        t.FieldByName("Id").SetAsInteger(id);
        t.FieldByName("Name").SetAsString(nameOf(id));
        t.FieldByName("Qty").SetAsFloat(id / 4.0);
        t.FieldByName("Memo").SetAsString(memoOf(id));
        t.Post();
        model.push_back({id, nameOf(id), memoOf(id)});
    };
    // The order the table should have after a sort by name. The names here are all lower case, so
    // case plays no part.
    auto byName = [](bool descending) {
        return [descending](const Expected& a, const Expected& b) {
            int c = rtl::text::CollateRuNoCase(a.name, b.name);
            if (c != 0)
                return descending ? c > 0 : c < 0;
            // Equal names stay in creation order in both directions; descending reverses the names
            // alone.
            return a.id < b.id;  // ids grow with creation here
        };
    };
    // Each step changes the table and the model alike and relies on the state left by the step
    // before it.
    struct Step {
        const char* name;
        std::function<void()> act;
    } steps[] = {
        {"300 rows appended over several chunks", [&] { for (int id = 1; id <= 300; ++id) append(id); }},
        {"every third row deleted",
         [&] {
             t.First();
             int k = 0;
             // Delete makes the following row current, so Next is called just for rows that stay.
             // Counter k counts the deleted rows too, so positions 0, 3, 6 and so on go, and 200
             // of 300 rows remain.
             while (!t.Eof()) {
                 if (k++ % 3 == 0)
                     t.Delete();
                 else
                     t.Next();
             }
             std::vector<Expected> kept;
             // Repeats the rule by position on the model.
             for (size_t i = 0; i < model.size(); ++i)
                 if (i % 3 != 0)
                     kept.push_back(model[i]);
             model = kept;
         }},
        {"rows appended into the freed slots", [&] { for (int id = 301; id <= 420; ++id) append(id); }},
        {"sorted by name",
         [&] {
             t.SetIndexFieldNames("Name");
             std::stable_sort(model.begin(), model.end(), byName(false));
         }},
        {"a key edited after the sort moves its row",
         [&] {
             // Id 302 came in with the rows added after the delete, so it is certain to exist. A
             // failed ASSERT leaves this step's function and not the whole test.
             ASSERT_TRUE(t.Locate("Id", Variant(302), {}));
             t.Edit();
             t.FieldByName("Name").SetAsString("zz");
             t.Post();
             auto it = std::find_if(model.begin(), model.end(), [](const Expected& e) { return e.id == 302; });
             it->name = "zz";
             std::stable_sort(model.begin(), model.end(), byName(false));
         }},
        {"rows inserted into the sorted table", [&] {
             // The index is still set, so the table must place each new row itself, while the
             // model is sorted once at the end.
             for (int id = 421; id <= 440; ++id)
                 append(id);
             std::stable_sort(model.begin(), model.end(), byName(false));
         }},
        {"sorted the other way",
         [&] {
             t.SetIndexFieldNames("Name DESC");
             std::stable_sort(model.begin(), model.end(), byName(true));
         }},
        {"index cleared: the rows stay in the last order", [&] { t.SetIndexFieldNames(""); }},
        {"emptied and filled again in a batch",
         [&] {
             // The index was cleared in the step before, so the batch rows are expected in the
             // order in which they are added.
             t.EmptyTable();
             model.clear();
             t.BeginFill();
             for (int id = 1; id <= 50; ++id) {
                 t.AppendFillRow();
                 t.FieldByName("Id").SetAsInteger(id);
                 t.FieldByName("Name").SetAsString(nameOf(id));
                 t.FieldByName("Qty").SetAsFloat(id / 4.0);
                 t.FieldByName("Memo").SetAsString(memoOf(id));
                 model.push_back({id, nameOf(id), memoOf(id)});
             }
             t.EndFill();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        // Fatal, because the walk below compares row by row and says little if the counts differ.
        ASSERT_EQ(t.GetRowCount(), static_cast<int>(model.size()));
        std::vector<db::TBookmark> marks;
        t.First();
        // Checks one row in three ways: through the fields of the current record, by its number in
        // RecNo, and by number through GetRowField. Row numbers start at 1, hence the i + 1.
        for (size_t i = 0; i < model.size(); ++i, t.Next()) {
            ASSERT_FALSE(t.Eof()) << i;
            const Expected& e = model[i];
            ASSERT_EQ(t.FieldByName("Id").AsInteger(), e.id) << i;
            EXPECT_EQ(t.FieldByName("Name").AsString(), e.name) << e.id;
            EXPECT_EQ(t.FieldByName("Qty").AsFloat(), e.id / 4.0) << e.id;
            EXPECT_EQ(t.FieldByName("Memo").AsString(), e.memo) << e.id;
            EXPECT_EQ(t.RecNo(), static_cast<int>(i) + 1);
            EXPECT_EQ(t.GetRowField(static_cast<int>(i) + 1, "Memo"), Variant(e.memo)) << e.id;
            marks.push_back(t.GetBookmark());
        }
        EXPECT_TRUE(t.Eof());
        // Uses bookmarks taken in this same walk; jumping seven rows at a time shows that they
        // find their rows without a step-by-step move.
        for (size_t i = 0; i < model.size(); i += 7) {
            t.GotoBookmark(marks[i]);
            EXPECT_EQ(t.FieldByName("Id").AsInteger(), model[i].id);
        }
    }
}

TEST(MemTableTest, IndexCaseFollowsOpening)
{
    struct Row {
        const char* name;
        bool indexAtOpen;
        std::vector<int> order;
    };
    const Row rows[] = {
        {"opened with index fields: case ignored, then creation order", true, {1, 2}},
        {"index set after opening: case-sensitive, lower case first", false, {2, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TMemTable t;
        Define(t);
        // The two cases differ in when the index is set. Before Open, case is ignored, so B and b
        // tie and keep creation order; after it, case counts and b comes first.
        if (row.indexAtOpen)
            t.SetIndexFieldNames("Name");
        t.Open();
        Add(t, 1, "B", 0);
        Add(t, 2, "b", 0);
        if (!row.indexAtOpen)
            t.SetIndexFieldNames("Name");
        EXPECT_EQ(RowIdsOf(t), row.order);
    }
}

TEST(MemTableTest, OnFilterRecordHidesRows)
{
    TMemTable t;
    Define(t);
    t.Open();
    for (int i = 1; i <= 6; ++i)
        Add(t, i, "x", i);
    t.SetOnFilterRecord([](db::TDataSet& ds, bool& accept) { accept = ds.FieldByName("Id").AsInteger() % 2 == 0; });
    t.SetFiltered(true);
    EXPECT_EQ(RowIdsOf(t), (std::vector<int>{2, 4, 6}));
    // With a filter active the table does not know how many rows pass, and it says so with -1.
    EXPECT_EQ(t.RecordCount(), -1);
    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 6);
}

// A stand-in for the expression language: "Field = ?" and "Field > ?"
// with one positional parameter, or "Field = value".
class FakeExpression : public TmtFilterExpression {
public:
    // Splits at the first = or >, one of which the text must contain: "Qty > ?" becomes field Qty,
    // greater and positional. Blanks around the operator are dropped, and anything but a question
    // mark is kept as a text value.
    FakeExpression(TCustomMemTable& t, std::string text) : t_(t)
    {
        auto op = text.find_first_of("=>");
        field_ = text.substr(0, op);
        while (!field_.empty() && field_.back() == ' ')
            field_.pop_back();
        greater_ = text[op] == '>';
        std::string rhs = text.substr(op + 1);
        while (!rhs.empty() && rhs.front() == ' ')
            rhs.erase(rhs.begin());
        if (rhs == "?")
            positional_ = true;
        else
            value_ = Variant(rhs);
        t_.FieldByName(field_);  // unknown names fail when compiled
    }
    // Reads the table's current record, so the caller has to bring the row in question into place
    // first. A null field matches nothing, whichever operator is used.
    bool ExecForBool() override
    {
        Variant v = t_.FieldByName(field_).AsVariant();
        if (v.IsNull())
            return false;
        return greater_ ? v > value_ : v == value_;
    }
    void AssignUnnamedParams(const std::vector<Variant>& values) override
    {
        // The count must fit exactly: one value for a question mark and none without it.
        if (values.size() != (positional_ ? 1u : 0u))
            throw rtl::Exception("parameter count mismatch");
        if (positional_)
            value_ = values[0];
    }

private:
    // Held by reference, so the table must outlive its expression.
    TCustomMemTable& t_;
    std::string field_;
    bool greater_ = false;
    bool positional_ = false;
    Variant value_;
};

struct FactoryGuard {
    FactoryGuard()
    {
        SetFilterExpressionFactory([](TCustomMemTable& t, const std::string& text) {
            return std::make_unique<FakeExpression>(t, text);
        });
    }
    // The factory belongs to the whole program. Without this reset, the test below that expects a
    // refusal would find a factory installed.
    ~FactoryGuard() { SetFilterExpressionFactory(nullptr); }
};

TEST(MemTableTest, FilterExpressionThroughTheSeam)
{
    FactoryGuard factory;
    TMemTable t;
    Define(t);
    t.Open();
    for (int i = 1; i <= 5; ++i)
        Add(t, i, i % 2 ? "odd" : "even", i);
    t.SetFilterText("Name = odd");
    t.SetFiltered(true);
    EXPECT_EQ(RowIdsOf(t), (std::vector<int>{1, 3, 5}));
    t.SetFiltered(false);
    // Qty equals the Id here, so rows 4 and 5 go; 3.0 itself is not greater than 3.0.
    EXPECT_EQ(t.DeleteMatching("Qty > ?", {Variant(3.0)}), 2);
    EXPECT_EQ(RowIdsOf(t), (std::vector<int>{1, 2, 3}));
    t.First();
    EXPECT_FALSE(t.LocateMatching("Name = none", {}, false));
    EXPECT_EQ(t.FieldByName("Id").AsInteger(), 1) << "a failed search leaves the cursor";
    // The first row with Qty above 1.5 is Id 2.
    EXPECT_TRUE(t.LocateMatching("Qty > ?", {Variant(1.5)}, false));
    EXPECT_EQ(t.FieldByName("Id").AsInteger(), 2);
    // The text needs one value and gets none, which the expression refuses with an exception.
    EXPECT_THROW(t.LocateMatching("Qty > ?", {}, false), rtl::Exception);
}

TEST(MemTableTest, FilterTextWithoutExpressionLanguageIsRefused)
{
    TMemTable t;
    Define(t);
    t.Open();
    // Switching filtering on without a text is allowed; the error comes when the text is set, as
    // it is then turned into an expression at once.
    t.SetFiltered(true);
    EXPECT_THROW(t.SetFilterText("Id = 1"), db::EDatabaseError);
}

TEST(MemTableTest, MasterDetailFollowsTheMaster)
{
    TMemTable master;
    master.AddField("TypeID", TFieldType::ftInteger);
    master.Open();
    for (int id : {1, 2}) {
        master.Append();
        master.FieldByName("TypeID").SetAsInteger(id);
        master.Post();
    }
    master.First();
    // The link between the two tables: the detail reads the master's current record through it and
    // hears of its moves.
    db::TDataSource source(&master);

    TMemTable detail;
    Define(detail);
    detail.AddField("TypeID", TFieldType::ftInteger);
    detail.Open();
    // Rows 1 and 3 belong to type 1, rows 2, 4 and 5 to type 2.
    const int types[] = {1, 2, 1, 2, 2};
    for (int i = 0; i < 5; ++i) {
        detail.Append();
        detail.FieldByName("Id").SetAsInteger(i + 1);
        detail.FieldByName("TypeID").SetAsInteger(types[i]);
        detail.Post();
    }
    // The name after the colon is a field of the master, the one on the left a field of the
    // detail.
    detail.SetMasterFields("TypeID = :TypeID");
    detail.SetMasterSource(&source);
    EXPECT_EQ(RowIdsOf(detail), (std::vector<int>{1, 3}));
    // Moving the master is enough; the detail is not touched here and still must show the rows of
    // type 2.
    master.Next();
    EXPECT_EQ(detail.FieldByName("Id").AsInteger(), 2) << "the detail moved with its master";
    EXPECT_EQ(RowIdsOf(detail), (std::vector<int>{2, 4, 5}));
    master.Close();
    EXPECT_TRUE(RowIdsOf(detail).empty()) << "a closed master shows no rows";
}

TEST(MemTableTest, RemovedMasterSourceShowsEveryRow)
{
    TMemTable master;
    master.AddField("TypeID", TFieldType::ftInteger);
    master.Open();
    master.Append();
    master.FieldByName("TypeID").SetAsInteger(1);
    master.Post();
    TMemTable detail;
    Define(detail);
    detail.AddField("TypeID", TFieldType::ftInteger);
    detail.Open();
    for (int i = 1; i <= 3; ++i) {
        detail.Append();
        detail.FieldByName("Id").SetAsInteger(i);
        detail.FieldByName("TypeID").SetAsInteger(i);
        detail.Post();
    }
    {
        // Lives only inside this block. When it is destroyed the detail must let go of it and drop
        // the restriction, or the walk after the block would use an object that is gone.
        db::TDataSource source(&master);
        // The short form, a bare field name, stands for the same field on both sides.
        detail.SetMasterFields("TypeID");
        detail.SetMasterSource(&source);
        EXPECT_EQ(RowIdsOf(detail), (std::vector<int>{1}));
    }
    EXPECT_EQ(RowIdsOf(detail), (std::vector<int>{1, 2, 3}));
}

TEST(MemTableTest, CircularMasterIsRefused)
{
    TMemTable t;
    Define(t);
    // A source that leads back to the table itself; accepted, it would make the table its own
    // master.
    db::TDataSource own(&t);
    EXPECT_THROW(t.SetMasterSource(&own), db::EDatabaseError);
}

TEST(MemTableTest, MasterFieldsTextForms)
{
    // A bare name is expanded to a comparison with the master field of that name.
    EXPECT_EQ(TCustomMemTable::MasterFilterText("ClientCode"), "ClientCode=:ClientCode");
    // A text that is already a condition passes unchanged; the comma inside the call does not
    // split it.
    EXPECT_EQ(TCustomMemTable::MasterFilterText("ClientCode = NVL(:CargoSenderCode, :ProviderCode)"),
              "ClientCode = NVL(:CargoSenderCode, :ProviderCode)");
    // Semicolons separate conditions, which are joined with AND, and bare names and full
    // conditions may be mixed.
    EXPECT_EQ(TCustomMemTable::MasterFilterText("A; B=:C"), "A=:A AND B=:C");
}

TEST(MemTableTest, LocateOptions)
{
    struct Row {
        const char* name;
        const char* key;
        db::TLocateOptions options;
        int foundId;  // 0: not found
    };
    // The first option ignores case, the second accepts a key that is just the beginning of the
    // value.
    const Row rows[] = {
        {"exact", "abc", {}, 2},
        {"partial key", "ab", {false, true}, 2},
        {"partial key, case-insensitive finds capitals first", "AB", {true, true}, 2},
        {"case-insensitive whole word", "ABC", {true, false}, 2},
        {"no options, two letters", "ab", {}, 0},
        {"cyrillic without case", "ёЖИК", {true, false}, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TMemTable t;
        Define(t);
        t.Open();
        // The first row matches none of the keys, so a search that succeeds has to move the
        // cursor.
        Add(t, 1, "xyz", 0);
        Add(t, 2, "abc", 0);
        Add(t, 3, "Ёжик", 0);
        t.First();
        bool found = t.Locate("Name", Variant(row.key), row.options);
        EXPECT_EQ(found, row.foundId != 0);
        // After a failed search the cursor is still on Id 1, where First put it.
        EXPECT_EQ(t.FieldByName("Id").AsInteger(), row.foundId ? row.foundId : 1);
    }
}

// Fixed-length text compares as a value: no partial keys, no case folding.
TEST(MemTableTest, LocateOnFixedLengthText)
{
    struct Row {
        const char* name;
        Variant key;
        db::TLocateOptions options;
        int foundId;  // 0: not found
    };
    const Row rows[] = {
        {"exact", Variant("ABC"), {}, 2},
        {"partial key is no match", Variant("AB"), {false, true}, 0},
        {"other case is no match", Variant("abc"), {true, false}, 0},
        {"other case, partial, is no match", Variant("ab"), {true, true}, 0},
        {"empty key is no match", Variant(""), {}, 0},
        {"null key is no match", Variant::Null(), {}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TMemTable t;
        t.AddField("Id", TFieldType::ftInteger);
        t.AddField("Code", TFieldType::ftFixedChar, 6);
        t.Open();
        // The codes are shorter than the declared 6 characters; the exact key ABC must be found
        // without padding.
        for (auto [id, code] : {std::pair{1, "XYZ"}, std::pair{2, "ABC"}}) {
            t.Append();
            t.FieldByName("Id").SetAsInteger(id);
            t.FieldByName("Code").SetAsString(code);
            t.Post();
        }
        t.First();
        bool found = t.Locate("Code", row.key, row.options);
        EXPECT_EQ(found, row.foundId != 0);
        EXPECT_EQ(t.FieldByName("Id").AsInteger(), row.foundId ? row.foundId : 1);
    }
}

TEST(MemTableTest, LocateSeveralFieldsAndLookupKeepsCursor)
{
    TMemTable t;
    Define(t);
    t.SetIndexFieldNames("Id");
    t.Open();
    Add(t, 1, "a", 1);
    Add(t, 2, "a", 2);
    t.First();
    // Both rows have the name a, so the second key value has to decide.
    EXPECT_TRUE(t.Locate("Name;Qty", rtl::VarArrayOf({Variant("a"), Variant(2.0)}), {}));
    EXPECT_EQ(t.FieldByName("Id").AsInteger(), 2);
    t.First();
    // Lookup reads a field of the row it finds but leaves the cursor on Id 1, as checked two lines
    // down; a key that is not found gives null.
    EXPECT_EQ(rtl::VarToStr(t.Lookup("Id", Variant(2), "Qty")), "2");
    EXPECT_TRUE(t.Lookup("Id", Variant(9), "Qty").IsNull());
    EXPECT_EQ(t.FieldByName("Id").AsInteger(), 1);
    // The key values belong to the index fields, here Id. The table below has no index fields, so
    // the same call is refused.
    EXPECT_TRUE(t.LocateByKey({Variant(2)}));
    TMemTable noKey;
    Define(noKey);
    noKey.Open();
    EXPECT_THROW(noKey.LocateByKey({Variant(1)}), db::EDatabaseError);
}

TEST(MemTableTest, ColumnSums)
{
    TMemTable t;
    t.AddField("I", TFieldType::ftInteger);
    t.AddField("F", TFieldType::ftFloat);
    t.AddField("L", TFieldType::ftLargeint);
    t.AddField("S", TFieldType::ftString, 5);
    t.Open();
    EXPECT_EQ(t.GetColSum("I"), Variant(0)) << "no rows";
    // The two integers add up to 2147483648, one more than a 32-bit integer can hold.
    for (int v : {2147483647, 1}) {
        t.Append();
        t.FieldByName("I").SetAsInteger(v);
        t.FieldByName("F").SetAsFloat(0.25);
        t.FieldByName("L").SetAsLargeInt(5000000000LL);
        t.Post();
    }
    t.Append();
    t.Post();  // nulls count as 0
    Variant sum = t.GetColSum("I");
    // The sum of an integer column is a double once there are rows.
    EXPECT_EQ(sum.VType(), rtl::varDouble);
    EXPECT_EQ(sum.FloatValue(), 2147483648.0);
    EXPECT_EQ(t.GetColSum("F").FloatValue(), 0.5);
    EXPECT_EQ(t.GetColSum("L").FloatValue(), 10000000000.0) << "64-bit values are summed whole";
    // A text column has no sum and is refused, not counted as 0.
    EXPECT_THROW(t.GetColSum("S"), db::EDatabaseError);
    EXPECT_EQ(t.GetMaxValue("I"), Variant(2147483647));
    // The smallest value is 1 although a row with a null exists: nulls are left out here, while in
    // the sum they count as 0.
    EXPECT_EQ(t.GetMinValue("I"), Variant(1));
    EXPECT_TRUE(t.ExistsValue("I", Variant(1)));
    EXPECT_FALSE(t.ExistsValue("I", Variant(7)));
}

TEST(MemTableTest, RecordsPropertyHandWorkedBytesAndRoundTrip)
{
    TMemTable t;
    t.AddField("Id", TFieldType::ftInteger);
    t.AddField("Name", TFieldType::ftString, 3);
    t.AddField("Memo", TFieldType::ftMemo);
    t.Open();
    t.Append();
    t.FieldByName("Id").SetAsInteger(42);
    t.FieldByName("Name").SetAsString("AB");
    t.FieldByName("Memo").SetAsString("lost on purpose");
    t.Post();
    t.Append();
    t.FieldByName("Name").SetAsString("Я");
    t.Post();
    rtl::TMemoryStream out;
    t.WriteRecords(out);
    // The length 28 is 8 bytes of header and 10 for each of two rows; it is given because the zero
    // bytes would otherwise end the text. The literals are split before AB since a hex escape
    // would take these letters as further digits.
    const std::string expected("\x01\x00\x00\x00"  // autoincrement counter
                               "\x02\x00\x00\x00"  // two rows
                               "\x01\x2A\x00\x00\x00" "\x01" "AB\x00\x00"
                               "\x00\x00\x00\x00\x00" "\x01" "\xDF\x00\x00\x00",
                               28);
    EXPECT_EQ(out.Data(), expected);

    TMemTable back;
    back.AddField("Id", TFieldType::ftInteger);
    back.AddField("Name", TFieldType::ftString, 3);
    back.AddField("Memo", TFieldType::ftMemo);
    // Writing left the position at the end, so the stream has to be rewound before it is read.
    out.SetPosition(0);
    // Called while the table is closed; the rows appear when it is opened.
    back.ReadRecords(out);
    back.Open();
    EXPECT_EQ(back.GetRowCount(), 2);
    EXPECT_EQ(back.FieldByName("Id").AsInteger(), 42);
    EXPECT_EQ(back.FieldByName("Name").AsString(), "AB");
    EXPECT_TRUE(back.FieldByName("Memo").IsNull()) << "blobs are not stored";
    back.Next();
    EXPECT_TRUE(back.FieldByName("Id").IsNull());
    EXPECT_EQ(back.FieldByName("Name").AsString(), "Я");
}

TEST(MemTableTest, MalformedRecordsAreRefused)
{
    struct Row {
        const char* name;
        std::string bytes;
    };
    // The lengths are given so that the zero bytes count. The last case announces two rows, but
    // its 13 bytes hold the header and 5 bytes for one.
    const Row rows[] = {
        {"short header", std::string("\x01\x00", 2)},
        {"negative count", std::string("\x01\x00\x00\x00\xFF\xFF\xFF\xFF", 8)},
        {"count larger than data", std::string("\x01\x00\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00\x00", 13)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TMemTable t;
        t.AddField("Id", TFieldType::ftInteger);
        rtl::TMemoryStream in(row.bytes);
        // Reading the stream does not complain yet; bad data is found when the table opens, and
        // the table then stays closed.
        t.ReadRecords(in);
        EXPECT_THROW(t.Open(), rtl::EReadError);
        EXPECT_FALSE(t.Active());
    }
}

TEST(MemTableTest, RecNoReadOnlyAndRowAccessByNumber)
{
    TMemTable t;
    Define(t);
    t.Open();
    for (int i = 1; i <= 3; ++i)
        Add(t, i, "r", i);
    t.First();
    // Row numbers run from 1 to 3, so 0 and 4 are both out of range; they are ignored without an
    // error and without a move.
    t.SetRecNo(0);
    t.SetRecNo(4);
    EXPECT_EQ(t.RecNo(), 1);
    EXPECT_EQ(t.GetRowField(3, "Id"), Variant(3));
    t.SetRowField(2, "Name", Variant("set"));
    EXPECT_EQ(t.RecNo(), 1) << "row access does not move the cursor";
    EXPECT_EQ(t.GetRowField(2, "Name"), Variant("set"));
    t.SetReadOnly(true);
    // The silent abort: callers' top levels drop it without a message.
    EXPECT_THROW(t.Insert(), rtl::EAbort);
    EXPECT_THROW(t.Edit(), rtl::EAbort);
    EXPECT_THROW(t.Delete(), rtl::EAbort);
    // The refused calls must not leave the table in an insert or edit state.
    EXPECT_EQ(t.State(), db::TDataSetState::dsBrowse);
    EXPECT_EQ(t.GetRowCount(), 3);
}

TEST(MemTableTest, CalculatedFieldsAreComputed)
{
    TMemTable t;
    Define(t);
    t.CreateField("Double", TFieldType::ftFloat, 0, db::TFieldKind::fkCalculated);
    // Runs for a record whenever its calculated fields are needed; Qty 2.5 gives 5.
    t.OnCalcFields = [](db::TDataSet& ds) {
        ds.FieldByName("Double").SetAsFloat(ds.FieldByName("Qty").AsFloat() * 2);
    };
    t.Open();
    Add(t, 1, "a", 2.5);
    EXPECT_EQ(t.FieldByName("Double").AsFloat(), 5.0);
    // Row access by number has no value for a calculated field and raises an exception.
    EXPECT_THROW(t.GetRowField(1, "Double"), rtl::Exception);
}

TEST(MemTableTest, AnotherThreadIsRefusedWhileTheTableIsInUse)
{
    TMemTable t;
    Define(t);
    t.Open();
    for (int i = 1; i <= 3; ++i)
        Add(t, i, "r", i);
    std::string error;
    // The worker tries to read while the main thread is inside an
    // operation of the table (its scroll event).
    t.AfterScroll = [&](db::TDataSet& ds) {
        std::thread worker([&] {
            // The exception must be caught inside the worker, because one that leaves a thread's
            // function ends the program.
            try {
                (void)ds.FieldByName("Id").AsInteger();
            } catch (const db::EDatabaseError& e) {
                error = e.what();
            }
        });
        // Joined inside the event, so the main thread is still within its move of the table during
        // the whole attempt.
        worker.join();
    };
    t.Next();
    // The message has to say that another thread is using the table.
    EXPECT_NE(error.find("используется другим потоком"), std::string::npos) << error;
}

TEST(MemTableTest, MultithreadedRowAccessRunsBesideEdits)
{
    TMemTable t;
    Define(t);
    // Switched on before the table opens; with it, access by row number is allowed from another
    // thread while this one edits.
    t.SetMultithreaded(true);
    t.Open();
    for (int i = 1; i <= 50; ++i)
        Add(t, i, "r", i);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    // Written by the worker alone and read after join, so it needs no lock.
    std::string failure;
    std::thread worker([&] {
        try {
            while (!stop) {
                // Row 1 is there the whole time, since the main thread adds and deletes at the
                // end; a null here means that the reader saw a half-done change.
                Variant v = t.GetRowField(1, "Id");
                (void)t.GetColSum("Qty");
                if (v.IsNull())
                    failure = "row 1 lost";
                ++reads;
            }
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    // Each round adds a row and deletes the last one, so the table ends with the 50 rows it began
    // with.
    for (int i = 0; i < 200; ++i) {
        Add(t, 100 + i, "n", 1);
        t.Last();
        t.Delete();
    }
    // The edits may be over before the worker has started; this waits for one completed read so
    // that the test does not pass without any.
    while (reads == 0)
        std::this_thread::yield();
    stop = true;
    worker.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(t.GetRowCount(), 50);
}

TEST(MemTableTest, ForeignThreadRowAccessWithoutLockIsRefused)
{
    TMemTable t;
    Define(t);
    t.Open();
    Add(t, 1, "r", 1);
    std::string error;
    // The same situation as with the field access above, but through GetRowField on a table that
    // is not multithreaded: access by row number is no way round the check.
    t.AfterScroll = [&](db::TDataSet&) {
        std::thread worker([&] {
            try {
                (void)t.GetRowField(1, "Id");
            } catch (const db::EDatabaseError& e) {
                error = e.what();
            }
        });
        worker.join();
    };
    // Moves to the first row and so raises the event in which the worker makes its attempt.
    t.First();
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace data
