/*
 * Drives the desktop adapter against a fresh Sales table, both directly and through the dbx
 * functions, which forward to the same global adapter. Statements borrow a query from the
 * adapter's pool and hand it back when done, even after a failure. Some calls made on a worker
 * thread are carried over to the main thread, while others are refused there. HookedAdapterTest
 * swaps in an adapter that records what its hooks receive, so the tests can check order, thread
 * and statement text.
 */
#include "data/db/desk_db_adapter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "data/db/mem_table.h"
#include "data/db/sql_mem_table.h"
#include "data/db/tests/desk_store_fixture.h"
#include "platform/db/desk_table.h"
#include "platform/db/field.h"
#include "platform/rtl/stream.h"

namespace data {
namespace {

using rtl::Variant;

class DeskAdapterTest : public testing::DeskStoreTest {
protected:
    void SetUp() override
    {
        DeskStoreTest::SetUp();
        // Created with the .db extension, the table is reached as plain Sales too; the tests use
        // both spellings for the same table.
        Exec("CREATE TABLE \"Sales.db\" (ID INTEGER, Name CHAR(20), Price MONEY, Qty INTEGER, Sold TIMESTAMP, "
             "Paid BOOLEAN, Photo BLOB, PRIMARY KEY (ID))");
    }
    // Fills four of the seven columns. Sold, Paid and Photo stay null, and the blob test relies on
    // that for the row it expects to be unwritten.
    void AddSale(int id, const std::string& name, double price, int qty)
    {
        dbx::InsertIntoTable("Sales (ID, Name, Price, Qty)", "%d, '%s', %f, %d", {id, name, price, qty});
    }
};

// An adapter that records what its hooks saw and on which thread.
class RecordingAdapter : public TDeskDbAdapter {
public:
    using TDeskDbAdapter::TDeskDbAdapter;
    void BeforeOpenQuery(db::TDataSet* query) override { opened.push_back(query); }
    void BeforeExecSQL(std::string_view sql) override
    {
        before.emplace_back(sql);
        threads.push_back(std::this_thread::get_id());
    }
    void AfterExecSQL(std::string_view sql) override { after.emplace_back(sql); }
    // Plain addresses of the adapter's datasets, not owned here. The adapter may reuse one dataset
    // for several selects, so equal entries don't mean the same statement.
    std::vector<db::TDataSet*> opened;
    // A statement that throws is entered in before but not in after, so the lists differ in length
    // once something has failed. The threads list grows in step with before.
    std::vector<std::string> before, after;
    std::vector<std::thread::id> threads;
};

class HookedAdapterTest : public DeskAdapterTest {
protected:
    void MakeAdapter() override { adapter = std::make_unique<RecordingAdapter>(*connection); }
    // The static cast holds because MakeAdapter above is what fills adapter. A test that puts
    // another kind of adapter there can't use this.
    RecordingAdapter& Hooks() { return static_cast<RecordingAdapter&>(*adapter); }
};

// Walks from the low to the high bound instead of assuming that arrays start at 0. For an empty
// array the high bound lies below the low one, so the loop doesn't run and the result is empty.
std::vector<Variant> Elements(const Variant& array)
{
    std::vector<Variant> out;
    for (std::int32_t i = rtl::VarArrayLowBound(array); i <= rtl::VarArrayHighBound(array); ++i)
        out.push_back(rtl::VarArrayGet(array, i));
    return out;
}

TEST_F(DeskAdapterTest, InsertsSelectsUpdatesAndDeletesRows)
{
    AddSale(1, "Бензин", 52.5, 3);
    AddSale(2, "Масло", 410, 1);
    EXPECT_EQ(dbx::SelectInt("select Qty from Sales where ID = 1", -1), 3);
    EXPECT_DOUBLE_EQ(dbx::SelectFloat("select Price from Sales where ID = 2", 0), 410.0);
    Variant name;
    dbx::SelectValue("select Name from \"Sales.db\" where ID = 1", name);
    EXPECT_EQ(rtl::VarToStr(name), "Бензин");

    // With no condition both rows change, hence the count of 2: Qty goes from 3 to 4 and from 1 to
    // 2, before row 2 is set to 10.
    EXPECT_EQ(dbx::ExecSQLCount("update Sales set Qty = Qty + 1"), 2);
    dbx::UpdateTable("Sales", "Qty = 10", "ID = 2");
    EXPECT_EQ(dbx::SelectInt("select Qty from Sales where ID = 2", -1), 10);
    dbx::DeleteFromTableFmt("Sales", "ID = %d", {1});
    EXPECT_EQ(Count("Sales"), 1);
    EXPECT_TRUE(dbx::Exists("Sales", "Name = '%s'", {"Масло"}));
    EXPECT_FALSE(dbx::Exists("Sales", "Name = '%s'", {"Бензин"}));
    // Clearing removes the rows and keeps the table, so the aggregates below still run and meet an
    // empty set. Their null result arrives as 0.
    dbx::ClearTable("Sales");
    EXPECT_TRUE(dbx::TableIsEmpty("Sales"));
    EXPECT_DOUBLE_EQ(dbx::SelectSum("Sales", "Qty", ""), 0.0);  // sum over no rows is null
    EXPECT_EQ(dbx::SelectMax("Sales", "Qty", ""), 0);
}

TEST_F(DeskAdapterTest, RowsAndColumnsComeBackAsArrays)
{
    Variant row;
    // With no row to return, SelectRowOrNull gives a single null, whereas SelectFirstRow gives an
    // array with one null per selected column. Code that indexes the result needs the second form.
    dbx::SelectRowOrNull("select ID, Name from Sales", row);
    EXPECT_TRUE(row.IsNull());
    adapter->SelectFirstRow("select ID, Name from Sales", row);
    ASSERT_TRUE(rtl::VarIsArray(row));
    auto nulls = Elements(row);
    ASSERT_EQ(nulls.size(), 2u);
    EXPECT_TRUE(nulls[0].IsNull() && nulls[1].IsNull());
    // The desktop adapter checks the column count even without a row.
    Variant v;
    EXPECT_THROW(dbx::SelectValue("select ID, Name from Sales", v), rtl::Exception);

    AddSale(7, "Газ", 30.25, 2);
    dbx::SelectTableValues("Sales", "Name;Price", "ID = 7", row);
    auto two = Elements(row);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(rtl::VarToStr(two[0]), "Газ");
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(two[1]), 30.25);
    // One field name gives the plain value, not an array of one element; the two names joined by a
    // semicolon above gave an array.
    dbx::SelectTableValues("Sales", "Name", "ID = 7", row);
    EXPECT_FALSE(rtl::VarIsArray(row));
    EXPECT_EQ(rtl::VarToStr(row), "Газ");
    dbx::Lookup("Sales", "Qty", "Name = '%s'", row, {"Газ"});
    EXPECT_EQ(rtl::VarToInt(row), 2);
}

TEST_F(DeskAdapterTest, SelectColumnCollectsEveryRow)
{
    adapter->StartTransaction();
    for (int i = 1; i <= 40; ++i)
        AddSale(i, "Товар " + std::to_string(i), i, i);
    adapter->Commit();
    Variant values;
    adapter->SelectColumn("select ID from Sales order by ID", values);
    auto all = Elements(values);
    // Forty rows overrun the first buffer of 16 and end up in one of 49, so the array has to be
    // cut back to the rows really read, or nine empty elements would follow the last ID.
    ASSERT_EQ(all.size(), 40u);
    EXPECT_EQ(rtl::VarToInt(all.front()), 1);
    EXPECT_EQ(rtl::VarToInt(all.back()), 40);
    // No matching rows still give an array, one without elements, so its bounds can be asked for
    // without a null check.
    adapter->SelectColumn("select ID from Sales where ID > 100", values);
    EXPECT_TRUE(Elements(values).empty());

    // The buffer grows 16, 21, 28, 37, 49.
    std::vector<int> sizes{16};
    // Each size is fed back in to get the next. The expected values add a third, rounded down: 16
    // + 5 = 21, 21 + 7 = 28, 28 + 9 = 37, 37 + 12 = 49.
    while (sizes.size() < 5)
        sizes.push_back(SelectColumnGrowth(sizes.back()));
    EXPECT_EQ(sizes, (std::vector<int>{16, 21, 28, 37, 49}));
}

TEST_F(DeskAdapterTest, NamedParametersAreBound)
{
    AddSale(1, "А", 1, 1);
    AddSale(2, "Б", 1, 1);
    TQuery q = dbx::NewQuery("update Sales set Name = :Name, Qty = :Qty where ID = :ID");
    // Bound as a parameter, the quote and the semicolon are stored as data and not parsed as SQL.
    // At 25 characters the value is also longer than the declared 20 and still comes back whole.
    dbx::SetQueryParam(q, "Name", Variant(std::string("O'Brien; DROP TABLE Sales")));
    dbx::SetQueryParam(q, "Qty", Variant(5));
    dbx::SetQueryParam(q, "ID", Variant(2));
    EXPECT_EQ(dbx::ExecQueryCount(q), 1);
    // Freeing returns the query to the adapter's pool instead of destroying it, which is why the
    // idle count rises to 1. The handle is not to be used again until NewQuery hands one out.
    dbx::FreeQuery(q);
    EXPECT_EQ(adapter->IdleQueryCount(), 1u);
    EXPECT_EQ(dbx::SelectInt("select Qty from Sales where ID = 2", 0), 5);
    Variant name;
    dbx::SelectValue("select Name from Sales where ID = 2", name);
    EXPECT_EQ(rtl::VarToStr(name), "O'Brien; DROP TABLE Sales");

    // Parameters from a record set: every parameter is cleared first, then
    // each field sets the parameter of its name.
    q = dbx::NewQuery("update Sales set Qty = :Qty where ID = :ID");
    // The fields stand in another order than the parameters in the statement; matching goes by
    // name, so ID gets 1 and Qty gets 9.
    TArrayRecordSet params({"ID", "Qty"}, {{Variant(1), Variant(9)}});
    // Values come from the current row, so the record set has to stand on row 0 before the call.
    params.SetCurPosition(0);
    EXPECT_EQ(dbx::ExecQueryWithParams(q, params), 1);
    dbx::FreeQuery(q);
    EXPECT_EQ(dbx::SelectInt("select Qty from Sales where ID = 1", 0), 9);
    dbx::FreeQuery(nullptr);  // nothing
    EXPECT_EQ(adapter->IdleQueryCount(), 1u) << "the second query reused the pooled one; null adds nothing";
}

TEST_F(DeskAdapterTest, AFailedStatementStillGoesBackToThePool)
{
    // The query is borrowed before the statement fails. If the throw skipped its return, the idle
    // count would stay 0 and each such failure would cost the pool one query.
    EXPECT_THROW(adapter->ExecSQLCount("update NoSuchTable set A = 1"), db::EDBEngineError);
    EXPECT_EQ(adapter->IdleQueryCount(), 1u);
}

TEST_F(DeskAdapterTest, BlobsRoundTripWholeAndNull)
{
    AddSale(1, "А", 1, 1);
    AddSale(2, "Б", 1, 1);
    // The explicit length of 10 keeps the leading zero byte, at which a plain C string would end.
    // The blank after \x80 also matters: without it the hex escape would swallow the e of "end".
    const std::string bytes("\x00\xff\x01'\"\x80 end", 10);
    rtl::TMemoryStream in(bytes);
    // A size of -1 writes the stream's full contents, here ten bytes. The condition matches both
    // rows on purpose, so that the check on row 2 means something.
    adapter->WriteBlob("Sales", "Photo", -1, &in, "ID >= 1");
    rtl::TMemoryStream out;
    EXPECT_TRUE(adapter->ReadBlob(out, "Sales", "ID = 1", "Photo"));
    EXPECT_EQ(out.Data(), bytes);
    // Only the first row the condition selects is written.
    rtl::TMemoryStream none;
    EXPECT_FALSE(adapter->ReadBlob(none, "Sales", "ID = 2", "Photo"));

    // Size bytes from the stream's current position.
    in.SetPosition(2);
    adapter->WriteBlob("Sales", "Photo", 3, &in, "ID = 2");
    rtl::TMemoryStream part;
    EXPECT_TRUE(adapter->ReadBlob(part, "Sales", "ID = 2", "Photo"));
    // Position 2 and size 3 pick out \x01, the apostrophe and the double quote. Counting from 0
    // instead would have stored \x00, \xff and \x01.
    EXPECT_EQ(part.Data(), bytes.substr(2, 3));

    // A null stream sets the field to null. ReadBlob reports a null field by returning false and
    // leaves the target stream empty.
    adapter->WriteBlob("Sales", "Photo", -1, nullptr, "ID = 1");
    rtl::TMemoryStream cleared;
    EXPECT_FALSE(adapter->ReadBlob(cleared, "Sales", "ID = 1", "Photo"));
    EXPECT_TRUE(cleared.Data().empty());
}

TEST_F(DeskAdapterTest, FieldDefinitionsComeWithoutOpening)
{
    TMemTable structure;
    adapter->LoadMemTableStructure(structure, "select * from Sales");
    // Listed in the column order of CREATE TABLE, since the loop compares by index. Only the
    // string column has a size, its declared 20; the other types report 0.
    struct Row {
        const char* name;
        db::TFieldType type;
        int size;
    } rows[] = {
        {"ID", db::TFieldType::ftInteger, 0},   {"Name", db::TFieldType::ftString, 20},
        {"Price", db::TFieldType::ftCurrency, 0}, {"Qty", db::TFieldType::ftInteger, 0},
        {"Sold", db::TFieldType::ftDateTime, 0}, {"Paid", db::TFieldType::ftBoolean, 0},
        {"Photo", db::TFieldType::ftBlob, 0},
    };
    ASSERT_EQ(structure.FieldDefs().Count(), 7);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const db::TFieldDef& d = structure.FieldDefs()[static_cast<int>(i)];
        EXPECT_EQ(d.Name, rows[i].name);
        EXPECT_EQ(d.DataType, rows[i].type);
        EXPECT_EQ(d.Size, rows[i].size);
    }
    EXPECT_EQ(dbx::GetFieldSize("Sales", "Name"), 20);
    EXPECT_EQ(dbx::GetTableFieldNames("Sales"),
              (std::vector<std::string>{"ID", "Name", "Price", "Qty", "Sold", "Paid", "Photo"}));
    EXPECT_TRUE(dbx::TableExists("Sales"));
    // Table lookup ignores both letter case and the .db extension; field lookup below ignores case
    // as well.
    EXPECT_TRUE(dbx::TableExists("sales.DB"));
    EXPECT_FALSE(dbx::TableExists("Wares"));
    EXPECT_TRUE(dbx::FieldExists("Sales", "name"));
    EXPECT_FALSE(dbx::FieldExists("Sales", "Color"));
    // The qualified call bypasses virtual dispatch and runs the base class's own version, which
    // has to give the same answer.
    EXPECT_TRUE(adapter->TVclDbAdapter::FieldExists("Sales", "QTY"));
}

