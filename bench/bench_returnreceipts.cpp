// Opening the return receipt selection over one shift, beside its peer in
// the same run: a shift of receipts that all hold the returned ware, every
// other one paid by a card terminal with its card payment row, opened by
// TReturnReceiptSelection (receipts, card rows, the newest receipt's lines
// and the cover of the return line) beside one bare select of the same
// receipt and card rows on SQLite itself (the floor).
//
//   bench_returnreceipts [receipts]   (default 2000)
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "data/db/station_schema.h"
#include "data/shop/shop_storage.h"
#include "platform/db/sqlite_desk_connection.h"
#include "station/shop/return_receipts.h"

#include "bench_scratch.h"
#include "bench_shop_receipts.h"
#include "bench_timing.h"

namespace {

using bench::Millis;

void Row(const char* what, double ours, double peer, const char* peerName)
{
    std::printf("%-40s ours %9.1f ms   %-24s %9.1f ms\n", what, ours, peerName, peer);
}

void Fill(data::TShopStorage& storage, db::TSqliteDeskConnection& c, int receipts)
{
    c.Exec("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (0, 'Все', NULL)");
    c.Exec("INSERT INTO UnitDict (Code, Name, IsPiece) VALUES (1, 'шт', 1)");
    c.Exec("INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, Price, Amount) VALUES (10, 'Чай', 0, 1, 0, "
           "50, 100000), (11, 'Кофе', 0, 1, 0, 80, 100000)");
    c.Exec("BEGIN");
    for (int i = 0; i < receipts; ++i) {
        data::TCheckRecord check;
        check.wsid = 1;
        check.checkTime = rtl::TDateTime(46000.0 + i / 86400.0);
        check.checkTotal = rtl::Currency::FromInt(130);
        const bool card = i % 2 == 1;
        check.paymentId = card ? 0x50000003 : 0;
        check.cardTermId = card ? 4 : 0;
        check.cardTransId = card ? i : 0;
        check.lnrCardTermId = card ? 4 : -1;
        bench::RecordBenchReceipt(storage, check, {{10, 50}, {11, 80}});
    }
    c.Exec("COMMIT");
}

// The floor: the receipts of the ware and their card rows, stepped through.
std::size_t BareSelect(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The station's text columns name their collation; a byte order stands
    // in for it here (the floor needs no Russian order).
    sqlite3_create_collation(db, "RU", SQLITE_UTF8, nullptr, [](void*, int a, const void* x, int b, const void* y) {
        const int n = std::memcmp(x, y, static_cast<std::size_t>(a < b ? a : b));
        return n != 0 ? n : a - b;
    });
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db,
                       "SELECT DISTINCT t1.checkID, t1.checkTime, t1.checkTotal, t1.sumDiscount, t1.paymentID, "
                       "t1.WaybillNumber, t1.LnrCardTermID, t1.LnrCardDebitTranID, c.termID, c.transID, "
                       "c.bonusTransTermID, c.bonusCardTransID FROM wareChecks t1 INNER JOIN wareSell t2 ON "
                       "t1.checkID = t2.checkID LEFT OUTER JOIN CardPayedWareChecks c ON c.checkID = t1.checkID "
                       "WHERE t1.wsid = 1 AND t1.isReturn = 0 AND t2.wareCode = 10 ORDER BY t1.checkTime",
                       -1, &st, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "bench_returnreceipts: %s\n", sqlite3_errmsg(db));
    std::size_t rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int col = 0; col < 12; ++col) (void)sqlite3_column_text(st, col);
        ++rows;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

}  // namespace

int main(int argc, char** argv)
{
    const int receipts = argc > 1 ? std::atoi(argv[1]) : 2000;
    bench::TScratchRun run("returnreceipts");
    const std::string path = run.Folder() + "/station.db3";
    auto connection = std::make_unique<db::TSqliteDeskConnection>(path);
    data::stationdb::CreateStationSchema(*connection);
    data::TShopServices services;
    services.dontControlWareRemainders = [] { return true; };
    services.enableNegativeWareRemainders = [] { return true; };
    services.reservingWareEnabled = [] { return false; };
    data::TShopStorage storage([&] { return std::make_unique<data::TDeskShopStorageAdapter>(*connection); }, nullptr,
                               services);
    std::string error;
    if (!storage.Init(true, error)) {
        std::fprintf(stderr, "bench_returnreceipts: %s\n", error.c_str());
        return 1;
    }
    Fill(storage, *connection, receipts);

    std::size_t listed = 0;
    const double ours = Millis([&] {
        station::TRetWareList wares;
        wares.Add({10, 1, 0, 0, ""});
        station::TReturnReceiptSelection selection(storage, 1, wares, std::nullopt, {});
        selection.Load();
        listed = selection.Receipts().size();
    });
    std::size_t bare = 0;
    const double peer = Millis([&] { bare = BareSelect(path); });
    if (listed != bare) {
        std::fprintf(stderr, "bench_returnreceipts: %zu receipts listed, %zu selected\n", listed, bare);
        return 1;
    }
    char what[64];
    std::snprintf(what, sizeof what, "open the selection, %d receipts", receipts);
    Row(what, ours, peer, "bare select");
    return 0;
}
