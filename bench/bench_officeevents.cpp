// The office's SendCurrentEvents: the station copies the event log's
// stream for the office into the answer. That copy is the part of the
// request that runs on the main thread (and holds the event log's writers
// meanwhile), so its length is the longest stall the request gives the
// operator's window. Measured over an event stream of 200 MB by default,
// beside one plain read() of the same file (the floor).
//
//   bench_officeevents [megabytes]   (default 200)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_timing.h"
#include "data/events/rud_event_log.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/stream.h"

namespace {

std::int64_t FileSize(const std::string& path)
{
    os::FileInfo info;
    return os::GetFileInfo(path, info) ? info.size : 0;
}

std::string ReadAll(const std::string& path)
{
    std::string bytes(static_cast<std::size_t>(FileSize(path)), '\0');
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) std::perror(path.c_str());
    if (fd >= 0) close(fd);
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 200;
    const std::string dir = os::TempFolder() + "/bench_officeevents/";
    os::RemoveTree(dir);
    os::ForceFolders(dir);
    data::TRudEventLogSettings settings;
    settings.dataDir = settings.dbDir = dir;
    data::TRudEventLog log(settings);
    if (!log.Open()) {
        std::fprintf(stderr, "the event log did not open in %s\n", dir.c_str());
        return 1;
    }
    const std::string stream = dir + "dstream";
    // The log writes each record through to the disk, so a few thousand
    // real records are written and then repeated in the file up to the size.
    const std::int64_t header = FileSize(stream);
    const std::string text(200, 'x');
    const double writeMs = bench::Millis([&] {
        for (int k = 0; k < 2000; ++k) log.LogInfo(text);
    });
    log.Close();
    {
        const std::string records = ReadAll(stream).substr(static_cast<std::size_t>(header));
        const int fd = open(stream.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        for (std::int64_t size = FileSize(stream); fd >= 0 && size < megabytes * 1000000; size += records.size())
            if (write(fd, records.data(), records.size()) != static_cast<ssize_t>(records.size())) break;
        if (fd >= 0) close(fd);
    }
    if (!log.Open()) {
        std::fprintf(stderr, "the event log did not open again\n");
        return 1;
    }
    const std::int64_t size = FileSize(stream);

    rtl::TMemoryStream copy;
    const double stallMs = bench::Millis([&] { log.CopyEventsTo(copy); });
    std::string bytes;
    const double readMs = bench::Millis([&] { bytes = ReadAll(stream); });
    const bool same = copy.Size() == size && std::memcmp(copy.Memory(), bytes.data(), bytes.size()) == 0;
    std::printf("event stream for the office: %.1f MB (2000 records written in %.0f ms, repeated)\n", size / 1e6,
                writeMs);
    std::printf("  SendCurrentEvents' main-thread copy: %8.1f ms%s\n", stallMs, same ? "" : "  (DIFFERS)");
    std::printf("  plain read() of the file:            %8.1f ms\n", readMs);
    log.Close();
    os::RemoveTree(dir);
    return same ? 0 : 1;
}
