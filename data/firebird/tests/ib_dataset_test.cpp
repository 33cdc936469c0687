// The Firebird data set and the query over an embedded database: paged
// fetching (fetch calls counted through the data set's fetch seam),
// navigation and bookmarks, field values, posting through given and
// generated statements, refresh by RDB$DB_KEY, master-detail, Locate and
// Lookup (also on a sorted cache), ExecSQL and the parameter list.
#include <gtest/gtest.h>

#include <cstring>

#include "data/firebird/ib_dataset.h"
#include "data/firebird/ib_query.h"
#include "fb_fixture.h"
#include "ib_test_data_set.h"
#include "platform/db/data_source.h"
#include "platform/db/tests/vector_data_set.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"

namespace data {
namespace {

using testing::FirebirdTest;

// A query that counts the rows it asks the server for.
class CountingQuery : public TibcQuery {
public:
    // Counts calls, not rows: the call that finds the end of the result is included, so reading
    // 100 rows to the end gives 101.
    int fetchCalls = 0;
    int reopens = 0;

protected:
    // Counts before it calls the base, so a fetch that throws is counted too.
    bool FetchRowInto(RecordPtr record) override
    {
        ++fetchCalls;
        return TibcQuery::FetchRowInto(record);
    }
    void ReopenSelectQuery(bool rebuild) override
    {
        ++reopens;
        TibcQuery::ReopenSelectQuery(rebuild);
    }
};

// A query over T that addresses rows by RDB$DB_KEY the way the table does:
// the key in column 0, generated update, delete and refresh statements.
class DbKeyQuery : public CountingQuery {
public:
    bool UseDBKey() override { return true; }
    // Insert is left out, so a test that inserts through this class must give its own insert
    // statement.
    bool CanGenerateSQL(TStatementKind kind) override { return kind != TStatementKind::skInsert; }
    // The question mark is the unnamed parameter for the record key, while :NAME is matched by
    // name. False for any other kind agrees with CanGenerateSQL, which refuses inserts.
    bool GenerateSQL(TStatementKind kind, std::string& sql) override
    {
        switch (kind) {
        case TStatementKind::skUpdate: sql = "UPDATE T SET NAME = :NAME WHERE RDB$DB_KEY = ?"; return true;
        case TStatementKind::skDelete: sql = "DELETE FROM T WHERE RDB$DB_KEY = ?"; return true;
        case TStatementKind::skRefresh:
            // As the table's filter would: rows named so leave the set.
            sql = "SELECT RDB$DB_KEY, T.ID, T.NAME FROM T WHERE (T.NAME IS DISTINCT FROM 'скрыть') AND "
                  "(RDB$DB_KEY = ?)";
            return true;
        default: return false;
        }
    }
    // Finds the key of a row by its ID and writes it into the same row buffer. The ID is read from
    // the buffer and the key lands in column 0, so the two do not overlap. False means that no row
    // has this ID; the set then drops the record, as the test with ID + 1000 shows.
    bool GetDBKey(std::uint8_t* row) override
    {
        TibcCustomStatement st;
        st.SetDatabase(Database());
        st.SetTransaction(Transaction());
        st.SetSQL("SELECT RDB$DB_KEY FROM T WHERE ID = :ID");
        st.BindParamsFrom(SelectStatement(), nullptr, nullptr, reinterpret_cast<char*>(row));
        // The single result column stands for column 0 of the select statement. The fetch target
        // is adapted and bound before the statement opens, so FetchNext puts the key straight into
        // the row and nothing has to be copied afterwards.
        st.AdaptFetchTarget(SelectStatement(), {0});
        st.BindFetchTo(SelectStatement(), reinterpret_cast<char*>(row), {0});
        st.InternalOpen(false);
        const bool found = st.FetchNext();
        st.Close(true);
        return found;
    }
};

// A query whose cache is kept in the order of its ID column, as the table
// keeps its order.
class SortedQuery : public CountingQuery {
public:
    void InitRecordCache() override
    {
        // The first argument asks for a sorted cache; Locate can then stop fetching once the key
        // has been passed.
        cache_ = TRecordCache::NewCache(true, RowSize());
        // Looked up by name, so the query may have ID at another place in its select list. The
        // column must exist, since the result is used as an index without a check.
        const int column = SelectStatement().FieldIndex("ID");
        const XSQLVAR& v = SelectStatement().GetSqlVar(column);
        // The value starts two bytes into the column's slot, so the sort key must be read from
        // there and not from the slot's beginning.
        cache_->AddKeyField(column, v.sqltype, v.sqllen, SelectStatement().GetFieldDataOffset(column) + 2, false);
    }
};

// Gives each test a fresh database with two empty tables and an active transaction tr_. Queries
// made by NewQuery read through tr_, so ending tr_ in a test also affects the sets that are open
// on it.
class DataSetTest : public FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        // Needs the base SetUp to have run. The tables are created before tr_ starts, so tr_ sees
        // them from its beginning.
        db_ = CreateAndOpen();
        Exec(*db_, "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), PRICE NUMERIC(15,2), "
                   "D DATE, TS TIMESTAMP, C CHAR(5))");
        Exec(*db_, "CREATE TABLE DETAIL (MASTER_ID INTEGER, LINE INTEGER, TXT VARCHAR(20))");
        tr_.SetDatabase(db_.get());
        tr_.Start();
    }
    void TearDown() override
    {
        // Some tests leave tr_ ended, so it is rolled back only when active. This has to happen
        // before the base TearDown, while the database is still there.
        if (tr_.Active())
            tr_.Rollback();
        FirebirdTest::TearDown();
    }
    // Inserts IDs 1 to rows with the names N1, N2 and so on and a price of 1.5 times the ID; row 3
    // is (3, 'N3', 4.50). Call it before opening a set, because the commit at its end would close
    // an online set on tr_.
    void Fill(int rows)
    {
        Exec(*db_, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(rows) +
                       ") DO BEGIN INSERT INTO T (ID, NAME, PRICE) VALUES (:I, 'N' || :I, :I * 1.5); I = I + 1; "
                       "END END");
        // A new transaction is started so that the queries of the test see the committed rows
        // whatever the isolation level.
        tr_.Commit();
        tr_.Start();
    }
    // Returns the query still closed, so that a test can set page size, options and statements
    // before Open. The query refers to db_ and tr_ but does not own them; as a local of the test
    // body it is destroyed before TearDown runs.
    template <class Q = CountingQuery>
    std::unique_ptr<Q> NewQuery(const std::string& sql)
    {
        auto q = std::make_unique<Q>();
        q->SetDatabase(db_.get());
        q->SetTransaction(&tr_);
        q->SetSelectSQL(sql);
        return q;
    }
    // Walks the set from the first record to the end, which fetches the whole result and leaves
    // the cursor at the last record. Take any fetch counts or positions before calling it.
    std::vector<std::string> Names(db::TDataSet& ds, const std::string& field = "NAME")
    {
        std::vector<std::string> out;
        ds.First();
        while (!ds.Eof()) {
            out.push_back(ds.FieldByName(field).AsString());
            ds.Next();
        }
        return out;
    }

    // Declared before tr_, so on destruction the transaction goes first and its database second.
    std::unique_ptr<TibcDatabase> db_;
    TibcTransaction tr_;
};

TEST_F(DataSetTest, FetchesOnlyAsFarAsRead)
{
    Fill(100);
    auto q = NewQuery("SELECT ID, NAME FROM T ORDER BY ID");
    q->Open();
    // Open reads one page, 32 rows by default, and no more.
    EXPECT_EQ(q->fetchCalls, 32);
    // The number of rows is unknown until the end of the result has been seen, and -1 says so.
    EXPECT_EQ(q->RecordCount(), -1);
    // From record 1, 31 steps lead to record 32, the last one of the first page.
    for (int i = 0; i < 31; ++i)
        q->Next();
    EXPECT_EQ(q->FieldByName("ID").AsInteger(), 32);
    EXPECT_EQ(q->fetchCalls, 32) << "the 32nd row was already cached";
    // Record 33 is not cached, so one step brings in a whole second page: 32 + 32 = 64 calls.
    q->Next();
    EXPECT_EQ(q->fetchCalls, 64);
    q->Last();
    EXPECT_EQ(q->fetchCalls, 101) << "100 rows and the end of the result";
    EXPECT_EQ(q->RecordCount(), 100);
    EXPECT_EQ(q->FieldByName("ID").AsInteger(), 100);
    EXPECT_EQ(q->RecNo(), 100);
    // Record numbers start at 1, and going back needs no fetch because the rows stay in the cache.
    q->SetRecNo(7);
    EXPECT_EQ(q->FieldByName("ID").AsInteger(), 7);
}