TEST_F(DeskAdapterTest, KeyViolationsAreRecognised)
{
    AddSale(1, "А", 1, 1);
    try {
        AddSale(1, "Б", 2, 2);
        FAIL() << "a duplicate key was accepted";
    } catch (const std::exception& e) {
        EXPECT_TRUE(dbx::IsKeyViolation(e));
    }
    try {
        // An unknown field is an engine failure too, but it mustn't pass for a duplicate key, or
        // callers would handle a broken statement as an existing row.
        dbx::ExecSQL("insert into Sales (NoSuchField) values (1)");
        FAIL() << "a bad statement ran";
    } catch (const std::exception& e) {
        EXPECT_FALSE(dbx::IsKeyViolation(e));
    }
    // The message alone is not enough: a plain exception with this wording is not recognised.
    EXPECT_FALSE(dbx::IsKeyViolation(rtl::Exception("Key violation.")));
}

// Travels through the void pointer that RunInTransaction passes on to its procedure. Nothing
// checks the cast in InsertSome, so the pointer given has to be to this type and stay valid for
// the whole call.
struct TxCase {
    DeskAdapterTest* test;
    int rows;
    bool result;
    bool fail;
};

// Writes its rows before it fails or returns, so there is something to undo in each case; with
// rows = 3 the keys are 101 to 103. Returning true commits and false rolls back. An exception
// rolls back as well and then reaches the caller of RunInTransaction.
bool InsertSome(void* data)
{
    auto* c = static_cast<TxCase*>(data);
    for (int i = 1; i <= c->rows; ++i)
        dbx::InsertIntoTable("Sales (ID, Name)", "%d, '%s'", {100 + i, "строка"});
    if (c->fail)
        throw rtl::Exception("сбой на середине");
    return c->result;
}

