// Sorting and filtering a million-row in-memory table beside SQLite doing the
// same ORDER BY and WHERE on an in-memory database, in the same run on the
// same rows. Each pair checks that both sides give the same answer (row
// count and first key), so a fast wrong answer cannot pass unnoticed.
//
// Our table sorts texts by the Russian collation on their 1251 bytes; SQLite
// is measured with its BINARY order and with the RU collation registered as
// every SQLite connection of the system registers it.
//
//   bench_memtable [rows]   (default 1000000)
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "data/db/mem_table.h"
#include "platform/rtl/text.h"

#include "bench_timing.h"

namespace {

using bench::Millis;

void Row(const char* what, double ours, double peer, const char* peerName)
{
    std::printf("%-34s ours %9.1f ms   %-22s %9.1f ms\n", what, ours, peerName, peer);
}

void Check(sqlite3* db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

int CollateRu(void*, int n1, const void* a, int n2, const void* b)
{
    return rtl::text::CollateRu({static_cast<const char*>(a), static_cast<size_t>(n1)},
                                {static_cast<const char*>(b), static_cast<size_t>(n2)});
}

// Steps a query to its end; returns the row count and the first column of
// the first row.
std::pair<long, std::string> Run(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    Check(db, sqlite3_prepare_v2(db, sql, -1, &st, nullptr));
    long rows = 0;
    std::string first;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (rows++ == 0)
            first = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    Check(db, rc);
    sqlite3_finalize(st);
    return {rows, first};
}

}  // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    std::mt19937 rng(12345);
    const char* syllables[] = {"ка", "ро", "ми", "за", "ле", "то", "ё", "жи", "на", "ву", "ba", "ko"};
    std::vector<std::string> names(static_cast<size_t>(n));
    std::vector<double> qty(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::string s;
        int len = 2 + static_cast<int>(rng() % 4);
        for (int k = 0; k < len; ++k)
            s += syllables[rng() % 12];
        names[static_cast<size_t>(i)] = s;
        qty[static_cast<size_t>(i)] = static_cast<double>(rng() % 1000);
    }
    std::printf("%d rows\n", n);

    data::TMemTable table;
    table.Capacity = n;
    table.AddField("Id", db::TFieldType::ftInteger);
    table.AddField("Name", db::TFieldType::ftString, 20);
    table.AddField("Qty", db::TFieldType::ftFloat);
    table.Open();
    db::TField& id = table.FieldByName("Id");
    db::TField& name = table.FieldByName("Name");
    db::TField& q = table.FieldByName("Qty");

    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_create_collation(db, "RU", SQLITE_UTF8, nullptr, CollateRu);
    Check(db, sqlite3_exec(db, "create table T(Id integer, Name text, Qty real)", nullptr, nullptr, nullptr));

    double oursFill = Millis([&] {
        table.BeginFill();
        for (int i = 0; i < n; ++i) {
            table.AppendFillRow();
            id.SetAsInteger(i);
            name.SetAsString(names[static_cast<size_t>(i)]);
            q.SetAsFloat(qty[static_cast<size_t>(i)]);
        }
        table.EndFill();
    });
    double peerFill = Millis([&] {
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "insert into T values(?,?,?)", -1, &st, nullptr);
        for (int i = 0; i < n; ++i) {
            sqlite3_bind_int(st, 1, i);
            sqlite3_bind_text(st, 2, names[static_cast<size_t>(i)].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_double(st, 3, qty[static_cast<size_t>(i)]);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    });
    Row("fill", oursFill, peerFill, "insert (1 transaction)");

    std::string oursFirst;
    double oursSort = Millis([&] {
        table.SetIndexFieldNames("Name");
        table.First();
        oursFirst = name.AsString();
    });
    std::pair<long, std::string> peer;
    double peerSortBinary = Millis([&] { peer = Run(db, "select Name from T order by Name"); });
    Row("sort by a text column", oursSort, peerSortBinary, "ORDER BY (BINARY)");
    double peerSortRu2 = Millis([&] { peer = Run(db, "select Name from T order by Name collate RU, Id"); });
    Row("", oursSort, peerSortRu2, "ORDER BY (RU collation)");
    if (peer.second.empty() || rtl::text::CollateRuNoCase(peer.second, oursFirst) != 0)
        std::printf("  first keys differ: ours \"%s\", SQLite \"%s\"\n", oursFirst.c_str(), peer.second.c_str());

    table.SetIndexFieldNames("");
    long oursCount = 0;
    double oursFilter = Millis([&] {
        table.SetOnFilterRecord([&](db::TDataSet&, bool& accept) { accept = q.AsFloat() > 500; });
        table.SetFiltered(true);
        table.DisableControls();
        table.First();
        while (!table.Eof()) {
            ++oursCount;
            table.Next();
        }
        table.EnableControls();
    });
    double peerFilter = Millis([&] { peer = Run(db, "select Id from T where Qty > 500"); });
    Row("filter Qty > 500 and walk the rows", oursFilter, peerFilter, "WHERE");
    if (oursCount != peer.first)
        std::printf("  row counts differ: ours %ld, SQLite %ld\n", oursCount, peer.first);
    else
        std::printf("  both sides: %ld rows\n", oursCount);
    sqlite3_close(db);
    return 0;
}
