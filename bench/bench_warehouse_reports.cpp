// The warehouse's period reports and ware motion on a current trade
// database. The balance sheet of 5 000 wares through the report maker (its
// figures from one grouped select per kind of movement) beside one
// set-based select of the same sums; a maker that fails or whose outgo
// differs from the select's ends the program with an error and no ratio;
// each side's best of three turns counts. The motion of a ware with
// 100 000 movements through the motion sequence (replayed through the stock
// room's ware remainder, each row written to the motion table) beside the
// bare selects of its document streams. An optional argument scales the
// counts (0.1: a tenth).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench_firebird.h"
#include "bench_timing.h"
#include "core/base/runtime/log.h"
#include "data/db/mem_table.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/trade_schema.h"
#include "data/tradedb/trade_statements.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/stock/motion_remainder.h"
#include "warehouse/stock/report_trade_sources.h"

namespace {

using bench::Exec;
using bench::Millis;

// main fills one database with two separate sets of rows and runs two comparisons through the same
// statements object. The first builds a balance sheet for January 2024 with the report maker and
// checks it against a single select; a mismatch ends the program before the motion is measured.
// The second replays the movements of ware 900000, then fetches the same streams without replaying
// them. That ware's documents lie in June 2023 at full scale, so they add nothing to the January
// sums.
std::string N(long n) { return std::to_string(n); }

// The same sums as the balance sheet's, in one set-based select.
constexpr const char* kSetBasedBalanceSheet =
    "SELECT Ware, SUM(SB) AS SumBegin, SUM(SE) AS SumEnd, SUM(SI) AS SumIncome, SUM(SD) AS SumDebit FROM "
    "(SELECT b.ware_code AS Ware, b.quantity * p.retail_price AS SB, 0 AS SE, 0 AS SI, 0 AS SD FROM "
    "wslice_items b JOIN wslice_prices p ON p.slice_code = b.slice_code AND p.ware_code = b.ware_code "
    "WHERE b.slice_code = 1 UNION ALL SELECT e.ware_code, 0, e.quantity * p.retail_price, 0, 0 FROM "
    "wslice_items e JOIN wslice_prices p ON p.slice_code = e.slice_code AND p.ware_code = e.ware_code "
    "WHERE e.slice_code = 2 UNION ALL SELECT d.WareCode, 0, 0, d.IncAmount * d.RetPrice, 0 FROM "
    "WaresInComings d JOIN WareComings c ON c.Code = d.WareComingCode WHERE c.Flags = 0 AND c.DateTime "
    "BETWEEN '2024-01-01' AND '2024-02-01' UNION ALL SELECT d.WareCode, 0, 0, 0, d.NewAmount * d.OldPrice "
    "FROM WaresInOps d JOIN WareOps o ON o.Code = d.WareOpCode WHERE o.OpType = 4 AND o.DateTime BETWEEN "
    "'2024-01-01' AND '2024-02-01') GROUP BY Ware";

// Stands in for the user in both measured runs: the report maker and the motion sequence each get
// the same object. Texts and progress are dropped, so no output is timed. Terminated stays false,
// so neither run is told to stop, and Confirm answers yes at once, so a question cannot hold up
// the run.
class TSilent final : public warehouse::IReportMakerNotices, public warehouse::IMotionNotices {
public:
    void Text(const std::string&, int) override {}
    void Progress(int, bool) override {}
    bool Terminated() override { return false; }
    bool Confirm(const std::string&, const std::string&) override { return true; }
    void ProcessMessages() override {}
};

}  // namespace

