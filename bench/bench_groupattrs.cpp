// The group attributes window's "Установить" on one group of 10 000 wares
// on a current trade database (embedded Firebird): one update of the
// group, then per ware its change event and the property's delete and
// insert with their events, beside the bare update, deletes and inserts it
// makes, run on the same connection in one transaction.
//
// Usage: bench_groupattrs [wares] [rounds]   (defaults 10000 3)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_firebird.h"
#include "bench_timing.h"
#include "data/events/shop_event_log.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/trade_schema.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/group_attrs.h"

namespace {

using bench::Millis;
using rtl::Variant;

// The events kept in memory, as the office's log would receive them.
class TCountingLog final : public data::TShopEventLog {
public:
    TCountingLog() : data::TShopEventLog(1) {}
    // The record's content is ignored and its size alone is added. Both totals run on through
    // every round and both timed cases, so the figures printed at the end belong to the whole run.
    void StoreDataRec(const void*, std::size_t n) override
    {
        ++records;
        bytes += n;
    }
    long records = 0;
    std::size_t bytes = 0;
};

// The arguments are milliseconds per round; a peer of zero prints a ratio of 0.00 instead of
// dividing by it.
void Row(const char* what, double ours, double peer)
{
    std::printf("%-40s ours %9.1f ms   bare %9.1f ms   ratio %.2f\n", what, ours, peer, peer > 0 ? ours / peer : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    const int wares = argc > 1 ? std::atoi(argv[1]) : 10000;
    // Must be at least 1, since the summed times are divided by it at the end.
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    std::printf("group attributes on a group of %d wares, %d rounds\n", wares, rounds);
    data::TibcDatabase db;
    const std::string folder = bench::OpenNewBenchDatabase(db, "bench_groupattrs", "trade.fdb");
    data::tradedb::CreateCurrentTradeSchema(db);
    {
        data::TibcTransaction tr;
        tr.SetDatabase(&db);
        tr.Start();
        tr.ExecuteImmediate("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (1, 'Группа', 0)");
        tr.ExecuteImmediate("INSERT INTO PropsForWares (Code, Name) VALUES (1, 'Цвет')");
        // One block run by the engine gives the wares the codes 1 to wares, all in group 1, before
        // any timer starts.
        tr.ExecuteImmediate("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(wares) +
                            ") DO BEGIN INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, WareType) VALUES "
                            "(:I, 'Товар ' || :I, 1, 1, 0, 0); I = I + 1; END END");
        tr.Commit();
    }
    std::unique_ptr<data::TShopStorage> storage = data::tradedb::TradeShopStorage(db);
    TCountingLog log;
    warehouse::TGroupAttrContext context;
    // The context holds bare pointers, so storage and log have to outlive every TGroupAttrs built
    // from it.
    context.Storage = storage.get();
    context.EventLog = &log;
    context.Rights.set(warehouse::TGroupAttrs::kCreateRight);

    warehouse::TGroupAttrValues vat;
    vat.VatChecked = true;
    // Copied before the property is added, so vat stays the case without one. Property code 1 is
    // the PropsForWares row inserted above.
    warehouse::TGroupAttrValues withProp = vat;
    withProp.Props.push_back({1, "Цвет", "красный"});

    double oursVat = 0, oursProp = 0, bareVat = 0, bareProp = 0;
    for (int r = 0; r < rounds; ++r) {
        // The rate differs from the one stored by the round before: ours writes 10, 11, 12 and the
        // bare side 20, 21, 22. Within a round the property case writes the same rate again.
        vat.Vat = withProp.Vat = 10 + r;
        oursVat += Millis([&] {
            warehouse::TGroupAttrs attrs(context, 1);
            // A result that tests true ends the program with code 2. Building the object is part
            // of the measured time.
            if (attrs.Apply(vat))
                std::exit(2);
        });
        oursProp += Millis([&] {
            warehouse::TGroupAttrs attrs(context, 1);
            if (attrs.Apply(withProp))
                std::exit(2);
        });
        // Has to follow the property case, which stores the value; the bare inserts then reuse its
        // code. The lookup stays outside both timers.
        const std::int32_t valueCode = rtl::VarToInt(storage->SelectValue(
            "SELECT FIRST 1 Prop_Value_Code FROM WareProps WHERE PropCode = 1"));
        bareVat += Millis([&] {
            storage->StartTransaction();
            storage->ExecSQL("UPDATE Wares SET NDS = ? WHERE GroupCode = ?", {Variant(20.0 + r), Variant(1)});
            storage->CommitTransaction();
        });
        bareProp += Millis([&] {
            storage->StartTransaction();
            storage->ExecSQL("UPDATE Wares SET NDS = ? WHERE GroupCode = ?", {Variant(20.0 + r), Variant(1)});
            const db::TDeskRows codes = storage->OpenRecordSet("SELECT Code FROM Wares WHERE GroupCode = 1");
            std::vector<std::vector<Variant>> keys, rows;
            for (const auto& c : codes.Rows) {
                // Ware 7 gives the key {7, 1} and the row {7, 1, valueCode}.
                keys.push_back({c[0], Variant(1)});
                rows.push_back({c[0], Variant(1), Variant(valueCode)});
            }
            // Deleting first clears the rows left by the property case, so the inserts replace
            // them instead of adding a second set.
            storage->ExecSQLEach("DELETE FROM WareProps WHERE WareCode = ? AND PropCode = ?", keys);
            storage->ExecSQLEach("INSERT INTO WareProps (WareCode, PropCode, Prop_Value_Code) VALUES (?, ?, ?)", rows);
            storage->CommitTransaction();
        });
    }
    // These are means over the rounds, not best times.
    Row("VAT on the group (events per ware)", oursVat / rounds, bareVat / rounds);
    Row("VAT and one property", oursProp / rounds, bareProp / rounds);
    std::printf("events written: %ld (%zu bytes)\n", log.records, log.bytes);
    // The storage works on db, so it goes before the database closes, and the folder with the
    // database file goes last.
    storage.reset();
    db.Close();
    std::filesystem::remove_all(folder);
    return 0;
}
