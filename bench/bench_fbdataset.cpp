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
// execute and fetch every row into one XSQLDA buffer, summing the same
// column. Both sums are checked against each other. Before both, the run
// touches and frees more memory than our side keeps (see bench_memory.h).
//
// Usage: bench_fbdataset [rows]   (default 1000000)
#include <ibase.h>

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
    // Our side keeps every row (about 100 MB for a million), the peer none.
    const double backed = bench::BackMemory(512);
    std::printf("backed 512 MB of memory in %.1f ms\n", backed);

    tr.Start();
    std::int64_t peerRows = 0, peerSum = 0;
    const double peer = Millis([&] { peerSum = bench::BareFetchBench5(db, tr, peerRows); });
    tr.Commit();
    if (peerRows < 0)
        return 1;

    tr.Start();
    std::int64_t ourRows = 0, ourSum = 0;
    data::TibcQuery q;
    q.SetDatabase(&db);
    q.SetTransaction(&tr);
    q.SetSelectSQL(bench::kBench5Select);
    const double ours = Millis([&] { bench::WalkBench5Ids(q, ourRows, ourSum); });
    q.Close();
    tr.Commit();

    std::printf("%-44s rows=%-8lld ours %9.1f ms   %-16s %9.1f ms   ratio %.2f\n",
                "fetch 5 columns, walk and read a field", static_cast<long long>(ourRows), ours,
                "isc_dsql_fetch", peer, peer > 0 ? ours / peer : 0.0);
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
