// A year of a busy client's account fuelings (100,000 rows in AllAccTrans,
// the output rows of the same sales in Output) on a station database:
// RecalcDiscountedCosts over the whole year after a discount is added,
// beside bare updates of the same rows in one transaction (the floor: one
// prepared SELECT and UPDATE on SQLite itself, a fixed cost instead of the
// discount's reckoning), and the summary balance report over that year
// beside a bare select of the fuelings' costs.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sqlite3.h>

#include <algorithm>

#include "bench_scratch.h"
#include "bench_timing.h"
#include "data/db/station_schema.h"
#include "platform/db/sqlite_desk_connection.h"
#include "station/cards/account_reports.h"
#include "station/cards/cashless_accounts.h"

// Builds a fresh station database with one client, 50 accounts and a year of fuelings, each stored
// in both AllAccTrans and output, then times two jobs over it. The station code works through db,
// while the floor for the recalculation goes through a second raw handle on the same file, so the
// fill has to be committed before that handle starts. Both sides rewrite the same rows in turn,
// and the balance report is timed only after the last rewrite. The timed lambdas hand their row
// counts out through captured variables, which the closing lines print beside the times.
int main()
{
    constexpr int kRows = 100000;
    const bench::TScratchFolder scratch("accounts");
    const std::string& folder = scratch.Folder();
    db::TSqliteDeskConnection db(folder + "/station.db3");
    data::stationdb::CreateStationSchema(db);
    db.Exec("INSERT INTO clients (ClientCode, ClientName, CurrentBalance) VALUES (1, 'Транспортная компания', 0)");
    for (int a = 1; a <= 50; ++a)
        db.Exec("INSERT INTO accounts (AccountNumber, ClientCode, AccountType, AccountName, ByCard) "
                "VALUES (?, 1, 6, ?, 1)",
                {rtl::Variant(a), rtl::Variant("Водитель " + std::to_string(a))});
    const rtl::TDateTime start = rtl::EncodeDate(2025, 1, 1);
    {
        // One transaction covers the 200,100 inserts of the fill; without it each insert would
        // commit by itself.
        db::TDeskTransaction tx(db);
        for (int i = 0; i < kRows; ++i) {
            // A fueling every ~5 minutes through the year.
            const rtl::TDateTime at(start.Value() + i * (365.0 / kRows));
            // The same text goes into both tables, so one time range later finds a sale in each.
            // Row 50,000 falls 182.5 days in, at noon on 2 July, and the last row at about 23:54
            // on 31 December.
            const std::string time = db::StoredDateTime(at);
            const int account = 1 + i % 50;
            // Runs from 20.0 to 59.9 litres in steps of 0.1 and starts again every 400 rows.
            const double litres = 20 + (i % 400) / 10.0;
            const double cost = litres * 52.4;
            db.Exec("INSERT INTO AllAccTrans (TransTime, ClientCode, AccountNumber, PumpNo, ProductCode, ProductPrice, "
                    "Discount, Amount, Cost) VALUES (?, 1, ?, 1, 92, 52.4, 0, ?, ?)",
                    {rtl::Variant(time), rtl::Variant(account), rtl::Variant(litres), rtl::Variant(cost)});
            // Account numbers up to 50 stay clear of the high bits, so the OR merely places them
            // below: account 7 gives 0x30000007.
            db.Exec("INSERT INTO output (\"TimeStamp\", PaymentType, ProductCode, Price, Amount, Cost) "
                    "VALUES (?, ?, 92, 52.4, ?, ?)",
                    {rtl::Variant(time), rtl::Variant(account | 0x30000000), rtl::Variant(litres), rtl::Variant(cost)});
            if (i % 1000 == 0)
                db.Exec("INSERT INTO AccPays (PaymentTime, ClientCode, PaymentSum) VALUES (?, 1, 100000)",
                        {rtl::Variant(time)});
        }
        tx.Commit();
    }
    db.Exec("INSERT INTO discounts (ClientCode, ProductCode, DiscountType, Discount, StartDate, EndDate) "
            "VALUES (1, 92, 0, 3, '2025-01-01', '2025-12-31')");

    // Repeats the values of the discounts row inserted above; change the two together.
    station::TClientDiscountRec rec;
    rec.ClientCode = 1;
    rec.ProductCode = 92;
    rec.DiscountType = 0;
    rec.Discount = 3;
    rec.StartDate = start;
    rec.EndDate = rtl::EncodeDate(2025, 12, 31);

    // These bounds are compared as text with the stored times, so they must come from the same
    // StoredDateTime. The end is exclusive, which keeps the last evening of December inside.
    const std::string from = db::StoredDateTime(start);
    const std::string to = db::StoredDateTime(rtl::EncodeDate(2026, 1, 1));
    // The floor's own connection, with the pragmas the station's has.
    sqlite3* raw = nullptr;
    if (sqlite3_open((folder + "/station.db3").c_str(), &raw) != SQLITE_OK) return 1;
    sqlite3_exec(raw, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    auto bareUpdates = [&] {
        std::int64_t n = 0;
        // Takes the write lock before the first select, so the pass doesn't have to upgrade from a
        // read lock halfway.
        sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // Each select yields the rowid and then the undiscounted cost, and each update takes the
        // new cost and then the rowid; the loop below relies on that order.
        const struct {
            const char* select;
            const char* update;
        } passes[] = {
            {"SELECT rowid, Amount * ProductPrice FROM AllAccTrans WHERE ClientCode = 1 AND TransTime >= ?1 AND "
             "TransTime < ?2",
             "UPDATE AllAccTrans SET Cost = ?, Discount = 0 WHERE rowid = ?"},
            {"SELECT rowid, Amount * Price FROM output WHERE \"TimeStamp\" >= ?1 AND \"TimeStamp\" < ?2",
             "UPDATE output SET Cost = ?, DiscountType = 0, DiscountValue = 3 WHERE rowid = ?"},
        };
        for (const auto& pass : passes) {
            sqlite3_stmt* sel = nullptr;
            sqlite3_stmt* upd = nullptr;
            sqlite3_prepare_v2(raw, pass.select, -1, &sel, nullptr);
            sqlite3_prepare_v2(raw, pass.update, -1, &upd, nullptr);
            sqlite3_bind_text(sel, 1, from.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(sel, 2, to.c_str(), -1, SQLITE_STATIC);
            while (sqlite3_step(sel) == SQLITE_ROW) {
                // Reckoned from amount times price and not from the stored Cost, so a second round
                // gives the same figure: 20 litres at 52.4 make 1048, and 1016.56 each time.
                sqlite3_bind_double(upd, 1, sqlite3_column_double(sel, 1) * 0.97);
                sqlite3_bind_int64(upd, 2, sqlite3_column_int64(sel, 0));
                sqlite3_step(upd);
                // A stepped statement must be reset before it can be bound again for the next row.
                sqlite3_reset(upd);
                ++n;
            }
            sqlite3_finalize(sel);
            sqlite3_finalize(upd);
        }
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        return n;
    };
    station::TCashlessAccounts book(db);
    std::int64_t updated = 0;
    std::int32_t rewritten = 0;
    // Larger than any real timing, so the first round always replaces it.
    double floor = 1e300, recalc = 1e300;
    // Alternated, best of two each, so neither side gets the only warm cache.
    for (int round = 0; round < 2; ++round) {
        floor = std::min(floor, bench::Millis([&] { updated = bareUpdates(); }));
        recalc = std::min(recalc, bench::Millis([&] {
                              rewritten = book.RecalcDiscountedCosts(1, rec, rec, rtl::EncodeDate(2026, 1, 1));
                          }));
    }
    sqlite3_close(raw);
    station::TAccountReports reports(db);
    std::size_t clients = 0;
    const double balance = bench::Millis([&] {
        // The added 0.99999 of a day moves the end to about 23:59:59 on 31 December, past the last
        // fueling.
        clients = reports.SummaryBalance({start, rtl::TDateTime(rtl::EncodeDate(2025, 12, 31).Value() + 0.99999)}).size();
    });
    std::size_t costs = 0;
    const double floorBalance =
        bench::Millis([&] { costs = db.Query("SELECT ClientCode, Cost FROM AllAccTrans").Rows.size(); });
    std::printf("RecalcDiscountedCosts, %d fuelings and their outputs: %.0f ms (%d rows rewritten)\n", kRows, recalc,
                rewritten);
    std::printf("  floor, bare updates of the same rows in one transaction: %.0f ms (%lld rows); ours %.2fx\n", floor,
                static_cast<long long>(updated), recalc / floor);
    std::printf("Summary balance over the year: %.0f ms (%zu clients)\n", balance, clients);
    std::printf("  floor, bare select of the fuelings' costs: %.0f ms (%zu rows)\n", floorBalance, costs);
    return 0;
}
