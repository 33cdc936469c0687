// The warehouse program's scanned-text lookup (FindWareByBarCodeCheckMulti)
// over a trade database of 50 000 wares with own barcodes and 100 000
// extra barcodes, through the warehouse database module as the program
// runs it: a found own barcode, a found extra barcode, a weight barcode
// and a miss. The peer: the bare select that finds the same row, prepared
// once and run again with its value in one read transaction, the same
// select in a transaction of its own, and the same select prepared anew in
// a transaction of its own. The ratio is to the last: the module prepares
// each select for its call and lets it go (a statement left prepared
// holds its tables against the trade database's upgrade in another
// program), so a look-up cannot do with less; the floor was the prepared
// select in its own transaction before. Each figure is the fastest of five
// turns taken in turn with the others, so a slow stretch of a shared host
// moves no side alone. An optional argument scales the row counts (0.1: a
// tenth).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_firebird.h"
#include "data/db/station_demo.h"
#include "data/firebird/ib_statement.h"
#include "data/modules/warehouse_dbm.h"
#include "data/tradedb/trade_schema.h"
#include "platform/os/folders.h"
#include "warehouse/shell/data_services.h"

namespace {

using rtl::Variant;

// Microseconds a call: repeated until a tenth of a second or 400 calls.
double MicrosPerCall(const std::function<void()>& body)
{
    const auto start = std::chrono::steady_clock::now();
    int calls = 0;
    double elapsed = 0;
    do {
        body();
        ++calls;
        elapsed = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    } while (calls < 400 && elapsed < 100000);
    return elapsed / calls;
}

void Exec(data::TibcDatabase& db, const std::string& sql)
{
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.Start();
    tr.ExecuteImmediate(sql);
    tr.Commit();
}

std::string Digits(long value, int width)
{
    std::string text = std::to_string(value);
    return std::string(static_cast<size_t>(width) - text.size(), '0') + text;
}

struct TCase {
    const char* name;
    std::string text;
    const char* peerSql;
    Variant peerValue;
};

void Measure(warehouse::TDataServices& services, data::TibcDatabase& db, const std::vector<TCase>& cases)
{
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.Start();
    for (const TCase& c : cases) {
        const warehouse::TBarcodeWare found = services.FindWareByBarCodeCheckMulti(c.text);
        data::TibcStatement st;
        st.SetDatabase(&db);
        st.SetTransaction(&tr);
        st.SetSQL(c.peerSql);
        st.Prepare();
        double ours = 1e300, peer = 1e300, peerShort = 1e300, peerFresh = 1e300;
        for (int turn = 0; turn < 5; ++turn) {
            ours = std::min(ours, MicrosPerCall([&] { services.FindWareByBarCodeCheckMulti(c.text); }));
            peer = std::min(peer, MicrosPerCall([&] {
                st.Open({c.peerValue});
                while (st.FetchNext()) {
                }
                st.Close(false);
            }));
            // The same select with a transaction of its own, as the module
            // runs a select outside a write block.
            tr.Commit();
            peerShort = std::min(peerShort, MicrosPerCall([&] {
                tr.Start();
                st.Open({c.peerValue});
                while (st.FetchNext()) {
                }
                st.Close(false);
                tr.Commit();
            }));
            peerFresh = std::min(peerFresh, MicrosPerCall([&] {
                data::TibcStatement fresh;
                fresh.SetDatabase(&db);
                fresh.SetTransaction(&tr);
                fresh.SetSQL(c.peerSql);
                tr.Start();
                fresh.Open({c.peerValue});
                while (fresh.FetchNext()) {
                }
                fresh.Close(false);
                tr.Commit();
            }));
            tr.Start();
        }
        std::printf("  %-15s ware %6d   ours %8.1f us   bare select %6.1f us, in its own transaction %6.1f us, "
                    "prepared anew there %6.1f us   ratio %.2f\n",
                    c.name, found.Code, ours, peer, peerShort, peerFresh, ours / peerFresh);
    }
    tr.Commit();
}

void Run(const std::string& folder, const std::string& path, long wares, long barcodes);

}  // namespace

