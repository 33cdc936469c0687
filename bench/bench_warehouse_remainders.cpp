// The warehouse's remainders report by groups on a current trade database
// of 50 000 wares in a two-level tree of 110 groups: its two data sets
// gathered and the report laid out as a group tree, beside the bare selects
// of the same two data sets. An optional argument scales the ware count
// (0.1: a tenth).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench_firebird.h"
#include "bench_timing.h"
#include "core/base/runtime/log.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/trade_schema.h"
#include "data/tradedb/trade_statements.h"
#include "warehouse/stock/remainder_reports.h"

namespace {

using bench::Millis;
using bench::Exec;

// main makes a new database, creates the schema, fills in the ware tree and only then opens the
// storage that reads it. Three passes follow over the same rows: the whole report, the gathering
// of its data alone, and two bare selects. They share one statements object and run one after
// another, each measured once. The counts printed beside the times show how much each pass
// handled.
std::string N(long n) { return std::to_string(n); }

}  // namespace

int main(int argc, char** argv)
{
    // atof gives 0 for text that is no number, so a missing, unreadable, zero or negative argument
    // means full size. With 0.1 the count is 5 000 wares.
    const double scale = argc > 1 && std::atof(argv[1]) > 0 ? std::atof(argv[1]) : 1.0;
    const long wares = static_cast<long>(50000 * scale);
    core::SetOnLogLine([](const std::string&) {});
    data::TibcDatabase db;
    bench::OpenNewBenchDatabase(db, "bench_warehouse_remainders", "trade.fdb");
    data::tradedb::CreateCurrentTradeSchema(db);
    // Wares go into subgroups only. Ware 50 gets group (0 + 1) * 100 + 5 + 1 = 106, and its amount
    // is 1, since 50 is no multiple of 7 and MOD(50, 5) + 1 = 1.
    const double fill = Millis([&] {
        // The top group is its own parent, both codes 0, and the ten groups below name it as
        // theirs.
        Exec(db, "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (0, 0, 'Все')");
        // Ten groups under the top, ten subgroups under each.
        Exec(db,
             "EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE J INTEGER; BEGIN WHILE (I <= 10) DO BEGIN "
             "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (:I, 0, 'Группа ' || :I); "
             "J = 1; WHILE (J <= 10) DO BEGIN "
             "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (:I * 100 + :J, :I, "
             "'Подгруппа ' || :I || '.' || :J); J = J + 1; END "
             "I = I + 1; END END");
        // Every seventh ware has nothing in stock.
        Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + N(wares) +
                     ") DO BEGIN "
                     "INSERT INTO Wares (Code, Name, GroupCode, IsService, Amount, MainQty, Price, AvgSelfPrice) "
                     "VALUES (:I, 'Товар ' || :I, (MOD(:I, 10) + 1) * 100 + MOD(:I / 10, 10) + 1, 0, "
                     "IIF(MOD(:I, 7) = 0, 0, MOD(:I, 5) + 1), 0, 10, 6); "
                     "I = I + 1; END END");
    });
    std::printf("filled %ld wares in 110 groups in %.1f ms\n", wares, fill);

    auto storage = data::tradedb::TradeShopStorage(db);
    // Built on the storage and holding a callback into db, so both are declared before it and
    // outlive it.
    data::tradedb::TShopStorageStatements statements(*storage, [&] { db.DiscardMetadataCache(); });

    warehouse::stock::TRemainderReportsHost host;
    host.Db = &statements;
    warehouse::stock::TRemainderReports reports(host);
    std::size_t pages = 0;
    // The arguments -1, false and 2 return in ReadInventoryRems below; change them together, or
    // the two times describe different selections.
    const double reportMs = Millis([&] { pages = reports.PrepareInventoryReport(-1, false, 2, true)->pages.size(); });
    warehouse::stock::TInventoryRems rems;
    const double dataMs = Millis([&] { rems = warehouse::stock::ReadInventoryRems(statements, false, -1, false, 2); });

    std::size_t groupRows = 0, wareRows = 0;
    const double bareMs = Millis([&] {
        groupRows = statements
                        .OpenRecordSet("SELECT wbr.GroupCode, wbr.GroupPath, wbr.GroupName, wbr.QtySum, wbr.RetSum, "
                                       "wbr.SelfSum, wbr.HLevel FROM Get_Wares_Branch_Rems(0, 0, 1) wbr WHERE "
                                       "wbr.QtySum <> 0 ORDER BY wbr.GroupPath")
                        .Rows.size();
        // Multiples of 7 have no stock, so at full scale 50 000 - 7 142 = 42 858 wares pass the
        // filter.
        wareRows = statements
                       .OpenRecordSet("SELECT w.Code, w.Name, w.Price, w.GroupCode, w.IsService, w.Amount, "
                                      "w.MinRemainder, w.AvgSelfPrice FROM Wares w WHERE (w.is_disabled IS NULL OR "
                                      "w.is_disabled = 0) AND w.IsService = 0 AND w.Amount IS NOT NULL AND "
                                      "w.Amount <> 0 ORDER BY w.Code, w.Name")
                       .Rows.size();
    });
    std::printf("remainders by groups as a tree, gathered and laid out: %.1f ms (%zu pages)\n", reportMs, pages);
    std::printf("its two data sets gathered into rows:                  %.1f ms (%zu groups, %zu wares)\n", dataMs,
                rems.Groups.size(), rems.Wares.size());
    std::printf("bare selects of the two data sets:                     %.1f ms (%zu groups, %zu wares)\n", bareMs,
                groupRows, wareRows);
    return 0;
}
