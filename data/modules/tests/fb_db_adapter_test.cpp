// The Firebird adapter on an embedded database: write blocks and their
// nesting, what reads see in and after auto-committed statements, selects,
// blobs, procedures and metadata.
#include "data/modules/fb_db_adapter.h"

#include <gtest/gtest.h>

#include "data/db/record_set.h"
#include "data/firebird/tests/fb_fixture.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

using rtl::Variant;

// Two attachments to one database file: the adapter under test works on db_, while other_ sees
// what has really been committed. Comparing CommittedRows with AdapterRows therefore tells a
// pending change from a lasting one.
class FbAdapter : public testing::FirebirdTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the steps below use its helpers and path_. The table
        // and procedures are created before other_ attaches and before the adapter exists.
        FirebirdTest::SetUp();
        db_ = CreateAndOpen();
        Exec(*db_, "create table T (ID integer not null primary key, NAME varchar(20), DATA blob sub_type 0)");
        Exec(*db_,
             "create procedure ADDROW (A integer, B varchar(20)) as begin insert into T (ID, NAME) values (:A, :B); "
             "end");
        Exec(*db_, "create procedure SUMAB (A integer, B integer) returns (S integer) as begin S = A + B; suspend; end");
        other_ = Open(path_);
        adapter_ = std::make_unique<TFBDbAdapter>(*db_);
    }
    void TearDown() override
    {
        // The adapter was built on *db_, so it goes before the database does. Calls still queued
        // in the dispatcher are then run while both attachments exist, and the base class is torn
        // down last.
        adapter_.reset();
        dispatcher_.ProcessPending();
        other_.reset();
        db_.reset();
        FirebirdTest::TearDown();
    }
    // The committed row count, as another attachment sees it.
    int CommittedRows() { return rtl::VarToInt(Query(*other_, "select count(*) from T")); }
    // Counting through the adapter uses whichever transaction the adapter picks for reads, and can
    // leave that transaction active until the dispatcher next processes its queue.
    int AdapterRows()
    {
        Variant v;
        adapter_->SelectValue("select count(*) from T", v);
        return rtl::VarToInt(v);
    }

    // Members are destroyed in reverse order, so adapter_ also goes before the databases when
    // TearDown did not reset it.
    std::unique_ptr<TibcDatabase> db_, other_;
    std::unique_ptr<TFBDbAdapter> adapter_;
};

// The nesting level goes 2, 1, 0 over the two Commits, and the rows seen by the other attachment
// go 0, then 2. Both inserts become visible together, at the outermost Commit.
TEST_F(FbAdapter, NestedCommitOnce)
{
    adapter_->StartTransaction();
    adapter_->StartTransaction();
    EXPECT_TRUE(adapter_->InTransaction());
    adapter_->ExecSQL("insert into T (ID, NAME) values (1, 'a')");
    EXPECT_EQ(AdapterRows(), 1) << "a read inside the block sees the block's first statement";
    adapter_->ExecSQL("insert into T (ID, NAME) values (2, 'b')");
    adapter_->Commit();
    EXPECT_EQ(adapter_->NestLevel(), 1);
    EXPECT_EQ(CommittedRows(), 0) << "the inner Commit only counts down";
    adapter_->Commit();
    EXPECT_FALSE(adapter_->InTransaction());
    EXPECT_EQ(CommittedRows(), 2);
}

// The row count is checked from both sides: the other attachment shows that nothing was committed,
// and the adapter's own read shows that it does not go on seeing the undone row.
TEST_F(FbAdapter, RollbackUndoesTheBlock)
{
    adapter_->StartTransaction();
    adapter_->ExecSQL("insert into T (ID, NAME) values (1, 'a')");
    adapter_->Rollback();
    EXPECT_FALSE(adapter_->InTransaction());
    EXPECT_EQ(CommittedRows(), 0);
    EXPECT_EQ(AdapterRows(), 0);
}

