// Adding one ware to an edited write-off when that ware has 100 000 later
// movements: the write-off editor asks the ware's history from the stored
// write-off's time on (TWareHistory) and refuses the ware. The peer: the
// five bare selects of the same history, every row fetched, in one
// read-only snapshot transaction. An optional argument scales the row
// counts (0.1: a tenth).
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bench_editor_prompts.h"
#include "bench_firebird.h"
#include "bench_trade_shop.h"
#include "bench_timing.h"
#include "core/base/runtime/log.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/trade_schema.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/os/folders.h"
#include "ware_history_rows.h"
#include "warehouse/editors/ware_op_editor.h"

namespace {

}  // namespace

int main(int argc, char** argv)
{
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const long perStream = static_cast<long>(20000 * scale);
    core::SetOnLogLine([](const std::string&) {});
    data::TibcDatabase db;
    const std::string folder = bench::OpenNewBenchDatabase(db, "bench_writeoff_add", "trade.fdb");
    const double fillMs = bench::Millis([&] {
        data::tradedb::CreateCurrentTradeSchema(db);
        bench::FillWareHistory(db, perStream);
        bench::Exec(db, "INSERT INTO Wares (Code, Name, IsService, Amount, Price, AvgSelfPrice) VALUES "
                               "(1, 'Товар 1', 0, 100, 15, 10)");
        bench::Exec(db, "INSERT INTO Wares (Code, Name, IsService, Amount, Price, AvgSelfPrice) VALUES "
                               "(2, 'Товар 2', 0, 100, 15, 10)");
        // The edited write-off, of ware 2, before every movement.
        bench::Exec(db, "INSERT INTO wareOps (code, opType, docNo, dateTime, isComplete, fMainStore, docID) "
                               "VALUES (900000, 4, 'С-1', TIMESTAMP '2025-12-31 00:00:00', 1, 0, "
                               "'00000000000DBBA0')");
        bench::Exec(db, "INSERT INTO waresInOps (code, wareOpCode, wareCode, newAmount, incSelfPrice, OldPrice) "
                               "VALUES (1800000, 900000, 2, 1, 10, 15)");
    });
    std::printf("made a trade database with %ld later movements of the ware in %.1f ms\n", 5 * perStream, fillMs);

    const std::unique_ptr<data::TShopStorage> shop = bench::OpenDocumentShopStorage(db);
    data::TShopStorage& storage = *shop;
    data::SetShopStorage(&storage);
    data::SetTradeObjectID(7);
    data::SetNumPrefix("A");
    data::SetNumSeparator("-");

    bench::TAgreeingEditorPrompts prompts;
    warehouse::editors::TWareOpEnv env;
    env.historyDatabase = &db;
    warehouse::editors::TWareOpEditor editor(warehouse::editors::TWareOpKind::WriteOff, prompts, env);
    editor.NewDocument();
    editor.LoadFromDB(900000);
    // Both once unmeasured, so that neither pays for the cold page cache.
    bool added = editor.AddFromCatalogue(1);
    long rows = bench::BareHistorySelects(db);
    double oursMs = 0, peerMs = 0;
    for (int round = 0; round < 3; ++round) {
        oursMs += bench::Millis([&] { added = added || editor.AddFromCatalogue(1); });
        peerMs += bench::Millis([&] { rows = bench::BareHistorySelects(db); });
    }
    std::printf("%-36s rows=%-8ld ours %9.1f ms   %-18s %9.1f ms   ratio %.2f\n", "write-off: add a moved ware", rows,
                oursMs / 3, "bare five selects", peerMs / 3, peerMs > 0 ? oursMs / peerMs : 0.0);
    data::SetShopStorage(nullptr);
    db.Close();
    os::RemoveTree(folder);
    if (added || prompts.infos != 4) {
        std::fprintf(stderr, "the moved ware was not refused each time (%d refusals)\n", prompts.infos);
        return 1;
    }
    return 0;
}
