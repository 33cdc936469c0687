// The shop catalogue's screens on 50 000 wares in 10 groups of 20 subgroups
// each, on the station's desktop tables: the touch picker's group screen
// (a count of every subgroup's whole branch) beside one grouped count query
// that walks the same branches, and the
// catalogue's name search beside a bare LIKE query, on the same connection.
// The LIKE floor takes the group beside the code and escapes its wildcards,
// as the search must (the hit opens the ware's group, and the operator's
// wildcards are searched for as characters); a floor of the code alone
// without the escape did less than the path must. Likewise the count floor
// walks each subgroup's whole branch, as the screen must (a ware two levels
// down makes its subgroup worth a cell); a floor that joined only the
// subgroups' own wares did less.
//
// Usage: bench_catalog [wares] [rounds]   (defaults 50000 50)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "data/db/station_schema.h"
#include "data/shop/shop_pickers.h"
#include "data/shop/shop_storage.h"
#include "data/shop/ware_catalog_logic.h"
#include "platform/db/sqlite_desk_connection.h"

#include "bench_scratch.h"
#include "bench_timing.h"

namespace {

using bench::Millis;
using rtl::Variant;

int wares = 50000, rounds = 50;

void Row(const char* what, double ours, double peer)
{
    std::printf("%-34s ours %9.1f ms   bare %9.1f ms   ratio %.2f\n", what, ours, peer, peer > 0 ? ours / peer : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        wares = std::atoi(argv[1]);
    if (argc > 2)
        rounds = std::atoi(argv[2]);
    std::printf("catalogue of %d wares, %d rounds\n", wares, rounds);
    bench::TScratchRun run("catalog");
    db::TSqliteDeskConnection c(run.Folder() + "/station.db3");
    data::stationdb::CreateStationSchema(c);
    c.BeginTransaction();
    c.Exec("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (0, 'Все', 0)");
    for (int g = 1; g <= 10; ++g) {
        c.Exec("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (?, ?, 0)",
               {Variant(g), Variant("Группа " + std::to_string(g))});
        for (int s = 0; s < 20; ++s)
            c.Exec("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (?, ?, ?)",
                   {Variant(g * 100 + s), Variant("Подгруппа " + std::to_string(g * 100 + s)), Variant(g)});
    }
    for (int w = 1; w <= wares; ++w) {
        const int group = (w % 10 + 1) * 100 + (w / 10) % 20;
        c.Exec("INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, Price, Amount) VALUES (?, ?, ?, 1, 0, ?, ?)",
               {Variant(w), Variant("Товар номер " + std::to_string(w)), Variant(group), Variant(10.0 + w % 90),
                Variant(static_cast<double>(w % 7))});
    }
    c.Commit();

    data::TShopStorage storage([&c] { return std::make_unique<data::TDeskShopStorageAdapter>(c); }, nullptr);
    std::string error;
    if (!storage.Init(true, error)) {
        std::printf("%s\n", error.c_str());
        return 1;
    }
    station::TTouchWarePicker picker(storage, {});
    long cells = 0, bareCells = 0;
    const double screen = Millis([&] {
        for (int r = 0; r < rounds; ++r) {
            picker.Begin("0;1");
            cells += static_cast<long>(picker.Items().size());
        }
    });
    const std::string filter = station::TouchPickFilter(0, storage, {});
    const double grouped = Millis([&] {
        for (int r = 0; r < rounds; ++r)
            bareCells += static_cast<long>(
                c.Query("WITH RECURSIVE b(root, code) AS (SELECT GroupCode, GroupCode FROM WareGroups WHERE "
                        "ParentGroupCode = ? AND GroupCode <> ? UNION SELECT b.root, g.GroupCode FROM WareGroups g "
                        "JOIN b ON g.ParentGroupCode = b.code) SELECT b.root, COUNT(w.Code) FROM b JOIN Wares w ON "
                        "w.GroupCode = b.code WHERE " + filter + " GROUP BY b.root",
                        {Variant(1), Variant(1)})
                    .Rows.size());
    });
    Row("touch picker group screen", screen, grouped);

    station::TWareCatalogLogic catalog(c, storage, {});
    long hits = 0, bareHits = 0;
    const double search = Millis([&] {
        for (int r = 0; r < rounds; ++r)
            hits += catalog.Search("номер " + std::to_string(wares - r)) ? 1 : 0;
    });
    const double like = Millis([&] {
        for (int r = 0; r < rounds; ++r)
            bareHits += static_cast<long>(
                c.Query("SELECT Code, GroupCode FROM Wares WHERE Name LIKE ? ESCAPE '\\'",
                        {Variant("%номер " + std::to_string(wares - r) + "%")})
                    .Rows.size() > 0);
    });
    Row("catalogue name search", search, like);
    std::printf("(cells %ld / %ld, hits %ld / %ld)\n", cells, bareCells, hits, bareHits);
    return 0;
}
