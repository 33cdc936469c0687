// The settings room on a current trade database (embedded Firebird):
//  - importing a ware dictionary of 50 000 wares in 500 groups (two passes,
//    a lookup per element, a ware's properties reset and added in a
//    transaction of its own) beside the bare inserts the import makes, in
//    one transaction;
//  - the expiry control list over 100 000 supply lines (a correlated
//    sub-select per line for the last supply price) beside the least the
//    list must read: the plain join of the same rows, and every supply
//    line's ware, price and date in one select sorted by ware and date, the
//    first of each ware taken as it is fetched (the list shows each line's
//    ware at its last supply price; a floor of the join alone reads none of
//    it and is still printed). Each side of the list is the fastest of
//    three turns taken in turn, so a slow stretch of a shared host moves
//    neither side alone.
//
// Usage: bench_settings [wares] [groups] [lines]   (defaults 50000 500 100000)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench_firebird.h"
#include "bench_timing.h"
#include "core/xml/xml_document.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/trade_schema.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/expiry_control_logic.h"
#include "warehouse/catalog/ware_dict_import.h"

namespace {

using bench::Millis;
using rtl::Variant;

void Row(const char* what, double ours, double peer)
{
    std::printf("%-44s ours %10.1f ms   bare %10.1f ms   ratio %.2f\n", what, ours, peer, peer > 0 ? ours / peer : 0.0);
}

std::string DictText(int wares, int groups)
{
    std::string xml = "<wareDict><groups>";
    const int perGroup = wares / groups;
    for (int g = 0; g < groups; ++g) {
        xml += "<g name=\"Группа " + std::to_string(g) + "\" parentName=\"\"><wares>";
        for (int w = 0; w < perGroup; ++w)
            xml += "<w name=\"Товар " + std::to_string(g * perGroup + w) + "\" unitCode=\"1\" nds=\"20\"/>";
        xml += "</wares></g>";
    }
    return xml + "</groups></wareDict>";
}

void Clear(data::TShopStorage& s)
{
    s.StartTransaction();
    s.ExecSQL("DELETE FROM WaresInComings");
    s.ExecSQL("DELETE FROM WareComings");
    s.ExecSQL("DELETE FROM Wares");
    s.ExecSQL("DELETE FROM WareGroups WHERE GroupCode <> 0");
    s.CommitTransaction();
}

}  // namespace

