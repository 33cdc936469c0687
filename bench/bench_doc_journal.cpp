// Opening the document journal over a month: 10 000 goods documents of
// five kinds (supplier receipts, receipts from other objects, transfers,
// write-offs and revaluations, two lines each) and 2 000 checks of the
// current shift between them. Ours: TJDocsCollection::LoadDocs for every
// kind with the shift in progress (the objects, partner texts, the split
// of the shift's sales between documents) and the sort by time. The peer:
// the same aggregated selects, every row fetched, in one read-only
// transaction of our client. An optional argument scales the counts.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_firebird.h"
#include "bench_timing.h"
#include "core/base/runtime/log.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_transaction.h"
#include "data/tradedb/trade_schema.h"
#include "platform/os/folders.h"
#include "platform/rtl/datetime.h"
#include "warehouse/documents/journal_objects.h"

namespace {

using bench::Millis;
using bench::Exec;

// Runs body n times on the server as one Firebird block, so a fill costs one statement rather than
// n round trips. The body reads the counter as :I, which goes from 1 to n, and must end each of
// its statements with a semicolon because the increment is appended straight after it. With n of
// zero nothing runs.
void Loop(data::TibcDatabase& db, long n, const std::string& body)
{
    Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(n) + ") DO BEGIN " + body +
                 " I = I + 1; END END");
}