TEST_F(DeskAdapterTest, AnInterruptedTransactionLeavesNoRows)
{
    struct Row {
        const char* name;
        bool result, fail;
        int expected;
    } rows[] = {
        {"proc commits", true, false, 3},
        {"proc asks for rollback", false, false, 0},
        {"proc fails half-way", true, true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The first case commits keys 101 to 103. Left in place, they would turn the next case's
        // inserts into key violations.
        dbx::ClearTable("Sales");
        TxCase c{this, 3, r.result, r.fail};
        if (r.fail)
            EXPECT_THROW(adapter->RunInTransaction(&InsertSome, &c), rtl::Exception);
        else
            EXPECT_EQ(adapter->RunInTransaction(&InsertSome, &c), r.result);
        // The transaction has to be closed after each ending, the exception included, or the next
        // case would start inside the old one.
        EXPECT_FALSE(dbx::InTransaction());
        EXPECT_EQ(Count("Sales"), r.expected);
    }

    // By hand: an exception between two writes, then Rollback.
    dbx::ClearTable("Sales");
    dbx::StartTransaction();
    EXPECT_TRUE(dbx::InTransaction());
    try {
        // This insert succeeds, the next repeats key 1 and throws, so Commit is skipped. Rollback
        // then removes the first row too, and the count is 0 rather than 1.
        AddSale(1, "А", 1, 1);
        AddSale(1, "дубль", 1, 1);  // fails
        dbx::Commit();
    } catch (const db::EDBEngineError&) {
        dbx::Rollback();
    }
    EXPECT_FALSE(dbx::InTransaction());
    EXPECT_EQ(Count("Sales"), 0);
}

TEST_F(HookedAdapterTest, CallsFromWorkersRunOnTheMainThread)
{
    // The test's own thread counts as the main one, so it has to serve the worker's calls while
    // the worker runs.
    const std::thread::id mainId = std::this_thread::get_id();
    std::string workerError;
    std::unique_ptr<TArrayRecordSet> rows;
    bool exists = false;
    Variant value;
    InWorker([&] {
        dbx::ExecSQL("insert into Sales (ID, Name) values (1, 'из потока')");
        rows = dbx::OpenRecordSet("Sales");
        exists = dbx::ExistsSQL("select * from Sales where ID = 1");
        dbx::SelectValue("select Name from Sales", value);
        // The statement fails on the main thread, yet the exception surfaces here in the worker
        // with its type and error code intact, so a typed catch works as it would without the
        // thread change.
        try {
            dbx::ExecSQL("insert into Sales (ID) values (1)");
        } catch (const db::EDBEngineError& e) {
            workerError = std::to_string(e.ErrorCode());
        }
    });
    // Two entries for the two ExecSQL calls; the selects don't pass through this hook. The
    // duplicate insert counts here because the hook runs before the statement, but it is absent
    // from after.
    ASSERT_EQ(Hooks().threads.size(), 2u);
    EXPECT_EQ(Hooks().threads[0], mainId);
    EXPECT_EQ(Hooks().threads[1], mainId);
    EXPECT_EQ(Hooks().after, (std::vector<std::string>{"insert into Sales (ID, Name) values (1, 'из потока')"}));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->GetRowCount(), 1);
    EXPECT_TRUE(exists);
    EXPECT_EQ(rtl::VarToStr(value), "из потока");
    EXPECT_EQ(workerError, std::to_string(db::kDeskKeyViolation));
}

