// A re-posting slice build over the stored goods documents of a trade
// database: 20 000 documents with 100 000 ware lines (five each) on 1 000
// wares, half of them postings of surplus wares, a quarter write-offs
// stored at a self price the replay corrects, a quarter transfers, read,
// corrected, saved and sent to the office through the documents' storage
// classes. The peer: the bare selects of the same header and line rows,
// every row fetched, in one read-only snapshot transaction of our client.
// Two builds are measured: the first corrects the write-offs, the second
// (its slice deleted) finds nothing left to correct. An optional argument
// scales the document count (0.1: a tenth).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_firebird.h"
#include "bench_trade_shop.h"
#include "bench_timing.h"
#include "core/base/runtime/log.h"
#include "data/events/external_event_log.h"
#include "data/firebird/ib_statement.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/trade_schema.h"
#include "data/tradedb/trade_statements.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/os/folders.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/stock/replay_para_docs.h"
#include "warehouse/stock/slice_maker.h"

namespace {

void Exec(data::TibcDatabase& db, const std::string& sql)
{
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.Start();
    tr.ExecuteImmediate(sql);
    tr.Commit();
}

// n rows of the body (":I" is 1..n) in one EXECUTE BLOCK.
void Loop(data::TibcDatabase& db, long n, const std::string& body)
{
    Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE K INTEGER; BEGIN WHILE (I <= " + std::to_string(n) +
                 ") DO BEGIN " + body + " I = I + 1; END END");
}

// Documents a minute apart from 2026-01-01; five lines each on wares
// spread over 1..1000.
void Fill(data::TibcDatabase& db, long documents)
{
    Loop(db, 1000,
         "INSERT INTO Wares (Code, Name, IsService, Amount, Price, AvgSelfPrice, InitialRemainder, Income, Discard) "
         "VALUES (:I, 'Товар ' || :I, 0, 0, 0, 0, 0, 0, 0);");
    Exec(db, "INSERT INTO TradeObjs (Code, Name) VALUES (4, 'АЗС 4')");
    const std::string at = "DATEADD(:I MINUTE TO TIMESTAMP '2026-01-01 00:00:00')";
    const std::string ware = "MOD(:I * 5 + :K, 1000) + 1";
    const std::string fiveLines = " K = 0; WHILE (K < 5) DO BEGIN ";
    // Postings (I odd), write-offs (I = 2 mod 4) in wareOps.
    Loop(db, documents,
         "IF (MOD(:I, 4) <> 0) THEN BEGIN "
         "INSERT INTO wareOps (code, opType, docNo, dateTime, docID, isComplete, fMainStore) VALUES (:I, "
         "IIF(MOD(:I, 2) = 1, 3, 4), 'О-' || :I, " +
             at + ", LPAD(:I, 16, '0'), 1, 0);" + fiveLines +
             "INSERT INTO waresInOps (code, wareOpCode, wareCode, newAmount, incSelfPrice, OldPrice) VALUES "
             "(:I * 5 + :K, :I, " +
             ware + ", IIF(MOD(:I, 2) = 1, 3, 1), IIF(MOD(:I, 2) = 1, 10 + MOD(:I, 7), 1), 0); K = K + 1; END END");
    // Transfers (I = 0 mod 4) in wareMovings.
    Loop(db, documents,
         "IF (MOD(:I, 4) = 0) THEN BEGIN "
         "INSERT INTO wareMovings (code, docNo, dateTime, docID, destCode, flags, isComplete, fMainStore) VALUES "
         "(:I, 'М-' || :I, " +
             at + ", LPAD(:I, 16, '0'), 4, 0, 1, 0);" + fiveLines +
             "INSERT INTO waresInMovings (code, wareMovingCode, wareCode, incAmount, incPrice, retPrice) VALUES "
             "(:I * 5 + :K, :I, " +
             ware + ", 1, 0, 0); K = K + 1; END END");
    Exec(db,
         "INSERT INTO tradeConfig (dbver) SELECT 104 FROM rdb$database WHERE NOT EXISTS "
         "(SELECT 1 FROM tradeConfig)");
    Exec(db, "UPDATE tradeConfig SET lastOpCode = " + std::to_string(documents + 1) +
                 ", lastMovingCode = " + std::to_string(documents + 1));
    // The line codes were given here, not by the lines' generators: they
    // start past them, as a program's own lines would have moved them, so
    // that a corrected line the build writes anew takes a free code.
    const std::string next = std::to_string(documents * 5 + 5);
    Exec(db, "ALTER SEQUENCE Gen_WaresInOps_Code RESTART WITH " + next);
    Exec(db, "ALTER SEQUENCE Gen_WaresInMovings_Code RESTART WITH " + next);
}

// The same header and line rows, fetched to the end.
long BareSelects(data::TibcDatabase& db)
{
    const std::vector<std::string> selects = {
        "SELECT o.code, o.dateTime, o.opType, o.docNo, o.docID, l.code, l.wareCode, l.newAmount, l.incSelfPrice, "
        "l.OldPrice FROM wareOps o JOIN waresInOps l ON l.wareOpCode = o.code WHERE o.isComplete = 1 "
        "ORDER BY o.dateTime, o.code, l.code",
        "SELECT m.code, m.dateTime, m.docNo, m.docID, l.code, l.wareCode, l.incAmount, l.incPrice, l.retPrice "
        "FROM wareMovings m JOIN waresInMovings l ON l.wareMovingCode = m.code WHERE m.flags = 0 AND "
        "m.isComplete = 1 ORDER BY m.dateTime, m.code, l.code",
    };
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.SetIsolationLevel(data::TTransactionIsolationLevel::Concurrency);
    tr.SetReadOnly(true);
    tr.Start();
    long rows = 0;
    for (const std::string& sql : selects) {
        data::TibcStatement st;
        st.SetDatabase(&db);
        st.SetTransaction(&tr);
        st.SetSQL(sql);
        st.Open({});
        while (st.FetchNext()) {
            for (int i = 0; i < st.FieldCount(); ++i) (void)st.GetFieldValue(i);
            ++rows;
        }
        st.Close();
    }
    tr.Rollback();
    return rows;
}

}  // namespace

