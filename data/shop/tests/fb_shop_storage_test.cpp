// The shop storage on an embedded Firebird database of the current trade
// schema, made from the trade schema source.
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/warehouse_shop_storage.h"

#include <gtest/gtest.h>

#include <map>

#include <functional>
#include <tuple>

#include "data/firebird/tests/fb_fixture.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

using rtl::Variant;

// Fixture that gives a test its own current-schema database with a small seed: ware 10 (stock 2,
// retail 50, cost 30, group 0, unit 1), ware 12 (a service without a unit or a VAT rate) and
// operation 5, already complete. Expected numbers further down are worked out from these rows,
// such as the count of 3 wares after one is added, so a change to the seed changes results in many
// tests at once.
class FbShopStorageBase : public testing::FirebirdTest {
protected:
    // Seeds the tables through the bare connection and starts the storage last, so that Init
    // already finds the rows in place.
    void SetUp() override
    {
        FirebirdTest::SetUp();
        tradedb::testing::MakeCurrentTradeDatabase(path_);
        db = Open(path_);
        for (const char* sql : {
                 "INSERT INTO WareGroups (GroupCode, GroupName, EcrSection) VALUES (0, 'root', 2)",
                 "INSERT INTO UnitDict (Code, Name, IsPiece) VALUES (1, 'шт', 1)",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, NDS, IsService, Price, AvgSelfPrice, Amount, "
                 "InitialRemainder, Income, Discard, ExtIdentifier, is_disabled) VALUES (10, 'Чай', 0, 1, 20, 0, 50, "
                 "30, 2, 0, 0, 0, 'EXT-ЧАЙ', 0)",
                 "INSERT INTO Wares (Code, Name, GroupCode, IsService, Price, Amount) VALUES (12, 'Мойка', 0, 1, "
                 "300, 0)",
                 "INSERT INTO wareOps (code, isComplete) VALUES (5, 1)",
             })
            Exec(*db, sql);
        // The storage gets a factory instead of an adapter. The factory runs during Init, and the
        // adapter it makes keeps to the fixture's connection, so the storage and the direct Exec
        // and Query calls of a test work on one database.
        storage = std::make_unique<TShopStorage>(nullptr, [this] { return std::make_unique<TFbShopStorageAdapter>(*db); },
                                                 TShopServices{[] { return false; }, [] { return false; }});
        std::string error;
        // A failed ASSERT leaves only this SetUp. A derived fixture that goes on to use the
        // storage has to look at HasFatalFailure itself, as the reservation fixture does.
        ASSERT_TRUE(storage->Init(false, error)) << error;
    }
    void TearDown() override
    {
        // The storage goes before the connection because its adapter was built on *db. In the
        // other order the adapter would be torn down over a connection that no longer exists.
        storage.reset();
        db.reset();
        FirebirdTest::TearDown();
    }
    // Reads the column past the storage, so an expectation checks what is in the table and not
    // what the storage reports about it. It looks at Amount only; the tests of the MainQty column
    // query that one themselves.
    double Amount(int code)
    {
        return rtl::VarToDouble(Query(*db, "SELECT Amount FROM Wares WHERE Code = " + std::to_string(code)));
    }

    std::unique_ptr<TibcDatabase> db;
    std::unique_ptr<TShopStorage> storage;
};
class FbShopStorage : public FbShopStorageBase {};

// Builds a one-line quantity change under stock control. The quantity is signed: a negative value
// takes goods out, so Sale(10, -3) asks for 3 pieces and is refused when 2 are in stock.
TWareOp Sale(std::int32_t code, double qty, TWareOpFlags extra = 0)
{
    // wofQuantity makes the line move the stock, and wofControlRemainders makes Perform check that
    // enough is there first. The refusals tested with this helper depend on the second flag.
    TWareOp op(wokQuantityChange, WareOpFlag(wofQuantity) | WareOpFlag(wofControlRemainders) | extra);
    TWareForOp& l = op.Add();
    l.code = code;
    l.quantity = qty;
    return op;
}

// Pins the texts that the storage puts into statements for Firebird. Booleans become 1 and 0. A
// zero date stands for no date and becomes NULL without quotes. TDateTime counts days from
// 1899-12-30, so 2.5 is two days and twelve hours later: 1900-01-01 12:00:00.
TEST_F(FbShopStorage, LiteralsAndBackEnd)
{
    EXPECT_TRUE(storage->UsesFB());
    EXPECT_EQ(storage->ConvertBooleanForSQL(true), "1");
    EXPECT_EQ(storage->ConvertBooleanForSQL(false), "0");
    EXPECT_EQ(storage->DateTimeToSQL(rtl::TDateTime(0)), "NULL");
    EXPECT_EQ(storage->DateTimeToSQL(rtl::TDateTime(2.5)), "'1900-01-01 12:00:00'");
    EXPECT_EQ(storage->Adapter().BackEndName(), "БД Firebird");
}

// One prepared insert for every row; inside a transaction they go with it.
TEST_F(FbShopStorage, OneStatementForEachRowOfValues)
{
    Exec(*db, "CREATE TABLE eachrow (n INTEGER, v DOUBLE PRECISION)");
    const std::string insert = "INSERT INTO eachrow (n, v) VALUES (?, ?)";
    std::vector<std::vector<rtl::Variant>> rows;
    // Rows are (1, 0.5) to (5, 2.5), so n * v adds up to 0.5 * (1 + 4 + 9 + 16 + 25) = 27.5. The
    // sum would differ if a row kept the values of the one before it or had its columns swapped.
    for (int i = 1; i <= 5; ++i) rows.push_back({rtl::Variant(i), rtl::Variant(i * 0.5)});
    storage->StartTransaction();
    EXPECT_EQ(storage->Adapter().ExecEach(insert, rows), 5);
    // The five rows were written inside the caller's transaction, so the rollback has to take them
    // away. A count other than 0 would mean that ExecEach committed by itself.
    storage->RollbackTransaction();
    EXPECT_EQ(rtl::VarToInt(storage->SelectValue("SELECT COUNT(*) FROM eachrow")), 0);
    EXPECT_EQ(storage->Adapter().ExecEach(insert, rows), 5) << "outside a transaction: one of its own";
    EXPECT_EQ(rtl::VarToInt(storage->SelectValue("SELECT COUNT(*) FROM eachrow")), 5);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(storage->SelectValue("SELECT SUM(n * v) FROM eachrow")), 27.5);
    // One value for two parameters must raise an error. The count after it stays at 5, which shows
    // that the short row left nothing behind.
    EXPECT_THROW(storage->Adapter().ExecEach(insert, {{rtl::Variant(1)}}), std::exception) << "a short row";
    EXPECT_EQ(rtl::VarToInt(storage->SelectValue("SELECT COUNT(*) FROM eachrow")), 5);
}

// Inside a transaction each data statement is prepared once and run again
// with new values; what it reads is read anew each time, and the kept
// statements go when the transaction ends or before a change of the schema.
TEST_F(FbShopStorage, StatementsKeptThroughATransaction)
{
    // The statement counters belong to the Firebird adapter and not to the general interface. The
    // cast to a reference throws if the storage runs on another adapter, so the test cannot go on
    // with the wrong one.
    auto& a = dynamic_cast<TFbShopStorageAdapter&>(storage->Adapter());
    const std::string amount = "SELECT Code, Amount FROM Wares WHERE Code = ?";
    const std::string set = "UPDATE Wares SET Amount = ? WHERE Code = ?";
    EXPECT_EQ(a.Query(amount, {Variant(10)}).Rows.size(), 1u);
    EXPECT_EQ(a.KeptStatementCount(), 0u) << "outside a transaction nothing is kept";

    a.StartTransaction();
    // Round r reads 2 + r and then writes 3 + r for the next round to find: 2, 3, 4 are read and 5
    // is left at the end. A kept statement that returned its earlier result would still give 2 in
    // the second round.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const db::TDeskRows tea = a.Query(amount, {Variant(10)});
        // Firebird folds unquoted names to upper case, so the columns come back as CODE and AMOUNT
        // although the select spells them otherwise.
        EXPECT_EQ(tea.Columns, (std::vector<std::string>{"CODE", "AMOUNT"}));
        ASSERT_EQ(tea.Rows.size(), 1u);
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(tea.Rows[0][1]), 2 + round) << "the row as it stands now";
        // Ware 99 does not exist. The same prepared select must give an empty result for it and
        // find ware 10 again in the next round, so nothing of one run may linger into the next.
        EXPECT_TRUE(a.Query(amount, {Variant(99)}).Rows.empty());
        EXPECT_EQ(a.Exec(set, {Variant(3.0 + round), Variant(10)}).RowsAffected, 1);
        EXPECT_EQ(a.Exec(set, {Variant(1.0), Variant(99)}).RowsAffected, 0);
        // Four calls a round use two texts, and the count stays at 2: a statement is kept under
        // its text, whatever values it is given.
        EXPECT_EQ(a.KeptStatementCount(), 2u);
    }
    // A statement that fails is dropped; its text runs again afterwards.
    const std::string add = "INSERT INTO Wares (Code, Name, IsService, Amount) VALUES (?, ?, 0, 1)";
    // Code 10 is taken, so the insert fails. It must not stay among the kept statements, hence
    // still 2, and the open transaction must survive it: the same text then stores ware 20 and is
    // kept as the third.
    EXPECT_THROW(a.Exec(add, {Variant(10), Variant("Дубль")}), std::exception);
    EXPECT_EQ(a.KeptStatementCount(), 2u);
    EXPECT_EQ(a.Exec(add, {Variant(20), Variant("Сахар")}).RowsAffected, 1);
    EXPECT_EQ(a.KeptStatementCount(), 3u);
    // A change of the schema runs once and takes the kept ones with it.
    a.Exec("CREATE TABLE keptprobe (n INTEGER)");
    EXPECT_EQ(a.KeptStatementCount(), 0u);
    // The row still reads 5, the value written earlier in this transaction, so dropping the
    // prepared statements at the schema change loses no data. The select is simply prepared anew.
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(a.Query(amount, {Variant(10)}).Rows.at(0).at(1)), 5);
    // Texts with their values inside are kept up to a bound.
    for (int code = 1000; code < 1100; ++code)
        a.Query("SELECT Amount FROM Wares WHERE Code = " + std::to_string(code));
    // The loop runs 100 different texts, which would pile up without a limit. The test asks for a
    // count from 1 to 64 and leaves open which statements make room for others.
    EXPECT_LE(a.KeptStatementCount(), 64u);
    EXPECT_GT(a.KeptStatementCount(), 0u);
    // The commit must let the statements go and record everything done since the start: the last
    // amount of 5, the ware added after the failed insert, and the new table, which can now be
    // queried.
    a.CommitTransaction();
    EXPECT_EQ(a.KeptStatementCount(), 0u);
    EXPECT_DOUBLE_EQ(Amount(10), 5);
    EXPECT_DOUBLE_EQ(Amount(20), 1);
    EXPECT_EQ(rtl::VarToInt(Query(*db, "SELECT COUNT(*) FROM keptprobe")), 0);

    // Transactions nest by depth. The second start joins the first, its commit only steps back
    // out, and the value 7 remains undecided until the outer level ends. The outer rollback then
    // returns the amount to 5, although an inner commit had already been called.
    a.StartTransaction();
    a.Exec(set, {Variant(7.0), Variant(10)});
    a.StartTransaction();
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(a.Query(amount, {Variant(10)}).Rows.at(0).at(1)), 7);
    a.CommitTransaction();
    // The two kept statements are the update and the select of this transaction. Had the inner
    // commit really ended it, both would be gone and the count would be 0.
    EXPECT_EQ(a.KeptStatementCount(), 2u) << "an inner commit ends nothing";
    a.RollbackTransaction();
    EXPECT_EQ(a.KeptStatementCount(), 0u);
    EXPECT_DOUBLE_EQ(Amount(10), 5);
}