TEST_F(DeskAdapterTest, MainThreadOperationsRefuseWorkers)
{
    std::vector<std::string> errors;
    InWorker([&] {
        // Catches inside the worker, since an exception that leaves a std::thread's function ends
        // the process. "ran" marks a call that was not refused, and its place in the list tells
        // which one.
        auto attempt = [&](auto call) {
            try {
                call();
                errors.push_back("ran");
            } catch (const rtl::Exception& e) {
                errors.push_back(e.what());
            }
        };
        attempt([&] { adapter->NewQuery("select * from Sales"); });
        attempt([&] { adapter->OpenSelectDataSet("select * from Sales"); });
        attempt([&] { adapter->StartTransaction(); });
        attempt([&] { adapter->TableExists("Sales"); });
    });
    EXPECT_EQ(errors, std::vector<std::string>(4, "MUST BE IN MAIN THREAD"));
    // The refusal comes before anything is touched: no query has entered the pool and no
    // transaction is open.
    EXPECT_EQ(adapter->IdleQueryCount(), 0u);
    EXPECT_FALSE(adapter->InTransaction());
}

TEST_F(HookedAdapterTest, HooksSeeQueriesAndStatements)
{
    AddSale(1, "А", 1, 1);
    // AddSale has already gone through the hooks; without this the exact comparison further down
    // would find the insert as well.
    Hooks().after.clear();
    db::TDataSet* select = adapter->OpenSelectDataSet("select * from Sales");
    EXPECT_EQ(Hooks().opened.back(), select);
    // A second select while the first is still open closes the first.
    db::TDataSet* again = adapter->OpenSelectDataSet("select ID from Sales");
    // Both selects share one dataset object, so the first pointer now shows the second statement's
    // single field. Code that needs two results side by side can't get them this way.
    EXPECT_EQ(again, select);
    EXPECT_EQ(again->FieldCount(), 1);
    adapter->CloseSelectDataSet(again);

    TQuery q = adapter->NewQuery("delete from Sales where ID = :ID");
    adapter->SetQueryParam(q, "ID", Variant(1));
    EXPECT_EQ(adapter->ExecQuery(q), 1);
    adapter->FreeQuery(q);
    // The hook receives the statement as written, with :ID still in it and not the bound value.
    EXPECT_EQ(Hooks().after, (std::vector<std::string>{"delete from Sales where ID = :ID"}));

    db::TDataSet* ds = adapter->OpenQuery("select * from Sales");
    adapter->OpenDataSet(ds);
    EXPECT_EQ(Hooks().opened.back(), ds);
    // The delete above took the only row, so the query opens empty.
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_THROW(ds->Append(), db::EDatabaseError);  // a query's rows are not written back
    adapter->FreeDataSet(ds);
}

