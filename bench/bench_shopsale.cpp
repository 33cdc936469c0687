// The shop sale window's logic on a catalogue of 50 000 wares on the
// station's desktop tables: a scanned barcode turned into a sale line
// beside one joined select of what the line needs (the barcode, the ware,
// its unit, its group's attributes and its stock; a select of the barcode
// alone did less than the path must and was an unfair floor), the name
// search of each keystroke of a typed name beside a bare LIKE query that
// also takes the first ware by name (the search must answer the first by
// name; a floor without the order stopped at the first row by code and did
// less than the path must), and the recording of
// a finished 10-line sale (FinishShopOp through the chain without a
// register) beside bare inserts of its rows (one transaction each).
//
// Usage: bench_shopsale [wares] [scans] [sales]   (defaults 50000 2000 200)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "data/db/station_schema.h"
#include "data/shop/shop_storage.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/cash_state.h"
#include "station/shop/shop_sale_finisher.h"
#include "station/shop/ware_entry.h"

#include "bench_scratch.h"
#include "bench_timing.h"

namespace {

using bench::Millis;
using rtl::Variant;

int wares = 50000, scans = 2000, sales = 200;

void Row(const char* what, double ours, double peer)
{
    std::printf("%-34s ours %9.1f ms   bare %9.1f ms   ratio %.2f\n", what, ours, peer, peer > 0 ? ours / peer : 0.0);
}

std::string Barcode(int code) { return "46" + std::to_string(1000000000 + code); }
std::string Name(int code) { return "Товар номер " + std::to_string(code); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        wares = std::atoi(argv[1]);
    if (argc > 2)
        scans = std::atoi(argv[2]);
    if (argc > 3)
        sales = std::atoi(argv[3]);
    bench::TScratchRun run("shopsale");
    db::TSqliteDeskConnection connection(run.Folder() + "/station.db3");
    data::stationdb::CreateStationSchema(connection);
    connection.BeginTransaction();
    connection.Exec("INSERT INTO WareGroups (GroupCode, GroupName, EcrSection) VALUES (0, 'root', 1)");
    connection.Exec("INSERT INTO UnitDict (Code, Name, IsPiece) VALUES (1, 'шт', 1)");
    for (int c = 1; c <= wares; ++c) {
        connection.Exec("INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, Price, AvgSelfPrice, Amount) "
                        "VALUES (?, ?, 0, 1, 0, 10, 5, 1000000)",
                        {Variant(c), Variant(Name(c))});
        connection.Exec("INSERT INTO barCodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES (?, ?, 1, "
                        "1, 0)",
                        {Variant(Barcode(c)), Variant(c)});
    }
    connection.Commit();
    data::TShopServices services;
    services.dontControlWareRemainders = [] { return false; };
    services.enableNegativeWareRemainders = [] { return false; };
    data::TShopStorage storage([&] { return std::make_unique<data::TDeskShopStorageAdapter>(connection); }, nullptr,
                               services);
    std::string error;
    if (!storage.Init(true, error)) {
        std::printf("storage: %s\n", error.c_str());
        return 1;
    }
    data::SetWareSellLogFolder(run.Folder());
    std::mt19937 random(7);
    std::vector<int> codes(static_cast<std::size_t>(scans));
    for (int& c : codes)
        c = 1 + static_cast<int>(random() % static_cast<unsigned>(wares));

    station::TWareEntry entry(storage, {});
    long lines = 0, bare = 0;
    const double scan = Millis([&] {
        for (int c : codes) {
            entry.AddBarcode(Barcode(c));
            lines += static_cast<long>(entry.Lines().size());
            entry.Clear();
        }
    });
    // The floor does what a sale line needs in one statement: the barcode,
    // the ware with its unit, its group's attributes and its stock.
    const double bareScan = Millis([&] {
        for (int c : codes)
            bare += static_cast<long>(
                connection
                    .Query("SELECT b.WareCode, b.Multiplier, w.Name, w.Price, w.AvgSelfPrice, w.NDS, w.IsService, "
                           "w.EcrSection, w.Amount, u.Name, u.IsPiece, g.GroupName, g.TaxSystem, g.MarkTypeCode "
                           "FROM barCodes b JOIN Wares w ON w.Code = b.WareCode "
                           "LEFT JOIN UnitDict u ON u.Code = w.Units "
                           "LEFT JOIN WareGroups g ON g.GroupCode = w.GroupCode WHERE b.BarCode = ?",
                           {Variant(Barcode(c))})
                    .Rows.size());
    });
    Row("scan to line", scan, bareScan);

    // Each keystroke of the last word of a name (its number) looks the
    // text typed so far up.
    const int typed = scans / 10 > 0 ? scans / 10 : 1;
    long found = 0;
    const double search = Millis([&] {
        for (int i = 0; i < typed; ++i) {
            const std::string name = Name(codes[static_cast<std::size_t>(i)]);
            for (std::size_t n = name.size() - 5; n <= name.size(); ++n) {
                bool isWare = false;
                found += entry.FindWare(name.substr(0, n), isWare) ? 1 : 0;
            }
        }
    });
    const double bareSearch = Millis([&] {
        for (int i = 0; i < typed; ++i) {
            const std::string name = Name(codes[static_cast<std::size_t>(i)]);
            for (std::size_t n = name.size() - 5; n <= name.size(); ++n)
                bare += static_cast<long>(connection
                                              .Query("SELECT Code FROM Wares WHERE Name LIKE ? ORDER BY Name LIMIT 1",
                                                     {Variant("%" + name.substr(0, n) + "%")})
                                              .Rows.size());
        }
    });
    Row("name search per keystroke", search, bareSearch);

    station::TShopSaleContext context;
    context.storage = &storage;
    context.showError = [](const std::string& text, const std::string&) { std::printf("error: %s\n", text.c_str()); };
    context.confirm = [](const std::string&, const std::string&) { return false; };
    station::TCashState cash;
    station::TShopRecordServices record;
    record.cash = &cash;
    station::TShopSaleFinisher finisher(context, record);
    std::vector<station::TSaleLines> sold;
    for (int s = 0; s < sales; ++s) {
        station::TSaleLines sale;
        for (int l = 0; l < 10; ++l) {
            entry.Clear();
            entry.AddBarcode(Barcode(codes[static_cast<std::size_t>((s * 10 + l) % scans)]));
            if (!entry.Lines().empty())
                sale.push_back(entry.Lines()[0]);
        }
        sold.push_back(sale);
    }
    const double finish = Millis([&] {
        for (const station::TSaleLines& sale : sold)
            finisher.Accept(sale);
    });
    const double bareFinish = Millis([&] {
        for (const station::TSaleLines& sale : sold) {
            connection.BeginTransaction();
            for (const station::TSaleLine& l : sale)
                connection.Exec("UPDATE Wares SET Amount = Amount - ? WHERE Code = ?",
                                {Variant(l.Amount), Variant(l.Code)});
            connection.Exec("INSERT INTO WareChecks (WSID, CheckTime, IsReturn, CheckTotal, PaidSum) VALUES "
                            "(0, 0, 0, 100, 100)");
            const Variant id = connection.Query("SELECT last_insert_rowid()").Rows.at(0).at(0);
            for (const station::TSaleLine& l : sale)
                connection.Exec("INSERT INTO WareSell (WSID, CheckID, TimeStamp, IsReturn, WareCode, Amount, Price, "
                                "Cost) VALUES (0, ?, 0, 0, ?, ?, 10, 10)",
                                {id, Variant(l.Code), Variant(l.Amount)});
            connection.Commit();
        }
    });
    Row("FinishShopOp of a 10-line sale", finish, bareFinish);
    if (lines != scans || found == 0)
        std::printf("lookups missed (%ld of %d lines, %ld names)\n", lines, scans, found);
    data::SetWareSellLogFolder("");
    return 0;
}
