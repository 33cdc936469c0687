// Event records printed per second: a busy shift (20,000 records of the
// usual mix: fuellings, pump orders, starts and stops, register operations
// and shop sales, between a shift opening and its closing) read from one
// stream and each printed by the workstation's record printer with its
// station-database lookups, the current-shift list's way (Reset,
// PrintRecord, GetText), beside the floor: reading the same records into
// objects without printing. The lookups read an in-memory station database;
// their caches make each distinct code one read per printer.
//
//   bench_recordprinter [records per shift] [runs]   (default 20000, 5)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_stream_log.h"
#include "bench_timing.h"
#include "data/db/desk_db_adapter.h"
#include "data/db/station_schema.h"
#include "data/events/event_enumeration.h"
#include "data/events/event_log.h"
#include "data/events/fiscal_records.h"
#include "data/events/pump_records.h"
#include "data/events/shift_records.h"
#include "data/events/ware_sale_records.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/stream.h"
#include "station/evview/rud_record_printer.h"

namespace {

using bench::TStreamLog;

// Fills the pump fields of any record type that has these three members, from the record's index
// alone, so every run with the same count gets the same data. Index 10 gives pump 3, tank 2,
// product 95. Tank and product both follow i % 3, so a tank keeps one product: 1 has 92, 2 has 95,
// 3 has 98.
template <class Rec>
void Pump(Rec& r, int i)
{
    r.pumpNo = static_cast<std::uint8_t>(1 + i % 8);
    r.tankNo = static_cast<std::uint8_t>(1 + i % 3);
    r.productCode = static_cast<std::uint8_t>(i % 3 == 0 ? 92 : i % 3 == 1 ? 95 : 98);
}

// Writes exactly the asked number of records, the opening and closing included: 20000 means 19998
// between them. Below 2 the loop is skipped but both ends are still written, and the count check
// in main then ends the run with an error.
void WriteShift(TStreamLog& log, int records)
{
    data::TRelayStartRec open;
    open.rid = 310;
    open.rn = 12;
    open.op1 = 5;
    log.WriteFields(open);
    for (int i = 0; i < records - 2; ++i) {
        // Date-times count in days, so 1/86400 is one second. With 20000 records the clock runs on
        // by 19998 s, about five and a half hours; the closing is written at the last record's
        // time.
        log.now = log.now + 1.0 / 86400;
        // Each twenty records hold three pump orders, three starts, three stops, two register
        // operations, one shop sale and eight fuellings, the default branch. Index 25 gives 5, a
        // start.
        switch (i % 20) {
            case 0:
            case 1:
            case 2: {
                data::TStartPumpJobRec r;
                Pump(r, i);
                // Quantities are in thousandths here: 20'000 is 20, and 20 at 57.1 makes the sum
                // of 1142.
                r.quantity = 20'000;
                r.price = rtl::Currency::FromDouble(57.1);
                r.sum = rtl::Currency::FromDouble(1142);
                r.st = 1;
                log.WriteFields(r, i);
                break;
            }
            case 3:
            case 4:
            case 5: {
                data::TPumpStartRec r;
                Pump(r, i);
                r.quantity = 20'000;
                log.WriteFields(r, i);
                break;
            }
            case 6:
            case 7:
            case 8: {
                data::TPumpStopRec r;
                Pump(r, i);
                r.quantity = 20'000;
                log.WriteFields(r, i);
                break;
            }
            case 9:
            case 10: {
                data::TEcrOperationRec r;
                r.oper = 1;
                r.opresult = 2;
                r.sn = "00106708";
                r.wn = "АИ-95";
                r.warepr = 57.1;
                r.wqty = 20;
                r.paidsum = 1200;
                r.fp = 1 + i % 8;
                log.WriteFields(r, i);
                break;
            }
            case 11: {
                data::TWareSellRec r;
                // Only indexes ending in 11 modulo 20 come here, so i % 50 takes just five values:
                // a long shift sells wares 1001, 1011, 1021, 1031 and 1041.
                r.wc = 1000 + i % 50;
                r.qty = 1;
                r.prc = 45;
                r.op = 45;
                log.WriteFields(r, i);
                break;
            }
            default: {
                data::TOutputRec r;
                Pump(r, i);
                // Gives 10'012 to 14'999 in a long shift, so the printed quantities differ while
                // price and cost stay fixed.
                r.quantity = 10'000 + i % 5000;
                r.price = rtl::Currency::FromDouble(57.1);
                r.cost = rtl::Currency::FromDouble(571);
                r.cp = true;
                // About one fuelling in seven gets the other payment type, for example index 14.
                r.paymentType = i % 7 == 0 ? 0x20000005 : 0;
                r.lmData = std::make_unique<data::TLmDataRec>(r);
                // The flags mark both the level and the temperature below as present. The record
                // owns this part and frees it at the end of the case.
                r.lmData->flags = data::TLmDataRec::kHaveLevel | data::TLmDataRec::kHaveTemperature;
                r.lmData->level = 1234;
                r.lmData->temperature = 15.25f;
                log.WriteFields(r, i);
                break;
            }
        }
    }
    data::TRelayEndRec close;
    // The closing repeats the opening's rid, rn and op1, so both ends name the same shift and
    // operator.
    close.rid = 310;
    close.rn = 12;
    close.op1 = 5;
    log.WriteFields(close);
}

}  // namespace

