// The shop's shift statistics and sale journal on a shift of 3 000
// receipts: AppendWareStatByRelay on an embedded Firebird trade database
// beside the bare selects of the same rows it reads, the event file's sold
// quantity over a year of events beside a bare walk of the same records,
// and opening the ware sale journal of the shift on the station's desktop
// tables beside one select of its rows.
//
// The floor of AppendWareStatByRelay's writing does what the statistics
// must do by contract and no more: it reads the same rows (the bare
// selects), writes as many detail rows through one prepared insert and
// commits them, in one transaction. It used to insert and roll back
// without reading anything, which left out the sales the details are
// summed from and the commit that makes them stay (the commit alone is
// about as long as the inserts); its rows are taken away after, untimed.
// The trade database holds a year of earlier shifts' sale intervals
// (20 000) and the index on their end that the current structure has: the
// shift's checks are put into the intervals that hold their times.
//
// Usage: bench_shopjournals [receipts] [events]   (defaults 3000 400000)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/db/station_demo.h"
#include "data/events/event_enumeration.h"
#include "data/events/shift_records.h"
#include "data/events/ware_sale_records.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_transaction.h"
#include "data/shop/fb_shop_storage_adapter.h"
#include "data/shop/fb_ware_stat.h"
#include "data/shop/shop_storage.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant_convert.h"
#include "station/shop/ware_sell_journal.h"

#include "bench_firebird.h"
#include "bench_scratch.h"
#include "bench_shop_receipts.h"
#include "bench_timing.h"

