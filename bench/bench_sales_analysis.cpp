// The request's sales analysis for one provider of 500 wares over a year
// of movements (RunSalesAnalysis: the provider's wares, then for every ware
// its movements from receipts, stock operations, closed-shift and current
// sales, transfers and cashless expenditures, walked for sales and days at
// a zero balance). The peer: the same movement selects run bare with our
// client, each ware's rows fetched and nothing computed. An optional
// argument scales the ware count (0.1: a tenth).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "bench_firebird.h"
#include "bench_trade_shop.h"
#include "core/base/runtime/log.h"
#include "data/firebird/ib_statement.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/trade_schema.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/os/folders.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/editors/request_logic.h"

namespace {

// Timed on the steady clock, so a change of the system time during a round cannot shorten or
// stretch the figure. The body returns nothing: callers pass results out through captured
// references.
double Millis(const std::function<void()>& body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Each call commits a transaction of its own, so the rows are visible to the transactions that the
// analysis and BareSelects start later. The statement goes out as plain text with no parameters,
// which is why main splices the ware count into it.
void Exec(data::TibcDatabase& db, const std::string& sql)
{
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.Start();
    tr.ExecuteImmediate(sql);
    tr.Commit();
}

// The six movement selects of one ware, fetched bare.
long BareSelects(data::TibcDatabase& db, long wares, rtl::TDateTime end)
{
    // Every select takes the ware first and the latest date second, so the one Open call below
    // fits all six. A select added here must keep that order. TIMESTAMP is quoted because it is a
    // reserved word in Firebird.
    static const char* const selects[] = {
        "select c.DateTime, i.IncAmount from WareComings c inner join WaresInComings i on i.WareComingCode = c.Code "
        "where i.WareCode = ? and c.Flags <> 1 and c.DateTime <= ?",
        "select o.OpType, o.DateTime, i.NewAmount from WareOps o inner join WaresInOps i on i.WareOpCode = o.Code "
        "where i.WareCode = ? and o.DateTime <= ?",
        "select v.End_DT, d.Amount from relay_sell_details d inner join relay_sell_intervals v on v.Code = "
        "d.Interval_Code where d.Ware_Code = ? and v.End_DT <= ?",
        "select \"TIMESTAMP\", Amount from WareSell where WareCode = ? and \"TIMESTAMP\" <= ?",
        "select m.DateTime, i.IncAmount from WareMovings m inner join WaresInMovings i on i.WareMovingCode = m.Code "
        "where i.WareCode = ? and m.DateTime <= ?",
        "select x.DateTime, d.WareQuantity from WareCashlessExpenditure x inner join WareCashlessExpenditureDetails d "
        "on d.WareCashlessExpenditureCode = x.Code where d.WareCode = ? and x.DateTime <= ?",
    };
    // One read transaction spans all wares, so its start and commit are paid once and not per
    // select.
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.Start();
    long rows = 0;
    // The loop assumes ware codes run from 1 to the count without gaps, as main's fill numbers
    // them.
    for (long w = 1; w <= wares; ++w)
        for (const char* sql : selects) {
            // A fresh statement for each ware and select: 500 wares make 3 000 of them, and that
            // cost is part of the peer's time.
            data::TibcStatement st;
            st.SetDatabase(&db);
            st.SetTransaction(&tr);
            st.SetSQL(sql);
            st.Open({rtl::Variant(static_cast<std::int32_t>(w)), rtl::Variant(end)});
            while (st.FetchNext()) ++rows;
            // The cursor is closed before the next statement opens, and so before the commit that
            // ends the transaction it reads in.
            st.Close(false);
        }
    tr.Commit();
    return rows;
}

}  // namespace

int main(int argc, char** argv)
{
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    // The fraction is cut off: 0.1 gives 50 wares, while anything under 0.002, or text that atof
    // reads as 0, gives none. BareSelects then returns 0 rows and the run counts as incomplete.
    const long wares = static_cast<long>(500 * scale);
    // Log lines are swallowed so that printing them does not enter the timings.
    core::SetOnLogLine([](const std::string&) {});
    data::TibcDatabase db;
    const std::string folder = bench::OpenNewBenchDatabase(db, "bench_sales_analysis", "trade.fdb");
    data::tradedb::CreateCurrentTradeSchema(db);
    const std::string w = std::to_string(wares);
    // The loop runs inside the server, so filling costs one statement and not a round trip per
    // ware.
    Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + w +
                 ") DO BEGIN INSERT INTO Wares (Code, Name, IsService, Amount, Price, AvgSelfPrice, InitialRemainder, "
                 "Income, Discard) VALUES (:I, 'Товар ' || :I, 0, 5, 100, 60, 0, 0, 0); I = I + 1; END END");
    // A receipt from provider 3 every 30 days of 2026, one line a ware.
    Exec(db, "EXECUTE BLOCK AS DECLARE R INTEGER = 0; DECLARE I INTEGER; BEGIN WHILE (R < 12) DO BEGIN "
             "INSERT INTO WareComings (Code, DocNo, DateTime, ProviderCode, IsInternal, Flags, IsComplete, fMainStore) "
             "VALUES (:R + 1, 'П', DATEADD(:R * 30 DAY TO TIMESTAMP '2026-01-01 08:00:00'), 3, 0, 0, 1, 0); I = 1; "
             "WHILE (I <= " + w + ") DO BEGIN INSERT INTO WaresInComings (Code, WareComingCode, WareCode, IncAmount, "
             "IncPrice) VALUES ((:R + 1) * 100000 + :I, :R + 1, :I, 40, 60); I = I + 1; END R = R + 1; END END");
    // A sale of each ware every day of the year.
    Exec(db, "EXECUTE BLOCK AS DECLARE D INTEGER = 0; DECLARE I INTEGER; BEGIN WHILE (D < 365) DO BEGIN I = 1; "
             "WHILE (I <= " + w + ") DO BEGIN INSERT INTO WareSell (WsID, CheckID, \"TIMESTAMP\", WareCode, Amount) "
             "VALUES (1, :D, DATEADD(:D DAY TO TIMESTAMP '2026-01-01 12:00:00'), :I, MOD(:I, 3) + 1); I = I + 1; END "
             "D = D + 1; END END");

