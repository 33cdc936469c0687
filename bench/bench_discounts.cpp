// Ware discounts over a large catalogue and coupon face values, each beside
// its peer in the same run:
//   - FillWareGroupMaps (ware -> group map and every group's path) beside
//     the same two selects on SQLite itself into hash maps, with each
//     group's path gathered the same way (the floor);
//   - ApplyToWare of a group of five over every ware beside the same
//     decisions on those plain maps: the ware's group, each code of its
//     path looked for among the members' groups, the deepest one's percent
//     taken (the floor). A discount group's members may be on any groups,
//     so looking each path code up among them is the least a group must
//     do; the floor no longer takes them for the range 1..5 they happen
//     to have here;
//   - IsValidAmount and LimitAmount with 40 face values beside the plain
//     recursive walk over the face values, on the same amounts, checking
//     that both give the same answers.
//
//   bench_discounts [wares] [groups]   (default 100000 5000)
#include <sqlite3.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/money/utils_money.h"
#include "data/db/desk_db_adapter.h"
#include "data/db/station_db.h"
#include "data/shop/ware_discounts.h"
#include "devices/terminals/shared/coupons.h"
#include "platform/db/desk_sql.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/rounding.h"
#include "station/shop/shop_ports.h"

#include "bench_scratch.h"
#include "bench_timing.h"

namespace {

using bench::Millis;

void Row(const char* what, double ours, double peer, const char* peerName)
{
    std::printf("%-40s ours %9.1f ms   %-24s %9.1f ms\n", what, ours, peerName, peer);
}

// The floor of loading: both catalogue selects stepped through on SQLite
// itself into hash maps, and each group's path up to the root gathered.
struct TBareMaps {
    std::unordered_map<std::int32_t, std::int32_t> wareGroups;
    std::unordered_map<std::int32_t, std::int32_t> parents;
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> paths;
};

void BareLoad(const std::string& path, TBareMaps& maps)
{
    maps = TBareMaps();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<std::int32_t> groups;
    const struct {
        const char* sql;
        std::unordered_map<std::int32_t, std::int32_t>* into;
    } selects[] = {{"SELECT code, groupCode FROM wares", &maps.wareGroups},
                   {"SELECT groupCode, parentGroupCode FROM wareGroups", &maps.parents}};
    for (const auto& select : selects) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, select.sql, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            (*select.into)[sqlite3_column_int(st, 0)] = sqlite3_column_int(st, 1);
            if (select.into == &maps.parents) groups.push_back(sqlite3_column_int(st, 0));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    for (std::int32_t g : groups) {
        std::vector<std::int32_t>& path = maps.paths[g];
        for (std::int32_t c = g; c != 0 && path.size() < 64;) {
            path.push_back(c);
            auto it = maps.parents.find(c);
            c = it == maps.parents.end() ? 0 : it->second;
        }
    }
}

// A member of the discount group on the plain side: its ware group and
// its percent.
struct TBareMember {
    std::int32_t group;
    long double percent;
};

// The floor of applying: the discount of the deepest member group on the
// ware's path, in the same money arithmetic (kopecks, half away from zero) a
// receipt needs. Each code of the path, from the ware's group up, is looked
// for among the members: that is the least the path must do, since a
// discount group's members are any groups at all. (The floor once took the
// members for the range of codes 1..5 the benchmark happens to give them,
// one comparison for the whole group, which no discount group can do.)
rtl::Currency BareApply(const TBareMaps& maps, const std::vector<TBareMember>& members, std::int32_t ware,
                        rtl::Currency amount)
{
    auto g = maps.wareGroups.find(ware);
    if (g == maps.wareGroups.end()) return amount;
    auto p = maps.paths.find(g->second);
    if (p == maps.paths.end()) return amount;
    for (std::int32_t code : p->second)  // from the ware's group up
        for (const TBareMember& m : members)
            if (m.group == code)
                return core::utils::UnitsToCurr(rtl::RoundToInt64(
                    static_cast<long double>(core::utils::CurrToUnits(amount)) * (100.0L - m.percent) / 100.0L,
                    rtl::Rounding::HalfAwayFromZero));
    return amount;
}

// The face-value walk as first written: recursive over the face values.
bool Composable(std::int64_t amount, const std::vector<std::int32_t>& nominals, std::size_t n)
{
    if (amount <= 0 || n == 0) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (amount % nominals[i] == 0) return true;
    const std::int64_t b = nominals[n - 1];
    for (std::int64_t k = amount / b; k >= 0; --k)
        if (Composable(amount - k * b, nominals, n - 1)) return true;
    return false;
}

bool WalkValid(double amount, const std::vector<std::int32_t>& nominals)
{
    const double t = std::trunc(amount);
    if (t == 0) return true;
    return Composable(static_cast<std::int64_t>(t), nominals, nominals.size()) && amount - t < 0.001;
}

double WalkLimit(bool up, double amount, const std::vector<std::int32_t>& nominals)
{
    if (nominals[0] > amount) return up ? nominals[0] : 0;
    double x = std::trunc(amount);
    if (up) {
        if (x != amount) x += 1;
        while (!WalkValid(x, nominals)) x += 1;
    } else {
        while (x > 0 && !WalkValid(x, nominals)) x -= 1;
    }
    return x;
}

}  // namespace