// In a run of reads the selects outside a transaction stay prepared in one
// reading transaction that sees every commit, the run's own writes among
// them; a select that would write, and a change of the schema, run as they
// would outside the run; the run's end lets everything go.
TEST_F(FbShopStorage, SelectsKeptThroughARunOfReads)
{
    // Two counters are in play in the tests of read runs: ReadRunStatementCount for selects made
    // outside a transaction, and KeptStatementCount for statements made inside one.
    auto& a = dynamic_cast<TFbShopStorageAdapter&>(storage->Adapter());
    const std::string amount = "SELECT Amount FROM Wares WHERE Code = ?";
    const std::string set = "UPDATE Wares SET Amount = ? WHERE Code = ?";
    {
        TShopReadRun run(&a);
        // A second guard on the same adapter checks that runs may nest. Both end at the closing
        // brace, the inner one first, and only after that is the count of kept selects expected to
        // be 0.
        TShopReadRun nested(&a);
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            ASSERT_EQ(a.Query(amount, {Variant(10)}).Rows.size(), 1u);
            // The row is read twice a round from one kept statement. From the second round on, the
            // expected value was committed by the update of the round before, so the long reading
            // transaction must not be tied to the state of the data at its start: round 1 has to
            // read 3, not 2.
            EXPECT_DOUBLE_EQ(rtl::VarToDouble(a.Query(amount, {Variant(10)}).Rows[0][0]), 2 + round)
                << "each commit is seen at once";
            EXPECT_EQ(a.Exec(set, {Variant(3.0 + round), Variant(10)}).RowsAffected, 1) << "a write commits on its own";
            // Only the select is counted. The update next to it runs and commits on its own and
            // does not join the statements of the run.
            EXPECT_EQ(a.ReadRunStatementCount(), 1u);
        }
        // Another connection's commit is seen too.
        Exec(*db, "UPDATE Wares SET Amount = 9 WHERE Code = 10");
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(a.Query(amount, {Variant(10)}).Rows.at(0).at(0)), 9);
        // A select that moves a generator, and a procedure that writes.
        Exec(*db, "CREATE SEQUENCE readrunseq");
        Exec(*db, "CREATE TABLE readrunlog (n INTEGER)");
        Exec(*db,
             "CREATE PROCEDURE readrunwrite RETURNS (n INTEGER) AS BEGIN INSERT INTO readrunlog VALUES (1); "
             "n = 1; SUSPEND; END");
        // The first value of a new sequence is 1. Getting exactly 1 shows that the sequence moved
        // a single time: if the adapter ran the select once to try it and again to get the answer,
        // the result would be 2.
        const db::TDeskRows next = a.Query("SELECT NEXT VALUE FOR readrunseq FROM RDB$DATABASE");
        ASSERT_EQ(next.Rows.size(), 1u);
        EXPECT_EQ(rtl::VarToInt(next.Rows[0][0]), 1);
        EXPECT_EQ(a.Query("SELECT n FROM readrunwrite").Rows.size(), 1u);
        // Selecting from the procedure inserts a row as a side effect. The count of 1 shows that
        // the write was committed and that the procedure did not run twice.
        EXPECT_EQ(rtl::VarToInt(Query(*db, "SELECT COUNT(*) FROM readrunlog")), 1) << "the procedure's row is stored";
        // A change of the schema drops the run's selects first.
        EXPECT_GE(a.ReadRunStatementCount(), 1u);
        a.Exec("CREATE TABLE readrunprobe (n INTEGER)");
        // The table named here is new to the run, yet the selects on Wares go as well: a schema
        // change clears them all, without looking at which tables it concerns. The run itself
        // stays open, and the next select is prepared and kept again.
        EXPECT_EQ(a.ReadRunStatementCount(), 0u);
        a.Exec("DROP TABLE readrunprobe");
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(a.Query(amount, {Variant(10)}).Rows.at(0).at(0)), 9);
        EXPECT_EQ(a.ReadRunStatementCount(), 1u);
    }
    EXPECT_EQ(a.ReadRunStatementCount(), 0u) << "the run's end lets them go";
    // The tables they read can change again.
    a.Exec("ALTER TABLE Wares ADD readrunprobe INTEGER");
    // Firebird can refuse to alter a table while prepared statements still use it. That the ALTER
    // goes through, and that the same select works afterwards, shows that the run released what it
    // held.
    EXPECT_EQ(a.Query(amount, {Variant(10)}).Rows.size(), 1u);
    EXPECT_EQ(a.ReadRunStatementCount(), 0u) << "outside a run nothing is kept";
}

// In a run of reads the statements of its short transactions stay prepared
// from one transaction to the next (a document saved at a time), see each
// one's own rows, and go at a change of the schema or at the run's end.
TEST_F(FbShopStorage, TransactionStatementsKeptThroughARunOfReads)
{
    auto& a = dynamic_cast<TFbShopStorageAdapter&>(storage->Adapter());
    const std::string amount = "SELECT Amount FROM Wares WHERE Code = ?";
    const std::string set = "UPDATE Wares SET Amount = ? WHERE Code = ?";
    {
        TShopReadRun run(&a);
        // Rounds 0 and 2 commit and round 1 rolls back: the amount becomes 3, then 4 is written
        // and undone back to 3, then 5 is recorded. The same two prepared statements serve all
        // three transactions, so a rollback must not spoil them for the next one.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            a.StartTransaction();
            EXPECT_EQ(a.Exec(set, {Variant(3.0 + round), Variant(10)}).RowsAffected, 1);
            // The select has to run in the transaction that made the update, or it would give the
            // last committed amount instead of 3 + round.
            EXPECT_DOUBLE_EQ(rtl::VarToDouble(a.Query(amount, {Variant(10)}).Rows.at(0).at(0)), 3 + round)
                << "the transaction's own write";
            if (round == 1) {
                a.RollbackTransaction();
                EXPECT_DOUBLE_EQ(Amount(10), 3) << "a rollback still undoes";
            } else {
                a.CommitTransaction();
                EXPECT_DOUBLE_EQ(Amount(10), 3 + round) << "a commit still records";
            }
            // The two are the update and the select. Outside a run the count would drop to 0 at
            // each commit or rollback; here both stay for the next transaction.
            EXPECT_EQ(a.KeptStatementCount(), 2u) << "kept for the run's next transaction";
        }
        a.Exec("CREATE TABLE keptrunprobe (n INTEGER)");
        EXPECT_EQ(a.KeptStatementCount(), 0u) << "a change of the schema takes them";
        a.StartTransaction();
        a.Exec(set, {Variant(8.0), Variant(10)});
        a.CommitTransaction();
        // After the schema change only the update has been used again, so 1 is kept and not 2.
        EXPECT_EQ(a.KeptStatementCount(), 1u);
    }
    EXPECT_EQ(a.KeptStatementCount(), 0u) << "the run's end lets them go";
    EXPECT_DOUBLE_EQ(Amount(10), 8);
    // The table they named can change again.
    a.Exec("ALTER TABLE Wares ADD keptrunprobe INTEGER");
    // The same work without a run around it: the statement is dropped at the commit, which is the
    // plain rule that the run had suspended.
    a.StartTransaction();
    a.Exec(set, {Variant(9.0), Variant(10)});
    a.CommitTransaction();
    EXPECT_EQ(a.KeptStatementCount(), 0u) << "outside a run none outlives its transaction";
    EXPECT_DOUBLE_EQ(Amount(10), 9);
}

