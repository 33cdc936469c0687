/*
 * Covers how a result set turns the text given to Open into a statement and how rows get in behind
 * it. The base class expands a bare table name and passes the text to the virtual Requery, which
 * TAdapterResultSet fills through the global adapter. The store tests therefore depend on the
 * fixture's adapter, while the first two tests run without a database.
 */
#include "data/db/db_result_set.h"

#include <gtest/gtest.h>

#include "data/db/tests/desk_store_fixture.h"

namespace data {
namespace {

TEST(DBResultSet, BareTableNamesBecomeSelects)
{
    struct Row {
        const char* name;
        const char* sql;
        const char* expected;
    } rows[] = {
        {"bare name", "Goods", "SELECT * FROM Goods"},
        {"name with blanks around", "  Goods ", "SELECT * FROM Goods"},
        {"a select stays", "select * from Goods where Id = 1", "select * from Goods where Id = 1"},
        {"a tab makes it a statement", "Goods\tx", "Goods\tx"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TDBResultSet::PreProcessSQL(r.sql), r.expected);
    }
}

TEST(DBResultSet, TheBaseCannotRequery)
{
    TDBResultSet rs;
    try {
        rs.Open("Goods");
        FAIL();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "RecordSet is not requeryable");
    }
    // Without a type that overrides Requery, SelectInt has nothing to run its statement with, so
    // it throws too.
    EXPECT_THROW(TDBResultSet::SelectInt("select 1"), rtl::Exception);
}

// A result set that runs its statement through the global adapter.
class TAdapterResultSet : public TDBResultSet {
public:
    void Requery(std::string_view sql) override
    {
        std::unique_ptr<TArrayRecordSet> rs = dbx::OpenRecordSet(sql);
        SetFieldNames(rs->FieldNames());
        for (const auto& row : rs->Rows())
            AddRecord(row);
        seen = std::string(sql);
    }
    std::string seen;
};

class ResultSetOnStoreTest : public testing::DeskStoreTest {};

TEST_F(ResultSetOnStoreTest, OpensAndSelectsIntegers)
{
    Exec("CREATE TABLE Goods (Id INTEGER, Name CHAR(10), PRIMARY KEY (Id))");
    // An empty result gives 0, and so does the null Name below; a caller can't tell either from a
    // stored 0.
    EXPECT_EQ(TDBResultSet::SelectInt<TAdapterResultSet>("select Id from Goods"), 0);
    Exec("INSERT INTO Goods VALUES (4, 'A')");
    Exec("INSERT INTO Goods VALUES (9, NULL)");
    EXPECT_EQ(TDBResultSet::SelectInt<TAdapterResultSet>("select max(Id) from Goods"), 9);
    EXPECT_EQ(TDBResultSet::SelectInt<TAdapterResultSet>("select Name from Goods where Id = 9"), 0);

    TAdapterResultSet rs;
    rs.Open("Goods");
    EXPECT_EQ(rs.seen, "SELECT * FROM Goods");
    // Open loads both rows but leaves the cursor before the first, at -1. OpenRow below steps onto
    // row 0, so fields can be read at once.
    EXPECT_EQ(rs.GetCurPosition(), -1);
    EXPECT_EQ(rs.GetRowCount(), 2);
    TAdapterResultSet first;
    first.OpenRow("select * from Goods order by Id desc");
    EXPECT_EQ(first.GetCurPosition(), 0);
    EXPECT_EQ(first.GetInt("Id", 0), 9);
    EXPECT_THROW(TDBResultSet::SelectInt<TAdapterResultSet>("select * from NoSuchTable"), db::EDBEngineError);
}

}  // namespace
}  // namespace data
