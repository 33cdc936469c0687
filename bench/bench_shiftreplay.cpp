// Replay of a busy shift at start: the data module hands 20,000 stored sale
// rows over 16 pumps back to the pump, tank and product objects
// (TData::RebuildShiftAccumulators), beside a bare select of the same rows
// through the same statement interface.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_scratch.h"
#include "bench_timing.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/db/station_demo.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_poller.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/station_data.h"

// The station is filled, loaded and only then timed, so the figure covers the replay and not the
// inserts or the loading. The bare select follows on the same open connection, after the replay.
int main()
{
    // Declared first so that it is destroyed last: the folder is removed only after the connection
    // to the database inside it has been destroyed.
    const bench::TScratchFolder scratch("shiftreplay");
    const std::string folder = scratch.Folder() + "/";
    const data::stationdb::TDemoStation station = data::stationdb::BuildDemoStation(folder);
    db::TSqliteDeskConnection db(station.DbPath);
    // Ten more nozzles on a third and fourth dispenser: 16 pumps.
    {
        // One transaction for all the rows. Without it SQLite would commit each of the 20,000
        // inserts separately, and filling would take far longer.
        db::TDeskTransaction t(db);
        for (int pumpNo = 7; pumpNo <= 16; ++pumpNo) {
            // Nozzles cycle through 1 to 3 and the side goes up after each three pumps: pumps 7 to
            // 9 are on side 3, 10 to 12 on side 4, and pump 16 is alone on side 6 with nozzle 1.
            // The nozzle number serves as the tank number too.
            const int nozzle = 1 + (pumpNo - 7) % 3;
            db.Exec("INSERT INTO pumps (PumpNo, SideNumber, PhysAddr, NozzleNo, IsDisabled, ComNumber, ComChannel, "
                    "Driver, DriverParams, EcrSection, CashlessEcrSection, TankNo, CounterDigits, MlCounterCorrection) "
                    "VALUES (?, ?, ?, ?, 0, 1, 0, 0, '', 1, 2, ?, 8, 0)",
                    {rtl::Variant(pumpNo), rtl::Variant(3 + (pumpNo - 7) / 3), rtl::Variant(3 + (pumpNo - 7) / 3),
                     rtl::Variant(nozzle), rtl::Variant(nozzle)});
            db.Exec("INSERT INTO pumpstat (PumpNo, OnLine, InitialCounter, TankNo) VALUES (?, 1, 0, ?)",
                    {rtl::Variant(pumpNo), rtl::Variant(nozzle)});
        }
        db.Exec("UPDATE Relay SET InProgress = 1, StartTime = '2026-12-16 08:00:00.000'");
        const int codes[] = {92, 95, 50};
        for (int i = 0; i < 20000; ++i) {
            const int pumpNo = 1 + i % 16;
            // Has to give pumps 7 to 16 the tank written to their rows above. For i = 15 the pump
            // is 16, the tank 1 + 9 % 3 = 1 and the product codes[0] = 92.
            const int tankNo = pumpNo <= 6 ? 1 + (pumpNo - 1) % 3 : 1 + (pumpNo - 7) % 3;
            db.Exec("INSERT INTO output (WSID, TimeStamp, PumpNo, TankNo, ProductCode, Amount, Price, Cost, "
                    "PaymentType, PaymentInfo) VALUES (0, '2026-12-16 12:00:00.000', ?, ?, ?, ?, 52.4, ?, ?, 0)",
                    {rtl::Variant(pumpNo), rtl::Variant(tankNo), rtl::Variant(codes[tankNo - 1]),
                     rtl::Variant(10.0 + i % 7), rtl::Variant((10.0 + i % 7) * 52.4),
                     rtl::Variant(i % 5 == 0 ? 0x20000001 : 0)});
        }
        t.Commit();
    }
    pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
    double ours = 0, peer = 0;
    {
        // The results are declared outside this block because they are printed after the data
        // module is gone.
        station::TData data(db);
        station::TForecourtLoadOptions options;
        data.LoadConfiguration(options);
        data.LoadRelayState();
        ours = bench::Millis([&] { data.RebuildShiftAccumulators(); });
        peer = bench::Millis([&] {
            const db::TDeskRows rows = db.Query(
                "SELECT \"WSID\", \"PumpNo\", \"NormalizedVolume\", \"NormalizedDensity\", \"Temperature\", "
                "\"Density\", \"PaymentInfo\", \"PaymentType\", \"Cost\", \"Price\", \"Amount\", \"ProductCode\", "
                "\"TankNo\", \"TimeStamp\" FROM \"output\" ORDER BY rowid");
            double sum = 0;
            // Column 10 is Amount, counted from 0 in the select above, so a change to the column
            // list must move this index. Adding up the values makes the peer read the rows it
            // fetched; each amount is at least 10, so a sum of zero means that no rows came back.
            for (const auto& r : rows.Rows)
                sum += rtl::VarToDouble(r[10]);
            if (sum <= 0)
                std::printf("no rows read\n");
        });
        std::printf("pumps %zu, faulty rows %d, pump 1 realization %.1f l\n", data.Forecourt().pumps.Count(),
                    data.Shift().faultyRows, data.Forecourt().pumps.Find(1)->GetFullRealization());
    }
    pumps::TerminatePumpPollers();
    pumps::WaitPumpPollers(5000);
    std::printf("replay of 20,000 sale rows over 16 pumps (RebuildShiftAccumulators): %.1f ms\n", ours);
    std::printf("bare select of the same rows through the same statement interface: %.1f ms\n", peer);
    return 0;
}