TEST_F(DataSetTest, FetchLimitsAndPageSizes)
{
    Fill(100);
    const struct {
        const char* name;
        std::int32_t pageSize;
        std::int32_t limit;
        int callsAfterOpen;
        int count;
    } rows[] = {
        {"limit 10 counts as fully fetched", 32, 10, 10, 10},
        {"page size 0 fetches one row a page", 0, -1, 1, 100},
        {"page size 40", 40, -1, 40, 100},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto q = NewQuery("SELECT ID FROM T ORDER BY ID");
        // Both settings must be in place before Open, because Open already reads the first page.
        q->FetchPageSize = row.pageSize;
        q->FetchLimit = row.limit;
        q->Open();
        EXPECT_EQ(q->fetchCalls, row.callsAfterOpen);
        q->Last();
        EXPECT_EQ(q->RecordCount(), row.count);
        q->Close();
    }
}

TEST_F(DataSetTest, EmptyResultReportsFetchDoneTwice)
{
    auto q = NewQuery("SELECT ID FROM T");
    std::vector<std::int32_t> done;
    // On an empty result the event fires twice during Open, both times with 0, so a handler must
    // cope with the repeat.
    q->OnFetchDone = [&](TibcDataSet&, std::int32_t n) { done.push_back(n); };
    q->Open();
    EXPECT_EQ(done, (std::vector<std::int32_t>{0, 0}));
    EXPECT_TRUE(q->IsEmpty());
    // An empty set has no current record; 0 cannot be mistaken for a real record, as numbering
    // starts at 1.
    EXPECT_EQ(q->RecNo(), 0);
}

