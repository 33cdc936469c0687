// A re-posting slice build over the stored goods documents of a trade
// database: 20 000 documents with 100 000 ware lines (five each) on 1 000
// wares, half of them postings of surplus wares, a quarter write-offs
// stored at a self price the replay corrects, a quarter transfers, read,
// corrected, saved and sent to the office through the documents' storage
// classes. Two builds are measured: the first corrects the write-offs, the
// second (its slice deleted) finds nothing left to correct in them (the
// postings and transfers it still sends again). An optional argument
// scales the document count (0.1: a tenth).
//
// The peer: the bare selects of the same header and line rows, every row
// fetched, in one read-only snapshot transaction of our client. The bare
// selects alone do less than a re-posting must: each corrected document is
// saved on its own (its header rewritten, its lines written anew under new
// codes of the lines' generator) and committed before its office records
// are appended to the event file and synced, so that a build stopped or
// crashed half-way leaves every document either as it was or re-posted and
// sent, never sent unsaved. That commit and that sync per document are the
// path's floor on a disk that keeps what it was told: the fair peer is the
// bare selects and then, for each document the build saved, its header
// updated, its lines deleted and inserted again with generator codes in a
// transaction of its own, committed, and as many bytes as the build's
// office records came to per document appended to a file and synced; every
// statement prepared once. A document saved leaves its old lines and
// header behind as garbage that whoever reads them next collects, page
// writes and all: before each measured phase, ours and the peer's alike,
// every row of the four tables is read once, unmeasured, so that no phase
// pays for the one before it. Each build is set beside the bare selects and
// beside the fair peer of the documents that build saved; the goal is set
// against the fair peer.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A stored document as the bare selects read it back.
struct TStoredDoc {
    std::vector<rtl::Variant> Header;  // docNo, dateTime, docID
    std::vector<std::vector<rtl::Variant>> Lines;
};
struct TStoredDocs {
    std::map<long, TStoredDoc> Ops, Movings;
};

// The documents whose lines a build wrote anew: those with a line coded at
// or past the generators' values before it.
struct TGenerators {
    long Ops = 0, Movings = 0;
};
TGenerators Generators(data::TibcDatabase& db)
{
    TGenerators g;
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.Start();
    data::TibcStatement st;
    st.SetDatabase(&db);
    st.SetTransaction(&tr);
    st.SetSQL("SELECT CAST(GEN_ID(Gen_WaresInOps_Code, 0) AS INTEGER), CAST(GEN_ID(Gen_WaresInMovings_Code, 0) AS INTEGER) FROM RDB$DATABASE");
    st.Open({});
    if (st.FetchNext()) {
        g.Ops = rtl::VarToInt(st.GetFieldValue(0));
        g.Movings = rtl::VarToInt(st.GetFieldValue(1));
    }
    st.Close();
    tr.Commit();
    return g;
}
struct TSaved {
    std::set<long> Ops, Movings;
    std::size_t Count() const { return Ops.size() + Movings.size(); }
};
TSaved SavedSince(data::TibcDatabase& db, const TGenerators& before)
{
    TSaved saved;
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.Start();
    for (const bool moving : {false, true}) {
        data::TibcStatement st;
        st.SetDatabase(&db);
        st.SetTransaction(&tr);
        st.SetSQL(moving ? "SELECT DISTINCT wareMovingCode FROM waresInMovings WHERE code > ?"
                         : "SELECT DISTINCT wareOpCode FROM waresInOps WHERE code > ?");
        st.Open({rtl::Variant(static_cast<std::int32_t>(moving ? before.Movings : before.Ops))});
        while (st.FetchNext()) (moving ? saved.Movings : saved.Ops).insert(rtl::VarToInt(st.GetFieldValue(0)));
        st.Close();
    }
    tr.Commit();
    return saved;
}

long FileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// Every row of the documents' tables read once in a transaction of its
// own: the versions earlier saves left behind are collected here.
void CollectGarbage(data::TibcDatabase& db)
{
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.Start();
    for (const char* table : {"wareOps", "waresInOps", "wareMovings", "waresInMovings"}) {
        data::TibcStatement st;
        st.SetDatabase(&db);
        st.SetTransaction(&tr);
        st.SetSQL(std::string("SELECT COUNT(*) FROM ") + table);
        st.Open({});
        while (st.FetchNext()) (void)st.GetFieldValue(0);
        st.Close();
    }
    tr.Commit();
}

