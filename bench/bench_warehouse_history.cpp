// The ware history (TWareHistory) of a station's ware with 100 000
// movements: 20 000 each of receipt lines, transfer lines, stock operation
// lines, closed-shift sale rows (in 20 000 intervals) and open-shift sales,
// with as many rows of another ware beside them; one revaluation in five
// names the receipt it came with. The peer: the five bare
// selects of its streams, every row fetched, in one read-only snapshot
// transaction of our client, without the merge and the replay. An optional
// argument scales the row counts (0.1: a tenth).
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
#include "data/tradedb/trade_schema.h"
#include "platform/os/folders.h"
#include "warehouse/documents/ware_history.h"
#include "ware_history_rows.h"

namespace {

using bench::Millis;

}  // namespace

int main(int argc, char** argv)
{
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const long perStream = static_cast<long>(20000 * scale);
    core::SetOnLogLine([](const std::string&) {});
    data::TibcDatabase db;
    const std::string folder = bench::OpenNewBenchDatabase(db, "bench_warehouse_history", "trade.fdb");
    const double fillMs = Millis([&] {
        data::tradedb::CreateCurrentTradeSchema(db);
        bench::FillWareHistory(db, perStream);
    });
    std::printf("made a trade database with %ld movements of the ware (and as many of another) in %.1f ms\n",
                5 * perStream, fillMs);

    warehouse::TTradeObjectInfo station;
    station.database = &db;
    station.shiftOpen = true;
    // Both once unmeasured, so that neither pays for the cold page cache.
    long entries = warehouse::TWareHistory(station, rtl::TDateTime(0.0), 1).GetHistorySize();
    long rows = bench::BareHistorySelects(db);
    double oursMs = 0, peerMs = 0;
    for (int round = 0; round < 3; ++round) {
        oursMs += Millis([&] { entries = warehouse::TWareHistory(station, rtl::TDateTime(0.0), 1).GetHistorySize(); });
        peerMs += Millis([&] { rows = bench::BareHistorySelects(db); });
    }
    std::printf("%-36s rows=%-8ld ours %9.1f ms   %-18s %9.1f ms   ratio %.2f\n", "ware history, 5 streams", entries,
                oursMs / 3, "bare five selects", peerMs / 3, peerMs > 0 ? oursMs / peerMs : 0.0);
    db.Close();
    os::RemoveTree(folder);
    if (entries != rows) {
        std::fprintf(stderr, "mismatch: %ld history entries, %ld rows selected\n", entries, rows);
        return 1;
    }
    return 0;
}
