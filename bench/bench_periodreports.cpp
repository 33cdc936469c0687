// The mixed report for the last month of a two-year synthetic journal,
// beside the detailed report of the same month. The mixed report replays
// the journal from its first shift (the tanks' densities and remainders at
// the period's start come from the shifts before it), the detailed report
// only the month's own shifts: the difference is the cost of that replay.
//
//   bench_periodreports [sales per shift]   (default 300; one shift a day)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_stream_log.h"
#include "bench_timing.h"
#include "data/events/event_log.h"
#include "data/events/pump_records.h"
#include "data/events/shift_records.h"
#include "platform/rtl/stream.h"
#include "station/evview/detailed_report.h"
#include "station/evview/mixed_report.h"

namespace {

using bench::TStreamLog;

// A shift of a day: three products in three tanks, eight pumps, sales
// under cash, a card and an account list; the prices rise once a quarter.
station::ev::TEvRelayRow Shift(TStreamLog& log, rtl::TMemoryStream& journal, std::int32_t rid, int sales)
{
    const double price = 50 + rid / 90;
    station::ev::TEvRelayRow row;
    row.relayId = rid;
    row.openTime = log.now;
    row.openFPos = journal.Size();
    data::TRelayStartRec open;
    open.rid = rid;
    open.rn = rid;
    for (std::uint8_t p : {92, 95, 98}) {
        auto product = std::make_unique<data::TProdStartRec>(open);
        product->productCode = p;
        product->prc = rtl::Currency::FromDouble(price + p - 92);
        open.products.push_back(std::move(product));
        auto tank = std::make_unique<data::TTankStartRec>(open);
        tank->tankNo = static_cast<std::uint8_t>(p - 91);
        tank->productCode = p;
        tank->irm = tank->ibr = 20'000'000;
        open.tanks.push_back(std::move(tank));
    }
    for (std::uint8_t pump = 1; pump <= 8; ++pump) {
        auto sub = std::make_unique<data::TPumpStartRelRec>(open);
        sub->pumpNo = pump;
        sub->tankNo = static_cast<std::uint8_t>(1 + pump % 3);
        sub->productCode = static_cast<std::uint8_t>(92 + pump % 3);
        open.pumps.push_back(std::move(sub));
    }
    log.WriteFields(open);
    for (int i = 0; i < sales; ++i) {
        log.now = log.now + 1.0 / 86400 * 60;
        data::TOutputRec r;
        r.pumpNo = static_cast<std::uint8_t>(1 + i % 8);
        r.tankNo = static_cast<std::uint8_t>(1 + r.pumpNo % 3);
        r.productCode = static_cast<std::uint8_t>(92 + r.pumpNo % 3);
        r.quantity = 10'000 + i % 1000;
        r.price = rtl::Currency::FromDouble(price);
        r.cost = rtl::Currency::FromDouble(price * r.quantity / 1000.0);
        r.paymentType = i % 7 == 0 ? 0x20000001 + i % 5 : i % 5 == 0 ? 0x40000001 : 0;
        log.WriteFields(r, i);
    }
    log.now = log.now + 1.0 / 24;
    row.closeTime = log.now;
    row.closeFPos = journal.Size();
    data::TRelayEndRec close;
    close.rid = rid;
    close.rn = rid;
    for (std::uint8_t p : {92, 95, 98}) {
        auto tank = std::make_unique<data::TTankEndRec>(close);
        tank->tankNo = static_cast<std::uint8_t>(p - 91);
        tank->productCode = p;
        tank->frm = 19'000'000;
        tank->fdn = 0.75f;
        close.tanks.push_back(std::move(tank));
    }
    log.WriteFields(close);
    return row;
}

}  // namespace

int main(int argc, char** argv)
{
    const int sales = argc > 1 ? std::atoi(argv[1]) : 300;
    rtl::TMemoryStream journal;
    TStreamLog log(journal, rtl::TDateTime());
    std::vector<station::ev::TEvRelayRow> relays;
    const rtl::TDateTime first = rtl::EncodeDateTime(2025, 1, 1, 8, 0, 0, 0);
    for (int day = 0; day < 730; ++day) {
        log.now = first + day;
        relays.push_back(Shift(log, journal, day + 1, sales));
    }
    std::printf("journal %lld bytes, %zu shifts of %d sales\n", static_cast<long long>(journal.Size()),
                relays.size(), sales);

    // The last 30 days.
    const rtl::TDateTime begin = relays[relays.size() - 30].openTime - 1.0 / 86400000;
    const rtl::TDateTime end = relays.back().closeTime + 1.0 / 86400000;
    std::vector<station::ev::TEvRelayRow> month(relays.end() - 30, relays.end());

    station::ev::TMixedLookups mixedLookups;
    for (std::int32_t p : {92, 95, 98})
        mixedLookups.products.Add(p, "АИ-" + std::to_string(p), p);
    station::ev::TMixedDataBuilder mixed(nullptr, station::ev::kJournalStreamVersion, journal, begin, end,
                                         mixedLookups);
    mixed.SetRelays(relays);
    const double mixedMs = bench::Millis([&] { mixed.Execute(); });

    station::ev::TDetailedLookups detailedLookups;
    station::ev::TDetailedDataBuilder detailed(nullptr, station::ev::kJournalStreamVersion, journal,
                                               detailedLookups);
    detailed.SetRelays(month);
    const double detailedMs = bench::Millis([&] { detailed.Execute(); });

    std::printf("mixed report, last month (replays %zu shifts):    %8.1f ms, %zu payment rows\n", relays.size(),
                mixedMs, mixed.Tables().paymentOutput.size());
    std::printf("detailed report, last month (replays %zu shifts):  %8.1f ms, %d sub-periods\n", month.size(),
                detailedMs, detailed.SubPeriodCount());
    std::printf("replay from the first shift costs %.1fx the month's own replay\n",
                detailedMs > 0 ? mixedMs / detailedMs : 0.0);
    return mixed.ErrorText().empty() && detailed.ErrorText().empty() ? 0 : 1;
}