// Follows ware 10 through one stock history, in which each step relies on the amount left by the
// one before: 2, a refused sale of 3, 1 after a sale of 1, 0 after the sale tied to a document,
// then a refill that also sets the price.
TEST_F(FbShopStorage, PerformAndDocumentAction)
{
    // A shortage is an answer and not an exception: ok is false, insufficient is true, and the
    // result carries what GetErrorMsg needs to name the 2 pieces that are free, with the unit and
    // the name of the ware.
    const TWareOpResult shortOf = storage->Perform(Sale(10, -3), 0);
    EXPECT_FALSE(shortOf.ok);
    EXPECT_TRUE(shortOf.insufficient);
    EXPECT_EQ(storage->GetErrorMsg(shortOf), "Доступно лишь 2 шт товара Чай");
    EXPECT_TRUE(storage->Perform(Sale(10, -1), 0).ok);
    EXPECT_DOUBLE_EQ(Amount(10), 1);
    // The document is already complete: the sale is undone with it.
    TWareOp op = Sale(10, -1);
    // The operation now also changes the state of operation 5, which the seed stores as complete.
    // Completing it again contradicts the stored state, so Perform throws, and the sale of 1 that
    // belongs to it must not remain: the amount is still 1.
    op.docAction = daWareOps;
    op.docCode = 5;
    op.docComplete = true;
    EXPECT_THROW(storage->Perform(op, 0), EInvalidStorageState);
    EXPECT_DOUBLE_EQ(Amount(10), 1);
    // Taking the completion back is allowed, since the stored flag is 1. Stock and document then
    // change together: the amount goes from 1 to 0 and isComplete from 1 to 0.
    op.docComplete = false;
    EXPECT_TRUE(storage->Perform(op, 0).ok);
    EXPECT_DOUBLE_EQ(Amount(10), 0);
    EXPECT_EQ(rtl::VarToInt(Query(*db, "SELECT isComplete FROM wareOps WHERE code = 5")), 0);
    // Price when the stock runs out.
    TWareOp refill(wokQuantityChange, WareOpFlag(wofQuantity) | WareOpFlag(wofPriceWhenWasEmpty));
    TWareForOp& l = refill.Add();
    l.code = 10;
    l.quantity = 5;
    l.price = 55;
    EXPECT_TRUE(storage->Perform(refill, 0).ok);
    EXPECT_EQ(storage->GetWarePrice(10), rtl::Currency::FromInt(55));
}

// A ware on several lines is posted from what the line before it left,
// its retail price included.
TEST_F(FbShopStorage, LinesOfOneWarePostInTurn)
{
    TWareOp op(wokQuantityChange,
               WareOpFlag(wofQuantity) | WareOpFlag(wofControlRemainders) | WareOpFlag(wofPriceWhenWasEmpty));
    // The stock runs 2, 0, 5, 4. Only the middle line brings a price, and it finds 0 on hand
    // because the first line took the last 2 pieces, so the price of 55 is accepted. If all lines
    // were checked against the starting stock of 2, the retail price would remain 50.
    for (const auto& [quantity, price] : {std::pair{-2.0, -1.0}, {5.0, 55.0}, {-1.0, -1.0}}) {
        TWareForOp& l = op.Add();
        l.code = 10;
        l.quantity = quantity;
        l.price = price;
    }
    const TWareOpResult r = storage->Perform(op, 0);
    EXPECT_TRUE(r.ok);
    // Each answer line holds the state just before its own line was posted, as code, quantity,
    // retail price and cost. The third shows 55 and a quantity of 5, both results of the second
    // line.
    EXPECT_EQ(r.lines, (std::vector<TWareForOp>{{10, 2, 50, 30, false}, {10, 0, 50, 30, false}, {10, 5, 55, 30, false}}));
    EXPECT_DOUBLE_EQ(Amount(10), 4);
    EXPECT_EQ(storage->GetWarePrice(10), rtl::Currency::FromInt(55)) << "the second line found the stock empty";
}

TEST_F(FbShopStorage, SyncWareAndLookups)
{
    // Describes a ware that does not exist yet, so SyncWare has to insert it. The apostrophe in
    // the barcode would break a statement that pasted the text in unescaped, both on writing and
    // on the later search.
    TWareDesc d;
    d.code = 40;
    d.name = "Вода";
    d.unitCode = 1;
    d.groupCode = 0;
    // A rate of -1 means no VAT and is stored as NULL, which differs from a rate of 0.
    d.vatRate = -1;
    d.extIdentifier = "ab-1";
    d.hotKey = 7;
    d.barcodes = {{"46'0", 1, 1}};
    d.props = {{3, "синяя"}};
    // Setting a field is not enough: each one is also marked with Include, so that the storage can
    // tell a given value from a default one.
    for (auto e : {wdName, wdUnit, wdGroup, wdIsService, wdVat, wdExtIdentifier, wdHotKey, wdBarcodes, wdProps})
        d.Include(e);
    EXPECT_TRUE(storage->SyncWare(d).ok);
    EXPECT_EQ(rtl::VarToInt(Query(*db, "SELECT HotKey FROM Wares WHERE Code = 40")), 7);
    EXPECT_EQ(rtl::VarToInt(Query(*db, "SELECT is_disabled FROM Wares WHERE Code = 40")), 0);
    EXPECT_TRUE(Query(*db, "SELECT NDS FROM Wares WHERE Code = 40").IsNull());
    // The description says nothing about stock, so these columns must be filled by the insert
    // itself. NULL would spoil later arithmetic, because in SQL NULL plus a quantity is NULL
    // again.
    for (const char* column : {"Amount", "MainQty", "Income", "Discard", "InitialRemainder"}) {
        SCOPED_TRACE(column);
        const Variant stock = Query(*db, std::string("SELECT ") + column + " FROM Wares WHERE Code = 40");
        ASSERT_FALSE(stock.IsNull()) << "a new ware's quantity columns start at 0";
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(stock), 0);
    }
    EXPECT_EQ(storage->GetPropValue(40, 3), "синяя");
    std::int32_t ware = 0, unit = 0;
    double multiplier = 0;
    // Starts as true so that the later check proves the search sets it to false. Starting with
    // false would pass even if the call left it alone.
    bool ambiguous = true;
    EXPECT_TRUE(storage->FindWareByBarCode("46'0", ware, unit, multiplier, ambiguous));
    EXPECT_EQ(ware, 40);
    EXPECT_FALSE(ambiguous);
    // The identifier was stored as ab-1 and is found as AB-1, so the search ignores case. One that
    // matches no ware gives -1.
    EXPECT_EQ(storage->FindWareByExtIdentifier("AB-1"), 40);
    EXPECT_EQ(storage->FindWareByExtIdentifier("ext-x"), -1);

    TWareRecord r;
    ASSERT_TRUE(storage->LoadWare(10, r, 0, true));
    EXPECT_EQ(r.Name, "Чай");
    EXPECT_EQ(r.ExtIdentifier, "EXT-ЧАЙ");
    // Ware 10 has no section in the seed, so the 2 comes from its group. The owner's code of -1000
    // likewise is what a ware without an agent's owner gives.
    EXPECT_EQ(r.EcrSection, 2);
    EXPECT_EQ(r.AgentOwnerContractorID, -1000);
    // Three wares: 10 and 12 from the seed, and 40 added above.
    EXPECT_EQ(storage->GetWareCount(), 3);
}

TEST_F(FbShopStorage, SalesAndAltGroups)
{
    // The first half records one check with two lines and reads it back by several routes; the
    // second half runs the operations on alternative groups, in which each step depends on the
    // groups left by the one before.
    TCheckRecord c;
    c.wsid = 1;
    c.checkTime = rtl::TDateTime(46000.25);
    c.checkTotal = rtl::Currency::FromInt(100);
    c.paymentId = 0x50000002;
    c.cardTermId = 4;
    c.cardTransId = 9;
    const std::int32_t id = storage->RecordCheck(c);
    EXPECT_EQ(id, 1) << "from the generator";
    EXPECT_EQ(rtl::VarToInt(Query(*db, "SELECT LnrCardTermID FROM wareChecks WHERE checkID = 1")), -1)
        << "Firebird stores the empty loyalty terminal";
    EXPECT_EQ(rtl::VarToInt(Query(*db, "SELECT transID FROM CardPayedWareChecks WHERE checkID = 1")), 9);
    TSellRecord s;
    s.checkId = id;
    s.timeStamp = c.checkTime;
    s.wareCode = 10;
    s.amount = 2;
    storage->RecordSell(s);
    // The record is used again with another quantity and a bundling code, which marks the line as
    // a component of service 12. The plain quantity is therefore 2, and 2 + 5 = 7 with components.
    // Of the two listings, the workstation's leaves the component out and the own sales list shows
    // both lines.
    s.amount = 5;
    s.bundlingCode = Variant(12);
    storage->RecordSell(s);
    EXPECT_DOUBLE_EQ(storage->GetSoldWareQuantity(10, false), 2);
    EXPECT_DOUBLE_EQ(storage->GetSoldWareQuantity(10, true), 7);
    const auto check = storage->LoadWareCheck(id);
    ASSERT_TRUE(check.has_value());
    EXPECT_EQ(check->positions.size(), 1u) << "bundle components left out";
    EXPECT_EQ(storage->OpenWorkstationSales(0, 0).Rows.size(), 1u) << "bundle components left out";
    EXPECT_EQ(storage->OpenOwnWareSales(0).Rows.size(), 2u);
    EXPECT_TRUE(storage->HasWareSell());

    // The kind is left at its default, which adds a group. The same request is sent twice: the
    // first gets code 1, the second finds it taken and gets 2 without failing.
    TAltGroupsOp add;
    add.groupCode = 1;
    add.name = "Альт";
    EXPECT_TRUE(storage->PerformAltGroupsOp(add));
    EXPECT_TRUE(storage->PerformAltGroupsOp(add));
    EXPECT_EQ(rtl::VarToInt(Query(*db, "SELECT MAX(code) FROM alt_groups")), 2) << "a taken code moves on";
    TAltGroupsOp attach;
    // Kinds 1, 2 and 3 edit, delete and attach. The attach must come before the delete, because
    // the mapping it makes from base group 0 is the reason why group 1 cannot be removed. Editing
    // group 9, which does not exist, also gives false and no exception.
    attach.kind = 3;
    attach.groupCode = 1;
    attach.baseGroupCode = 0;
    EXPECT_TRUE(storage->PerformAltGroupsOp(attach));
    TAltGroupsOp del;
    del.kind = 2;
    del.groupCode = 1;
    EXPECT_FALSE(storage->PerformAltGroupsOp(del)) << "a base group maps to it";
    TAltGroupsOp edit;
    edit.kind = 1;
    edit.groupCode = 9;
    EXPECT_FALSE(storage->PerformAltGroupsOp(edit));
}

