// The ware sales report over a year of closed shifts (200 000 rows of
// relay_sell_details on 2 000 wares in 365 shifts) beside the bare
// aggregate select of the same rows; the balance sheet's bundling sums
// beside its two plain sums, each at its best of three turns. An optional
// argument scales the counts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench_firebird.h"
#include "bench_timing.h"
#include "core/base/runtime/log.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/trade_schema.h"
#include "data/tradedb/trade_statements.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/stock/balance_sheet_report.h"
#include "warehouse/stock/ware_sales_report.h"

namespace {

using bench::Millis;
using bench::Exec;

std::string N(long n) { return std::to_string(n); }

}  // namespace

int main(int argc, char** argv)
{
    // A missing, unreadable, zero or negative argument falls back to the full size.
    const double scale = argc > 1 && std::atof(argv[1]) > 0 ? std::atof(argv[1]) : 1.0;
    // Only the sales rows scale; wares and shifts stay fixed. An argument of 0.1 gives 20 000 rows
    // over the same 2 000 wares and 365 shifts.
    const long rows = static_cast<long>(200000 * scale), wares = 2000, shifts = 365;
    core::SetOnLogLine([](const std::string&) {});
    data::TibcDatabase db;
    bench::OpenNewBenchDatabase(db, "bench_sales_reports", "trade.fdb");
    data::tradedb::CreateCurrentTradeSchema(db);
    const double fill = Millis([&] {
        Exec(db, "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (0, 0, 'Все')");
        for (int g = 1; g <= 10; ++g)
            Exec(db, "INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (" + N(g) + ", 0, 'Группа " +
                         N(g) + "')");
        // Ware 1 lands in group 2 and ware 10 in group 1. Even wares get 20 and fall in odd
        // groups, odd wares get 10 and fall in even groups, so each group holds a single VAT rate.
        Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + N(wares) +
                     ") DO BEGIN INSERT INTO Wares (Code, Name, GroupCode, IsService, NDS) "
                     "VALUES (:I, 'Товар ' || :I, MOD(:I, 10) + 1, 0, IIF(MOD(:I, 2) = 0, 20, 10)); "
                     "I = I + 1; END END");
        // A bundle and its component for the bundling sums.
        Exec(db, "INSERT INTO wares_bundling (bundling_code, service_code, ware_code, amount) VALUES (1, 1, 2, 1)");
        Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + N(shifts) +
                     ") DO BEGIN INSERT INTO relay_sell_intervals (Code, Relay_Code, Start_DT, End_DT) "
                     "VALUES (:I, :I, DATEADD(:I - 1 DAY TO TIMESTAMP '2024-01-01 08:00:00'), "
                     "DATEADD(:I DAY TO TIMESTAMP '2024-01-01 08:00:00')); I = I + 1; END END");
        // Everything follows from the row number, so each run fills the same data. Row 0 goes to
        // shift 1, ware 1 and payment 65538; row 8 goes to shift 9, ware 9 and payment 8 mod 3 =
        // 2. Every seventh row carries 65538.
        Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + N(rows) +
                     ") DO BEGIN INSERT INTO relay_sell_details (Interval_Code, WS_ID, Ware_Code, Payment_ID, Amount, "
                     "Cost, Orig_Cost, Nds_Sum, Self_Sum, Orig_Cost_By_Document) VALUES (MOD(:I, " +
                     N(shifts) + ") + 1, 0, MOD(:I, " + N(wares) +
                     ") + 1, IIF(MOD(:I, 7) = 0, 65538, MOD(:I, 3)), 1, 10, 11, 1, 6, 10); I = I + 1; END END");
    });
    std::printf("filled %ld sales rows over %ld shifts in %.1f ms\n", rows, shifts, fill);

    auto storage = data::tradedb::TradeShopStorage(db);
    // The statements refer to the storage and their callback to db, so both must outlive them; the
    // order of declaration sees to that.
    data::tradedb::TShopStorageStatements statements(*storage, [&] { db.DiscardMetadataCache(); });
    // The range takes in every shift end of the fill, from 2 January to 31 December 2024. That
    // lets the plain sums below leave out the dates and still cover the same rows.
    const rtl::TDateTime start = rtl::EncodeDate(2024, 1, 1), end = rtl::EncodeDate(2025, 1, 2);

    warehouse::TWareSalesRequest request;
    request.start = start;
    request.end = end;
    // All three splits are on, to match the bare select, which groups by VAT, ware group and
    // payment too.
    request.options.byNds = request.options.byGroup = request.options.byPayment = true;
    warehouse::TWareSalesTables tables;
    // Both callbacks answer from memory, so they add no database work to the report's time.
    warehouse::TWareSalesGatherer gatherer(statements, {[] { return false; }, [](std::int32_t c) { return N(c); }});
    // Sorting the tables is counted in the report's time, while the bare select has no ORDER BY.
    const double reportMs = Millis([&] {
        gatherer.Gather(request, tables);
        tables.Sort();
    });
    long bareRows = 0;
    // At full size each ware has 100 sales that meet all four payment values (0, 1, 2 and 65538),
    // so the select gives 2 000 × 4 = 8 000 rows. They are fetched into a record set within the
    // timed span.
    const double bareMs = Millis([&] {
        bareRows = static_cast<long>(
            statements
                .OpenRecordSet("SELECT w.GroupCode, w.Code, w.Name, COALESCE(w.NDS, 0), SUM(rsd.Amount), SUM(rsd.Cost), "
                               "SUM(rsd.Orig_Cost), SUM(rsd.Self_Sum), SUM(rsd.Nds_Sum), rsd.Payment_ID "
                               "FROM relay_sell_details rsd JOIN relay_sell_intervals rsi ON rsi.Code = rsd.Interval_Code "
                               "LEFT JOIN Wares w ON w.Code = rsd.Ware_Code WHERE rsi.End_DT BETWEEN ? AND ? "
                               "GROUP BY w.GroupCode, w.Code, w.Name, COALESCE(w.NDS, 0), rsd.Payment_ID",
                               {rtl::Variant(start), rtl::Variant(end)})
                .Rows.size());
    });
    std::printf("ware sales report, %zu ware rows, %zu group rows, split by VAT, group and payment: %.1f ms\n",
                tables.mtWaresSales.size(), tables.mtGroupsSales.size(), reportMs);
    std::printf("bare aggregate select of the same rows, %ld rows:                         %.1f ms\n", bareRows,
                bareMs);

    // The bundling sums and the plain sums take turns, each at its best of
    // three: on a shared machine one select of either side took anything
    // from 200 to 460 ms in consecutive runs, and the side timed first
    // always came straight after the report.
    warehouse::TBundlingSums sums;
    double plainServices = 0, plainComponents = 0;
    // The starting values are larger than any real time, so the first turn always replaces them.
    double bundlingMs = 1e300, plainMs = 1e300;
    for (int turn = 0; turn < 3; ++turn) {
        bundlingMs = std::min(bundlingMs,
                              Millis([&] { sums = warehouse::GetBundlingSums(statements, false, start, end); }));
        plainMs = std::min(plainMs, Millis([&] {
            // Every seventh of the 200 000 rows, counted from row 0, makes 28 572 rows of 10 each:
            // 285 720 at full size.
            const rtl::Variant a = statements.SelectValue(
                "SELECT SUM(Orig_Cost_By_Document) FROM relay_sell_details WHERE Payment_ID = 65538");
            // Ware 1 is the only service code filled in Wares_Bundling. It has 100 rows of 11
            // each, so this gives 1 100 at full size.
            const rtl::Variant b = statements.SelectValue(
                "SELECT SUM(Orig_Cost) FROM relay_sell_details WHERE Ware_Code IN (SELECT Service_Code FROM "
                "Wares_Bundling)");
            // SUM over no rows is NULL, not 0, which a small scale can bring about, so NULL is
            // turned into 0 before the conversion.
            plainComponents = a.IsNull() ? 0 : rtl::VarToDouble(a);
            plainServices = b.IsNull() ? 0 : rtl::VarToDouble(b);
        }));
    }
    std::printf("bundling sums over the sell intervals: %.1f ms (bundles %.2f, components %.2f)\n", bundlingMs,
                sums.serviceSum, sums.componentSum);
    // The amounts are printed beside those of GetBundlingSums for the reader to compare; the exit
    // code does not depend on them.
    std::printf("the two plain sums:                    %.1f ms (bundles %.2f, components %.2f)\n", plainMs,
                plainServices, plainComponents);
    return 0;
}
