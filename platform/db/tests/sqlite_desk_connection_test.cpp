/*
 * Exercises the SQLite connection against real database files, mostly one fresh folder to a test,
 * so that what is checked has gone through SQLite itself. Statements go in through Exec and Query
 * with bound values, and answers come back as rows of variants that the tests turn into text or
 * numbers. The tests cover opening, collations and functions registered on the connection, kept
 * statements, threads and nested transactions. The last tests check the text form of dates, which
 * is also the form a bound date takes.
 */
#include "platform/db/sqlite_desk_connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <thread>

#include "platform/db/db_error.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"

namespace {

using db::TSqliteDeskConnection;
using rtl::Variant;

// Gives the first column of each row as text, in row order, so a whole answer compares with one
// list. Further columns are ignored and an empty answer gives an empty list; a row must have at
// least one column.
std::vector<std::string> Column(const db::TDeskRows& rows)
{
    std::vector<std::string> out;
    for (const auto& r : rows.Rows)
        out.push_back(rtl::VarToStr(r[0]));
    return out;
}

TEST(SqliteDeskConnection, OpensWithWalFullSyncBusyTimeout)
{
    // A file is needed here: an in-memory SQLite database cannot switch its journal to WAL.
    std::string dir = os::testing::FreshTestFolder("desk_conn_pragmas");
    TSqliteDeskConnection c(dir + "/station.db3");
    EXPECT_EQ(rtl::VarToStr(c.Query("PRAGMA journal_mode").Rows[0][0]), "wal");
    EXPECT_EQ(rtl::VarToInt(c.Query("PRAGMA synchronous").Rows[0][0]), 2);  // FULL
    // The value is in milliseconds, so a statement that meets a lock waits up to 30 seconds before
    // it fails.
    EXPECT_EQ(rtl::VarToInt(c.Query("PRAGMA busy_timeout").Rows[0][0]), 30000);
}

// A read-only connection reads what a writer committed, refuses every
// kind of write and leaves a missing file missing.
TEST(SqliteDeskConnection, ReadOnlyConnectionReadsAndRefusesEveryWrite)
{
    std::string dir = os::testing::FreshTestFolder("desk_conn_read_only");
    const std::string path = dir + "/station.db3";
    {
        // The inner scope ends the writer before the reader opens, so the reader finds the rows in
        // the files and not through a connection still at work.
        TSqliteDeskConnection writer(path);
        writer.Exec("CREATE TABLE t (a INTEGER)");
        writer.Exec("INSERT INTO t VALUES (1), (2)");
    }
    auto reader = TSqliteDeskConnection::OpenReadOnly(path);
    EXPECT_EQ(Column(reader->Query("SELECT a FROM t ORDER BY a")), (std::vector<std::string>{"1", "2"}));
    // Covers changes to rows and to the schema, since both must be refused with the engine's error
    // and not silently skipped.
    const char* writes[] = {"INSERT INTO t VALUES (3)", "UPDATE t SET a = 5", "DELETE FROM t",
                            "CREATE TABLE u (b INTEGER)", "DROP TABLE t"};
    for (const char* sql : writes)
        EXPECT_THROW(reader->Exec(sql), db::EDBEngineError) << sql;
    // The file itself is open for reading only: lifting query_only gains nothing.
    reader->Exec("PRAGMA query_only=OFF");
    EXPECT_THROW(reader->Exec("DELETE FROM t"), db::EDBEngineError);
    EXPECT_EQ(Column(reader->Query("SELECT COUNT(*) FROM t")), (std::vector<std::string>{"2"}));
    // A new, writable connection reads the count again, so the two rows are confirmed from the
    // file and not only through the reader that was refused.
    TSqliteDeskConnection again(path);
    EXPECT_EQ(Column(again.Query("SELECT COUNT(*) FROM t")), (std::vector<std::string>{"2"}));
    EXPECT_THROW(TSqliteDeskConnection::OpenReadOnly(dir + "/missing.db3"), db::EDBEngineError);
    // SQLite's usual open mode creates a missing file, so the throw alone would not show that
    // nothing was left on disk.
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing.db3"));
}

// The store holds card data: its files are never for other users, whatever
// the umask; the WAL file takes the database's bits.
TEST(SqliteDeskConnection, NewStoreIsForOwnerAndGroupOnly)
{
    std::string dir = os::testing::FreshTestFolder("desk_conn_modes");
    int n = 0;
    for (const auto& row : os::testing::kStationFileModeCases) {
        SCOPED_TRACE(row.name);
        // The umask counts at the moment a file is created, so it has to be in place before the
        // connection opens.
        os::testing::ScopedUmask mask(row.umask);
        // Each case gets its own file name, because a file that already exists keeps the mode it
        // was created with.
        const std::string path = dir + "/station" + std::to_string(++n) + ".db3";
        TSqliteDeskConnection c(path);
        c.Exec("CREATE TABLE t (card TEXT)");
        c.Exec("INSERT INTO t VALUES ('4276000011112222')");
        EXPECT_EQ(os::testing::PermissionBits(path), row.bits);
        // Checked while the connection is open: SQLite normally deletes the WAL file when the last
        // connection to the database closes.
        EXPECT_EQ(os::testing::PermissionBits(path + "-wal"), row.bits);
    }
}

TEST(SqliteDeskConnection, RussianCollationsPutYoAfterYe)
{
    std::string dir = os::testing::FreshTestFolder("desk_conn_collate");
    TSqliteDeskConnection c(dir + "/station.db3");
    // The collation is part of the column, so the plain ORDER BY further down uses it without
    // naming it.
    c.Exec("CREATE TABLE t (name TEXT COLLATE RU)");
    for (const char* s : {"Жук", "Ёж", "Ель", "Абрикос", "Яблоко", "Еда"})
        c.Exec("INSERT INTO t VALUES (?)", {Variant(s)});
    // Plain byte order would put Ё (U+0401) before А.
    EXPECT_EQ(Column(c.Query("SELECT name FROM t ORDER BY name")),
              (std::vector<std::string>{"Абрикос", "Еда", "Ель", "Ёж", "Жук", "Яблоко"}));
    // Equality under the collation that ignores case. Case folds for Cyrillic and Latin alike, but
    // е and ё remain different letters, so folding must not merge them.
    const struct {
        const char* name;
        const char* a;
        const char* b;
        bool equal;
    } rows[] = {
        {"ё and Ё equal without case", "ёж", "ЁЖ", true},
        {"е and ё differ without case", "еж", "ЁЖ", false},
        {"Latin case folded", "Petrol", "PETROL", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Bound values carry no collation of their own, so the one written after the right operand
        // decides the whole comparison.
        auto r = c.Query("SELECT ? = ? COLLATE RU_NOCASE", {Variant(row.a), Variant(row.b)});
        EXPECT_EQ(rtl::VarToInt(r.Rows[0][0]) != 0, row.equal);
    }
}

// NR_UPPER_LIKE(x, p[, e]) answers as UPPER(x) LIKE p [ESCAPE e] for every
// name and pattern: plain ones, wildcards, escapes, ASCII case, NULLs,
// malformed and overlong bytes (two-byte forms cut short or overlong
// among them), a NUL inside.
TEST(SqliteDeskConnection, UpperLikeAnswersAsUpperAndLike)
{
    std::string dir = os::testing::FreshTestFolder("desk_conn_upper_like");
    TSqliteDeskConnection c(dir + "/station.db3");
    // Name has no declared type, so SQLite stores each value as it was bound: the number 12 stays
    // an integer, and the functions have to turn it into text themselves.
    c.Exec("CREATE TABLE Names (Id INTEGER PRIMARY KEY, Name)");
    // The name with a NUL is built with an explicit length, as a plain literal would end at the
    // NUL. Its 7 bytes are ТО (4), the NUL (1) and В (2). The name of 600 letters before товар
    // puts the match far from the start of the text.
    const std::vector<Variant> names = {
        Variant("Товар номер 12"), Variant("товар НОМЕР 123"), Variant("Ёжик в тумане, tea"), Variant("ёж_%\\ик"),
        Variant(""), Variant::Null(), Variant(12), Variant("б\xFF\xC3ВАР"), Variant("\xE0\x90\x80ВАР"),
        Variant(std::string("ТО\0ВАР", 7)), Variant(std::string(600, 'x') + "товар"), Variant("abc ABC"),
        Variant("\xC1\x81ВАР"), Variant("ТОВАР\xD0"), Variant("\xD0ТОВАР"), Variant("ТОВ\xD0\xC0АР"),
    };
    // The id is the index in the list above, so with the answers ordered by Id the row number in a
    // failure trace points straight at the name.
    for (std::size_t i = 0; i < names.size(); ++i)
        c.Exec("INSERT INTO Names (Id, Name) VALUES (?, ?)", {Variant(static_cast<int>(i)), names[i]});
    // The same kinds of text as in the names, plus the wildcards. The pattern with a NUL also has
    // a length of 7: the percent sign, ТО in 4 bytes, the NUL and X.
    const std::vector<Variant> patterns = {
        Variant("%ТОВАР%"), Variant("%НОМЕР 12%"), Variant("%ЁЖИК%"), Variant("%товар%"), Variant("%tea%"),
        Variant("%TEA%"), Variant("%%"), Variant("%"), Variant(""), Variant("ТОВАР%"), Variant("%Р НОМЕР _2%"),
        Variant("%Ж\\_%"), Variant("%\\%%"), Variant("%ВАР%"), Variant("%\xD0\x80ВАР%"), Variant("%ТО%"),
        Variant(std::string("%ТО\0X%", 7)), Variant("%12%"), Variant("%ABC ABC%"), Variant::Null(),
        Variant("%\xC1\x81ВАР%"), Variant("%ТОВАР\xD0%"),
    };
    // Evaluates both expressions over the whole table and compares them row by row. SQLite's own
    // operators give the expected answer, so no table of results has to be kept in step with the
    // names and patterns.
    const auto answers = [&](const std::string& ours, const std::string& theirs, const std::vector<Variant>& args) {
        const db::TDeskRows a = c.Query("SELECT Id, " + ours + " FROM Names ORDER BY Id", args);
        const db::TDeskRows b = c.Query("SELECT Id, " + theirs + " FROM Names ORDER BY Id", args);
        // The assertion leaves only this lambda; it keeps the loop from indexing past the shorter
        // answer.
        ASSERT_EQ(a.Rows.size(), b.Rows.size());
        for (std::size_t r = 0; r < a.Rows.size(); ++r) {
            SCOPED_TRACE(r);
            // NULL and 0 are different answers, though a WHERE clause drops the row for both. The
            // null state is therefore compared first, and the numbers only where there is one.
            EXPECT_EQ(a.Rows[r][1].IsNull(), b.Rows[r][1].IsNull());
            if (!b.Rows[r][1].IsNull()) {
                EXPECT_EQ(rtl::VarToInt(a.Rows[r][1]), rtl::VarToInt(b.Rows[r][1]));
            }
        }
    };
    int matches = 0;
    for (const Variant& pattern : patterns) {
        SCOPED_TRACE(pattern.IsNull() ? std::string("NULL") : rtl::VarToStr(pattern));
        // Three forms for each pattern: as given, raised by UPPER, and with a backslash as the
        // escape character. SQLite's LIKE ignores case for ASCII letters only, so "%tea%" matches
        // the raised TEA as given, while "%товар%" needs UPPER to match ТОВАР.
        answers("NR_UPPER_LIKE(Name, ?)", "UPPER(Name) LIKE ?", {pattern});
        answers("NR_UPPER_LIKE(Name, UPPER(?))", "UPPER(Name) LIKE UPPER(?)", {pattern});
        answers("NR_UPPER_LIKE(Name, ?, '\\')", "UPPER(Name) LIKE ? ESCAPE '\\'", {pattern});
        // Counts real hits, because two expressions that both answered 0 everywhere would agree
        // and prove nothing.
        matches += static_cast<int>(
            c.Query("SELECT Id FROM Names WHERE NR_UPPER_LIKE(Name, UPPER(?))", {pattern}).Rows.size());
    }
    EXPECT_GT(matches, 20) << "the table holds matches, not only misses";
    // A pattern per row, not a constant one.
    answers("NR_UPPER_LIKE(Name, '%' || UPPER(Name) || '%')", "UPPER(Name) LIKE '%' || UPPER(Name) || '%'", {});
    EXPECT_THROW(c.Query("SELECT NR_UPPER_LIKE('a', 'a', 'ab')"), std::exception) << "the escape is one character";
}

// The shop's name searches compare UPPER(Name) with the operator's text:
// the connection's own UPPER and LOWER know Cyrillic, keep what is not a
// letter byte for byte, and give NULL as an empty text, for a column read
// off its page as for a bound value, short or longer than a name.
TEST(SqliteDeskConnection, UpperAndLowerKnowCyrillic)
{
    std::string dir = os::testing::FreshTestFolder("desk_conn_case");
    TSqliteDeskConnection c(dir + "/station.db3");
    c.Exec("CREATE TABLE Names (Id INTEGER PRIMARY KEY, Name TEXT)");
    // Far longer than an ordinary name, with a Cyrillic letter at the very end, so a result cut
    // short or left unconverted past some length would show.
    const std::string longName(700, 'z');
    const struct {
        const char* name;
        Variant value;
        std::string upper;
        std::string lower;
    } cases[] = {
        {"Cyrillic and Latin", Variant("Ёжик в тумане, tea"), "ЁЖИК В ТУМАНЕ, TEA", "ёжик в тумане, tea"},
        {"Ukrainian", Variant("Ґанок Їжак"), "ҐАНОК ЇЖАК", "ґанок їжак"},
        {"malformed bytes kept", Variant("б\xFF\xC3"), "Б\xFF\xC3", "б\xFF\xC3"},
        {"longer than a name", Variant(longName + "ж"), std::string(700, 'Z') + "Ж", longName + "ж"},
        {"empty", Variant(""), "", ""},
        {"null", Variant::Null(), "", ""},
        {"number", Variant(12), "12", "12"},
    };
    // Ids start at 1 and follow the order of the cases: the first is the hedgehog name, the second
    // the Ukrainian one. The searches at the end expect exactly these ids, so new cases belong
    // after them.
    int id = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ++id;
        c.Exec("INSERT INTO Names (Id, Name) VALUES (?, ?)", {Variant(id), row.value});
        // Each value is converted twice, once as a bound value and once read back from the table,
        // as the functions may receive the two differently.
        const db::TDeskRows bound = c.Query("SELECT UPPER(?), LOWER(?)", {row.value, row.value});
        EXPECT_EQ(rtl::VarToStr(bound.Rows.at(0).at(0)), row.upper);
        EXPECT_EQ(rtl::VarToStr(bound.Rows.at(0).at(1)), row.lower);
        const db::TDeskRows stored = c.Query("SELECT UPPER(Name), LOWER(Name) FROM Names WHERE Id = ?", {Variant(id)});
        EXPECT_EQ(rtl::VarToStr(stored.Rows.at(0).at(0)), row.upper);
        EXPECT_EQ(rtl::VarToStr(stored.Rows.at(0).at(1)), row.lower);
    }
    // The search itself: any case of the operator's text finds the name.
    EXPECT_EQ(Column(c.Query("SELECT Id FROM Names WHERE UPPER(Name) LIKE UPPER(?) ORDER BY Id", {Variant("%ЁЖИК В%")})),
              std::vector<std::string>{"1"});
    // The operator's small letters become ЇЖАК through UPPER(?), which is found in ҐАНОК ЇЖАК and
    // in no other name.
    EXPECT_EQ(Column(c.Query("SELECT Id FROM Names WHERE UPPER(Name) LIKE UPPER(?) ORDER BY Id", {Variant("%їжак%")})),
              std::vector<std::string>{"2"});
}

TEST(SqliteDeskConnection, BindsValuesNeverPastesThem)
{
    std::string dir = os::testing::FreshTestFolder("desk_conn_bind");
    TSqliteDeskConnection c(dir + "/station.db3");
    c.Exec("CREATE TABLE t (a TEXT, b INTEGER, c REAL, d TEXT, e INTEGER)");
    // The first value would close the literal and drop the table if it were pasted into the text.
    // The others show how each type is stored: currency as a number, a date as text, a boolean as
    // 1.
    c.Exec("INSERT INTO t VALUES (?, ?, ?, ?, ?)",
           {Variant("x'); DROP TABLE t; --"), Variant(42), Variant(rtl::Currency::FromDouble(1.5)),
            Variant(rtl::EncodeDateTime(2024, 2, 29, 23, 59, 58, 7)), Variant(true)});
    auto r = c.Query("SELECT a, b, c, d, e FROM t");
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(rtl::VarToStr(r.Rows[0][0]), "x'); DROP TABLE t; --");
    EXPECT_EQ(rtl::VarToInt(r.Rows[0][1]), 42);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(r.Rows[0][2]), 1.5);
    // The milliseconds are padded to three digits, so 7 becomes .007 and stored dates sort
    // correctly as text.
    EXPECT_EQ(rtl::VarToStr(r.Rows[0][3]), "2024-02-29 23:59:58.007");
    EXPECT_EQ(rtl::VarToInt(r.Rows[0][4]), 1);
}