// The trade database's discount card table: a record id from its
// generator, a card and its discount under the sale's time.
TEST_F(FbShopStorage, ADiscountCardSaleIsBoundIntoTheTradeTable)
{
    // The card number holds a quote and a whole statement. It has to come back letter for letter,
    // and both seeded wares must still be there, which a number pasted into the SQL text would not
    // give. The two calls take record ids 1 and 2 in turn.
    storage->RecordDiscountCardSale(rtl::TDateTime(46000.25), "27'; DELETE FROM Wares; --", 9);
    storage->RecordDiscountCardSale(rtl::TDateTime(46000.25), "2770000012345", 4.5);
    EXPECT_EQ(rtl::VarToStr(Query(*db, "SELECT DSC_CARDNUM FROM DSC_WARE_SELL WHERE REC_ID = 1")),
              "27'; DELETE FROM Wares; --")
        << "the card's text is a bound value";
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Query(*db, "SELECT SUM_DISCOUNT FROM DSC_WARE_SELL WHERE REC_ID = 2")), 4.5);
    EXPECT_EQ(rtl::VarToInt(Query(*db, "SELECT COUNT(*) FROM Wares")), 2);
}

TEST_F(FbShopStorage, PostEvent)
{
    std::vector<std::string> boxes;
    TShopServices services{[] { return false; }, [] { return false; }};
    // Collects the error boxes as text in place of showing them, so the test can check both the
    // wording and how many there were. The fixture's own storage has no such handler, which is why
    // a second one is started on the same connection.
    services.showError = [&](const std::string& text, const std::string& caption) {
        boxes.push_back(caption + ": " + text);
    };
    // Without the schema's procedure first, then with one that records.
    Exec(*db, "DROP PROCEDURE POSTEVENT");
    TShopStorage s(nullptr, [this] { return std::make_unique<TFbShopStorageAdapter>(*db); }, services);
    std::string error;
    ASSERT_TRUE(s.Init(false, error));
    // Without the procedure the post must not throw; the user gets one message instead.
    s.PostDbLockedEvent();
    EXPECT_EQ(boxes, (std::vector<std::string>{"Ошибка: Процедура \"PostEvent\" не найдена"}));
    Exec(*db, "CREATE TABLE posted (name VARCHAR(32))");
    Exec(*db, "CREATE PROCEDURE POSTEVENT (name VARCHAR(32)) AS BEGIN INSERT INTO posted VALUES (:name); END");
    // The storage was not started again after the procedure was created, and still the post gets
    // through. The procedure is thus looked for at each post and not remembered as absent. The
    // number of boxes stays at 1.
    s.PostRelayClosedEvent();
    EXPECT_EQ(rtl::VarToStr(Query(*db, "SELECT name FROM posted")), "RelayClosed");
    EXPECT_EQ(boxes.size(), 1u);
}

// The Firebird backup tells the warehouse programs of its lock and unlock,
// in that order; without a started Firebird storage there is nobody to
// tell, and a post that fails leaves the backup going.
TEST_F(FbShopStorage, TheBackupsLockAnnouncement)
{
    TShopServices services{[] { return false; }, [] { return false; }};
    // With no storage, or with one before Init, the result is an empty function. The caller has to
    // test it before the call, since calling an empty std::function throws.
    EXPECT_FALSE(TShopStorage::BackupLockAnnouncer(nullptr));
    TShopStorage s(nullptr, [this] { return std::make_unique<TFbShopStorageAdapter>(*db); }, services);
    EXPECT_FALSE(TShopStorage::BackupLockAnnouncer(&s)) << "not started";
    std::string error;
    ASSERT_TRUE(s.Init(false, error));
    Exec(*db, "DROP PROCEDURE POSTEVENT");
    // The generator numbers the rows in the order of the posts. That order is the point of the
    // test, and a select without it would promise none.
    Exec(*db, "CREATE TABLE posted (id INTEGER, name VARCHAR(32))");
    Exec(*db, "CREATE GENERATOR posted_id");
    Exec(*db, "CREATE PROCEDURE POSTEVENT (name VARCHAR(32)) AS BEGIN "
              "INSERT INTO posted VALUES (GEN_ID(posted_id, 1), :name); END");
    // The function is taken once and called three times, the last time after the procedure has
    // been replaced. True announces the lock and false the unlock.
    const auto announce = TShopStorage::BackupLockAnnouncer(&s);
    ASSERT_TRUE(announce);
    announce(true);
    announce(false);
    EXPECT_EQ(rtl::VarToStr(Query(*db, "SELECT LIST(name, ',') FROM (SELECT name FROM posted ORDER BY id)")),
              "FDBLocked,FDBUnLocked");
    Exec(*db, "DROP PROCEDURE POSTEVENT");
    Exec(*db, "CREATE EXCEPTION post_failed 'отказ'");
    Exec(*db, "CREATE PROCEDURE POSTEVENT (name VARCHAR(32)) AS BEGIN EXCEPTION post_failed; END");
    // The procedure now raises an exception on purpose. It has to be swallowed inside the
    // announcer, because an error that came out here would stop the backup over a mere notice.
    EXPECT_NO_THROW(announce(true)) << "a failed post is logged, the backup goes on";
}

TEST_F(FbShopStorage, CouponSections)
{
    TShopServices services{[] { return false; }, [] { return false; }};
    // Only payment kind 5 has a section of its own here. A Null answer means there is none and
    // sends the storage on to the default.
    services.couponEcrSection = [](std::int32_t id) { return id == 5 ? Variant(6) : Variant::Null(); };
    TShopStorage s(nullptr, [this] { return std::make_unique<TFbShopStorageAdapter>(*db); }, services);
    std::string error;
    ASSERT_TRUE(s.Init(false, error));
    // Takes the section away from the group, so a result can come only from the coupon service or
    // from the default of 1. With the seeded 2 left in place, the default would not be seen.
    Exec(*db, "UPDATE WareGroups SET EcrSection = NULL WHERE GroupCode = 0");
    struct Case {
        const char* name;
        std::int32_t paymentType, section;
    } cases[] = {
        {"a coupon kind with a section", 5, 6},
        {"a coupon kind without one takes the default", 7, 1},
        {"cash takes the default", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.WareEcrSection(10, c.paymentType), c.section);
    }
}

// Needs no database: the factory throws in place of connecting. Init turns the exception into
// false and an error text, and the storage stays not initialized. rfind with position 0 tests that
// the text begins with the given words, leaving its end free.
TEST(FbShopStorageInit, UnreachableDatabase)
{
    TShopStorage storage(nullptr, [] () -> std::unique_ptr<TShopStorageAdapter> {
        throw EShopStorageError("нет связи с сервером");
    });
    std::string error;
    EXPECT_FALSE(storage.Init(false, error));
    EXPECT_EQ(error.rfind("Не удалось проинициализировать модуль работы с магазином", 0), 0u);
    EXPECT_FALSE(storage.IsInitialized());
}

}  // namespace
}  // namespace data

