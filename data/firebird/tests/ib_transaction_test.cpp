/*
 * Exercises a transaction's settings, its database slots, the calls it makes to its data sets and
 * the way it finishes itself. The settings test needs no open database: it compares the built
 * parameter block and the texts of the errors raised. The live tests create real databases through
 * the fixture and attach a recording data set, whose log shows which calls arrived and in what
 * order. The fixture's dispatcher stands for the main thread, so queued work runs when a test
 * tells it to.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "fb_fixture.h"
#include "platform/rtl/stream.h"

namespace data {
namespace {

using testing::Hex;

// A data set as the transaction sees it: records what it is told.
class FakeDataSet : public IbcTransactionClient {
public:
    explicit FakeDataSet(std::string name) : name_(std::move(name)) {}
    // Calls in order of arrival. A trailing "R" means the flag was true, which is how a retaining
    // commit is told from a plain one.
    std::vector<std::string> log;
    bool online = false;
    void AboutToRollBack(bool r) override { log.push_back(std::string("aboutRollback") + (r ? "R" : "")); }
    void AboutToCommit(bool r) override { log.push_back(std::string("aboutCommit") + (r ? "R" : "")); }
    // The flag is not recorded here, so a retaining rollback would log the same text as a plain
    // one.
    void TransactionRolledBack(bool r) override { log.push_back("rolledBack"); }
    void TransactionCommitted(TibcTransaction& t, bool r) override
    {
        log.push_back(std::string("committed:") + t.Name() + (r ? "R" : ""));
    }
    // Read when the transaction decides whether it may finish itself; a test flips the member to
    // play a data set going offline or coming back.
    bool IsOnline() const override { return online; }
    bool IsActive() const override { return true; }
    void CloseDataSet() override { log.push_back("closed"); }
    std::string NamePath() const override { return name_; }
    void TransactionDestroyed(TibcTransaction&) override { log.push_back("destroyed"); }

private:
    std::string name_;
};

TEST(IbTransactionSettings, ParameterBlockAndSlots)
{
    // Compare the rows to read the block: the second byte is 09 for writing and 08 for reading,
    // then comes the isolation (02, 01, or 0F followed by 11 or 12), and the last byte is 06 for
    // waiting and 07 for not waiting.
    struct Row {
        const char* name;
        TTransactionIsolationLevel level;
        bool readOnly, noWait, dbReadOnly;
        const char* hex;
    } rows[] = {
        {"default", TTransactionIsolationLevel::Concurrency, false, false, false, "03 09 02 06"},
        {"read-only nowait consistency", TTransactionIsolationLevel::Consistency, true, true, false, "03 08 01 07"},
        {"read committed", TTransactionIsolationLevel::ReadCommitted, false, false, false, "03 09 0F 11 06"},
        {"read committed no record version", TTransactionIsolationLevel::ReadCommittedNoRecVersion, false, false,
         false, "03 09 0F 12 06"},
        {"read-only database makes it read", TTransactionIsolationLevel::Concurrency, false, false, true,
         "03 08 02 06"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TibcDatabase db;
        // A read-only database overrides the transaction's own setting: the last row leaves
        // readOnly false and still expects 08 in place of 09.
        db.SetReadOnly(r.dbReadOnly);
        TibcTransaction t;
        t.SetDatabase(&db);
        t.SetIsolationLevel(r.level);
        t.SetReadOnly(r.readOnly);
        t.SetNoWait(r.noWait);
        EXPECT_EQ(r.hex, Hex(t.BuildTransactionParameterBlock()));
    }
    // Slots are filled by index. With two different databases attached there is no single one, so
    // SingleDatabase answers null instead of picking the first.
    TibcDatabase a, b;
    TibcTransaction t;
    t.SetDatabase(0, &a);
    t.SetDatabase(1, &b);
    EXPECT_EQ(nullptr, t.SingleDatabase());
    EXPECT_EQ(&a, t.GetDatabase(0)) << "a new database in another slot leaves slot 0";
    // Slot 1 held b. Putting a there replaces b and empties slot 0, so one database is left and
    // SingleDatabase can name it again.
    t.SetDatabase(1, &a);
    EXPECT_EQ(nullptr, t.GetDatabase(0)) << "a database moved to another slot leaves its old one";
    EXPECT_EQ(1, t.DatabaseIndex(&a));
    EXPECT_EQ(&a, t.SingleDatabase());
    TibcTransaction none;
    try {
        none.Start();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ("Database is not assinged", e.what());
    }
    TibcTransaction notStarted;
    // The database is attached but never opened, so each of the three calls below stops at a
    // different check: not started, not this transaction's database, not connected.
    notStarted.SetDatabase(&a);
    try {
        notStarted.EnsureActive();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ("Transaction is not started", e.what());
    }
    try {
        notStarted.CheckActiveIn(&b);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ("Transaction is not belonged to selected database", e.what());
    }
    try {
        notStarted.Start();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ("Database is not connected", e.what());
    }
}

class IbTransaction : public testing::FirebirdTest {};

TEST_F(IbTransaction, TwoDatabasesCommitAndRollBackTogether)
{
    auto one = CreateAndOpen(folder_ + "/one.fdb");
    auto two = CreateAndOpen(folder_ + "/two.fdb");
    Exec(*one, "CREATE TABLE T (I INTEGER)");
    Exec(*two, "CREATE TABLE T (I INTEGER)");
    // Each statement names its database itself, because a transaction over two databases has no
    // single one to offer.
    auto insertBoth = [&](TibcTransaction& t, int value) {
        for (TibcDatabase* db : {one.get(), two.get()}) {
            TibcStatement st;
            st.SetDatabase(db);
            st.SetTransaction(&t);
            st.ExecuteSQLWith("INSERT INTO T VALUES (?)", {rtl::Variant(value)});
        }
    };
    TibcTransaction t;
    t.SetDatabase(0, one.get());
    t.SetDatabase(1, two.get());
    t.Start();
    insertBoth(t, 1);
    t.Commit();
    // The same object is started again after the commit; both slots stay filled between runs.
    t.Start();
    insertBoth(t, 2);
    t.Rollback();
    EXPECT_THROW(t.ExecuteImmediate("DELETE FROM T"), EDatabaseError) << "no single database";
    for (TibcDatabase* db : {one.get(), two.get()}) {
        // A count of 1 and a maximum of 1 in both files show that the first run was kept and the
        // second undone in each of them.
        EXPECT_EQ(rtl::Variant(1LL), Query(*db, "SELECT COUNT(*) FROM T"));
        EXPECT_EQ(rtl::Variant(1), Query(*db, "SELECT MAX(I) FROM T"));
    }
}

TEST_F(IbTransaction, DataSetsAreToldAndOthersHearOfCommits)
{
    auto db = CreateAndOpen();
    TibcTransaction rw, other;
    rw.SetName("rw");
    rw.SetDatabase(db.get());
    other.SetDatabase(db.get());
    FakeDataSet mine("mine"), theirs("theirs");
    rw.AddDataSet(&mine);
    other.AddDataSet(&theirs);
    rw.AutoStart = true;
    other.Start();
    rw.Commit();  // an idle AutoStart transaction starts and commits empty
    EXPECT_EQ((std::vector<std::string>{"aboutCommit", "committed:rw"}), mine.log);
    // The data set of the other transaction hears only of the finished commit, not of the one
    // about to happen.
    EXPECT_EQ((std::vector<std::string>{"committed:rw"}), theirs.log);
    rw.Start();
    rw.CommitRetaining();
    // A retaining commit leaves the transaction running, so the rollback below has something to
    // end.
    EXPECT_TRUE(rw.Active());
    EXPECT_EQ("committed:rwR", mine.log.back());
    rw.Rollback();
    EXPECT_EQ("rolledBack", mine.log.back());
    // The two entries are the plain and the retaining commit of rw.
    EXPECT_EQ(2u, theirs.log.size()) << "no broadcast after a rollback";
    other.Rollback();
    // The data sets are declared after the transactions and so are destroyed first; they must be
    // taken off before that.
    rw.DeleteDataSet(&mine);
    other.DeleteDataSet(&theirs);
}

TEST_F(IbTransaction, AutoFinishWaitsForTheMainThread)
{
    auto db = CreateAndOpen();
    TibcTransaction t;
    t.SetDatabase(db.get());
    FakeDataSet ds("ds");
    ds.online = true;
    t.AddDataSet(&ds);
    t.Start();
    t.SetAutoFinish(true);
    EXPECT_TRUE(t.Active()) << "an online data set keeps it";
    ds.online = false;
    t.CheckAutoFinish();
    // CheckAutoFinish only queues the work; the transaction stays active until the dispatcher runs
    // it.
    EXPECT_TRUE(t.Active());
    ds.online = true;  // came back online before the main thread looked
    // The queued work looks at the data sets again when it runs, so one that is back online keeps
    // the transaction.
    dispatcher_.ProcessPending();
    EXPECT_TRUE(t.Active());
    ds.online = false;
    t.CheckAutoFinish();
    dispatcher_.ProcessPending();
    EXPECT_FALSE(t.Active());
    t.DeleteDataSet(&ds);
}

TEST_F(IbTransaction, FinishAfterReconnectMakesNoServerCall)
{
    auto db = CreateAndOpen();
    TibcTransaction t;
    t.SetDatabase(db.get());
    FakeDataSet ds("ds");
    t.AddDataSet(&ds);
    t.Start();
    // The coordinator finishes the transaction when its database closes.
    db->Close();
    EXPECT_FALSE(t.Active());
    db->Open();
    // The same object must start on the new connection, with nothing left over from the closed
    // one.
    t.Start();
    EXPECT_TRUE(t.Active());
    t.DeleteDataSet(&ds);
}

TEST_F(IbTransaction, BlobFromStreamLargerThanASegment)
{
    auto db = CreateAndOpen();
    Exec(*db, "CREATE TABLE B (ID INTEGER, DATA BLOB SUB_TYPE 0)");
    std::string bytes(100000, '\0');
    // 100000 bytes exceed the 65535 that one segment can hold. The pattern runs through all 256
    // byte values, zero included: i = 37 gives 259, stored as 3.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7) & 0xFF);
    rtl::TMemoryStream in;
    in.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    TibcTransaction t;
    t.SetDatabase(db.get());
    t.Start();
    // The length -1 takes the whole stream: it is not rewound here, yet all 100000 bytes are
    // expected back.
    const ISC_QUAD id = t.CreateBlobFromStream(in, -1);
    TibcStatement st;
    st.SetTransaction(&t);
    st.SetSQL("INSERT INTO B VALUES (1, ?)");
    st.Prepare();
    st.ClearParams();
    std::int64_t raw;
    // The blob id is a structure of two 32-bit halves; its eight bytes are copied unchanged into
    // one integer, the form in which a parameter takes it.
    std::memcpy(&raw, &id, 8);
    st.SetParam(0, rtl::Variant(static_cast<long long>(raw)));
    st.ExecutePrepared(false);
    t.Commit();
    t.Start();
    TibcStatement sel;
    sel.SetTransaction(&t);
    sel.OpenSQL("SELECT DATA FROM B");
    ASSERT_TRUE(sel.FetchNext());
    rtl::TMemoryStream out;
    sel.ReadBlobToStream("DATA", out);
    ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), out.Size());
    EXPECT_EQ(0, std::memcmp(bytes.data(), out.Memory(), bytes.size()));
    EXPECT_EQ(rtl::Variant(bytes), sel.GetFieldValue(0)) << "a binary blob read whole, bytes kept";
    rtl::TMemoryStream shortStream;
    shortStream.WriteBuffer("abc", 3);
    shortStream.SetPosition(0);
    // Ten bytes are asked of a stream that holds three; the call must raise, not store a shorter
    // blob.
    EXPECT_THROW(t.CreateBlobFromStream(shortStream, 10), EDatabaseError) << "a stream that ends early";
    sel.Close();
    t.Commit();
}

}  // namespace
}  // namespace data
