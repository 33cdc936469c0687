// The SQL console on a station database: selects and other statements,
// the selection run alone, the history and its navigation, and an error
// that keeps the statement in the history.
#include "configurator/app/sql_console_logic.h"

#include <gtest/gtest.h>

#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"

namespace configurator {
namespace {

TEST(SqlConsole, RunsOnTheStationStore)
{
    const std::string dir = os::testing::FreshTestFolder("sql_console");
    db::TSqliteDeskConnection c(dir + "/station.db3");
    c.Exec("CREATE TABLE t (a INTEGER, b TEXT)");
    const TSqlTarget target = DeskSqlTarget(c);
    TSqlConsole console;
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
    EXPECT_FALSE(TSqlConsole::IsSelect("select"));
    EXPECT_TRUE(TSqlConsole::IsSelect("Select 1"));
    // "select" alone runs as a statement, and fails as one.
    EXPECT_ANY_THROW(console.Run("select", "", target));
    EXPECT_EQ(console.History().back(), "select") << "kept though it failed";

    console.Run("update t set b = 'z'", "", target);
    console.Run("update t set b = 'z'", "", target);
    ASSERT_EQ(console.History().size(), 6u) << "the same statement twice in a row is kept once";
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

}  // namespace
}  // namespace configurator
