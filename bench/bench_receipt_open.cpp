// Opening a stored supplier receipt of 2 000 alcohol lines in the receipt
// editor (TExtIncomeEditor::LoadFromDB): the receipt and its lines read by
// the storage class, then each line filled from the catalogue (the ware
// with its unit and group, its stock, its last purchase price) and its
// calculated columns, the importer's name among them, worked out as the
// grid reads them. The peer: the selects the editor cannot do without, in
// one transaction of our client: the receipt's row, its lines with their
// wares, units, groups and importers' names in one select, and the last
// purchase price of those wares (the floor was the joined select alone
// before, though the editor must also read the receipt and the prices). The names
// here come from a table of the trade database standing in for the
// station's contractors, one look-up a line as the editor makes it. The
// database holds a station's catalogue of 50 000 wares and 100 000 earlier
// supply lines beside the receipt. An optional argument scales the line
// count (0.1: a tenth).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bench_editor_prompts.h"
#include "bench_firebird.h"
#include "bench_trade_shop.h"
#include "bench_timing.h"
#include "core/base/runtime/log.h"
#include "data/firebird/ib_statement.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/trade_schema.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/os/folders.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/documents/para_incomes.h"
#include "warehouse/editors/ext_income_editor.h"

namespace {

// The station around the receipt: its whole catalogue and a year of supplies.
constexpr long kCatalogue = 50000;
constexpr long kHistoryReceipts = 200;
constexpr long kHistoryLines = 100000;

using bench::Millis;
using bench::Exec;

long FetchAll(data::TibcDatabase& db, data::TibcTransaction& tr, const std::string& sql, std::int32_t receipt)
{
    data::TibcStatement st;
    st.SetDatabase(&db);
    st.SetTransaction(&tr);
    st.SetSQL(sql);
    st.Open({rtl::Variant(receipt)});
    long rows = 0;
    while (st.FetchNext()) ++rows;
    st.Close(false);
    return rows;
}

// The receipt, its lines with their wares, units, groups and importers, and
// the wares' last purchase prices; the number of lines.
long TheSelectsNeeded(data::TibcDatabase& db, std::int32_t receipt)
{
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.Start();
    FetchAll(db, tr, "SELECT * FROM WareComings WHERE Code = ?", receipt);
    const long rows = FetchAll(
        db, tr,
        "SELECT wic.wareCode, wic.incAmount, wic.incPrice, wic.retPrice, wic.OldRetPrice, wic.ExpiryDate, "
        "wic.NDS, w.Name, w.Units, u.Name, u.IsPiece, w.Amount, w.Price, w.NDS, w.AlcoVolume, w.AlcoImporterCode, "
        "w.IsAlco, w.ManufacturerCode, w.ExtIdentifier, g.GroupName, g.EcrSection, i.Name FROM waresInComings wic "
        "JOIN Wares w ON w.Code = wic.wareCode LEFT JOIN UnitDict u ON u.Code = w.Units "
        "LEFT JOIN WareGroups g ON g.GroupCode = w.GroupCode "
        "LEFT JOIN BenchImporters i ON i.Code = w.AlcoImporterCode WHERE wic.wareComingCode = ? "
        "ORDER BY wic.code",
        receipt);
    FetchAll(db, tr,
             "SELECT wic.wareCode, wic.incPrice FROM (SELECT DISTINCT wareCode FROM waresInComings WHERE "
             "wareComingCode = ?) l JOIN waresInComings wic ON wic.wareCode = l.wareCode JOIN wareComings wc ON "
             "wc.code = wic.wareComingCode ORDER BY wc.dateTime DESC",
             receipt);
    tr.Commit();
    return rows;
}

}  // namespace

