// A stored reservation of 1 000 lines (1×) and of 64 000 (64×) opened in
// the reservation editor
// (TReservationEditor::LoadFromDB) with the "Уже в резерве" column the grid
// shows: each line's ware loaded from the catalogue with its cost and
// retail price, then the sum of that ware over every stored reservation
// (the editor reads every reserved ware's sum in one grouped pass when it
// loads). Three other clients hold reservations of the same wares.
//
// The floor is the least that opening must read, in one read transaction
// on the same attachment: the reservation's head, its lines joined to their
// wares and units (name, unit, service flag, cost and retail price), and
// every reserved ware's sum in one grouped pass (the line table has no
// index on the ware, so the sums of this reservation's wares cannot be had
// for less than one pass over the lines: a filter by its wares costs a scan
// per ware, which is what the old peer did, a correlated sub-select twenty
// times slower than the editor, so its ratio said nothing). Beside it the
// grouped pass alone. Arguments give other sizes (0.1: a tenth of 1 000
// lines); the ratio staying flat from 1× to 64× says the opening grows with
// its lines, not faster.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_editor_prompts.h"
#include "bench_firebird.h"
#include "bench_timing.h"
#include "bench_trade_shop.h"
#include "core/base/runtime/log.h"
#include "data/firebird/ib_statement.h"
#include "data/shop/shop_storage.h"
#include "data/tradedb/trade_schema.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/os/folders.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/documents/para_others.h"
#include "warehouse/editors/reservation_editor.h"

