// "Добавить все товары" of the stock count editor on a catalogue of 50 000
// wares: the bulk query, then one line per ware with its name, unit,
// group, quantity, cost and price. The peer: the bare select of the same
// codes and values, every row fetched and every value read. An optional argument scales the
// ware count (0.1: a tenth).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "bench_editor_prompts.h"
#include "bench_firebird.h"
#include "bench_timing.h"
#include "bench_trade_shop.h"
#include "core/base/runtime/log.h"
#include "data/firebird/ib_statement.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/trade_schema.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/os/folders.h"
#include "warehouse/editors/inventory_editor.h"

namespace {

long BareWareSelect(data::TibcDatabase& db)
{
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.SetIsolationLevel(data::TTransactionIsolationLevel::Concurrency);
    tr.SetReadOnly(true);
    tr.Start();
    data::TibcStatement st;
    st.SetDatabase(&db);
    st.SetTransaction(&tr);
    st.SetSQL("SELECT w.code, w.name, w.units, u.name, w.groupCode, w.amount, w.avgSelfPrice, w.price, "
              "w.ExtIdentifier FROM wares w LEFT JOIN UnitDict u ON u.code = w.units "
              "WHERE w.isService = 0 AND (w.IS_DISABLED IS NULL OR w.IS_DISABLED = 0)");
    st.Open({});
    long rows = 0;
    std::size_t values = 0;  // every value read, as a caller of the select would
    while (st.FetchNext()) {
        for (int i = 0; i < st.FieldCount(); ++i)
            if (!st.FieldIsNull(i) && !st.GetFieldValue(i).IsEmpty()) ++values;
        ++rows;
    }
    if (values == 0) rows = -rows;
    st.Close();
    tr.Commit();
    return rows;
}

}  // namespace

int main(int argc, char** argv)
{
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const long wares = static_cast<long>(50000 * scale);
    core::SetOnLogLine([](const std::string&) {});
    data::TibcDatabase db;
    const std::string folder = bench::OpenNewBenchDatabase(db, "bench_inventory", "trade.fdb");
    const double fillMs = bench::Millis([&] {
        data::tradedb::CreateCurrentTradeSchema(db);
        bench::Exec(db, "INSERT INTO UnitDict (Code, Name, IsPiece) VALUES (1, 'шт', 1)");
        bench::Exec(db, "INSERT INTO UnitDict (Code, Name, IsPiece) VALUES (2, 'кг', 0)");
        bench::Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(wares) +
                            ") DO BEGIN INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, Amount, Price, "
                            "AvgSelfPrice, IS_DISABLED) VALUES (:I, 'Товар ' || :I, MOD(:I, 50), 1 + MOD(:I, 2), 0, "
                            "MOD(:I, 13), 10 + MOD(:I, 90), 5 + MOD(:I, 40), 0); I = I + 1; END END");
    });
    std::printf("made a trade database with %ld wares in %.1f ms\n", wares, fillMs);

    const std::unique_ptr<data::TShopStorage> shop = bench::OpenDocumentShopStorage(db);
    data::SetShopStorage(shop.get());
    data::SetTradeObjectID(7);
    data::SetNumPrefix("A");
    data::SetNumSeparator("-");

    bench::TAgreeingEditorPrompts prompts;
    std::size_t lines = 0;
    auto addAll = [&] {
        warehouse::editors::TInventoryEditor editor(prompts, {});
        editor.NewDocument();
        editor.AddToDoc(warehouse::editors::TInventoryBulk::All);
        lines = editor.Lines().size();
    };
    // Both once unmeasured, so that neither pays for the cold page cache.
    addAll();
    long rows = BareWareSelect(db);
    double oursMs = 0, peerMs = 0;
    for (int round = 0; round < 3; ++round) {
        oursMs += bench::Millis(addAll);
        peerMs += bench::Millis([&] { rows = BareWareSelect(db); });
    }
    std::printf("%-36s rows=%-8ld ours %9.1f ms   %-18s %9.1f ms   ratio %.2f\n", "stock count: add all wares", rows,
                oursMs / 3, "bare select", peerMs / 3, peerMs > 0 ? oursMs / peerMs : 0.0);
    data::SetShopStorage(nullptr);
    db.Close();
    os::RemoveTree(folder);
    if (static_cast<long>(lines) != wares || rows != wares) {
        std::fprintf(stderr, "expected %ld lines and rows, got %zu and %ld\n", wares, lines, rows);
        return 1;
    }
    return 0;
}