int main(int argc, char** argv)
{
    // Anything atof cannot turn into a positive number counts as 1.0. With 0.1 there are 500 wares
    // and 10 000 movements.
    const double scale = argc > 1 && std::atof(argv[1]) > 0 ? std::atof(argv[1]) : 1.0;
    const long wares = static_cast<long>(5000 * scale), movements = static_cast<long>(100000 * scale);
    core::SetOnLogLine([](const std::string&) {});
    data::TibcDatabase db;
    bench::OpenNewBenchDatabase(db, "bench_warehouse_reports", "trade.fdb");
    data::tradedb::CreateCurrentTradeSchema(db);
    const double fill = Millis([&] {
        Exec(db, "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (0, 0, 'Все')");
        Exec(db, "INSERT INTO wslices (code, created_at, name, is_active) VALUES (1, '2024-01-01', 'январь', 1)");
        Exec(db, "INSERT INTO wslices (code, created_at, name, is_active) VALUES (2, '2024-02-01', 'февраль', 1)");
        // One receipt and one write-off carry the lines of all the numbered wares. Their dates,
        // Flags 0 and OpType 4 meet the conditions of kSetBasedBalanceSheet; change one of these
        // and the select loses the income or the outgo.
        Exec(db,
             "INSERT INTO WareComings (Code, DocID, DocNo, DateTime, Flags, isComplete, fMainStore, isInternal) "
             "VALUES (1, 'R1', 'П-1', '2024-01-05 10:00:00', 0, 1, 0, 0)");
        Exec(db,
             "INSERT INTO WareOps (Code, OpType, DateTime, DocNo, isComplete, fMainStore) "
             "VALUES (1, 4, '2024-01-06 10:00:00', 'С-1', 1, 0)");
        // Every ware: 5 at the start, 10 in, 1 written off, 14 at the end.
        Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + N(wares) +
                     ") DO BEGIN "
                     "INSERT INTO Wares (Code, Name, GroupCode, IsService, NDS) VALUES (:I, 'Товар ' || :I, 0, 0, 20); "
                     "INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (1, :I, 5, 6); "
                     "INSERT INTO wslice_prices (slice_code, ware_code, retail_price) VALUES (1, :I, 10); "
                     "INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (2, :I, 14, 6); "
                     "INSERT INTO wslice_prices (slice_code, ware_code, retail_price) VALUES (2, :I, 10); "
                     "INSERT INTO WaresInComings (Code, WareComingCode, WareCode, IncAmount, RetPrice, SelfPrice) "
                     "VALUES (:I, 1, :I, 10, 10, 6); "
                     "INSERT INTO WaresInOps (Code, WareOpCode, WareCode, OldAmount, NewAmount, OldPrice, NewPrice, "
                     "IncSelfPrice) VALUES (:I, 1, :I, NULL, 1, 10, NULL, 6); "
                     "I = I + 1; END END");
        // The motion's ware: a receipt and a write-off each half of the time.
        Exec(db, "INSERT INTO Wares (Code, Name, GroupCode, IsService) VALUES (900000, 'Ходовой', 0, 0)");
        Exec(db,
             "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + N(movements / 2) +
                 ") DO BEGIN "
                 "INSERT INTO WareComings (Code, DocID, DocNo, DateTime, Flags, isComplete, fMainStore, isInternal) "
                 "VALUES (1000 + :I, 'M' || :I, 'П' || :I, DATEADD(:I SECOND TO TIMESTAMP '2023-06-01'), 0, 1, 0, 0); "
                 "INSERT INTO WaresInComings (Code, WareComingCode, WareCode, IncAmount, RetPrice, SelfPrice) "
                 "VALUES (1000000 + :I, 1000 + :I, 900000, 2, 10, 6); "
                 "INSERT INTO WareOps (Code, OpType, DateTime, DocNo, isComplete, fMainStore) "
                 "VALUES (1000 + :I, 4, DATEADD(:I * 2 + 1 SECOND TO TIMESTAMP '2023-06-01'), 'С' || :I, 1, 0); "
                 "INSERT INTO WaresInOps (Code, WareOpCode, WareCode, OldAmount, NewAmount, OldPrice, NewPrice, "
                 "IncSelfPrice) VALUES (1000000 + :I, 1000 + :I, 900000, NULL, 1, 10, NULL, 6); "
                 "I = I + 1; END END");
    });
    std::printf("filled %ld wares and %ld movements in %.1f ms\n", wares, movements, fill);

    auto storage = data::tradedb::TradeShopStorage(db);
    // Both comparisons read through this object. It refers to the storage and its callback to db,
    // so they have to outlive it.
    data::tradedb::TShopStorageStatements statements(*storage, [&] { db.DiscardMetadataCache(); });

    // ---- the balance sheet ----
    // The maker and the select take turns, each side's best turn counts:
    // the first reading of the tables pays for the cold cache, and whichever
    // side ran first paid it alone.
    constexpr int kTurns = 3;
    warehouse::TTradeReportMakerData data(statements, {});
    TSilent silent;
    bool makerFailed = false;
    // 1e300 is longer than a turn can take, so the first turn's time replaces it in std::min.
    double makerMs = 1e300, setMs = 1e300, makerDebit = 0, setDebit = 0;
    int makerRows = 0;
    long setRows = 0;
    // Each turn gets a new table, so the rows of one turn cannot add to the row count or the outgo
    // of the next.
    for (int turn = 0; turn < kTurns; ++turn) {
        data::TMemTable table;
        for (const char* f :
             {"Code", "NDS", "GroupCode", "IsService", "QtyOnStartPeriod", "QtyOnEndPeriod", "IncomeQty", "DebitQty",
              "SumBegin", "SumEnd", "SumIncome", "SumDebit", "DiscountSum", "DifferenceSum"})
            table.AddField(f, db::TFieldType::ftFloat);
        table.AddField("Name", db::TFieldType::ftString, 60);
        table.AddField("GroupName", db::TFieldType::ftString, 200);
        table.Open();
        // Only making, setting up and running the maker is timed; building the table and adding up
        // its outgo stay outside.
        makerMs = std::min(makerMs, Millis([&] {
                               warehouse::TReportMaker maker(table, data, warehouse::TReportMakerKind::BalanceSheet);
                               // The period runs from 1 January to 1 February 2024, the same two
                               // dates that stand in the text of the select.
                               maker.SetBalanceSheetVar(0, true, rtl::EncodeDate(2024, 1, 1),
                                                        rtl::EncodeDate(2024, 2, 1), false, false);
                               maker.Execute(silent);
                               // The || keeps an earlier failure, so a later turn cannot clear it.
                               makerFailed = makerFailed || maker.Failed();
                           }));
        makerDebit = 0;
        // Rows of the memory table are numbered from 1, so the last one is GetRowCount() itself.
        for (int r = 1; r <= table.GetRowCount(); ++r) makerDebit += rtl::VarToDouble(table.GetRowField(r, "SumDebit"));
        makerRows = table.GetRowCount();
        // Cleared before the timed block, which adds to it; otherwise the second turn would show
        // twice the outgo.
        setDebit = 0;
        setMs = std::min(setMs, Millis([&] {
                             const db::TDeskRows rows = statements.OpenRecordSet(kSetBasedBalanceSheet);
                             setRows = static_cast<long>(rows.Rows.size());
                             // Column 4, counted from 0, is SumDebit. Each ware adds 1 written off
                             // at a price of 10, so 5 000 wares give 50 000.00, the figure the
                             // maker has to reach.
                             for (const auto& r : rows.Rows)
                                 if (!r[4].IsNull()) setDebit += rtl::VarToDouble(r[4]);
                         }));
        // The maker's table must hold one row more than the numbered wares, 5 001 at full scale,
        // and that row must bring no outgo, or the sums would part. The sums are floating point,
        // so a difference up to 0.005 passes. Leaving the loop here keeps the figures of the
        // failed turn for printing.
        if (makerFailed || makerRows != wares + 1 || std::fabs(makerDebit - setDebit) > 0.005) break;
    }
    std::printf("balance sheet, %d rows, through the report maker: %.1f ms (outgo %.2f)\n", makerRows, makerMs,
                makerDebit);
    std::printf("balance sheet, %ld rows, one set-based select:     %.1f ms (outgo %.2f)\n", setRows, setMs, setDebit);
    // The same test as in the loop, made again once both lines are printed, so a failed run still
    // shows the two outgoes it stopped on. If one condition changes, the other must follow.
    if (makerFailed || makerRows != wares + 1 || std::fabs(makerDebit - setDebit) > 0.005) {
        std::fprintf(stderr, "the balance sheet failed or its figures differ from the select's\n");
        return 1;
    }
    std::printf("balance sheet: ratio %.2f\n", setMs > 0 ? makerMs / setMs : 0.0);

    // ---- the motion ----
    warehouse::TTradeMotionSource source(statements, {});
    long replayed = 0;
    data::TMemTable motion;
    // The sequence writes its rows into this table through the pointer passed below, so the table
    // is complete and open before the sequence is made.
    for (const char* f : {"OPID", "JournalDocKind", "RemainderQuantity", "RemainderSelfSum", "RemainderRetSum",
                          "StatDeltaInQuantity", "StatDeltaOutQuantity", "SelfPrice", "RetPrice"})
        motion.AddField(f, db::TFieldType::ftFloat);
    motion.AddField("DocNo", db::TFieldType::ftString, 32);
    motion.AddField("Remark", db::TFieldType::ftString, 80);
    motion.AddField("DocDate", db::TFieldType::ftDateTime);
    motion.AddField("IsInvalid", db::TFieldType::ftBoolean);
    motion.Open();
    // The motion's documents begin exactly at from. At full scale the last is 99 999 seconds
    // later, on 2 June, so the period takes in all of them.
    const rtl::TDateTime from = rtl::EncodeDate(2023, 6, 1), to = rtl::EncodeDate(2024, 1, 1);
    // The time covers building the sequence and its remainders as well as the replay.
    // ExecuteWithoutThreading does the work within this call, so the row count read next is final.
    const double motionMs = Millis([&] {
        warehouse::TMotionSequence seq(source, warehouse::StockMotionRemainders({900000, 0}), {900000, 0}, false, from,
                                       to, &motion);
        seq.ExecuteWithoutThreading(silent);
        replayed = motion.GetRowCount();
    });
    long fetched = 0;
    const double bareMs = Millis([&] {
        // This sequence is never executed, so it gets no remainders and no table. It only supplies
        // the statement texts for the same ware and period, which ties the peer to the queries the
        // sequence itself builds.
        warehouse::TMotionSequence seq(source, {}, {900000, 0}, false, from, to, nullptr);
        for (const auto& [kind, sql] : seq.Queries())
            fetched += static_cast<long>(statements.OpenRecordSet(sql).Rows.size());
    });
    std::printf("motion of %ld movements through the sequence: %.1f ms\n", replayed, motionMs);
    std::printf("bare selects of its %ld stream rows:          %.1f ms\n", fetched, bareMs);
    return 0;
}
