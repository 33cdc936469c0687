// The catalogue's search and group labels on a current trade database:
// find-next by part of a name over 50 000 wares (each Enter one statement
// that continues after the last found ware in the list's order) beside the
// bare select of the same matching rows at once; and the labels of a tree
// of 500 groups holding 20 000 wares (the subgroup walk, the rows of every
// group, the prepared labels) beside the bare selects of those groups'
// wares. The first two arguments change the counts (wares for the search;
// wares for the labels).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "bench_firebird.h"
#include "bench_timing.h"
#include "data/report/page_model.h"
#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedb/trade_schema.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/group_ops.h"
#include "warehouse/catalog/ware_cat_logic.h"
#include "warehouse/catalog/ware_labels.h"
#include "warehouse/catalog/ware_search.h"

namespace {

using bench::Millis;
using bench::Exec;

void Fill(data::TibcDatabase& db, long wares, int groups)
{
    // Groups: 0 the root, group g under (g - 1) / 5, so the tree is five
    // wide and a few levels deep; wares spread over all groups.
    Exec(db, "DELETE FROM BarCodes");
    Exec(db, "DELETE FROM Wares");
    Exec(db, "DELETE FROM WareGroups");
    Exec(
        db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
            "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode, AnotherEcr) VALUES (0, 'Все', 0, 0); "
            "WHILE (I < " + std::to_string(groups) + ") DO BEGIN "
            "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode, AnotherEcr) VALUES (:I, 'Группа ' || :I, "
            "(:I - 1) / 5, 0); I = I + 1; END "
            "UPDATE OR INSERT INTO UnitDict (Code, Name) VALUES (1, 'шт') MATCHING (Code); "
            "I = 1; WHILE (I <= " + std::to_string(wares) + ") DO BEGIN "
            "INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType, Is_Disabled, Price, Amount) "
            "VALUES (:I, 'Товар ' || :I, MOD(:I, " + std::to_string(groups) + "), 1, 0, 0, 0, :I * 0.5, 1); "
            "IF (MOD(:I, 2) = 0) THEN INSERT INTO BarCodes (BarCode, WareCode, UnitCode) VALUES "
            "('46' || LPAD(:I, 11, '0'), :I, 1); I = I + 1; END END");
}

}  // namespace

int main(int argc, char** argv)
{
    const long searchWares = argc > 1 ? std::atol(argv[1]) : 50000;
    const long labelWares = argc > 2 ? std::atol(argv[2]) : 20000;
    std::string folder;
    {
        data::TibcDatabase trade;
        folder = bench::OpenNewBenchDatabase(trade, "bench_catops", "trade.fdb");
        data::tradedb::CreateCurrentTradeSchema(trade);
        data::TibcDatabase* db = &trade;
        data::TWarehouseShopStorage storage(*db);

        // ---- find-next ----
        Fill(*db, searchWares, 50);
        warehouse::TCatalogSearch search(storage);
        warehouse::TCatalogSearchPort port;
        port.locateGroup = [](std::int32_t) { return true; };
        port.locateWare = [](std::int32_t) { return true; };
        const int enters = 200;
        int found = 0;
        const double oursMs = Millis([&] {
            for (int i = 0; i < enters; ++i)
                found += search.Enter("вар 1", {false, "NAME", true}, port) ? 0 : 1;
        });
        std::size_t matching = 0;
        const double peerMs = Millis([&] {
            matching = storage
                           .OpenRecordSet("SELECT code, groupCode, name FROM wares WHERE UPPER(name) LIKE ? ORDER BY name",
                                          {rtl::Variant("%ВАР 1%")})
                           .Rows.size();
        });
        std::printf("find-next by part of a name over %ld wares: %d Enters %9.1f ms (%.2f ms each)   "
                    "bare select of the %zu matching rows %9.1f ms\n",
                    searchWares, found, oursMs, oursMs / enters, matching, peerMs);

        // ---- group labels ----
        const int groups = 500;
        Fill(*db, labelWares, groups);
        warehouse::TWareGroupOps ops(warehouse::TWareGroupOpsContext{&storage, nullptr, {}});
        std::vector<std::int32_t> codes;
        std::vector<warehouse::TLabelSourceRow> rows;
        std::unique_ptr<report::TPreparedReport> labels;
        const double walkMs = Millis([&] {
            codes = {0};
            for (std::int32_t g : ops.SubgroupCodes(0))
                codes.push_back(g);
        });
        const double rowsMs = Millis([&] { rows = warehouse::GroupLabelRows(storage, codes, warehouse::TWareActivity::OnlyActive); });
        warehouse::TLabelsPrintContext context;
        context.storage = &storage;
        context.orgName = "ООО Ромашка";
        const double prepareMs = Millis([&] { labels = warehouse::PrepareLabels(context, rows, 0, true); });
        std::size_t bare = 0;
        const double bareMs = Millis([&] {
            for (std::int32_t g : codes)
                bare += storage.OpenRecordSet("SELECT Code, Name, Price FROM Wares WHERE GroupCode = ?", {rtl::Variant(g)})
                            .Rows.size();
        });
        std::printf("group labels, %d groups (%zu walked), %ld wares: walk %.1f ms, rows %.1f ms (%zu), labels %.1f ms "
                    "(%zu pages), ours in all %9.1f ms   bare selects of the groups' wares %9.1f ms (%zu rows)\n",
                    groups, codes.size(), labelWares, walkMs, rowsMs, rows.size(), prepareMs,
                    labels ? labels->pages.size() : 0, walkMs + rowsMs + prepareMs, bareMs, bare);
        if (rows.size() != bare || codes.size() != static_cast<std::size_t>(groups)) {
            std::fprintf(stderr, "mismatch: %zu label rows, %zu bare rows, %zu groups\n", rows.size(), bare,
                         codes.size());
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
