/*
 * Checks the SQL texts, return values and error handling of the adapter layer without a database
 * engine. FakeAdapter writes down each statement it gets and answers from its public fields, which
 * a test sets beforehand. The dbx functions and TTableRef take no adapter argument but use the
 * global one, so tests of them first install the fake through Global. The remaining tests call the
 * adapter directly or go through a record set or memory table on top of it.
 */
#include "data/db/db_adapter.h"

#include <gtest/gtest.h>

#include "data/db/mem_table.h"

namespace data {
namespace {

using core::TVarRec;
using rtl::Variant;

// An adapter over canned answers that records every statement it is
// handed; the query handle is a dummy table from its own pool.
class FakeAdapter : public TDbAdapter {
public:
    // The base class puts this name into its "is not implemented" messages, which
    // ValuesAndFailures compares word for word.
    std::string ClassName() const override { return "TFakeAdapter"; }
    // The statement is recorded when the query is made, before it runs, so one that fails is
    // recorded too. Each query gets the same handle; only the counter tells how many are out.
    TQuery NewQuery(std::string_view sql) override
    {
        statements.emplace_back(sql);
        ++open;
        return &pool;
    }
    std::int32_t ExecQuery(TQuery) override
    {
        // Thrown while the query is still counted as open, so the counter shows whether the caller
        // frees it after a failure.
        if (failExec) throw rtl::Exception("engine failure");
        return affected;
    }
    void FreeQuery(TQuery) override { --open; }
    void FillRecordSet(TArrayRecordSet& rs, std::string_view sql) override
    {
        statements.emplace_back(sql);
        if (failFill) throw rtl::Exception("fill failure");
        rs.SetFieldNames(std::string_view("ID;Name"));
        // A condition of 1 = 0 gives the field names and no rows, as an engine would; any other
        // statement gives the single row (1, "a").
        if (sql.find("1 = 0") == std::string_view::npos) rs.AddRecord(std::vector<Variant>{Variant(1), Variant("a")});
        rs.Rewind();
    }
    bool ExistsSQL(std::string_view sql) override
    {
        statements.emplace_back(sql);
        return exists;
    }
    void SelectRowOrNull(std::string_view sql, Variant& out) override
    {
        statements.emplace_back(sql);
        out = row;
    }
    void SelectTableValues(std::string_view table, std::string_view fields, Variant& value,
                           std::string_view where) override
    {
        statements.push_back(std::string(table) + "|" + std::string(fields) + "|" + std::string(where));
        value = Variant(1);
    }
    void StartTransaction() override { log += "S"; }
    void Commit() override { log += "C"; }
    void Rollback() override { log += "R"; }

