// The desktop tables over the SQLite server: the desktop table's own cases
// run through a remote connection against a server on loopback, as an
// auxiliary workstation runs them, and the adapter's contract (stored forms,
// key violations, counted transactions) is checked through the remote and
// the local connection alike.
#include "data/sqlite/sq_desk_connection.h"

#include <gtest/gtest.h>

#include "data/sqlite/sq_local_connection.h"
#include "data/sqlite/sq_remote_connection.h"
#include "data/sqlite/sq_server.h"
#include "platform/db/tests/desk_table_cases.h"

namespace {

using data::TSqDeskConnection;
using rtl::Variant;

// Start gives this key to the server and Open gives it to each connection, so both ends hold the
// same one.
const std::string kKey = "desk-over-server-station-key";

// The station database of the cases served by a SQLite server on loopback;
// each Open is another workstation's connection.
struct ThroughServer {
    std::unique_ptr<data::TSqliteServer> server;
    // Any free port is used, so runs do not collide on a fixed number. The chosen port is known
    // only once the server exists, so Start has to come before Open.
    void Start(const std::string& folder)
    {
        data::TSqServerSettings s;
        s.DatabaseFolder = folder;
        s.AnyFreePort = true;
        s.StationKey = kKey;
        s.HandshakeTimeoutMs = 3000;
        server = std::make_unique<data::TSqliteServer>(s);
    }
    // The key is set on the connection before it is opened. The adapter then takes ownership of
    // the connection, so dropping the returned pointer gives that up too.
    std::unique_ptr<db::IDeskConnection> Open()
    {
        auto c = std::make_unique<data::TSqRemoteConnection>();
        c->SetStationKey(kKey);
        c->data::TSqConnection::Open(
            std::string_view("tcp://127.0.0.1:" + std::to_string(server->Port()) + "/station.db3"));
        return std::make_unique<TSqDeskConnection>(std::move(c));
    }
    // The check covers a Stop without a Start before it, when there is no server yet.
    void Stop()
    {
        if (server) server->Stop();
    }
};

// The same adapter over the local connection of this folder.
struct LocalConnection {
    // A file rather than ':memory:', since a second Open must see the same database; a memory
    // database would belong to one connection alone.
    std::string file;
    void Start(const std::string& folder) { file = folder + "/station.db3"; }
    std::unique_ptr<db::IDeskConnection> Open()
    {
        auto c = std::make_unique<data::TSqLocalConnection>();
        c->data::TSqConnection::Open(std::string_view(file));
        return std::make_unique<TSqDeskConnection>(std::move(c));
    }
    void Stop() {}
};

// Runs each contract test once per backend. A backend must offer Start with a folder, Open for a
// new connection, which may be called more than once, and Stop.
template <class Backend>
class SqDeskContract : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string folder = os::testing::FreshTestFolder(
            std::string("sq_desk_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        backend_.Start(folder);
        conn_ = backend_.Open();
        conn_->Exec("CREATE TABLE T (Id INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, Flag INTEGER, Price REAL, "
                    "Made TEXT, Data BLOB)");
        // The unique index is what makes a repeated name fail in the tests below.
        conn_->Exec("CREATE UNIQUE INDEX TName ON T (Name)");
    }
    // The connection goes first, while the server it talks to still runs. The member order gives
    // the same sequence on destruction, as members are destroyed in reverse order of declaration.
    void TearDown() override
    {
        conn_.reset();
        backend_.Stop();
    }
    // Goes through the connection under test, so it sees that connection's own uncommitted rows as
    // well.
    std::int64_t Count() { return rtl::VarToInt64(conn_->Query("SELECT count(*) FROM T").Rows.at(0).at(0)); }

    Backend backend_;
    std::unique_ptr<db::IDeskConnection> conn_;
};

using Backends = ::testing::Types<ThroughServer, LocalConnection>;
TYPED_TEST_SUITE(SqDeskContract, Backends);

TYPED_TEST(SqDeskContract, ValuesGoInStoredFormsAndComeBackAsTheDesktopTablesExpect)
{
    const rtl::TDateTime made = rtl::EncodeDateTime(2024, 3, 5, 10, 20, 30, 500);
    // The length is given because the bytes begin with a zero; without it the string would end
    // there and be empty.
    const std::string bytes("\x00\x01\xFF\x7F", 4);
    // In a typed test the fixture is a dependent base class, so its members are found only through
    // this->.
    const auto r = this->conn_->Exec("INSERT INTO T (Name, Flag, Price, Made, Data) VALUES (?, ?, ?, ?, ?)",
                                     {Variant("Ёлка"), Variant(true), Variant(rtl::Currency::FromDouble(12.5)),
                                      Variant(made), Variant(bytes)});
    EXPECT_EQ(r.RowsAffected, 1);
    EXPECT_EQ(r.LastInsertId, 1);
    const db::TDeskRows rows = this->conn_->Query("SELECT Name, Flag, Price, Made, Data, NULL AS N FROM T WHERE Id = ?",
                                                  {Variant(1)});
    ASSERT_EQ(rows.Rows.size(), 1u);
    EXPECT_EQ(rows.Columns, (std::vector<std::string>{"Name", "Flag", "Price", "Made", "Data", "N"}));
    const auto& row = rows.Rows[0];
    EXPECT_EQ(rtl::VarToStr(row[0]), "Ёлка");
    EXPECT_EQ(row[0].VType(), rtl::varString) << "texts are plain strings, as the desktop tables read them";
    EXPECT_EQ(row[4].VType(), rtl::varString) << "so are blobs";
    EXPECT_EQ(rtl::VarToInt64(row[1]), 1) << "a boolean is stored as 1";
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(row[2]), 12.5) << "money as a float";
    EXPECT_EQ(rtl::VarToStr(row[3]), db::StoredDateTime(made)) << "a date-time in the one stored form";
    EXPECT_EQ(rtl::VarToStr(row[4]), bytes) << "a blob as a string of its bytes";
    EXPECT_TRUE(row[5].IsNull());
    const auto update = this->conn_->Exec("UPDATE T SET Price = 1");
    EXPECT_EQ(update.RowsAffected, 1);
    EXPECT_EQ(update.LastInsertId, 1) << "a statement that inserts nothing keeps the last insert's id";
    EXPECT_EQ(this->conn_->Exec("  insert into T (Name) values ('b')").LastInsertId, 2) << "any letter case and blanks";
}