TEST_F(DeskAdapterTest, LiteralsAreTheStoredForms)
{
    const rtl::TDateTime when = rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 25);
    EXPECT_EQ(adapter->DateToSQL(when), "'2024-03-05'");
    // The 25 milliseconds are padded to .025; written as .25 they would mean 250.
    EXPECT_EQ(adapter->DateTimeToSQL(when, true), "'2024-03-05 14:07:09.025'");
    EXPECT_EQ(adapter->BoolToSQL(true), "TRUE");
    // TimeStamp is also an SQL type name, so it comes back quoted and prefixed with its table. An
    // ordinary name such as Name stays bare, without the table.
    EXPECT_EQ(adapter->QuoteFieldName("Sales", "TimeStamp"), "Sales.\"TimeStamp\"");
    EXPECT_EQ(adapter->QuoteFieldName("Sales", "Name"), "Name");
    EXPECT_EQ(adapter->DbKind(), 0);
    EXPECT_FALSE(adapter->IsSqlServer());

    // The literals find what posting stored.
    dbx::ExecSQLFmt("insert into Sales (ID, Sold, Paid) values (1, %s, %s)",
                    {adapter->DateTimeToSQL(when, true), adapter->BoolToSQL(true)});
    // Stored through one function with true and looked up through the other with false: both
    // literals have to denote the same moment, or the equality finds no row.
    EXPECT_TRUE(dbx::Exists("Sales", "Sold = %s and Paid = %s", {dbx::DateTimeToSQLEx(when, false), adapter->BoolToSQL(true)}));
    Variant sold;
    dbx::SelectValue("select Sold from Sales", sold);
    EXPECT_DOUBLE_EQ(rtl::VarToDateTime(sold).Value(), when.Value());
}