// Rollback takes the level from 2 straight to 0, not to 1, so the outer caller's Commit arrives
// with no block open. If that Commit counted down to -1, the next StartTransaction would reach
// just 0 and its insert would be treated as outside a block.
TEST_F(FbAdapter, InnerRollbackEndsBlock)
{
    adapter_->StartTransaction();
    adapter_->StartTransaction();
    adapter_->ExecSQL("insert into T (ID, NAME) values (1, 'a')");
    adapter_->Rollback();
    EXPECT_EQ(adapter_->NestLevel(), 0);
    EXPECT_EQ(CommittedRows(), 0);
    adapter_->Commit();  // the outer level's Commit finds no block
    EXPECT_EQ(adapter_->NestLevel(), 0) << "regression: the count went below 0 and the next block auto-committed";
    adapter_->StartTransaction();
    adapter_->ExecSQL("insert into T (ID, NAME) values (2, 'b')");
    EXPECT_EQ(CommittedRows(), 0) << "the next block is a transaction of its own";
    adapter_->Rollback();
    EXPECT_EQ(CommittedRows(), 0);
}

// The order of steps matters here: the transactions are ended by calls queued in the dispatcher,
// so each one stays active until ProcessPending. The first read happens while the write
// transaction still lives and shares it; the second comes after it has ended and needs the read
// transaction.
TEST_F(FbAdapter, AutoCommitVisibility)
{
    adapter_->ExecSQL("insert into T (ID, NAME) values (1, 'a')");
    EXPECT_EQ(CommittedRows(), 1) << "committed with retaining right after the statement";
    EXPECT_TRUE(adapter_->RwTransaction().Active()) << "until the main thread's deferred check ends it";
    EXPECT_EQ(AdapterRows(), 1);
    EXPECT_FALSE(adapter_->ReadTransaction().Active()) << "reads used the read-write transaction";
    dispatcher_.ProcessPending();
    EXPECT_FALSE(adapter_->RwTransaction().Active());
    EXPECT_EQ(AdapterRows(), 1);
    EXPECT_TRUE(adapter_->ReadTransaction().Active()) << "with no write pending reads take the read transaction";
    dispatcher_.ProcessPending();
    EXPECT_FALSE(adapter_->ReadTransaction().Active());
}

// The block starts while the read-write transaction of the auto-committed insert is still active,
// since ProcessPending has not run. The first row was already made permanent by the retaining
// commit, so Rollback can take back row 2 alone.
TEST_F(FbAdapter, StartAfterAutoCommit)
{
    adapter_->ExecSQL("insert into T (ID, NAME) values (1, 'a')");
    ASSERT_TRUE(adapter_->RwTransaction().Active());
    adapter_->StartTransaction();
    adapter_->ExecSQL("insert into T (ID, NAME) values (2, 'b')");
    adapter_->Rollback();
    EXPECT_EQ(CommittedRows(), 1) << "the auto-committed row stays, the block's row is undone";
}

// Both adapters share one attachment, so the separation checked here comes from their
// transactions. The rows have different keys, which keeps the two open inserts from colliding on
// the primary key.
TEST_F(FbAdapter, TwoAdaptersOnOneDatabase)
{
    TFBDbAdapter second(*db_);
    adapter_->StartTransaction();
    adapter_->ExecSQL("insert into T (ID, NAME) values (1, 'a')");
    Variant v;
    second.SelectValue("select count(*) from T", v);
    EXPECT_EQ(rtl::VarToInt(v), 0) << "another adapter does not see an open block";
    second.StartTransaction();
    second.ExecSQL("insert into T (ID, NAME) values (2, 'b')");
    second.Rollback();
    EXPECT_EQ(adapter_->NestLevel(), 1) << "each adapter counts its own blocks";
    adapter_->Commit();
    // The queue has not been processed since the first count, so this read must show the newly
    // committed row and not an older snapshot.
    second.SelectValue("select count(*) from T", v);
    EXPECT_EQ(rtl::VarToInt(v), 1);
    // The local adapter is destroyed at the end of this body, before TearDown processes the queue,
    // so its deferred calls are run here while it still exists.
    dispatcher_.ProcessPending();
}

