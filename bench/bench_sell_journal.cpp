// The current shift's sales journal on a trade database with a shift of
// 20 000 receipts (two lines each): the journal's five-second refresh (the
// receipts from the newest shown on, the count of receipts and the current
// receipt's lines) beside the bare selects a refresh must make (the new
// receipts, the count that tells whether receipts went away, the current
// receipt's lines: the floor counted to the new receipts' select alone
// before, though the refresh cannot skip the other two), and beside
// reading the whole shift again as a refresh did before. Each round a cash
// desk has written one more receipt. An optional argument scales the
// receipts (0.1: a tenth).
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
#include "platform/rtl/datetime.h"
#include "warehouse/stock/sell_journal_logic.h"

namespace {

using bench::Millis;
using bench::Exec;

std::string N(long n) { return std::to_string(n); }

}  // namespace

int main(int argc, char** argv)
{
    const double scale = argc > 1 && std::atof(argv[1]) > 0 ? std::atof(argv[1]) : 1.0;
    const long receipts = static_cast<long>(20000 * scale);
    constexpr int kRounds = 20;
    core::SetOnLogLine([](const std::string&) {});
    data::TibcDatabase db;
    bench::OpenNewBenchDatabase(db, "bench_sell_journal", "trade.fdb");
    data::tradedb::CreateCurrentTradeSchema(db);
    const double fill = Millis([&] {
        Exec(db, "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (0, 0, 'Все')");
        Exec(db, "INSERT INTO Wares (Code, Name, GroupCode, IsService, NDS) VALUES (1, 'Кофе', 0, 0, 20)");
        Exec(db, "INSERT INTO Wares (Code, Name, GroupCode, IsService, NDS) VALUES (2, 'Булочка', 0, 0, 20)");
        // A receipt every four seconds from 08:00, two lines each.
        Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + N(receipts) +
                     ") DO BEGIN "
                     "INSERT INTO WareChecks (CheckID, WsID, CheckTime, IsReturn, CheckTotal, PaidSum, SumDiscount, "
                     "PaymentID) VALUES (:I, MOD(:I, 3), DATEADD(:I * 4 SECOND TO TIMESTAMP '2024-03-05 08:00:00'), "
                     "0, 150, 200, 0, 0); "
                     "INSERT INTO WareSell (WsID, CheckID, \"TIMESTAMP\", IsReturn, WareCode, Amount, Price, Cost, "
                     "EcrSection) VALUES (MOD(:I, 3), :I, DATEADD(:I * 4 SECOND TO TIMESTAMP '2024-03-05 08:00:00'), "
                     "0, 1, 1, 100, 100, 1); "
                     "INSERT INTO WareSell (WsID, CheckID, \"TIMESTAMP\", IsReturn, WareCode, Amount, Price, Cost, "
                     "EcrSection) VALUES (MOD(:I, 3), :I, DATEADD(:I * 4 SECOND TO TIMESTAMP '2024-03-05 08:00:00'), "
                     "0, 2, 1, 50, 50, 1); "
                     "I = I + 1; END END");
    });
    std::printf("filled a shift of %ld receipts in %.1f ms\n", receipts, fill);

    auto storage = data::tradedb::TradeShopStorage(db);
    data::tradedb::TShopStorageStatements statements(*storage, [&] { db.DiscardMetadataCache(); });
    warehouse::TTradeSellJournalSource source(statements);
    warehouse::TWareSellJournalLogic journal(source, {});
    const double showMs = Millis([&] { journal.Show(static_cast<std::int32_t>(receipts / 2)); });
    std::printf("journal shown on receipt %ld of %zu: %.1f ms\n", receipts / 2, journal.Checks().size(), showMs);

    long next = receipts + 1;
    auto deskWrites = [&] {
        Exec(db, "INSERT INTO WareChecks (CheckID, WsID, CheckTime, IsReturn, CheckTotal, PaidSum, SumDiscount, "
                 "PaymentID) VALUES (" +
                     N(next) + ", 1, DATEADD(" + N(next * 4) +
                     " SECOND TO TIMESTAMP '2024-03-05 08:00:00'), 0, 100, 100, 0, 0)");
        ++next;
    };
    double refreshMs = 0, bareMs = 0, wholeMs = 0;
    std::size_t bareRows = 0, wholeRows = 0;
    for (int round = 0; round < kRounds; ++round) {
        deskWrites();
        const rtl::TDateTime newest = journal.Checks().front().checkTime;
        const std::int32_t current = journal.CurrentCheckId();
        bareMs += Millis([&] {
            statements.BeginReadRun();
            bareRows += statements
                            .OpenRecordSet("select CheckID, WSID, CheckTime, IsReturn, CheckTotal, PaidSum, "
                                           "sumDiscount, paymentID from warechecks where checktime >= ? order by "
                                           "checktime desc",
                                           {rtl::Variant(newest)})
                            .Rows.size();
            statements.SelectValue("select count(*) from warechecks");
            statements.OpenRecordSet("select * from waresell where checkid = ?", {rtl::Variant(current)});
            statements.EndReadRun();
        });
        refreshMs += Millis([&] { journal.RefreshData(); });
        wholeMs += Millis([&] {
            wholeRows += source.Checks().size();
            source.Lines(journal.CurrentCheckId());
        });
    }
    std::printf("journal refresh (new receipts, count, current lines): %.2f ms a refresh, %d whole reads, on %ld\n",
                refreshMs / kRounds, journal.FullReads() - 1, static_cast<long>(journal.CurrentCheckId()));
    std::printf("bare selects: new receipts, count, current lines:     %.2f ms a refresh (%zu rows)   ratio %.2f\n",
                bareMs / kRounds, bareRows, bareMs > 0 ? refreshMs / bareMs : 0.0);
    std::printf("the whole shift read again:                           %.2f ms a refresh (%zu rows)\n",
                wholeMs / kRounds, wholeRows / kRounds);
    return 0;
}