namespace {

using bench::Exec;
using bench::Millis;

int StoreReservation(std::int32_t client, long lines, double quantity)
{
    warehouse::TReservingWaresParaDoc doc;
    doc.docNo = doc.GenerateDocNo();
    doc.clientCode = client;
    doc.createdAt = rtl::Now();
    for (long i = 1; i <= lines; ++i) {
        auto& l = doc.GetDetails().AddDetail();
        l.wareCode = static_cast<std::int32_t>(i);
        l.quantity = quantity;
    }
    doc.SaveToDB();
    return doc.code;
}

// What opening the reservation cannot do without: its head, its lines with
// their wares' fields and prices in one join, every reserved ware's sum in
// one pass; gives the sums of the reservation's wares.
std::map<std::int32_t, double> LeastOpen(data::TibcDatabase& db, std::int32_t reservation)
{
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.Start();
    const auto rowsOf = [&](const std::string& sql, const std::vector<rtl::Variant>& params, auto&& row) {
        data::TibcStatement st;
        st.SetDatabase(&db);
        st.SetTransaction(&tr);
        st.SetSQL(sql);
        st.Open(params);
        while (st.FetchNext()) row(st);
        st.Close(false);
    };
    std::string docNo;
    rowsOf("SELECT DocNo, DocId, CreatedAt, ClientCode FROM ReservingWares WHERE Code = ?",
           {rtl::Variant(reservation)}, [&](data::TibcStatement& st) { docNo = rtl::VarToStr(st.GetFieldValue(0)); });
    std::map<std::int32_t, double> lines;
    double check = 0;
    rowsOf("SELECT l.WareCode, l.WareQuantity, w.Name, w.Units, u.Name, w.IsService, w.AvgSelfPrice, w.Price "
           "FROM ReservingWaresDetails l JOIN Wares w ON w.Code = l.WareCode LEFT JOIN UnitDict u ON u.Code = w.Units "
           "WHERE l.ReservingWaresCode = ? ORDER BY l.Code",
           {rtl::Variant(reservation)}, [&](data::TibcStatement& st) {
               lines[rtl::VarToInt(st.GetFieldValue(0))] = 0;
               check += rtl::VarToDouble(st.GetFieldValue(6)) + rtl::VarToDouble(st.GetFieldValue(7)) +
                        static_cast<double>(rtl::VarToStr(st.GetFieldValue(2)).size());
           });
    rowsOf("SELECT WareCode, SUM(WareQuantity) FROM ReservingWaresDetails GROUP BY WareCode", {},
           [&](data::TibcStatement& st) {
               const auto line = lines.find(rtl::VarToInt(st.GetFieldValue(0)));
               if (line != lines.end()) line->second = rtl::VarToDouble(st.GetFieldValue(1));
           });
    tr.Commit();
    if (docNo.empty() || check <= 0) lines.clear();
    return lines;
}

// Every reserved ware's sum in one pass, as the editor reads them.
std::map<std::int32_t, double> AllGroupedSums(data::TibcDatabase& db)
{
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.Start();
    data::TibcStatement st;
    st.SetDatabase(&db);
    st.SetTransaction(&tr);
    st.SetSQL("SELECT WareCode, SUM(WareQuantity) FROM ReservingWaresDetails GROUP BY WareCode");
    st.Open({});
    std::map<std::int32_t, double> sums;
    while (st.FetchNext()) sums[rtl::VarToInt(st.GetFieldValue(0))] = rtl::VarToDouble(st.GetFieldValue(1));
    st.Close(false);
    tr.Commit();
    return sums;
}

// One size: the catalogue and four reservations of `lines` lines each put
// in afresh, then the opening measured beside the least it reads. False
// when the editor's sums differ from the peer's.
bool RunScale(data::TibcDatabase& db, double scale)
{
    const long lines = static_cast<long>(1000 * scale);
    Exec(db, "DELETE FROM ReservingWaresDetails");
    Exec(db, "DELETE FROM ReservingWares");
    Exec(db, "DELETE FROM Wares");
    Exec(db, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(lines) +
                 ") DO BEGIN INSERT INTO Wares (Code, Name, Units, IsService, Amount, Price, AvgSelfPrice, "
                 "InitialRemainder, Income, Discard) VALUES (:I, 'Товар ' || :I, 1, 0, 100, 50, 30, 0, 0, 0); "
                 "I = I + 1; END END");
    for (std::int32_t client = 6; client <= 8; ++client) StoreReservation(client, lines, 2);
    const int code = StoreReservation(5, lines, 1);

    bench::TAgreeingEditorPrompts prompts(warehouse::editors::TYesAllNo::YesForAll);
    warehouse::editors::TReservationEnv env;
    constexpr int kRounds = 3;
    double oursMs = 0, peerMs = 0, scanMs = 0;
    bool same = true;
    for (int round = 0; round < kRounds; ++round) {
        std::map<std::int32_t, double> ours;
        oursMs += Millis([&] {
            warehouse::editors::TReservationEditor editor(prompts, env);
            editor.LoadFromDB(code);
            for (const auto& line : editor.Lines()) ours[line.wareCode] = editor.AlreadyReserved(line.wareCode);
        });
        std::map<std::int32_t, double> peer;
        peerMs += Millis([&] { peer = LeastOpen(db, code); });
        std::map<std::int32_t, double> all;
        scanMs += Millis([&] { all = AllGroupedSums(db); });
        for (const auto& [ware, sum] : peer) same = same && all.count(ware) && all[ware] == sum;
        same = same && ours.size() == static_cast<std::size_t>(lines) && peer.size() == ours.size();
        for (const auto& [ware, sum] : peer) same = same && std::fabs(ours[ware] - std::trunc(sum)) < 1e-9;
    }
    if (!same) {
        std::fprintf(stderr, "the sums differ at %g×\n", scale);
        return false;
    }
    char size[32];
    std::snprintf(size, sizeof size, "%g×", scale);
    std::printf("%-20s %-6s lines=%-6ld ours %9.1f ms   %-18s %9.1f ms   ratio %.2f\n", "open a reservation", size,
                lines, oursMs / kRounds, "the least it reads", peerMs / kRounds, peerMs > 0 ? oursMs / peerMs : 0.0);
    std::printf("%-27s lines=%-6ld %-23s %9.1f ms\n", "", lines, "grouped over every ware", scanMs / kRounds);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Each argument a size (0.1: a tenth of 1 000 lines); by default 1× and
    // 64×, where an opening that grows faster than its lines shows.
    std::vector<double> scales;
    for (int i = 1; i < argc; ++i) scales.push_back(std::atof(argv[i]));
    if (scales.empty()) scales = {1, 64};
    core::SetOnLogLine([](const std::string&) {});
    data::TibcDatabase db;
    const std::string folder = bench::OpenNewBenchDatabase(db, "bench_reservation", "trade.fdb");
    data::tradedb::CreateCurrentTradeSchema(db);
    Exec(db, "INSERT INTO UnitDict (Code, Name) VALUES (1, 'шт')");

    const std::unique_ptr<data::TShopStorage> shop = bench::OpenDocumentShopStorage(db);
    data::SetShopStorage(shop.get());
    data::SetTradeObjectID(7);
    data::SetNumPrefix("A");
    data::SetNumSeparator("-");
    bool ok = true;
    for (double scale : scales) ok = RunScale(db, scale) && ok;
    data::SetShopStorage(nullptr);
    data::ResetParaDocs();
    db.Close();
    os::RemoveTree(folder);
    return ok ? 0 : 1;
}
