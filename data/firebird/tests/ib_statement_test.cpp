/*
 * Checks how a statement is parsed, laid out in memory and run. ParseSqlText turns named
 * parameters into question marks and records which positions each name fills. CalcRecordSize
 * places the columns in a record, and the fixture tests then run statements on a small table W.
 * Those tests share one connection, transaction and statement, which SetUp connects and TearDown
 * takes apart in reverse.
 */
#include <gtest/gtest.h>

#include "fb_fixture.h"

namespace data {
namespace {

TEST(IbSqlParse, NamedParameterTable)
{
    struct Param {
        std::string name;
        bool isOld;
        // Zero-based places among all the question marks of the rewritten text. Bare ones take a
        // place too, so in a query with a bare mark followed by :B the list for B is 1.
        std::vector<int> positions;
    };
    struct Row {
        const char* name;
        const char* sql;
        const char* text;
        int positions;
        std::vector<Param> params;
        // Is set only by a question mark without a name; a name right after the mark makes it a
        // named parameter.
        bool positional;
    } rows[] = {
        {"one name used twice shares a slot", "SELECT * FROM T WHERE A = :ID OR B = :id",
         "SELECT * FROM T WHERE A = ? OR B = ?", 2, {{"ID", false, {0, 1}}}, false},
        {"colon inside a literal stays", "SELECT ':x' FROM T WHERE A = :A", "SELECT ':x' FROM T WHERE A = ?", 1,
         {{"A", false, {0}}}, false},
        {"line comment dropped, its line end kept", "SELECT A -- :hidden\r\nFROM T", "SELECT A \r\nFROM T", 0, {},
         false},
        {"cyrillic name, as the data set's parameter list reads it", "SELECT * FROM T WHERE A = :Код",
         "SELECT * FROM T WHERE A = ?", 1, {{"Код", false, {0}}}, false},
        {"comments never join words", "SELECT A--c\nFROM/*x*/T WHERE B = :b", "SELECT A\nFROM T WHERE B = ?", 1,
         {{"b", false, {0}}}, false},
        {"block comment dropped", "SELECT /* :x */ A FROM T WHERE B=:b", "SELECT   A FROM T WHERE B=?", 1,
         {{"b", false, {0}}}, false},
        {"quoted name keeps its blank", "UPDATE T SET A = :\"my name\"", "UPDATE T SET A = ?", 1,
         {{"my name", false, {0}}}, false},
        {"quoted OLD. prefix is an old-value parameter", "UPDATE T SET P = :PRICE WHERE P = :\"OLD.PRICE\"",
         "UPDATE T SET P = ? WHERE P = ?", 2, {{"PRICE", false, {0}}, {"PRICE", true, {1}}}, false},
        {"bare question mark is positional", "DELETE FROM T WHERE A = ? AND B = :B", "DELETE FROM T WHERE A = ? AND B = ?",
         2, {{"B", false, {1}}}, true},
        {"question mark with a name", "SELECT * FROM T WHERE A = ?a", "SELECT * FROM T WHERE A = ?", 1,
         {{"a", false, {0}}}, false},
        {"EXECUTE BLOCK sent unchanged", "EXECUTE BLOCK AS DECLARE X INT; BEGIN :X = 1; END",
         "EXECUTE BLOCK AS DECLARE X INT; BEGIN :X = 1; END", 0, {}, false},
        {"CREATE PROCEDURE sent unchanged", "CREATE PROCEDURE P AS DECLARE X INT; BEGIN :X = 1; END",
         "CREATE PROCEDURE P AS DECLARE X INT; BEGIN :X = 1; END", 0, {}, false},
        {"keyword after comments", "/* c */ -- d\n select :a from rdb$database", "  \n select ? from rdb$database", 1,
         {{"a", false, {0}}}, false},
        {"EXECUTE PROCEDURE is rewritten", "EXECUTE PROCEDURE P :A", "EXECUTE PROCEDURE P ?", 1, {{"A", false, {0}}},
         false},
        {"doubled quote inside a literal", "SELECT 'it''s :x' FROM T WHERE A = :A", "SELECT 'it''s :x' FROM T WHERE A = ?",
         1, {{"A", false, {0}}}, false},
        {"dollar inside a name", "SELECT * FROM T WHERE A = :A$1", "SELECT * FROM T WHERE A = ?", 1,
         {{"A$1", false, {0}}}, false},
        {"line comment at the end dropped", "SELECT A FROM T -- :x", "SELECT A FROM T ", 0, {}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const ParsedSql p = ParseSqlText(r.sql);
        EXPECT_EQ(r.text, p.text);
        EXPECT_EQ(r.positions, p.positions);
        EXPECT_EQ(r.positional, p.hasPositional);
        // Stops the test on a different count, since the loop below indexes both lists.
        ASSERT_EQ(r.params.size(), p.params.size());
        for (size_t i = 0; i < r.params.size(); ++i) {
            EXPECT_EQ(r.params[i].name, p.params[i].name);
            EXPECT_EQ(r.params[i].isOld, p.params[i].isOld);
            EXPECT_EQ(r.params[i].positions, p.params[i].positions);
        }
    }
}

TEST(IbSqlParse, MalformedText)
{
    // Unclosed text must raise an error, because the parser could not tell whether a later colon
    // is a parameter. A double colon counts as a parameter without a valid name, so casts in that
    // style are refused. The length limit is tested with 65 characters, one more than allowed.
    struct Row {
        const char* name;
        std::string sql;
        const char* error;
    } rows[] = {
        {"open string", "SELECT 'abc FROM T WHERE A = :A", "Unfinished string in query"},
        {"open quoted identifier", "SELECT \"abc FROM T WHERE A = :A", "Unfinished string in query"},
        {"open comment", "SELECT /* x FROM T WHERE A=:A", "Unfinished comment in query"},
        {"open quoted name", "SELECT * FROM T WHERE A = :\"x", "Unfinished quoted parameter name"},
        {"colon before a digit", "SELECT * FROM T WHERE A = :1", "Invalid parameter name"},
        {"colon at the end", "SELECT * FROM T WHERE A = :", "Invalid parameter name"},
        {"double colon cast", "SELECT A::INTEGER FROM T", "Invalid parameter name"},
        {"name longer than 64", "SELECT * FROM T WHERE A = :" + std::string(65, 'n'),
         "Имя параметра длиннее 64 символов: nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        try {
            ParseSqlText(r.sql);
            FAIL() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(r.error, e.what());
        }
    }
}

TEST(IbStatementLayout, RecordSize)
{
    // XSQLDA declares a single column entry at its end, so the area is allocated as bytes with the
    // length for two.
    std::vector<char> bytes(static_cast<size_t>(XSQLDA_LENGTH_N(2)), 0);
    auto* area = reinterpret_cast<XSQLDA*>(bytes.data());
    area->sqln = area->sqld = 2;
    // The lowest bit of the type says that the column may be null; the layout has to ignore it
    // when it looks at the type.
    area->sqlvar[0].sqltype = SQL_LONG | 1;
    area->sqlvar[0].sqllen = 4;
    area->sqlvar[1].sqltype = SQL_VARYING | 1;
    area->sqlvar[1].sqllen = 10;
    std::vector<std::int32_t> offsets;
    // The integer needs 2 bytes for the indicator and 4 for the value, ends at 6, and the next
    // column starts at 8. The VARCHAR(10) needs 2 for the indicator, 2 for the length and 10 for
    // the text, ends at 22, and the record is rounded up to 24.
    EXPECT_EQ(24, TibcCustomStatement::CalcRecordSize(area, offsets));
    EXPECT_EQ((std::vector<std::int32_t>{0, 8}), offsets);
}

class IbStatement : public testing::FirebirdTest {
protected:
    void SetUp() override
    {
        // Has to come first, as the database is created from what the base fixture prepares.
        FirebirdTest::SetUp();
        db_ = CreateAndOpen();
        Exec(*db_, "CREATE TABLE W (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), PRICE NUMERIC(15,2))");
        Exec(*db_, "INSERT INTO W VALUES (1, 'Бензин', 45.50)");
        Exec(*db_, "INSERT INTO W VALUES (2, 'Дизель', 50.10)");
        tr_.SetDatabase(db_.get());
        // Lets the tests run statements without starting a transaction themselves.
        tr_.AutoStart = true;
        st_.SetDatabase(db_.get());
        st_.SetTransaction(&tr_);
    }
    void TearDown() override
    {
        // The statement is released first, while its transaction and connection still exist. Then
        // an open transaction is rolled back, and the base fixture cleans up last.
        st_.UnPrepare(false);
        if (tr_.Active())
            tr_.Rollback();
        FirebirdTest::TearDown();
    }
    // The order of these members matters: they are destroyed from the bottom up, so the statement
    // goes before the transaction and the transaction before the connection.
    std::unique_ptr<TibcDatabase> db_;
    TibcTransaction tr_;
    TibcStatement st_;
};

TEST_F(IbStatement, NamedParameterSetOnceServesBothPositions)
{
    // With the value 1 in both places only row 1 matches: row 2 would need 2 = 1 or 3 = 1. The
    // parameter is set once, and in another case than in the text.
    st_.SetSQL("SELECT NAME FROM W WHERE ID = :ID OR ID + 1 = :ID ORDER BY ID");
    st_.SetParamByName("id", rtl::Variant(1));
    st_.InternalOpen(true);
    ASSERT_TRUE(st_.FetchNext());
    EXPECT_EQ(rtl::Variant("Бензин"), st_.GetFieldValue(0));
    EXPECT_FALSE(st_.FetchNext());
    EXPECT_TRUE(st_.Eof());
    EXPECT_THROW(st_.ParamByName("nope"), EDatabaseError);
    st_.Close();
}

TEST_F(IbStatement, OpenFetchAndRowValues)
{
    st_.SetSQL("SELECT ID, NAME, PRICE FROM W WHERE ID > ? ORDER BY ID");
    st_.Open({rtl::Variant(0)});
    EXPECT_EQ(3, st_.FieldCount());
    EXPECT_EQ("NAME", st_.FieldName(1));
    // Field indexes run from 0 to 2 here, so 3 is the first one out of range.
    EXPECT_THROW(st_.FieldName(3), EDatabaseError);
    ASSERT_TRUE(st_.FetchNext());
    const rtl::Variant row = st_.GetFieldValues();
    ASSERT_TRUE(row.IsArray());
    EXPECT_EQ(rtl::Variant(1), rtl::VarArrayGet(row, 0));
    EXPECT_EQ(rtl::Variant(45.5), rtl::VarArrayGet(row, 2));
    ASSERT_TRUE(st_.FetchNext());
    EXPECT_FALSE(st_.FetchNext());
    // The failed fetch at the end does not count as a row.
    EXPECT_EQ(2, st_.RowsFetched());
    st_.Close();
    // The query has one question mark, so two values must be refused and not cut to the first.
    EXPECT_THROW(st_.Open({rtl::Variant(1), rtl::Variant(2)}), EDatabaseError);
}

TEST_F(IbStatement, ExecuteFlagsAndRowsAffected)
{
    EXPECT_TRUE(st_.ExecuteSQLWith("SELECT NAME FROM W WHERE ID = ?", {rtl::Variant(99)}).IsArray() == false);
    st_.SetSQL("SELECT NAME FROM W WHERE ID = 99");
    // Without a row the null flag wins over the array flag, so the result is null and not an empty
    // array.
    EXPECT_TRUE(st_.ExecuteWithFlags(TibcStatement::efAlwaysArray | TibcStatement::efNullWhenNoRow).IsNull());
    st_.SetSQL("SELECT NAME FROM W WHERE ID = 1");
    const rtl::Variant one = st_.ExecuteWithFlags(TibcStatement::efAlwaysArray);
    ASSERT_TRUE(one.IsArray());
    // A high bound of 0 means one element. Without the flag, a single column comes back as a plain
    // value, as the next check shows.
    EXPECT_EQ(0, rtl::VarArrayHighBound(one));
    EXPECT_EQ(rtl::Variant("Бензин"), st_.ExecuteSQL("SELECT NAME FROM W WHERE ID = 1"));
    st_.ExecuteSQLWith("UPDATE W SET PRICE = PRICE + ? WHERE ID > 0", {rtl::Variant(1)});
    EXPECT_EQ(2, st_.RowsAffected);
    st_.ExecuteSQLWith("INSERT INTO W (ID, NAME) VALUES (?, ?)", {rtl::Variant(3), rtl::Variant("Газ")});
    EXPECT_EQ(1, st_.RowsAffected);
    // Removes row 2 and the row 3 inserted just above, so the count of 2 depends on the statements
    // before it.
    st_.ExecuteSQL("DELETE FROM W WHERE ID >= 2");
    EXPECT_EQ(2, st_.RowsAffected);
    EXPECT_THROW(st_.ExecuteSQLWith("SELECT * FROM W", {rtl::Variant::Error(3)}), EDatabaseError);
    TibcStatement unprepared;
    unprepared.SetTransaction(&tr_);
    unprepared.SetSQL("SELECT 1 FROM RDB$DATABASE");
    try {
        // ExecutePrepared does not prepare on its own, unlike Execute in the reconnect test.
        unprepared.ExecutePrepared(false);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ("Statement is not yet prepared", e.what());
    }
    TibcStatement empty;
    empty.SetTransaction(&tr_);
    try {
        empty.Prepare();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ("SQL Property is not assigned", e.what());
    }
    // Has neither a transaction nor a text. The message shows that the transaction is checked
    // first, so the statement above needs one to reach the check of its text.
    TibcStatement orphan;
    try {
        orphan.Prepare();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ("Transaction is not assigned", e.what());
    }
}

TEST_F(IbStatement, SingletonRowIsDeliveredOnce)
{
    // A procedure run this way returns its values with the execution and not through a cursor.
    // FetchNext must hand out that one row and then report the end.
    Exec(*db_, "CREATE PROCEDURE P RETURNS (X INTEGER) AS BEGIN X = 1; END");
    st_.SetSQL("EXECUTE PROCEDURE P");
    st_.Open();
    EXPECT_TRUE(st_.FetchNext());
    EXPECT_EQ(rtl::Variant(1), st_.GetFieldValue(0));
    EXPECT_FALSE(st_.FetchNext()) << "a singleton row is delivered once";
    st_.Close();
}

TEST_F(IbStatement, PreparesAgainAfterReconnect)
{
    st_.SetSQL("SELECT COUNT(*) FROM W");
    st_.Prepare();
    EXPECT_TRUE(st_.GetPrepared());
    // Ends the transaction before the connection closes. The statement stays as it is, so it still
    // holds its old handle when the database opens again.
    tr_.Commit();
    db_->Close();
    db_->Open();
    EXPECT_FALSE(st_.GetPrepared()) << "the handle belongs to the old connection";
    // Execute has to notice the stale handle and prepare the kept text again on the new
    // connection. The count comes back as a 64-bit integer, hence the LL.
    EXPECT_EQ(rtl::Variant(2LL), st_.Execute());
    st_.Close(false);
}

}  // namespace
}  // namespace data