namespace data {
namespace {

// The warehouse program's build of the storage on the same trade tables.
class WarehouseShopStorage : public FbShopStorageBase {};

// Performs the same sale on both storages and compares their tolerance. With 2 in stock, a sale of
// 2.00005 is short by 0.00005: the workstation refuses, the warehouse accepts and writes 0. A sale
// of 2 from 2.0004 leaves 0.0004, which the warehouse also writes as 0. A shortfall of 0.5 is
// refused by both.
TEST_F(WarehouseShopStorage, TolerancesDifferFromTheWorkstation)
{
    // Unlike the workstation's storage, this one takes the connection directly and is ready once
    // constructed, without a call to Init.
    TWarehouseShopStorage warehouse(*db);
    EXPECT_TRUE(warehouse.IsInitialized());
    struct Case {
        const char* name;
        double amount, sale;
        bool workstationOk, warehouseOk;
        double warehouseAmount;
    } cases[] = {
        {"a shortfall of 0.00005", 2, -2.00005, false, true, 0},
        {"the whole stock of 2.0004 sold by -2", 2.0004, -2, true, true, 0},
        {"a real shortfall", 2, -2.5, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec(*db, "UPDATE Wares SET Amount = " + std::to_string(c.amount) + " WHERE Code = 10");
        TWareOp op(wokQuantityChange, WareOpFlag(wofQuantity) | WareOpFlag(wofControlRemainders));
        TWareForOp& l = op.Add();
        l.code = 10;
        l.quantity = c.sale;
        // The workstation's sale is tried and rolled back, so the warehouse starts from the same
        // stock. Without the rollback the second case would meet an already reduced amount.
        storage->StartTransaction();
        EXPECT_EQ(storage->Perform(op, 0).ok, c.workstationOk);
        storage->RollbackTransaction();
        EXPECT_EQ(warehouse.Perform(op, 0).ok, c.warehouseOk);
        // Compared with plain equality on purpose: the remainder has to be a true 0, not a tiny
        // number close to it.
        EXPECT_EQ(Amount(10), c.warehouseAmount) << "stored exactly";
    }
}

TEST_F(WarehouseShopStorage, AddedOperations)
{
    // Service 12 is made a bundle that uses 2 pieces of ware 10. The seed has no bundles or
    // mappings, so the rows of this test decide all the answers below.
    Exec(*db, "INSERT INTO Wares_Bundling (Service_Code, Ware_Code, Amount) VALUES (12, 10, 2)");
    Exec(*db, "INSERT INTO alt_groups_mapping (base_group_code, alt_group_code, WareCode) VALUES (NULL, 3, 10)");
    Exec(*db, "INSERT INTO alt_groups_mapping (base_group_code, alt_group_code, WareCode) VALUES (NULL, 3, 12)");
    Exec(*db, "INSERT INTO alt_groups_mapping (base_group_code, alt_group_code, WareCode) VALUES (7, 4, NULL)");
    Exec(*db, "UPDATE Wares SET ForbidIncome = 1 WHERE Code = 12");
    TWarehouseShopStorage warehouse(*db);
    EXPECT_TRUE(warehouse.IsWareABundling(12));
    const auto items = warehouse.SelectBundlingItem(12);
    // The result is keyed by the component's code and joins two sources: the quantity in the
    // bundle from the new row, and the cost of 30 and the stock of 2 from the ware itself. Both
    // happen to have 2 as a quantity, for different reasons.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_DOUBLE_EQ(items.at(10).amountInBundling, 2);
    EXPECT_DOUBLE_EQ(items.at(10).selfPrice, 30);
    EXPECT_DOUBLE_EQ(items.at(10).stock, 2);
    EXPECT_TRUE(warehouse.SelectBundlingItem(10).empty());
    EXPECT_FALSE(warehouse.IsWareABundling(10)) << "not a service";
    // Values are joined with semicolons. Group 4 is mapped to a base group but to no ware, so its
    // ware list is empty, not the word NULL or a stray separator.
    EXPECT_EQ(warehouse.GetAltGroupsMapping("WareCode", 3), "10;12");
    EXPECT_EQ(warehouse.GetAltGroupsMapping("WareCode", 4), "") << "no mapped wares";
    EXPECT_EQ(warehouse.GetAltGroupsMapping("base_group_code", 4), "7");
    // The first argument becomes a column name in the statement, and a name cannot be bound as a
    // parameter. Text that is not an expected column is therefore refused with an exception.
    EXPECT_THROW(warehouse.GetAltGroupsMapping("1; DROP TABLE Wares", 4), EInvalidOp);
    EXPECT_TRUE(warehouse.IsWareIncomeForbidden(12));
    EXPECT_FALSE(warehouse.IsWareIncomeForbidden(10));

    std::string holder;
    // Station 3 holds both a reservation and the operations lock. Its disconnect must free the
    // two: station 4 then gets the lock, and the reserved quantity of ware 10 returns to 0.
    warehouse.ReserveQuantity(3, 10, 1);
    EXPECT_TRUE(warehouse.LockWareOperations(3, 1, holder, "x"));
    warehouse.HandleWorkstationDisconnected(3);
    EXPECT_TRUE(warehouse.LockWareOperations(4, 1, holder, "y")) << "the disconnect released the lock";
    EXPECT_DOUBLE_EQ(warehouse.GetReservedQuantity(10), 0);
}

// The warehouse working as the main store keeps its stock in MainQty: its
// ware operations move and check that column and leave Amount (the
// station's) alone; a store in the other mode does the reverse. Each case
// starts from ware 10 with Amount 2 / MainQty 7 at cost 30, retail 50,
// ware 11 with Amount 9 / MainQty 1 and ware 13 with Amount 4 / MainQty 0
// at retail 10.
TEST_F(WarehouseShopStorage, WareOperationsUseTheStoresQuantityColumn)
{
    Exec(*db, "INSERT INTO Wares (Code, Name, GroupCode, IsService) VALUES (11, 'Кофе', 0, 0)");
    Exec(*db, "INSERT INTO Wares (Code, Name, GroupCode, IsService) VALUES (13, 'Соль', 0, 0)");
    // Each case changes stock, cost or price, so all three wares are put back first. The two
    // columns hold different numbers for each ware, so using the wrong one gives a visibly wrong
    // result.
    auto reset = [this] {
        Exec(*db, "UPDATE Wares SET Amount = 2, MainQty = 7, AvgSelfPrice = 30, Price = 50 WHERE Code = 10");
        Exec(*db, "UPDATE Wares SET Amount = 9, MainQty = 1, AvgSelfPrice = 30, Price = 50 WHERE Code = 11");
        Exec(*db, "UPDATE Wares SET Amount = 4, MainQty = 0, AvgSelfPrice = 4, Price = 10 WHERE Code = 13");
    };
    auto column = [this](const char* name, int code) {
        return rtl::VarToDouble(Query(*db, std::string("SELECT ") + name + " FROM Wares WHERE Code = " +
                                               std::to_string(code)));
    };
    // Both flag sets control the stock. A receipt also brings a cost price, which is what makes
    // Perform work out a new average.
    const TWareOpFlags control = WareOpFlag(wofQuantity) | WareOpFlag(wofControlRemainders);
    const TWareOpFlags receipt = control | WareOpFlag(wofCostPrice);
    // A case gives the mode, one operation line and the full expected state of the ware
    // afterwards. A cost or price of -1 means the line brings none, and a stockBefore of -1 skips
    // the check of the answer's line. The receipt of 3 at cost 10 gives (7 * 30 + 3 * 10) / 10 =
    // 24 over MainQty and (2 * 30 + 3 * 10) / 5 = 18 over Amount.
    struct Case {
        const char* name;
        bool mainStore;
        std::uint8_t kind;
        TWareOpFlags flags;
        std::int32_t ware;
        double quantity, cost, price;
        bool ok;
        double stockBefore;  // the answer's line: the stock before, or what is free when refused
        double mainQty, amount, avgSelfPrice, retail;
    } cases[] = {
        {"main store: a receipt averages over MainQty", true, wokQuantityChange, receipt, 10, 3, 10, -1, true, 7, 10,
         2, 24, 50},
        {"other mode: the same receipt averages over Amount", false, wokQuantityChange, receipt, 10, 3, 10, -1, true, 2,
         7, 5, 18, 50},
        {"main store: a write-off within MainQty", true, wokQuantityChange, control, 10, -5, -1, -1, true, 7, 2, 2, 30,
         50},
        {"other mode: the same write-off is over Amount", false, wokQuantityChange, control, 10, -5, -1, -1, false, 2,
         7, 2, 30, 50},
        {"main store: a write-off over MainQty is refused", true, wokQuantityChange, control, 11, -4, -1, -1, false, 1,
         1, 9, 30, 50},
        {"other mode: the same write-off within Amount", false, wokQuantityChange, control, 11, -4, -1, -1, true, 9, 1,
         5, 30, 50},
        {"main store: a quantity set", true, wokQuantitySet, WareOpFlag(wofQuantity), 10, 5, -1, -1, true, -1, 5, 2,
         30, 50},
        {"other mode: a quantity set", false, wokQuantitySet, WareOpFlag(wofQuantity), 10, 5, -1, -1, true, -1, 7, 5,
         30, 50},
        {"main store: retail where MainQty was empty", true, wokQuantityChange,
         control | WareOpFlag(wofPriceWhenWasEmpty), 13, 2, -1, 99, true, 0, 2, 4, 4, 99},
        {"other mode: Amount was not empty", false, wokQuantityChange, control | WareOpFlag(wofPriceWhenWasEmpty), 13,
         2, -1, 99, true, 4, 0, 6, 4, 10},
        {"main store: MainQty not run out", true, wokQuantityChange, control | WareOpFlag(wofPriceWhenRunOut), 10, -2,
         -1, 99, true, 7, 5, 2, 30, 50},
        {"other mode: Amount run out", false, wokQuantityChange, control | WareOpFlag(wofPriceWhenRunOut), 10, -2, -1,
         99, true, 2, 7, 0, 30, 99},
    };
    TWarehouseShopStorage warehouse(*db);
    bool mainStore = false;
    // The source is a function that looks at mainStore when it is asked, so one storage object
    // follows the switch of mode from case to case and the column is not fixed at construction.
    warehouse.SetQtyFieldSource([&mainStore] { return std::string(mainStore ? "mainQty" : "amount"); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        mainStore = c.mainStore;
        TWareOp op(c.kind, c.flags);
        TWareForOp& l = op.Add();
        l.code = c.ware;
        l.quantity = c.quantity;
        l.cost = c.cost;
        l.price = c.price;
        const TWareOpResult r = warehouse.Perform(op, 0);
        EXPECT_EQ(r.ok, c.ok);
        // Applies to refused operations too: there the line holds the free quantity. Writing off 4
        // of ware 11 in main store mode answers 1 and leaves both columns as they were.
        if (c.stockBefore >= 0) {
            ASSERT_EQ(r.WareCount(), 1u);
            EXPECT_DOUBLE_EQ(r.WareAt(0).quantity, c.stockBefore);
        }
        // Both columns are checked in each case, since the rule has two halves: one column moves,
        // and the other must stay as reset set it.
        EXPECT_DOUBLE_EQ(column("MainQty", c.ware), c.mainQty);
        EXPECT_DOUBLE_EQ(column("Amount", c.ware), c.amount);
        EXPECT_NEAR(column("AvgSelfPrice", c.ware), c.avgSelfPrice, 1e-9);
        EXPECT_DOUBLE_EQ(column("Price", c.ware), c.retail);
    }
}

// The storage's readers of a ware's stock read the same column.
TEST_F(WarehouseShopStorage, StockReadersFollowTheQuantityColumn)
{
    Exec(*db, "UPDATE Wares SET Amount = 2, MainQty = 7 WHERE Code = 10");
    Exec(*db, "INSERT INTO Wares_Bundling (Service_Code, Ware_Code, Amount) VALUES (12, 10, 2)");
    TWarehouseShopStorage warehouse(*db);
    EXPECT_EQ(warehouse.QtyFieldName(), "Amount") << "a store without a mode of its own";
    std::string source;
    // Captured by reference, so assigning to source below changes the column for the next call.
    warehouse.SetQtyFieldSource([&source] { return source; });
    const struct {
        const char* column;
        // Either column is accepted in any letter case, and the name is handed back as it was
        // spelled.
        double stock;
    } cases[] = {{"mainQty", 7}, {"amount", 2}, {"MAINQTY", 7}, {"Amount", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        source = c.column;
        EXPECT_EQ(warehouse.QtyFieldName(), c.column);
        EXPECT_DOUBLE_EQ(warehouse.GetCurrentQuantity(10), c.stock);
        // The fallback of -1 turns an absent ware into a failed comparison. The optional is what
        // lets a caller tell a ware that does not exist, such as 99, from one whose stock is 0.
        EXPECT_DOUBLE_EQ(warehouse.FindCurrentQuantity(10).value_or(-1), c.stock);
        EXPECT_FALSE(warehouse.FindCurrentQuantity(99).has_value());
        EXPECT_DOUBLE_EQ(warehouse.SelectBundlingItem(12).at(10).stock, c.stock);
    }
    // Only the two stock columns become part of a statement.
    for (const char* bad : {"Price", "Amount = 0, Price", "", "MainQty; DELETE FROM Wares"}) {
        SCOPED_TRACE(bad);
        source = bad;
        EXPECT_THROW(warehouse.QtyFieldName(), EInvalidOp);
        EXPECT_THROW(warehouse.GetCurrentQuantity(10), EInvalidOp);
        // A sale of 1 would fit both the 2 in Amount and the 7 in MainQty, so the exception can
        // come only from the column name. Both columns are then read directly to show that nothing
        // ran before the check.
        EXPECT_THROW(warehouse.Perform(Sale(10, -1), 0), EInvalidOp);
        EXPECT_DOUBLE_EQ(Amount(10), 2);
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(Query(*db, "SELECT MainQty FROM Wares WHERE Code = 10")), 7);
    }
}

TEST_F(WarehouseShopStorage, CodeGenerators)
{
    // The document tables and their line generators are the schema's.
    Exec(*db, "INSERT INTO waresInComings (Code, WareComingCode, WareCode) VALUES (40, 55, 10)");
    Exec(*db, "INSERT INTO wareComings (Code) VALUES (55)");
    Exec(*db, "INSERT INTO wareOps (Code, isComplete) VALUES (9, 0)");
    Exec(*db, "SET GENERATOR Gen_WaresInOps_Code TO 100");
    TWarehouseShopStorage warehouse(*db);
    warehouse.CheckCodeGenerators();
    auto gen = [&](const char* g) {
        // GEN_ID with a step of 0 gives the current value without moving the generator, so the
        // check does not disturb what it measures.
        return rtl::VarToInt64(Query(*db, std::string("SELECT GEN_ID(") + g + ", 0) FROM RDB$DATABASE"));
    };
    // A generator is only moved forward. It reaches 55 here, the one at 100 is not pulled back,
    // and the one whose tables have no rows stays at 0. Moving one back could hand out codes that
    // are already in use.
    EXPECT_EQ(gen("Gen_WaresInComings_Code"), 55);
    EXPECT_EQ(gen("Gen_WaresInOps_Code"), 100) << "a generator ahead stays";
    EXPECT_EQ(gen("Gen_WaresInMovings_Code"), 0);
    warehouse.CheckCodeGenerators();
    EXPECT_EQ(gen("Gen_WaresInComings_Code"), 55) << "a second run changes nothing";
}

}  // namespace
}  // namespace data

namespace data {
namespace {

// An installer that writes down what it is asked.
struct RecordingInstaller : IFireConfigInstaller {
    // Points to the test's own vector and does not own it. The vector is declared before the
    // storage in the test, so it outlives an installer that the storage holds.
    std::vector<std::string>* calls;
    explicit RecordingInstaller(std::vector<std::string>* c) : calls(c) {}
    void StartTransaction() override { calls->push_back("start"); }
    void CommitTransaction() override { calls->push_back("commit"); }
    // The flag is written into the text because it is what the test has to tell apart: false at
    // the start of an install, true when a resynchronisation empties the table.
    void ClearWares(bool flag) override { calls->push_back(flag ? "clear(true)" : "clear(false)"); }
    void InstallTradeObjects(const TRawConfigSection&) override { calls->push_back("trade objects"); }
    void InstallPropsForWares(const TRawConfigSection&) override { calls->push_back("props"); }
    void InstallWares(const TRawConfigSection&) override { calls->push_back("wares"); }
    void InstallWareUnits(const TRawConfigSection&) override { calls->push_back("units"); }
    void InstallWareGroups(const TRawConfigSection&) override { calls->push_back("groups"); }
    void DeleteItems(const TRawConfigSection&) override { calls->push_back("delete"); }
    void InstallAlcoWareTypes(const TRawConfigSection&) override { calls->push_back("alco"); }
    void InstallAltWareGroups(const TRawConfigSection&) override { calls->push_back("alt groups"); }
};

TEST_F(FbShopStorage, ConfigurationInstallDispatchesSections)
{
    std::vector<std::string> calls, log;
    TShopServices services{[] { return false; }, [] { return false; }};
    services.fireConfigInstaller = [&](const TConfigInstallLog&) { return std::make_unique<RecordingInstaller>(&calls); };
    // Gives the installed version by the name of its column: 7 for the wares, 0 for any other.
    // These are the old versions in the expected log lines.
    services.stationVersion = [](const std::string& column) { return column == "WareTableVer" ? 7 : 0; };
    TShopStorage s(nullptr, [this] { return std::make_unique<TFbShopStorageAdapter>(*db); }, services);
    std::string error;
    ASSERT_TRUE(s.Init(false, error));
    // Opens the install: the installer's transaction is started and ClearWares(false) is called
    // before a single section arrives.
    s.BeforeInstallConfig([&](const std::string& tag, const std::string& line) { log.push_back(tag + ": " + line); },
                          true);
    const std::int32_t flushes = s.FlushCount();
    // The cases run in this order on one install and share its state. The section with the marker
    // calls nothing itself, but it makes the wares section after it clear the table although its
    // own flag is false. Moving that last case ahead of the marker would change its result.
    struct Case {
        const char* name;
        TRawConfigSection section;
        std::vector<std::string> calls;
        std::vector<std::string> log;
    } cases[] = {
        {"units", {0x0C888802, 9, false}, {"units"},
         {"CI: Установка единиц измерений товаров, старая версия: 7, новая версия: 9"}},
        {"wares marked for resynchronisation", {0x0C444402, 10, true}, {"clear(true)", "wares"},
         {"CI: Установка товаров, старая версия: 7, новая версия: 10 (пересинхронизация)",
          "CI: Очистка таблицы товаров ввиду пересинхронизации"}},
        {"deleted items marked for resynchronisation install nothing", {0x0CDDDD03, 3, true}, {},
         {"CI: Установка удаленных параметров конфигурации, старая версия: 0, новая версия: 3 (пересинхронизация)"}},
        {"an unknown type", {0x01020304, 1, false}, {}, {}},
        {"the resynchronisation marker", {0x0D000006, 0, false}, {}, {}},
        {"wares after the marker clear without the log line", {0x0C444402, 11, false}, {"clear(true)", "wares"},
         {"CI: Установка товаров, старая версия: 7, новая версия: 11"}},
    };
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "clear(false)"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        // Both records are emptied before each section, so a case sees only its own calls and
        // lines.
        log.clear();
        // True is expected for an unknown type as well: it is passed over without a call or a log
        // line, and the install goes on.
        EXPECT_TRUE(s.InstallConfigSection(c.section));
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(log, c.log);
    }
    calls.clear();
    s.AfterInstallConfig();
    // The commit comes only here, after all sections, so the whole configuration is installed in
    // one transaction. The flush counter rises by exactly one from the value taken before the
    // sections.
    EXPECT_EQ(calls, (std::vector<std::string>{"commit"}));
    EXPECT_EQ(s.FlushCount(), flushes + 1);
    EXPECT_EQ(s.PickWareOrService("x"), -1) << "no picker";
}

}  // namespace
}  // namespace data

namespace data {
namespace {

// Fixture with reservations switched on. Ware 10 has 5 in stock, of which client 5 holds 2.004 and
// client 6 holds 1; ware 11 has 9, of which client 6 holds 1.
class FbClientReservations : public FbShopStorageBase {
protected:
    void SetUp() override
    {
        FbShopStorageBase::SetUp();
        // A fatal failure in the base SetUp returns only from that function. Without this check
        // the next lines could use a connection or storage that was never made.
        if (HasFatalFailure())
            return;
        Exec(*db, "INSERT INTO Wares (Code, Name, GroupCode, IsService, Price, Amount) VALUES (11, 'Кофе', 0, 0, 1, 9)");
        Exec(*db, "UPDATE Wares SET Amount = 5 WHERE Code = 10");
        // Client 5 holds 2.004 of ware 10; client 6 holds 1 of 10 and 1 of 11.
        Exec(*db, "INSERT INTO ReservingWares (Code, ClientCode) VALUES (1, 5)");
        Exec(*db, "INSERT INTO ReservingWares (Code, ClientCode) VALUES (2, 6)");
        Exec(*db, "INSERT INTO ReservingWaresDetails (Code, ReservingWaresCode, WareCode, WareQuantity) VALUES "
                  "(1, 1, 10, 2.004)");
        Exec(*db, "INSERT INTO ReservingWaresDetails (Code, ReservingWaresCode, WareCode, WareQuantity) VALUES "
                  "(2, 2, 10, 1)");
        Exec(*db, "INSERT INTO ReservingWaresDetails (Code, ReservingWaresCode, WareCode, WareQuantity) VALUES "
                  "(3, 2, 11, 1)");
        TShopServices services{[] { return false; }, [] { return false; }};
        services.reservingWareEnabled = [] { return true; };
        // Replaces the storage started by the base with one whose services switch reservations on.
        // The old one is destroyed by the assignment, and the seeded database is kept.
        storage = std::make_unique<TShopStorage>(
            nullptr, [this] { return std::make_unique<TFbShopStorageAdapter>(*db); }, services);
        std::string error;
        ASSERT_TRUE(storage->Init(false, error));
    }
    // Adds the buying client to a plain sale. A client of -1 stands for a buyer without a
    // reservation.
    TWareOp ClientSale(std::int32_t client, std::int32_t ware, double qty)
    {
        TWareOp op = Sale(ware, qty);
        op.clientCode = client;
        return op;
    }
    int Count(const std::string& sql) { return rtl::VarToInt(Query(*db, sql)); }
};

TEST_F(FbClientReservations, StockControlCountsOtherClientsAndASaleConsumesItsOwn)
{
    // With -1 the reservations of all clients are added: 2.004 + 1 = 3.004. Leaving client 5 out
    // gives 1, which is the part that limits client 5.
    EXPECT_DOUBLE_EQ(storage->GetReservedQtyForCln(10, -1), 3.004);
    EXPECT_DOUBLE_EQ(storage->GetReservedQtyExceptCln(10, 5), 1);
    // Someone without a reservation finds 5 - 3.004 available.
    EXPECT_FALSE(storage->Perform(ClientSale(-1, 10, -2), 0).ok);
    // Client 5 finds its own 2.004 on top of the free 1.996.
    EXPECT_TRUE(storage->Perform(ClientSale(5, 10, -2), 0).ok);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ReservingWares WHERE ClientCode = 5"), 0)
        << "0.004 left: the rows and the reservation go";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ReservingWaresDetails WHERE ReservingWaresCode = 1"), 0);
    // Client 6 uses up its 1 piece of ware 10, so that detail row goes. Its reservation keeps the
    // row for ware 11, and therefore its head row has to stay, unlike that of client 5.
    EXPECT_TRUE(storage->Perform(ClientSale(6, 10, -1), 0).ok);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ReservingWaresDetails WHERE ReservingWaresCode = 2"), 1)
        << "the reservation of ware 11 stays";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ReservingWares WHERE ClientCode = 6"), 1);
}

TEST_F(FbShopStorage, EcrListSoldWaresAndBoundStatements)
{
    TCheckRecord c;
    c.wsid = 1;
    c.checkTime = rtl::TDateTime(46000.25);
    c.paymentId = 0;
    const std::int32_t sale = storage->RecordCheck(c);
    // The same record is stored again as a return, giving two cash checks that differ in direction
    // and id.
    c.isReturn = true;
    const std::int32_t ret = storage->RecordCheck(c);
    // The last number is the cost of the whole line, from which the price is derived: 150 / 3 =
    // 50. The original price is set 2 higher, and that difference is what the cash register list
    // must show later as the discount.
    for (const auto& [check, ware, amount, cost] : std::vector<std::tuple<int, int, double, double>>{
             {sale, 10, 3, 150}, {sale, 12, 1, 300}, {ret, 10, 2, 100}}) {
        TSellRecord s;
        s.checkId = check;
        s.timeStamp = c.checkTime;
        s.isReturn = check == ret;
        s.wareCode = ware;
        s.amount = amount;
        s.price = cost / amount;
        s.origPrice = rtl::Currency::FromDouble(cost / amount + 2);
        s.cost = cost;
        s.ecrSection = 3;
        storage->RecordSell(s);
    }
    const auto check = storage->LoadWareCheck(sale);
    ASSERT_TRUE(check.has_value());
    // Only the sale check was loaded, so the list has its two lines and nothing from the return.
    // The price of 50, the discount of 2 and the VAT rate of 20 are brought together from the sale
    // and from the ware.
    const auto list = storage->BuildEcrWareList(*check);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].item.name, "Чай");
    EXPECT_DOUBLE_EQ(list[0].item.price, 50);
    EXPECT_NEAR(list[0].item.pricedsc, 2, 1e-9);
    EXPECT_DOUBLE_EQ(list[0].item.vat, 20);