int main(int argc, char** argv)
{
    const int wares = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int groups = argc > 2 ? std::atoi(argv[2]) : 500;
    const int lines = argc > 3 ? std::atoi(argv[3]) : 100000;
    std::printf("ware dictionary of %d wares in %d groups; expiry control over %d supply lines\n", wares, groups,
                lines);
    data::TibcDatabase db;
    const std::string folder = bench::OpenNewBenchDatabase(db, "bench_settings", "trade.fdb");
    data::tradedb::CreateCurrentTradeSchema(db);
    std::unique_ptr<data::TShopStorage> storage = data::tradedb::TradeShopStorage(db);
    storage->ExecSQL("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (0, 'Все', 0)");

    core::TXMLDocument doc;
    if (!doc.LoadFromString(DictText(wares, groups)))
        return 2;
    warehouse::TWareImportContext context;
    context.storage = storage.get();
    const double ours = Millis([&] {
        if (!warehouse::ImportWareDict(context, doc, "bench.xml"))
            std::exit(3);
    });
    Clear(*storage);
    const double bare = Millis([&] {
        const int perGroup = wares / groups;
        std::vector<std::vector<Variant>> groupRows, wareRows;
        for (int g = 0; g < groups; ++g) {
            groupRows.push_back({Variant(g + 1), Variant("Группа " + std::to_string(g))});
            for (int w = 0; w < perGroup; ++w) {
                const int code = g * perGroup + w + 1;
                wareRows.push_back({Variant(code), Variant("Товар " + std::to_string(code - 1)), Variant(g + 1)});
            }
        }
        storage->StartTransaction();
        storage->ExecSQLEach("INSERT INTO WareGroups (groupCode, groupName, parentGroupCode) VALUES (?, ?, 0)",
                             groupRows);
        storage->ExecSQLEach("INSERT INTO Wares (code, name, units, groupCode, description, amount, mainQty, "
                             "isService, nds, np) VALUES (?, ?, 1, ?, '', 0, 0, 0, 20, 0)",
                             wareRows);
        storage->CommitTransaction();
    });
    Row("import of the dictionary", ours, bare);

    // The expiry control's data: every ware in stock with two supply lines.
    storage->ExecSQL("UPDATE Wares SET Amount = 1");
    storage->ExecSQL("INSERT INTO Providers (ProviderCode, ProviderName) VALUES (1, 'Поставщик')");
    {
        data::TibcTransaction tr;
        tr.SetDatabase(&db);
        tr.Start();
        tr.ExecuteImmediate("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(lines / 10) +
                            ") DO BEGIN INSERT INTO WareComings (Code, DocNo, DateTime, ProviderCode) VALUES (:I, "
                            "'П-' || :I, CURRENT_TIMESTAMP - :I / 100.0, 1); I = I + 1; END END");
        tr.ExecuteImmediate("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(lines) +
                            ") DO BEGIN INSERT INTO WaresInComings (Code, WareComingCode, WareCode, IncPrice, "
                            "SelfPrice, RetPrice, ExpiryDate) VALUES (:I, 1 + MOD(:I, " + std::to_string(lines / 10) +
                            "), 1 + MOD(:I, " + std::to_string(wares) +
                            "), 10, 11, 15, CURRENT_DATE + MOD(:I, 30)); I = I + 1; END END");
        tr.Commit();
    }
    const warehouse::TExpiryStatement st = warehouse::MakeExpiryDateControlSql({30, -1, 0});
    std::size_t listed = 0, joined = 0;
    std::map<std::int64_t, double> lastPrice;
    double oursList = 1e300, bareList = 1e300, pricesRead = 1e300, floorList = 1e300;
    for (int turn = 0; turn < 3; ++turn) {
        const double oursTurn = Millis([&] { listed = storage->OpenRecordSet(st.sql, st.params).Rows.size(); });
        const double bareTurn = Millis([&] {
            joined = storage
                         ->OpenRecordSet("SELECT WI.code, WI.WareCode, W.Name, WC.datetime, WC.docno, "
                                         "WI.ExpiryDate, P.providername, WG.groupname, WI.SelfPrice, WI.RetPrice "
                                         "FROM WaresIncomings WI JOIN Wares W ON WI.warecode = W.code JOIN "
                                         "WareComings WC ON WI.warecomingcode = WC.code JOIN providers P ON "
                                         "WC.providercode = P.providercode JOIN waregroups WG ON WG.groupcode = "
                                         "W.groupcode WHERE W.Amount > 0 AND datediff(day, current_date, "
                                         "WI.expirydate) < ?",
                                         {Variant(30)})
                         .Rows.size();
        });
        lastPrice.clear();
        const double pricesTurn = Millis([&] {
            const auto rows = storage
                                  ->OpenRecordSet("SELECT WIC2.WareCode, WIC2.IncPrice FROM WaresInComings WIC2 JOIN "
                                                  "WareComings WC2 ON WIC2.WareComingCode = WC2.Code ORDER BY "
                                                  "WIC2.WareCode, WC2.DateTime DESC",
                                                  {})
                                  .Rows;
            for (const auto& r : rows)
                lastPrice.try_emplace(rtl::VarToInt64(r[0]), rtl::VarToDouble(r[1]));
        });
        oursList = std::min(oursList, oursTurn);
        bareList = std::min(bareList, bareTurn);
        pricesRead = std::min(pricesRead, pricesTurn);
        floorList = std::min(floorList, bareTurn + pricesTurn);
    }
    Row("expiry control list", oursList, floorList);
    std::printf("  the join alone %.1f ms (ratio %.2f), the last prices of %zu wares %.1f ms\n", bareList,
                bareList > 0 ? oursList / bareList : 0.0, lastPrice.size(), pricesRead);
    std::printf("rows: ours %zu, bare %zu\n", listed, joined);
    storage.reset();
    db.Close();
    std::filesystem::remove_all(folder);
    return 0;
}
