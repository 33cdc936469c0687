// What sharing a database through the station's local server costs beside
// the embedded engine, in one run: the same data-set fetch and the same
// single-row insert/commit loop, once through a local server of our own
// (on loopback, started as the programs start it) and once on an embedded
// database. Both databases are made the same way below a temporary folder;
// commits write through to the disk on both sides (forced writes, the
// default).
//
// Ours: through the server ("localhost/<port>:<path>"). The peer: the
// embedded engine in the process. The wire protocol costs what it costs
// whoever speaks it, so the fetch's floor is the same fetch over the same
// server attachment by the bare client API (prepare, execute and
// isc_dsql_fetch into one XSQLDA, summing the same column): ours beside it
// is the cost of our own layer; the embedded figure shows the protocol's.
//
// Usage: bench_fblocalserver [rows] [commits]   (default 200000 and 2000)
// Needs /usr/sbin/firebird and isql-fb; without them it says so and ends.
#include <sys/random.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <ibase.h>

#include <cstring>
#include <vector>

#include "data/firebird/fb_local_server.h"
#include "data/firebird/ib_api.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_query.h"
#include "data/firebird/ib_transaction.h"

#include "bench_firebird.h"
#include "bench_timing.h"

namespace {

using bench::Millis;

struct Figures {
    double fetchMs = 0, commitsMs = 0, bareFetchMs = 0;
    std::int64_t rows = 0, sum = 0, bareRows = 0, bareSum = 0;
};

std::string Secret()
{
    unsigned char bytes[12];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        std::abort();
    std::string s = "B";
    for (unsigned char b : bytes) {
        s += "0123456789abcdef"[b >> 4];
        s += "0123456789abcdef"[b & 15];
    }
    return s;
}

Figures Run(const std::string& path, const data::FirebirdLogin* login, long rows, long commits)
{
    data::CreateFirebirdDatabase(path, "WIN1251", login ? login->user : "", login ? login->password : "");
    data::TibcDatabase db;
    db.ConnectParams().SetPath(path);
    db.ConnectParams().SetCharacterSet("WIN1251");
    if (login)
        data::ApplyFirebirdLogin(db, *login);
    db.Open();
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    bench::FillBench5(tr, rows);
    tr.Start();
    tr.ExecuteImmediate("CREATE TABLE SALES (ID INTEGER NOT NULL PRIMARY KEY, PUMP INTEGER, AMOUNT NUMERIC(15,2))");
    tr.Commit();

    Figures f;
    data::TibcQuery q;
    q.SetDatabase(&db);
    q.SetTransaction(&tr);
    q.SetSelectSQL(bench::kBench5Select);
    // Ours and the floor take turns, each in a transaction of its own on the
    // same attachment, and each side's best turn counts, so that neither
    // pays alone for the server's cold cache or a burst of the machine's
    // other work (the server shares the two cores with the program).
    constexpr int kTurns = 5;
    f.fetchMs = f.bareFetchMs = 1e300;
    for (int turn = 0; turn < kTurns; ++turn) {
        std::int64_t rows = 0, sum = 0;
        tr.Start();
        const double ours = Millis([&] { bench::WalkBench5Ids(q, rows, sum); });
        q.Close();
        tr.Commit();
        std::int64_t bareRows = 0, bareSum = 0;
        tr.Start();
        const double bare = Millis([&] { bareSum = bench::BareFetchBench5(db, tr, bareRows); });
        tr.Commit();
        if (turn == 0) {
            f.rows = rows, f.sum = sum, f.bareRows = bareRows, f.bareSum = bareSum;
        } else if (rows != f.rows || sum != f.sum || bareRows != f.bareRows || bareSum != f.bareSum) {
            f.rows = f.bareRows = -1;
        }
        f.fetchMs = std::min(f.fetchMs, ours);
        f.bareFetchMs = std::min(f.bareFetchMs, bare);
    }

    f.commitsMs = Millis([&] {
        for (long i = 1; i <= commits; ++i) {
            tr.Start();
            tr.ExecuteImmediate("INSERT INTO SALES (ID, PUMP, AMOUNT) VALUES (" + std::to_string(i) + ", " +
                                std::to_string(i % 8) + ", 12.50)");
            tr.Commit();
        }
    });
    db.Close();
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    const long rows = argc > 1 ? std::atol(argv[1]) : 200000;
    const long commits = argc > 2 ? std::atol(argv[2]) : 2000;
    if (data::FindFirebirdServerProgram().empty() || data::FindIsqlProgram().empty()) {
        std::printf("no Firebird server or isql-fb here: nothing measured\n");
        return 0;
    }
    const std::string folder = bench::FirebirdBenchFolder("bench_fblocalserver");
    data::LocalFirebirdServer server;
    server.root = folder + "/server";
    server.port = data::FreeLoopbackPort();
    data::ShareDatabasesThroughLocalServer(server);
    const data::FirebirdLogin login{"SYSDBA", Secret()};

    int rc = 0;
    try {
        const Figures peer = Run(folder + "/embedded.fdb", nullptr, rows, commits);
        const Figures ours = Run(data::SharedDatabasePath(folder + "/shared.fdb"), &login, rows, commits);
        if (ours.rows != peer.rows || ours.sum != peer.sum || ours.bareRows != ours.rows ||
            ours.bareSum != ours.sum) {
            std::fprintf(stderr, "the sides read different rows\n");
            rc = 1;
        }
        if (rc == 0) {
            std::printf("%-40s ours (local server) %9.1f ms   bare API (same server) %9.1f ms   ratio %.2f   "
                        "(embedded %.1f ms: %.2f)\n",
                        ("fetch " + std::to_string(ours.rows) + " rows of 5 columns").c_str(), ours.fetchMs,
                        ours.bareFetchMs, ours.bareFetchMs > 0 ? ours.fetchMs / ours.bareFetchMs : 0.0, peer.fetchMs,
                        peer.fetchMs > 0 ? ours.fetchMs / peer.fetchMs : 0.0);
            std::printf("%-40s ours (local server) %9.1f ms   embedded %9.1f ms   ratio %.2f\n",
                        (std::to_string(commits) + " single-row insert+commit").c_str(), ours.commitsMs,
                        peer.commitsMs, peer.commitsMs > 0 ? ours.commitsMs / peer.commitsMs : 0.0);
            std::printf("%-40s ours %9.3f ms   embedded %9.3f ms\n", "  per commit", ours.commitsMs / commits,
                        peer.commitsMs / commits);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    data::StopLocalFirebirdServer(server);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return rc;
}