TEST(SqliteDeskConnection, ErrorsAreEngineErrors)
{
    std::string dir = os::testing::FreshTestFolder("desk_conn_errors");
    TSqliteDeskConnection c(dir + "/station.db3");
    c.Exec("CREATE TABLE k (id INTEGER PRIMARY KEY, u TEXT UNIQUE)");
    c.Exec("INSERT INTO k VALUES (1, 'a')");
    // Each row is a statement and the code its error must carry. In the first the id 1 is taken;
    // in the second the id 2 is free but the text 'a' is not. Both report the same key violation,
    // so a caller need not know which constraint refused.
    const struct {
        const char* name;
        const char* sql;
        std::vector<Variant> params;
        int code;
    } rows[] = {
        {"duplicate primary key", "INSERT INTO k VALUES (1, 'b')", {}, db::kDeskKeyViolation},
        {"duplicate unique value", "INSERT INTO k VALUES (2, 'a')", {}, db::kDeskKeyViolation},
        {"syntax error", "SELEC 1", {}, 1},
        {"two statements in one text", "SELECT 1; SELECT 2", {}, 21},
        {"too few values", "SELECT ?", {}, 25},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Written as try and catch because the code inside the exception is checked too. A call
        // that succeeds is reported as a failure, and the loop goes on to the next row.
        try {
            c.Exec(row.sql, row.params);
            ADD_FAILURE() << "no error";
        } catch (const db::EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), row.code) << e.what();
        }
    }
    // SQLite can create a database file but not the folder it lies in, so the constructor has to
    // throw.
    EXPECT_THROW(TSqliteDeskConnection(dir + "/missing/station.db3"), db::EDBEngineError);
}