// Documents every few minutes of December; a check between each two.
void Fill(data::TibcDatabase& db, long perKind, long checks)
{
    // Code 4 is what the internal receipts below use as providerCode and the transfers as
    // destCode, so the object must exist under this number.
    Exec(db, "INSERT INTO TradeObjs (Code, Name) VALUES (4, 'АЗС 4')");
    // Codes 1 to 50 cover every wareCode used below: MOD(:I, 50) + 1 gives 2 for document 1 and
    // wraps to 1 for document 50.
    Loop(db, 50, "INSERT INTO Wares (Code, Name, IsService, NDS) VALUES (:I, 'Товар ' || :I, 0, 20);");
    // Total over the five kinds. It also serves as the code offset of the internal receipts and as
    // the span over which the checks are spread.
    const long docs = 5 * perKind;
    // Every kind starts from this four-minute grid and adds 0, 1, 2 or 3 minutes, so documents of
    // different loops never share a time. Document 2000 falls 8000 minutes in, on 6 December at
    // 13:20.
    const std::string at = "DATEADD(MINUTE, :I * 4, TIMESTAMP '2026-12-01 00:00:00')";
    Loop(db, perKind,
         "INSERT INTO wareComings (code, docNo, dateTime, docID, providerCode, isInternal, flags, isComplete, "
         "fMainStore, NdsSumm) VALUES (:I, 'П' || :I, " +
             at +
             ", LPAD(:I, 16, '0'), 3, 0, 0, 1, 0, 5);"
             "INSERT INTO waresInComings (code, wareComingCode, wareCode, incAmount, incPrice, selfPrice, retPrice) "
             "VALUES (2 * :I, :I, MOD(:I, 50) + 1, 3, 9, 10, 15);"
             "INSERT INTO waresInComings (code, wareComingCode, wareCode, incAmount, incPrice, selfPrice, retPrice) "
             "VALUES (2 * :I + 1, :I, MOD(:I + 7, 50) + 1, 2, 9, 10, 15);");
    Loop(db, perKind,
         "INSERT INTO wareComings (code, docNo, dateTime, docID, providerCode, isInternal, flags, isComplete, "
         "fMainStore) VALUES (:I + " +
             std::to_string(docs) + ", 'В' || :I, DATEADD(1 MINUTE TO " + at +
             "), LPAD(:I + " + std::to_string(docs) +
             ", 16, '0'), 4, 1, 0, 1, 0);"
             "INSERT INTO waresInComings (code, wareComingCode, wareCode, incAmount, selfPrice, retPrice) "
             "VALUES (2 * (:I + " +
             std::to_string(docs) + "), :I + " + std::to_string(docs) +
             ", 1, 1, 10, 15);"
             "INSERT INTO waresInComings (code, wareComingCode, wareCode, incAmount, selfPrice, retPrice) "
             "VALUES (2 * (:I + " +
             std::to_string(docs) + ") + 1, :I + " + std::to_string(docs) + ", 2, 1, 10, 15);");
    Loop(db, perKind,
         "INSERT INTO wareMovings (code, docNo, dateTime, destCode, flags, isComplete, fMainStore) VALUES (:I, 'М' || "
         ":I, DATEADD(2 MINUTE TO " +
             at +
             "), 4, 0, 1, 0);"
             "INSERT INTO waresInMovings (code, wareMovingCode, wareCode, incAmount, incPrice, retPrice) VALUES "
             "(2 * :I, :I, 1, 1, 10, 15);"
             "INSERT INTO waresInMovings (code, wareMovingCode, wareCode, incAmount, incPrice, retPrice) VALUES "
             "(2 * :I + 1, :I, 2, 1, 10, 15);");
    // Two kinds share this table, hence the doubled count: even numbers get opType 4 and odd ones
    // 2, perKind of each.
    Loop(db, 2 * perKind,
         "INSERT INTO wareOps (code, opType, docNo, dateTime, isComplete, fMainStore) VALUES (:I, "
         "IIF(MOD(:I, 2) = 0, 4, 2), 'О' || :I, DATEADD(3 MINUTE TO " +
             at +
             "), 1, 0);"
             "INSERT INTO waresInOps (code, wareOpCode, wareCode, oldAmount, newAmount, oldPrice, newPrice, "
             "incSelfPrice) VALUES (2 * :I, :I, 1, 5, 1, 15, 16, 10);"
             "INSERT INTO waresInOps (code, wareOpCode, wareCode, oldAmount, newAmount, oldPrice, newPrice, "
             "incSelfPrice) VALUES (2 * :I + 1, :I, 2, 5, 1, 15, 16, 10);");
    // How many documents fall to one check. 10 000 documents and 2 000 checks give 5, so a check
    // comes every 240 * 5 = 1200 seconds. The condition only prevents a division by zero; with no
    // checks the loop below does nothing.
    const long step = docs / (checks > 0 ? checks : 1);
    // The extra 30 seconds keep a check from coinciding with a document, since documents stand on
    // whole minutes. In every ninth check the second line is a return: check 1 totals 15 + 30 =
    // 45, check 9 totals 15 - 30 = -15.
    Loop(db, checks,
         "INSERT INTO wareChecks (checkID, checkTime) VALUES (:I, DATEADD(SECOND, :I * " + std::to_string(240 * step) +
             " + 30, TIMESTAMP '2026-12-01 00:00:00'));"
             "INSERT INTO wareSell (checkID, wareCode, amount, cost, selfPrice, isReturn) VALUES (:I, MOD(:I, 50) + "
             "1, 1, 15, 10, 0);"
             "INSERT INTO wareSell (checkID, wareCode, amount, cost, selfPrice, isReturn) VALUES (:I, 1, 2, 30, 10, "
             "IIF(MOD(:I, 9) = 0, 1, 0));");
}

// Takes the SQL from the journal object itself, so the peer runs the collection's own query texts,
// and returns the number of rows fetched over all selects, check groups included.
long BareSelects(data::TibcDatabase& db, const warehouse::TJDocsCollection& docs, rtl::TDateTime start,
                 rtl::TDateTime end)
{
    std::vector<std::string> selects;
    for (int kind : warehouse::JournalLoadOrder()) selects.push_back(docs.GetSQLQuery(kind, false, false));
    // Returns are subtracted from both sums, and a null isReturn counts as a sale. Grouping by
    // time and NDS yields one row per check here, because Fill gives every ware the same rate.
    selects.push_back(
        "SELECT c.checkTime AS checkTime, "
        "SUM(CASE WHEN COALESCE(s.isReturn, 0) <> 0 THEN -s.cost ELSE s.cost END) AS retSum, "
        "SUM(CASE WHEN COALESCE(s.isReturn, 0) <> 0 THEN -(s.amount * s.selfPrice) ELSE s.amount * s.selfPrice END) "
        "AS selfSum, w.NDS AS NDS "
        "FROM wareChecks c JOIN wareSell s ON s.checkID = c.checkID JOIN wares w ON w.Code = s.WareCode "
        "WHERE c.checkTime >= ? AND c.checkTime < ? GROUP BY c.checkTime, w.NDS ORDER BY c.checkTime");
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.SetReadOnly(true);
    tr.SetIsolationLevel(data::TTransactionIsolationLevel::ReadCommitted);
    tr.Start();
    long rows = 0;
    for (const std::string& sql : selects) {
        data::TibcStatement st;
        st.SetDatabase(&db);
        st.SetTransaction(&tr);
        st.SetSQL(sql);
        // Each select must take exactly two parameters, the start and the end of the period, in
        // this order.
        st.Open({rtl::Variant(start), rtl::Variant(end)});
        while (st.FetchNext()) {
            // The values are dropped, but asking for each one keeps the cost of reading the fields
            // in the measured time.
            for (int i = 0; i < st.FieldCount(); ++i) (void)st.GetFieldValue(i);
            ++rows;
        }
        st.Close();
    }
    // Nothing was written, so a rollback is enough to end the transaction.
    tr.Rollback();
    return rows;
}

}  // namespace

