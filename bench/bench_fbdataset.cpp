// Reading a Firebird result through the data set beside a bare
// isc_dsql_fetch loop over the same query, with the same client library
// and the same attachment, in one run. The table has five columns
// (INTEGER, VARCHAR(30), NUMERIC(15,2), DOUBLE PRECISION, TIMESTAMP) and is
// filled by one EXECUTE BLOCK in an embedded database below a temporary
// folder.
//
// Our side: open the query, walk every record with Next and read the ID
// field of each (so rows are served through the record buffers and the
// field path, as a grid or report would read them). The peer: prepare,
// execute and fetch every row, summing the same column, each row into a
// slot of its own in blocks kept until the end. A data set keeps the rows
// it fetched (a grid goes back to them, a report walks them twice), so
// that is the least it must do: the floor was the fetch of every row into
// one XSQLDA buffer, which keeps nothing and leaves out the hundred
// megabytes a million rows take; it is printed beside. The sums are checked
// against each other. Before them all, the run touches and frees more
// memory than our side keeps (see bench_memory.h).
//
// Usage: bench_fbdataset [rows]   (default 1000000)
#include <ibase.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/firebird/ib_api.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_query.h"
#include "data/firebird/ib_transaction.h"

#include "bench_firebird.h"
#include "bench_memory.h"
#include "bench_timing.h"

namespace {

using bench::Millis;

}  // namespace

int main(int argc, char** argv)
{
    const long n = argc > 1 ? std::atol(argv[1]) : 1000000;
    data::TibcDatabase db;
    const std::string folder = bench::OpenNewBenchDatabase(db, "bench_fbdataset", "bench.fdb");
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    const double fill = Millis([&] { bench::FillBench5(tr, n); });
    std::printf("filled %ld rows in %.1f ms\n", n, fill);
    // Our side and the floor keep every row (about 100 MB for a million).
    const double backed = bench::BackMemory(512);
    std::printf("backed 512 MB of memory in %.1f ms\n", backed);

    // The three take turns and each one's best turn counts, so that none
    // pays alone for the first read of the table or a busy stretch of the
    // machine.
    constexpr int kTurns = 3;
    double oneBuffer = 1e300, peer = 1e300, ours = 1e300;
    std::int64_t oneRows = 0, oneSum = 0, peerRows = 0, peerSum = 0, ourRows = 0, ourSum = 0;
    data::TibcQuery q;
    q.SetDatabase(&db);
    q.SetTransaction(&tr);
    q.SetSelectSQL(bench::kBench5Select);
    for (int turn = 0; turn < kTurns; ++turn) {
        tr.Start();
        oneBuffer = std::min(oneBuffer, Millis([&] { oneSum = bench::BareFetchBench5(db, tr, oneRows); }));
        tr.Commit();
        tr.Start();
        peer = std::min(peer, Millis([&] { peerSum = bench::BareFetchBench5(db, tr, peerRows, true); }));
        tr.Commit();
        if (peerRows < 0 || oneRows != peerRows || oneSum != peerSum)
            return 1;
        tr.Start();
        ourRows = ourSum = 0;
        ours = std::min(ours, Millis([&] { bench::WalkBench5Ids(q, ourRows, ourSum); }));
        q.Close();
        tr.Commit();
    }

    std::printf("%-44s rows=%-8lld ours %9.1f ms   %-26s %9.1f ms   ratio %.2f\n",
                "fetch 5 columns, walk and read a field", static_cast<long long>(ourRows), ours,
                "isc_dsql_fetch, rows kept", peer, peer > 0 ? ours / peer : 0.0);
    std::printf("%-44s %-13s %-14s %-26s %9.1f ms   (ours %.2f of it)\n", "", "", "",
                "isc_dsql_fetch, one buffer", oneBuffer, oneBuffer > 0 ? ours / oneBuffer : 0.0);
    if (ourRows != peerRows || ourSum != peerSum) {
        std::fprintf(stderr, "mismatch: %lld/%lld rows, sums %lld/%lld\n", static_cast<long long>(ourRows),
                     static_cast<long long>(peerRows), static_cast<long long>(ourSum), static_cast<long long>(peerSum));
        return 1;
    }
    db.Close();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