// Statements stay prepared between calls; whatever a kept statement saw
// before, the next call answers from the database as it is now.
TEST(SqliteDeskConnection, KeptStatementsFollowTheSchemaAndHoldNothing)
{
    std::string dir = os::testing::FreshTestFolder("desk_conn_kept");
    TSqliteDeskConnection c(dir + "/station.db3");
    c.Exec("CREATE TABLE t (a INTEGER)");
    c.Exec("INSERT INTO t VALUES (?)", {Variant(1)});
    // This first call leaves a prepared statement behind while the table still has one column; the
    // same text is used again after each change of the schema.
    ASSERT_EQ(c.Query("SELECT * FROM t").Columns, (std::vector<std::string>{"a"}));

    // An added column is named and read by the same text.
    c.Exec("ALTER TABLE t ADD COLUMN b TEXT DEFAULT 'x'");
    auto rows = c.Query("SELECT * FROM t");
    EXPECT_EQ(rows.Columns, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(rows.Rows.size(), 1u);
    ASSERT_EQ(rows.Rows[0].size(), 2u);
    // The row was inserted before the column existed, so its value comes from the column's
    // default.
    EXPECT_EQ(rtl::VarToStr(rows.Rows[0][1]), "x");

    // A kept statement holds no lock: the table can be dropped, the file
    // vacuumed, and another connection can write at once.
    c.Exec("DROP TABLE t");
    c.Exec("VACUUM");
    c.Exec("CREATE TABLE t (c TEXT, d INTEGER, e INTEGER)");
    EXPECT_EQ(c.Query("SELECT * FROM t").Columns, (std::vector<std::string>{"c", "d", "e"}));
    {
        // The second connection lives only for this write, which the first must then see through
        // its kept statement.
        TSqliteDeskConnection other(dir + "/station.db3");
        other.Exec("INSERT INTO t VALUES ('z', 2, 3)");
    }
    EXPECT_EQ(Column(c.Query("SELECT * FROM t")), (std::vector<std::string>{"z"}));

    // The columns of an empty answer come from the table as it is, too.
    c.Exec("DELETE FROM t");
    c.Exec("ALTER TABLE t ADD COLUMN f INTEGER");
    rows = c.Query("SELECT * FROM t");
    EXPECT_TRUE(rows.Rows.empty());
    // Four columns are c, d, e and the new f. With no rows to look at, the names can come only
    // from the statement itself.
    EXPECT_EQ(rows.Columns.size(), 4u);
}

TEST(SqliteDeskConnection, AFailedCallLeavesItsTextUsable)
{
    std::string dir = os::testing::FreshTestFolder("desk_conn_failed");
    TSqliteDeskConnection c(dir + "/station.db3");
    c.Exec("CREATE TABLE k (id INTEGER PRIMARY KEY, n INTEGER NOT NULL)");
    // One text for every row below, so each call meets the statement that the call before it left,
    // whether that one succeeded or failed.
    const std::string insert = "INSERT INTO k VALUES (?, ?)";
    // The order matters. Each failure is followed, at once or after another failure, by a call
    // that must work. Key 3 is refused first for its null and accepted later with 30, which also
    // shows that the refused insert left no row.
    const struct {
        const char* name;
        std::vector<Variant> params;
        bool fails;
    } rows[] = {
        {"first row", {Variant(1), Variant(10)}, false},
        {"key taken", {Variant(1), Variant(11)}, true},
        {"after the key error", {Variant(2), Variant(20)}, false},
        {"missing value", {Variant(3), Variant::Null()}, true},
        {"too few values", {Variant(4)}, true},
        {"after the count error", {Variant(3), Variant(30)}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.fails)
            EXPECT_THROW(c.Exec(insert, row.params), db::EDBEngineError);
        else
            EXPECT_NO_THROW(c.Exec(insert, row.params));
    }
    EXPECT_EQ(Column(c.Query("SELECT n FROM k ORDER BY id")), (std::vector<std::string>{"10", "20", "30"}));

    // More texts than are kept: every one still answers its own rows.
    for (int i = 0; i < 100; ++i) {
        // The number in the text makes 100 different statements, while the bound id cycles through
        // 1, 2 and 3. For i = 4 the id is 2, its n is 20, and the answer must be 24.
        const std::string sql = "SELECT n + " + std::to_string(i) + " FROM k WHERE id = ?";
        EXPECT_EQ(rtl::VarToInt(c.Query(sql, {Variant(1 + i % 3)}).Rows.at(0)[0]), 10 * (1 + i % 3) + i) << sql;
    }
}

// Threads sharing one connection each run their own copy of a text.
TEST(SqliteDeskConnection, ThreadsRunOneTextApart)
{
    std::string dir = os::testing::FreshTestFolder("desk_conn_threads");
    TSqliteDeskConnection c(dir + "/station.db3");
    c.Exec("CREATE TABLE n (v INTEGER)");
    {
        // One transaction around the 200 inserts saves a separate commit, with its sync to disk,
        // for each row.
        db::TDeskTransaction tx(c);
        for (int i = 1; i <= 200; ++i)
            c.Exec("INSERT INTO n VALUES (?)", {Variant(i)});
        tx.Commit();
    }
    // Atomic because all the threads add to it. They only count mismatches, and the verdict is
    // given once, on the main thread.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                // Each call should get exactly the values 1 to 100 + i. For i = 49 that is 149
                // rows ending in 149, within the 200 stored. A value bound by another thread, or
                // rows taken by it, would change the count or the last value.
                const auto rows = c.Query("SELECT v FROM n WHERE v <= ? ORDER BY v", {Variant(100 + i)});
                if (rows.Rows.size() != static_cast<size_t>(100 + i) || rtl::VarToInt(rows.Rows.back()[0]) != 100 + i)
                    ++wrong;
            }
        });
    // The threads use the connection and the counter by reference, so they must all end before the
    // counter is read and before either goes out of scope.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(SqliteDeskConnection, ExceptionBetweenTwoWritesLeavesNothingBehind)
{
    // Regression: the desktop transactions used to do nothing, so the first
    // write of a failed pair stayed recorded.
    std::string dir = os::testing::FreshTestFolder("desk_conn_tx");
    TSqliteDeskConnection c(dir + "/station.db3");
    c.Exec("CREATE TABLE m (v INTEGER)");
    try {
        // Leaving the block without Commit is what undoes the work: the guard is destroyed while
        // the exception passes through, before the catch below is entered.
        db::TDeskTransaction tr(c);
        c.Exec("INSERT INTO m VALUES (1)");
        throw std::runtime_error("device failed between the writes");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(c.TransactionDepth(), 0);
    EXPECT_TRUE(c.Query("SELECT * FROM m").Rows.empty());

    // A new transaction on the same connection must work after the failed one. The single row
    // counted at the end is the 2, as the 1 was rolled back.
    db::TDeskTransaction ok(c);
    c.Exec("INSERT INTO m VALUES (2)");
    ok.Commit();
    EXPECT_EQ(c.Query("SELECT * FROM m").Rows.size(), 1u);
}

// Inner transactions are only levels of one real transaction. An inner rollback cannot undo its
// part alone, so it lowers the depth from 2 to 1 and leaves the outer level able only to fail.
TEST(SqliteDeskConnection, NestedRollbackDoomsTheOuterTransaction)
{
    std::string dir = os::testing::FreshTestFolder("desk_conn_nest");
    TSqliteDeskConnection c(dir + "/station.db3");
    c.Exec("CREATE TABLE m (v INTEGER)");
    c.BeginTransaction();
    c.Exec("INSERT INTO m VALUES (1)");
    c.BeginTransaction();
    EXPECT_EQ(c.TransactionDepth(), 2);
    c.Exec("INSERT INTO m VALUES (2)");
    c.Rollback();
    EXPECT_EQ(c.TransactionDepth(), 1);
    // The refused Commit still ends the transaction: the depth drops to 0 and both rows are gone,
    // the outer one included. No Rollback is needed after it.
    EXPECT_THROW(c.Commit(), db::EDatabaseError);
    EXPECT_EQ(c.TransactionDepth(), 0);
    EXPECT_TRUE(c.Query("SELECT * FROM m").Rows.empty());

    // With no rollback in between, two commits match the two begins and the row is kept. A third
    // commit has no open transaction to end and throws.
    c.BeginTransaction();
    c.BeginTransaction();
    c.Exec("INSERT INTO m VALUES (3)");
    c.Commit();
    c.Commit();
    EXPECT_EQ(c.Query("SELECT * FROM m").Rows.size(), 1u);
    EXPECT_THROW(c.Commit(), db::EDatabaseError);
}

TEST(SqliteDeskConnection, TwoConnectionsSeeEachOthersCommits)
{
    std::string dir = os::testing::FreshTestFolder("desk_conn_wal");
    TSqliteDeskConnection a(dir + "/station.db3");
    TSqliteDeskConnection b(dir + "/station.db3");
    a.Exec("CREATE TABLE m (v INTEGER)");
    a.BeginTransaction();
    a.Exec("INSERT INTO m VALUES (1)");
    // A reader is not blocked by the open write and does not see it yet.
    EXPECT_TRUE(b.Query("SELECT * FROM m").Rows.empty());
    a.Commit();
    EXPECT_EQ(b.Query("SELECT * FROM m").Rows.size(), 1u);
    // The other connection can write now, since the commit above released the write lock.
    b.Exec("INSERT INTO m VALUES (2)");
    EXPECT_EQ(a.Query("SELECT * FROM m").Rows.size(), 2u);
}

TEST(SqliteDeskConnection, StoredDateForms)
{
    // Expected values count days from 1899-12-30, with the time as a fraction of a day. Noon on
    // 1899-12-31 is therefore 1.5, and a time without a date is the fraction alone: 06:00 is 0.25.
    // Text that does not fit a stored form as a whole is refused, not read up to the bad part.
    const struct {
        const char* name;
        const char* text;
        bool ok;
        double value;
    } rows[] = {
        {"date", "2024-03-01", true, rtl::EncodeDate(2024, 3, 1).Value()},
        {"date-time", "1899-12-31 12:00:00.000", true, 1.5},
        {"time", "06:00:00.000", true, 0.25},
        {"short time", "18:00", true, 0.75},
        {"bad month", "2024-13-01", false, 0},
        {"locale form", "01.03.2024", false, 0},
        {"cut", "2024-03-0", false, 0},
        {"junk after date", "2024-03-01x12:00", false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        rtl::TDateTime t;
        EXPECT_EQ(db::ParseStoredDateTime(row.text, t), row.ok);
        if (row.ok) {
            // The tolerance is in days and comes to less than a tenth of a millisecond, the finest
            // step the text holds being one millisecond.
            EXPECT_NEAR(t.Value(), row.value, 1e-9);
        }
    }
    EXPECT_EQ(db::StoredDateTime(rtl::EncodeDateTime(2023, 12, 31, 23, 59, 59, 999)), "2023-12-31 23:59:59.999");
    EXPECT_EQ(db::StoredDate(rtl::EncodeDate(1999, 1, 2)), "1999-01-02");
}

// A date outside the stored range (from a package, a peer, a file) is
// refused in Russian before it is converted: its millisecond count was cast
// to an integer it does not fit (undefined behaviour), and what followed
// named a 94-digit number.
TEST(StoredDates, OutsideTheStoredRangeIsRefused)
{
    // The limits are tried from both sides: -693593 is accepted and -693594 refused, noon of day
    // 2958465 is accepted and day 2958466 refused. Infinity and not-a-number have rows of their
    // own, since not-a-number is false in every ordered comparison and can slip past a range
    // check.
    const struct {
        const char* name;
        double value;
        const char* stored;  // nullptr: refused
    } rows[] = {
        {"the first day", -693593.0, "0001-01-01 00:00:00.000"},
        {"the last day's noon", 2958465.5, "9999-12-31 12:00:00.000"},
        {"a delayed top-up 5.6e93 days out", 5.6e93, nullptr},
        {"as far back", -5.6e93, nullptr},
        {"the day after the last", 2958466.0, nullptr},
        {"the day before the first", -693594.0, nullptr},
        {"the last millisecond rounded into year 10000", 2958465.9999999999, nullptr},
        {"infinity", std::numeric_limits<double>::infinity(), nullptr},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const rtl::TDateTime t(row.value);
        if (row.stored) {
            EXPECT_EQ(db::StoredDateTime(t), row.stored);
            continue;
        }
        // A refused value is tried with all three conversions, the one for the time alone
        // included, so each of them has to check the range.
        for (auto form : {&db::StoredDateTime, &db::StoredDate, &db::StoredTime}) {
            try {
                form(t);
                ADD_FAILURE() << "stored";
            } catch (const db::EDatabaseError& e) {
                // Searching backwards from position 0 can match only at the start, so this checks
                // that the message begins with the text and lets anything follow it.
                EXPECT_EQ(std::string(e.what()).rfind("Дата вне допустимого диапазона (от 01.01.0001 до 31.12.9999)", 0), 0u)
                    << e.what();
            }
        }
    }
    // A date bound as a value goes the same way and writes nothing.
    db::TSqliteDeskConnection c(":memory:");
    c.Exec("CREATE TABLE t (d TIMESTAMP)");
    EXPECT_THROW(c.Exec("INSERT INTO t VALUES (?)", {rtl::Variant(rtl::TDateTime(5.6e93))}), db::EDatabaseError);
    EXPECT_EQ(rtl::VarToInt64(c.Query("SELECT COUNT(*) FROM t").Rows.at(0).at(0)), 0);
}

}  // namespace