// The adapter has to turn SQLite's constraint error into the error class and code the desktop
// tables know. Another SQL error, here an unknown column in a query, arrives as the same class.
TYPED_TEST(SqDeskContract, DuplicateKeyIsTheDesktopEnginesKeyViolation)
{
    this->conn_->Exec("INSERT INTO T (Name) VALUES ('a')");
    try {
        this->conn_->Exec("INSERT INTO T (Name) VALUES ('a')");
        ADD_FAILURE() << "no key violation";
    } catch (const db::EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), db::kDeskKeyViolation);
    }
    EXPECT_THROW(this->conn_->Query("SELECT nothing FROM T"), db::EDBEngineError);
}

TYPED_TEST(SqDeskContract, TransactionsCountAndANestedRollbackDoomsTheOutermost)
{
    struct Row {
        const char* name;
        bool innerRollback;
        bool outerRollback;
        std::int64_t rowsAfter;
        bool commitFails;
    };
    // An inner commit only lowers the depth; what was written lasts once the outermost one
    // commits. After an inner rollback the outer commit must throw and keep neither row, so
    // 'outer' is lost along with 'inner'.
    const Row rows[] = {
        {"both commit", false, false, 2, false},
        {"inner rollback dooms the outer commit", true, false, 0, true},
        {"outer rollback", false, true, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The first case commits both names, and the unique index would reject them in the next
        // case if they stayed.
        this->conn_->Exec("DELETE FROM T");
        this->conn_->BeginTransaction();
        this->conn_->Exec("INSERT INTO T (Name) VALUES ('outer')");
        this->conn_->BeginTransaction();
        EXPECT_EQ(this->conn_->TransactionDepth(), 2);
        this->conn_->Exec("INSERT INTO T (Name) VALUES ('inner')");
        if (row.innerRollback) this->conn_->Rollback();
        else this->conn_->Commit();
        EXPECT_EQ(this->conn_->TransactionDepth(), 1);
        if (row.outerRollback) {
            this->conn_->Rollback();
        } else if (row.commitFails) {
            EXPECT_THROW(this->conn_->Commit(), db::EDatabaseError);
        } else {
            this->conn_->Commit();
        }
        // The depth is 0 in all three cases: a commit that throws still ends the transaction, so
        // no extra rollback is needed.
        EXPECT_EQ(this->conn_->TransactionDepth(), 0);
        EXPECT_EQ(this->Count(), row.rowsAfter);
    }
    EXPECT_THROW(this->conn_->Commit(), db::EDatabaseError) << "a commit without a transaction";
    this->conn_->Rollback();  // without a transaction: nothing to do
}

TYPED_TEST(SqDeskContract, AnOpenTransactionGoesWithTheConnection)
{
    this->conn_->BeginTransaction();
    this->conn_->Exec("INSERT INTO T (Name) VALUES ('lost')");
    // Drops the connection without commit or rollback. The new one opens the same database file
    // and must not find the row.
    this->conn_.reset();
    this->conn_ = this->backend_.Open();
    EXPECT_EQ(this->Count(), 0);
}

}  // namespace

namespace db::testing {
// Runs the desktop table's shared cases with ThroughServer as their backend; the first argument is
// only the prefix of the test names. Googletest wants this in the namespace where the suite is
// defined, hence the separate block.
INSTANTIATE_TYPED_TEST_SUITE_P(ThroughServer, DeskTableCases, ThroughServer);
}  // namespace db::testing