TEST_F(DeskAdapterTest, OptionalOperationsSayTheyAreMissing)
{
    try {
        adapter->ExecSQLScript("select 1");
        FAIL();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "TBdeDbAdapter.ExecSQLScript() is not implemented");
    }
    rtl::IntfPtr<rtl::IInterface> rowset;
    EXPECT_THROW(adapter->OpenRowset("select 1", rowset), rtl::Exception);
    // The out pointer is still empty after the throw, so the caller has nothing to release.
    EXPECT_FALSE(rowset);
}

TEST_F(DeskAdapterTest, MemoryTablesLoadFromSelects)
{
    AddSale(1, "А", 10, 1);
    AddSale(2, "Б", 20, 2);
    TMemTable table;
    dbx::LoadMemTableAndStructure(table, "select ID, Name, Price from Sales order by ID");
    ASSERT_TRUE(table.Active());
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.FieldByName("Name").AsString(), "А");

    // With true the selected row is added to the two already there, giving 3, even though ID 2 is
    // then present twice. With false the old rows are dropped first, leaving 1.
    dbx::LoadMemTable(table, "select ID, Name, Price from Sales where ID = 2", true);
    EXPECT_EQ(table.RecordCount(), 3);
    dbx::LoadMemTable(table, "select ID, Name, Price from Sales where ID = 2", false);
    EXPECT_EQ(table.RecordCount(), 1);

    // The row with the same key takes the select's value.
    dbx::LoadMemTableAndStructure(table, "select ID, Qty from Sales order by ID");
    // "ID" names the key and "Qty" the field to take over. The select has no row for ID 1, which
    // keeps its 1, while ID 2 goes from 2 to 77.
    dbx::UpdateDataSetFromSQL(table, "select ID, 77 as Qty from Sales where ID = 2", "ID", "Qty");
    table.First();
    EXPECT_EQ(table.FieldByName("Qty").AsInteger(), 1);
    table.Next();
    EXPECT_EQ(table.FieldByName("Qty").AsInteger(), 77);

    // SQL memory tables through the default provider over the adapter.
    TDbiMemTableDataProvider provider;
    // A TSqlMemTable without a provider of its own finds its data through the default one, so this
    // has to precede Open.
    provider.SetDefault(true);
    TSqlMemTable sqlTable;
    sqlTable.SetStatement("select * from Sales where Qty >= :MinQty order by ID");
    sqlTable.Params()->ParamByName("MinQty").SetValue(Variant(2));
    sqlTable.Open();
    EXPECT_EQ(sqlTable.RecordCount(), 1);
    EXPECT_EQ(sqlTable.FieldByName("Name").AsString(), "Б");
    sqlTable.Close();
    // Withdrawn before provider goes out of scope, so that the default doesn't outlive the object
    // behind it.
    provider.SetDefault(false);

    rtl::IntfPtr<IRecordSetProvider> p = adapter->OpenRecordSetProvider("Sales");
    std::int32_t n = 0;
    // The return value is a status and the count arrives through n, so the status is checked
    // before n is looked at.
    ASSERT_EQ(p->GetRowCount(n), kRsOk);
    EXPECT_EQ(n, 2);
}

