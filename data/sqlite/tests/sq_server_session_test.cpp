// A server session's requests without sockets: literal reply bytes, handle
// table, confinement of names and backups, ATTACH refused.
#include "data/sqlite/sq_server_session.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/checksums/sha.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

// Upper-case hex of the bytes from the given index up to len. The slice's len marks the end, not
// bytes.size(), and from must not exceed len, because the difference is cast to an unsigned size.
std::string Hex(const core::TByteSlice& s, std::int32_t from = 0)
{
    return core::TSHA::ToHEX(
        std::string(reinterpret_cast<const char*>(s.bytes.data() + from), static_cast<size_t>(s.len - from)));
}

std::string HexOf(std::string_view s) { return core::TSHA::ToHEX(s); }

// A short str field: its length byte, then the text.
std::string Str(std::string_view s) { return HexOf(std::string(1, static_cast<char>(s.size())) + std::string(s)); }

bool Exists(const std::string& path)
{
    // lstat does not follow a symbolic link, so a link counts as existing even when its target is
    // missing.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Drives the request handler directly, with a fresh front database and a backup folder for each
// test. Requests are built with the client's own writer functions and answered in memory, so a
// test covers both ends of the format without a connection.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder carries the test's name, which keeps the files of one test out of another's
        // way.
        folder = os::testing::FreshTestFolder(std::string("sq_session_") +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        backup = folder + "/backup";
        ::mkdir(backup.c_str(), 0700);
        TUriComponents c;
        c.Schema = "file";
        c.Path = folder + "/front.db3";
        // The handler is built on this connection, so the connection is opened first.
        db.Open(c);
        runner = std::make_unique<TSqSessionRequests>(db, backup);
    }

    // Runs one request the client writer produced; returns the reply body.
    core::TByteSlice Run(std::uint32_t code, const std::function<void(core::TByteSlice&)>& args = {})
    {
        // BeginRequest puts four bytes in front of the request body. The handler takes the body
        // alone, so they are cut off below and the length is reduced by the same four.
        core::TByteSlice w = core::TByteWriter::NewSlice();
        BeginRequest(w, code);
        // An empty function means a request without arguments, such as hello or close.
        if (args) args(w);
        core::TByteSlice body;
        body.bytes.assign(w.bytes.begin() + 4, w.bytes.begin() + w.len);
        body.len = w.len - 4;
        core::TByteSlice reply = core::TByteWriter::NewSlice();
        // The result tells whether the session goes on; it is kept aside because callers of Run
        // get just the reply.
        lastOpen = runner->Run(body, reply);
        return reply;
    }

    std::string RunHex(std::uint32_t code, const std::function<void(core::TByteSlice&)>& args = {})
    {
        return Hex(Run(code, args));
    }

    // Goes straight to the connection and past the request handler, so preparing data leaves no
    // trace in the replies or the client's handle table.
    void Exec(const std::string& sql) { db.ExecSQL(sql); }

    std::string folder, backup;
    // Declared before runner, which works on it: members are destroyed in reverse order, so the
    // handler goes first and the connection after it.
    TSqServerThreadDbConnection db;
    std::unique_ptr<TSqSessionRequests> runner;
    bool lastOpen = true;
};