int main(int argc, char** argv)
{
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const long wares = static_cast<long>(50000 * scale);
    const long barcodes = static_cast<long>(100000 * scale);
    const std::string folder = bench::FirebirdBenchFolder("bench_warehouse_barcode");
    const std::string path = folder + "/trade.fdb";
    {
        data::CreateFirebirdDatabase(path);
        data::TibcDatabase db;
        db.ConnectParams().SetPath(path);
        db.ConnectParams().SetCharacterSet("WIN1251");
        db.Open();
        data::tradedb::CreateCurrentTradeSchema(db);
        Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(wares) +
                     ") DO BEGIN INSERT INTO Wares (Code, Name, GroupCode, Units, BarCode) VALUES (:I, 'Товар ' || :I, "
                     "MOD(:I, 50) + 1, 1, '46' || LPAD(:I, 11, '0')); I = I + 1; END END");
        Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(barcodes) +
                     ") DO BEGIN INSERT INTO Barcodes (BarCode, WareCode, UnitCode, Multiplier) VALUES ('48' || "
                     "LPAD(:I, 11, '0'), MOD(:I, " + std::to_string(wares) + ") + 1, 1, 6); I = I + 1; END END");
        db.Close();
    }
    Run(folder, path, wares, barcodes);
    os::RemoveTree(folder);
    return 0;
}

namespace {

void Run(const std::string& folder, const std::string& path, long wares, long barcodes)
{
    const data::stationdb::TDemoStation station = data::stationdb::BuildDemoStation(folder + "/station/");
    os::ForceFolders(folder + "/tmp");
    data::TDbmEnvironment env;
    env.InstallDir = [&] { return station.StationFolder + "data/"; };
    env.DataDir = [&] { return station.StationFolder + "data/"; };
    env.DbDir = [&] { return station.DbFolder; };
    env.TempDir = [&] { return folder + "/tmp/"; };
    env.MainComputerName = [] { return std::string("KASSA1"); };
    env.ThisComputerName = [] { return std::string("KASSA1"); };
    env.ProgramFileName = [] { return std::string("skladarFB"); };
    env.FirebirdPath = [&] { return path; };
    env.FirebirdLoginSettings = [] { return data::FirebirdLogin(); };
    env.SqliteServerPortSetting = [] { return 0; };
    env.Arguments = [] { return std::vector<std::string>(); };
    env.HasSwitch = [](std::string_view) { return false; };
    env.SwitchValue = [](std::string_view) { return std::string(); };
    env.FatalHalt = [](const std::string& text) {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::exit(1);
    };
    const long ware = wares / 2 + 7;
    const std::vector<TCase> cases = {
        {"own barcode", "46" + Digits(ware, 11),
         "select w.code, w.groupcode, w.units from wares w where w.barcode = ?", Variant("46" + Digits(ware, 11))},
        {"extra barcode", "48" + Digits(barcodes / 3, 11),
         "select b.WareCode, b.UnitCode, b.Multiplier, w.GroupCode from barcodes b join wares w on w.code = "
         "b.WareCode where b.BarCode = ?",
         Variant("48" + Digits(barcodes / 3, 11))},
        {"weight barcode", "22" + Digits(ware % 100000, 5) + "012345",
         "select w.groupcode, w.units from wares w where w.code = ?", Variant(static_cast<std::int32_t>(ware))},
        {"miss", "4999999999999", "select b.WareCode from barcodes b where b.BarCode = ?", Variant("4999999999999")},
    };
    const auto measure = [&] {
        data::TWarehouseDbm dbm(env);
        warehouse::TDataServicesContext context;
        context.Dbm = &dbm;
        context.IsMainStore = [] { return true; };
        context.TradeObjectCode = [] { return 1; };
        warehouse::TDataServices services(context);
        Measure(services, dbm.FireDB(), cases);
    };
    std::printf("FindWareByBarCodeCheckMulti, %ld wares, %ld extra barcodes\n", wares, barcodes);
    measure();
}

}  // namespace
