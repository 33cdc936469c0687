// The warehouse catalogue's list of one group: the catalogue reads the
// list query and then the unit name and the barcodes of each ware
// (TWareCatData::Wares: each unit once, a long list's barcodes in one
// pass), beside one select that joins the unit and takes the first barcode
// and the barcode count in the same statement.
// Both run on a current trade database through the warehouse database
// module, over a group of 5 000 wares (the first argument changes it),
// each with a unit and one or two barcodes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "data/db/station_db.h"
#include "data/db/station_demo.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/modules/tests/dbm_test_env.h"
#include "data/modules/warehouse_dbm.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/ware_cat_data.h"
#include "warehouse/catalog/ware_cat_logic.h"

#include "bench_timing.h"

namespace {

using bench::Millis;

// The same columns in one statement: the list's columns, the unit's name
// joined, the first barcode and the number of barcodes.
std::string JoinedSelect(std::int32_t group)
{
    // The list's own columns, each taken from the wares.
    const std::string list = warehouse::kWareListSelect;
    const std::string head = "SELECT ", from = " FROM wares WHERE ";
    const std::string columns = list.substr(head.size(), list.find(from) - head.size());
    std::string select = "SELECT ";
    std::size_t start = 0;
    while (start < columns.size()) {
        std::size_t end = columns.find(',', start);
        if (end == std::string::npos)
            end = columns.size();
        std::string column = columns.substr(start, end - start);
        column.erase(0, column.find_first_not_of(' '));
        select += (start ? ", w." : "w.") + column;
        start = end + 1;
    }
    select += ", u.Name, (SELECT FIRST 1 b.barcode FROM BarCodes b WHERE b.wareCode = w.code), "
              "(SELECT COUNT(*) FROM BarCodes b WHERE b.wareCode = w.code) FROM wares w "
              "LEFT JOIN unitdict u ON u.code = w.units WHERE w.groupCode = " +
              std::to_string(group) + " ORDER BY w.code";
    return select;
}

}  // namespace

int main(int argc, char** argv)
{
    const long n = argc > 1 ? std::atol(argv[1]) : 5000;
    std::string pattern = "/tmp/bench_warecat.XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    setenv("NR_TEST_TMP", folder.c_str(), 1);
    data::testing::EnsureFirebirdRoot();
    const std::string tradePath = folder + "/trade.fdb";
    data::tradedb::testing::MakeCurrentTradeDatabase(tradePath);
    data::testing::DbmStation station("station");
    const data::stationdb::TDemoStation demo = data::stationdb::BuildDemoStation(station.root + "/demo/");
    std::filesystem::copy_file(demo.DbPath, data::stationdb::StationDbPath(station.dbDir),
                               std::filesystem::copy_options::overwrite_existing);
    station.firebirdPath = tradePath;
    auto dbm_ = std::make_unique<data::TWarehouseDbm>(station.Environment());
    data::TWarehouseDbm& dbm = *dbm_;

    const double fill = Millis([&] {
        dbm.ExecSQL("DELETE FROM Wares");
        dbm.ExecSQLFb("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                    "WHILE (I <= 10) DO BEGIN INSERT INTO UnitDict (Code, Name) VALUES (:I, 'ед ' || :I); I = I + 1; END "
                    "I = 1; WHILE (I <= " + std::to_string(n) + ") DO BEGIN "
                    "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, Is_Disabled, Price, Amount, "
                    "MainQty) VALUES (:I, 'Товар ' || :I, 1, MOD(:I, 10) + 1, 0, 0, 0, :I * 0.5, :I, :I); "
                    "INSERT INTO BarCodes (BarCode, WareCode) VALUES ('46' || LPAD(:I, 11, '0'), :I); "
                    "IF (MOD(:I, 3) = 0) THEN INSERT INTO BarCodes (BarCode, WareCode) VALUES ('47' || LPAD(:I, 11, '0'), :I); "
                    "I = I + 1; END END");
    });
    std::printf("filled %ld wares in %.1f ms\n", n, fill);

    warehouse::TWareCatData data(dbm, true);
    warehouse::TWareListFilter all;
    all.activity = warehouse::TWareActivity::ShowAll;
    const std::string listSql = warehouse::WareListSQL(all, 1, "code");
    // Both readings, best of three, and the check that they read the same.
    auto measure = [&](const char* label) {
        std::vector<warehouse::TWareCatRow> ours;
        db::TDeskRows peer;
        double oursMs = 1e300, peerMs = 1e300;
        for (int round = 0; round < 3; ++round) {
            oursMs = std::min(oursMs, Millis([&] { ours = data.Wares(listSql, true); }));
            peerMs = std::min(peerMs, Millis([&] { peer = dbm.SelectRowsFb(JoinedSelect(1), {}); }));
        }
        bool same = ours.size() == peer.Rows.size();
        const std::size_t unitColumn = peer.Columns.size() - 3;
        for (std::size_t i = 0; same && i < ours.size(); ++i) {
            const auto& row = peer.Rows[i];
            const int count = row[unitColumn + 2].IsNull() ? 0 : rtl::VarToInt(row[unitColumn + 2]);
            const std::string first = row[unitColumn + 1].IsNull() ? std::string() : rtl::VarToStr(row[unitColumn + 1]);
            same = ours[i].code == rtl::VarToInt(row[1]) && ours[i].unitsName == rtl::VarToStr(row[unitColumn]) &&
                   ours[i].bcType == (count > 1 ? 2 : count) && ours[i].barcode == first;
        }
        // A reading that differs from the select's prints no ratio.
        if (same)
            std::printf("%-52s rows=%-6zu ours %9.1f ms   %-18s %9.1f ms   ratio %.2f\n", label, ours.size(), oursMs,
                        "one joined select", peerMs, peerMs > 0 ? oursMs / peerMs : 0.0);
        return same;
    };
    // The trade schema indexes barcodes by the barcode only: every ware's
    // barcodes are a scan of the table, on either side. The second line
    // shows both with an index by the ware's code.
    bool same = measure("group list, per-row unit and barcode queries");
    dbm.ExecSQLFb("CREATE INDEX IxBenchBarcodesByWare ON BarCodes (WareCode)");
    same = measure("the same with BarCodes indexed by WareCode") && same;
    if (!same) {
        std::fprintf(stderr, "mismatch between the two readings\n");
        return 1;
    }
    dbm_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
