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
// The same holds for the insert+commit loop: through a server every
// commit costs three round trips on the wire (start, execute, commit)
// beside the engine's own write to the disk, whoever sends them, so its
// floor is the same loop by the bare client API over the same server
// attachment (isc_start_multiple with our transaction's parameter block,
// isc_dsql_execute_immediate, isc_commit_transaction), and the goal is
// ours at most 1.1 of it; the embedded loop beside it shows what the wire
// adds (there a commit is the engine's write to the disk alone), which no
// layer of ours can take back.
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
#include "platform/os/tests/free_ports.h"

namespace {

using bench::Millis;

// One database of isc_start_multiple, in the client library's layout.
struct TransactionExistenceBlock {
    isc_db_handle* database;
    int tpbLength;
    const char* tpb;
};

struct Figures {
    double fetchMs = 0, commitsMs = 0, bareFetchMs = 0, bareCommitsMs = 0;
    bool bareCommitsFailed = false;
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

    const auto insert = [](long id) {
        return "INSERT INTO SALES (ID, PUMP, AMOUNT) VALUES (" + std::to_string(id) + ", " + std::to_string(id % 8) +
               ", 12.50)";
    };
    // Ours and the floor take turns in halves, so that a slow stretch of
    // the machine falls on both; the floor's rows follow ours.
    const long half = commits / 2;
    const std::string tpb = tr.BuildTransactionParameterBlock();
    auto& ib = data::Ib();
    long next = 1, bareNext = commits + 1;
    for (long part : {half, commits - half}) {
        f.commitsMs += Millis([&] {
            for (long i = 0; i < part; ++i, ++next) {
                tr.Start();
                tr.ExecuteImmediate(insert(next));
                tr.Commit();
            }
        });
        f.bareCommitsMs += Millis([&] {
            for (long i = 0; i < part; ++i, ++bareNext) {
                ISC_STATUS_ARRAY status{};
                isc_tr_handle handle = 0;
                TransactionExistenceBlock teb{db.GetPdbHandle(), static_cast<int>(tpb.size()), tpb.data()};
                ib.isc_start_multiple(status, &handle, 1, &teb);
                const std::string sql = insert(bareNext);
                if (status[1] == 0)
                    ib.isc_dsql_execute_immediate(status, db.GetPdbHandle(), &handle,
                                                  static_cast<unsigned short>(sql.size()), sql.c_str(), 3, nullptr);
                if (status[1] == 0)
                    ib.isc_commit_transaction(status, &handle);
                if (status[1] != 0)
                    f.bareCommitsFailed = true;
            }
        });
    }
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
    server.port = os::testing::FreeLocalPort();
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
        if (ours.bareCommitsFailed || peer.bareCommitsFailed) {
            std::fprintf(stderr, "a bare insert+commit failed\n");
            rc = 1;
        }
        if (rc == 0) {
            std::printf("%-40s ours (local server) %9.1f ms   bare API (same server) %9.1f ms   ratio %.2f   "
                        "(embedded %.1f ms: %.2f)\n",
                        ("fetch " + std::to_string(ours.rows) + " rows of 5 columns").c_str(), ours.fetchMs,
                        ours.bareFetchMs, ours.bareFetchMs > 0 ? ours.fetchMs / ours.bareFetchMs : 0.0, peer.fetchMs,
                        peer.fetchMs > 0 ? ours.fetchMs / peer.fetchMs : 0.0);
            std::printf("%-40s ours (local server) %9.1f ms   bare API (same server) %9.1f ms   ratio %.2f   "
                        "(embedded %.1f ms: %.2f)\n",
                        (std::to_string(commits) + " single-row insert+commit").c_str(), ours.commitsMs,
                        ours.bareCommitsMs, ours.bareCommitsMs > 0 ? ours.commitsMs / ours.bareCommitsMs : 0.0,
                        peer.commitsMs, peer.commitsMs > 0 ? ours.commitsMs / peer.commitsMs : 0.0);
            std::printf("%-40s ours %9.3f ms   bare API %9.3f ms   embedded %9.3f ms\n", "  per commit",
                        ours.commitsMs / commits, ours.bareCommitsMs / commits, peer.commitsMs / commits);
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