TEST_F(FbAdapter, Selects)
{
    adapter_->ExecSQL("insert into T (ID, NAME) values (1, 'a')");
    adapter_->ExecSQL("insert into T (ID, NAME) values (2, 'b')");
    EXPECT_FALSE(adapter_->ExistsSQL("select * from T where ID = 99"));
    EXPECT_TRUE(adapter_->ExistsSQL("select * from T where ID = 2"));

    Variant v;
    // The failure line is reached just when the call returns without throwing. The message is
    // compared exactly, so its wording, including the method name in it, is part of what is
    // tested.
    try {
        adapter_->SelectValue("select ID, NAME from T", v);
        ADD_FAILURE() << "no error";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "SelectValue вызвано на многополевом запросе");
    }
    try {
        adapter_->SelectTableValue("T", "ID, NAME", v, "ID = 1");
        ADD_FAILURE() << "no error";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "SelectTableValue вызвано на многополевом запросе");
    }
    adapter_->SelectTableValue("T", "NAME", v, "ID = 2");
    EXPECT_EQ(rtl::VarToStr(v), "b");
    // v still holds "b" from the call before, so the Null shows that a select with no row
    // overwrites the result and does not leave the old value in place.
    adapter_->SelectValue("select NAME from T where ID = 99", v);
    EXPECT_TRUE(v.IsNull());
    // Several fields are separated by a semicolon here. The result is a zero-based array in the
    // order of the list: ID at 0, NAME at 1.
    adapter_->SelectTableValues("T", "ID;NAME", v, "ID = 1");
    ASSERT_TRUE(rtl::VarIsArray(v));
    EXPECT_EQ(rtl::VarToInt(rtl::VarArrayGet(v, 0)), 1);
    EXPECT_EQ(rtl::VarToStr(rtl::VarArrayGet(v, 1)), "a");

    // The flag decides what a missing row looks like: true gives a plain Null, false gives an
    // array of Nulls. A caller passing false can index the columns without checking for a row
    // first.
    adapter_->SelectRow("select ID, NAME from T where ID = 99", true, v);
    EXPECT_TRUE(v.IsNull());
    adapter_->SelectRow("select ID, NAME from T where ID = 99", false, v);
    ASSERT_TRUE(rtl::VarIsArray(v));
    EXPECT_EQ(rtl::VarArrayHighBound(v), 1) << "one element per selected column";
    EXPECT_TRUE(rtl::VarArrayGet(v, 0).IsNull());
    EXPECT_TRUE(rtl::VarArrayGet(v, 1).IsNull());

    // The array has one element per row here, so the high bound 1 means two rows. The order by
    // clause makes the positions predictable.
    adapter_->SelectColumn("select ID from T order by ID", v);
    ASSERT_TRUE(rtl::VarIsArray(v));
    ASSERT_EQ(rtl::VarArrayHighBound(v), 1);
    EXPECT_EQ(rtl::VarToInt(rtl::VarArrayGet(v, 0)), 1);
    EXPECT_EQ(rtl::VarToInt(rtl::VarArrayGet(v, 1)), 2);
}

// A table name alone stands in for a select and yields all three columns of T, DATA included.
// After filling, the position is -1, before the first row, so a reader has to move before it takes
// values.
TEST_F(FbAdapter, FillRecordSetOfABareTableName)
{
    adapter_->ExecSQL("insert into T (ID, NAME) values (1, 'a')");
    adapter_->ExecSQL("insert into T (ID, NAME) values (2, 'b')");
    TArrayRecordSet rs;
    adapter_->FillRecordSet(rs, "T");
    ASSERT_EQ(rs.GetFieldCount(), 3);
    EXPECT_EQ(rs.GetFieldName(0), "ID");
    EXPECT_EQ(rs.GetFieldName(1), "NAME");
    EXPECT_EQ(rs.GetRowCount(), 2);
    EXPECT_EQ(rs.GetCurPosition(), -1);
}