TEST_F(DeskAdapterTest, PostingThroughTheAdapterWritesTheRecord)
{
    db::TDeskTable table(*connection);
    table.TableName = "Sales";
    table.Open();
    table.Append();
    table.FieldByName("ID").SetAsInteger(5);
    table.FieldByName("Name").SetAsString("новая");
    dbx::PostDataSet(table);
    EXPECT_EQ(table.State(), db::TDataSetState::dsBrowse);
    EXPECT_EQ(Count("Sales"), 1);
    // Posting leaves the table on the new record, so this edit reaches key 5 without a search. The
    // select at the end reads through a separate query and so shows that the change got to the
    // store.
    table.Edit();
    table.FieldByName("Qty").SetAsInteger(4);
    dbx::ApplyDataSet(table);
    EXPECT_EQ(dbx::SelectInt("select Qty from Sales where ID = 5", 0), 4);
}

TEST_F(DeskAdapterTest, MaintenanceRunsThroughTheAdapter)
{
    AddSale(1, "Короткое", 1, 1);
    // Widening the column from 20 to 60 has to carry the existing rows over, which is why the name
    // is read back afterwards.
    dbx::ResizeTableField("Sales", "Name", 60);
    EXPECT_EQ(dbx::GetFieldSize("Sales", "Name"), 60);
    Variant name;
    dbx::SelectValue("select Name from Sales where ID = 1", name);
    EXPECT_EQ(rtl::VarToStr(name), "Короткое");
    EXPECT_TRUE(dbx::PackTable("Sales"));
    // An unknown table makes PackTable return false instead of throwing, and RefreshTable below
    // accepts one without an exception too.
    EXPECT_FALSE(dbx::PackTable("NoSuchTable"));
    dbx::SyncTable("Sales");
    dbx::RefreshTable("NoSuchTable");
    EXPECT_EQ(Count("Sales"), 1);
}

}  // namespace
}  // namespace data