namespace {

using bench::Millis;
using rtl::Variant;

int receipts = 3000;
long events = 400000;

void Row(const char* what, double ours, double peer)
{
    std::printf("%-44s ours %9.1f ms   bare %9.1f ms   ratio %.2f\n", what, ours, peer, peer > 0 ? ours / peer : 0.0);
}

rtl::TDateTime Start() { return rtl::EncodeDateTime(2026, 12, 19, 8, 0, 0, 0); }
rtl::TDateTime At(int i) { return Start() + (i * 20.0) / rtl::kSecsPerDay; }

class TVectorEnumeration final : public data::TEventStreamEnumeration {
public:
    explicit TVectorEnumeration(const std::vector<std::unique_ptr<data::TDataRec>>& recs) : recs_(recs) {}
    std::unique_ptr<data::TDataRec> Next() override
    {
        if (pos_ >= recs_.size()) return nullptr;
        const data::TDataRec& r = *recs_[pos_++];
        std::unique_ptr<data::TDataRec> copy;
        if (const auto* s = dynamic_cast<const data::TWareSellRec*>(&r)) {
            auto c = std::make_unique<data::TWareSellRec>();
            c->qty = s->qty;
            copy = std::move(c);
        } else if (dynamic_cast<const data::TRelayStartRec*>(&r)) {
            copy = std::make_unique<data::TRelayStartRec>();
        } else {
            auto c = std::make_unique<data::TWareRetRec>();
            c->qty = static_cast<const data::TWareRetRec&>(r).qty;
            copy = std::move(c);
        }
        copy->SetTime(r.Time());
        return copy;
    }
    void Rewind() override { pos_ = 0; }
    bool AtEnd() override { return pos_ >= recs_.size(); }

private:
    const std::vector<std::unique_ptr<data::TDataRec>>& recs_;
    std::size_t pos_ = 0;
};

// The rows the shift statistics read.
constexpr const char* kStatReads[] = {
    "SELECT code, nds, np FROM wares",
    "SELECT dateTime FROM wareComings",
    "SELECT t1.warecode, t1.amount, t1.cost, t1.selfprice, t1.isreturn, t2.paymentID, t1.origPrice, t2.checkTime, "
    "t2.wsid, t1.BundlingCode, t1.discountedPrice FROM wareSell t1 INNER JOIN wareChecks t2 ON t1.checkID = "
    "t2.checkID ORDER BY t2.checkTime ASC",
    "SELECT wsid, isreturn, paymentid, SUM(checktotal), COUNT(*) FROM warechecks GROUP BY wsid, isreturn, paymentid",
};

// The floor of the statistics' work: the same reads, as many detail rows
// through one prepared insert, committed, in one transaction. Its rows
// carry interval code -1, which no interval has, and are taken away after,
// untimed.
void FloorOfTheStatistics(data::TibcDatabase& db, data::TibcTransaction& tr, int details)
{
    tr.Start();
    for (const char* sql : kStatReads) {
        data::TibcStatement read;
        read.SetDatabase(&db);
        read.SetTransaction(&tr);
        read.SetSQL(sql);
        read.Open({});
        while (read.FetchNext())
            for (int i = 0; i < read.FieldCount(); ++i)
                if (!read.FieldIsNull(i)) read.GetFieldValue(i);
        read.Close(false);
    }
    data::TibcStatement st;
    st.SetDatabase(&db);
    st.SetTransaction(&tr);
    st.SetSQL(
        "INSERT INTO relay_sell_details (interval_code, ws_id, ware_code, payment_id, amount, cost, orig_cost, "
        "nds_sum, self_sum, ORIG_COST_BY_DOCUMENT) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    st.Prepare();
    for (int i = 0; i < details; ++i) {
        st.SetParamValues({Variant(-1), Variant(i % 3 + 1), Variant(i % 200 + 1), Variant(0), Variant(1.0),
                           Variant(50.0), Variant(50.0), Variant(8.33), Variant(30.0), Variant(50.0)});
        st.ExecutePrepared(false);
    }
    st.UnPrepare();
    tr.Commit();
}

void Firebird()
{
    // The folder goes once the database is closed, whichever way this ends.
    struct TRemoved {
        std::string folder;
        ~TRemoved()
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } removed;
    data::TibcDatabase db;
    removed.folder = bench::OpenNewBenchDatabase(db, "bench_shopjournals", "trade.fdb");
    data::TibcTransaction tr;
    tr.SetDatabase(&db);
    tr.Start();
    for (const char* sql : {
             "CREATE TABLE wares (code INTEGER NOT NULL PRIMARY KEY, groupCode INTEGER, name VARCHAR(128), units "
             "INTEGER, nds DOUBLE PRECISION, np DOUBLE PRECISION, InitialRemainder DOUBLE PRECISION, Income DOUBLE "
             "PRECISION, Discard DOUBLE PRECISION, Amount DOUBLE PRECISION)",
             "CREATE TABLE wareChecks (checkID INTEGER NOT NULL PRIMARY KEY, wsid INTEGER, checkTime TIMESTAMP, "
             "isreturn SMALLINT, paymentID INTEGER, checktotal NUMERIC(18,4), sumdiscount NUMERIC(18,4))",
             "CREATE TABLE wareSell (wsid INTEGER, checkID INTEGER, warecode INTEGER, amount DOUBLE PRECISION, cost "
             "DOUBLE PRECISION, selfprice DOUBLE PRECISION, isreturn SMALLINT, origPrice NUMERIC(18,4), "
             "discountedPrice DOUBLE PRECISION, BundlingCode INTEGER, RETURNEDAMOUNT DOUBLE PRECISION)",
             "CREATE TABLE wareGroups (groupCode INTEGER NOT NULL PRIMARY KEY, parentGroupCode INTEGER, groupName "
             "VARCHAR(64))",
             "CREATE TABLE unitDict (code INTEGER NOT NULL PRIMARY KEY, name VARCHAR(32))",
             "CREATE TABLE wareComings (code INTEGER, dateTime TIMESTAMP)",
             "CREATE TABLE wareMovings (code INTEGER, dateTime TIMESTAMP)",
             "CREATE TABLE wareOps (code INTEGER, dateTime TIMESTAMP)",
             "CREATE TABLE relays (code INTEGER, relay_id INTEGER, start_dt TIMESTAMP, end_dt TIMESTAMP, relay_order "
             "INTEGER, firstOperatorId INTEGER, secondOperatorId INTEGER, thirdOperatorId INTEGER)",
             "CREATE TABLE relay_sell_intervals (code INTEGER, relay_code INTEGER, start_dt TIMESTAMP, end_dt "
             "TIMESTAMP)",
             "CREATE TABLE relay_sell_details (interval_code INTEGER, ws_id INTEGER, ware_code INTEGER, payment_id "
             "INTEGER, amount DOUBLE PRECISION, cost DOUBLE PRECISION, orig_cost DOUBLE PRECISION, nds_sum DOUBLE "
             "PRECISION, self_sum DOUBLE PRECISION, ORIG_COST_BY_DOCUMENT DOUBLE PRECISION)",
             "CREATE TABLE warecheck_stat (relay_interval_code INTEGER, wsid INTEGER, isreturn SMALLINT, paymentid "
             "INTEGER, checkamount INTEGER, checksum DOUBLE PRECISION, checkdiscountsum DOUBLE PRECISION)",
             "CREATE INDEX IxRelaySellIntervalsByEnd ON relay_sell_intervals (end_dt)",
             "CREATE GENERATOR GEN_RELAYS_ID",
             "CREATE GENERATOR GEN_RELAY_SELL_INTERVALS_ID",
         })
        tr.ExecuteImmediate(sql);
    tr.Commit();
    tr.Start();
    // 200 wares; receipts 20 s apart with two lines each; a goods document an hour.
    tr.ExecuteImmediate("INSERT INTO wareGroups VALUES (0, 0, 'Корень')");
    tr.ExecuteImmediate("INSERT INTO unitDict VALUES (1, 'шт')");
    tr.ExecuteImmediate(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 200) DO BEGIN INSERT INTO wares "
        "VALUES (:I, 0, 'Товар ' || :I, 1, 20, 0, 100, 0, 0, 90); I = I + 1; END END");
    tr.ExecuteImmediate(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE T TIMESTAMP; BEGIN WHILE (I <= " + std::to_string(receipts) +
        ") DO BEGIN T = DATEADD(:I * 20 SECOND TO TIMESTAMP '2026-12-19 08:00:00'); INSERT INTO "
        "wareChecks VALUES (:I, MOD(:I, 3) + 1, :T, 0, 0, 100, 0); INSERT INTO wareSell VALUES "
        "(MOD(:I, 3) + 1, :I, MOD(:I, 200) + 1, 1, 50, 30, 0, 50, 50, 0, 0); INSERT INTO wareSell "
        "VALUES (MOD(:I, 3) + 1, :I, MOD(:I * 7, 200) + 1, 1, 50, 30, 0, 50, 50, 0, 0); IF (MOD(:I, "
        "180) = 0) THEN INSERT INTO wareComings VALUES (:I, :T); I = I + 1; END END");
    tr.ExecuteImmediate(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE T TIMESTAMP; BEGIN WHILE (I <= 20000) DO BEGIN "
        "T = DATEADD(-:I * 30 MINUTE TO TIMESTAMP '2026-12-19 07:00:00'); INSERT INTO relay_sell_intervals "
        "VALUES (1000000 + :I, 1000000 + :I / 20, :T, DATEADD(29 MINUTE TO :T)); I = I + 1; END END");
    tr.Commit();

    data::TShopStorage storage(nullptr, [&db] { return std::make_unique<data::TFbShopStorageAdapter>(db); });
    std::string error;
    if (!storage.Init(false, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    station::TFbWareStatServices services;
    services.shift = [] {
        station::TWareStatShift s;
        s.start = Start();
        s.end = At(receipts + 10);
        s.relayId = 1;
        return s;
    };
    station::TDmFbWareStat module(storage, services);
    // Ours and the floors take turns, each turn over the same shift with
    // the statistics of the turn before taken away (untimed), and each
    // side's best turn counts, so that neither pays alone for a cold cache
    // or a burst of the machine's other work.
    constexpr int kTurns = 5;
    double ours = 1e300, bare = 1e300, bareInsert = 1e300;
    int details = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
        tr.Start();
        for (const char* sql : {"DELETE FROM warecheck_stat", "DELETE FROM relay_sell_details",
                                "DELETE FROM relay_sell_intervals WHERE code < 1000000", "DELETE FROM relays"})
            tr.ExecuteImmediate(sql);
        tr.Commit();
        ours = std::min(ours, Millis([&] { module.AppendWareStatByRelay(); }));
        bare = std::min(bare, Millis([&] {
                            for (const char* sql : kStatReads) storage.OpenRecordSet(sql);
                        }));
        details = rtl::VarToInt(storage.SelectValue("SELECT COUNT(*) FROM relay_sell_details"));
        bareInsert = std::min(bareInsert, Millis([&] { FloorOfTheStatistics(db, tr, details); }));
        tr.Start();
        tr.ExecuteImmediate("DELETE FROM relay_sell_details WHERE interval_code = -1");
        tr.Commit();
    }
    Row("AppendWareStatByRelay (Firebird)", ours, bare);
    Row("   its reads and detail rows, one prepared insert, committed", ours, bareInsert);
    std::printf("   (%d detail rows)\n", details);
    const double calc = Millis([&] { module.Calculate(true, false, "WareName", 0); });
    Row("Calculate (Firebird), beside the same selects", calc, bare);

    // A year of events: a shift opening a day and ware lines between.
    std::vector<std::unique_ptr<data::TDataRec>> recs;
    recs.reserve(static_cast<std::size_t>(events));
    const long perDay = events / 365;
    for (long i = 0; i < events; ++i) {
        std::unique_ptr<data::TDataRec> r;
        if (i % perDay == 0)
            r = std::make_unique<data::TRelayStartRec>();
        else if (i % 17 == 0) {
            auto ret = std::make_unique<data::TWareRetRec>();
            ret->qty = 1;
            r = std::move(ret);
        } else {
            auto sell = std::make_unique<data::TWareSellRec>();
            sell->qty = 1;
            r = std::move(sell);
        }
        r->SetTime(rtl::EncodeDate(2026, 1, 1) + static_cast<double>(i) * 365.0 / static_cast<double>(events));
        recs.push_back(std::move(r));
    }
    services.events = [&recs] { return std::make_unique<TVectorEnumeration>(recs); };
    station::TDmFbWareStat counting(storage, services);
    double sold = 0;
    const double count = Millis([&] { sold = counting.EventFileSoldQuantity(rtl::EncodeDate(2026, 12, 19)); });
    double bareSold = 0;
    const double bareCount = Millis([&] {
        TVectorEnumeration walk(recs);
        while (auto r = walk.Next())
            if (r->RecType() == 12 || r->RecType() == 13) bareSold += r->RecType() == 12 ? 1 : -1;
    });
    Row("event file count, a year of events", count, bareCount);
    std::printf("   (sold in the last shift %.0f, in the year %.0f)\n", sold, bareSold);
}

void Journal()
{
    bench::TScratchRun run("shopjournals");
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    const auto station = data::stationdb::BuildDemoStation(run.Folder() + "/station", options);
    db::TSqliteDeskConnection c(station.DbPath);
    data::TShopStorage storage([&c] { return std::make_unique<data::TDeskShopStorageAdapter>(c); }, nullptr);
    std::string error;
    storage.Init(true, error);
    c.BeginTransaction();
    for (int i = 1; i <= receipts; ++i) {
        data::TCheckRecord check;
        check.wsid = 1;
        check.checkTime = At(i);
        check.checkTotal = rtl::Currency::FromInt(90);
        bench::RecordBenchReceipt(storage, check, {{101, 45}, {103, 45}});
    }
    c.Commit();
    station::TWareJournalServices services;
    services.option = [](std::uint32_t) { return false; };
    services.paymentDisplayName = [](std::int32_t) { return std::string("Наличные"); };
    station::TWareSellJournalLogic journal(storage, c, 1, services);
    const double ours = Millis([&] { journal.RefreshData(); });
    const double bare = Millis([&] { storage.OpenWorkstationSales(1, 0); });
    Row("opening the ware sale journal (desktop)", ours, bare);
    std::printf("   (%zu rows)\n", journal.Rows().size());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1) receipts = std::atoi(argv[1]);
    if (argc > 2) events = std::atol(argv[2]);
    Firebird();
    Journal();
    return 0;
}
