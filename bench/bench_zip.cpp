// A 100 MB file added to a zip archive at the default level and extracted
// from it again, beside a bare zlib raw deflate and inflate of the same
// bytes through the same 64 KB chunks (the floor: no archive bookkeeping,
// no CRC, no file of the entry's own). Both sides check that what comes
// back is what went in.
//
//   bench_zip [megabytes]   (default 100)
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_scratch.h"
#include "bench_timing.h"
#include "core/streams/zip.h"
#include "platform/os/file_stream.h"

namespace {

// A generated log is packed and unpacked twice by each side, and the best time of each step is
// kept. The steps of a round depend on each other: inflating reads the file the deflating just
// wrote, and extraction reads the archive the adding just closed. The CRC of the source, taken
// before any timing, is the measure for both results and decides the exit code. This chunk size
// serves the reading and writing buffers of the bare side and of the CRC.
constexpr std::size_t kChunk = 65536;

// Station log lines: compressible as the archived logs are.
void WriteSource(const std::string& path, std::int64_t bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::string line;
    for (std::int64_t i = 0, written = 0; written < bytes; ++i) {
        line = "2026-12-18 12:" + std::to_string(i % 60) + ":" + std::to_string(i % 59) + " ТРК " +
               std::to_string(i % 12 + 1) + " налив " + std::to_string(i * 7919 % 100000) + " мл, чек " +
               std::to_string(i) + "\n";
        std::fwrite(line.data(), 1, line.size(), f);
        written += static_cast<std::int64_t>(line.size());
    }
    std::fclose(f);
}

// Feeds the file through a running CRC chunk by chunk, so memory use does not grow with the file.
// An empty file gives 0.
std::uint32_t FileCrc(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<unsigned char> buf(kChunk);
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), f)) > 0;)
        crc = crc32(crc, buf.data(), static_cast<uInt>(n));
    std::fclose(f);
    return static_cast<std::uint32_t>(crc);
}

// The floor: raw deflate of the file into another, then inflate back.
void BareDeflate(const std::string& from, const std::string& to)
{
    std::FILE* in = std::fopen(from.c_str(), "rb");
    std::FILE* out = std::fopen(to.c_str(), "wb");
    z_stream zs{};
    // Negative window bits mean a raw stream without zlib header or checksum; BareInflate has to
    // pass the same sign.
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> ib(kChunk), ob(kChunk);
    for (bool last = false; !last;) {
        const std::size_t n = std::fread(ib.data(), 1, ib.size(), in);
        // The end shows as an empty read, so Z_FINISH comes with no input. A file of 100 KB takes
        // three rounds: 65 536 bytes, 36 864 and 0.
        last = n == 0;
        zs.next_in = ib.data();
        zs.avail_in = static_cast<uInt>(n);
        // A completely filled output buffer may mean more is waiting, so deflate is called until
        // it leaves room.
        do {
            zs.next_out = ob.data();
            zs.avail_out = static_cast<uInt>(ob.size());
            deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
            std::fwrite(ob.data(), 1, ob.size() - zs.avail_out, out);
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    std::fclose(in);
    std::fclose(out);
}

void BareInflate(const std::string& from, const std::string& to)
{
    std::FILE* in = std::fopen(from.c_str(), "rb");
    std::FILE* out = std::fopen(to.c_str(), "wb");
    z_stream zs{};
    inflateInit2(&zs, -MAX_WBITS);
    std::vector<unsigned char> ib(kChunk), ob(kChunk);
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // New input is read only once the old is used up, since one chunk can unpack into many
        // output buffers.
        if (zs.avail_in == 0) {
            const std::size_t n = std::fread(ib.data(), 1, ib.size(), in);
            if (n == 0) break;
            zs.next_in = ib.data();
            zs.avail_in = static_cast<uInt>(n);
        }
        zs.next_out = ob.data();
        zs.avail_out = static_cast<uInt>(ob.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        std::fwrite(ob.data(), 1, ob.size() - zs.avail_out, out);
    }
    inflateEnd(&zs);
    std::fclose(in);
    std::fclose(out);
}

// The last figure is ours divided by the peer: 1200 ms against 1000 ms prints 1.20x.
void Row(const char* what, double ours, double peer, const char* peerName)
{
    std::printf("%-26s ours %8.0f ms   %-22s %8.0f ms   ours %.2fx\n", what, ours, peerName, peer, ours / peer);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 100;
    const bench::TScratchFolder scratch("zip");
    // A reference into scratch, which therefore has to live until the end of main.
    const std::string& folder = scratch.Folder();
    const std::string source = folder + "/station.log";
    // Shifting by 20 turns megabytes into bytes: 100 becomes 104 857 600.
    WriteSource(source, megabytes << 20);
    const std::uint32_t crc = FileCrc(source);

    double add = 1e300, extract = 1e300, deflateMs = 1e300, inflateMs = 1e300;
    // Alternated, best of two each, so neither side gets the only warm page cache.
    for (int round = 0; round < 2; ++round) {
        deflateMs = std::min(deflateMs, bench::Millis([&] { BareDeflate(source, folder + "/bare.deflate"); }));
        inflateMs = std::min(inflateMs, bench::Millis([&] { BareInflate(folder + "/bare.deflate", folder + "/bare.out"); }));
        // The second round must not start from the first round's archive. In the first there is
        // none, and remove then just returns false.
        std::filesystem::remove(folder + "/a.zip");
        // Close is inside the timed block, so finishing the archive counts as part of adding.
        add = std::min(add, bench::Millis([&] {
                           core::TZip zip;
                           zip.OpenEmpty(folder + "/a.zip");
                           zip.AddFile(source, "station.log", core::zlDefault, "");
                           zip.Close();
                       }));
        extract = std::min(extract, bench::Millis([&] {
                               core::TZip zip;
                               zip.OpenRead(folder + "/a.zip");
                               zip.ExtractToFile(0, folder + "/out/station.log");
                           }));
    }
    // Each round writes to the same names, so the files compared are those of the last round.
    const bool same = FileCrc(folder + "/out/station.log") == crc && FileCrc(folder + "/bare.out") == crc;
    std::printf("%lld MB of log lines, archive %.1f MB, raw deflate %.1f MB\n", static_cast<long long>(megabytes),
                std::filesystem::file_size(folder + "/a.zip") / 1048576.0,
                std::filesystem::file_size(folder + "/bare.deflate") / 1048576.0);
    Row("add to an archive", add, deflateMs, "bare raw deflate");
    Row("extract to a file", extract, inflateMs, "bare raw inflate");
    std::printf("  (both back byte for byte: %s)\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
