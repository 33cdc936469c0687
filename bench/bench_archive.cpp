// The station database archive with the internal packer beside the SQLite
// backup of the same database followed by a streaming zlib of the copy:
// time and peak memory of each on a station database grown to about 200 MB
// (a table of rows that compress like sales records). Peak memory is the
// growth of the process's maximum resident size over each run; the archive
// runs first, so the peer's figure is what it adds on top. Both archives
// are checked: ours reads back, the peer's copy opens as the database.
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "data/archive/db_backup_maker.h"
#include "data/archive/zip_file.h"
#include "data/db/station_db.h"
#include "data/db/station_demo.h"
#include "platform/db/sqlite_desk_connection.h"

#include "bench_scratch.h"
#include "bench_timing.h"

namespace {

namespace fs = std::filesystem;

long MaxRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Grow(db::TSqliteDeskConnection& c, std::uintmax_t bytes, const std::string& path)
{
    c.Exec("CREATE TABLE bench_sales (id INTEGER PRIMARY KEY, ware TEXT, qty REAL, sum REAL, note TEXT)");
    std::uint32_t seed = 12345;
    int id = 0;
    while (fs::file_size(path) < bytes) {
        c.BeginTransaction();
        for (int i = 0; i < 20000; ++i) {
            seed = seed * 1103515245u + 12345u;
            const std::string ware = "Товар №" + std::to_string(seed % 5000);
            ++id;
            c.Exec("INSERT INTO bench_sales VALUES (" + std::to_string(id) + ", '" + ware + "', " +
                   std::to_string(seed % 100) + ".5, " + std::to_string(seed % 100000) + ".25, 'смена " +
                   std::to_string(id / 1000) + " касса " + std::to_string(seed % 7) + "')");
        }
        c.Commit();
    }
}

void Gzip(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    z_stream zs{};
    deflateInit(&zs, Z_DEFAULT_COMPRESSION);
    std::vector<unsigned char> a(1 << 16), b(1 << 16);
    int flush = Z_NO_FLUSH;
    do {
        in.read(reinterpret_cast<char*>(a.data()), static_cast<std::streamsize>(a.size()));
        zs.next_in = a.data();
        zs.avail_in = static_cast<uInt>(in.gcount());
        flush = in.eof() ? Z_FINISH : Z_NO_FLUSH;
        do {
            zs.next_out = b.data();
            zs.avail_out = static_cast<uInt>(b.size());
            deflate(&zs, flush);
            out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size() - zs.avail_out));
        } while (zs.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&zs);
}

}  // namespace

int main()
{
    const bench::TScratchFolder scratch("archive");
    const fs::path root = scratch.Folder();
    fs::create_directories(root / "temp");
    const auto station = data::stationdb::BuildDemoStation((root / "station").string());
    db::TSqliteDeskConnection connection(station.DbPath, false);
    Grow(connection, 200ull * 1024 * 1024, station.DbPath);
    const double mb = static_cast<double>(fs::file_size(station.DbPath)) / 1048576.0;

    data::TBackupSources sources;
    sources.station = &connection;
    sources.dbFolder = station.DbFolder;
    sources.stationFolder = station.StationFolder;
    sources.tempFolder = (root / "temp").string();
    data::TDBBackupMaker maker(1, {}, {}, {}, false, sources);
    data::TArchivingParams params;
    params.stationFolder = station.StationFolder;
    maker.SetParams(params);
    const long rss0 = MaxRssKb();
    const double ours = bench::Millis([&] { maker.MakeLastArchive(false); });
    const long rss1 = MaxRssKb();
    const std::string archive = station.StationFolder + "backup/cur/lastbkp.packed";
    data::TZipFileReader reader(archive);
    reader.Open();
    const bool oursOk = maker.ErrorCount() == 0 && reader.Count() > 0;

    const std::string copy = (root / "copy.db3").string();
    const double peer = bench::Millis([&] {
        data::stationdb::Archive(connection, copy);
        Gzip(copy, copy + ".gz");
    });
    const long rss2 = MaxRssKb();
    db::TSqliteDeskConnection check(copy, false);
    const bool peerOk = !check.Query("SELECT count(*) FROM bench_sales").Rows.empty();

    std::printf("station database %.1f MB\n", mb);
    std::printf("%-44s %9.1f ms  %6.1f MB packed  peak +%ld KB  %s\n", "archive lastbkp.packed (internal packer)", ours,
                static_cast<double>(fs::file_size(archive)) / 1048576.0, rss1 - rss0, oursOk ? "ok" : "FAILED");
    std::printf("%-44s %9.1f ms  %6.1f MB packed  peak +%ld KB  %s\n", "SQLite backup + streaming zlib", peer,
                static_cast<double>(fs::file_size(copy + ".gz")) / 1048576.0, rss2 - rss1, peerOk ? "ok" : "FAILED");
    std::printf("ratio %.2f\n", peer > 0 ? ours / peer : 0.0);
    return oursOk && peerOk ? 0 : 1;
}
