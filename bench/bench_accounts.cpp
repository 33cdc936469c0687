// A year of a busy client's account fuelings (100,000 rows in AllAccTrans,
// the output rows of the same sales in Output) on a station database:
// RecalcDiscountedCosts over the whole year after a discount is added, and
// the summary balance report over that year, beside reading the same rows
// with a bare select (the floor: no cost computed, nothing written).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_timing.h"
#include "data/db/station_schema.h"
#include "platform/db/sqlite_desk_connection.h"
#include "station/cards/account_reports.h"
#include "station/cards/cashless_accounts.h"

int main()
{
    constexpr int kRows = 100000;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_accounts";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    db::TSqliteDeskConnection db(folder + "/station.db3");
    data::stationdb::CreateStationSchema(db);
    db.Exec("INSERT INTO clients (ClientCode, ClientName, CurrentBalance) VALUES (1, 'Транспортная компания', 0)");
    for (int a = 1; a <= 50; ++a)
        db.Exec("INSERT INTO accounts (AccountNumber, ClientCode, AccountType, AccountName, ByCard) "
                "VALUES (?, 1, 6, ?, 1)",
                {rtl::Variant(a), rtl::Variant("Водитель " + std::to_string(a))});
    const rtl::TDateTime start = rtl::EncodeDate(2025, 1, 1);
    {
        db::TDeskTransaction tx(db);
        for (int i = 0; i < kRows; ++i) {
            // A fueling every ~5 minutes through the year.
            const rtl::TDateTime at(start.Value() + i * (365.0 / kRows));
            const std::string time = db::StoredDateTime(at);
            const int account = 1 + i % 50;
            const double litres = 20 + (i % 400) / 10.0;
            const double cost = litres * 52.4;
            db.Exec("INSERT INTO AllAccTrans (TransTime, ClientCode, AccountNumber, PumpNo, ProductCode, ProductPrice, "
                    "Discount, Amount, Cost) VALUES (?, 1, ?, 1, 92, 52.4, 0, ?, ?)",
                    {rtl::Variant(time), rtl::Variant(account), rtl::Variant(litres), rtl::Variant(cost)});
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

    station::TClientDiscountRec rec;
    rec.ClientCode = 1;
    rec.ProductCode = 92;
    rec.DiscountType = 0;
    rec.Discount = 3;
    rec.StartDate = start;
    rec.EndDate = rtl::EncodeDate(2025, 12, 31);

    std::int64_t read = 0;
    const double floor = bench::Millis([&] {
        const auto rows = db.Query("SELECT rowid, TransTime, Amount, ProductPrice, ProductCode FROM AllAccTrans "
                                   "WHERE ClientCode = ? AND TransTime >= ? AND TransTime < ?",
                                   {rtl::Variant(1), rtl::Variant(db::StoredDateTime(start)),
                                    rtl::Variant(db::StoredDateTime(rtl::EncodeDate(2026, 1, 1)))});
        const auto outputs = db.Query("SELECT rowid, \"TimeStamp\", Amount, Price, ProductCode, PaymentType FROM output "
                                      "WHERE \"TimeStamp\" >= ? AND \"TimeStamp\" < ?",
                                      {rtl::Variant(db::StoredDateTime(start)),
                                       rtl::Variant(db::StoredDateTime(rtl::EncodeDate(2026, 1, 1)))});
        read = static_cast<std::int64_t>(rows.Rows.size() + outputs.Rows.size());
    });
    station::TCashlessAccounts book(db);
    std::int32_t rewritten = 0;
    const double recalc =
        bench::Millis([&] { rewritten = book.RecalcDiscountedCosts(1, rec, rec, rtl::EncodeDate(2026, 1, 1)); });
    station::TAccountReports reports(db);
    std::size_t clients = 0;
    const double balance = bench::Millis([&] {
        clients = reports.SummaryBalance({start, rtl::TDateTime(rtl::EncodeDate(2025, 12, 31).Value() + 0.99999)}).size();
    });
    std::size_t costs = 0;
    const double floorBalance =
        bench::Millis([&] { costs = db.Query("SELECT ClientCode, Cost FROM AllAccTrans").Rows.size(); });
    std::printf("RecalcDiscountedCosts, %d fuelings and their outputs: %.0f ms (%d rows rewritten)\n", kRows, recalc,
                rewritten);
    std::printf("  floor, bare select of the same rows: %.0f ms (%lld rows)\n", floor, static_cast<long long>(read));
    std::printf("Summary balance over the year: %.0f ms (%zu clients)\n", balance, clients);
    std::printf("  floor, bare select of the fuelings' costs: %.0f ms (%zu rows)\n", floorBalance, costs);
    std::filesystem::remove_all(folder);
    return 0;
}