TEST_F(SessionTest, ReplyBytes)
{
    Exec("create table t(id integer primary key, name text not null default 'x', b blob)");
    // The three rows give the blob cases: two bytes, NULL and empty. The reads below must tell
    // NULL from empty.
    Exec("insert into t values (1, 'a', x'0102'), (2, 'b', null), (3, 'c', x'')");
    // Taken at run time, so the expected hello reply stays right when the linked SQLite changes.
    const std::string version = sqlite3_libversion();
    struct Row {
        const char* name;
        std::uint32_t code;
        std::function<void(core::TByteSlice&)> args;
        std::string hex;
    };
    // The cases share one database and run in order: the NULL blob of row 2 has to be read before
    // the write case fills it. A reply starts with 00 for success, 01 with a message, or 02 with a
    // message and two SQLite codes. Texts carry a length byte, so 026964 is the two letters id. A
    // NULL blob and a missing row both answer not found, while an empty blob answers found with
    // length 0.
    const Row rows[] = {
        {"hello: level 2 and the library version", kSqReqHello, {},
         "0004" + HexOf(std::string(1, static_cast<char>(version.size()))) + HexOf(version)},
        {"begin", kSqReqTransaction, [](auto& w) { WriteTransactionRequest(w, kTxBegin, true); }, "00"},
        {"commit", kSqReqTransaction, [](auto& w) { WriteTransactionRequest(w, kTxCommit, true); }, "00"},
        {"select with names", kSqReqExecSql,
         [](auto& w) { WriteExecSqlRequest(w, kPackColumnNames, "select 1 as a", {}, nullptr); },
         "00" "13000000" "1200" "0100" "01000000" "00000000" "0161" "0E"},
        {"two statements, first row only: the first runs without rows", kSqReqExecSql,
         [](auto& w) { WriteExecSqlRequest(w, kPackFirstRowOnly, "select 1; select id from t order by id", {}, nullptr); },
         "00" "10000000" "1000" "0100" "00000000" "00000000" "11000000" "1000" "0100" "01000000" "00000000" "0E"},
        {"table description", kSqReqTableInfo, [](auto& w) { WriteTableInfoRequest(w, "t"); },
         "00" "01" "03"
         "026964" "07494E5445474552" "01" "00" "08" "00" "00" "01"
         "046E616D65" "0454455854" "03" "00" "00" "01" "03277827" "00"
         "0162" "04424C4F42" "04" "00" "00" "00" "00" "00"},
        {"read blob of two bytes", kSqReqReadBlob, [](auto& w) { WriteReadBlobRequest(w, "t", "b", "1"); },
         "0001020102"},
        {"read NULL blob: not found", kSqReqReadBlob, [](auto& w) { WriteReadBlobRequest(w, "t", "b", "2"); }, "0000"},
        {"read empty blob: found, length 0", kSqReqReadBlob, [](auto& w) { WriteReadBlobRequest(w, "t", "b", "3"); },
         "000100"},
        {"read blob of a missing row", kSqReqReadBlob, [](auto& w) { WriteReadBlobRequest(w, "t", "b", "9"); }, "0000"},
        {"write blob", kSqReqWriteBlob, [](auto& w) { WriteWriteBlobRequest(w, "t", "b", "2", "z", 1); }, "0001"},
        {"write blob of a missing row", kSqReqWriteBlob, [](auto& w) { WriteWriteBlobRequest(w, "t", "b", "9", "z", 1); },
         "0000"},
        {"marked script: the row becomes the value list", kSqReqSelectPropList,
         [](auto& w) { WriteSelectPropListRequest(w, 0, {"!select 1 as n"}, nullptr); }, "00" "01" "016E" "0E"},
        {"prepare with columns: names, definitions, handle 1", kSqReqPrepareCols,
         [](auto& w) { WritePrepareColsRequest(w, "select name as a from t"); }, "00" "01" "0161" "01" "0300" "02"},
        {"backup", kSqReqBackup, [](auto& w) { WriteBackupRequest(w, "golden.db3"); }, "00"},
        {"unknown code", 99, {}, "01" + Str("unknown request code: 99")},
        {"blob table name with a quote", kSqReqReadBlob, [](auto& w) { WriteReadBlobRequest(w, "t\"", "b", "1"); },
         "01" + Str("Invalid blob table or column name: t\".b")},
        {"blob row id that is not a number", kSqReqReadBlob,
         [](auto& w) { WriteReadBlobRequest(w, "t", "b", "1 or 1=1"); }, "01" + Str("Invalid row id: 1 or 1=1")},
        {"table description of a name with a blank", kSqReqTableInfo, [](auto& w) { WriteTableInfoRequest(w, "t x"); },
         "01" + Str("Invalid table name: t x")},
        {"script", kSqReqRunScript, [](auto& w) { WriteRunScriptRequest(w, nullptr, "x", true); },
         "02" + Str("Lua is not supported") + "0000"},
        {"empty SQL", kSqReqExecSql, [](auto& w) { WriteExecSqlRequest(w, 0, "  ", {}, nullptr); },
         "02" + Str("Empty SQL") + "0000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RunHex(row.code, row.args), row.hex);
    }
    // 7A is the letter z, which proves that the write reached row 2, the one whose blob was NULL
    // before.
    EXPECT_EQ(rtl::VarToStr(db.SelectValue("select hex(b) from t where id = 2")), "7A");
}

TEST_F(SessionTest, SqliteFailureCarriesCodes)
{
    // Both sides of the error path are covered: the handler packs the failure into the reply, and
    // CheckReplyStatus turns it back into the exception a client sees.
    core::TByteSlice reply = Run(kSqReqExecSql, [](auto& w) { WriteExecSqlRequest(w, 0, "select * from nope", {}, nullptr); });
    try {
        CheckReplyStatus(reply);
        FAIL();
    } catch (const ESqliteError& e) {
        // The table is matched as part of the message, so text added around it does not matter,
        // while the codes must match exactly.
        EXPECT_NE(std::string(e.what()).find("no such table: nope"), std::string::npos);
        EXPECT_EQ(e.ResultCode(), SQLITE_ERROR);
        EXPECT_EQ(e.ExtendedCode(), SQLITE_ERROR);
    }
}

TEST_F(SessionTest, StatementHandles)
{
    Exec("create table t(a)");
    // handle 1, zigzag 2
    EXPECT_EQ(RunHex(kSqReqPrepare, [](auto& w) { WritePrepareRequest(w, "insert into t values (?)", true); }), "0002");
    EXPECT_EQ(runner->StatementCount(), 1u);
    // Two values for a statement with one parameter make two batch rows, hence the count 2 in the
    // request and zigzag 4 in the reply.
    core::TVarRec args[] = {core::TVarRec::OfInteger(5), core::TVarRec::OfInteger(6)};
    EXPECT_EQ(RunHex(kSqReqExecBatch, [&](auto& w) { WriteExecBatchRequest(w, 1, 2, ArgList(args, 2)); }), "0004");
    // With a row count of 0 nothing is run, although two values are passed; the query below still
    // finds just 5 and 6.
    EXPECT_EQ(RunHex(kSqReqExecBatch, [&](auto& w) { WriteExecBatchRequest(w, 1, 0, ArgList(args, 2)); }), "0000");
    EXPECT_EQ(rtl::VarToStr(db.SelectValue("select group_concat(a) from t")), "5,6");
    EXPECT_EQ(RunHex(kSqReqExecPrepared, [](auto& w) { WriteExecPreparedRequest(w, 0, 7, {}, nullptr); }),
              "01" + Str("Invalid statement handle 7"));
    // Handle 0 in the list is accepted and frees nothing. Handle 1 leaves the table, so freeing it
    // a second time is an error.
    EXPECT_EQ(RunHex(kSqReqFreeStmts, [](auto& w) { WriteFreeStmtsRequest(w, {0, 1}); }), "00");
    EXPECT_EQ(runner->StatementCount(), 0u);
    EXPECT_EQ(RunHex(kSqReqFreeStmts, [](auto& w) { WriteFreeStmtsRequest(w, {1}); }),
              "01" + Str("Invalid statement handle 1"));
    // A statement prepared by the connection itself is not the client's.
    StmtHandle own = db.Prepare("select 1", false);
    // The handler looks handles up in its own table, not in the connection's. Just the status is
    // compared, because the message would contain a handle number chosen by the connection.
    EXPECT_EQ(RunHex(kSqReqExecPrepared, [&](auto& w) { WriteExecPreparedRequest(w, 0, own, {}, nullptr); }).substr(0, 2),
              "01");
    // The handler never owned this statement, so the test that prepared it has to free it.
    db.FreeStmt(own);
}

TEST_F(SessionTest, FailureMidResultLeavesNoPartialSet)
{
    Exec("create table t(id integer primary key)");
    Exec("insert into t values (1), (2)");
    // The second row overflows: the first was already packed.
    StmtHandle h = 0;
    {
        core::TByteSlice reply = Run(kSqReqPrepare, [](auto& w) {
            // abs of the smallest 64-bit integer has no 64-bit result, and SQLite reports an
            // overflow. The value is written as a subtraction because the literal
            // 9223372036854775808 would be read as a floating-point number. The order by makes row
            // 1 come first, so the failure strikes after a row was stepped.
            WritePrepareRequest(w, "select case when id = 2 then abs(-9223372036854775807 - 1) else id end from t order by id",
                                false);
        });
        // Consumes the status byte, so it must come before the handle is read.
        CheckReplyStatus(reply);
        h = core::TByteReader::ReadVarInt64(reply);
    }
    core::TByteSlice reply = Run(kSqReqExecPrepared, [&](auto& w) { WriteExecPreparedRequest(w, 0, h, {}, nullptr); });
    // The whole reply is compared, so any byte left over from row 1 would show. 0202 is
    // SQLITE_ERROR, 1, in zigzag form, once for each code.
    EXPECT_EQ(Hex(reply), "02" + Str("SQLite: integer overflow") + "0202");
    // The statement was reset: it runs again from the start.
    reply = Run(kSqReqExecPrepared, [&](auto& w) { WriteExecPreparedRequest(w, 0, h, {}, nullptr); });
    // Status 02 means SQLite ran the statement and failed again; a handle dropped after the first
    // failure would answer 01.
    EXPECT_EQ(Hex(reply).substr(0, 2), "02");
}

TEST_F(SessionTest, PrepareColumnsNamesEmptyColumns)
{
    core::TByteSlice reply = Run(kSqReqPrepareCols, [](auto& w) { WritePrepareColsRequest(w, "select 1 as a, 2.5 as b"); });
    CheckReplyStatus(reply);
    // The fields have no tags and every read moves on through the reply, so the reads must keep
    // the order of writing: count, names, definitions, handle.
    EXPECT_EQ(core::TByteReader::ReadVarUInt(reply), 2u);
    EXPECT_EQ(core::TByteReader::ReadStr(reply), "a");
    EXPECT_EQ(core::TByteReader::ReadStr(reply), "b");
    EXPECT_EQ(ReadColumnDefs(reply).size(), 2u);
    EXPECT_EQ(core::TByteReader::ReadVarInt64(reply), 1);
}

TEST_F(SessionTest, AttachAndVacuumIntoAreRefused)
{
    // The path lies next to the test's own folder, and the process id keeps parallel runs from
    // finding each other's file.
    const std::string outside = folder + "/../outside_" + std::to_string(::getpid()) + ".db3";
    struct Row {
        const char* name;
        std::string sql;
    };
    const Row rows[] = {
        {"attach", "attach database '" + outside + "' as x"},
        {"detach", "detach database main"},
        {"vacuum into", "vacuum into '" + outside + "'"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        core::TByteSlice reply = Run(kSqReqExecSql, [&](auto& w) { WriteExecSqlRequest(w, 0, row.sql, {}, nullptr); });
        // The refusal has to arrive as a SQLite error, with codes, and not as the plain exception
        // used for bad names.
        EXPECT_THROW(CheckReplyStatus(reply), ESqliteError);
        // An error alone is not enough: SQLite creates a database file when it attaches or vacuums
        // into a new name, so the path must still be free.
        EXPECT_FALSE(Exists(outside));
    }
}

TEST_F(SessionTest, BackupStaysInsideTheBackupFolder)
{
    Exec("create table t(a); insert into t values (1)");
    // This is no database, so a later successful open and query show that the backup replaced the
    // file. Each temporary stream closes at the end of its statement, which puts the content on
    // disk before the requests run.
    std::ofstream(backup + "/old.db3") << "old";
    std::ofstream(folder + "/keep.txt") << "keep";
    ::symlink((folder + "/keep.txt").c_str(), (backup + "/link.db3").c_str());
    struct Row {
        const char* name;
        std::string target;
        bool ok;
    };
    // The link case has a harmless name inside the folder and fails because of where the link
    // leads. A check of the name's text alone would let it pass.
    const Row rows[] = {
        {"plain name", "copy.db3", true},
        {"existing file is replaced", "old.db3", true},
        {"leading slashes stripped", "//copy2.db3", true},
        {"parent step", "../front.db3", false},
        {"parent step in the middle", "a/../../keep.txt", false},
        {"drive", "c:\\copy.db3", false},
        {"link out of the folder", "link.db3", false},
        {"empty", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        core::TByteSlice reply = Run(kSqReqBackup, [&](auto& w) { WriteBackupRequest(w, row.target); });
        if (row.ok) {
            EXPECT_NO_THROW(CheckReplyStatus(reply));
        } else {
            EXPECT_THROW(CheckReplyStatus(reply), rtl::Exception);
        }
    }
    // Both files are targets of refused cases, one by a parent step and one also through the link,
    // and must still be there.
    EXPECT_TRUE(Exists(folder + "/front.db3"));
    EXPECT_TRUE(Exists(folder + "/keep.txt"));
    TSqLocalConnection copy;
    // The qualified call picks the base class's Open, whichever overloads the derived class
    // declares. The joined path is a temporary that lives to the end of this statement, so the
    // view is valid during the call and no longer.
    copy.TSqConnection::Open(std::string_view(backup + "/old.db3"));
    EXPECT_EQ(rtl::VarToStr(copy.SelectValue("select a from t")), "1");
}

TEST_F(SessionTest, BackupCreatesAMissingBackupFolder)
{
    Exec("create table t(a); insert into t values (7)");
    struct Row {
        const char* name;
        std::string backupFolder;
    };
    // The second path lacks two levels and ends in a slash, so every missing level has to be
    // created and the trailing slash tolerated.
    const Row rows[] = {
        {"folder missing", folder + "/copies"},
        {"folder and its parent missing", folder + "/archive/daily/"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Replaces the handler of SetUp with one for another backup folder on the same connection.
        runner = std::make_unique<TSqSessionRequests>(db, row.backupFolder);
        core::TByteSlice reply = Run(kSqReqBackup, [](auto& w) { WriteBackupRequest(w, "copy.db3"); });
        ASSERT_NO_THROW(CheckReplyStatus(reply));
        struct stat st {};
        // An ASSERT, because the checks below read st, which is filled in just when stat succeeds.
        ASSERT_EQ(::stat(row.backupFolder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask picks the permission bits for others: mode 0750 gives 0 and passes, 0755 gives
        // 5 and fails.
        EXPECT_EQ(st.st_mode & 0007, 0u) << "others have no access to database copies";
        TSqLocalConnection copy;
        copy.TSqConnection::Open(std::string_view(row.backupFolder + "/copy.db3"));
        EXPECT_EQ(rtl::VarToStr(copy.SelectValue("select a from t")), "7");
    }
}

TEST_F(SessionTest, AbandonedTransactionIsReportedUntilAcknowledged)
{
    Exec("create table t(a)");
    // Marks the steps that must be refused. It is no hex text, so it cannot be mistaken for an
    // expected reply.
    const std::string abandoned = "abandoned";
    auto tx = [](std::uint8_t command) {
        // Captured by value, as the returned function runs long after this call has ended; insert
        // below does the same.
        return [command](core::TByteSlice& w) { WriteTransactionRequest(w, command, true); };
    };
    auto insert = [](int v) {
        return [v](core::TByteSlice& w) {
            WriteExecSqlRequest(w, kPackExecOnly, "insert into t values (" + std::to_string(v) + ")", {}, nullptr);
        };
    };
    const std::string inserted = "00" "10000000" "1000" "0000" "00000000" "01000000";
    struct Step {
        const char* name;
        std::uint32_t code;
        std::function<void(core::TByteSlice&)> args;
        std::string hex;  // empty: abandon the transaction here
    };
    // One continuing story, so the order matters. After a loss, statements are refused until the
    // client sends a transaction command. A rollback is answered normally, a commit is refused
    // once because its work is gone, and a begin opens a new transaction; each of them clears the
    // state.
    const Step steps[] = {
        {"begin", kSqReqTransaction, tx(kTxBeginImmediate), "00"},
        {"insert inside the transaction", kSqReqExecSql, insert(1), inserted},
        {"the link is lost", 0, {}, ""},
        {"a statement is refused", kSqReqExecSql, insert(2), abandoned},
        {"refused again", kSqReqExecSql, insert(3), abandoned},
        {"hello still answers", kSqReqHello, {}, "0004"},
        {"the client rolls back", kSqReqTransaction, tx(kTxRollback), "00"},
        {"statements run again", kSqReqExecSql, insert(4), inserted},
        {"a second transaction", kSqReqTransaction, tx(kTxBegin), "00"},
        {"insert inside it", kSqReqExecSql, insert(5), inserted},
        {"the link is lost again", 0, {}, ""},
        {"the client commits: refused", kSqReqTransaction, tx(kTxCommit), abandoned},
        {"after that, statements run", kSqReqExecSql, insert(6), inserted},
        {"a third transaction", kSqReqTransaction, tx(kTxBegin), "00"},
        {"insert in the third", kSqReqExecSql, insert(7), inserted},
        {"lost once more", 0, {}, ""},
        {"a new begin starts afresh", kSqReqTransaction, tx(kTxBegin), "00"},
        {"insert in the fresh one", kSqReqExecSql, insert(8), inserted},
        {"commit", kSqReqTransaction, tx(kTxCommit), "00"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.hex.empty()) {
            // True means that there was a transaction with changes to roll back, as each loss
            // follows an insert.
            EXPECT_TRUE(runner->AbandonTransaction());
            continue;
        }
        core::TByteSlice reply = Run(step.code, step.args);
        if (step.hex != abandoned) {
            // Compares just the start of the reply, as hello goes on with the library version.
            EXPECT_EQ(Hex(reply).substr(0, step.hex.size()), step.hex);
            continue;
        }
        try {
            CheckReplyStatus(reply);
            ADD_FAILURE() << "the request ran";
        } catch (const ESqliteError& e) {
            EXPECT_STREQ(e.what(), kSqTransactionAbandoned);
            EXPECT_EQ(e.ResultCode(), SQLITE_ABORT);
            // SQLite's extended codes hold the primary code in their low byte, so this one fits
            // the SQLITE_ABORT checked above.
            EXPECT_EQ(e.ExtendedCode(), SQLITE_ABORT_ROLLBACK);
        }
    }
    // 1, 5 and 7 were rolled back with their transactions, 2 and 3 were refused. 4 and 6 ran on
    // their own and 8 was committed. The inner select sorts because group_concat joins rows in the
    // order it gets them.
    EXPECT_EQ(rtl::VarToStr(db.SelectValue("select group_concat(a) from (select a from t order by a)")), "4,6,8");
    // Nothing to abandon outside a transaction, nor in one that only reads.
    EXPECT_FALSE(runner->AbandonTransaction());
    Exec("begin");
    db.SelectValue("select count(*) from t");
    EXPECT_FALSE(runner->AbandonTransaction());
    // SQLite refuses a rollback when no transaction is open, so this line counts on the reading
    // transaction having been left open by the call above.
    Exec("rollback");
    EXPECT_FALSE(runner->TransactionAbandoned());
}

// Checks the name rules alone, without a database. The folder holds a link to an outside folder
// and a link whose target does not exist.
TEST(ResolveInsideFolder, Table)
{
    const std::string folder = os::testing::FreshTestFolder("sq_resolve");
    ::mkdir((folder + "/sub").c_str(), 0700);
    ::symlink("/tmp", (folder + "/out").c_str());
    ::symlink((folder + "/nowhere/x").c_str(), (folder + "/dangling.db3").c_str());
    struct Row {
        const char* name;
        std::string input;
        std::string result;  // empty: refused
    };
    // A step down does not pay for two steps up: sub/../../x.db3 ends above the folder.
    // Backslashes count as separators, so the same trick is refused in that spelling. The dangling
    // link is refused although its target path lies inside the folder. The zero-byte case passes
    // its length, 7, because a string built from the bare literal would end after the x.
    const Row rows[] = {
        {"plain", "front.db3", folder + "/front.db3"},
        {"backslashes", "\\sub\\a.db3", folder + "/sub/a.db3"},
        {"only slashes", "///", ""},
        {"parent", "../x.db3", ""},
        {"drive", "d:x.db3", ""},
        {"link out", "out/x.db3", ""},
        {"dangling link", "dangling.db3", ""},
        {"link out behind a dot", "./out/x.db3", ""},
        {"parent behind a sub-folder", "sub/../../x.db3", ""},
        {"parent behind a zero byte", std::string("x\0/../y", 7), ""},
        {"parent with backslashes", "sub\\..\\..\\x.db3", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.result.empty()) {
            // The refusal is an exception, so a caller never gets a path it would still have to
            // check.
            EXPECT_THROW(ResolveInsideFolder(folder, row.input), rtl::Exception);
        } else {
            EXPECT_EQ(ResolveInsideFolder(folder, row.input), row.result);
        }
    }
}

TEST_F(SessionTest, CloseRequestEndsTheSession)
{
    // Close is still answered with a success byte; the end of the session shows just in the
    // handler's return value. lastOpen starts as true, so the false below must come from this
    // request.
    EXPECT_EQ(RunHex(kSqReqClose), "00");
    EXPECT_FALSE(lastOpen);
}

}  // namespace
}  // namespace data