int main(int argc, char** argv)
{
    const int wares = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int groups = argc > 2 ? std::atoi(argv[2]) : 5000;
    bench::TScratchRun run("discounts");
    const std::string& folder = run.Folder();
    int failures = 0;
    {
        const std::string path = data::stationdb::StationDbPath(folder);
        db::TSqliteDeskConnection connection(path);
        db::DeskSql::Execute(connection, "CREATE TABLE wares (code INTEGER, groupCode INTEGER, name CHAR(40))");
        db::DeskSql::Execute(connection,
                             "CREATE TABLE wareGroups (groupCode INTEGER, parentGroupCode INTEGER, GroupName CHAR(40))");
        db::DeskSql::Execute(connection,
                             "CREATE TABLE wareDiscounts (id INTEGER, dscType INTEGER, name CHAR(60), "
                             "isPercent BOOLEAN, dscValue FLOAT, appliedCode INTEGER, isManual BOOLEAN, "
                             "dscGroupCode INTEGER)");
        db::DeskSql::Execute(connection,
                             "CREATE TABLE CouponDiscounts (CouponCode INTEGER, ProductCode INTEGER, "
                             "DiscountType INTEGER, DiscountValue FLOAT)");
        // Groups form a tree eight wide (group g's parent is g / 8, roots
        // under 0), so paths run four or five levels deep.
        connection.BeginTransaction();
        for (int g = 1; g <= groups; ++g)
            connection.Exec("INSERT INTO wareGroups (groupCode, parentGroupCode) VALUES (?, ?)",
                            {rtl::Variant(g), rtl::Variant(g / 8)});
        std::mt19937 random(7);
        for (int w = 1; w <= wares; ++w)
            connection.Exec("INSERT INTO wares (code, groupCode) VALUES (?, ?)",
                            {rtl::Variant(w), rtl::Variant(static_cast<int>(1 + random() % groups))});
        // A discount group of five members on groups high in the tree.
        std::vector<TBareMember> members;
        for (int i = 1; i <= 5; ++i) {
            connection.Exec("INSERT INTO wareDiscounts VALUES (?, 0, 'g', 1, ?, ?, 0, 1)",
                            {rtl::Variant(i), rtl::Variant(5.0 * i), rtl::Variant(i)});
            members.push_back({i, 5.0L * i});
        }
        connection.Commit();

        data::TDeskDbAdapter adapter(connection);
        data::TShopStorage storage([&] { return std::make_unique<data::TDeskShopStorageAdapter>(connection); }, nullptr);
        std::string error;
        storage.Init(true, error);
        station::TShopPorts store(storage, 0);
        station::TWareDiscounts set(store);
        set.Load();

        TBareMaps bare;
        double floor = 1e300, fill = 1e300;
        // Alternated, best of two each, so neither side gets the only warm cache.
        for (int round = 0; round < 2; ++round) {
            floor = std::min(floor, Millis([&] { BareLoad(path, bare); }));
            fill = std::min(fill, Millis([&] { set.FillWareGroupMaps(); }));
        }
        Row("FillWareGroupMaps", fill, floor, "selects into maps (floor)");
        station::TWareDiscountGroup* group = set.GetGroup(1);
        rtl::Currency total, bareTotal;
        const double apply = Millis([&] {
            for (int w = 1; w <= wares; ++w) total += group->ApplyToWare(w, rtl::Currency::FromInt(100), store);
        });
        const double bareApply = Millis([&] {
            for (int w = 1; w <= wares; ++w) bareTotal += BareApply(bare, members, w, rtl::Currency::FromInt(100));
        });
        Row("ApplyToWare (group of 5, every ware)", apply, bareApply, "same on plain maps (floor)");
        if (total != bareTotal) {
            std::fprintf(stderr, "different totals: %.2f and %.2f\n", total.ToDouble(), bareTotal.ToDouble());
            ++failures;
        }
        std::printf("  (%d wares, %d groups, %zu paths; total %.2f, same on the floor: %s)\n", wares, groups,
                    station::WareGroupCaches().paths.size(), total.ToDouble(), total == bareTotal ? "yes" : "NO");

        // Coupons: 40 face values, one small, the rest random.
        std::vector<std::int32_t> nominals{3};
        while (nominals.size() < 40) nominals.push_back(static_cast<std::int32_t>(10 + random() % 491));
        std::string text;
        for (std::int32_t n : nominals) text += std::to_string(n) + " ";
        data::TArrayRecordSet row(
            {"ID", "Name", "IsCard", "InLiters", "InputByMask", "IsHidden", "AdvText", "EcrSection", "DontPrintChecks",
             "DontSearchInGivenCoupons", "UseCreditRPT", "Nominals"},
            {{rtl::Variant(1), rtl::Variant("Талоны"), rtl::Variant(false), rtl::Variant(true), rtl::Variant(false),
              rtl::Variant(false), rtl::Variant(""), rtl::Variant(0), rtl::Variant(false), rtl::Variant(false),
              rtl::Variant(false), rtl::Variant(text)}});
        row.SetCurPosition(0);
        const terminals::TCouponRec kind(row, adapter);
        std::vector<double> amounts;
        for (int i = 0; i < 200000; ++i) amounts.push_back((random() % 2000000) / 100.0);

        std::vector<char> oursValid(amounts.size()), walkValid(amounts.size());
        const double valid = Millis([&] {
            for (std::size_t i = 0; i < amounts.size(); ++i) oursValid[i] = kind.IsValidAmount(amounts[i]);
        });
        const double validWalk = Millis([&] {
            for (std::size_t i = 0; i < amounts.size(); ++i) walkValid[i] = WalkValid(amounts[i], nominals);
        });
        Row("IsValidAmount, 40 face values", valid, validWalk, "recursive walk");
        std::vector<double> oursLimit(amounts.size()), walkLimit(amounts.size());
        const double limit = Millis([&] {
            for (std::size_t i = 0; i < amounts.size(); ++i) oursLimit[i] = kind.LimitAmount(i % 2 == 0, amounts[i]);
        });
        const double limitWalk = Millis([&] {
            for (std::size_t i = 0; i < amounts.size(); ++i) walkLimit[i] = WalkLimit(i % 2 == 0, amounts[i], nominals);
        });
        Row("LimitAmount, 40 face values", limit, limitWalk, "recursive walk");
        for (std::size_t i = 0; i < amounts.size(); ++i) {
            if (oursValid[i] != walkValid[i] || oursLimit[i] != walkLimit[i]) {
                std::fprintf(stderr, "different answers for %.2f\n", amounts[i]);
                ++failures;
            }
        }
        std::printf("  (%zu amounts, same answers: %s)\n", amounts.size(), failures ? "NO" : "yes");
    }
    return failures ? 1 : 0;
}