TEST_F(DataSetTest, FieldValuesInFieldForms)
{
    Exec(*db_, "INSERT INTO T (ID, NAME, PRICE, D, TS, C) VALUES (1, 'Дизельное топливо', 123.45, '2024-02-29', "
               "'2024-02-29 13:45:10', 'АИ')");
    // A second row with nothing but the ID, so the remaining columns can be checked as nulls
    // below.
    Exec(*db_, "INSERT INTO T (ID) VALUES (2)");
    tr_.Commit();
    tr_.Start();
    auto q = NewQuery("SELECT ID, NAME, PRICE, D, TS, C FROM T ORDER BY ID");
    q->Open();
    EXPECT_EQ(q->FieldByName("NAME").DataType(), db::TFieldType::ftString);
    EXPECT_EQ(q->FieldByName("NAME").Size(), 40);
    // A bare NUMERIC(15,2) column becomes a float field; a column of the domain D_MONEY with the
    // same type becomes a currency field, see FieldTypesFollowTheMetadata.
    EXPECT_EQ(q->FieldByName("PRICE").DataType(), db::TFieldType::ftFloat);
    EXPECT_EQ(q->FieldByName("D").DataType(), db::TFieldType::ftDate);
    EXPECT_EQ(q->FieldByName("TS").DataType(), db::TFieldType::ftDateTime);
    EXPECT_TRUE(q->FieldByName("ID").Required) << "NOT NULL column";
    EXPECT_EQ(q->FieldByName("NAME").AsString(), "Дизельное топливо");
    EXPECT_DOUBLE_EQ(q->FieldByName("PRICE").AsFloat(), 123.45);
    EXPECT_EQ(rtl::FormatDateTime("yyyy-mm-dd", q->FieldByName("D").AsDateTime()), "2024-02-29");
    EXPECT_EQ(rtl::FormatDateTime("yyyy-mm-dd hh:nn:ss", q->FieldByName("TS").AsDateTime()), "2024-02-29 13:45:10");
    EXPECT_EQ(q->FieldByName("C").AsString(), "АИ") << "CHAR padding trimmed";
    q->Next();
    for (const char* name : {"NAME", "PRICE", "D", "TS", "C"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(q->FieldByName(name).IsNull());
    }
}

TEST_F(DataSetTest, BookmarksAreRecordNumbers)
{
    Fill(20);
    auto q = NewQuery("SELECT ID FROM T ORDER BY ID");
    q->Open();
    // Four steps from record 1 lead to record 5.
    q->MoveBy(4);
    const db::TBookmark five = q->GetBookmark();
    std::int32_t n = 0;
    // A bookmark is a plain byte buffer whose first four bytes are the record number. It is copied
    // out because such a buffer need not be aligned for an integer.
    std::memcpy(&n, five.data(), 4);
    EXPECT_EQ(n, 5);
    q->Last();
    const db::TBookmark last = q->GetBookmark();
    EXPECT_LT(q->CompareBookmarks(five, last), 0);
    EXPECT_EQ(q->CompareBookmarks({}, {}), 0);
    // An empty bookmark sorts after a filled one, and two empty ones are equal, so the order is
    // defined for every combination.
    EXPECT_EQ(q->CompareBookmarks(five, {}), -1);
    EXPECT_EQ(q->CompareBookmarks({}, five), 1);
    EXPECT_TRUE(q->BookmarkValid(five));
    q->GotoBookmark(five);
    EXPECT_EQ(q->FieldByName("ID").AsInteger(), 5);
}

TEST_F(DataSetTest, QueryWithoutStatementsIsReadOnly)
{
    Fill(3);
    auto q = NewQuery("SELECT ID, NAME FROM T");
    // Asking for write access does not help without a modifying statement: CanModify stays false
    // and GetReadOnly still answers true.
    q->SetReadOnly(false);
    q->Open();
    EXPECT_FALSE(q->CanModify());
    EXPECT_TRUE(q->GetReadOnly());
    EXPECT_THROW(q->Edit(), db::EDatabaseError);
    auto ro = NewQuery("SELECT ID, NAME FROM T");
    // The opposite case: an update statement is given but SetReadOnly(false) is not called.
    // Modifying needs both.
    ro->Statements().SetUpdate("UPDATE T SET NAME = :NAME WHERE ID = :\"OLD.ID\"");
    ro->Open();
    EXPECT_FALSE(ro->CanModify()) << "a query is created read-only";
}

TEST_F(DataSetTest, PostingPatchesTheCacheInOrder)
{
    Fill(5);
    auto q = NewQuery("SELECT ID, NAME FROM T ORDER BY ID");
    q->SetReadOnly(false);
    q->Statements().SetInsert("INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)");
    // :ID takes the new value and :"OLD.ID" the one from before the edit. With :ID in the WHERE
    // clause, changing 4 to 40 would search for a row 40 that does not exist.
    q->Statements().SetUpdate("UPDATE T SET ID = :ID, NAME = :NAME WHERE ID = :\"OLD.ID\"");
    q->Statements().SetDelete("DELETE FROM T WHERE ID = :\"OLD.ID\"");
    q->Open();
    EXPECT_TRUE(q->CanModify());
    // Insert before the third record.
    q->MoveBy(2);
    q->Insert();
    q->FieldByName("ID").SetAsInteger(25);
    q->FieldByName("NAME").SetAsString("вставка");
    q->Post();
    // The new row takes the place it was inserted at, between N2 and N3, although its ID 25 would
    // sort last. The cache is patched, not queried again.
    EXPECT_EQ(q->RecNo(), 3);
    EXPECT_EQ(q->FieldByName("NAME").AsString(), "вставка");
    // Edit the fifth; OLD.ID finds the row even though ID changes.
    q->SetRecNo(5);
    q->Edit();
    q->FieldByName("ID").SetAsInteger(40);
    q->FieldByName("NAME").SetAsString("правка");
    q->Post();
    EXPECT_EQ(q->FieldByName("ID").AsInteger(), 40);
    // Delete the first.
    q->First();
    q->Delete();
    EXPECT_EQ(q->FieldByName("NAME").AsString(), "N2") << "the next record becomes current";
    // Traced: the insert gives N1, N2, вставка, N3, N4, N5; record 5 is then N4 and becomes
    // правка; deleting record 1 removes N1.
    EXPECT_EQ(Names(*q), (std::vector<std::string>{"N2", "вставка", "N3", "правка", "N5"}));
    // Append goes to the end.
    q->Append();
    q->FieldByName("ID").SetAsInteger(99);
    q->FieldByName("NAME").SetAsString("в конец");
    q->Post();
    EXPECT_EQ(q->RecNo(), 6);
    // The retaining commit makes the rows visible to other transactions and leaves the set open; a
    // plain Commit would close it.
    tr_.CommitRetaining();
    EXPECT_EQ(Query(*db_, "SELECT LIST(NAME, ',') FROM (SELECT NAME FROM T ORDER BY ID)"),
              rtl::Variant(std::string("N2,N3,N5,вставка,правка,в конец")))
        << "the server has every change; a requery would show server order";
    // Queries again, so the rows now come by ID: 2, 3, 5, 25, 40, 99.
    q->Refresh();
    EXPECT_EQ(Names(*q), (std::vector<std::string>{"N2", "N3", "N5", "вставка", "правка", "в конец"}));
}

TEST_F(DataSetTest, FailedStatementKeepsTheEditAndTheCache)
{
    Fill(3);
    auto q = NewQuery("SELECT ID, NAME FROM T ORDER BY ID");
    q->SetReadOnly(false);
    q->Statements().SetInsert("INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)");
    q->Open();
    q->Insert();
    q->FieldByName("ID").SetAsInteger(2);  // primary key violation
    EXPECT_THROW(q->Post(), EInterbaseError);
    // A failed post leaves the set in insert state with the typed values, so the caller can
    // correct them or cancel.
    EXPECT_EQ(q->State(), db::TDataSetState::dsInsert);
    q->Cancel();
    // Reads to the end, as otherwise RecordCount would not be a real count. Three rows show that
    // the refused one did not stay in the cache.
    q->Last();
    EXPECT_EQ(q->RecordCount(), 3);
}

TEST_F(DataSetTest, NotInEditModeAndReadOnlyFieldMessages)
{
    Fill(1);
    auto q = NewQuery("SELECT ID, NAME, ID + 1 AS NEXT_ID FROM T");
    q->Open();
    try {
        // Assigned without Edit, which the field must refuse even before any question of read-only
        // columns.
        q->FieldByName("NAME").SetAsString("x");
        ADD_FAILURE();
    } catch (const db::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Таблица не находится в режиме редактирования или вставки");
    }
    EXPECT_TRUE(q->FieldByName("NEXT_ID").ReadOnly) << "an expression column has no origin";
}

TEST_F(DataSetTest, RefreshKeepsTheRowByDbKey)
{
    Fill(60);
    tr_.Commit();
    // The isolation level is changed between Commit and Start, while tr_ is not running. Read
    // committed is needed here, since a snapshot would hide the two rows that the other
    // transaction adds.
    tr_.SetIsolationLevel(TTransactionIsolationLevel::ReadCommitted);
    tr_.Start();
    // The record key must be column 0 of the select list; DbKeyQuery relies on that place. The set
    // hides the column from display.
    auto q = NewQuery<DbKeyQuery>("SELECT RDB$DB_KEY, T.ID, T.NAME FROM T ORDER BY ID");
    q->Open();
    EXPECT_FALSE(q->Fields(0).Visible);
    EXPECT_EQ(q->Fields(0).FieldName, "RDB$DB_KEY");
    // Record 50 lies past the first page of 32, so Locate has to fetch on to find it.
    ASSERT_TRUE(q->Locate("ID", rtl::Variant(50), {}));
    EXPECT_EQ(q->RecNo(), 50);
    // Rows before it appear on the server.
    TibcTransaction other;
    other.SetDatabase(db_.get());
    other.Start();
    // IDs -1 and -2 sort before 1, so the current row moves from record 50 to record 52. Keeping
    // the record number instead of the key would end on ID 48.
    other.ExecuteImmediate("INSERT INTO T (ID, NAME) VALUES (-1, 'A')");
    other.ExecuteImmediate("INSERT INTO T (ID, NAME) VALUES (-2, 'B')");
    other.Commit();
    q->Refresh();
    EXPECT_EQ(q->FieldByName("ID").AsInteger(), 50) << "same RDB$DB_KEY after the requery";
    EXPECT_EQ(q->RecNo(), 52);
}

TEST_F(DataSetTest, HardCommitClosesUnlessOffline)
{
    Fill(5);
    auto q = NewQuery("SELECT ID FROM T ORDER BY ID");
    q->Open();
    tr_.Commit();
    EXPECT_FALSE(q->Active());
    tr_.Start();
    // Offline must be chosen while the set is closed, before the Open below. The page size of 3
    // leaves two of the five rows unfetched when the commit comes.
    q->SetOptions(dsoOffline);
    q->FetchPageSize = 3;
    q->Open();
    q->Next();
    tr_.Commit();
    EXPECT_TRUE(q->Active()) << "offline sets keep their rows";
    EXPECT_EQ(q->FieldByName("ID").AsInteger(), 2);
    // Regression: the cursor went with the transaction; the set keeps the
    // three rows it has instead of fetching from a closed cursor.
    q->Last();
    EXPECT_EQ(q->RecordCount(), 3);
    EXPECT_EQ(q->FieldByName("ID").AsInteger(), 3);
    q->Close();
    tr_.Start();
}

// An offline set keeps its rows after its transaction is gone; closing and
// destroying it afterwards must not reach the destroyed transaction (the
// address sanitizer reports it if it does).
TEST_F(DataSetTest, OfflineSetOutlivesItsTransaction)
{
    Fill(3);
    auto tr = std::make_unique<TibcTransaction>();
    tr->SetDatabase(db_.get());
    tr->Start();
    auto q = std::make_unique<CountingQuery>();
    q->SetDatabase(db_.get());
    q->SetTransaction(tr.get());
    q->SetSelectSQL("SELECT ID FROM T ORDER BY ID");
    q->SetOptions(dsoOffline);
    q->Open();
    // Fetches all rows while the transaction still exists; afterwards there is no cursor to read
    // from.
    q->Last();
    tr.reset();
    ASSERT_TRUE(q->Active());
    EXPECT_EQ(q->RecordCount(), 3);
    EXPECT_EQ(q->FieldByName("ID").AsInteger(), 3);
    q->Close();
    q.reset();
}

TEST_F(DataSetTest, DbKeyStatementsUpdateAndDelete)
{
    Fill(5);
    auto q = NewQuery<DbKeyQuery>("SELECT RDB$DB_KEY, T.ID, T.NAME FROM T ORDER BY ID");
    q->SetReadOnly(false);
    // After a post the row is read back, here through the refresh statement that DbKeyQuery
    // generates.
    q->SetOptions(dsoRefreshAfterUpdate);
    q->Statements().SetInsert("INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)");
    q->Open();
    q->SetRecNo(2);
    q->Edit();
    q->FieldByName("NAME").SetAsString("по ключу");
    q->Post();
    // Query reads outside tr_, so it still sees the old name and proves that the post alone
    // commits nothing.
    EXPECT_EQ(Query(*db_, "SELECT NAME FROM T WHERE ID = 2"), rtl::Variant(std::string("N2")))
        << "not committed yet";
    q->SetRecNo(4);
    q->Delete();
    // The record after the deleted one becomes current, so the insert that follows is placed
    // before ID 5.
    EXPECT_EQ(q->FieldByName("ID").AsInteger(), 5);
    q->Insert();
    q->FieldByName("ID").SetAsInteger(77);
    q->FieldByName("NAME").SetAsString("новая");
    q->Post();
    EXPECT_EQ(q->FieldByName("ID").AsInteger(), 77) << "found again by its key";
    tr_.CommitRetaining();
    EXPECT_EQ(Query(*db_, "SELECT NAME FROM T WHERE ID = 2"), rtl::Variant(std::string("по ключу")));
    // Five rows, one deleted and one inserted.
    EXPECT_EQ(Query(*db_, "SELECT COUNT(*) FROM T"), rtl::Variant(5));
    EXPECT_EQ(Names(*q), (std::vector<std::string>{"N1", "по ключу", "N3", "новая", "N5"}));
}

TEST_F(DataSetTest, RowsTheKeyLookupOrTheReadBackCannotFindLeaveTheSet)
{
    Fill(3);
    auto q = NewQuery<DbKeyQuery>("SELECT RDB$DB_KEY, T.ID, T.NAME FROM T ORDER BY ID");
    q->SetReadOnly(false);
    q->SetOptions(dsoRefreshAfterUpdate);
    // The server stores another ID than the one the lookup searches for.
    q->Statements().SetInsert("INSERT INTO T (ID, NAME) VALUES (:ID + 1000, :NAME)");
    q->Open();
    q->Insert();
    q->FieldByName("ID").SetAsInteger(9);
    q->FieldByName("NAME").SetAsString("потеряна");
    // The server stores ID 9 + 1000 = 1009, while GetDBKey searches for ID 9 and finds nothing.
    // The new record has no key, so it is taken out of the cache although the insert succeeded.
    q->Post();
    q->Last();
    EXPECT_EQ(q->RecordCount(), 3) << "written, but not shown";
    EXPECT_EQ(q->FieldByName("ID").AsInteger(), 3);
    q->First();
    q->Edit();
    // This is the name that the generated refresh statement filters out. The update reaches the
    // server, the read-back returns no row and the record leaves the set.
    q->FieldByName("NAME").SetAsString("скрыть");
    q->Post();
    EXPECT_EQ(q->RecordCount(), 2) << "the read-back no longer finds the row";
    EXPECT_EQ(q->FieldByName("ID").AsInteger(), 2);
    tr_.CommitRetaining();
    // Three filled rows and one inserted: neither of the two that vanished from the set was
    // removed on the server.
    EXPECT_EQ(Query(*db_, "SELECT COUNT(*) FROM T"), rtl::Variant(4));
}

TEST_F(DataSetTest, DetailFollowsItsMaster)
{
    Fill(3);
    Exec(*db_, "INSERT INTO DETAIL VALUES (1, 1, 'a1')");
    Exec(*db_, "INSERT INTO DETAIL VALUES (1, 2, 'a2')");
    Exec(*db_, "INSERT INTO DETAIL VALUES (2, 1, 'b1')");
    tr_.Commit();
    tr_.Start();
    auto master = NewQuery("SELECT ID, NAME FROM T ORDER BY ID");
    db::TDataSource source(master.get());
    // The parameter :ID has the name of a master column, and by that name it gets its value.
    auto detail = NewQuery("SELECT LINE, TXT FROM DETAIL WHERE MASTER_ID = :ID ORDER BY LINE");
    detail->SetMasterSource(&source);
    // With the master closed there is no row to take :ID from, so opening the detail is an error,
    // not an empty set.
    EXPECT_THROW(detail->Open(), db::EDatabaseError) << "master closed";
    master->Open();
    detail->Open();
    EXPECT_TRUE(detail->MasterCompatible()) << "bound to the master's row image";
    EXPECT_EQ(Names(*detail, "TXT"), (std::vector<std::string>{"a1", "a2"}));
    // Taken just before the move, so the difference counts the requeries that this one step
    // causes.
    const int reopens = detail->reopens;
    master->Next();
    EXPECT_EQ(detail->reopens, reopens + 1) << "one requery per record change";
    EXPECT_EQ(Names(*detail, "TXT"), (std::vector<std::string>{"b1"}));
    // Master row 3 has no lines. The detail stays open and is merely empty.
    master->Next();
    EXPECT_TRUE(detail->IsEmpty());
    master->Close();
    EXPECT_FALSE(detail->Active());
    // Circular links are refused.
    db::TDataSource detailSource(detail.get());
    try {
        master->SetMasterSource(&detailSource);
        ADD_FAILURE();
    } catch (const db::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Circular datalinks are not allowed");
    }
    // Opened again with its master.
    master->Open();
    detail->Open();
    EXPECT_EQ(Names(*detail, "TXT"), (std::vector<std::string>{"a1", "a2"}));
}

TEST_F(DataSetTest, LocateOptionsAndLookup)
{
    Exec(*db_, "INSERT INTO T (ID, NAME) VALUES (1, 'Петров')");
    Exec(*db_, "INSERT INTO T (ID, NAME) VALUES (2, 'ИВАНОВ')");
    Exec(*db_, "INSERT INTO T (ID, NAME) VALUES (3, 'Иванов')");
    // Shorter than the search text "Ива", so a partial search must not accept it: the value has to
    // begin with the key, not the key with the value.
    Exec(*db_, "INSERT INTO T (ID, NAME) VALUES (4, 'Ив')");
    tr_.Commit();
    tr_.Start();
    auto q = NewQuery("SELECT ID, NAME FROM T ORDER BY ID");
    q->Open();
    const struct {
        const char* name;
        const char* field;
        rtl::Variant key;
        // The first flag ignores case, the second allows a partial key. With both set, "ива"
        // matches ИВАНОВ in record 2 before Иванов in record 3; with only the second, the capitals
        // do not match and record 3 is found.
        db::TLocateOptions options;
        int foundId;  // 0: not found
    } rows[] = {
        {"exact", "NAME", rtl::Variant(std::string("Иванов")), {}, 3},
        {"partial finds a longer value", "NAME", rtl::Variant(std::string("Ива")), {false, true}, 3},
        {"partial and case-insensitive: capitals too", "NAME", rtl::Variant(std::string("ива")), {true, true}, 2},
        {"no options: neither", "NAME", rtl::Variant(std::string("Ива")), {}, 0},
        {"numeric field ignores options", "ID", rtl::Variant(4), {true, true}, 4},
        {"missing", "NAME", rtl::Variant(std::string("Сидоров")), {}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        q->First();
        // Starting from record 2 makes a failed search visible: a cursor sent back to the start
        // would show ID 1.
        q->Next();  // start from record 2
        const bool found = q->Locate(row.field, row.key, row.options);
        EXPECT_EQ(found, row.foundId != 0);
        EXPECT_EQ(q->FieldByName("ID").AsInteger(), found ? row.foundId : 2) << "not found: the cursor stays";
    }
    q->SetRecNo(1);
    EXPECT_EQ(q->Lookup("ID", rtl::Variant(3), "NAME"), rtl::Variant(std::string("Иванов")));
    // A null result stands for no match, so nothing is thrown for a missing key.
    EXPECT_TRUE(q->Lookup("ID", rtl::Variant(9), "NAME").IsNull());
    EXPECT_EQ(q->FieldByName("ID").AsInteger(), 1) << "Lookup never moves the cursor";
    // Several key fields take an array of values in the order of their names, and several result
    // fields come back as an array in the same way.
    const rtl::Variant two = q->Lookup("ID;NAME", rtl::VarArrayOf({rtl::Variant(2), rtl::Variant(std::string("ИВАНОВ"))}), "ID;NAME");
    EXPECT_EQ(rtl::VarArrayGet(two, 0), rtl::Variant(2));
}

TEST_F(DataSetTest, SortedLocateFetchesOnlyAsFarAsTheKey)
{
    Fill(100);
    auto q = NewQuery<SortedQuery>("SELECT ID, NAME FROM T ORDER BY ID");
    q->FetchPageSize = 10;
    q->Open();
    // Without a sorted cache the fetch counts below would test something else, so the test stops
    // here.
    ASSERT_TRUE(q->Cache()->IsSorted());
    EXPECT_TRUE(q->Locate("ID", rtl::Variant(35), {}));
    EXPECT_EQ(q->FieldByName("NAME").AsString(), "N35");
    // ID 35 lies in the fourth page of 10, hence 4 * 10 = 40 rows.
    EXPECT_EQ(q->RowsFetched(), 40) << "pages fetched up to the key, not the whole result";
    // A key beyond all rows can be ruled out only at the end of the result, so all 100 rows are
    // read; the cursor stays at 35.
    EXPECT_FALSE(q->Locate("ID", rtl::Variant(1000), {}));
    EXPECT_EQ(q->FieldByName("ID").AsInteger(), 35);
    EXPECT_EQ(q->RowsFetched(), 100);
}

TEST_F(DataSetTest, FilterEventHidesRows)
{
    Fill(10);
    auto q = NewQuery("SELECT ID FROM T ORDER BY ID");
    // Keeps even IDs. The handler reads the field through the set it is given, which shows the
    // record under test.
    q->SetOnFilterRecord([](db::TDataSet& ds, bool& accept) { accept = ds.FieldByName("ID").AsInteger() % 2 == 0; });
    q->SetFiltered(true);
    q->Open();
    EXPECT_EQ(Names(*q, "ID"), (std::vector<std::string>{"2", "4", "6", "8", "10"}));
    // With a filter on, neither the count nor the record number is known, and both stay -1 even
    // after Names has read to the end.
    EXPECT_EQ(q->RecordCount(), -1);
    EXPECT_EQ(q->RecNo(), -1);
    EXPECT_TRUE(q->Locate("ID", rtl::Variant(6), {}));
    EXPECT_FALSE(q->Locate("ID", rtl::Variant(5), {})) << "a hidden row is not found";
    q->SetFiltered(false);
    EXPECT_EQ(Names(*q, "ID").size(), 10u);
}

TEST_F(DataSetTest, ExecSqlReportsRowsAffected)
{
    Fill(10);
    // An UPDATE goes through the same property as a SELECT; it is ExecSQL that runs it without
    // opening a set.
    auto q = NewQuery("UPDATE T SET NAME = 'x' WHERE ID <= :N");
    q->SetParamValueByName("N", rtl::Variant(4));
    q->ExecSQL();
    // Rows with IDs 1 to 4 match, and the count is available right after ExecSQL.
    EXPECT_EQ(q->RowsAffected, 4);
    EXPECT_FALSE(q->Active());
    // Regression: a statement with output columns executes into the
    // statement's own buffer.
    auto ret = NewQuery("INSERT INTO T (ID, NAME) VALUES (:N, 'r') RETURNING ID");
    ret->SetParamValueByName("N", rtl::Variant(500));
    ret->ExecSQL();
    // Query reads in another transaction, so the row has to be committed before it can be seen
    // there.
    tr_.CommitRetaining();
    EXPECT_EQ(Query(*db_, "SELECT NAME FROM T WHERE ID = 500"), rtl::Variant(std::string("r")));
}

// A statement without a cursor run through the query reaches its
// transaction: under auto-commit another transaction sees it at once.
TEST_F(DataSetTest, ExecSqlCommitsUnderAutoCommit)
{
    Fill(3);
    TibcTransaction autoTr;
    autoTr.SetDatabase(db_.get());
    // ExecSQL may start this transaction by itself, so there is no Start call here.
    autoTr.AutoStart = true;
    autoTr.AutoCommitType = TTransactionAutoCommitType::actCommitRetaining;
    auto q = std::make_unique<TibcQuery>();
    q->SetDatabase(db_.get());
    q->SetTransaction(&autoTr);
    q->SetSelectSQL("UPDATE T SET NAME = 'auto' WHERE ID = 2");
    q->ExecSQL();
    EXPECT_EQ(q->RowsAffected, 1);
    EXPECT_EQ(Query(*db_, "SELECT NAME FROM T WHERE ID = 2"), rtl::Variant(std::string("auto")));
    // The query refers to autoTr, so it goes first. A retaining commit leaves the transaction
    // running, which is why it may still have to be ended here.
    q.reset();
    if (autoTr.Active())
        autoTr.Commit();
}

TEST_F(DataSetTest, ParametersFollowTheText)
{
    // No database is set: the parameter list comes from the text alone.
    auto q = std::make_unique<TibcQuery>();
    q->SetSelectSQL("SELECT * FROM T WHERE ID = :ID OR ID = :id OR NAME = :NAME");
    ASSERT_EQ(q->Params().Count(), 2) << "a name used twice gives one parameter";
    q->Params().ParamByName("ID").SetValue(rtl::Variant(5));
    // NAME is gone from the new text and P is new, while ID occurs in both and keeps its value 5.
    q->SetSelectSQL("SELECT * FROM T WHERE ID = :ID AND PRICE > :P");
    ASSERT_EQ(q->Params().Count(), 2);
    EXPECT_EQ(q->Params().ParamByName("ID").Value(), rtl::Variant(5)) << "surviving values are kept";
    EXPECT_EQ(q->Params().FindParam("NAME"), nullptr);
    EXPECT_NE(q->Params().FindParam("P"), nullptr);
    // Blanks around the name are ignored. Comparing addresses shows that it is the parameter in
    // the list and not a copy.
    EXPECT_EQ(&q->GetParamByName("  P "), q->Params().FindParam("P"));
    try {
        q->SetFilterText("ID > 1");
        ADD_FAILURE();
    } catch (const db::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Filters is not supported in TibcQuery");
    }
}

TEST_F(DataSetTest, ServerDefaultsShowOnNewRows)
{
    Exec(*db_, "CREATE TABLE W (ID INTEGER, QTY INTEGER DEFAULT 7, NOTE VARCHAR(10) DEFAULT 'нет')");
    tr_.Commit();
    tr_.Start();
    auto q = NewQuery("SELECT ID, QTY, NOTE FROM W");
    q->SetReadOnly(false);
    q->Statements().SetInsert("INSERT INTO W (ID, QTY, NOTE) VALUES (:ID, :QTY, :NOTE)");
    q->Open();
    q->Insert();
    // The defaults are already visible before the post, so the user sees them while editing. A
    // column without a default starts as null.
    EXPECT_EQ(q->FieldByName("QTY").AsInteger(), 7);
    EXPECT_EQ(q->FieldByName("NOTE").AsString(), "нет");
    EXPECT_TRUE(q->FieldByName("ID").IsNull());
    q->FieldByName("ID").SetAsInteger(1);
    q->Post();
    EXPECT_EQ(q->RecordCount(), 1);
}

TEST_F(DataSetTest, DuplicateAliasesGetNumbers)
{
    Fill(1);
    // The alias NAME of the first column collides with the real NAME column. The first keeps the
    // name, the second gets a number.
    auto q = NewQuery("SELECT ID AS NAME, NAME FROM T");
    q->Open();
    ASSERT_EQ(q->FieldCount(), 2);
    EXPECT_EQ(q->Fields(0).FieldName, "NAME");
    EXPECT_EQ(q->Fields(1).FieldName, "NAME_1");
    EXPECT_EQ(q->Fields(1).AsString(), "N1");
}

TEST_F(DataSetTest, RowMovedBeyondTheFetchedRowsWaitsForTheResync)
{
    Fill(100);
    auto q = NewQuery<SortedQuery>("SELECT ID, NAME FROM T ORDER BY ID");
    q->SetReadOnly(false);
    q->Statements().SetUpdate("UPDATE T SET ID = :ID WHERE ID = :\"OLD.ID\"");
    q->FetchPageSize = 10;
    q->Open();
    q->SetRecNo(3);
    q->Edit();
    // The new key 500 is greater than any ID in the table, so the row belongs behind rows that are
    // not fetched yet; only 10 are cached at this point.
    q->FieldByName("ID").SetAsInteger(500);
    q->Post();
    EXPECT_EQ(q->FieldByName("ID").AsInteger(), 500);
    EXPECT_EQ(q->RowsFetched(), 100) << "fetched until the row belongs among the fetched rows";
    // The edited row has left place 3 and is last, and the total is still 100.
    EXPECT_EQ(q->RecNo(), 100);
    q->First();
    EXPECT_EQ(q->FieldByName("ID").AsInteger(), 1);
    q->Next();
    q->Next();
    // Records now run 1, 2, 4, so two steps from the first lead to 4; the row must not also remain
    // at its old place.
    EXPECT_EQ(q->FieldByName("ID").AsInteger(), 4);
    // Checks the cache's own structure after the move, which a wrong relinking could break without
    // showing in the values above.
    EXPECT_NO_THROW(q->Cache()->CheckInvariants());
}

TEST_F(DataSetTest, AutoRefreshFollowsOtherCommitsOnlyAtReadCommitted)
{
    Fill(3);
    // The second pass starts with the two rows left by the first. At read committed 3 - 1 = 2 rows
    // are seen after the refresh; in the snapshot the other transaction leaves one row, but the
    // set still counts 2.
    for (const bool readCommitted : {true, false}) {
        SCOPED_TRACE(readCommitted ? "read committed" : "concurrency");
        tr_.Commit();
        tr_.SetIsolationLevel(readCommitted ? TTransactionIsolationLevel::ReadCommitted
                                            : TTransactionIsolationLevel::Concurrency);
        tr_.Start();
        auto q = NewQuery("SELECT ID FROM T ORDER BY ID");
        q->AutoRefresh = true;
        int autoRefreshes = 0;
        q->AfterAutoRefresh = [&](db::TDataSet&) { ++autoRefreshes; };
        q->Open();
        TibcTransaction other;
        other.SetDatabase(db_.get());
        other.Start();
        other.ExecuteImmediate("DELETE FROM T WHERE ID = (SELECT MIN(ID) FROM T)");
        other.Commit();
        // The refresh is queued by the other commit and runs only when the dispatcher is given the
        // chance.
        dispatcher_.ProcessPending();
        EXPECT_EQ(autoRefreshes, readCommitted ? 1 : 0);
        q->Last();
        EXPECT_EQ(q->RecordCount(), readCommitted ? 2 : 2) << "a concurrency snapshot still counts the old rows";
        q->Close();
    }
}

TEST_F(DataSetTest, GivenRefreshStatementReadsThePostedRowBack)
{
    Fill(3);
    auto q = NewQuery("SELECT ID, NAME FROM T ORDER BY ID");
    q->SetReadOnly(false);
    q->SetOptions(dsoRefreshAfterUpdate);
    // UPPER makes the stored value differ from the posted one, so the check below can pass only if
    // the row was really read back.
    q->Statements().SetUpdate("UPDATE T SET NAME = UPPER(:NAME) WHERE ID = :\"OLD.ID\"");
    // Regression: the key parameter of a given refresh statement is bound
    // from the posted row itself, not left null.
    q->Statements().SetRefreshRecord("SELECT ID, NAME FROM T WHERE ID = :ID");
    q->Open();
    q->SetRecNo(2);
    q->Edit();
    q->FieldByName("NAME").SetAsString("строчные");
    q->Post();
    EXPECT_EQ(q->FieldByName("NAME").AsString(), "СТРОЧНЫЕ") << "the server's value, read back";
    EXPECT_EQ(q->RecNo(), 2);
    q->Last();
    EXPECT_EQ(q->RecordCount(), 3);
}

TEST_F(DataSetTest, UnavailableOperationsAbortSilently)
{
    Fill(2);
    auto q = NewQuery("SELECT ID, NAME FROM T ORDER BY ID");
    q->SetReadOnly(false);
    q->Statements().SetUpdate("UPDATE T SET NAME = :NAME WHERE ID = :\"OLD.ID\"");
    q->Open();
    EXPECT_TRUE(q->CanModify());
    // Only an update statement is given. Insert and Delete raise the silent abort exception and
    // leave the set browsing, so a following Edit still works.
    EXPECT_THROW(q->Insert(), rtl::EAbort);
    EXPECT_THROW(q->Delete(), rtl::EAbort);
    EXPECT_EQ(q->State(), db::TDataSetState::dsBrowse);
    q->Edit();
    EXPECT_EQ(q->State(), db::TDataSetState::dsEdit);
    q->Cancel();
    auto noUpdate = NewQuery("SELECT ID, NAME FROM T ORDER BY ID");
    noUpdate->SetReadOnly(false);
    noUpdate->Statements().SetUpdate("UPDATE T SET NAME = :NAME WHERE ID = :\"OLD.ID\"");
    // Only inserting is allowed, but the only statement is an update, so no operation is both
    // allowed and possible.
    noUpdate->SetAllowedModifyOperations(moInsert);
    noUpdate->Open();
    EXPECT_FALSE(noUpdate->CanModify()) << "update given but not allowed";
}

TEST_F(DataSetTest, DetailBindsAMasterColumnOfAnotherType)
{
    Fill(2);
    Exec(*db_, "INSERT INTO DETAIL VALUES (2, 1, 'b1')");
    tr_.Commit();
    tr_.Start();
    // A BIGINT column for the INTEGER parameter: the parameter takes the
    // column's type when it is bound to the master's row.
    auto master = NewQuery("SELECT CAST(ID AS BIGINT) AS ID FROM T ORDER BY ID");
    db::TDataSource source(master.get());
    auto detail = NewQuery("SELECT TXT FROM DETAIL WHERE MASTER_ID = :ID");
    detail->SetMasterSource(&source);
    // Opening the master is then enough; the test does not open the detail itself.
    detail->SetOptions(dsoAutoDetailActivate);
    master->Open();
    EXPECT_TRUE(detail->Active()) << "opened with its master";
    EXPECT_TRUE(detail->MasterCompatible());
    // The master stands on ID 1, and the only detail line belongs to 2.
    EXPECT_TRUE(detail->IsEmpty());
    master->Next();
    EXPECT_EQ(Names(*detail, "TXT"), (std::vector<std::string>{"b1"}));
}

TEST_F(DataSetTest, DetailOfAnotherKindOfMasterTakesFieldValues)
{
    Exec(*db_, "INSERT INTO DETAIL VALUES (7, 1, 'g1')");
    Exec(*db_, "INSERT INTO DETAIL VALUES (8, 1, 'h1')");
    tr_.Commit();
    tr_.Start();
    // This master is not a Firebird set, so its row buffer cannot be bound directly. The detail
    // takes the value through the field instead, and MasterCompatible is false.
    db::testing::VectorDataSet master;
    master.CreateField("ID", db::TFieldType::ftInteger);
    master.Open();
    for (int id : {7, 8}) {
        master.Append();
        master.FieldByName("ID").SetAsInteger(id);
        master.Post();
    }
    // After the appends the cursor is on the last record, so it goes back to 7 before the detail
    // opens.
    master.First();
    db::TDataSource source(&master);
    auto detail = NewQuery("SELECT TXT FROM DETAIL WHERE MASTER_ID = :ID");
    detail->SetMasterSource(&source);
    detail->Open();
    EXPECT_FALSE(detail->MasterCompatible());
    EXPECT_EQ(Names(*detail, "TXT"), (std::vector<std::string>{"g1"}));
    master.Next();
    EXPECT_EQ(Names(*detail, "TXT"), (std::vector<std::string>{"h1"}));
    detail->Close();
}

TEST_F(DataSetTest, FetchErrorIsReportedAndPassedOn)
{
    Fill(50);
    // Row 40 divides by zero. It lies past the first page of 32, so Open succeeds and the error
    // comes up only when Last fetches on.
    auto q = NewQuery("SELECT ID, 1 / (ID - 40) AS R FROM T ORDER BY ID");
    // failedAt starts at -1, so a handler that is not called cannot pass for a failure at row 0.
    std::int32_t progress = 0, failedAt = -1;
    q->OnFetchProgress = [&](TibcDataSet&, std::int32_t n) { progress = n; };
    q->OnFetchError = [&](TibcDataSet&, std::int32_t n) { failedAt = n; };
    q->Open();
    EXPECT_EQ(progress, 32);
    EXPECT_THROW(q->Last(), EInterbaseError);
    EXPECT_EQ(failedAt, 39) << "rows fetched before the failing one";
}

TEST_F(DataSetTest, UpdateTransactionCommitsEachPost)
{
    Fill(2);
    TibcTransaction writer;
    writer.SetDatabase(db_.get());
    writer.AutoCommitType = TTransactionAutoCommitType::actCommitRetaining;
    writer.AutoStart = true;
    auto q = NewQuery("SELECT ID, NAME FROM T ORDER BY ID");
    q->SetReadOnly(false);
    // The set keeps reading through tr_ and writes through writer, so a commit of the writer does
    // not touch the transaction that holds the cursor.
    q->SetUpdateTransaction(&writer);
    q->Statements().SetUpdate("UPDATE T SET NAME = :NAME WHERE ID = :\"OLD.ID\"");
    int postsOrCancels = 0;
    // One event for both ways out of an edit: the post below counts one and the cancelled edit the
    // second.
    q->AfterPostOrCancel = [&](db::TDataSet&) { ++postsOrCancels; };
    q->Open();
    q->Edit();
    q->FieldByName("NAME").SetAsString("сразу");
    q->Post();
    EXPECT_EQ(Query(*db_, "SELECT NAME FROM T WHERE ID = 1"), rtl::Variant(std::string("сразу")))
        << "committed by the update transaction's own commit";
    EXPECT_TRUE(q->Active()) << "a retaining commit of another transaction leaves the set open";
    q->Edit();
    q->Cancel();
    EXPECT_EQ(postsOrCancels, 2);
    q->Close();
    // The retaining commits left the writer running, so it is ended explicitly, after the set is
    // closed.
    writer.Commit();
}

TEST_F(DataSetTest, FieldTypesFollowTheMetadata)
{
    Exec(*db_, "CREATE DOMAIN BOOLEAN_FLAG AS SMALLINT");
    Exec(*db_, "CREATE DOMAIN D_MONEY AS NUMERIC(15,2)");
    Exec(*db_, "CREATE DOMAIN D_GUID AS CHAR(16) CHARACTER SET OCTETS");
    // F and S are both SMALLINT, M and N both NUMERIC(15,2). Their field types differ below, so it
    // is the domain that decides.
    Exec(*db_, "CREATE TABLE K (F BOOLEAN_FLAG, M D_MONEY, G D_GUID, S SMALLINT, N NUMERIC(15,2))");
    Exec(*db_, "INSERT INTO K VALUES (1, 12.34, x'000102030405060708090A0B0C0D0E0F', 5, 7.5)");
    tr_.Commit();
    tr_.Start();
    auto q = NewQuery("SELECT F, M, G, S, N FROM K");
    q->Open();
    const struct {
        const char* field;
        db::TFieldType type;
    } rows[] = {
        {"F", db::TFieldType::ftBoolean}, {"M", db::TFieldType::ftCurrency}, {"G", db::TFieldType::ftGuid},
        {"S", db::TFieldType::ftSmallint}, {"N", db::TFieldType::ftFloat},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field);
        EXPECT_EQ(q->FieldByName(row.field).DataType(), row.type);
    }
    EXPECT_TRUE(q->FieldByName("F").AsBoolean());
    EXPECT_EQ(q->FieldByName("M").AsCurrency(), rtl::Currency::FromDouble(12.34));
    std::uint8_t guid[16];
    ASSERT_TRUE(q->FieldByName("G").GetData(guid));
    // The bytes keep their stored order; swapping the first four, as is common for a GUID's
    // leading integer, would put 0x03 here.
    EXPECT_EQ(guid[0], 0x00);
    EXPECT_EQ(guid[15], 0x0F);
    EXPECT_DOUBLE_EQ(q->FieldByName("N").AsFloat(), 7.5);
}

// Raw bytes from byte values, and the same bytes as an SQL hex literal.
std::string Bytes(std::initializer_list<int> values)
{
    // A std::string holds its length, so zero bytes inside the list are kept. Values are expected
    // in the range 0 to 255.
    std::string out;
    for (int b : values)
        out.push_back(static_cast<char>(b));
    return out;
}

std::string HexLiteral(const std::string& bytes)
{
    // The bytes 00 C0 20 become x'00C020', which reaches the server without any character
    // conversion.
    return "x'" + core::BytesToHex(bytes.data(), static_cast<std::int32_t>(bytes.size()), 2, false) + "'";
}

std::string FieldBytes(const db::TField& field)
{
    const rtl::Variant v = field.AsVariant();
    // Null comes back as an empty string, so this helper cannot tell null from a value of length
    // zero; the tests use IsNull for that.
    if (v.IsNull())
        return {};
    const auto bytes = rtl::VarArrayBytes(v);
    return std::string(bytes.begin(), bytes.end());
}

// Regression: CHAR and VARCHAR columns of character set OCTETS became string
// fields, cut at the first zero byte and converted as 1251 text, so the
// bytes were corrupted on reading and again when the row was posted back.
TEST_F(DataSetTest, OctetsColumnsKeepTheirBytes)
{
    // Declared first, so it is destroyed last and stays in force while the query exists.
    testing::IbcHooksInstalled hooks;
    Exec(*db_, "CREATE DOMAIN D_GUID AS CHAR(16) CHARACTER SET OCTETS");
    Exec(*db_, "CREATE TABLE B (ID INTEGER NOT NULL PRIMARY KEY, C CHAR(16) CHARACTER SET OCTETS, "
               "VB VARCHAR(20) CHARACTER SET OCTETS, TXT VARCHAR(20), TC CHAR(10), G D_GUID)");
    struct Row {
        const char* name;
        int id;
        // The server pads a CHAR to its full length, so the expected value has to be 16 bytes: the
        // third row is three bytes and thirteen zeros.
        std::string c;   // the CHAR(16) as stored: padded with zero bytes
        std::string vb;  // the VARCHAR(20): its own length
    };
    const Row rows[] = {
        {"high half, zero inside, trailing blank", 1,
         Bytes({0x80, 0x00, 0x98, 0xA8, 0xB8, 0xC0, 0xFF, 0xE9, 0xD0, 0x90, 0xEF, 0xBF, 0x81, 0xFE, 0x00, 0x20}),
         Bytes({0x00, 0x20, 0x80, 0x8F, 0x98, 0xA0, 0xA8, 0xB8, 0xC0, 0xDF, 0xE0, 0xFF, 0x00, 0x00, 0xC1, 0x20, 0x20})},
        {"trailing zero bytes", 2,
         Bytes({0xFF, 0xFE, 0x20, 0x20, 0x00, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x20, 0x00, 0x00}),
         Bytes({0xF0, 0x20, 0x00, 0x00})},
        {"shorter than the column, leading zero", 3, Bytes({0x00, 0xC0, 0x20}) + std::string(13, '\0'),
         Bytes({0x00})},
    };
    for (const Row& row : rows)
        Exec(*db_, "INSERT INTO B (ID, C, VB) VALUES (" + std::to_string(row.id) + ", " + HexLiteral(row.c) + ", " +
                       HexLiteral(row.vb) + ")");
    // Leaves C and VB null and fills the text columns, which must still be treated as text.
    Exec(*db_, "INSERT INTO B (ID, TXT, TC, G) VALUES (4, 'Ёлка и ёж ', 'Щи', x'000102030405060708090A0B0C0D0E0F')");
    tr_.Commit();
    tr_.Start();

    auto q = NewQuery("SELECT ID, C, VB, TXT, TC, G FROM B ORDER BY ID");
    q->SetReadOnly(false);
    q->SetOptions(dsoRefreshAfterUpdate);
    q->Statements().SetInsert("INSERT INTO B (ID, C, VB, TXT) VALUES (:ID, :C, :VB, :TXT)");
    q->Statements().SetUpdate("UPDATE B SET C = :C, VB = :VB, TXT = :TXT WHERE ID = :\"OLD.ID\"");
    q->Statements().SetRefreshRecord("SELECT ID, C, VB, TXT, TC, G FROM B WHERE ID = :ID");
    q->Open();
    EXPECT_EQ(q->FieldByName("C").DataType(), db::TFieldType::ftBytes);
    EXPECT_EQ(q->FieldByName("C").Size(), 16);
    EXPECT_EQ(q->FieldByName("VB").DataType(), db::TFieldType::ftVarBytes);
    EXPECT_EQ(q->FieldByName("VB").Size(), 20);
    EXPECT_EQ(q->FieldByName("TXT").DataType(), db::TFieldType::ftString);
    // D_GUID is also a CHAR(16) of OCTETS, so the rule for binary columns must not take precedence
    // over the one for the domain.
    EXPECT_NE(dynamic_cast<TibcGUIDField*>(&q->FieldByName("G")), nullptr) << "a GUID domain keeps its field class";

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(q->Locate("ID", rtl::Variant(row.id), {}));
        EXPECT_EQ(FieldBytes(q->FieldByName("C")), row.c);
        // AsString hands out the raw bytes: neither cut at the zero at index 1 nor converted as
        // text.
        EXPECT_EQ(q->FieldByName("C").AsString(), row.c);
        EXPECT_EQ(FieldBytes(q->FieldByName("VB")), row.vb) << "the stored length, trailing zeros and blanks kept";
        EXPECT_EQ(q->FieldByName("VB").AsString(), row.vb);
        EXPECT_TRUE(q->FieldByName("TXT").IsNull());
    }
    // Text columns of the same table read as before: 1251 text, a CHAR's
    // blanks trimmed, a VARCHAR's kept.
    ASSERT_TRUE(q->Locate("ID", rtl::Variant(4), {}));
    EXPECT_EQ(q->FieldByName("TXT").AsString(), "Ёлка и ёж ");
    EXPECT_EQ(q->FieldByName("TC").AsString(), "Щи");
    EXPECT_TRUE(q->FieldByName("C").IsNull());
    EXPECT_TRUE(q->FieldByName("VB").IsNull());
    // Searching by bytes compares bytes.
    ASSERT_TRUE(q->Locate("VB", rtl::Variant(rows[1].vb), {}));
    EXPECT_EQ(q->FieldByName("ID").AsInteger(), 2);

    // Edit one byte of each binary column of the first row, and its text.
    ASSERT_TRUE(q->Locate("ID", rtl::Variant(1), {}));
    // Working copies that double as expected values: c[3] goes from A8 to 00 and vb[2] from 80 to
    // AA, the rest must survive the round trip.
    std::string c = rows[0].c, vb = rows[0].vb;
    c[3] = '\x00';
    vb[2] = '\xAA';
    q->Edit();
    // The two binary columns are set in different ways on purpose, one from a string and one from
    // a byte array, as both paths must keep zero bytes.
    q->FieldByName("C").SetAsString(c);
    q->FieldByName("VB").SetAsVariant(rtl::VarArrayFromBytes(
        {reinterpret_cast<const std::uint8_t*>(vb.data()), vb.size()}));
    q->FieldByName("TXT").SetAsString("Ёж");
    q->Post();
    EXPECT_EQ(FieldBytes(q->FieldByName("C")), c) << "as the refresh statement read it back";
    EXPECT_EQ(FieldBytes(q->FieldByName("VB")), vb);
    // A new row written through the fields.
    const std::string newC = Bytes({0x20, 0x00, 0xFF}) + std::string(13, '\0');
    const std::string newVb = Bytes({0xE9, 0x00, 0x20});
    q->Append();
    q->FieldByName("ID").SetAsInteger(5);
    // Only three bytes are given for a column of 16. The expected newC has thirteen zero bytes
    // behind them, not blanks.
    q->FieldByName("C").SetAsString(newC.substr(0, 3));
    q->FieldByName("VB").SetAsString(newVb);
    q->FieldByName("TXT").SetAsString("Щука");
    q->Post();
    tr_.CommitRetaining();
    // Reads everything from the server again, so the checks after it cannot be satisfied by values
    // left in the cache.
    q->Refresh();
    ASSERT_TRUE(q->Locate("ID", rtl::Variant(1), {}));
    EXPECT_EQ(FieldBytes(q->FieldByName("C")), c) << "after a requery";
    EXPECT_EQ(FieldBytes(q->FieldByName("VB")), vb);
    EXPECT_EQ(q->FieldByName("TXT").AsString(), "Ёж");
    q->Close();

    // A plain statement, and the server's own comparison of the bytes.
    struct Stored {
        const char* name;
        int id;
        std::string c, vb, txt;
    };
    const Stored stored[] = {
        {"edited row", 1, c, vb, "Ёж"},
        {"untouched row", 2, rows[1].c, rows[1].vb, ""},
        {"inserted row", 5, newC, newVb, "Щука"},
    };
    for (const Stored& s : stored) {
        SCOPED_TRACE(s.name);
        TibcStatement st;
        st.SetDatabase(db_.get());
        st.SetTransaction(&tr_);
        // The bytes are compared by the server in the WHERE clause, so a matching error in writing
        // and reading the fields cannot cancel out unnoticed.
        st.OpenSQL("SELECT C, VB, OCTET_LENGTH(VB), TXT, OCTET_LENGTH(TXT) FROM B WHERE ID = " +
                   std::to_string(s.id) + " AND C = " + HexLiteral(s.c) + " AND VB = " + HexLiteral(s.vb));
        ASSERT_TRUE(st.FetchNext()) << "the server finds the row by the same bytes";
        EXPECT_EQ(rtl::VarToStr(st.GetFieldValue(0)), s.c);
        EXPECT_EQ(rtl::VarToStr(st.GetFieldValue(1)), s.vb);
        // The length as counted by the server shows padding or a lost trailing zero byte in the
        // VARCHAR.
        EXPECT_EQ(rtl::VarToInt(st.GetFieldValue(2)), static_cast<int>(s.vb.size()));
        EXPECT_EQ(rtl::VarToStr(st.GetFieldValue(3)), s.txt);
        // The untouched row has a null text, which reads as an empty string and has no length to
        // compare.
        if (!s.txt.empty()) {
            EXPECT_EQ(rtl::VarToInt(st.GetFieldValue(4)), static_cast<int>(rtl::text::Length(s.txt)))
                << "one 1251 byte a letter";
        }
        st.Close();
    }
}

