// The journal index and the viewer over a large synthetic events.rud:
// indexing from scratch, indexing again after 1 MiB appended, and loading
// the largest shift into the viewer (selected, its first screen of rows
// and the current row's description), each beside its floor: a bare
// sequential read of the same bytes through the same buffered stream.
// The shift's floor also sums its bytes with the CRC-32 in one run: the
// viewer must check every record's sum to show the rows the journal's
// reader takes, and a floor of the read alone did less than the path must.
//
//   bench_evindex [journal MiB] [folder]   (default 1024, a scratch folder of its own)
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_stream_log.h"
#include "bench_scratch.h"
#include "bench_timing.h"
#include "core/base/system/buffered_stream.h"
#include "core/checksums/crc32.h"
#include "data/db/station_schema.h"
#include "data/events/event_log.h"
#include "data/events/pump_records.h"
#include "data/events/shift_records.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/file_share.h"
#include "platform/rtl/stream.h"
#include "station/evview/ev_index.h"
#include "station/evview/event_filter.h"
#include "station/evview/event_viewer.h"
#include "station/evview/record_printer.h"

namespace {

using bench::TStreamLog;

// The rows a viewer's grid shows at once, with room to spare.
constexpr int kScreenRows = 60;

// One shift of `sales` fuellings, its start and end, as bytes.
std::string Shift(TStreamLog& log, rtl::TMemoryStream& bytes, std::int32_t rid, int sales)
{
    bytes.SetSize(0);
    data::TRelayStartRec open;
    open.rid = rid;
    open.rn = rid;
    log.WriteFields(open);
    for (int i = 0; i < sales; ++i) {
        log.now = log.now + 1.0 / 86400;
        data::TOutputRec r;
        r.pumpNo = static_cast<std::uint8_t>(1 + i % 8);
        r.tankNo = 1;
        r.productCode = 92;
        r.quantity = 10'000 + i % 1000;
        r.price = rtl::Currency::FromDouble(50);
        r.cost = rtl::Currency::FromDouble(500);
        r.nr = static_cast<std::uint32_t>(i);
        log.WriteFields(r, i);
    }
    log.now = log.now + 1.0 / 24;
    data::TRelayEndRec close;
    close.rid = rid;
    close.rn = rid;
    log.WriteFields(close);
    log.now = log.now + 1.0 / 24;
    return bytes.Data();
}

double BareRead(const std::string& path)
{
    double ms = bench::Millis([&] {
        core::TBufFileStream file(path, static_cast<std::int32_t>(station::ev::kJournalBufferSize),
                                  os::fmOpenRead | os::fmShareDenyNone);
        std::vector<char> chunk(4096);
        while (file.Read(chunk.data(), static_cast<std::int64_t>(chunk.size())) > 0) {
        }
    });
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::int64_t mib = argc > 1 ? std::atoll(argv[1]) : 1024;
    // By default a scratch folder of this run's own.
    const bench::TScratchFolder scratch("evindex");
    const std::string folder = (argc > 2 ? std::string(argv[2]) : scratch.Folder()) + "/bench_evindex";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string journal = folder + "/events.rud";
    const std::string state = folder + "/evstat.dat";

    rtl::TMemoryStream bytes;
    TStreamLog log(bytes, rtl::EncodeDateTime(2020, 1, 1, 8, 0, 0, 0));
    std::int32_t rid = 1;
    std::int64_t written = 0;
    {
        std::ofstream out(journal, std::ios::binary);
        const char head[8] = {0x34, 0x12, 0, 0, 1, 0, 0, 0};
        out.write(head, 8);
        written = 8;
        while (written < mib * 1024 * 1024) {
            // Shifts of 2,000 to 20,000 sales; every tenth is a big one.
            const std::string s = Shift(log, bytes, rid, rid % 10 == 0 ? 20000 : 2000);
            out.write(s.data(), static_cast<std::streamsize>(s.size()));
            written += static_cast<std::int64_t>(s.size());
            ++rid;
        }
    }
    std::printf("journal %lld bytes, %d shifts\n", static_cast<long long>(written), rid - 1);

    db::TSqliteDeskConnection db(folder + "/station.db");
    data::stationdb::CreateStationSchema(db);
    station::ev::CreateEvRelaysTable(db);

    const double bare = BareRead(journal);
    const double full = bench::Millis([&] { station::ev::TEventsModule(db, journal, state).UpdateIndex(); });
    std::printf("%-46s %9.1f ms\n", "bare sequential read (floor)", bare);
    std::printf("%-46s %9.1f ms\n", "indexing from scratch", full);

    {
        std::ofstream out(journal, std::ios::binary | std::ios::app);
        std::int64_t appended = 0;
        while (appended < 1024 * 1024) {
            const std::string s = Shift(log, bytes, rid++, 2000);
            out.write(s.data(), static_cast<std::streamsize>(s.size()));
            appended += static_cast<std::int64_t>(s.size());
        }
    }
    const double incremental = bench::Millis([&] { station::ev::TEventsModule(db, journal, state).UpdateIndex(); });
    std::printf("%-46s %9.1f ms\n", "indexing after 1 MiB appended", incremental);

    station::ev::TDsRecordPrinter printer;
    station::ev::TEventFilterLogic filter({}, {});
    station::ev::TEvViewerHost host;
    host.journal.db = &db;
    host.journal.journalPath = journal;
    host.journal.statePath = state;
    host.printer = &printer;
    station::ev::TEvViewerLogic viewer(host, filter);
    viewer.LoadRelays(rtl::TDateTime(1), rtl::TDateTime(80000), "");
    int largest = 0;
    std::int64_t largestBytes = 0;
    for (std::size_t i = 0; i + 1 < viewer.Relays().size(); ++i) {
        const std::int64_t size = viewer.Relays()[i + 1].openFPos - viewer.Relays()[i].openFPos;
        if (size > largestBytes) {
            largestBytes = size;
            largest = static_cast<int>(i);
        }
    }
    // Each side at its best of five: the viewer selects another shift
    // before each load, and the floor reads into a buffer of its own that
    // it has filled before, as the viewer's buffer is after its first load.
    const int other = largest == 0 ? 1 : 0;
    const auto& largestRow = viewer.Relays()[static_cast<std::size_t>(largest)];
    std::vector<char> all(static_cast<std::size_t>(largestBytes));
    core::TBufFileStream file(journal, static_cast<std::int32_t>(station::ev::kJournalBufferSize),
                              os::fmOpenRead | os::fmShareDenyNone);
    double load = 1e300, slice = 1e300, readOnly = 1e300;
    std::int64_t shownTypes = 0;
    std::uint32_t floorSum = 0;
    for (int round = 0; round < 5; ++round) {
        viewer.SelectRelay(other);
        // The load is what the operator waits for: the shift selected, the
        // grid's first screen of rows and the current row's description.
        load = std::min(load, bench::Millis([&] {
            viewer.SelectRelay(largest);
            for (int i = 0; i < kScreenRows && i < viewer.ShownCount(); ++i)
                shownTypes += viewer.EventRow(viewer.ShownRecId(i)).recType;
            shownTypes += static_cast<std::int64_t>(viewer.Description().size());
        }));
        readOnly = std::min(readOnly, bench::Millis([&] {
            file.SetPosition(largestRow.openFPos);
            file.Read(all.data(), largestBytes);
        }));
        slice = std::min(slice, bench::Millis([&] {
            file.SetPosition(largestRow.openFPos);
            file.Read(all.data(), largestBytes);
            floorSum ^= core::UpdateCRC32(all.data(), largestBytes, 0xFFFFFFFF);
        }));
    }
    std::printf("%-46s %9.2f ms  (%lld bytes, %d rows)\n", "loading the largest shift into the viewer", load,
                static_cast<long long>(largestBytes), viewer.ShownCount());
    std::printf("%-46s %9.2f ms  (sum %08x)\n", "bare read and CRC of the same bytes (floor)", slice,
                static_cast<unsigned>(floorSum));
    std::printf("%-46s %9.2f\n", "ratio", slice > 0 ? load / slice : 0.0);
    std::printf("%-46s %9.2f ms  (the read alone, for comparison)\n", "bare read of the same bytes", readOnly);
    std::filesystem::remove_all(folder);
    return shownTypes > 0 ? 0 : 1;
}
