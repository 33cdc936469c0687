// A configuration package of 50,000 wares with two barcodes each, written
// through the sections and compressed, then inflated and read back, beside
// a bare zlib compress and uncompress of the same plain bytes (the floor:
// no field walk, no sections). Then a 1,000-line goods document posted
// into events.str as 1,000 records, each under the exclusive open the
// office link's reader keeps, beside one append of the same bytes.
//
//   bench_configpackage [wares] [folder]   (default 50000, the temp folder)
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_timing.h"
#include "core/office/config_sections.h"
#include "core/streams/stream_wrapper.h"
#include "data/events/external_event_log.h"
#include "data/events/ware_movement_records.h"
#include "platform/os/file_stream.h"
#include "platform/rtl/stream.h"

namespace {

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
        w.barCodes.push_back({"46" + std::to_string(10000000000 + i), 1, 1.0});
        w.barCodes.push_back({"29" + std::to_string(10000000000 + i), 2, 6.0});
    }
    return section;
}

// A document's records: the frames the log hands to its file.
class TCollectingLog : public data::TShopEventLog {
public:
    TCollectingLog() : TShopEventLog(1) {}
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
    const std::string folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();

    const core::TConfigSection section = Wares(count);
    std::string plain, packed;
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

    std::string bare(compressBound(plain.size()), '\0');
    std::string unpacked(plain.size(), '\0');
    const double bareBoth = bench::Millis([&] {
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
    std::filesystem::remove(data::EventSpoolName(file));
    data::TExternalEventLog log(1, file, true);
    const double locked = bench::Millis([&] { PostDocument(log, 1000); });
    TCollectingLog collected;
    PostDocument(collected, 1000);
    const std::string once = folder + "/bench-events-once.str";
    const double single = bench::Millis([&] {
        os::TFileStream f(once, os::fmCreate);
        f.WriteBuffer(collected.bytes.data(), static_cast<std::int64_t>(collected.bytes.size()));
        f.Flush();
    });
    if (std::filesystem::file_size(file) != collected.bytes.size()) std::abort();
    std::printf("1000-line document into events.str (%zu bytes)\n", collected.bytes.size());
    std::printf("  1000 locked appends              %8.1f ms\n", locked);
    std::printf("  one append of the same bytes     %8.1f ms\n", single);
    std::filesystem::remove(file);
    std::filesystem::remove(once);
    return 0;
}