TEST_F(FbAdapter, Blobs)
{
    adapter_->ExecSQL("insert into T (ID, NAME) values (1, 'a')");
    adapter_->ExecSQL("insert into T (ID, NAME) values (2, 'b')");
    rtl::TMemoryStream in;
    // The length is given explicitly because the first byte is zero and a plain C string would end
    // there: 3 raw bytes and the 7 letters of "payload" make 10.
    const std::string bytes("\x00\x01\xFFpayload", 10);
    in.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    // One call writes to two matching rows. Row 2 is the one read back, so a write that used up
    // the stream on the first row would be noticed.
    adapter_->WriteBlob("T", "DATA", -1, &in, "ID in (1, 2)");
    rtl::TMemoryStream out;
    ASSERT_TRUE(adapter_->ReadBlob(out, "T", "ID = 2", "DATA"));
    EXPECT_EQ(std::string(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size())), bytes)
        << "the blob holds the stream's bytes, not the digits of its id";

    // A null stream stores NULL. ReadBlob then returns false, as it also does for ID 99, so its
    // result does not tell an empty field from a missing row.
    adapter_->WriteBlob("T", "DATA", 0, nullptr, "ID = 1");
    rtl::TMemoryStream none;
    EXPECT_FALSE(adapter_->ReadBlob(none, "T", "ID = 1", "DATA")) << "NULL stored in the matching row";
    EXPECT_TRUE(adapter_->ReadBlob(none, "T", "ID = 2", "DATA")) << "the other row keeps its blob";
    EXPECT_FALSE(adapter_->ReadBlob(none, "T", "ID = 99", "DATA"));
}

// Parameters travel in a record set whose column names match those of the procedure. The new row
// is read through the other attachment, which shows that the call was committed without an
// explicit transaction.
TEST_F(FbAdapter, ExecProc)
{
    auto params = TRecordSet::CreateArray("A;B");
    params->AddRecord(std::vector<Variant>{Variant(7), Variant("seven")});
    adapter_->ExecProc("ADDROW", *params);
    EXPECT_EQ(rtl::VarToStr(Query(*other_, "select NAME from T where ID = 7")), "seven");

    // One record carries inputs and output: S goes in as Null and comes back as 2 + 3 = 5. The
    // lower-case "sumab" also shows that the procedure name is found regardless of case.
    auto sum = TRecordSet::CreateArray("A;B;S");
    sum->AddRecord(std::vector<Variant>{Variant(2), Variant(3), Variant::Null()});
    adapter_->ExecProc("sumab", *sum);
    EXPECT_EQ(rtl::VarToInt(sum->GetFieldValue(Variant("S"))), 5);

    try {
        adapter_->ExecProc("NOPE", *params);
        ADD_FAILURE() << "no error";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "procedure not found: NOPE");
    }
}

TEST_F(FbAdapter, QueriesAndMetadata)
{
    EXPECT_EQ(adapter_->DbKind(), 2);
    TQuery q = adapter_->NewQuery("insert into T (ID, NAME) values (:ID, :NAME)");
    adapter_->SetQueryParam(q, "ID", Variant(5));
    adapter_->SetQueryParam(q, "NAME", Variant("five"));
    // The statement has no parameter of this name. Setting it must neither throw nor disturb the
    // others, and the insert below still affects one row.
    adapter_->SetQueryParam(q, "MISSING", Variant(1));
    EXPECT_EQ(adapter_->ExecQuery(q), 1);
    adapter_->FreeQuery(q);
    // A freed query is kept for reuse, not destroyed, so the idle count rises to 1.
    EXPECT_EQ(adapter_->IdleQueryCount(), 1u);
    EXPECT_EQ(CommittedRows(), 1) << "auto-committed like ExecSQL";

    // ID 5 is already stored, so the primary key refuses the second insert. The plain exception
    // checked afterwards shows that IsKeyViolation does not accept just any error.
    try {
        adapter_->ExecSQL("insert into T (ID, NAME) values (5, 'again')");
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_TRUE(adapter_->IsKeyViolation(e));
    }
    EXPECT_FALSE(adapter_->IsKeyViolation(rtl::Exception("other")));

    // The names are given in lower case although the table was created as T and its column as
    // NAME, so the look-ups must ignore case. The size 20 is the length declared in varchar(20).
    EXPECT_TRUE(adapter_->TableExists("t"));
    EXPECT_FALSE(adapter_->TableExists("NOPE"));
    EXPECT_TRUE(adapter_->FieldExists("T", "name"));
    EXPECT_FALSE(adapter_->FieldExists("T", "nope"));
    EXPECT_EQ(adapter_->GetFieldSize("T", "NAME"), 20);
}

}  // namespace
}  // namespace data