    const std::unique_ptr<data::TShopStorage> shop = bench::OpenDocumentShopStorage(db);
    data::TShopStorage& storage = *shop;
    // RunSalesAnalysis is called without a storage, so the shop is registered globally before it.
    // The unique_ptr keeps ownership and has to live through all rounds.
    data::SetShopStorage(&storage);
    data::SetTradeObjectID(7);

    warehouse::editors::TAnalysisSettings s;
    s.planningDays = 30;
    s.begin = rtl::EncodeDateTime(2026, 1, 1, 0, 0, 0, 0);
    // The end is midnight at the start of 31 December, so that day's sale at 12:00 falls outside.
    // Of the rows filled above, BareSelects fetches 364 sales and 12 receipts a ware, 376 in all,
    // or 188 000 for 500 wares.
    s.end = rtl::EncodeDateTime(2026, 12, 31, 0, 0, 0, 0);
    s.showAll = true;

    // The times of both rounds are added up and averaged, so a slower first round on cold caches
    // stays in both figures.
    constexpr int kRounds = 2;
    double oursMs = 0, peerMs = 0;
    bool complete = true;
    for (int round = 0; round < kRounds; ++round) {
        std::size_t rowsOut = 0;
        // The 3 is the ProviderCode given to every receipt above; through those receipts all the
        // wares belong to this provider.
        oursMs += Millis([&] { rowsOut = warehouse::editors::RunSalesAnalysis(s, 3, nullptr).size(); });
        // One result row is expected per ware. The && keeps a failure from an earlier round.
        complete = complete && static_cast<long>(rowsOut) == wares;
        long rows = 0;
        peerMs += Millis([&] { rows = BareSelects(db, wares, s.end); });
        complete = complete && rows > 0;
    }
    std::printf("%-36s wares=%-6ld ours %9.1f ms   %-18s %9.1f ms   ratio %.2f\n", "sales analysis of a provider",
                wares, oursMs / kRounds, "bare selects", peerMs / kRounds, peerMs > 0 ? oursMs / peerMs : 0.0);
    // The database is closed before its folder is removed, and the completeness check comes last,
    // so a failed run cleans up as well.
    data::ResetParaDocs();
    db.Close();
    os::RemoveTree(folder);
    if (!complete) {
        std::fprintf(stderr, "a ware was not analysed\n");
        return 1;
    }
    return 0;
}