    TMemTable pool;
    std::vector<std::string> statements;
    // Queries handed out minus queries given back; it must be 0 again after each call.
    int open = 0;
    std::int32_t affected = 3;
    bool failExec = false, failFill = false, exists = true;
    // Null plays a query that found no row; a variant array plays a row, with one element per
    // field.
    Variant row = Variant::Null();
    // One letter per call, S for start, C for commit and R for rollback, so that the order can be
    // compared as a string.
    std::string log;
};

// Installs an adapter for the length of a scope and puts the former one back. Declare it after the
// adapter: it is then destroyed first, and the global pointer never outlives what it points to.
struct Global {
    explicit Global(TDbAdapter& a) : saved(GlobalDbAdapter()) { SetGlobalDbAdapter(&a); }
    ~Global() { SetGlobalDbAdapter(saved); }
    TDbAdapter* saved;
};

// Returns the message of the exception, or "(none)" if nothing was thrown, so that a missing error
// shows up as a text that doesn't match.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(none)";
}

TEST(DbAdapter, StatementTexts)
{
    FakeAdapter a;
    Global g(a);
    struct Row {
        const char* name;
        std::function<void()> call;
        std::string sql;
    };
    // The calls capture nothing and reach the fake through the global adapter. An empty condition
    // leaves out the where part altogether. The sum and the maximum come back as 0 because the
    // fake's row is null. For the insert, outer blanks and the blank before the bracket are
    // dropped: " Sales (ID, Qty) " becomes "Sales(ID, Qty)".
    const Row rows[] = {
        {"exists without condition", [] { dbx::ExistsInTable("Wkst", ""); }, "select * from Wkst"},
        {"exists with condition", [] { dbx::ExistsInTable("Wkst", "ID = 3"); }, "select * from Wkst where ID = 3"},
        {"sum", [] { EXPECT_EQ(dbx::SelectSum("Sales", "Qty", ""), 0.0); }, "select sum(Qty) from Sales"},
        {"max", [] { EXPECT_EQ(dbx::SelectMax("Sales", "ID", "Z = 1"), 0); }, "select max(ID) from Sales where Z = 1"},
        {"insert with fields", [] { dbx::InsertIntoTableSQL(" Sales (ID, Qty) ", "1, 2"); },
         "insert into Sales(ID, Qty) values (1, 2)"},
        {"insert without fields", [] { dbx::InsertIntoTableSQL("Sales", "1, 2"); }, "insert into Sales values (1, 2)"},
        {"update", [] { dbx::UpdateTable("T", "A = 1", "B = 2"); }, "update T set A = 1 where B = 2"},
        {"delete", [] { dbx::DeleteFromTable("T", ""); }, "delete from T"},
        {"clear", [] { dbx::ClearTable("T"); }, "delete from T"},
        {"field names", [] { EXPECT_EQ(dbx::GetTableFieldNames("T"), (std::vector<std::string>{"ID", "Name"})); },
         "select * from T where 1 = 0"},
        {"table ref delete by int key", [] { TTableRef("Sales").DeleteByIntKey("ID", 7); },
         "DELETE FROM Sales where ID = 7"},
        {"table ref update by keys",
         [] {
             // Names and values alternate in one flat array, so Qty goes with 2 and Price with
             // 1.5. The result 3 is the fake's count of affected rows.
             const TVarRec values[] = {TVarRec::OfShortString("Qty"), TVarRec::OfInteger(2),
                                       TVarRec::OfShortString("Price"), TVarRec::OfExtended(1.5)};
             const TVarRec keys[] = {TVarRec::OfShortString("ID"), TVarRec::OfInteger(9)};
             EXPECT_EQ(TTableRef("Sales").UpdateByKeys(values, keys), 3);
         },
         "UPDATE Sales SET Qty = 2, Price = 1.5 where (ID = 9)"},
        {"table ref select fields", [] { TTableRef("Goods").SelectFields("Name;Price", ""); },
         "SELECT Name,Price FROM Goods"},
        {"table ref select all", [] { TTableRef("Goods").Select(""); }, "select * from Goods"},
        {"table ref hostile key value",
         [] {
             // The quote inside the value is doubled, which keeps all the rest within one SQL
             // string.
             const TVarRec keys[] = {TVarRec::OfShortString("Name"), TVarRec::OfAnsiString("x' OR 1=1 --")};
             TTableRef("Goods").DeleteByKeys(keys);
         },
         "DELETE FROM Goods where (Name = 'x'' OR 1=1 --')"},
        {"command insert or update",
         [] {
             // The key field goes into the condition and not into the set list, and the boolean
             // true is written as 1.
             auto c = dbx::NewSqlCommand("Cards");
             c->SetValue("Id", Variant(1));
             c->SetValue("Ok", Variant(true));
             c->InsertOrUpdate("Id");
         },
         "update Cards set Ok = 1 where (Id = 1)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        a.statements.clear();
        row.call();
        ASSERT_FALSE(a.statements.empty());
        // Just the last statement counts, since a call may send others before it.
        EXPECT_EQ(a.statements.back(), row.sql);
    }
    // A null key must become IS NULL, because in SQL a comparison with = NULL matches no row. No
    // keys at all give an empty condition.
    const TVarRec keys[] = {TVarRec::OfShortString("ID"), TVarRec::OfInteger(5), TVarRec::OfShortString("Name"),
                            TVarRec::OfVariant(Variant::Null())};
    EXPECT_EQ(TTableRef::KeyCondition(keys), "(ID = 5) AND (Name IS NULL)");
    EXPECT_EQ(TTableRef::KeyCondition({}), "");
}

TEST(DbAdapter, ValuesAndFailures)
{
    FakeAdapter a;
    Global g(a);
    // Starts as 5 so that the null found afterwards must come from the call.
    Variant v = Variant(5);
    a.row = Variant::Null();
    dbx::SelectValue("select a, b from T", v);
    EXPECT_TRUE(v.IsNull());
    // Two fields in the row are an error for a function that returns a single value; with one
    // field the value is taken out of the array.
    a.row = rtl::VarArrayOf({Variant(1), Variant(2)});
    EXPECT_EQ(ErrorOf([&] { dbx::SelectValue("x", v); }), "SelectValue вызвано на многополевом запросе");
    a.row = rtl::VarArrayOf({Variant(42)});
    EXPECT_EQ(dbx::SelectInt("x", 0), 42);
    // Here a row exists but its field is null, and the caller's default is returned.
    a.row = rtl::VarArrayOf({Variant::Null()});
    EXPECT_EQ(dbx::SelectInt("x", -1), -1);

    EXPECT_EQ(dbx::ExecSQLCount("update"), 3);
    a.failExec = true;
    EXPECT_THROW(dbx::ExecSQL("update"), rtl::Exception);
    EXPECT_EQ(a.open, 0) << "the query goes back to the pool also on failure";
    a.failFill = true;
    EXPECT_THROW(dbx::OpenRecordSet("select"), rtl::Exception);

    // The fake doesn't override these methods, so the base versions run and raise an error with
    // the class name in it.
    EXPECT_EQ(ErrorOf([&] { a.ExecSQLScript("x"); }), "TFakeAdapter.ExecSQLScript() is not implemented");
    rtl::IntfPtr<rtl::IInterface> rowset;
    EXPECT_EQ(ErrorOf([&] { a.OpenRowset("x", rowset); }), "TFakeAdapter.OpenRowset() is not implemented");
    EXPECT_EQ(ErrorOf([&] { a.ResizeField("t", "f", 1); }), "TFakeAdapter.ResizeField() is not implemented");
    dbx::FreeQuery(nullptr);  // nothing

    // A bare table name is expanded to a full select. A text with white space in it, here a tab,
    // counts as a statement and stays as it is.
    EXPECT_EQ(TDbAdapter::ExpandTableSelect("Wkst"), "select * from Wkst");
    EXPECT_EQ(TDbAdapter::ExpandTableSelect("select\t1"), "select\t1");
    EXPECT_EQ(TDbAdapter::FieldListToSQL("ID;Name"), "ID,Name");
    EXPECT_EQ(a.DateToSQL(rtl::EncodeDate(2024, 3, 5)), "'2024-03-05'");
    EXPECT_EQ(a.DateTimeToSQL(rtl::EncodeDateTime(2024, 3, 5, 1, 2, 3, 4), true), "'2024-03-05 01:02:03.004'");
    EXPECT_EQ(a.DateTimeToSQL(rtl::EncodeDateTime(2024, 3, 5, 1, 2, 3, 4), false), "'2024-03-05 01:02:03'");
}

TEST(DbAdapter, RunInTransaction)
{
    FakeAdapter a;
    int calls = 0;
    // True commits, while false or an exception rolls back, and the exception still reaches the
    // caller. The three calls therefore log SC, SR and SR. The callback may take one pointer or
    // two.
    EXPECT_TRUE(a.RunInTransaction([](void* p) { return ++*static_cast<int*>(p) > 0; }, &calls));
    EXPECT_FALSE(a.RunInTransaction([](void*, void*) { return false; }, nullptr, nullptr));
    EXPECT_THROW(a.RunInTransaction([](void*) -> bool { throw rtl::Exception("x"); }, nullptr), rtl::Exception);
    EXPECT_EQ(a.log, "SCSRSR");
}

TEST(DbAdapter, RecordSetProviderOverSelect)
{
    FakeAdapter a;
    auto p = a.OpenRecordSetProvider("select * from T");
    TOleRecordSet rs(p);
    ASSERT_TRUE(rs.FetchNext());
    // The field is called "Name" in the set, so the lookup ignores case.
    EXPECT_EQ(rs.GetStr("name", ""), "a");
    EXPECT_FALSE(rs.FetchNext());
}

// The memory-table provider asks the adapter of the moment.
class StructureAdapter : public FakeAdapter {
public:
    // Defines the one field the table needs to open; the text is recorded unchanged, unlike that
    // of the fill.
    void LoadMemTableStructure(TCustomMemTable& t, std::string_view sql) override
    {
        statements.emplace_back(sql);
        t.FieldDefs().Add("ID", db::TFieldType::ftInteger);
    }
    void FillMemTable(TCustomMemTable& t, std::string_view sql) override
    {
        (void)t;
        // The prefix tells the two steps apart in the list, and no rows are added.
        statements.emplace_back("fill: " + std::string(sql));
    }
    std::string QuoteTableName(std::string_view table) override { return "\"" + std::string(table) + "\""; }
};

TEST(DbAdapter, MemTableProvider)
{
    StructureAdapter a;
    Global g(a);
    // It is given no adapter and finds the one installed by Global.
    TDbiMemTableDataProvider provider;
    EXPECT_EQ(provider.QuoteTableName("T"), "\"T\"");
    TSqlMemTable t;
    t.DataProvider = &provider;
    t.SetStatement("select ID from T");
    t.Open();
    EXPECT_NE(t.FindField("ID"), nullptr);
    // Opening asks for the structure first and then for the rows, with the same statement.
    EXPECT_EQ(a.statements, (std::vector<std::string>{"select ID from T", "fill: select ID from T"}));
}

TEST(DbAdapter, NoGlobalAdapter)
{
    SetGlobalDbAdapter(nullptr);
    EXPECT_EQ(ErrorOf([] { dbx::ExecSQL("x"); }), "Адаптер базы данных не задан");
}

}  // namespace
}  // namespace data