int main(int argc, char** argv)
{
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const long lines = static_cast<long>(2000 * scale);
    core::SetOnLogLine([](const std::string&) {});
    data::TibcDatabase db;
    const std::string folder = bench::OpenNewBenchDatabase(db, "bench_receipt_open", "trade.fdb");
    data::tradedb::CreateCurrentTradeSchema(db);
    Exec(db, "CREATE TABLE BenchImporters (Code INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(128))");
    Exec(db, "INSERT INTO UnitDict (Code, Name) VALUES (1, 'бут')");
    Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 20) DO BEGIN INSERT INTO BenchImporters "
             "(Code, Name) VALUES (:I, 'Импортёр ' || :I); I = I + 1; END END");
    Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(lines) +
                 ") DO BEGIN INSERT INTO Wares (Code, Name, Units, IsService, Amount, Price, AvgSelfPrice, "
                 "InitialRemainder, Income, Discard, IsAlco, AlcoVolume, AlcoImporterCode, ManufacturerCode) VALUES "
                 "(:I, 'Вино ' || :I, 1, 0, 10, 500, 300, 0, 0, 0, 1, 0.75, MOD(:I, 20) + 1, 0); I = I + 1; END END");
    Exec(db, "INSERT INTO Providers (ProviderCode, ProviderName) VALUES (3, 'ООО Поставщик')");
    // The rest of a station's catalogue and its supply history: a receipt
    // must open in the time its own lines take, whatever else is stored.
    Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = " + std::to_string(lines + 1) + "; BEGIN WHILE (I <= " +
                 std::to_string(kCatalogue) +
                 ") DO BEGIN INSERT INTO Wares (Code, Name, Units, IsService, Amount, Price, AvgSelfPrice, "
                 "InitialRemainder, Income, Discard) VALUES (:I, 'Товар ' || :I, 1, 0, 10, 100, 60, 0, 0, 0); "
                 "I = I + 1; END END");
    Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(kHistoryReceipts) +
                 ") DO BEGIN INSERT INTO WareComings (Code, DocNo, DateTime, ProviderCode) VALUES (1000000 + :I, "
                 "'И-' || :I, CURRENT_TIMESTAMP - 400 + :I, 3); I = I + 1; END END");
    Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(kHistoryLines) +
                 ") DO BEGIN INSERT INTO WaresInComings (Code, WareComingCode, WareCode, IncAmount, IncPrice, "
                 "SelfPrice, RetPrice) VALUES (1000000 + :I, 1000001 + MOD(:I, " + std::to_string(kHistoryReceipts) +
                 "), 1 + MOD(:I * 7, " + std::to_string(kCatalogue) + "), 1, 300, 300, 500); I = I + 1; END END");

    const std::unique_ptr<data::TShopStorage> shop = bench::OpenDocumentShopStorage(db);
    data::TShopStorage& storage = *shop;
    data::SetShopStorage(&storage);
    data::SetTradeObjectID(7);
    data::SetNumPrefix("A");
    data::SetNumSeparator("-");

    warehouse::TExtIncomeParaDoc receipt;
    receipt.providerCode = 3;
    receipt.createdAt = rtl::Now();
    receipt.docNo = receipt.GenerateDocNo();
    for (long i = 1; i <= lines; ++i) {
        auto& l = receipt.GetDetails().AddDetail();
        l.wareCode = static_cast<std::int32_t>(i);
        l.quantity = 6;
        l.incPrice = l.selfPrice = 320;
        l.retailPrice = l.oldRetPrice = 500;
    }
    receipt.SaveToDB();

    bench::TAgreeingEditorPrompts prompts(warehouse::editors::TYesAllNo::YesForAll);
    warehouse::editors::TExtIncomeEnv env;
    env.allowAlcoWares = true;
    env.importerName = [&storage](std::int32_t importer, std::int32_t) {
        return data::TextOf(storage.SelectValue("SELECT Name FROM BenchImporters WHERE Code = ?", {importer}));
    };

    constexpr int kRounds = 3;
    double oursMs = 0, peerMs = 0;
    bool complete = true;
    for (int round = 0; round < kRounds; ++round) {
        oursMs += Millis([&] {
            warehouse::editors::TExtIncomeEditor editor(prompts, env);
            editor.LoadFromDB(receipt.code);
            // The grid reads every row's importer.
            long named = 0;
            data::TMemTable& d = editor.Details();
            for (d.First(); !d.Eof(); d.Next())
                if (!d.FieldByName("AlcoImporterName").AsString().empty()) ++named;
            complete = complete && named == lines;
        });
        long rows = 0;
        peerMs += Millis([&] { rows = TheSelectsNeeded(db, receipt.code); });
        complete = complete && rows == lines;
    }
    if (!complete) {
        std::fprintf(stderr, "a line was not loaded or named\n");
        return 1;
    }
    std::printf("%-36s lines=%-6ld ours %9.1f ms   %-18s %9.1f ms   ratio %.2f\n", "open a stored receipt", lines,
                oursMs / kRounds, "the selects needed", peerMs / kRounds, peerMs > 0 ? oursMs / peerMs : 0.0);
    data::ResetParaDocs();
    db.Close();
    os::RemoveTree(folder);
    return 0;
}
