// The SQL console on a station database: selects and other statements,
// the selection run alone, the history and its navigation, and an error
// that keeps the statement in the history; the same on a Firebird shop
// database, with the console's changes committed.
#include "data/modules/sql_console_logic.h"

#include <gtest/gtest.h>

#include "data/firebird/ib_transaction.h"
#include "data/firebird/tests/fb_fixture.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"

namespace configurator {
namespace {

// The cases share one table and one console, so their order matters. The two inserts give the
// select its 2 rows and the update its 2 affected rows, and the statements run here are what the
// history checks below count on.
TEST(SqlConsole, RunsOnTheStationStore)
{
    const std::string dir = os::testing::FreshTestFolder("sql_console");
    db::TSqliteDeskConnection c(dir + "/station.db3");
    c.Exec("CREATE TABLE t (a INTEGER, b TEXT)");
    const TSqlTarget target = DeskSqlTarget(c);
    TSqlConsole console;
    // An empty selection runs the whole text; otherwise the selection alone is run, which is why
    // the trailing garbage of the second case does no harm. A select reports its rows and 0
    // affected, the other statements the reverse.
    struct Case {
        const char* text;
        const char* selection;
        bool select;
        std::int64_t affected;
        std::size_t rows;
    } cases[] = {
        {"  insert into t values (1, 'x')  ", "", false, 1, 0},
        {"insert into t values (2, 'y'); garbage", "insert into t values (2, 'y')", false, 1, 0},
        {"SELECT * FROM t", "", true, 0, 2},
        {"update t set b = 'z'", "", false, 2, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        const TSqlResult r = console.Run(k.text, k.selection, target);
        EXPECT_EQ(r.select, k.select);
        EXPECT_EQ(r.affected, k.affected);
        EXPECT_EQ(r.rows.Rows.size(), k.rows);
    }
    // The word by itself does not count as a select; something must follow it. Letter case does
    // not matter.
    EXPECT_FALSE(TSqlConsole::IsSelect("select"));
    EXPECT_TRUE(TSqlConsole::IsSelect("Select 1"));
    // "select" alone runs as a statement, and fails as one.
    EXPECT_ANY_THROW(console.Run("select", "", target));
    EXPECT_EQ(console.History().back(), "select") << "kept though it failed";

    // The history holds 4 statements from the cases and the failed "select", 5 in all. This update
    // makes 6 and its repeat adds nothing. The same text already stands fourth, so duplicates are
    // dropped just when they are neighbours.
    console.Run("update t set b = 'z'", "", target);
    console.Run("update t set b = 'z'", "", target);
    ASSERT_EQ(console.History().size(), 6u) << "the same statement twice in a row is kept once";
    // Navigation starts on the newest entry, the sixth. Back moves to the fifth and the fourth,
    // Forward returns to the fifth and the sixth, and a further Forward has nowhere to go.
    std::string s;
    ASSERT_TRUE(console.Back(s));
    EXPECT_EQ(s, "select");
    ASSERT_TRUE(console.Back(s));
    EXPECT_EQ(s, "update t set b = 'z'");
    ASSERT_TRUE(console.Forward(s));
    EXPECT_EQ(s, "select");
    ASSERT_TRUE(console.Forward(s));
    EXPECT_FALSE(console.Forward(s)) << "past the last";
    TSqlConsole empty;
    EXPECT_FALSE(empty.Back(s));
    EXPECT_FALSE(empty.Forward(s));
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class FirebirdSqlConsole : public data::testing::FirebirdTest {};

// The console is handed a transaction it does not own. When it is inactive, the console starts and
// finishes it around the statement; when it is already active, the console leaves its end to the
// owner.
TEST_F(FirebirdSqlConsole, RunsOnTheShopDatabase)
{
    auto db = CreateAndOpen();
    Exec(*db, "CREATE TABLE WARES (CODE INTEGER, NAME VARCHAR(20))");
    data::TibcTransaction transaction;
    transaction.SetDatabase(db.get());
    const TSqlTarget target = FirebirdSqlTarget(*db, transaction);
    TSqlConsole console;
    const TSqlResult inserted = console.Run("insert into WARES values (1, 'Вода')", "", target);
    EXPECT_FALSE(inserted.select);
    EXPECT_EQ(inserted.affected, 1);
    EXPECT_FALSE(transaction.Active()) << "the statement's own transaction is finished";
    EXPECT_EQ(Query(*db, "SELECT COUNT(*) FROM WARES"), rtl::Variant(1)) << "committed";
    EXPECT_EQ(console.Run("update WARES set NAME = 'Сок'", "", target).affected, 1);

    const TSqlResult rows = console.Run("select CODE, NAME from WARES", "", target);
    ASSERT_TRUE(rows.select);
    EXPECT_EQ(rows.rows.Columns, (std::vector<std::string>{"CODE", "NAME"}));
    ASSERT_EQ(rows.rows.Rows.size(), 1u);
    EXPECT_EQ(rows.rows.Rows[0][1], rtl::Variant(std::string("Сок")));

    // A failing statement: rolled back, kept in the history.
    EXPECT_ANY_THROW(console.Run("insert into NOWHERE values (1)", "", target));
    EXPECT_FALSE(transaction.Active());
    EXPECT_EQ(console.History().back(), "insert into NOWHERE values (1)");

    // A transaction the module already runs stays open for it.
    transaction.Start();
    // The delete runs inside the transaction started above. Rolling that back restores the row, so
    // the final count is 1; it would be 0 if the console had committed.
    console.Run("delete from WARES", "", target);
    EXPECT_TRUE(transaction.Active());
    transaction.Rollback();
    EXPECT_EQ(Query(*db, "SELECT COUNT(*) FROM WARES"), rtl::Variant(1));
}

TEST_F(FirebirdSqlConsole, OwnConnectionOpensLazily)
{
    {
        // This block just creates the database file with its table and closes it again, so the
        // connection under test is the one that has to open it.
        auto db = CreateAndOpen();
        Exec(*db, "CREATE TABLE WARES (CODE INTEGER, NAME VARCHAR(20))");
        db->Close();
    }
    std::string path = folder_ + "/missing.fdb";
    int setUps = 0;
    // The set-up function holds path by reference, so assigning path later redirects the next
    // attempt to connect. setUps counts the attempts.
    TFirebirdSqlConnection connection([&](data::TibcDatabase& database) {
        ++setUps;
        database.ConnectParams().SetPath(path);
    });
    EXPECT_FALSE(connection.Connected()) << "nothing is opened before a statement";
    // The target is taken before anything is connected and then serves all the runs, so it has to
    // find or open the connection when a statement runs.
    const TSqlTarget target = connection.Target();
    TSqlConsole console;
    try {
        console.Run("select CODE from WARES", "", target);
        ADD_FAILURE() << "a missing database answered";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("Не удалось подключиться к БД Firebird"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(connection.Connected());
    // The failed attempt left the connection closed, so the next statement calls the set-up again
    // and gets the existing file. The select after it reuses the open connection: 1 failed and 1
    // successful set-up make 2.
    path = path_;
    EXPECT_EQ(console.Run("insert into WARES values (2, 'Чай')", "", target).affected, 1);
    EXPECT_TRUE(connection.Connected());
    const TSqlResult rows = console.Run("select NAME from WARES", "", target);
    ASSERT_EQ(rows.rows.Rows.size(), 1u);
    EXPECT_EQ(rows.rows.Rows[0][0], rtl::Variant(std::string("Чай")));
    EXPECT_EQ(setUps, 2) << "the open connection is kept";
}

}  // namespace
}  // namespace configurator