    std::vector<TSoldGroupRow> groups;
    std::vector<TSoldWareRow> wares;
    storage->LoadSoldWares(groups, wares);
    ASSERT_EQ(wares.size(), 2u);
    EXPECT_EQ(wares[0].code, 10);
    // The sums follow the same sign rule: 150 - 100 = 50 for ware 10. With 300 for the service,
    // group 0 comes to 350, so the group total covers services as well.
    EXPECT_DOUBLE_EQ(wares[0].cashSellQuantity, 1) << "the return of 2 counts negative";
    EXPECT_EQ(wares[0].cashSellSum, rtl::Currency::FromInt(50));
    EXPECT_EQ(wares[1].code, 12);
    EXPECT_TRUE(wares[1].isService);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, "root");
    EXPECT_EQ(groups[0].cashSellSum, rtl::Currency::FromInt(350));

    TWareInfoCache cache(*storage);
    EXPECT_EQ(cache.Get(10).unitName, "шт");
    // A sold ware may have been deleted since. The cache then gives a placeholder name with the
    // code in it, so a report can still show the line.
    EXPECT_EQ(cache.Get(55).name, "<удаленный товар 55>");

    const std::string hostile = "x'; DELETE FROM Wares; --";
    // The format marks are filled from values, and the text with a quote and a statement in it
    // must arrive in the column unchanged.
    storage->ExecSQLFmt("UPDATE Wares SET Description = %s WHERE Code = %d", {Variant(hostile), Variant(10)});
    EXPECT_EQ(rtl::VarToStr(Query(*db, "SELECT Description FROM Wares WHERE Code = 10")), hostile);
    // The lines are given without spaces at their ends, so they have to be joined with a separator
    // to make a valid statement. The value of 4 goes in through the parameter mark.
    storage->ExecSQL(std::vector<std::string>{"UPDATE Wares", "SET MinRemainder = ?", "WHERE Code = 10"},
                     {Variant(4)});
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(Query(*db, "SELECT MinRemainder FROM Wares WHERE Code = 10")), 4);
}

