// The shop storage on a catalogue of 50 000 wares, on the station's desktop
// tables and on an embedded Firebird trade database: FindWareByBarCode and
// LoadWare of random wares beside a bare indexed select of the same row
// with its unit and its group on the same connection (a load must read
// both: the ware's row alone did less than the path must and was an
// unfair floor), and Perform of a 10-line sale beside the bare
// updates it makes (one transaction each).
//
// Usage: bench_shop [wares] [lookups] [sales]   (defaults 50000 2000 200)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "data/db/station_schema.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_transaction.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/variant_convert.h"

#include "bench_firebird.h"
#include "bench_scratch.h"
#include "bench_timing.h"

namespace {

using bench::Millis;
using rtl::Variant;

// Set by main before either run starts and then shared by both sides, so the desktop and Firebird
// figures rest on the same counts.
int wares = 50000, lookups = 2000, sales = 200;

// Both times are totals over the whole loop. A ratio above 1 means the storage took longer than
// the bare statements; a bare time of zero prints 0.00 instead of dividing by it.
void Row(const char* what, const char* side, double ours, double peer)
{
    std::printf("%-8s %-30s ours %9.1f ms   bare %9.1f ms   ratio %.2f\n", side, what, ours, peer,
                peer > 0 ? ours / peer : 0.0);
}

// Code 7 gives "461000000007". The Firebird fill builds the same text in SQL, so a change to this
// pattern has to be made there too, or the lookups find nothing.
std::string Barcode(int code) { return "46" + std::to_string(1000000000 + code); }

// The adapter passed in is the storage's own, which puts the bare statements on the same
// connection as the calls they are compared with. Each pair runs the storage first, then the bare
// side over the same codes.
void Measure(const char* side, data::TShopStorage& storage, data::TShopStorageAdapter& a)
{
    // The fixed seed makes the drawn codes repeat from run to run, and the desktop and Firebird
    // measurements get the same sequence.
    std::mt19937 random(11);
    std::vector<int> codes(static_cast<std::size_t>(lookups));
    // The remainder plus one stays within 1..wares, the codes both fills insert. With 50000 wares
    // a draw of 123456 leaves 23456 and gives code 23457. A code may be drawn more than once.
    for (int& c : codes)
        c = 1 + static_cast<int>(random() % static_cast<unsigned>(wares));
    long found = 0, bareFound = 0;
    const double find = Millis([&] {
        for (int c : codes) {
            std::int32_t ware, unit;
            double multiplier;
            bool ambiguous;
            // Only the return value counts here. The barcode text is built inside the timed loop
            // on both sides, so its cost weighs equally.
            found += storage.FindWareByBarCode(Barcode(c), ware, unit, multiplier, ambiguous) ? 1 : 0;
        }
    });
    const double bareFind = Millis([&] {
        for (int c : codes)
            bareFound += a.Query("SELECT WareCode FROM barCodes WHERE BarCode = ?", {Variant(Barcode(c))}).Rows.size();
    });
    Row("FindWareByBarCode", side, find, bareFind);
    data::TWareRecord r;
    const double load = Millis([&] {
        for (int c : codes)
            storage.LoadWare(c, r, 0, true);
    });
    const double bareLoad = Millis([&] {
        // The joins are LEFT because both fills leave Units null and UnitDict gets no rows: the
        // ware still comes back, with null unit columns, while group 0 is really found.
        for (int c : codes)
            a.Query("SELECT w.*, u.Name, u.IsPiece, g.* FROM Wares w LEFT JOIN UnitDict u ON u.Code = w.Units "
                    "LEFT JOIN WareGroups g ON g.GroupCode = w.GroupCode WHERE w.Code = ?",
                    {Variant(c)});
    });
    Row("LoadWare", side, load, bareLoad);
    const double perform = Millis([&] {
        for (int s = 0; s < sales; ++s) {
            // The operation is built anew for each sale inside the timed loop, so filling its ten
            // lines is part of the measured cost.
            data::TWareOp op(data::wokQuantityChange,
                             data::WareOpFlag(data::wofQuantity) | data::WareOpFlag(data::wofControlRemainders));
            for (int l = 0; l < 10; ++l) {
                data::TWareForOp& line = op.Add();
                line.code = codes[static_cast<std::size_t>((s * 10 + l) % lookups)];
                line.quantity = -1;
            }
            storage.Perform(op, 0);
        }
    });
    const double bare = Millis([&] {
        for (int s = 0; s < sales; ++s) {
            a.StartTransaction();
            for (int l = 0; l < 10; ++l)
                a.Exec("UPDATE Wares SET Amount = Amount - 1 WHERE Code = ?",
                       {Variant(codes[static_cast<std::size_t>((s * 10 + l) % lookups)])});
            a.CommitTransaction();
        }
    });
    Row("Perform, 10-line sale", side, perform, bare);
    // Each barcode is inserted once, so both counters must equal lookups. A mismatch means the
    // times above it were measured on failed or multiple matches; it is only reported, after the
    // rows are printed.
    if (found != lookups || bareFound != lookups)
        std::printf("%s: lookups missed (%ld, %ld of %d)\n", side, found, bareFound, lookups);
}

void Desktop()
{
    // Declared before the connection and so destroyed after it: the database is let go before the
    // scratch run ends.
    bench::TScratchRun run("shop");
    db::TSqliteDeskConnection connection(run.Folder() + "/station.db3");
    data::stationdb::CreateStationSchema(connection);
    // One transaction holds the whole fill. SQLite would otherwise commit every insert by itself,
    // 100001 commits for 50000 wares.
    connection.BeginTransaction();
    connection.Exec("INSERT INTO WareGroups (GroupCode, GroupName, EcrSection) VALUES (0, 'root', 1)");
    for (int c = 1; c <= wares; ++c) {
        connection.Exec("INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, Price, AvgSelfPrice, Amount) "
                        "VALUES (?, ?, 0, NULL, 0, 10, 5, 1000000)",
                        {Variant(c), Variant("Товар " + std::to_string(c))});
        connection.Exec("INSERT INTO barCodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES (?, ?, 1, "
                        "1, 0)",
                        {Variant(Barcode(c)), Variant(c)});
    }
    connection.Commit();
    // The first factory serves the desktop tables and the second is left null; Firebird() does the
    // reverse. The lambda holds the connection by reference, so the connection must outlive the
    // storage.
    data::TShopStorage storage([&] { return std::make_unique<data::TDeskShopStorageAdapter>(connection); }, nullptr,
                               data::TShopServices{[] { return false; }, [] { return false; }});
    std::string error;
    storage.Init(true, error);
    Measure("desktop", storage, storage.Adapter());
}

void Firebird()
{
    data::TibcDatabase db;
    const std::string folder = bench::OpenNewBenchDatabase(db, "bench_shop", "trade.fdb");
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    for (const std::string& sql : {
             std::string("CREATE TABLE Wares (Code INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(128), GroupCode INTEGER, "
                         "Units INTEGER, NDS DOUBLE PRECISION, IsService SMALLINT, Price NUMERIC(18,4), AvgSelfPrice "
                         "DOUBLE PRECISION, Amount DOUBLE PRECISION, InitialRemainder DOUBLE PRECISION, Income DOUBLE "
                         "PRECISION, Discard DOUBLE PRECISION, EcrSection INTEGER, CashlessEcrSection INTEGER, "
                         "EcrItemType INTEGER, is_disabled SMALLINT, Sale_Only_In_Bundling SMALLINT, EnableFreePrice "
                         "SMALLINT, AnalogGroupCode INTEGER, ManufacturerCode INTEGER, IsAlco SMALLINT, "
                         "AlcoWareTypeCode INTEGER, AlcoVolume DOUBLE PRECISION, AlcoImporterCode INTEGER, "
                         "ExtIdentifier VARCHAR(64), OriginId INTEGER, WareType INTEGER, WriteOffNorm DOUBLE "
                         "PRECISION, ForbidIncome SMALLINT)"),
             std::string("CREATE TABLE WareGroups (GroupCode INTEGER NOT NULL PRIMARY KEY, ParentGroupCode INTEGER, "
                         "GroupName VARCHAR(64), EcrSection INTEGER, CashlessEcrSection INTEGER, TaxSystem SMALLINT, "
                         "MarkTypeCode INTEGER, AgentAttribute INTEGER, AGENTOWNERCONTRACTORID INTEGER, "
                         "WithOutEnteringMarkDate DOUBLE PRECISION)"),
             std::string("CREATE TABLE UnitDict (Code INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(32), IsPiece "
                         "INTEGER)"),
             std::string("CREATE TABLE barCodes (barCode VARCHAR(128), wareCode INTEGER, unitCode INTEGER, "
                         "multiplier DOUBLE PRECISION, isInternal SMALLINT)"),
             std::string("CREATE INDEX ByBarCode ON barCodes (barCode)"),
         }) {
        // Firebird carries out table definitions at commit. Committing after each statement lets
        // the closing CREATE INDEX find the barCodes table in place.
        tr.Start();
        tr.ExecuteImmediate(sql);
        tr.Commit();
    }
    tr.Start();
    tr.ExecuteImmediate("INSERT INTO WareGroups (GroupCode, GroupName, EcrSection) VALUES (0, 'root', 1)");
    // The loop runs inside the server as one statement, which spares a client call per row. Units
    // is not listed and stays null, as in the desktop fill.
    tr.ExecuteImmediate("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= " + std::to_string(wares) +
                        ") DO BEGIN INSERT INTO Wares (Code, Name, GroupCode, IsService, Price, AvgSelfPrice, "
                        "Amount) VALUES (:i, 'W' || :i, 0, 0, 10, 5, 1000000); INSERT INTO barCodes (barCode, "
                        "wareCode, unitCode, multiplier, isInternal) VALUES ('46' || (1000000000 + :i), :i, 1, 1, "
                        "0); i = i + 1; END END");
    // The rows must be committed before the storage reads them, as other transactions can't see
    // uncommitted work.
    tr.Commit();
    data::TShopStorage storage(nullptr, [&] { return std::make_unique<data::TFbShopStorageAdapter>(db); },
                               data::TShopServices{[] { return false; }, [] { return false; }});
    std::string error;
    if (!storage.Init(false, error)) {
        std::printf("Firebird: %s\n", error.c_str());
        return;
    }
    // Both sides in one open transaction, so the bare side pays no start
    // and commit per statement either.
    storage.StartTransaction();
    Measure("Firebird", storage, storage.Adapter());
    storage.CommitTransaction();
    std::error_code ignored;
    // The database is closed before its folder is removed, since an open file can block deletion.
    // The error_code overload keeps a failed removal from throwing.
    db.Close();
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace

int main(int argc, char** argv)
{
    // Arguments go by position, so giving the number of sales means giving the first two as well;
    // those left out keep their defaults.
    if (argc > 1)
        wares = std::atoi(argv[1]);
    if (argc > 2)
        lookups = std::atoi(argv[2]);
    if (argc > 3)
        sales = std::atoi(argv[3]);
    std::printf("catalogue of %d wares, %d lookups, %d sales of 10 lines\n", wares, lookups, sales);
    Desktop();
    Firebird();
    return 0;
}
