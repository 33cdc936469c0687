// A per-ware bonus and discount request for a 30-ware receipt over 200
// bonus and 200 discount schemas with time limits, card ranges and ware
// lists, through the request engine the host table's slots call, beside
// the same candidate and rule queries run bare on SQLite (the floor no
// engine over the station database can go below). The customer waits for
// this at the terminal.
//
//   bench_cardschemas [schemas] [wares] [runs]   (default 200 30 20)
#include <sqlite3.h>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/db/desk_db_adapter.h"
#include "data/db/station_db.h"
#include "data/shop/shop_store.h"
#include "platform/db/desk_sql.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/cards/card_requests.h"
#include "station/cards/host_callbacks.h"
#include "station/cards/tests/schema_tables.h"
#include "station/shop/shop_ports.h"

#include "bench_scratch.h"
#include "bench_timing.h"

namespace {

// The zero date, meaning no limit here: Fill stores it as both dates of every schema, and the
// candidate queries accept a date equal to it whatever the moment is.
constexpr const char* kZero = "1899-12-30 00:00:00.000";
// The moment of every request, inside the schemas' 06:00-23:00 limits
// whenever the program runs; the bare queries bind the same.
constexpr const char* kMoment = "2026-12-14 12:00:00.000";
// The same moment as kMoment in the form the request engine's clock returns; if the two differ,
// the engine and the bare queries no longer judge the same time.
rtl::TDateTime Moment() { return rtl::EncodeDateTime(2026, 12, 14, 12, 0, 0, 0); }

// Creates the tables and fills them so that each schema gets one bonus and one discount rule set.
// With 30 wares a schema takes 79 rows: three for the schemas and the discount table, and 38 of
// limits, card range and wares for each kind. The 200 default schemas make 15,800.
void Fill(db::TSqliteDeskConnection& c, int schemas, int wares)
{
    auto x = [&](const std::string& sql) { db::DeskSql::Execute(c, sql); };
    for (const char* t : station::SchemaTables())
        x(std::string("CREATE TABLE ") + t);
    for (int w = 0; w < wares; ++w) x("INSERT INTO Wares VALUES (" + std::to_string(1000 + w) + ", 1)");
    x("INSERT INTO WareGroups VALUES (1, 0)");
    for (int s = 1; s <= schemas; ++s) {
        const std::string id = std::to_string(s);
        x("INSERT INTO BonusAddSchema (SchemaId, DateBegin, DateEnd, SaleType, DefaultFormula) VALUES (" + id + ", '" +
          kZero + "', '" + kZero + "', 2, 'COST / 10')");
        x("INSERT INTO CalcDiscountSchema (SchemaId, DateBegin, DateEnd, SaleType, IsBonusDiscount, "
          "DynamicDiscountCalc, DiscountType) VALUES (" +
          id + ", '" + kZero + "', '" + kZero + "', 2, 0, 1, 0)");
        // One row per schema, so the join in the candidate query returns each discount schema
        // once. Purse 255 is among those that query accepts.
        x("INSERT INTO CalcDiscountTable (SchemaId, PurseCode, formula, Border, TableId) VALUES (" + id +
          ", 255, 'DISCOUNT_VALUE := 5; 0', 0, -1)");
        for (const char* kind : {"Bonus", "Discount"}) {
            const std::string limits = std::string("TimeLimitFor") + kind;
            // Every weekday from 06:00 to 23:00.
            for (int d = 0; d < 7; ++d)
                x("INSERT INTO " + limits + " VALUES (" + id + ", 0, " + std::to_string(d) +
                  ", NULL, '06:00:00.000', '23:00:00.000')");
            const std::string ranges = std::string(kind) == "Bonus" ? "BonusSchemCardRange" : "DiscountSchemCardRange";
            // Schema s covers cards from s * 100 to s * 100 + 5000. Card 300, which main asks
            // about, lies inside the ranges of schemas 1 and 2 and on the lower edge of 3, while
            // schema 4 starts at 400.
            x("INSERT INTO " + ranges + " VALUES (" + id + ", " + std::to_string(s * 100) + ", " +
              std::to_string(s * 100 + 5000) + ")");
            // The table names are spelt unevenly, and the queries in Bare must spell them the same
            // way.
            const std::string list = std::string(kind) == "Bonus" ? "BonusShemaWares" : "DiscountSchemaWares";
            // Every schema names the whole receipt, so every candidate applies.
            for (int w = 0; w < wares; ++w)
                x("INSERT INTO " + list + " VALUES (" + id + ", " + std::to_string(1000 + w) + ", 0)");
        }
    }
}

// The floor: for every ware, the candidate select with its two date
// parameters, then the rule selects of each candidate once per request.
long Bare(const std::string& path, int wares, bool bonus)
{
    // Opens its own read-only handle on every call, so opening the file and preparing the
    // statements count towards the floor's time.
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // ?1 is the zero date and ?2 the moment of the request. Both variants must return the schema
    // id as their first column, which the loop reads by position.
    const char* candidates =
        bonus ? "select * from BonusAddSchema where ((DateBegin = ?1) or (?2 >= DateBegin)) and ((DateEnd = ?1) or "
                "(?2 <= DateEnd)) and (SaleType in (1, 2)) and ((CardCategory is NULL) or (CardCategory = 0))"
              : "select sh.* from CalcDiscountSchema sh, CalcDiscountTable cdt where ((sh.DateBegin = ?1) or (?2 >= "
                "sh.DateBegin)) and ((sh.DateEnd = ?1) or (?2 <= sh.DateEnd)) and (sh.SchemaId = cdt.SchemaId) and "
                "(cdt.PurseCode in (255, 0) or cdt.PurseCode is null) and (sh.SaleType in (1, 2)) and "
                "((sh.CardCategory is NULL) or (sh.CardCategory = 0))";
    const std::string p = bonus ? "Bonus" : "Discount";
    // Every rule query takes the schema id as its sole parameter, so one loop can bind and run
    // them all. The payment type tables get no rows from Fill, but their lookup is still paid for.
    const std::vector<std::string> rules = {
        "select LimitType, WkDay, LimitDate, TimeBeg, TimeEnd from TimeLimitFor" + p + " where SchemaId = ?1",
        std::string("select firstCardNumber, lastCardNumber from ") +
            (bonus ? "BonusSchemCardRange" : "DiscountSchemCardRange") + " where SchemaId = ?1",
        std::string("select PaymentType from ") + (bonus ? "BonusSchPayTypes" : "DscSchPayTypes") +
            " where SchemaId = ?1",
        std::string("select WareCode, RecordType from ") + (bonus ? "BonusShemaWares" : "DiscountSchemaWares") +
            " where SchemaId = ?1",
    };
    // Adds up what is read, so main can tell that rows came back; schema ids start at 1, so a
    // single candidate already makes it positive.
    long sum = 0;
    std::vector<int> seen;
    sqlite3_stmt* c = nullptr;
    sqlite3_prepare_v2(db, candidates, -1, &c, nullptr);
    std::vector<sqlite3_stmt*> r(rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) sqlite3_prepare_v2(db, rules[i].c_str(), -1, &r[i], nullptr);
    for (int w = 0; w < wares; ++w) {
        sqlite3_bind_text(c, 1, kZero, -1, SQLITE_STATIC);
        sqlite3_bind_text(c, 2, kMoment, -1, SQLITE_STATIC);
        while (sqlite3_step(c) == SQLITE_ROW) {
            const int id = sqlite3_column_int(c, 0);
            sum += id;
            // The candidates are read again for each ware but their rules only once: 30 wares over
            // 200 schemas give 6,000 candidate rows and just 800 rule queries.
            if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
            seen.push_back(id);
            for (sqlite3_stmt* s : r) {
                sqlite3_bind_int(s, 1, id);
                while (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_int(s, 0);
                // Ends this run of the statement, so the next schema's id can be bound.
                sqlite3_reset(s);
            }
        }
        sqlite3_reset(c);
    }
    // All statements are finalized before the close, since sqlite3_close refuses a handle that
    // still has some open.
    sqlite3_finalize(c);
    for (sqlite3_stmt* s : r) sqlite3_finalize(s);
    sqlite3_close(db);
    return sum;
}

}  // namespace

int main(int argc, char** argv)
{
    const int schemas = argc > 1 ? std::atoi(argv[1]) : 200;
    const int wares = argc > 2 ? std::atoi(argv[2]) : 30;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 20;
    bench::TScratchRun run("cardschemas");
    const std::string& folder = run.Folder();
    rtl::HeadlessDispatcher& dispatcher = run.Dispatcher();
    int failures = 0;
    {
        // The connection and all that refers to it live in this block, so they are gone before the
        // scratch run is.
        const std::string path = data::stationdb::StationDbPath(folder);
        db::TSqliteDeskConnection connection(path);
        Fill(connection, schemas, wares);
        data::TDeskDbAdapter adapter(connection);
        data::TShopStorage storage([&] { return std::make_unique<data::TDeskShopStorageAdapter>(connection); }, nullptr);
        std::string error;
        storage.Init(true, error);
        station::TShopPorts shop(storage, 0);
        station::TCardHostBinding binding;
        binding.dispatcher = &dispatcher;
        binding.stationDb = &adapter;
        // The binding holds pointers to the dispatcher and the local adapter, which is why it is
        // undone at the end of this block.
        station::BindCardHost(binding);
        station::TCardRequests requests;
        requests.Context().db = &adapter;
        requests.Context().shop = &shop;
        // Replaces the clock, so the hour at which the program runs can't push the request outside
        // the time limits.
        requests.Context().now = Moment;
        std::vector<station::TRequestWare> receipt;
        double total = 0;
        for (int w = 0; w < wares; ++w) {
            // The codes are those Fill put into Wares and the schema lists. The first three lines
            // cost 1 * 10, 2 * 11 and 3 * 12, 68 together.
            receipt.push_back({1000 + w, static_cast<double>(1 + w % 3), 10.0 + w});
            total += receipt.back().quantity * receipt.back().price;
        }
        std::vector<double> ours, bonusOnly, floor;
        for (int run = 0; run < runs; ++run) {
            std::int32_t schema = -1, points = 0, bonusCode = 0, discountCode = 0;
            const double b = bench::Millis([&] {
                bonusCode = requests.Bonuses().Calculate(false, &receipt, nullptr, {}, true, 1, total, total, 255, 5, 0,
                                                         300, schema, points);
            });
            station::TDiscountRequest d;
            d.cardNumber = 300;
            d.perWare = true;
            d.warePurse = true;
            d.sum = total;
            // The discount request takes the wares through a writable pointer, so each run gets a
            // fresh copy, made outside the timing.
            std::vector<station::TRequestWare> copy = receipt;
            const double t = bench::Millis([&] { discountCode = requests.CalcCardDiscount(false, 5, &copy, d); });
            // Schema was preset to -1, so a positive value shows that the bonus request chose one.
            // A wrong answer fails the run, as its time would mean nothing.
            if (bonusCode != 0 || schema <= 0 || discountCode != 0 || d.discountKind != 4) ++failures;
            bonusOnly.push_back(b);
            ours.push_back(b + t);
            long sink = 0;
            // Times the bonus and discount queries together, to match the sum stored in ours.
            floor.push_back(bench::Millis([&] {
                sink += Bare(path, wares, true);
                sink += Bare(path, wares, false);
            }));
            if (sink == 0) ++failures;
        }
        // Sorted so that the middle element is the median; of 20 runs it is the eleventh, the
        // upper of the two middle ones.
        std::sort(ours.begin(), ours.end());
        std::sort(bonusOnly.begin(), bonusOnly.end());
        std::sort(floor.begin(), floor.end());
        std::printf("%d schemas of each kind, %d wares, median of %d runs\n", schemas, wares, runs);
        std::printf("%-44s ours %9.1f ms   bare SQLite %9.1f ms\n", "bonus + discount request, per ware",
                    ours[ours.size() / 2], floor[floor.size() / 2]);
        // This median is taken separately, so it may come from another run than the total above.
        std::printf("%-44s ours %9.1f ms\n", "  of which the bonus request", bonusOnly[bonusOnly.size() / 2]);
        station::UnbindCardHost();
    }
    if (failures) std::printf("FAILED: %d runs gave a wrong answer\n", failures);
    return failures ? 1 : 0;
}