// The shift is written once into memory; each run then walks it twice, first only reading, then
// reading and printing. The best time of each walk is kept, and their difference is the cost of
// printing.
int main(int argc, char** argv)
{
    const int records = argc > 1 ? std::atoi(argv[1]) : 20000;
    // At least one run is needed, since only a run replaces the starting values of 1e300.
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;

    rtl::TMemoryStream shift;
    TStreamLog log(shift, rtl::EncodeDateTime(2026, 12, 18, 8, 0, 0, 0));
    WriteShift(log, records);

    // An in-memory SQLite database lives as long as its connection, so this one must stay open
    // through all runs and leaves no file behind.
    db::TSqliteDeskConnection station(":memory:");
    data::stationdb::CreateStationSchema(station);
    // These are the three product codes that Pump hands out, and operator 5 below is the one in
    // the opening and closing, so their names can be found.
    for (int code : {92, 95, 98})
        station.Exec("INSERT INTO products (ProductCode, ProductName) VALUES (?, ?)",
                     {rtl::Variant(code), rtl::Variant("АИ-" + std::to_string(code))});
    station.Exec("INSERT INTO Operators (OperatorID, OperatorName) VALUES (5, 'Иванов')");
    data::TDeskDbAdapter adapter(station);
    station::ev::TStationNameSource source(nullptr, nullptr, nullptr, &adapter);

    std::printf("%d records, %lld bytes, best of %d runs\n", records, static_cast<long long>(shift.Size()), runs);
    double bestRead = 1e300, bestPrint = 1e300;
    std::size_t chars = 0;
    int printed = 0;
    for (int run = 0; run < runs; ++run) {
        int count = 0;
        bestRead = std::min(bestRead, bench::Millis([&] {
                                // Writing the shift and every earlier walk move the position of
                                // this one stream, so each walk rewinds it first.
                                shift.SetPosition(0);
                                data::TSimpleEventStreamEnumeration walk(&shift, false, shift.Size());
                                while (auto rec = walk.Next()) ++count;
                            }));
        chars = 0;
        printed = 0;
        bestPrint = std::min(bestPrint, bench::Millis([&] {
                                 // A new printer for each run, made inside the timed part, starts
                                 // with empty caches, so every run pays for its database reads and
                                 // a later one gains nothing from those before.
                                 station::ev::TRudDsRecordPrinter printer(source);
                                 shift.SetPosition(0);
                                 data::TSimpleEventStreamEnumeration walk(&shift, false, shift.Size());
                                 while (auto rec = walk.Next()) {
                                     printer.Reset();
                                     printer.PrintRecord(*rec);
                                     // Taking the text after each record, not once at the end,
                                     // counts that step as well, and the byte total is printed at
                                     // the end.
                                     chars += printer.GetText().size();
                                     ++printed;
                                 }
                             }));
        // A walk that stopped early would look fast, so both counts must match the number asked
        // for before any time is printed.
        if (count != records || printed != records) {
            std::fprintf(stderr, "read %d and printed %d of %d records\n", count, printed, records);
            return 1;
        }
    }
    // Milliseconds times 1000 over the records gives microseconds each: 100 ms for 20000 records
    // is 5 us.
    std::printf("%-44s %9.1f ms  %7.2f us/record\n", "read into record objects (floor)", bestRead,
                bestRead * 1000 / records);
    std::printf("%-44s %9.1f ms  %7.2f us/record  (%zu bytes of text)\n", "read and printed with database names",
                bestPrint, bestPrint * 1000 / records, chars);
    // The two best times may come from different runs, so this difference is an estimate and not a
    // time measured by itself.
    std::printf("%-44s %9.1f ms  %7.2f us/record\n", "printing alone", bestPrint - bestRead,
                (bestPrint - bestRead) * 1000 / records);
    return 0;
}
