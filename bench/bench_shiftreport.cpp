// The shift report at a shift close on a busy day's station: 5,000 sale
// rows over six pumps (a tenth technological, card and subtype sales among
// them), return receipts and a second workstation. Made through the data
// module with the standard layout and every built-in sub-report on, its
// pages saved as the shift's report file, beside the data preparation
// alone over the same tables.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_scratch.h"
#include "bench_timing.h"
#include "core/base/runtime/program_options.h"
#include "data/db/station_demo.h"
#include "data/report/prepared_report.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_poller.h"
#include "platform/db/sqlite_desk_connection.h"
#include "station/data/shift_report_maker.h"
#include "station/data/station_data.h"
#include "station/reports/rud_reports.h"

// Tables first, then the program options and drivers, then the data module that reads them. The
// two timings run on the same loaded station, and neither includes the filling.
int main()
{
    const bench::TScratchFolder scratch("shiftreport");
    const std::string folder = scratch.Folder() + "/";
    const data::stationdb::TDemoStation station = data::stationdb::BuildDemoStation(folder);
    db::TSqliteDeskConnection db(station.DbPath);
    {
        db::TDeskTransaction t(db);
        // Runs before the insert below because it has no WHERE: the other way round it would also
        // write the order number and times into the row of workstation 1.
        db.Exec("UPDATE Relay SET RelayID = 1, RelayOrder = 7, StartTime = '2026-12-16 08:00:00.000', "
                "EndTime = '2026-12-16 20:00:00.000'");
        db.Exec("INSERT INTO Relay (RelayID, WSID, InitialCashRemainder, CashIncoming, FinalCashRemainder) "
                "VALUES (1, 1, 100, 5000, 5100)");
        const int codes[] = {92, 95, 50};
        for (int i = 0; i < 5000; ++i) {
            const int pumpNo = 1 + i % 6;
            const int tankNo = 1 + (pumpNo - 1) % 3;
            // The first matching test wins, so the order sets the mix: i = 30 gives 0x10000
            // although 3 divides it, i = 21 gives 0x50000005 and not 5, i = 9 gives 5, and i = 1
            // falls through to -1.
            const int payment = i % 10 == 0 ? 0x10000 : i % 7 == 0 ? 0x50000005 : i % 3 == 0 ? 5 : -1;
            // Cost and discount must agree: each fourth row carries a discount value of 5 and a
            // cost cut to 95 %. For i = 4 that is 14 * 52.4 * 0.95 = 696.92. As i % 2 and i % 6
            // move together, workstation 0 sells on the odd pumps and workstation 1 on the even
            // ones.
            db.Exec("INSERT INTO output (WSID, TimeStamp, PumpNo, TankNo, ProductCode, Amount, Price, Cost, "
                    "PaymentType, PaymentInfo, DiscountType, DiscountValue) "
                    "VALUES (?, '2026-12-16 12:00:00.000', ?, ?, ?, ?, 52.4, ?, ?, ?, 0, ?)",
                    {rtl::Variant(i % 2), rtl::Variant(pumpNo), rtl::Variant(tankNo),
                     rtl::Variant(codes[tankNo - 1]), rtl::Variant(10.0 + i % 7),
                     rtl::Variant((10.0 + i % 7) * 52.4 * (i % 4 == 0 ? 0.95 : 1.0)), rtl::Variant(payment),
                     rtl::Variant(payment == 0x50000005 ? 0x01000003 : 0), rtl::Variant(i % 4 == 0 ? 5.0 : 0.0)});
        }
        for (int i = 0; i < 50; ++i)
            db.Exec("INSERT INTO RetChecks (ID, WSID, SeqNo, ProductCode, Amount, Price, PaidSumm) "
                    "VALUES (?, 0, ?, 92, 2, 52.4, 104.8)",
                    {rtl::Variant(i + 1), rtl::Variant(i + 1)});
        t.Commit();
    }
    // Every built-in sub-report.
    for (std::uint32_t option : {0x10001000u, 0x31000000u, 0x50020000u, 0x60040000u, 0x70000100u, 0x60000008u,
                                 0x70000800u})
        core::EnableProgOpt(option);
    pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
    double ours = 0, peer = 0;
    std::size_t pages = 0;
    {
        station::TData data(db);
        data.LoadConfiguration({});
        data.LoadRelayState();
        // These two values are set on the pump objects and not in the tables filled above, so the
        // loop has to come after loading and before both timings.
        for (pumps::TPump* pump : data.Forecourt().pumps.Items()) {
            pump->OverflowAmount = 0.3;
            pump->MeasurerOutput = 5;
        }
        station::reports::TRudReportsServices services;
        services.dataFolder = [&station] { return station.StationFolder + "data/"; };
        station::reports::TRudReports reports(services);
        // Hands over the address of a local object, so it is set before MakeShiftReport and taken
        // back before the block ends.
        station::SetShiftReportMaker(&reports);
        const std::string file = folder + "reports.frp";
        // Saving is part of the measured time. The page count is copied out because the prepared
        // report is released when the lambda returns.
        ours = bench::Millis([&] {
            const auto prepared = data.MakeShiftReport(nullptr);
            report::SavePreparedFile(*prepared, file);
            pages = prepared->pages.size();
        });
        // Collecting the inputs from the data module is timed here together with the preparation;
        // nothing is laid out or saved.
        peer = bench::Millis([&] {
            station::reports::TShiftReportData prepared;
            prepared.Prepare(db, station::reports::TRudReports::InputsOf(data));
        });
        // Must come before the closing brace, where the reports object is destroyed and the
        // registered pointer would be left dangling.
        station::SetShiftReportMaker(nullptr);
    }
    // Reached only after the data module's block has ended, so its destructor has already run when
    // the pollers are told to stop and waited for.
    pumps::TerminatePumpPollers();
    pumps::WaitPumpPollers(5000);
    std::printf("shift report of 5,000 sales, the standard layout and every sub-report, prepared and saved "
                "(%zu pages): %.1f ms\n",
                pages, ours);
    std::printf("the data preparation alone over the same tables: %.1f ms\n", peer);
    return 0;
}
