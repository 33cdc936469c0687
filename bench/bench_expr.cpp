// Filter speed in rows per second: a condition of three comparisons and one
// LIKE over a dynamic table, ours beside SQLite evaluating the same
// condition as the WHERE of a count over an in-memory table holding the
// same rows, in the same run. SQLite's LIKE is made case-sensitive to match
// ours, and both sides must count the same rows. Ours is measured twice:
// walking a filtering iterator, and Select of the matching rows into a new
// table. Each figure is the best of several runs.
//
//   bench_expr [rows]   (default 1000000)
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/expr/table_expression.h"
#include "core/values/dynamic_table.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;
constexpr char kCondition[] = "Price > 10.5 AND Qty < 50 AND Id <> 7 AND Name LIKE 'А%'";

const char* const kNames[] = {"АИ-92", "АИ-95", "ДТ Евро", "Газ", "Аренда", "Масло"};

struct Row {
    int id;
    double price;
    int qty;
    const char* name;
};

std::vector<Row> MakeRows(int count)
{
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(count));
    std::uint32_t state = 12345;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        rows.push_back({i, (state >> 8) % 2000 / 100.0, static_cast<int>((state >> 4) % 100), kNames[(state >> 16) % 6]});
    }
    return rows;
}

template <class F>
double BestSeconds(F run, long& count)
{
    double best = 1e30;
    for (int r = 0; r < kRuns; ++r) {
        const auto start = Clock::now();
        count = run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void Check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    core::InstallTableExpressions();
    const std::vector<Row> rows = MakeRows(count);

    core::IntfPtr<core::ITable> table = core::NewTable({"Id", "Price", "Qty", "Name"});
    for (const Row& r : rows) {
        table->AddSeq({rtl::Variant(r.id), rtl::Variant(r.price), rtl::Variant(r.qty), rtl::Variant(r.name)});
    }

    sqlite3* db = nullptr;
    Check(sqlite3_open(":memory:", &db), db);
    Check(sqlite3_exec(db,
                       "PRAGMA case_sensitive_like = ON;"
                       "CREATE TABLE t(id INTEGER, price REAL, qty INTEGER, name TEXT);",
                       nullptr, nullptr, nullptr),
          db);
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?, ?)", -1, &insert, nullptr), db);
    for (const Row& r : rows) {
        sqlite3_bind_int(insert, 1, r.id);
        sqlite3_bind_double(insert, 2, r.price);
        sqlite3_bind_int(insert, 3, r.qty);
        sqlite3_bind_text(insert, 4, r.name, -1, SQLITE_STATIC);
        Check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);

    long oursIterator = 0, oursSelect = 0, theirs = 0;
    const double iteratorSeconds = BestSeconds(
        [&] {
            long n = 0;
            core::IntfPtr<core::ITableIterator> it = table->Filter(kCondition);
            while (it->Next()) ++n;
            return n;
        },
        oursIterator);
    const double selectSeconds = BestSeconds(
        [&] { return static_cast<long>(table->Select(std::vector<std::string>{"Id"}, kCondition)->Count()); },
        oursSelect);
    const std::string sql = std::string("SELECT count(*) FROM t WHERE ") + kCondition;
    const double sqliteSeconds = BestSeconds(
        [&] {
            sqlite3_stmt* q = nullptr;
            Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr), db);
            Check(sqlite3_step(q), db);
            const long n = sqlite3_column_int64(q, 0);
            sqlite3_finalize(q);
            return n;
        },
        theirs);
    sqlite3_close(db);

    if (oursIterator != theirs || oursSelect != theirs) {
        std::fprintf(stderr, "row counts differ: ours %ld/%ld, SQLite %ld\n", oursIterator, oursSelect, theirs);
        return 1;
    }
    std::printf("filter over %d rows, %ld match: %s\n", count, theirs, kCondition);
    std::printf("  ours, filtering iterator   %8.3f s  %8.2f M rows/s\n", iteratorSeconds, count / iteratorSeconds / 1e6);
    std::printf("  ours, Select into a table  %8.3f s  %8.2f M rows/s\n", selectSeconds, count / selectSeconds / 1e6);
    std::printf("  SQLite WHERE, in memory    %8.3f s  %8.2f M rows/s\n", sqliteSeconds, count / sqliteSeconds / 1e6);
    return 0;
}
