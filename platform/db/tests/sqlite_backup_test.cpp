// The whole-database copy: a copy that cannot start says so apart from one
// that stopped midway, so callers can name the failure.
#include "platform/db/sqlite_backup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

struct Db {
    sqlite3* h = nullptr;
    Db() { sqlite3_open(":memory:", &h); }
    ~Db() { sqlite3_close(h); }
};

TEST(SqliteBackup, ACopyThatCannotStartIsToldApart)
{
    Db source, target;
    ASSERT_EQ(sqlite3_exec(source.h, "create table t(a); insert into t values (1), (2)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    bool notStarted = true;
    EXPECT_EQ(db::CopySqliteDatabase(source.h, target.h, &notStarted), SQLITE_DONE);
    EXPECT_FALSE(notStarted);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(target.h, "select count(*) from t", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 2);
    sqlite3_finalize(st);

    // A database cannot be its own copy: the copy does not start.
    notStarted = false;
    EXPECT_NE(db::CopySqliteDatabase(source.h, source.h, &notStarted), SQLITE_DONE);
    EXPECT_TRUE(notStarted);
}

}  // namespace