TEST_F(DataSetTest, StatementBindingForDataSets)
{
    Fill(2);
    // Prepares the statement as well, since types of columns and parameters are known only after
    // that.
    auto stmt = [&](const std::string& sql) {
        auto s = std::make_unique<TibcCustomStatement>();
        s->SetDatabase(db_.get());
        s->SetTransaction(&tr_);
        s->SetSQL(sql);
        s->Prepare();
        return s;
    };
    auto main = stmt("SELECT ID, NAME FROM T");
    auto wide = stmt("SELECT CAST(ID AS BIGINT) AS ID FROM T");
    db::TParams params;
    params.CreateParam(db::TFieldType::ftUnknown, "PRICE", db::TParamType::ptInput);
    const struct {
        const char* name;
        const char* sql;
        TibcCustomStatement* other;
        const db::TParams* params;
        bool can;
    } rows[] = {
        {"every name a column of the same type", "SELECT * FROM T WHERE ID = :ID AND NAME = :NAME", main.get(), nullptr, true},
        {"a name neither a column nor a parameter", "SELECT * FROM T WHERE PRICE = :PRICE", main.get(), nullptr, false},
        {"a name in the parameter list", "SELECT * FROM T WHERE PRICE = :PRICE", main.get(), &params, true},
        {"a column of another type", "SELECT * FROM T WHERE ID = :ID", wide.get(), nullptr, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto s = stmt(row.sql);
        // Binding is possible when each name is either a column of the other statement with the
        // same type or an entry of the parameter list. ID as BIGINT against an INTEGER parameter
        // therefore fails, and PRICE passes only with the list.
        EXPECT_EQ(s->CanBindParamsFrom(*row.other, row.params), row.can);
    }
    // A changed master clears bound values.
    auto detail = stmt("SELECT NAME FROM T WHERE ID = :ID");
    detail->SetParamByName("ID", rtl::Variant(1));
    // An indicator of 0 means that a value is present, -1 means null.
    EXPECT_EQ(*detail->ParamByName("ID").indicator, 0);
    detail->MasterSourceChanged();
    EXPECT_EQ(*detail->ParamByName("ID").indicator, -1);
    // The record key fetched into a slot of its own.
    auto key = stmt("SELECT RDB$DB_KEY FROM T WHERE ID = 1");
    // Two bytes of null indicator, eight bytes of key and two more. The filling 0x55 makes it
    // visible whether the key bytes were written at all.
    std::vector<char> slot(2 + 8 + 2, 0x55);
    key->BindDBKeyField(slot.data());
    key->InternalOpen(false);
    ASSERT_TRUE(key->FetchNext());
    key->Close(true);
    // The slot is memory of the caller, so it still holds the key after the statement is closed.
    // The copy starts at -1, the null mark, and must turn to 0.
    std::int16_t ind = -1;
    std::memcpy(&ind, slot.data(), 2);
    EXPECT_EQ(ind, 0);
    EXPECT_NE(std::memcmp(slot.data() + 2, std::string(8, '\x55').data(), 8), 0) << "the key bytes arrived";
}

TEST(IbDataSetParams, ExtractParamNames)
{
    const struct {
        const char* name;
        const char* sql;
        // In order of appearance with repeats; merging equal names is left to the parameter list,
        // which makes one parameter of them.
        std::vector<std::string> names;
        // A null pointer means that the text is valid and names are compared; otherwise it is the
        // exact message. In "A::INTEGER" the first colon is followed by another one, which cannot
        // begin a name.
        const char* error;
    } rows[] = {
        {"no colon", "SELECT 1 FROM RDB$DATABASE", {}, nullptr},
        {"names in order, duplicates kept", "A = :X AND B = :y_1 AND C = :X", {"X", "y_1", "X"}, nullptr},
        {"colon in a string", "A = ':x' AND B = \":y\" AND C = :Z", {"Z"}, nullptr},
        {"colon in comments", "A = 1 -- :x\r\nAND B = :B /* :c */", {"B"}, nullptr},
        {"quoted name", "A = :\"два слова\"", {"два слова"}, nullptr},
        {"cyrillic names", "A = :Код AND B = :_код2", {"Код", "_код2"}, nullptr},
        {"doubled quote inside a literal", "A = 'it''s :x' AND B = :B", {"B"}, nullptr},
        {"question mark is no marker", "A = ? AND B = :B", {"B"}, nullptr},
        {"line comment at the end", "A = :A -- :x", {"A"}, nullptr},
        {"double colon cast", "A::INTEGER", {}, "Invalid parameter name"},
        {"dollar inside a name, as the statement reads it", "A = :a$b", {"a$b"}, nullptr},
        {"colon and digit", "A = :1", {}, "Invalid parameter name"},
        {"unfinished string", "A = 'x :y", {}, "Unfinished string in query"},
        {"unfinished comment", "A = :x /* :y", {}, "Unfinished comment in query"},
        {"unfinished quoted name", "A = :\"x", {}, "Unfinished quoted parameter name"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> names;
        if (row.error) {
            try {
                // When this throws, the contents of names are not checked, so callers should not
                // count on them after an error.
                TibcDataSet::ExtractParamNames(names, row.sql);
                ADD_FAILURE() << "no error";
            } catch (const db::EDatabaseError& e) {
                EXPECT_STREQ(e.what(), row.error);
            }
        } else {
            TibcDataSet::ExtractParamNames(names, row.sql);
            EXPECT_EQ(names, row.names);
        }
    }
}

}  // namespace
}  // namespace data