// Adds a group tree in which some groups leave a value unset, so that tests can see where each
// value is inherited from. Ware 20 sits in group 4, two levels below the root, and ware 21 in
// group 8, directly below it.
class WarehouseReports : public FbShopStorageBase {
protected:
    void SetUp() override
    {
        FbShopStorageBase::SetUp();
        // 0 (section 2) > 2 (section 5, tax 3, extra 7) > 4 > 6 (extra 0); 8 beside them.
        for (const char* sql : {
                 "UPDATE WareGroups SET TaxSystem = 1, LocalGroupExtra = 99, NotAutoChangePrice = 1 WHERE GroupCode "
                 "= 0",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName, EcrSection, TaxSystem, "
                 "LocalGroupExtra) VALUES (2, 0, 'a', 5, 3, 7)",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (4, 2, 'b')",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName, LocalGroupExtra) VALUES (6, 4, "
                 "'c', 0)",
                 "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (8, 0, 'd')",
                 "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, Price, Amount) VALUES (20, 'Вода', 4, "
                 "1, 0, 10, 5)",
                 "INSERT INTO Wares (Code, Name, GroupCode, IsService, Price, Amount) VALUES (21, 'Сок', 8, 0, 10, "
                 "5)",
             })
            Exec(*db, sql);
    }
};

TEST_F(WarehouseReports, LoadWareTakesTheOwnGroupSectionAndTheTreeTax)
{
    TWarehouseShopStorage warehouse(*db);
    struct Case {
        std::int32_t code;
        std::int32_t section;
        std::uint8_t tax;
    } cases[] = {
        {20, 2, 3},   // group 4 has no section of its own: the default (group 0's), not the inherited 5
        {21, 2, 1},   // group 8: tax from group 0
        {10, 2, 1},   // group 0 has section 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TWareRecord rec;
        ASSERT_TRUE(warehouse.LoadWare(c.code, rec, 0, true));
        EXPECT_EQ(rec.EcrSection, c.section);
        EXPECT_EQ(rec.TaxSystem, c.tax);
        // The warehouse leaves this flag false even for wares 10 and 20, whose unit is marked as a
        // piece in the unit table.
        EXPECT_FALSE(rec.UnitIsPiece);
    }
    // The contrast on the same ware: the workstation climbs from group 4 to group 2 and finds
    // section 5, where the warehouse took 2.
    ASSERT_TRUE([&] {
        TWareRecord rec;
        return storage->LoadWare(20, rec, 0, true) && rec.EcrSection == 5 && rec.UnitIsPiece;
    }()) << "the workstation inherits the section and reads the unit";
    TWareRecord missing;
    EXPECT_FALSE(warehouse.LoadWare(77, missing, 0, false));
}

// The wares of a document's lines in one select, for the workstation's
// storage and for the warehouse's: each as LoadWare gives it (the group
// tree walked, the warehouse's own section and tax), a ware named twice
// once, a missing ware left out.
TEST_F(WarehouseReports, LoadWaresFromGivesWhatLoadWareGives)
{
    // Extends the chain to 9, 6, 4, 2, 0, so values for ware 22 may have to come from several
    // levels up. Ware 22 has a section of its own, and ware 23 names unit 99, which is not in the
    // unit table: a join that dropped such rows would lose it.
    Exec(*db, "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName, MarkTypeCode) VALUES (9, 6, 'e', 4)");
    Exec(*db, "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, Price, Amount, NDS, EcrSection, IsAlco, "
              "AlcoVolume, ExtIdentifier) VALUES (22, 'Квас', 9, 1, 0, 12.34, 3, 10, 7, 1, 0.5, 'К-22')");
    Exec(*db, "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, Price) VALUES (23, 'Морс', 6, 99, 0, 5)");
    Exec(*db, "INSERT INTO WareComings (code, dateTime) VALUES (40, '2026-01-01 00:00:00')");
    int line = 400;
    // Seven lines name six different codes. 22 appears twice and 77 is not a ware, which leaves
    // five records.
    for (const int ware : {22, 20, 21, 22, 23, 10, 77})
        Exec(*db, "INSERT INTO WaresInComings (code, wareComingCode, wareCode, incPrice) VALUES (" +
                      std::to_string(line++) + ", 40, " + std::to_string(ware) + ", 1)");
    TWarehouseShopStorage warehouse(*db);
    for (TShopStorage* s : {static_cast<TShopStorage*>(storage.get()), static_cast<TShopStorage*>(&warehouse)}) {
        SCOPED_TRACE(s == &warehouse ? "warehouse" : "workstation");
        // The caller supplies the source and the condition as SQL text, with the ware table under
        // the alias w, and the document code as a bound value.
        const std::map<std::int32_t, TWareRecord> all = s->LoadWaresFrom(
            "FROM WaresInComings l JOIN Wares w ON w.Code = l.wareCode", "l.wareComingCode = ?", {Variant(40)}, 0);
        ASSERT_EQ(all.size(), 5u) << "22 once, 77 missing";
        EXPECT_FALSE(all.contains(77));
        for (const auto& [code, got] : all) {
            SCOPED_TRACE(code);
            TWareRecord one;
            // LoadWare is the measure here: no expected values are written out, so the two ways of
            // loading must agree field by field, each within its own storage. A field added to the
            // record needs a line below to be covered.
            ASSERT_TRUE(s->LoadWare(code, one, 0, true));
            EXPECT_EQ(got.Code, one.Code);
            EXPECT_EQ(got.Name, one.Name);
            EXPECT_EQ(got.GroupCode, one.GroupCode);
            EXPECT_EQ(got.GroupName, one.GroupName);
            EXPECT_EQ(got.EcrSection, one.EcrSection);
            EXPECT_EQ(got.UnitsName, one.UnitsName);
            EXPECT_EQ(got.UnitsCode, one.UnitsCode);
            EXPECT_EQ(got.UnitIsPiece, one.UnitIsPiece);
            EXPECT_EQ(got.HasVat, one.HasVat);
            EXPECT_EQ(got.VatRate, one.VatRate);
            EXPECT_EQ(got.TaxSystem, one.TaxSystem);
            EXPECT_EQ(got.MarkTypeCode, one.MarkTypeCode);
            EXPECT_EQ(got.IsAlco, one.IsAlco);
            EXPECT_EQ(got.AlcoVolume, one.AlcoVolume);
            EXPECT_EQ(got.ExtIdentifier, one.ExtIdentifier);
            EXPECT_EQ(got.Price, one.Price);
            EXPECT_EQ(got.SelfPrice, one.SelfPrice);
            EXPECT_EQ(got.AgentOwnerContractorID, one.AgentOwnerContractorID);
            EXPECT_EQ(got.WithOutEnteringMarkDate, one.WithOutEnteringMarkDate);
        }
        // Guards against both ways returning equally empty records, which the comparison above
        // would not notice.
        EXPECT_EQ(all.at(22).Name, "Квас");
        EXPECT_EQ(all.at(22).GroupName, "e");
    }
}

