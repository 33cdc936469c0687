// Replay of a month of account sales at start: the data module walks the
// event file and adds 100,000 account debit records to the client finance
// figures (TData::ReplayClientDebits), beside a bare enumeration of the
// same file.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_scratch.h"
#include "bench_timing.h"
#include "data/db/station_demo.h"
#include "data/events/account_records.h"
#include "data/events/event_enumeration.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_poller.h"
#include "platform/db/sqlite_desk_connection.h"
#include "station/data/station_data.h"

// Logs a single debit, multiplies its bytes into a large event file and reads that file twice,
// once through the data module's replay and once through the log's own enumeration. The record and
// the finance figures meet through client 3 and code 92, so these must stay equal on both sides.
// The configuration is loaded and the figures are installed before the timed replay, which adds to
// them.
int main()
{
    constexpr int kRecords = 100000;
    const bench::TScratchFolder scratch("clientdebits");
    const std::string folder = scratch.Folder() + "/";
    const data::stationdb::TDemoStation station = data::stationdb::BuildDemoStation(folder);
    db::TSqliteDeskConnection db(station.DbPath);
    pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
    station::RegisterClientFinanceClasses();
    double ours = 0, peer = 0, debit = 0;
    {
        data::TRudEventLogSettings settings;
        settings.dataDir = settings.dbDir = station.StationFolder;
        data::TRudEventLog log(settings);
        log.Open();
        // One debit through the log, then the month's copies of its bytes.
        data::TAccountDebitRec rec;
        // The figures agree with each other: a quantity of 20000 is 20 litres in thousandths, and
        // 20 litres at 52.40 cost 1048.
        rec.an = 7;
        rec.cc = 3;
        rec.purseCode = 92;
        rec.qty = 20000;
        rec.cst = rtl::Currency::FromInt(1048);
        rec.prc = rtl::Currency::FromDouble(52.4);
        log.LogAccountDebit(rec, nullptr, false, 0);
        std::ifstream in(log.EventsName(), std::ios::binary);
        std::stringstream whole;
        whole << in.rdbuf();
        const std::string file = whole.str();
        auto walk = log.Enumeration();
        std::unique_ptr<data::TDataRec> first;
        walk->Next(first);
        const std::size_t size = static_cast<std::size_t>(walk->CurrentRecordSize());
        // The log holds just this one record, so its bytes are the last ones in the file. Their
        // number is known only after Next has read the record.
        const std::string bytes = file.substr(file.size() - size);
        {
            std::ofstream out(log.EventsName(), std::ios::binary | std::ios::app);
            // Counts from 1 because the logged debit is the first record: 1 + 99,999 copies =
            // 100,000. Leaving the inner block closes the stream, so the copies reach the file
            // before the replay reads it.
            for (int i = 1; i < kRecords; ++i)
                out << bytes;
        }
        station::TData data(db);
        station::TForecourtLoadOptions options;
        data.LoadConfiguration(options);
        data.Forecourt().services.eventLog = &log;
        data.clientFinanceFile = station.DbFolder + "cbi.dat";
        auto col = std::make_unique<station::TClientFinanceInfoCol>();
        auto& client = col->AddClient(3);
        auto& any = static_cast<station::TBalanceByProductItem&>(client.BalanceByProductCol()->Add());
        // Balance and limit lie far above the month's totals, 104.8 million in money and 2 million
        // litres, so the debits cannot use them up.
        any.Balance = 1e9;
        auto& limit = static_cast<station::TLimitByProductItem&>(client.LimitByProductCol()->Add());
        limit.ProductCode = 92;
        limit.Remainder = 1e9;
        data.SetClientFinanceInfo(std::move(col));  // replays once already
        station::TLimitByProductItem* l = station::FindClientLimitByProduct(data.ClientFinanceInfo(), 3, 92);
        // Zeroed so that the printed figure belongs to the timed replay alone: 100,000 x 20 =
        // 2,000,000 litres.
        l->CurrentDebit = 0;
        ours = bench::Millis([&] { data.ReplayClientDebits(); });
        debit = l->CurrentDebit;
        peer = bench::Millis([&] {
            auto records = log.Enumeration();
            std::unique_ptr<data::TDataRec> r;
            long count = 0;
            while (records->Next(r))
                count += r != nullptr;
            if (count != kRecords)
                std::printf("enumerated %ld records\n", count);
        });
        // The forecourt holds the plain address of a log local to this block, so the address is
        // cleared before the block ends.
        data.Forecourt().services.eventLog = nullptr;
    }
    pumps::TerminatePumpPollers();
    pumps::WaitPumpPollers(5000);
    std::printf("client 3 limit debit after the replay: %.0f l (expected %d)\n", debit, kRecords * 20);
    std::printf("replay of %d account debit records (ReplayClientDebits): %.1f ms\n", kRecords, ours);
    std::printf("bare enumeration of the same event file: %.1f ms\n", peer);
    return 0;
}
