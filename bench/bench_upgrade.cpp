// The station database upgrade from version 0 to the current version on a
// station with many sales and wares, beside the same statements (the ALTER
// and UPDATE statements and the rest the upgrade wrote without bound
// values) run as plain SQLite on a copy of the same file, in the same run.
// Every row of the seed and of the filling must survive the upgrade.
//
//   bench_upgrade [sales] [wares]   (default 200000 and 50000)
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/db/station_schema.h"
#include "data/db/station_upgrade.h"
#include "data/db/station_upgrade_seed.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

#include "bench_scratch.h"
#include "bench_timing.h"

namespace {

// Passes every call on and keeps the texts of the statements the upgrade
// wrote without bound values, in their order.
class TRecording final : public db::IDeskConnection {
public:
    explicit TRecording(db::IDeskConnection& inner) : inner_(inner) {}
    db::TDeskRows Query(const std::string& sql, const std::vector<rtl::Variant>& params) override
    {
        return inner_.Query(sql, params);
    }
    db::TDeskExecResult Exec(const std::string& sql, const std::vector<rtl::Variant>& params) override
    {
        db::TDeskExecResult r = inner_.Exec(sql, params);
        if (params.empty()) statements.push_back(sql);
        return r;
    }
    void BeginTransaction() override { inner_.BeginTransaction(); }
    void Commit() override { inner_.Commit(); }
    void Rollback() override { inner_.Rollback(); }
    int TransactionDepth() const override { return inner_.TransactionDepth(); }
    std::vector<std::string> statements;

private:
    db::IDeskConnection& inner_;
};

int CollateRu(void*, int n1, const void* a, int n2, const void* b)
{
    return rtl::text::CollateRu({static_cast<const char*>(a), static_cast<size_t>(n1)},
                                {static_cast<const char*>(b), static_cast<size_t>(n2)});
}

int CollateRuNoCase(void*, int n1, const void* a, int n2, const void* b)
{
    return rtl::text::CollateRuNoCase({static_cast<const char*>(a), static_cast<size_t>(n1)},
                                      {static_cast<const char*>(b), static_cast<size_t>(n2)});
}

long Count(db::IDeskConnection& c, const char* table)
{
    return static_cast<long>(rtl::VarToInt64(c.Query(std::string("SELECT COUNT(*) FROM ") + table).Rows.at(0).at(0)));
}

}  // namespace

int main(int argc, char** argv)
{
    const int sales = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int wares = argc > 2 ? std::atoi(argv[2]) : 50000;
    bench::TScratchRun scratch("upgrade");
    const std::string ours = scratch.Folder() + "/station.db3";
    const std::string peer = scratch.Folder() + "/peer.db3";
    {
        db::TSqliteDeskConnection c(ours);
        data::stationdb::SeedVersionZero(c);
        db::TDeskTransaction t(c);
        for (int i = 0; i < sales; ++i)
            c.Exec(
                "INSERT INTO output (TimeStamp, PumpNo, TankNo, ProductCode, Amount, Price, PaymentType) VALUES "
                "('2024-01-01 10:00:00.000', ?, 1, 92, 10.5, 52.4, ?)",
                {rtl::Variant(1 + i % 12), rtl::Variant(i % 3 == 0 ? 5 : 0)});
        for (int i = 3; i < wares + 3; ++i)
            c.Exec("INSERT INTO Wares (Code, Name, Units, Price, Amount) VALUES (?, ?, 1, 10, 3)",
                   {rtl::Variant(i), rtl::Variant("Товар " + std::to_string(i))});
        t.Commit();
    }
    std::filesystem::copy_file(ours, peer);

    std::vector<std::string> statements;
    long ourSales = 0, ourWares = 0;
    const double oursMs = bench::Millis([&] {
        db::TSqliteDeskConnection c(ours);
        TRecording recording(c);
        data::stationdb::TUpgradeSettings settings;
        data::stationdb::RunStationUpgrade(recording, 0, settings);
        statements = recording.statements;
        ourSales = Count(c, "output");
        ourWares = Count(c, "Wares");
    });

    sqlite3* db = nullptr;
    if (sqlite3_open(peer.c_str(), &db) != SQLITE_OK) return 1;
    sqlite3_create_collation(db, "RU", SQLITE_UTF8, nullptr, CollateRu);
    sqlite3_create_collation(db, "RU_NOCASE", SQLITE_UTF8, nullptr, CollateRuNoCase);
    int failed = 0;
    const double peerMs = bench::Millis([&] {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const std::string& sql : statements)
            if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK && ++failed <= 3)
                std::fprintf(stderr, "peer: %s: %s\n", sqlite3_errmsg(db), sql.c_str());
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    });
    sqlite3_close(db);

    std::printf("upgrade 0 -> %d, %d sales, %d wares\n", data::stationdb::kStationDbVersion, sales, wares);
    std::printf("%-34s ours %9.1f ms   %-22s %9.1f ms\n", "whole upgrade", oursMs, "plain SQLite", peerMs);
    std::printf("statements replayed %zu, failed on the peer %d; rows after: sales %ld, wares %ld\n", statements.size(),
                failed, ourSales, ourWares);
    // The seed holds two sales and two wares of its own.
    if (ourSales != sales + 2 || ourWares != wares + 2) {
        std::fprintf(stderr, "the upgrade lost rows\n");
        return 1;
    }
    return 0;
}