TEST_F(WarehouseReports, GroupTreeValues)
{
    TWarehouseShopStorage warehouse(*db);
    struct Case {
        std::int32_t group;
        double extra;
    } extras[] = {{2, 7}, {4, 7}, {6, 7}, {8, 0} /* group 0 is not climbed into */, {0, 99}, {77, 0}};
    for (const auto& c : extras)
        EXPECT_DOUBLE_EQ(warehouse.GetWareLocalGroupExtraByGroupCode(c.group), c.extra) << c.group;
    TWareRecord rec;
    rec.GroupCode = 6;
    EXPECT_DOUBLE_EQ(warehouse.GetWareLocalGroupExtra(rec), 7);

    // This setting does take the root into account, unlike the extra above: ware 20 climbs from
    // group 4 through 2 to 0, and changing the root alone changes its answer.
    EXPECT_EQ(warehouse.GetNotAutoChangePriceStatusOfWare(20), 1) << "climbed to group 0";
    Exec(*db, "UPDATE WareGroups SET NotAutoChangePrice = 0 WHERE GroupCode = 0");
    EXPECT_EQ(warehouse.GetNotAutoChangePriceStatusOfWare(20), 0);

    // The last argument limits the change to the groups below. Groups 4 and 6 get the value at any
    // depth, while group 2 itself, its parent and its neighbour stay at 0.
    warehouse.ChangeGroupExpiryDateControl(2, 1, true);
    struct Expiry {
        std::int32_t group, value;
    } afterChildren[] = {{0, 0}, {2, 0}, {4, 1}, {6, 1}, {8, 0}};
    for (const auto& e : afterChildren)
        EXPECT_EQ(rtl::VarToInt(Query(*db, "SELECT ExpiryDateControl FROM WareGroups WHERE GroupCode = " +
                                               std::to_string(e.group))),
                  e.value)
            << "children only, group " << e.group;
    // With false the starting group is changed too, and the groups below are still included: ware
    // 20 in group 4 reads 2 now, where it would have read 1 before.
    warehouse.ChangeGroupExpiryDateControl(2, 2, false);
    EXPECT_EQ(rtl::VarToInt(Query(*db, "SELECT ExpiryDateControl FROM WareGroups WHERE GroupCode = 2")), 2);
    EXPECT_EQ(warehouse.GetGroupExpiryDateControlStatusOfWare(20), 2);
    EXPECT_EQ(warehouse.GetGroupExpiryDateControlStatusOfWare(21), 0);

    // A loop in the tree ends the walk instead of hanging it.
    Exec(*db, "UPDATE WareGroups SET ParentGroupCode = 6 WHERE GroupCode = 2");
    // Group 2 now hangs below its own descendant, so the circle is 2, 4, 6 and back to 2. The
    // downward walk must still reach group 6 and stop, and the upward walk from 6 finds the 7 at
    // group 2.
    warehouse.ChangeGroupExpiryDateControl(2, 3, false);
    EXPECT_EQ(rtl::VarToInt(Query(*db, "SELECT ExpiryDateControl FROM WareGroups WHERE GroupCode = 6")), 3);
    EXPECT_DOUBLE_EQ(warehouse.GetWareLocalGroupExtraByGroupCode(6), 7);
}

TEST_F(WarehouseReports, IncomesAndProviderPeriod)
{
    TWarehouseShopStorage warehouse(*db);
    EXPECT_DOUBLE_EQ(warehouse.GetLastExternalIncomeWarePrice(20), 0) << "no receipt";
    // A fixed moment instead of the clock, so the day counts below come out the same on any date.
    const rtl::TDateTime now = rtl::EncodeDateTime(2026, 6, 30, 12, 0, 0, 0);
    // Provider 1: receipts on days now-100, now-40, now-10; provider 2: one.
    for (const auto& [code, provider, daysBack, ware, price] : std::vector<std::tuple<int, int, int, int, double>>{
             {1, 1, 100, 20, 3}, {2, 1, 40, 20, 4}, {3, 1, 10, 21, 9}, {4, 2, 5, 20, 1.5}}) {
        Exec(*db, "INSERT INTO WareComings (code, providerCode, dateTime) VALUES (" + std::to_string(code) + ", " +
                      std::to_string(provider) + ", '" +
                      TWarehouseShopStorage::DateTimeToStr(rtl::TDateTime(now.Value() - daysBack)) + "')");
        Exec(*db, "INSERT INTO WaresInComings (code, wareComingCode, wareCode, incPrice) VALUES (" +
                      std::to_string(code) + ", " + std::to_string(code) + ", " + std::to_string(ware) + ", " +
                      std::to_string(price) + ")");
    }
    // Ware 20 was received at 3, 4 and 1.5, the last of these 5 days ago from another provider.
    // The newest date decides, not the provider or the highest price.
    EXPECT_DOUBLE_EQ(warehouse.GetLastExternalIncomeWarePrice(20), 1.5) << "the latest receipt of the ware";
    EXPECT_DOUBLE_EQ(warehouse.GetLastExternalIncomeWarePrice(21), 9);
    // The period is the days from the first receipt counted up to now, divided by the number of
    // receipts and cut to whole days: 100 / 3 gives 33. One month back from 30 June is 30 May, and
    // the last receipt before that is the one 40 days ago, so two receipts count and 40 / 2 = 20.
    // With fewer than two receipts the answer is 0.
    struct Case {
        std::int32_t provider, months, days;
    } cases[] = {
        {1, 12, 33},  // all three: 100 days / 3
        {1, 1, 20},   // from the last receipt at or before a month back (now-40): 40 / 2
        {1, 0, 0},    // only the last receipt
        {2, 12, 0},   // one receipt
        {3, 12, 0},   // none
    };
    for (const Case& c : cases)
        EXPECT_EQ(warehouse.GetProviderPlanningPeriod(c.provider, c.months, now), c.days)
            << c.provider << " " << c.months;
}

TEST_F(WarehouseReports, SoldQuantityInAPeriod)
{
    TWarehouseShopStorage warehouse(*db);
    // Two closed intervals, on this day and two days later, hold 4 and 6 pieces. The sales of the
    // shift still open follow on the third day in another table, and the method has to add up both
    // sources.
    const double day = 46000;
    Exec(*db, "INSERT INTO relay_sell_intervals VALUES (1, 1, '" +
                  TWarehouseShopStorage::DateTimeToStr(rtl::TDateTime(day)) + "', '" +
                  TWarehouseShopStorage::DateTimeToStr(rtl::TDateTime(day + 0.5)) + "')");
    Exec(*db, "INSERT INTO relay_sell_intervals VALUES (2, 1, '" +
                  TWarehouseShopStorage::DateTimeToStr(rtl::TDateTime(day + 2)) + "', '" +
                  TWarehouseShopStorage::DateTimeToStr(rtl::TDateTime(day + 2.5)) + "')");
    Exec(*db, "INSERT INTO relay_sell_details (interval_code, ws_id, ware_code, amount) VALUES (1, 1, 20, 4)");
    Exec(*db, "INSERT INTO relay_sell_details (interval_code, ws_id, ware_code, amount) VALUES (2, 1, 20, 6)");
    // What counts is the amount less the returned part, but not below zero: 2 - 0.5 = 1.5 for the
    // first sale, and 0 instead of -4 for the second, which has more returned than sold.
    for (const auto& [time, amount, returned] :
         std::vector<std::tuple<double, double, double>>{{day + 3, 2, 0.5}, {day + 3.1, 1, 5}}) {
        TSellRecord s;
        s.timeStamp = rtl::TDateTime(time);
        s.wareCode = 20;
        s.amount = amount;
        storage->RecordSell(s);
        // The rows are told apart by their amount, so the sales in the list above need different
        // amounts; equal ones would overwrite each other's returns.
        Exec(*db, "UPDATE wareSell SET returnedAmount = " + std::to_string(returned) +
                      " WHERE amount = " + std::to_string(amount));
    }
    // The end comes before the start, in the order of the method's parameters, and 0 leaves that
    // side open. The last case starts at day + 2.9, after the second interval closed at day + 2.5,
    // so only the 1.5 of the open shift remains.
    struct Case {
        const char* name;
        double end, start, sold;
    } cases[] = {
        {"open bounds", 0, 0, 4 + 6 + 1.5},
        {"the first day", day + 1, day, 4},
        {"from the second interval on", 0, day + 1, 6 + 1.5},
        {"the open shift only", day + 4, day + 2.9, 1.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(warehouse.GetSoldWareQuantity(20, rtl::TDateTime(c.end), rtl::TDateTime(c.start)), c.sold)
            << c.name;
}

// The text is pasted into statements, so its shape is fixed: every part is padded with zeros, and
// milliseconds have three digits, 89 becoming .089. The second case checks that 999 milliseconds
// on the last second of a year are not rounded into the next one.
TEST(WarehouseDateTimeText, FormatsForStatements)
{
    struct Case {
        rtl::TDateTime value;
        const char* text;
    } cases[] = {
        {rtl::EncodeDateTime(2026, 3, 4, 5, 6, 7, 89), "2026-03-04 05:06:07.089"},
        {rtl::EncodeDateTime(1999, 12, 31, 23, 59, 59, 999), "1999-12-31 23:59:59.999"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TWarehouseShopStorage::DateTimeToStr(c.value), c.text);
}

}  // namespace
}  // namespace data
