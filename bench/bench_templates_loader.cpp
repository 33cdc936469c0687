// One round of the templates loader over 500 document files in three
// exchange folders (transfers and requests to this object, a few for
// another, revaluation templates), beside the floor: reading the same
// files' bytes. The loader lists each folder, looks at each file, parses it
// once (every reader takes the parsed document) and builds every document
// its notice needs, so it costs a few times the floor.
// The floor opens each file as the loader must, denying writers while it
// reads (a file half written by the exchange is not taken), and reads its
// bytes through the same file stream: a plain std::ifstream skipped the
// share markers the loader cannot. It also does the two things the loader
// cannot skip before it reads: it lists the three folders (the loader only
// learns of the files that way) and looks at each file once (its size and
// time, which decide whether it is read at all); a floor that was handed
// the names did less than the path must. The bare reading is printed too.
//
//   bench_templates_loader [rounds]   (default 5, the median printed)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_scratch.h"
#include "bench/bench_timing.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "warehouse/documents/templates_loader.h"
#include "warehouse/documents/tests/document_files.h"

namespace {

constexpr std::int32_t kOwn = 5;
constexpr int kFiles = 500;

std::string Id(int n)
{
    char text[17];
    std::snprintf(text, sizeof text, "0003%012d", n);
    return text;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    bench::TScratchFolder scratch("templates_loader");
    warehouse::TLoaderSnapshot snapshot;
    snapshot.ownObject = kOwn;
    std::vector<std::string> files;
    for (int f = 0; f < 3; ++f) {
        const std::string folder = scratch.Folder() + "/exchange" + std::to_string(f) + "/";
        std::filesystem::create_directories(folder);
        snapshot.folders.push_back(folder);
    }
    for (int n = 0; n < kFiles; ++n) {
        const std::string& folder = snapshot.folders[n % 3];
        const warehouse::testing::TMoment made{2020, 1 + n % 12, 1 + n % 28};
        std::string name, bytes;
        if (n % 10 == 9) {
            name = "t" + std::to_string(n) + ".tpl";
            bytes = warehouse::testing::TemplateFile("Reval", 3, made);
        } else if (n % 10 == 8) {
            name = Id(n) + "." + std::to_string(kOwn);
            bytes = warehouse::testing::RequestFile(Id(n), 3, kOwn, made);
        } else {
            name = Id(n) + "." + std::to_string(kOwn);
            bytes = warehouse::testing::TransferFile(Id(n), 3, n % 7 == 0 ? 7 : kOwn, made);
        }
        os::testing::WriteFileBytes(folder + name, bytes);
        files.push_back(folder + name);
    }
    const warehouse::TLoaderReaders readers = warehouse::DocumentReaders();
    std::vector<double> ours, floor, bare;
    int announced = 0;
    std::size_t bytesRead = 0;
    for (int r = 0; r < rounds; ++r) {
        announced = 0;
        ours.push_back(bench::Millis([&] {
            warehouse::ScanDocumentFiles(snapshot, readers, [&](warehouse::TTemplateNotice&) {
                ++announced;
                return false;
            });
        }));
        const auto readBytes = [&bytesRead](const std::string& file) {
            char block[4096];
            os::TFileStream in(file, os::fmOpenRead | os::fmShareDenyWrite);
            std::string bytes;
            for (std::int64_t n; (n = in.Read(block, sizeof block)) > 0;)
                bytes.append(block, static_cast<std::size_t>(n));
            bytesRead += bytes.size();
        };
        std::size_t listed = 0;
        floor.push_back(bench::Millis([&] {
            for (const std::string& folder : snapshot.folders) {
                std::vector<std::string> names;
                for (const auto& entry : std::filesystem::directory_iterator(folder))
                    if (entry.is_regular_file())
                        names.push_back(folder + entry.path().filename().string());
                for (const std::string& file : names) {
                    os::FileInfo info;
                    if (os::GetFileInfo(file, info) && !info.isDir)
                        ++listed;
                }
                for (const std::string& file : names)
                    readBytes(file);
            }
        }));
        if (listed != files.size()) {
            std::fprintf(stderr, "the floor found %zu of %zu files\n", listed, files.size());
            return 1;
        }
        bytesRead = 0;
        bare.push_back(bench::Millis([&] {
            for (const std::string& file : files)
                readBytes(file);
        }));
    }
    std::printf("templates loader, one round over %d files in 3 folders (%d announced), median of %d\n", kFiles,
                announced, rounds);
    std::printf("  loader round        %8.2f ms\n", Median(ours));
    std::printf("  listing, looking at and reading the files %8.2f ms  (%zu bytes)\n", Median(floor), bytesRead);
    std::printf("  reading the bytes alone                   %8.2f ms  (loader %.2f of it)\n", Median(bare),
                Median(ours) / std::max(Median(bare), 1e-6));
    std::printf("  ratio                                     %8.2f\n", Median(ours) / std::max(Median(floor), 1e-6));
    return 0;
}