// The bare selects, then each saved document written back on its own and
// its office records' bytes appended and synced (see the header).
long BareSelectsAndSaves(data::TibcDatabase& db, const TSaved& saved, long eventBytes, const std::string& eventFile)
{
    TStoredDocs docs;
    long rows = 0;
    {
        data::TibcTransaction tr;
        tr.SetDatabase(&db);
        tr.SetIsolationLevel(data::TTransactionIsolationLevel::Concurrency);
        tr.SetReadOnly(true);
        tr.Start();
        for (const bool moving : {false, true}) {
            data::TibcStatement st;
            st.SetDatabase(&db);
            st.SetTransaction(&tr);
            st.SetSQL(moving ? "SELECT m.code, m.dateTime, m.docNo, m.docID, l.code, l.wareCode, l.incAmount, "
                               "l.incPrice, l.retPrice FROM wareMovings m JOIN waresInMovings l ON "
                               "l.wareMovingCode = m.code WHERE m.flags = 0 AND m.isComplete = 1 ORDER BY "
                               "m.dateTime, m.code, l.code"
                             : "SELECT o.code, o.dateTime, o.opType, o.docNo, o.docID, l.code, l.wareCode, "
                               "l.newAmount, l.incSelfPrice, l.OldPrice FROM wareOps o JOIN waresInOps l ON "
                               "l.wareOpCode = o.code WHERE o.isComplete = 1 ORDER BY o.dateTime, o.code, l.code");
            st.Open({});
            const std::set<long>& wanted = moving ? saved.Movings : saved.Ops;
            while (st.FetchNext()) {
                std::vector<rtl::Variant> row;
                for (int i = 0; i < st.FieldCount(); ++i) row.push_back(st.GetFieldValue(i));
                ++rows;
                const long code = rtl::VarToInt(row[0]);
                if (!wanted.count(code)) continue;
                TStoredDoc& doc = (moving ? docs.Movings : docs.Ops)[code];
                if (doc.Header.empty())
                    doc.Header = moving ? std::vector<rtl::Variant>{row[2], row[1], row[3]}
                                        : std::vector<rtl::Variant>{row[3], row[1], row[4]};
                doc.Lines.emplace_back(row.begin() + (moving ? 5 : 6), row.end());
            }
            st.Close();
        }
        tr.Rollback();
    }
    const long documents = static_cast<long>(saved.Count());
    const long perDocument = documents > 0 ? eventBytes / documents : 0;
    const std::string records(static_cast<std::size_t>(perDocument), 'e');
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.Start();
    data::TibcStatement header[2], drop[2], insert[2];
    const char* const headers[] = {"UPDATE wareOps SET docNo = ?, dateTime = ?, docID = ?, isComplete = 1 WHERE code = ?",
                                   "UPDATE wareMovings SET docNo = ?, dateTime = ?, docID = ?, isComplete = 1 WHERE "
                                   "code = ?"};
    const char* const drops[] = {"DELETE FROM waresInOps WHERE wareOpCode = ?",
                                 "DELETE FROM waresInMovings WHERE wareMovingCode = ?"};
    const char* const inserts[] = {
        "INSERT INTO waresInOps (code, wareOpCode, wareCode, newAmount, incSelfPrice, OldPrice) VALUES "
        "(GEN_ID(Gen_WaresInOps_Code, 1), ?, ?, ?, ?, ?)",
        "INSERT INTO waresInMovings (code, wareMovingCode, wareCode, incAmount, incPrice, retPrice) VALUES "
        "(GEN_ID(Gen_WaresInMovings_Code, 1), ?, ?, ?, ?, ?)"};
    for (int k = 0; k < 2; ++k) {
        for (auto [st, sql] : {std::pair{&header[k], headers[k]}, {&drop[k], drops[k]}, {&insert[k], inserts[k]}}) {
            st->SetDatabase(&db);
            st->SetTransaction(&tr);
            st->SetSQL(sql);
            st->Prepare();
        }
    }
    bool first = true;
    for (int k = 0; k < 2; ++k) {
        for (const auto& [code, doc] : k == 0 ? docs.Ops : docs.Movings) {
            if (!first) tr.Start();
            first = false;
            const rtl::Variant key(static_cast<std::int32_t>(code));
            header[k].SetParamValues({doc.Header[0], doc.Header[1], doc.Header[2], key});
            header[k].ExecutePrepared(false);
            drop[k].SetParamValues({key});
            drop[k].ExecutePrepared(false);
            for (const auto& line : doc.Lines) {
                insert[k].SetParamValues({key, line[0], line[1], line[2], line[3]});
                insert[k].ExecutePrepared(false);
            }
            tr.Commit();
            const int fd = ::open(eventFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd < 0 || ::write(fd, records.data(), records.size()) != static_cast<ssize_t>(records.size()) ||
                ::fsync(fd) != 0) {
                std::fprintf(stderr, "the peer's event file cannot be written\n");
                std::exit(1);
            }
            ::close(fd);
        }
    }
    if (tr.Active()) tr.Commit();
    for (int k = 0; k < 2; ++k)
        for (data::TibcStatement* st : {&header[k], &drop[k], &insert[k]}) st->UnPrepare();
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
    const std::string eventFile = folder + "/events.str";
    int firstSlice = 0, secondSlice = 0;
    CollectGarbage(db);
    const TGenerators beforeFirst = Generators(db);
    const long eventsBeforeFirst = FileSize(eventFile);
    const double firstMs = bench::Millis(
        [&] { firstSlice = warehouse::stock::MakeWareSlice(sql, replay, host, true, false, false, moment); });
    const long firstEvents = FileSize(eventFile) - eventsBeforeFirst;
    const TSaved firstSaved = SavedSince(db, beforeFirst);
    const int corrected = rtl::VarToInt(sql.SelectValue(
        "SELECT COUNT(*) FROM wareOps o WHERE o.opType = 4 AND EXISTS (SELECT 1 FROM waresInOps l WHERE "
        "l.wareOpCode = o.code AND l.incSelfPrice <> 1)"));
    sql.ExecSQL("DELETE FROM wslice_prices");
    sql.ExecSQL("DELETE FROM wslice_items");
    sql.ExecSQL("DELETE FROM wslices");
    CollectGarbage(db);
    const TGenerators beforeSecond = Generators(db);
    const long eventsBeforeSecond = FileSize(eventFile);
    const double secondMs = bench::Millis(
        [&] { secondSlice = warehouse::stock::MakeWareSlice(sql, replay, host, true, false, false, moment); });
    const long secondEvents = FileSize(eventFile) - eventsBeforeSecond;
    const TSaved secondSaved = SavedSince(db, beforeSecond);
    CollectGarbage(db);
    double peerMs = 0;
    for (int round = 0; round < 3; ++round) peerMs += bench::Millis([&] { rows = BareSelects(db); });
    peerMs /= 3;
    const std::string peerEvents = folder + "/peer-events.str";
    long firstRows = 0, secondRows = 0;
    const double firstFairMs =
        bench::Millis([&] { firstRows = BareSelectsAndSaves(db, firstSaved, firstEvents, peerEvents); });
    CollectGarbage(db);
    const double secondFairMs =
        bench::Millis([&] { secondRows = BareSelectsAndSaves(db, secondSaved, secondEvents, peerEvents); });
    if (firstSlice <= 0 || secondSlice <= 0 || rows != documents * 5 || firstRows != rows || secondRows != rows ||
        corrected == 0 || firstSaved.Count() == 0) {
        std::fprintf(stderr, "failed: slices %d and %d, %ld rows, %d write-offs corrected\n", firstSlice, secondSlice,
                     rows, corrected);
        data::ResetParaDocs();
        db.Close();
        os::RemoveTree(folder);
        return 1;
    }
    const auto row = [](const char* what, long n, double ours, const char* peer, double peerTime) {
        std::printf("%-40s rows=%-8ld ours %9.1f ms   %-26s %9.1f ms   ratio %.2f\n", what, n, ours, peer, peerTime,
                    peerTime > 0 ? ours / peerTime : 0.0);
    };
    row("re-posting build, write-offs corrected", rows, firstMs, "bare selects", peerMs);
    row("re-posting build, nothing to correct", rows, secondMs, "bare selects", peerMs);
    row("re-posting build, write-offs corrected", firstRows, firstMs, "bare selects+saves+syncs", firstFairMs);
    row("re-posting build, nothing to correct", secondRows, secondMs, "bare selects+saves+syncs", secondFairMs);
    std::printf("write-offs corrected: %d; documents saved and sent: %zu, then %zu; office records: %ld and %ld bytes\n",
                corrected, firstSaved.Count(), secondSaved.Count(), firstEvents, secondEvents);
    data::ResetParaDocs();
    db.Close();
    os::RemoveTree(folder);
    return 0;
}