int main(int argc, char** argv)
{
    // Text that is not a number gives 0, and then no documents or checks are made. Fractions work
    // too: 0.1 makes 200 per kind.
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const long perKind = static_cast<long>(2000 * scale);
    const long checks = static_cast<long>(2000 * scale);
    core::SetOnLogLine([](const std::string&) {});
    data::TibcDatabase db;
    const std::string folder = bench::OpenNewBenchDatabase(db, "bench_doc_journal", "trade.fdb");
    const double fillMs = Millis([&] {
        data::tradedb::CreateCurrentTradeSchema(db);
        Fill(db, perKind, checks);
    });
    std::printf("made a trade database with %ld documents and %ld current-shift checks in %.1f ms\n", 5 * perKind,
                checks, fillMs);

    warehouse::TJournalHost host;
    // Reports a shift in progress, which is the case this benchmark is meant to measure.
    host.RelayInProgress = [] { return true; };
    warehouse::SetJournalHost(host);
    warehouse::TJDocsCollection docs;
    docs.SetReadQuery(&db);
    // Code 3 is the providerCode Fill gives to the supplier receipts. The source has to be set
    // before LoadNames is called.
    docs.SetNamesSource([] { return std::vector<std::pair<std::int32_t, std::string>>{{3, "ООО Поставщик"}}; });
    docs.LoadNames();
    const rtl::TDateTime start = rtl::EncodeDate(2026, 12, 1);
    // The check select excludes its end, so midnight of 1 January takes in the whole of 31
    // December.
    const rtl::TDateTime end = rtl::EncodeDate(2027, 1, 1);
    // Both once unmeasured, so that neither pays for the cold page cache.
    docs.LoadDocs(false, {}, start, end, false);
    long rows = BareSelects(db, docs, start, end);
    long loaded = 0;
    double oursMs = 0, peerMs = 0;
    // The sides alternate within each round, so a slow spell of the machine is less likely to fall
    // on one of them alone. The times are summed here and divided by three when printed.
    for (int round = 0; round < 3; ++round) {
        oursMs += Millis([&] {
            docs.LoadDocs(false, {}, start, end, false);
            docs.Sort("wasAt");
            loaded = docs.Count();
        });
        peerMs += Millis([&] { rows = BareSelects(db, docs, start, end); });
    }
    std::printf("%-36s rows=%-8ld ours %9.1f ms   %-18s rows=%-8ld %9.1f ms   ratio %.2f\n",
                "document journal, a month", loaded, oursMs / 3, "bare selects", rows, peerMs / 3,
                peerMs > 0 ? oursMs / peerMs : 0.0);
    // Puts an empty host back before the database is closed, so the callback set above does not
    // outlive the run.
    warehouse::SetJournalHost({});
    db.Close();
    // The database file lies in this folder, so the connection is closed first.
    os::RemoveTree(folder);
    const long documents = 5 * perKind;
    // A lower bound rather than an exact match, since the selected rows also include the check
    // groups. A short count fails the run, so timings over missing data do not pass as a result.
    if (loaded < documents || rows < documents) {
        std::fprintf(stderr, "short: %ld journal rows, %ld selected, %ld documents made\n", loaded, rows, documents);
        return 1;
    }
    return 0;
}
