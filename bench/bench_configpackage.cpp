// A configuration package of 50,000 wares with two barcodes each, written
// through the sections and compressed, then inflated and read back, beside
// a bare zlib compress and uncompress of the same plain bytes (the floor:
// no field walk, no sections). Then a 1,000-line goods document posted
// into events.str as 1,000 records, each under the exclusive open the
// office link's reader keeps, beside one append of the same bytes. Last,
// the package of wares installed into a station database beside one bare
// batched insert of the same rows in one transaction.
//
//   bench_configpackage [wares] [folder]   (default 50000, a scratch folder of its own)
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_scratch.h"
#include "bench_timing.h"
#include "core/office/config_sections.h"
#include "core/streams/stream_wrapper.h"
#include "data/configinstall/config_installer.h"
#include "data/db/station_schema.h"
#include "data/events/external_event_log.h"
#include "platform/db/sqlite_desk_connection.h"
#include "data/events/ware_movement_records.h"
#include "platform/os/file_stream.h"
#include "platform/rtl/stream.h"

namespace {

// Generates one section of wares and one goods document, and sends each along the product's path
// and along a bare one. The section becomes plain bytes and then a packed package; those packed
// bytes are installed into a database later, while the bare insert walks the section itself. The
// document is posted by a template, so the file log and the in-memory log receive the same calls.
// For the package and the document, counts or sizes are compared, and a disagreement aborts the
// run before the figures concerned are printed.
core::TConfigSection Wares(int count)
{
    core::TConfigSection section;
    section.SetSectionID(core::kWareSectionId);
    section.version = 7;
    for (int i = 1; i <= count; ++i) {
        auto& w = section.AppendAs<core::TWareConfigBlock>();
        w.id = i;
        w.name = "Товар номер " + std::to_string(i);
        w.groupCode = i % 40;
        w.unitCode = 1;
        w.nds = 20;
        w.price = 10 + i % 1000;
        // Adding the number to 10000000000 keeps eleven digits after the prefix, so ware 1 gets
        // 4610000000001 and 2910000000001. The two prefixes keep the barcodes of all wares
        // distinct, and the second one stands for a pack of 6.
        w.barCodes.push_back({"46" + std::to_string(10000000000 + i), 1, 1.0});
        w.barCodes.push_back({"29" + std::to_string(10000000000 + i), 2, 6.0});
    }
    return section;
}

// A document's records: the frames the log hands to its file.
class TCollectingLog : public data::TShopEventLog {
public:
    TCollectingLog() : TShopEventLog(1) {}
    // Replaces the store step only, so the base class still builds the frames and they are
    // appended here in the order they were logged.
    void StoreDataRec(const void* r, std::size_t n) override { bytes.append(static_cast<const char*>(r), n); }
    std::string bytes;
};

template <class TLog>
void PostDocument(TLog& log, int lines)
{
    data::TBeginWareInOutRec head;
    head.isinc = true;
    head.doc = "П-1";
    log.LogBeginWareInOut(head);
    // The head and the end are records too, so 1000 lines give 998 wares between them and 1000
    // records in all. With fewer than two lines the loop is skipped, but the head and the end are
    // still written.
    for (int i = 0; i < lines - 2; ++i) {
        data::TWareInOutRec line;
        line.wc = i;
        line.isinc = true;
        line.qty = 1 + i % 7;
        line.sprc = 10.5;
        log.LogWareInOut(line);
    }
    log.LogEndWareInOut();
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 50000;
    // By default a scratch folder of this run's own.
    const bench::TScratchFolder scratch("configpackage");
    // A folder given as the second argument is used as it is; the files made there are removed one
    // by one below.
    const std::string folder = argc > 2 ? argv[2] : scratch.Folder();

    const core::TConfigSection section = Wares(count);
    std::string plain, packed;
    // Covers both steps, the field walk into plain bytes and the compression. The plain bytes are
    // kept because the bare zlib run needs the same input.
    const double write = bench::Millis([&] {
        plain = core::WriteConfigPackage({&section});
        packed = core::CompressConfigPackage(plain);
    });
    std::size_t readCount = 0;
    const double read = bench::Millis([&] {
        std::string again;
        if (!core::InflateConfigPackage(packed, again)) std::abort();
        rtl::TMemoryStream memory(again);
        core::TStreamWrapper stream(memory);
        core::TConfigPackageReader reader(stream);
        core::TConfigSection back;
        while (reader.Next(back)) readCount += back.Count();
    });
    if (readCount != static_cast<std::size_t>(count)) std::abort();

    // compressBound gives zlib's worst case for this length, so compress2 cannot run out of room
    // even on bytes that do not shrink. Both buffers are allocated outside the timing.
    std::string bare(compressBound(plain.size()), '\0');
    std::string unpacked(plain.size(), '\0');
    const double bareBoth = bench::Millis([&] {
        // zlib reads this as the room available and writes back the compressed length, which
        // uncompress then needs as its input length.
        uLongf size = bare.size();
        compress2(reinterpret_cast<Bytef*>(bare.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                  plain.size(), Z_DEFAULT_COMPRESSION);
        uLongf out = unpacked.size();
        uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &out, reinterpret_cast<const Bytef*>(bare.data()), size);
        if (out != plain.size()) std::abort();
    });
    std::printf("package of %d wares: %zu bytes plain, %zu packed\n", count, plain.size(), packed.size());
    std::printf("  sections written and compressed  %8.1f ms\n", write);
    std::printf("  inflated and read back           %8.1f ms\n", read);
    std::printf("  bare zlib of the same bytes      %8.1f ms (both ways)\n", bareBoth);

    const std::string file = folder + "/bench-events.str";
    std::filesystem::remove(file);
    // The event file and its spool are both removed before the log is made: anything left from an
    // earlier run in the same folder could upset the size comparison below.
    std::filesystem::remove(data::EventSpoolName(file));
    data::TExternalEventLog log(1, file, true);
    const double locked = bench::Millis([&] { PostDocument(log, 1000); });
    TCollectingLog collected;
    // Collected outside the timing, so the single append measures file work and not the building
    // of records.
    PostDocument(collected, 1000);
    const std::string once = folder + "/bench-events-once.str";
    // The stream lives inside the lambda, so creating, flushing and closing the file are all part
    // of the figure.
    const double single = bench::Millis([&] {
        os::TFileStream f(once, os::fmCreate);
        f.WriteBuffer(collected.bytes.data(), static_cast<std::int64_t>(collected.bytes.size()));
        f.Flush();
    });
    // Both logs were made with the same number 1 and got the same calls, so the file must be
    // exactly as long as the collected bytes.
    if (std::filesystem::file_size(file) != collected.bytes.size()) std::abort();
    std::printf("1000-line document into events.str (%zu bytes)\n", collected.bytes.size());
    std::printf("  1000 locked appends              %8.1f ms\n", locked);
    std::printf("  one append of the same bytes     %8.1f ms\n", single);
    std::filesystem::remove(file);
    std::filesystem::remove(once);

    const std::string dbPath = folder + "/bench-station.db3", barePath = folder + "/bench-bare.db3";
    // Each database has to start from no file, or rows of an earlier run would already be in the
    // tables.
    for (const std::string& p : {dbPath, barePath}) std::filesystem::remove(p);
    double installed = 0, bareInsert = 0;
    {
        db::TSqliteDeskConnection station(dbPath);
        data::stationdb::CreateStationSchema(station);
        data::TConfigInstallOptions options;
        // Messages are dropped, so console output does not enter the install time.
        options.log = [](const std::string&) {};
        // Starts from the packed bytes, so inflating and reading the sections count here; the bare
        // insert below begins with blocks already in memory.
        installed = bench::Millis([&] { data::DecompressAndInstallConfig(station, packed, options); });
    }
    {
        db::TSqliteDeskConnection bare(barePath);
        data::stationdb::CreateStationSchema(bare);
        bareInsert = bench::Millis([&] {
            // One transaction spans all rows, 50,000 wares and 100,000 barcodes by default.
            // Without it SQLite would commit after every statement, and the commits would outweigh
            // the inserts.
            db::TDeskTransaction t(bare);
            for (std::size_t i = 0; i < section.Count(); ++i) {
                const auto& w = section.BlockAs<core::TWareConfigBlock>(i);
                bare.Exec("INSERT INTO Wares (Code, Name, GroupCode, Units, NDS, Price) VALUES (?, ?, ?, ?, ?, ?)",
                          {w.id, w.name, w.groupCode, w.unitCode, w.nds, w.price});
                for (const auto& b : w.barCodes)
                    bare.Exec("INSERT INTO barcodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) "
                              "VALUES (?, ?, ?, ?, 0)",
                              {b.barCode, w.id, b.unitCode, b.multiplier});
            }
            // Committed inside the timed lambda, so the cost of writing the transaction out is
            // part of the figure.
            t.Commit();
        });
    }
    std::printf("%d wares into the station database\n", count);
    std::printf("  package installed                %8.1f ms\n", installed);
    std::printf("  bare batched insert of the rows  %8.1f ms\n", bareInsert);
    // Both connections were closed at the ends of their blocks, which matters on Windows, where a
    // database file still open cannot normally be deleted.
    for (const std::string& p : {dbPath, barePath}) std::filesystem::remove(p);
    return 0;
}
