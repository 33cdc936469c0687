/*
 * Checks the SQLite URI functions and the transaction states of a connection. The URI tests run
 * tables of cases through parsing and composing, then look at option lookup and small text
 * helpers. The transaction tests use an in-memory database through a connection that records each
 * transaction command and counts lock depth before passing the call on, so they can compare the
 * commands sent, the locks held and the rows left behind. BeginTransaction takes a lock that
 * EndTransaction gives back, even when the commit fails, and EndTransaction commits only after
 * MarkSucceeded.
 */
#include "data/sqlite/sq_connection.h"

#include <gtest/gtest.h>

#include "data/sqlite/sq_local_connection.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

TEST(SqliteUri, Grammar)
{
    struct Row {
        const char* name;
        const char* uri;
        const char* schema;
        const char* user;
        const char* host;
        std::int32_t port;
        const char* path;
        TUriParamDynArray params;
    };
    // Options are split at '&' and '=' before percent-decoding, so 'n%3Dm=v%26w' stays one option
    // named 'n=m' with the value 'v&w'. Empty items are kept: 'a&b=&=c&' gives four options, the
    // last with neither name nor value. A percent sign without two hex digits is left as it is.
    // Port 0 means that none was given.
    const Row rows[] = {
        {"file with two options in order", "file:front.db3?mode=ro&busy_timeout_ms=500", "file", "", "", 0, "front.db3",
         {{"mode", "ro"}, {"busy_timeout_ms", "500"}}},
        {"bare relative name is a file", "front.db3", "file", "", "", 0, "front.db3", {}},
        {"absolute path", "file:/var/lib/nr/front.db3", "file", "", "", 0, "/var/lib/nr/front.db3", {}},
        {"drive letter loses its slash", "file:/C:/db/front.db3", "file", "", "", 0, "C:/db/front.db3", {}},
        {"percent-decoded path", "file:/tmp/%D0%9C%D0%BE%D0%B8%20db/x.db3", "file", "", "", 0, "/tmp/Мои db/x.db3", {}},
        {"stray percent stays", "file:a%zz%4", "file", "", "", 0, "a%zz%4", {}},
        {"memory", "file::memory:", "file", "", "", 0, ":memory:", {}},
        {"tcp with user, host, port and path", "tcp://user@host:9732/front.db3", "tcp", "user", "host", 9732,
         "/front.db3", {}},
        {"tcp without path", "tcp://host", "tcp", "", "host", 0, "", {}},
        {"tcp without authority", "tcp:front.db3", "tcp", "", "", 0, "front.db3", {}},
        {"options without value and empty items", "file:x?a&b=&=c&", "file", "", "", 0, "x",
         {{"a", ""}, {"b", ""}, {"", "c"}, {"", ""}}},
        {"decoded option", "file:x?n%3Dm=v%26w", "file", "", "", 0, "x", {{"n=m", "v&w"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TUriComponents c = ParseSqliteUri(row.uri);
        EXPECT_EQ(c.Schema, row.schema);
        EXPECT_EQ(c.User, row.user);
        EXPECT_EQ(c.Host, row.host);
        EXPECT_EQ(c.Port, row.port);
        EXPECT_EQ(c.Path, row.path);
        EXPECT_EQ(c.Params, row.params);
    }
    struct Bad {
        const char* name;
        const char* uri;
        const char* message;
    };
    // Whatever stands before the first colon is taken as the schema, so a plain Windows path fails
    // here. It has to be written as 'file:/C:/...'.
    const Bad bad[] = {
        {"port not a number", "tcp://host:x/db", "Invalid port in URI tcp://host:x/db"},
        {"empty port", "tcp://host:/db", "Invalid port in URI tcp://host:/db"},
        {"drive letter taken as schema", "c:\\db\\front.db3", "Unknown URI schema: c"},
        {"http", "http://x", "Unknown URI schema: http"},
    };
    for (const auto& row : bad) {
        SCOPED_TRACE(row.name);
        try {
            ParseSqliteUri(row.uri);
            ADD_FAILURE() << "parsed";
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
}

TEST(SqliteUri, Compose)
{
    struct Row {
        const char* name;
        TUriComponents c;
        const char* uri;
    };
    // Backslashes become slashes, a drive letter gets a slash in front, and non-ASCII characters
    // are encoded as their UTF-8 bytes. An empty schema composes as 'file'. A tcp path gets a
    // leading slash only when it lacks one, so both tcp rows have a single slash after the
    // authority.
    const Row rows[] = {
        {"file with options", {"file", "", "", 0, "front.db3", {{"mode", "ro"}, {"busy_timeout_ms", "500"}}},
         "file:front.db3?mode=ro&busy_timeout_ms=500"},
        {"windows path with cyrillic folder", {"file", "", "", 0, "C:\\Мои данные\\front.db3", {}},
         "file:/C:/%D0%9C%D0%BE%D0%B8%20%D0%B4%D0%B0%D0%BD%D0%BD%D1%8B%D0%B5/front.db3"},
        {"unix path, doubled slashes collapse", {"", "", "", 0, "/var//lib/x.db3", {}}, "file:/var/lib/x.db3"},
        {"network path keeps its start", {"file", "", "", 0, "\\\\server\\share\\x.db3", {}},
         "file:///server/share/x.db3"},
        {"reserved characters", {"file", "", "", 0, "a#b?c", {{"k&", "v="}}}, "file:a%23b%3Fc?k%26=v%3D"},
        {"tcp", {"tcp", "us:er", "host", 9732, "front.db3", {}}, "tcp://us%3Aer@host:9732/front.db3"},
        {"tcp path with slash", {"tcp", "", "host", 0, "/front.db3", {}}, "tcp://host/front.db3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ComposeSqliteUri(row.c), row.uri);
    }
    // Parsing and composing again must give the same text, which needs the options to keep their
    // order.
    TUriComponents c = ParseSqliteUri("file:front.db3?mode=ro&busy_timeout_ms=500");
    EXPECT_EQ(ComposeSqliteUri(c), "file:front.db3?mode=ro&busy_timeout_ms=500");
    try {
        ComposeSqliteUri({"http", "", "", 0, "", {}});
        ADD_FAILURE();
    } catch (const ESqliteError& e) {
        EXPECT_STREQ(e.what(), "Unknown schema: http");
    }
}

TEST(SqliteUri, Options)
{
    // The default applies only when the option is absent. An option that is present without a
    // value gives an empty text, with or without '='. Of repeated options the first wins, and
    // names are compared with regard to case.
    EXPECT_EQ(GetUriOption("file:x", "mode", "def"), "def");
    EXPECT_EQ(GetUriOption("file:x?mode=ro&mode=rw", "mode", "def"), "ro");
    EXPECT_EQ(GetUriOption("file:x?mode=", "mode", "def"), "");
    EXPECT_EQ(GetUriOption("file:x?mode", "mode", "def"), "");
    EXPECT_EQ(GetUriOption("file:x?other=1", "mode", "def"), "def");
    EXPECT_EQ(GetUriOption("file:x?MODE=1", "mode", "def"), "def");
    TUriParamDynArray params{{"a", "1"}, {"b", "2"}, {"a", "3"}};
    EXPECT_EQ(FindNamedItem(params, "a"), 0);
    EXPECT_EQ(FindNamedItem(params, "c"), -1);
    EXPECT_EQ(GetUriParam(params, "b", "x"), "2");
    EXPECT_EQ(GetUriParam(params, "c", "x"), "x");
}

TEST(SqliteUri, Helpers)
{
    std::string s, t;
    // The result tells whether a schema was named; without one the schema is still filled in, as
    // 'main'.
    EXPECT_TRUE(SplitSchemaTable("aux.t1", s, t));
    EXPECT_EQ(s, "aux");
    EXPECT_EQ(t, "t1");
    EXPECT_FALSE(SplitSchemaTable("t1", s, t));
    EXPECT_EQ(s, "main");
    // Text of blanks alone gives null, just like null itself, so callers have one test for nothing
    // left. Only leading blanks are skipped.
    EXPECT_EQ(SkipBlanks(nullptr), nullptr);
    EXPECT_EQ(SkipBlanks(" \t\n"), nullptr);
    EXPECT_STREQ(SkipBlanks("  x "), "x ");
    // A quote inside an identifier is doubled. A qualified name is quoted part by part, since
    // quoting 'main.t' as a whole would name a single table with a dot in it.
    EXPECT_EQ(QuoteIdent("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(QuoteQualifiedIdent("main.t"), "\"main\".\"t\"");
    core::TVarRec args[] = {core::TVarRec::OfInteger(1), core::TVarRec::OfAnsiString("x")};
    VariantArray v = VarRecsToVariantArray(args);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(rtl::VarToStr(v[1]), "x");
}

// Records the transaction commands and counts the lock depth.
class RecordingConnection : public TSqLocalConnection {
public:
    // The command is recorded before the simulated failure, so a failed commit shows up in the
    // list too. The throw comes ahead of the base call, which leaves the real transaction open for
    // the rollback that has to follow.
    void Transaction(std::uint8_t command, bool check) override
    {
        commands.push_back(command);
        if (failCommit && command == kTxCommit) throw ESqliteError("commit failed", 5, 5);
        if (failCommit && command == kTxCommitAndBegin) throw ESqliteError("commit failed", 5, 5);
        TSqLocalConnection::Transaction(command, check);
    }
    void Lock() override
    {
        ++depth;
        TSqLocalConnection::Lock();
    }
    void Unlock() override
    {
        --depth;
        TSqLocalConnection::Unlock();
    }
    std::vector<std::uint8_t> commands;
    // Calls to Lock minus calls to Unlock; 0 once a transaction has ended means that the lock was
    // given back.
    int depth = 0;
    bool failCommit = false;
};

class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The qualified name calls the base class's Open even where a derived class declares an
        // Open of its own.
        db.TSqConnection::Open(std::string_view(":memory:"));
        db.ExecSQL("create table t(a integer)");
    }
    std::int64_t Count() { return rtl::VarToInt64(db.SelectValue("select count(*) from t")); }
    RecordingConnection db;
};

TEST_F(TransactionTest, KindsGiveTheirCommands)
{
    struct Row {
        const char* name;
        std::uint8_t kind;
        std::uint8_t command;
    };
    // Each transaction ends without being marked, so a rollback follows its begin command. An
    // unknown kind such as 9 falls back to a plain begin.
    const Row rows[] = {{"1 begin", 1, kTxBegin},
                        {"2 deferred", 2, kTxBeginDeferred},
                        {"3 immediate", 3, kTxBeginImmediate},
                        {"4 exclusive", 4, kTxBeginExclusive},
                        {"other kinds begin", 9, kTxBegin}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        db.commands.clear();
        db.BeginTransaction(row.kind);
        EXPECT_EQ(db.TransactionState(), 1);
        EXPECT_EQ(db.depth, 1);
        db.EndTransaction();
        EXPECT_EQ(db.commands, (std::vector<std::uint8_t>{row.command, kTxRollback}));
        EXPECT_EQ(db.depth, 0);
    }
    // Kind 0 is the exception and is refused. The depth check after it shows that the refused call
    // keeps no lock.
    try {
        db.BeginTransaction(0);
        ADD_FAILURE();
    } catch (const ESqliteError& e) {
        EXPECT_STREQ(e.what(), "No transaction type to begin");
        EXPECT_EQ(e.ResultCode(), 0);
    }
    EXPECT_EQ(db.depth, 0);
}

TEST_F(TransactionTest, StateMachine)
{
    db.BeginTransaction(3);
    db.ExecSQL("insert into t values (1)");
    // Transactions do not nest here. The refused begin leaves the open transaction and its single
    // lock untouched.
    try {
        db.BeginTransaction(1);
        ADD_FAILURE();
    } catch (const ESqliteError& e) {
        EXPECT_STREQ(e.what(), "Already in transaction");
    }
    EXPECT_EQ(db.depth, 1);
    EXPECT_EQ(db.TransactionState(), 1);
    db.EndTransaction();  // not marked: rolls back
    EXPECT_EQ(Count(), 0);

    db.BeginTransaction(1);
    db.ExecSQL("insert into t values (1)");
    db.MarkSucceeded();
    EXPECT_EQ(db.TransactionState(), 2);
    db.EndTransaction();
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(db.depth, 0);

    db.BeginTransaction(1);
    db.ExecSQL("insert into t values (2)");
    db.commands.clear();
    // Commits and begins anew with one combined command while the transaction stays open for the
    // caller. Row 2 is therefore kept and row 3 is rolled back by the unmarked end: with the row
    // from before, the count is 2.
    db.CommitAndContinue();
    EXPECT_EQ(db.commands, std::vector<std::uint8_t>{kTxCommitAndBegin});
    db.ExecSQL("insert into t values (3)");
    db.EndTransaction();
    EXPECT_EQ(Count(), 2);

    for (auto op : {0, 1}) {
        SCOPED_TRACE(op);
        try {
            if (op == 0) db.EndTransaction();
            else db.CommitAndContinue();
            ADD_FAILURE();
        } catch (const ESqliteError& e) {
            EXPECT_STREQ(e.what(), "Не в транзакции");
        }
    }
    EXPECT_EQ(db.depth, 0);
}

TEST_F(TransactionTest, FailedCommitsRollBack)
{
    db.BeginTransaction(1);
    db.ExecSQL("insert into t values (1)");
    db.MarkSucceeded();
    // Set only now, after the transaction is marked, so EndTransaction tries the commit, fails,
    // rolls back and passes the error on. State and lock are back to 0 despite the exception.
    db.failCommit = true;
    db.commands.clear();
    EXPECT_THROW(db.EndTransaction(), ESqliteError);
    EXPECT_EQ(db.commands, (std::vector<std::uint8_t>{kTxCommit, kTxRollback}));
    EXPECT_EQ(db.TransactionState(), 0);
    EXPECT_EQ(db.depth, 0);
    db.failCommit = false;
    EXPECT_EQ(Count(), 0);

    db.BeginTransaction(1);
    db.ExecSQL("insert into t values (1)");
    db.failCommit = true;
    EXPECT_THROW(db.CommitAndContinue(), ESqliteError);
    // State 3 means that the commit failed while the caller still has to call EndTransaction.
    // Marking success is refused in this state.
    EXPECT_EQ(db.TransactionState(), 3);
    try {
        db.MarkSucceeded();
        ADD_FAILURE();
    } catch (const ESqliteError& e) {
        EXPECT_STREQ(e.what(), "Can not mark failed transaction as succeeded");
    }
    // Cleared so that the check below sees only what EndTransaction sends. It sends nothing, as
    // the rollback was done when the commit failed.
    db.commands.clear();
    db.EndTransaction();  // only resets and unlocks
    EXPECT_TRUE(db.commands.empty());
    EXPECT_EQ(db.TransactionState(), 0);
    EXPECT_EQ(db.depth, 0);
    db.failCommit = false;
    EXPECT_EQ(Count(), 0);
}

TEST_F(TransactionTest, RealCommitFailureLeavesNothingBehind)
{
    db.ExecSQL("pragma foreign_keys = on; create table p(id integer primary key); "
               "create table c(pid integer references p(id) deferrable initially deferred)");
    db.BeginTransaction(1);
    db.ExecSQL("insert into c values (42)");
    db.MarkSucceeded();
    try {
        db.EndTransaction();
        ADD_FAILURE();
    } catch (const ESqliteError& e) {
        EXPECT_EQ(e.ResultCode(), 19);  // SQLITE_CONSTRAINT
        EXPECT_EQ(e.ExtendedCode(), 787);  // SQLITE_CONSTRAINT_FOREIGNKEY
    }
    EXPECT_EQ(db.TransactionState(), 0);
    EXPECT_EQ(rtl::VarToInt(db.SelectValue("select count(*) from c")), 0);
    // After such a failed commit SQLite keeps its transaction open. This begin works only because
    // EndTransaction rolled it back.
    db.BeginTransaction(1);  // usable again
    db.EndTransaction();
}

TEST_F(TransactionTest, ScriptInATransactionRollsBackOnFailure)
{
    // The second statement fails, so the insert before it must be undone and the lock released.
    // The call after it succeeds and is committed without any further step from the caller.
    EXPECT_THROW(db.SelectPropList(1, {"insert into t values (5)", "select * from missing"}, nullptr), ESqliteError);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(db.depth, 0);
    db.SelectPropList(1, {"insert into t values (5)"}, nullptr);
    EXPECT_EQ(Count(), 1);
}

}  // namespace
}  // namespace data