int main(int argc, char** argv)
{
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const long documents = static_cast<long>(20000 * scale);
    if (documents < 4) {
        std::fprintf(stderr, "too few documents: %ld\n", documents);
        return 2;
    }
    core::SetOnLogLine([](const std::string&) {});
    data::TibcDatabase db;
    const std::string folder = bench::OpenNewBenchDatabase(db, "bench_stock_reposting", "trade.fdb");
    const double fillMs = bench::Millis([&] {
        data::tradedb::CreateCurrentTradeSchema(db);
        Fill(db, documents);
    });
    std::printf("made a trade database with %ld documents and %ld ware lines in %.1f ms\n", documents, documents * 5,
                fillMs);

    const std::unique_ptr<data::TShopStorage> shop = bench::OpenDocumentShopStorage(db);
    data::TShopStorage& storage = *shop;
    data::TExternalEventLog events(1, folder + "/events.str", true);
    data::SetShopStorage(&storage);
    data::SetMainStore(false);
    data::SetTradeObjectID(7);
    data::SetEventLog(&events);
    data::SetNumPrefix("A");
    data::SetNumSeparator("-");
    data::tradedb::TShopStorageStatements sql(storage);
    warehouse::stock::TParaReplayDocuments replay;
    warehouse::stock::TSliceHost host;
    const rtl::TDateTime moment = rtl::EncodeDateTime(2026, 3, 1, 0, 0, 0, 0);
    host.Now = [moment] { return moment + 1.0; };

    long rows = BareSelects(db);  // unmeasured: the cold page cache
    int firstSlice = 0, secondSlice = 0;
    const double firstMs = bench::Millis(
        [&] { firstSlice = warehouse::stock::MakeWareSlice(sql, replay, host, true, false, false, moment); });
    const int corrected = rtl::VarToInt(sql.SelectValue(
        "SELECT COUNT(*) FROM wareOps o WHERE o.opType = 4 AND EXISTS (SELECT 1 FROM waresInOps l WHERE "
        "l.wareOpCode = o.code AND l.incSelfPrice <> 1)"));
    sql.ExecSQL("DELETE FROM wslice_prices");
    sql.ExecSQL("DELETE FROM wslice_items");
    sql.ExecSQL("DELETE FROM wslices");
    const double secondMs = bench::Millis(
        [&] { secondSlice = warehouse::stock::MakeWareSlice(sql, replay, host, true, false, false, moment); });
    double peerMs = 0;
    for (int round = 0; round < 3; ++round) peerMs += bench::Millis([&] { rows = BareSelects(db); });
    peerMs /= 3;
    std::printf("%-40s rows=%-8ld ours %9.1f ms   %-18s %9.1f ms   ratio %.2f\n",
                "re-posting build, write-offs corrected", rows, firstMs, "bare selects", peerMs,
                peerMs > 0 ? firstMs / peerMs : 0.0);
    std::printf("%-40s rows=%-8ld ours %9.1f ms   %-18s %9.1f ms   ratio %.2f\n",
                "re-posting build, nothing to correct", rows, secondMs, "bare selects", peerMs,
                peerMs > 0 ? secondMs / peerMs : 0.0);
    std::printf("write-offs corrected: %d\n", corrected);
    data::ResetParaDocs();
    db.Close();
    os::RemoveTree(folder);
    if (firstSlice <= 0 || secondSlice <= 0 || rows != documents * 5 || corrected == 0) {
        std::fprintf(stderr, "failed: slices %d and %d, %ld rows, %d write-offs corrected\n", firstSlice, secondSlice,
                     rows, corrected);
        return 1;
    }
    return 0;
}
