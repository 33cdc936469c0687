// Log lines per second at the full log level, from one and from four
// threads, beside the floor: one plain write() per line of the same length
// to the same kind of file. Our line costs a time stamp, a queue slot and a
// positioned write, which the lines of threads logging at the same moment
// share; every 4096 bytes of a limited file the header rewrite and the data
// flush go to the file's flushing thread, which does not hold up the lines;
// the unlimited row shows the cost without them. Four threads should log at
// least as many lines as one.
//
//   bench_log [lines per run]   (default 100000)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/base/runtime/log.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kMessage = "Колонка 3: отпуск 12,50 л АИ-95, сумма 687,50 р., чек 000123";

template <class Body>
double LinesPerSecond(int threads, int lines, Body body)
{
    std::vector<std::thread> workers;
    const auto start = Clock::now();
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&body, t, threads, lines] {
            for (int i = t; i < lines; i += threads)
                body(t, i);
        });
    for (std::thread& w : workers)
        w.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return lines / seconds;
}

double OurLog(const std::string& folder, int threads, int lines, std::int32_t sizeLimit)
{
    const std::string path = folder + "/ours_" + std::to_string(threads) + ".log";
    os::DeleteFile(path);
    core::OpenCommonLog(path, sizeLimit, false, true, false);
    core::SetLogLevel(core::kLogLevelFullLog);
    const double rate = LinesPerSecond(threads, lines, [](int, int) {
        core::Log(core::kLogLevelFullLog, "BENCH", kMessage);
    });
    core::FinalizeLogFiles();
    return rate;
}

double PlainWrite(const std::string& folder, int threads, int lines)
{
    const std::string path = folder + "/floor_" + std::to_string(threads) + ".log";
    os::DeleteFile(path);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    // The same bytes a log line has, formatted once.
    const std::string line = "[16/12/24 10:00:00.000 BENCH] " + kMessage + "\r\n";
    const double rate = LinesPerSecond(threads, lines, [fd, &line](int, int) {
        if (write(fd, line.data(), line.size()) < 0)
            std::perror("write");
    });
    close(fd);
    return rate;
}

}  // namespace

int main(int argc, char** argv)
{
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::string folder = os::TempFolder() + "/nr_bench_log";
    os::ForceFolders(folder);
    std::printf("%d lines per run, files in %s\n", lines, folder.c_str());
    std::printf("%-8s %22s %22s %22s\n", "threads", "log (32 MB limit)", "log (unlimited)", "plain write() floor");
    for (int threads : {1, 4}) {
        const double limited = OurLog(folder, threads, lines, 32 * 1024 * 1024);
        const double unlimited = OurLog(folder, threads, lines, core::kUnlimitedLogSize);
        const double floor = PlainWrite(folder, threads, lines);
        std::printf("%-8d %16.0f l/s %16.0f l/s %16.0f l/s\n", threads, limited, unlimited, floor);
    }
    os::RemoveTree(folder);
    return 0;
}
